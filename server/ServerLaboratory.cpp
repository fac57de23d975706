/*
 * Plays the laboratory on the server itself. It reads every packet in the postbox table
 * FILE_TO_INSERT_FROM_LA_EX, opens each with PacketCipher and gathers each delivered sample once
 * by its UUID. It then looks each one up in SAMPLE and completes those in EXPORTED status with a
 * fixed panel of findings and one outcome. Every other sample is sorted into waiting or skipped,
 * and packets that cannot be read go into unreadable. registerLaboratory serves this at POST /lab
 * through ServerDispatcher::actAsLaboratory, and runJson turns the resulting Run into the reply.
 */
#include "ServerLaboratory.h"

#include "ServerDispatcher.h"
#include "ServerStore.h"
#include "base/Clock.h"
#include "base/VarnexError.h"
#include "data/DataTable.h"
#include "data/PacketCipher.h"
#include "data/ResultBlobs.h"
#include "store/SqlUtil.h"

#include <httplib.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSqlQuery>

#include <optional>

namespace ServerLaboratory {

namespace {

// What the laboratory reports for each kind of sample: a few determinations, all within limits.
struct Finding
{
    // output is the text reported as the result; an empty qualifier leaves QUALIFIER unset in the
    // results blob.
    const char *substance, *unit, *qualifier, *output;
};
struct Panel
{
    const char *recordType;
    bool micro; // ANALYSIS_TYPE "M"; any other analysis counts as chemical, as the cover text has it
    QList<Finding> findings;
};
// One panel for each pairing of food or feed with micro or chemical; panelFor picks among them,
// and Panels[0] is its fallback.
const Panel Panels[] = {
    {"FOOD", true,
     {{"Salmonella spp.", "/25 g", "", "Not detected in 25 g"},
      {"Listeria monocytogenes", "cfu/g", "<", "< 20"},
      {"Escherichia coli", "cfu/g", "<", "< 10"}}},
    {"FOOD", false, {{"Lead", "mg/kg", "<", "< 0.02"}, {"Cadmium", "mg/kg", "<", "< 0.01"}, {"Sulphur dioxide", "mg/kg", "<", "< 10"}}},
    {"ANIMAL FEED", true, {{"Salmonella spp.", "/25 g", "", "Not detected in 25 g"}, {"Enterobacteriaceae", "cfu/g", "<", "< 10"}}},
    {"ANIMAL FEED", false, {{"Moisture", "%", "", "11.8"}, {"Crude protein", "%", "", "16.2"}, {"Aflatoxin B1", "ug/kg", "<", "< 1.0"}}},
};

const char *const LaboratoryComments = "Satisfactory for the determinations made. Reported by the stand-in laboratory.";

// Any record type other than "ANIMAL FEED" counts as food. For example, recordType "WATER" with
// analysisType "C" gets the second row (FOOD, chemical). The four rows cover all four pairings, so
// the fallback is reached only if a row is taken out.
const Panel &panelFor(const QString &recordType, const QString &analysisType)
{
    const bool feed = recordType == QLatin1String("ANIMAL FEED");
    const bool micro = analysisType == QLatin1String("M");
    for (const Panel &p : Panels)
        if ((QLatin1String(p.recordType) == QLatin1String("ANIMAL FEED")) == feed && p.micro == micro)
            return p;
    return Panels[0];
}

// One sample as a packet names it; received is its postbox row's timestamp, and complete uses now
// when that is not a valid date-time.
struct Delivered
{
    QString uuid, code, laSampleNo;
    QDateTime received;
};

// deleted is true only when FLAG_DELETED is exactly "T".
struct ServerRow
{
    qint64 id = 0;
    QString code, laSampleNo, recordType, analysisType, status;
    bool deleted = false;
};

// The samples of every postbox packet, each once (a batch sent again names its samples again),
// oldest delivery first.
QList<Delivered> deliveredSamples(const QSqlDatabase &db, const QString &sampleCode, Run &run)
{
    QList<Delivered> delivered;
    // UUIDs already taken. Because postbox rows are read by ascending ID, a sample named in
    // several packets keeps the one with the lowest postbox ID.
    QSet<QString> seen;
    QSqlQuery boxes = SqlUtil::exec(db, QStringLiteral("SELECT ID, CONTENT, RECEIVED_TIMESTAMP FROM FILE_TO_INSERT_FROM_LA_EX ORDER BY ID"));
    while (boxes.next()) {
        const qint64 boxId = boxes.value(0).toLongLong();
        DataTable packet;
        QString error;
        // A packet that will not open is recorded and passed over, so one bad row does not stop
        // the run.
        if (!PacketCipher::openPacket(boxes.value(1).toByteArray(), &packet, &error)) {
            run.unreadable << QStringLiteral("postbox row %1: %2").arg(boxId).arg(error);
            continue;
        }
        // A packet row is the sample's columns, then its officer's: the first of a name is the sample's.
        const int uuidColumn = packet.indexOf(QStringLiteral("UNIQUE_UUID"));
        const int codeColumn = packet.indexOf(QStringLiteral("CODE"));
        const int numberColumn = packet.indexOf(QStringLiteral("LA_SAMPLENO"));
        if (uuidColumn < 0 || codeColumn < 0) {
            run.unreadable << QStringLiteral("postbox row %1: the packet has no UNIQUE_UUID or CODE column").arg(boxId);
            continue;
        }
        for (int r = 0; r < packet.rowCount(); ++r) {
            const QString uuid = packet.value(r, uuidColumn).toString();
            const QString code = packet.value(r, codeColumn).toString();
            // Rows without a UUID are ignored. With a sampleCode, only rows whose CODE matches it
            // exactly are kept, while an empty sampleCode keeps every row.
            if (uuid.isEmpty() || seen.contains(uuid) || (!sampleCode.isEmpty() && code != sampleCode))
                continue;
            seen.insert(uuid);
            // LA_SAMPLENO is optional in a packet; without it the number is empty.
            delivered << Delivered{uuid, code, numberColumn < 0 ? QString() : packet.value(r, numberColumn).toString(),
                                   boxes.value(2).toDateTime()};
        }
    }
    return delivered;
}

std::optional<ServerRow> serverRow(const QSqlDatabase &db, const QString &uuid)
{
    // Only the first row is read, so if several SAMPLE rows share the UUID, the lowest ID is the
    // one used.
    QSqlQuery q = SqlUtil::exec(db, QStringLiteral("SELECT ID, CODE, LA_SAMPLENO, RECORD_TYPE, ANALYSIS_TYPE, SAMPLE_STATUS__CODE, "
                                                   "FLAG_DELETED FROM SAMPLE WHERE UNIQUE_UUID = ? ORDER BY ID"),
                                {uuid});
    if (!q.next())
        return std::nullopt;
    ServerRow row;
    row.id = q.value(0).toLongLong();
    row.code = q.value(1).toString();
    row.laSampleNo = q.value(2).toString();
    row.recordType = q.value(3).toString();
    row.analysisType = q.value(4).toString();
    row.status = q.value(5).toString();
    row.deleted = q.value(6).toString() == QLatin1String("T");
    return row;
}

QByteArray resultsBlob(const ServerRow &sample, const QDateTime &now)
{
    DataTable results(ResultBlobs::resultFields());
    const QList<Finding> &findings = panelFor(sample.recordType, sample.analysisType).findings;
    for (qsizetype i = 0; i < findings.size(); ++i) {
        const Finding &f = findings.at(i);
        const int row = results.appendRow();
        // Result IDs are derived from the sample's ID: sample 42 gets 4201, 4202, 4203 for its
        // three findings. They stay distinct between samples while a panel has fewer than 100
        // findings.
        results.setValue(row, QStringLiteral("UNIQUE_ID"), sample.id * 100 + i + 1);
        results.setValue(row, QStringLiteral("SAMPLE__CODE"), sample.code);
        results.setValue(row, QStringLiteral("SUBSTANCE"), QString::fromUtf8(f.substance));
        results.setValue(row, QStringLiteral("LAB_UNIT"), QString::fromUtf8(f.unit));
        if (*f.qualifier)
            results.setValue(row, QStringLiteral("QUALIFIER"), QString::fromUtf8(f.qualifier));
        results.setValue(row, QStringLiteral("OUTPUT"), QString::fromUtf8(f.output));
        // Date, time and timestamp all come from the same now, so they agree.
        results.setValue(row, QStringLiteral("RESULT_DATE"), now.date());
        results.setValue(row, QStringLiteral("RESULT_TIME"), now.time());
        results.setValue(row, QStringLiteral("RESULT_TIMESTAMP"), now);
    }
    return ResultBlobs::writeResults(results);
}

QString outcomesText(const ServerRow &sample)
{
    DataTable outcomes(ResultBlobs::outcomeFields());
    // A single outcome row, keyed by the sample's ID as text, with code "S".
    outcomes.appendRow({QString::number(sample.id), QStringLiteral("S"), QStringLiteral("Satisfactory: no further action")});
    return ResultBlobs::writeOutcomes(outcomes);
}

void complete(const QSqlDatabase &db, StampTurn &stampTurn, const ServerRow &sample, const Delivered &delivery, const QDateTime &now)
{
    // Stamped in the committing transaction, in SAMPLE's turn, as every upload is: a download that
    // has seen this stamp has seen every lower one.
    stampTurn.take(QStringLiteral("SAMPLE"));
    const QDateTime received = delivery.received.isValid() ? delivery.received : now;
    // Marked as changed since its last XML export: the results are news to the exports.
    SqlUtil::exec(db,
                  QStringLiteral("UPDATE SAMPLE SET SAMPLE_STATUS__CODE = ?, SAMPLE_STATUS_DESCRIPTION = ?, FLAG_RETURNED_FROM_LAB = ?, "
                                 "FLAG_SATISFACTORY = ?, LAB_RECEIPT_DATE = ?, LAB_RECEIPT_TIME = ?, LABORATORY_COMMENTS = ?, "
                                 "CDS_LABORATORY_RESULTS = ?, CDS_OUTCOMES = ?, FLAG_UPDATED_SINCE_EXPORT = ?, "
                                 "FLAG_RESET_EXPORT_UPDATE_FLAG = ?, UPDATE_ID = GEN_ID(GEN_SYNC_ID, 1) "
                                 "WHERE ID = ? AND SAMPLE_STATUS__CODE = ?"),
                  {QStringLiteral("COMPLETE"), QStringLiteral("Complete"), QStringLiteral("T"), QStringLiteral("T"), received.date(),
                   received.time(), QString::fromUtf8(LaboratoryComments), resultsBlob(sample, now), outcomesText(sample),
                   QStringLiteral("T"), QStringLiteral("F"), sample.id, QStringLiteral("EXPORTED")});
}

// The "reason" key appears only for samples that carry one.
QJsonArray samplesJson(const QList<Sample> &samples)
{
    QJsonArray out;
    for (const Sample &s : samples) {
        QJsonObject o{{QStringLiteral("code"), s.code}, {QStringLiteral("laSampleNo"), s.laSampleNo}};
        if (!s.reason.isEmpty())
            o.insert(QStringLiteral("reason"), s.reason);
        out.append(o);
    }
    return out;
}

} // namespace

Run returnResults(const QSqlDatabase &db, StampTurn &stampTurn, const QString &sampleCode, const QDateTime &now)
{
    Run run;
    const QList<Delivered> delivered = deliveredSamples(db, sampleCode, run);
    // When a code was asked for and nothing matched, the run throws instead of returning an empty
    // report; registerLaboratory turns that into a 400. A code whose only packets are unreadable
    // also ends up here.
    if (!sampleCode.isEmpty() && delivered.isEmpty())
        throw VarnexError(QStringLiteral("No sample with the code \"%1\" was delivered to the postbox").arg(sampleCode));
    for (const Delivered &d : delivered) {
        const std::optional<ServerRow> row = serverRow(db, d.uuid);
        // The postbox has the sample, but no upload has brought its row to the server yet.
        if (!row) {
            run.waiting << Sample{d.code, d.laSampleNo,
                                  QStringLiteral("not on the server yet: the program that delivered it uploads it with its next synchronisation")};
            continue;
        }
        // Reported under the server row's code and laboratory number rather than the packet's.
        const Sample named{row->code, row->laSampleNo, {}};
        if (row->deleted) {
            run.skipped << Sample{named.code, named.laSampleNo, QStringLiteral("marked deleted")};
        } else if (row->status == QLatin1String("COMPLETE")) {
            // In a pass over all samples, completed ones are left out of the report, so repeated
            // passes do not list them again; they are shown only when asked for by code.
            if (!sampleCode.isEmpty())
                run.skipped << Sample{named.code, named.laSampleNo, QStringLiteral("complete already")};
        } else if (row->status == QLatin1String("CANCELLED") || row->status == QLatin1String("DELETED")) {
            run.skipped << Sample{named.code, named.laSampleNo, QStringLiteral("status %1").arg(row->status)};
        } else if (row->status != QLatin1String("EXPORTED")) {
            run.waiting << Sample{named.code, named.laSampleNo,
                                  QStringLiteral("status %1 on the server: the program that delivered it uploads the delivery with its "
                                                 "next synchronisation")
                                      .arg(row->status.isEmpty() ? QStringLiteral("(none)") : row->status)};
        } else {
            complete(db, stampTurn, *row, d, now);
            run.completed << named;
        }
    }
    return run;
}

QByteArray runJson(const Run &run)
{
    // All four arrays are always present, even when empty.
    const QJsonObject o{{QStringLiteral("completed"), samplesJson(run.completed)},
                        {QStringLiteral("waiting"), samplesJson(run.waiting)},
                        {QStringLiteral("skipped"), samplesJson(run.skipped)},
                        {QStringLiteral("unreadable"), QJsonArray::fromStringList(run.unreadable)}};
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

void registerLaboratory(httplib::Server &server, ServerDispatcher &dispatcher)
{
    server.Post("/lab", [&dispatcher](const httplib::Request &req, httplib::Response &res) {
        // Without a "sample" parameter the code is empty, and every delivered sample is processed.
        const QString sample = req.has_param("sample") ? QString::fromStdString(req.get_param_value("sample")) : QString();
        try {
            const QByteArray body = runJson(dispatcher.actAsLaboratory(sample, Clock::instance().now()));
            res.set_content(body.constData(), size_t(body.size()), "application/json");
        } catch (const VarnexError &e) {
            res.status = 400;
            res.set_content(e.message().toStdString() + "\n", "text/plain");
        }
    });
}

} // namespace ServerLaboratory
