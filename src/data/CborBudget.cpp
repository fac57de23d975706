/*
 * Walks one CBOR item with a stream reader, without building it, and adds up an estimated memory
 * cost as it goes. Each item is charged ItemCost, and each array, map and tag is also charged
 * ContainerCost. A text or byte string is charged StringByteCost for every byte it takes on the
 * wire, head included. On request, the walk also notes where long byte strings, out-of-range
 * integers and tag-1 dates start. The walk stops at the end of the first top-level item, at the
 * first reader error, or once the cost passes the limit.
 */
#include "data/CborBudget.h"

#include <QCborStreamReader>

namespace CborBudget {

namespace {

// Deeper nesting is refused by the parser itself.
constexpr int MaxScanDepth = 1024;

} // namespace

qint64 estimateDecodeCost(const QByteArray &data, qint64 limit)
{
    // No long size and no lists, so only the cost is computed.
    return estimateDecodeCost(data, limit, 0, nullptr);
}

qint64 estimateDecodeCost(const QByteArray &data, qint64 limit, qint64 longSize, QList<ByteString> *longByteStrings,
                          QList<qint64> *wideIntegers, QList<qint64> *epochDates)
{
    QCborStreamReader reader(data);
    int depth = 0;
    qint64 cost = 0;
    bool started = false;
    bool complete = true;
    // The check runs before each step, so the returned cost can exceed the limit by the charge of
    // the last item. A one-element array holding "ab" costs 64 + 128 for the array plus 64 + 3 × 3
    // for the text, 265 in all.
    while (cost <= limit && reader.lastError() == QCborError::NoError) {
        // One top-level item has been walked completely; any bytes after it are not looked at.
        if (depth == 0 && started)
            break;
        if (depth > 0 && !reader.hasNext()) {
            if (!reader.leaveContainer())
                break;
            --depth;
            continue;
        }
        started = true;
        if (reader.isTag()) {
            if (epochDates && quint64(reader.toTag()) == quint64(QCborKnownTags::UnixTime_t))
                epochDates->append(reader.currentOffset());
            cost += ContainerCost;
            reader.next(); // on to the tagged item
            continue;
        }
        cost += ItemCost;
        if (reader.isArray() || reader.isMap()) {
            cost += ContainerCost;
            // Nesting beyond MaxScanDepth marks the walk incomplete, which empties the long byte
            // strings below.
            if (depth >= MaxScanDepth || !reader.enterContainer()) {
                complete = false;
                break;
            }
            ++depth;
            continue;
        }
        // A negative integer's magnitude is one more than the value it is written with; -2^64's
        // wraps to 0.
        const auto magnitude = [&reader]() { return quint64(reader.toNegativeInteger()); };
        // A negative integer of -2^63 has magnitude INT64_MAX + 1 and is not listed; -2^63 - 1 is
        // listed.
        if (wideIntegers
            && ((reader.isUnsignedInteger() && quint64(reader.toUnsignedInteger()) > quint64(INT64_MAX))
                || (reader.isNegativeInteger() && (magnitude() == 0 || magnitude() > quint64(INT64_MAX) + 1))))
            wideIntegers->append(reader.currentOffset());
        const bool isString = reader.isString() || reader.isByteArray();
        const bool isLong = longByteStrings && reader.isByteArray() && reader.isLengthKnown()
            && qint64(reader.length()) >= longSize;
        const qint64 start = reader.currentOffset();
        const qint64 length = isLong ? qint64(reader.length()) : 0;
        reader.next();
        if (isString)
            cost += (reader.currentOffset() - start) * StringByteCost;
        if (isLong)
            longByteStrings->append({start, length});
    }
    if (longByteStrings && (!complete || !started || depth != 0 || cost > limit || reader.lastError() != QCborError::NoError))
        longByteStrings->clear();
    return cost;
}

} // namespace CborBudget
