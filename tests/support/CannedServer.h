#pragma once

#include <QByteArray>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

// A loopback HTTP server that answers exactly one request with fixed bytes, for answers the real
// server never sends. The accept is bounded by a receive time-out so a test never hangs on it.
class CannedServer
{
public:
    // An answer of that status and body, whole.
    CannedServer(int status, const QByteArray &body)
        : CannedServer(head(status, body.size()) + body)
    {
    }
    // The answer's bytes as they stand, status line and headers included; the connection is
    // closed after them (so a body shorter than its Content-Length arrives cut off).
    explicit CannedServer(const QByteArray &answer)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&addr), len);
        ::listen(m_fd, 1);
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        timeval tv{10, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        m_thread = std::thread([this, answer] {
            const int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0)
                return;
            ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &m_receiveTimeout, sizeof m_receiveTimeout);
            QByteArray in;
            char buf[4096];
            qsizetype need = -1;
            while (need < 0 || in.size() < need) {
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                in.append(buf, n);
                const qsizetype end = in.indexOf("\r\n\r\n");
                if (need < 0 && end >= 0) {
                    const qsizetype cl = in.toLower().indexOf("content-length:");
                    need = end + 4 + (cl >= 0 ? in.mid(cl + 15, in.indexOf("\r\n", cl) - cl - 15).trimmed().toLongLong() : 0);
                }
            }
            ::send(c, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL);
            ::close(c);
        });
    }
    ~CannedServer()
    {
        ::shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        ::close(m_fd);
    }
    CannedServer(const CannedServer &) = delete;
    CannedServer &operator=(const CannedServer &) = delete;

    QString url() const { return QStringLiteral("http://127.0.0.1:%1/varnex/bin").arg(m_port); }

    // The status line and headers of an answer whose body claims contentLength bytes.
    static QByteArray head(int status, qint64 contentLength)
    {
        return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/cbor\r\n"
            + "Content-Length: " + QByteArray::number(contentLength) + "\r\nConnection: close\r\n\r\n";
    }

private:
    int m_fd = -1;
    int m_port = 0;
    timeval m_receiveTimeout{10, 0};
    std::thread m_thread;
};
