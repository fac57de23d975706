/*
 * Gives a text editor a trailing button drawn as three dots, whose trigger is passed on as
 * buttonClicked. The drop-down key presses that button instead of reaching the line edit, so a
 * picker opens from the keyboard.
 */
#include "gui/ZQCXDBButtonEdit.h"
#include "gui/ZQCXEditorFocus.h"

#include <QAction>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

namespace {
// The "…" of a button edit as an icon: a line edit shows its actions by their icons only.
QIcon ellipsisIcon(const QWidget &owner)
{
    return zqcxDrawnIcon(owner, [](QPainter &painter, qreal side, const QColor &ink) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        const qreal radius = side * 0.16;
        for (int i = -1; i <= 1; ++i)
            painter.drawEllipse(QPointF(side + i * side * 0.55, side * 1.25), radius, radius);
    });
}
} // namespace

TzqcxDBButtonEdit::TzqcxDBButtonEdit(QWidget *parent) : TzqcxDBTextEdit(parent)
{
    // The action sits inside the line edit at its trailing end. Its text and tooltip name it,
    // because the line edit shows only the icon.
    m_button = addAction(ellipsisIcon(*this), QLineEdit::TrailingPosition);
    m_button->setText(QStringLiteral("…"));
    m_button->setToolTip(QStringLiteral("…"));
    connect(m_button, &QAction::triggered, this, &TzqcxDBButtonEdit::buttonClicked);
}

void TzqcxDBButtonEdit::keyPressEvent(QKeyEvent *e)
{
    if (zqcxIsDropDownKey(e)) {
        if (m_button->isEnabled())
            m_button->trigger();
        // The key is consumed even when the button is disabled, so it never reaches the line edit.
        e->accept();
        return;
    }
    TzqcxDBTextEdit::keyPressEvent(e);
}
