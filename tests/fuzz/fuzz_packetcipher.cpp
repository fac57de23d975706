// The enciphered packet reader, layer by layer: the cipher framing of a whole packet, and (since
// random bytes hardly ever decipher to anything) the raw DEFLATE stream and the packet inside it.
#include "FuzzCheck.h"
#include "data/DataPacket.h"
#include "data/PacketCipher.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    DataTable table;
    QString error;
    // A packet this small may inflate to some 22 MiB before openPacket refuses it, and a mutated
    // enciphered bomb would spend nearly every run there. So a packet that inflates beyond 1 MiB
    // is refused here by that same limit check, with the lower limit, and goes no further
    // (decoding large packets is fuzz_datapacket's); every other packet is opened whole.
    constexpr qint64 Inflated = qint64(1) << 20;
    QByteArray unsealed;
    const bool small = PacketCipher::unseal(bytes, &unsealed, &error, Inflated);
    if (!small)
        FUZZ_CHECK(!error.isEmpty());
    if (small || !error.startsWith(QLatin1String("inflate: the data expands beyond"))) {
        error.clear();
        if (!PacketCipher::openPacket(bytes, &table, &error))
            FUZZ_CHECK(!error.isEmpty());
    }

    // Small inputs may not inflate to more than a bounded size either (kept small for the same
    // reason: at 64 MiB, inflating mutated bombs was nearly all a campaign did).
    QByteArray inflated;
    error.clear();
    if (PacketCipher::inflateRaw(bytes, &inflated, &error, Inflated)) {
        if (!DataPacket::decode(inflated, &table, &error))
            FUZZ_CHECK(!error.isEmpty());
    } else {
        FUZZ_CHECK(!error.isEmpty());
    }
    return 0;
}
