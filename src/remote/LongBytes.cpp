#include "remote/LongBytes.h"

#include "remote/RemoteError.h"
#include "remote/WireCodec.h"

#include <QCborStreamReader>
#include <QList>
#include <QRandomGenerator>

#include <algorithm>
#include <numeric>

namespace Wire {

namespace {

constexpr qsizetype PlaceholderSize = 32;
constexpr int MaxDepth = 1024; // as deep as the parser goes

QByteArray newPlaceholder()
{
    QByteArray bytes(PlaceholderSize, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), PlaceholderSize / 4);
    return bytes;
}

// The size of the head of the item that starts with `initial` (major type and additional info).
qsizetype headSize(char initial)
{
    switch (quint8(initial) & 0x1F) {
    case 24: return 2;
    case 25: return 3;
    case 26: return 5;
    case 27: return 9;
    default: return 1;
    }
}

// One long byte string of a message: where its item starts, and the size of its head and content.
struct Span
{
    qsizetype at;
    qsizetype head;
    qsizetype size;
};

// Walks the items of the container (or the top level) the reader is in; false for a message it
// cannot walk.
bool findLong(QCborStreamReader &reader, const QByteArray &message, QList<Span> &spans, int depth)
{
    if (depth > MaxDepth)
        return false;
    while (reader.lastError() == QCborError::NoError && reader.hasNext()) {
        if (reader.isByteArray() && reader.isLengthKnown() && qsizetype(reader.length()) >= LongBytes::MinSize) {
            const qsizetype at = qsizetype(reader.currentOffset());
            spans.append({at, headSize(message.at(at)), qsizetype(reader.length())});
            if (!reader.next())
                return false;
        } else if (reader.isContainer()) {
            if (!reader.enterContainer() || !findLong(reader, message, spans, depth + 1) || !reader.leaveContainer())
                return false;
        } else if (!reader.next()) {
            return false;
        }
    }
    return reader.lastError() == QCborError::NoError;
}

} // namespace

QByteArray LongBytes::hold(const QByteArray &bytes)
{
    if (bytes.size() < MinSize)
        return bytes;
    QByteArray placeholder = newPlaceholder();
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
        const QByteArray item = byteStringHead(it.key().size()) + it.key();
        const qsizetype at = message.indexOf(item);
        if (at < 0 || message.indexOf(item, at + 1) >= 0)
            throw ProtocolError(QStringLiteral("The message does not hold its placeholder exactly once"));
        pieces.append({at, item.size(), &it.value()});
        total += byteStringHead(it.value().size()).size() + it.value().size() - item.size();
    }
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

QByteArray LongBytes::lift(const QByteArray &message)
{
    if (message.size() < MinSize)
        return message;
    QList<Span> spans;
    // The message's own item alone: what may follow it is refused by the parser as it stands.
    QCborStreamReader reader(message);
    if (!reader.isContainer() || !reader.enterContainer() || !findLong(reader, message, spans, 1) || spans.isEmpty())
        return message;
    QByteArray out;
    out.reserve(message.size() - std::accumulate(spans.cbegin(), spans.cend(), qsizetype(0),
                                                 [](qsizetype n, const Span &s) { return n + s.size; })
                + spans.size() * (PlaceholderSize + 2));
    qsizetype from = 0;
    for (const Span &s : std::as_const(spans)) {
        out.append(message.constData() + from, s.at - from);
        QByteArray placeholder = newPlaceholder();
        while (m_bytes.contains(placeholder))
            placeholder = newPlaceholder();
        m_bytes.insert(placeholder, message.mid(s.at + s.head, s.size));
        out.append(byteStringHead(PlaceholderSize));
        out.append(placeholder);
        from = s.at + s.head + s.size;
    }
    out.append(message.constData() + from, message.size() - from);
    return out;
}

QVariant LongBytes::restore(const QVariant &value) const
{
    if (m_bytes.isEmpty() || value.typeId() != QMetaType::QByteArray)
        return value;
    const QByteArray bytes = value.toByteArray();
    if (bytes.size() != PlaceholderSize)
        return value;
    const auto it = m_bytes.constFind(bytes);
    return it == m_bytes.cend() ? value : QVariant(*it);
}

} // namespace Wire
