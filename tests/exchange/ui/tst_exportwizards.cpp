// The laboratory export wizards and the export batch history, offscreen, with the recording
// prompter; deliveries go to a real varnex-server.
#include "exchange/ExportFixture.h"

#include "base/Prompter.h"
#include "data/GridModel.h"
#include "exchange/ui/CheckListModel.h"
#include "exchange/ui/ExportLabToFile_FRM.h"
#include "exchange/ui/ExportLab_FRM.h"
#include "exchange/ui/SampleBatches_FRM.h"
#include "support/ServerProcess.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

namespace {

// What the officers and the wizard see: Jo has two food samples for LAB1, Pat one for LAB2, Fay
// one animal-feed sample for LAB3.
void seedThreeLaboratories(ExportStore &s)
{
    // A default sample gives Jo a food sample for LAB1; two calls give two samples.
    ExportStore::Sample jo;
    s.addSample(jo);
    s.addSample(jo);
    ExportStore::Sample pat;
    // Pat's name has an apostrophe and the laboratory's description an ampersand, so quoting and
    // button captions are checked against real text.
    pat.officerCode = QStringLiteral("ON");
    pat.officerName = QStringLiteral("Pat O'Neil");
    pat.lab = QStringLiteral("LAB2");
    pat.labDescription = QStringLiteral("Coastal Lab & Co");
    s.addSample(pat);
    ExportStore::Sample fay;
    fay.officerCode = QStringLiteral("FF");
    fay.officerName = QStringLiteral("Fay Feed");
    fay.lab = QStringLiteral("LAB3");
    // Fay's sample is of the other personality, so she is listed only where that personality, or
    // either one, is offered.
    fay.recordType = QStringLiteral("ANIMAL FEED");
    s.addSample(fay);
}

// Takes the display text of column 0, row by row.
QStringList listTexts(const QAbstractItemModel *model)
{
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->index(row, 0).data().toString();
    return texts;
}

// Gives the laboratory button captions in the order the page shows them.
QStringList radioTexts(const TExportLabWizard *w)
{
    QStringList texts;
    for (const QRadioButton *item : w->labItems)
        texts << item->text();
    return texts;
}

void tick(TExportLabWizard *w, const QString &officer)
{
    // indexOf gives -1 for a name that is not listed. The check stops here before index(-1, 0) is
    // used, and the failure names the officer.
    const int row = int(listTexts(w->officerChecks).indexOf(officer));
    QVERIFY2(row >= 0, qPrintable(officer));
    // Ticks the officer through the model's check state role, which the wizard watches to enable
    // Next.
    w->officerChecks->setData(w->officerChecks->index(row, 0), Qt::Checked, Qt::CheckStateRole);
}

// Ticks the officer and goes on to the send page with the first laboratory.
void walkToSendPage(TExportLabWizard *w, const QString &officer)
{
    tick(w, officer);
    w->btnNext->click();
    w->labItems.at(0)->click();
    w->btnNext->click();
    QCOMPARE(w->CurrentPage(), TExportLabWizard::SendPage);
}

template<class Wizard>
Wizard *openWizard(QObject *owner, const QString &personality)
{
    // The wizard is made with the given owner, here the engine, which deletes it when it goes.
    auto *w = TBasefrm::Create<Wizard>(owner);
    auto defaults = std::make_unique<TExportLabFrmDefaults>();
    defaults->Personality = personality;
    // The defaults, with the personality that decides which samples and officers are offered, are
    // handed over before the wizard is shown.
    w->InitialiseDefaults(std::move(defaults));
    w->show();
    return w;
}

} // namespace

class TestExportWizards : public QObject
{
    Q_OBJECT
private slots:
    // The server is started once, for all tests.
    void initTestCase();
    // Each test starts with every failure switch of the server off and with a cleared prompter put
    // in place, since failedSendLeavesTheWizardAsItWas turns the service login refusal on.
    void init();
    void cleanup();

    void officersPageNeedsATickedOfficer();
    void laboratoryPageCountsTheTickedOfficersSamples();
    void aSingleLaboratoryIsChosenAtOnce();
    void laboratoriesAreShownByWhatNamesThem();
    void postboxWizardSendsOnceAndFinishes();
    void failedSendLeavesTheWizardAsItWas();
    void fileWizardSavesOnlyIntoAChosenFolder();
    void fileWizardBrowsesTheOfficersOwnFolderAndTakesATypedPath();
    void batchHistoryListsThisPersonalitysBatchesNewestFirst();
    void batchHistoryResendsAndResaves();

private:
    // Built on each call from the running server's address and handed to the engine through a
    // lambda.
    CentralServerSettings settings() const
    {
        CentralServerSettings s;
        s.serverAddress = m_server.url();
        return s;
    }
    void startEngine(ExportStore &s)
    {
        // Points the global Maindm and SampleExportDM at this store's objects, which cleanup sets
        // back to null.
        Maindm = s.maindm.get();
        Maindm->Personality = QStringLiteral("FOOD");
        m_engine = std::make_unique<TSampleExportDM>(*s.maindm, [this]() { return settings(); });
        SampleExportDM = m_engine.get();
    }

    // Shared by all tests: the server process and the prompter that records each message rather
    // than showing it.
    ServerProcess m_server;
    RecordingPrompter m_prompter;
    std::unique_ptr<ScopedPrompter> m_scope;
    std::unique_ptr<TSampleExportDM> m_engine;
};

void TestExportWizards::initTestCase()
{
    QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
}

void TestExportWizards::init()
{
    QVERIFY(m_server.control(R"({"refuseServiceLogin":false,"failCall":null,"dropReply":null,"stallMs":0})"));
    m_prompter.clear();
    m_scope = std::make_unique<ScopedPrompter>(&m_prompter);
}

void TestExportWizards::cleanup()
{
    SampleExportDM = nullptr;
    m_engine.reset(); // the wizards it owns go with it
    Maindm = nullptr;
    m_scope.reset();
}

void TestExportWizards::officersPageNeedsATickedOfficer()
{
    ExportStore s;
    seedThreeLaboratories(s);
    startEngine(s);
    auto *w = openWizard<TExportLabFrm>(m_engine.get(), QStringLiteral("FOOD"));
    // The wizard opens on its officers page with its route map of three steps.
    QCOMPARE(w->windowTitle(), QStringLiteral("Choose laboratory to receive export"));
    QCOMPARE(w->lblHeader->text(), QStringLiteral("  Food samples export"));
    QVERIFY(!w->RzPanel1->isVisible());
    QCOMPARE(w->CurrentPage(), TExportLabWizard::OfficersPage);
    QCOMPARE(listTexts(w->lstRouteMap->model()),
             (QStringList{"Choose Sampling officers", "Select the laboratory", "Send to laboratory"}));
    // Officers with validated samples of the personality, none ticked.
    QCOMPARE(listTexts(w->officerChecks), (QStringList{"Jo Bloggs", "Pat O'Neil"}));
    QVERIFY(!w->btnNext->isEnabled());
    // The first page has no Back button.
    QVERIFY(!w->btnBack->isVisible());
    tick(w, QStringLiteral("Pat O'Neil"));
    QVERIFY(w->btnNext->isEnabled());
    // Row 1 is Pat; unticking the last ticked officer disables Next again.
    w->officerChecks->setData(w->officerChecks->index(1, 0), Qt::Unchecked, Qt::CheckStateRole);
    QVERIFY(!w->btnNext->isEnabled());

    // The file wizard offers the officers of either personality.
    auto *f = openWizard<TExportLabToFileFrm>(m_engine.get(), QStringLiteral("ANIMAL FEED"));
    // The file wizard lists officers of both personalities, in the same name order, though it was
    // opened for ANIMAL FEED.
    QCOMPARE(listTexts(f->officerChecks), (QStringList{"Fay Feed", "Jo Bloggs", "Pat O'Neil"}));
    QCOMPARE(f->lblHeader->text(), QStringLiteral("  Animal feed samples export"));
    // This wizard's panel is tinted for the animal-feed personality.
    QCOMPARE(f->RzPanel2->palette().color(QPalette::Window), QColor(234, 255, 230));
    delete f;
    delete w;
}

void TestExportWizards::laboratoryPageCountsTheTickedOfficersSamples()
{
    ExportStore s;
    seedThreeLaboratories(s);
    startEngine(s);
    auto *w = openWizard<TExportLabFrm>(m_engine.get(), QStringLiteral("FOOD"));
    // Every laboratory with validated samples of the personality, not counted yet, none chosen.
    QCOMPARE(radioTexts(w), (QStringList{"Not asigned yet", "Not asigned yet"}));
    // -1 means that no laboratory is chosen.
    QCOMPARE(w->SelectedLab(), -1);

    tick(w, QStringLiteral("Jo Bloggs"));
    w->btnNext->click();
    QCOMPARE(w->CurrentPage(), TExportLabWizard::LabPage);
    // A laboratory without samples of the ticked officers stays, counted 0; "&" shows as itself.
    QCOMPARE(radioTexts(w), (QStringList{"County Laboratory (2 samples)", "Coastal Lab && Co (0 samples)"}));
    QCOMPARE(w->SelectedLab(), 0); // the postbox wizard chooses the first
    QVERIFY(w->btnNext->isEnabled());
    w->labItems.at(1)->click();
    // A laboratory with no samples of the ticked officers can be chosen, but it disables Next.
    QVERIFY(!w->btnNext->isEnabled());

    // Going back keeps Jo ticked; with Pat added, the counts are worked out again, and one sample
    // is written in the singular.
    w->btnBack->click();
    tick(w, QStringLiteral("Pat O'Neil"));
    w->btnNext->click();
    QCOMPARE(radioTexts(w), (QStringList{"County Laboratory (2 samples)", "Coastal Lab && Co (1 sample)"}));
    w->labItems.at(1)->click();
    QVERIFY(w->btnNext->isEnabled());
    // LabCaption gives the caption without the doubled ampersand.
    QCOMPARE(w->LabCaption(1), QStringLiteral("Coastal Lab & Co (1 sample)"));

    // The file wizard keeps the officer's choice of laboratory when it comes back.
    auto *f = openWizard<TExportLabToFileFrm>(m_engine.get(), QStringLiteral("FOOD"));
    tick(f, QStringLiteral("Pat O'Neil"));
    f->btnNext->click();
    // The file wizard, unlike the postbox wizard, chooses no laboratory for the officer.
    QCOMPARE(f->SelectedLab(), -1);
    QVERIFY(!f->btnNext->isEnabled());
    f->labItems.at(1)->click();
    f->btnBack->click();
    f->btnNext->click();
    // The choice made before going Back is kept when Next is pressed again.
    QCOMPARE(f->SelectedLab(), 1);
    delete f;
    delete w;
}

void TestExportWizards::aSingleLaboratoryIsChosenAtOnce()
{
    ExportStore s;
    // With one laboratory in all, it is chosen at once, even in the file wizard and before any
    // officer is ticked.
    s.addSample({});
    startEngine(s);
    auto *w = openWizard<TExportLabToFileFrm>(m_engine.get(), QStringLiteral("FOOD"));
    QCOMPARE(radioTexts(w), QStringList{"Not asigned yet"});
    QCOMPARE(w->SelectedLab(), 0);
    delete w;
}

// A laboratory without a description is shown, and recorded, by its code; samples that name no
// laboratory at all offer no choice, which would have had no name and could deliver nothing.
void TestExportWizards::laboratoriesAreShownByWhatNamesThem()
{
    ExportStore s;
    s.addSample({});
    ExportStore::Sample undescribed;
    undescribed.lab = QStringLiteral("LAB4");
    undescribed.labDescription.clear();
    s.addSample(undescribed);
    // addSample gives the new sample's UUID, used to blank its laboratory.
    const QString noLab = s.addSample({});
    s.store.exec(QStringLiteral("UPDATE SAMPLE SET LABORATORY__CODE = NULL, LABORATORY_DESCRIPTION = NULL "
                                "WHERE UNIQUE_UUID = ?"),
                 {noLab});
    startEngine(s);
    auto *w = openWizard<TExportLabFrm>(m_engine.get(), QStringLiteral("FOOD"));
    tick(w, QStringLiteral("Jo Bloggs"));
    w->btnNext->click();
    // Jo has three samples, but the one with no laboratory is counted under neither button.
    QCOMPARE(radioTexts(w), (QStringList{"County Laboratory (1 sample)", "LAB4 (1 sample)"}));
    delete w;
}

void TestExportWizards::postboxWizardSendsOnceAndFinishes()
{
    ExportStore s;
    seedThreeLaboratories(s);
    startEngine(s);
    auto *w = openWizard<TExportLabFrm>(m_engine.get(), QStringLiteral("FOOD"));
    walkToSendPage(w, QStringLiteral("Jo Bloggs"));
    QVERIFY(!w->btnFinish->isEnabled());
    QVERIFY(w->btnSend->isEnabled());
    QCOMPARE(w->btnSend->text(), QStringLiteral("Send file"));
    // Reads the batch number from the cover text on the send page.
    const QRegularExpression number(QStringLiteral("Batch number: (\\d+)"));
    const qint64 first = number.match(w->memComment->toPlainText()).captured(1).toLongLong();
    QVERIFY(first > 0);
    // Going back and forth gives a fresh cover text with a new number, whatever was typed.
    w->memComment->setPlainText(QStringLiteral("edited"));
    w->btnBack->click();
    w->btnNext->click();
    const QString cover = w->memComment->toPlainText();
    const qint64 second = number.match(cover).captured(1).toLongLong();
    QVERIFY(second > first);
    QCOMPARE(m_engine->ExportBatchId(), second);

    // The send runs in the background, so the wizard can be checked while it is busy.
    w->btnSend->click();
    // Under way: the bar moves, nothing can be pressed, the wizard does not close.
    QVERIFY(w->pbBusy->isVisible());
    QVERIFY(!w->btnSend->isEnabled() && !w->btnBack->isEnabled() && !w->btnCancel->isEnabled());
    // Closing is refused while the send is under way.
    w->close();
    QVERIFY(w->isVisible());
    // Waits up to 30 seconds for the bar to be hidden, which marks the end of the send.
    QTRY_VERIFY_WITH_TIMEOUT(!w->pbBusy->isVisible(), 30000);
    QCOMPARE(m_prompter.texts(Prompter::Kind::Information),
             QStringList{"Samples have been successfully sent to the Laboratory's postbox."});
    QVERIFY(m_prompter.texts(Prompter::Kind::Error).isEmpty());
    QVERIFY(w->btnFinish->isEnabled());
    // After success only Finish can be pressed, so the batch cannot be sent twice.
    QVERIFY(!w->btnSend->isEnabled() && !w->btnBack->isEnabled() && !w->btnCancel->isEnabled());
    // One batch row is recorded, under the number last shown, not the first.
    QCOMPARE(s.count(QStringLiteral("SELECT COUNT(*) FROM EXPORT_BATCH WHERE UNIQUE_ID = ?"), {second}), 1);
    // The batch records the laboratory by its name, not by the page's caption with its count.
    QCOMPARE(s.store.scalar(QStringLiteral("SELECT LABORATORY_NAME FROM EXPORT_BATCH")).toString(),
             QStringLiteral("County Laboratory"));

    // The QPointer goes null if Finish deletes the wizard, and deleting a null pointer does
    // nothing, so the delete below works either way.
    QPointer<TExportLabFrm> guard(w);
    w->btnFinish->click();
    QVERIFY(!w->isVisible());
    // Finish leaves the wizard's answer with the engine: the laboratory code, the ticked officers
    // and the personality.
    auto answer = TakeReturnInfo<TExportLabFrmReturnInfo>(*m_engine);
    QVERIFY(answer);
    QCOMPARE(answer->LabCode, QStringLiteral("LAB1"));
    QCOMPARE(answer->OfficerList, QStringList{"Jo Bloggs"});
    QCOMPARE(answer->Personality, QStringLiteral("FOOD"));
    delete guard.data();
}

void TestExportWizards::failedSendLeavesTheWizardAsItWas()
{
    ExportStore s;
    seedThreeLaboratories(s);
    startEngine(s);
    auto *w = openWizard<TExportLabFrm>(m_engine.get(), QStringLiteral("FOOD"));
    walkToSendPage(w, QStringLiteral("Jo Bloggs"));
    // From now on the server refuses the service account's login.
    QVERIFY(m_server.control(R"({"refuseServiceLogin":true})"));
    w->btnSend->click();
    // The failure is reported through the prompter, so the test waits for an error message to
    // appear.
    QTRY_VERIFY_WITH_TIMEOUT(!m_prompter.texts(Prompter::Kind::Error).isEmpty(), 30000);
    QVERIFY2(m_prompter.texts(Prompter::Kind::Error).first().contains(QStringLiteral("refused the service account")),
             qPrintable(m_prompter.texts(Prompter::Kind::Error).first()));
    QCOMPARE(w->CurrentPage(), TExportLabWizard::SendPage);
    // On failure the wizard stays on the send page with Send, Back and Cancel all usable, and
    // records no batch.
    QVERIFY(w->btnSend->isEnabled() && w->btnBack->isEnabled() && w->btnCancel->isEnabled());
    QVERIFY(!w->btnFinish->isEnabled());
    QCOMPARE(s.count(QStringLiteral("SELECT COUNT(*) FROM EXPORT_BATCH")), 0);
    w->btnCancel->click();
    QVERIFY(!w->isVisible());
    // Cancel leaves the engine with no answer to take.
    QVERIFY(!m_engine->ReturnInfoSocket());
    delete w;
}

void TestExportWizards::fileWizardSavesOnlyIntoAChosenFolder()
{
    ExportStore s;
    seedThreeLaboratories(s);
    startEngine(s);
    QTemporaryDir out;
    auto *w = openWizard<TExportLabToFileFrm>(m_engine.get(), QStringLiteral("FOOD"));
    walkToSendPage(w, QStringLiteral("Jo Bloggs"));
    QCOMPARE(w->btnSend->text(), QStringLiteral("Save"));
    QCOMPARE(listTexts(w->lstRouteMap->model()).last(), QStringLiteral("Save to file"));
    QVERIFY(w->SelectedFolder().isEmpty());
    // Save stays disabled until a folder is chosen.
    QVERIFY(!w->btnSend->isEnabled());
    w->SelectFolder(out.path());
    QCOMPARE(w->SelectedFolder(), out.path());
    QVERIFY(w->btnSend->isEnabled());
    w->btnSend->click();
    // texts() with no kind gives the messages of every kind, so this one message was the only
    // prompt.
    QCOMPARE(m_prompter.texts(), QStringList{"Samples have been successfully sent to file."});
    const QStringList files = QDir(out.path()).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    // The file name is ABC07, then digits, then .enc.
    QVERIFY2(QRegularExpression(QStringLiteral("^ABC07\\d+\\.enc$")).match(files.first()).hasMatch(),
             qPrintable(files.first()));
    // A saved batch is recorded as a file transfer, again under the laboratory's name without its
    // count.
    QCOMPARE(s.store.scalar(QStringLiteral("SELECT DELIVERY_METHOD FROM EXPORT_BATCH")).toString(),
             QStringLiteral("File transfer"));
    QCOMPARE(s.store.scalar(QStringLiteral("SELECT LABORATORY_NAME FROM EXPORT_BATCH")).toString(),
             QStringLiteral("County Laboratory"));
    QVERIFY(w->btnFinish->isEnabled() && !w->btnSend->isEnabled());
    delete w;
}

// The tree shows the officer's own folder and nothing beside it; a choice there fills the path
// box, and a path typed there (here a folder outside the home folder) is where the file goes.
void TestExportWizards::fileWizardBrowsesTheOfficersOwnFolderAndTakesATypedPath()
{
    ExportStore s;
    seedThreeLaboratories(s);
    startEngine(s);
    QTemporaryDir home;
    QTemporaryDir elsewhere;
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("exports")));
    const QString exports = home.filePath(QStringLiteral("exports"));
    // HOME is pointed at a temporary folder, and the scope guard puts it back on any way out, even
    // when a check fails and returns early.
    const QByteArray previousHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    const auto restore = qScopeGuard([&previousHome]() { qputenv("HOME", previousHome); });

    auto *w = openWizard<TExportLabToFileFrm>(m_engine.get(), QStringLiteral("FOOD"));
    walkToSendPage(w, QStringLiteral("Jo Bloggs"));
    // The tree's root is the home folder.
    QCOMPARE(w->ShellModel->filePath(w->ShellView->rootIndex()), home.path());
    QVERIFY(w->edtFolder->text().isEmpty() && !w->btnSend->isEnabled());

    // Choosing a folder in the tree writes its path into the box and enables Save.
    w->ShellView->selectionModel()->setCurrentIndex(w->ShellModel->index(exports),
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QCOMPARE(w->edtFolder->text(), exports);
    QVERIFY(w->btnSend->isEnabled());

    w->edtFolder->clear();
    QVERIFY(!w->btnSend->isEnabled());
    // A typed path selects the matching row in the tree.
    QTest::keyClicks(w->edtFolder, exports);
    QCOMPARE(w->ShellView->selectionModel()->selectedRows(), QModelIndexList{w->ShellModel->index(exports)});
    // A typed folder that is not there is refused by name, and nothing is recorded.
    const QString missing = elsewhere.filePath(QStringLiteral("no such folder"));
    // A folder that does not exist is refused with one error that names it, and no batch is
    // recorded.
    w->SelectFolder(missing);
    w->btnSend->click();
    QCOMPARE(m_prompter.calls().size(), 1);
    QCOMPARE(m_prompter.calls().first().kind, Prompter::Kind::Error);
    QVERIFY2(m_prompter.calls().first().text.contains(missing), qPrintable(m_prompter.calls().first().text));
    QCOMPARE(s.count(QStringLiteral("SELECT COUNT(*) FROM EXPORT_BATCH")), 0);
    m_prompter.clear();

    w->edtFolder->clear();
    // A typed folder outside the tree is taken as the target, even though no row of the tree can
    // be selected for it.
    QTest::keyClicks(w->edtFolder, elsewhere.path());
    QCOMPARE(w->SelectedFolder(), elsewhere.path());
    QVERIFY2(w->ShellView->selectionModel()->selectedRows().isEmpty(), "a folder outside the tree is chosen in none of it");
    QVERIFY(w->btnSend->isEnabled());
    w->btnSend->click();
    QCOMPARE(m_prompter.texts(), QStringList{"Samples have been successfully sent to file."});
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files).size(), 1);
    // The file goes only to the typed folder, and nothing lands in the folder chosen earlier.
    QVERIFY(QDir(exports).entryList(QDir::Files).isEmpty());
    delete w;
}

namespace {
void addBatch(ExportStore &s, qint64 id, const QString &personality, const QTime &time, const QString &comment)
{
    // Every batch is for LAB1 on the same day; LABORATORY_NAME holds a caption with its count, and
    // the officer names end in CRLF.
    s.store.exec(QStringLiteral("INSERT INTO EXPORT_BATCH (UNIQUE_ID, DATE_EXPORTED, TIME_EXPORTED, PERSONALITY, "
                                "LABORATORY__CODE, LABORATORY_NAME, SAMPLING_OFFICER_NAMES, COMMENT, DELIVERY_METHOD) "
                                "VALUES (?, ?, ?, ?, 'LAB1', 'County Laboratory (2 samples)', ?, ?, 'Remote transfer')"),
                 {id, QDate(2024, 5, 6), time, personality, QStringLiteral("Jo Bloggs\r\n"), comment});
}
} // namespace

void TestExportWizards::batchHistoryListsThisPersonalitysBatchesNewestFirst()
{
    ExportStore s;
    addBatch(s, 11, QStringLiteral("FOOD"), QTime(9, 0), QStringLiteral("morning"));
    addBatch(s, 12, QStringLiteral("FOOD"), QTime(15, 30), QStringLiteral("afternoon"));
    addBatch(s, 13, QStringLiteral("ANIMAL FEED"), QTime(12, 0), QStringLiteral("feed"));
    const QString a = s.addSample({});
    s.addSample({});
    // Both samples belong to batch 12; the first is then moved on to COMPLETE and flagged
    // satisfactory.
    s.store.exec(QStringLiteral("UPDATE SAMPLE SET EXPORT_BATCH__UNIQUE_ID = 12, SAMPLE_STATUS__CODE = 'EXPORTED'"));
    s.store.exec(QStringLiteral("UPDATE SAMPLE SET SAMPLE_STATUS__CODE = 'COMPLETE', FLAG_SATISFACTORY = 'T' "
                                "WHERE UNIQUE_UUID = ?"),
                 {a});
    startEngine(s);
    QWidget window;
    auto *f = TBasefrm::CreateAndShow<TSampleBatchesFrm>(QStringLiteral("SampleBatches"), &window, false);
    QVERIFY(f);
    QCOMPARE(f->windowTitle(), QStringLiteral("Sample batches previously exported"));
    QCOMPARE(f->lblHeader->text(), QStringLiteral("  Food"));
    GridModel *batches = f->qryExportBatch;
    // Only the two FOOD batches are listed, newest first: 12 at 15:30 before 11 at 9:00. The
    // animal-feed batch 13 is left out.
    QCOMPARE(batches->rowCount(), 2);
    QCOMPARE(batches->value(0, QStringLiteral("UNIQUE_ID")).toLongLong(), 12);
    QCOMPARE(batches->value(1, QStringLiteral("UNIQUE_ID")).toLongLong(), 11);
    // Batch 12 counts both of its samples, even the one no longer EXPORTED.
    QCOMPARE(batches->value(0, QStringLiteral("NUMBER_OF_SAMPLES")).toLongLong(), 2);
    QCOMPARE(batches->value(1, QStringLiteral("NUMBER_OF_SAMPLES")).toLongLong(), 0);
    const int officers = batches->columnIndex(QStringLiteral("SAMPLING_OFFICER_NAMES"));
    // The officers column is hidden from the grid, and the names are shown in their own box.
    QVERIFY(f->grdBatches->isColumnHidden(officers));
    QCOMPARE(batches->headerData(batches->columnIndex(QStringLiteral("NUMBER_OF_SAMPLES")), Qt::Horizontal).toString(),
             QStringLiteral("Sample count"));

    QCOMPARE(f->CurrentBatchId(), 12);
    QCOMPARE(f->qrySampleExport->rowCount(), 2);
    QCOMPARE(f->memComments->toPlainText(), QStringLiteral("afternoon"));
    // The stored CRLF reads back from the box as a single line feed.
    QCOMPARE(f->memOfficers->toPlainText(), QStringLiteral("Jo Bloggs\n"));
    // The status colour as a swatch, the flag as a tick box.
    const QAbstractItemModel *shown = f->grdSamples->model();
    const int row = f->qrySampleExport->findKey(a);
    // Column 0 shows the status colour as its background, and column 1 the status name.
    QCOMPARE(shown->index(row, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(0, 128, 0));
    QCOMPARE(shown->index(row, 1).data().toString(), QStringLiteral("Complete"));
    const int satisfactory = f->qrySampleExport->columnIndex(QStringLiteral("FLAG_SATISFACTORY"));
    QCOMPARE(shown->index(row, satisfactory).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QVERIFY(!f->actViewSample->isEnabled()); // no sample editor in this build

    // Choosing the second row shows batch 11, which has no samples, and its own comment.
    f->SelectBatch(1);
    QCOMPARE(f->CurrentBatchId(), 11);
    QCOMPARE(f->qrySampleExport->rowCount(), 0);
    QCOMPARE(f->memComments->toPlainText(), QStringLiteral("morning"));
    bool asked = false;
    // The folder prompt is replaced so the test can tell whether it was asked.
    f->ChooseFolder = [&asked](QWidget *) {
        asked = true;
        return QDir::tempPath();
    };
    f->actReExportToFile->trigger();
    f->actResendToLab->trigger();
    // Both actions refuse an empty batch with an error, before the folder is asked for and before
    // any question is put.
    QCOMPARE(m_prompter.texts(Prompter::Kind::Error),
             (QStringList{"There are no samples ready to export.", "There are no samples ready to export."}));
    QVERIFY(!asked);
    QVERIFY(m_prompter.texts(Prompter::Kind::Question).isEmpty());
    delete f;
}

void TestExportWizards::batchHistoryResendsAndResaves()
{
    ExportStore s;
    addBatch(s, 12, QStringLiteral("FOOD"), QTime(15, 30), QStringLiteral("afternoon"));
    s.addSample({});
    s.store.exec(QStringLiteral("UPDATE SAMPLE SET EXPORT_BATCH__UNIQUE_ID = 12, SAMPLE_STATUS__CODE = 'EXPORTED'"));
    startEngine(s);
    QWidget window;
    auto *f = TBasefrm::CreateAndShow<TSampleBatchesFrm>(QStringLiteral("SampleBatches"), &window, false);
    QTemporaryDir out;
    // The folder choice gives the temporary folder without asking.
    f->ChooseFolder = [&out](QWidget *) { return out.path(); };
    f->actReExportToFile->trigger();
    // The file name is ABC07 followed by the batch number, 12.
    const QString file = out.filePath(QStringLiteral("ABC0712.enc"));
    QCOMPARE(m_prompter.texts(), QStringList{"Batch saved to file '" + file + "'"});
    QVERIFY(QFileInfo::exists(file));

    m_prompter.clear();
    // With no answer queued the prompter answers No, so nothing is sent and the engine stays idle.
    f->actResendToLab->trigger(); // answered No
    QCOMPARE(m_prompter.texts(Prompter::Kind::Question), QStringList{"Re-export selected batch to lab?"});
    QVERIFY(!m_engine->IsBusy());

    m_prompter.clear();
    m_prompter.queueAnswer(true);
    f->actResendToLab->trigger();
    // While the resend runs, the bar shows and the action is disabled, so it cannot be started
    // twice.
    QVERIFY(f->pbBusy->isVisible());
    QVERIFY(!f->actResendToLab->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!f->pbBusy->isVisible(), 30000);
    QCOMPARE(m_prompter.texts(Prompter::Kind::Information), QStringList{"Batch sent to lab"});
    // A resend adds no batch row, and the sample stays EXPORTED.
    QCOMPARE(s.count(QStringLiteral("SELECT COUNT(*) FROM EXPORT_BATCH")), 1);
    QCOMPARE(s.count(QStringLiteral("SELECT COUNT(*) FROM SAMPLE WHERE SAMPLE_STATUS__CODE = 'EXPORTED'")), 1);
    QVERIFY(f->actResendToLab->isEnabled());
    delete f;
}

// QTEST_MAIN makes a QApplication, which the wizards' widgets need.
QTEST_MAIN(TestExportWizards)
#include "tst_exportwizards.moc"
