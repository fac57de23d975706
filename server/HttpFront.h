#pragma once

#include "HttpFraming.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The server's own reading of its connections, in front of cpp-httplib's routing. One thread
// waits on every connection at once and collects each request whole, within its time limits and
// the body limit; only a request that has fully arrived goes to a worker, which lets httplib parse,
// route and answer it from memory. The answer goes back to that thread to be written out, as
// bounded as the request: its bytes count against the same memory budget, and the client must
// take them at the rate a body must arrive at. A small answer that the socket takes at once the
// worker sends itself, and the front hears of it when it next wakes (at the latest when the
// client sends its next request): most calls then cost the front one wake instead of two.
//
// Why not httplib's own loop (Debian's 0.11): it reads a request on a worker thread, bounding only
// the wait for each single read, so a client that sends its headers a byte every few seconds holds
// a worker for as long as it likes, and eight such clients stop the server answering anyone; it
// applies its body limit to a Content-Length only (a chunked body is read to its end, in memory),
// and it reads a body declared too large to its end before refusing it.
class HttpFront
{
public:
    using Routes = HttpFraming::Routes;

    struct Limits
    {
        qint64 maxBody = qint64(256) * 1024 * 1024;
        int headerTimeoutMs = 10000; // the request line and headers, from their first byte
        // A body must keep arriving at BytesPerSecond at least; this is its grace: the time it has
        // from the end of the headers, and the most time that what has arrived buys it in advance.
        // The same holds for an answer: the client must keep taking it at BytesPerSecond.
        int bodyTimeoutMs = 30000;
        int idleTimeoutMs = 5000; // a connection kept open, waiting for its next request
        // What bodies and answers held may take together (see memoryBudget()); 0: four times
        // maxBody, at least 64 MiB.
        qint64 memoryBudget = 0;
        int maxConnections = 256;
    };
    static constexpr int Workers = 8;
    // A decoded request takes several times its size in memory until its answer is made (see
    // Wire::decodeBudget): only this many requests with a body above LargeBody are worked on at
    // once, so that small calls always find a worker; one that has waited BusyAfterMs for its
    // turn is answered "busy" (HTTP 503).
    static constexpr int MaxLargeAtOnce = 2;
    static constexpr qint64 LargeBody = 1024 * 1024;
    static constexpr int BusyAfterMs = 30000;
    // The least rate of a body, and of a client taking its answer: the rate at which the client's
    // own upload time-out still waits.
    static constexpr qint64 BytesPerSecond = 32 * 1024;
    static constexpr int MaxRequestsPerConnection = 100;
    // The largest answer a worker sends itself (see sendAnswer()): never one the memory budget
    // could refuse.
    static constexpr qint64 SentByWorker = 256 * 1024;

    // The body of an answer the front gives itself (an error, status >= 400).
    using ErrorBody = std::function<QByteArray(int status, const QString &message)>;

    HttpFront(Routes &routes, const Limits &limits, ErrorBody errorBody);
    ~HttpFront();
    HttpFront(const HttpFront &) = delete;
    HttpFront &operator=(const HttpFront &) = delete;

    // The memory that bodies being received or waiting for a worker, and answers being written,
    // may take together, counted as a body's bytes arrive and as an answer is handed over; a
    // request whose body, or an answer that, would take it beyond is answered "busy", but for one
    // of at most LargeBody (see reserve()).
    qint64 memoryBudget() const;

    // True when host (as --bind takes it; empty: every address) names an address other computers
    // can reach: one that resolves to any address outside the loopback network. A name that does
    // not resolve is not listened on at all, so false.
    static bool reachableBeyondLoopback(const std::string &host);
    // Listens on host:port; false with *error when it cannot.
    bool listen(const std::string &host, int port, std::string *error);
    // Serves until stop(), then closes every connection that has not sent a whole request,
    // finishes the requests in hand, writes their answers and returns.
    void run();
    // From any thread, also before run() or after it ended.
    void stop();

private:
    enum class State { Idle, Head, Body, Busy, Writing, Lingering };
    struct Connection;
    struct Job
    {
        quint64 connection;
        int fd = -1; // the connection's socket: the worker may send a small answer itself
        std::shared_ptr<const std::string> head;
        std::shared_ptr<const std::string> body;
        std::string remoteIp;
        int remotePort = 0;
        bool large = false;
        bool lastRequest = false;
        int worker = -1; // the worker that answered the connection's request before, if any
        std::chrono::steady_clock::time_point queued;
    };
    struct Done
    {
        quint64 connection;
        std::string answer; // what is left to write: nothing when the worker sent it all
        bool close = false;
        int worker = -1;
        std::chrono::steady_clock::time_point answered;
    };

    static bool evictable(State state);
    static bool mayMakeRoom(State state);
    bool roomForOne() const;
    void watch(int fd, quint64 key, int &watched, int wanted);
    void acceptConnections();
    void evictOne();
    void readFrom(Connection &c);
    void writeTo(Connection &c);
    // Moves a connection's request on with the bytes it has; false when it was closed.
    void advance(Connection &c);
    bool takeHead(Connection &c);
    bool takeLength(Connection &c);
    bool takeChunks(Connection &c);
    bool bodyArrived(Connection &c, size_t bytes);
    void buyTime(Connection &c, size_t bytes);
    void dispatch(Connection &c);
    void refuse(Connection &c, int status, const QString &message);
    void startWriting(Connection &c, std::string answer, bool close);
    void close(quint64 id);
    void cut(quint64 id);
    void releaseMemory(Connection &c);
    bool reserve(Connection &c, qint64 bytes);
    void checkDeadlines();
    void collectDone();
    void awaitAnswer(Connection &c);
    bool sendAnswer(const Job &job, std::string &answer) const;
    void work(int worker);
    bool takeJob(int worker, Job *job);
    bool crowded() const;
    bool mayTake(int worker, const Job &job) const;
    int wakeTaker(const Job *only = nullptr);
    void wakeAllWorkers();
    void setReserved(qint64 bytes);

    Routes &m_routes;
    Limits m_limits;
    ErrorBody m_errorBody;
    int m_listen = -1;
    int m_wake = -1; // an eventfd: stop() and finished jobs wake the loop
    int m_epoll = -1; // what the loop waits on
    std::atomic<bool> m_stopping{false};
    quint64 m_nextId = 1;
    std::unordered_map<quint64, std::unique_ptr<Connection>> m_connections;
    qint64 m_reserved = 0; // body and answer bytes held by connections, against memoryBudget()
    std::atomic<qint64> m_held{0}; // m_reserved, for the workers
    qint64 m_burst = 0;    // the most held since memory was last given back

    std::mutex m_jobsLock;
    std::deque<Job> m_jobs;
    int m_largeRunning = 0;
    int m_running = 0; // requests being worked on
    std::vector<bool> m_workerBusy;
    // A worker sleeps until another thread hands it a job it may take (or the end): a request
    // kept for one worker must wake that worker, not any of them.
    std::vector<bool> m_workerWaiting;
    std::array<std::condition_variable, Workers> m_workerWake;
    bool m_workersEnd = false;
    std::vector<Done> m_done;
    // The connections whose requests are being worked on that the front no longer watches (their
    // client sent more, or went away): the worker that finishes one wakes the front, as it does
    // for an answer it did not send whole.
    std::unordered_set<quint64> m_awaited;
    std::vector<std::thread> m_workers;
};
