/*
 * A click writes ValueChecked or ValueUnchecked to the bound column. Showing a value checks the
 * box only on an exact text match.
 */
#include "gui/ZQCXDBCheckBox.h"

#include "data/FieldValue.h"

TzqcxDBCheckBox::TzqcxDBCheckBox(QWidget *parent) : TzqcxFocusColouredEditor(parent, QPalette::Window)
{
    connect(this, &QCheckBox::clicked, this, [this](bool checked) { WriteField(checked ? ValueChecked : ValueUnchecked); });
}

void TzqcxDBCheckBox::ShowFieldValue(const QVariant &value)
{
    setChecked(!FieldValue::isNull(value) && value.toString() == ValueChecked);
}
