#include "gui/QtPrompter.h"

#include <QApplication>
#include <QDebug>
#include <QFileDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>

namespace {
QString captionOr(const QString &title)
{
    return title.isEmpty() ? QApplication::applicationDisplayName() : title;
}

bool keptOnTop(const QWidget *w)
{
    const Qt::WindowType type = w->windowType();
    return w->isVisible() && !w->isMinimized() && (w->windowFlags() & Qt::WindowStaysOnTopHint)
        && (type == Qt::Window || type == Qt::Dialog || type == Qt::Tool);
}
// A text taller than half the screen goes into a scrolling pane of that height in place of the
// box's label, so that the box fits the screen and its buttons stay in reach (a box sizes itself
// to its whole text otherwise, whatever the screen).
void fitToScreen(QMessageBox &box)
{
    auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    const QScreen *screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
    if (!label || !grid || !screen)
        return;
    const QRect available = screen->availableGeometry();
    // Narrower than the box's own width limit (half the screen, at most 500), so that the box
    // keeps the width it chooses.
    const int width = qMin(available.width() / 3, 420);
    const int maxHeight = available.height() / 2;
    const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, width, INT_MAX), Qt::TextWordWrap, box.text());
    if (needed.height() <= maxHeight)
        return;
    auto *pane = new QPlainTextEdit(&box);
    pane->setObjectName(QStringLiteral("messageText"));
    pane->setReadOnly(true);
    pane->setPlainText(box.text());
    pane->setFixedSize(width, maxHeight);
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(grid->indexOf(label), &row, &column, &rowSpan, &columnSpan);
    label->hide();
    grid->addWidget(pane, row, column, rowSpan, columnSpan);
}

// Every box of the program: the given buttons, Enter pressing the default one.
QMessageBox::StandardButton showBox(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
                                    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    const QString shown = Prompter::boxText(text);
    if (shown.size() != text.size())
        qWarning().noquote() << captionOr(title) + QStringLiteral(": ") + text;
    QMessageBox box(icon, captionOr(title), shown, buttons, parent);
    box.setDefaultButton(defaultButton);
    fitToScreen(box);
    if (box.exec() == -1)
        return QMessageBox::Cancel;
    return box.standardButton(box.clickedButton());
}

} // namespace

QWidget *QtPrompter::windowInFront() const
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    QWidget *active = QApplication::activeWindow();
    if (active && keptOnTop(active))
        return active;
    // A window that stays on top would cover a box that belongs to any other.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        if (keptOnTop(w))
            return w;
    }
    return active ? active : m_parent;
}

void QtPrompter::message(Kind kind, const QString &title, const QString &text)
{
    const QMessageBox::Icon icon = kind == Kind::Warning ? QMessageBox::Warning
                                 : kind == Kind::Error   ? QMessageBox::Critical
                                                         : QMessageBox::Information;
    showBox(windowInFront(), icon, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool QtPrompter::question(const QString &title, const QString &text, bool defaultYes)
{
    return showBox(windowInFront(), QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                   defaultYes ? QMessageBox::Yes : QMessageBox::No)
        == QMessageBox::Yes;
}

bool QtPrompter::confirm(const QString &title, const QString &text)
{
    return showBox(windowInFront(), QMessageBox::Question, title, text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok)
        == QMessageBox::Ok;
}

Prompter::Answer QtPrompter::questionWithCancel(const QString &title, const QString &text)
{
    switch (showBox(m_parent, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                    QMessageBox::Yes)) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    default:
        return Answer::Cancel;
    }
}

std::optional<QString> QtPrompter::textInput(const QString &title, const QString &label, const QString &initialText,
                                             bool masked)
{
    bool ok = false;
    const QString text = QInputDialog::getText(windowInFront(), captionOr(title), label,
                                               masked ? QLineEdit::Password : QLineEdit::Normal, initialText, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

std::optional<QString> QtPrompter::saveFileName(const QString &title, const QString &suggestedName, const QString &filter,
                                                const QString &defaultSuffix)
{
    QFileDialog dialog(windowInFront(), captionOr(title), suggestedName, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    // The arrow while the user chooses, also when the dialog comes in the middle of busy work.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    QApplication::restoreOverrideCursor();
    if (!chosen)
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> QtPrompter::openFileName(const QString &title, const QString &startFolder, const QString &filter)
{
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    const QString chosen = QFileDialog::getOpenFileName(windowInFront(), captionOr(title), startFolder, filter);
    QApplication::restoreOverrideCursor();
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}
