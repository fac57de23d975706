// bench_upload [samples] [runs]
//
// Against a varnex-server of its own on a loopback port: `samples` samples (default 2000) recorded
// in a fresh copy of the template store, filled as officers fill them, are uploaded by the
// synchronisation as a pass uploads them (one UpdateData call per sample, with the local
// bookkeeping around each: server ids, acknowledgements). For comparison, in the same run and on
// the same server, the same rows go up as the same number of bare UpdateData calls through the
// same wire client, each under an id of its own (and a new UUID) so that the server inserts them
// as it inserts the pass's, with nothing done locally: half of them before the upload, half after.
// Each is measured `runs` times (default 1), every run in a fresh store, and the fastest counts. Prints the rows per second of both and the ratio (aim: 0.50 or
// more); the last line holds the figures as name=value pairs, to compare runs.
#include "BenchSamples.h"
#include "BenchServer.h"
#include "BenchStore.h"
#include "data/DataTable.h"
#include "remote/RemoteDataAdapter.h"
#include "remote/SyncService.h"
#include "remote/SyncWorkerHelper_DM.h"
#include "store/LocalDatabase.h"
#include "store/SqlUtil.h"
#include "sync/SyncTable_Unt.h"
#include "sync/SyncWorker_DM.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTime>
#include <QUuid>

#include <algorithm>
#include <cstdio>

namespace {

const QString Authority = QStringLiteral("DEMO");
const QString Office = QStringLiteral("DEMO01");

// New samples as an officer records them (the store gives each its negative id and update id, so
// that every one waits for upload): codes, names, addresses, descriptions, comments, dates and
// amounts, every row a little different. `run` keeps the codes of different runs apart.
bool record(QSqlDatabase db, int samples, int run)
{
    db.transaction();
    QSqlQuery sample(db);
    sample.prepare(benchSampleInsert());
    const BenchAuthority authority{QStringLiteral("DEMO"), QStringLiteral("Demo Council"), QStringLiteral("DEMO01"),
                                   QStringLiteral("Demo Office")};
    for (int i = 0; i < samples; ++i) {
        const int n = run * samples + i;
        const QVariantList values =
            benchSampleValues(authority, i, n, QStringLiteral("DEMO07%1").arg(n + 1, 6, 10, QLatin1Char('0')),
                              QStringLiteral("LA/2025/%1").arg(n + 1, 6, 10, QLatin1Char('0')), i % 8);
        for (int v = 0; v < values.size(); ++v)
            sample.bindValue(v, values.at(v));
        if (!sample.exec()) {
            std::fprintf(stderr, "recording the samples: %s\n", qPrintable(sample.lastError().text()));
            db.rollback();
            return false;
        }
    }
    return db.commit();
}

int scalarInt(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    q.exec(sql);
    return q.next() ? q.value(0).toInt() : -1;
}

// The recorded samples as the upload sends them: every column of the upload dataset that the store
// has, decimals as their exact text; each under an id of a block of its own and a new UUID, so
// that the server inserts them as new rows.
QList<Wire::RowChange> bareRows(const QSqlDatabase &db, SyncService service, const Wire::DatasetSchema &schema)
{
    QStringList local;
    QSqlQuery columns(db);
    columns.exec(QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'SAMPLE'"));
    while (columns.next())
        local << columns.value(0).toString().toUpper();
    columns.finish();
    QStringList select;
    for (const FieldDef &f : schema.fields) {
        const QString name = f.name.toUpper();
        if (local.contains(name))
            select << (f.type == FieldType::Decimal ? SqlUtil::decimalAsText(name) : SqlUtil::quoteIdentifier(name));
    }
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    q.prepare(QStringLiteral("SELECT %1 FROM SAMPLE WHERE UPDATE_ID < 0 ORDER BY ID DESC").arg(select.join(QLatin1Char(','))));
    DataTable rows;
    QString error;
    if (!rows.fillFromQuery(q, &error)) {
        std::fprintf(stderr, "reading the samples: %s\n", qPrintable(error));
        return {};
    }
    qint64 id = 0, endId = 0;
    service.GetSyncIdRange(rows.rowCount(), id, endId);
    QList<Wire::RowChange> changes;
    for (int r = 0; r < rows.rowCount(); ++r) {
        Wire::RowChange change;
        change.kind = Wire::RowChange::Insert;
        for (int c = 0; c < rows.fieldCount(); ++c)
            change.values.insert(rows.field(c).name, rows.value(r, c));
        change.values.insert(QStringLiteral("IS_SYNCING"), QStringLiteral("T"));
        change.values.insert(QStringLiteral("ID"), id);
        change.values.insert(QStringLiteral("UNIQUE_UUID"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        change.key.insert(QStringLiteral("ID"), id++);
        changes << change;
    }
    return changes;
}

// Sends each change as a bare UpdateData call; adds the time taken to *seconds.
bool sendBare(TSyncWorkerHelperDM &channel, const QList<Wire::RowChange> &changes, double *seconds)
{
    QElapsedTimer t;
    t.start();
    for (const Wire::RowChange &c : changes) {
        if (channel.RemoteDataAdapter.ApplyChanges(QStringLiteral("sample_update"), {c}).rowCount() != 1) {
            std::fprintf(stderr, "a bare call was not answered\n");
            return false;
        }
    }
    *seconds += t.nsecsElapsed() / 1e9;
    return true;
}

struct Run
{
    double uploadSeconds = 0, bareSeconds = 0;
    int uploaded = 0;
};

// One run: the samples recorded in a fresh store and uploaded by the synchronisation, and the same
// rows as bare calls. False when a step failed.
bool measureIn(const QString &url, const QString &store, QSqlDatabase main, int samples, int run, Run *out)
{
    if (!main.isOpen() || !record(main, samples, run))
        return false;
    if (scalarInt(main, QStringLiteral("SELECT COUNT(*) FROM SAMPLE WHERE UPDATE_ID < 0 AND ID < 0")) != samples) {
        std::fprintf(stderr, "the recorded samples do not all wait for upload\n");
        return false;
    }

    // The same rows as bare UpdateData calls: half of them before the upload and half after it,
    // so that a machine that gets busier or quieter during the run favours neither.
    TSyncWorkerHelperDM channel(url);
    const QList<Wire::RowChange> changes =
        bareRows(main, SyncService(channel.ClientChannel), channel.RemoteDataAdapter.GetSchema(QStringLiteral("sample_update")));
    if (changes.size() != samples)
        return false;
    out->bareSeconds = 0;
    if (!sendBare(channel, changes.first(samples / 2), &out->bareSeconds))
        return false;

    // The upload of a pass: the sample table's worker with nothing to download.
    {
        TSyncWorkerHelperDM passChannel(url);
        TSyncPassContext context;
        context.channel = &passChannel;
        SynchronisedTable uploadOnly = *findSynchronisedTable(QStringLiteral("SAMPLE"));
        uploadOnly.fromServer = false;
        const TSyncRunValues values{connectionText(store), Authority, Office, url};
        QElapsedTimer t;
        t.start();
        TSyncTable(uploadOnly).Sync(context, values);
        out->uploadSeconds = t.nsecsElapsed() / 1e9;
        if (!context.errors.isEmpty()) {
            std::fprintf(stderr, "the upload failed: %s\n", qPrintable(context.errors.join('\n')));
            return false;
        }
    }
    out->uploaded = scalarInt(main, QStringLiteral("SELECT COUNT(*) FROM SAMPLE WHERE UPDATE_ID > 0"));
    if (out->uploaded != samples) {
        std::fprintf(stderr, "%d of %d samples were acknowledged\n", out->uploaded, samples);
        return false;
    }

    // The rest of the bare calls.
    if (!sendBare(channel, changes.mid(samples / 2), &out->bareSeconds))
        return false;
    return true;
}

bool measure(const QString &url, const QTemporaryDir &dir, int samples, int run, Run *out)
{
    const QString store = copyTemplate(dir, QStringLiteral("store%1.fdb").arg(run));
    // The program holds its main connection to the store while a pass runs.
    const bool ok = measureIn(url, store, openLocalDatabase(store, QStringLiteral("main")), samples, run, out);
    closeDatabaseConnection(QStringLiteral("main"));
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int samples = argc > 1 ? atoi(argv[1]) : 2000;
    const int runs = argc > 2 ? atoi(argv[2]) : 1;
    if (samples < 10 || runs < 1) {
        std::fprintf(stderr, "usage: bench_upload [samples >= 10] [runs >= 1]\n");
        return 2;
    }
    QTemporaryDir dir;
    QProcess server;
    const QString url = startBenchServer(server, dir.filePath(QStringLiteral("server")));
    if (url.isEmpty())
        return 1;
    double upload = 0, bare = 0;
    for (int r = 0; r < runs; ++r) {
        Run run;
        if (!measure(url, dir, samples, r, &run)) {
            server.kill();
            server.waitForFinished(5000);
            return 1;
        }
        upload = r == 0 ? run.uploadSeconds : std::min(upload, run.uploadSeconds);
        bare = r == 0 ? run.bareSeconds : std::min(bare, run.bareSeconds);
        std::printf("run %d: upload %.2f s, bare calls %.2f s\n", r + 1, run.uploadSeconds, run.bareSeconds);
    }
    server.kill();
    server.waitForFinished(5000);

    const double uploadRate = samples / upload;
    const double bareRate = samples / bare;
    std::printf("upload by the synchronisation: %6d samples in %7.2f s = %7.1f rows/s\n", samples, upload, uploadRate);
    std::printf("bare UpdateData calls:         %6d samples in %7.2f s = %7.1f rows/s\n", samples, bare, bareRate);
    std::printf("upload / bare: %.2f (aim: 0.50 or better)\n", uploadRate / bareRate);
    std::printf("samples=%d runs=%d upload_rows_per_s=%.1f bare_rows_per_s=%.1f upload_to_bare=%.2f\n", samples, runs, uploadRate,
                bareRate, uploadRate / bareRate);
    return 0;
}
