#pragma once

#include "data/SqlDataSet.h"

#include <QLabel>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>

// Shows a column as text; no colours of its own.
class TzqcxDBLabel : public QLabel
{
    Q_OBJECT
public:
    explicit TzqcxDBLabel(QWidget *parent = nullptr);
    void SetDataBinding(SqlDataSet *dataSet, const QString &fieldName);

private:
    void reload();
    QPointer<SqlDataSet> m_dataSet;
    QString m_field;
    QList<QMetaObject::Connection> m_connections;
};
