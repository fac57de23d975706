#pragma once

#include "gui/ZQCXDBEditorBase.h"
#include "gui/ZQCXEditorFocus.h"

#include <QDoubleSpinBox>
#include <QVariant>

class QKeyEvent;

// A number; the blank entry below the minimum stands for NULL.
class TzqcxDBSpinEdit : public TzqcxFocusColouredEditor<QDoubleSpinBox, TzqcxDBEditorBase>
{
    Q_OBJECT
public:
    explicit TzqcxDBSpinEdit(QWidget *parent = nullptr);
    void SetRange(double minimum, double maximum);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void ShowFieldValue(const QVariant &value) override;
    void ShowInputState(bool takesInput) override { setReadOnly(ReadOnlyWanted(takesInput)); }

private:
    double nullValue() const { return minimum(); }
};
