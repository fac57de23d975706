#include "gui/ZQCXDBImageComboBox.h"

#include "data/FieldValue.h"

#include <QKeyEvent>

// A list that is not editable is drawn as a button: its face takes the colours.
TzqcxDBImageComboBox::TzqcxDBImageComboBox(QWidget *parent) : TzqcxFocusColouredEditor(parent, QPalette::Button)
{
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (!Updating())
            WriteField(index < 0 ? QVariant() : itemData(index));
    });
}

void TzqcxDBImageComboBox::AddItem(const QString &description, const QVariant &value)
{
    addItem(description, value);
    ReloadField();
}

void TzqcxDBImageComboBox::ShowFieldValue(const QVariant &value)
{
    int index = -1;
    if (!FieldValue::isNull(value)) {
        for (int i = 0; i < count() && index < 0; ++i) {
            if (itemData(i).toString() == value.toString())
                index = i;
        }
    }
    setCurrentIndex(index);
    // A value that is not among the items stays visible instead of looking empty.
    setPlaceholderText(index < 0 && !FieldValue::isNull(value) ? value.toString() : QString());
}

void TzqcxDBImageComboBox::showPopup()
{
    zqcxShowPopupOnValue(*this, currentIndex());
}

void TzqcxDBImageComboBox::keyPressEvent(QKeyEvent *e)
{
    // Delete empties the choice.
    if (e->key() == Qt::Key_Delete) {
        if (WriteField(QVariant()))
            setCurrentIndex(-1);
        return;
    }
    QComboBox::keyPressEvent(e);
}
