#pragma once

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

class ServerDispatcher;
class StampTurn;
namespace httplib {
class Server;
}

// The stand-in server in the laboratory's place, so that a demonstration or a test sees results
// come back without a laboratory of its own: every sample delivered to the postbox whose delivery
// has reached the server's SAMPLE row (the program's synchronisation uploads it in status
// "EXPORTED") gets results and outcomes in the program's own blob forms (data/ResultBlobs), the
// status "COMPLETE" and a fresh UPDATE_ID, so that the next synchronisation brings it down.
//
// A delivered sample whose row is not on the server yet, or is not yet "EXPORTED" there, waits:
// the laboratory completes what has been delivered (an upload never replaces its results once
// they are there, docs/wire.md). Cancelled and deleted samples are left alone.
namespace ServerLaboratory {

struct Sample
{
    QString code;
    QString laSampleNo;
    QString reason; // why it was not completed; empty for a completed one
};

struct Run
{
    QList<Sample> completed;
    QList<Sample> waiting; // a later run completes them once their delivery has been uploaded
    QList<Sample> skipped; // never completed: cancelled, deleted, complete already
    QStringList unreadable; // postbox rows whose packet does not open, with the cause
};

// Completes what is waiting, in one transaction of the caller (which holds SAMPLE's stamp turn
// from the first stamp to the commit). sampleCode, when not empty, restricts the run to the
// delivered sample with that CODE; throws VarnexError when no postbox row holds it.
Run returnResults(const QSqlDatabase &db, StampTurn &stampTurn, const QString &sampleCode, const QDateTime &now);

// The answer of POST /lab: the run as a JSON object with the lists "completed", "waiting",
// "skipped" (each sample as {"code", "laSampleNo", "reason"}) and "unreadable".
QByteArray runJson(const Run &run);

// POST /lab (optional query parameter "sample"): one run, answered as runJson; 400 with the
// reason as text when it cannot be made.
void registerLaboratory(httplib::Server &server, ServerDispatcher &dispatcher);

} // namespace ServerLaboratory
