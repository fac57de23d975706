#pragma once

#include "data/CborBudget.h"

#include <QByteArray>
#include <QHash>
#include <QVariant>

namespace Wire {

// Long byte strings of a message (an attachment's content), kept beside the message's tree of
// values instead of inside it. Put into a QCborValue tree and serialised, or parsed into one and
// taken out again, such a string is copied at every step (four times on the way down for a 40 MiB
// attachment, each into fresh memory); held here, it is copied once into the encoded message and
// once out of a received one. The tree holds a placeholder in its place: a byte string of 32
// random bytes, which the encoded message holds nowhere else.
class LongBytes
{
public:
    // Byte strings of at least this many bytes are held.
    static constexpr qsizetype MinSize = 64 * 1024;

    bool isEmpty() const { return m_bytes.isEmpty(); }

    // Encoding: the value to put in the tree for `bytes`, a new placeholder when they are long
    // (the bytes are then held here), else `bytes` themselves.
    QByteArray hold(const QByteArray &bytes);
    // The encoded message with each placeholder's byte string replaced by the bytes it stands
    // for. Throws ProtocolError when a placeholder is not in the message exactly once.
    QByteArray splice(const QByteArray &message) const;

    // Decoding: `message` with each of its long byte strings, as the walk that estimated its cost
    // found them (CborBudget::estimateDecodeCost with MinSize), replaced by a placeholder, the
    // strings held here.
    QByteArray lift(const QByteArray &message, const QList<CborBudget::ByteString> &strings);
    // The bytes a decoded placeholder stands for; any other value as it is.
    QVariant restore(const QVariant &value) const;

private:
    QHash<QByteArray, QByteArray> m_bytes; // by placeholder
};

} // namespace Wire
