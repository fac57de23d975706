// The whole round of a sample through a real varnex-server that stands in for the laboratory:
// delivered through the postbox, uploaded by the synchronisation, completed by the server's
// laboratory, brought down again, printed with its results and exported as XML with the demo
// data's completed samples.
#include "exchange/ExportFixture.h"

#include "base/Prompter.h"
#include "data/ResultBlobs.h"
#include "exchange/SampleExportToXml_DM.h"
#include "exchange/VRXSampleXML_19102011_Unt.h"
#include "reference/LookupData_DM.h"
#include "remote/DAData_DM.h"
#include "remote/HttpChannel.h"
#include "remote/RemoteDataAdapter.h"
#include "remote/SyncWorkerHelper_DM.h"
#include "reports/ReportOutput.h"
#include "reports/SamplePrint_DM.h"
#include "support/ServerProcess.h"
#include "sync/SyncTable_Unt.h"
#include "sync/SyncWorker_DM.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Drives one sample through a server process started with --act-as-lab: the sample is added to the
// local store as validated, uploaded, delivered to the laboratory, completed through POST /lab,
// synchronised back, printed to PDF and exported as XML. initTestCase starts the server, builds
// the export store, writes the demo authority and office into the local settings and runs a first
// synchronisation that must report no errors. QtTest runs the slots in the order declared, so the
// later slots depend on E2E-0001, which the first slot delivered and completed. syncPass talks to
// the server through every sync table, and actAsLab talks to it as the laboratory does.
const QString Authority = QStringLiteral("DEMO");
const QString Office = QStringLiteral("DEMO01");
// The laboratory code that each added sample carries and each delivery names; the damaged postbox
// row is addressed to it as its recipient as well.
const QString Lab = QStringLiteral("MICRO1");
// The officers passed to both delivery calls.
const QStringList Officers{QStringLiteral("Alex Admin")};

// The text of a PDF as laid out on its pages.
QString pdfText(const QString &pdf)
{
    // Runs pdftotext with -layout, which keeps the page layout, and "-" as the output, which sends
    // the text to standard output.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // A run that does not finish within 60 seconds, or that exits non-zero, yields text starting
    // "pdftotext failed:" with the tool's error output. Every contains check then fails and shows
    // that text.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("pdftotext failed: ") + QString::fromLocal8Bit(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

// The slots share one server and one store, and the later slots use the sample E2E-0001 that
// deliveredSampleComesBackWithResults left completed on the server.
class TestLaboratoryLoop : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void deliveredSampleComesBackWithResults();
    void refusesWhatItCannotRun_data();
    void refusesWhatItCannotRun();
    void damagedPacketIsNamedAndPassedOver();

private:
    // One synchronisation pass of every table, as the program's background pass runs it.
    QStringList syncPass();
    // POST /lab; the answer's lists of codes by name, or the refusal's text under "error".
    QMap<QString, QStringList> actAsLab(const QString &sample = {});
    // Inserts a validated food sample for laboratory Lab, dated today, and returns its new UUID.
    QString addSample(const QString &code, const QString &description);
    // Prints the sample's result report to PDF and returns the PDF's text, or "no report written"
    // when the print did not leave exactly one file.
    QString printResultReport(const QString &uuid);

    // Started once for all slots; its URL feeds both the synchronisation and the export engine.
    ServerProcess m_server;
    // Holds the local database and the data module that the global Maindm points to while the
    // tests run.
    std::unique_ptr<ExportStore> m_store;
    // Receives the PDF reports and the exported XML.
    QTemporaryDir m_out;
};

void TestLaboratoryLoop::initTestCase()
{
    // A server that fails to start stops the whole test case and shows the server's error text.
    QVERIFY2(m_server.start({QStringLiteral("--act-as-lab")}), qPrintable(m_server.errorText()));
    m_store = std::make_unique<ExportStore>();
    QVERIFY2(m_store->store.isValid(), qPrintable(m_store->store.errorText()));
    // Other code reaches the data module through the global Maindm, so it is set before the first
    // pass and cleared in cleanupTestCase before the store is destroyed.
    Maindm = m_store->maindm.get();
    // The demo authority's office, as a login to the demo server leaves the local settings.
    m_store->store.exec(QStringLiteral("UPDATE SYS_LOCAL_SETTINGS SET LOCAL_AUTHORITY__CODE = ?, LOCAL_AUTH_OFFICE__CODE = ?, "
                                       "USER_DATA_SCOPE = 'office'"),
                        {Authority, Office});
    // Runs a pass before any sample exists; an empty list means that every table synchronised
    // without error.
    QCOMPARE(syncPass(), QStringList());
}

void TestLaboratoryLoop::cleanupTestCase()
{
    // Cleared first, so the global never points into the store that the reset frees.
    Maindm = nullptr;
    m_store.reset();
}

QStringList TestLaboratoryLoop::syncPass()
{
    TSyncPassContext context;
    // Each pass gets a fresh channel pointed at the test server; context holds only its address,
    // which is valid only within this call.
    TSyncWorkerHelperDM channel(m_server.url());
    context.channel = &channel;
    // The connection text names the test store's file and the local database credentials; the
    // authority and office match the settings that initTestCase wrote.
    const TSyncRunValues values{QStringLiteral("DataBase=%1\nUser_Name=%2\nPassword=%3")
                                    .arg(m_store->store.path(), localDatabaseUser(), localDatabasePassword()),
                                Authority, Office, m_server.url()};
    // Tables are synchronised in the order SyncTables gives; the errors they report collect in
    // context.errors, which is returned whole.
    for (const TSyncTable &t : SyncTables())
        t.Sync(context, values);
    return context.errors;
}

QMap<QString, QStringList> TestLaboratoryLoop::actAsLab(const QString &sample)
{
    HttpChannel channel;
    // Without a sample code the request has no query. With one, the code is percent-encoded so
    // that spaces or ampersands in it stay inside the one parameter.
    channel.setTargetUrl(m_server.baseUrl() + QStringLiteral("/lab")
                         + (sample.isEmpty() ? QString() : QStringLiteral("?sample=") + QString::fromLatin1(QUrl::toPercentEncoding(sample))));
    QMap<QString, QStringList> out;
    try {
        long status = 0;
        // Posts an empty body; the status is read back to tell an answer from a refusal.
        const QByteArray body = channel.post(QByteArray(), 0, &status);
        // Any status other than 200 is a refusal. Its body is kept under "error" exactly as sent,
        // including a trailing newline.
        if (status != 200) {
            out[QStringLiteral("error")] << QString::fromUtf8(body);
            return out;
        }
        const QJsonObject answer = QJsonDocument::fromJson(body).object();
        // Each of these lists holds objects, and only their "code" is kept. A list that is absent
        // from the answer adds no key, so value() returns an empty list for it.
        for (const QString &list : {QStringLiteral("completed"), QStringLiteral("waiting"), QStringLiteral("skipped")})
            for (const QJsonValue &v : answer.value(list).toArray())
                out[list] << v.toObject().value(QStringLiteral("code")).toString();
        // The unreadable list holds plain strings, one for each postbox row that could not be
        // read.
        for (const QJsonValue &v : answer.value(QStringLiteral("unreadable")).toArray())
            out[QStringLiteral("unreadable")] << v.toString();
    } catch (const VarnexError &e) {
        // A failure thrown by the channel lands under "error", the same as a refusal.
        out[QStringLiteral("error")] << e.message();
    }
    return out;
}

QString TestLaboratoryLoop::addSample(const QString &code, const QString &description)
{
    const QString uuid = newUuid();
    // As the food editor saves a validated sample: the local store's triggers mark it for upload.
    m_store->store.exec(QStringLiteral("INSERT INTO SAMPLE (UNIQUE_UUID, CODE, LA_SAMPLENO, RECORD_TYPE, SAMPLE_STATUS__CODE, "
                                       "LOCAL_AUTHORITY__CODE, LOCAL_AUTH_OFFICE__CODE, SAMPLE_OFFICER__CODE, SAMPLE_OFFICER_NAME, "
                                       "LABORATORY__CODE, LABORATORY_DESCRIPTION, ANALYSIS_TYPE, FOOD_DESCRIPTION, SAMPLE_DATE, "
                                       "FLAG_DELETED, FLAG_PROSECUTION) "
                                       "VALUES (?, ?, ?, 'FOOD', 'VALIDATED', ?, ?, 'ADMIN', 'Alex Admin', ?, 'Demo micro laboratory', "
                                       "'M', ?, ?, 'F', 'F')"),
                        {uuid, code, QStringLiteral("LA-") + code, Authority, Office, Lab, description, QDate::currentDate()});
    // Later checks find the row by this UUID; the server and the laboratory report it by its code.
    return uuid;
}

QString TestLaboratoryLoop::printResultReport(const QString &uuid)
{
    // One folder per sample, so the output's file list holds only this print.
    const QString folder = m_out.filePath(uuid);
    QDir().mkpath(folder);
    PdfFileOutput output(folder);
    // For the lifetime of this scope, reports are written through the PDF output into the folder.
    ScopedReportOutput scope(&output);
    TSamplePrintDM dm(m_store->store.db(), m_out.path());
    dm.AddSampleToReport(uuid);
    dm.PrintSampleWithResults();
    // Exactly one PDF is expected; any other count yields text that fails every contains check.
    return output.files().size() == 1 ? pdfText(output.files().constFirst()) : QStringLiteral("no report written");
}

void TestLaboratoryLoop::deliveredSampleComesBackWithResults()
{
    const QString uuid = addSample(QStringLiteral("E2E-0001"), QStringLiteral("Egg mayonnaise sandwich"));
    QCOMPARE(syncPass(), QStringList()); // the server holds it as validated
    // The export engine reaches the test server through the settings this lambda returns.
    TSampleExportDM engine(*m_store->maindm, [this] {
        CentralServerSettings s;
        s.serverAddress = m_server.url();
        return s;
    });
    engine.GetTextToSendToLab(QStringLiteral("FOOD"), Lab, QStringLiteral("Demo micro laboratory"), Officers);
    // waitFor starts the delivery and waits for its Done callback; on failure the outcome carries
    // the error text.
    const BackgroundOutcome<void> delivered = waitFor([&](TSampleExportDM::Done done) {
        engine.DeliverToLab(QStringLiteral("FOOD"), Lab, QStringLiteral("Demo micro laboratory"), QString(), Officers, done);
    });
    QVERIFY2(delivered.ok(), qPrintable(delivered.error));
    // A successful delivery marks the local sample EXPORTED.
    QCOMPARE(m_store->status(uuid), QString("EXPORTED"));

    // Delivered, but the server still holds the sample as validated until the delivery is
    // uploaded: completing it now would be undone by that upload (the last writer wins, results
    // and all), so the laboratory waits.
    const QMap<QString, QStringList> early = actAsLab();
    QCOMPARE(early.value("completed"), QStringList());
    QCOMPARE(early.value("waiting"), QStringList{"E2E-0001"});

    QCOMPARE(syncPass(), QStringList()); // uploads the delivery
    const QMap<QString, QStringList> run = actAsLab();
    // Once the upload has reached the server, the same call completes the sample and nothing is
    // left waiting.
    QCOMPARE(run.value("completed"), QStringList{"E2E-0001"});
    QCOMPARE(run.value("waiting"), QStringList());
    QCOMPARE(actAsLab().value("completed"), QStringList()); // once only
    QCOMPARE(syncPass(), QStringList()); // brings the results down

    QCOMPARE(m_store->status(uuid), QString("COMPLETE"));
    // The results come down as a blob in the sample row; the laboratory wrote three result rows
    // for this sample.
    const DataTable results = ResultBlobs::readResults(
        m_store->store.scalar(QStringLiteral("SELECT CDS_LABORATORY_RESULTS FROM SAMPLE WHERE UNIQUE_UUID = ?"), {uuid}).toByteArray());
    QCOMPARE(results.rowCount(), 3);
    const DataTable outcomes = ResultBlobs::readOutcomes(
        m_store->store.scalar(QStringLiteral("SELECT CDS_OUTCOMES FROM SAMPLE WHERE UNIQUE_UUID = ?"), {uuid}).toString());
    // One outcome row, whose FAILCODE is S.
    QCOMPARE(outcomes.rowCount(), 1);
    QCOMPARE(outcomes.value(0, QStringLiteral("FAILCODE")).toString(), QString("S"));

    const QString report = printResultReport(uuid);
    // Each of these texts must appear in the PDF text; a miss prints the whole text.
    for (const char *text : {"E2E-0001", "Salmonella spp.", "Not detected in 25 g", "Listeria monocytogenes", "cfu/g"})
        QVERIFY2(report.contains(QLatin1String(text)), qPrintable(QStringLiteral("%1 missing from:\n%2").arg(QLatin1String(text), report)));

    // "Only samples added or changed since last export": the returned sample and the demo data's
    // completed samples, none of which was ever exported.
    RecordingPrompter prompter;
    ScopedPrompter prompterScope(&prompter);
    const QString xml = m_out.filePath(QStringLiteral("complete.xml"));
    // The queued name answers the export's request for a file name, so the export writes there
    // without asking.
    prompter.queueFileName(xml);
    const QSqlDatabase db = m_store->store.db();
    TLookupDataDm lookups([db] { return db; }, [] { return QString(); });
    // Loads the lookup datasets from the same database that the export reads.
    lookups.RefreshDatasetsFromDatabase();
    TVRXSampleXMLDM generator(*m_store->maindm, &lookups);
    TSampleExportToXmlDm exporter(db, *m_store->maindm, &lookups);
    const TSampleExportToXmlDm::TExportResult exported = exporter.ExportCompleted({true, std::nullopt}, generator);
    // The export wrote to the name that the prompter supplied.
    QCOMPARE(exported.FileName, xml);
    const TXMLQOVAData root = LoadQOVAData(xml);
    QStringList codes;
    int resultsOfOurs = -1;
    for (const TXMLSampleType &s : root.Sample().All()) {
        codes << s.SampleNumber();
        if (s.SampleNumber() == QLatin1String("E2E-0001"))
            resultsOfOurs = s.Result().Count();
    }
    // The file holds the three demo samples and then E2E-0001, in this order.
    QCOMPARE(codes, (QStringList{"DEMO-0101", "DEMO-0102", "DEMO-0103", "E2E-0001"}));
    QCOMPARE(resultsOfOurs, 3);
    // All four samples written are marked as exported.
    QCOMPARE(exported.Marked, 4);
}

void TestLaboratoryLoop::refusesWhatItCannotRun_data()
{
    QTest::addColumn<QString>("sample");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QStringList>("codes");
    // A code the postbox never received is refused with a status other than 200, and the refusal's
    // text, newline included, is compared whole.
    QTest::newRow("never delivered") << "DEMO-0001" << "error"
                                     << QStringList{"No sample with the code \"DEMO-0001\" was delivered to the postbox\n"};
    // E2E-0001 was completed by the earlier slot, so the laboratory passes over it.
    QTest::newRow("complete already") << "E2E-0001" << "skipped" << QStringList{"E2E-0001"};
}

void TestLaboratoryLoop::refusesWhatItCannotRun()
{
    QFETCH(QString, sample);
    QFETCH(QString, list);
    QFETCH(QStringList, codes);
    const QMap<QString, QStringList> run = actAsLab(sample);
    QCOMPARE(run.value(list), codes);
    // Neither case completes anything.
    QCOMPARE(run.value("completed"), QStringList());
}

void TestLaboratoryLoop::damagedPacketIsNamedAndPassedOver()
{
    CentralServerSettings settings;
    settings.serverAddress = m_server.url();
    // A sender configured for the test server; its channel and encryption envelope carry the
    // postbox call.
    TDADataDm sender(settings);
    sender.ROChannel.setTargetUrl(m_server.url());
    RemoteDataAdapter postbox(sender.ROChannel, QStringLiteral("PostboxV9Service"), &sender.ROAESEncryptionEnvelope1);
    Wire::RowChange row;
    // Content that is not a packet, addressed to the laboratory like a real delivery.
    row.values.insert(QStringLiteral("CONTENT"), QByteArray("not a packet"));
    row.values.insert(QStringLiteral("RECIPIENT_CODE"), Lab);
    // The ID of the inserted row, read from the first returned row, is what the unreadable entry
    // must name.
    const qint64 id = postbox.ApplyChanges(QStringLiteral("FILE_TO_INSERT_FROM_LA_EX"), {row}).value(0, QStringLiteral("ID")).toLongLong();

    const QMap<QString, QStringList> run = actAsLab();
    // A damaged row does not refuse the whole run: there is no error and exactly one unreadable
    // entry.
    QCOMPARE(run.value("error"), QStringList());
    QCOMPARE(run.value("unreadable").size(), 1);
    QVERIFY2(run.value("unreadable").constFirst().startsWith(QStringLiteral("postbox row %1: ").arg(id)),
             qPrintable(run.value("unreadable").constFirst()));
    // The other deliveries are still read.
    QCOMPARE(actAsLab(QStringLiteral("E2E-0001")).value("skipped"), QStringList{"E2E-0001"});
}

QTEST_MAIN(TestLaboratoryLoop)
#include "tst_laboratoryloop.moc"
