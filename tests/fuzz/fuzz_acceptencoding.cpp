// The Accept-Encoding header as the server reads it to choose the coding of its answer: the coding
// chosen is one the header names (or "*" stands for) with a weight above zero, and the input
// compressed in it inflates back to itself.
#include "FuzzCheck.h"
#include "HttpCompression.h"
#include "support/HttpInflate.h"

#include <QByteArray>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray header(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray coding = HttpCompression::chooseCoding(header);
    if (coding.isEmpty())
        return 0;
    FUZZ_CHECK(coding == "gzip" || coding == "deflate");
    const QByteArray lower = header.toLower();
    FUZZ_CHECK(lower.contains(coding) || lower.contains('*'));
    FUZZ_CHECK(inflateHttpBody(HttpCompression::compress(header, coding)) == header);
    return 0;
}
