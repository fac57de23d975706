// The premises XML layouts: any bytes are read or refused with VarnexError; the records read are
// numbered from 1 in order and each stays within what one record may hold. Read from a file (where
// a plain file is read from its bytes) and from a pipe (always through the XML parser), the bytes
// give the same records and layout, or the same refusal.
#include "FuzzCheck.h"
#include "base/VarnexError.h"
#include "exchange/PremisesXmlReader.h"
#include "support/SequentialBytes.h"

#include <QBuffer>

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

// All that a read hands over, or its refusal.
struct Outcome
{
    QList<PremisesXmlReader::Record> handed; // FileInfo and records in the order handed over
    int layout = -1;
    QString refusal;

    bool operator==(const Outcome &o) const
    {
        if (layout != o.layout || refusal != o.refusal || handed.size() != o.handed.size())
            return false;
        for (qsizetype i = 0; i < handed.size(); ++i) {
            const PremisesXmlReader::Record &a = handed.at(i);
            const PremisesXmlReader::Record &b = o.handed.at(i);
            if (a.number != b.number || a.line != b.line || a.layout != b.layout || a.leaves != b.leaves)
                return false;
        }
        return true;
    }
};

Outcome read(QIODevice &device)
{
    Outcome outcome;
    int records = 0;
    try {
        PremisesXmlReader reader;
        reader.OnFileInfo = [&](const PremisesXmlReader::Record &r) {
            FUZZ_CHECK(r.number == 0);
            FUZZ_CHECK(withinBounds(r));
            outcome.handed << r;
        };
        reader.OnRecord = [&](const PremisesXmlReader::Record &r) {
            FUZZ_CHECK(r.number == ++records);
            FUZZ_CHECK(withinBounds(r));
            outcome.handed << r;
        };
        outcome.layout = int(reader.Read(device, QStringLiteral("fuzz.xml")));
    } catch (const VarnexError &e) {
        outcome.refusal = e.message();
    }
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer file;
    file.setData(bytes);
    file.open(QIODevice::ReadOnly);
    SequentialBytes pipe(bytes);
    FUZZ_CHECK(read(file) == read(pipe));
    return 0;
}
