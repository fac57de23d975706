#include "exchange/CsvReader.h"

#include "data/MemDataStream.h"

#include <QIODevice>

#include <algorithm>

namespace {

// The Unicode encodings a file may have: the byte-order mark that names it, the decoder's
// encoding and the bytes of a code unit. UTF-32LE's mark begins with UTF-16LE's, so it comes
// first. (A UTF-8 file may also come without its mark; Windows-1252 has none.)
struct UnicodeEncoding
{
    CsvEncoding encoding;
    QByteArrayView mark;
    QStringConverter::Encoding converter;
    int unit;
};
const UnicodeEncoding UnicodeEncodings[] = {
    {CsvEncoding::Utf32LE, QByteArrayView("\xFF\xFE\x00\x00", 4), QStringConverter::Utf32LE, 4},
    {CsvEncoding::Utf32BE, QByteArrayView("\x00\x00\xFE\xFF", 4), QStringConverter::Utf32BE, 4},
    {CsvEncoding::Utf8, QByteArrayView("\xEF\xBB\xBF", 3), QStringConverter::Utf8, 1},
    {CsvEncoding::Utf16LE, QByteArrayView("\xFF\xFE", 2), QStringConverter::Utf16LE, 2},
    {CsvEncoding::Utf16BE, QByteArrayView("\xFE\xFF", 2), QStringConverter::Utf16BE, 2},
};

// The decoder holds the first bytes of a character that never came: a line end after them is no
// continuation of a UTF-8 sequence. (The result must be taken for the decoder to work.)
bool endsInsideUtf8Character(QStringDecoder &utf8)
{
    const QString probe = utf8.decode(QByteArrayView("\n", 1));
    return utf8.hasError();
}

// At most chunkBytes of the device, no more than it holds: a small file costs no buffer of a
// whole chunk at every read.
QByteArray readChunk(QIODevice &device, qint64 chunkBytes)
{
    const qint64 left = device.isSequential() ? chunkBytes : device.bytesAvailable();
    return device.read(qBound<qint64>(1, left, chunkBytes));
}

} // namespace

CsvEncoding DetectCsvEncoding(QIODevice &device)
{
    const qint64 start = device.pos();
    const QByteArray head = device.peek(4);
    for (const UnicodeEncoding &e : UnicodeEncodings)
        if (head.startsWith(e.mark))
            return e.encoding;
    QStringDecoder utf8(QStringConverter::Utf8);
    bool beyondAscii = false; // a character of more than one byte was read
    while (!utf8.hasError()) {
        const QByteArray chunk = readChunk(device, CsvReader::ChunkBytes);
        if (chunk.isEmpty())
            break;
        const QString decoded = utf8.decode(chunk); // the decoder works when its result is taken
        beyondAscii = beyondAscii || std::any_of(decoded.cbegin(), decoded.cend(), [](QChar c) { return c.unicode() > 0x7F; });
    }
    // A file that ends inside a character is UTF-8 cut short when it held UTF-8's characters
    // before (the reader then refuses its end), and Windows-1252 ending in an accented letter
    // otherwise: read as Windows-1252, a cut UTF-8 file would be stored garbled.
    const bool utf8Text = !utf8.hasError() && (!endsInsideUtf8Character(utf8) || beyondAscii);
    device.seek(start);
    return utf8Text ? CsvEncoding::Utf8 : CsvEncoding::Windows1252;
}

QString CsvEncodingName(CsvEncoding encoding)
{
    switch (encoding) {
    case CsvEncoding::Utf8:
        return QStringLiteral("UTF-8");
    case CsvEncoding::Utf16LE:
        return QStringLiteral("UTF-16LE");
    case CsvEncoding::Utf16BE:
        return QStringLiteral("UTF-16BE");
    case CsvEncoding::Utf32LE:
        return QStringLiteral("UTF-32LE");
    case CsvEncoding::Utf32BE:
        return QStringLiteral("UTF-32BE");
    case CsvEncoding::Windows1252:
        return QStringLiteral("Windows-1252");
    }
    return QString();
}

CsvError::CsvError(Cause cause, int line, int column, const QString &firstValue, const QString &encoding)
    : VarnexError(QStringLiteral("line %1, column %2: %3").arg(line).arg(column).arg(causeText(cause, encoding))),
      m_cause(cause),
      m_line(line),
      m_column(column),
      m_firstValue(firstValue),
      m_encoding(encoding)
{
}

namespace {

QString boundText(CsvError::Cause cause, int valueNumber, qsizetype bound)
{
    if (cause == CsvError::Cause::TooManyValues)
        return QStringLiteral("the record holds more than %1 values.").arg(bound);
    return QStringLiteral("value %1 of the record runs on past %2 characters, more than any column of the file holds.")
        .arg(valueNumber)
        .arg(bound);
}

} // namespace

CsvError::CsvError(Cause cause, int line, int column, const QString &firstValue, int valueNumber, qsizetype bound)
    : VarnexError(QStringLiteral("line %1, column %2: %3").arg(line).arg(column).arg(boundText(cause, valueNumber, bound))),
      m_cause(cause),
      m_line(line),
      m_column(column),
      m_firstValue(firstValue),
      m_valueNumber(valueNumber),
      m_bound(bound)
{
}

QString CsvError::causeText() const
{
    return m_bound > 0 ? boundText(m_cause, m_valueNumber, m_bound) : causeText(m_cause, m_encoding);
}

QString CsvError::causeText(Cause cause, const QString &encoding)
{
    const QString which = encoding.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(encoding);
    switch (cause) {
    case Cause::UnclosedQuote:
        return QStringLiteral("a value in double quotes is not closed.");
    case Cause::TextAfterQuote:
        return QStringLiteral("a value in double quotes is followed by more text before the next comma.");
    case Cause::QuoteInValue:
        return QStringLiteral("a double quote inside a value must be in a value in double quotes, written twice.");
    case Cause::BrokenCharacter:
        return QStringLiteral("half of a UTF-16 surrogate pair stands alone, which is not a character.");
    case Cause::NotText:
        return QStringLiteral("the bytes here are no character of the file's encoding%1.").arg(which);
    case Cause::CutCharacter:
        return QStringLiteral("the file ends inside a character of its encoding%1.").arg(which);
    case Cause::ValueTooLong:
        return QStringLiteral("a value runs on past the longest any column of the file holds.");
    case Cause::TooManyValues:
        return QStringLiteral("the record holds more values than any file of its kind.");
    }
    return QString();
}

CsvReader::CsvReader(QIODevice &device, CsvEncoding encoding, qint64 chunkBytes)
{
    QIODevice *source = &device;
    chunkBytes = qMax<qint64>(1, chunkBytes);
    if (encoding == CsvEncoding::Windows1252) {
        m_more = [source, chunkBytes]() { return MemDataStream::fromAnsi(readChunk(*source, chunkBytes)); };
        return;
    }
    const UnicodeEncoding &unicode = *std::find_if(std::begin(UnicodeEncodings), std::end(UnicodeEncodings),
                                                   [encoding](const UnicodeEncoding &e) { return e.encoding == encoding; });
    const int unit = unicode.unit; // bytes of a code unit
    m_encodingText = device.peek(unicode.mark.size()) == unicode.mark
        ? QStringLiteral("%1, given by its byte-order mark").arg(CsvEncodingName(encoding))
        : QStringLiteral("%1, found by reading the file, which has no byte-order mark").arg(CsvEncodingName(encoding));
    // Bytes that are no character become U+0000, so that the reader can say where they were.
    m_decoder = QStringDecoder(unicode.converter, QStringConverter::Flag::ConvertInvalidToNull);
    m_more = [this, source, chunkBytes, unit, bytesRead = qint64(0), ended = false]() mutable {
        // A chunk may end inside a character; the decoder keeps those bytes for the next one.
        for (;;) {
            if (ended)
                return QString();
            const QByteArray bytes = readChunk(*source, chunkBytes);
            if (bytes.isEmpty()) {
                ended = true;
                // The file ends inside a character: what there is of it is no character either.
                // (Bytes already found broken have their U+0000 in the text.)
                const bool cut = !m_decoder.hasError()
                    && (unit == 1 ? endsInsideUtf8Character(m_decoder) : bytesRead % unit != 0);
                if (!cut)
                    return QString();
                m_broken = true;
                m_cut = true;
                return QString(QChar(0));
            }
            bytesRead += bytes.size();
            QString text = m_decoder.decode(bytes);
            m_broken = m_broken || m_decoder.hasError();
            if (!text.isEmpty())
                return text;
        }
    };
}

CsvReader::CsvReader(const QString &text) : m_buffer(text)
{
    m_more = []() { return QString(); };
}

bool CsvReader::ensure(qsizetype n)
{
    while (m_buffer.size() - m_pos < n) {
        if (m_finished)
            return false;
        const QString more = m_more();
        if (more.isEmpty()) {
            m_finished = true;
            return false;
        }
        m_buffer.remove(0, m_pos);
        m_pos = 0;
        m_buffer += more;
    }
    return true;
}

bool CsvReader::next(CsvRecord &record)
{
    record.values.clear();
    record.line = m_line;
    record.blank = false;
    if (!ensure(1))
        return false;

    QString value;
    qsizetype valueCharacters = 0;
    bool quoted = false;  // the value in hand was written in quotes, now closed
    bool hasText = false; // the record holds anything but its line end
    const auto firstValue = [&]() { return record.values.isEmpty() ? value : record.values.first(); };
    // Checked before a character is kept, so that a value never holds more than the bound.
    const auto count = [&]() {
        if (m_maxValueCharacters > 0 && ++valueCharacters > m_maxValueCharacters)
            throw CsvError(CsvError::Cause::ValueTooLong, m_line, m_column, firstValue(),
                           int(record.values.size() + 1), m_maxValueCharacters);
    };
    const auto take = [&](QChar c) {
        count();
        // Once the decoder has met bytes that are no character, a U+0000 stands for them.
        if (m_broken && c.unicode() == 0) {
            const bool last = m_cut && !ensure(2);
            throw CsvError(last ? CsvError::Cause::CutCharacter : CsvError::Cause::NotText, m_line, m_column,
                           firstValue(), m_encodingText);
        }
        // A character beyond the BMP is a pair of surrogates; half of one is no character, and
        // would be written back as "?".
        if (c.isSurrogate()) {
            if (!c.isHighSurrogate() || !ensure(2) || !m_buffer.at(m_pos + 1).isLowSurrogate())
                throw CsvError(CsvError::Cause::BrokenCharacter, m_line, m_column, firstValue());
            value += c;
            ++m_pos;
            c = m_buffer.at(m_pos);
        }
        value += c;
        ++m_pos;
        ++m_column;
    };

    while (ensure(1)) {
        const QChar c = m_buffer.at(m_pos);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            ++m_pos;
            if (c == QLatin1Char('\r') && ensure(1) && m_buffer.at(m_pos) == QLatin1Char('\n'))
                ++m_pos;
            ++m_line;
            m_column = 1;
            break;
        }
        hasText = true;
        if (c == QLatin1Char(',')) {
            if (record.values.size() + 1 >= MaxRecordValues)
                throw CsvError(CsvError::Cause::TooManyValues, m_line, m_column, firstValue(),
                               int(record.values.size() + 1), MaxRecordValues);
            record.values << value;
            value.clear();
            valueCharacters = 0;
            quoted = false;
            ++m_pos;
            ++m_column;
            continue;
        }
        if (quoted)
            throw CsvError(CsvError::Cause::TextAfterQuote, m_line, m_column, firstValue());
        if (c != QLatin1Char('"')) {
            take(c);
            continue;
        }
        if (!value.isEmpty())
            throw CsvError(CsvError::Cause::QuoteInValue, m_line, m_column, firstValue());
        const int openLine = m_line;
        const int openColumn = m_column;
        ++m_pos;
        ++m_column;
        for (;;) {
            if (!ensure(1))
                throw CsvError(CsvError::Cause::UnclosedQuote, openLine, openColumn, firstValue());
            const QChar q = m_buffer.at(m_pos);
            if (q == QLatin1Char('"')) {
                if (ensure(2) && m_buffer.at(m_pos + 1) == QLatin1Char('"')) {
                    take(q);
                    ++m_pos;
                    ++m_column;
                    continue;
                }
                ++m_pos;
                ++m_column;
                break;
            }
            take(q);
            if (q == QLatin1Char('\n')) {
                ++m_line;
                m_column = 1;
            }
        }
        quoted = true;
    }
    if (hasText)
        record.values << value;
    else
        record.blank = true;
    return true;
}
