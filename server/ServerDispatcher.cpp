#include "ServerDispatcher.h"

#include "ServerAutoUpdate.h"
#include "ServerFailure.h"
#include "ServerStore.h"
#include "data/PacketCipher.h"
#include "remote/HydraAutoUpdate_Intf.h"
#include "remote/RemoteError.h"
#include "remote/ServiceContracts.h"
#include "remote/TableCodec.h"
#include "remote/VRXLoginInfo.h"
#include "store/DatabaseError.h"
#include "store/FbTransaction.h"
#include "store/SqlUtil.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <chrono>
#include <cstdio>
#include <thread>

using namespace Wire;

namespace {

// Most ids one GetSyncIdRange call may claim; the sequence must not be exhausted by one caller.
constexpr qint64 MaxIdBlock = 1000000;

// Firebird refuses the later of two transactions that change the same row at once (or insert
// the same key) once the earlier one has committed; done again, it sees that row and succeeds.
bool isWriteConflict(const VarnexError &e)
{
    static const QRegularExpression conflict(QStringLiteral("update conflicts with concurrent update|deadlock|lock conflict"
                                                            "|violation of PRIMARY or UNIQUE KEY constraint"),
                                             QRegularExpression::CaseInsensitiveOption);
    return conflict.match(e.message()).hasMatch();
}

// Runs `attempt` (taking the StampTurn of its transaction), done again when its transaction
// collides with a concurrent one, after a pause that grows and varies (so that two colliding calls
// part). From the third attempt on, the turn of `stampedTable` (if any) is taken before the
// transaction starts, so that a snapshot taken after the other stamping transactions of that table
// cannot collide with them again.
template<typename F>
auto retried(ServerStore &store, const QString &stampedTable, F attempt)
{
    constexpr int Attempts = 10;
    constexpr int EarlyTurnFrom = 3;
    for (int attemptNo = 1;; ++attemptNo) {
        {
            StampTurn stampTurn(store); // ends after the commit (or the rollback)
            try {
                if (attemptNo >= EarlyTurnFrom && !stampedTable.isEmpty())
                    stampTurn.take(stampedTable, StampTurn::EarlyWaitMs);
                return attempt(stampTurn);
            } catch (const VarnexError &e) {
                if (attemptNo == Attempts || !isWriteConflict(e))
                    throw;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(QRandomGenerator::global()->bounded(5, 20) * attemptNo));
    }
}

// Runs `work` on this thread's connection in one transaction, done again as retried() does.
// `work` takes the connection and the StampTurn of its transaction.
template<typename F>
auto inTransaction(ServerStore &store, const QString &stampedTable, F work)
{
    return retried(store, stampedTable, [&](StampTurn &stampTurn) {
        return SqlUtil::inTransaction(store.connection(), [&](QSqlDatabase &db) { return work(db, stampTurn); });
    });
}

// The same in a transaction of the client library, whose statements stay prepared for the
// connection: for the changes, which come call after call. `work` also takes the transaction.
template<typename F>
auto inChangeTransaction(ServerStore &store, const QString &stampedTable, F work)
{
    return retried(store, stampedTable, [&](StampTurn &stampTurn) {
        const QSqlDatabase db = store.connection();
        FbTransaction tr(db, FbTransaction::ReadWrite); // rolled back unless committed
        auto result = work(db, tr, stampTurn);
        tr.commit();
        return result;
    });
}

// Runs `work` on this thread's connection in a transaction of the client library (by default a
// read-only snapshot), whose statements stay prepared for the connection. `work` takes the
// connection and the transaction.
template<typename F>
auto inSnapshot(ServerStore &store, F work, FbTransaction::Access access = FbTransaction::Snapshot)
{
    const QSqlDatabase db = store.connection();
    FbTransaction tr(db, access);
    auto result = work(db, tr);
    tr.commit();
    return result;
}

template<typename F>
auto inTransaction(ServerStore &store, F work)
{
    return inTransaction(store, QString(), work);
}

// A failure inside the server: the caller is told its cause in words, the log keeps its own text
// (which names the store's files and statements) under the reference the caller is given.
Reply internalFailure(const QString &service, const QString &operation, const std::exception &e)
{
    const ServerFailure failure = ServerFailure::describe(operation, e);
    std::fprintf(stderr, "%s\n", qPrintable(failure.logLine(service, operation, e)));
    return Reply::error(failure.errorClass, failure.message);
}

} // namespace

ServerDispatcher::ServerDispatcher(ServerStore &store, Faults &faults, const QByteArray &passPhrase)
    : m_store(store), m_faults(faults), m_datasets(store), m_envelope(passPhrase)
{
}

QByteArray ServerDispatcher::errorBody(const QString &errorClass, const QString &message)
{
    return encodeReply(Reply::error(errorClass, message));
}

ServerLaboratory::Run ServerDispatcher::actAsLaboratory(const QString &sampleCode, const QDateTime &now)
{
    return inTransaction(m_store, QStringLiteral("SAMPLE"), [&](const QSqlDatabase &db, StampTurn &stampTurn) {
        return ServerLaboratory::returnResults(db, stampTurn, sampleCode, now);
    });
}

ServerDispatcher::Outcome ServerDispatcher::handle(const QByteArray &body)
{
    if (const int ms = m_faults.stallMs(); ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));

    // The reply travels in the envelope only when the request's envelope opened.
    bool wrapped = false;
    QString service, operation;
    Reply reply;
    LongBytes answer; // the reply's long byte strings
    QByteArray encoded; // the reply, when its handler encoded it
    try {
        QByteArray plain = body;
        if (AesEnvelope::isWrapped(body)) {
            plain = m_envelope.unwrap(body);
            wrapped = true;
        }
        // An attachment's content is taken out of the message, not copied through its tree of
        // values. Only a dataset's changes restore such bytes; any other request is read whole.
        LongBytes held;
        Request request = decodeRequest(plain, &held);
        if (!held.isEmpty() && request.operation != QLatin1String("UpdateData")) {
            held = LongBytes();
            request = decodeRequest(plain);
        }
        service = request.service;
        operation = request.operation;
        if (m_faults.takeFailCall(service, operation))
            return {errorBody(QStringLiteral("InjectedFault"), QStringLiteral("%1.%2 failed on purpose").arg(service, operation)),
                    500};
        CallBytes bytes{held, answer};
        reply = dispatch(request, bytes);
        encoded = bytes.encoded;
    } catch (const RemoteError &e) {
        reply = Reply::error(e.className(), e.message());
    } catch (const DatabaseError &e) {
        reply = internalFailure(service, operation, e);
    } catch (const VarnexError &e) {
        // A refusal worded for the caller.
        reply = Reply::error(QStringLiteral("ServerError"), e.message());
    } catch (const std::exception &e) {
        reply = internalFailure(service, operation, e);
    }
    if (!service.isEmpty() && m_faults.takeDropReply(service, operation))
        return {QByteArray(), 200, true};
    QByteArray out = !encoded.isEmpty() ? encoded : reply.ok ? encodeReply(reply, answer) : encodeReply(reply);
    if (wrapped)
        out = m_envelope.wrap(out);
    // A failure of the server itself is a 500; a request it refuses, a 400.
    const int status = reply.ok ? 200 : reply.errorClass == QLatin1String("ServerFailure") ? 500 : 400;
    return {out, status};
}

const QList<ServerDispatcher::Call> &ServerDispatcher::calls()
{
    static const QList<Call> table = [] {
        using S = ServerDispatcher;
        QList<Call> t = {
            {QStringLiteral("SyncService"), QStringLiteral("GetSyncIdRange"), &S::getSyncIdRange, Contract::Declared},
            {QStringLiteral("SyncService"), QStringLiteral("IsAlive"), &S::isAlive, Contract::Declared},
            {QStringLiteral("LoginService"), QStringLiteral("Login"), &S::login, Contract::Declared},
            {QStringLiteral("LoginService"), QStringLiteral("Logout"), &S::logout, Contract::Declared},
            {QStringLiteral("PostboxV9Service"), QStringLiteral("DecodeFile"), &S::decodePostboxFile, Contract::ServerOwn},
        };
        for (const QString &op : {QStringLiteral("VerifyUpdateStatus"), QStringLiteral("GetUpdatesInfo"), QStringLiteral("GetFileData")})
            t << Call{HYAutoUpdateService_ServiceName, op, &S::autoUpdate, Contract::UpdateClient};
        // The services that serve datasets, each with the dataset operations.
        for (const QString &service : {QStringLiteral("SyncService"), QStringLiteral("PostboxV9Service"), QStringLiteral("VRXMaint"),
                                       QStringLiteral("FileUploadService")}) {
            t << Call{service, QStringLiteral("GetSchema"), &S::getSchema, Contract::Dataset}
              << Call{service, QStringLiteral("GetData"), &S::getData, Contract::Dataset}
              << Call{service, QStringLiteral("UpdateData"), &S::updateData, Contract::Dataset}
              << Call{service, QStringLiteral("ExecuteCommand"), &S::executeCommand, Contract::Dataset};
        }
        return t;
    }();
    return table;
}

void ServerDispatcher::checkCalls(const QList<Call> &table)
{
    // Inherited by every service that serves datasets (ServiceContracts.h, docs/wire.md).
    static const QStringList datasetOperations = {QStringLiteral("GetSchema"), QStringLiteral("GetData"),
                                                  QStringLiteral("UpdateData"), QStringLiteral("ExecuteCommand")};
    const auto contractOf = [](const QString &service) -> const ServiceContract * {
        for (const ServiceContract &c : serviceContracts())
            if (c.serviceName == service)
                return &c;
        return nullptr;
    };
    const auto declares = [](const ServiceContract *c, const QString &operation) {
        const OperationContract *op = c ? c->findOperation(operation) : nullptr;
        return op && op->name == operation;
    };
    QSet<QString> rows;
    for (const Call &call : table) {
        const QString name = call.service + QLatin1Char('.') + call.operation;
        const auto refuse = [&name](const QString &why) {
            throw VarnexError(QStringLiteral("The server's call %1 %2").arg(name, why));
        };
        if (rows.contains(name))
            refuse(QStringLiteral("has two rows"));
        rows.insert(name);
        if (!call.handler)
            refuse(QStringLiteral("has no handler"));
        const ServiceContract *contract = contractOf(call.service);
        switch (call.contract) {
        case Contract::Declared:
            if (!declares(contract, call.operation))
                refuse(QStringLiteral("is declared by no service contract"));
            break;
        case Contract::Dataset:
            if (!contract || !contract->servesDatasets || !datasetOperations.contains(call.operation))
                refuse(QStringLiteral("is no dataset operation of a service that serves datasets"));
            break;
        case Contract::ServerOwn:
            if (!contract || declares(contract, call.operation))
                refuse(QStringLiteral("must be an operation its service's contract does not declare"));
            break;
        case Contract::UpdateClient:
            if (call.service != HYAutoUpdateService_ServiceName)
                refuse(QStringLiteral("is no call of the update service"));
            break;
        }
    }
    for (const ServiceContract &c : serviceContracts()) {
        if (!c.calledByProgram)
            continue;
        QStringList wanted;
        for (const OperationContract &op : c.operations)
            wanted << op.name;
        if (c.servesDatasets)
            wanted << datasetOperations.first(3); // ExecuteCommand only where there are commands
        for (const QString &op : wanted)
            if (!rows.contains(c.serviceName + QLatin1Char('.') + op))
                throw VarnexError(QStringLiteral("The server answers no call %1.%2, which the program makes").arg(c.serviceName, op));
    }
}

Reply ServerDispatcher::dispatch(const Request &request, CallBytes &bytes)
{
    static const QHash<QString, Handler> handlers = [] {
        QHash<QString, Handler> h;
        for (const Call &call : calls())
            h.insert(call.service + QLatin1Char('.') + call.operation, call.handler);
        return h;
    }();
    if (const Handler handler = handlers.value(request.service + QLatin1Char('.') + request.operation))
        return (this->*handler)(request, bytes);
    const bool knownService = std::any_of(calls().begin(), calls().end(), [&](const Call &c) { return c.service == request.service; });
    if (!knownService)
        throw ProtocolError(QStringLiteral("Unknown service \"%1\"").arg(request.service));
    throw ProtocolError(QStringLiteral("%1 has no operation \"%2\"").arg(request.service, request.operation));
}

Reply ServerDispatcher::isAlive(const Request &, CallBytes &)
{
    // Alive means the store is there and answers; a store that is gone makes the answer false,
    // not a failure of the call.
    bool alive = false;
    try {
        alive = QFileInfo::exists(m_store.databasePath())
            && inSnapshot(m_store, [](const QSqlDatabase &db, FbTransaction &tr) {
                   return ServerStore::keptScalar(db, tr, QStringLiteral("SELECT 1 FROM RDB$DATABASE"), {});
               }).toInt() == 1;
    } catch (const VarnexError &) {
        alive = false;
    }
    Reply reply;
    reply.results << Param::boolean(QStringLiteral("Result"), alive);
    return reply;
}

Reply ServerDispatcher::getSyncIdRange(const Request &request, CallBytes &)
{
    const qint64 n = requiredParam(request, QStringLiteral("QuantityRequired"), Type::Int32).toInteger();
    if (n < 0)
        throw VarnexError(QStringLiteral("QuantityRequired must not be negative (%1 was asked for)").arg(n));
    if (n > MaxIdBlock)
        throw VarnexError(QStringLiteral("QuantityRequired may be at most %1 (%2 was asked for)").arg(MaxIdBlock).arg(n));
    // n + 1 values: StartID .. StartID + n - 1 are the client's, EndID itself is never used, so
    // blocks never overlap. A pass asks for every table, mostly with nothing to upload: n = 0
    // claims nothing and so writes and commits nothing, it only reads where the sequence stands.
    const auto claim = [n](const QSqlDatabase &db, FbTransaction &tr) { return ServerStore::claimSyncIds(db, tr, n == 0 ? 0 : n + 1); };
    const qint64 last = inSnapshot(m_store, claim, n == 0 ? FbTransaction::Snapshot : FbTransaction::ReadWrite);
    Reply reply;
    reply.results << Param::int64(QStringLiteral("StartID"), last - n) << Param::int64(QStringLiteral("EndID"), last);
    return reply;
}

Reply ServerDispatcher::logout(const Request &request, CallBytes &)
{
    requiredParam(request, QStringLiteral("UserName"), Type::AnsiString);
    return {};
}

Reply ServerDispatcher::login(const Request &request, CallBytes &)
{
    Reply reply;
    const QString user = requiredParam(request, QStringLiteral("UserName"), Type::AnsiString).toString();
    const QString password = requiredParam(request, QStringLiteral("Password"), Type::AnsiString).toString();
    VRXLoginInfo info;
    bool accepted = false;
    if (!m_faults.refuseServiceLogin()) {
        accepted = inTransaction(m_store, [&](const QSqlDatabase &db, auto &) {
            QSqlQuery q = SqlUtil::exec(db, QStringLiteral("SELECT USER_ID, USER_NAME, REAL_NAME FROM SERVICE_ACCOUNT "
                                                           "WHERE USER_NAME = ? AND USER_PASSWORD = ?"), {user, password});
            if (!q.next())
                return false;
            info.UserId = q.value(0).toString().toLatin1();
            info.UserName = q.value(1).toString().toLatin1();
            info.RealName = q.value(2).toString().toLatin1();
            info.SessionId = QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1();
            return true;
        });
    }
    reply.results << Param::boolean(QStringLiteral("Result"), accepted);
    reply.results << Param{QStringLiteral("aLoginInfo"), Type::Struct, accepted ? info.write() : VRXLoginInfo().write()};
    return reply;
}

Reply ServerDispatcher::executeCommand(const Request &request, CallBytes &)
{
    const QString command = requiredParam(request, QStringLiteral("CommandName"), Type::String).toString();
    const QList<DatasetParam> params = decodeDatasetParams(optionalParam(request, QStringLiteral("Params"), Type::Params));
    const qint64 n = inTransaction(m_store, [&](const QSqlDatabase &db, auto &) {
        return m_datasets.executeCommand(db, request.service, command, params);
    });
    Reply reply;
    reply.results << Param::int64(QStringLiteral("Result"), n);
    return reply;
}

const ServerDatasets::Def &ServerDispatcher::datasetOf(const Request &request) const
{
    const QString name = requiredParam(request, QStringLiteral("DatasetName"), Type::String).toString();
    const ServerDatasets::Def *def = m_datasets.find(request.service, name);
    if (!def)
        throw VarnexError(QStringLiteral("%1 has no dataset \"%2\"").arg(request.service, name));
    return *def;
}

Reply ServerDispatcher::getSchema(const Request &request, CallBytes &)
{
    const ServerDatasets::Def &def = datasetOf(request);
    decodeDatasetParams(optionalParam(request, QStringLiteral("Params"), Type::Params));
    const DatasetSchema s = inTransaction(m_store, [&](const QSqlDatabase &db, auto &) { return m_datasets.schema(db, def); });
    Reply reply;
    reply.results << Param{QStringLiteral("Schema"), Type::Struct, encodeSchema(s)};
    return reply;
}

Reply ServerDispatcher::getData(const Request &request, CallBytes &bytes)
{
    const ServerDatasets::Def &def = datasetOf(request);
    const QList<DatasetParam> params = decodeDatasetParams(optionalParam(request, QStringLiteral("Params"), Type::Params));
    const QList<WhereItem> where = decodeWhere(optionalParam(request, QStringLiteral("Where"), Type::Where));
    // Optional page size of a synchronisation download (docs/wire.md, "Reading in pages").
    const QCborValue maxRowsValue = optionalParam(request, QStringLiteral("MaxRows"), Type::Int32);
    const int maxRows = maxRowsValue.isInteger() ? int(maxRowsValue.toInteger()) : 0;
    if (maxRows < 0)
        throw VarnexError(QStringLiteral("MaxRows must not be negative"));
    // A page is read in a snapshot of the client library, with its statement kept prepared: a
    // download asks for one page after another, and the driver's read-write transaction and its
    // copies of every value cost more than reading the rows.
    const auto page = [&](const QSqlDatabase &db, FbTransaction &tr) { return m_datasets.openPage(db, tr, def, params, where, maxRows); };
    const auto whole = [&](const QSqlDatabase &db, auto &) { return m_datasets.open(db, def, params, where); };
    const DataTable t = maxRows > 0 ? inSnapshot(m_store, page) : inTransaction(m_store, whole);
    const bool emptyPage = maxRows > 0 && t.rowCount() == 0 && m_datasets.hasOwnFields(def, t);
    if (emptyPage) {
        std::lock_guard<std::mutex> lock(m_emptyPagesLock);
        bytes.encoded = m_emptyPages.value(def.name);
        if (!bytes.encoded.isEmpty())
            return {};
    }
    Reply reply;
    reply.results << Param{QStringLiteral("Data"), Type::Table, m_datasets.encodeTable(def, t, bytes.answer)};
    if (emptyPage) {
        bytes.encoded = encodeReply(reply);
        std::lock_guard<std::mutex> lock(m_emptyPagesLock);
        m_emptyPages.insert(def.name, bytes.encoded);
    }
    return reply;
}

Reply ServerDispatcher::updateData(const Request &request, CallBytes &bytes)
{
    const ServerDatasets::Def &def = datasetOf(request);
    const QList<DatasetParam> params = decodeDatasetParams(optionalParam(request, QStringLiteral("Params"), Type::Params), &bytes.held);
    const QList<RowChange> changes = decodeChanges(requiredParam(request, QStringLiteral("Changes"), Type::Changes), &bytes.held);
    const DataTable t = inChangeTransaction(m_store, ServerDatasets::stampedTable(def),
                                            [&](const QSqlDatabase &db, FbTransaction &tr, StampTurn &stampTurn) {
                                                return m_datasets.apply(db, tr, def, params, changes, stampTurn);
                                            });
    Reply reply;
    reply.results << Param{QStringLiteral("Data"), Type::Table, encodeTable(t)};
    return reply;
}

Reply ServerDispatcher::autoUpdate(const Request &request, CallBytes &)
{
    return autoUpdateService(QFileInfo(m_store.databasePath()).absolutePath(), request);
}

Reply ServerDispatcher::decodePostboxFile(const Request &request, CallBytes &)
{
    const qint64 id = requiredParam(request, QStringLiteral("Id"), Type::Int64).toInteger();
    const QByteArray content = inTransaction(m_store, [id](const QSqlDatabase &db, auto &) {
        QSqlQuery q = SqlUtil::exec(db, QStringLiteral("SELECT CONTENT FROM FILE_TO_INSERT_FROM_LA_EX WHERE ID = ?"), {id});
        if (!q.next())
            throw VarnexError(QStringLiteral("No postbox file with id %1").arg(id));
        return q.value(0).toByteArray();
    });
    DataTable table;
    QString error;
    if (!PacketCipher::openPacket(content, &table, &error))
        throw VarnexError(QStringLiteral("Postbox file %1 does not decode: %2").arg(id).arg(error));
    Reply reply;
    reply.results << Param{QStringLiteral("Data"), Type::Table, encodeTable(table)};
    return reply;
}
