#include "gui/ZQCXDBComboBox.h"

#include "data/FieldValue.h"
#include "gui/ZQCXDBTextEdit.h"

#include <QLineEdit>

TzqcxDBComboBox::TzqcxDBComboBox(QWidget *parent) : TzqcxFocusColouredEditor(parent, QPalette::Base)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // The text written is the text shown, after an upper-case entry has turned it into capitals.
    auto write = [this]() {
        if (Updating())
            return;
        if (m_upperCase)
            TurnIntoCapitals(lineEdit());
        const QString t = currentText();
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
