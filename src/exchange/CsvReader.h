#pragma once

#include "base/VarnexError.h"

#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <functional>

class QIODevice;

// The encodings a CSV file may come in, the same for every import of CSV files: a byte-order mark
// names UTF-8, UTF-16 or UTF-32; a file without one is UTF-8 when every byte sequence in it is
// valid UTF-8 (an unfinished one at the end included), and Windows-1252 otherwise (what older
// registers are exported in).
enum class CsvEncoding { Utf8, Utf16LE, Utf16BE, Utf32LE, Utf32BE, Windows1252 };

// Reads the whole device once to decide, and puts it back at its start.
CsvEncoding DetectCsvEncoding(QIODevice &device);

// One record of a CSV text: its values, and the line it begins on (counted from 1). A line with
// nothing on it is a blank record without values.
struct CsvRecord
{
    QStringList values;
    int line = 0;
    bool blank = false;
};

// A CSV text that breaks the quoting rules: where (line and column, counted from 1) and why.
class CsvError : public VarnexError
{
public:
    enum class Cause {
        UnclosedQuote,
        TextAfterQuote,
        QuoteInValue,
        BrokenCharacter,
        NotText,
        CutCharacter,
        ValueTooLong,   // a value passes CsvReader::setMaxValueCharacters; column is where it does
        TooManyValues,  // a record passes CsvReader::MaxRecordValues; column is the comma after the last
    };
    // encoding: the reader's encoding and how it was chosen ("UTF-8, given by its byte-order mark"),
    // which the causes about bytes that are no character name.
    CsvError(Cause cause, int line, int column, const QString &firstValue, const QString &encoding = QString());
    // A record beyond a bound: which value of the record (counted from 1) and the bound passed.
    CsvError(Cause cause, int line, int column, const QString &firstValue, int valueNumber, qsizetype bound);

    Cause cause() const { return m_cause; }
    int line() const { return m_line; }
    int column() const { return m_column; }
    // The record's first value as far as it was read (what identifies the record to a reader).
    QString firstValue() const { return m_firstValue; }
    // The cause in words, starting in lower case.
    QString causeText() const;
    static QString causeText(Cause cause, const QString &encoding = QString());

private:
    Cause m_cause;
    int m_line;
    int m_column;
    QString m_firstValue;
    QString m_encoding;
    int m_valueNumber = 0;
    qsizetype m_bound = 0;
};

// The encoding's usual name ("UTF-8", "UTF-16LE", "Windows-1252").
QString CsvEncodingName(CsvEncoding encoding);

// Comma-separated values as RFC 4180 writes them, a record at a time: a value in double quotes
// may hold commas, line breaks and doubled quotes (which read as one); the quotes themselves are
// not part of the value. Lines end in CRLF, LF or CR; a byte-order mark never becomes text. A
// quote may only open a value; text after a closing quote, a quote inside a plain value, a quote
// never closed, half of a UTF-16 surrogate pair (from a damaged UTF-16 file) and bytes that are
// no character of the file's encoding (a damaged file, or one cut inside a character) throw
// CsvError, which names the encoding and how it was chosen. The file is decoded a chunk at a time, so reading holds one record,
// whatever the file's size; and a record is bounded as it is read, never after: a value longer
// than setMaxValueCharacters, or more than MaxRecordValues values in one record, throw CsvError
// where the bound is passed, so that one endless value or line costs no more than the bound.
class CsvReader
{
public:
    static constexpr qint64 ChunkBytes = 64 * 1024;
    // The most values one record may hold. The files read have a dozen columns or fewer; the bound
    // keeps a line of millions of commas (an empty value costs some 24 bytes) from the memory.
    static constexpr int MaxRecordValues = 1000;

    // Reads a device open for reading, from its current position, chunkBytes at a time.
    CsvReader(QIODevice &device, CsvEncoding encoding, qint64 chunkBytes = ChunkBytes);
    // Reads a text already decoded.
    explicit CsvReader(const QString &text);
    CsvReader(const CsvReader &) = delete;
    CsvReader &operator=(const CsvReader &) = delete;

    // The longest value taken, in characters (code points, as the store counts them): what the
    // longest column of the file's destination holds. 0, the default, bounds no value.
    void setMaxValueCharacters(qsizetype characters) { m_maxValueCharacters = characters; }

    // The next record; false at the end of the text. Throws CsvError.
    bool next(CsvRecord &record);

private:
    // Makes at least n characters from m_pos available; false when the text has fewer left.
    bool ensure(qsizetype n);

    std::function<QString()> m_more; // the next decoded chunk; empty at the end
    QStringDecoder m_decoder;
    QString m_buffer;
    qsizetype m_pos = 0;
    int m_line = 1;
    int m_column = 1;
    qsizetype m_maxValueCharacters = 0;
    bool m_finished = false;
    bool m_broken = false; // the decoder met bytes that are no character; they read as U+0000
    bool m_cut = false;    // the file ends inside a character; its U+0000 is the last character
    // The encoding read and why, for a fault: "UTF-8, given by its byte-order mark", or "UTF-8,
    // found by reading the file, which has no byte-order mark".
    QString m_encodingText;
};
