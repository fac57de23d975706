#pragma once

#include "Faults.h"
#include "ServerDatasets.h"
#include "ServerLaboratory.h"
#include "remote/AesEnvelope.h"
#include "remote/WireCodec.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <mutex>

class ServerStore;

// Turns one request body into one reply body. Services are looked up by name; anything that is not
// a well-formed request for a known service and operation gets an error reply, never a crash.
class ServerDispatcher
{
public:
    // Several requests are handled at once, each on its own thread with its own connection to the
    // store (how many, and how many large ones, is HttpFront's to say); Firebird serialises what
    // conflicts, and commits that stamp UPDATE_ID take turns (StampTurn).
    // passPhrase: the bytes the envelope's key is derived from.
    ServerDispatcher(ServerStore &store, Faults &faults, const QByteArray &passPhrase);

    struct Outcome
    {
        QByteArray body;
        int httpStatus = 200;
        bool drop = false; // close the connection without a complete answer
    };
    Outcome handle(const QByteArray &body);

    static QByteArray errorBody(const QString &errorClass, const QString &message);

    // The server as the laboratory (ServerLaboratory): one run in one transaction, done again when
    // it collides with an upload. Throws VarnexError.
    ServerLaboratory::Run actAsLaboratory(const QString &sampleCode, const QDateTime &now);

    // What a call the server answers is checked against at start-up.
    enum class Contract {
        Declared,     // an operation its service declares in the contract table (serviceContracts())
        Dataset,      // a dataset operation of a service that serves datasets
        ServerOwn,    // the server's own, for demos and tests; no contract declares it
        UpdateClient, // of the update service, whose contract is the update client's
    };
    // The long byte strings of one call: those the request's values stand for (held beside its
    // tree of values, only for UpdateData) and those its reply takes out of its own.
    struct CallBytes
    {
        const Wire::LongBytes &held;
        Wire::LongBytes &answer;
        QByteArray encoded = {}; // the whole reply, when the handler has it encoded already
    };
    using Handler = Wire::Reply (ServerDispatcher::*)(const Wire::Request &, CallBytes &);
    struct Call
    {
        QString service;
        QString operation;
        Handler handler;
        Contract contract;
    };
    // Every call the server answers, one row each.
    static const QList<Call> &calls();
    // Throws VarnexError naming the first call of `table` that its contract does not have, or
    // the first call of a service the program uses that has no row. The server checks calls()
    // so when it starts.
    static void checkCalls(const QList<Call> &table);

private:
    Wire::Reply dispatch(const Wire::Request &request, CallBytes &bytes);
    Wire::Reply getSyncIdRange(const Wire::Request &request, CallBytes &bytes);
    Wire::Reply isAlive(const Wire::Request &request, CallBytes &bytes);
    Wire::Reply login(const Wire::Request &request, CallBytes &bytes);
    Wire::Reply logout(const Wire::Request &request, CallBytes &bytes);
    Wire::Reply executeCommand(const Wire::Request &request, CallBytes &bytes);
    Wire::Reply getSchema(const Wire::Request &request, CallBytes &bytes);
    Wire::Reply getData(const Wire::Request &request, CallBytes &bytes);
    Wire::Reply updateData(const Wire::Request &request, CallBytes &bytes);
    Wire::Reply autoUpdate(const Wire::Request &request, CallBytes &bytes);
    // Deciphers, inflates and decodes the packet of one postbox row.
    Wire::Reply decodePostboxFile(const Wire::Request &request, CallBytes &bytes);
    // The dataset a dataset operation names, and its parameters.
    const ServerDatasets::Def &datasetOf(const Wire::Request &request) const;

    ServerStore &m_store;
    Faults &m_faults;
    ServerDatasets m_datasets;
    AesEnvelope m_envelope;
    // The reply to a page that finds nothing, by dataset: the same for every such page (the
    // dataset's fields and no rows), and most pages of a pass find nothing.
    std::mutex m_emptyPagesLock;
    QHash<QString, QByteArray> m_emptyPages;
};
