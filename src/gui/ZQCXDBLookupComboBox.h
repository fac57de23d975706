#pragma once

#include "gui/ZQCXDBImageComboBox.h"

#include <QAbstractItemModel>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QVariant>

// Codes chosen from a lookup list: each item shows a description and stores its key. A stored
// code that is not in the list is shown greyed as it stands.
class TzqcxDBLookupComboBox : public TzqcxDBImageComboBox
{
    Q_OBJECT
public:
    using TzqcxDBImageComboBox::TzqcxDBImageComboBox;
    void SetLookupItems(const QList<QPair<QVariant, QString>> &keysAndDescriptions);
    // Lists the rows of an item model (a lookup list's data source): each item shows the key
    // field's value and the description field's text, and stores the key. Fields are found by
    // their column headers (letter case ignored) each time the items are built, and the items
    // follow the model: a reset (a reload of the list) or a change builds them again. An empty
    // description field shows the key alone.
    void SetListSource(QAbstractItemModel *model, const QString &keyField, const QString &descriptionField);
    QAbstractItemModel *ListSource() const { return m_source; }

private:
    void rebuildFromSource();
    int sourceColumn(const QString &field) const;
    QPointer<QAbstractItemModel> m_source;
    QString m_keyField;
    QString m_descriptionField;
    QList<QMetaObject::Connection> m_sourceConnections;
};
