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
    // The list opens on the suggestion that is the text as it stands, or on none.
    void showPopup() override;

protected:
    void ShowFieldValue(const QVariant &value) override;
    void ShowInputState(bool takesInput) override;
};
