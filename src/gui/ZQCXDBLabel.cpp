/*
 * A read-only label that follows one column: it shows the dataset's text for the current row, or
 * nothing when the dataset is closed or lacks the column.
 */
#include "gui/ZQCXDBLabel.h"

#include "gui/ZQCXDataSetWatch.h"

TzqcxDBLabel::TzqcxDBLabel(QWidget *parent) : QLabel(parent) {}

void TzqcxDBLabel::SetDataBinding(SqlDataSet *dataSet, const QString &fieldName)
{
    m_dataSet = dataSet;
    m_field = fieldName;
    zqcx::watchDataSet(m_connections, dataSet, this, [this]() { reload(); }, [this](const QString &) { reload(); });
    reload();
}

void TzqcxDBLabel::reload()
{
    if (m_dataSet && m_dataSet->isActive() && m_dataSet->hasField(m_field))
        setText(m_dataSet->text(m_field));
    else
        clear();
}
