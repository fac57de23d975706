/*
 * Turns the columns of sample, result and outcome rows into the texts that report items print.
 * text() finds a column by name and formats its value by the column's field type through format().
 * computed() builds the named values that no single column holds, from one or more columns of a
 * sample row, and computedNames() lists those names. A missing column, a null value or a row out
 * of range gives an empty text, not an error, so a field simply prints blank.
 */
#include "reports/ReportValues.h"

#include "base/ProductNames.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace ReportValues {

namespace {

QString yesNo(bool yes)
{
    return yes ? QStringLiteral("YES") : QStringLiteral("NO");
}

// A missing column, a row out of range and a null value all give an empty string, so callers
// cannot tell a null from a stored empty text.
QString raw(const DataTable &samples, int row, const char *column)
{
    const int c = samples.indexOf(QLatin1String(column));
    if (c < 0 || row < 0 || row >= samples.rowCount() || samples.isNull(row, c))
        return {};
    return samples.value(row, c).toString();
}

// Only exactly "T" counts as set; "F", null, a missing column or any other text is false, so
// survey, follow-up and food poisoning print NO where answer() would print blank.
bool isSet(const DataTable &samples, int row, const char *column)
{
    return raw(samples, row, column) == QLatin1String("T");
}

// A yes/no question the officer answers from a list: "T" and "F" are the answers given; anything
// else means it was never answered (the animal-feed editor does not ask the transport question),
// and the form leaves it blank rather than print an answer nobody gave.
QString answer(const DataTable &samples, int row, const char *column)
{
    const QString value = raw(samples, row, column);
    if (value == QLatin1String("T"))
        return yesNo(true);
    if (value == QLatin1String("F"))
        return yesNo(false);
    return {};
}

// The two reason lines; both blank while no reason is recorded (a sample saved without validation).
QString reason(const DataTable &samples, int row, bool (*yes)(const QString &))
{
    // yes decides on the code. For example, code "S" gives NO for enforcement, YES for
    // surveillance and YES for surveillanceUnlessEnforcement, which is YES for any recorded code
    // but "E".
    const QString code = raw(samples, row, "REASON__CODE");
    return code.isEmpty() ? QString() : yesNo(yes(code));
}

// A number of the durability date written with at least two digits; nothing when it is missing,
// so that a date never prints as "00".
QString twoDigits(const DataTable &samples, int row, const char *column)
{
    // An empty or non-numeric text fails toLongLong and prints nothing. Otherwise "7" prints "07",
    // and "2024" stays "2024" because two is only the least width. Negative numbers print
    // unpadded.
    const QString value = raw(samples, row, column);
    bool ok = false;
    const qint64 n = value.toLongLong(&ok);
    if (!ok)
        return {};
    return n < 0 ? QString::number(n) : QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString durability(const DataTable &samples, int row)
{
    // Code "N" prints N/A and code "E" leaves the day out. Any other code, empty included, prints
    // day/month/year. For example, day 5, month 3 and year 2024 print "05/03/2024", or "03/2024"
    // under "E".
    const QString code = raw(samples, row, "DURABILITY__CODE");
    if (code == QLatin1String("N"))
        return QStringLiteral("N/A");
    QStringList parts;
    if (code != QLatin1String("E"))
        parts << twoDigits(samples, row, "DURABILITY_DAY");
    parts << twoDigits(samples, row, "DURABILITY_MONTH") << twoDigits(samples, row, "DURABILITY_YEAR");
    // A date with a part missing prints as nothing rather than as half a date.
    for (const QString &p : parts)
        if (p.isEmpty())
            return {};
    return parts.join(QLatin1Char('/'));
}

bool isMicro(const DataTable &samples, int row)
{
    return raw(samples, row, "ANALYSIS_TYPE") == QLatin1String("M");
}

// Only a micro sample's info is a code: "R", "P" and "N" become words, and anything else prints
// blank. Other samples print the stored text unchanged.
QString additionalInfo(const DataTable &samples, int row)
{
    const QString info = raw(samples, row, "ADDITIONAL_INFO");
    if (!isMicro(samples, row))
        return info;
    if (info == QLatin1String("R"))
        return QStringLiteral("Retailer");
    if (info == QLatin1String("P"))
        return QStringLiteral("Producer");
    if (info == QLatin1String("N"))
        return QStringLiteral("N/A");
    return {};
}

} // namespace

// Built once on first use. computed() tests the same names one by one, and a name it does not test
// comes back empty.
const QStringList &computedNames()
{
    static const QStringList names = {
        QStringLiteral("productTitle"),     QStringLiteral("analysisType"),
        QStringLiteral("enforcement"),      QStringLiteral("surveillance"),
        QStringLiteral("surveillanceUnlessEnforcement"),
        QStringLiteral("survey"),           QStringLiteral("followUp"),
        QStringLiteral("foodPoisoning"),    QStringLiteral("copCondition"),
        QStringLiteral("copLab"),           QStringLiteral("durability"),
        QStringLiteral("additionalInfoCaption"), QStringLiteral("additionalInfo"),
    };
    return names;
}

bool isComputedName(const QString &name)
{
    return computedNames().contains(name);
}

// Each name is compared in turn; an unknown name returns an empty text. productTitle ignores the
// row; the others read only the given sample row.
QString computed(const QString &name, const DataTable &samples, int row)
{
    if (name == QLatin1String("productTitle"))
        return Varnex::ProductTitle;
    if (name == QLatin1String("analysisType"))
        return isMicro(samples, row) ? QStringLiteral("Micro") : QStringLiteral("Chemical");
    if (name == QLatin1String("enforcement"))
        return reason(samples, row, [](const QString &code) { return code == QLatin1String("E"); });
    if (name == QLatin1String("surveillance"))
        return reason(samples, row, [](const QString &code) { return code == QLatin1String("S"); });
    if (name == QLatin1String("surveillanceUnlessEnforcement"))
        return reason(samples, row, [](const QString &code) { return code != QLatin1String("E"); });
    if (name == QLatin1String("survey"))
        return yesNo(isSet(samples, row, "FLAG_SURVEY"));
    if (name == QLatin1String("followUp"))
        return yesNo(isSet(samples, row, "FLAG_FOLLOW_UP"));
    if (name == QLatin1String("foodPoisoning"))
        return yesNo(isSet(samples, row, "FLAG_FOOD_POISONING"));
    if (name == QLatin1String("copCondition"))
        return answer(samples, row, "FLAG_COP_CONDITION");
    if (name == QLatin1String("copLab"))
        return answer(samples, row, "FLAG_COP_LAB");
    if (name == QLatin1String("durability"))
        return durability(samples, row);
    if (name == QLatin1String("additionalInfoCaption"))
        return isMicro(samples, row) ? QStringLiteral("Sample taken from:") : QStringLiteral("Additional category information:");
    if (name == QLatin1String("additionalInfo"))
        return additionalInfo(samples, row);
    return {};
}

// Invalid or null values print nothing, whatever the type. Float keeps up to 15 significant
// digits, so 0.1 prints "0.1". A Blob never prints, and any type not listed prints as its variant
// text.
QString format(const FieldDef &field, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (field.type) {
    case FieldType::Date:
        return value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case FieldType::Time:
        return value.toTime().toString(QStringLiteral("HH:mm"));
    case FieldType::Timestamp:
        return value.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    case FieldType::Decimal:
        return DataTable::withoutTrailingZeros(value.toString());
    case FieldType::Float:
        return QString::number(value.toDouble(), 'g', 15);
    case FieldType::Boolean:
        return yesNo(value.toBool());
    case FieldType::Blob:
        return {};
    default:
        return value.toString();
    }
}

// Row -1 is used for a band with no sample, and it prints blank here instead of failing.
QString text(const DataTable &table, int row, const QString &column)
{
    const int c = table.indexOf(column);
    if (c < 0 || row < 0 || row >= table.rowCount())
        return {};
    return format(table.field(c), table.value(row, c));
}

// Used to name a sample in error messages. Without a sample number, only the code is shown, as
// Sample "X".
QString sampleName(const DataTable &samples, int row)
{
    const QString code = text(samples, row, QStringLiteral("CODE"));
    const QString number = text(samples, row, QStringLiteral("LA_SAMPLENO"));
    return number.isEmpty() ? QStringLiteral("Sample \"%1\"").arg(code)
                            : QStringLiteral("Sample \"%1\" (sample no. \"%2\")").arg(code, number);
}

} // namespace ReportValues
