/*
 * Reads and writes the two laboratory blobs of a sample: the result rows as a dataset packet
 * decoded through DataPacket, and the outcome rows as tab-separated text under a signature line
 * and a line of column names. Both readers end by appending any known column the source lacks, so
 * callers can look those columns up by name even for an empty blob. In the outcome text,
 * backslash, tab, line feed and carriage return are escaped, and \N standing alone is NULL.
 * readSampleOutcomes merges the outcome rows of the blob with the sample's rows of the local
 * OUTCOME table into one table of text columns.
 */
#include "data/ResultBlobs.h"

#include "base/VarnexError.h"
#include "data/DataPacket.h"
#include "store/SqlUtil.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace ResultBlobs {

namespace {

// Builds a String column definition from a name, so every text column of this file shares the same
// 0, 0, false settings.
FieldDef text(const char *name)
{
    return {QLatin1String(name), FieldType::String, 0, 0, false};
}

// The known columns a table must have once read: any the source lacks are added holding NULL.
void addMissing(DataTable *table, const QList<FieldDef> &known)
{
    // Missing columns are appended after those the source holds, in the order of known; a column
    // already present keeps its own definition and position.
    for (const FieldDef &field : known)
        if (table->indexOf(field.name) < 0)
            table->addField(field);
}

// Decodes one value of a data line; line and column are 1-based and used only in the error
// message. For example a, backslash, t, b decodes to a, tab, b, while two backslashes followed by
// t decode to one backslash and a plain t.
QString unescape(QStringView value, int line, int column)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != QLatin1Char('\\')) {
            out += c;
            continue;
        }
        // A backslash at the very end of the value has no next character; the null QChar then
        // reaches the error branch and is shown as nothing.
        const QChar next = i + 1 < value.size() ? value.at(i + 1) : QChar();
        // Skips the escaped character so that it is not read again as the start of another escape.
        ++i;
        if (next == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        else if (next == QLatin1Char('t'))
            out += QLatin1Char('\t');
        else if (next == QLatin1Char('n'))
            out += QLatin1Char('\n');
        else if (next == QLatin1Char('r'))
            out += QLatin1Char('\r');
        else
            throw VarnexError(QStringLiteral("outcomes: line %1, value %2: \"\\%3\" is no escape (\\\\, \\t, \\n, \\r, "
                                             "or \\N for the whole value)")
                                  .arg(line)
                                  .arg(column)
                                  .arg(next.isNull() ? QString() : QString(next)));
    }
    return out;
}

// The inverse of unescape for its four escapes; it never produces \N, so a value whose text is
// exactly backslash and N is written as two backslashes and N, and reads back as that text rather
// than as NULL.
QString escape(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

// Built once, on the first call, and returned by reference; this order is the order in which
// addMissing appends the columns a blob lacks.
const QList<FieldDef> &resultFields()
{
    static const QList<FieldDef> fields = {
        {QStringLiteral("UNIQUE_ID"), FieldType::Int64, 0, 0, false},
        text("SAMPLE__CODE"),
        {QStringLiteral("RESULT"), FieldType::Decimal, 18, 6, false},
        text("TEXT_RESULT"),
        text("RESULT_TYPE"),
        text("QUALIFIER"),
        {QStringLiteral("RESULT_DATE"), FieldType::Date, 0, 0, false},
        {QStringLiteral("RESULT_TIME"), FieldType::Time, 0, 0, false},
        {QStringLiteral("RESULT_TIMESTAMP"), FieldType::Timestamp, 0, 0, false},
        text("OUTPUT"),
        text("SUBSTANCE"),
        text("LAB_UNIT"),
        text("COMPONENT_DESC"),
        text("BATCH_NUMBER"),
        text("FAILCODE"),
        text("FAILCODE_DESC"),
        text("EXP_MEASURE_OF_UNCERTAINTY"),
        text("RECOVERY"),
        text("CORRECTION_FOR_RECOVERY"),
        text("LODLOQ"),
        text("DETERMINATION__CODE"),
    };
    return fields;
}

const QList<FieldDef> &outcomeFields()
{
    static const QList<FieldDef> fields = {text("ID"), text("FAILCODE"), text("FAILCODE_DESCRIPTION")};
    return fields;
}

DataTable readResults(const QByteArray &blob)
{
    DataTable table;
    // An empty blob is not decoded and gives a table holding only the known result columns and no
    // rows; a decoding failure throws before any column is added.
    if (!blob.isEmpty()) {
        QString error;
        if (!DataPacket::decode(blob, &table, &error))
            throw VarnexError(QStringLiteral("laboratory results: %1").arg(error));
    }
    addMissing(&table, resultFields());
    return table;
}

QByteArray writeResults(const DataTable &results)
{
    return DataPacket::encode(results);
}

DataTable readOutcomes(const QString &text)
{
    DataTable table;
    if (!text.isEmpty()) {
        static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_]+$"));
        // Splits on line feed only; a carriage return before it is stripped below, so LF and CRLF
        // text read the same.
        QList<QStringView> lines = QStringView(text).split(QLatin1Char('\n'));
        // The text is not empty here, so split returns at least one element and last() has
        // something to look at.
        if (lines.last().isEmpty())
            lines.removeLast(); // the line break that ends the last line
        for (QStringView &l : lines)
            if (l.endsWith(QLatin1Char('\r')))
                l.chop(1);
        if (lines.isEmpty() || lines.at(0) != QLatin1String(OutcomesSignature))
            throw VarnexError(QStringLiteral("outcomes: line 1 is not \"%1\"; this is not an outcome list of a form "
                                             "this program reads")
                                  .arg(QLatin1String(OutcomesSignature)));
        if (lines.size() < 2)
            throw VarnexError(QStringLiteral("outcomes: the line of column names is missing"));
        for (const QStringView field : lines.at(1).split(QLatin1Char('\t'))) {
            if (!name.match(field).hasMatch())
                throw VarnexError(QStringLiteral("outcomes: line 2: \"%1\" is no column name (letters, digits and _ "
                                                 "only)")
                                      .arg(field.left(40)));
            QString error;
            if (!table.addField({field.toString(), FieldType::String, 0, 0, false}, &error))
                throw VarnexError(QStringLiteral("outcomes: line 2: %1").arg(error));
        }
        const int columns = table.fieldCount();
        for (qsizetype i = 2; i < lines.size(); ++i) {
            const int line = int(i + 1);
            const QList<QStringView> values = lines.at(i).split(QLatin1Char('\t'));
            if (values.size() != columns)
                throw VarnexError(QStringLiteral("outcomes: line %1 holds %2 values, the column line names %3")
                                      .arg(line)
                                      .arg(values.size())
                                      .arg(columns));
            // A value of exactly \N is left as appendRow made it; any other value is unescaped and
            // stored as text.
            const int row = table.appendRow();
            for (int c = 0; c < columns; ++c)
                if (values.at(c) != QLatin1String("\\N"))
                    table.setValue(row, c, unescape(values.at(c), line, c + 1));
        }
    }
    // Runs after the rows are read, so text naming only ID still yields FAILCODE and
    // FAILCODE_DESCRIPTION columns, with no value set in any row.
    addMissing(&table, outcomeFields());
    return table;
}

QString writeOutcomes(const DataTable &outcomes)
{
    // Every column the table has is written, not only the known ones, and every line, the last
    // included, ends with a line feed that readOutcomes drops again.
    QString out = QLatin1String(OutcomesSignature) + QLatin1Char('\n');
    QStringList names;
    for (const FieldDef &f : outcomes.fields())
        names << f.name;
    out += names.join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (int r = 0; r < outcomes.rowCount(); ++r) {
        QStringList values;
        for (int c = 0; c < outcomes.fieldCount(); ++c)
            values << (outcomes.isNull(r, c) ? QStringLiteral("\\N") : escape(outcomes.value(r, c).toString()));
        out += values.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return out;
}

const QList<FieldDef> &sampleOutcomeFields()
{
    static const QList<FieldDef> fields = {text("UNIQUE_ID"), text("SAMPLE__CODE"), text("FAIL_GROUP"),
                                           text("FAIL_CODE_2"), text("DETAILS")};
    return fields;
}

DataTable readSampleOutcomes(const QSqlDatabase &db, const QVariant &sampleCode, const QString &sentOutcomes)
{
    // The outcome text is read first, so text that is not outcome text throws before the database
    // is queried.
    const DataTable sent = readOutcomes(sentOutcomes);
    DataTable rows(sampleOutcomeFields());
    // Keeps a null as a null QVariant and turns any other value into text, so every cell of the
    // result holds a string or nothing.
    const auto textOf = [](const QVariant &v) { return v.isNull() ? QVariant() : QVariant(v.toString()); };
    // Rows from the blob never have a FAIL_GROUP; their FAILCODE and FAILCODE_DESCRIPTION are
    // already text because readOutcomes reads every value as a string.
    for (int r = 0; r < sent.rowCount(); ++r)
        rows.appendRow({textOf(sent.value(r, QStringLiteral("ID"))), textOf(sampleCode),
                        QVariant(), sent.value(r, QStringLiteral("FAILCODE")),
                        sent.value(r, QStringLiteral("FAILCODE_DESCRIPTION"))});
    // With no sample code only the rows of the blob are returned and the OUTCOME table is not
    // queried.
    if (sampleCode.isNull())
        return rows;
    QSqlQuery q = SqlUtil::exec(db,
                                QStringLiteral("SELECT UNIQUE_ID, SAMPLE__CODE, FAIL_GROUP, FAIL_CODE_2, DETAILS FROM OUTCOME "
                                               "WHERE SAMPLE__CODE = ? ORDER BY UNIQUE_ID"),
                                {sampleCode});
    while (q.next())
        rows.appendRow({textOf(q.value(0)), textOf(q.value(1)), textOf(q.value(2)), textOf(q.value(3)), textOf(q.value(4))});
    // An error while stepping through the rows makes next() return false and shows up only in
    // lastError; checking it keeps a partial list from being returned.
    if (q.lastError().isValid())
        throw VarnexError(QStringLiteral("the outcome rows of the sample cannot be read: %1").arg(q.lastError().text()));
    return rows;
}

} // namespace ResultBlobs
