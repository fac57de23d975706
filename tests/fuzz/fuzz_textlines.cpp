// The line lists the server brings down: an optional lookup list (OPTIONAL_LOOKUP_LIST.TEXT_CONTENT)
// and the laboratories an authority uses (SYS_COMPANY.LOCAL_LABORATORIES). Lines hold no line
// break and none is empty; the lines written back as they are stored read back the same; a stored
// text is stored again unchanged.
#include "FuzzCheck.h"
#include "reference/TextLines.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList lines = TextLines::split(text);
    for (const QString &line : lines)
        FUZZ_CHECK(!line.isEmpty() && !line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')));
    FUZZ_CHECK(TextLines::split(TextLines::join(lines)) == lines);
    const QString stored = TextLines::forStore(text);
    FUZZ_CHECK(TextLines::forStore(stored) == stored);
    FUZZ_CHECK(TextLines::split(stored) == lines);
    FUZZ_CHECK(!stored.contains(QRegularExpression(QStringLiteral("\r(?!\n)|(?<!\r)\n"))));

    const QStringList laboratories = TextLines::laboratories(text);
    for (const QString &line : laboratories)
        FUZZ_CHECK(!line.trimmed().isEmpty() && !line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')));
    return 0;
}
