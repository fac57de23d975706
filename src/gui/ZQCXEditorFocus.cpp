/*
 * Helpers shared by the editors: a focus watcher for button groups, a way to show an entry's
 * problem, opening a combo box's list on the editor's value, and small icons drawn in the text
 * colour. zqcxWatchGroupFocus follows the application-wide focusChanged signal but reports only
 * real crossings of the group's edge.
 */
#include "gui/ZQCXEditorFocus.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QPixmap>
#include <QToolTip>

void zqcxWatchGroupFocus(QWidget *group, std::function<void(bool focused)> changed)
{
    QObject::connect(qApp, &QApplication::focusChanged, group,
                     [group, changed = std::move(changed), hadFocus = false](QWidget *, QWidget *now) mutable {
                         const bool focused = now && (now == group || group->isAncestorOf(now));
                         if (focused == hadFocus)
                             return;
                         hadFocus = focused;
                         changed(focused);
                     });
}

void zqcxTellEntryProblem(QWidget *editor, const QString &problem)
{
    editor->setToolTip(problem);
    // The tooltip stays as the hint, but it is shown at once only for a visible editor.
    if (editor->isVisible())
        QToolTip::showText(editor->mapToGlobal(QPoint(0, editor->height())), problem, editor);
}

void zqcxShowPopupOnValue(QComboBox &combo, int valueIndex)
{
    // The base QComboBox::showPopup is called by name, so a subclass's own showPopup override is
    // not entered again.
    combo.QComboBox::showPopup();
    QAbstractItemView *list = combo.view();
    if (valueIndex >= 0 && valueIndex < combo.count()) {
        list->setCurrentIndex(combo.model()->index(valueIndex, combo.modelColumn(), combo.rootModelIndex()));
    } else {
        list->clearSelection();
        list->setCurrentIndex(QModelIndex());
    }
}

QIcon zqcxDrawnIcon(const QWidget &owner, const std::function<void(QPainter &painter, qreal side, const QColor &ink)> &draw)
{
    // side is the font's line height and the pixmap is twice that. A device pixel ratio of 2 shows
    // it at side logical pixels: a font height of 16 gives a 32×32 pixmap shown as 16×16.
    const int side = owner.fontMetrics().height();
    QPixmap picture(side * 2, side * 2);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter, side, owner.palette().color(QPalette::Text));
    painter.end();
    picture.setDevicePixelRatio(2.0);
    return QIcon(picture);
}
