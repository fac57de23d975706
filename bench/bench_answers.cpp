// bench_answers [readers] [MiB] [crowd] [crowd MiB] [--server PATH]
//
// Against a varnex-server of its own on a loopback port (127.0.0.1 only), clients that ask for an
// attachment and never read the answer:
// 1. `crowd` of them (default 260) ask for one of `crowd MiB` (default 6); then a fresh IsAlive is
//    timed (`fresh_call_ms`; aim: under 1000) and the answers given and refused are counted;
// 2. `readers` of them (default 50) ask for one of `MiB` (default 20): the server's resident
//    memory at its peak above its idle size (`peak_growth_mib`; aim: under the server's memory
//    budget plus 64 MiB) and once they have closed (`after_close_growth_mib`; aim: under 64).
// Every wait is bounded. --server runs another build of the server (to compare with an older one).
#include "BenchServer.h"
#include "PeakMemory.h"
#include "remote/HttpChannel.h"
#include "remote/RemoteDataAdapter.h"
#include "remote/SyncService.h"
#include "remote/WireCodec.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

using namespace Wire;

namespace {

long serverKiB(qint64 pid, const char *field)
{
    return statusKiB(field, QString::number(pid));
}

bool resetPeak(qint64 pid)
{
    QFile clear(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

qint64 storeAttachment(const QString &url, qint64 bytes)
{
    QByteArray content(bytes, 'a');
    QBuffer buffer(&content);
    buffer.open(QIODevice::ReadOnly);
    HttpChannel channel;
    channel.setTargetUrl(url);
    RemoteDataAdapter adapter(channel, QStringLiteral("FileUploadService"));
    const QVariantMap row{{QStringLiteral("FILE_NAME"), QStringLiteral("answer.bin")},
                          {QStringLiteral("SAMPLE__CODE"), QStringLiteral("BENCH-1")}};
    const DataTable stored = adapter.ApplyChange(QStringLiteral("ATTACHMENT"), {RowChange::Insert, {}, row},
                                                 {QStringLiteral("FILE_CONTENT"), &buffer, content.size()}, {}, 600000);
    return stored.value(0, QStringLiteral("ID")).toLongLong();
}

QByteArray attachmentRequest(qint64 id)
{
    const Param params{QStringLiteral("Params"), Type::Params, encodeDatasetParams({{QStringLiteral("Id"), id}})};
    const QByteArray call = encodeRequest({QStringLiteral("FileUploadService"), QStringLiteral("GetData"),
                                           {Param::string(QStringLiteral("DatasetName"), QStringLiteral("ATTACHMENT_FOR_ID")), params}});
    return "POST /varnex/bin HTTP/1.1\r\nHost: x\r\nContent-Length: " + QByteArray::number(call.size()) + "\r\n\r\n" + call;
}

// A client that sends its request and then reads nothing (a receive buffer of 4 KiB).
class NonReader
{
public:
    NonReader(int port, const QByteArray &request)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int buffer = 4096;
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(quint16(port));
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0)
            ::send(m_fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
    }
    ~NonReader() { ::close(m_fd); }
    NonReader(const NonReader &) = delete;
    NonReader &operator=(const NonReader &) = delete;
    // The status of its answer, looked at without taking it; 0 while none has come, -1 when the
    // connection was closed or reset (one that could not connect or send among them).
    int status() const
    {
        char line[12];
        const ssize_t n = ::recv(m_fd, line, sizeof line, MSG_PEEK | MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
            return -1;
        return n == sizeof line ? QByteArray(line + 9, 3).toInt() : 0;
    }

private:
    int m_fd = -1;
};

struct Crowd
{
    int answered = 0, refused = 0, none = 0;
};

// Opens `count` non-readers and waits (at most 120 s) until each has the start of its answer.
Crowd openCrowd(std::vector<std::unique_ptr<NonReader>> &crowd, int port, const QByteArray &request, int count)
{
    for (int i = 0; i < count; ++i)
        crowd.push_back(std::make_unique<NonReader>(port, request));
    Crowd c;
    QElapsedTimer waited;
    waited.start();
    do {
        c = Crowd();
        for (const auto &r : crowd) {
            const int status = r->status();
            (status == 200 ? c.answered : status == 0 ? c.none : c.refused) += 1;
        }
        if (c.none > 0)
            QThread::msleep(100);
    } while (c.none > 0 && waited.elapsed() < 120000);
    return c;
}

// The server's resident size once it has stopped falling (at most 10 s).
long settledKiB(qint64 pid)
{
    long last = serverKiB(pid, "VmRSS:");
    for (int i = 0; i < 20; ++i) {
        QThread::msleep(500);
        const long now = serverKiB(pid, "VmRSS:");
        if (now >= last - 1024)
            return now;
        last = now;
    }
    return last;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString program;
    if (const qsizetype at = args.indexOf(QStringLiteral("--server")); at >= 0 && at + 1 < args.size()) {
        program = args.at(at + 1);
        args.remove(at, 2);
    }
    const int readers = args.value(0, QStringLiteral("50")).toInt();
    const qint64 mib = args.value(1, QStringLiteral("20")).toLongLong();
    const int crowdSize = args.value(2, QStringLiteral("260")).toInt();
    const qint64 crowdMib = args.value(3, QStringLiteral("6")).toLongLong();

    QTemporaryDir dir;
    QProcess server;
    const QString url = startBenchServer(server, dir.filePath(QStringLiteral("server")), {}, program);
    if (url.isEmpty())
        return 1;
    const qint64 pid = server.processId();
    const int port = QUrl(url).port();
    const qint64 large = storeAttachment(url, mib * 1024 * 1024);
    const qint64 small = storeAttachment(url, crowdMib * 1024 * 1024);
    const long idleKiB = settledKiB(pid);

    // 1. A crowd of non-readers, then a fresh call.
    Crowd crowd;
    qint64 freshMs = -1;
    {
        std::vector<std::unique_ptr<NonReader>> clients;
        crowd = openCrowd(clients, port, attachmentRequest(small), crowdSize);
        HttpChannel channel;
        channel.setTargetUrl(url);
        channel.setTimeoutMs(60000);
        QElapsedTimer t;
        t.start();
        try {
            if (SyncService(channel).IsAlive())
                freshMs = t.elapsed();
        } catch (const std::exception &e) {
            std::fprintf(stderr, "the fresh call failed after %lld ms: %s\n", static_cast<long long>(t.elapsed()), e.what());
        }
    }
    const long afterCrowdKiB = settledKiB(pid);

    // 2. Non-readers of a large answer: the server's memory while they wait and once they close.
    const bool peakReset = resetPeak(pid);
    const long startKiB = serverKiB(pid, "VmRSS:");
    Crowd held;
    long heldKiB = -1;
    {
        std::vector<std::unique_ptr<NonReader>> clients;
        held = openCrowd(clients, port, attachmentRequest(large), readers);
        heldKiB = serverKiB(pid, "VmRSS:");
    }
    const long peakKiB = peakReset ? serverKiB(pid, "VmHWM:") : -1;
    const long afterKiB = settledKiB(pid);
    server.kill();
    server.waitForFinished(5000);

    const auto mibOf = [](long kib) { return kib < 0 ? -1.0 : double(kib) / 1024; };
    std::printf("server idle: %.0f MiB resident\n", mibOf(idleKiB));
    std::printf("%d clients not reading a %lld MiB answer: %d answered, %d refused, %d without an answer; "
                "a fresh call answered in %lld ms; %.0f MiB resident once they closed\n",
                crowdSize, static_cast<long long>(crowdMib), crowd.answered, crowd.refused, crowd.none,
                static_cast<long long>(freshMs), mibOf(afterCrowdKiB));
    std::printf("%d clients not reading a %lld MiB answer: %d answered, %d refused, %d without an answer; "
                "resident %.0f MiB at the start, %.0f MiB while they wait, %.0f MiB at the peak, %.0f MiB once they closed\n",
                readers, static_cast<long long>(mib), held.answered, held.refused, held.none, mibOf(startKiB), mibOf(heldKiB),
                mibOf(peakKiB), mibOf(afterKiB));
    std::printf("crowd=%d crowd_mib=%lld fresh_call_ms=%lld crowd_answered=%d crowd_refused=%d readers=%d mib=%lld "
                "answered=%d refused=%d idle_mib=%.0f held_growth_mib=%.0f peak_growth_mib=%.0f after_close_growth_mib=%.0f\n",
                crowdSize, static_cast<long long>(crowdMib), static_cast<long long>(freshMs), crowd.answered, crowd.refused,
                readers, static_cast<long long>(mib), held.answered, held.refused, mibOf(idleKiB), mibOf(heldKiB - startKiB),
                peakKiB < 0 ? -1.0 : mibOf(peakKiB - startKiB), mibOf(afterKiB - idleKiB));
    return 0;
}
