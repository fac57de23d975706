// varnex-server: the stand-in central server (its command line: ServerCommandLine.h).
#include "Faults.h"
#include "HttpCompression.h"
#include "HttpFront.h"
#include "ServerCommandLine.h"
#include "ServerDispatcher.h"
#include "ServerLaboratory.h"
#include "ServerNews.h"
#include "ServerStore.h"
#include "base/VarnexError.h"
#include "remote/AesEnvelope.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <malloc.h>
#include <pthread.h>
#include <signal.h>

namespace {

// Sets the switches named in a control object; false with *error for a value it cannot take.
bool applyControl(Faults &faults, const QJsonObject &o, QString *error)
{
    const auto target = [&](const char *key, QString *out) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isNull() || v.isUndefined()) {
            out->clear();
            return true;
        }
        if (!v.isString() || !Faults::isValidTarget(v.toString())) {
            *error = QStringLiteral("%1 takes \"Service.Operation\" (or \"\" or null to switch it off)").arg(QLatin1String(key));
            return false;
        }
        *out = v.toString();
        return true;
    };
    QString failCall, dropReply;
    if ((o.contains(QLatin1String("failCall")) && !target("failCall", &failCall))
        || (o.contains(QLatin1String("dropReply")) && !target("dropReply", &dropReply)))
        return false;
    if (o.contains(QLatin1String("refuseServiceLogin")))
        faults.setRefuseServiceLogin(o.value(QLatin1String("refuseServiceLogin")).toBool());
    if (o.contains(QLatin1String("failCall")))
        faults.setFailCall(failCall);
    if (o.contains(QLatin1String("dropReply")))
        faults.setDropReply(dropReply);
    if (o.contains(QLatin1String("stallMs")))
        faults.setStallMs(o.value(QLatin1String("stallMs")).toInt());
    return true;
}

// SIGTERM and SIGINT are taken by one thread of their own: every other thread (the engine's and
// the server's included) is started with both blocked. The server then stops accepting, drops
// the connections that have not sent a whole request, finishes the requests in hand (each commits
// its own transaction), and main closes the store. A request still in hand after GraceMs has its
// work in the store cancelled: it fails, rolled back whole, and is answered so. Should the server
// still not have ended by EndWithinMs (a request busy outside the store), it ends there and then;
// Firebird rolls back what was not committed when the store is next opened.
class StopSignals
{
public:
    static constexpr int GraceMs = 3000;
    static constexpr int EndWithinMs = 8000;

    StopSignals()
    {
        // A shell starts background jobs with SIGINT ignored, and an ignored signal is dropped even
        // while blocked; the server is to stop on either signal however it was started.
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGINT, SIG_DFL);
        sigemptyset(&m_signals);
        sigaddset(&m_signals, SIGTERM);
        sigaddset(&m_signals, SIGINT);
        pthread_sigmask(SIG_BLOCK, &m_signals, nullptr);
        m_thread = std::thread([this] {
            int signal = 0;
            sigwait(&m_signals, &signal);
            m_requested = true;
            std::unique_lock<std::mutex> lock(m_lock);
            if (m_finished)
                return; // woken by finish()
            if (HttpFront *front = m_front.load())
                front->stop();
            const auto finished = [this] { return m_finished; };
            if (m_finishedChanged.wait_for(lock, std::chrono::milliseconds(GraceMs), finished))
                return;
            std::fprintf(stderr, "varnex-server: requests still in hand %d s after the stop; cancelling their work\n",
                         GraceMs / 1000);
            ServerStore::cancelRunningWork();
            if (m_finishedChanged.wait_for(lock, std::chrono::milliseconds(EndWithinMs - GraceMs), finished))
                return;
            std::fprintf(stderr, "varnex-server: still not stopped %d s after the stop; ending now\n", EndWithinMs / 1000);
            std::fflush(stderr);
            std::_Exit(1);
        });
    }
    ~StopSignals() { finish(); }
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    // A stop asked for before the front is watched is seen through requested().
    void watch(HttpFront *front)
    {
        m_front = front;
        if (m_requested)
            front->stop();
    }
    bool requested() const { return m_requested; }
    // Ends the signal thread; from then on it no longer touches the front.
    void finish()
    {
        if (!m_thread.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_finished = true;
        }
        m_finishedChanged.notify_all();
        if (!m_requested)
            pthread_kill(m_thread.native_handle(), SIGTERM); // wakes the waiting thread
        m_thread.join();
    }

private:
    sigset_t m_signals;
    std::thread m_thread;
    std::atomic<HttpFront *> m_front{nullptr};
    std::atomic<bool> m_requested{false};
    std::mutex m_lock;
    std::condition_variable m_finishedChanged;
    bool m_finished = false;
};

// An error answer in the protocol's own form.
void setCborError(httplib::Response &res, const QString &message)
{
    const QByteArray body = ServerDispatcher::errorBody(QStringLiteral("ProtocolError"), message);
    res.set_content(body.constData(), size_t(body.size()), "application/cbor");
}

// Hands a message to the dispatcher and writes its answer, compressed when the client takes it.
void answerMessage(ServerDispatcher &dispatcher, const httplib::Request &req, httplib::Response &res)
{
    // The body stays in the request while it is handled; no copy of it is needed.
    const ServerDispatcher::Outcome out = dispatcher.handle(QByteArray::fromRawData(req.body.data(), qsizetype(req.body.size())));
    if (out.drop) {
        // The work is done, but the answer is cut off: the client sees a broken transfer.
        res.set_chunked_content_provider("application/cbor", [](size_t, httplib::DataSink &) { return false; });
        return;
    }
    res.status = out.httpStatus;
    if (out.body.isEmpty())
        return;
    QByteArray body = out.body;
    // An enveloped answer is ciphertext, which does not compress.
    if (body.size() >= HttpCompression::MinSize && !AesEnvelope::isWrapped(body)) {
        const QByteArray coding = HttpCompression::chooseCoding(QByteArray::fromStdString(req.get_header_value("Accept-Encoding")));
        if (!coding.isEmpty()) {
            body = HttpCompression::compress(body, coding);
            res.set_header("Content-Encoding", coding.toStdString());
        }
    }
    res.set_header("Vary", "Accept-Encoding");
    res.set_content(body.constData(), size_t(body.size()), "application/cbor");
}

// The server's routes: the message dispatcher, the news page and, for tests, the fault switches.
void setUpRoutes(HttpFront::Routes &server, const HttpFront::Limits &limits, ServerDispatcher &dispatcher, Faults &faults,
                 bool control)
{
    // Bodies reach httplib whole and checked (see HttpFront); its own limit stays as a second guard.
    server.set_payload_max_length(size_t(limits.maxBody));
    // What httplib announces in Keep-Alive is what the front keeps to.
    server.set_keep_alive_max_count(HttpFront::MaxRequestsPerConnection);
    server.set_keep_alive_timeout(limits.idleTimeoutMs / 1000);
    server.set_error_handler([](const httplib::Request &, httplib::Response &res) {
        if (res.body.empty())
            setCborError(res, QStringLiteral("HTTP error %1").arg(res.status));
    });
    server.set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr) {
        res.status = 500;
        setCborError(res, QStringLiteral("The server failed to handle the request"));
    });
    // The message dispatcher: any path ending in "/bin".
    server.Post(R"(.*/bin)", [&dispatcher](const httplib::Request &req, httplib::Response &res) {
        answerMessage(dispatcher, req, res);
    });
    registerNewsPage(server);
    if (control) {
        server.Post("/control", [&faults](const httplib::Request &req, httplib::Response &res) {
            const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body));
            QString error = QStringLiteral("control body must be a JSON object");
            if (!doc.isObject() || !applyControl(faults, doc.object(), &error)) {
                res.status = 400;
                res.set_content(error.toStdString(), "text/plain");
                return;
            }
            res.set_content("ok", "text/plain");
        });
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // A store that reaches the file-size limit fails its write (EFBIG), which the call reports
    // like a full disk; the signal would end the server instead.
    std::signal(SIGXFSZ, SIG_IGN);
    // Bodies and answers of a megabyte or more get memory of their own from the system, which
    // goes back to it when they are freed; left to itself, the allocator raises this bound to the
    // largest block freed so far and keeps later ones in its heaps, where a burst of large answers
    // stayed resident after they were written.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    StopSignals stopSignals;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("varnex-server"));
    ServerOptions options;
    try {
        options = readServerCommandLine(QCoreApplication::arguments());
    } catch (const VarnexError &e) {
        std::fprintf(stderr, "varnex-server: %s\n", qPrintable(e.message()));
        return 2;
    }
    if (options.helpAsked) {
        std::printf("%s", qPrintable(serverCommandLineHelp()));
        return 0;
    }

    // The calls the server answers must be the ones the program's contracts declare.
    try {
        ServerDispatcher::checkCalls(ServerDispatcher::calls());
    } catch (const VarnexError &e) {
        std::fprintf(stderr, "varnex-server: %s\n", qPrintable(e.message()));
        return 1;
    }

    Faults faults;
    faults.setRefuseServiceLogin(options.refuseServiceLogin);
    faults.setFailCall(options.failCall);
    faults.setDropReply(options.dropReply);
    faults.setStallMs(options.stallMs);
    // Data calls carry no identity (docs/wire.md, "Who may call"): said at once, before the store
    // is opened, so that it is seen also when the start goes no further.
    const std::string &host = options.bind;
    if (HttpFront::reachableBeyondLoopback(host))
        std::fprintf(stderr,
                     "varnex-server: warning: --bind %s reaches beyond this computer. The server asks no caller who "
                     "they are: anyone who can reach its port can read every table it serves, officers' passwords "
                     "included, and change samples, premises and officers: make any officer an administrator, lift "
                     "a suspension, set a password.\n",
                     host.empty() ? "\"\"" : host.c_str());

    ServerStore store(options.dataFolder);
    try {
        store.openOrCreate(options.seedFile);
    } catch (const VarnexError &e) {
        std::fprintf(stderr, "varnex-server: %s\n", qPrintable(e.message()));
        return 1;
    }
    ServerDispatcher dispatcher(store, faults, options.passPhrase);

    const HttpFront::Limits &limits = options.limits;
    HttpFront::Routes server;
    setUpRoutes(server, limits, dispatcher, faults, options.control);
    if (options.actAsLab)
        ServerLaboratory::registerLaboratory(server, dispatcher);
    const auto frontError = [](int status, const QString &message) {
        return ServerDispatcher::errorBody(status == 503 ? QStringLiteral("ServerError") : QStringLiteral("ProtocolError"), message);
    };
    HttpFront front(server, limits, frontError);
    std::string listenError;
    if (!front.listen(host, options.port, &listenError)) {
        std::fprintf(stderr, "varnex-server: cannot listen on %s:%d: %s\n", host.c_str(), options.port, listenError.c_str());
        return 1;
    }
    std::printf("varnex-server listening on %s:%d\n", host.c_str(), options.port);
    std::fflush(stdout);
    stopSignals.watch(&front);
    front.run();
    stopSignals.finish();
    // Every worker thread has ended (closing its connection); close the store on this one.
    store.close();
    std::printf("varnex-server stopped\n");
    std::fflush(stdout);
    return 0;
}
