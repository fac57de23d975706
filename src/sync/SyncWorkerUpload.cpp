// The upload half of the worker: new local rows get their server ids, then the pending local
// changes go up and the server's acknowledgements are stored.
#include "sync/SyncWorker_DM.h"
#include "sync/SyncWorkerShared.h"
#include "sync/SyncTable_Unt.h"

#include "data/DataTable.h"
#include "remote/RemoteError.h"
#include "remote/SyncService.h"
#include "remote/SyncWorkerHelper_DM.h"
#include "store/SyncMergeRules.h"

#include <QRegularExpression>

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

// One row's change as it went up: its place in the rows read, whether it carried its base, and
// the columns it sent besides the bookkeeping.
struct SentRow
{
    int row = 0;
    bool based = false;
    QStringList columns;
};

// A value of the store's that did not stand on the server.
struct LostValue
{
    QString column;
    QVariant lost, kept;
};

// What the server's answer about one row asks of the store besides its stamp: the columns whose
// values the server holds otherwise (merged from elsewhere, or kept against the store's), the
// values that lost, and what the officer is told.
struct Reconciled
{
    QStringList columns;
    QList<FieldDef> fields;
    QVariantList values;
    QList<LostValue> lost;
    QStringList told;
    bool based = false;
};

// A base value as the trigger kept it (text, or the bytes of a binary blob) in the field's
// representation. Times and timestamps are kept as the database writes them, "2024-01-02
// 10:11:12.3450": read as ISO text to the millisecond.
QVariant baseValueOf(const FieldDef &field, const QVariant &text, const QVariant &binary)
{
    if (field.type == FieldType::Blob)
        return binary.isNull() ? QVariant() : binary;
    if (!text.isValid() || text.isNull())
        return QVariant();
    QString value = text.toString();
    if (field.type == FieldType::Time || field.type == FieldType::Timestamp) {
        static const QRegularExpression fraction(QStringLiteral("(\\.\\d{3})\\d+$"));
        value.replace(QLatin1Char(' '), QLatin1Char('T')).replace(fraction, QStringLiteral("\\1"));
    }
    QVariant out;
    QString error;
    if (!DataTable::normalise(field, value, &out, &error))
        throw VarnexError(QStringLiteral("The base of a local change does not read: %1").arg(error));
    return out;
}

// A value as a base keeps it in text, which baseValueOf reads back.
QVariant baseText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    default:
        return value.toString();
    }
}

// A value as the officer reads it in a message.
QString shownValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("(empty)");
    if (value.typeId() == QMetaType::QByteArray)
        return QStringLiteral("(%1 bytes)").arg(value.toByteArray().size());
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return value.toString();
}

// The row as the officer knows it: "Sample CODE" for a sample, else the table and the row's code
// or id.
QString rowName(const QString &table, const DataTable &rows, int row)
{
    const int code = rows.indexOf(QStringLiteral("CODE"));
    const QString key = code >= 0 && !rows.value(row, code).toString().isEmpty()
        ? rows.value(row, code).toString()
        : rows.value(row, rows.indexOf(QStringLiteral("ID"))).toString();
    if (table == QLatin1String("SAMPLE"))
        return QStringLiteral("Sample %1").arg(key);
    return QStringLiteral("%1 row %2").arg(table, key);
}

// Whether the row deletes itself in the column (see SyncMergeRules::DeletingValues).
QString deletingColumn(const QString &table, const DataTable &rows, int row)
{
    for (const SyncMergeRules::DeletingValue &d : SyncMergeRules::DeletingValues) {
        if (d.table && table != QLatin1String(d.table))
            continue;
        const int c = rows.indexOf(QLatin1String(d.column));
        if (c >= 0 && SyncMergeRules::isDeletion(table, QLatin1String(d.column), rows.value(row, c)))
            return QLatin1String(d.column);
    }
    return {};
}

// Compares the server's answer about a row with the row as it went up.
Reconciled reconcile(const QString &table, const DataTable &rows, const SentRow &sent, const DataTable &answer, int answerRow,
                     const QHash<QString, FieldDef> &fields)
{
    Reconciled out;
    out.based = sent.based;
    QStringList merged;
    for (int c = 0; c < answer.fieldCount(); ++c) {
        const QString column = answer.field(c).name.toUpper();
        if (column == QLatin1String("ID") || column == QLatin1String("UPDATE_ID") || column == QLatin1String("IS_SYNCING"))
            continue;
        const int local = rows.indexOf(column);
        if (local < 0)
            continue;
        const FieldDef field = fields.value(column, answer.field(c));
        const QVariant kept = answer.value(answerRow, c);
        const QVariant mine = rows.value(sent.row, local);
        if (DataTable::sameValue(field, kept, mine))
            continue;
        out.columns << column;
        out.fields << field;
        out.values << kept;
        if (sent.columns.contains(column))
            out.lost << LostValue{column, mine, kept};
        else if (!SyncMergeRules::isBookkeeping(column))
            merged << column;
    }
    const QString name = rowName(table, rows, sent.row);
    // A change without a base cannot tell the officer's entry from a stale copy: what it loses
    // (the laboratory's columns) is kept, not told.
    if (sent.based) {
        for (const LostValue &l : std::as_const(out.lost)) {
            const QString by = SyncMergeRules::isLaboratoryValue(table, l.column, l.kept) ? QStringLiteral("the laboratory")
                                                                                            : QStringLiteral("another officer");
            out.told << QStringLiteral("%1, %2: your value \"%3\" was not taken; the server keeps \"%4\", entered by %5 "
                                       "since you last synchronised.")
                            .arg(name, l.column, shownValue(l.lost), shownValue(l.kept), by);
        }
    }
    const QString deletedByMe = deletingColumn(table, rows, sent.row);
    if (!deletedByMe.isEmpty() && sent.columns.contains(deletedByMe) && !merged.isEmpty()) {
        out.told << QStringLiteral("%1 had been changed by another officer (%2) before your deletion reached the server; it stays "
                                   "deleted and keeps their change.")
                        .arg(name, merged.join(QStringLiteral(", ")));
    } else if (deletedByMe.isEmpty()) {
        for (int i = 0; i < out.columns.size(); ++i)
            if (SyncMergeRules::isDeletion(table, out.columns.at(i), out.values.at(i))) {
                out.told << QStringLiteral("%1 was deleted by another officer; your change to it is kept in the deleted "
                                           "record.").arg(name);
                break;
            }
    }
    return out;
}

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

DataTable TSyncWorkerDm::send(const QList<Wire::RowChange> &changes, const QList<qint64> &ids,
                              const QList<Wire::DatasetParam> &params)
{
    DataTable answer = m_ctx.channel->RemoteDataAdapter.ApplyChanges(UpdateTableName(), changes, params);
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
    Acknowledgements(const QSqlDatabase &db, const QString &table, const QString &tableName)
        : m_db(db), m_table(table), m_tableName(tableName)
    {
    }
    ~Acknowledgements()
    {
        // A failure that left the upload waits for the commit in hand: its transaction must
        // outlive it.
        if (m_committing.valid())
            m_committing.wait();
    }

    // Waits for the commit under way; throws what it failed with. Once it is through, what the
    // committed rows met is told (into `told`).
    void finish(QStringList *told = nullptr)
    {
        if (m_committing.valid())
            m_committing.get();
        m_transaction.reset();
        if (told)
            *told << m_told;
        m_told.clear();
    }

    void store(const DataTable &answer, const QList<qint64> &ids, const QList<qint64> &sentUpdateIds,
               const QList<Reconciled> &reconciled, const QStringList &codes, QStringList *told)
    {
        finish(told);
        const int updateIdColumn = answer.indexOf(QStringLiteral("UPDATE_ID"));
        try {
            m_transaction = std::make_unique<FbTransaction>(m_db, FbTransaction::ReadWrite);
            // Only a row still holding the values that were sent takes the acknowledgement; a row
            // changed meanwhile has a new negative UPDATE_ID and goes up again next time.
            if (!m_ack)
                m_ack = std::make_unique<FbStatement>(*m_transaction, acknowledging({}));
            for (int i = 0; i < ids.size(); ++i) {
                const QVariantList ack{answer.value(i, updateIdColumn).toLongLong(), ids.at(i), sentUpdateIds.at(i)};
                const Reconciled &r = reconciled.at(i);
                // A row the server holds otherwise takes the server's values with its stamp.
                FbStatement *statement = m_ack.get();
                std::unique_ptr<FbStatement> correcting;
                if (!r.columns.isEmpty()) {
                    QString sets;
                    for (int c = 0; c < r.columns.size(); ++c)
                        sets += SqlUtil::quoteIdentifier(r.columns.at(c)) + QStringLiteral(" = ")
                                + (r.fields.at(c).type == FieldType::Decimal ? SqlUtil::decimalParameter(r.fields.at(c).scale)
                                                                             : QStringLiteral("?"))
                                + QStringLiteral(", ");
                    correcting = std::make_unique<FbStatement>(*m_transaction, acknowledging(sets));
                    correcting->bindAll(r.values + ack);
                    statement = correcting.get();
                } else {
                    statement->bindAll(ack);
                }
                statement->execute(*m_transaction);
                if (statement->rowsAffected() == 0) {
                    // Changed here meanwhile: it goes up again, from what the server holds now.
                    if (r.based)
                        rebase(ids.at(i), answer, i);
                    continue;
                }
                if (r.based)
                    forgetBase(ids.at(i));
                for (const LostValue &l : r.lost)
                    keepLost(ids.at(i), codes.at(i), l);
                m_told << r.told;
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
    // The statement that stores a stamp, after `sets` (assignments each ending ", ") of values
    // that the server holds otherwise.
    QString acknowledging(const QString &sets) const
    {
        return QStringLiteral("UPDATE %1 SET %2\"UPDATE_ID\" = ?, \"IS_SYNCING\" = 'T' "
                              "WHERE \"ID\" = ? AND \"UPDATE_ID\" = ?")
            .arg(m_table, sets);
    }

    // A change that went up and was changed here again before its acknowledgement: its base
    // becomes the row as the server answered it, so that the next upload sends what changed
    // since, and does not meet the store's own first values as another store's.
    void rebase(qint64 id, const DataTable &answer, int row)
    {
        FbStatement stamp(*m_transaction, QStringLiteral("UPDATE SYNC_BASE SET BASE_UPDATE_ID = ? WHERE TABLE_NAME = ? AND ROW_ID = ?"));
        stamp.bindAll({answer.value(row, QStringLiteral("UPDATE_ID")), m_tableName, id});
        stamp.execute(*m_transaction);
        FbStatement columns(*m_transaction, QStringLiteral("SELECT COLUMN_NAME FROM SYNC_BASE_VALUE WHERE TABLE_NAME = ? AND ROW_ID = ?"));
        columns.bindAll({m_tableName, id});
        columns.execute(*m_transaction);
        QStringList names;
        while (columns.next())
            names << columns.value(0).toString();
        columns.close();
        FbStatement value(*m_transaction, QStringLiteral("UPDATE SYNC_BASE_VALUE SET BASE_TEXT = ?, BASE_BINARY = ? "
                                                         "WHERE TABLE_NAME = ? AND ROW_ID = ? AND COLUMN_NAME = ?"));
        const QVariant none(QMetaType::fromType<QString>());
        for (const QString &name : std::as_const(names)) {
            const int c = answer.indexOf(name);
            if (c < 0)
                continue;
            const QVariant held = answer.value(row, c);
            const bool binary = answer.field(c).type == FieldType::Blob;
            value.bindAll({binary || held.isNull() ? none : baseText(held), binary && !held.isNull() ? held : QVariant(QMetaType::fromType<QByteArray>()),
                           m_tableName, id, name});
            value.execute(*m_transaction);
        }
    }

    // The base of an acknowledged change has served.
    void forgetBase(qint64 id)
    {
        for (const char *table : {"SYNC_BASE_VALUE", "SYNC_BASE"}) {
            FbStatement forget(*m_transaction, QStringLiteral("DELETE FROM %1 WHERE TABLE_NAME = ? AND ROW_ID = ?").arg(QLatin1String(table)));
            forget.bindAll({m_tableName, id});
            forget.execute(*m_transaction);
        }
    }
    void keepLost(qint64 id, const QString &code, const LostValue &lost)
    {
        FbStatement keep(*m_transaction, QStringLiteral("INSERT INTO SYNC_CONFLICT (TABLE_NAME, ROW_ID, ROW_CODE, COLUMN_NAME, "
                                                        "LOST_VALUE, KEPT_VALUE) VALUES (?, ?, ?, ?, ?, ?)"));
        const QVariant none(QMetaType::fromType<QString>());
        // Kept whole: text as a base keeps it, binary content as base64.
        const auto kept = [&](const QVariant &value) {
            if (value.isNull())
                return none;
            return value.typeId() == QMetaType::QByteArray ? QVariant(QString::fromLatin1(value.toByteArray().toBase64()))
                                                            : baseText(value);
        };
        keep.bindAll({m_tableName, id, code.isEmpty() ? none : QVariant(code), lost.column, kept(lost.lost), kept(lost.kept)});
        keep.execute(*m_transaction);
    }

    QSqlDatabase m_db;
    QString m_table;
    QString m_tableName; // as SYNC_BASE and SYNC_CONFLICT name it
    QStringList m_told;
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

QHash<qint64, TSyncWorkerDm::RowBase> TSyncWorkerDm::readBases(const QHash<QString, FieldDef> &fields, qint64 firstId,
                                                                qint64 lastId)
{
    DataTable read;
    try {
        FbTransaction transaction(connection(), FbTransaction::ReadOnly);
        read = DataTable::readStatement(transaction,
                                        QStringLiteral("SELECT B.ROW_ID, B.BASE_UPDATE_ID, V.COLUMN_NAME, V.BASE_TEXT, V.BASE_BINARY "
                                                       "FROM SYNC_BASE B LEFT JOIN SYNC_BASE_VALUE V "
                                                       "ON V.TABLE_NAME = B.TABLE_NAME AND V.ROW_ID = B.ROW_ID "
                                                       "WHERE B.TABLE_NAME = ? AND B.ROW_ID BETWEEN ? AND ?"),
                                        {LocalTableName().toUpper(), firstId, lastId});
    } catch (const VarnexError &e) {
        throw VarnexError(QStringLiteral("Reading the bases of the local changes of %1: %2").arg(LocalTableName(), e.message()));
    }
    QHash<qint64, RowBase> bases;
    for (int r = 0; r < read.rowCount(); ++r) {
        RowBase &base = bases[read.value(r, 0).toLongLong()];
        base.updateId = read.value(r, 1).toLongLong();
        const QString column = read.value(r, 2).toString();
        if (const auto field = fields.constFind(column); field != fields.cend())
            base.values.insert(column, baseValueOf(*field, read.value(r, 3), read.value(r, 4)));
    }
    return bases;
}

QString TSyncWorkerDm::storeName()
{
    QSqlQuery q = runOrThrow(connection(), QStringLiteral("Reading the local settings"),
                             QStringLiteral("SELECT FIRST 1 USER_EMAIL_ADDRESS, INSTALLATION_CODE FROM SYS_LOCAL_SETTINGS"));
    if (!q.next())
        return {};
    return QStringLiteral("%1 at installation %2").arg(q.value(0).toString(), q.value(1).toString());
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
    const QString tableName = LocalTableName().toUpper();
    Acknowledgements acknowledgements(connection(), quotedTable(), tableName);
    QHash<QString, FieldDef> fields;
    for (const FieldDef &f : uploadSchema.fields)
        fields.insert(f.name.toUpper(), f);
    const QList<Wire::DatasetParam> params{{QStringLiteral("store"), storeName()}};
    QHash<qint64, RowBase> bases;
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
            acknowledgements.finish(&m_ctx.conflicts); // the store is this thread's again
            rows = readPendingRows(sql, lastId);
            next = 0;
            if (rows.rowCount() == 0)
                break;
            const int id = rows.indexOf(QStringLiteral("ID"));
            bases = readBases(fields, rows.value(0, id).toLongLong(), rows.value(rows.rowCount() - 1, id).toLongLong());
        }
        QList<Wire::RowChange> changes;
        QList<qint64> ids, updateIds;
        QList<SentRow> sent;
        QStringList codes;
        const int idColumn = rows.indexOf(QStringLiteral("ID"));
        const int updateIdColumn = rows.indexOf(QStringLiteral("UPDATE_ID"));
        const int first = next;
        const int codeColumn = rows.indexOf(QStringLiteral("CODE"));
        const int stampColumn = rows.indexOf(QStringLiteral("UPDATE_TIMESTAMP"));
        for (const int end = qMin(next + chunk, rows.rowCount()); next < end; ++next) {
            Wire::RowChange change;
            SentRow row{next, false, {}};
            change.key.insert(QStringLiteral("ID"), rows.value(next, idColumn));
            const auto base = bases.constFind(rows.value(next, idColumn).toLongLong());
            if (base != bases.cend()) {
                // What changed since the base, with the base: the server writes nothing else.
                change.kind = Wire::RowChange::Update;
                row.based = true;
                change.key.insert(QStringLiteral("UPDATE_ID"), base->updateId);
                change.values.insert(QStringLiteral("ID"), rows.value(next, idColumn));
                for (auto it = base->values.cbegin(); it != base->values.cend(); ++it) {
                    const int c = rows.indexOf(it.key());
                    if (c < 0 || DataTable::sameValue(fields.value(it.key()), rows.value(next, c), it.value()))
                        continue; // a column the server does not take, or one changed back
                    change.values.insert(it.key(), rows.value(next, c));
                    change.key.insert(it.key(), it.value());
                    row.columns << it.key();
                }
                // The columns that delete the row as they were: the server tells a deletion made
                // since from one the store had already.
                for (const SyncMergeRules::DeletingValue &d : SyncMergeRules::DeletingValues) {
                    const QString column = QLatin1String(d.column);
                    const int c = rows.indexOf(column);
                    if (c >= 0 && (!d.table || tableName == QLatin1String(d.table)) && !change.key.contains(column))
                        change.key.insert(column, base->values.value(column, rows.value(next, c)));
                }
                if (stampColumn >= 0)
                    change.values.insert(QStringLiteral("UPDATE_TIMESTAMP"), rows.value(next, stampColumn));
            } else {
                // New here, or changed by an earlier release: the whole row, which the server
                // compares with its own.
                change.kind = Wire::RowChange::Insert;
                for (int c = 0; c < rows.fieldCount(); ++c) {
                    change.values.insert(rows.field(c).name, rows.value(next, c));
                    if (!SyncMergeRules::isBookkeeping(rows.field(c).name.toUpper()))
                        row.columns << rows.field(c).name.toUpper();
                }
            }
            change.values.insert(QStringLiteral("IS_SYNCING"), QStringLiteral("T"));
            changes << change;
            sent << row;
            ids << rows.value(next, idColumn).toLongLong();
            updateIds << rows.value(next, updateIdColumn).toLongLong();
            codes << (codeColumn >= 0 ? rows.value(next, codeColumn).toString() : QString());
        }
        lastId = ids.last();
        const QString routine = rowByRow ? QStringLiteral("UploadAmmendableData") : QStringLiteral("UploadInsertableData");
        LogRoutine(routine, QStringLiteral("%1 records sent").arg(changes.size()));
        DataTable answer;
        try {
            answer = send(changes, ids, params);
        } catch (const std::exception &e) {
            // A failed batch most likely means the server or the link is in trouble, so the rest
            // waits for the next pass.
            if (!rowByRow) {
                acknowledgements.finish(&m_ctx.conflicts);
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
                acknowledgements.finish(&m_ctx.conflicts);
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
        QList<Reconciled> reconciled;
        for (int i = 0; i < sent.size(); ++i)
            reconciled << reconcile(tableName, rows, sent.at(i), answer, i, fields);
        for (const Reconciled &r : std::as_const(reconciled))
            for (const QString &line : r.told)
                if (m_ctx.sink)
                    m_ctx.sink->syncLog(SyncEvent::ConflictRecorded, LocalTableName(), line);
        acknowledgements.store(answer, ids, updateIds, reconciled, codes, &m_ctx.conflicts);
    }
    acknowledgements.finish(&m_ctx.conflicts);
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

void TSyncWorkerDm::tellMeetingsElsewhere()
{
    const QString me = storeName();
    if (me.isEmpty())
        return;
    const QString tableName = LocalTableName().toUpper();
    const qint64 lastTold = scalarOrThrow(connection(), QStringLiteral("Reading the conflicts told"),
                                          QStringLiteral("SELECT MAX(SERVER_ID) FROM SYNC_CONFLICT WHERE TABLE_NAME = ?"), {tableName})
                                .toLongLong();
    const DataTable met = m_ctx.channel->RemoteDataAdapter.Open(
        QStringLiteral("SYNC_CONFLICT"), {},
        {Wire::WhereItem{QStringLiteral("TELL_STORE"), Wire::WhereItem::Equal, me},
         Wire::WhereItem{QStringLiteral("TABLE_NAME"), Wire::WhereItem::Equal, tableName},
         Wire::WhereItem{QStringLiteral("ID"), Wire::WhereItem::Greater, lastTold}});
    if (met.rowCount() == 0)
        return;
    QStringList told;
    SqlUtil::inTransaction(connection(), [&](QSqlDatabase &db) {
        for (int r = 0; r < met.rowCount(); ++r) {
            const auto value = [&](const char *column) { return met.value(r, QLatin1String(column)); };
            const QString code = value("ROW_CODE").toString();
            const QString name = tableName == QLatin1String("SAMPLE") ? QStringLiteral("Sample %1").arg(code)
                                                                       : QStringLiteral("%1 row %2").arg(tableName, code);
            const QString other = value("STORE").toString();
            told << (value("MET").toString() == QLatin1String("CHANGE")
                         ? QStringLiteral("%1, which you changed, was deleted by another officer (%2); your change is kept in "
                                          "the deleted record.").arg(name, other)
                         : QStringLiteral("%1, which you deleted, was changed afterwards by another officer (%2); it stays "
                                          "deleted and keeps their change.").arg(name, other));
            SqlUtil::exec(db, QStringLiteral("INSERT INTO SYNC_CONFLICT (TABLE_NAME, ROW_ID, ROW_CODE, COLUMN_NAME, KEPT_VALUE, "
                                             "SERVER_ID) VALUES (?, ?, ?, ?, ?, ?)"),
                          {tableName, value("ROW_ID"), code, value("COLUMN_NAME"), value("KEPT_VALUE"), value("ID")});
        }
    });
    for (const QString &line : std::as_const(told))
        if (m_ctx.sink)
            m_ctx.sink->syncLog(SyncEvent::ConflictRecorded, LocalTableName(), line);
    m_ctx.conflicts << told;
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
    tellMeetingsElsewhere();
    LogRoutine(QStringLiteral("SyncUploadToServer"), QStringLiteral("Exiting Routine"));
}
