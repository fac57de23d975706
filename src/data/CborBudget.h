#pragma once

#include <QByteArray>
#include <QList>

// What decoding a CBOR item costs in memory, estimated from its bytes before anything is built:
// every item is held as a CBOR value and once more when converted (a table cell, a parameter
// value), every array, map and tag has a container of its own, and the bytes of text and byte
// strings are held twice (text once more as UTF-16). The wire and the laboratory packet both
// refuse what would cost more than their size allows, so that a few bytes of many tiny items
// cannot fill memory.
namespace CborBudget {

inline constexpr qint64 ItemCost = 64;
inline constexpr qint64 ContainerCost = 128;
inline constexpr qint64 StringByteCost = 3;

// Walks the item without building it and returns the estimated cost, or a value above `limit` as
// soon as the count passes it. A malformed item ends the walk early: the parser reports it.
qint64 estimateDecodeCost(const QByteArray &data, qint64 limit);

// A byte string of the item: where its item starts and how many bytes of content it has.
struct ByteString
{
    qint64 at = 0;
    qint64 size = 0;
};
// As above; `longByteStrings` also gets, in their order, the byte strings of definite length of at
// least `longSize` bytes, so that a reader can take them out without walking the item again. It
// stays empty unless the walk reached the item's end (nothing malformed, nothing too deep, the
// limit not passed).
// `wideIntegers`, when given, gets where each integer starts that no signed 64-bit integer holds
// (2^63 and above, below -2^63): a decoded value would hold it only as an inexact float.
// `epochDates`, when given, gets where each tag 1 (a date-time as seconds since 1970) starts: a
// decoded value holds it as the tag 0 date-time text it converts to, so only the bytes tell them apart.
qint64 estimateDecodeCost(const QByteArray &data, qint64 limit, qint64 longSize, QList<ByteString> *longByteStrings,
                          QList<qint64> *wideIntegers = nullptr, QList<qint64> *epochDates = nullptr);

} // namespace CborBudget
