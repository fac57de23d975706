/*
 * Reads, writes and checks the translations CSV file. loadCSVFile opens the file and hands it to
 * the stream form of parse. That parse detects the encoding, reads records through CsvReader,
 * skips blank ones and refuses any line without exactly three values or with a value too long for
 * its column, turning CsvReader failures into VarnexError. SaveToFile serialises m_rows through
 * write and quoted, then replaces the file through saveFileAtomically.
 * refuseWhatTheGroupDoesNotTake is a separate pass that callers run on parsed rows to check field
 * names and listed codes.
 */
#include "exchange/TranslationsCSVImport_DM.h"

#include "base/AtomicFile.h"
#include "base/VarnexError.h"
#include "exchange/CsvReader.h"

#include <QBuffer>
#include <QFile>

namespace {

// Marked noreturn so each check in parse and refuseWhatTheGroupDoesNotTake needs no else branch;
// every refusal names the document and the line of the term.
[[noreturn]] void refuse(const QString &documentName, int line, const QString &what)
{
    throw VarnexError(QStringLiteral("The translations file %1, line %2: %3").arg(documentName).arg(line).arg(what));
}

QString quoted(const QString &value)
{
    // A value that begins with a zero-width no-break space would lose it, at the start of the
    // file, to the reader taking it for a byte-order mark.
    if (!value.contains(QLatin1Char(',')) && !value.contains(QLatin1Char('"')) && !value.contains(QLatin1Char('\n'))
        && !value.contains(QLatin1Char('\r')) && !value.startsWith(QChar(0xFEFF)))
        return value;
    // Quotes inside the value are doubled and the whole value is wrapped, e.g. a"b becomes "a""b",
    // so CsvReader reads back the original text.
    return QLatin1Char('"') + QString(value).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

} // namespace

void TTranslationsCSVImportDM::AddRecord(const QString &fieldName, const QString &toValue, const QString &importValue)
{
    m_rows.append({fieldName, toValue, importValue});
}

void TTranslationsCSVImportDM::loadCSVFile(const QString &fileName)
{
    m_rows.clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw VarnexError(QStringLiteral("The translations file %1 cannot be read: %2").arg(fileName, file.errorString()));
    // parse throws before this assignment on any bad line, so after a failure m_rows keeps the
    // empty list from the clear above.
    m_rows = parse(file, fileName);
}

void TTranslationsCSVImportDM::SaveToFile(const QString &fileName) const
{
    QString error;
    // The whole text is built in memory before the file is touched; on failure saveFileAtomically
    // fills error and that message becomes the VarnexError.
    if (!saveFileAtomically(fileName, write(m_rows), &error))
        throw VarnexError(error);
}

QByteArray TTranslationsCSVImportDM::write(const QList<TranslationCsvRow> &rows)
{
    QString text;
    // Each row gives exactly one CSV record of three values ending in CRLF, with no header line;
    // an empty list gives empty bytes.
    for (const TranslationCsvRow &row : rows)
        text += quoted(row.VRXLABEL) + QLatin1Char(',') + quoted(row.VRXVALUE) + QLatin1Char(',')
                + quoted(row.IMPORTVALUE) + QStringLiteral("\r\n");
    return text.toUtf8();
}

QList<TranslationCsvRow> TTranslationsCSVImportDM::parse(const QByteArray &bytes, const QString &documentName)
{
    QBuffer buffer;
    buffer.setData(bytes);
    // The buffer reads the copied bytes from the start, so the device overload sees the whole
    // document.
    buffer.open(QIODevice::ReadOnly);
    return parse(buffer, documentName);
}

QList<TranslationCsvRow> TTranslationsCSVImportDM::parse(QIODevice &device, const QString &documentName)
{
    // Decoded as the premises import decodes its CSV files, so that both take the same encodings;
    // read as a stream, a value refused as soon as it is longer than the longest column.
    QList<TranslationCsvRow> rows;
    CsvReader reader(device, DetectCsvEncoding(device));
    // The cap is the larger limit (250), so the reader stops on a runaway value without buffering
    // it; the narrower 100-character field-name limit is enforced by the check below.
    reader.setMaxValueCharacters(qMax(FieldNameLength, ValueLength));
    CsvRecord record;
    try {
        while (reader.next(record)) {
            if (record.blank)
                continue;
            const QStringList &values = record.values;
            // For example, a line "a,b" gives two values and is refused with "3 values separated
            // by commas were expected, 2 found."
            if (values.size() != 3)
                refuse(documentName, record.line,
                       QStringLiteral("3 values separated by commas were expected, %1 found.").arg(values.size()));
            if (values.at(0).size() > FieldNameLength)
                refuse(documentName, record.line,
                       QStringLiteral("the field name is longer than %1 characters.").arg(FieldNameLength));
            if (values.at(1).size() > ValueLength)
                refuse(documentName, record.line,
                       QStringLiteral("the \"translate to\" value is longer than %1 characters.").arg(ValueLength));
            if (values.at(2).size() > ValueLength)
                refuse(documentName, record.line,
                       QStringLiteral("the \"translate from\" value is longer than %1 characters.").arg(ValueLength));
            // record.line is kept with the term so that refuseWhatTheGroupDoesNotTake can name the
            // line later.
            rows.append({values.at(0), values.at(1), values.at(2), record.line});
        }
    } catch (const CsvError &e) {
        // Reader errors get the same leading "The translations file <name>," text as the refusals
        // above; the CsvError message supplies its own position.
        throw VarnexError(QStringLiteral("The translations file %1, %2").arg(documentName, e.message()));
    }
    return rows;
}

void TTranslationsCSVImportDM::refuseWhatTheGroupDoesNotTake(const QList<TranslationCsvRow> &rows,
                                                             const QString &documentName, const TranslationTermRules &rules)
{
    for (const TranslationCsvRow &row : rows) {
        // Compared exactly, as the imports compare field names: any other spelling would never apply.
        if (!rules.fieldNames.contains(row.VRXLABEL))
            refuse(documentName, row.line,
                   QStringLiteral("\"%1\" is not a field of the %2 terms.").arg(row.VRXLABEL, rules.groupName));
        // An empty "translate to" value is always taken, and without a codesOf function only field
        // names are checked.
        if (row.VRXVALUE.isEmpty() || !rules.codesOf)
            continue;
        const std::optional<QStringList> codes = rules.codesOf(row.VRXLABEL);
        // A nullopt from codesOf marks a field without a list, so any value is taken for it.
        if (codes && !codes->contains(row.VRXVALUE))
            refuse(documentName, row.line,
                   QStringLiteral("the \"translate to\" value \"%1\" is not a code of the list of %2.")
                       .arg(row.VRXVALUE, row.VRXLABEL));
    }
}
