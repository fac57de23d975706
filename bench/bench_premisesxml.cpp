// bench_premisesxml [megabytes]
//
// The premises XML reader over files that hold one text of `megabytes` MiB (default 200) in each
// place a text can stand: a record's leaf, an element the reader passes over, the root, an
// attribute, a comment, a processing instruction, a CDATA section and the document type. Each file
// is written (streaming), read once and deleted. Prints for each place whether the file was refused
// and the reader's peak memory; the last line holds the figures as name=value pairs.
// bench_premisesxml --file FILE reads one file of one's own in the same way.
#include "PeakMemory.h"
#include "base/VarnexError.h"
#include "exchange/PremisesXmlReader.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

struct Place
{
    const char *name;
    QByteArray head;
    QByteArray tail;
};

const QList<Place> places = {
    {"leaf", "<PremisesData><PremisesList><Premises><BusinessId>", "</BusinessId></Premises></PremisesList></PremisesData>"},
    {"skipped", "<PremisesData><Other>", "</Other></PremisesData>"},
    {"root", "<CPVRXPREM_ME>", "</CPVRXPREM_ME>"},
    {"attribute", "<CPVRXPREM_ME a=\"", "\"/>"},
    {"comment", "<CPVRXPREM_ME><!--", "--></CPVRXPREM_ME>"},
    {"pi", "<CPVRXPREM_ME><?pi ", "?></CPVRXPREM_ME>"},
    {"cdata", "<CPVRXPREM_ME><![CDATA[", "]]></CPVRXPREM_ME>"},
    {"doctype", "<!DOCTYPE CPVRXPREM_ME [<!ENTITY e \"", "\">]><CPVRXPREM_ME/>"},
};

void writeFile(const QString &path, const Place &place, qint64 megabytes)
{
    QFile f(path);
    const QByteArray mebibyte(1024 * 1024, 'x');
    bool ok = f.open(QIODevice::WriteOnly) && f.write(place.head) == place.head.size();
    for (qint64 i = 0; ok && i < megabytes; ++i)
        ok = f.write(mebibyte) == mebibyte.size();
    if (!ok || f.write(place.tail) != place.tail.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

struct Outcome
{
    bool refused = false;
    int records = 0;
    long peakKiB = 0;
};

Outcome readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        std::exit(1);
    }
    Outcome outcome;
    PeakMemory peak;
    peak.start();
    PremisesXmlReader reader;
    reader.OnRecord = [&outcome](const PremisesXmlReader::Record &) { ++outcome.records; };
    try {
        reader.Read(f, path);
    } catch (const VarnexError &e) {
        outcome.refused = true;
        std::printf("  %s\n", qPrintable(e.message().left(200)));
    }
    outcome.peakKiB = peak.peakKiB();
    return outcome;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("--file")) {
        const Outcome o = readFile(args.value(1));
        std::printf("refused=%d records=%d peak_kib=%ld\n", int(o.refused), o.records, o.peakKiB);
        return 0;
    }
    const qint64 megabytes = args.isEmpty() ? 200 : args.at(0).toLongLong();
    QTemporaryDir dir;
    QByteArray figures = "megabytes=" + QByteArray::number(megabytes);
    long worst = 0;
    for (const Place &place : places) {
        const QString path = dir.filePath(QStringLiteral("%1.xml").arg(QLatin1String(place.name)));
        writeFile(path, place, megabytes);
        const Outcome o = readFile(path);
        QFile::remove(path);
        std::printf("%-10s %s, peak %ld KiB\n", place.name, o.refused ? "refused" : "read", o.peakKiB);
        figures += QByteArray(" ") + place.name + "_refused=" + QByteArray::number(int(o.refused)) + " " + place.name
                   + "_peak_kib=" + QByteArray::number(qint64(o.peakKiB));
        worst = std::max(worst, o.peakKiB);
    }
    std::printf("%s worst_peak_kib=%ld\n", figures.constData(), worst);
    return 0;
}
