#pragma once

#include "data/CborBudget.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QVariant>

class QIODevice;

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

// A message received in pieces whose long byte string (at most one, of definite length and at
// least LongBytes::MinSize bytes: an attachment's content) is written to a device as it arrives,
// while the rest of the message, small, is kept. The kept message holds a placeholder in the
// string's place, as a message lifted by LongBytes does, so that only a piece at a time of the
// long string is ever in memory. Bytes that do not read as a CBOR map are kept as they come, for
// the decoder to refuse.
class LongBytesWriter
{
public:
    explicit LongBytesWriter(QIODevice &target) : m_target(target) {}

    // The next piece of the message. Throws VarnexError (not a RemoteError) when the target cannot
    // be written, ProtocolError for a second long byte string.
    void write(const char *data, qsizetype size);
    // The message received, its long byte string replaced by placeholder(). Throws ProtocolError
    // when the message ended inside an item: a cut answer, whose long string may be part-written.
    QByteArray finish() const;
    // The placeholder of the long byte string written to the target; empty when none came.
    QByteArray placeholder() const { return m_placeholder; }

private:
    void headRead();
    void itemDone();

    struct Open
    {
        qint64 left;      // items still to come; -1 until a break (indefinite length)
        bool chunks;      // the chunks of a text or byte string of indefinite length
    };
    QIODevice &m_target;
    QByteArray m_kept;
    QByteArray m_head;    // the item head being read (split across pieces)
    QList<Open> m_open;   // the containers the reader is in, innermost last
    qint64 m_skip = 0;    // bytes of a string still to keep
    qint64 m_divert = 0;  // bytes of the long string still to write
    QByteArray m_placeholder;
    bool m_started = false;
    bool m_done = false;  // the top item is whole: what follows is kept as it is
    bool m_lost = false;  // not a message this reader follows: everything is kept as it is
};

} // namespace Wire
