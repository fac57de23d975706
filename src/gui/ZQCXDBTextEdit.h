#pragma once

#include "gui/ZQCXDBEditorBase.h"
#include "gui/ZQCXEditorFocus.h"

#include <QLineEdit>
#include <QString>
#include <QVariant>

// TzqcxDBMaskEdit and TzqcxDBHyperlinkEdit are the text edit under the names the forms give
// their fields; they add nothing, so they stand here beside it.

class QLineEdit;

// What an upper-case entry takes in: the line's text in capitals, the cursor where it was. True when
// the text changed. What the entry shows and what it writes are then the same text.
bool TurnIntoCapitals(QLineEdit *line);

class TzqcxDBTextEdit : public TzqcxFocusColouredEditor<QLineEdit, TzqcxDBEditorBase>
{
    Q_OBJECT
public:
    explicit TzqcxDBTextEdit(QWidget *parent = nullptr);
    // Turns what is typed into capitals (codes).
    void SetUpperCase(bool upper) { m_upperCase = upper; }
    bool UpperCase() const { return m_upperCase; }
    // Writes what was typed and is not written yet (an editor that writes only the finished
    // entry), as leaving the editor would: a save started from a key takes it along.
    void PostEditValue();
    void CommitEntry() override { PostEditValue(); }

protected:
    void ShowFieldValue(const QVariant &value) override;
    bool HoldsUnwrittenEntry() const override;
    void ShowInputState(bool takesInput) override;
    // Whether each keystroke is written (true) or only the finished entry.
    virtual bool WritesWhileTyping() const { return true; }
    // The value for the text entered; a problem (non-empty *problem) keeps the text, marked, and
    // writes nothing.
    virtual QVariant ValueFromText(const QString &text, QString *problem) const;
    virtual QString TextFromValue(const QVariant &value) const;

private:
    void commitText();
    bool m_upperCase = false;
};

class TzqcxDBMaskEdit : public TzqcxDBTextEdit
{
    Q_OBJECT
public:
    using TzqcxDBTextEdit::TzqcxDBTextEdit;
};

class TzqcxDBHyperlinkEdit : public TzqcxDBTextEdit
{
    Q_OBJECT
public:
    using TzqcxDBTextEdit::TzqcxDBTextEdit;
};
