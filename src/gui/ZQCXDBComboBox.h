#pragma once

#include "gui/ZQCXDBEditorBase.h"
#include "gui/ZQCXEditorFocus.h"

#include <QComboBox>
#include <QVariant>

// Free text with a drop-down of suggestions.
class TzqcxDBComboBox : public TzqcxFocusColouredEditor<QComboBox, TzqcxDBEditorBase>
{
    Q_OBJECT
public:
    explicit TzqcxDBComboBox(QWidget *parent = nullptr);
    // An upper-case entry: what is typed or chosen goes in, and is written, in capitals. A value
    // the field already holds is shown as it is stored, whatever its letters.
    void SetUpperCase(bool upper) { m_upperCase = upper; }
    bool UpperCase() const { return m_upperCase; }
    // The list opens on the suggestion that is the text as it stands, or on none.
    void showPopup() override;

protected:
    void ShowFieldValue(const QVariant &value) override;
    void ShowInputState(bool takesInput) override;

private:
    bool m_upperCase = false;
};
