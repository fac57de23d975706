/*
 * Keeps a table of typed fields and rows, with every cell stored in one flat row-major list (row
 * r, column c at r × fieldCount + c) and a map from case-folded field names to columns. Each value
 * that setValue, appendRow or appendConverted stores first passes through normalise, which turns
 * it into its field type's one representation: qint64 for integers, canonical decimal text,
 * wall-clock QDateTime and so on. Rows come either from a QSqlQuery (fill, appendRecord) or from
 * an FbStatement (readStatement, readRows), with fields derived from the SQL record by
 * fieldFromSql and renamed where names repeat. Equality compares fields, row count and cells,
 * treating two NaNs as equal and comparing timestamps only by their date and time.
 */
#include "data/DataTable.h"

#include "base/VarnexError.h"
#include "store/FbStatement.h"
#include "store/FbTransaction.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Every error parameter in this file is optional: the text is written only when the caller passed
// somewhere to put it.
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// One entry of the single table that both fieldTypeName and fieldTypeFromName scan linearly.
struct TypeName
{
    FieldType type;
    const char *name;
};

// A type missing here would get an empty name and could not be read back by name.
constexpr TypeName typeNames[] = {
    {FieldType::String, "string"},   {FieldType::Memo, "memo"},       {FieldType::Blob, "blob"},
    {FieldType::Int16, "int16"},     {FieldType::Int32, "int32"},     {FieldType::Int64, "int64"},
    {FieldType::Float, "float"},     {FieldType::Decimal, "decimal"}, {FieldType::Boolean, "boolean"},
    {FieldType::Date, "date"},       {FieldType::Time, "time"},       {FieldType::Timestamp, "timestamp"},
};

// An invalid variant and one holding nullptr both mean NULL; normalise stores either as an invalid
// QVariant.
bool isNullVariant(const QVariant &v)
{
    return !v.isValid() || v.metaType().id() == QMetaType::Nullptr;
}

// Bool counts as an integer here, so callers that refuse booleans as numbers check for Bool
// themselves.
bool isIntegerType(int id)
{
    switch (id) {
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

bool isFloatType(int id)
{
    return id == QMetaType::Double || id == QMetaType::Float;
}

// The exact integer a variant holds: integers of any width, integral floating-point values and
// decimal text without a fraction (or with a zero one).
bool toExactInteger(const QVariant &v, qint64 *out)
{
    const int id = v.metaType().id();
    // Unsigned types are checked first because toLongLong would wrap anything above the qint64
    // maximum; 2^63 is refused instead of becoming negative.
    if (id == QMetaType::ULongLong || id == QMetaType::ULong) {
        const qulonglong u = v.toULongLong();
        if (u > qulonglong(std::numeric_limits<qint64>::max()))
            return false;
        *out = qint64(u);
        return true;
    }
    if (isIntegerType(id)) {
        *out = v.toLongLong();
        return true;
    }
    if (isFloatType(id)) {
        const double d = v.toDouble();
        // 2^63 itself is out of range; every double below it converts exactly.
        if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0
            || d >= 9223372036854775808.0)
            return false;
        *out = qint64(d);
        return true;
    }
    // A zero fraction is cut off before parsing, so "42.00" and "42." give 42, while "42.5" stays
    // as it is and toLongLong refuses it.
    if (id == QMetaType::QString || id == QMetaType::QByteArray) {
        QString text = v.toString().trimmed();
        static const QRegularExpression zeroFraction(QStringLiteral("\\.0*$"));
        text.remove(zeroFraction);
        bool ok = false;
        *out = text.toLongLong(&ok);
        return ok;
    }
    return false;
}

// Plain decimal notation: optional minus, digits without needless leading zeros, and when there
// is a fraction, a point and at least `scale` fraction digits. No digit is ever dropped.
bool canonicalDecimal(const QString &input, int scale, QString *out)
{
    // Only plain notation matches: an optional sign, digits and an optional point with digits;
    // exponents and group separators are refused.
    static const QRegularExpression form(
        QStringLiteral("^([+-]?)(\\d*)(?:\\.(\\d*))?$"));
    const QRegularExpressionMatch m = form.match(input.trimmed());
    if (!m.hasMatch())
        return false;
    QString whole = m.captured(2);
    QString fraction = m.captured(3);
    // A lone sign or a lone point has no digits at all.
    if (whole.isEmpty() && fraction.isEmpty())
        return false;
    // Example: "-007.500" at scale 2 gives whole "7", fraction "500" trimmed to "50", so "-7.50";
    // at scale 0 "3.10" becomes "3.1".
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    // Trailing zeros beyond the scale carry no value.
    while (fraction.size() > scale && fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    if (fraction.size() < scale)
        fraction += QString(scale - fraction.size(), QLatin1Char('0'));
    // A value that is all zeros loses its sign, so "-0.00" at scale 1 becomes "0.0", never "-0.0".
    const bool zero = whole == QLatin1String("0")
        && std::all_of(fraction.cbegin(), fraction.cend(), [](QChar c) { return c == QLatin1Char('0'); });
    QString result;
    if (m.captured(1) == QLatin1String("-") && !zero)
        result += QLatin1Char('-');
    result += whole;
    if (!fraction.isEmpty())
        result += QLatin1Char('.') + fraction;
    *out = result;
    return true;
}

// Rounds canonical decimal text to `scale` fraction digits, half away from zero.
QString roundDecimal(const QString &canonical, int scale)
{
    // Text with no point or with at most `scale` fraction digits needs no rounding; only the first
    // dropped digit decides the direction.
    const qsizetype point = canonical.indexOf(QLatin1Char('.'));
    if (point < 0 || canonical.size() - point - 1 <= scale)
        return canonical;
    const bool negative = canonical.startsWith(QLatin1Char('-'));
    const bool up = canonical.at(point + 1 + scale) >= QLatin1Char('5');
    // Takes the digits up to and including the last kept fraction digit, without the sign; the
    // carry then runs over them as one integer.
    QString digits = canonical.mid(negative ? 1 : 0, point + 1 + scale - (negative ? 1 : 0));
    digits.remove(QLatin1Char('.'));
    // Example: "-1.995" at scale 2 keeps "199", rounds up to "200", reinserts the point as "2.00"
    // and gives "-2.00"; "9.96" at scale 1 carries past every digit: "99" becomes "100", so
    // "10.0".
    if (up) {
        qsizetype i = digits.size() - 1;
        while (i >= 0 && digits.at(i) == QLatin1Char('9'))
            digits[i--] = QLatin1Char('0');
        if (i >= 0)
            digits[i] = QChar(digits.at(i).unicode() + 1);
        else
            digits.prepend(QLatin1Char('1'));
    }
    QString text = digits;
    if (scale > 0)
        text.insert(text.size() - scale, QLatin1Char('.'));
    if (negative)
        text.prepend(QLatin1Char('-'));
    QString result;
    // Passing the result through canonicalDecimal again drops the sign of a result that rounded to
    // zero: "-0.004" at scale 2 gives "0.00".
    canonicalDecimal(text, scale, &result);
    return result;
}

// Digits that carry value before the point of canonical decimal text ("0.5" has none).
qsizetype wholeDigits(const QString &canonical)
{
    // Example: "-12.5" has sign 1 and point 3, so 2 whole digits; "0.5" gives 0 because a lone
    // leading zero carries no value.
    const qsizetype sign = canonical.startsWith(QLatin1Char('-')) ? 1 : 0;
    qsizetype point = canonical.indexOf(QLatin1Char('.'));
    if (point < 0)
        point = canonical.size();
    const qsizetype whole = point - sign;
    return whole == 1 && canonical.at(sign) == QLatin1Char('0') ? 0 : whole;
}

// For error messages: the value's text in quotes, cut to 40 characters, or the type name when the
// value has no text (an empty byte array gives "QByteArray").
QString describe(const QVariant &v)
{
    const QString text = v.toString();
    if (!text.isEmpty() || v.metaType().id() == QMetaType::QString)
        return QStringLiteral("\"%1\"").arg(text.left(40));
    return QString::fromLatin1(v.metaType().name());
}

} // namespace

QString fieldTypeName(FieldType type)
{
    for (const TypeName &t : typeNames) {
        if (t.type == type)
            return QString::fromLatin1(t.name);
    }
    return QString();
}

bool fieldTypeFromName(const QString &name, FieldType *type)
{
    for (const TypeName &t : typeNames) {
        if (name == QLatin1String(t.name)) {
            *type = t.type;
            return true;
        }
    }
    return false;
}

// A field that addField refuses (no name, or a name already used) is left out without any report.
DataTable::DataTable(const QList<FieldDef> &fields)
{
    for (const FieldDef &f : fields)
        addField(f);
}

// Names are compared case-insensitively, so "code" is refused when "CODE" exists.
bool DataTable::addField(const FieldDef &field, QString *error)
{
    if (field.name.isEmpty()) {
        setError(error, QStringLiteral("a field needs a name"));
        return false;
    }
    if (indexOf(field.name) >= 0) {
        setError(error, QStringLiteral("field name %1 is used twice").arg(field.name));
        return false;
    }
    // Because cells are row-major, adding a column means rebuilding the whole list: two rows [a b
    // | c d] become [a b NULL | c d NULL].
    if (m_rowCount > 0) {
        // Every row gets a NULL in the new last column.
        const qsizetype width = m_fields.size();
        QList<QVariant> cells;
        cells.reserve(qsizetype(m_rowCount) * (width + 1));
        for (int r = 0; r < m_rowCount; ++r) {
            cells.append(m_cells.mid(qsizetype(r) * width, width));
            cells.append(QVariant());
        }
        m_cells = cells;
    }
    m_fieldIndex.insert(field.name.toCaseFolded(), int(m_fields.size()));
    m_fields.append(field);
    return true;
}

int DataTable::indexOf(const QString &name) const
{
    return m_fieldIndex.value(name.toCaseFolded(), -1);
}

// The new row's cells are default QVariants, which is NULL; returns the new row's index.
int DataTable::appendRow()
{
    m_cells.resize(m_cells.size() + m_fields.size());
    return m_rowCount++;
}

void DataTable::appendEmptyRows(int count)
{
    m_cells.resize(m_cells.size() + qsizetype(count) * m_fields.size());
    m_rowCount += count;
}

// The values are normalised into a separate row first, so one failing value leaves the table
// exactly as it was.
bool DataTable::appendRow(const QVariantList &values, QString *error)
{
    if (values.size() != m_fields.size()) {
        setError(error, QStringLiteral("a row of %1 values for %2 fields")
                            .arg(values.size())
                            .arg(m_fields.size()));
        return false;
    }
    QVariantList row(values.size());
    for (int i = 0; i < values.size(); ++i) {
        if (!normalise(m_fields.at(i), values.at(i), &row[i], error))
            return false;
    }
    m_cells.append(row);
    ++m_rowCount;
    return true;
}

// Cells are copied as they stand, with no normalisation, since the other table with the same
// fields already holds normalised values.
bool DataTable::appendRows(const DataTable &other, QString *error)
{
    if (other.m_fields != m_fields) {
        setError(error, QStringLiteral("the rows to append have other fields"));
        return false;
    }
    m_cells.append(other.m_cells);
    m_rowCount += other.m_rowCount;
    return true;
}

// Only reserves room; the row count does not change.
void DataTable::reserveRows(int rows)
{
    m_cells.reserve(m_cells.size() + qsizetype(rows) * m_fields.size());
}

// The fieldCount cells starting at the row's first cell, in field order.
QVariantList DataTable::row(int row) const
{
    return m_cells.mid(cell(row, 0), m_fields.size());
}

void DataTable::removeRows()
{
    m_cells.clear();
    m_rowCount = 0;
}

void DataTable::clear()
{
    removeRows();
    m_fields.clear();
    m_fieldIndex.clear();
}

// Checks both bounds before normalising; a value that fails normalisation leaves the cell
// unchanged.
bool DataTable::setValue(int row, int column, const QVariant &value, QString *error)
{
    if (row < 0 || row >= m_rowCount || column < 0 || column >= m_fields.size()) {
        setError(error, QStringLiteral("no cell at row %1, column %2").arg(row).arg(column));
        return false;
    }
    QVariant v;
    if (!normalise(m_fields.at(column), value, &v, error))
        return false;
    m_cells[cell(row, column)] = v;
    return true;
}

bool DataTable::setValue(int row, const QString &fieldName, const QVariant &value, QString *error)
{
    const int column = indexOf(fieldName);
    if (column < 0) {
        setError(error, QStringLiteral("no field named %1").arg(fieldName));
        return false;
    }
    return setValue(row, column, value, error);
}

// An unknown field name gives NULL, the same as a NULL cell.
QVariant DataTable::value(int row, const QString &fieldName) const
{
    const int column = indexOf(fieldName);
    return column < 0 ? QVariant() : value(row, column);
}

namespace {

// Each normaliser converts a non-null value to the representation of its field type. It returns
// an empty string on success, or what is wrong with the value ("is not a date").
using Normaliser = QString (*)(const FieldDef &field, const QVariant &value, QVariant *out);

// Byte arrays are decoded as UTF-8; any other type that converts to text, such as the integer 5,
// is stored as its text "5". The field's size is not checked here.
QString normaliseText(const FieldDef &, const QVariant &value, QVariant *out)
{
    const int id = value.metaType().id();
    if (id == QMetaType::QString)
        *out = value;
    else if (id == QMetaType::QByteArray)
        *out = QString::fromUtf8(value.toByteArray());
    else if (value.canConvert<QString>())
        *out = value.toString();
    else
        return QStringLiteral("is not text");
    return {};
}

// Text becomes its UTF-8 bytes; no other type is accepted.
QString normaliseBlob(const FieldDef &, const QVariant &value, QVariant *out)
{
    const int id = value.metaType().id();
    if (id == QMetaType::QByteArray)
        *out = value;
    else if (id == QMetaType::QString)
        *out = value.toString().toUtf8();
    else
        return QStringLiteral("is not a byte array");
    return {};
}

// Bool is refused even though isIntegerType accepts it. Example: 40000 for an Int16 field is "out
// of range"; the text "12.0" gives 12.
QString normaliseInteger(const FieldDef &field, const QVariant &value, QVariant *out)
{
    if (value.metaType().id() == QMetaType::Bool)
        return QStringLiteral("is not an integer");
    qint64 n = 0;
    if (!toExactInteger(value, &n))
        return QStringLiteral("is not an integer in range");
    const auto [lo, hi] = DataTable::integerRange(field.type);
    if (n < lo || n > hi)
        return QStringLiteral("is out of range");
    *out = QVariant::fromValue<qint64>(n);
    return {};
}

// Integers (but not Bool) and floats become double; text is parsed after trimming; everything
// else, byte arrays included, is refused.
QString normaliseFloat(const FieldDef &, const QVariant &value, QVariant *out)
{
    const int id = value.metaType().id();
    if (isFloatType(id) || (isIntegerType(id) && id != QMetaType::Bool)) {
        *out = value.toDouble();
        return {};
    }
    if (id == QMetaType::QString) {
        bool ok = false;
        const double d = value.toString().trimmed().toDouble(&ok);
        if (ok) {
            *out = d;
            return {};
        }
    }
    return QStringLiteral("is not a number");
}

// Only the form is made canonical here; whether the digits fit the field's precision and scale is
// decimalFits's check. A negative scale counts as 0.
QString normaliseDecimal(const FieldDef &field, const QVariant &value, QVariant *out)
{
    const int id = value.metaType().id();
    QString text;
    if (id == QMetaType::QString || id == QMetaType::QByteArray)
        text = value.toString();
    else if (id == QMetaType::ULongLong || id == QMetaType::ULong)
        text = QString::number(value.toULongLong());
    else if (isIntegerType(id) && id != QMetaType::Bool)
        text = QString::number(value.toLongLong());
    else if (isFloatType(id)) {
        // A binary fraction has no exact decimal form; the nearest one at the field's scale
        // is what the database meant.
        const double d = value.toDouble();
        if (!std::isfinite(d))
            return QStringLiteral("is not a finite number");
        // Example: the double 0.1 at scale 2 is written "0.10". Text such as "1.234" at scale 2
        // keeps all its digits.
        text = QString::number(d, 'f', std::max(field.scale, 0));
    } else
        return QStringLiteral("is not a decimal number");
    QString canonical;
    if (!canonicalDecimal(text, std::max(field.scale, 0), &canonical))
        return QStringLiteral("is not a decimal number");
    *out = canonical;
    return {};
}

// Integers are accepted only as 0 or 1; text such as "true" is refused.
QString normaliseBoolean(const FieldDef &, const QVariant &value, QVariant *out)
{
    const int id = value.metaType().id();
    if (id == QMetaType::Bool) {
        *out = value;
        return {};
    }
    if (isIntegerType(id)) {
        const qint64 n = value.toLongLong();
        if (n == 0 || n == 1) {
            *out = n == 1;
            return {};
        }
    }
    return QStringLiteral("is not a boolean");
}

// Text is read only in ISO 8601 form; a date-time gives just its date.
QString normaliseDate(const FieldDef &, const QVariant &value, QVariant *out)
{
    const int id = value.metaType().id();
    QDate d;
    if (id == QMetaType::QDate)
        d = value.toDate();
    else if (id == QMetaType::QDateTime)
        d = value.toDateTime().date();
    else if (id == QMetaType::QString)
        d = QDate::fromString(value.toString(), Qt::ISODate);
    if (!d.isValid())
        return QStringLiteral("is not a date");
    *out = d;
    return {};
}

// Text is read in ISO 8601 form with optional milliseconds; a date-time gives just its time.
QString normaliseTime(const FieldDef &, const QVariant &value, QVariant *out)
{
    const int id = value.metaType().id();
    QTime t;
    if (id == QMetaType::QTime)
        t = value.toTime();
    else if (id == QMetaType::QDateTime)
        t = value.toDateTime().time();
    else if (id == QMetaType::QString)
        t = QTime::fromString(value.toString(), Qt::ISODateWithMs);
    if (!t.isValid())
        return QStringLiteral("is not a time");
    *out = t;
    return {};
}

QString normaliseTimestamp(const FieldDef &, const QVariant &value, QVariant *out)
{
    // The reading is taken apart from its zone: a reading that the local zone skips comes in
    // as an invalid QDateTime whose date and time are still there.
    const int id = value.metaType().id();
    QDate d;
    QTime t;
    if (id == QMetaType::QDateTime) {
        d = value.toDateTime().date();
        t = value.toDateTime().time();
    } else if (id == QMetaType::QDate) {
        d = value.toDate();
        // A date alone becomes a timestamp at midnight.
        t = QTime(0, 0);
    } else if (id == QMetaType::QString) {
        const QDateTime dt = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
        d = dt.date();
        t = dt.time();
    }
    if (!d.isValid() || !t.isValid())
        return QStringLiteral("is not a timestamp");
    // Keep the wall-clock reading whatever zone the value came with.
    *out = DataTable::wallClock(d, t);
    return {};
}

// Types of one storage form share a normaliser: String and Memo both become text, the three
// integer widths differ only in the range integerRange gives.
Normaliser normaliserFor(FieldType type)
{
    switch (type) {
    case FieldType::String:
    case FieldType::Memo:
        return normaliseText;
    case FieldType::Blob:
        return normaliseBlob;
    case FieldType::Int16:
    case FieldType::Int32:
    case FieldType::Int64:
        return normaliseInteger;
    case FieldType::Float:
        return normaliseFloat;
    case FieldType::Decimal:
        return normaliseDecimal;
    case FieldType::Boolean:
        return normaliseBoolean;
    case FieldType::Date:
        return normaliseDate;
    case FieldType::Time:
        return normaliseTime;
    case FieldType::Timestamp:
        return normaliseTimestamp;
    }
    // Reached only for a value outside the enumeration; normalise then reports an unknown field
    // type.
    return nullptr;
}

} // namespace

// Both values are normalised by the field first, so for an Int32 field 5 and "5.0" are the same
// value; a value that fails normalisation makes the pair unequal even against itself.
bool DataTable::sameValue(const FieldDef &field, const QVariant &a, const QVariant &b)
{
    QVariant x, y;
    if (!normalise(field, a, &x) || !normalise(field, b, &y))
        return false;
    if (!x.isValid() || !y.isValid())
        return x.isValid() == y.isValid();
    return x == y;
}

bool DataTable::normalise(const FieldDef &field, const QVariant &value, QVariant *out, QString *error)
{
    // NULL passes every field type before any type check, required fields included.
    if (isNullVariant(value)) {
        *out = QVariant();
        return true;
    }
    const Normaliser normaliser = normaliserFor(field.type);
    const QString why = normaliser ? normaliser(field, value, out)
                                   : QStringLiteral("has an unknown field type");
    if (why.isEmpty())
        return true;
    // Example message: field QTY (int16): "40000" is out of range.
    setError(error, QStringLiteral("field %1 (%2): %3 %4")
                        .arg(field.name, fieldTypeName(field.type), describe(value), why));
    return false;
}

// Every type except Int16 and Int32 gets the full qint64 range, Int64 included.
std::pair<qint64, qint64> DataTable::integerRange(FieldType type)
{
    if (type == FieldType::Int16)
        return {-32768, 32767};
    if (type == FieldType::Int32)
        return {std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()};
    return {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()};
}

namespace {
QString digitCount(int n)
{
    return n == 1 ? QStringLiteral("1 digit") : QStringLiteral("%1 digits").arg(n);
}
} // namespace

// Example: a field of size 5 and scale 2 given "1234.5" is made "1234.50"; the fraction fits but 4
// whole digits exceed 5 − 2 = 3, so it reports more than 3 digits before the decimal point.
bool DataTable::decimalFits(const FieldDef &field, const QString &text, QString *why)
{
    const int scale = std::max(field.scale, 0);
    QString canonical;
    if (!canonicalDecimal(text, scale, &canonical)) {
        setError(why, QStringLiteral("is not a decimal number"));
        return false;
    }
    // Zeros past the scale were dropped: any fraction digit left beyond it carries value.
    const qsizetype point = canonical.indexOf(QLatin1Char('.'));
    // "0.125" at scale 2 keeps its third fraction digit, which canonicalDecimal never drops, so it
    // is refused here.
    if (point >= 0 && canonical.size() - point - 1 > scale) {
        setError(why, QStringLiteral("has more than %1 after the decimal point").arg(digitCount(scale)));
        return false;
    }
    // A size of 0 means no declared precision, and MaxDecimalDigits is taken instead.
    const int precision = field.size > 0 ? field.size : MaxDecimalDigits;
    const int whole = std::max(precision - scale, 0);
    if (wholeDigits(canonical) > whole) {
        setError(why, QStringLiteral("has more than %1 before the decimal point").arg(digitCount(whole)));
        return false;
    }
    return true;
}

// The date and time are kept as given; when the local zone has no such reading, as in the hour
// skipped by a daylight-saving change, the same reading is taken in UTC.
QDateTime DataTable::wallClock(QDate date, QTime time)
{
    const QDateTime local(date, time, Qt::LocalTime);
    if (local.isValid())
        return local;
    return QDateTime(date, time, Qt::UTC);
}

FieldDef DataTable::fieldFromSql(const QSqlField &sqlField, QSqlDriver::DbmsType dbms)
{
    FieldDef f;
    f.name = sqlField.name();
    f.required = sqlField.requiredStatus() == QSqlField::Required;
    // A negative or unknown length becomes 0; only String, Decimal and the default case record it
    // as the field's size.
    const int length = sqlField.length() > 0 ? sqlField.length() : 0;
    const int precision = sqlField.precision();
    switch (sqlField.metaType().id()) {
    case QMetaType::QString:
        f.type = FieldType::String;
        f.size = length;
        break;
    case QMetaType::QByteArray:
        // Firebird hands text blobs over as bytes; its driver reports the blob's character set
        // as the precision, which is 0 (none) for binary blobs.
        f.type = dbms == QSqlDriver::Interbase && precision > 0 ? FieldType::Memo : FieldType::Blob;
        break;
    case QMetaType::Bool:
        f.type = FieldType::Boolean;
        break;
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
        f.type = FieldType::Int16;
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
        // Drivers that report every small integer as int still give its storage size.
        f.type = length == 2 ? FieldType::Int16 : FieldType::Int32;
        break;
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        f.type = FieldType::Int64;
        break;
    case QMetaType::Float:
    case QMetaType::Double:
        // A scaled column (NUMERIC/DECIMAL) is reported as a double with its scale as precision.
        if (precision > 0) {
            f.type = FieldType::Decimal;
            f.size = length;
            f.scale = precision;
            // Firebird's driver finds a table column's declared precision, but gives an expression
            // (a sum, a product, a cast) only its storage size in bytes: the digits that storage
            // holds are the nearest precision that never refuses a value the database computed.
            if (dbms == QSqlDriver::Interbase && sqlField.tableName().isEmpty())
                f.size = length <= 2 ? 4 : length <= 4 ? 9 : MaxDecimalDigits;
        } else {
            f.type = FieldType::Float;
        }
        break;
    case QMetaType::QDate:
        f.type = FieldType::Date;
        break;
    case QMetaType::QTime:
        f.type = FieldType::Time;
        break;
    case QMetaType::QDateTime:
        f.type = FieldType::Timestamp;
        break;
    // Any other reported type is kept as text.
    default:
        f.type = FieldType::String;
        f.size = length;
        break;
    }
    return f;
}

QList<FieldDef> DataTable::fieldsOfQuery(const QSqlQuery &query)
{
    // A query without a driver gets UnknownDbms, so the Firebird-only rules of fieldFromSql do not
    // apply.
    return fieldsOfRecord(query.record(), query.driver() ? query.driver()->dbmsType() : QSqlDriver::UnknownDbms);
}

QList<FieldDef> DataTable::fieldsOfStatement(const FbStatement &statement, FbTransaction &transaction)
{
    return fieldsOfRecord(statement.record(transaction), QSqlDriver::Interbase);
}

// Example: columns CODE, code, CODE become CODE, code_1 and CODE_2, since CODE_1 folds to the
// already taken code_1.
QList<FieldDef> DataTable::fieldsOfRecord(const QSqlRecord &record, QSqlDriver::DbmsType dbms)
{
    QList<FieldDef> fields;
    QSet<QString> taken; // case-folded names
    for (int i = 0; i < record.count(); ++i) {
        FieldDef field = fieldFromSql(record.field(i), dbms);
        // A join easily selects two columns of one name (both tables' CODE, say); the later one
        // becomes CODE_1, then CODE_2, so that every field can still be found by its name.
        if (field.name.isEmpty())
            field.name = QStringLiteral("FIELD");
        const QString base = field.name;
        for (int n = 1; taken.contains(field.name.toCaseFolded()); ++n)
            field.name = base + QLatin1Char('_') + QString::number(n);
        taken.insert(field.name.toCaseFolded());
        fields.append(field);
    }
    return fields;
}

bool DataTable::appendConverted(const std::function<QVariant(int)> &valueOf, QString *error)
{
    // The row is appended first, all NULL, and filled cell by cell.
    const int row = appendRow();
    for (int c = 0; c < fieldCount(); ++c) {
        const QVariant value = valueOf(c);
        if (!value.isValid())
            continue; // the new row's cells are NULL already: most cells of a wide row are
        // On failure the error gets the 1-based record number in front, and the half-filled row is
        // cut off again so the table keeps its former size.
        if (!setValue(row, c, value, error)) {
            if (error)
                *error = QStringLiteral("record %1: %2").arg(row + 1).arg(*error);
            m_cells.resize(cell(row, 0));
            --m_rowCount;
            return false;
        }
    }
    return true;
}

bool DataTable::appendRecord(const QSqlQuery &query, QString *error)
{
    return appendConverted(
        [&](int c) {
            // NULL is caught before reading the value, so it never reaches the decimal rounding
            // below.
            if (query.isNull(c))
                return QVariant();
            QVariant value = query.value(c);
            const FieldDef &field = m_fields.at(c);
            if (field.type == FieldType::Decimal && value.metaType().id() == QMetaType::QString) {
                // Some drivers (Firebird's among them) pass scaled numbers through a double and
                // hand over its digits beyond the column's scale; the column holds none.
                QString canonical;
                // Text that is not a plain decimal passes through unchanged, and setValue then
                // reports it.
                if (canonicalDecimal(value.toString(), field.scale, &canonical))
                    value = roundDecimal(canonical, field.scale);
            }
            return value;
        },
        error);
}

bool DataTable::appendStatementRow(const FbStatement &statement, QString *error)
{
    // Unlike appendRecord, no rounding is done: each value the statement gives goes straight to
    // normalisation, and an invalid one stays NULL.
    return appendConverted([&](int c) { return statement.value(c); }, error);
}

DataTable DataTable::readStatement(FbTransaction &transaction, const QString &sql, const QVariantList &values,
                                   const QList<FieldDef> &fields)
{
    // Prepares a statement for sql, then reads through the overload below.
    FbStatement query(transaction, sql);
    return readStatement(transaction, query, values, fields);
}

DataTable DataTable::readStatement(FbTransaction &transaction, FbStatement &query, const QVariantList &values,
                                   const QList<FieldDef> &fields, int expectedRows)
{
    query.bindAll(values);
    query.execute(transaction);
    // With no fields given, the fields are taken from the statement's record once it has been
    // executed.
    return readRows(DataTable(fields.isEmpty() ? fieldsOfStatement(query, transaction) : fields), query, expectedRows);
}

DataTable DataTable::readStatementInto(const DataTable &shape, FbTransaction &transaction, FbStatement &query,
                                       const QVariantList &values, int expectedRows)
{
    // The shape must be empty and have one field per result column; the shape is copied, not
    // filled in place.
    if (shape.rowCount() > 0 || shape.fieldCount() != query.columnCount())
        throw VarnexError(QStringLiteral("The rows could not be read: %1 columns for a table of %2 fields")
                              .arg(query.columnCount())
                              .arg(shape.fieldCount()));
    query.bindAll(values);
    query.execute(transaction);
    return readRows(shape, query, expectedRows);
}

// Example: with expectedRows 1000, the first row reserves 16 rows and the 17th reserves 984 more,
// 1000 in all; with expectedRows 5 only 5 are reserved.
DataTable DataTable::readRows(DataTable rows, FbStatement &query, int expectedRows)
{
    // Room for the whole of expectedRows only once a read has found more than a few rows: most
    // reads of a synchronisation's next page find none or a few, and room for a whole page of a
    // wide table is megabytes, taken from the system and given back for each read.
    constexpr int FewRows = 16;
    for (int read = 0; query.next(); ++read) {
        if (read == 0)
            rows.reserveRows(std::min(expectedRows, FewRows));
        else if (read == FewRows && expectedRows > FewRows)
            rows.reserveRows(expectedRows - FewRows);
        QString why;
        // The first row that fails ends the read with a VarnexError, and the rows read so far are
        // dropped with it.
        if (!rows.appendStatementRow(query, &why))
            throw VarnexError(QStringLiteral("The rows could not be read: %1").arg(why));
    }
    return rows;
}

// Empty for a negative scale or text that is not a plain decimal; "2.345" at scale 2 gives "2.35".
QString DataTable::roundedDecimal(const QString &text, int scale)
{
    QString canonical;
    if (scale < 0 || !canonicalDecimal(text, scale, &canonical))
        return {};
    return roundDecimal(canonical, scale);
}

// Only text with a point is trimmed: "1.500" gives "1.5", "2.000" gives "2", while "100" is left
// alone.
QString DataTable::withoutTrailingZeros(QString text)
{
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

// Reads inside a ReadScope on db through its transaction, with the fields taken from the
// statement.
DataTable DataTable::read(const QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    ReadScope scope(db);
    return readStatement(scope.transaction(), sql, values);
}

bool DataTable::fillFromQuery(QSqlQuery &query, QString *error)
{
    return fill(query, nullptr, error);
}

bool DataTable::fillFromQuery(QSqlQuery &query, const QList<FieldDef> &fields, QString *error)
{
    return fill(query, &fields, error);
}

// A table is built apart and assigned to *this only at the end, so on any failure this table keeps
// its former fields and rows.
bool DataTable::fill(QSqlQuery &query, const QList<FieldDef> *fields, QString *error)
{
    if (!query.isActive()) {
        // The query is run here only if it is not active yet, with high precision so that drivers
        // can hand scaled numbers over as text, which appendRecord rounds.
        query.setNumericalPrecisionPolicy(QSql::HighPrecision);
        if (!query.exec()) {
            setError(error, QStringLiteral("the query failed: %1").arg(query.lastError().text()));
            return false;
        }
    }
    if (!query.isSelect()) {
        setError(error, QStringLiteral("the query returns no records"));
        return false;
    }

    // Given fields must match the query's column count one for one; no type check is made against
    // the columns.
    if (fields && fields->size() != query.record().count()) {
        setError(error, QStringLiteral("the query returns %1 columns for %2 fields").arg(query.record().count()).arg(fields->size()));
        return false;
    }
    DataTable table;
    for (const FieldDef &field : fields ? *fields : fieldsOfQuery(query)) {
        if (!table.addField(field, error))
            return false;
    }
    // A query still before its first row is advanced with next(); one already positioned anywhere
    // else is taken back to its first row.
    bool more = query.at() == QSql::BeforeFirstRow ? query.next() : query.first();
    while (more) {
        if (!table.appendRecord(query, error))
            return false;
        more = query.next();
    }
    // next() returns false both at the end and when reading fails, so the error state tells the
    // two apart.
    if (query.lastError().type() != QSqlError::NoError) {
        setError(error, QStringLiteral("reading the query failed: %1").arg(query.lastError().text()));
        return false;
    }
    *this = table;
    return true;
}

namespace {
// Stricter than DataTable::sameValue: no normalisation and the types must match, but NaN equals
// NaN and date-times compare only their date and time, so the zone they carry is ignored.
bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.isValid() != b.isValid())
        return false;
    if (!a.isValid())
        return true;
    if (a.metaType() != b.metaType())
        return false;
    if (a.metaType().id() == QMetaType::Double) {
        const double x = a.toDouble(), y = b.toDouble();
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    if (a.metaType().id() == QMetaType::QDateTime) {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        return x.date() == y.date() && x.time() == y.time();
    }
    return a == b;
}
} // namespace

// Equal fields and row counts mean equal cell counts, so the cells are compared position by
// position.
bool operator==(const DataTable &a, const DataTable &b)
{
    if (a.m_fields != b.m_fields || a.m_rowCount != b.m_rowCount)
        return false;
    for (qsizetype i = 0; i < a.m_cells.size(); ++i) {
        if (!sameValue(a.m_cells.at(i), b.m_cells.at(i)))
            return false;
    }
    return true;
}
