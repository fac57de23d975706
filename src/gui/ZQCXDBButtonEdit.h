#pragma once

#include "gui/ZQCXDBTextEdit.h"

class QAction;
class QKeyEvent;

// A text edit with a button at its end ("..."), for pickers.
class TzqcxDBButtonEdit : public TzqcxDBTextEdit
{
    Q_OBJECT
public:
    explicit TzqcxDBButtonEdit(QWidget *parent = nullptr);
    QAction *Button() const { return m_button; }

signals:
    void buttonClicked();

protected:
    // F4 or Alt+Down presses the button, so its picker is reached without the mouse.
    void keyPressEvent(QKeyEvent *e) override;

private:
    QAction *m_button;
};
