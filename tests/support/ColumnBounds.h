#pragma once

// The numeric and date columns of a sample and of a template with their declared types, written
// here by hand from the store's scripts (db/11_samples.sql), and the values at and beyond their
// bounds that every door a value comes through must keep exactly or refuse: the largest and the
// smallest value each holds, one step beyond each, and one decimal more than a decimal's scale.
// tst_templatedatabase checks that the table names every such column of the two tables, so that a
// column added later is not left out of the doors' tests.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>

#include <limits>

namespace ColumnBounds {

struct Column
{
    const char *name;
    const char *type; // as declared: "DECIMAL(4,1)", "SMALLINT", "INTEGER", "BIGINT", "DATE", "TIME", "TIMESTAMP"
};

// The columns as the store declares them; a column only one of the tables has says so.
inline const QList<Column> &sampleColumns()
{
    static const QList<Column> columns = {
        {"ID", "BIGINT"},
        {"UPDATE_ID", "BIGINT"},
        {"UPDATE_TIMESTAMP", "TIMESTAMP"},
        {"SAMPLE_NUMBER", "BIGINT"},
        {"FILE_ID", "BIGINT"},
        {"SAMPLE_TIMESTAMP", "TIMESTAMP"},
        {"RECORDED_DATE", "DATE"},
        {"USER_CHANGE_USER__ID", "BIGINT"},
        {"EXPORT_BATCH__UNIQUE_ID", "BIGINT"},
        {"EXPORTED_DATE", "DATE"},
        {"SAMPLE_DATE", "DATE"},
        {"SAMPLE_TIME", "TIME"},
        {"SAMPLE_MONTH_NUMBER", "INTEGER"},
        {"SAMPLE_YEAR_NUMBER", "INTEGER"},
        {"DATE_OF_MANUFACTURE", "DATE"},
        {"QUANTITY", "DECIMAL(18,2)"},
        {"PACKAGING_DATE", "DATE"},
        {"DURABILITY_DAY", "SMALLINT"},
        {"DURABILITY_MONTH", "SMALLINT"},
        {"DURABILITY_YEAR", "SMALLINT"},
        {"TEMPERATURE", "DECIMAL(4,1)"},
        {"PURCHASE_COST", "DECIMAL(18,2)"},
        {"ANALYSIS_COST", "DECIMAL(18,3)"},
        {"LAB_RECEIPT_DATE", "DATE"},
        {"LAB_RECEIPT_TIME", "TIME"},
        {"LAB_TEST_DATE", "DATE"},
        {"LAB_TEST_TIME", "TIME"},
        {"LAB_RECEIPT_TEMPERATURE", "DECIMAL(4,1)"},
        {"LAB_STORAGE_TEMPERATURE", "DECIMAL(4,1)"},
    };
    return columns;
}

inline const QList<Column> &templateColumns()
{
    static const QList<Column> columns = {
        {"ID", "BIGINT"},
        {"UPDATE_ID", "BIGINT"},
        {"UPDATE_TIMESTAMP", "TIMESTAMP"},
        {"UNIQUE_ID", "BIGINT"},
        {"PARENT_ID", "BIGINT"},
        {"TEMPLATE_CREATION_DATE", "DATE"},
        {"TEMPLATE_CREATION_TIME", "TIME"},
        {"TEMPLATE_CREATION_TIMESTAMP", "TIMESTAMP"},
        {"SAMPLE_NUMBER", "BIGINT"},
        {"SAMPLE_DATE", "DATE"},
        {"SAMPLE_TIME", "TIME"},
        {"QUANTITY", "DECIMAL(18,2)"},
        {"TEMPERATURE", "DECIMAL(4,1)"},
        {"PURCHASE_COST", "DECIMAL(18,2)"},
        {"ANALYSIS_COST", "DECIMAL(18,3)"},
    };
    return columns;
}

// One value for a column: given as text (numbers in plain notation, dates and times ISO), and what
// the column must hold afterwards, exactly as the store gives it back cast to text; an empty
// `held` means the value must be refused and the column left as it was.
struct Case
{
    QString label;
    QString column;
    QVariant given;
    QString held;
};

namespace detail {

inline QString nines(int n)
{
    return QString(n, QLatin1Char('9'));
}

inline void decimalCases(QList<Case> &out, const QString &column, int precision, int scale)
{
    const QString whole = precision - scale > 0 ? nines(precision - scale) : QStringLiteral("0");
    const QString largest = scale > 0 ? whole + QLatin1Char('.') + nines(scale) : whole;
    const QString beyond = QLatin1Char('1') + QString(precision - scale, QLatin1Char('0'));
    // One decimal more than the scale, with a last digit the database would round up.
    const QString extra = QStringLiteral("4.") + QString(scale, QLatin1Char('2')) + QLatin1Char('5');
    out << Case{QStringLiteral("largest"), column, largest, largest}
        << Case{QStringLiteral("smallest"), column, QLatin1Char('-') + largest, QLatin1Char('-') + largest}
        << Case{QStringLiteral("one step beyond the largest"), column, beyond, {}}
        << Case{QStringLiteral("one step beyond the smallest"), column, QLatin1Char('-') + beyond, {}}
        << Case{QStringLiteral("one decimal more than the scale"), column, extra, {}};
}

inline void integerCases(QList<Case> &out, const QString &column, qint64 lo, qint64 hi, bool beyondExpressible)
{
    out << Case{QStringLiteral("largest"), column, QString::number(hi), QString::number(hi)}
        << Case{QStringLiteral("smallest"), column, QString::number(lo), QString::number(lo)};
    if (beyondExpressible) {
        out << Case{QStringLiteral("one step beyond the largest"), column, QString::number(hi + 1), {}}
            << Case{QStringLiteral("one step beyond the smallest"), column, QString::number(lo - 1), {}};
    } else {
        out << Case{QStringLiteral("one step beyond the largest"), column, QStringLiteral("9223372036854775808"), {}};
    }
    out << Case{QStringLiteral("a fraction"), column, QStringLiteral("12.5"), {}};
}

} // namespace detail

// The cases of one column: largest, smallest, one step beyond each and one decimal too many for a
// number; the last and first day, and the days beyond them, for a date (and a timestamp, at noon);
// the last and first moment of a day for a time.
inline QList<Case> casesFor(const Column &c)
{
    QList<Case> out;
    const QString column = QString::fromLatin1(c.name);
    const QString type = QString::fromLatin1(c.type);
    if (type.startsWith(QLatin1String("DECIMAL("))) {
        const QStringList ps = type.mid(8, type.size() - 9).split(QLatin1Char(','));
        detail::decimalCases(out, column, ps.at(0).toInt(), ps.at(1).toInt());
    } else if (type == QLatin1String("SMALLINT")) {
        detail::integerCases(out, column, -32768, 32767, true);
    } else if (type == QLatin1String("INTEGER")) {
        detail::integerCases(out, column, -2147483648LL, 2147483647LL, true);
    } else if (type == QLatin1String("BIGINT")) {
        detail::integerCases(out, column, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(),
                             false);
    } else if (type == QLatin1String("DATE")) {
        out << Case{QStringLiteral("last day"), column, QDate(9999, 12, 31), QStringLiteral("9999-12-31")}
            << Case{QStringLiteral("first day"), column, QDate(1, 1, 1), QStringLiteral("0001-01-01")}
            << Case{QStringLiteral("beyond the last day"), column, QDate(10000, 1, 1), {}}
            << Case{QStringLiteral("before the first day"), column, QDate(-1, 12, 31), {}};
    } else if (type == QLatin1String("TIMESTAMP")) {
        out << Case{QStringLiteral("last day"), column, QDateTime(QDate(9999, 12, 31), QTime(12, 0)),
                    QStringLiteral("9999-12-31 12:00:00.0000")}
            << Case{QStringLiteral("beyond the last day"), column, QDateTime(QDate(10000, 1, 1), QTime(12, 0)), {}};
    } else if (type == QLatin1String("TIME")) {
        out << Case{QStringLiteral("last second"), column, QTime(23, 59, 59), QStringLiteral("23:59:59.0000")}
            << Case{QStringLiteral("first second"), column, QTime(0, 0), QStringLiteral("00:00:00.0000")};
    }
    return out;
}

// A value as the store gives it back cast to text (dates yyyy-MM-dd, times with four decimals of a
// second), for comparing a value read through another door with a case's `held`.
inline QString castText(const QVariant &value)
{
    const auto time = [](QTime t) { return t.toString(QStringLiteral("HH:mm:ss.zzz")) + QLatin1Char('0'); };
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return time(value.toTime());
    case QMetaType::QDateTime:
        return value.toDateTime().date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ')
               + time(value.toDateTime().time());
    default:
        return value.toString();
    }
}

// Whether the declared type is one this table describes.
inline bool isBoundedType(const QString &type)
{
    return type.startsWith(QLatin1String("DECIMAL(")) || type == QLatin1String("SMALLINT")
           || type == QLatin1String("INTEGER") || type == QLatin1String("BIGINT") || type == QLatin1String("DATE")
           || type == QLatin1String("TIME") || type == QLatin1String("TIMESTAMP");
}

} // namespace ColumnBounds
