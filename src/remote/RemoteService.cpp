/*
 * Sends one operation as a request and turns the HTTP answer into a successful Wire::Reply or a
 * thrown error. Plain calls encode the whole request, seal it when an envelope is set, post it and
 * hand the answer to readAnswer. Two variants avoid holding a long byte string in memory: one
 * sends content from a device in a placeholder's place, the other writes a reply's long string to
 * a device as it arrives. readAnswer chooses between protocol, transport and server errors by the
 * envelope, the decoding and the HTTP status.
 */
#include "remote/RemoteService.h"

#include "remote/AesEnvelope.h"
#include "remote/HttpChannel.h"
#include "remote/RemoteError.h"

#include <QRandomGenerator>

Wire::Reply RemoteService::call(const QString &operation, const QList<Wire::Param> &params, int totalTimeoutMs) const
{
    return call(operation, params, totalTimeoutMs, nullptr);
}

Wire::Reply RemoteService::call(const QString &operation, const QList<Wire::Param> &params, int totalTimeoutMs,
                                Wire::LongBytes *held) const
{
    Wire::Request request{m_serviceName, operation, params};
    QByteArray body = Wire::encodeRequest(request);
    if (m_envelope)
        body = m_envelope->wrap(body);
    long status = 0;
    QByteArray answer = m_channel.post(body, totalTimeoutMs, &status);
    return readAnswer(std::move(answer), status, held);
}

QByteArray RemoteService::newPlaceholder()
{
    QByteArray bytes(32, Qt::Uninitialized);
    // Fills the 32 bytes as eight 32-bit values from the system generator.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return bytes;
}

Wire::Reply RemoteService::call(const QString &operation, const QList<Wire::Param> &params,
                                const StreamedBytes &streamed, int totalTimeoutMs) const
{
    if (m_envelope)
        throw ProtocolError(QStringLiteral("A message sent as it is read cannot travel inside the envelope"));
    // The message with the placeholder's item cut out, and the head of a byte string of the
    // content's size in its place: the same bytes as the message that held the content.
    const QByteArray message = Wire::encodeRequest(Wire::Request{m_serviceName, operation, params});
    // The placeholder as encoded: a byte-string head for 32 bytes followed by its bytes. It must
    // occur exactly once, so that the cut falls on the parameter and not on bytes that merely
    // match it.
    QByteArray item = Wire::byteStringHead(streamed.placeholder.size()) + streamed.placeholder;
    const qsizetype at = message.indexOf(item);
    if (at < 0 || message.indexOf(item, at + 1) >= 0)
        throw ProtocolError(QStringLiteral("The message does not hold its placeholder exactly once"));
    HttpChannel::StreamedBody body;
    // head, then content, then tail give the same bytes as the message that carried the content
    // inline.
    body.head = message.left(at) + Wire::byteStringHead(streamed.size);
    body.content = streamed.content;
    body.contentSize = streamed.size;
    body.tail = message.mid(at + item.size());
    long status = 0;
    QByteArray answer = m_channel.post(body, totalTimeoutMs, &status);
    return readAnswer(std::move(answer), status);
}

Wire::Reply RemoteService::call(const QString &operation, const QList<Wire::Param> &params, QIODevice &target,
                                QByteArray *placeholder, int totalTimeoutMs) const
{
    if (m_envelope)
        throw ProtocolError(QStringLiteral("A reply written as it is read cannot travel inside the envelope"));
    Wire::LongBytesWriter writer(target);
    long status = 0;
    QByteArray answer = m_channel.postToSink(
        Wire::encodeRequest(Wire::Request{m_serviceName, operation, params}),
        [&writer](QByteArrayView piece) { writer.write(piece.constData(), piece.size()); }, totalTimeoutMs, &status);
    // The writer's kept message is read only on status 200; otherwise the channel's own answer is
    // decoded. The placeholder is handed out in both cases.
    if (status == 200)
        answer = writer.finish();
    *placeholder = writer.placeholder();
    return readAnswer(std::move(answer), status);
}

Wire::Reply RemoteService::readAnswer(QByteArray answer, long status, Wire::LongBytes *held) const
{
    // The server leaves only error answers outside the envelope (when the request's envelope does
    // not open, or HTTP fails before the dispatcher); a success there was not sealed by it.
    const bool sealed = AesEnvelope::isWrapped(answer);
    if (sealed) {
        if (!m_envelope)
            throw ProtocolError(QStringLiteral("The server answered inside an AES envelope that was not asked for"));
        answer = m_envelope->unwrap(answer);
    }
    Wire::Reply reply;
    try {
        // A body that does not decode under a non-200 status was no reply at all, so it is
        // reported as a transport failure carrying the status; under 200 the protocol error
        // stands.
        reply = Wire::decodeReply(answer, held);
    } catch (const ProtocolError &) {
        if (status != 200)
            throw TransportError(QStringLiteral("The server at %1 answered with HTTP status %2")
                                     .arg(m_channel.targetUrl()).arg(status));
        throw;
    }
    // An error reply is thrown before the envelope and status checks, since the server may send
    // errors unsealed or under a non-200 status.
    if (!reply.ok)
        throw ServerError(reply.errorClass, reply.errorMessage);
    if (m_envelope && !sealed)
        throw ProtocolError(QStringLiteral("The server at %1 answered outside the AES envelope; the answer is refused")
                                .arg(m_channel.targetUrl()));
    // Even a well-formed success under a non-200 status is treated as a transport failure.
    if (status != 200)
        throw TransportError(QStringLiteral("The server at %1 answered with HTTP status %2")
                                 .arg(m_channel.targetUrl()).arg(status));
    return reply;
}
