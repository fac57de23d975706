// The server's release list (releases.json): a list read names an update, files with names and
// sizes, and content paths that all lie inside the data folder.
#include "FuzzCheck.h"
#include "ServerAutoUpdate.h"
#include "base/VarnexError.h"

#include <QDir>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString dataDir = QStringLiteral("/nonexistent/varnex-data");
    Release release;
    try {
        release = readReleaseList(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)), dataDir);
    } catch (const VarnexError &) {
        return 0;
    }
    FUZZ_CHECK(release.exists && !release.updateId.isEmpty());
    for (const ReleaseFile &f : release.files) {
        FUZZ_CHECK(!f.info.FileName.isEmpty() && f.info.Size >= 0);
        FUZZ_CHECK(f.contentPath.isEmpty() || QDir::cleanPath(f.contentPath).startsWith(dataDir + QLatin1Char('/')));
    }
    return 0;
}
