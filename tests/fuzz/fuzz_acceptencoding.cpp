// The Accept-Encoding header as the server reads it to choose the coding of its answer: the coding
// chosen is one the header names (or "*" stands for) with a weight above zero, and the input
// compressed in it inflates back to itself.
#include "FuzzCheck.h"
#include "HttpCompression.h"

#include <QByteArray>

#include <zlib.h>

#include <cstdint>

namespace {

// zlib's automatic header detection (windowBits 15 + 32) reads both the gzip and the zlib format.
QByteArray inflated(const QByteArray &compressed)
{
    z_stream stream{};
    FUZZ_CHECK(inflateInit2(&stream, 15 + 32) == Z_OK);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.constData()));
    stream.avail_in = uInt(compressed.size());
    QByteArray out;
    char buffer[16 * 1024];
    int rc = Z_OK;
    while (rc == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = sizeof buffer;
        rc = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
    }
    FUZZ_CHECK(rc == Z_STREAM_END && stream.avail_in == 0);
    inflateEnd(&stream);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray header(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray coding = HttpCompression::chooseCoding(header);
    if (coding.isEmpty())
        return 0;
    FUZZ_CHECK(coding == "gzip" || coding == "deflate");
    const QByteArray lower = header.toLower();
    FUZZ_CHECK(lower.contains(coding) || lower.contains('*'));
    FUZZ_CHECK(inflated(HttpCompression::compress(header, coding)) == header);
    return 0;
}
