// The long byte strings of a message, held beside it while it is read (an attachment's content):
// a message reads the same with its long strings held as without, once every placeholder is
// restored, and a reply written back with its held strings spliced in reads as the reply did.
#include "FuzzCheck.h"
#include "base/VarnexError.h"
#include "remote/WireCodec.h"

#include <QCborArray>
#include <QCborMap>

#include <cstdint>
#include <optional>

namespace {

QCborValue restored(const QCborValue &value, const Wire::LongBytes &held)
{
    if (value.isByteArray())
        return QCborValue::fromVariant(held.restore(value.toByteArray()));
    if (value.isArray()) {
        QCborArray out;
        for (const QCborValue &item : value.toArray())
            out.append(restored(item, held));
        return out;
    }
    if (value.isMap()) {
        QCborMap out;
        for (auto it = value.toMap().cbegin(); it != value.toMap().cend(); ++it)
            out.insert(it.key(), restored(it.value(), held));
        return out;
    }
    return value;
}

void checkSame(const QList<Wire::Param> &plain, const QList<Wire::Param> &lifted, const Wire::LongBytes &held)
{
    FUZZ_CHECK(plain.size() == lifted.size());
    for (qsizetype i = 0; i < plain.size(); ++i) {
        FUZZ_CHECK(plain.at(i).name == lifted.at(i).name && plain.at(i).type == lifted.at(i).type);
        // Both through the same walk, which also merges a map's repeated keys.
        FUZZ_CHECK(restored(lifted.at(i).value, held) == restored(plain.at(i).value, Wire::LongBytes()));
    }
}

template <typename Message>
std::optional<Message> decoded(Message (*decode)(const QByteArray &, Wire::LongBytes *), const QByteArray &bytes,
                               Wire::LongBytes *held)
{
    try {
        return decode(bytes, held);
    } catch (const VarnexError &) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));

    Wire::LongBytes heldRequest;
    const auto plainRequest = decoded(Wire::decodeRequest, bytes, nullptr);
    const auto liftedRequest = decoded(Wire::decodeRequest, bytes, &heldRequest);
    FUZZ_CHECK(plainRequest.has_value() == liftedRequest.has_value());
    if (plainRequest) {
        FUZZ_CHECK(plainRequest->service == liftedRequest->service && plainRequest->operation == liftedRequest->operation);
        checkSame(plainRequest->params, liftedRequest->params, heldRequest);
    }

    Wire::LongBytes heldReply;
    const auto plainReply = decoded(Wire::decodeReply, bytes, nullptr);
    const auto liftedReply = decoded(Wire::decodeReply, bytes, &heldReply);
    FUZZ_CHECK(plainReply.has_value() == liftedReply.has_value());
    if (!plainReply)
        return 0;
    checkSame(plainReply->results, liftedReply->results, heldReply);
    // Written back with the held strings in place of their placeholders, the reply reads the same.
    const Wire::Reply again = Wire::decodeReply(Wire::encodeReply(*liftedReply, heldReply));
    FUZZ_CHECK(again.ok == plainReply->ok && again.errorMessage == plainReply->errorMessage);
    checkSame(plainReply->results, again.results, Wire::LongBytes());
    return 0;
}
