// bench_export [samples] [runs]
//
// The laboratory packet of validated samples, as a delivery makes it, at a tenth of `samples` and
// at `samples` (default 5000), each in a store of its own: the rows are read the way the export
// selects them (every column of the sample, then every column of its officer), then encoded as a
// dataset packet and sealed (raw DEFLATE, then AES-256) by PacketCipher::makePacket, the encoding
// and the compressing side by side. For comparison, in the same run, plain zlib deflates the bytes
// of the same dataset packet; for information, the encoder alone runs into a sink that drops what
// it gets (the overlapped packet cannot be quicker than the slower of the two). Each step runs
// `runs` times (default 5) and the fastest run counts. Prints the rates, the ratio of encode +
// seal to deflate alone (aim: 1.80 or less), the compression ratio and the peak memory growth of
// each at both sizes; the last line holds the figures as name=value pairs, to compare runs.
#include "BenchSamples.h"
#include "BenchStore.h"
#include "PeakMemory.h"
#include "data/DataPacket.h"
#include "data/DataTable.h"
#include "data/PacketCipher.h"
#include "store/LocalDatabase.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTime>

#include <zlib.h>

#include <cstdio>
#include <functional>
#include <limits>

namespace {

bool exec(QSqlQuery &q)
{
    if (q.exec())
        return true;
    std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
    return false;
}

// Officers and validated samples filled the way officers fill them: codes, names, addresses,
// descriptions, comments, dates and amounts, every row a little different.
bool fill(QSqlDatabase db, int samples)
{
    db.transaction();
    QSqlQuery officer(db);
    officer.prepare(QStringLiteral("INSERT INTO SAMPLE_OFFICER (ID, UNIQUE_UUID, CODE, NAME, TELEPHONE_NO, EMAIL_ADDRESS, "
                                   "LOGIN_USERNAME, LOGIN_PASSWORD, FLAG_FOOD, FLAG_FEED, FLAG_DELETED, LOCAL_AUTHORITY__CODE, "
                                   "LOCAL_AUTH_OFFICE__CODE) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'T', 'F', 'F', 'ABC', 'ABC01')"));
    const int officers = 8;
    for (int i = 0; i < officers; ++i) {
        for (const QVariant &v : QVariantList{i + 1, QStringLiteral("OFFICER-UUID-%1").arg(i), QStringLiteral("OFF%1").arg(i),
                                              QStringLiteral("Officer Number %1").arg(i), QStringLiteral("01234 56789%1").arg(i),
                                              QStringLiteral("officer%1@abc.example").arg(i), QStringLiteral("officer%1").arg(i),
                                              QStringLiteral("secret%1").arg(i)})
            officer.addBindValue(v);
        if (!exec(officer))
            return false;
    }
    QSqlQuery sample(db);
    sample.prepare(benchSampleInsert());
    const BenchAuthority authority{QStringLiteral("ABC"), QStringLiteral("Abbey Council"), QStringLiteral("ABC01"),
                                   QStringLiteral("North Office")};
    for (int i = 0; i < samples; ++i) {
        const QVariantList values =
            benchSampleValues(authority, i, i, QStringLiteral("ABC07%1").arg(i + 1, 4, 10, QLatin1Char('0')),
                              QStringLiteral("LA/2025/%1").arg(i + 1, 5, 10, QLatin1Char('0')), i % officers);
        for (int v = 0; v < values.size(); ++v)
            sample.bindValue(v, values.at(v));
        if (!exec(sample))
            return false;
    }
    return db.commit();
}

// The fastest of `runs` runs of work, in seconds.
double fastest(int runs, const std::function<void()> &work)
{
    double best = std::numeric_limits<double>::max();
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        work();
        best = std::min(best, t.nsecsElapsed() / 1e9);
    }
    return best;
}

// Plain zlib: one raw deflate stream at the default level into a buffer of its bound.
QByteArray zlibDeflate(const QByteArray &data)
{
    z_stream zs{};
    deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&zs, uLong(data.size()))), Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.truncate(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return out;
}

struct Figures
{
    int samples = 0;
    int columns = 0;
    qsizetype packetBytes = 0, sealedBytes = 0, deflatedBytes = 0;
    double packetSeconds = 0, deflateSeconds = 0, encodeSeconds = 0;
    long packetGrowth = -1, deflateGrowth = -1;
    double ratio() const { return packetSeconds / deflateSeconds; }
    double mib() const { return packetBytes / (1024.0 * 1024.0); }
};

bool measure(int samples, int runs, Figures *f)
{
    QTemporaryDir dir;
    const QString path = copyTemplate(dir, QStringLiteral("store.fdb"));
    DataTable rows;
    {
        QSqlDatabase db = openLocalDatabase(path, QStringLiteral("bench"));
        if (!db.isOpen() || !fill(db, samples)) {
            std::fprintf(stderr, "the store could not be filled\n");
            return false;
        }
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT S.*, SO.* FROM SAMPLE S LEFT OUTER JOIN SAMPLE_OFFICER SO ON SO.CODE = "
                                 "S.SAMPLE_OFFICER__CODE ORDER BY SO.NAME, S.LA_SAMPLENO"));
        QString error;
        if (!rows.fillFromQuery(q, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return false;
        }
    }
    closeDatabaseConnection(QStringLiteral("bench"));
    f->samples = rows.rowCount();
    f->columns = rows.fieldCount();

    // The packet as a delivery makes it: encoded and compressed side by side, enciphered.
    QByteArray packet;
    PeakMemory packetMemory;
    packetMemory.start();
    f->packetSeconds = fastest(runs, [&]() {
        QString error;
        if (!PacketCipher::makePacket(rows, &packet, &error))
            std::fprintf(stderr, "packet: %s\n", qPrintable(error));
    });
    f->packetGrowth = packetMemory.growthKiB();
    f->sealedBytes = packet.size();

    // The same dataset packet encoded whole, for plain zlib to deflate.
    const QByteArray encoded = DataPacket::encode(rows);
    f->packetBytes = encoded.size();
    QByteArray deflated;
    PeakMemory deflateMemory;
    deflateMemory.start();
    f->deflateSeconds = fastest(runs, [&]() { deflated = zlibDeflate(encoded); });
    f->deflateGrowth = deflateMemory.growthKiB();
    f->deflatedBytes = deflated.size();
    f->encodeSeconds = fastest(runs, [&]() { DataPacket::encodeTo(rows, [](QByteArrayView) {}); });
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int samples = argc > 1 ? std::max(10, atoi(argv[1])) : 5000;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;

    Figures small, large;
    if (!measure(samples / 10, runs, &small) || !measure(samples, runs, &large))
        return 1;
    for (const Figures *f : {&small, &large}) {
        std::printf("%d samples, %d columns: dataset packet %lld bytes, enciphered packet %lld bytes, plain deflate %lld "
                    "bytes (%.1f%%)\n",
                    f->samples, f->columns, static_cast<long long>(f->packetBytes),
                    static_cast<long long>(f->sealedBytes), static_cast<long long>(f->deflatedBytes),
                    100.0 * f->deflatedBytes / f->packetBytes);
        std::printf("  encode + seal: %8.1f ms = %7.1f MiB/s of dataset packet, peak memory growth %ld KiB\n",
                    f->packetSeconds * 1e3, f->mib() / f->packetSeconds, f->packetGrowth);
        std::printf("  plain deflate: %8.1f ms = %7.1f MiB/s, peak memory growth %ld KiB\n", f->deflateSeconds * 1e3,
                    f->mib() / f->deflateSeconds, f->deflateGrowth);
        std::printf("  encoder alone: %8.1f ms = %7.1f MiB/s (for information)\n", f->encodeSeconds * 1e3,
                    f->mib() / f->encodeSeconds);
        std::printf("  encode + seal / plain deflate: %.2f (aim: 1.80 or less)\n", f->ratio());
    }
    std::printf("samples=%d columns=%d packet_bytes=%lld sealed_bytes=%lld deflated_bytes=%lld packet_ms=%.1f "
                "deflate_ms=%.1f encode_ms=%.1f compression=%.3f packet_to_deflate_%d=%.2f packet_to_deflate_%d=%.2f "
                "packet_peak_growth_kib_%d=%ld packet_peak_growth_kib_%d=%ld deflate_peak_growth_kib_%d=%ld "
                "deflate_peak_growth_kib_%d=%ld\n",
                large.samples, large.columns, static_cast<long long>(large.packetBytes),
                static_cast<long long>(large.sealedBytes), static_cast<long long>(large.deflatedBytes),
                large.packetSeconds * 1e3, large.deflateSeconds * 1e3, large.encodeSeconds * 1e3,
                double(large.deflatedBytes) / large.packetBytes, small.samples, small.ratio(), large.samples,
                large.ratio(), small.samples, small.packetGrowth, large.samples, large.packetGrowth, small.samples,
                small.deflateGrowth, large.samples, large.deflateGrowth);
    return 0;
}
