/*
 * Fills the lookup list from fixed key/description pairs or from an item model, then shows the
 * bound column's value again against the new items. A model's reset, layout change, inserted or
 * removed rows and changed data each rebuild every item from scratch.
 */
#include "gui/ZQCXDBLookupComboBox.h"

#include "gui/ZQCXDataSetWatch.h"

#include <QSignalBlocker>

void TzqcxDBLookupComboBox::SetLookupItems(const QList<QPair<QVariant, QString>> &keysAndDescriptions)
{
    clear();
    for (const auto &item : keysAndDescriptions)
        addItem(item.second, item.first);
    ReloadField();
}

void TzqcxDBLookupComboBox::SetListSource(QAbstractItemModel *model, const QString &keyField,
                                          const QString &descriptionField)
{
    // Drops the watches on an earlier model, so only the new one rebuilds the items.
    zqcx::disconnectAll(m_sourceConnections);
    m_source = model;
    m_keyField = keyField;
    m_descriptionField = descriptionField;
    if (model) {
        const auto rebuild = [this]() { rebuildFromSource(); };
        m_sourceConnections << connect(model, &QAbstractItemModel::modelReset, this, rebuild);
        m_sourceConnections << connect(model, &QAbstractItemModel::layoutChanged, this, rebuild);
        m_sourceConnections << connect(model, &QAbstractItemModel::rowsInserted, this, rebuild);
        m_sourceConnections << connect(model, &QAbstractItemModel::rowsRemoved, this, rebuild);
        m_sourceConnections << connect(model, &QAbstractItemModel::dataChanged, this, rebuild);
    }
    rebuildFromSource();
}

void TzqcxDBLookupComboBox::rebuildFromSource()
{
    // Keeps clear() and addItem from emitting the box's signals while the list is half built.
    const QSignalBlocker block(this);
    clear();
    const int keyColumn = sourceColumn(m_keyField);
    const int descriptionColumn = sourceColumn(m_descriptionField);
    // Without a model or a column headed by the key field, the list stays empty.
    if (m_source && keyColumn >= 0) {
        for (int r = 0; r < m_source->rowCount(); ++r) {
            const QVariant key = m_source->index(r, keyColumn).data(Qt::EditRole);
            const QString code = m_source->index(r, keyColumn).data(Qt::DisplayRole).toString();
            // A key shown as A1 with description Alpha gives the item A1 - Alpha, storing the
            // key's edit-role value.
            const QString text = descriptionColumn >= 0
                                     ? code + QStringLiteral(" - ") + m_source->index(r, descriptionColumn).data(Qt::DisplayRole).toString()
                                     : code;
            addItem(text, key);
        }
    }
    ReloadField();
}

int TzqcxDBLookupComboBox::sourceColumn(const QString &field) const
{
    if (!m_source || field.isEmpty())
        return -1;
    for (int c = 0; c < m_source->columnCount(); ++c) {
        if (m_source->headerData(c, Qt::Horizontal).toString().compare(field, Qt::CaseInsensitive) == 0)
            return c;
    }
    return -1;
}
