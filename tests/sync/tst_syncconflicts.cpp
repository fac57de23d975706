// Several officers' stores against one stand-in server, changing one sample: what each changed
// arrives, a column changed on both sides keeps one value by the rule of docs/wire.md and the
// other in a conflict record, its officer is told once, and every store ends equal to the server.
#include "SyncFixture.h"
#include "data/SqlDataSet.h"
#include "store/DatabaseUpdate_DM.h"

#include <QProcess>
#include <QSignalSpy>

#include <thread>

using namespace SyncTest;

namespace {

// One step of a scenario, done by one store (0, 1, 2: officers A, B, C).
struct Step
{
    enum Kind {
        Set,        // the store's SQL writes value into column
        EditorSet,  // the sample editor's dataset writes value into column and saves
        Delete,     // the browser's Delete (SAMPLE_DELETE_R1)
        Pass,       // a synchronisation pass of the store
        PassTogether, // stores 0 and 1 run a pass at the same time
        Laboratory, // the laboratory completes the sample on the server
        KilledPass, // the store's pass is killed (SIGKILL) once the server has answered its upload
        NoBase,     // the store's pending changes lose their bases, as an earlier release made them
        PassEditedMeanwhile, // a pass of the store, during which it sets value into column once the
                             // server has answered its upload and before the acknowledgement
    };
    Kind kind;
    int store = 0;
    QString column = {};
    QString value = {};
};
using Steps = QList<Step>;

Step set(int store, const char *column, const char *value) { return {Step::Set, store, QLatin1String(column), QString::fromUtf8(value)}; }
Step pass(int store) { return {Step::Pass, store}; }

constexpr int Stores = 3;

} // namespace

Q_DECLARE_METATYPE(Steps)

class TestSyncConflicts : public SyncFixture
{
    Q_OBJECT

private:
    // The sample's row on the server, every column.
    DataTable serverSample(const QString &code)
    {
        TSyncWorkerHelperDM channel(m_server.url());
        return channel.RemoteDataAdapter.Open(QStringLiteral("_DYN_SAMPLE"), {}, {WhereItem{QStringLiteral("CODE"), WhereItem::Equal, code}});
    }

    // The conflicts the server recorded for the row, "COLUMN LOST_BY".
    QStringList serverConflicts(qint64 id)
    {
        TSyncWorkerHelperDM channel(m_server.url());
        const DataTable t = channel.RemoteDataAdapter.Open(QStringLiteral("SYNC_CONFLICT"), {},
                                                           {WhereItem{QStringLiteral("ROW_ID"), WhereItem::Equal, id}});
        QStringList out;
        for (int r = 0; r < t.rowCount(); ++r)
            out << t.value(r, QStringLiteral("COLUMN_NAME")).toString() + QLatin1Char(' ') + t.value(r, QStringLiteral("LOST_BY")).toString();
        return out;
    }

    // Every column the server keeps of the row, compared with the store's; the differences.
    static QStringList differences(const DataTable &server, TestDatabase &db, const QString &code)
    {
        QStringList columns;
        for (int c = 0; c < server.fieldCount(); ++c)
            if (server.field(c).name.toUpper() != QLatin1String("IS_SYNCING"))
                columns << (server.field(c).type == FieldType::Decimal ? SqlUtil::decimalAsText(server.field(c).name.toUpper())
                                                                        : SqlUtil::quoteIdentifier(server.field(c).name.toUpper()));
        const DataTable local = DataTable::read(db.db(), QStringLiteral("SELECT %1 FROM SAMPLE WHERE CODE = ?").arg(columns.join(QLatin1Char(','))),
                                                {code});
        if (local.rowCount() != 1)
            return {QStringLiteral("the store holds %1 rows").arg(local.rowCount())};
        QStringList out;
        for (int c = 0; c < server.fieldCount(); ++c) {
            const QString name = server.field(c).name.toUpper();
            const int l = local.indexOf(name);
            if (l >= 0 && !DataTable::sameValue(server.field(c), server.value(0, c), local.value(0, l)))
                out << QStringLiteral("%1: server %2, store %3").arg(name, server.value(0, c).toString(), local.value(0, l).toString());
        }
        return out;
    }

    // A pass of the store; what it told its officer is added to told.
    void runStorePass(TestDatabase &db, QStringList &told)
    {
        TSyncPassContext context;
        const QStringList errors = runTables(db, m_server.url(), SyncTables(), context);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        told << context.conflicts;
    }

    // The editor's save: its dataset over the row, keyed by UNIQUE_UUID, writing what changed.
    static void editorSave(TestDatabase &db, const QString &code, const QString &column, const QString &value)
    {
        SqlDataSet data(db.db(), QStringLiteral("SELECT * FROM SAMPLE WHERE CODE = :code"));
        data.setParam(QStringLiteral("code"), code);
        data.setUpdateTable(QStringLiteral("SAMPLE"), {QStringLiteral("UNIQUE_UUID")});
        data.open();
        data.edit();
        data.setValue(column, value);
        data.post();
    }

    // The laboratory's results reach the server's row, as a writer that read it just before.
    void laboratoryCompletes(const QString &code, qint64 id)
    {
        const DataTable before = serverSample(code);
        RowChange c;
        c.kind = RowChange::Update;
        c.key = {{"ID", id}, {"UPDATE_ID", before.value(0, QStringLiteral("UPDATE_ID"))}};
        c.values = {{"ID", id}, {"SAMPLE_STATUS__CODE", "COMPLETE"}, {"SAMPLE_STATUS_DESCRIPTION", "Complete"},
                    {"FLAG_RETURNED_FROM_LAB", "T"}, {"LABORATORY_COMMENTS", "Tested"}};
        for (auto it = c.values.cbegin(); it != c.values.cend(); ++it)
            if (it.key() != QLatin1String("ID"))
                c.key.insert(it.key(), before.value(0, it.key()));
        TSyncWorkerHelperDM channel(m_server.url());
        channel.RemoteDataAdapter.ApplyChanges(QStringLiteral("SAMPLE_UPDATE"), {c});
    }

    // The upload of the store's samples in a process that is killed once the server has answered.
    void killedUpload(TestDatabase &db)
    {
        db.db().close(); // the embedded engine gives the file to one process at a time
        QProcess sync;
        sync.setProcessChannelMode(QProcess::MergedChannels);
        sync.start(QStringLiteral(SYNC_CRASH), {db.path(), m_server.url(), QStringLiteral("--upload"), QStringLiteral("SAMPLE")});
        QVERIFY(sync.waitForFinished(60000));
        QVERIFY2(sync.exitStatus() == QProcess::CrashExit, sync.readAll().constData());
        QVERIFY(db.db().open());
    }

private slots:
    // A store of an earlier release gets the base tables and triggers from the structure upgrade,
    // once, with the same triggers as a new store; a change then keeps its base.
    void upgradedStoreKeepsBases()
    {
        TestDatabase legacy(TestDatabase::legacyTemplatePath());
        TestDatabase current;
        QVERIFY(legacy.isValid() && current.isValid());
        const QString source = QStringLiteral("SELECT RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = ?");
        QVERIFY(legacy.scalar(source, {QStringLiteral("SAMPLE_BASE")}).isNull());
        TDatabaseUpdateDM upgrade(legacy.db());
        upgrade.UpdateStructure();
        for (const char *trigger : {"SAMPLE_BASE", "PREMISES_DETAIL_AF_BASE", "SAMPLE_TEMPLATE_BASE"})
            QCOMPARE(legacy.scalar(source, {QLatin1String(trigger)}).toString(), current.scalar(source, {QLatin1String(trigger)}).toString());
        upgrade.UpdateStructure();
        QCOMPARE(upgrade.changesMade(), 0);
        legacy.exec(QStringLiteral("INSERT INTO SAMPLE (ID, UPDATE_ID, CODE, UNIQUE_UUID, BRAND_NAME, IS_SYNCING) VALUES (7, 70, 'UP-1', ?, 'Old', 'T')"),
                    {newUuid()});
        legacy.exec(QStringLiteral("UPDATE SAMPLE SET BRAND_NAME = 'New' WHERE ID = 7"));
        QCOMPARE(legacy.scalar(QStringLiteral("SELECT BASE_UPDATE_ID FROM SYNC_BASE WHERE TABLE_NAME = 'SAMPLE' AND ROW_ID = 7")).toLongLong(), 70);
        QCOMPARE(legacy.scalar(QStringLiteral("SELECT BASE_TEXT FROM SYNC_BASE_VALUE WHERE ROW_ID = 7 AND COLUMN_NAME = 'BRAND_NAME'")).toString(),
                 QStringLiteral("Old"));
    }

    // The officer whose value lost hears of it once, when the pass ends: one message naming the
    // sample and the column, a line of the log, and the status bar until the next pass.
    void toldOnceWhenThePassEnds()
    {
        TestDatabase a, b;
        QVERIFY(a.isValid() && b.isValid());
        a.exec(QStringLiteral("UPDATE SYS_LOCAL_SETTINGS SET USER_EMAIL_ADDRESS = 'a@demo', INSTALLATION_CODE = 'TOLD-A'"));
        b.exec(QStringLiteral("UPDATE SYS_LOCAL_SETTINGS SET USER_EMAIL_ADDRESS = 'b@demo', INSTALLATION_CODE = 'TOLD-B'"));
        const QString code = QStringLiteral("TOLD-1");
        insertLocalSample(a, code);
        QVERIFY(runPass(a, m_server.url()).isEmpty());
        QVERIFY(runPass(b, m_server.url()).isEmpty());
        a.exec(QStringLiteral("UPDATE SAMPLE SET BRAND_NAME = 'A' WHERE CODE = ?"), {code});
        b.exec(QStringLiteral("UPDATE SAMPLE SET BRAND_NAME = 'B' WHERE CODE = ?"), {code});
        QVERIFY(runPass(a, m_server.url()).isEmpty());

        RecordingPrompter prompter;
        ScopedPrompter scoped(&prompter);
        TSyncControllerDM controller;
        QVERIFY(initialise(controller, b));
        QSignalSpy log(&controller, &TSyncControllerDM::SyncLog);
        QSignalSpy finished(&controller, &TSyncControllerDM::SyncPassFinished);
        QVERIFY(controller.RunSync());
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 120000);
        QCOMPARE(controller.SyncStatus(), TSyncControllerDM::PassWithConflictsText());
        QCOMPARE(prompter.calls().size(), 1);
        QCOMPARE(prompter.calls().first().kind, Prompter::Kind::Warning);
        const QString text = prompter.calls().first().text;
        QVERIFY2(text.startsWith(TSyncControllerDM::ConflictsLead()) && text.contains(QStringLiteral("Sample TOLD-1, BRAND_NAME"))
                     && text.contains(QLatin1String("\"B\"")) && text.contains(QLatin1String("\"A\"")),
                 qPrintable(text));
        int lines = 0;
        for (const QList<QVariant> &event : std::as_const(log))
            lines += event.at(0).value<SyncEvent>() == SyncEvent::ConflictRecorded && event.at(2).toString().contains(code);
        QCOMPARE(lines, 1);

        QVERIFY(controller.RunSync());
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 120000);
        QCOMPARE(controller.SyncStatus(), QStringLiteral("Sync sleeping."));
        QCOMPARE(prompter.calls().size(), 1);
        QCOMPARE(b.scalar(QStringLiteral("SELECT BRAND_NAME FROM SAMPLE WHERE CODE = ?"), {code}).toString(), QStringLiteral("A"));
    }

    void scenarios_data()
    {
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<QVariantMap>("server");      // column -> value the server ends with ("a|b": either)
        QTest::addColumn<QList<int>>("told");         // per store, the lines it was told (-1: any)
        QTest::addColumn<int>("toldInAll");
        QTest::addColumn<QStringList>("recorded");    // the server's conflict records, "COLUMN LOST_BY"

        const Step del{Step::Delete, 0};
        QTest::newRow("different columns")
            << Steps{set(0, "SAMPLE_COMMENTS", "A's comment"), set(1, "FOOD_DESCRIPTION", "B's description"), pass(0), pass(1)}
            << QVariantMap{{"SAMPLE_COMMENTS", "A's comment"}, {"FOOD_DESCRIPTION", "B's description"}}
            << QList<int>{0, 0, 0} << 0 << QStringList{};
        QTest::newRow("same column")
            << Steps{set(0, "BRAND_NAME", "A's brand"), set(1, "BRAND_NAME", "B's brand"), pass(0), pass(1)}
            << QVariantMap{{"BRAND_NAME", "A's brand"}} << QList<int>{0, 1, 0} << 1 << QStringList{"BRAND_NAME UPLOAD"};
        QTest::newRow("same column, same value")
            << Steps{set(0, "BRAND_NAME", "Same"), set(1, "BRAND_NAME", "Same"), pass(0), pass(1)}
            << QVariantMap{{"BRAND_NAME", "Same"}} << QList<int>{0, 0, 0} << 0 << QStringList{};
        QTest::newRow("three stores, a column each, one shared")
            << Steps{set(0, "BRAND_NAME", "A's brand"), set(1, "MANUFACTURER", "B's maker"), set(2, "BRAND_NAME", "C's brand"),
                     set(2, "IMPORTER", "C's importer"), pass(2), pass(1), pass(0)}
            << QVariantMap{{"BRAND_NAME", "C's brand"}, {"MANUFACTURER", "B's maker"}, {"IMPORTER", "C's importer"}}
            << QList<int>{1, 0, 0} << 1 << QStringList{"BRAND_NAME UPLOAD"};
        QTest::newRow("both offline, synchronising at once")
            << Steps{set(0, "FOOD_DESCRIPTION", "A's description"), set(0, "BRAND_NAME", "A's brand"),
                     set(1, "FOOD_DESCRIPTION", "B's description"), {Step::PassTogether}}
            << QVariantMap{{"FOOD_DESCRIPTION", "A's description|B's description"}, {"BRAND_NAME", "A's brand"}}
            << QList<int>{-1, -1, 0} << 1 << QStringList{"FOOD_DESCRIPTION UPLOAD"};
        QTest::newRow("changed and changed back")
            << Steps{set(0, "BRAND_NAME", "Passing"), set(0, "BRAND_NAME", "Original brand"), set(1, "BRAND_NAME", "B's brand"),
                     pass(1), pass(0)}
            << QVariantMap{{"BRAND_NAME", "B's brand"}} << QList<int>{0, 0, 0} << 0 << QStringList{};
        QTest::newRow("deleted, then edited elsewhere")
            << Steps{del, pass(0), set(1, "SAMPLE_COMMENTS", "B's comment"), pass(1)}
            << QVariantMap{{"SAMPLE_STATUS__CODE", "DELETED"}, {"SAMPLE_COMMENTS", "B's comment"}}
            << QList<int>{1, 1, 0} << 2 << QStringList{"SAMPLE_STATUS__CODE NONE"};
        QTest::newRow("edited, then deleted elsewhere")
            << Steps{set(1, "SAMPLE_COMMENTS", "B's comment"), pass(1), del, pass(0)}
            << QVariantMap{{"SAMPLE_STATUS__CODE", "DELETED"}, {"SAMPLE_COMMENTS", "B's comment"}}
            << QList<int>{1, 1, 0} << 2 << QStringList{"SAMPLE_STATUS__CODE NONE"};
        QTest::newRow("a deleted sample changed where it is known deleted")
            << Steps{del, pass(0), pass(1), pass(2), set(2, "MANUFACTURER", "C's maker"), pass(2),
                     set(1, "SAMPLE_COMMENTS", "B's comment"), pass(1)}
            << QVariantMap{{"SAMPLE_STATUS__CODE", "DELETED"}, {"MANUFACTURER", "C's maker"}, {"SAMPLE_COMMENTS", "B's comment"}}
            << QList<int>{0, 0, 0} << 0 << QStringList{};
        QTest::newRow("deletion meets a status set elsewhere")
            << Steps{set(1, "SAMPLE_STATUS__CODE", "VALIDATED"), pass(1), del, pass(0)}
            << QVariantMap{{"SAMPLE_STATUS__CODE", "DELETED"}} << QList<int>{0, 1, 0} << 1
            << QStringList{"SAMPLE_STATUS__CODE SERVER", "SAMPLE_STATUS__CODE NONE"};
        QTest::newRow("laboratory completes before the officer's pass")
            << Steps{set(0, "SAMPLE_COMMENTS", "A's comment"), {Step::Laboratory}, pass(0)}
            << QVariantMap{{"SAMPLE_STATUS__CODE", "COMPLETE"}, {"LABORATORY_COMMENTS", "Tested"}, {"SAMPLE_COMMENTS", "A's comment"}}
            << QList<int>{0, 0, 0} << 0 << QStringList{};
        QTest::newRow("laboratory's column changed here too")
            << Steps{set(0, "LABORATORY_COMMENTS", "A's guess"), {Step::Laboratory}, pass(0)}
            << QVariantMap{{"SAMPLE_STATUS__CODE", "COMPLETE"}, {"LABORATORY_COMMENTS", "Tested"}}
            << QList<int>{1, 0, 0} << 1 << QStringList{"LABORATORY_COMMENTS UPLOAD"};
        // Without a base the officer's columns that differ from the server take the store's values,
        // the laboratory's keep theirs; every value replaced or refused is kept, none told.
        QTest::newRow("pending from an earlier release, laboratory done meanwhile")
            << Steps{set(0, "SAMPLE_COMMENTS", "A's comment"), {Step::NoBase, 0}, {Step::Laboratory}, pass(0)}
            << QVariantMap{{"SAMPLE_STATUS__CODE", "COMPLETE"}, {"LABORATORY_COMMENTS", "Tested"}, {"SAMPLE_COMMENTS", "A's comment"}}
            << QList<int>{0, 0, 0} << 0
            << QStringList{"SAMPLE_COMMENTS SERVER", "SAMPLE_STATUS__CODE UPLOAD", "SAMPLE_STATUS_DESCRIPTION UPLOAD",
                           "FLAG_RETURNED_FROM_LAB UPLOAD", "LABORATORY_COMMENTS UPLOAD"};
        QTest::newRow("the editor's save")
            << Steps{{Step::EditorSet, 0, QStringLiteral("BUSINESS_ADDR_2"), QStringLiteral("A's address")}, pass(0),
                     set(1, "SAMPLE_COMMENTS", "B's comment"), pass(1), pass(0)}
            << QVariantMap{{"BUSINESS_ADDR_2", "A's address"}, {"SAMPLE_COMMENTS", "B's comment"}}
            << QList<int>{0, 0, 0} << 0 << QStringList{};
        QTest::newRow("changed again while its upload was answered")
            << Steps{set(0, "BRAND_NAME", "A's first"), {Step::PassEditedMeanwhile, 0, QStringLiteral("BRAND_NAME"), QStringLiteral("A's second")}}
            << QVariantMap{{"BRAND_NAME", "A's second"}} << QList<int>{0, 0, 0} << 0 << QStringList{};
        QTest::newRow("killed between the upload and its local commit")
            << Steps{set(0, "BRAND_NAME", "A's brand"), set(1, "BRAND_NAME", "B's brand"), pass(0), {Step::KilledPass, 1}, pass(1)}
            << QVariantMap{{"BRAND_NAME", "A's brand"}} << QList<int>{0, 1, 0} << 1 << QStringList{"BRAND_NAME UPLOAD"};
    }

    void scenarios()
    {
        QFETCH(Steps, steps);
        QFETCH(QVariantMap, server);
        QFETCH(QList<int>, told);
        QFETCH(int, toldInAll);
        QFETCH(QStringList, recorded);

        // One sample, made by A and synchronised to every store.
        static int serial = 0;
        const QString code = QStringLiteral("CONFLICT-%1").arg(++serial);
        std::vector<std::unique_ptr<TestDatabase>> stores;
        QList<QStringList> toldTo(Stores);
        for (int s = 0; s < Stores; ++s) {
            stores.push_back(std::make_unique<TestDatabase>());
            QVERIFY2(stores.back()->isValid(), qPrintable(stores.back()->errorText()));
            stores.back()->exec(QStringLiteral("UPDATE SYS_LOCAL_SETTINGS SET USER_EMAIL_ADDRESS = ?, INSTALLATION_CODE = ?"),
                                {QStringLiteral("officer%1@demo").arg(s), QStringLiteral("DEMO-%1-%2").arg(serial).arg(s)});
        }
        const qint64 id = insertLocalSample(*stores[0], code);
        stores[0]->exec(QStringLiteral("UPDATE SAMPLE SET BRAND_NAME = 'Original brand', SAMPLE_STATUS__CODE = 'ENTERED' WHERE ID = ?"), {id});
        for (int s = 0; s < Stores; ++s)
            runStorePass(*stores[s], toldTo[s]);
        const qint64 serverId = stores[1]->scalar(QStringLiteral("SELECT ID FROM SAMPLE WHERE CODE = ?"), {code}).toLongLong();
        QVERIFY(serverId > 0);

        for (const Step &step : std::as_const(steps)) {
            TestDatabase &db = *stores[step.store];
            switch (step.kind) {
            case Step::Set:
                db.exec(QStringLiteral("UPDATE SAMPLE SET %1 = ? WHERE CODE = ?").arg(SqlUtil::quoteIdentifier(step.column)), {step.value, code});
                break;
            case Step::EditorSet:
                editorSave(db, code, step.column, step.value);
                break;
            case Step::Delete:
                SqlUtil::exec(db.db(), QStringLiteral("EXECUTE PROCEDURE SAMPLE_DELETE_R1(?)"),
                              {db.scalar(QStringLiteral("SELECT UNIQUE_UUID FROM SAMPLE WHERE CODE = ?"), {code})});
                break;
            case Step::Pass:
                runStorePass(db, toldTo[step.store]);
                break;
            case Step::PassTogether: {
                TSyncPassContext a, b;
                QStringList errorsA, errorsB;
                std::thread other([&] { errorsA = runTables(*stores[0], m_server.url(), SyncTables(), a); });
                errorsB = runTables(*stores[1], m_server.url(), SyncTables(), b);
                other.join();
                QVERIFY2(errorsA.isEmpty() && errorsB.isEmpty(), qPrintable((errorsA + errorsB).join('\n')));
                toldTo[0] << a.conflicts;
                toldTo[1] << b.conflicts;
                break;
            }
            case Step::Laboratory:
                laboratoryCompletes(code, serverId);
                break;
            case Step::KilledPass:
                killedUpload(db);
                break;
            case Step::PassEditedMeanwhile: {
                TSyncPassContext context;
                bool edited = false;
                context.afterUploadReply = [&](const QString &table) {
                    if (table.compare(QLatin1String("sample"), Qt::CaseInsensitive) == 0 && !std::exchange(edited, true))
                        db.exec(QStringLiteral("UPDATE SAMPLE SET %1 = ? WHERE CODE = ?").arg(SqlUtil::quoteIdentifier(step.column)),
                                {step.value, code});
                };
                const QStringList errors = runTables(db, m_server.url(), SyncTables(), context);
                QVERIFY2(errors.isEmpty() && edited, qPrintable(errors.join('\n')));
                toldTo[step.store] << context.conflicts;
                break;
            }
            case Step::NoBase:
                db.exec(QStringLiteral("DELETE FROM SYNC_BASE_VALUE"));
                db.exec(QStringLiteral("DELETE FROM SYNC_BASE"));
                break;
            }
            if (QTest::currentTestFailed())
                return;
        }
        // Every store passes until none has anything left to send or to fetch.
        for (int round = 0; round < 2; ++round)
            for (int s = 0; s < Stores; ++s)
                runStorePass(*stores[s], toldTo[s]);

        const DataTable row = serverSample(code);
        QCOMPARE(row.rowCount(), 1);
        for (auto it = server.cbegin(); it != server.cend(); ++it) {
            const QString held = row.value(0, it.key()).toString();
            QVERIFY2(it.value().toString().split(QLatin1Char('|')).contains(held), qPrintable(it.key() + QStringLiteral(": ") + held));
        }
        int inAll = 0;
        for (int s = 0; s < Stores; ++s) {
            QVERIFY2(differences(row, *stores[s], code).isEmpty(), qPrintable(differences(row, *stores[s], code).join('\n')));
            QCOMPARE(stores[s]->scalar(QStringLiteral("SELECT COUNT(*) FROM SAMPLE WHERE UPDATE_ID < 0")).toInt(), 0);
            QCOMPARE(stores[s]->scalar(QStringLiteral("SELECT COUNT(*) FROM SYNC_BASE")).toInt(), 0);
            if (told.at(s) >= 0)
                QVERIFY2(toldTo[s].size() == told.at(s), qPrintable(QStringLiteral("store %1: ").arg(s) + toldTo[s].join('\n')));
            for (const QString &line : std::as_const(toldTo[s]))
                QVERIFY2(line.contains(code), qPrintable(line));
            inAll += int(toldTo[s].size());
        }
        QCOMPARE(inAll, toldInAll);
        QStringList onServer = serverConflicts(serverId);
        onServer.sort();
        recorded.sort();
        QCOMPARE(onServer, recorded);
        // A value that lost is kept in its store, and a deletion and a change that met in the store
        // told of it by the server, each once.
        int lostInStores = 0, metInStores = 0;
        for (int s = 0; s < Stores; ++s) {
            lostInStores += stores[s]->scalar(QStringLiteral("SELECT COUNT(*) FROM SYNC_CONFLICT WHERE ROW_ID = ? AND SERVER_ID IS NULL"),
                                              {serverId}).toInt();
            metInStores += stores[s]->scalar(QStringLiteral("SELECT COUNT(*) FROM SYNC_CONFLICT WHERE ROW_ID = ? AND SERVER_ID IS NOT NULL"),
                                             {serverId}).toInt();
        }
        QCOMPARE(lostInStores, int(recorded.filter(QLatin1String(" UPLOAD")).size()));
        QCOMPARE(metInStores, int(recorded.filter(QLatin1String(" NONE")).size()));
    }
};

QTEST_GUILESS_MAIN(TestSyncConflicts)
#include "tst_syncconflicts.moc"
