#include "sync/SyncController_DM.h"

#include "store/FBAnydacConnector_DM.h"
#include "base/Prompter.h"
#include "sync/SyncTable_Unt.h"
#include "store/SynchronisedTables.h"
#include "remote/SyncWorkerHelper_DM.h"
#include "sync/SyncWorker_DM.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QTimer>

namespace {
std::atomic<int> g_controllerCounter{0};
const QString InProgress = QStringLiteral("Sync in progress...");
const QString Sleeping = QStringLiteral("Sync sleeping.");
} // namespace

// Hands the pass's reports to the main thread and waits until they are handled there.
class TSyncControllerDM::PassSink : public ISyncPassSink
{
public:
    explicit PassSink(TSyncControllerDM *controller) : m_controller(controller) {}

    void syncLog(SyncEvent event, const QString &tableName, const QString &detail = {}) override
    {
        run([=, c = m_controller] { emit c->SyncLog(event, tableName, detail); });
    }
    void syncLogDetail(const QString &tableName, const QString &routine, const QString &message) override
    {
        run([=, c = m_controller] { emit c->SyncLogDetail(tableName, routine, message); });
    }
    void tableEvent(int totalCount, int index, const QString &table, SyncEvent status)
    {
        run([=, c = m_controller] { emit c->OnSyncEvent(c, totalCount, index, table, status); });
    }

private:
    template<typename F>
    void run(F f)
    {
        TSyncControllerDM *c = m_controller;
        if (QThread::currentThread() == c->thread()) {
            f();
            return;
        }
        QMetaObject::invokeMethod(
            c, [c, &f] {
                if (!c->m_destroying.load())
                    f();
            },
            Qt::BlockingQueuedConnection);
    }

    TSyncControllerDM *m_controller;
};

TSyncControllerDM::TSyncControllerDM(QObject *parent)
    : QObject(parent), m_channel(std::make_unique<TSyncWorkerHelperDM>())
{
    m_syncTimer = new QTimer(this);
    m_syncTimer->setInterval(DefaultSyncInterval);
    connect(m_syncTimer, &QTimer::timeout, this, &TSyncControllerDM::SyncTimerTimer);
    // A cancel breaks off the pass's call in hand, not only its next step.
    m_channel->ClientChannel.setCancelFlag(&m_cancel);
}

TSyncControllerDM::~TSyncControllerDM()
{
    m_syncTimer->stop();
    if (m_thread) {
        // The pass stops at its next table or page; its waiting reports are released unhandled.
        m_destroying = true;
        m_cancel = true;
        // The pass's own end may be among the events delivered here; SyncPassCompleted leaves the
        // thread to this loop while the controller is going away.
        while (!m_thread->wait(20))
            QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        delete m_thread;
        m_thread = nullptr;
    }
}

bool TSyncControllerDM::Initialize(const QString &AServername, const QString &ADatabase, const QString &AUsername,
                                   const QString &APassword, const QString &AProtocol,
                                   const QString &ALocalAuthorityCode, const QString &ALocalAuthorityOfficeCode,
                                   const QString &AServerAddress)
{
    Q_UNUSED(AServername);
    m_serverName.clear();
    m_database = ADatabase;
    m_userName = AUsername;
    m_password = APassword;
    m_protocol = AProtocol;
    m_localAuthorityCode = ALocalAuthorityCode;
    m_localAuthorityOfficeCode = ALocalAuthorityOfficeCode;
    m_serverAddress = AServerAddress;
    m_connectionDm = std::make_unique<TFBAnydacConnectorDm>(
        QStringLiteral("TSyncControllerDM.%1").arg(g_controllerCounter.fetch_add(1) + 1));
    const bool connected = m_connectionDm->Initialize(m_serverName, m_database, m_userName, m_password, m_protocol);
    // The channel belongs to a running pass until it ends; the next pass points it at the new
    // address on its own thread.
    if (!m_thread)
        m_channel->SetRemoteServerURL(m_serverAddress);
    return connected;
}

QString TSyncControllerDM::ConnectionParams() const
{
    const TFBAnydacConnectorDm *c = m_connectionDm.get();
    return QStringLiteral("DataBase=%1\nUser_Name=%2\nPassword=%3\nServer=%4\nProtocol=%5")
        .arg(c ? c->databaseFile() : m_database, c ? c->userName() : m_userName, c ? c->password() : m_password,
             m_serverName, m_protocol);
}

TSyncRunValues TSyncControllerDM::runValues() const
{
    return TSyncRunValues{ConnectionParams(), m_localAuthorityCode, m_localAuthorityOfficeCode, m_serverAddress};
}

ISyncLoginState &TSyncControllerDM::loginState()
{
    return m_loginState ? *m_loginState : m_defaultLoginState;
}

void TSyncControllerDM::SetSyncActive(bool Value, const QString &idleStatus)
{
    if (Value == m_syncActive)
        return;
    m_syncActive = Value;
    m_syncStatus = Value ? InProgress : (idleStatus.isEmpty() ? Sleeping : idleStatus);
    SyncProgressMessage = m_syncStatus;
    emit OnSyncStatusChange(this);
}

bool TSyncControllerDM::RunSync()
{
    ISyncLoginState &login = loginState();
    if (m_syncActive)
        return false;
    if (!login.ServerConnectionIsAlive()) {
        // Not a pass lost: the next one comes with the timer, once the server answers. An armed
        // timer keeps its time, so that a server coming and going cannot put the pass off.
        if (!m_syncTimer->isActive())
            m_syncTimer->start();
        return false;
    }
    m_syncTimer->stop();
    SetSyncActive(true);

    auto context = std::make_shared<TSyncPassContext>();
    context->channel = m_channel.get();
    context->isFirstSync = login.ISFirstSync();
    context->cancel = &m_cancel;
    context->pageSize = m_pageSize;
    m_cancel = false;
    const TSyncRunValues values = runValues();
    m_thread = QThread::create([this, context, values] {
        PassSink sink(this);
        context->sink = &sink;
        const QStringList failedTables = SyncPassBody(*context, values);
        context->sink = nullptr;
        const QStringList errors = context->errors;
        const QString endedBy = context->endedBy;
        const QStringList conflicts = context->conflicts;
        QMetaObject::invokeMethod(
            this, [this, errors, endedBy, failedTables, conflicts] { SyncPassCompleted(errors, endedBy, failedTables, conflicts); },
            Qt::QueuedConnection);
    });
    m_thread->setObjectName(QStringLiteral("SyncPass"));
    m_thread->start();
    return true;
}

bool TSyncControllerDM::RequestSync()
{
    if (RunSync())
        return true;
    // A running pass shows itself in the status already; an offline server would otherwise leave
    // the request without a trace.
    if (!m_syncActive && !loginState().ServerConnectionIsAlive()) {
        m_syncStatus = NoPassOfflineText();
        SyncProgressMessage = m_syncStatus;
        emit OnSyncStatusChange(this);
        emit SyncLog(SyncEvent::NoPassOffline, QString(), QString());
    }
    return false;
}

void TSyncControllerDM::ServerConnectionChecked()
{
    if (m_syncActive || m_syncStatus != NoPassOfflineText() || !loginState().ServerConnectionIsAlive())
        return;
    m_syncStatus = Sleeping;
    SyncProgressMessage = m_syncStatus;
    emit OnSyncStatusChange(this);
}

QStringList TSyncControllerDM::SyncPassBody(TSyncPassContext &context, const TSyncRunValues &values)
{
    QStringList failedTables;
    auto *sink = static_cast<PassSink *>(context.sink);
    sink->syncLog(SyncEvent::PassStarted, QString());
    const TSyncTableList &tables = SyncTables();
    const int total = int(tables.size());
    for (int i = 0; i < total; ++i) {
        if (context.cancelled())
            break;
        const TSyncTable &entry = tables.at(i);
        sink->tableEvent(total, i, entry.tablename(), SyncEvent::TableStarted);
        context.channel->SetRemoteServerURL(values.VRXServerAddress);
        context.nextTable = i + 1 < total ? &tables.at(i + 1) : nullptr;
        const bool ok = entry.Sync(context, values);
        if (!ok)
            failedTables << localTableNameOf(entry.tablename());
        sink->tableEvent(total, i, entry.tablename(), ok ? SyncEvent::TableFinished : SyncEvent::TableFailed);
        if (context.ended())
            break; // the remaining tables wait for the next pass
    }
    context.finishPass();
    if (context.ended())
        sink->syncLog(SyncEvent::PassFailed, context.endedBy);
    else if (!failedTables.isEmpty())
        sink->syncLog(SyncEvent::PassCompletedWithErrors, QString(), failedTables.join(QStringLiteral(", ")));
    else
        sink->syncLog(SyncEvent::PassCompleted, QString());
    return failedTables;
}

void TSyncControllerDM::SyncPassCompleted(const QStringList &errors, const QString &endedBy,
                                          const QStringList &failedTables, const QStringList &conflicts)
{
    // Delivered by the destructor's wait loop: nothing is re-armed, shown or signalled any more.
    if (m_destroying.load())
        return;
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    m_lastErrors = errors;
    m_lastConflicts = conflicts;
    m_lastPassEndedBy = endedBy;
    loginState().SetISFirstSync(false);
    if (!m_closing)
        m_syncTimer->start();
    // A failed pass shows as such until a later one goes through.
    SetSyncActive(false, !endedBy.isEmpty()      ? PassFailedText(endedBy)
                         : !failedTables.isEmpty() ? PassWithErrorsText(failedTables)
                         : conflicts.isEmpty()     ? Sleeping
                                                   : PassWithConflictsText());
    emit SyncPassFinished(errors);
    // Each once, in words; the log has them too. Nothing is shown once the program is closing.
    if (!conflicts.isEmpty() && !m_batchMode && !m_closing)
        Prompter::current().warning(QStringLiteral("Synchronisation"), ConflictsLead() + QStringLiteral("\n\n")
                                                                          + conflicts.join(QLatin1Char('\n')));
    if (!errors.isEmpty() && !m_batchMode && !m_closing) {
        const QString lead = endedBy.isEmpty()
            ? QStringLiteral("The synchronisation with the server did not complete:")
            : QStringLiteral("The synchronisation stopped at the table %1; the tables after it wait for the next "
                             "pass:").arg(endedBy);
        Prompter::current().error(QStringLiteral("Synchronisation"), lead + QStringLiteral("\n\n") + errors.join(QLatin1Char('\n')));
    }
}

void TSyncControllerDM::SyncTimerTimer()
{
    m_syncTimer->stop();
    // Offline at this tick, RunSync arms the timer again.
    RunSync();
}

bool TSyncControllerDM::runSingle(const SynchronisedTable &table)
{
    // A channel of its own: a pass may be using the controller's on its thread.
    TSyncWorkerHelperDM channel(m_serverAddress);
    TSyncPassContext context;
    context.channel = &channel;
    context.pageSize = m_pageSize;
    context.isFirstSync = loginState().ISFirstSync();
    const bool ok = TSyncTable(table).Sync(context, runValues());
    m_lastErrors = context.errors;
    m_lastConflicts = context.conflicts;
    return ok && context.errors.isEmpty();
}

bool TSyncControllerDM::SyncSamples()
{
    // The samples' entry of the list, upload only.
    SynchronisedTable samples = *findSynchronisedTable(QStringLiteral("SAMPLE"));
    samples.fromServer = false;
    return runSingle(samples);
}
