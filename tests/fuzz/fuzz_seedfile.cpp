// The server's seed file (--seed): every value of every row read is one a column can hold.
#include "FuzzCheck.h"
#include "SeedFile.h"
#include "base/VarnexError.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QList<SeedTable> tables;
    try {
        tables = readSeedFile(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    } catch (const VarnexError &) {
        return 0;
    }
    for (const SeedTable &table : tables)
        for (const QVariantMap &row : table.rows)
            for (const QVariant &value : row) {
                const int type = value.metaType().id();
                FUZZ_CHECK(type != QMetaType::QVariantMap && type != QMetaType::QVariantList && type != QMetaType::QVariantHash);
            }
    return 0;
}
