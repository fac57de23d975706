/*
 * Answers the sample rules' questions from TLookupDataDm. CheckCodeExists and HelpForCategory are
 * passed straight on; the other questions look rows up in the named table with a linear scan. A
 * name the module does not list gives no table, so those answers are 0, false or empty.
 */
#include "samples/SampleLookups.h"

#include "reference/LookupData_DM.h"

namespace {

// The table of a list, or nullptr for a name the module does not have.
const DataTable *tableOf(const TLookupDataDm &lookups, const QString &list)
{
    // The module's table names are read once and kept for the program's life.
    static const QStringList names = TLookupDataDm::TableNames();
    // Table() is asked only for a name the module lists.
    return names.contains(list) ? &lookups.Table(list) : nullptr;
}

// The row whose field equals the text (exactly, unless told otherwise); -1 when there is none.
int findRow(const DataTable &table, const QString &field, const QString &text,
            Qt::CaseSensitivity sensitivity = Qt::CaseSensitive)
{
    // A table without the field answers as if no row matched.
    const int column = table.indexOf(field);
    if (column < 0)
        return -1;
    for (int row = 0; row < table.rowCount(); ++row)
        if (table.value(row, column).toString().compare(text, sensitivity) == 0)
            return row;
    return -1;
}

} // namespace

int LookupDataSampleLookups::rowCount(const QString &list) const
{
    const DataTable *table = tableOf(m_lookups, list);
    return table ? table->rowCount() : 0;
}

bool LookupDataSampleLookups::CheckCodeExists(const QString &code, const QString &list) const
{
    return m_lookups.CheckCodeExists(code, list);
}

bool LookupDataSampleLookups::hasName(const QString &name, const QString &list) const
{
    const DataTable *table = tableOf(m_lookups, list);
    return table && findRow(*table, QStringLiteral("Name"), name) >= 0;
}

QString LookupDataSampleLookups::listedName(const QString &name, const QString &list) const
{
    const DataTable *table = tableOf(m_lookups, list);
    // Letter case is ignored when finding the row, but the Name comes back as the list spells it:
    // "france" gives "France" when the list holds "France".
    const int row = table ? findRow(*table, QStringLiteral("Name"), name, Qt::CaseInsensitive) : -1;
    return row < 0 ? QString() : table->value(row, table->indexOf(QStringLiteral("Name"))).toString();
}

QString LookupDataSampleLookups::description(const QString &code, const QString &list) const
{
    const DataTable *table = tableOf(m_lookups, list);
    if (!table)
        return QString();
    // The code must match exactly. A table without a Description column also gives empty text.
    const int row = findRow(*table, QStringLiteral("Code"), code);
    const int column = table->indexOf(QStringLiteral("Description"));
    return row < 0 || column < 0 ? QString() : table->value(row, column).toString();
}

QString LookupDataSampleLookups::HelpForCategory(const QString &code) const
{
    return m_lookups.HelpForCategory(code);
}
