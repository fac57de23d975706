// bench_load [samples] [premises] [templates] [--server PATH]
//
// Many officers synchronising against one varnex-server of the benchmark's own (127.0.0.1, a free
// port), seeded with an authority of `samples` samples, `premises` premises and `templates` sample
// templates (defaults 50000, 20000, 15000). Each simulated officer is a thread with its own
// channel that runs an incremental pass every two seconds, issuing the calls a pass issues: the
// alive check, then for every synchronised table in the pass's order the id claim with its count
// of new rows (0 but when a new sample goes up) and, every tenth pass, the upload of one changed
// or new sample, then the download from the table's mark, page after page. With 10 and with 200
// officers, and with 10 at a tenth of the authority, it prints the passes a second, the pass's p50
// and p99 and the server's processor time a pass (utime + stime of its process over the passes).
//
// The baseline: the same statements on the bare database. The server is stopped, its store is
// opened here through the client library, and as many threads as officers (one connection each)
// run each pass's statements at the same pace, each call's in a transaction of its own as the
// server runs them; its processor time a pass is this process's over those passes.
//
// Every loop is bounded in count and time. --server runs another build of the server (to compare
// with an older one). The last line holds the figures as name=value pairs.
#include "BenchSamples.h"
#include "BenchServer.h"
#include "data/DataTable.h"
#include "remote/SyncService.h"
#include "remote/SyncWorkerHelper_DM.h"
#include "store/FbStatement.h"
#include "store/FbTransaction.h"
#include "store/LocalDatabase.h"
#include "store/SqlUtil.h"
#include "store/SynchronisedTables.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUuid>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <latch>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

const QString AuthorityCode = QStringLiteral("DEMO");
const QString OfficeCode = QStringLiteral("DEMO01");
constexpr int PageSize = 1000;                                  // a pass's download page
constexpr int MaxPagesATable = 100;                             // bound of one table's download in a pass
constexpr auto PassInterval = std::chrono::milliseconds(2000); // an officer's pass every two seconds
constexpr int UploadEvery = 10; // an officer uploads one sample every tenth pass: changed and new in turn

// What a pass of an officer uploads: mostly nothing; now and then one sample it changed, or one
// it recorded, which first claims its id.
enum class Upload { None, Changed, New };

Upload uploadOfPass(int officer, int pass)
{
    const int turn = officer + pass;
    if (turn % UploadEvery != 0)
        return Upload::None;
    return (turn / UploadEvery) % 2 ? Upload::New : Upload::Changed;
}

// A new sample's own values beside the row it was copied from: its UUID, code and number.
void makeNew(const std::function<void(const QString &, const QVariant &)> &set, int officer, int pass)
{
    set(QStringLiteral("UNIQUE_UUID"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    set(QStringLiteral("CODE"), QStringLiteral("N-%1-%2").arg(officer).arg(pass));
    set(QStringLiteral("LA_SAMPLENO"), QStringLiteral("NEW/%1/%2").arg(officer).arg(pass));
}

// The processor time of a process so far (utime + stime of /proc/<pid>/stat), in milliseconds; -1
// when it cannot be read.
double cpuMs(const QString &pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The fields after the command name (which may hold blanks) start with the state, field 3.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return (fields.at(11).toLongLong() + fields.at(12).toLongLong()) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(std::min<qsizetype>(values.size() - 1, qsizetype(p * double(values.size()))));
}

// What every officer and the baseline share: where the seeded rows' stamps stand, and the columns
// of a changed sample as a pass sends them (the store's columns, which the upload dataset takes).
struct SeededAuthority
{
    qint64 startMark = 0;   // the sequence after seeding: every table's mark at the start
    qint64 firstSample = 0; // the lowest UPDATE_ID of the samples
    QStringList sampleColumns;
};

// Rows straight into the server's store, each with its ID and UPDATE_ID from the sequence, in one
// transaction: what --seed would do row by row through the server's checks, in seconds.
bool seedStore(const QString &path, int samples, int premises, int templates, SeededAuthority *a)
{
    QString error;
    QSqlDatabase db = openLocalDatabase(path, QStringLiteral("seed"), &error);
    if (!db.isOpen()) {
        std::fprintf(stderr, "cannot open the server's store: %s\n", qPrintable(error));
        return false;
    }
    try {
        FbTransaction tr(db, FbTransaction::ReadWrite);
        // `rows` rows of one statement, their stamps drawn in it, the other values valuesOf(i).
        const auto insert = [&](const QString &table, const QString &columns, const QString &marks, int rows,
                                const std::function<QVariantList(int)> &valuesOf) {
            FbStatement statement(tr, QStringLiteral("INSERT INTO %1 (ID, UPDATE_ID, %2) VALUES "
                                                     "(GEN_ID(GEN_SYNC_ID, 1), GEN_ID(GEN_SYNC_ID, 1), %3)")
                                          .arg(table, columns, marks));
            for (int i = 0; i < rows; ++i) {
                statement.bindAll(valuesOf(i));
                statement.execute(tr);
            }
        };
        // The samples as officers fill them.
        const QString sampleSql = benchSampleInsert();
        const qsizetype open = sampleSql.indexOf(QLatin1Char('(')), values = sampleSql.indexOf(QLatin1String("VALUES ("));
        const BenchAuthority authority{AuthorityCode, QStringLiteral("Demo Authority"), OfficeCode, QStringLiteral("Demo Office")};
        insert(QStringLiteral("SAMPLE"), sampleSql.mid(open + 1, sampleSql.lastIndexOf(QLatin1Char(')'), values) - open - 1),
               sampleSql.mid(values + 8, sampleSql.size() - values - 9), samples, [&](int i) {
                   return benchSampleValues(authority, i, i, QStringLiteral("B-%1").arg(i, 6, 10, QLatin1Char('0')),
                                            QStringLiteral("LA/%1").arg(i), i % 25);
               });
        const auto postcode = [](int i) { return QStringLiteral("AB%1 %2CD").arg(i % 30 + 1).arg(i % 9); };
        insert(QStringLiteral("PREMISES_DETAIL"),
               QStringLiteral("UNIQUE_UUID, CODE, PREMISES_NAME, BUSINESS_ADDR_1, BUSINESS_ADDR_2, BUSINESS_POSTCODE, "
                              "LOCAL_AUTHORITY__CODE, LOCAL_AUTH_OFFICE__CODE, FLAG_FOOD, FLAG_ANIMAL_FEEDS, FLAG_DELETED"),
               QStringLiteral("?, ?, ?, ?, 'Abbeytown', ?, ?, ?, ?, ?, 'F'"), premises, [&](int i) {
                   return QVariantList{QStringLiteral("00000000-0000-4000-9000-%1").arg(i, 12, 10, QLatin1Char('0')),
                                       QStringLiteral("PR-%1").arg(i), QStringLiteral("The %1 Arms").arg(i),
                                       QStringLiteral("%1 High Street").arg(i % 250 + 1), postcode(i), AuthorityCode, OfficeCode,
                                       i % 5 ? QStringLiteral("T") : QStringLiteral("F"), i % 5 ? QStringLiteral("F") : QStringLiteral("T")};
               });
        insert(QStringLiteral("SAMPLE_TEMPLATE"),
               QStringLiteral("UNIQUE_UUID, TEMPLATE_DESCRIPTION, TEMPLATE_GROUP, LOCAL_AUTHORITY__CODE, LOCAL_AUTH_OFFICE__CODE, "
                              "RECORD_TYPE, FLAG_DELETED, SAMPLE_OFFICER__CODE, BUSINESS_POSTCODE"),
               QStringLiteral("?, ?, ?, ?, ?, 'FOOD', 'F', ?, ?"), templates, [&](int i) {
                   return QVariantList{QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')),
                                       QStringLiteral("Template %1: %2").arg(i).arg(i % 2 ? QStringLiteral("chilled ready meal")
                                                                                           : QStringLiteral("raw milk")),
                                       QStringLiteral("Group %1").arg(i % 12), AuthorityCode, OfficeCode,
                                       QStringLiteral("OFF%1").arg(i % 25), postcode(i)};
               });
        tr.commit();
        FbTransaction read(db, FbTransaction::ReadOnly);
        FbStatement mark(read, QStringLiteral("SELECT GEN_ID(GEN_SYNC_ID, 0), (SELECT MIN(UPDATE_ID) FROM SAMPLE) FROM RDB$DATABASE"));
        mark.execute(read);
        mark.next();
        a->startMark = mark.value(0).toLongLong();
        a->firstSample = mark.value(1).toLongLong();
        mark.close();
        FbStatement columns(read, QStringLiteral("SELECT TRIM(rf.RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS rf "
                                                 "JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
                                                 "WHERE rf.RDB$RELATION_NAME = 'SAMPLE' AND f.RDB$COMPUTED_BLR IS NULL "
                                                 "ORDER BY rf.RDB$FIELD_POSITION"));
        columns.execute(read);
        while (columns.next())
            a->sampleColumns << columns.value(0).toString();
        columns.close();
        read.commit();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "seeding failed: %s\n", e.what());
        return false;
    }
    db.close();
    return true;
}

// The figures of one run of N officers (or of the baseline's N connections).
struct Run
{
    QList<double> passMs;
    double cpuMs = 0;
    double seconds = 0;
    int errors = 0;
    QString firstError;
    std::mutex lock;

    void add(const QList<double> &ms, int failed, const QString &error)
    {
        std::lock_guard guard(lock);
        passMs += ms;
        errors += failed;
        if (firstError.isEmpty())
            firstError = error;
    }
    double cpuPerPass() const { return passMs.isEmpty() ? 0 : cpuMs / double(passMs.size()); }
    double rate() const { return seconds > 0 ? double(passMs.size()) / seconds : 0; }
};

// One simulated officer: a channel of its own and the marks of its store.
class Officer
{
public:
    Officer(int index, const QString &url, const SeededAuthority &a) : m_index(index), m_a(a), m_channel(url)
    {
        m_channel.ClientChannel.setTimeoutMs(20000);
        for (const SynchronisedTable &t : synchronisedTables())
            m_marks[t.localTable()] = a.startMark;
    }

    // The schemas (a pass's channel keeps them for its life) and the sample this officer will change.
    void prepare()
    {
        for (const SynchronisedTable &t : synchronisedTables())
            m_channel.RemoteDataAdapter.GetSchema(t.downloadDataset);
        const DataTable mine = m_channel.RemoteDataAdapter.OpenPage(
            QStringLiteral("_dyn_sample"), 1, {},
            {Wire::WhereItem{QStringLiteral("update_id"), Wire::WhereItem::Greater, m_a.firstSample + qint64(m_index) * 53},
             Wire::WhereItem{QStringLiteral("local_auth_office__code"), Wire::WhereItem::Equal, OfficeCode}});
        if (mine.rowCount() != 1)
            throw VarnexError(QStringLiteral("no sample to change for officer %1").arg(m_index));
        for (const QString &c : m_a.sampleColumns)
            if (c != QLatin1String("UPDATE_ID") && mine.indexOf(c) >= 0)
                m_changed.insert(c, mine.value(0, c));
    }

    void pass(Upload upload)
    {
        SyncService sync(m_channel.ClientChannel);
        if (!sync.IsAlive())
            throw VarnexError(QStringLiteral("the server is not alive"));
        for (const SynchronisedTable &t : synchronisedTables()) {
            const bool samples = t.localTable() == QLatin1String("SAMPLE");
            if (t.toServer && !t.uploadDataset.isEmpty()) {
                // The count of new rows: a changed row keeps its id.
                qint64 start = 0, end = 0;
                sync.GetSyncIdRange(samples && upload == Upload::New ? 1 : 0, start, end);
                if (samples && upload != Upload::None)
                    uploadSample(upload == Upload::New ? QVariant(start) : QVariant());
            }
            if (t.fromServer)
                download(t);
        }
        ++m_passes;
    }

private:
    // The changed sample, or with newId a new one copied from it.
    void uploadSample(const QVariant &newId)
    {
        Wire::RowChange change;
        change.kind = Wire::RowChange::Insert; // the server upserts by ID
        change.values = m_changed;
        change.values.insert(QStringLiteral("SAMPLE_COMMENTS"),
                             QStringLiteral("Changed by officer %1 in pass %2").arg(m_index).arg(m_passes));
        change.values.insert(QStringLiteral("IS_SYNCING"), QStringLiteral("T"));
        if (newId.isValid()) {
            change.values.insert(QStringLiteral("ID"), newId);
            makeNew([&](const QString &c, const QVariant &v) { change.values.insert(c, v); }, m_index, m_passes);
        }
        change.key.insert(QStringLiteral("ID"), change.values.value(QStringLiteral("ID")));
        m_channel.RemoteDataAdapter.ApplyChanges(QStringLiteral("sample_update"), {change});
    }

    void download(const SynchronisedTable &t)
    {
        const Wire::DatasetSchema schema = m_channel.RemoteDataAdapter.GetSchema(t.downloadDataset);
        qint64 &mark = m_marks[t.localTable()];
        for (int page = 0; page < MaxPagesATable; ++page) {
            QList<Wire::DatasetParam> params;
            QList<Wire::WhereItem> where;
            if (t.selectedByWhere()) {
                where << Wire::WhereItem{QStringLiteral("update_id"), Wire::WhereItem::Greater, mark};
                for (const FieldDef &f : schema.fields)
                    if (f.name.compare(QLatin1String("local_auth_office__code"), Qt::CaseInsensitive) == 0)
                        where << Wire::WhereItem{QStringLiteral("local_auth_office__code"), Wire::WhereItem::Equal, OfficeCode};
            } else {
                const QHash<QString, QString> values{{QStringLiteral("tablename"), t.downloadDataset.toLower()},
                                                     {QStringLiteral("updatetablename"), t.uploadDataset.toLower()},
                                                     {QStringLiteral("lastupdateid"), QString::number(mark)},
                                                     {QStringLiteral("localauthoritycode"), AuthorityCode},
                                                     {QStringLiteral("localauthofficecode"), OfficeCode}};
                for (const QString &name : schema.paramNames)
                    if (values.contains(name.toLower()))
                        params << Wire::DatasetParam{name, values.value(name.toLower())};
            }
            const DataTable rows = m_channel.RemoteDataAdapter.OpenPage(t.downloadDataset, PageSize, params, where);
            if (rows.rowCount() > 0)
                mark = rows.value(rows.rowCount() - 1, QStringLiteral("UPDATE_ID")).toLongLong();
            if (rows.rowCount() < PageSize)
                break;
        }
    }

    int m_index;
    const SeededAuthority &m_a;
    TSyncWorkerHelperDM m_channel;
    std::map<QString, qint64> m_marks;
    QVariantMap m_changed;
    int m_passes = 0;
};

// The statements the server runs for a pass, on the bare store.
struct BareStatements
{
    QStringList pageSql;  // one a synchronised table, in the pass's order (empty for none)
    QString upsertSql;    // the changed sample's upload, its read-back and its row
    QString rowSql;
    QString pickSql;
    QStringList upsertColumns;
};

// The server's select list of a table: every column by name, decimals as their exact text.
QString selectList(const QSqlDatabase &db, const QString &table, QHash<QString, FieldDef> *fields = nullptr)
{
    QSqlQuery q(db);
    q.exec(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(SqlUtil::quoteIdentifier(table)));
    const QSqlRecord rec = q.record();
    QStringList columns;
    for (int i = 0; i < rec.count(); ++i) {
        FieldDef f = DataTable::fieldFromSql(rec.field(i), QSqlDriver::Interbase);
        f.name = f.name.toUpper();
        columns << (f.type == FieldType::Decimal ? SqlUtil::decimalAsText(f.name) : SqlUtil::quoteIdentifier(f.name));
        if (fields)
            fields->insert(f.name, f);
    }
    return QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QLatin1Char(',')), SqlUtil::quoteIdentifier(table));
}

BareStatements bareStatements(const QString &path, const SeededAuthority &a)
{
    BareStatements s;
    QSqlDatabase db = openLocalDatabase(path, QStringLiteral("bare-schema"));
    for (const SynchronisedTable &t : synchronisedTables()) {
        if (!t.fromServer) {
            s.pageSql << QString();
            continue;
        }
        QHash<QString, FieldDef> fields;
        const QString select = selectList(db, t.localTable(), &fields);
        // As the server writes the conditions: the mark first, then the scope.
        QString where = t.selectedByWhere() ? QStringLiteral(" WHERE \"UPDATE_ID\" > ?")
                                            : QStringLiteral(" WHERE \"UPDATE_ID\" > CAST(? AS BIGINT)");
        if (t.selectedByWhere() && fields.contains(QStringLiteral("LOCAL_AUTH_OFFICE__CODE")))
            where += QStringLiteral(" AND \"LOCAL_AUTH_OFFICE__CODE\" = ?");
        if (!t.selectedByWhere() && fields.contains(QStringLiteral("LOCAL_AUTHORITY__CODE")))
            where += QStringLiteral(" AND \"LOCAL_AUTHORITY__CODE\" = ?");
        s.pageSql << select + where + QStringLiteral(" ORDER BY \"UPDATE_ID\" ROWS CAST(? AS INTEGER)");
    }
    QHash<QString, FieldDef> fields;
    const QString sample = selectList(db, QStringLiteral("SAMPLE"), &fields);
    s.rowSql = sample + QStringLiteral(" WHERE \"ID\" = ?");
    QStringList names, marks, picked;
    for (const QString &c : a.sampleColumns) {
        if (c == QLatin1String("UPDATE_ID"))
            continue;
        const FieldDef f = fields.value(c);
        names << SqlUtil::quoteIdentifier(c);
        marks << (f.type == FieldType::Decimal ? SqlUtil::decimalParameter(f.scale) : QStringLiteral("?"));
        picked << (f.type == FieldType::Decimal ? SqlUtil::decimalAsText(c) : SqlUtil::quoteIdentifier(c));
        s.upsertColumns << c;
    }
    s.upsertSql = QStringLiteral("UPDATE OR INSERT INTO \"SAMPLE\" (%1) VALUES (%2) MATCHING (\"ID\")").arg(names.join(','), marks.join(','));
    s.pickSql = QStringLiteral("SELECT FIRST 1 %1 FROM \"SAMPLE\" WHERE \"UPDATE_ID\" > ? AND \"LOCAL_AUTH_OFFICE__CODE\" = ? "
                               "ORDER BY \"UPDATE_ID\"").arg(picked.join(','));
    db = QSqlDatabase();
    closeDatabaseConnection(QStringLiteral("bare-schema"));
    return s;
}

// One connection to the bare store running a pass's statements, each call's in a transaction of
// its own, the statements kept prepared as the server keeps them.
class BareOfficer
{
public:
    BareOfficer(int index, const QString &path, const BareStatements &s, qint64 startMark, qint64 firstSample)
        : m_index(index), m_s(s), m_firstSample(firstSample)
    {
        m_name = QStringLiteral("bare-%1").arg(index);
        QString error;
        m_db = openLocalDatabase(path, m_name, &error);
        if (!m_db.isOpen())
            throw VarnexError(QStringLiteral("cannot open the bare store: %1").arg(error));
        m_marks.fill(startMark, s.pageSql.size());
    }
    ~BareOfficer()
    {
        m_kept.clear();
        m_db = QSqlDatabase();
        closeDatabaseConnection(m_name);
    }

    void prepare()
    {
        FbTransaction tr(m_db, FbTransaction::ReadOnly);
        FbStatement &pick = kept(tr, m_s.pickSql);
        pick.bindAll({m_firstSample + qint64(m_index) * 53, OfficeCode});
        pick.execute(tr);
        if (!pick.next())
            throw VarnexError(QStringLiteral("no sample to change"));
        for (int c = 0; c < pick.columnCount(); ++c)
            m_changed << pick.value(c);
        pick.close();
        tr.commit();
    }

    void pass(Upload upload)
    {
        scalar(FbTransaction::Snapshot, QStringLiteral("SELECT 1 FROM RDB$DATABASE"), {});
        const std::vector<SynchronisedTable> &tables = synchronisedTables();
        for (size_t i = 0; i < tables.size(); ++i) {
            const SynchronisedTable &t = tables.at(i);
            const bool samples = t.localTable() == QLatin1String("SAMPLE");
            if (t.toServer && !t.uploadDataset.isEmpty()) {
                // A claim of no ids reads the sequence in a snapshot; a claim of n takes n + 1
                // values in a transaction that commits them.
                const QString claim = QStringLiteral("SELECT GEN_ID(GEN_SYNC_ID, CAST(? AS BIGINT)) FROM RDB$DATABASE");
                if (samples && upload == Upload::New)
                    uploadSample(scalar(FbTransaction::ReadWrite, claim, {2}).toLongLong() - 1);
                else
                    scalar(FbTransaction::Snapshot, claim, {0});
                if (samples && upload == Upload::Changed)
                    uploadSample(QVariant());
            }
            if (!m_s.pageSql.at(qsizetype(i)).isEmpty())
                download(qsizetype(i));
        }
        ++m_passes;
    }

private:
    FbStatement &kept(FbTransaction &tr, const QString &sql)
    {
        auto &statement = m_kept[sql];
        if (!statement)
            statement = std::make_unique<FbStatement>(tr, sql);
        return *statement;
    }

    QVariant scalar(FbTransaction::Access access, const QString &sql, const QVariantList &values)
    {
        FbTransaction tr(m_db, access);
        FbStatement &s = kept(tr, sql);
        s.bindAll(values);
        s.execute(tr);
        const QVariant value = s.next() ? s.value(0) : QVariant();
        s.close();
        tr.commit();
        return value;
    }

    // As Officer::uploadSample.
    void uploadSample(const QVariant &newId)
    {
        QVariantList values = m_changed;
        const auto set = [&](const QString &column, const QVariant &value) { values[m_s.upsertColumns.indexOf(column)] = value; };
        set(QStringLiteral("SAMPLE_COMMENTS"), QStringLiteral("Changed by officer %1 in pass %2").arg(m_index).arg(m_passes));
        set(QStringLiteral("IS_SYNCING"), QStringLiteral("T"));
        if (newId.isValid()) {
            set(QStringLiteral("ID"), newId);
            makeNew(set, m_index, m_passes);
        }
        const QVariant id = values.at(m_s.upsertColumns.indexOf(QStringLiteral("ID")));
        FbTransaction tr(m_db, FbTransaction::ReadWrite);
        FbStatement &upsert = kept(tr, m_s.upsertSql);
        upsert.bindAll(values);
        upsert.execute(tr);
        FbStatement &next = kept(tr, QStringLiteral("SELECT GEN_ID(GEN_SYNC_ID, 1) FROM RDB$DATABASE"));
        next.execute(tr);
        next.next();
        const QVariant stamp = next.value(0);
        next.close();
        FbStatement &stampRow = kept(tr, QStringLiteral("UPDATE \"SAMPLE\" SET \"UPDATE_ID\" = ?, \"IS_SYNCING\" = 'T' WHERE \"ID\" = ?"));
        stampRow.bindAll({stamp, id});
        stampRow.execute(tr);
        FbStatement &answer = kept(tr, m_s.rowSql);
        answer.bindAll({id});
        answer.execute(tr);
        readAll(answer);
        tr.commit();
    }

    // Reads every value of every row, as the server reads a page; the number of rows and the
    // last row's UPDATE_ID (-1 for none).
    static int readAll(FbStatement &s, qint64 *lastMark = nullptr, int markColumn = -1)
    {
        int rows = 0;
        while (s.next()) {
            for (int c = 0; c < s.columnCount(); ++c)
                (void)s.value(c);
            if (lastMark && markColumn >= 0)
                *lastMark = s.value(markColumn).toLongLong();
            ++rows;
        }
        s.close();
        return rows;
    }

    void download(qsizetype table)
    {
        const QString &sql = m_s.pageSql.at(table);
        const bool scoped = sql.contains(QLatin1String("_CODE\" = ?"));
        const bool office = sql.contains(QLatin1String("LOCAL_AUTH_OFFICE__CODE\" = ?"));
        for (int page = 0; page < MaxPagesATable; ++page) {
            FbTransaction tr(m_db, FbTransaction::Snapshot);
            FbStatement &s = kept(tr, sql);
            if (qsizetype(m_markColumn.size()) <= table)
                m_markColumn.resize(table + 1, -1);
            if (m_markColumn[table] < 0)
                for (int c = 0; c < s.columnCount(); ++c)
                    if (s.columnName(c).compare(QLatin1String("UPDATE_ID"), Qt::CaseInsensitive) == 0)
                        m_markColumn[table] = c;
            QVariantList values{m_marks.at(table)};
            if (scoped)
                values << (office ? OfficeCode : AuthorityCode);
            values << PageSize;
            s.bindAll(values);
            s.execute(tr);
            const int rows = readAll(s, &m_marks[table], m_markColumn[table]);
            tr.commit();
            if (rows < PageSize)
                break;
        }
    }

    int m_index;
    const BareStatements &m_s;
    qint64 m_firstSample;
    QString m_name;
    QSqlDatabase m_db;
    std::map<QString, std::unique_ptr<FbStatement>> m_kept;
    QList<qint64> m_marks;
    std::vector<int> m_markColumn;
    QVariantList m_changed;
    int m_passes = 0;
};

// n officers, each made, prepared and warmed up on its own thread by make(i), then from one start
// for `seconds` each starting a pass every PassInterval (at once when it is behind, but never two
// to catch up), their starts spread over the first interval. The processor time is that of the
// process `pid` over the passes.
template<typename Make>
void runPaced(int n, int seconds, const QString &pid, Make make, Run *run)
{
    std::latch prepared(n), go(1);
    Clock::time_point start;
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i) {
        threads.emplace_back([&, i] {
            QString error;
            int failed = 0;
            QList<double> ms;
            {
                decltype(make(i)) officer;
                try {
                    officer = make(i);
                } catch (const std::exception &e) {
                    error = QString::fromUtf8(e.what());
                    ++failed;
                }
                prepared.count_down();
                go.wait();
                const Clock::time_point end = start + std::chrono::seconds(seconds);
                Clock::time_point next = start + PassInterval * i / n;
                for (int p = 0; failed == 0 && next < end && p < seconds * 2; ++p) {
                    std::this_thread::sleep_until(next);
                    const Clock::time_point t = Clock::now();
                    try {
                        officer->pass(uploadOfPass(i, p));
                    } catch (const std::exception &e) {
                        error = QString::fromUtf8(e.what());
                        ++failed;
                    }
                    ms << std::chrono::duration<double, std::milli>(Clock::now() - t).count();
                    next = std::max(next + PassInterval, Clock::now());
                }
            }
            run->add(ms, failed, error);
        });
    }
    prepared.wait(); // bounded: every call of the preparation has its time-out
    start = Clock::now();
    const double cpuBefore = cpuMs(pid);
    QElapsedTimer t;
    t.start();
    go.count_down();
    for (std::thread &th : threads)
        th.join();
    run->seconds = t.nsecsElapsed() / 1e9;
    run->cpuMs = cpuMs(pid) - cpuBefore;
}

// N officers against the server.
void runOfficers(const QString &url, qint64 serverPid, const SeededAuthority &a, int n, int seconds, Run *run)
{
    const auto make = [&](int i) {
        auto officer = std::make_unique<Officer>(i, url, a);
        officer->prepare();
        officer->pass(Upload::None); // warms the server's statements for its connection
        return officer;
    };
    runPaced(n, seconds, QString::number(serverPid), make, run);
}

// The baseline: the same passes at the same pace, n connections to the bare store, its processor
// time this process's.
void runBare(const QString &path, const SeededAuthority &a, int n, int seconds, Run *run)
{
    const BareStatements statements = bareStatements(path, a);
    qint64 startMark = 0;
    {
        QSqlDatabase db = openLocalDatabase(path, QStringLiteral("bare-mark"));
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT GEN_ID(GEN_SYNC_ID, 0) FROM RDB$DATABASE"));
        startMark = q.next() ? q.value(0).toLongLong() : 0;
        q.finish();
    }
    closeDatabaseConnection(QStringLiteral("bare-mark"));
    const auto make = [&](int i) {
        auto officer = std::make_unique<BareOfficer>(i, path, statements, startMark, a.firstSample);
        officer->prepare();
        officer->pass(Upload::None); // prepares its statements, as the warm-up pass does on the server
        return officer;
    };
    runPaced(n, seconds, QStringLiteral("self"), make, run);
}

void stopServer(QProcess &server)
{
    server.terminate();
    if (!server.waitForFinished(30000)) {
        server.kill();
        server.waitForFinished(5000);
    }
}

struct Figures
{
    int n = 0;
    QString prefix; // of its names on the last line: "" at the whole authority, "tenth_" at a tenth of it
    Run served, bare;
    double idleCpuMsPerS = 0;
    double ratio() const { return bare.cpuPerPass() > 0 ? served.cpuPerPass() / bare.cpuPerPass() : 0; }
};

// Seconds of passes at each N, on the server and then on the bare store: the whole run stays
// under three minutes.
constexpr int Seconds = 15;

// A server of its own seeded with the authority, measured at each of `officers`; false when it
// did not start or the seeding failed.
bool measureAuthority(int samples, int premises, int templates, const QList<int> &officers, const QString &program,
                      const QString &prefix, std::deque<Figures> *all)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("server"));
    const QString store = data + QStringLiteral("/varnex-server.fdb");
    QProcess server;
    // The server makes its store; the rows go straight into it while it is stopped.
    if (startBenchServer(server, data, {}, program).isEmpty())
        return false;
    stopServer(server);
    std::printf("seeding the server's store with %d samples, %d premises and %d sample templates...\n", samples, premises, templates);
    std::fflush(stdout);
    QElapsedTimer seeding;
    seeding.start();
    SeededAuthority authority;
    const bool seeded = seedStore(store, samples, premises, templates, &authority);
    closeDatabaseConnection(QStringLiteral("seed"));
    if (!seeded)
        return false;
    std::printf("seeded in %.1f s\n\n", seeding.nsecsElapsed() / 1e9);

    for (const int n : officers) {
        Figures &f = all->emplace_back();
        f.n = n;
        f.prefix = prefix;
        std::printf("%d officers, a pass each every %lld ms for %d s...\n", n, qint64(PassInterval.count()), Seconds);
        std::fflush(stdout);
        const QString url = startBenchServer(server, data, {}, program);
        if (url.isEmpty())
            return false;
        // What the server spends doing nothing, beside what the passes cost.
        const QString pid = QString::number(server.processId());
        const double idleBefore = cpuMs(pid);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        f.idleCpuMsPerS = cpuMs(pid) - idleBefore;
        runOfficers(url, server.processId(), authority, n, Seconds, &f.served);
        stopServer(server);
        runBare(store, authority, n, Seconds, &f.bare);
        const Run &s = f.served, &b = f.bare;
        std::printf("  server: %lld passes in %.1f s = %.1f passes/s, pass p50 %.1f ms, p99 %.1f ms, server CPU %.2f ms a pass "
                    "(idle before: %.0f ms a second), %d errors%s%s\n",
                    qint64(s.passMs.size()), s.seconds, s.rate(), percentile(s.passMs, 0.5), percentile(s.passMs, 0.99), s.cpuPerPass(),
                    f.idleCpuMsPerS, s.errors, s.firstError.isEmpty() ? "" : ", the first: ", qPrintable(s.firstError));
        std::printf("  bare store:  %lld passes in %.1f s, pass p50 %.2f ms, p99 %.2f ms, CPU %.2f ms a pass, %d errors%s%s\n",
                    qint64(b.passMs.size()), b.seconds, percentile(b.passMs, 0.5), percentile(b.passMs, 0.99), b.cpuPerPass(), b.errors,
                    b.firstError.isEmpty() ? "" : ", the first: ", qPrintable(b.firstError));
        std::printf("  server CPU a pass / bare store: %.2f (aim: at most 3.00, and flat in N and in table size)\n\n", f.ratio());
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString program;
    if (const qsizetype at = args.indexOf(QStringLiteral("--server")); at >= 0) {
        program = args.value(at + 1);
        args.remove(at, std::min<qsizetype>(2, args.size() - at));
    }
    const int samples = args.size() > 0 ? args.at(0).toInt() : 50000;
    const int premises = args.size() > 1 ? args.at(1).toInt() : 20000;
    const int templates = args.size() > 2 ? args.at(2).toInt() : 15000;
    if (samples < 20000 || premises < 10 || templates < 10 || (!program.isNull() && program.isEmpty())) {
        std::fprintf(stderr, "usage: bench_load [samples >= 20000] [premises >= 10] [templates >= 10] [--server PATH]\n");
        return 2;
    }

    // Flat in table size: N = 10 at a tenth of the authority, then N = 10 and 200 at all of it.
    std::deque<Figures> all;
    if (!measureAuthority(samples / 10, premises / 10, templates / 10, {10}, program, QStringLiteral("tenth_"), &all)
        || !measureAuthority(samples, premises, templates, {10, 200}, program, QString(), &all))
        return 1;
    QString line = QStringLiteral("samples=%1 premises=%2 templates=%3").arg(samples).arg(premises).arg(templates);
    for (const Figures &f : all)
        line += QStringLiteral(" %9passes_per_s_%1=%2 %9pass_p50_ms_%1=%3 %9pass_p99_ms_%1=%4 %9cpu_ms_per_pass_%1=%5 "
                               "%9bare_cpu_ms_per_pass_%1=%6 %9cpu_to_bare_%1=%7 %9errors_%1=%8")
                    .arg(f.n)
                    .arg(f.served.rate(), 0, 'f', 1)
                    .arg(percentile(f.served.passMs, 0.5), 0, 'f', 1)
                    .arg(percentile(f.served.passMs, 0.99), 0, 'f', 1)
                    .arg(f.served.cpuPerPass(), 0, 'f', 2)
                    .arg(f.bare.cpuPerPass(), 0, 'f', 2)
                    .arg(f.ratio(), 0, 'f', 2)
                    .arg(f.served.errors + f.bare.errors)
                    .arg(f.prefix);
    std::printf("%s\n", qPrintable(line));
    return 0;
}
