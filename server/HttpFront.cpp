#include "HttpFront.h"

#include <QByteArrayView>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

constexpr int LingerMs = 2000;       // reading and dropping what a client still sends to a closing connection
constexpr size_t ReadChunk = 64 * 1024;
constexpr size_t ReadPerTurn = 1024 * 1024; // then the other connections get their turn
// Held memory that, once given up again, is handed back to the system (see setReserved()).
constexpr qint64 BurstBytes = qint64(64) * 1024 * 1024;
// What the loop's sockets stand for when they are ready: a connection by its id, or these two.
constexpr quint64 WakeKey = std::numeric_limits<quint64>::max();
constexpr quint64 ListenKey = WakeKey - 1;
constexpr int ReadyAtOnce = 64; // the rest are reported by the next wait

const char *reasonPhrase(int status)
{
    switch (status) {
    case 400: return "Bad Request";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Error";
    }
}

void setNonBlocking(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
}

} // namespace

struct HttpFront::Connection
{
    quint64 id = 0;
    int fd = -1;
    std::string remoteIp;
    int remotePort = 0;
    State state = State::Idle;
    Clock::time_point deadline;
    std::string in;      // received, not yet taken
    std::string head;    // the request line and headers, as httplib will read them
    std::string body;    // the body as it arrives (chunks already joined)
    bool chunked = false;
    qint64 bodyLength = 0; // declared by Content-Length
    HttpFraming::ChunkReader chunks;
    qint64 reserved = 0;
    int requests = 0;
    int worker = -1; // the worker that answered its last request
    std::string out;
    size_t sent = 0;
    bool closeAfterWrite = false;
    bool awaited = false; // Busy, and not watched until its worker wakes the front (awaitAnswer())
    int watched = -1;     // the events the loop waits for on it; -1: it is not watched at all
};

HttpFront::HttpFront(Routes &routes, const Limits &limits, ErrorBody errorBody)
    : m_routes(routes), m_limits(limits), m_errorBody(std::move(errorBody))
{
    m_wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_epoll = epoll_create1(EPOLL_CLOEXEC);
}

HttpFront::~HttpFront()
{
    {
        std::lock_guard<std::mutex> lock(m_jobsLock);
        m_workersEnd = true;
        wakeAllWorkers();
    }
    for (std::thread &t : m_workers)
        if (t.joinable())
            t.join();
    for (auto &[id, c] : m_connections)
        ::close(c->fd);
    if (m_listen >= 0)
        ::close(m_listen);
    if (m_wake >= 0)
        ::close(m_wake);
    if (m_epoll >= 0)
        ::close(m_epoll);
}

qint64 HttpFront::memoryBudget() const
{
    if (m_limits.memoryBudget > 0)
        return m_limits.memoryBudget;
    return std::max<qint64>(4 * m_limits.maxBody, qint64(64) * 1024 * 1024);
}

bool HttpFront::reachableBeyondLoopback(const std::string &host)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo *found = nullptr;
    if (getaddrinfo(host.empty() ? nullptr : host.c_str(), "0", &hints, &found) != 0)
        return false;
    bool beyond = false;
    for (const addrinfo *a = found; a; a = a->ai_next) {
        if (a->ai_family == AF_INET) {
            const in_addr_t ip = ntohl(reinterpret_cast<const sockaddr_in *>(a->ai_addr)->sin_addr.s_addr);
            beyond = beyond || (ip >> 24) != 127;
        } else if (a->ai_family == AF_INET6) {
            const in6_addr &ip = reinterpret_cast<const sockaddr_in6 *>(a->ai_addr)->sin6_addr;
            const bool mappedLoopback = IN6_IS_ADDR_V4MAPPED(&ip) && ip.s6_addr[12] == 127;
            beyond = beyond || !(IN6_IS_ADDR_LOOPBACK(&ip) || mappedLoopback);
        } else {
            beyond = true;
        }
    }
    freeaddrinfo(found);
    return beyond;
}

bool HttpFront::listen(const std::string &host, int port, std::string *error)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    const std::string service = std::to_string(port);
    if (const int rc = getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found); rc != 0) {
        *error = gai_strerror(rc);
        return false;
    }
    for (addrinfo *a = found; a && m_listen < 0; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        const int yes = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, 128) == 0) {
            setNonBlocking(fd);
            m_listen = fd;
        } else {
            *error = std::strerror(errno);
            ::close(fd);
        }
    }
    freeaddrinfo(found);
    return m_listen >= 0;
}

void HttpFront::stop()
{
    m_stopping = true;
    const quint64 one = 1;
    if (m_wake >= 0)
        [[maybe_unused]] const ssize_t n = ::write(m_wake, &one, sizeof one);
}

void HttpFront::run()
{
    m_workerBusy.assign(Workers, false);
    m_workerWaiting.assign(Workers, false);
    for (int i = 0; i < Workers; ++i)
        m_workers.emplace_back([this, i] { work(i); });
    bool listening = true;
    // The loop's sockets stay registered with epoll, their events changed only when their
    // connection's state asks for others: a wait costs what is ready, not every connection.
    int wakeWatched = -1, listenWatched = -1;
    watch(m_wake, WakeKey, wakeWatched, EPOLLIN);
    std::vector<epoll_event> ready(ReadyAtOnce);
    for (;;) {
        if (m_stopping && listening) {
            // No new connections; those without a whole request are dropped, the others finish.
            ::close(m_listen);
            m_listen = -1;
            listening = false;
            std::vector<quint64> idle;
            for (const auto &[id, c] : m_connections)
                if (evictable(c->state))
                    idle.push_back(id);
            for (quint64 id : idle)
                close(id);
        }
        if (!listening && m_connections.empty())
            break;

        // With every slot taken by a request being worked on, a waiting connection is left in the
        // listen queue, and the listening socket not watched: it would be ready, and the loop spin,
        // until a slot is free again.
        if (listening)
            watch(m_listen, ListenKey, listenWatched, roomForOne() ? int(EPOLLIN) : -1);
        Clock::time_point next = Clock::now() + milliseconds(1000);
        for (const auto &[id, c] : m_connections) {
            int events = EPOLLIN;
            if (c->state == State::Writing)
                events = EPOLLOUT;
            // Busy: its worker may have sent the answer itself, and the client's next request, or
            // its going away, is how the front hears of it, if nothing else wakes it first. Once it
            // has been heard from, it is not watched at all: a socket the client has closed is
            // always ready, whatever events are asked for.
            if (c->state == State::Busy && c->awaited)
                events = -1;
            watch(c->fd, id, c->watched, events);
            if (c->state != State::Busy)
                next = std::min(next, c->deadline);
        }
        const auto wait = std::chrono::duration_cast<milliseconds>(next - Clock::now()).count();
        const int count = ::epoll_wait(m_epoll, ready.data(), ReadyAtOnce, int(std::clamp<qint64>(wait + 1, 0, 1000)));
        if (count < 0 && errno != EINTR)
            break;

        bool incoming = false;
        for (int i = 0; i < count; ++i) {
            if (ready[size_t(i)].data.u64 == WakeKey) {
                quint64 wakes;
                [[maybe_unused]] const ssize_t n = ::read(m_wake, &wakes, sizeof wakes);
            }
            incoming = incoming || (ready[size_t(i)].data.u64 == ListenKey && (ready[size_t(i)].events & EPOLLIN));
        }
        collectDone();
        if (listening && incoming)
            acceptConnections();
        for (int i = 0; i < count; ++i) {
            const quint64 id = ready[size_t(i)].data.u64;
            const uint32_t revents = ready[size_t(i)].events;
            auto it = id == WakeKey || id == ListenKey ? m_connections.end() : m_connections.find(id);
            if (it == m_connections.end())
                continue;
            Connection &c = *it->second;
            if (c.state == State::Writing && (revents & (EPOLLOUT | EPOLLERR | EPOLLHUP)))
                writeTo(c);
            else if (c.state != State::Busy && c.state != State::Writing && (revents & (EPOLLIN | EPOLLERR | EPOLLHUP)))
                readFrom(c);
            else if (c.state == State::Busy && !c.awaited)
                awaitAnswer(c);
        }
        checkDeadlines();
    }

    {
        std::lock_guard<std::mutex> lock(m_jobsLock);
        m_workersEnd = true;
        wakeAllWorkers();
    }
    for (std::thread &t : m_workers)
        t.join();
    m_workers.clear();
}

// Keeps the registration of fd with the loop's epoll at `wanted` events (-1: not registered),
// `watched` being what it is now.
void HttpFront::watch(int fd, quint64 key, int &watched, int wanted)
{
    if (wanted == watched)
        return;
    epoll_event e{};
    e.events = uint32_t(std::max(wanted, 0));
    e.data.u64 = key;
    const int op = watched < 0 ? EPOLL_CTL_ADD : wanted < 0 ? EPOLL_CTL_DEL : EPOLL_CTL_MOD;
    if (::epoll_ctl(m_epoll, op, fd, &e) == 0 || op == EPOLL_CTL_DEL)
        watched = wanted;
}

void HttpFront::acceptConnections()
{
    for (;;) {
        if (int(m_connections.size()) >= m_limits.maxConnections) {
            // Room is made only for a connection that is there to take: one eviction per arrival.
            pollfd waiting{m_listen, POLLIN, 0};
            if (::poll(&waiting, 1, 0) <= 0 || !(waiting.revents & POLLIN))
                return;
            evictOne();
        }
        if (int(m_connections.size()) >= m_limits.maxConnections)
            return; // every connection is being worked on; the others wait in the listen queue
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        const int fd = ::accept4(m_listen, reinterpret_cast<sockaddr *>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        const int yes = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        auto c = std::make_unique<Connection>();
        c->id = m_nextId++;
        c->fd = fd;
        char ip[INET6_ADDRSTRLEN] = {};
        if (address.ss_family == AF_INET) {
            const auto *a = reinterpret_cast<const sockaddr_in *>(&address);
            inet_ntop(AF_INET, &a->sin_addr, ip, sizeof ip);
            c->remotePort = ntohs(a->sin_port);
        } else if (address.ss_family == AF_INET6) {
            const auto *a = reinterpret_cast<const sockaddr_in6 *>(&address);
            inet_ntop(AF_INET6, &a->sin6_addr, ip, sizeof ip);
            c->remotePort = ntohs(a->sin6_port);
        }
        c->remoteIp = ip;
        // The first request is expected at once; its headers then have their own time.
        c->deadline = Clock::now() + milliseconds(m_limits.idleTimeoutMs);
        m_connections.emplace(c->id, std::move(c));
    }
}

// A connection that may be closed to make room for a new one: it has no whole request in hand.
bool HttpFront::evictable(State state)
{
    return state == State::Idle || state == State::Head || state == State::Body || state == State::Lingering;
}

// A connection that may be closed to make room when there is no other: one whose answer is being
// written. Only a request being worked on keeps its place whatever comes, so that however many
// clients leave their answers untaken, a new one is served.
bool HttpFront::mayMakeRoom(State state)
{
    return evictable(state) || state == State::Writing;
}

bool HttpFront::roomForOne() const
{
    return int(m_connections.size()) < m_limits.maxConnections
        || std::any_of(m_connections.begin(), m_connections.end(), [](const auto &c) { return mayMakeRoom(c.second->state); });
}

// Makes room for a new connection: of those without a whole request, the one that would run out
// of time first, one that is still sending its body only when there is no other; failing those,
// of the answers being written, the one furthest behind its rate.
void HttpFront::evictOne()
{
    Connection *oldest = nullptr;
    const auto rank = [](State s) { return s == State::Writing ? 2 : s == State::Body ? 1 : 0; };
    for (const auto &[id, c] : m_connections) {
        if (!mayMakeRoom(c->state))
            continue;
        if (!oldest || rank(c->state) < rank(oldest->state)
            || (rank(c->state) == rank(oldest->state) && c->deadline < oldest->deadline))
            oldest = c.get();
    }
    if (oldest)
        oldest->state == State::Writing ? cut(oldest->id) : close(oldest->id);
}

void HttpFront::readFrom(Connection &c)
{
    char buffer[ReadChunk];
    size_t taken = 0;
    while (taken < ReadPerTurn) {
        const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            close(c.id); // the client went away, or a refused one has finished sending
            return;
        }
        if (n < 0)
            break;
        taken += size_t(n);
        if (c.state == State::Lingering)
            continue;
        c.in.append(buffer, size_t(n));
        // Taken as they come, so that a body too large is refused at once.
        const quint64 id = c.id;
        advance(c);
        if (!m_connections.count(id) || c.state == State::Busy || c.state == State::Lingering || c.state == State::Writing)
            return;
    }
}

void HttpFront::advance(Connection &c)
{
    for (;;) {
        if (c.state == State::Idle) {
            // Blank lines before a request line are to be ignored (some clients end a body so).
            c.in.erase(0, std::min(c.in.find_first_not_of("\r\n"), c.in.size()));
            if (c.in.empty())
                return;
            c.state = State::Head;
            c.deadline = Clock::now() + milliseconds(m_limits.headerTimeoutMs);
        }
        if (c.state == State::Head) {
            if (!takeHead(c))
                return;
            continue;
        }
        if (c.state != State::Body)
            return;
        if (!(c.chunked ? takeChunks(c) : takeLength(c)))
            return;
        dispatch(c);
        return; // bytes after the request wait until its answer is written
    }
}

// Takes the request line and headers once they are all there; false while they are not, or when
// the request was refused.
bool HttpFront::takeHead(Connection &c)
{
    HttpFraming::RequestHead head = HttpFraming::readHead(c.in, m_limits.maxBody);
    if (head.refusal) {
        refuse(c, head.refusal, head.why);
        return false;
    }
    if (!head.complete)
        return false;
    const qint64 length = head.length;
    c.chunked = head.chunked;
    c.bodyLength = length;
    c.chunks = HttpFraming::ChunkReader(m_limits.maxBody);
    c.body.clear();
    c.head = std::move(head.rewritten);
    c.in.erase(0, size_t(head.bodyAt));
    c.state = State::Body;
    c.deadline = Clock::now() + milliseconds(m_limits.bodyTimeoutMs);
    if (head.expectContinue && (c.chunked || length > 0) && c.in.empty()) {
        const char *go = "HTTP/1.1 100 Continue\r\n\r\n";
        [[maybe_unused]] const ssize_t n = ::send(c.fd, go, std::strlen(go), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    return true;
}

// Takes what has come of a body of a declared length; true once it is whole, false while it is not
// or when the request was refused.
bool HttpFront::takeLength(Connection &c)
{
    const size_t n = std::min(size_t(c.bodyLength) - c.body.size(), c.in.size());
    c.body.append(c.in, 0, n);
    c.in.erase(0, n);
    return bodyArrived(c, n) && c.body.size() == size_t(c.bodyLength);
}

// The same for a chunked body.
bool HttpFront::takeChunks(Connection &c)
{
    const size_t before = c.body.size();
    for (;;) {
        switch (c.chunks.take(c.in, c.body)) {
        case HttpFraming::ChunkReader::Step::More: bodyArrived(c, c.body.size() - before); return false;
        case HttpFraming::ChunkReader::Step::End: return bodyArrived(c, c.body.size() - before);
        case HttpFraming::ChunkReader::Step::Refused: refuse(c, c.chunks.status(), c.chunks.why()); return false;
        case HttpFraming::ChunkReader::Step::Chunk: break;
        }
    }
}

// Counts `bytes` more of the body as arrived: they take memory, and they buy the body time at the
// least rate it must come at, the time in hand never above the grace (bodyTimeoutMs). So a body
// that stops arriving loses its connection within the grace of its last bytes, and one that
// dribbles below the rate a little later, however large it said it would be; a body that keeps
// the rate has as long as it needs. False when the request was refused.
bool HttpFront::bodyArrived(Connection &c, size_t bytes)
{
    if (!reserve(c, qint64(c.body.size())))
        return false;
    buyTime(c, bytes);
    return true;
}

// The rate rule of a body and of an answer: `bytes` more moved buy the connection time at the
// least rate, never more than the grace in hand.
void HttpFront::buyTime(Connection &c, size_t bytes)
{
    c.deadline = std::min(c.deadline + std::chrono::microseconds(1000000 * qint64(bytes) / BytesPerSecond),
                          Clock::now() + milliseconds(m_limits.bodyTimeoutMs));
}

// Holds `bytes` of body for the connection (in all, not in addition); false, the request refused
// as "busy", when the bodies and answers in hand would then take more than the budget. A body of
// at most LargeBody is always taken, so that however much memory the others hold, a small call is
// served.
bool HttpFront::reserve(Connection &c, qint64 bytes)
{
    if (bytes <= c.reserved)
        return true;
    if (bytes > LargeBody && m_reserved + bytes - c.reserved > memoryBudget()) {
        refuse(c, 503, QStringLiteral("The server is busy; try again later"));
        return false;
    }
    setReserved(m_reserved + bytes - c.reserved);
    c.reserved = bytes;
    return true;
}

// The connection's bodies and answers no longer held.
void HttpFront::releaseMemory(Connection &c)
{
    setReserved(m_reserved - c.reserved);
    c.reserved = 0;
}

// Once a burst of held bodies or answers is over, the memory they took goes back to the system:
// freed, it would stay with the process (the allocator keeps what its heaps had). While more than
// half the budget is held, requests are worked on two at a time (see takeJob()): making an answer
// takes a few times its size beside what is held.
void HttpFront::setReserved(qint64 bytes)
{
    const qint64 half = memoryBudget() / 2;
    const bool wasCrowded = m_reserved > half;
    m_reserved = bytes;
    m_held = bytes;
    m_burst = std::max(m_burst, bytes);
    if (wasCrowded && bytes <= half) {
        int taker;
        {
            std::lock_guard<std::mutex> lock(m_jobsLock); // a worker between its look and its sleep
            taker = wakeTaker();
        }
        if (taker >= 0)
            m_workerWake[size_t(taker)].notify_one();
    }
    if (bytes <= LargeBody && m_burst >= BurstBytes) {
        m_burst = 0;
        malloc_trim(0);
    }
}

void HttpFront::dispatch(Connection &c)
{
    Job job;
    job.connection = c.id;
    job.fd = c.fd;
    auto body = std::make_shared<std::string>();
    body->swap(c.body);
    const std::string length = "Content-Length: " + std::to_string(body->size()) + "\r\n\r\n";
    job.head = std::make_shared<const std::string>(c.head + length);
    job.body = std::move(body);
    job.remoteIp = c.remoteIp;
    job.remotePort = c.remotePort;
    job.large = qint64(job.body->size()) > LargeBody;
    job.lastRequest = ++c.requests >= MaxRequestsPerConnection || m_stopping;
    job.worker = c.worker;
    job.queued = Clock::now();
    c.state = State::Busy;
    // Bytes that came behind the request (a client that sends its calls without waiting for the
    // answers) are the front's to take on once the answer is out: its worker must wake it.
    c.awaited = !c.in.empty();
    int taker;
    {
        std::lock_guard<std::mutex> lock(m_jobsLock);
        if (c.awaited)
            m_awaited.insert(c.id);
        m_jobs.push_back(std::move(job));
        taker = wakeTaker(&m_jobs.back());
    }
    if (taker >= 0)
        m_workerWake[size_t(taker)].notify_one();
}

void HttpFront::refuse(Connection &c, int status, const QString &message)
{
    const QByteArray body = m_errorBody(status, message);
    std::string answer = "HTTP/1.1 " + std::to_string(status) + ' ' + reasonPhrase(status) + "\r\n"
                         "Content-Type: application/cbor\r\nContent-Length: " + std::to_string(body.size())
                         + "\r\nConnection: close\r\n\r\n";
    answer.append(body.constData(), size_t(body.size()));
    c.in.clear();
    std::string().swap(c.body);
    releaseMemory(c);
    startWriting(c, std::move(answer), true);
}

void HttpFront::startWriting(Connection &c, std::string answer, bool close)
{
    c.out = std::move(answer);
    c.sent = 0;
    c.closeAfterWrite = close;
    c.state = State::Writing;
    // The answer is taken by the body's rule: the grace, then at least BytesPerSecond.
    c.deadline = Clock::now() + milliseconds(m_limits.bodyTimeoutMs);
    writeTo(c);
}

void HttpFront::writeTo(Connection &c)
{
    const size_t before = c.sent;
    while (c.sent < c.out.size()) {
        const ssize_t n = ::send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            buyTime(c, c.sent - before);
            return;
        }
        if (n <= 0) {
            close(c.id);
            return;
        }
        c.sent += size_t(n);
    }
    std::string().swap(c.out);
    releaseMemory(c);
    if (c.closeAfterWrite || m_stopping) {
        // Closed with bytes unread (a refused body, requests pipelined behind the last one
        // served), the connection would be reset, and the reset destroys the answers the client
        // has not read yet. So no request more is taken: the sending side is shut down behind the
        // answers, and what the client still sends is read and dropped until it closes its side,
        // for a moment at most.
        ::shutdown(c.fd, SHUT_WR);
        c.in.clear();
        c.state = State::Lingering;
        c.deadline = Clock::now() + milliseconds(LingerMs);
        return;
    }
    c.state = State::Idle;
    c.deadline = Clock::now() + milliseconds(m_limits.idleTimeoutMs);
    advance(c); // a request that came right behind the last one
}

void HttpFront::close(quint64 id)
{
    auto it = m_connections.find(id);
    if (it == m_connections.end())
        return;
    releaseMemory(*it->second);
    ::close(it->second->fd);
    m_connections.erase(it);
}

// Closes a connection whose answer is not being taken, with a reset: the bytes queued for the
// client are dropped at once instead of waiting for it.
void HttpFront::cut(quint64 id)
{
    auto it = m_connections.find(id);
    if (it == m_connections.end())
        return;
    const linger abort{1, 0};
    setsockopt(it->second->fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close(id);
}

void HttpFront::checkDeadlines()
{
    const Clock::time_point now = Clock::now();
    std::vector<quint64> late;
    for (const auto &[id, c] : m_connections)
        if (c->state != State::Busy && c->deadline <= now)
            late.push_back(id);
    for (quint64 id : late) {
        Connection &c = *m_connections.at(id);
        if (c.state == State::Head || c.state == State::Body)
            refuse(c, 408, QStringLiteral("The request did not arrive in time"));
        else if (c.state == State::Writing)
            cut(id); // the client does not take its answer
        else
            close(id);
    }
    // A large request that has waited too long for its turn gets "busy" instead.
    std::vector<quint64> busy;
    {
        std::lock_guard<std::mutex> lock(m_jobsLock);
        for (auto it = m_jobs.begin(); it != m_jobs.end();) {
            if (it->large && now - it->queued >= milliseconds(BusyAfterMs)) {
                busy.push_back(it->connection);
                m_awaited.erase(it->connection);
                it = m_jobs.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (quint64 id : busy)
        if (auto it = m_connections.find(id); it != m_connections.end()) {
            it->second->awaited = false;
            refuse(*it->second, 503, QStringLiteral("The server is busy; try again later"));
        }
}

void HttpFront::collectDone()
{
    std::vector<Done> done;
    {
        std::lock_guard<std::mutex> lock(m_jobsLock);
        done.swap(m_done);
        for (const Done &d : done)
            m_awaited.erase(d.connection);
    }
    for (Done &d : done) {
        auto it = m_connections.find(d.connection);
        if (it == m_connections.end())
            continue;
        Connection &c = *it->second;
        c.awaited = false;
        c.worker = d.worker;
        if (d.answer.empty() && !d.close) {
            // Sent by the worker: the connection waits for its next request from then on.
            releaseMemory(c);
            startWriting(c, std::string(), false);
            if (c.state == State::Idle)
                c.deadline = d.answered + milliseconds(m_limits.idleTimeoutMs);
            continue;
        }
        releaseMemory(c);
        // The answer is held until it is written, against the budget as a body is.
        const qint64 size = qint64(d.answer.size());
        if (size > LargeBody && m_reserved + size > memoryBudget()) {
            std::string().swap(d.answer);
            refuse(c, 503, QStringLiteral("The server is busy; try again later"));
            continue;
        }
        setReserved(m_reserved + size);
        c.reserved = size;
        startWriting(c, std::move(d.answer), d.close);
    }
}

// A connection whose request is being worked on has something to say (its client sent more, or
// went away) before its answer came back: the front stops watching it, which would otherwise wake
// it again and again, and the worker that finishes the request wakes the front.
void HttpFront::awaitAnswer(Connection &c)
{
    c.awaited = true;
    bool answered;
    {
        std::lock_guard<std::mutex> lock(m_jobsLock);
        m_awaited.insert(c.id);
        answered = std::any_of(m_done.begin(), m_done.end(), [&](const Done &d) { return d.connection == c.id; });
    }
    if (answered) { // handed back before the worker could know: the front collects it at once
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wake, &one, sizeof one);
    }
}

// Sends what the socket takes at once of the answer, never waiting: a client that does not take
// it is the front's to time. The socket stays open while its request is worked on, and the front
// writes to it only once the answer is handed back. Leaves in `answer` what was not sent; true
// when that is nothing.
bool HttpFront::sendAnswer(const Job &job, std::string &answer) const
{
    size_t sent = 0;
    while (sent < answer.size()) {
        const ssize_t n = ::send(job.fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // the socket is full, or failed: the front writes the rest, or finds the failure
        sent += size_t(n);
    }
    answer.erase(0, sent);
    return answer.empty();
}

// With more than half the budget held, the answers being made must not take the rest.
bool HttpFront::crowded() const
{
    return m_held > memoryBudget() / 2 && m_running >= MaxLargeAtOnce;
}

// Whether the worker may start the job now (crowding aside); m_jobsLock held.
bool HttpFront::mayTake(int worker, const Job &job) const
{
    if (job.large && m_largeRunning >= MaxLargeAtOnce)
        return false;
    // A connection's next request goes to the worker that answered the one before while that
    // worker is free: a client's calls come one after the other, and that worker's database
    // connection has the statements they run prepared already.
    return job.worker < 0 || job.worker == worker || m_workerBusy[size_t(job.worker)];
}

// Hands a queued job (the given one, or any) to a sleeping worker that may take it: marks that
// worker awake and returns it for the caller to notify, or -1. m_jobsLock held. A job kept for a
// free worker that is awake needs nobody: that worker looks at the queue before it sleeps. Every
// change that can make a job takeable calls this (or the worker it frees looks for itself), so no
// job waits while a worker that may take it sleeps.
int HttpFront::wakeTaker(const Job *only)
{
    if (crowded())
        return -1;
    const auto takerFor = [this](const Job &job) {
        if (job.worker >= 0 && m_workerWaiting[size_t(job.worker)] && mayTake(job.worker, job))
            return job.worker;
        for (int w = 0; w < Workers; ++w)
            if (m_workerWaiting[size_t(w)] && mayTake(w, job))
                return w;
        return -1;
    };
    int taker = -1;
    if (only) {
        taker = takerFor(*only);
    } else {
        for (auto it = m_jobs.begin(); it != m_jobs.end() && taker < 0; ++it)
            taker = takerFor(*it);
    }
    if (taker >= 0)
        m_workerWaiting[size_t(taker)] = false;
    return taker;
}

// The end: every sleeping worker looks once more. m_jobsLock held.
void HttpFront::wakeAllWorkers()
{
    for (int w = 0; w < int(m_workerWaiting.size()); ++w) {
        m_workerWaiting[size_t(w)] = false;
        m_workerWake[size_t(w)].notify_one();
    }
}

bool HttpFront::takeJob(int worker, Job *job)
{
    std::unique_lock<std::mutex> lock(m_jobsLock);
    m_workerBusy[size_t(worker)] = false;
    for (;;) {
        const bool full = crowded();
        for (auto it = m_jobs.begin(); it != m_jobs.end() && !full; ++it) {
            if (!mayTake(worker, *it))
                continue;
            *job = std::move(*it);
            m_jobs.erase(it);
            if (job->large)
                ++m_largeRunning;
            ++m_running;
            m_workerBusy[size_t(worker)] = true;
            // The requests kept for this worker are anyone's now; the next sleeper takes one,
            // and hands on in turn. With the queue empty at the end the sleepers may leave.
            const int taker = wakeTaker();
            if (m_jobs.empty() && m_workersEnd)
                wakeAllWorkers();
            lock.unlock();
            if (taker >= 0)
                m_workerWake[size_t(taker)].notify_one();
            return true;
        }
        if (m_workersEnd && m_jobs.empty())
            return false;
        // Nothing here for this worker; one kept for a sleeping worker (a large request whose turn
        // came as this worker finished its own) wakes that worker.
        m_workerWaiting[size_t(worker)] = true;
        if (const int taker = wakeTaker(); taker >= 0)
            m_workerWake[size_t(taker)].notify_one();
        m_workerWake[size_t(worker)].wait(lock, [&] { return !m_workerWaiting[size_t(worker)]; });
    }
}

void HttpFront::work(int worker)
{
    Job job;
    while (takeJob(worker, &job)) {
        std::string answer;
        bool clientCloses = false;
        const bool last = job.lastRequest || m_stopping;
        HttpFraming::BufferStream stream(*job.head, *job.body, answer, job.remoteIp, job.remotePort);
        const bool ok = m_routes.process_request(stream, last, clientCloses, nullptr);
        job.head.reset();
        job.body.reset();
        const bool close = !ok || clientCloses || last;
        // A connection that closes after its answer is left to the front, which shuts it down
        // behind the answer; so is an answer the memory budget counts.
        const bool sent = !close && !answer.empty() && qint64(answer.size()) <= SentByWorker && sendAnswer(job, answer);
        bool wake;
        {
            std::lock_guard<std::mutex> lock(m_jobsLock);
            if (job.large)
                --m_largeRunning;
            --m_running;
            m_done.push_back({job.connection, std::move(answer), close, worker, Clock::now()});
            m_workerBusy[size_t(worker)] = false; // free for the connection's next request
            // Unless the front must write the answer, is waiting for it or is stopping, it hears
            // of the answer when it next wakes; but the memory a request held is given back at
            // once when it was large or the memory is crowded.
            wake = !sent || m_awaited.count(job.connection) || m_stopping || job.large || m_held > memoryBudget() / 2;
        }
        // A large request may now have its turn, the memory no longer be crowded: this worker
        // looks at the queue first thing in takeJob() and wakes whoever may take what it cannot.
        if (wake) {
            const quint64 one = 1;
            [[maybe_unused]] const ssize_t n = ::write(m_wake, &one, sizeof one);
        }
    }
}
