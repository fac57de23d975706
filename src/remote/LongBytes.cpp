/*
 * Keeps large CBOR byte strings out of messages by replacing each one with a random 32-byte
 * placeholder held in a map. When sending, hold or lift swap a byte string for a placeholder, and
 * splice puts the real bytes back into the finished encoding. When receiving, restore maps a
 * decoded placeholder back to its bytes. LongBytesWriter reads a reply as it streams in and
 * follows the CBOR item heads to find the one long byte string. It writes that string straight to
 * a target device and keeps everything else, with a placeholder in its place, for the decoder.
 */
#include "remote/LongBytes.h"

#include "remote/RemoteError.h"
#include "remote/WireCodec.h"

#include <QIODevice>
#include <QList>
#include <QRandomGenerator>

#include <algorithm>
#include <limits>
#include <numeric>
#include <utility>

namespace Wire {

namespace {

constexpr qsizetype PlaceholderSize = 32;

QByteArray newPlaceholder()
{
    QByteArray bytes(PlaceholderSize, Qt::Uninitialized);
    // PlaceholderSize / 4 = 8 random 32-bit words fill the 32 bytes.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), PlaceholderSize / 4);
    return bytes;
}

// The size of the head of the item that starts with `initial` (major type and additional info).
qsizetype headSize(char initial)
{
    // The low five bits give the additional info; 24 to 27 mean that 1, 2, 4 or 8 length bytes
    // follow. For example, 0x59 has info 25, so its head is 3 bytes.
    switch (quint8(initial) & 0x1F) {
    case 24: return 2;
    case 25: return 3;
    case 26: return 5;
    case 27: return 9;
    default: return 1;
    }
}

// Deeper nesting than this is left to the decoder, which refuses it.
constexpr qsizetype MaxDepth = 1024;

} // namespace

QByteArray LongBytes::hold(const QByteArray &bytes)
{
    // Strings shorter than MinSize stay inline and get no placeholder.
    if (bytes.size() < MinSize)
        return bytes;
    QByteArray placeholder = newPlaceholder();
    // A colliding placeholder is redrawn, so each placeholder stands for exactly one byte string.
    while (m_bytes.contains(placeholder))
        placeholder = newPlaceholder();
    m_bytes.insert(placeholder, bytes);
    return placeholder;
}

QByteArray LongBytes::splice(const QByteArray &message) const
{
    if (m_bytes.isEmpty())
        return message;
    struct Piece
    {
        qsizetype at;
        qsizetype itemSize;
        const QByteArray *bytes;
    };
    QList<Piece> pieces;
    qsizetype total = message.size();
    for (auto it = m_bytes.cbegin(); it != m_bytes.cend(); ++it) {
        // The placeholder is matched as a whole encoded item, head included. Finding it zero times
        // or twice would splice the bytes into the wrong place, so either case throws.
        const QByteArray item = byteStringHead(it.key().size()) + it.key();
        const qsizetype at = message.indexOf(item);
        if (at < 0 || message.indexOf(item, at + 1) >= 0)
            throw ProtocolError(QStringLiteral("The message does not hold its placeholder exactly once"));
        pieces.append({at, item.size(), &it.value()});
        // Example: a 1000-byte string replaces a 34-byte item (a 2-byte head plus 32 bytes) with 3
        // + 1000 bytes, so total grows by 969.
        total += byteStringHead(it.value().size()).size() + it.value().size() - item.size();
    }
    // Sorting by position lets one pass copy the message from front to back.
    std::sort(pieces.begin(), pieces.end(), [](const Piece &a, const Piece &b) { return a.at < b.at; });
    QByteArray out;
    out.reserve(total);
    qsizetype from = 0;
    for (const Piece &p : std::as_const(pieces)) {
        out.append(message.constData() + from, p.at - from);
        out.append(byteStringHead(p.bytes->size()));
        out.append(*p.bytes);
        from = p.at + p.itemSize;
    }
    out.append(message.constData() + from, message.size() - from);
    return out;
}

QByteArray LongBytes::lift(const QByteArray &message, const QList<CborBudget::ByteString> &strings)
{
    if (strings.isEmpty())
        return message;
    QByteArray out;
    out.reserve(message.size() - std::accumulate(strings.cbegin(), strings.cend(), qint64(0),
                                                 [](qint64 n, const CborBudget::ByteString &b) { return n + b.size; })
                + strings.size() * (PlaceholderSize + 2));
    qsizetype from = 0;
    // The strings are taken in order; each at must lie at or after the end of the string before
    // it, or the copy length below goes negative.
    for (const CborBudget::ByteString &b : strings) {
        const qsizetype at = qsizetype(b.at);
        // b.size counts only the payload, so the head's length is read from its first byte in
        // order to skip it.
        const qsizetype head = headSize(message.at(at));
        out.append(message.constData() + from, at - from);
        QByteArray placeholder = newPlaceholder();
        while (m_bytes.contains(placeholder))
            placeholder = newPlaceholder();
        // The bytes are stored without their head, and the placeholder gets a fresh head of its
        // own below.
        m_bytes.insert(placeholder, message.mid(at + head, qsizetype(b.size)));
        out.append(byteStringHead(PlaceholderSize));
        out.append(placeholder);
        from = at + head + qsizetype(b.size);
    }
    out.append(message.constData() + from, message.size() - from);
    return out;
}

QVariant LongBytes::restore(const QVariant &value) const
{
    if (m_bytes.isEmpty() || value.typeId() != QMetaType::QByteArray)
        return value;
    const QByteArray bytes = value.toByteArray();
    // Only a byte array of exactly 32 bytes can be a placeholder; any other value, or one that is
    // not in the map, passes unchanged.
    if (bytes.size() != PlaceholderSize)
        return value;
    const auto it = m_bytes.constFind(bytes);
    return it == m_bytes.cend() ? value : QVariant(*it);
}

void LongBytesWriter::write(const char *data, qsizetype size)
{
    while (size > 0) {
        // Once the message is whole or the walk has been given up, the rest is kept unparsed for
        // the decoder to judge.
        if (m_lost || m_done) {
            m_kept.append(data, size);
            return;
        }
        qsizetype n = 0;
        // Inside the long string, its bytes go to the target and are not kept.
        if (m_divert > 0) {
            n = qsizetype(std::min<qint64>(m_divert, size));
            if (m_target.write(data, n) != n)
                throw VarnexError(m_target.errorString());
            m_divert -= n;
            if (m_divert == 0)
                itemDone();
        } else if (m_skip > 0) {
            n = qsizetype(std::min<qint64>(m_skip, size));
            m_kept.append(data, n);
            m_skip -= n;
            if (m_skip == 0)
                itemDone();
        } else {
            // Otherwise a head is gathered one byte at a time; its first byte tells how long it
            // is.
            n = 1;
            m_head.append(*data);
            if (m_head.size() == headSize(m_head.at(0)))
                headRead();
        }
        data += n;
        size -= n;
    }
}

void LongBytesWriter::headRead()
{
    const QByteArray head = std::exchange(m_head, QByteArray());
    const int major = quint8(head.at(0)) >> 5;
    const int info = quint8(head.at(0)) & 0x1F;
    const auto lose = [&] {
        m_lost = true;
        m_kept.append(head);
    };
    // A reply is a map; anything else (an envelope, garbage) is the decoder's to refuse.
    if (!m_started && major != 5)
        return lose();
    m_started = true;
    // Additional info 28 to 30 is reserved, so the walk stops and leaves the malformed head to the
    // decoder.
    if (info >= 28 && info <= 30)
        return lose();
    if (info == 31) {
        if (major == 7) { // a break closes the innermost container of indefinite length
            if (m_open.isEmpty() || m_open.last().left != -1)
                return lose();
            m_kept.append(head);
            m_open.removeLast();
            return itemDone();
        }
        // Integers and tags have no indefinite form. Indefinite strings are marked as chunked, so
        // that a long chunk inside one is not diverted.
        if (major < 2 || major == 6 || m_open.size() >= MaxDepth)
            return lose();
        m_kept.append(head);
        // A count of -1 marks a container that only a break closes.
        m_open.append({-1, major == 2 || major == 3});
        return;
    }
    quint64 value = info < 24 ? quint64(info) : 0;
    // Example: the head 0x59 0x03 0xE8 gives the value 1000.
    for (qsizetype i = 1; i < head.size(); ++i)
        value = (value << 8) | quint8(head.at(i));
    if (major == 2 && value >= quint64(LongBytes::MinSize) && (m_open.isEmpty() || !m_open.last().chunks)) {
        // There is only one placeholder slot, so a second long string is refused.
        if (!m_placeholder.isEmpty())
            throw ProtocolError(QStringLiteral("The reply holds more than one long byte string"));
        m_placeholder = newPlaceholder();
        m_kept.append(byteStringHead(PlaceholderSize));
        m_kept.append(m_placeholder);
        // The clamp keeps a declared length above qint64's range from going negative.
        m_divert = qint64(std::min<quint64>(value, quint64(std::numeric_limits<qint64>::max())));
        return;
    }
    // No message holds 2^40 items or string bytes: beyond that the counts are not followed.
    if (major >= 2 && major <= 5 && value > (quint64(1) << 40))
        return lose();
    // A non-empty container beyond MaxDepth stops the walk instead of growing m_open further.
    if ((major == 4 || major == 5) && value > 0 && m_open.size() >= MaxDepth)
        return lose();
    m_kept.append(head);
    if ((major == 2 || major == 3) && value > 0) {
        m_skip = qint64(value);
        return;
    }
    if ((major == 4 || major == 5) && value > 0) {
        // A map of n pairs holds 2n items, so that is what is counted down.
        m_open.append({qint64(major == 5 ? 2 * value : value), false});
        return;
    }
    if (major == 6) // a tag: the item it tags follows
        return;
    // Integers, simple values and empty strings or containers are whole items as soon as their
    // head is read.
    itemDone();
}

void LongBytesWriter::itemDone()
{
    while (!m_open.isEmpty()) {
        Open &inner = m_open.last();
        // Each finished item counts down its container. A container that reaches zero is itself an
        // item of the one around it, so the loop climbs until a count is left or nothing is open.
        if (inner.left == -1 || --inner.left > 0)
            return;
        m_open.removeLast(); // the container is whole: an item of the one around it
    }
    // Closing the outermost container means the reply's message is whole.
    m_done = true;
}

QByteArray LongBytesWriter::finish() const
{
    // A reply that completed, was given up on, or never started is handed over as kept; one that
    // stopped partway through an item is cut off.
    if (m_lost || m_done || (!m_started && m_head.isEmpty()))
        return m_kept;
    throw ProtocolError(QStringLiteral("The reply ended before its message did: it was cut off"));
}

} // namespace Wire
