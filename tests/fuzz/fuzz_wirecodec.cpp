// The wire's message reader: any bytes are a request or a reply, or refused (VarnexError). The
// reader of a reply received in pieces keeps every byte it does not write out, as it came.
#include "FuzzCheck.h"
#include "base/VarnexError.h"
#include "remote/WireCodec.h"

#include <QBuffer>

#include <algorithm>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const Wire::Request request = Wire::decodeRequest(bytes);
        // What was read is written back as a message that reads the same.
        const Wire::Request again = Wire::decodeRequest(Wire::encodeRequest(request));
        FUZZ_CHECK(again.service == request.service && again.operation == request.operation
                   && again.params.size() == request.params.size());
    } catch (const VarnexError &) {
    }
    try {
        const Wire::Reply reply = Wire::decodeReply(bytes);
        const Wire::Reply again = Wire::decodeReply(Wire::encodeReply(reply));
        FUZZ_CHECK(again.ok == reply.ok && again.results.size() == reply.results.size());
    } catch (const VarnexError &) {
    }
    try {
        QBuffer target;
        target.open(QIODevice::WriteOnly);
        Wire::LongBytesWriter writer(target);
        for (qsizetype at = 0; at < bytes.size(); at += 7)
            writer.write(bytes.constData() + at, std::min<qsizetype>(7, bytes.size() - at));
        const QByteArray kept = writer.finish();
        FUZZ_CHECK(writer.placeholder().isEmpty() ? kept == bytes && target.data().isEmpty()
                                                  : target.size() >= Wire::LongBytes::MinSize && kept.size() < bytes.size());
    } catch (const VarnexError &) {
    }
    return 0;
}
