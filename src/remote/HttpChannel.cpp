/*
 * Wraps one libcurl easy handle for POSTing binary messages. Every post form funnels into perform,
 * which resets the handle, applies the channel's headers, time-outs, TLS checks, credentials and
 * cancel flag, and then runs the transfer, blocking until it ends. The body is either a whole
 * array (postFields) or streamed through BodyReader, which serves head, device content and tail in
 * order and can rewind a seekable device. The reply passes through ReplyWriter, either into memory
 * under a 512 MiB cap or to the caller's sink. The handle is created on first use and dropped
 * after any failed transfer.
 */
#include "remote/HttpChannel.h"

#include "remote/RemoteError.h"

#include <QIODevice>

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>

namespace {

void globalInit()
{
    // curl_global_init must run once per process before any handle is used. call_once keeps that
    // true when channels are constructed on several threads at the same moment.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t collect(char *data, size_t size, size_t count, void *user)
{
    auto *out = static_cast<QByteArray *>(user);
    // Returning a count other than size * count would make libcurl fail the transfer; here the
    // whole piece is always taken.
    out->append(data, qsizetype(size * count));
    return size * count;
}

// Replies bigger than this are refused instead of filling memory.
constexpr qsizetype MaxReplySize = qsizetype(512) * 1024 * 1024;

size_t collectLimited(char *data, size_t size, size_t count, void *user)
{
    auto *out = static_cast<QByteArray *>(user);
    // With 512 MiB already held, even one more byte exceeds the cap, and the 0 returned makes
    // libcurl report a write error.
    if (out->size() + qsizetype(size * count) > MaxReplySize)
        return 0; // makes curl fail the transfer
    return collect(data, size, count, user);
}

// Where the body of an answer goes: into the reply, or, for an answer with status 200 when a sink
// is given, to the sink as it arrives (the size limit holds for both).
struct ReplyWriter
{
    CURL *curl;
    QByteArray *reply;
    const HttpChannel::ReplySink *sink;
    qsizetype sunk = 0;
    std::exception_ptr failure; // what the sink threw

    size_t write(char *data, size_t size)
    {
        long status = 0;
        // The status is checked for every piece. A non-200 answer therefore lands in the reply
        // even when a sink was given, so perform can return it or report it.
        if (!sink || curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200)
            return collectLimited(data, 1, size, reply);
        if (sunk + qsizetype(size) > MaxReplySize)
            return 0;
        try {
            (*sink)(QByteArrayView(data, qsizetype(size)));
        } catch (...) {
            // The exception is kept rather than thrown here because it must not cross libcurl's C
            // frames; perform rethrows it after the transfer fails.
            failure = std::current_exception();
            return 0; // makes curl fail the transfer
        }
        sunk += qsizetype(size);
        return size;
    }
};

size_t writeReply(char *data, size_t size, size_t count, void *user)
{
    return static_cast<ReplyWriter *>(user)->write(data, size * count);
}

// Called by libcurl many times a second while a transfer waits or moves: a non-zero answer
// aborts it.
int checkCancel(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto *cancel = static_cast<const std::atomic<bool> *>(user);
    // A null flag pointer never cancels.
    return cancel && cancel->load() ? 1 : 0;
}

} // namespace

HttpChannel::HttpChannel()
{
    globalInit();
}

HttpChannel::~HttpChannel()
{
    disconnect();
}

void HttpChannel::setProxyLogin(const QString &user, const QString &password)
{
    m_proxyUser = user.toUtf8();
    m_proxyPassword = password.toUtf8();
}

void HttpChannel::setHttpLogin(const QString &user, const QString &password)
{
    m_httpUser = user.toUtf8();
    m_httpPassword = password.toUtf8();
}

void HttpChannel::disconnect()
{
    if (m_curl) {
        // The pointer is nulled so that perform creates a fresh handle on the next call and the
        // destructor does not free it a second time.
        curl_easy_cleanup(static_cast<CURL *>(m_curl));
        m_curl = nullptr;
    }
}

namespace {

// Feeds a streamed body to libcurl: head, then the content as it is read, then tail.
struct BodyReader
{
    explicit BodyReader(const HttpChannel::StreamedBody &streamed) : body(streamed) {}

    const HttpChannel::StreamedBody &body;
    qint64 contentStart = 0; // the content's position when the transfer began
    qint64 sent = 0;         // bytes of the whole body handed to libcurl so far
    QString failure;         // why the content could not be read

    qint64 size() const { return body.head.size() + body.contentSize + body.tail.size(); }

    size_t read(char *out, size_t room)
    {
        size_t given = 0;
        // part copies whatever of bytes lies at the current position sent, where bytes begins at
        // offset start of the whole body. It copies nothing when sent falls outside that range or
        // the buffer is full.
        const auto part = [&](const QByteArray &bytes, qint64 start) {
            const qint64 at = sent - start;
            if (at < 0 || at >= bytes.size() || given == room)
                return;
            const size_t take = size_t(std::min<qint64>(bytes.size() - at, qint64(room - given)));
            std::memcpy(out + given, bytes.constData() + at, take);
            given += take;
            sent += qint64(take);
        };
        // Example: with a 10-byte head, 100 content bytes, a 5-byte tail and room 64, the first
        // call copies the 10 head bytes and up to 54 content bytes. Later calls continue from
        // sent, and the tail is copied only once sent reaches 110.
        part(body.head, 0);
        const qint64 contentAt = sent - body.head.size();
        if (given < room && contentAt >= 0 && contentAt < body.contentSize) {
            const qint64 want = std::min<qint64>(body.contentSize - contentAt, qint64(room - given));
            // The device may return fewer bytes than asked for; sent advances only by what it
            // gave, and the next call asks for the rest.
            const qint64 got = body.content->read(out + given, want);
            // A read of zero before contentSize bytes means the device ended early. In either case
            // the abort fails the transfer, so no body shorter than the declared size is
            // completed.
            if (got <= 0) {
                failure = got < 0 ? body.content->errorString()
                                  : QStringLiteral("it ended after %1 of its %2 bytes").arg(contentAt).arg(body.contentSize);
                return CURL_READFUNC_ABORT;
            }
            given += size_t(got);
            sent += got;
        }
        part(body.tail, body.head.size() + body.contentSize);
        return given;
    }

    // libcurl rewinds when it must send the body again (a connection that was closed under it).
    bool rewind()
    {
        // A sequential device cannot go back. libcurl is therefore told it cannot seek, rather
        // than resending a body that would start partway through the content.
        if (body.content->isSequential() || !body.content->seek(contentStart))
            return false;
        // Resetting sent to 0 makes the head go out again as well as the content.
        sent = 0;
        return true;
    }
};

// A body held whole.
auto postFields(const QByteArray &body)
{
    // The lambda captures body by reference, and libcurl reads POSTFIELDS in place. body must
    // therefore outlive perform, which it does because both callers pass their own argument.
    return [&body](CURL *curl) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    };
}

size_t readBody(char *out, size_t size, size_t count, void *user)
{
    return static_cast<BodyReader *>(user)->read(out, size * count);
}

int seekBody(void *user, curl_off_t offset, int origin)
{
    auto *reader = static_cast<BodyReader *>(user);
    // Only a rewind to the very start is accepted; any other seek is reported as impossible.
    return origin == SEEK_SET && offset == 0 && reader->rewind() ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_CANTSEEK;
}

} // namespace

QByteArray HttpChannel::post(const QByteArray &body, int totalTimeoutMs, long *httpStatus)
{
    return perform(postFields(body), totalTimeoutMs, httpStatus);
}

QByteArray HttpChannel::post(const StreamedBody &body, int totalTimeoutMs, long *httpStatus)
{
    BodyReader reader{body};
    // For a sequential device the position is not used, because rewind refuses it anyway.
    reader.contentStart = body.content->isSequential() ? 0 : body.content->pos();
    try {
        return perform(
            [&reader](CURL *curl) {
                curl_easy_setopt(curl, CURLOPT_READFUNCTION, readBody);
                curl_easy_setopt(curl, CURLOPT_READDATA, &reader);
                curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, seekBody);
                curl_easy_setopt(curl, CURLOPT_SEEKDATA, &reader);
                // Declaring the total size up front fixes the request length: a device that ends
                // early then aborts the transfer rather than producing a shorter message.
                curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(reader.size()));
            },
            totalTimeoutMs, httpStatus);
    } catch (const TransportError &) {
        // A recorded failure means the abort came from the read callback, so the device's reason
        // replaces libcurl's generic message; other transport errors pass on unchanged.
        if (!reader.failure.isEmpty())
            throw VarnexError(QStringLiteral("The data to send could not be read: %1").arg(reader.failure));
        throw;
    }
}

QByteArray HttpChannel::postToSink(const QByteArray &body, const ReplySink &sink, int totalTimeoutMs, long *httpStatus)
{
    return perform(postFields(body), totalTimeoutMs, httpStatus, &sink);
}

template<typename SetBody>
QByteArray HttpChannel::perform(SetBody &&setBody, int totalTimeoutMs, long *httpStatus, const ReplySink *sink)
{
    if (m_url.isEmpty())
        throw TransportError(QStringLiteral("No server address is set"));
    // The handle is reused across calls; curl_easy_reset below clears the previous call's options
    // but keeps its open connections.
    if (!m_curl)
        m_curl = curl_easy_init();
    CURL *curl = static_cast<CURL *>(m_curl);
    if (!curl)
        throw TransportError(QStringLiteral("Cannot start an HTTP session"));
    curl_easy_reset(curl);

    const QByteArray url = m_url.toUtf8();
    const QByteArray agent = m_userAgent.toUtf8();
    QByteArray reply;
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    struct curl_slist *headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: application/cbor");
    // The empty Expect header stops libcurl from sending "Expect: 100-continue" and waiting for
    // the server's go-ahead before larger bodies.
    headers = curl_slist_append(headers, "Expect:");
    // Without keep-alive the server is asked to close the connection, and FORBID_REUSE below also
    // closes it on this side after the call.
    if (!m_keepAlive)
        headers = curl_slist_append(headers, "Connection: close");

    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    setBody(curl);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.constData());
    // NOSIGNAL stops libcurl from using signals for its time-outs, which matters because channels
    // run on worker threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(m_connectTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(totalTimeoutMs > 0 ? totalTimeoutMs : m_timeoutMs));
    if (m_acceptCompressed)
        curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, m_keepAlive ? 0L : 1L);
    curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, m_keepAlive ? 1L : 0L);
    // Redirects are not followed, so a 3xx answer ends as a non-200 status below.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    ReplyWriter writer{curl, &reply, sink, 0, {}};
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeReply);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &writer);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    if (m_cancel) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, checkCancel);
        // The const_cast only fits libcurl's void pointer; checkCancel only reads the flag.
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, static_cast<void *>(const_cast<std::atomic<bool> *>(m_cancel)));
        // libcurl calls the progress callback only while NOPROGRESS is off.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }
    if (!m_proxyUser.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, m_proxyUser.constData());
        curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, m_proxyPassword.constData());
    }
    if (!m_httpUser.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        curl_easy_setopt(curl, CURLOPT_USERNAME, m_httpUser.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, m_httpPassword.constData());
    }

    const CURLcode rc = curl_easy_perform(curl);
    // The header list is freed only after the transfer because libcurl uses it in place.
    curl_slist_free_all(headers);
    if (rc != CURLE_OK) {
        // The error buffer holds libcurl's more specific message when it was filled; otherwise the
        // generic text for the code is used.
        const QString detail = errorBuffer[0] ? QString::fromUtf8(errorBuffer)
                                              : QString::fromUtf8(curl_easy_strerror(rc));
        // A failed transfer may leave the connection in an unknown state.
        disconnect();
        // A sink's own exception takes precedence over libcurl's write-error report.
        if (writer.failure)
            std::rethrow_exception(writer.failure);
        // Set before the call began, the flag stops it as it starts.
        if (rc == CURLE_ABORTED_BY_CALLBACK && m_cancel && m_cancel->load())
            throw TransportError(QStringLiteral("The call to the server at %1 was cancelled").arg(m_url));
        throw TransportError(QStringLiteral("The server at %1 could not be reached: %2").arg(m_url, detail));
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (httpStatus)
        *httpStatus = status;
    if (status != 200) {
        // With a status pointer and a non-empty body, the error body is returned for the caller to
        // decode. Without either, the status is thrown.
        if (httpStatus && !reply.isEmpty())
            return reply;
        throw TransportError(QStringLiteral("The server at %1 answered with HTTP status %2").arg(m_url).arg(status));
    }
    return reply;
}
