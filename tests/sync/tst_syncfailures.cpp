// Synchronisation against a real varnex-server on a loopback port when things go wrong: a failing
// table, a full disk, a row changed in flight, a dropped reply, a killed server, a failed commit, an offline
// tick, the controller closed or given other values during a pass.
#include "SyncFixture.h"
#include "support/FileSizeLimit.h"
#include "sync/ui/SyncLog_FRM.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <csignal>

#include <sys/resource.h>

using namespace SyncTest;
using namespace Wire;

namespace {

// Counts the upload requests a pass makes, from the workers' trace.
class UploadRequestCounter : public ISyncPassSink
{
public:
    int requests = 0;
    void syncLog(SyncEvent, const QString &, const QString &) override {}
    void syncLogDetail(const QString &, const QString &routine, const QString &message) override
    {
        if (routine.startsWith(QLatin1String("Upload")) && message.endsWith(QLatin1String("records sent")))
            ++requests;
    }
};

// Keeps the workers' trace, the right pane of the log window.
class DetailLog : public ISyncPassSink
{
public:
    QStringList lines;
    void syncLog(SyncEvent, const QString &, const QString &) override {}
    void syncLogDetail(const QString &, const QString &, const QString &message) override { lines << message; }
};

} // namespace

class TestSyncFailures : public SyncFixture
{
    Q_OBJECT

private slots:
    // A table whose store cannot be opened is reported.
    void failingTableIsReported()
    {
        TSyncWorkerHelperDM channel(m_server.url());
        TSyncPassContext context;
        context.channel = &channel;
        QVERIFY(!tableEntry("SYS_COMPANY", true, true).Sync(context, runValues(QStringLiteral("/nonexistent/store.fdb"), m_server.url())));
        QCOMPARE(context.errors.size(), 1);
        QVERIFY2(context.errors.first().startsWith(QLatin1String("sys_company: ")), qPrintable(context.errors.first()));
        QCOMPARE(context.endedBy, QStringLiteral("sys_company")); // no other table could do better
    }

    // The disk fills up while the samples come down: the pass ends at that table, the tables after
    // it are not started, the user is told, and the status says that the pass failed until a
    // later one goes through. Nothing committed is lost, and the next pass completes the table.
    void fullDiskEndsThePassAtItsTable()
    {
        TestDatabase db;
        QVERIFY(runPass(db, m_server.url()).isEmpty());
        // Enough new samples on the server that taking them in must grow the store's file.
        {
            TestDatabase other;
            QVERIFY(runPass(other, m_server.url()).isEmpty());
            for (int i = 0; i < 400; ++i)
                insertLocalSample(other, QStringLiteral("DISK-%1").arg(i, 3, 10, QLatin1Char('0')));
            other.exec(QStringLiteral("UPDATE SAMPLE SET SAMPLE_COMMENTS = ? WHERE CODE STARTING WITH 'DISK-'"),
                       {QString(20000, QLatin1Char('c'))});
            QVERIFY(runPass(other, m_server.url()).isEmpty());
        }
        insertLocalSample(db, QStringLiteral("LOCAL-KEEP"));
        const int before = db.scalar(QStringLiteral("SELECT COUNT(*) FROM SAMPLE")).toInt();

        RecordingPrompter prompter;
        ScopedPrompter scope(&prompter);
        TSyncControllerDM controller;
        QVERIFY(initialise(controller, db));
        QSignalSpy events(&controller, &TSyncControllerDM::OnSyncEvent);
        QSignalSpy log(&controller, &TSyncControllerDM::SyncLog);
        QSignalSpy finished(&controller, &TSyncControllerDM::SyncPassFinished);
        {
            FileSizeLimit full(QFileInfo(db.path()).size());
            QVERIFY(controller.RunSync());
            QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 120000);
        }
        controller.SyncTimer()->stop();
        QVERIFY2(controller.LastPassEndedBy() == QStringLiteral("sample"), qPrintable(controller.LastErrors().join('\n')));
        QCOMPARE(controller.SyncStatus(), QStringLiteral("Sync failed at table sample."));
        QVERIFY(!controller.SyncActive());
        // Started and ended: the tables up to the samples, which end as failed; the templates
        // after them wait.
        QCOMPARE(events.size(), 18);
        QCOMPARE(events.last().at(2).toInt(), 8);
        QCOMPARE(events.last().at(4).value<SyncEvent>(), SyncEvent::TableFailed);
        QList<SyncEvent> passEvents;
        for (const QList<QVariant> &e : std::as_const(log))
            if (e.at(0).value<SyncEvent>() == SyncEvent::PassCompleted || e.at(0).value<SyncEvent>() == SyncEvent::PassFailed)
                passEvents << e.at(0).value<SyncEvent>();
        QCOMPARE(passEvents, QList<SyncEvent>{SyncEvent::PassFailed});
        QCOMPARE(log.last().at(1).toString(), QStringLiteral("sample"));
        const QStringList shown = prompter.texts(Prompter::Kind::Error);
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().contains(QLatin1String("stopped at the table sample")), qPrintable(shown.first()));
        QVERIFY2(controller.LastErrors().join('\n').contains(QLatin1String("File too large")), qPrintable(controller.LastErrors().join('\n')));
        // The rows that were there stay; of the new ones, only what was committed with its mark.
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM SAMPLE WHERE CODE NOT STARTING WITH 'DISK-'")).toInt(), before);
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM SAMPLE WHERE CODE STARTING WITH 'DISK-' AND UPDATE_ID > ?"),
                           {mark(db, QStringLiteral("sample"))}).toInt(), 0);

        QVERIFY(controller.RunSync());
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 120000);
        controller.SyncTimer()->stop();
        QVERIFY2(finished.last().first().toStringList().isEmpty(), qPrintable(finished.last().first().toStringList().join('\n')));
        QCOMPARE(controller.SyncStatus(), QStringLiteral("Sync sleeping."));
        QVERIFY(controller.LastPassEndedBy().isEmpty());
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM SAMPLE WHERE CODE STARTING WITH 'DISK-'")).toInt(), 400);
        QCOMPARE(serverCount(m_server.url(), QStringLiteral("_DYN_SAMPLE"), QStringLiteral("CODE"), QStringLiteral("LOCAL-KEEP")), 1);
        QVERIFY(db.scalar(QStringLiteral("SELECT UPDATE_ID FROM SAMPLE WHERE CODE = 'LOCAL-KEEP'")).toLongLong() > 0);
    }

    // An upload the server refuses: the pass goes on to its end, and the table reads as failed
    // wherever the pass shows: its end event, its summary line, an error line naming it with the
    // cause, the pass's line, the status and the box. Nothing says that it completed.
    void refusedUploadReadsAsFailedEverywhere()
    {
        TestDatabase db;
        QVERIFY(runPass(db, m_server.url()).isEmpty());
        insertLocalSample(db, QStringLiteral("REFUSED-1"));
        RecordingPrompter prompter;
        ScopedPrompter scope(&prompter);
        TSyncControllerDM controller;
        QVERIFY(initialise(controller, db));
        TSyncLogFrm log;
        log.attachTo(&controller);
        QSignalSpy events(&controller, &TSyncControllerDM::OnSyncEvent);
        QSignalSpy finished(&controller, &TSyncControllerDM::SyncPassFinished);
        QVERIFY(m_server.control(R"({"failCall":"SyncService.UpdateData"})"));
        QVERIFY(controller.RunSync());
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 120000);
        controller.SyncTimer()->stop();

        QCOMPARE(controller.SyncStatus(), QStringLiteral("Sync completed with errors. Failed: sample."));
        int ends = 0;
        for (const QList<QVariant> &e : std::as_const(events)) {
            const auto status = e.at(4).value<SyncEvent>();
            if (status == SyncEvent::TableStarted)
                continue;
            ++ends;
            QCOMPARE(status, e.at(3).toString() == QLatin1String("_dyn_sample") ? SyncEvent::TableFailed : SyncEvent::TableFinished);
        }
        QCOMPARE(ends, int(SyncTables().size()));
        const QStringList lines = log.logLines();
        const QString all = lines.join(QLatin1Char('\n'));
        QVERIFY2(!all.contains(QLatin1String("[_dyn_sample] data completed")), qPrintable(all));
        QVERIFY2(all.contains(QLatin1String("Syncing [_dyn_sample] data failed.")), qPrintable(all));
        QVERIFY2(lines.contains(QStringLiteral("         Error in [_dyn_sample]: SyncService.UpdateData failed on purpose (1 sample: REFUSED-1)")),
                 qPrintable(all));
        QVERIFY2(lines.last().startsWith(QLatin1String("Sync completed with errors in (")) && lines.last().endsWith(QLatin1String("; failed: sample.")),
                 qPrintable(lines.last()));
        const QStringList shown = prompter.texts(Prompter::Kind::Error);
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().contains(QLatin1String("sample: SyncService.UpdateData failed on purpose")), qPrintable(shown.first()));
    }

    // The server's disk is full while samples wait to go up: after three failures in a row with
    // that cause the upload stops, and the failure is told once: the cause in words, the number
    // of changes left waiting and a reference, under which the server's log keeps the detail (its
    // file, which never reaches the officer). The rows stay pending and go up once there is room.
    void serverDiskFullStopsTheUploadOnce()
    {
        ServerProcess server;
        QVERIFY(startServer(server));
        TestDatabase db;
        QVERIFY(runPass(db, server.url()).isEmpty());
        // Each sample larger than the free room a store keeps: storing any of them grows the file.
        constexpr int Samples = 5;
        for (int i = 0; i < Samples; ++i)
            insertLocalSample(db, QStringLiteral("FULL-%1").arg(i));
        db.exec(QStringLiteral("UPDATE SAMPLE SET SAMPLE_COMMENTS = ? WHERE CODE STARTING WITH 'FULL-'"), {QString(2000000, QLatin1Char('c'))});
        const QString pending = QStringLiteral("SELECT COUNT(*) FROM SAMPLE WHERE UPDATE_ID < 0");
        QCOMPARE(db.scalar(pending).toInt(), Samples);

        // The server's store may not grow: every write beyond its size fails as on a full disk.
        const QString store = QDir(server.dataDir()).filePath(QStringLiteral("store/varnex-server.fdb"));
        QVERIFY(QFileInfo::exists(store));
        rlimit room{};
        QCOMPARE(prlimit(pid_t(server.pid()), RLIMIT_FSIZE, nullptr, &room), 0);
        const rlimit full{rlim_t(QFileInfo(store).size()), room.rlim_max};
        QCOMPARE(prlimit(pid_t(server.pid()), RLIMIT_FSIZE, &full, nullptr), 0);

        const TSyncTableList entry{tableEntry("SAMPLE", true, false)};
        TSyncPassContext context;
        UploadRequestCounter counter;
        context.sink = &counter;
        const QStringList errors = runTables(db, server.url(), entry, context);
        QCOMPARE(counter.requests, 3);
        QCOMPARE(errors.size(), 1);
        const QString told = errors.first();
        const QRegularExpressionMatch words = QRegularExpression(QStringLiteral(
            "^sample: the central server could not store the change: its disk is full \\(server reference ([0-9A-F]{8})\\)\\. "
            "The upload stopped after 3 failures in a row with this cause; %1 local changes of the table were not sent "
            "and wait for the next pass\\.$").arg(Samples)).match(told);
        QVERIFY2(words.hasMatch(), qPrintable(told));
        QCOMPARE(db.scalar(pending).toInt(), Samples);
        // The detail stays in the server's log, under the reference the officer was given.
        QString logged;
        for (const QString &line : server.output().split(QLatin1Char('\n')))
            if (line.contains(QStringLiteral("reference %1: SyncService.UpdateData failed: ").arg(words.captured(1))))
                logged = line;
        QVERIFY2(logged.contains(store), qPrintable(server.output()));

        QCOMPARE(prlimit(pid_t(server.pid()), RLIMIT_FSIZE, &room, nullptr), 0);
        TSyncPassContext again;
        const QStringList after = runTables(db, server.url(), entry, again);
        QVERIFY2(after.isEmpty(), qPrintable(after.join('\n')));
        QCOMPARE(db.scalar(pending).toInt(), 0);
        QCOMPARE(serverCount(server.url(), QStringLiteral("_DYN_SAMPLE"), QStringLiteral("CODE"), QStringLiteral("FULL-0")), 1);
    }

    // Samples that the server's database refuses, one by one (a CHECK constraint of its schema),
    // and one that a fault refuses: each cause is told once, with the number of samples and the
    // first ten of their numbers, and the log keeps each sample's message with its server
    // reference. A refused value is about its row, not the server failing: the upload goes on,
    // and the sample after them goes up.
    void refusalsAreToldOncePerCause()
    {
        ServerProcess server;
        QVERIFY(startServer(server));
        QCOMPARE(server.stop(SIGTERM, 30000), 0);
        {
            QString error;
            QSqlDatabase store = openLocalDatabase(QDir(server.dataDir()).filePath(QStringLiteral("store/varnex-server.fdb")),
                                                   QStringLiteral("server-store"), &error);
            QVERIFY2(store.isOpen(), qPrintable(error));
            SqlUtil::execDirect(store, QStringLiteral("ALTER TABLE SAMPLE ADD CONSTRAINT CK_SAMPLE_NOT_REFUSED "
                                                      "CHECK (SAMPLE_COMMENTS IS DISTINCT FROM 'refused')"));
            store.close();
        }
        closeDatabaseConnection(QStringLiteral("server-store"));
        QVERIFY(startServer(server));

        TestDatabase db;
        QVERIFY(runPass(db, server.url()).isEmpty());
        // Sent first, it meets the fault switch; it has no number of its own and is named by its code.
        insertLocalSample(db, QStringLiteral("SWITCHED-1"));
        constexpr int Refused = 13;
        for (int i = 1; i <= Refused; ++i) {
            const QString code = QStringLiteral("REFUSED-%1").arg(i);
            insertLocalSample(db, code);
            db.exec(QStringLiteral("UPDATE SAMPLE SET LA_SAMPLENO = ?, SAMPLE_COMMENTS = 'refused' WHERE CODE = ?"),
                    {QStringLiteral("N-%1").arg(i, 2, 10, QLatin1Char('0')), code});
        }
        insertLocalSample(db, QStringLiteral("STORED-1"));
        QVERIFY(server.control(R"({"failCall":"SyncService.UpdateData"})"));

        TSyncPassContext context;
        DetailLog log;
        context.sink = &log;
        const QStringList errors = runTables(db, server.url(), {tableEntry("SAMPLE", true, false)}, context);
        QCOMPARE(db.scalar(QStringLiteral("SELECT MIN(ID) FROM SAMPLE WHERE UPDATE_ID < 0")).toLongLong(),
                 db.scalar(QStringLiteral("SELECT ID FROM SAMPLE WHERE CODE = 'SWITCHED-1'")).toLongLong());
        QCOMPARE(errors, (QStringList{
            QStringLiteral("sample: SyncService.UpdateData failed on purpose (1 sample: SWITCHED-1)"),
            QStringLiteral("sample: the central server could not store the change: its database refused a value sent "
                           "(13 samples: N-01, N-02, N-03, N-04, N-05, N-06, N-07, N-08, N-09, N-10 and 3 more; "
                           "the server's references are in the synchronisation log)")}));
        // Every refused sample's reference is in the log, under its number, and the server's log
        // keeps the constraint under it.
        QSet<QString> references;
        for (int i = 1; i <= Refused; ++i) {
            const QRegularExpression line(QStringLiteral(
                "^sample N-%1 was not stored: the central server could not store the change: its database refused a "
                "value sent \\(server reference ([0-9A-F]{8})\\)$").arg(i, 2, 10, QLatin1Char('0')));
            QString reference;
            for (const QString &l : std::as_const(log.lines))
                if (const QRegularExpressionMatch m = line.match(l); m.hasMatch())
                    reference = m.captured(1);
            QVERIFY2(!reference.isEmpty(), qPrintable(log.lines.join('\n')));
            references.insert(reference);
        }
        QCOMPARE(references.size(), Refused);
        const QString detail = server.output();
        QVERIFY2(QRegularExpression(QStringLiteral("reference %1: SyncService.UpdateData failed: .*CK_SAMPLE_NOT_REFUSED")
                                        .arg(*references.cbegin())).match(detail).hasMatch(),
                 qPrintable(detail));
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM SAMPLE WHERE UPDATE_ID < 0")).toInt(), Refused + 1);
        QCOMPARE(serverCount(server.url(), QStringLiteral("_DYN_SAMPLE"), QStringLiteral("CODE"), QStringLiteral("STORED-1")), 1);
    }

    // A row edited while its upload is on the way stays pending and goes up next time.
    void rowChangedInFlightIsSentAgain()
    {
        TestDatabase db;
        QVERIFY(runPass(db, m_server.url()).isEmpty());
        insertLocalSample(db, QStringLiteral("LOCAL-FLIGHT"));
        const TSyncTableList entry{tableEntry("SAMPLE", true, false)};
        TSyncPassContext context;
        context.afterUploadReply = [&](const QString &) {
            db.exec(QStringLiteral("UPDATE SAMPLE SET SAMPLE_OFFICER__CODE = 'LATE' WHERE CODE = 'LOCAL-FLIGHT'"));
        };
        QVERIFY(runTables(db, m_server.url(), entry, context).isEmpty());
        const qint64 id = db.scalar(QStringLiteral("SELECT ID FROM SAMPLE WHERE CODE = 'LOCAL-FLIGHT'")).toLongLong();
        QVERIFY(id > 0);
        QVERIFY(db.scalar(QStringLiteral("SELECT UPDATE_ID FROM SAMPLE WHERE ID = ?"), {id}).toLongLong() < 0);

        QVERIFY(runPass(db, m_server.url()).isEmpty());
        QVERIFY(db.scalar(QStringLiteral("SELECT UPDATE_ID FROM SAMPLE WHERE ID = ?"), {id}).toLongLong() > 0);
        TSyncWorkerHelperDM channel(m_server.url());
        const DataTable server = channel.RemoteDataAdapter.Open(QStringLiteral("_DYN_SAMPLE"), {},
                                                                {WhereItem{QStringLiteral("ID"), WhereItem::Equal, id}});
        QCOMPARE(server.rowCount(), 1);
        QCOMPARE(server.value(0, QStringLiteral("SAMPLE_OFFICER__CODE")).toString(), QStringLiteral("LATE"));
    }

    // Many samples go up one request each, read a batch ahead, each acknowledged while the next is
    // on its way: every one reaches the server once and is acknowledged, except the one edited
    // while it travelled, which stays pending and goes up with the next pass.
    void longUploadKeepsAnEditInFlight_data()
    {
        QTest::addColumn<int>("samples");
        QTest::addColumn<int>("editedAt"); // the upload request after whose answer one is edited
        QTest::newRow("one read-ahead, the last edited") << 100 << 100;
        QTest::newRow("past two read-aheads, one in the middle edited") << 201 << 150;
    }
    void longUploadKeepsAnEditInFlight()
    {
        QFETCH(int, samples);
        QFETCH(int, editedAt);
        TestDatabase db;
        QVERIFY(runPass(db, m_server.url()).isEmpty());
        const QString prefix = QStringLiteral("MANY%1-").arg(samples);
        QVERIFY(db.db().transaction());
        for (int i = 0; i < samples; ++i)
            db.exec(QStringLiteral("INSERT INTO SAMPLE (CODE, UNIQUE_UUID, LOCAL_AUTHORITY__CODE, LOCAL_AUTH_OFFICE__CODE, "
                                   "RECORD_TYPE, FLAG_DELETED) VALUES (?, ?, ?, ?, 'FOOD', 'F')"),
                    {prefix + QString::number(i), newUuid(), Authority, Office});
        QVERIFY(db.db().commit());

        const TSyncTableList entry{tableEntry("SAMPLE", true, false)};
        TSyncPassContext context;
        int answers = 0;
        QString edited;
        context.afterUploadReply = [&](const QString &) {
            if (++answers != editedAt)
                return;
            // The row of this request: the editedAt-th in ascending id.
            const qint64 id = db.scalar(QStringLiteral("SELECT FIRST 1 SKIP %1 ID FROM SAMPLE WHERE CODE STARTING WITH ? ORDER BY ID")
                                            .arg(editedAt - 1),
                                        {prefix})
                                  .toLongLong();
            db.exec(QStringLiteral("UPDATE SAMPLE SET SAMPLE_OFFICER__CODE = 'LATE' WHERE ID = ?"), {id});
            edited = db.scalar(QStringLiteral("SELECT CODE FROM SAMPLE WHERE ID = ?"), {id}).toString();
        };
        QVERIFY(runTables(db, m_server.url(), entry, context).isEmpty());
        QCOMPARE(answers, samples);
        QVERIFY(!edited.isEmpty());
        const QString pending = QStringLiteral("SELECT CODE FROM SAMPLE WHERE CODE STARTING WITH ? AND UPDATE_ID < 0");
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM SAMPLE WHERE CODE STARTING WITH ? AND UPDATE_ID < 0"), {prefix}).toInt(), 1);
        QCOMPARE(db.scalar(pending, {prefix}).toString(), edited);
        TSyncWorkerHelperDM channel(m_server.url());
        const auto onServer = [&] {
            return channel.RemoteDataAdapter.Open(QStringLiteral("_DYN_SAMPLE"), {},
                                                  {WhereItem{QStringLiteral("LOCAL_AUTH_OFFICE__CODE"), WhereItem::Equal, Office}});
        };
        const auto countOnServer = [&](const DataTable &rows, const QString &code, QString *officer) {
            int n = 0;
            for (int r = 0; r < rows.rowCount(); ++r)
                if (rows.value(r, QStringLiteral("CODE")).toString() == code) {
                    ++n;
                    *officer = rows.value(r, QStringLiteral("SAMPLE_OFFICER__CODE")).toString();
                }
            return n;
        };
        DataTable server = onServer();
        QString officer;
        for (int i = 0; i < samples; ++i)
            QCOMPARE(countOnServer(server, prefix + QString::number(i), &officer), 1);
        QCOMPARE(countOnServer(server, edited, &officer), 1);
        QVERIFY(officer != QStringLiteral("LATE"));

        TSyncPassContext again;
        QVERIFY(runTables(db, m_server.url(), entry, again).isEmpty());
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM SAMPLE WHERE CODE STARTING WITH ? AND UPDATE_ID < 0"), {prefix}).toInt(), 0);
        server = onServer();
        QCOMPARE(countOnServer(server, edited, &officer), 1);
        QCOMPARE(officer, QStringLiteral("LATE"));
    }

    // The server applies an upload but its answer is lost: the row stays pending under its new id,
    // and sending it again creates no second copy. Batch mode sees the failure.
    void droppedReplyLeavesNoDuplicate()
    {
        TestDatabase db;
        QVERIFY(runPass(db, m_server.url()).isEmpty());
        insertLocalSample(db, QStringLiteral("LOCAL-DROP"));
        TSyncControllerDM controller;
        controller.SetBatchMode(true);
        QVERIFY(initialise(controller, db));
        QVERIFY(m_server.control(R"({"dropReply":"SyncService.UpdateData"})"));
        QVERIFY(!controller.SyncSamples());
        QVERIFY(!controller.LastErrors().isEmpty());
        QVERIFY(!controller.SyncActive());
        QVERIFY(!controller.SyncTimer()->isActive());
        const qint64 id = db.scalar(QStringLiteral("SELECT ID FROM SAMPLE WHERE CODE = 'LOCAL-DROP'")).toLongLong();
        QVERIFY(id > 0);
        QVERIFY(db.scalar(QStringLiteral("SELECT UPDATE_ID FROM SAMPLE WHERE ID = ?"), {id}).toLongLong() < 0);
        QCOMPARE(serverCount(m_server.url(), QStringLiteral("_DYN_SAMPLE"), QStringLiteral("CODE"), QStringLiteral("LOCAL-DROP")), 1);

        QVERIFY2(controller.SyncSamples(), qPrintable(controller.LastErrors().join('\n')));
        QVERIFY(db.scalar(QStringLiteral("SELECT UPDATE_ID FROM SAMPLE WHERE ID = ?"), {id}).toLongLong() > 0);
        QCOMPARE(serverCount(m_server.url(), QStringLiteral("_DYN_SAMPLE"), QStringLiteral("CODE"), QStringLiteral("LOCAL-DROP")), 1);
    }

    // The server fails while the data of a table is opened: the table is reported and untouched.
    void failedOpenLeavesTableUntouched()
    {
        TestDatabase db;
        QVERIFY(runPass(db, m_server.url()).isEmpty());
        db.exec(QStringLiteral("UPDATE SYS_SYNC SET UPDATE_ID = 0 WHERE TABLE_NAME = 'premises_detail'"));
        const QSet<qint64> before = localIds(db, QStringLiteral("PREMISES_DETAIL"));
        const TSyncTableList entry{tableEntry("PREMISES_DETAIL", false, true)};
        QVERIFY(m_server.control(R"({"failCall":"SyncService.GetData"})"));
        TSyncPassContext context;
        const QStringList errors = runTables(db, m_server.url(), entry, context);
        QCOMPARE(errors.size(), 1);
        QVERIFY(!context.ended()); // the server's failure: the pass goes on with the next table
        QCOMPARE(localIds(db, QStringLiteral("PREMISES_DETAIL")), before);
        QCOMPARE(mark(db, QStringLiteral("PREMISES_DETAIL")), 0);
    }

    void departmentScopeIsRefused()
    {
        TestDatabase db;
        db.exec(QStringLiteral("UPDATE SYS_LOCAL_SETTINGS SET USER_DATA_SCOPE = 'department'"));
        const QStringList errors = runPass(db, m_server.url());
        QCOMPARE(errors.size(), 4); // the four "_dyn" tables
        for (const QString &e : errors)
            QVERIFY2(e.endsWith(QLatin1String(": Department scope is not implemented yet")), qPrintable(e));
        QCOMPARE(db.scalar(QStringLiteral("SELECT LOCAL_AUTHORITY__CODE FROM SYS_COMPANY")).toString(), Authority);
    }

    // The server dies in the middle of a full reload (after a scope change): no pending local
    // change is lost, and once it is back one pass brings both sides together without duplicates.
    void serverKilledDuringFullReload()
    {
        ServerProcess server;
        QVERIFY(startServer(server));
        TestDatabase db;
        QVERIFY(runPass(db, server.url(), 3).isEmpty());
        const qint64 edited = db.scalar(QStringLiteral("SELECT MIN(ID) FROM PREMISES_DETAIL")).toLongLong();
        db.exec(QStringLiteral("UPDATE PREMISES_DETAIL SET PREMISES_NAME = 'Local edit' WHERE ID = ?"), {edited});
        db.exec(QStringLiteral("INSERT INTO PREMISES_DETAIL (CODE, UNIQUE_UUID, LOCAL_AUTHORITY__CODE, LOCAL_AUTH_OFFICE__CODE, FLAG_DELETED) "
                               "VALUES ('NEW-LOCAL', ?, ?, ?, 'F')"),
                {newUuid(), Authority, Office});
        // Another client deletes a premises the store holds; then the user's scope changes.
        const qint64 goneOnServer = db.scalar(QStringLiteral("SELECT MAX(ID) FROM PREMISES_DETAIL")).toLongLong();
        serverChange(server.url(), QStringLiteral("PREMISES_DETAIL_UPDATE"), {{"ID", goneOnServer}, {"FLAG_DELETED", QStringLiteral("T")}});
        db.exec(QStringLiteral("UPDATE SYS_SYNC SET UPDATE_ID = 0"));

        const TSyncTableList entry{tableEntry("PREMISES_DETAIL", false, true)};
        TSyncPassContext context;
        context.pageSize = 3;
        context.pagesPerCommit = 1;
        context.afterDownloadPage = [&](const QString &, int page) {
            if (page == 1)
                server.kill();
        };
        QCOMPARE(runTables(db, server.url(), entry, context).size(), 1);
        QCOMPARE(db.scalar(QStringLiteral("SELECT PREMISES_NAME FROM PREMISES_DETAIL WHERE ID = ?"), {edited}).toString(),
                 QStringLiteral("Local edit"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM PREMISES_DETAIL WHERE CODE = 'NEW-LOCAL'")).toInt(), 1);
        QVERIFY(mark(db, QStringLiteral("PREMISES_DETAIL")) < 0); // the reload carries on next time
        QVERIFY(localIds(db, QStringLiteral("PREMISES_DETAIL")).size() >= 7);

        QVERIFY(startServer(server));
        QVERIFY(runPass(db, server.url(), 3).isEmpty());
        const TableInfo premises{QStringLiteral("_dyn_premises_detail"), QStringLiteral("PREMISES_DETAIL"), true};
        const DataTable rows = serverRows(server.url(), premises);
        QSet<qint64> ids;
        QSet<QString> uuids;
        qint64 highest = 0;
        for (int r = 0; r < rows.rowCount(); ++r) {
            ids.insert(rows.value(r, QStringLiteral("ID")).toLongLong());
            uuids.insert(rows.value(r, QStringLiteral("UNIQUE_UUID")).toString());
            highest = qMax(highest, rows.value(r, QStringLiteral("UPDATE_ID")).toLongLong());
            if (rows.value(r, QStringLiteral("ID")).toLongLong() == edited)
                QCOMPARE(rows.value(r, QStringLiteral("PREMISES_NAME")).toString(), QStringLiteral("Local edit"));
        }
        QCOMPARE(ids.size(), rows.rowCount());
        QCOMPARE(uuids.size(), rows.rowCount());
        // Seven live ones of the seed file, less the deleted one, plus the new one; and the demo register.
        QCOMPARE(rows.rowCount(), 7 + DemoFoodPremises);
        QCOMPARE(localIds(db, QStringLiteral("PREMISES_DETAIL")), ids);
        QVERIFY(!ids.contains(goneOnServer));
        QCOMPARE(mark(db, QStringLiteral("PREMISES_DETAIL")), highest);
        QCOMPARE(serverCount(server.url(), QStringLiteral("_DYN_PREMISES_DETAIL"), QStringLiteral("CODE"), QStringLiteral("NEW-LOCAL")), 1);
    }

    // The server dies during a table, or between two: the tables after it find it gone and wait
    // for the next pass, which goes on to its end.
    void serverKilledMidPassLeavesPassGoing_data()
    {
        QTest::addColumn<bool>("reload");
        QTest::addColumn<int>("failures");
        QTest::newRow("during a table") << true << 2; // its next page fails too
        QTest::newRow("between tables") << false << 1;
    }
    void serverKilledMidPassLeavesPassGoing()
    {
        QFETCH(bool, reload);
        QFETCH(int, failures);
        ServerProcess server;
        QVERIFY(startServer(server));
        TestDatabase db;
        QVERIFY(runPass(db, server.url()).isEmpty());
        if (reload)
            db.exec(QStringLiteral("UPDATE SYS_SYNC SET UPDATE_ID = 0 WHERE TABLE_NAME = 'premises_detail'"));
        insertLocalSample(db, QStringLiteral("WAITS-FOR-SERVER"));

        const TSyncTableList entries{tableEntry("PREMISES_DETAIL", false, true), tableEntry("SAMPLE", true, true)};
        TSyncPassContext context;
        context.pageSize = 3;
        context.afterDownloadPage = [&](const QString &, int page) {
            if (page == 1)
                server.kill();
        };
        const QStringList errors = runTables(db, server.url(), entries, context);
        QCOMPARE(errors.size(), failures);
        QVERIFY2(errors.last().startsWith(QLatin1String("sample: The server is not available")), qPrintable(errors.join('\n')));
        QVERIFY(context.endedBy.isEmpty());
        QVERIFY(db.scalar(QStringLiteral("SELECT UPDATE_ID FROM SAMPLE WHERE CODE = 'WAITS-FOR-SERVER'")).toLongLong() < 0);
    }

    // The server dies while pages wait for their commit: they are rolled back with the mark they
    // would have reached, the committed ones stay with theirs, and the next pass carries on from
    // there to the same rows the server holds.
    void serverKilledBetweenCommits()
    {
        ServerProcess server;
        QVERIFY(startServer(server));
        TestDatabase db;
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM PREMISES_DETAIL")).toInt(), 0);
        const TableInfo premises{QStringLiteral("_dyn_premises_detail"), QStringLiteral("PREMISES_DETAIL"), true};
        const DataTable rows = serverRows(server.url(), premises);
        QVERIFY(rows.rowCount() > 9);
        QList<qint64> stamps;
        for (int r = 0; r < rows.rowCount(); ++r)
            stamps << rows.value(r, QStringLiteral("UPDATE_ID")).toLongLong();
        std::sort(stamps.begin(), stamps.end());

        const TSyncTableList entry{tableEntry("PREMISES_DETAIL", false, true)};
        TSyncPassContext context;
        context.pageSize = 3;
        context.pagesPerCommit = 2;
        context.afterDownloadPage = [&](const QString &, int page) {
            if (page == 3) // pages 1 and 2 committed, page 3 applied and waiting
                server.kill();
        };
        QCOMPARE(runTables(db, server.url(), entry, context).size(), 1);
        QCOMPARE(mark(db, QStringLiteral("PREMISES_DETAIL")), -stamps.at(5));
        QCOMPARE(localIds(db, QStringLiteral("PREMISES_DETAIL")).size(), 6);

        QVERIFY(startServer(server));
        QVERIFY(runPass(db, server.url(), 3).isEmpty());
        QSet<qint64> ids;
        for (int r = 0; r < rows.rowCount(); ++r)
            ids.insert(rows.value(r, QStringLiteral("ID")).toLongLong());
        QCOMPARE(localIds(db, QStringLiteral("PREMISES_DETAIL")), ids);
        QCOMPARE(mark(db, QStringLiteral("PREMISES_DETAIL")), stamps.last());
    }

    // A commit fails while the next pages are applied beside it: those pages are rolled back
    // too, so the mark stays with the last committed unit, and the next pass completes the table.
    void commitFailingBesideNextPages()
    {
        TestDatabase db;
        const TableInfo premises{QStringLiteral("_dyn_premises_detail"), QStringLiteral("PREMISES_DETAIL"), true};
        DataTable rows = serverRows(m_server.url(), premises);
        QList<QPair<qint64, qint64>> byStamp; // (UPDATE_ID, ID)
        for (int r = 0; r < rows.rowCount(); ++r)
            byStamp.append({rows.value(r, QStringLiteral("UPDATE_ID")).toLongLong(), rows.value(r, QStringLiteral("ID")).toLongLong()});
        std::sort(byStamp.begin(), byStamp.end());
        QVERIFY(byStamp.size() > 12);
        // The commit of the unit holding the third page's middle row is refused while the switch is on.
        db.exec(QStringLiteral("CREATE TABLE COMMIT_SWITCH (ON_ INTEGER)"));
        db.exec(QStringLiteral("INSERT INTO COMMIT_SWITCH VALUES (1)"));
        SqlUtil::execDirect(db.db(), QStringLiteral("CREATE EXCEPTION COMMIT_REFUSED 'commit refused'"));
        SqlUtil::execDirect(db.db(), QStringLiteral(
            "CREATE TRIGGER REFUSE_COMMIT ON TRANSACTION COMMIT AS BEGIN "
            "IF (EXISTS (SELECT 1 FROM PREMISES_DETAIL WHERE ID = %1) AND EXISTS (SELECT 1 FROM COMMIT_SWITCH)) "
            "THEN EXCEPTION COMMIT_REFUSED; END").arg(byStamp.at(7).second));

        const TSyncTableList entry{tableEntry("PREMISES_DETAIL", false, true)};
        TSyncPassContext context;
        context.pageSize = 3;
        context.pagesPerCommit = 1;
        const QStringList errors = runTables(db, m_server.url(), entry, context);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains(QLatin1String("commit refused")), qPrintable(errors.first()));
        QCOMPARE(mark(db, QStringLiteral("PREMISES_DETAIL")), -byStamp.at(5).first);
        QSet<qint64> committed;
        for (int i = 0; i < 6; ++i)
            committed.insert(byStamp.at(i).second);
        QCOMPARE(localIds(db, QStringLiteral("PREMISES_DETAIL")), committed);

        db.exec(QStringLiteral("DELETE FROM COMMIT_SWITCH"));
        TSyncPassContext again;
        again.pageSize = 3;
        QVERIFY(runTables(db, m_server.url(), entry, again).isEmpty());
        QCOMPARE(localIds(db, QStringLiteral("PREMISES_DETAIL")).size(), byStamp.size());
        QCOMPARE(mark(db, QStringLiteral("PREMISES_DETAIL")), byStamp.last().first);
    }

    // A reload into an empty table inserts its rows without looking for local ones; a row that
    // the server changes while the reload runs comes again in a later page and is updated in
    // place, unless the user has changed it meanwhile: that change stays and goes up next time.
    void rowChangedDuringReloadComesAgain()
    {
        TestDatabase db;
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM PREMISES_DETAIL")).toInt(), 0);
        const TSyncTableList entry{tableEntry("PREMISES_DETAIL", false, true)};
        TSyncPassContext context;
        context.pageSize = 3;
        context.pagesPerCommit = 1;
        qint64 serverOnly = 0, both = 0;
        context.afterDownloadPage = [&](const QString &, int page) {
            if (page != 1)
                return;
            QSqlQuery q(db.db());
            QVERIFY(q.exec(QStringLiteral("SELECT ID FROM PREMISES_DETAIL ORDER BY UPDATE_ID")));
            QVERIFY(q.next());
            serverOnly = q.value(0).toLongLong();
            QVERIFY(q.next());
            both = q.value(0).toLongLong();
            q.finish();
            serverChange(m_server.url(), QStringLiteral("PREMISES_DETAIL_UPDATE"),
                         {{"ID", serverOnly}, {"PREMISES_NAME", QStringLiteral("Changed on the server")}});
            serverChange(m_server.url(), QStringLiteral("PREMISES_DETAIL_UPDATE"),
                         {{"ID", both}, {"PREMISES_NAME", QStringLiteral("Changed on the server too")}});
            db.exec(QStringLiteral("UPDATE PREMISES_DETAIL SET PREMISES_NAME = 'Changed here' WHERE ID = ?"), {both});
        };
        QVERIFY(runTables(db, m_server.url(), entry, context).isEmpty());
        QVERIFY(serverOnly > 0 && both > 0);
        QCOMPARE(db.scalar(QStringLiteral("SELECT PREMISES_NAME FROM PREMISES_DETAIL WHERE ID = ?"), {serverOnly}).toString(),
                 QStringLiteral("Changed on the server"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT PREMISES_NAME FROM PREMISES_DETAIL WHERE ID = ?"), {both}).toString(),
                 QStringLiteral("Changed here"));
        QVERIFY(db.scalar(QStringLiteral("SELECT UPDATE_ID FROM PREMISES_DETAIL WHERE ID = ?"), {both}).toLongLong() < 0);
        const DataTable rows = serverRows(m_server.url(), {QStringLiteral("_dyn_premises_detail"), QStringLiteral("PREMISES_DETAIL"), true});
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM PREMISES_DETAIL")).toInt(), rows.rowCount());
    }

    // A row the server changes again while the unit that brought it is still committing comes in
    // the next unit: that unit waits for the commit before it applies the row. Applied beside the
    // commit, it could not see the row: a reload inserted it a second time ("violation of PRIMARY
    // or UNIQUE KEY constraint") and an incremental pass collided with its pending version
    // ("update conflicts with concurrent update"), and the table failed. The commit is held until
    // the pass waits for it, so that the next pages surely meet it pending.
    void rowChangedBetweenUnitsWaitsForItsCommit_data()
    {
        QTest::addColumn<bool>("reload");
        QTest::addColumn<bool>("localRow"); // the table holds a row of the user's before the reload
        QTest::newRow("reload, the table holding a row") << true << true;
        QTest::newRow("reload into an empty table") << true << false;
        QTest::newRow("incremental") << false << false;
    }
    void rowChangedBetweenUnitsWaitsForItsCommit()
    {
        QFETCH(bool, reload);
        QFETCH(bool, localRow);
        ServerProcess server;
        QVERIFY(startServer(server));
        TestDatabase db;
        const TableInfo premises{QStringLiteral("_dyn_premises_detail"), QStringLiteral("PREMISES_DETAIL"), true};
        const TSyncTableList entry{tableEntry("PREMISES_DETAIL", false, true)};
        if (!reload) {
            QVERIFY(runPass(db, server.url()).isEmpty());
            const DataTable rows = serverRows(server.url(), premises);
            for (int r = 0; r < rows.rowCount(); ++r)
                serverChange(server.url(), QStringLiteral("PREMISES_DETAIL_UPDATE"),
                             {{"ID", rows.value(r, QStringLiteral("ID"))}, {"PREMISES_NAME", QStringLiteral("Renamed %1").arg(r)}});
        }
        if (localRow)
            db.exec(QStringLiteral("INSERT INTO PREMISES_DETAIL (CODE, UNIQUE_UUID, LOCAL_AUTHORITY__CODE, LOCAL_AUTH_OFFICE__CODE, FLAG_DELETED) "
                                   "VALUES ('NEW-LOCAL', ?, ?, ?, 'F')"),
                    {newUuid(), Authority, Office});
        const DataTable rows = serverRows(server.url(), premises);
        QList<QPair<qint64, qint64>> byStamp; // (UPDATE_ID, ID) of the rows the download brings
        for (int r = 0; r < rows.rowCount(); ++r)
            byStamp.append({rows.value(r, QStringLiteral("UPDATE_ID")).toLongLong(), rows.value(r, QStringLiteral("ID")).toLongLong()});
        std::sort(byStamp.begin(), byStamp.end());
        // Units of two pages: the row changed during the first unit's commit, the last of its
        // second page, comes again at the end of the rows, in the second unit's last page.
        const int n = int(byStamp.size());
        const int pageSize = (n + 4) / 4;
        QVERIFY(3 * pageSize <= n);
        const qint64 changed = byStamp.at(2 * pageSize - 1).second;

        TSyncPassContext context;
        context.pageSize = pageSize;
        context.pagesPerCommit = 2;
        context.commitIntervalMs = 3600 * 1000;
        int commits = 0;
        context.beforeOverlappedCommit = [&](const QString &) {
            if (++commits == 1)
                serverChange(server.url(), QStringLiteral("PREMISES_DETAIL_UPDATE"),
                             {{"ID", changed}, {"PREMISES_NAME", QStringLiteral("Changed between pages")}});
        };
        const QStringList errors = runTables(db, server.url(), entry, context);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        QVERIFY(commits >= 1);
        QCOMPARE(db.scalar(QStringLiteral("SELECT PREMISES_NAME FROM PREMISES_DETAIL WHERE ID = ?"), {changed}).toString(),
                 QStringLiteral("Changed between pages"));
        const DataTable after = serverRows(server.url(), premises);
        QSet<qint64> ids;
        qint64 highest = 0;
        for (int r = 0; r < after.rowCount(); ++r) {
            ids.insert(after.value(r, QStringLiteral("ID")).toLongLong());
            highest = qMax(highest, after.value(r, QStringLiteral("UPDATE_ID")).toLongLong());
        }
        if (localRow)
            ids.insert(db.scalar(QStringLiteral("SELECT ID FROM PREMISES_DETAIL WHERE CODE = 'NEW-LOCAL'")).toLongLong());
        QCOMPARE(localIds(db, QStringLiteral("PREMISES_DETAIL")), ids);
        QCOMPARE(mark(db, QStringLiteral("PREMISES_DETAIL")), highest);
    }

    // Offline, a pass asked for does not run and the status pane and the log say why, while the
    // automatic ticks stay quiet. A start refused offline leaves the timer armed, so that the work
    // done offline goes up by itself, once, when the server is back: the monitor seeing it again
    // puts the status back to sleeping, the next tick starts a pass, and later passes send nothing
    // twice.
    void offlineWorkGoesUpOnceTheServerIsBack()
    {
        TestDatabase db;
        TSyncLoginFlags login;
        login.Alive = false;
        TSyncControllerDM controller;
        controller.SetLoginState(&login);
        controller.SetBatchMode(true);
        QVERIFY(initialise(controller, db));
        TSyncLogFrm log;
        log.attachTo(&controller);
        QSignalSpy status(&controller, &TSyncControllerDM::OnSyncStatusChange);
        // The pass after the login, refused: nothing to see, but the timer runs.
        QVERIFY(!controller.RunSync());
        QVERIFY(status.isEmpty());
        QVERIFY(controller.SyncTimer()->isActive());
        QCOMPARE(controller.SyncTimer()->interval(), TSyncControllerDM::DefaultSyncInterval);
        QVERIFY(!controller.RequestSync());
        QCOMPARE(status.size(), 1);
        QCOMPARE(controller.SyncStatus(), QStringLiteral("No synchronisation: the server cannot be reached."));
        QCOMPARE(log.logLines(), QStringList{QStringLiteral("No synchronisation: the server cannot be reached.")});
        QVERIFY(!controller.SyncActive());
        // A check that finds the server still away changes nothing.
        controller.ServerConnectionChecked();
        QCOMPARE(status.size(), 1);

        // A sample recorded offline; ticks come quickly here, and start nothing while offline.
        insertLocalSample(db, QStringLiteral("OFFLINE-1"));
        QSignalSpy ticks(controller.SyncTimer(), &QTimer::timeout);
        QSignalSpy finished(&controller, &TSyncControllerDM::SyncPassFinished);
        controller.SyncTimer()->setInterval(20);
        QTRY_VERIFY(ticks.size() >= 3);
        QVERIFY(finished.isEmpty());
        QCOMPARE(log.logLines().size(), 1);

        login.Alive = true;
        controller.ServerConnectionChecked();
        QCOMPARE(controller.SyncStatus(), QStringLiteral("Sync sleeping."));
        QTRY_VERIFY_WITH_TIMEOUT(finished.size() >= 2, 120000);
        controller.SyncTimer()->stop();
        QTRY_VERIFY_WITH_TIMEOUT(!controller.SyncActive(), 120000);
        controller.SyncTimer()->stop();
        QVERIFY2(finished.first().first().toStringList().isEmpty(), qPrintable(finished.first().first().toStringList().join('\n')));
        const qint64 id = db.scalar(QStringLiteral("SELECT ID FROM SAMPLE WHERE CODE = 'OFFLINE-1'")).toLongLong();
        QVERIFY(id > 0);
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM SAMPLE WHERE UPDATE_ID < 0")).toInt(), 0);
        QCOMPARE(serverCount(m_server.url(), QStringLiteral("_DYN_SAMPLE"), QStringLiteral("CODE"), QStringLiteral("OFFLINE-1")), 1);
    }

    // The program closing while a pass waits on a slow server: the controller stops the pass at
    // its next step and its reports waiting for the main thread are let go.
    void destroyingControllerDuringPassEnds()
    {
        TestDatabase db;
        QVERIFY(m_server.control(R"({"stallMs":200})"));
        {
            TSyncControllerDM controller;
            controller.SetBatchMode(true);
            QVERIFY(initialise(controller, db));
            QSignalSpy events(&controller, &TSyncControllerDM::OnSyncEvent);
            QVERIFY(controller.RunSync());
            QTRY_VERIFY(!events.isEmpty());
        }
        QVERIFY(m_server.control(R"({"stallMs":0})"));
    }

    // A server row the store cannot take (a text longer than its local column) refuses that
    // table's page, naming the column and showing no statement; the tables after it go on, the
    // samples' upload among them, and the table takes the row once the store can.
    void rowTheStoreCannotTakeFailsItsTableOnly()
    {
        TestDatabase db;
        QVERIFY(runPass(db, m_server.url()).isEmpty());
        // The trigger that keeps a change's base names every column: it goes with the column.
        db.exec(QStringLiteral("DROP TRIGGER OPTIONAL_LOOKUP_LIST_BASE"));
        db.exec(QStringLiteral("DROP INDEX IX_OPTIONAL_LOOKUP_LIST_NAME"));
        db.exec(QStringLiteral("ALTER TABLE OPTIONAL_LOOKUP_LIST DROP LOOKUP_NAME"));
        db.exec(QStringLiteral("ALTER TABLE OPTIONAL_LOOKUP_LIST ADD LOOKUP_NAME VARCHAR(4)"));
        qint64 id = 0, end = 0;
        {
            TSyncWorkerHelperDM channel(m_server.url());
            SyncService(channel.ClientChannel).GetSyncIdRange(1, id, end);
        }
        serverChange(m_server.url(), QStringLiteral("OPTIONAL_LOOKUP_LIST_UPDATE"),
                     {{QStringLiteral("ID"), id}, {QStringLiteral("LOOKUP_NAME"), QStringLiteral("A name longer than four")},
                      {QStringLiteral("TEXT_CONTENT"), QStringLiteral("one\ntwo")}});
        insertLocalSample(db, QStringLiteral("AFTER-REFUSAL"));
        const qint64 markBefore = mark(db, QStringLiteral("optional_lookup_list"));

        const QStringList errors = runPass(db, m_server.url());
        QCOMPARE(errors.size(), 1);
        const QString &error = errors.first();
        QVERIFY2(error.startsWith(QLatin1String("optional_lookup_list: ")) && error.contains(QLatin1String("LOOKUP_NAME: \"A name"))
                     && error.contains(QLatin1String("at most 4")),
                 qPrintable(error));
        QVERIFY2(!error.contains(QLatin1String("INSERT")) && !error.contains(QLatin1String("UPDATE ")), qPrintable(error));
        QCOMPARE(mark(db, QStringLiteral("optional_lookup_list")), markBefore);
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM OPTIONAL_LOOKUP_LIST WHERE ID = ?"), {id}).toInt(), 0);
        QCOMPARE(serverCount(m_server.url(), QStringLiteral("_DYN_SAMPLE"), QStringLiteral("CODE"), QStringLiteral("AFTER-REFUSAL")), 1);
        QVERIFY(db.scalar(QStringLiteral("SELECT UPDATE_ID FROM SAMPLE WHERE CODE = 'AFTER-REFUSAL'")).toLongLong() > 0);
    }

    // The program closing while the server takes longer than any call may wait: the call in hand
    // is broken off, the pass ends at once, the local change stays pending, and no box is shown.
    void closingBreaksOffTheCallInHand()
    {
        TestDatabase db;
        QVERIFY(runPass(db, m_server.url()).isEmpty());
        insertLocalSample(db, QStringLiteral("CLOSE-PENDING"));
        RecordingPrompter prompter;
        ScopedPrompter scope(&prompter);
        // Longer than a call's own time-out: only the cancel can end the call within the wait.
        QVERIFY(m_server.control(R"({"stallMs":45000})"));
        {
            TSyncControllerDM controller;
            QVERIFY(initialise(controller, db));
            QSignalSpy events(&controller, &TSyncControllerDM::OnSyncEvent);
            QSignalSpy finished(&controller, &TSyncControllerDM::SyncPassFinished);
            QVERIFY(controller.RunSync());
            QTRY_VERIFY(!events.isEmpty()); // the first table has asked the server
            controller.BeginClose();
            controller.CancelPass();
            QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
            QVERIFY(!controller.SyncActive());
            QVERIFY2(controller.LastErrors().join('\n').contains(QLatin1String("was cancelled")),
                     qPrintable(controller.LastErrors().join('\n')));
            QCoreApplication::processEvents(); // anything queued behind the pass's end is handled
        }
        QVERIFY(m_server.control(R"({"stallMs":0})"));
        QVERIFY2(prompter.texts(Prompter::Kind::Error).isEmpty(), qPrintable(prompter.texts(Prompter::Kind::Error).join('\n')));
        QVERIFY(db.scalar(QStringLiteral("SELECT UPDATE_ID FROM SAMPLE WHERE CODE = 'CLOSE-PENDING'")).toLongLong() < 0);
    }

    // The controller is given other values while a pass runs: the pass goes on with the store,
    // scope and server it started with; the next pass takes the new ones.
    void initializeDuringPassLeavesPassAlone()
    {
        TestDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.errorText()));
        TSyncControllerDM controller;
        controller.SetBatchMode(true);
        QVERIFY(initialise(controller, db));
        QSignalSpy finished(&controller, &TSyncControllerDM::SyncPassFinished);
        QVERIFY(controller.RunSync());
        // The pass waits for this thread before its first table, so this lands before any of them.
        controller.Initialize(QString(), QStringLiteral("/nonexistent/store.fdb"), localDatabaseUser(), localDatabasePassword(),
                              QString(), QStringLiteral("OTHER"), QStringLiteral("OTHER01"), QStringLiteral("http://127.0.0.1:1/bin"));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 120000);
        QVERIFY2(finished.first().first().toStringList().isEmpty(), qPrintable(finished.first().first().toStringList().join('\n')));
        QCOMPARE(db.scalar(QStringLiteral("SELECT LOCAL_AUTHORITY__CODE FROM SYS_COMPANY")).toString(), Authority);
        const DataTable premises = serverRows(m_server.url(), {QStringLiteral("_dyn_premises_detail"), QStringLiteral("PREMISES_DETAIL"), true});
        QSet<qint64> ids;
        for (int r = 0; r < premises.rowCount(); ++r)
            ids.insert(premises.value(r, QStringLiteral("ID")).toLongLong());
        QVERIFY(!ids.isEmpty());
        QCOMPARE(localIds(db, QStringLiteral("PREMISES_DETAIL")), ids);
        QCOMPARE(controller.ConnectionParams().section(QLatin1Char('\n'), 0, 0), QStringLiteral("DataBase=/nonexistent/store.fdb"));
    }
};

QTEST_MAIN(TestSyncFailures)
#include "tst_syncfailures.moc"
