// The attachments panel of the sample editors offscreen, against a real stand-in server: what the
// officer is asked, what is opened, and what a failure shows and leaves in the list.
#include "samples/ui/editor/SampleAttachmentsPanel.h"

#include "base/Prompter.h"
#include "samples/SampleAttachment_DM.h"
#include "support/ServerProcess.h"

#include <QFile>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

// Every slot shares one server process, one temporary folder and one recording prompter. Each slot
// clears the prompter's records and builds its own panel through panel().
class TestSampleAttachmentsPanel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void addSaveOpenDelete();
    void failuresAreShownAndTheListReRead();
    void sampleWithoutCodeListsNothing();

private:
    // Builds a panel for the given sample code whose module talks to m_server. OpenFile fails the
    // test, so a slot that expects a file to be opened must set OpenFile itself.
    std::unique_ptr<SampleAttachmentsPanel> panel(const QString &code);

    ServerProcess m_server;
    QTemporaryDir m_dir;
    RecordingPrompter m_prompter;
};

void TestSampleAttachmentsPanel::initTestCase()
{
    // Every slot needs the server, so a failed start stops the test case and prints the server's
    // own error text.
    QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
    QVERIFY(m_dir.isValid());
}

std::unique_ptr<SampleAttachmentsPanel> TestSampleAttachmentsPanel::panel(const QString &code)
{
    // The code is captured by value, so the panel reads the same code for as long as it lives.
    auto p = std::make_unique<SampleAttachmentsPanel>([code]() { return code; });
    const QString url = m_server.url();
    // The URL is copied into the factory, so each module the panel makes points at the server
    // started in initTestCase.
    p->MakeModule = [url]() {
        CentralServerSettings settings;
        settings.serverAddress = url;
        return std::make_shared<TSampleAttachmentDm>(settings, "DEMO");
    };
    // An open the slot did not ask for records a failure.
    p->OpenFile = [](const QString &) { QFAIL("opened unasked"); };
    return p;
}

void TestSampleAttachmentsPanel::addSaveOpenDelete()
{
    ScopedPrompter scope(&m_prompter);
    // The prompter is shared by every slot, so answers and calls left by an earlier slot are
    // cleared first.
    m_prompter.clear();
    auto p = panel("S-PANEL");
    // Adding stays off until the sample's list has been read.
    QVERIFY(!p->actAddAttachment->isEnabled());
    p->OpenAttachments();
    QVERIFY(!p->actOpenAttachments->isEnabled()); // off while the call runs
    // QTRY polls Busy for up to 20 seconds while the read runs. Every later action waits the same
    // way before its checks.
    QTRY_VERIFY_WITH_TIMEOUT(!p->Busy(), 20000);
    QCOMPARE(p->srcAttachments->rowCount(), 0);
    QVERIFY(p->actAddAttachment->isEnabled());

    const QString source = m_dir.filePath("label photo.jpg");
    QFile f(source);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(200000, 'j'));
    f.close();
    // Answers are taken in the order the panel asks: the file name for the open dialog, then the
    // description. Here nullopt stands for a cancelled box.
    m_prompter.queueFileName(source);
    m_prompter.queueText(std::nullopt); // the description box cancelled: uploaded without one
    p->actAddAttachment->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!p->Busy(), 20000);
    // Exactly one text prompt, the description, is asked. The new row shows the file's own name,
    // space included, with the extension in a column of its own.
    QCOMPARE(m_prompter.texts(Prompter::Kind::TextInput), QStringList({"Description of file"}));
    QCOMPARE(p->srcAttachments->rowCount(), 1);
    QCOMPARE(p->srcAttachments->item(0, 0)->text(), QString("label photo.jpg"));
    QCOMPARE(p->srcAttachments->item(0, 1)->text(), QString(".jpg"));
    QVERIFY(p->SelectedId() > 0);

    // Saved under the proposed name, then opened on Yes; not opened on No.
    const QString target = m_dir.filePath("saved.jpg");
    m_prompter.queueFileName(target);
    QStringList opened;
    p->OpenFile = [&opened](const QString &path) { opened << path; };
    m_prompter.queueAnswer(true);
    p->actDownloadAttachment->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!p->Busy(), 20000);
    QCOMPARE(m_prompter.texts(Prompter::Kind::SaveFile).size(), 1);
    // The save dialog is the second-last call and the open question the last. The dialog proposes
    // the attachment's listed name, not the source path.
    QCOMPARE(m_prompter.calls().at(m_prompter.calls().size() - 2).initialText, QString("label photo.jpg"));
    QCOMPARE(opened, QStringList({target}));
    QFile saved(target);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), QByteArray(200000, 'j'));
    saved.close();
    // A second download of the same row is answered No, so the file is saved again but opened
    // keeps its single entry.
    m_prompter.queueFileName(target);
    m_prompter.queueAnswer(false);
    p->actDownloadAttachment->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!p->Busy(), 20000);
    QCOMPARE(opened.size(), 1);

    // Deleted on Yes only.
    m_prompter.queueAnswer(false);
    p->actDeleteAttachment->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!p->Busy(), 20000);
    QCOMPARE(p->srcAttachments->rowCount(), 1);
    m_prompter.queueAnswer(true);
    p->actDeleteAttachment->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!p->Busy(), 20000);
    QCOMPARE(p->srcAttachments->rowCount(), 0);
    QVERIFY(m_prompter.texts(Prompter::Kind::Question).contains(SampleAttachmentsPanel::DeleteQuestion()));
    QCOMPARE(m_prompter.texts(Prompter::Kind::Error), QStringList());
}

void TestSampleAttachmentsPanel::failuresAreShownAndTheListReRead()
{
    ScopedPrompter scope(&m_prompter);
    m_prompter.clear();
    auto p = panel("S-PANEL-FAIL");
    p->OpenAttachments();
    QTRY_VERIFY_WITH_TIMEOUT(!p->Busy(), 20000);
    const QString source = m_dir.filePath("scan.pdf");
    QFile f(source);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("pdf");
    f.close();
    m_prompter.queueFileName(source);

    // The answer is lost after the server stored the file: the error is shown, the list shows it.
    QVERIFY(m_server.control(R"({"dropReply": "FileUploadService.UpdateData"})"));
    m_prompter.queueText(QString("first"));
    p->actAddAttachment->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!p->Busy(), 20000);
    QCOMPARE(m_prompter.texts(Prompter::Kind::Error).size(), 1);
    QCOMPARE(p->srcAttachments->rowCount(), 1);

    // Too large: refused at once, before its description is asked, named with its size and the
    // limit; nothing sent.
    QFile big(m_dir.filePath("huge.iso"));
    // The expected message puts the limit at 50.0 MiB, so MaxFileBytes plus 1 MiB gives the 51.0
    // MiB it names. resize sets that size without writing any content.
    QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(TSampleAttachmentDm::MaxFileBytes + 1024 * 1024));
    big.close();
    m_prompter.queueFileName(big.fileName());
    const qsizetype descriptionsAsked = m_prompter.texts(Prompter::Kind::TextInput).size();
    p->actAddAttachment->trigger();
    // There is no wait, because the size check refuses before any call starts. Busy is already
    // false and no description has been asked.
    QVERIFY(!p->Busy());
    QCOMPARE(m_prompter.texts(Prompter::Kind::TextInput).size(), descriptionsAsked);
    QCOMPARE(m_prompter.texts(Prompter::Kind::Error).last(),
             QString("The file \"huge.iso\" is 51.0 MiB; attachments may be at most 50.0 MiB."));
    QCOMPARE(p->srcAttachments->rowCount(), 1);

    // A target that cannot be written: said so, nothing opened.
    m_prompter.queueFileName(m_dir.filePath("missing folder/out.pdf"));
    p->actDownloadAttachment->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!p->Busy(), 20000);
    QVERIFY(m_prompter.texts(Prompter::Kind::Error).last().contains("could not be saved"));
}

void TestSampleAttachmentsPanel::sampleWithoutCodeListsNothing()
{
    ScopedPrompter scope(&m_prompter);
    m_prompter.clear();
    // An empty code and DUPLICATE both take the no-code path: no module is made, Add stays off,
    // and the tooltip asks the officer to save the sample first.
    for (const char *code : {"", "DUPLICATE"}) {
        auto p = panel(code);
        // Any attempt to build a module, and so to reach the server, fails the test.
        p->MakeModule = []() -> std::shared_ptr<TSampleAttachmentDm> {
            QTest::qFail("no module for a sample without code", __FILE__, __LINE__);
            return nullptr;
        };
        p->OpenAttachments();
        QVERIFY(!p->Busy());
        QVERIFY(!p->actAddAttachment->isEnabled());
        QVERIFY(p->toolTip().contains("save the sample first"));
    }
    // The message reaches the officer through the tooltip only; neither panel used the prompter.
    QCOMPARE(m_prompter.calls().size(), 0);
}

QTEST_MAIN(TestSampleAttachmentsPanel)
#include "tst_sampleattachmentspanel.moc"
