/*
 * Describes the columns of a store table, or the inputs of a stored procedure, as FieldDefs read
 * from the database catalogue, and checks values against them. read and readProcedureInputs run a
 * catalogue query. fromQuery turns each result row into a FieldDef through fieldFromCatalogue and
 * indexes it by its upper-case name. refusal says why a value would not fit a field, using
 * decimalText, characterCount and the date bounds. kept calls refusal first, then normalises the
 * value through DataTable, and throws with the message from describeRefusal.
 */
#include "data/ColumnContract.h"

#include "base/VarnexError.h"
#include "data/FieldValue.h"
#include "store/SqlUtil.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSqlQuery>

#include <cmath>

namespace {

// The catalogue's codes of the column types (RDB$FIELDS.RDB$FIELD_TYPE).
enum CatalogueType {
    SmallInt = 7,
    Integer = 8,
    Float = 10,
    Date = 12,
    Time = 13,
    Char = 14,
    BigInt = 16,
    Boolean = 23,
    Double = 27,
    Timestamp = 35,
    VarChar = 37,
    Blob = 261,
};

// The digits an integer storage holds, for a decimal declared without a precision.
int storageDigits(int type)
{
    // These are the digits the storage holds for every value: a 16-bit integer reaches 32767, so
    // every four-digit number fits but not every five-digit one. Storage of any other type gets
    // DataTable::MaxDecimalDigits.
    return type == SmallInt ? 4 : type == Integer ? 9 : DataTable::MaxDecimalDigits;
}

QString catalogueColumns()
{
    // These are the five columns that follow the name in both catalogue queries, in the order
    // fromQuery passes them to fieldFromCatalogue (result columns 1 to 5).
    return QStringLiteral("f.RDB$FIELD_TYPE, f.RDB$FIELD_SUB_TYPE, f.RDB$CHARACTER_LENGTH, f.RDB$FIELD_PRECISION, "
                          "f.RDB$FIELD_SCALE");
}

QString integerRefusal(const FieldDef &field, const QVariant &value)
{
    QVariant out;
    // A boolean is refused outright. Anything else is normalised as a 64-bit integer first, so the
    // range check below compares a qint64 whatever the column's width.
    if (value.metaType().id() == QMetaType::Bool || !DataTable::normalise(FieldDef{field.name, FieldType::Int64}, value, &out))
        return QStringLiteral("is not a whole number");
    const qint64 n = out.toLongLong();
    const auto [lo, hi] = DataTable::integerRange(field.type);
    if (n < lo || n > hi)
        return QStringLiteral("is not a whole number from %1 to %2").arg(lo).arg(hi);
    return {};
}

QString dateRefusal(QDate date)
{
    // The bounds appear in the message as dd/MM/yyyy.
    if (date < ColumnContract::firstDate() || date > ColumnContract::lastDate())
        return QStringLiteral("is not a date from %1 to %2")
            .arg(ColumnContract::firstDate().toString(QStringLiteral("dd/MM/yyyy")),
                 ColumnContract::lastDate().toString(QStringLiteral("dd/MM/yyyy")));
    return {};
}

} // namespace

FieldDef ColumnContract::fieldFromCatalogue(const QString &name, int type, int subType, int characterLength,
                                            int precision, int scale)
{
    FieldDef f;
    f.name = name;
    switch (type) {
    case SmallInt:
    case Integer:
    case BigInt:
        // A negative scale makes an integer storage a decimal. For example, an INTEGER with scale
        // -2 and precision 0 gives a Decimal of size 9 and scale 2.
        if (scale < 0) {
            f.type = FieldType::Decimal;
            f.size = precision > 0 ? precision : storageDigits(type);
            f.scale = -scale;
        } else {
            f.type = type == SmallInt ? FieldType::Int16 : type == Integer ? FieldType::Int32 : FieldType::Int64;
        }
        break;
    case Float:
    case Double:
        f.type = FieldType::Float;
        break;
    case Date:
        f.type = FieldType::Date;
        break;
    case Time:
        f.type = FieldType::Time;
        break;
    case Timestamp:
        f.type = FieldType::Timestamp;
        break;
    case Boolean:
        f.type = FieldType::Boolean;
        break;
    case Char:
    case VarChar:
        f.type = FieldType::String;
        // A length of zero or less gives size 0, which refusal takes as no limit on characters.
        f.size = characterLength > 0 ? characterLength : 0;
        break;
    case Blob:
        // Sub-type 1 is text, kept as Memo; every other sub-type is binary.
        f.type = subType == 1 ? FieldType::Memo : FieldType::Blob;
        break;
    default:
        // Nothing the store's tables declare; taken as text so that a value is at least not lost.
        f.type = FieldType::String;
        break;
    }
    return f;
}

ColumnContract ColumnContract::fromQuery(QSqlQuery &q, const QString &name)
{
    ColumnContract contract;
    contract.m_name = name;
    while (q.next()) {
        const FieldDef f = fieldFromCatalogue(q.value(0).toString(), q.value(1).toInt(), q.value(2).toInt(),
                                              q.value(3).toInt(), q.value(4).toInt(), q.value(5).toInt());
        // The index and the list stay in step: each name maps to the position its field takes in
        // m_fields. If a name repeats in upper case, the index keeps the later position.
        contract.m_index.insert(f.name.toUpper(), int(contract.m_fields.size()));
        contract.m_fields.append(f);
    }
    return contract;
}

ColumnContract ColumnContract::read(const QSqlDatabase &db, const QString &table)
{
    // Computed columns are filtered out, the names are trimmed so that lookups match, and the
    // order follows the columns' declared positions.
    QSqlQuery q = SqlUtil::exec(db,
                                QStringLiteral("SELECT TRIM(rf.RDB$FIELD_NAME), %1 FROM RDB$RELATION_FIELDS rf "
                                               "JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
                                               "WHERE rf.RDB$RELATION_NAME = ? AND f.RDB$COMPUTED_BLR IS NULL "
                                               "ORDER BY rf.RDB$FIELD_POSITION")
                                    .arg(catalogueColumns()),
                                {table});
    ColumnContract contract = fromQuery(q, table);
    // An empty result is taken as a missing table, so a table's contract is never empty.
    if (contract.m_fields.isEmpty())
        throw VarnexError(QStringLiteral("The store has no table %1.").arg(table));
    return contract;
}

ColumnContract ColumnContract::readProcedureInputs(const QSqlDatabase &db, const QString &procedure)
{
    // PARAMETER_TYPE 0 keeps only inputs. Unlike read, an empty result is not an error: a
    // procedure without inputs and an unknown name both give an empty contract.
    QSqlQuery q = SqlUtil::exec(db,
                                QStringLiteral("SELECT TRIM(p.RDB$PARAMETER_NAME), %1 FROM RDB$PROCEDURE_PARAMETERS p "
                                               "JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = p.RDB$FIELD_SOURCE "
                                               "WHERE p.RDB$PROCEDURE_NAME = ? AND p.RDB$PARAMETER_TYPE = 0 "
                                               "ORDER BY p.RDB$PARAMETER_NUMBER")
                                    .arg(catalogueColumns()),
                                {procedure});
    return fromQuery(q, procedure);
}

const FieldDef *ColumnContract::field(const QString &column) const
{
    // Lookups ignore letter case because keys and queries are both upper-cased.
    const auto it = m_index.constFind(column.toUpper());
    return it == m_index.cend() ? nullptr : &m_fields.at(*it);
}

qsizetype ColumnContract::characterCount(const QString &text)
{
    qsizetype n = 0;
    // Each surrogate pair counts once, because only its low half is skipped. For example, "a"
    // followed by an emoji has size 3 and counts 2.
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!text.at(i).isLowSurrogate())
            ++n;
    return n;
}

QString ColumnContract::decimalText(const QVariant &value)
{
    const int id = value.metaType().id();
    if (id == QMetaType::Bool)
        return {};
    // Plain text is returned trimmed but otherwise as given, so " +1.50 " gives "+1.50" with its
    // trailing zero kept.
    if (id == QMetaType::QString || id == QMetaType::QByteArray) {
        const QString text = value.toString().trimmed();
        static const QRegularExpression plain(QStringLiteral("^[+-]?(?:\\d+(?:\\.\\d*)?|\\.\\d+)$"));
        if (plain.match(text).hasMatch())
            return text;
        // Any other form a number may take ("1e3"): read as a double, then as below.
        bool ok = false;
        const double d = QLocale::c().toDouble(text, &ok);
        return ok ? decimalText(d) : QString();
    }
    // NaN and the infinities have no decimal text; "1.5e-3" read as a double gives "0.0015".
    if (id == QMetaType::Double || id == QMetaType::Float) {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            return {};
        return QString::number(d, 'f', QLocale::FloatingPointShortest);
    }
    // Unsigned values are read unsigned, so those above INT64_MAX keep their digits.
    if (id == QMetaType::ULongLong || id == QMetaType::ULong)
        return QString::number(value.toULongLong());
    // Dates and times are kept out of the integer branch, so they give empty text and are refused
    // as no number.
    if (value.canConvert<qlonglong>() && id != QMetaType::QDate && id != QMetaType::QTime
        && id != QMetaType::QDateTime) {
        bool ok = false;
        const qlonglong n = value.toLongLong(&ok);
        return ok ? QString::number(n) : QString();
    }
    return {};
}

QString ColumnContract::refusal(const FieldDef &field, const QVariant &value)
{
    if (FieldValue::isNull(value))
        return {};
    switch (field.type) {
    case FieldType::String: {
        // Any value that converts to text is accepted, and its length is measured in code points
        // against the column's size.
        if (value.metaType().id() != QMetaType::QString && value.metaType().id() != QMetaType::QByteArray
            && !value.canConvert<QString>())
            return QStringLiteral("is not text");
        const qsizetype characters = characterCount(value.toString());
        if (field.size > 0 && characters > field.size)
            return QStringLiteral("has %1 characters; the column holds at most %2").arg(characters).arg(field.size);
        return {};
    }
    case FieldType::Int16:
    case FieldType::Int32:
    case FieldType::Int64:
        return integerRefusal(field, value);
    case FieldType::Decimal: {
        const QString text = decimalText(value);
        if (text.isEmpty())
            return QStringLiteral("is not a number");
        // decimalFits fills in the reason, which is returned as it stands.
        QString why;
        return DataTable::decimalFits(field, text, &why) ? QString() : why;
    }
    case FieldType::Date:
    case FieldType::Timestamp: {
        QVariant out;
        if (!DataTable::normalise(field, value, &out))
            return field.type == FieldType::Date ? QStringLiteral("is not a date")
                                                 : QStringLiteral("is not a date and time");
        // A timestamp is bounded by its date part only.
        return dateRefusal(field.type == FieldType::Date ? out.toDate() : out.toDateTime().date());
    }
    default: {
        QVariant out;
        QString error;
        // This branch covers the remaining types (Float, Time, Boolean, Memo, Blob). Normalise's
        // own error text is dropped and the column type is named instead.
        if (!DataTable::normalise(field, value, &out, &error))
            return QStringLiteral("is not a value of this column (%1)").arg(fieldTypeName(field.type));
        return {};
    }
    }
}

QString ColumnContract::shownText(const QVariant &value)
{
    const QString text = value.metaType().id() == QMetaType::QDate ? value.toDate().toString(Qt::ISODate)
                         : value.metaType().id() == QMetaType::QDateTime
                             ? value.toDateTime().toString(Qt::ISODate)
                             : value.toString();
    // The cut is counted in UTF-16 units.
    const qsizetype shown = 60;
    return text.size() <= shown ? text : text.left(shown) + QStringLiteral("…");
}

QString ColumnContract::describeRefusal(const FieldDef &field, const QVariant &value, const QString &refusal)
{
    return QStringLiteral("%1: \"%2\" %3").arg(field.name, shownText(value), refusal);
}

QVariant ColumnContract::kept(const FieldDef &field, const QVariant &value)
{
    // The refusal is checked first, so a bad value is reported with its column and value rather
    // than with normalise's bare error.
    if (const QString why = refusal(field, value); !why.isEmpty())
        throw VarnexError(describeRefusal(field, value, why));
    if (FieldValue::isNull(value))
        return QVariant();
    QVariant out;
    QString error;
    // A decimal is normalised from its exact text, so a double 0.1 arrives as "0.1" and not as its
    // binary expansion.
    const QVariant given = field.type == FieldType::Decimal ? QVariant(decimalText(value)) : value;
    if (!DataTable::normalise(field, given, &out, &error))
        throw VarnexError(error);
    return out;
}
