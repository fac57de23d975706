#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// One term of a translations file: the field name, the value the import uses instead, and the
// value as it arrives in an import file, in that column order.
struct TranslationCsvRow
{
    QString VRXLABEL;
    QString VRXVALUE;
    QString IMPORTVALUE;
    // The line of its file the term begins on; 0 for a term not read from a file. Not part of
    // the term: two terms with the same values are equal wherever they stand.
    int line = 0;

    friend bool operator==(const TranslationCsvRow &a, const TranslationCsvRow &b)
    {
        return a.VRXLABEL == b.VRXLABEL && a.VRXVALUE == b.VRXVALUE && a.IMPORTVALUE == b.IMPORTVALUE;
    }
};

// What a group of terms takes: a field name that is one of fieldNames and, for a field whose
// "translate to" value comes from a list, an empty value or one of the list's codes. codesOf gives
// a field's codes, or nothing for a field without a list.
struct TranslationTermRules
{
    QString groupName;
    QStringList fieldNames;
    std::function<std::optional<QStringList>(const QString &fieldName)> codesOf;
};

// The translations CSV file: one term per line, three values, no header line. Read as RFC 4180
// (values in double quotes may hold commas, quotes doubled and line breaks; lines end in CRLF or
// LF; empty lines are passed over), in the encodings the premises import reads (CsvReader.h: a
// byte-order mark selects UTF-8, UTF-16 or UTF-32; without one UTF-8, or Windows-1252 when the
// bytes are not UTF-8).
// Written in UTF-8 with CRLF, a value quoted when it holds a comma, a quote or a line break, so a
// file saved reads back the same terms.
//
// A file with a line that is not three values, or with a value longer than its column of
// SYS_TRANSLATION (one longer than the longest column is refused where it passes that length, the
// rest of it unread), is refused whole with VarnexError naming the file and the line: nothing of it is
// taken.
class TTranslationsCSVImportDM
{
public:
    // The columns of SYS_TRANSLATION the values go to.
    static constexpr int FieldNameLength = 100;
    static constexpr int ValueLength = 250;

    // Appends a row.
    void AddRecord(const QString &fieldName, const QString &toValue, const QString &importValue);
    // Reads a file in place of the rows held; on failure the rows are empty.
    void loadCSVFile(const QString &fileName);
    // Writes the rows to the file, replacing it in one step; throws VarnexError naming the file.
    void SaveToFile(const QString &fileName) const;

    const QList<TranslationCsvRow> &Rows() const { return m_rows; }

    // The rows of a file's bytes; documentName names it in errors.
    static QList<TranslationCsvRow> parse(const QByteArray &bytes, const QString &documentName);
    // The same, read from the device's current position as a stream: a value longer than the
    // longest column is refused as soon as it passes that length, with its line and column.
    static QList<TranslationCsvRow> parse(QIODevice &device, const QString &documentName);
    static QByteArray write(const QList<TranslationCsvRow> &rows);
    // Throws VarnexError naming the file and the line of the first term the rules do not take, so
    // that a file is taken whole or not at all.
    static void refuseWhatTheGroupDoesNotTake(const QList<TranslationCsvRow> &rows, const QString &documentName,
                                              const TranslationTermRules &rules);

private:
    QList<TranslationCsvRow> m_rows;
};
