// Sample attachments against a real stand-in server: listed, added, fetched byte for byte and
// deleted there; refused before anything is sent when too large or too long; and what a dead or
// failing server leaves behind.
#include "samples/SampleAttachment_DM.h"

#include "base/AtomicFile.h"
#include "base/VarnexError.h"
#include "remote/RemoteError.h"
#include "remote/TableCodec.h"
#include "remote/WireCodec.h"
#include "support/CannedServer.h"
#include "support/ServerProcess.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

namespace {

// Content that claims `size` bytes and gives `good` of them, then fails (or ends); sequential when
// asked, as a pipe is.
class BrokenContent : public QIODevice
{
public:
    BrokenContent(QByteArray bytes, qint64 good, bool fails, bool sequential = false)
        : m_bytes(std::move(bytes)), m_good(good), m_fails(fails), m_sequential(sequential)
    {
        // Opened read-only in the constructor, because QIODevice::read() refuses a closed device
        // and callers get the object ready to read.
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return m_sequential; }
    // A sequential device reports size 0, so a reader cannot know its length ahead. A
    // random-access one reports every byte it holds, even when only m_good of them will ever be
    // handed out; that gap is how "shorter than it said" is built.
    qint64 size() const override { return m_sequential ? 0 : m_bytes.size(); }
    // Counts every held byte not yet read, plus whatever QIODevice has buffered itself. Like
    // size(), it promises bytes past m_good.
    qint64 bytesAvailable() const override { return m_bytes.size() - m_at + QIODevice::bytesAvailable(); }

protected:
    // Hands out the bytes up to m_good in pieces of at most max. After that, a failing device sets
    // its error string and returns -1. A non-failing one returns 0 ("nothing now"), except that a
    // sequential device whose bytes are all read returns -1 for end. Example: 1 MiB held, good 500
    // KiB, not failing, random-access: after 500 KiB every read returns 0 while size() still says
    // 1 MiB.
    qint64 readData(char *data, qint64 max) override
    {
        if (m_at >= m_good) {
            if (!m_fails)
                return m_sequential && m_at >= m_bytes.size() ? -1 : 0;
            setErrorString("the disk went away");
            return -1;
        }
        // The min keeps reads from passing m_good. With good = 300*1024+1 and pieces of 16384, the
        // last good read is a single byte.
        const qint64 n = std::min(max, m_good - m_at);
        std::memcpy(data, m_bytes.constData() + m_at, size_t(n));
        m_at += n;
        return n;
    }
    // Writes are refused; the device only ever feeds content to the module.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_good;
    bool m_fails;
    bool m_sequential;
    qint64 m_at = 0;
};

// Fills content.size()/4 whole 32-bit words from a generator seeded with seed. For 1024*1024+5
// bytes that is 262145 words.
QByteArray randomContent(qsizetype size, quint32 seed)
{
    QByteArray content(size, Qt::Uninitialized);
    QRandomGenerator(seed).fillRange(reinterpret_cast<quint32 *>(content.data()), content.size() / 4);
    return content;
}

} // namespace

// One server process serves every slot, and what it stores outlives each slot. That is why each
// slot uses its own sample codes and deletes what it adds where later slots would count it.
class TestSampleAttachment : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void attachListDownloadDelete();
    void refusedBeforeSending_data();
    void refusedBeforeSending();
    void contentReadAsItIsSent();
    void contentThatCannotBeReadStoresNothing_data();
    void contentThatCannotBeReadStoresNothing();
    void failingServer();
    void downloadWrittenAsItArrives_data();
    void downloadWrittenAsItArrives();
    void failedDownloadLeavesNoFile_data();
    void failedDownloadLeavesNoFile();

private:
    // An empty url means the server's current url, which changes after the server is restarted.
    // Each call builds a new, independent module.
    std::unique_ptr<TSampleAttachmentDm> module(const QString &url = QString()) const;
    // Returns an empty path when the file cannot be opened or is written short, so callers check
    // isEmpty().
    QString writeFile(const QString &name, const QByteArray &content);

    ServerProcess m_server;
    QTemporaryDir m_dir;
};

void TestSampleAttachment::initTestCase()
{
    // In QtTest a failure in initTestCase stops the whole run, so no slot runs without a server.
    QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
    QVERIFY(m_dir.isValid());
}

std::unique_ptr<TSampleAttachmentDm> TestSampleAttachment::module(const QString &url) const
{
    CentralServerSettings settings;
    settings.serverAddress = url.isEmpty() ? m_server.url() : url;
    return std::make_unique<TSampleAttachmentDm>(settings, "DEMO");
}

QString TestSampleAttachment::writeFile(const QString &name, const QByteArray &content)
{
    const QString path = m_dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        return {};
    return path;
}

void TestSampleAttachment::attachListDownloadDelete()
{
    const auto dm = module();
    // Expects no attachments under S-LIST yet, which holds only while no other slot stores under
    // that code.
    QCOMPARE(dm->GetAttachments("S-LIST").rowCount(), 0);

    // 3 MiB + 17 bytes, so the size is not a round number of any piece. The leading zero byte
    // checks that the content is not treated as text and cut at a NUL.
    QByteArray content(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(content.data()), content.size() / 4);
    content[0] = '\0';
    const QString report = writeFile("report.pdf", content);
    const QString bare = writeFile("README", "plain");
    QVERIFY(!report.isEmpty() && !bare.isEmpty());
    const qint64 id = dm->UploadFile(report, "Scanned form", "S-LIST");
    QVERIFY(id > 0);
    // Uploaded with no description; a second file of the same name goes to another code.
    dm->UploadFile(bare, QString(), "S-LIST");
    dm->UploadFile(bare, "other sample", "S-OTHER");

    const DataTable list = dm->RefreshAttachments();
    // Only S-LIST's two rows appear, in upload order, even though the last upload went to S-OTHER.
    QCOMPARE(list.rowCount(), 2);
    QCOMPARE(list.value(0, "ID").toLongLong(), id);
    QCOMPARE(list.value(0, "FILE_NAME").toString(), QString("report.pdf"));
    QCOMPARE(list.value(0, "FILE_TYPE").toString(), QString(".pdf"));
    QCOMPARE(list.value(0, "FILE_DESCRIPTION").toString(), QString("Scanned form"));
    QVERIFY(list.value(0, "UPLOAD_TIMESTAMP").toDateTime().isValid());
    QCOMPARE(list.value(1, "FILE_NAME").toString(), QString("README"));
    // The type is the extension with its dot; a name without one gives an empty type.
    QCOMPARE(list.value(1, "FILE_TYPE").toString(), QString(""));

    // Downloaded byte for byte, over an existing file.
    const QString target = writeFile("downloaded.pdf", "old content");
    // The target already holds "old content", so the comparison shows it was replaced wholly.
    QVERIFY(dm->SaveAttachmentToFile(id, target));
    QFile saved(target);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll() == content);
    saved.close();
    // A target that cannot be written: a clear message, the old file untouched.
    try {
        dm->SaveAttachmentToFile(id, m_dir.filePath("no such folder/x.pdf"));
        QFAIL("saved");
    } catch (const VarnexError &e) {
        QVERIFY2(e.message().contains("could not be saved to"), qPrintable(e.message()));
    }

    // Deleted on the server: gone from the list, and nothing left to download.
    dm->DeleteAttachment(id);
    QCOMPARE(dm->GetAttachments("S-LIST").rowCount(), 1);
    // A deleted id is not an error: the call returns false and creates no file.
    QVERIFY(!dm->SaveAttachmentToFile(id, m_dir.filePath("gone.pdf")));
    QVERIFY(!QFile::exists(m_dir.filePath("gone.pdf")));
    // Deleting under S-LIST left the S-OTHER attachment alone.
    QCOMPARE(dm->GetAttachments("S-OTHER").rowCount(), 1);
}

void TestSampleAttachment::refusedBeforeSending_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("description");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("fault");
    // One byte past the limit still rounds to 50.0 MiB, so the message shows the same figure
    // twice.
    QTest::newRow("too large") << "S-REF" << "" << TSampleAttachmentDm::MaxFileBytes + 1
                               << "The file \"big.bin\" is 50.0 MiB; attachments may be at most 50.0 MiB.";
    QTest::newRow("description too long") << "S-REF" << QString(4001, 'd') << qint64(10)
                                          << "The attachment's description is 4001 characters long; at most 4000 are kept.";
    QTest::newRow("code too long") << QString(31, 'C') << "" << qint64(10) << "sample code is 31 characters";
    QTest::newRow("no code yet") << "" << "" << qint64(10) << "save the sample first";
    QTest::newRow("duplicate") << "DUPLICATE" << "" << qint64(10) << "duplicated sample";
}

void TestSampleAttachment::refusedBeforeSending()
{
    QFETCH(QString, code);
    QFETCH(QString, description);
    QFETCH(qint64, size);
    QFETCH(QString, fault);
    QFile big(m_dir.filePath("big.bin"));
    // big.bin is reused by every row. resize() sets its exact length without writing content.
    QVERIFY(big.open(QIODevice::WriteOnly | QIODevice::Truncate) && big.resize(size));
    big.close();
    const auto dm = module();
    // The server refuses every call meanwhile: any call that reached it would fail differently.
    QVERIFY(m_server.control(R"({"failCall": "FileUploadService.UpdateData"})"));
    try {
        dm->UploadFile(big.fileName(), description, code);
        QFAIL("uploaded");
    } catch (const VarnexError &e) {
        QVERIFY2(e.message().contains(fault), qPrintable(e.message()));
    }
    // The failure is switched off again so later slots reach the server.
    QVERIFY(m_server.control(R"({"failCall": ""})"));
}

void TestSampleAttachment::contentReadAsItIsSent()
{
    // A sequential device (its length unknown ahead) and a random-access one, each arrives whole.
    const auto dm = module();
    const QByteArray content = randomContent(1024 * 1024 + 5, 3);
    // A sequential device of 1 MiB + 5 bytes that reports no length and ends with -1.
    BrokenContent pipe(content, content.size(), false, true);
    const qint64 fromPipe = dm->UploadStream(pipe, "pipe.bin", "from a pipe", "S-STREAM", ".bin");
    // A random-access device of 70000 bytes whose length is known ahead.
    BrokenContent file(content.left(70000), 70000, false);
    const qint64 fromFile = dm->UploadStream(file, "file.bin", QString(), "S-STREAM", ".bin");
    QCOMPARE(dm->GetAttachment(fromPipe).value(0, "FILE_CONTENT").toByteArray(), content);
    QCOMPARE(dm->GetAttachment(fromFile).value(0, "FILE_CONTENT").toByteArray(), content.left(70000));
    QCOMPARE(dm->GetAttachments("S-STREAM").rowCount(), 2);
}

void TestSampleAttachment::contentThatCannotBeReadStoresNothing_data()
{
    QTest::addColumn<qint64>("good");
    QTest::addColumn<bool>("fails");
    // The device fails on its first read.
    QTest::newRow("fails at once") << qint64(0) << true;
    // Good bytes for 300 KiB + 1, then a failure, so the break falls in the middle of a piece.
    QTest::newRow("fails part of the way") << qint64(300 * 1024 + 1) << true;
    // The device never fails, but after 500 KiB it returns 0 while claiming 1 MiB.
    QTest::newRow("shorter than it said") << qint64(500 * 1024) << false;
}

void TestSampleAttachment::contentThatCannotBeReadStoresNothing()
{
    QFETCH(qint64, good);
    QFETCH(bool, fails);
    const auto dm = module();
    BrokenContent content(randomContent(1024 * 1024, 9), good, fails);
    try {
        dm->UploadStream(content, "broken.bin", "x", "S-BROKEN", ".bin");
        QFAIL("uploaded");
    } catch (const RemoteError &e) {
        QFAIL(qPrintable("reported as the server's fault: " + e.message()));
    } catch (const VarnexError &e) {
        QVERIFY2(e.message().startsWith("The attachment \"broken.bin\" cannot be read whole: "), qPrintable(e.message()));
        if (fails)
            QVERIFY2(e.message().contains("the disk went away"), qPrintable(e.message()));
    }
    // Nothing stored, and the module and the server carry on.
    QCOMPARE(dm->GetAttachments("S-BROKEN").rowCount(), 0);
    // A whole upload afterwards shows that the module and the server still work. The cleanup goes
    // through a second module to the same server.
    BrokenContent whole(randomContent(1000, 1), 1000, false);
    dm->UploadStream(whole, "whole.bin", "x", "S-BROKEN", ".bin");
    QCOMPARE(dm->RefreshAttachments().rowCount(), 1);
    module()->DeleteAttachment(dm->RefreshAttachments().value(0, "ID").toLongLong());
}

void TestSampleAttachment::failingServer()
{
    const auto dm = module();
    const QString file = writeFile("photo.jpg", "jpeg bytes");
    // S-FAIL is listed first so that the later RefreshAttachments calls list that code.
    dm->GetAttachments("S-FAIL");

    // Refused by the server: nothing stored.
    QVERIFY(m_server.control(R"({"failCall": "FileUploadService.UpdateData"})"));
    QVERIFY_THROWS_EXCEPTION(VarnexError, dm->UploadFile(file, "x", "S-FAIL"));
    QCOMPARE(dm->RefreshAttachments().rowCount(), 0);
    // Stored, but the answer lost: the error is reported and a fresh list shows the file.
    QVERIFY(m_server.control(R"({"dropReply": "FileUploadService.UpdateData"})"));
    QVERIFY_THROWS_EXCEPTION(VarnexError, dm->UploadFile(file, "x", "S-FAIL"));
    QCOMPARE(dm->RefreshAttachments().rowCount(), 1);

    // A dead server: each call fails in its time, with the channel's message.
    m_server.kill();
    try {
        dm->GetAttachments("S-FAIL");
        QFAIL("listed");
    } catch (const VarnexError &e) {
        QVERIFY(!e.message().isEmpty());
    }
    // An upload to the dead server fails too.
    QVERIFY_THROWS_EXCEPTION(VarnexError, dm->UploadFile(file, "x", "S-FAIL"));
    // Restarted (on a port of its own): what was stored is still there.
    QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
    // A new module is needed because module() reads the restarted server's new url.
    QCOMPARE(module()->GetAttachments("S-FAIL").rowCount(), 1);
}

void TestSampleAttachment::downloadWrittenAsItArrives_data()
{
    // Sizes about where the content stops being kept in the message and about libcurl's pieces.
    QTest::addColumn<qsizetype>("size");
    QTest::newRow("empty") << qsizetype(0);
    QTest::newRow("just short") << Wire::LongBytes::MinSize - 1;
    QTest::newRow("just long") << Wire::LongBytes::MinSize;
    QTest::newRow("a byte past") << Wire::LongBytes::MinSize + 1;
    // 5 * 16384 + 1 = 81921 bytes: one byte past five whole 16 KiB pieces.
    QTest::newRow("a piece past a multiple") << qsizetype(5 * 16384 + 1);
}

void TestSampleAttachment::downloadWrittenAsItArrives()
{
    QFETCH(qsizetype, size);
    const auto dm = module();
    const QByteArray content = randomContent(size, 5);
    QBuffer source;
    source.setData(content);
    const qint64 id = dm->UploadStream(source, "sized.bin", QString(), "S-SIZED", ".bin");
    // The old content is longer than the shorter new contents (the empty row among them), so a
    // leftover tail would fail the comparison.
    const QString target = writeFile("sized.bin", "old content, longer than some of the new");
    QVERIFY(dm->SaveAttachmentToFile(id, target));
    QFile saved(target);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll() == content);
    // Deleted so that S-SIZED does not grow from row to row.
    dm->DeleteAttachment(id);
}

void TestSampleAttachment::failedDownloadLeavesNoFile_data()
{
    // The server's answer: one attachment whose content ends the message.
    const QByteArray content = randomContent(300000, 6);
    // One row whose ID (4) matches the id the test later asks for.
    DataTable row({{"ID", FieldType::Int64}, {"FILE_NAME", FieldType::String, 350}, {"FILE_CONTENT", FieldType::Blob}});
    row.appendRow({4, QStringLiteral("scan.pdf"), content});
    Wire::Reply reply;
    reply.results << Wire::Param{"Data", Wire::Type::Table, Wire::encodeTable(row)};
    const QByteArray whole = Wire::encodeReply(reply);
    // The content ends the encoded reply, so cutting 1000 bytes off the end lands inside the
    // 300000-byte content.
    QVERIFY(whole.endsWith(content));
    const qsizetype cut = whole.size() - 1000;

    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("fault");
    QTest::newRow("connection lost in the content")
        << CannedServer::head(200, whole.size()) + whole.left(cut) << "could not be reached";
    // The header promises exactly the cut part, so the HTTP body is complete but the message
    // inside it is truncated.
    QTest::newRow("message cut in the content") << CannedServer::head(200, cut) + whole.left(cut) << "cut off";
    const QByteArray refused = Wire::encodeReply(Wire::Reply::error("EDatabaseError", "The attachment store is gone"));
    // A 500 answer that carries an encoded error reply; its text must reach the caller.
    QTest::newRow("error answer") << CannedServer::head(500, refused.size()) + refused << "The attachment store is gone";
    // Five bytes that are not a reply message.
    QTest::newRow("not the message") << CannedServer::head(200, 5) + QByteArray::fromHex("a1616b0100") << "Malformed";
}

void TestSampleAttachment::failedDownloadLeavesNoFile()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, fault);
    // A fresh directory per row, so the listing at the end sees only this row's files.
    QTemporaryDir dir;
    const QString existing = dir.filePath("existing.pdf");
    QVERIFY(saveFileAtomically(existing, "old content"));
    // The same answer is tried over an existing file and over a path that does not exist yet, each
    // with a canned server of its own.
    for (const QString &target : {existing, dir.filePath("new.pdf")}) {
        CannedServer canned(answer);
        try {
            // The row's ID, 4, is what the canned answer holds.
            module(canned.url())->SaveAttachmentToFile(4, target);
            QFAIL("saved");
        } catch (const RemoteError &e) {
            QVERIFY2(e.message().contains(fault), qPrintable(e.message()));
        }
    }
    // The old file as it was, no new one, and no part-written file left beside them.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"existing.pdf"});
    QFile old(existing);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old content"));
}

QTEST_MAIN(TestSampleAttachment)
#include "tst_sampleattachment.moc"
