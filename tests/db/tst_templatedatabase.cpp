/*
 * Checks the schema and the trigger-driven change marking of the stores that TestDatabase opens,
 * by running SQL against them and comparing what comes back. Helpers in the anonymous namespace
 * build and run parameterised INSERT, UPDATE and SELECT statements and report failure as an
 * SqlResult instead of stopping the test. Two shared stores, a current one and a legacy one, are
 * opened once in initTestCase and serve the tests that only read the schema; every test that
 * writes creates its own TestDatabase. Data-driven slots read the rows of their _data slot through
 * QFETCH, and the SAMPLE tests describe a sample's history as a list of SampleWrite steps that
 * writeSample replays in order.
 */
#include "support/TestDatabase.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <memory>

namespace {

// The ten tables that the synchronisation keeps in step with the server.
const QStringList kSyncedTables = {
    QStringLiteral("LOCAL_AUTH_OFFICE"),    QStringLiteral("SYS_COMPANY"),
    QStringLiteral("SAMPLE_OFFICER"),       QStringLiteral("LOOKUP_TABLE_LIST"),
    QStringLiteral("OPTIONAL_LOOKUP_LIST"), QStringLiteral("PREMISES_DETAIL"),
    QStringLiteral("PREMISES_DETAIL_ANIMAL_FEED"), QStringLiteral("SYS_TRANSLATION"),
    QStringLiteral("SAMPLE"),               QStringLiteral("SAMPLE_TEMPLATE"),
};

// Columns a new row of each synchronised table needs besides the ids.
QVariantMap requiredValues(const QString &table, int n)
{
    // Zero-pads n to the twelve digits of the last group, so n = 1 gives
    // 00000000-0000-0000-0000-000000000001; callers pass different n to keep two rows of one table
    // apart.
    const QString uuid = QStringLiteral("00000000-0000-0000-0000-%1").arg(n, 12, 10, QLatin1Char('0'));
    // These three tables return without UNIQUE_UUID, and uuidIdentifiesOneRow_data leaves them out
    // for exactly that reason, so adding a UUID here adds them to that test.
    if (table == QLatin1String("SYS_COMPANY"))
        return {{QStringLiteral("LOCAL_AUTHORITY_NAME"), QStringLiteral("Authority %1").arg(n)}};
    if (table == QLatin1String("LOOKUP_TABLE_LIST"))
        return {{QStringLiteral("DATASET_NAME"), QStringLiteral("mdList%1").arg(n)}};
    if (table == QLatin1String("OPTIONAL_LOOKUP_LIST"))
        return {{QStringLiteral("LOOKUP_NAME"), QStringLiteral("List%1").arg(n)}};
    // Every other synchronised table gets the padded UUID; SAMPLE and both PREMISES_DETAIL tables
    // also need a CODE, e.g. CODE1 for n = 1.
    QVariantMap v{{QStringLiteral("UNIQUE_UUID"), uuid}};
    if (table == QLatin1String("SAMPLE") || table.startsWith(QLatin1String("PREMISES_DETAIL")))
        v.insert(QStringLiteral("CODE"), QStringLiteral("CODE%1").arg(n));
    return v;
}

// Outcome of one statement: ok is false both when preparing and when executing fails, and error
// holds the driver's text in either case.
struct SqlResult
{
    bool ok = false;
    QString error;
};

// Binds params positionally in list order, so their count and order must match the ? placeholders
// in sql; an empty list suits statements with none.
SqlResult tryExec(QSqlDatabase db, const QString &sql, const QVariantList &params = {})
{
    QSqlQuery q(db);
    SqlResult r;
    // A prepare failure returns at once with ok still false, so exec is never attempted.
    if (!q.prepare(sql)) {
        r.error = q.lastError().text();
        return r;
    }
    for (const QVariant &p : params)
        q.addBindValue(p);
    r.ok = q.exec();
    if (!r.ok)
        r.error = q.lastError().text();
    return r;
}

// INSERT INTO table (cols...) VALUES (?...) with every value bound.
SqlResult insertRow(TestDatabase &t, const QString &table, const QVariantMap &values)
{
    // QVariantMap::keys() and values() both come in ascending key order, so the column list and
    // the bound values pair up one to one.
    return tryExec(t.db(), TestDatabase::insertStatement(table, values.keys()), values.values());
}

// UPDATE table SET col = ? ... WHERE keyColumn = ?
SqlResult updateRow(TestDatabase &t, const QString &table, const QVariantMap &values, const QString &keyColumn,
                    const QVariant &key)
{
    // Builds "col = ?" for each key in the map's sorted order, the same order values() returns
    // below.
    QStringList sets;
    for (const QString &c : values.keys())
        sets << c + QStringLiteral(" = ?");
    QVariantList params = values.values();
    // The key goes last so it binds to the WHERE placeholder after all the SET placeholders.
    params << key;
    return tryExec(t.db(),
                   QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(table, sets.join(QLatin1Char(',')), keyColumn),
                   params);
}

// Returns the named columns of the first row whose keyColumn equals key, keyed by column name; the
// map is empty when the query fails or no row matches, which callers use to check that a row still
// exists under that key.
QVariantMap readRow(TestDatabase &t, const QString &table, const QStringList &columns, const QString &keyColumn,
                    const QVariant &key)
{
    QSqlQuery q(t.db());
    q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(columns.join(QLatin1Char(',')), table, keyColumn));
    q.addBindValue(key);
    QVariantMap row;
    if (q.exec() && q.next()) {
        for (int i = 0; i < columns.size(); ++i)
            row.insert(columns.at(i), q.value(i));
    }
    return row;
}

// True only when the catalogue holds exactly one field with that name in that table.
bool columnExists(TestDatabase &t, const QString &table, const QString &column)
{
    return t.scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS "
                                   "WHERE RDB$RELATION_NAME = ? AND RDB$FIELD_NAME = ?"),
                    {table, column})
               .toInt() == 1;
}

// Turns a null into the text <null> so the expectations in sampleUpdateFlag_data can tell a null
// column from one holding a value.
QString textOrNull(const QVariant &v)
{
    return v.isNull() ? QStringLiteral("<null>") : v.toString();
}

// One write to a SAMPLE row: an insert, or an update of the row inserted before.
struct SampleWrite
{
    // True inserts a new SAMPLE row; false updates the row that writeSample keys by its fixed
    // UNIQUE_UUID.
    bool insert;
    // Columns to write; writeSample adds UNIQUE_UUID and CODE to inserts only.
    QVariantMap values;
};

} // namespace

// Registers the list type with the meta-type system so QTest::addColumn and QFETCH can carry it in
// the SAMPLE tests' data rows.
Q_DECLARE_METATYPE(QList<SampleWrite>)

class TestTemplateDatabase : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs initTestCase once before and cleanupTestCase once after the other slots, and
    // runs each slot that has a matching _data slot once per row that slot adds.
    void initTestCase();
    void cleanupTestCase();
    void opensAsUtf8Dialect3();
    void generatorsStepByOne();
    void upgradeColumns_data();
    void upgradeColumns();
    void keyColumns_data();
    void keyColumns();
    void settingsRowsOfANewStore();
    void legacyStoreHasNoUpdateFlagTrigger();
    void uuidIdentifiesOneRow_data();
    void uuidIdentifiesOneRow();
    void changeMarking_data();
    void changeMarking();
    void templateGroupRowsAndTemplatesNeverShareAnId();
    void localTablesNumberTheirOwnRows();
    void fullReloadReplacesTheSettingsPlaceholder();
    void sampleUpdateFlag_data();
    void sampleUpdateFlag();
    void sampleTaken_data();
    void sampleTaken();

private:
    // Shared, read-only copies for the tests that only look at the schema.
    std::unique_ptr<TestDatabase> m_current;
    // Opened from legacyTemplatePath and used only to show what older stores lack.
    std::unique_ptr<TestDatabase> m_legacy;
};

void TestTemplateDatabase::initTestCase()
{
    // A failed check here skips the remaining slots, so later tests dereference both pointers
    // without checking them.
    m_current = std::make_unique<TestDatabase>();
    QVERIFY2(m_current->isValid(), qPrintable(m_current->errorText()));
    m_legacy = std::make_unique<TestDatabase>(TestDatabase::legacyTemplatePath());
    QVERIFY2(m_legacy->isValid(), qPrintable(m_legacy->errorText()));
}

void TestTemplateDatabase::cleanupTestCase()
{
    // Releases both shared stores explicitly at the end of the run.
    m_current.reset();
    m_legacy.reset();
}

void TestTemplateDatabase::opensAsUtf8Dialect3()
{
    TestDatabase t;
    QVERIFY2(t.isValid(), qPrintable(t.errorText()));
    // TRIM drops any padding of the fixed-width catalogue column so the comparison with UTF8 is
    // exact.
    QCOMPARE(t.scalar(QStringLiteral("SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE")).toString(),
             QStringLiteral("UTF8"));
    QCOMPARE(t.scalar(QStringLiteral("SELECT MON$SQL_DIALECT FROM MON$DATABASE")).toInt(), 3);
}

void TestTemplateDatabase::generatorsStepByOne()
{
    TestDatabase t;
    QVERIFY2(t.isValid(), qPrintable(t.errorText()));
    // Two successive NEXT VALUE calls must differ by exactly 1, e.g. 41 then 42;
    // templateGroupRowsAndTemplatesNeverShareAnId draws ids from GEN_SAMPLE_TEMPLATE_ID the same
    // way.
    for (const char *gen : {"GEN_SAMPLE", "GEN_SAMPLE_TEMPLATE_ID", "GEN_OPTIONAL_LOOKUP_LIST_ID",
                            "GEN_LOOKUP_TABLE_LIST_ID"}) {
        const QString sql = QStringLiteral("SELECT NEXT VALUE FOR %1 FROM RDB$DATABASE").arg(QLatin1String(gen));
        const qint64 a = t.scalar(sql).toLongLong();
        const qint64 b = t.scalar(sql).toLongLong();
        QCOMPARE(b, a + 1);
    }
}

// The columns that the structure upgrade adds to older stores: a new store already has them, with
// the domain the upgrade would use; the legacy fixture lacks them, so the upgrade has work to do.
void TestTemplateDatabase::upgradeColumns_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("domain");
    // Each entry is table, column, domain; the row is named TABLE.COLUMN, e.g.
    // SAMPLE.CDS_OUTCOMES.
    const char *rows[][3] = {
        {"SAMPLE_OFFICER", "IS_SUSPENDED", "D_BOOLEAN_NULL"},
        {"SAMPLE_OFFICER", "AUTO_SUSPEND_DATE", "D_DATE"},
        {"SAMPLE", "CDS_OUTCOMES", "D_TEXT_BLOB"},
        {"LOCAL_AUTH_OFFICE", "LOCAL_AUTH_DEPT__UUID", "D_UUID_STRING"},
        {"SAMPLE_OFFICER", "DATA_SCOPE", "D_CODE"},
        {"SYS_LOCAL_SETTINGS", "USER_EMAIL_ADDRESS", "D_VARCHAR_200"},
        {"SYS_LOCAL_SETTINGS", "USER_LOGIN_PASSWORD", "D_VARCHAR_50"},
        {"SYS_LOCAL_SETTINGS", "USER_IS_SUSPENDED", "D_BOOLEAN_NULL"},
        {"SYS_LOCAL_SETTINGS", "USER_AUTO_SUSPEND_DATE", "D_DATE"},
        {"SYS_LOCAL_SETTINGS", "USER_IS_LOCAL_AUTHORITY_ADMIN", "D_BOOLEAN_NULL"},
        {"SYS_LOCAL_SETTINGS", "USER_ID", "D_ID"},
        {"SYS_LOCAL_SETTINGS", "USER_DATA_SCOPE", "D_CODE"},
        {"SYS_LOCAL_SETTINGS", "REFRESH_AFTER_SCOPE_CHANGE", "D_BOOLEAN"},
    };
    for (const auto &r : rows)
        QTest::addRow("%s.%s", r[0], r[1]) << QString::fromLatin1(r[0]) << QString::fromLatin1(r[1])
                                           << QString::fromLatin1(r[2]);
}

void TestTemplateDatabase::upgradeColumns()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, domain);

    TestDatabase &current = *m_current;
    // RDB$FIELD_SOURCE names the domain the column was declared with; TRIM drops padding before
    // the comparison with the expected name.
    QCOMPARE(current.scalar(QStringLiteral("SELECT TRIM(RDB$FIELD_SOURCE) FROM RDB$RELATION_FIELDS "
                                           "WHERE RDB$RELATION_NAME = ? AND RDB$FIELD_NAME = ?"),
                            {table, column})
                 .toString(),
             domain);

    TestDatabase &legacy = *m_legacy;
    // Checking ID first proves the table exists in the legacy store, so the missing column below
    // cannot pass merely because the whole table is absent.
    QVERIFY(columnExists(legacy, table, QStringLiteral("ID")));
    QVERIFY2(!columnExists(legacy, table, column), "the legacy store must lack the column the upgrade adds");
}

// Tables and columns that other parts of the program reach by name: the change marking and the
// high-water marks of the synchronisation, the lookups, the browsers' status list, the officer
// list's display column and the export bookkeeping.
void TestTemplateDatabase::keyColumns_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    // Each of the ten synchronised tables must carry the four change-marking columns, giving 40
    // rows before the 28 listed below.
    for (const QString &table : kSyncedTables) {
        for (const char *c : {"ID", "UPDATE_ID", "IS_SYNCING", "UPDATE_TIMESTAMP"})
            QTest::addRow("%s.%s", qPrintable(table), c) << table << QString::fromLatin1(c);
    }
    const char *rows[][2] = {
        {"SYS_SYNC", "TABLE_NAME"},
        {"SYS_SYNC", "UPDATE_ID"},
        {"SYS_GRID_VIEW", "VIEW_SETTINGS"},
        {"LOOKUP_TABLE_LIST", "DATASET_NAME"},
        {"LOOKUP_TABLE_LIST", "BINARY_CONTENT"},
        {"LOOKUP_TABLE_LIST", "LAST_CHANGE_TIMESTAMP"},
        {"OPTIONAL_LOOKUP_LIST", "LOOKUP_NAME"},
        {"OPTIONAL_LOOKUP_LIST", "TEXT_CONTENT"},
        {"SAMPLE_STATUS", "COLOUR"},
        {"SAMPLE_STATUS", "DISPLAY_SEQUENCE"},
        {"SAMPLE_OFFICER", "NAME_AND_TELEPHONE"},
        {"SAMPLE_OFFICER", "NAME_MAPPINGS"},
        {"SAMPLE_TEMPLATE", "UNIQUE_ID"},
        {"SAMPLE_TEMPLATE", "PARENT_ID"},
        {"SAMPLE_TEMPLATE", "UPDATE_PREMISES_FROM_LOOKUP"},
        {"SAMPLE", "EXPORT_BATCH__UNIQUE_ID"},
        {"SAMPLE", "CDS_LABORATORY_RESULTS"},
        {"EXPORT_BATCH", "UNIQUE_ID"},
        {"EXPORT_BATCH", "SAMPLING_OFFICER_NAMES"},
        {"CANCELLED_SAMPLE", "SAMPLE__CODE"},
        {"OUTCOME", "SAMPLE__CODE"},
        {"LOCAL_AUTH_DEPT", "UNIQUE_UUID"},
        {"SYS_TRANSLATION", "FROM_VALUE"},
        {"PREMISES_DETAIL_ANIMAL_FEED", "REGISTRATION_NUMBER"},
        {"SYS_COMPANY", "USEWW3XMLDATES"},
        {"SYS_COMPANY", "LOCAL_LABORATORIES"},
        {"SYS_LOCAL_SETTINGS", "INSTALLATION_CODE"},
        {"SYS_LOCAL_SETTINGS", "LOCAL_AUTHORITY__CODE"},
    };
    for (const auto &r : rows)
        QTest::addRow("%s.%s", r[0], r[1]) << QString::fromLatin1(r[0]) << QString::fromLatin1(r[1]);
}

void TestTemplateDatabase::keyColumns()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    // The message names the table and column, so the failing data row is plain from the output
    // alone.
    QVERIFY2(columnExists(*m_current, table, column), qPrintable(table + QLatin1Char('.') + column + " is missing"));
}

// A new store: one settings row of each kind, not numbered, nothing to upload, every table due
// for a full download, and the statuses the browsers list.
void TestTemplateDatabase::settingsRowsOfANewStore()
{
    TestDatabase t;
    QVERIFY2(t.isValid(), qPrintable(t.errorText()));

    // Exactly one row in each of the two settings tables.
    QCOMPARE(t.scalar(QStringLiteral("SELECT COUNT(*) FROM SYS_COMPANY")).toInt(), 1);
    QCOMPARE(t.scalar(QStringLiteral("SELECT COUNT(*) FROM SYS_LOCAL_SETTINGS")).toInt(), 1);
    // COALESCE turns a null code into an empty string, so an unset and an empty installation code
    // both pass.
    QCOMPARE(t.scalar(QStringLiteral("SELECT COALESCE(INSTALLATION_CODE, '') FROM SYS_LOCAL_SETTINGS")).toString(),
             QString());
    QVERIFY(t.scalar(QStringLiteral("SELECT REFRESH_AFTER_SCOPE_CHANGE FROM SYS_LOCAL_SETTINGS")).isNull());

    // The authority row is a placeholder that looks downloaded: not a pending local change.
    const QVariantMap company = readRow(t, QStringLiteral("SYS_COMPANY"),
                                        {QStringLiteral("UPDATE_ID"), QStringLiteral("IS_SYNCING")},
                                        QStringLiteral("ID"), 0);
    // readRow returns an empty map when no SYS_COMPANY row has ID 0.
    QVERIFY2(!company.isEmpty(), "the authority row carries the placeholder id 0");
    // UPDATE_ID 0 with a null IS_SYNCING is how a downloaded row looks, while a negative UPDATE_ID
    // marks a pending local change, as changeMarking checks.
    QCOMPARE(company.value(QStringLiteral("UPDATE_ID")).toLongLong(), 0);
    QVERIFY(company.value(QStringLiteral("IS_SYNCING")).isNull());
    // No synchronised table may start with a row waiting for upload.
    for (const QString &table : kSyncedTables) {
        QCOMPARE(t.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE UPDATE_ID < 0").arg(table)).toInt(), 0);
    }
    // An empty SYS_SYNC means no table has a high-water mark yet, so every table is due for a full
    // download.
    QCOMPARE(t.scalar(QStringLiteral("SELECT COUNT(*) FROM SYS_SYNC")).toInt(), 0);

    QSqlQuery q(t.db());
    // DISPLAY_SEQUENCE fixes the order compared below; TRIM removes any padding of CODE.
    QVERIFY(q.exec(QStringLiteral("SELECT TRIM(CODE) FROM SAMPLE_STATUS ORDER BY DISPLAY_SEQUENCE")));
    QStringList codes;
    while (q.next())
        codes << q.value(0).toString();
    QCOMPARE(codes, (QStringList{QStringLiteral("ENTERED"), QStringLiteral("VALIDATED"), QStringLiteral("IMPORTED"),
                                 QStringLiteral("EXPORTED"), QStringLiteral("COMPLETE"), QStringLiteral("CANCELLED"),
                                 QStringLiteral("DELETED")}));
}

void TestTemplateDatabase::legacyStoreHasNoUpdateFlagTrigger()
{
    const QString sql = QStringLiteral("SELECT RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = ?");
    TestDatabase &current = *m_current;
    // The current store's trigger source must contain the version marker text.
    QVERIFY(current.scalar(sql, {QStringLiteral("SAMPLE_SET_UPDATE_FLAG")}).toString().contains(
        QLatin1String("/* Version 4 */")));

    TestDatabase &legacy = *m_legacy;
    // The legacy store has no trigger of that name, so the lookup must yield a null value.
    QVERIFY(legacy.scalar(sql, {QStringLiteral("SAMPLE_SET_UPDATE_FLAG")}).isNull());
    // The rest of the change marking is untouched in old stores.
    QVERIFY(!legacy.scalar(sql, {QStringLiteral("SAMPLE_SYNC")}).isNull());
}

// UNIQUE_UUID is a row's identity between server and client: a second row with the same one is
// refused instead of silently doubling the row.
void TestTemplateDatabase::uuidIdentifiesOneRow_data()
{
    QTest::addColumn<QString>("table");
    for (const QString &table : kSyncedTables) {
        // Only tables whose required values include UNIQUE_UUID take part: seven of the ten
        // synchronised tables, plus LOCAL_AUTH_DEPT below, eight rows in all.
        if (requiredValues(table, 1).contains(QStringLiteral("UNIQUE_UUID")))
            QTest::newRow(qPrintable(table)) << table;
    }
    QTest::newRow("LOCAL_AUTH_DEPT") << QStringLiteral("LOCAL_AUTH_DEPT");
}

void TestTemplateDatabase::uuidIdentifiesOneRow()
{
    QFETCH(QString, table);
    TestDatabase t;
    QVERIFY2(t.isValid(), qPrintable(t.errorText()));
    QVariantMap first = requiredValues(table, 1);
    // Replaces the generated UUID with a fixed one; the second row copies it while its other
    // values come from n = 2, e.g. CODE2 instead of CODE1, so UNIQUE_UUID is the only value the
    // rows share.
    first.insert(QStringLiteral("UNIQUE_UUID"), QStringLiteral("A2C9F3B0-1111-2222-3333-444455556666"));
    QVariantMap second = requiredValues(table, 2);
    second.insert(QStringLiteral("UNIQUE_UUID"), first.value(QStringLiteral("UNIQUE_UUID")));
    const SqlResult a = insertRow(t, table, first);
    QVERIFY2(a.ok, qPrintable(a.error));
    // The first insert must succeed, so the refusal of the second can only be due to the shared
    // UNIQUE_UUID.
    QVERIFY2(!insertRow(t, table, second).ok, "a second row with the same UNIQUE_UUID was accepted");
}

// The change marking of every synchronised table, as the synchronisation relies on it.
void TestTemplateDatabase::changeMarking_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("scenario");
    // Ten tables times five scenarios give fifty rows; each scenario text must match a branch of
    // changeMarking exactly.
    for (const QString &table : kSyncedTables) {
        for (const char *s : {"local insert", "local update of a server row", "insert by sync",
                              "update by sync", "local write with IS_SYNCING F"})
            QTest::addRow("%s: %s", qPrintable(table), s) << table << QString::fromLatin1(s);
    }
}

namespace {

// The scenarios of changeMarking, one each, on an empty table.

const QStringList MarkedColumns{QStringLiteral("ID"), QStringLiteral("UPDATE_ID"), QStringLiteral("IS_SYNCING"),
                                QStringLiteral("UPDATE_TIMESTAMP")};
const QString IdColumn = QStringLiteral("ID");
const QString SyncingColumn = QStringLiteral("IS_SYNCING");
const QString UpdateIdColumn = QStringLiteral("UPDATE_ID");

// Empty on success and the driver's error otherwise, so a QCOMPARE against QString() prints the
// error when a write fails.
QString errorOf(const SqlResult &r)
{
    return r.ok ? QString() : r.error;
}

// A row as the synchronisation writes it: the server's id and update id, IS_SYNCING set.
SqlResult insertServerRow(TestDatabase &t, const QString &table, qint64 id, qint64 updateId)
{
    // Uses n = 1, so only one such row fits per table and test, since a second would repeat the
    // UUID or CODE.
    QVariantMap server = requiredValues(table, 1);
    server.insert(IdColumn, id);
    server.insert(UpdateIdColumn, updateId);
    // IS_SYNCING T tells the change marking the write comes from the synchronisation, so the given
    // ID and UPDATE_ID must be kept.
    server.insert(SyncingColumn, QStringLiteral("T"));
    return insertRow(t, table, server);
}

// Local inserts get negative ids and update ids; with IS_SYNCING F (cleared) a later local
// write renumbers the update ids below the earlier ones.
void localInsertMarking(TestDatabase &t, const QString &table, bool clearedSyncing)
{
    // No ID is written, so the table's own marking must supply one.
    QVariantMap v1 = requiredValues(table, 1);
    QVariantMap v2 = requiredValues(table, 2);
    if (clearedSyncing) {
        v1.insert(SyncingColumn, QStringLiteral("F"));
        v2.insert(SyncingColumn, QStringLiteral("F"));
    }
    // QCOMPARE and QVERIFY in a void helper return from the helper only; the failure is still
    // recorded for the running data row, and changeMarking does nothing after the call.
    QCOMPARE(errorOf(insertRow(t, table, v1)), QString());
    QCOMPARE(errorOf(insertRow(t, table, v2)), QString());
    QSqlQuery q(t.db());
    // Descending order puts the id nearer zero first, e.g. -1 before -2.
    QVERIFY(q.exec(QStringLiteral("SELECT ID, UPDATE_ID, UPDATE_TIMESTAMP FROM %1 ORDER BY ID DESC").arg(table)));
    QList<qint64> ids;
    while (q.next()) {
        const qint64 rowId = q.value(0).toLongLong();
        QVERIFY2(rowId < 0, "a local row must get a negative id");
        // A local row's UPDATE_ID must equal its own negative ID.
        QCOMPARE(q.value(1).toLongLong(), rowId);
        QVERIFY(!q.value(2).isNull());
        ids << rowId;
    }
    // Exactly two rows confirm the DELETE in changeMarking emptied the table before the inserts.
    QCOMPARE(ids.size(), 2);
    QVERIFY(ids.at(0) != ids.at(1));
    if (clearedSyncing) {
        // Updated again as a local change: same ids, new update ids below the earlier ones.
        QCOMPARE(errorOf(tryExec(t.db(), QStringLiteral("UPDATE %1 SET IS_SYNCING = ?").arg(table),
                               {QStringLiteral("F")})),
                 QString());
        // Each row must still be found under its id and hold a new update id below both ids, e.g.
        // ids -1 and -2 leave each UPDATE_ID below -2.
        for (qint64 rowId : ids) {
            const QVariantMap row = readRow(t, table, MarkedColumns, IdColumn, rowId);
            QVERIFY2(!row.isEmpty(), "a local row must keep its id");
            QVERIFY(row.value(UpdateIdColumn).toLongLong() < qMin(ids.at(0), ids.at(1)));
        }
    }
}

// Each local change of a server row gets a new, lower, negative update id.
void localUpdateOfServerRow(TestDatabase &t, const QString &table)
{
    // Writes a server row with ID 1000 and UPDATE_ID 50 as the synchronisation would.
    QCOMPARE(errorOf(insertServerRow(t, table, 1000, 50)), QString());
    QVariantMap row = readRow(t, table, MarkedColumns, IdColumn, 1000);
    QCOMPARE(row.value(UpdateIdColumn).toLongLong(), 50);

    qint64 previous = 0;
    for (int i = 0; i < 3; ++i) {
        // Writing UPDATE_TIMESTAMP as null is an ordinary local write; the marking must refill the
        // timestamp and give a fresh negative UPDATE_ID each time, so 50 becomes some u1 < 0, then
        // u2 < u1, then u3 < u2.
        QCOMPARE(errorOf(updateRow(t, table, {{QStringLiteral("UPDATE_TIMESTAMP"), QVariant()}}, IdColumn, 1000)),
                 QString());
        row = readRow(t, table, MarkedColumns, IdColumn, 1000);
        QVERIFY2(!row.isEmpty(), "the server row must keep its id");
        const qint64 u = row.value(UpdateIdColumn).toLongLong();
        QVERIFY2(u < 0, "a local change must wait for upload with a negative update id");
        // previous holds no local value on the first pass, so the ordering check starts with the
        // second.
        if (i > 0)
            QVERIFY2(u < previous, "each local change must get a new, lower update id");
        previous = u;
        QVERIFY(row.value(SyncingColumn).isNull());
        QVERIFY(!row.value(QStringLiteral("UPDATE_TIMESTAMP")).isNull());
    }
}

// A row written by the synchronisation keeps its server update id.
void insertBySync(TestDatabase &t, const QString &table)
{
    // Server id 2000 and update id 77 must survive the write unchanged.
    QCOMPARE(errorOf(insertServerRow(t, table, 2000, 77)), QString());
    const QVariantMap row = readRow(t, table, MarkedColumns, IdColumn, 2000);
    QCOMPARE(row.value(UpdateIdColumn).toLongLong(), 77);
    QVERIFY2(row.value(SyncingColumn).isNull(), "IS_SYNCING must be cleared after the write");
}

// A local row renumbered by the upload, then updated by a download.
void updateBySync(TestDatabase &t, const QString &table)
{
    // A local change that the upload renumbers with ids from the server's block.
    QCOMPARE(errorOf(insertRow(t, table, requiredValues(table, 1))), QString());
    // The only row in the emptied table, so MIN(ID) is its negative local id.
    const qint64 localId = t.scalar(QStringLiteral("SELECT MIN(ID) FROM %1").arg(table)).toLongLong();
    QVERIFY(localId < 0);
    // Mimics an upload that renumbers the row to server id 3000 under IS_SYNCING T; the marking
    // must keep 3000 as both ID and UPDATE_ID and clear IS_SYNCING.
    QCOMPARE(errorOf(updateRow(t, table,
                             {{IdColumn, 3000}, {UpdateIdColumn, 3000}, {SyncingColumn, QStringLiteral("T")}}, IdColumn, localId)),
             QString());
    QVariantMap row = readRow(t, table, MarkedColumns, IdColumn, 3000);
    QCOMPARE(row.value(UpdateIdColumn).toLongLong(), 3000);
    QVERIFY(row.value(SyncingColumn).isNull());
    // A later download of a newer server version of the row keeps the server's update id.
    QCOMPARE(errorOf(updateRow(t, table, {{UpdateIdColumn, 3500}, {SyncingColumn, QStringLiteral("T")}}, IdColumn, 3000)),
             QString());
    // The later sync write's update id 3500 must also be kept as given.
    row = readRow(t, table, MarkedColumns, IdColumn, 3000);
    QCOMPARE(row.value(UpdateIdColumn).toLongLong(), 3500);
    QVERIFY(row.value(SyncingColumn).isNull());
    // After both sync writes nothing in the table is left pending upload.
    QCOMPARE(t.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE UPDATE_ID < 0").arg(table)).toInt(), 0);
}

} // namespace

void TestTemplateDatabase::changeMarking()
{
    QFETCH(QString, table);
    QFETCH(QString, scenario);
    TestDatabase t;
    QVERIFY2(t.isValid(), qPrintable(t.errorText()));
    // Start from an empty table (SYS_COMPANY has its placeholder row).
    QVERIFY(tryExec(t.db(), QStringLiteral("DELETE FROM %1").arg(table)).ok);

    // Dispatches on the scenario text from changeMarking_data; two scenarios share
    // localInsertMarking and differ only in writing IS_SYNCING F.
    if (scenario == QLatin1String("local insert"))
        localInsertMarking(t, table, false);
    else if (scenario == QLatin1String("local write with IS_SYNCING F"))
        localInsertMarking(t, table, true);
    else if (scenario == QLatin1String("local update of a server row"))
        localUpdateOfServerRow(t, table);
    else if (scenario == QLatin1String("insert by sync"))
        insertBySync(t, table);
    else if (scenario == QLatin1String("update by sync"))
        updateBySync(t, table);
    else
        QFAIL("unknown scenario");
}

// Template group rows take ID = -g with g from GEN_SAMPLE_TEMPLATE_ID; the negative ids that the
// change marking gives new templates must never meet them, however many edits (which use up
// change-marking values) happen in between.
void TestTemplateDatabase::templateGroupRowsAndTemplatesNeverShareAnId()
{
    TestDatabase t;
    QVERIFY2(t.isValid(), qPrintable(t.errorText()));
    const QString table = QStringLiteral("SAMPLE_TEMPLATE");
    // Each scalar(nextId) call advances the generator by one, so templates and groups draw from a
    // single sequence.
    const QString nextId = QStringLiteral("SELECT NEXT VALUE FOR GEN_SAMPLE_TEMPLATE_ID FROM RDB$DATABASE");

    // Inserts a template with UNIQUE_ID from the generator and no ID, leaving the change marking
    // to give it a negative ID and UPDATE_ID.
    auto newTemplate = [&](const QString &uuid) {
        return insertRow(t, table,
                         {{QStringLiteral("UNIQUE_ID"), t.scalar(nextId)},
                          {QStringLiteral("RECORD_TYPE"), QStringLiteral("FOOD")},
                          {QStringLiteral("UNIQUE_UUID"), uuid}});
    };
    SqlResult r = newTemplate(QStringLiteral("TEMPLATE-1"));
    QVERIFY2(r.ok, qPrintable(r.error));
    // Three edits of TEMPLATE-1 each use up a change-marking value between the two template
    // inserts.
    for (int i = 0; i < 3; ++i) {
        r = updateRow(t, table, {{QStringLiteral("TEMPLATE_DESCRIPTION"), QStringLiteral("edit %1").arg(i)}},
                      QStringLiteral("UNIQUE_UUID"), QStringLiteral("TEMPLATE-1"));
        QVERIFY2(r.ok, qPrintable(r.error));
    }
    r = newTemplate(QStringLiteral("TEMPLATE-2"));
    QVERIFY2(r.ok, qPrintable(r.error));

    for (int i = 0; i < 6; ++i) {
        // A group row takes g from the generator and writes ID and UPDATE_ID as -g itself, e.g. g
        // = 5 gives ID -5.
        const qint64 g = t.scalar(nextId).toLongLong();
        r = insertRow(t, table,
                      {{QStringLiteral("ID"), -g},
                       {QStringLiteral("UPDATE_ID"), -g},
                       {QStringLiteral("UNIQUE_ID"), g},
                       {QStringLiteral("PARENT_ID"), -1},
                       {QStringLiteral("RECORD_TYPE"), QStringLiteral("FOOD")},
                       {QStringLiteral("UNIQUE_UUID"), QStringLiteral("GROUP-%1").arg(i)}});
        // The group number in the message shows which of the six inserts was refused.
        QVERIFY2(r.ok, qPrintable(QStringLiteral("group %1: ").arg(i) + r.error));
    }
    // Eight rows: two templates plus six groups, all with negative ID and UPDATE_ID.
    QCOMPARE(t.scalar(QStringLiteral("SELECT COUNT(*) FROM SAMPLE_TEMPLATE WHERE ID < 0 AND UPDATE_ID < 0")).toInt(), 8);
}

// Local-only tables whose writers give no id: the high-water marks (written by
// UPDATE OR INSERT ... MATCHING (TABLE_NAME)), grid layouts, departments and the export bookkeeping.
void TestTemplateDatabase::localTablesNumberTheirOwnRows()
{
    TestDatabase t;
    QVERIFY2(t.isValid(), qPrintable(t.errorText()));
    // MATCHING (TABLE_NAME) updates an existing row with that name instead of inserting a second
    // one.
    const QString mark = QStringLiteral("UPDATE OR INSERT INTO SYS_SYNC (TABLE_NAME, UPDATE_ID) VALUES (?, ?) "
                                        "MATCHING (TABLE_NAME)");
    QVERIFY(tryExec(t.db(), mark, {QStringLiteral("sample"), 10}).ok);
    QVERIFY(tryExec(t.db(), mark, {QStringLiteral("sample"), 25}).ok);
    QVERIFY(tryExec(t.db(), mark, {QStringLiteral("sys_company"), 3}).ok);
    // The second write for sample replaced 10 with 25, so two rows remain, one per table name.
    QCOMPARE(t.scalar(QStringLiteral("SELECT COUNT(*) FROM SYS_SYNC")).toInt(), 2);
    QCOMPARE(t.scalar(QStringLiteral("SELECT UPDATE_ID FROM SYS_SYNC WHERE TABLE_NAME = ?"), {QStringLiteral("sample")})
                 .toLongLong(),
             25);
    // Resetting every mark to 0 (after a change of scope) asks for full downloads again.
    QVERIFY(tryExec(t.db(), QStringLiteral("UPDATE SYS_SYNC SET UPDATE_ID = 0")).ok);
    // Both marks now read 0.
    QCOMPARE(t.scalar(QStringLiteral("SELECT COUNT(*) FROM SYS_SYNC WHERE UPDATE_ID = 0")).toInt(), 2);

    // Two rows each, written without ID.
    const struct
    {
        const char *table;
        QString column;
        // Written to column in turn; SYS_GRID_VIEW, CANCELLED_SAMPLE and OUTCOME repeat the same
        // value, so their two rows differ only by the ids the tables give them.
        QVariant first, second;
    } inserts[] = {
        {"SYS_GRID_VIEW", QStringLiteral("APPLICATION_NAME"), QStringLiteral("VRXNet"), QStringLiteral("VRXNet")},
        {"LOCAL_AUTH_DEPT", QStringLiteral("UNIQUE_UUID"), QStringLiteral("D1"), QStringLiteral("D2")},
        {"CANCELLED_SAMPLE", QStringLiteral("SAMPLE__CODE"), QStringLiteral("LA0010042"), QStringLiteral("LA0010042")},
        {"EXPORT_BATCH", QStringLiteral("UNIQUE_ID"), 7, 8},
        {"OUTCOME", QStringLiteral("SAMPLE__CODE"), QStringLiteral("LA0010042"), QStringLiteral("LA0010042")},
    };
    for (const auto &ins : inserts) {
        const QString table = QString::fromLatin1(ins.table);
        for (const QVariant &value : {ins.first, ins.second}) {
            // Only one column is written, so ID must come from the table itself.
            const SqlResult r = insertRow(t, table, {{ins.column, value}});
            QVERIFY2(r.ok, qPrintable(table + QLatin1String(": ") + r.error));
        }
        // Both inserts must land as separate rows.
        QCOMPARE(t.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt(), 2);
    }
}

// The first download of the authority's settings is a full reload: every local row goes and the
// server's row comes in with its own ids, leaving exactly one row.
void TestTemplateDatabase::fullReloadReplacesTheSettingsPlaceholder()
{
    TestDatabase t;
    QVERIFY2(t.isValid(), qPrintable(t.errorText()));
    // Removes the placeholder row, as a full reload does before writing the server's row.
    QVERIFY(tryExec(t.db(), QStringLiteral("DELETE FROM SYS_COMPANY")).ok);
    // IS_SYNCING T keeps server id 42 and update id 900 as given.
    const SqlResult r = insertRow(t, QStringLiteral("SYS_COMPANY"),
                                  {{QStringLiteral("ID"), 42},
                                   {QStringLiteral("UPDATE_ID"), 900},
                                   {QStringLiteral("IS_SYNCING"), QStringLiteral("T")},
                                   {QStringLiteral("LOCAL_AUTHORITY_NAME"), QStringLiteral("Demo Borough Council")}});
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(t.scalar(QStringLiteral("SELECT COUNT(*) FROM SYS_COMPANY")).toInt(), 1);
    QCOMPARE(t.scalar(QStringLiteral("SELECT UPDATE_ID FROM SYS_COMPANY WHERE ID = 42")).toLongLong(), 900);

    // Editing the settings afterwards makes the row a pending change under its server id.
    QVERIFY(updateRow(t, QStringLiteral("SYS_COMPANY"), {{QStringLiteral("FLAG_KEEP_ALIVE"), QStringLiteral("T")}},
                      QStringLiteral("ID"), 42)
                .ok);
    // A local edit without IS_SYNCING makes the server row a pending change: a negative UPDATE_ID
    // under the unchanged ID 42.
    QVERIFY(t.scalar(QStringLiteral("SELECT UPDATE_ID FROM SYS_COMPANY WHERE ID = 42")).toLongLong() < 0);
}

// The export flags of a sample. Each row is a series of writes to one sample; update rows write
// the sample inserted first. Rows whose first write is an update start from a downloaded sample
// (written with IS_SYNCING 'T', flags as given, so no flag is touched).
void TestTemplateDatabase::sampleUpdateFlag_data()
{
    // Each row gives the series of writes and the three flags expected afterwards as text, with
    // <null> for a null column.
    QTest::addColumn<QList<SampleWrite>>("writes");
    QTest::addColumn<QString>("updatedSinceExport");
    QTest::addColumn<QString>("resetFlag");
    QTest::addColumn<QString>("returnedFromLab");

    const QString upd = QStringLiteral("FLAG_UPDATED_SINCE_EXPORT");
    const QString reset = QStringLiteral("FLAG_RESET_EXPORT_UPDATE_FLAG");
    const QString lab = QStringLiteral("FLAG_RETURNED_FROM_LAB");
    const QString sync = QStringLiteral("IS_SYNCING");
    const QString T = QStringLiteral("T");
    const QString F = QStringLiteral("F");
    const QVariant null;
    const QString comments = QStringLiteral("SAMPLE_COMMENTS");
    const QString nul = QStringLiteral("<null>");

    // A downloaded sample: nothing marked, returned flag empty, reset flag left at 'F'.
    const SampleWrite downloaded{true, {{sync, T}, {upd, F}, {lab, null}, {reset, F}, {QStringLiteral("ID"), 500},
                                        {QStringLiteral("UPDATE_ID"), 60}}};

    // An ordinary insert is marked as updated since export even though it wrote F, and a returned
    // flag written as null reads back F.
    QTest::newRow("ordinary insert") << QList<SampleWrite>{{true, {{upd, F}, {lab, null}, {reset, F}}}} << T << F << F;
    QTest::newRow("insert with null reset flag counts as F")
        << QList<SampleWrite>{{true, {{upd, F}, {lab, null}, {reset, null}}}} << T << F << F;
    // An insert that writes no flag ends with the same three values as one that writes them.
    QTest::newRow("insert without any flag") << QList<SampleWrite>{{true, {}}} << T << F << F;
    // The downloaded row starts unmarked; a local save of comments alone marks it T.
    QTest::newRow("ordinary update")
        << QList<SampleWrite>{downloaded, {false, {{comments, QStringLiteral("changed")}}}} << T << F << F;
    // Writing reset T with updated F leaves updated at F and turns the reset flag back to F, so
    // the next save, as in the row below, marks the sample again.
    QTest::newRow("update with reset flag T keeps the mark as written")
        << QList<SampleWrite>{downloaded, {false, {{upd, F}, {reset, T}}}} << F << F << F;
    QTest::newRow("the save after a reset marks again")
        << QList<SampleWrite>{downloaded,
                              {false, {{upd, F}, {reset, T}}},
                              {false, {{comments, QStringLiteral("changed")}}}}
        << T << F << F;
    QTest::newRow("update with null reset flag counts as F")
        << QList<SampleWrite>{downloaded, {false, {{upd, F}, {reset, null}}}} << T << F << F;
    // A returned flag written T by an insert stays T through a later local save.
    QTest::newRow("returned flag set by the lab stays")
        << QList<SampleWrite>{{true, {{lab, T}}}, {false, {{comments, QStringLiteral("x")}}}} << T << F << T;
    // Writes carrying IS_SYNCING T keep every flag exactly as written, including a null returned
    // flag, hence the expected <null>.
    QTest::newRow("insert by sync keeps every flag")
        << QList<SampleWrite>{{true, {{sync, T}, {upd, F}, {lab, null}, {reset, T}, {QStringLiteral("ID"), 501},
                                      {QStringLiteral("UPDATE_ID"), 61}}}}
        << F << T << nul;
    QTest::newRow("update by sync keeps every flag")
        << QList<SampleWrite>{downloaded, {false, {{sync, T}, {upd, F}, {lab, null}, {reset, T}}}} << F << T << nul;
    // IS_SYNCING affects only the write that carries it; the following local save marks the
    // sample.
    QTest::newRow("local save after a sync write marks the sample")
        << QList<SampleWrite>{downloaded, {false, {{sync, T}, {upd, F}}}, {false, {{comments, QStringLiteral("x")}}}}
        << T << F << F;
}

// Writes the series to one sample; its UNIQUE_UUID, or empty (and a failure) when a write failed.
static QString writeSample(TestDatabase &t, const QList<SampleWrite> &writes)
{
    // Every write of a series uses this fixed UUID, so each update lands on the row the first
    // insert created; CODE is fixed too, so a second insert in one series would repeat both.
    const QString uuid = QStringLiteral("5E1D6C1A-7B7B-4C4C-9D9D-0123456789AB");
    for (const SampleWrite &w : writes) {
        QVariantMap values = w.values;
        SqlResult r;
        if (w.insert) {
            values.insert(QStringLiteral("UNIQUE_UUID"), uuid);
            values.insert(QStringLiteral("CODE"), QStringLiteral("LA0010001"));
            r = insertRow(t, QStringLiteral("SAMPLE"), values);
        } else {
            r = updateRow(t, QStringLiteral("SAMPLE"), values, QStringLiteral("UNIQUE_UUID"), uuid);
        }
        // qFail records the driver's error against the running test; the empty return lets the
        // caller stop with QVERIFY.
        if (!r.ok) {
            QTest::qFail(qPrintable(r.error), __FILE__, __LINE__);
            return QString();
        }
    }
    return uuid;
}

void TestTemplateDatabase::sampleUpdateFlag()
{
    QFETCH(QList<SampleWrite>, writes);
    QFETCH(QString, updatedSinceExport);
    QFETCH(QString, resetFlag);
    QFETCH(QString, returnedFromLab);

    TestDatabase t;
    QVERIFY2(t.isValid(), qPrintable(t.errorText()));
    const QString uuid = writeSample(t, writes);
    QVERIFY(!uuid.isEmpty());
    // Reads the flags back by the same UUID writeSample used.
    const QVariantMap row = readRow(t, QStringLiteral("SAMPLE"),
                                    {QStringLiteral("FLAG_UPDATED_SINCE_EXPORT"),
                                     QStringLiteral("FLAG_RESET_EXPORT_UPDATE_FLAG"),
                                     QStringLiteral("FLAG_RETURNED_FROM_LAB")},
                                    QStringLiteral("UNIQUE_UUID"), uuid);
    // textOrNull lets an expected <null> match a null column.
    QCOMPARE(textOrNull(row.value(QStringLiteral("FLAG_UPDATED_SINCE_EXPORT"))), updatedSinceExport);
    QCOMPARE(textOrNull(row.value(QStringLiteral("FLAG_RESET_EXPORT_UPDATE_FLAG"))), resetFlag);
    QCOMPARE(textOrNull(row.value(QStringLiteral("FLAG_RETURNED_FROM_LAB"))), returnedFromLab);
}

// "Sample taken": the sample's date and time as one value, kept in step with them unless the
// writer gives one of its own.
void TestTemplateDatabase::sampleTaken_data()
{
    QTest::addColumn<QList<SampleWrite>>("writes");
    QTest::addColumn<QDateTime>("taken");

    const QString date = QStringLiteral("SAMPLE_DATE");
    const QString time = QStringLiteral("SAMPLE_TIME");
    const QString taken = QStringLiteral("SAMPLE_TIMESTAMP");
    const QString comments = QStringLiteral("SAMPLE_COMMENTS");
    // Fixed dates and times make the expected values exact: at is day at 14:30, and given is a
    // separate value a writer supplies itself.
    const QDate day(2026, 5, 7);
    const QDateTime at(day, QTime(14, 30));
    const QDateTime given(QDate(2026, 1, 2), QTime(8, 5, 9));
    const QVariant null;
    // dated inserts both day and 14:30; undated inserts neither.
    const SampleWrite dated{true, {{date, day}, {time, QTime(14, 30)}}};
    const SampleWrite undated{true, {{comments, QStringLiteral("no date yet")}}};

    QTest::newRow("a new sample's date and time") << QList<SampleWrite>{dated} << at;
    // A date alone leaves SAMPLE_TIMESTAMP null, which reads back as an invalid QDateTime.
    QTest::newRow("a date without a time is no moment") << QList<SampleWrite>{{true, {{date, day}}}} << QDateTime();
    QTest::newRow("an import's own value is kept")
        << QList<SampleWrite>{{true, {{date, day}, {time, QTime(14, 30)}, {taken, given}}}} << given;
    // Updating one part recomputes the value from the stored other part: 09:00 on the same day.
    QTest::newRow("a changed time moves it")
        << QList<SampleWrite>{dated, {false, {{time, QTime(9, 0)}}}} << QDateTime(day, QTime(9, 0));
    QTest::newRow("a changed date moves it")
        << QList<SampleWrite>{dated, {false, {{date, QDate(2026, 5, 8)}}}} << QDateTime(QDate(2026, 5, 8), QTime(14, 30));
    // Clearing the date empties the value.
    QTest::newRow("a cleared date empties it") << QList<SampleWrite>{dated, {false, {{date, null}}}} << QDateTime();
    // An update that touches neither date nor time keeps the value the insert gave.
    QTest::newRow("a write of other columns keeps it")
        << QList<SampleWrite>{{true, {{date, day}, {time, QTime(14, 30)}, {taken, given}}},
                              {false, {{comments, QStringLiteral("x")}}}}
        << given;
    // The undated sample gets its value at the update that writes both parts, giving at.
    QTest::newRow("a sample without one gets it at its next write")
        << QList<SampleWrite>{undated, {false, {{date, day}, {time, QTime(14, 30)}}}} << at;
    // A writer's own value wins over one worked out from the new date.
    QTest::newRow("a writer's own value with a new date is kept")
        << QList<SampleWrite>{dated, {false, {{date, QDate(2026, 5, 8)}, {taken, given}}}} << given;
    // A write of the synchronisation keeps what the server holds, none too: the server works the
    // value out for the samples it writes itself.
    const QPair<QString, QVariant> syncing{QStringLiteral("IS_SYNCING"), QStringLiteral("T")};
    // With IS_SYNCING T the value is not worked out, so this downloaded sample has a date and time
    // but no value.
    QTest::newRow("a downloaded sample without one stays without")
        << QList<SampleWrite>{{true, {syncing, {QStringLiteral("ID"), 700}, {QStringLiteral("UPDATE_ID"), 70}, {date, day},
                                      {time, QTime(14, 30)}}}}
        << QDateTime();
    // The sync update changes the date, yet the stored value stays at 14:30 on the first day.
    QTest::newRow("a download's new date keeps the server's value")
        << QList<SampleWrite>{dated, {false, {syncing, {date, QDate(2026, 5, 8)}}}} << at;
}

void TestTemplateDatabase::sampleTaken()
{
    QFETCH(QList<SampleWrite>, writes);
    QFETCH(QDateTime, taken);

    TestDatabase t;
    QVERIFY2(t.isValid(), qPrintable(t.errorText()));
    const QString uuid = writeSample(t, writes);
    QVERIFY(!uuid.isEmpty());
    const QVariant stored =
        readRow(t, QStringLiteral("SAMPLE"), {QStringLiteral("SAMPLE_TIMESTAMP")}, QStringLiteral("UNIQUE_UUID"), uuid)
            .value(QStringLiteral("SAMPLE_TIMESTAMP"));
    // A null column becomes an invalid QDateTime so it compares equal to the rows that expect
    // QDateTime().
    QCOMPARE(stored.isNull() ? QDateTime() : stored.toDateTime(), taken);
}

// Builds main around a QCoreApplication with no GUI; the moc include below supplies the
// meta-object code that Q_OBJECT in this file needs.
QTEST_GUILESS_MAIN(TestTemplateDatabase)
#include "tst_templatedatabase.moc"
