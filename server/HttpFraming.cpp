#include "HttpFraming.h"

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <cstring>

namespace HttpFraming {

namespace {

bool equalsIgnoringCase(QByteArrayView a, QByteArrayView b)
{
    return a.size() == b.size() && qstrnicmp(a.data(), a.size(), b.data(), b.size()) == 0;
}

// A header's value without the blanks around it.
QByteArrayView headerValue(QByteArrayView line, qsizetype colon)
{
    return line.sliced(colon + 1).trimmed();
}

// A control character that no request line, header or chunk line may hold (a tab may stand
// between words). A NUL or a CR other than the line end's is read by one parser as the end of a
// value and by another as part of it, which lets a request carry a second, hidden one.
bool isForbiddenControl(char ch)
{
    const auto u = static_cast<unsigned char>(ch);
    return (u < 0x20 && u != '\t') || u == 0x7f;
}

bool hasForbiddenControl(QByteArrayView text)
{
    return std::any_of(text.begin(), text.end(), isForbiddenControl);
}

// The characters of a header's name (a token). A blank before the colon is none of them: such a
// name is refused, since a peer in front of the server may well read the line otherwise.
bool isTokenChar(char ch)
{
    const auto u = static_cast<unsigned char>(ch);
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')
        || (ch != '\0' && std::strchr("!#$%&'*+-.^_`|~", ch) != nullptr);
}

// A header (or trailer) line "name: value"; -1 when it is not one, else the colon's offset.
qsizetype fieldLineColon(QByteArrayView line)
{
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0 || !std::all_of(line.begin(), line.begin() + colon, isTokenChar) || hasForbiddenControl(line))
        return -1;
    return colon;
}

bool isHexDigit(char ch)
{
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

// Where the head of a request ends: the offset just past the newline of its last line (*end) and
// of the body that follows the blank line (*bodyAt). False while the blank line has not come in.
bool findHeadEnd(QByteArrayView in, qsizetype *end, qsizetype *bodyAt)
{
    for (qsizetype at = 0; (at = in.indexOf('\n', at)) >= 0; ++at) {
        if (at + 1 < in.size() && in[at + 1] == '\n') {
            *end = at + 1;
            *bodyAt = at + 2;
            return true;
        }
        if (at + 2 < in.size() && in[at + 1] == '\r' && in[at + 2] == '\n') {
            *end = at + 1;
            *bodyAt = at + 3;
            return true;
        }
    }
    return false;
}

// The lines of a head, without their line ends.
QList<QByteArrayView> headLines(QByteArrayView head)
{
    QList<QByteArrayView> lines;
    for (qsizetype from = 0; from < head.size();) {
        qsizetype to = head.indexOf('\n', from);
        if (to < 0)
            to = head.size();
        QByteArrayView line = head.sliced(from, to - from);
        if (line.endsWith('\r'))
            line.chop(1);
        lines << line;
        from = to + 1;
    }
    return lines;
}

// What is wrong with a request line, or nothing: it is a method (a token), the target and the
// version, parted by single blanks. Any other form is refused rather than guessed at: httplib
// splits the line on any run of blanks and ignores what follows the version, and a peer in front
// of the server may split it otherwise.
QString requestLineFault(QByteArrayView line)
{
    const qsizetype first = line.indexOf(' ');
    const qsizetype last = line.lastIndexOf(' ');
    if (first <= 0 || last - first < 2 || line.sliced(first + 1, last - first - 1).contains(' '))
        return QStringLiteral("The request line is not a method, a target and a version parted by single blanks");
    if (!std::all_of(line.begin(), line.begin() + first, isTokenChar))
        return QStringLiteral("The request line's method is not a token");
    const auto printableAscii = [](char ch) { return ch > ' ' && ch < 0x7f; };
    if (!std::all_of(line.begin() + first + 1, line.begin() + last, printableAscii))
        return QStringLiteral("The request line's target holds a character that is not printable ASCII");
    const QByteArrayView version = line.sliced(last + 1);
    if (version != "HTTP/1.1" && version != "HTTP/1.0")
        return QStringLiteral("The request line's version is not HTTP/1.1 or HTTP/1.0");
    return {};
}

// HTTP/1.0 may leave out Host; every later version must name it. On a request line read whole.
bool needsHost(QByteArrayView requestLine)
{
    return !requestLine.endsWith(" HTTP/1.0");
}

} // namespace

RequestHead readHead(QByteArrayView in, qint64 maxBody)
{
    RequestHead h;
    const auto refused = [&h](int status, const QString &why) {
        h.refusal = status;
        h.why = why;
        return h;
    };
    qsizetype end = -1;
    if (!findHeadEnd(in, &end, &h.bodyAt)) {
        if (in.size() > MaxHeadBytes)
            return refused(431, QStringLiteral("The request's headers are longer than %1 bytes").arg(MaxHeadBytes));
        return h;
    }
    h.complete = true;
    if (end > MaxHeadBytes)
        return refused(431, QStringLiteral("The request's headers are longer than %1 bytes").arg(MaxHeadBytes));
    const QList<QByteArrayView> lines = headLines(in.first(end));
    if (hasForbiddenControl(lines.first()))
        return refused(400, QStringLiteral("The request line holds a control character"));
    if (const QString fault = requestLineFault(lines.first()); !fault.isEmpty())
        return refused(400, fault);
    h.rewritten.assign(lines.first().data(), size_t(lines.first().size()));
    h.rewritten += "\r\n";
    // Every Transfer-Encoding value in order: repeated, the header is one list.
    QList<QByteArrayView> transferCodings;
    int hosts = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArrayView line = lines.at(i);
        const qsizetype colon = fieldLineColon(line);
        if (colon < 0)
            return refused(400, QStringLiteral("The request's header line %1 is malformed").arg(i + 1));
        const QByteArrayView name = line.first(colon);
        const QByteArrayView value = headerValue(line, colon);
        if (equalsIgnoringCase(name, "Content-Length")) {
            bool ok = false;
            const qint64 n = value.toLongLong(&ok);
            if (!ok || n < 0 || (h.hasLength && n != h.length) || !std::all_of(value.begin(), value.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
                return refused(400, QStringLiteral("The request's Content-Length is not a length"));
            h.hasLength = true;
            h.length = n;
            continue;
        }
        if (equalsIgnoringCase(name, "Transfer-Encoding")) {
            transferCodings << value;
            continue;
        }
        if (equalsIgnoringCase(name, "Expect")) {
            h.expectContinue = equalsIgnoringCase(value, "100-continue");
            continue;
        }
        // httplib would inflate the body itself, past any limit on the bytes that travelled.
        if (equalsIgnoringCase(name, "Content-Encoding") && !equalsIgnoringCase(value, "identity"))
            return refused(415, QStringLiteral("The server takes request bodies as they are, without a Content-Encoding"));
        if (equalsIgnoringCase(name, "Host"))
            ++hosts;
        h.rewritten.append(line.data(), size_t(line.size()));
        h.rewritten += "\r\n";
    }
    // Two Host headers name two servers: a peer in front may route by the one, httplib by the other.
    if (hosts > 1)
        return refused(400, QStringLiteral("The request has more than one Host header"));
    if (hosts == 0 && needsHost(lines.first()))
        return refused(400, QStringLiteral("The request has no Host header"));
    if (!transferCodings.isEmpty()) {
        // "gzip" and then "chunked" in a second header is "gzip, chunked", not a chunked body.
        if (std::any_of(transferCodings.begin(), transferCodings.end(), [](QByteArrayView v) { return v.isEmpty(); }))
            return refused(400, QStringLiteral("The request's Transfer-Encoding is empty"));
        if (transferCodings.size() != 1 || !equalsIgnoringCase(transferCodings.first(), "chunked"))
            return refused(501, QStringLiteral("The server takes no Transfer-Encoding but chunked"));
        if (h.hasLength)
            return refused(400, QStringLiteral("The request gives both a Content-Length and a Transfer-Encoding"));
        h.chunked = true;
    }
    if (h.length > maxBody)
        return refused(413, QStringLiteral("The request body of %1 bytes is larger than the %2 bytes the server takes").arg(h.length).arg(maxBody));
    return h;
}

ChunkReader::Step ChunkReader::refuse(int status, const QString &why)
{
    m_status = status;
    m_why = why;
    return Step::Refused;
}

ChunkReader::Step ChunkReader::take(std::string &in, std::string &body)
{
    if (m_status)
        return Step::Refused;
    const QString malformed = QStringLiteral("A chunk of the request body is malformed");
    for (;;) {
        if (m_left > 0) {
            const size_t n = std::min(size_t(m_left), in.size());
            body.append(in, 0, n);
            in.erase(0, n);
            m_left -= qint64(n);
            if (m_left > 0)
                return Step::More;
            m_left = -2;
            continue;
        }
        // A line is judged by its length alone, however its bytes were parted on the way.
        const size_t eol = in.find('\n');
        if ((eol == std::string::npos ? in.size() : eol) > MaxChunkLine)
            return refuse(400, malformed);
        if (eol == std::string::npos)
            return Step::More;
        QByteArrayView line(in.data(), qsizetype(eol));
        if (line.endsWith('\r'))
            line.chop(1);
        if (m_left == -2) { // the line end after a chunk's data
            if (!line.isEmpty())
                return refuse(400, malformed);
            in.erase(0, eol + 1);
            m_left = -1;
            continue;
        }
        if (m_left == -3) { // trailer lines, up to an empty one
            if (!line.isEmpty() && fieldLineColon(line) < 0)
                return refuse(400, QStringLiteral("A trailer line of the request body is malformed"));
            in.erase(0, eol + 1);
            if (line.isEmpty())
                return Step::End;
            continue;
        }
        // The size is hex digits alone ("0x3e" and "+3e" are no sizes), then at most blanks and
        // the chunk's extensions, which are not used.
        const qsizetype digits = std::find_if_not(line.begin(), line.end(), isHexDigit) - line.begin();
        const QByteArrayView rest = line.sliced(digits);
        const QByteArrayView extensions = rest.trimmed();
        const bool ok = digits > 0 && digits <= 15 && (extensions.isEmpty() ? rest.isEmpty() : extensions.startsWith(';'))
            && !hasForbiddenControl(rest);
        if (!ok)
            return refuse(400, malformed);
        const qint64 size = QByteArray(line.data(), digits).toLongLong(nullptr, 16);
        in.erase(0, eol + 1);
        if (size == 0) {
            m_left = -3;
            continue;
        }
        if (m_total + size > m_maxBody)
            return refuse(413, QStringLiteral("The request body is larger than the %1 bytes the server takes").arg(m_maxBody));
        m_total += size;
        m_left = size;
        return Step::Chunk;
    }
}

BufferStream::BufferStream(const std::string &head, const std::string &body, std::string &out, const std::string &ip, int port)
    : m_head(head), m_body(body), m_out(out), m_ip(ip), m_port(port)
{
}

bool BufferStream::is_readable() const
{
    return m_at < m_head.size() + m_body.size();
}

ssize_t BufferStream::read(char *ptr, size_t size)
{
    const std::string &from = m_at < m_head.size() ? m_head : m_body;
    const size_t at = m_at < m_head.size() ? m_at : m_at - m_head.size();
    const size_t n = std::min(size, from.size() - at);
    std::memcpy(ptr, from.data() + at, n);
    m_at += n;
    return ssize_t(n);
}

ssize_t BufferStream::write(const char *ptr, size_t size)
{
    m_out.append(ptr, size);
    return ssize_t(size);
}

void BufferStream::get_remote_ip_and_port(std::string &ip, int &port) const
{
    ip = m_ip;
    port = m_port;
}

void BufferStream::get_local_ip_and_port(std::string &ip, int &port) const
{
    ip.clear();
    port = 0;
}

} // namespace HttpFraming
