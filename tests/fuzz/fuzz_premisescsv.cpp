// The premises CSV file as the import reads it: the encoding found from the bytes, then the file
// decoded a chunk at a time (the low half of the first byte chooses a small chunk size, so that
// chunk ends fall inside characters, quotes and line ends; the high half the longest value taken,
// 0 for none, so that values just under and over the bound come often); it must give the records,
// or the fault at the same place, that the text decoded whole gives, and no value beyond the bound.
#include "FuzzCheck.h"
#include "data/MemDataStream.h"
#include "exchange/CsvReader.h"

#include <QBuffer>
#include <QStringDecoder>

#include <cstdint>
#include <optional>

namespace {

struct Outcome
{
    QList<CsvRecord> records;
    std::optional<CsvError> error;
};

Outcome readAll(CsvReader &reader)
{
    Outcome out;
    try {
        CsvRecord record;
        while (reader.next(record))
            out.records << record;
    } catch (const CsvError &e) {
        out.error = e;
    }
    return out;
}

bool sameRecords(const QList<CsvRecord> &a, const QList<CsvRecord> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a.at(i).values != b.at(i).values || a.at(i).line != b.at(i).line || a.at(i).blank != b.at(i).blank)
            return false;
    return true;
}

QStringConverter::Encoding converterOf(CsvEncoding encoding)
{
    switch (encoding) {
    case CsvEncoding::Utf16LE:
        return QStringConverter::Utf16LE;
    case CsvEncoding::Utf16BE:
        return QStringConverter::Utf16BE;
    case CsvEncoding::Utf32LE:
        return QStringConverter::Utf32LE;
    case CsvEncoding::Utf32BE:
        return QStringConverter::Utf32BE;
    default:
        return QStringConverter::Utf8;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const qint64 chunkBytes = 1 + data[0] % 16;
    const qsizetype maxValue = data[0] >> 4;
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const CsvEncoding encoding = DetectCsvEncoding(buffer);
    FUZZ_CHECK(buffer.pos() == 0);
    CsvReader chunked(buffer, encoding, chunkBytes);
    chunked.setMaxValueCharacters(maxValue);
    const Outcome byChunks = readAll(chunked);
    for (const CsvRecord &r : byChunks.records) {
        FUZZ_CHECK(r.values.size() <= CsvReader::MaxRecordValues);
        for (const QString &v : r.values)
            FUZZ_CHECK(maxValue == 0 || v.size() <= 2 * maxValue); // a character may take two UTF-16 units
    }

    // The same bytes decoded at once. Bytes that are no character must stop the chunked reader
    // (at them, or at a fault before them); only a text that decodes cleanly is compared.
    QString text;
    if (encoding == CsvEncoding::Windows1252) {
        text = MemDataStream::fromAnsi(bytes);
    } else {
        QStringDecoder decoder(converterOf(encoding), QStringConverter::Flag::Stateless);
        text = decoder.decode(bytes);
        const int unit = encoding == CsvEncoding::Utf8 ? 1 : encoding == CsvEncoding::Utf16LE || encoding == CsvEncoding::Utf16BE ? 2 : 4;
        if (decoder.hasError() || bytes.size() % unit != 0) {
            FUZZ_CHECK(byChunks.error);
            return 0;
        }
    }
    CsvReader whole(text);
    whole.setMaxValueCharacters(maxValue);
    const Outcome atOnce = readAll(whole);

    if (atOnce.error) {
        FUZZ_CHECK(byChunks.error);
        FUZZ_CHECK(byChunks.error->cause() == atOnce.error->cause());
        FUZZ_CHECK(byChunks.error->line() == atOnce.error->line());
        FUZZ_CHECK(byChunks.error->column() == atOnce.error->column());
        FUZZ_CHECK(byChunks.error->firstValue() == atOnce.error->firstValue());
    } else {
        FUZZ_CHECK(!byChunks.error);
    }
    FUZZ_CHECK(sameRecords(byChunks.records, atOnce.records));
    return 0;
}
