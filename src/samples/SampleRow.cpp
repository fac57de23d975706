/*
 * Gives one read and write interface over three backings of a sample row: a QVariantMap, one row
 * of a DataTable, and the current record of an SqlDataSet. The typed readers (isNull, text,
 * integer) and the text writers (setText, clear) are written once on the base and reach each
 * backing only through its value and setValue. Every write path skips a value equal to the one
 * already held, so an unchanged column is never written again. The map and the table make that
 * check with sameValue, while the dataset makes its own.
 */
#include "samples/SampleRow.h"

#include "base/VarnexError.h"
#include "data/SqlDataSet.h"
#include "data/DataTable.h"
#include "data/FieldValue.h"

namespace {

// Two NULLs are equal, and a NULL never equals a non-NULL value. Values of one type compare
// directly, and mixed types compare by their text, so 5 held as an int and "5" held as a string
// count as the same.
bool sameValue(const QVariant &a, const QVariant &b)
{
    const bool an = FieldValue::isNull(a);
    const bool bn = FieldValue::isNull(b);
    if (an || bn)
        return an == bn;
    if (a.metaType() == b.metaType())
        return a == b;
    return a.toString() == b.toString();
}

} // namespace

bool SampleRow::isNull(const QString &column) const
{
    return FieldValue::isNull(value(column));
}

QString SampleRow::text(const QString &column) const
{
    return FieldValue::text(value(column));
}

// A NULL, and any value that does not read as an int, both give 0, so the range rules see a
// missing part as 0.
int SampleRow::integer(const QString &column) const
{
    const QVariant v = value(column);
    if (FieldValue::isNull(v))
        return 0;
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok ? n : 0;
}

void SampleRow::setText(const QString &column, const QString &text)
{
    // Empty text clears the column instead of storing "", so an empty entry is stored as NULL.
    if (text.isEmpty()) {
        clear(column);
        return;
    }
    // Compared through text(), so a stored value whose text already matches is not rewritten.
    if (this->text(column) == text)
        return;
    setValue(column, text);
}

void SampleRow::clear(const QString &column)
{
    if (isEmpty(column))
        return;
    setValue(column, QVariant());
}

void VariantMapRow::setValue(const QString &column, const QVariant &value)
{
    // A column not yet in the map is always inserted, even with a NULL value, so it gains a key.
    if (m_values.contains(column) && sameValue(m_values.value(column), value))
        return;
    m_values.insert(column, value);
}

bool DataTableRow::hasColumn(const QString &column) const
{
    return m_table.indexOf(column) >= 0;
}

QVariant DataTableRow::value(const QString &column) const
{
    const int index = m_table.indexOf(column);
    return index < 0 ? QVariant() : m_table.value(m_row, index);
}

void DataTableRow::setValue(const QString &column, const QVariant &value)
{
    const int index = m_table.indexOf(column);
    // Writing an unknown column throws, whereas reading one only gives NULL.
    if (index < 0)
        throw VarnexError(QStringLiteral("The sample has no column %1.").arg(column));
    if (sameValue(m_table.value(m_row, index), value))
        return;
    QString why;
    // The table's reason for refusing the value is passed into the error, together with the value
    // and the column.
    if (!m_table.setValue(m_row, index, value, &why))
        throw VarnexError(QStringLiteral("'%1' cannot be stored in %2: %3").arg(value.toString(), column, why));
}

bool DataSetRow::hasColumn(const QString &column) const
{
    return m_dataSet.hasField(column);
}

QVariant DataSetRow::value(const QString &column) const
{
    return m_dataSet.hasField(column) ? m_dataSet.value(column) : QVariant();
}

void DataSetRow::setValue(const QString &column, const QVariant &value)
{
    // The dataset itself skips a value equal to the one it holds.
    m_dataSet.setValue(column, value);
}
