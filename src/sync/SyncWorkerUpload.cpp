// The upload half of the worker: new local rows get their server ids, then the pending local
// changes go up and the server's acknowledgements are stored.
#include "sync/SyncWorker_DM.h"
#include "sync/SyncWorkerShared.h"
#include "sync/SyncTable_Unt.h"

#include "data/DataTable.h"
#include "remote/RemoteError.h"
#include "remote/SyncService.h"
#include "remote/SyncWorkerHelper_DM.h"

#include <QScopeGuard>

#include <algorithm>

using namespace SyncWorkerSql;

namespace {

// Pending rows read at once for an upload, however many go in one request.
constexpr int UploadReadAhead = 100;

// Requests failing in a row with one cause that is not about the rows they carried, after which
// an upload stops: the link or the server is in trouble, and every further row would fail the
// same way (a server with a full disk refuses thousands of rows, one by one).
constexpr int SameCauseLimit = 3;

// The cause a failed upload request shares with the requests after it: the server out of reach
// (whatever the transport's words), or the server failing in itself. Empty for a refusal of
// what the request carried, which says nothing about the next rows.
QString sharedCauseOf(const std::exception &e)
{
    if (dynamic_cast<const TransportError *>(&e))
        return QStringLiteral("transport");
    if (const auto *server = dynamic_cast<const ServerError *>(&e); server && server->isServerFailure())
        return QStringLiteral("server: ") + server->cause();
    return {};
}

// How the officer knows a row of a table whose rows go up one by one: the first of the columns
// that holds a value, else the row's id. A sample by the number the officer gave it, else by its
// national code.
struct RowNaming
{
    const char *table;
    const char *one;
    const char *many;
    const char *columns[2];
};
constexpr RowNaming RowNamings[] = {
    {"SAMPLE", "sample", "samples", {"LA_SAMPLENO", "CODE"}},
    {"SYS_COMPANY", "row of the authority settings", "rows of the authority settings", {"LOCAL_AUTHORITY__CODE", nullptr}},
};
constexpr RowNaming AnyRow = {"", "row", "rows", {"CODE", nullptr}};

const RowNaming &rowNamingOf(const QString &table)
{
    for (const RowNaming &n : RowNamings)
        if (table.compare(QLatin1String(n.table), Qt::CaseInsensitive) == 0)
            return n;
    return AnyRow;
}

QString rowName(const RowNaming &naming, const DataTable &rows, int row)
{
    for (const char *column : naming.columns) {
        if (!column)
            continue;
        const int c = rows.indexOf(QLatin1String(column));
        if (c >= 0) {
            const QString value = rows.value(row, c).toString().trimmed();
            if (!value.isEmpty())
                return value;
        }
    }
    return QStringLiteral("id %1").arg(rows.value(row, rows.indexOf(QStringLiteral("ID"))).toLongLong());
}

// The rows of one upload that failed, by cause in the order the causes came, told once per cause
// when the upload ends: a server refusing hundreds of rows for one reason is one line, naming the
// first rows. The server's reference of each row goes to the log as the row fails.
class FailedRows
{
public:
    // At most this many rows are named in a line; the rest are counted.
    static constexpr int Named = 10;

    // `shared`: the cause the row shares with the requests after it (see sharedCauseOf).
    void add(const QString &cause, const QString &shared, const QString &row, bool referenced)
    {
        auto it = std::find_if(m_causes.begin(), m_causes.end(), [&](const Cause &c) { return c.words == cause; });
        if (it == m_causes.end())
            it = m_causes.insert(m_causes.end(), Cause{cause, shared, {}, false});
        it->rows << row;
        it->referenced = it->referenced || referenced;
    }
    // Forgets the rows that failed with the shared cause: the upload stopped on it and says so.
    void forget(const QString &shared)
    {
        m_causes.removeIf([&](const Cause &c) { return c.shared == shared; });
    }
    QStringList takeLines(const RowNaming &naming)
    {
        QStringList lines;
        for (const Cause &c : std::as_const(m_causes)) {
            const qsizetype count = c.rows.size();
            QString rows = c.rows.mid(0, Named).join(QStringLiteral(", "));
            if (count > Named)
                rows += QStringLiteral(" and %1 more").arg(count - Named);
            QString line = QStringLiteral("%1 (%2 %3: %4").arg(c.words).arg(count).arg(
                QLatin1String(count == 1 ? naming.one : naming.many), rows);
            if (c.referenced)
                line += count == 1 ? QStringLiteral("; the server's reference is in the synchronisation log")
                                   : QStringLiteral("; the server's references are in the synchronisation log");
            lines << line + QLatin1Char(')');
        }
        m_causes.clear();
        return lines;
    }

private:
    struct Cause
    {
        QString words;
        QString shared;
        QStringList rows;
        bool referenced;
    };
    QList<Cause> m_causes;
};

} // namespace

qint64 TSyncWorkerDm::countRowsNeedingIds()
{
    // New local rows carry a non-positive id; they need a server id before they travel.
    return scalarOrThrow(connection(), QStringLiteral("Counting the local changes"),
                         QStringLiteral("SELECT COUNT(*) FROM %1 WHERE \"UPDATE_ID\" < 0 AND \"ID\" <= 0").arg(quotedTable()))
        .toLongLong();
}

void TSyncWorkerDm::assignServerIds(qint64 startId, qint64 endId)
{
    const QString table = quotedTable();
    QSqlDatabase db = connection();
    // Committed before anything is sent: a row that has travelled once always travels again
    // under the same id, so the server's upsert can never make a second copy of it.
    SqlUtil::inTransaction(db, [&](QSqlDatabase &) {
        QSqlQuery pick = prepareOrThrow(db, QStringLiteral("SELECT FIRST 200 \"ID\" FROM %1 WHERE \"UPDATE_ID\" < 0 "
                                                           "AND \"ID\" <= 0 ORDER BY \"ID\" DESC").arg(table));
        // IS_SYNCING = 'T' makes the trigger keep the negative UPDATE_ID: the row stays pending.
        QSqlQuery renumber = prepareOrThrow(db, QStringLiteral("UPDATE %1 SET \"ID\" = ?, \"IS_SYNCING\" = 'T' "
                                                               "WHERE \"ID\" = ? AND \"UPDATE_ID\" < 0").arg(table));
        while (startId < endId) {
            execOrThrow(pick, QStringLiteral("Reading the new local rows"));
            QList<qint64> ids;
            while (pick.next())
                ids << pick.value(0).toLongLong();
            pick.finish();
            if (ids.isEmpty())
                break;
            for (qint64 oldId : std::as_const(ids)) {
                if (startId >= endId)
                    break;
                renumber.bindValue(0, startId);
                renumber.bindValue(1, oldId);
                execOrThrow(renumber, QStringLiteral("Giving a local row its server id"));
                ++startId;
            }
        }
    });
}

DataTable TSyncWorkerDm::send(const QList<Wire::RowChange> &changes, const QList<qint64> &ids)
{
    DataTable answer = m_ctx.channel->RemoteDataAdapter.ApplyChanges(UpdateTableName(), changes);
    if (m_ctx.afterUploadReply)
        m_ctx.afterUploadReply(LocalTableName());
    const int updateIdColumn = answer.indexOf(QStringLiteral("UPDATE_ID"));
    const int idColumn = answer.indexOf(QStringLiteral("ID"));
    if (updateIdColumn < 0 || idColumn < 0)
        throw ProtocolError(QStringLiteral("The server's answer to the upload of %1 lacks ID or UPDATE_ID").arg(LocalTableName()));
    for (int i = 0; i < ids.size(); ++i) {
        const QVariant stamp = answer.value(i, updateIdColumn);
        if (!stamp.isValid() || stamp.toLongLong() <= 0 || answer.value(i, idColumn).toLongLong() != ids.at(i))
            throw ProtocolError(QStringLiteral("The server did not acknowledge the row %1 of %2").arg(ids.at(i)).arg(LocalTableName()));
    }
    return answer;
}

// The acknowledgements of one upload. Each answer's stamps are committed in a transaction of their
// own, as before the next answer's; the commit, which waits for the disk, runs on a helper thread
// while the next request is on its way, and the store is not touched again until it is through.
// A row whose acknowledgement is lost (a crash before that commit) stays pending under its server
// id and goes up again next time, which the server's upsert by id takes as the same row.
struct TSyncWorkerDm::Acknowledgements
{
    Acknowledgements(const QSqlDatabase &db, const QString &table) : m_db(db), m_table(table) {}
    ~Acknowledgements()
    {
        // A failure that left the upload waits for the commit in hand: its transaction must
        // outlive it.
        if (m_committing.valid())
            m_committing.wait();
    }

    // Waits for the commit under way; throws what it failed with.
    void finish()
    {
        if (m_committing.valid())
            m_committing.get();
        m_transaction.reset();
    }

    void store(const DataTable &answer, const QList<qint64> &ids, const QList<qint64> &sentUpdateIds)
    {
        finish();
        const int updateIdColumn = answer.indexOf(QStringLiteral("UPDATE_ID"));
        try {
            m_transaction = std::make_unique<FbTransaction>(m_db, FbTransaction::ReadWrite);
            // Only a row still holding the values that were sent takes the acknowledgement; a row
            // changed meanwhile has a new negative UPDATE_ID and goes up again next time.
            if (!m_ack)
                m_ack = std::make_unique<FbStatement>(*m_transaction,
                                                      QStringLiteral("UPDATE %1 SET \"UPDATE_ID\" = ?, \"IS_SYNCING\" = 'T' "
                                                                     "WHERE \"ID\" = ? AND \"UPDATE_ID\" = ?")
                                                          .arg(m_table));
            for (int i = 0; i < ids.size(); ++i) {
                m_ack->bindAll({answer.value(i, updateIdColumn).toLongLong(), ids.at(i), sentUpdateIds.at(i)});
                m_ack->execute(*m_transaction);
            }
        } catch (const VarnexError &e) {
            m_transaction.reset(); // rolled back
            throw VarnexError(QStringLiteral("Recording the server's acknowledgement: %1").arg(e.message()));
        }
        FbTransaction *committing = m_transaction.get();
        m_committing = std::async(std::launch::async, [committing] {
            try {
                committing->commit();
            } catch (const VarnexError &e) {
                throw VarnexError(QStringLiteral("Recording the server's acknowledgement: %1").arg(e.message()));
            }
        });
    }

private:
    QSqlDatabase m_db;
    QString m_table;
    std::unique_ptr<FbStatement> m_ack; // prepared once for the upload
    std::unique_ptr<FbTransaction> m_transaction;
    std::future<void> m_committing;
};

DataTable TSyncWorkerDm::readPendingRows(const QString &sql, qint64 afterId)
{
    // A read-only transaction of the client library writes nothing when it ends, where the
    // driver's own would wait for the disk.
    try {
        FbTransaction read(connection(), FbTransaction::ReadOnly);
        FbStatement select(read, sql);
        return DataTable::readStatement(read, select, {afterId});
    } catch (const VarnexError &e) {
        throw VarnexError(QStringLiteral("Reading the local changes of %1: %2").arg(LocalTableName(), e.message()));
    }
}

void TSyncWorkerDm::uploadRows(const Wire::DatasetSchema &uploadSchema, bool rowByRow)
{
    const QStringList local = localColumns();
    QStringList columns;
    for (const FieldDef &f : uploadSchema.fields)
        if (local.contains(f.name.toUpper()))
            columns << f.name.toUpper();
    if (!columns.contains(QLatin1String("ID")))
        throw VarnexError(QStringLiteral("The upload dataset %1 has no ID").arg(UpdateTableName()));
    QStringList select;
    for (const FieldDef &f : uploadSchema.fields) {
        if (!columns.contains(f.name.toUpper()))
            continue;
        // Decimals go up as their exact text, which the server takes.
        select << (f.type == FieldType::Decimal ? SqlUtil::decimalAsText(f.name.toUpper()) : SqlUtil::quoteIdentifier(f.name.toUpper()));
    }
    const int chunk = rowByRow ? 1 : qMax(1, m_ctx.uploadChunk);
    // Rows in ascending id, after the last one handled: each pending row is read once per pass,
    // whether its upload succeeded, failed or was overtaken by a local edit. They are read a few
    // requests ahead (a row edited after that goes up as it was read, and again next time).
    const QString sql = QStringLiteral("SELECT FIRST %1 %2 FROM %3 WHERE \"UPDATE_ID\" < 0 AND \"ID\" > ? ORDER BY \"ID\"")
                            .arg(qMax(chunk, UploadReadAhead))
                            .arg(select.join(QLatin1Char(',')), quotedTable());
    Acknowledgements acknowledgements(connection(), quotedTable());
    // The failures of row-by-row requests, told once per cause when the upload ends, however it
    // ends (a failure of the store that ends the pass comes after them). A run of failures in a
    // row with a cause they share ends the upload.
    const RowNaming &naming = rowNamingOf(LocalTableName());
    FailedRows failed;
    const auto tellFailed = [&] {
        for (const QString &line : failed.takeLines(naming))
            SetCurrentException(line);
    };
    const auto tellAtTheEnd = qScopeGuard(tellFailed);
    QString runCause;
    int runLength = 0;
    qint64 lastId = 0;
    DataTable rows;
    int next = 0; // the first row of `rows` not yet sent
    for (;;) {
        if (m_ctx.cancelled())
            break;
        if (next >= rows.rowCount()) {
            acknowledgements.finish(); // the store is this thread's again
            rows = readPendingRows(sql, lastId);
            next = 0;
            if (rows.rowCount() == 0)
                break;
        }
        QList<Wire::RowChange> changes;
        QList<qint64> ids, updateIds;
        const int idColumn = rows.indexOf(QStringLiteral("ID"));
        const int updateIdColumn = rows.indexOf(QStringLiteral("UPDATE_ID"));
        const int first = next;
        for (const int end = qMin(next + chunk, rows.rowCount()); next < end; ++next) {
            Wire::RowChange change;
            change.kind = Wire::RowChange::Insert; // the server upserts by ID
            for (int c = 0; c < rows.fieldCount(); ++c)
                change.values.insert(rows.field(c).name, rows.value(next, c));
            change.values.insert(QStringLiteral("IS_SYNCING"), QStringLiteral("T"));
            change.key.insert(QStringLiteral("ID"), rows.value(next, idColumn));
            changes << change;
            ids << rows.value(next, idColumn).toLongLong();
            updateIds << rows.value(next, updateIdColumn).toLongLong();
        }
        lastId = ids.last();
        const QString routine = rowByRow ? QStringLiteral("UploadAmmendableData") : QStringLiteral("UploadInsertableData");
        LogRoutine(routine, QStringLiteral("%1 records sent").arg(changes.size()));
        DataTable answer;
        try {
            answer = send(changes, ids);
        } catch (const std::exception &e) {
            // A failed batch most likely means the server or the link is in trouble, so the rest
            // waits for the next pass.
            if (!rowByRow) {
                acknowledgements.finish();
                stopUpload(describe(e), 1);
                break;
            }
            // One refused row does not hold back the others. The log keeps the row's own message,
            // with the server's reference; the officer reads its cause once.
            const QString row = rowName(naming, rows, first);
            LogRoutine(routine, QStringLiteral("%1 %2 was not stored: %3").arg(QLatin1String(naming.one), row, describe(e)));
            const auto *server = dynamic_cast<const ServerError *>(&e);
            const QString shared = sharedCauseOf(e);
            failed.add(server ? server->cause() : describe(e), shared, row, server && !server->reference().isEmpty());
            runLength = !shared.isEmpty() && shared == runCause ? runLength + 1 : 1;
            runCause = shared;
            if (!shared.isEmpty() && runLength >= SameCauseLimit) {
                acknowledgements.finish();
                // The stop tells this cause once, with the changes left waiting.
                failed.forget(shared);
                tellFailed();
                stopUpload(describe(e), runLength);
                break;
            }
            continue;
        }
        runCause.clear();
        // The rows are on the server now; a store that cannot take their stamps ends the pass
        // (they stay pending and go up again, under the same ids, next time).
        acknowledgements.store(answer, ids, updateIds);
    }
    acknowledgements.finish();
}

void TSyncWorkerDm::stopUpload(const QString &message, int failures)
{
    const qint64 waiting = scalarOrThrow(connection(), QStringLiteral("Counting the local changes"),
                                         QStringLiteral("SELECT COUNT(*) FROM %1 WHERE \"UPDATE_ID\" < 0").arg(quotedTable()))
                               .toLongLong();
    const QString stopped = failures > 1
        ? QStringLiteral("The upload stopped after %1 failures in a row with this cause").arg(failures)
        : QStringLiteral("The upload stopped");
    SetCurrentException(QStringLiteral("%1. %2; %3 local changes of the table were not sent and wait for the next pass.")
                            .arg(message, stopped)
                            .arg(waiting));
}

void TSyncWorkerDm::SyncUploadToServer()
{
    LogRoutine(QStringLiteral("SyncUploadToServer"), QStringLiteral("Entering Routine"));
    LogRoutine(QStringLiteral("InitUploadSync"), QStringLiteral("Entering Routine"));
    const qint64 required = countRowsNeedingIds();
    LogRoutine(QStringLiteral("InitSyncIds"), QStringLiteral("Entered Routine"));
    qint64 startId = 0, endId = 0;
    SyncService(m_ctx.channel->ClientChannel).GetSyncIdRange(qint32(qMin<qint64>(required, 1000000)), startId, endId);
    LogRoutine(QStringLiteral("InitSyncIds"), QStringLiteral("Exiting Routine"));
    LogRoutine(QStringLiteral("InitUploadSync"), QStringLiteral("Exiting Routine"));
    if (required > 0 && endId > startId)
        assignServerIds(startId, endId);

    const bool hasChanges = !scalarOrThrow(connection(), QStringLiteral("Reading the local changes"),
                                           QStringLiteral("SELECT FIRST 1 1 FROM %1 WHERE \"UPDATE_ID\" < 0 AND \"ID\" > 0")
                                               .arg(quotedTable()))
                                 .isNull();
    if (hasChanges) {
        const Wire::DatasetSchema schema = m_ctx.channel->RemoteDataAdapter.GetSchema(UpdateTableName());
        uploadRows(schema, m_table.uploadRowByRow());
    }
    LogRoutine(QStringLiteral("SyncUploadToServer"), QStringLiteral("Exiting Routine"));
}
