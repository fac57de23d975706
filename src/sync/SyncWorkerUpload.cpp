// The upload half of the worker: new local rows get their server ids, then the pending local
// changes go up and the server's acknowledgements are stored.
#include "sync/SyncWorker_DM.h"
#include "sync/SyncWorkerShared.h"
#include "sync/SyncTable_Unt.h"

#include "data/DataTable.h"
#include "remote/RemoteError.h"
#include "remote/SyncService.h"
#include "remote/SyncWorkerHelper_DM.h"

using namespace SyncWorkerSql;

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

void TSyncWorkerDm::acknowledge(const DataTable &answer, const QList<qint64> &ids, const QList<qint64> &sentUpdateIds)
{
    const int updateIdColumn = answer.indexOf(QStringLiteral("UPDATE_ID"));
    QSqlDatabase db = connection();
    const QString table = quotedTable();
    SqlUtil::inTransaction(db, [&](QSqlDatabase &) {
        // Only a row still holding the values that were sent takes the acknowledgement; a row
        // changed meanwhile has a new negative UPDATE_ID and goes up again next time.
        QSqlQuery ack = prepareOrThrow(db, QStringLiteral("UPDATE %1 SET \"UPDATE_ID\" = ?, \"IS_SYNCING\" = 'T' "
                                                          "WHERE \"ID\" = ? AND \"UPDATE_ID\" = ?").arg(table));
        for (int i = 0; i < ids.size(); ++i) {
            ack.bindValue(0, answer.value(i, updateIdColumn).toLongLong());
            ack.bindValue(1, ids.at(i));
            ack.bindValue(2, sentUpdateIds.at(i));
            execOrThrow(ack, QStringLiteral("Recording the server's acknowledgement"));
        }
    });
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
    QSqlDatabase db = connection();
    // Rows in ascending id, after the last one handled: each pending row is read once per pass,
    // whether its upload succeeded, failed or was overtaken by a local edit.
    const QString sql = QStringLiteral("SELECT FIRST %1 %2 FROM %3 WHERE \"UPDATE_ID\" < 0 AND \"ID\" > ? ORDER BY \"ID\"")
                            .arg(chunk)
                            .arg(select.join(QLatin1Char(',')), quotedTable());
    qint64 lastId = 0;
    for (;;) {
        if (m_ctx.cancelled())
            return;
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.setNumericalPrecisionPolicy(QSql::HighPrecision);
        if (!q.prepare(sql))
            throw VarnexError(q.lastError().text());
        q.addBindValue(lastId);
        DataTable rows;
        QString error;
        if (!rows.fillFromQuery(q, &error))
            throw VarnexError(QStringLiteral("Reading the local changes of %1: %2").arg(LocalTableName(), error));
        q.finish();
        if (rows.rowCount() == 0)
            return;
        QList<Wire::RowChange> changes;
        QList<qint64> ids, updateIds;
        const int idColumn = rows.indexOf(QStringLiteral("ID"));
        const int updateIdColumn = rows.indexOf(QStringLiteral("UPDATE_ID"));
        for (int r = 0; r < rows.rowCount(); ++r) {
            Wire::RowChange change;
            change.kind = Wire::RowChange::Insert; // the server upserts by ID
            for (int c = 0; c < rows.fieldCount(); ++c)
                change.values.insert(rows.field(c).name, rows.value(r, c));
            change.values.insert(QStringLiteral("IS_SYNCING"), QStringLiteral("T"));
            change.key.insert(QStringLiteral("ID"), rows.value(r, idColumn));
            changes << change;
            ids << rows.value(r, idColumn).toLongLong();
            updateIds << rows.value(r, updateIdColumn).toLongLong();
        }
        lastId = ids.last();
        LogRoutine(rowByRow ? QStringLiteral("UploadAmmendableData") : QStringLiteral("UploadInsertableData"),
                   QStringLiteral("%1 records sent").arg(changes.size()));
        DataTable answer;
        try {
            answer = send(changes, ids);
        } catch (const std::exception &e) {
            SetCurrentException(describe(e));
            // One refused row does not hold back the others; a failed batch most likely means
            // the server or the link is in trouble, so the rest waits for the next pass.
            if (!rowByRow)
                return;
            continue;
        }
        // The rows are on the server now; a store that cannot take their stamps ends the pass
        // (they stay pending and go up again, under the same ids, next time).
        acknowledge(answer, ids, updateIds);
    }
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
