#include "remote/LongBytes.h"

#include "remote/RemoteError.h"
#include "remote/WireCodec.h"

#include <QList>
#include <QRandomGenerator>

#include <algorithm>
#include <numeric>

namespace Wire {

namespace {

constexpr qsizetype PlaceholderSize = 32;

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

QByteArray LongBytes::lift(const QByteArray &message, const QList<CborBudget::ByteString> &strings)
{
    if (strings.isEmpty())
        return message;
    QByteArray out;
    out.reserve(message.size() - std::accumulate(strings.cbegin(), strings.cend(), qint64(0),
                                                 [](qint64 n, const CborBudget::ByteString &b) { return n + b.size; })
                + strings.size() * (PlaceholderSize + 2));
    qsizetype from = 0;
    for (const CborBudget::ByteString &b : strings) {
        const qsizetype at = qsizetype(b.at);
        const qsizetype head = headSize(message.at(at));
        out.append(message.constData() + from, at - from);
        QByteArray placeholder = newPlaceholder();
        while (m_bytes.contains(placeholder))
            placeholder = newPlaceholder();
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
    if (bytes.size() != PlaceholderSize)
        return value;
    const auto it = m_bytes.constFind(bytes);
    return it == m_bytes.cend() ? value : QVariant(*it);
}

} // namespace Wire
