// The file names the update server answers with, as the update client takes them: a name is
// refused by the client's own error, or it names a file by its whole clean path, whose temporary
// download file lies beside it under the temporary prefix, and which the name the client itself
// would write for that file names again.
#include "FuzzCheck.h"
#include "update/HYAutoUpdateClient.h"
#include "update/HYFileUtils.h"

#include <QDir>
#include <QFileInfo>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool folders = [] {
        setPathMacroFolders({QStringLiteral("/opt/varnex"), QStringLiteral("/usr"), QStringLiteral("/usr/lib")});
        return true;
    }();
    (void)folders;
    static const THYAutoUpdateClient client;
    THYAutoUpdateClient::UpdateTarget target;
    try {
        target = client.UpdateTargetOf(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));
    } catch (const EHYException &e) {
        FUZZ_CHECK(!e.message().isEmpty());
        return 0;
    }
    const QFileInfo file(target.file);
    FUZZ_CHECK(file.isAbsolute() && QDir::cleanPath(target.file) == target.file);
    FUZZ_CHECK(!file.fileName().isEmpty() && file.fileName() != QLatin1String(".."));
    const QFileInfo temporary(target.temporaryFile);
    FUZZ_CHECK(temporary.path() == file.path());
    FUZZ_CHECK(temporary.fileName() == client.TemporaryFileNamePrefix() + file.fileName());
    FUZZ_CHECK(client.UpdateTargetOf(CollapsePathMacros(target.file)).file == target.file);
    return 0;
}
