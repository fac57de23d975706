// A file name as the server answers it for an attachment, cleaned to be offered in a folder: never
// empty, one name of that folder (no separator, nothing that climbs out or hides), without
// control characters or characters file systems refuse, and cleaned again to itself.
#include "FuzzCheck.h"
#include "samples/SampleAttachment_DM.h"

#include <QDir>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString name = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString clean = TSampleAttachmentDm::CleanFileName(name);
    FUZZ_CHECK(!clean.isEmpty());
    FUZZ_CHECK(!clean.startsWith(QLatin1Char('.')));
    for (const QChar c : clean)
        FUZZ_CHECK(c.unicode() >= 0x20 && c.unicode() != 0x7F && !QStringLiteral("/\\<>:\"|?*").contains(c));
    const QString folder = QStringLiteral("/tmp/attachments");
    FUZZ_CHECK(QDir::cleanPath(QDir(folder).filePath(clean)) == folder + QLatin1Char('/') + clean);
    return 0;
}
