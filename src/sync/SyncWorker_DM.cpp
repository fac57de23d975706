#include "sync/SyncWorker_DM.h"
#include "sync/SyncWorkerShared.h"
#include "sync/SyncTable_Unt.h"

#include "store/SynchronisedTables.h"
#include "store/LocalDatabase.h"
#include "remote/RemoteError.h"
#include "remote/SyncService.h"
#include "remote/SyncWorkerHelper_DM.h"

#include <future>

using namespace SyncWorkerSql;

namespace {

std::atomic<int> g_workerCounter{0};

} // namespace

TSyncWorkerDm::TSyncWorkerDm(TSyncPassContext &context, const TSyncTable &table, const TSyncRunValues &values)
    : m_ctx(context),
      m_table(table)
{
    LogRoutine(QStringLiteral("DataModuleCreate"), QStringLiteral("Entered Routine"));
    // What the table before left for this one is this table's, used or not.
    m_firstPage = std::move(context.firstPage);
    m_params.insert(QStringLiteral("tablename"), table.tablename().toLower());
    m_params.insert(QStringLiteral("updatetablename"), table.UpdateTablename().toLower());
    m_params.insert(QStringLiteral("localauthoritycode"), values.LocalAuthorityCode);
    m_params.insert(QStringLiteral("localauthofficecode"), values.LocalAuthOfficeCode);
    setConnectionParams(values.ConnectionParams);
    // The connections the table before left open, when they lead to the same store.
    if (!context.keptConnection.isEmpty() && context.keptConnectionText == values.ConnectionParams) {
        m_connectionName = context.keptConnection;
        context.keptConnection.clear();
    } else {
        context.closeKeptConnections();
        m_connectionName = QStringLiteral("TSyncWorkerDm.%1").arg(g_workerCounter.fetch_add(1) + 1);
    }
    m_connectionText = values.ConnectionParams;
    LogRoutine(QStringLiteral("DataModuleCreate"), QStringLiteral("Exiting Routine"));
}

TSyncWorkerDm::~TSyncWorkerDm()
{
    closeConnection();
}

void TSyncPassContext::finishPass()
{
    nextTable = nullptr;
    firstPage.reset();
    closeKeptConnections();
}

void TSyncPassContext::closeKeptConnections()
{
    if (!keptConnection.isEmpty()) {
        closeDatabaseConnection(commitConnectionOf(keptConnection));
        closeDatabaseConnection(keptConnection);
        keptConnection.clear();
    }
}

void TSyncWorkerDm::releaseConnection()
{
    // What a table leaves behind after a failure is not handed on: the next table starts afresh.
    if (m_ctx.nextTable && !m_failed && !m_ctx.ended() && !m_ctx.cancelled() && QSqlDatabase::contains(m_connectionName)) {
        m_download.reset();
        m_ctx.keptConnection = m_connectionName;
        m_ctx.keptConnectionText = m_connectionText;
        m_connectionName.clear();
        return;
    }
    closeConnection();
}

void TSyncWorkerDm::closeConnection()
{
    if (m_connectionName.isEmpty())
        return; // handed on to the next table

    // A download's work ends before its connections: what it did not commit is rolled back.
    m_download.reset();
    closeDatabaseConnection(secondConnectionName());
    // Nothing of a failed unit of work stays half-done: the close rolls it back.
    closeDatabaseConnection(m_connectionName);
}

void TSyncWorkerDm::setConnectionParams(const QString &text)
{
    LogRoutine(QStringLiteral("SetConnectionParams"), QStringLiteral("Entering Routine"));
    m_databasePath.clear();
    m_userName = localDatabaseUser();
    m_password = localDatabasePassword();
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed().toLower();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("database"))
            m_databasePath = value;
        else if (key == QLatin1String("user_name") && !value.isEmpty())
            m_userName = value;
        else if (key == QLatin1String("password") && !value.isEmpty())
            m_password = value;
    }
    LogRoutine(QStringLiteral("SetConnectionParams"), QStringLiteral("Exiting Routine"));
}

QString TSyncWorkerDm::TableName() const
{
    return m_table.tablename();
}

QString TSyncWorkerDm::UpdateTableName() const
{
    return m_table.UpdateTablename();
}

QString TSyncWorkerDm::LocalTableName() const
{
    return localTableNameOf(m_table.tablename());
}

QString TSyncWorkerDm::quotedTable() const
{
    return SqlUtil::quoteIdentifier(LocalTableName().toUpper());
}

void TSyncWorkerDm::LogRoutine(const QString &routine, const QString &message)
{
    if (m_ctx.sink)
        m_ctx.sink->syncLogDetail(TableName(), routine, message);
}

void TSyncWorkerDm::SetCurrentException(const QString &message)
{
    LogRoutine(QStringLiteral("SetCurrentException"), QStringLiteral("Entering Routine"));
    m_failed = true;
    m_ctx.serverAnswered = false; // the next table asks the server again
    m_ctx.errors << QStringLiteral("%1: %2").arg(LocalTableName(), message);
    LogRoutine(QStringLiteral("SetCurrentException"), message);
    if (m_ctx.sink)
        m_ctx.sink->syncLog(SyncEvent::ErrorRecorded, TableName(), message);
    LogRoutine(QStringLiteral("SetCurrentException"), QStringLiteral("Exiting Routine"));
}

void TSyncWorkerDm::EndPass(const QString &message)
{
    SetCurrentException(message);
    m_ctx.endedBy = LocalTableName();
}

QSqlDatabase TSyncWorkerDm::connection()
{
    if (QSqlDatabase::contains(m_connectionName)) {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isOpen())
            return db;
    }
    if (m_databasePath.isEmpty())
        throw VarnexError(QStringLiteral("The synchronisation was given no local database"));
    QString error;
    QSqlDatabase db = openLocalDatabaseAs(m_databasePath, m_connectionName, m_userName, m_password, &error);
    if (!db.isOpen())
        throw VarnexError(QStringLiteral("Cannot open the local database %1: %2").arg(m_databasePath, error));
    return db;
}

QStringList TSyncWorkerDm::localColumns()
{
    if (m_localColumns.isEmpty()) {
        const QString table = LocalTableName().toUpper();
        if (!findSynchronisedTable(table))
            throw VarnexError(QStringLiteral("\"%1\" is not a synchronised table").arg(LocalTableName()));
        // Stored columns only: computed ones can be neither written nor sent.
        QSqlQuery q = prepareOrThrow(connection(), QStringLiteral(
            "SELECT TRIM(rf.RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS rf "
            "JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
            "WHERE rf.RDB$RELATION_NAME = ? AND f.RDB$COMPUTED_BLR IS NULL ORDER BY rf.RDB$FIELD_POSITION"));
        q.addBindValue(table);
        execOrThrow(q, QStringLiteral("Reading the columns of %1").arg(table));
        while (q.next())
            m_localColumns << q.value(0).toString().toUpper();
        q.finish();
        if (!m_localColumns.contains(QLatin1String("ID")) || !m_localColumns.contains(QLatin1String("UPDATE_ID"))
            || !m_localColumns.contains(QLatin1String("IS_SYNCING")))
            throw VarnexError(QStringLiteral("The local table %1 lacks the synchronisation columns").arg(table));
    }
    return m_localColumns;
}

TSyncWorkerDm::AliveAnswer TSyncWorkerDm::askServerAlive(TSyncWorkerHelperDM *channel)
{
    AliveAnswer answer;
    try {
        if (!channel)
            throw VarnexError(QStringLiteral("No server channel"));
        answer.alive = SyncService(channel->ClientChannel).IsAlive();
    } catch (const std::exception &e) {
        answer.failure = describe(e);
    }
    return answer;
}

bool TSyncWorkerDm::ServerIsAlive()
{
    return recordServerAlive(askServerAlive(m_ctx.channel));
}

bool TSyncWorkerDm::recordServerAlive(const AliveAnswer &answer)
{
    LogRoutine(QStringLiteral("ServerIsAlive"), QStringLiteral("Entering Routine"));
    if (!answer.failure.isEmpty()) {
        SetCurrentException(QStringLiteral("The server is not available: %1").arg(answer.failure));
        return false;
    }
    if (!answer.alive)
        SetCurrentException(QStringLiteral("The server is not available"));
    LogRoutine(QStringLiteral("ServerIsAlive"), QStringLiteral("Exiting Routine"));
    return answer.alive;
}

bool TSyncWorkerDm::PerformSyncForTable()
{
    if (m_ctx.sink)
        m_ctx.sink->syncLog(SyncEvent::TableStarted, TableName());
    LogRoutine(QStringLiteral("PerformSyncForTable"), QStringLiteral("Entered Routine"));
    // What fails here beyond the server's own answers is the store (full disk, a broken file) or
    // an upload that cannot even be prepared: it ends the pass.
    try {
        // Asked once a pass while the server keeps answering; a table after one that recorded a
        // failure asks again. The question (and, for a table that downloads, the schema of its
        // rows, which the server's channel keeps) goes out while the store opens.
        const bool asked = !m_ctx.serverAnswered;
        std::future<AliveAnswer> answer;
        if (asked)
            answer = std::async(std::launch::async, [channel = m_ctx.channel, dataset = TableName(), download = m_table.syncFromServer()] {
                AliveAnswer alive = askServerAlive(channel);
                if (alive.alive && download) {
                    try {
                        channel->RemoteDataAdapter.GetSchema(dataset);
                    } catch (const std::exception &) {
                        // the download asks again, and records what fails
                    }
                }
                return alive;
            });
        localColumns(); // the store opens and the table is one of ours
        m_ctx.serverAnswered = m_ctx.serverAnswered || recordServerAlive(answer.get());
        if (m_ctx.serverAnswered) {
            try {
                // The upload goes first, so that the download finds the acknowledged rows already
                // carrying the server's UPDATE_ID and leaves them alone.
                if (m_table.syncToServer() && !m_ctx.isFirstSync && !UpdateTableName().isEmpty())
                    SyncUploadToServer();
                if (m_table.syncFromServer() && !m_ctx.cancelled())
                    SyncDownloadFromServer();
            } catch (const TransportError &) {
                // Gone since a table before found it there: the table waits for the next pass, as
                // it would had it asked (the check records the failure).
                if (asked || ServerIsAlive())
                    throw;
            }
        }
    } catch (const std::exception &e) {
        EndPass(describe(e));
    }
    releaseConnection();
    if (m_ctx.ended()) {
        LogRoutine(QStringLiteral("PerformSyncForTable"), QStringLiteral("The synchronisation stops here"));
        return false;
    }
    if (m_ctx.sink)
        m_ctx.sink->syncLog(m_failed ? SyncEvent::TableFailed : SyncEvent::TableFinished, TableName());
    LogRoutine(QStringLiteral("PerformSyncForTable"), QStringLiteral("Exiting Routine"));
    return !m_failed;
}
