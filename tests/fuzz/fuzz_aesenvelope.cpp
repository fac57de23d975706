// The central server's encryption envelope as the client opens it: bytes that do not open are
// refused with ProtocolError. Since random bytes never carry a valid tag, the input is also wrapped
// and must unwrap to itself, and the envelope with one byte of it changed (the first input byte
// chooses which) must be refused. The key is derived once: deriving it is meant to be slow.
#include "FuzzCheck.h"
#include "remote/AesEnvelope.h"
#include "remote/RemoteError.h"

#include <cstdint>

namespace {

bool opens(const AesEnvelope &envelope, const QByteArray &message, QByteArray *plain = nullptr)
{
    try {
        const QByteArray opened = envelope.unwrap(message);
        if (plain)
            *plain = opened;
        return true;
    } catch (const ProtocolError &) {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const AesEnvelope envelope(AesEnvelope::builtInPassPhrase());
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    opens(envelope, bytes);

    const QByteArray wrapped = envelope.wrap(bytes);
    FUZZ_CHECK(AesEnvelope::isWrapped(wrapped));
    QByteArray plain;
    FUZZ_CHECK(opens(envelope, wrapped, &plain) && plain == bytes);
    QByteArray damaged = wrapped;
    const qsizetype at = size > 0 ? qsizetype(data[0]) * wrapped.size() / 256 : 0;
    damaged[at] = char(damaged.at(at) ^ 0x01);
    FUZZ_CHECK(!opens(envelope, damaged));
    FUZZ_CHECK(!opens(envelope, wrapped.left(wrapped.size() - 1)));
    return 0;
}
