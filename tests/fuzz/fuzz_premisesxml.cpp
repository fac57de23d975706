// The premises XML layouts: any bytes are read or refused with VarnexError; the records read are
// numbered from 1 in order and each stays within what one record may hold.
#include "FuzzCheck.h"
#include "base/VarnexError.h"
#include "exchange/PremisesXmlReader.h"

#include <cstdint>

namespace {

bool withinBounds(const PremisesXmlReader::Record &r)
{
    qsizetype characters = 0;
    for (const auto &[name, text] : r.leaves)
        characters += name.size() + text.size();
    return r.leaves.size() <= PremisesXmlReader::MaxRecordLeaves
        && characters <= PremisesXmlReader::MaxRecordCharacters;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    int records = 0;
    try {
        PremisesXmlReader reader;
        reader.OnFileInfo = [&](const PremisesXmlReader::Record &r) {
            FUZZ_CHECK(r.number == 0);
            FUZZ_CHECK(withinBounds(r));
        };
        reader.OnRecord = [&](const PremisesXmlReader::Record &r) {
            FUZZ_CHECK(r.number == ++records);
            FUZZ_CHECK(withinBounds(r));
        };
        reader.Read(bytes, QStringLiteral("fuzz.xml"));
    } catch (const VarnexError &) {
        return 0;
    }
    return 0;
}
