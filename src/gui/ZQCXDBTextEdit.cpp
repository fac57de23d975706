/*
 * Links a line edit to a field. Typed text goes through ValueFromText and WriteField, and stored
 * values come back through TextFromValue and ShowFieldValue. Through WritesWhileTyping a subclass
 * chooses whether each keystroke is written or only the finished entry on editingFinished. A text
 * that ValueFromText refuses stays in the line, is marked through SetEntryProblem, and is read
 * again when editing next finishes.
 */
#include "gui/ZQCXDBTextEdit.h"

#include "data/FieldValue.h"

bool TurnIntoCapitals(QLineEdit *line)
{
    const QString upper = line->text().toUpper();
    if (upper == line->text())
        return false;
    // setText moves the cursor to the end, so the position is put back and typing in the middle
    // carries on there.
    const int position = line->cursorPosition();
    line->setText(upper);
    line->setCursorPosition(position);
    return true;
}

TzqcxDBTextEdit::TzqcxDBTextEdit(QWidget *parent) : TzqcxFocusColouredEditor(parent, QPalette::Base)
{
    connect(this, &QLineEdit::textEdited, this, [this]() {
        // The setText inside TurnIntoCapitals clears the modified flag, which write-on-finish
        // editors rely on in PostEditValue, so the flag is set again.
        if (m_upperCase && TurnIntoCapitals(this))
            setModified(true);
        // textEdited fires only for the officer's edits, not for setText, so showing a stored
        // value never writes it back.
        if (WritesWhileTyping())
            commitText();
    });
    connect(this, &QLineEdit::editingFinished, this, &TzqcxDBTextEdit::PostEditValue);
}

void TzqcxDBTextEdit::PostEditValue()
{
    // Nothing is done for keystroke editors, or when the text is unchanged and carries no problem;
    // a refused entry is read again.
    if (!WritesWhileTyping() && (isModified() || !EntryProblem().isEmpty()))
        commitText();
}

bool TzqcxDBTextEdit::HoldsUnwrittenEntry() const
{
    // A modified text counts as unwritten only in write-on-finish editors, since a keystroke
    // editor has already written it.
    return TzqcxDBEditorBase::HoldsUnwrittenEntry() || (!WritesWhileTyping() && isModified());
}

void TzqcxDBTextEdit::ShowInputState(bool takesInput)
{
    setReadOnly(ReadOnlyWanted(takesInput));
}

void TzqcxDBTextEdit::commitText()
{
    // A read-only editor writes nothing, even when editingFinished fires as the focus leaves it.
    if (isReadOnly())
        return;
    QString problem;
    const QVariant v = ValueFromText(text(), &problem);
    if (!problem.isEmpty()) {
        // Kept as typed (and still modified), so that the officer corrects it and nothing is lost.
        SetEntryProblem(problem);
        return;
    }
    // The modified flag is cleared only when WriteField returns true, so a refused write keeps the
    // entry counted as unwritten.
    if (WriteField(v)) {
        setModified(false);
        // A finished entry is shown as it is stored (a date typed 11/12/26 reads 11/12/2026).
        if (!WritesWhileTyping())
            ReloadField();
    }
}

QVariant TzqcxDBTextEdit::ValueFromText(const QString &text, QString *problem) const
{
    problem->clear();
    // An empty line is written as a null value, not as an empty string.
    return text.isEmpty() ? QVariant() : QVariant(text);
}

QString TzqcxDBTextEdit::TextFromValue(const QVariant &value) const
{
    if (FieldValue::isNull(value))
        return QString();
    // Byte-array values are shown decoded as UTF-8 text.
    if (value.metaType().id() == QMetaType::QByteArray)
        return QString::fromUtf8(value.toByteArray());
    return value.toString();
}

void TzqcxDBTextEdit::ShowFieldValue(const QVariant &value)
{
    const QString t = TextFromValue(value);
    // Calls setText only on a difference, so the cursor and selection are not reset when the value
    // already matches the text.
    if (t != text())
        setText(t);
    setModified(false);
}
