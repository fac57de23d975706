#include "gui/ZQCXDBComboBox.h"

#include "data/FieldValue.h"

#include <QLineEdit>

TzqcxDBComboBox::TzqcxDBComboBox(QWidget *parent) : TzqcxFocusColouredEditor(parent, QPalette::Base)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    auto write = [this](const QString &t) {
        if (!Updating())
            WriteField(t.isEmpty() ? QVariant() : QVariant(t));
    };
    connect(lineEdit(), &QLineEdit::textEdited, this, write);
    connect(this, &QComboBox::textActivated, this, write);
}

void TzqcxDBComboBox::showPopup()
{
    zqcxShowPopupOnValue(*this, findText(currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void TzqcxDBComboBox::ShowFieldValue(const QVariant &value)
{
    const QString t = FieldValue::isNull(value) ? QString() : value.toString();
    if (t != currentText())
        setEditText(t);
}

void TzqcxDBComboBox::ShowInputState(bool takesInput)
{
    // The list is held back, its text is read-only.
    TzqcxDBEditorBase::ShowInputState(takesInput);
    lineEdit()->setReadOnly(ReadOnlyWanted(takesInput));
}
