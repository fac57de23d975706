#pragma once

#include <QColor>
#include <QIcon>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPalette>
#include <QWidget>

#include <functional>

class QComboBox;
class QPainter;

// The glue every Tzqcx editor shares, whichever family it belongs to: it is a Qt widget and an
// editor base at once, hands the base itself and the palette role it colours, and tells the base
// when the focus comes and goes (before the widget's own handling, as a hand-written override
// would). EditorBase is TzqcxDBEditorBase or TzqcxPlainEditorBase; both offer zqcxFocusIn() and
// zqcxFocusOut().
template <class QtWidget, class EditorBase>
class TzqcxFocusColouredEditor : public QtWidget, public EditorBase
{
public:
    TzqcxFocusColouredEditor(QWidget *parent, QPalette::ColorRole role) : QtWidget(parent), EditorBase(this, role) {}

protected:
    void focusInEvent(QFocusEvent *e) override
    {
        this->zqcxFocusIn();
        QtWidget::focusInEvent(e);
    }
    void focusOutEvent(QFocusEvent *e) override
    {
        this->zqcxFocusOut();
        QtWidget::focusOutEvent(e);
    }
};

// The background of an entry an editor cannot read (a date or time it cannot make out), focused
// and not: the same red on every form, whatever colours its focus controller gives.
inline QColor zqcxUnreadableColor(bool focused)
{
    return focused ? QColor(0xE6, 0x8E, 0x8E) : QColor(0xF8, 0x8F, 0x8F);
}

// Gives an editor the problem of its entry as its hint and says it at once below the editor, where
// the officer looks, without a box to click away.
void zqcxTellEntryProblem(QWidget *editor, const QString &problem);

// For a group of buttons, which counts as focused while it or one of its children has the focus:
// calls changed(true) when the focus enters the group and changed(false) when it leaves it.
void zqcxWatchGroupFocus(QWidget *group, std::function<void(bool focused)> changed);

// The key that opens an editor's picker (a calendar, a list to choose from): F4 or Alt+Down, on
// every editor that has one, as Qt's own drop-down lists do.
inline bool zqcxIsDropDownKey(const QKeyEvent *e)
{
    return e->key() == Qt::Key_F4 || (e->key() == Qt::Key_Down && (e->modifiers() & Qt::AltModifier));
}

// Opens a drop-down list with the item of the editor's value highlighted (valueIndex), or none
// when the value is not among the items: Qt's list would highlight its first item as it takes the
// focus, and Enter would then take an item nobody chose. Down moves to the first item.
void zqcxShowPopupOnValue(QComboBox &combo, int valueIndex);

// An editor's small button picture, drawn by draw(painter, side, ink) on a square of twice the
// text height (side is half of it), in the editor's text colour (ink) so that it suits any style,
// and at twice the size for sharp high-density screens.
QIcon zqcxDrawnIcon(const QWidget &owner, const std::function<void(QPainter &painter, qreal side, const QColor &ink)> &draw);
