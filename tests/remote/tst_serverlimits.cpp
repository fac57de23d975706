// The stand-in server's limits against a real varnex-server on a loopback port: bodies above the
// limit, chunked or not, are refused at once; malformed framing (a missing or repeated Host, a
// request line not strictly formed included) and id parameters that are no numbers are refused;
// clients that dawdle, and bodies that stop arriving, neither stop it answering others nor stay;
// a connection it closes delivers its answers; answers not taken are cut off and counted against the
// memory budget, and take a new connection's place; a connection over the cap replaces exactly one,
// and waits without the server spinning when no slot can be freed; calls run side by side, an upload
// holding up neither IsAlive nor the others; a --bind beyond loopback is warned about.
#include "remote/HttpChannel.h"
#include "remote/RemoteDataAdapter.h"
#include "remote/RemoteError.h"
#include "remote/SyncService.h"
#include "remote/SyncWorkerHelper_DM.h"
#include "remote/TableCodec.h"
#include "remote/WireCodec.h"
#include "support/ServerProcess.h"

#include <QBuffer>
#include <QUuid>
#include <QtTest>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace Wire;

namespace {

constexpr int MaxBody = 4 * 1024 * 1024; // the servers' --max-body

// The statuses of the answers in `in`, in order, each answer framed by its Content-Length.
QList<int> statusesOf(const QByteArray &in)
{
    QList<int> statuses;
    for (qsizetype at = 0; in.mid(at).startsWith("HTTP/1.1 ");) {
        statuses << in.mid(at + 9, 3).toInt();
        const qsizetype end = in.indexOf("\r\n\r\n", at);
        if (end < 0)
            break;
        const QByteArray head = in.mid(at, end - at).toLower();
        const qsizetype length = head.indexOf("\r\ncontent-length:");
        const qsizetype lengthEnd = head.indexOf("\r\n", length + 2);
        at = end + 4 + (length < 0 ? 0 : head.mid(length + 17, lengthEnd < 0 ? -1 : lengthEnd - length - 17).trimmed().toLongLong());
    }
    return statuses;
}

// A plain socket to the server, each wait on it bounded by a receive time-out.
class RawConnection
{
public:
    // A receive buffer of `receiveBuffer` bytes (0: the system's) holds little of an answer not read.
    explicit RawConnection(int port, int receiveTimeoutMs = 5000, int receiveBuffer = 0)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0)
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(quint16(port));
        timeval tv{receiveTimeoutMs / 1000, (receiveTimeoutMs % 1000) * 1000};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    }
    ~RawConnection() { ::close(m_fd); }
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;

    bool connected() const { return m_connected; }
    // False once the server has closed the connection (or refused what was sent).
    bool send(const QByteArray &bytes)
    {
        return ::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    // What arrives until the server closes the connection or the receive time-out passes.
    QByteArray receive()
    {
        QByteArray in;
        char buffer[4096];
        ssize_t n;
        while ((n = ::recv(m_fd, buffer, sizeof buffer, 0)) > 0)
            in.append(buffer, n);
        m_closed = n == 0;
        return in;
    }
    // True when the last receive() ended because the server closed the connection.
    bool closedByServer() const { return m_closed; }
    // True when the server has closed the connection by now and sent nothing on it; waits for nothing.
    bool droppedByServer() const
    {
        pollfd p{m_fd, POLLIN, 0};
        char byte;
        return ::poll(&p, 1, 0) == 1 && ::recv(m_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
    }
    // The status of the answer that arrives, 0 for none.
    int status() { return statusesOf(receive()).value(0); }
    // The status of the answer that arrives, read from its first line alone: the rest is left
    // where it is, untaken. 0 for none.
    int statusLineOnly()
    {
        QByteArray line(12, '\0');
        qsizetype at = 0;
        for (ssize_t n; at < line.size() && (n = ::recv(m_fd, line.data() + at, size_t(line.size() - at), 0)) > 0;)
            at += n;
        return at == line.size() && line.startsWith("HTTP/1.1 ") ? line.mid(9, 3).toInt() : 0;
    }
    // Waits, up to timeoutMs, until the server has ended the connection, with its end or a reset;
    // what came before is left where it is.
    bool endedByServer(int timeoutMs)
    {
        pollfd p{m_fd, POLLRDHUP, 0};
        return ::poll(&p, 1, timeoutMs) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
    }
    // Waits, up to timeoutMs, until the server has reset the connection.
    bool resetByServer(int timeoutMs)
    {
        pollfd p{m_fd, 0, 0};
        return ::poll(&p, 1, timeoutMs) == 1 && (p.revents & (POLLERR | POLLHUP));
    }

private:
    int m_fd = -1;
    bool m_connected = false;
    bool m_closed = false;
};

QByteArray isAliveRequest()
{
    return encodeRequest({QStringLiteral("SyncService"), QStringLiteral("IsAlive"), {}});
}

// What the kernel holds for the connections of a server's port, from /proc/net/tcp: connections
// not accepted yet, bytes arrived that the server has not read, and bytes this side has sent that
// have not arrived.
struct PortQueues
{
    int notAccepted = 0;
    qint64 unread = 0;
    qint64 underway = 0;
    // Every connection accepted and every byte sent to the server read by it.
    bool allTaken() const { return notAccepted == 0 && unread == 0 && underway == 0; }
};

PortQueues portQueues(int port)
{
    PortQueues queues;
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return {-1, -1, -1};
    table.readLine(); // the column names
    const auto portOf = [](const QByteArray &address) { return address.mid(address.indexOf(':') + 1).toInt(nullptr, 16); };
    for (QByteArray line; !(line = table.readLine()).isEmpty();) {
        // sl local rem st tx_queue:rx_queue tr:when retrnsmt uid timeout inode
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 10)
            continue;
        const QList<QByteArray> q = f[4].split(':');
        const qint64 tx = q.value(0).toLongLong(nullptr, 16), rx = q.value(1).toLongLong(nullptr, 16);
        if (portOf(f[1]) == port) {
            if (f[3] == "0A")
                queues.notAccepted += int(rx); // a listening socket's count of connections waiting
            else if (f[9] != "0")
                queues.unread += rx; // an accepted connection still open (an orphan has no inode)
        } else if (portOf(f[2]) == port) {
            queues.underway += tx;
        }
    }
    return queues;
}

// The CPU time a process has used, in clock ticks; -1 when it cannot be read.
qint64 cpuTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // utime and stime, the 14th and 15th fields, after the parenthesised command name.
    const QList<QByteArray> fields = stat.readAll().split(')').last().simplified().split(' ');
    return fields.value(11).toLongLong() + fields.value(12).toLongLong();
}

// The status and, for a refusal, the message of a call sent as it is, without envelope.
// A text that the request holds once, where a test writes CBOR of its own (rawCall's `cbor`).
const QString RawValueHere = QStringLiteral("raw CBOR value here");

// `cbor`, when given, takes the place of the request's value RawValueHere: bytes that no QVariant
// encodes (an integer beyond 64 bits, a tag).
std::pair<long, QString> rawCall(const QString &url, const Request &request, const QByteArray &cbor = QByteArray())
{
    HttpChannel channel;
    channel.setTargetUrl(url);
    channel.setTimeoutMs(5000);
    long status = 0;
    QByteArray body = encodeRequest(request);
    if (!cbor.isEmpty()) {
        const QByteArray placeholder = QCborValue(RawValueHere).toCbor();
        if (body.count(placeholder) != 1)
            return {0, QStringLiteral("the request does not hold the placeholder once")};
        body.replace(placeholder, cbor);
    }
    const Reply reply = decodeReply(channel.post(body, 0, &status));
    return {status, reply.ok ? QString() : reply.errorMessage};
}

// Stores an attachment of `bytes` bytes on the server; its id, 0 when it could not.
qint64 storeAttachment(const QString &url, qint64 bytes)
{
    QByteArray content(bytes, 'a');
    QBuffer buffer(&content);
    buffer.open(QIODevice::ReadOnly);
    HttpChannel channel;
    channel.setTargetUrl(url);
    RemoteDataAdapter adapter(channel, QStringLiteral("FileUploadService"));
    const QVariantMap row{{QStringLiteral("FILE_NAME"), QStringLiteral("answer.bin")},
                          {QStringLiteral("SAMPLE__CODE"), QStringLiteral("ANSWER-1")}};
    try {
        const DataTable stored = adapter.ApplyChange(QStringLiteral("ATTACHMENT"), {RowChange::Insert, {}, row},
                                                     {QStringLiteral("FILE_CONTENT"), &buffer, content.size()}, {}, 120000);
        return stored.rowCount() == 1 ? stored.value(0, QStringLiteral("ID")).toLongLong() : 0;
    } catch (const VarnexError &e) {
        qWarning("%s", qPrintable(e.message()));
        return 0;
    }
}

// The request of an attachment's content, as it goes on the wire.
QByteArray attachmentRequest(qint64 id)
{
    const Param params{QStringLiteral("Params"), Type::Params, encodeDatasetParams({{QStringLiteral("Id"), id}})};
    const QByteArray call = encodeRequest({QStringLiteral("FileUploadService"), QStringLiteral("GetData"),
                                           {Param::string(QStringLiteral("DatasetName"), QStringLiteral("ATTACHMENT_FOR_ID")), params}});
    return "POST /varnex/bin HTTP/1.1\r\nHost: x\r\nContent-Length: " + QByteArray::number(call.size()) + "\r\n\r\n" + call;
}

// A client that asks for an answer and does not read it: its receive buffer holds 4 KiB of it.
constexpr int NotReading = 4096;

QVariantMap officeRow(qint64 id, const QString &code)
{
    return {{QStringLiteral("ID"), id},
            {QStringLiteral("UNIQUE_UUID"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
            {QStringLiteral("CODE"), code},
            {QStringLiteral("LOCAL_AUTHORITY__CODE"), QStringLiteral("DEMO")}};
}

} // namespace

class TestServerLimits : public QObject
{
    Q_OBJECT

private:
    ServerProcess m_server;     // --max-body 4 MiB, --header-timeout 2
    ServerProcess m_briefBodies; // --max-body 4 MiB, --body-timeout 3
    int port(const ServerProcess &server) const { return QUrl(server.url()).port(); }
    int port() const { return port(m_server); }
    bool alive(int timeoutMs = 3000) const
    {
        HttpChannel channel;
        channel.setTargetUrl(m_server.url());
        channel.setTimeoutMs(timeoutMs);
        try {
            return SyncService(channel).IsAlive();
        } catch (const RemoteError &) {
            return false;
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_server.start({QStringLiteral("--enable-control"), QStringLiteral("--max-body"), QString::number(MaxBody),
                                 QStringLiteral("--header-timeout"), QStringLiteral("2")}),
                 qPrintable(m_server.errorText()));
        QVERIFY2(m_briefBodies.start({QStringLiteral("--max-body"), QString::number(MaxBody), QStringLiteral("--body-timeout"), QStringLiteral("3")}),
                 qPrintable(m_briefBodies.errorText()));
    }

    // Each body is answered as soon as its head (or its chunks) say what it is, while the client
    // is still sending: a declared 10 GiB was read to its end before, a chunked one without limit.
    void bodiesAreJudgedAsTheyArrive_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("repeat"); // times the body is sent, until the server stops taking it
        QTest::addColumn<int>("status");
        const QByteArray post = "POST /varnex/bin HTTP/1.1\r\nHost: localhost\r\n";
        const QByteArray chunk = "10000\r\n" + QByteArray(0x10000, 'x') + "\r\n";
        QTest::newRow("declared 10 GiB") << post + "Content-Length: 10737418240\r\n\r\n" << QByteArray(0x10000, 'x') << 800 << 413;
        QTest::newRow("chunked beyond the limit") << post + "Transfer-Encoding: chunked\r\n\r\n" << chunk << 800 << 413;
        QTest::newRow("chunked within the limit")
            << post + "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
            << QByteArray::number(isAliveRequest().size(), 16) + "\r\n" + isAliveRequest() + "\r\n0\r\n\r\n" << 1 << 200;
        QTest::newRow("compressed body") << post + "Content-Encoding: gzip\r\nContent-Length: 20\r\n\r\n" << QByteArray(20, 'x')
                                         << 1 << 415;
        QTest::newRow("chunk size that is no number") << post + "Transfer-Encoding: chunked\r\n\r\n" << QByteArray("zz\r\nxx\r\n")
                                                      << 1 << 400;
        QTest::newRow("another transfer coding") << post + "Transfer-Encoding: gzip, chunked\r\n\r\n" << QByteArray("0\r\n\r\n")
                                                 << 1 << 501;
        QTest::newRow("length and chunks") << post + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n"
                                           << QByteArray("0\r\n\r\n") << 1 << 400;
    }
    void bodiesAreJudgedAsTheyArrive()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, body);
        QFETCH(int, repeat);
        QFETCH(int, status);
        RawConnection c(port());
        QVERIFY(c.connected());
        QVERIFY(c.send(head));
        for (int i = 0; i < repeat && c.send(body); ++i) {
        }
        QCOMPARE(c.status(), status);
        QVERIFY(alive());
    }

    // Framing that two readers of HTTP could understand differently is refused with 400 (501 for a
    // coding the server does not take) and the connection closed: a blank before a header's colon,
    // a NUL or a bare CR, a chunk size that is not bare hex digits, Transfer-Encoding twice. The
    // forms the rules allow still pass.
    void malformedFramingIsRefused_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        const QByteArray call = isAliveRequest();
        const QByteArray post = "POST /varnex/bin HTTP/1.1\r\nHost: localhost\r\n";
        const QByteArray length = "Content-Length: " + QByteArray::number(call.size()) + "\r\n";
        const QByteArray hex = QByteArray::number(call.size(), 16);
        const QByteArray chunked = "Transfer-Encoding: chunked\r\n";
        const auto chunkedBody = [&](const QByteArray &sizeLine, const QByteArray &trailer = {}) {
            return sizeLine + "\r\n" + call + "\r\n0\r\n" + trailer + "\r\n";
        };
        const QByteArray close = "Connection: close\r\n";

        QTest::newRow("blank before the colon") << post + "Content-Length : " + QByteArray::number(call.size()) + "\r\n\r\n" + call << 400;
        QTest::newRow("tab before the colon") << post + "X-Note\t: a\r\n" + length + "\r\n" + call << 400;
        QTest::newRow("NUL in a header value") << post + QByteArray("X-Note: a\0b\r\n", 13) + length + "\r\n" + call << 400;
        QTest::newRow("bare CR in a header value") << post + "X-Note: a\rb\r\n" + length + "\r\n" + call << 400;
        QTest::newRow("bare CR in the request line") << "POST /varnex/bin\rX HTTP/1.1\r\nHost: localhost\r\n" + length + "\r\n" + call
                                                    << 400;
        QTest::newRow("chunk size 0x3e") << post + chunked + "\r\n" + chunkedBody("0x" + hex) << 400;
        QTest::newRow("chunk size +3e") << post + chunked + "\r\n" + chunkedBody("+" + hex) << 400;
        QTest::newRow("chunk size after a blank") << post + chunked + "\r\n" + chunkedBody(" " + hex) << 400;
        QTest::newRow("NUL after the chunk size") << post + chunked + "\r\n" + chunkedBody(hex + QByteArray(";a\0", 3)) << 400;
        QTest::newRow("NUL in a trailer") << post + chunked + "\r\n" + chunkedBody(hex, QByteArray("X-T: \0\r\n", 9)) << 400;
        QTest::newRow("Transfer-Encoding twice") << post + "Transfer-Encoding: gzip\r\n" + chunked + "\r\n" + chunkedBody(hex) << 501;
        QTest::newRow("empty Transfer-Encoding") << post + "Transfer-Encoding:\r\n" + length + "\r\n" + call << 400;
        QTest::newRow("no Host") << "POST /varnex/bin HTTP/1.1\r\n" + length + "\r\n" + call << 400;
        QTest::newRow("Host twice") << post + "Host: elsewhere\r\n" + length + "\r\n" + call << 400;
        QTest::newRow("chunk line beyond 4 KiB") << post + chunked + "\r\n" + chunkedBody(hex + ";" + QByteArray(5000, 'x')) << 400;

        QTest::newRow("blanks around a value") << post + close + "Content-Length: \t" + QByteArray::number(call.size()) + "  \r\n\r\n" + call
                                               << 200;
        QTest::newRow("tab inside a value") << post + close + "X-Note: a\tb\r\n" + length + "\r\n" + call << 200;
        QTest::newRow("HTTP/1.0 without Host") << "POST /varnex/bin HTTP/1.0\r\n" + length + "\r\n" + call << 200;
        QTest::newRow("line ends without CR") << "POST /varnex/bin HTTP/1.1\nHost: localhost\nConnection: close\n" + length.chopped(2) + "\n\n"
                + call << 200;
        QTest::newRow("upper-case chunk size, extension, trailer")
            << post + close + chunked + "\r\n" + chunkedBody(hex.toUpper() + " ;name=\"v\"", "X-Trailer: t\r\n") << 200;
    }
    void malformedFramingIsRefused()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        RawConnection c(port());
        QVERIFY(c.connected());
        QVERIFY(c.send(request));
        QCOMPARE(c.status(), status);
        QVERIFY2(c.closedByServer(), "the connection was left open");
        QVERIFY(alive());
    }

    // A request line is a method, a target and HTTP/1.1 or HTTP/1.0, parted by single blanks; any
    // other is refused with 400 naming the request line, and the connection closed without serving
    // the request pipelined behind it. Before, a line without its version or with a word after it
    // was refused but the connection went on serving, and two blanks before the target were served.
    void requestLinesAreFramedStrictly_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QList<int>>("statuses"); // of the request and of the one behind it
        const QList<int> refused{400};
        QTest::newRow("no version") << QByteArray("POST /varnex/bin") << refused;
        QTest::newRow("a word after the version") << QByteArray("POST /varnex/bin HTTP/1.1 extra") << refused;
        QTest::newRow("two blanks before the target") << QByteArray("POST  /varnex/bin HTTP/1.1") << refused;
        QTest::newRow("two blanks before the version") << QByteArray("POST /varnex/bin  HTTP/1.1") << refused;
        QTest::newRow("a blank in front") << QByteArray(" POST /varnex/bin HTTP/1.1") << refused;
        QTest::newRow("a blank at the end") << QByteArray("POST /varnex/bin HTTP/1.1 ") << refused;
        QTest::newRow("a tab for a blank") << QByteArray("POST\t/varnex/bin HTTP/1.1") << refused;
        QTest::newRow("a method that is no token") << QByteArray("PO@ST /varnex/bin HTTP/1.1") << refused;
        QTest::newRow("a target beyond ASCII") << QByteArray("POST /varnex/bin?b\xc3\xafn HTTP/1.1") << refused;
        QTest::newRow("the version in lower case") << QByteArray("POST /varnex/bin http/1.1") << refused;
        QTest::newRow("version 2.0") << QByteArray("POST /varnex/bin HTTP/2.0") << refused;
        QTest::newRow("HTTP/1.1") << QByteArray("POST /varnex/bin HTTP/1.1") << QList<int>{200, 200};
        QTest::newRow("HTTP/1.0, closed after it") << QByteArray("POST /varnex/bin HTTP/1.0") << QList<int>{200};
    }
    void requestLinesAreFramedStrictly()
    {
        QFETCH(QByteArray, line);
        QFETCH(QList<int>, statuses);
        const QByteArray call = isAliveRequest();
        const QByteArray rest = "\r\nHost: localhost\r\nContent-Length: " + QByteArray::number(call.size()) + "\r\n\r\n" + call;
        RawConnection c(port());
        QVERIFY(c.connected());
        QVERIFY(c.send(line + rest + "POST /varnex/bin HTTP/1.1\r\nConnection: close" + rest));
        const QByteArray answers = c.receive();
        QCOMPARE(statusesOf(answers), statuses);
        QVERIFY2(c.closedByServer(), "the connection was left open");
        if (statuses.first() == 400)
            QVERIFY2(answers.contains("The request line"), answers.constData());
    }

    // A parameter that takes an id is an integer or its decimal text; anything else is refused
    // with 400 naming it, where "100000abc" was read as 0 (and answered the whole table) and "87x"
    // as 87; so is a value in an encoding no 64-bit integer holds, which was taken as not given
    // (the whole table, or no attachment deleted and "Result 0").
    void idParametersTakeWholeNumbersOnly_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("dataset"); // or the command, for ExecuteCommand
        QTest::addColumn<QString>("param");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("rows"); // -1: refused
        QTest::addColumn<QByteArray>("cbor");  // the value's own CBOR, in the place of `value`
        QTest::addColumn<QString>("named");    // what the refusal must say of the value

        const QString sync = QStringLiteral("SyncService"), files = QStringLiteral("FileUploadService");
        const QString office = QStringLiteral("LOCAL_AUTH_OFFICE"), upload = QStringLiteral("LOCAL_AUTH_OFFICE_UPDATE");
        const QString last = QStringLiteral("lastupdateid"), update = QStringLiteral("updateid");
        const QVariant beyond = QStringLiteral("9223372036854775806");
        const auto add = [](const char *row, const QString &service, const QString &dataset, const QString &param,
                            const QVariant &value, int rows, const QByteArray &cbor = {}, const QString &named = {}) {
            QTest::newRow(row) << service << dataset << param << value << rows << cbor << named;
        };
        add("lastupdateid with letters", sync, office, last, QVariant(QStringLiteral("100000abc")), -1);
        add("lastupdateid as exponent", sync, office, last, QVariant(QStringLiteral("1e3")), -1);
        add("lastupdateid with a fraction", sync, office, last, QVariant(2.5), -1);
        add("lastupdateid true", sync, office, last, QVariant(true), -1);
        add("lastupdateid beyond 64 bits", sync, office, last, QVariant(QStringLiteral("9223372036854775808")), -1);
        add("updateid 87x", sync, upload, update, QVariant(QStringLiteral("87x")), -1);
        add("updateid empty", sync, upload, update, QVariant(QStringLiteral("")), -1);
        add("ItemId with SQL", QStringLiteral("PostboxV9Service"), QStringLiteral("LOOKUP_TABLE_EDIT"), QStringLiteral("ItemId"), QVariant(QStringLiteral("1 OR 1=1")), -1);
        add("Id with a blank inside", files, QStringLiteral("ATTACHMENT_FOR_ID"), QStringLiteral("Id"), QVariant(QStringLiteral("1 2")), -1);
        add("command ID 87x", files, QStringLiteral("attachment_delete"), QStringLiteral("ID"), QVariant(QStringLiteral("87x")), -1);
        add("command ID 3.5", files, QStringLiteral("attachment_delete"), QStringLiteral("ID"), QVariant(3.5), -1);

        add("lastupdateid as text", sync, office, last, beyond, 0);
        add("lastupdateid as integer", sync, office, last, QVariant(beyond.toLongLong()), 0);
        add("lastupdateid empty: not given", sync, office, last, QVariant(QStringLiteral("")), 1);
        add("updateid as text", sync, upload, update, QVariant(QStringLiteral("-1")), 0);
        add("command ID as text", files, QStringLiteral("attachment_delete"), QStringLiteral("ID"), QVariant(QStringLiteral("999999999")), 0);

        // Integers beyond 64 bits (plain, or as bignums), other tags and simple values.
        const QString items = QStringLiteral("PostboxV9Service"), lookup = QStringLiteral("LOOKUP_TABLE_EDIT");
        const QVariant raw = RawValueHere;
        const auto bytes = [](const char *data, int size) { return QByteArray(data, size); };
        add("lastupdateid bignum 99999999999999999999", sync, office, last, raw, -1, bytes("\xC2\x49\x05\x6B\xC7\x5E\x2D\x63\x0F\xFF\xFF", 11), QStringLiteral("99999999999999999999"));
        add("updateid negative bignum", sync, upload, update, raw, -1, bytes("\xC3\x49\x05\x6B\xC7\x5E\x2D\x63\x0F\xFF\xFF", 11), QStringLiteral("-100000000000000000000"));
        add("ItemId 2^63", items, lookup, QStringLiteral("ItemId"), raw, -1, bytes("\x1B\x80\x00\x00\x00\x00\x00\x00\x00", 9), QStringLiteral("9223372036854775808"));
        add("Id -2^63-1", files, QStringLiteral("ATTACHMENT_FOR_ID"), QStringLiteral("Id"), raw, -1, bytes("\x3B\x80\x00\x00\x00\x00\x00\x00\x00", 9), QStringLiteral("-9223372036854775809"));
        add("command ID 2^64-1", files, QStringLiteral("attachment_delete"), QStringLiteral("ID"), raw, -1, bytes("\x1B\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 9), QStringLiteral("18446744073709551615"));
        add("command ID tag 6", files, QStringLiteral("attachment_delete"), QStringLiteral("ID"), raw, -1, bytes("\xC6\x01", 2), QStringLiteral("tag 6"));
        add("lastupdateid simple value 16", sync, office, last, raw, -1, bytes("\xF0", 1), QStringLiteral("simple value 16"));
        // A tagged value is refused as what it was sent as: a date-time holding "61" was the id 61.
        add("lastupdateid date-time holding 61", sync, office, last, raw, -1, bytes("\xC0\x62" "61", 4), QStringLiteral("date-time (CBOR tag 0) \"61\""));
        add("ItemId bignum holding 5", items, lookup, QStringLiteral("ItemId"), raw, -1, bytes("\xC2\x41\x05", 3), QStringLiteral("bignum (CBOR tag 2) 5"));
        add("lastupdateid -2^63 is a whole number", sync, office, last, raw, 0, bytes("\x3B\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 9), QString());
    }
    void idParametersTakeWholeNumbersOnly()
    {
        QFETCH(QString, service);
        QFETCH(QString, dataset);
        QFETCH(QString, param);
        QFETCH(QVariant, value);
        QFETCH(int, rows);
        QFETCH(QByteArray, cbor);
        QFETCH(QString, named);
        const bool command = dataset == QLatin1String("attachment_delete");
        const Param params{QStringLiteral("Params"), Type::Params, encodeDatasetParams({{param, value}})};
        const Request request = command ? Request{service, QStringLiteral("ExecuteCommand"), {Param::string(QStringLiteral("CommandName"), dataset), params}}
                                        : Request{service, QStringLiteral("GetData"), {Param::string(QStringLiteral("DatasetName"), dataset), params}};
        const auto [status, refusal] = rawCall(m_server.url(), request, cbor);
        if (rows < 0) {
            QCOMPARE(status, 400L);
            QVERIFY2(refusal.contains(QStringLiteral("parameter ")) && refusal.contains(param) && refusal.contains(named),
                     qPrintable(refusal));
            return;
        }
        QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
        QCOMPARE(status, 200L);
        if (command || rows == 0)
            return; // nothing matched: no row, or no attachment removed
        // Taken as not given: the table's every row (the demo office at least).
        TSyncWorkerHelperDM helper(m_server.url());
        QVERIFY(helper.RemoteDataAdapter.Open(dataset, {{param, value}}).rowCount() >= rows);
    }

    // The 257th connection replaces one of those that wait, the one waiting longest, not two.
    void aConnectionOverTheCapReplacesOne()
    {
        ServerProcess server;
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        const int serverPort = QUrl(server.url()).port();
        std::vector<std::unique_ptr<RawConnection>> waiting;
        for (int i = 0; i < 256; ++i) {
            waiting.push_back(std::make_unique<RawConnection>(serverPort));
            QVERIFY(waiting.back()->connected());
        }
        // Answered only once the server has taken it, and so the 256 before it.
        RawConnection extra(serverPort);
        QVERIFY(extra.send("POST /varnex/bin HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: "
                           + QByteArray::number(isAliveRequest().size()) + "\r\n\r\n" + isAliveRequest()));
        QCOMPARE(extra.status(), 200);
        const auto dropped = [&waiting] {
            QList<int> ones;
            for (int i = 0; i < int(waiting.size()); ++i)
                if (waiting[size_t(i)]->droppedByServer())
                    ones << i;
            return ones;
        };
        // Every eviction is closed before the extra connection is taken, and so before its answer.
        QTRY_VERIFY_WITH_TIMEOUT(!dropped().isEmpty(), 10000);
        QCOMPARE(dropped(), QList<int>{0});
    }

    // With every connection slot holding a request in hand, a connection beyond them waits in the
    // listen queue while the server sleeps: it spun, using a whole core, until a slot was free.
    void fullSlotsLeaveTheServerIdle()
    {
        ServerProcess server;
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        // Long enough for every slot to be still busy at the end of the measurement below.
        QVERIFY(server.control(R"({"stallMs":20000})"));
        const int serverPort = QUrl(server.url()).port();
        const QByteArray request = "POST /varnex/bin HTTP/1.1\r\nHost: x\r\nContent-Length: "
            + QByteArray::number(isAliveRequest().size()) + "\r\n\r\n" + isAliveRequest();
        std::vector<std::unique_ptr<RawConnection>> busy;
        for (int i = 0; i < 256; ++i) {
            busy.push_back(std::make_unique<RawConnection>(serverPort));
            QVERIFY(busy.back()->send(request));
        }
        QTRY_VERIFY_WITH_TIMEOUT(portQueues(serverPort).allTaken(), 30000); // every request is in hand
        // The first may still take the place of the idle connection of the control call above.
        RawConnection extra(serverPort), another(serverPort);
        QVERIFY(extra.send(request) && another.send(request));
        QTRY_VERIFY_WITH_TIMEOUT(portQueues(serverPort).notAccepted >= 1 && portQueues(serverPort).unread == 0, 30000);
        // Nor does a client that sends its next call, or goes away, while its call is worked on:
        // its socket stays ready until the answer comes back.
        QVERIFY(busy.front()->send(request));
        busy.back().reset();
        const qint64 before = cpuTicks(server.pid());
        QVERIFY(before >= 0);
        // The time is the point: a server that spins uses the whole interval's CPU.
        QThread::msleep(1500);
        const qint64 used = cpuTicks(server.pid()) - before;
        const qint64 ticksPerSecond = sysconf(_SC_CLK_TCK);
        QVERIFY2(used * 4 < ticksPerSecond * 3 / 2, qPrintable(QStringLiteral("%1 ticks of CPU in 1.5 s").arg(used)));
    }

    // Clients that send their headers a byte at a time hold connections, not workers: the server
    // goes on answering, and cuts each of them off when its headers are overdue.
    void dawdlersNeitherStopTheServerNorStay()
    {
        constexpr int Dawdlers = 24;
        std::vector<std::unique_ptr<RawConnection>> slow;
        for (int i = 0; i < Dawdlers; ++i) {
            slow.push_back(std::make_unique<RawConnection>(port(), 8000));
            QVERIFY(slow.back()->send("POST /varnex/bin HTTP/1.1\r\nHost: x\r\n"));
        }
        std::atomic<bool> done{false};
        std::thread dribble([&] {
            for (int tick = 0; tick < 12 && !done; ++tick) {
                for (auto &c : slow)
                    c->send("X");
                // The pace is the point: a byte every 300 ms keeps each connection alive.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }
        });
        for (int i = 0; i < 3; ++i)
            QVERIFY(alive(3000));
        for (auto &c : slow)
            QCOMPARE(c->status(), 408);
        done = true;
        dribble.join();
    }

    // Bodies that have stopped arriving lock no one out, however many wait: their memory is counted
    // as their bytes arrive (before, declared bodies that never came took all of it, and every call
    // was answered "busy"), and a small call is taken whatever memory the others hold. A large body
    // is still refused once the bodies in hand take the budget (64 MiB here).
    void waitingBodiesLockNoOneOut_data()
    {
        QTest::addColumn<int>("waiting");
        QTest::addColumn<int>("sent");        // of each waiting body of MaxBody bytes
        QTest::addColumn<int>("largeStatus"); // of a body of 2 MiB, sent beside them: no message, or busy
        QTest::newRow("declared, none sent") << 40 << 0 << 400;
        QTest::newRow("all but a byte sent") << 16 << MaxBody - 1 << 503;
    }
    void waitingBodiesLockNoOneOut()
    {
        QFETCH(int, waiting);
        QFETCH(int, sent);
        QFETCH(int, largeStatus);
        const QByteArray post = "POST /varnex/bin HTTP/1.1\r\nHost: localhost\r\nContent-Length: ";
        std::vector<std::unique_ptr<RawConnection>> bodies;
        for (int i = 0; i < waiting; ++i) {
            bodies.push_back(std::make_unique<RawConnection>(port()));
            QVERIFY(bodies.back()->send(post + QByteArray::number(MaxBody) + "\r\n\r\n" + QByteArray(sent, 'x')));
        }
        QTRY_VERIFY_WITH_TIMEOUT(portQueues(port()).allTaken(), 30000); // every byte sent is in
        QVERIFY(alive());
        RawConnection large(port());
        QVERIFY(large.send(post + "2097152\r\n\r\n" + QByteArray(2097152, 'x')));
        QCOMPARE(large.status(), largeStatus);
        QVERIFY(alive());
    }

    // A body must keep arriving at 32 KiB a second, after a grace (3 s here): one that stops,
    // however much it said would come, or dribbles below the rate, is answered 408 soon after.
    // Before, a body had its grace plus a second per 32 KiB it declared, 128 s for 4 MiB. One
    // that keeps the rate has as long as it needs.
    void bodiesMustKeepArriving_data()
    {
        QTest::addColumn<int>("length"); // declared
        QTest::addColumn<int>("first");  // sent at once
        QTest::addColumn<int>("tick");   // sent every 250 ms after it, until the body is whole or answered
        QTest::addColumn<int>("status");
        QTest::newRow("nothing after the head") << MaxBody << 0 << 0 << 408;
        QTest::newRow("stops after 2 MiB") << MaxBody << 2 * 1024 * 1024 << 0 << 408;
        QTest::newRow("dribbles at 400 bytes a second") << MaxBody << 0 << 100 << 408;
        QTest::newRow("keeps 128 KiB a second for 6 s: no message") << 24 * 32768 << 0 << 32768 << 400;
    }
    void bodiesMustKeepArriving()
    {
        QFETCH(int, length);
        QFETCH(int, first);
        QFETCH(int, tick);
        QFETCH(int, status);
        RawConnection c(port(m_briefBodies), 20000);
        QVERIFY(c.send("POST /varnex/bin HTTP/1.1\r\nHost: localhost\r\nContent-Length: " + QByteArray::number(length) + "\r\n\r\n"
                       + QByteArray(first, 'x')));
        std::atomic<bool> answered{false};
        std::thread dribble([&] {
            for (int sent = first; tick > 0 && sent < length && !answered; sent += tick) {
                // The pace is the point: it sets the rate the body arrives at.
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
                c.send(QByteArray(std::min(tick, length - sent), 'x'));
            }
        });
        const int got = c.status();
        answered = true;
        dribble.join();
        QCOMPARE(got, status);
    }

    // A connection closed after its 100th request, with requests pipelined behind it, delivers
    // every answer and then its end: it was reset with those requests unread, and the reset
    // destroyed the answers the client had not read yet.
    void aClosingConnectionDeliversItsAnswers()
    {
        const QByteArray call = isAliveRequest();
        const QByteArray request = "POST /varnex/bin HTTP/1.1\r\nHost: localhost\r\nContent-Length: " + QByteArray::number(call.size())
            + "\r\n\r\n" + call;
        RawConnection c(port());
        QVERIFY(c.send(request.repeated(1000)));
        // The answers are read only once the connection's end is in: a reset would have destroyed
        // them by then.
        QVERIFY(c.endedByServer(30000));
        const QByteArray answers = c.receive();
        QVERIFY2(c.closedByServer(), "the connection was reset");
        QCOMPARE(statusesOf(answers), QList<int>(100, 200));
        QVERIFY(answers.sliced(answers.lastIndexOf("HTTP/1.1 ")).contains("Connection: close"));
    }

    // An answer is taken by the rule a body arrives by: a client that stops taking it is cut off
    // within the grace (1 s here), with a reset that drops what waits for it. Before, it had 30 s
    // plus a second per 32 KiB of the answer, 640 s for 20 MiB, and answers were never refused:
    // answers held are counted against the memory budget (8 MiB here) as bodies are, those above
    // 1 MiB answered "busy" once they would take it beyond.
    void answersAreTakenByTheBodysRules()
    {
        ServerProcess server;
        QVERIFY2(server.start({QStringLiteral("--body-timeout"), QStringLiteral("1"), QStringLiteral("--memory-budget"),
                               QString::number(8 * 1024 * 1024)}),
                 qPrintable(server.errorText()));
        const int serverPort = QUrl(server.url()).port();
        const qint64 id = storeAttachment(server.url(), 3 * 1024 * 1024);
        QVERIFY(id > 0);

        RawConnection cut(serverPort, 5000, NotReading);
        QVERIFY(cut.send(attachmentRequest(id)));
        QCOMPARE(cut.statusLineOnly(), 200);
        QVERIFY2(cut.resetByServer(60000), "a client that took nothing was not cut off");

        // Two answers of 3 MiB held fill the budget; a third would take it beyond.
        ServerProcess held;
        QVERIFY2(held.start({QStringLiteral("--memory-budget"), QString::number(8 * 1024 * 1024)}), qPrintable(held.errorText()));
        const int heldPort = QUrl(held.url()).port();
        const qint64 heldId = storeAttachment(held.url(), 3 * 1024 * 1024);
        QVERIFY(heldId > 0);
        std::vector<std::unique_ptr<RawConnection>> idle;
        QList<int> statuses;
        for (int i = 0; i < 3; ++i) {
            idle.push_back(std::make_unique<RawConnection>(heldPort, 30000, NotReading));
            QVERIFY(idle.back()->send(attachmentRequest(heldId)));
            statuses << idle.back()->statusLineOnly();
        }
        QCOMPARE(statuses, (QList<int>{200, 200, 503}));
        idle.clear(); // closing them gives the memory back
        RawConnection again(heldPort, 30000);
        QVERIFY(again.send(attachmentRequest(heldId)));
        QCOMPARE(again.statusLineOnly(), 200);
    }

    // Connections writing answers no one takes keep no one out: with every slot so taken, a new
    // connection replaces the one furthest behind. Before, a connection writing its answer could
    // not be replaced, and the listening socket was not watched until one had finished.
    void untakenAnswersLeaveRoomForANewConnection()
    {
        constexpr int Slots = 4;
        ServerProcess server;
        QVERIFY2(server.start({QStringLiteral("--max-connections"), QString::number(Slots), QStringLiteral("--body-timeout"),
                               QStringLiteral("3600")}),
                 qPrintable(server.errorText()));
        const int serverPort = QUrl(server.url()).port();
        const qint64 id = storeAttachment(server.url(), 4 * 1024 * 1024);
        QVERIFY(id > 0);
        std::vector<std::unique_ptr<RawConnection>> notReading;
        for (int i = 0; i < Slots; ++i) {
            notReading.push_back(std::make_unique<RawConnection>(serverPort, 30000, NotReading));
            QVERIFY(notReading.back()->send(attachmentRequest(id)));
            QCOMPARE(notReading.back()->statusLineOnly(), 200);
        }
        HttpChannel channel;
        channel.setTargetUrl(server.url());
        channel.setTimeoutMs(30000);
        bool answered = false;
        try {
            answered = SyncService(channel).IsAlive();
        } catch (const RemoteError &e) {
            qWarning("%s", qPrintable(e.message()));
        }
        QVERIFY2(answered, "a new client was not served");
        int reset = 0;
        for (const auto &c : notReading)
            reset += c->resetByServer(0) ? 1 : 0;
        QCOMPARE(reset, 1);
    }

    // A stop finishes the call in hand and drops the connections that have not sent a whole
    // request, at once: before, a half-sent request held the stop for its 30 s read time-out.
    void stopDoesNotWaitForHalfSentRequests()
    {
        ServerProcess server;
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        const int serverPort = QUrl(server.url()).port();
        RawConnection headOnly(serverPort), halfBody(serverPort);
        QVERIFY(headOnly.send("POST /varnex/bin HTTP/1.1\r\nHost: x\r\n"));
        QVERIFY(halfBody.send("POST /varnex/bin HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n" + QByteArray(10, 'x')));
        QVERIFY(server.control(R"({"stallMs":1500})"));
        auto call = std::make_unique<RawConnection>(serverPort);
        QVERIFY(call->send("POST /varnex/bin HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: " + QByteArray::number(isAliveRequest().size())
                          + "\r\n\r\n" + isAliveRequest()));
        // The call is in hand, waiting out the stall, once the server has read it.
        QTRY_VERIFY_WITH_TIMEOUT(portQueues(serverPort).allTaken(), 10000);
        // Read, and closed, as soon as it comes, as a client would: the server lingers on an
        // answered connection until its client is done with it.
        std::atomic<int> answered{0};
        std::thread reader([&] {
            answered = call->status();
            call.reset();
        });
        QCOMPARE(server.stop(SIGTERM, 6000), 0);
        reader.join();
        QCOMPARE(answered.load(), 200);
        QCOMPARE(headOnly.receive(), QByteArray());
        QCOMPARE(halfBody.receive(), QByteArray());
    }

    // An upload of many rows holds up neither IsAlive nor other calls: they are answered while it
    // is still being worked on.
    void callsAreAnsweredDuringAnUpload()
    {
        TSyncWorkerHelperDM helper(m_server.url());
        constexpr int Rows = 10000;
        qint64 start = 0, end = 0;
        SyncService(helper.ClientChannel).GetSyncIdRange(Rows, start, end);
        QList<RowChange> changes;
        for (int i = 0; i < Rows; ++i)
            changes << RowChange{RowChange::Insert, {}, officeRow(start + i, QStringLiteral("BULK%1").arg(i))};
        const qint64 idle = cpuTicks(m_server.pid());
        QVERIFY(idle >= 0);
        std::atomic<bool> uploading{true};
        QString failure;
        std::thread upload([&] {
            try {
                TSyncWorkerHelperDM uploader(m_server.url());
                uploader.ClientChannel.setTimeoutMs(600000);
                uploader.RemoteDataAdapter.ApplyChanges(QStringLiteral("local_auth_office_update"), changes);
            } catch (const VarnexError &e) {
                failure = e.message();
            }
            uploading = false;
        });
        // The upload has reached the server once the server is working: nothing else asks it to.
        QTRY_VERIFY_WITH_TIMEOUT(cpuTicks(m_server.pid()) >= idle + 5 || !uploading, 30000);
        QVERIFY(alive());
        const DataTable officers = helper.RemoteDataAdapter.Open(
            QStringLiteral("_DYN_SAMPLE_OFFICER"), {}, {{QStringLiteral("CODE"), WhereItem::Equal, QStringLiteral("PLAIN")}});
        QCOMPARE(officers.rowCount(), 1);
        QVERIFY(alive());
        const bool answeredDuringUpload = uploading;
        upload.join();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(answeredDuringUpload);
    }

    // Uploads side by side, some to the same row: none fails, and the download after a mark has
    // every row once, in ascending UPDATE_ID, the row written by all carrying the last stamp.
    void uploadsSideBySideKeepTheirStamps()
    {
        TSyncWorkerHelperDM helper(m_server.url());
        const QList<DatasetParam> all = {{QStringLiteral("lastupdateid"), QStringLiteral("0")}};
        qint64 mark = 0;
        const DataTable before = helper.RemoteDataAdapter.Open(QStringLiteral("local_auth_office"), all);
        for (int r = 0; r < before.rowCount(); ++r)
            mark = std::max(mark, before.value(r, QStringLiteral("UPDATE_ID")).toLongLong());
        constexpr int Clients = 4, RowsEach = 15;
        qint64 start = 0, end = 0;
        SyncService(helper.ClientChannel).GetSyncIdRange(Clients * RowsEach + 1, start, end);
        const qint64 shared = start + Clients * RowsEach;
        QStringList failures;
        std::mutex failuresLock;
        std::vector<std::thread> clients;
        for (int c = 0; c < Clients; ++c) {
            clients.emplace_back([&, c] {
                try {
                    TSyncWorkerHelperDM client(m_server.url());
                    for (int i = 0; i < RowsEach; ++i) {
                        const qint64 id = start + c * RowsEach + i;
                        client.RemoteDataAdapter.ApplyChanges(QStringLiteral("local_auth_office_update"),
                                                              {{RowChange::Insert, {}, officeRow(id, QStringLiteral("SIDE%1").arg(id))},
                                                               {RowChange::Update, {}, officeRow(shared, QStringLiteral("SHARED"))}});
                    }
                } catch (const VarnexError &e) {
                    std::lock_guard<std::mutex> guard(failuresLock);
                    failures << e.message();
                }
            });
        }
        for (std::thread &t : clients)
            t.join();
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));

        const DataTable after = helper.RemoteDataAdapter.Open(QStringLiteral("local_auth_office"),
                                                              {{QStringLiteral("lastupdateid"), QString::number(mark)}});
        QSet<qint64> ids;
        qint64 previous = mark;
        for (int r = 0; r < after.rowCount(); ++r) {
            const qint64 stamp = after.value(r, QStringLiteral("UPDATE_ID")).toLongLong();
            QVERIFY(stamp > previous);
            previous = stamp;
            ids.insert(after.value(r, QStringLiteral("ID")).toLongLong());
        }
        for (qint64 id = start; id <= shared; ++id)
            QVERIFY2(ids.contains(id), qPrintable(QString::number(id)));
    }

    // Data calls carry no identity, so a --bind that other computers can reach is warned about,
    // before anything is opened; the loopback ones are not. Every start here fails at its data
    // folder (below a file), so no address is ever listened on.
    void bindBeyondLoopbackIsWarnedAbout_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("warned");
        QTest::newRow("every address") << QStringLiteral("0.0.0.0") << true;
        QTest::newRow("every IPv6 address") << QStringLiteral("::") << true;
        QTest::newRow("empty: every address") << QString() << true;
        QTest::newRow("a network address") << QStringLiteral("192.0.2.1") << true;
        QTest::newRow("127.0.0.1") << QStringLiteral("127.0.0.1") << false;
        QTest::newRow("elsewhere in 127/8") << QStringLiteral("127.3.2.1") << false;
        QTest::newRow("::1") << QStringLiteral("::1") << false;
        QTest::newRow("IPv4 loopback as IPv6") << QStringLiteral("::ffff:127.0.0.1") << false;
        QTest::newRow("localhost") << QStringLiteral("localhost") << false;
    }
    void bindBeyondLoopbackIsWarnedAbout()
    {
        QFETCH(QString, address);
        QFETCH(bool, warned);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("file")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QProcess server;
        server.setProcessChannelMode(QProcess::MergedChannels);
        server.start(QDir(QStringLiteral(VARNEX_BIN_DIR)).filePath(QStringLiteral("varnex-server")),
                     {QStringLiteral("--data"), file.fileName() + QStringLiteral("/store"), QStringLiteral("--port"),
                      QString::number(ServerProcess::freePort()), QStringLiteral("--bind"), address});
        QVERIFY(server.waitForFinished(30000));
        const QByteArray output = server.readAll();
        QCOMPARE(server.exitCode(), 1);
        QVERIFY2(output.contains("Cannot create the data folder"), output.constData());
        QCOMPARE(output.contains("warning:"), warned);
        if (warned)
            QVERIFY2(output.contains("asks no caller who they are") && output.contains("make any officer an administrator"),
                     output.constData());
    }
};

QTEST_GUILESS_MAIN(TestServerLimits)
#include "tst_serverlimits.moc"
