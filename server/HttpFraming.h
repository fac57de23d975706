#pragma once

#include <httplib.h>

#include <QByteArrayView>
#include <QString>

#include <string>

// How the server reads the framing of a request from the bytes that came in: the request line and
// headers, and a chunked body. Plain functions over bytes, with no socket; HttpFront feeds them
// what each connection has received and hands the request, whole, to httplib from memory.
namespace HttpFraming {

constexpr qsizetype MaxHeadBytes = 64 * 1024;
constexpr size_t MaxChunkLine = 4096;

// A request's head as read from the start of the bytes received.
struct RequestHead
{
    bool complete = false; // false: the blank line after the headers has not come in yet
    int refusal = 0;       // the status the request is refused with; 0 when it is not
    QString why;
    qsizetype bodyAt = 0; // where the body starts in the bytes read
    // The request line and headers as httplib is to read them, each line ending in CRLF, the
    // body's framing (Content-Length, Transfer-Encoding, Expect) taken out: the body reaches
    // httplib whole, with a Content-Length of its own.
    std::string rewritten;
    bool hasLength = false;
    qint64 length = 0;
    bool chunked = false;
    bool expectContinue = false;
};

// Reads the head at the start of `in`. Incomplete while the blank line that ends it has not come,
// refused (431) once it is longer than MaxHeadBytes; refused with 400, 413 (a declared length
// above maxBody), 415 or 501 when its framing is not one the server takes.
RequestHead readHead(QByteArrayView in, qint64 maxBody);

// A chunked body, read as its bytes arrive.
class ChunkReader
{
public:
    enum class Step {
        More,    // every byte was taken; the body goes on
        Chunk,   // a chunk's size was read: the body will hold total() bytes once it has come
        End,     // the body is complete; the bytes after it stay in `in`
        Refused, // status() and why() say why
    };
    explicit ChunkReader(qint64 maxBody = 0) : m_maxBody(maxBody) {}

    // Takes what it can from the front of `in`, appending the chunks' data to `body`; called
    // again after Chunk, and with more bytes after More.
    Step take(std::string &in, std::string &body);
    qint64 total() const { return m_total; }
    int status() const { return m_status; }
    const QString &why() const { return m_why; }

private:
    Step refuse(int status, const QString &why);

    qint64 m_maxBody;
    // Between chunks: the data still due of the chunk in hand (-1: its size line comes next; -2:
    // the line end after its data; -3: the trailer lines after the last chunk).
    qint64 m_left = -1;
    qint64 m_total = 0;
    int m_status = 0;
    QString m_why;
};

// httplib's router, with the entry point that handles one request from a stream.
class Routes : public httplib::Server
{
public:
    using httplib::Server::process_request;
};

// A request from memory, its answer into memory: what httplib reads and writes for one request.
class BufferStream : public httplib::Stream
{
public:
    BufferStream(const std::string &head, const std::string &body, std::string &out, const std::string &ip, int port);
    bool is_readable() const override;
    bool is_writable() const override { return true; }
    ssize_t read(char *ptr, size_t size) override;
    ssize_t write(const char *ptr, size_t size) override;
    void get_remote_ip_and_port(std::string &ip, int &port) const override;
    void get_local_ip_and_port(std::string &ip, int &port) const override;
    socket_t socket() const override { return INVALID_SOCKET; }
    // The bytes of head and body not read.
    size_t unread() const { return m_head.size() + m_body.size() - m_at; }

private:
    const std::string &m_head;
    const std::string &m_body;
    std::string &m_out;
    std::string m_ip;
    int m_port;
    size_t m_at = 0;
};

} // namespace HttpFraming
