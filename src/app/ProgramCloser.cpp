#include "app/ProgramCloser.h"

#include "app/Main_FRM.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <cstdio>

namespace {
// The dialogs asked to go since the last request. One that refuses (a form holding unsaved
// changes says so in a box of its own) is asked once a request: the boxes it shows while refusing
// are dismissed, and it stays open with what it holds, instead of being asked again by the
// dismissal of each box, round and round.
QList<QPointer<QWidget>> &askedDialogs()
{
    static QList<QPointer<QWidget>> asked;
    return asked;
}
} // namespace

bool dismissModalDialogs()
{
    QList<QPointer<QWidget>> &asked = askedDialogs();
    asked.removeAll(nullptr);
    while (QWidget *modal = QApplication::activeModalWidget()) {
        if (asked.contains(modal))
            break; // it refused to go, or is refusing now
        // What a box had to say is not lost with it.
        if (auto *box = qobject_cast<QMessageBox *>(modal))
            std::fprintf(stderr, "%s\n", qPrintable(box->windowTitle() + QStringLiteral(": ") + box->text()));
        asked.append(modal);
        const QPointer<QWidget> guard = modal;
        // done() and not close(): a close may ask a question first, and nobody is there to answer.
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->done(QDialog::Rejected);
        else
            modal->close();
        if (guard && guard->isVisible()) {
            std::fprintf(stderr, "%s\n", qPrintable(QStringLiteral("\"%1\" stays open: it refused to close.").arg(guard->windowTitle())));
            return false;
        }
    }
    return !QApplication::activeModalWidget();
}

void ProgramCloser::setMainWindow(TMainfrm *window)
{
    m_window = window;
    if (m_window && m_requests > 0)
        closeWindow(m_requests);
}

void ProgramCloser::closeProgram()
{
    if (++m_requests == 1)
        qApp->installEventFilter(this);
    askedDialogs().clear(); // a new request asks again
    // A form that keeps unsaved changes keeps the program open with it: closing the window beneath
    // would end the program and lose them.
    if (dismissModalDialogs() && m_window)
        closeWindow(m_requests);
}

void ProgramCloser::closeWindow(int request)
{
    if (request > 1) {
        m_window->CloseWithin(0);
        return;
    }
    // After the dismissed dialogs' own event loops have returned.
    QPointer<TMainfrm> window = m_window;
    QTimer::singleShot(0, this, [window]() {
        if (window)
            window->CloseWithin(SignalCloseWaitLimitMs);
    });
}

bool ProgramCloser::eventFilter(QObject *watched, QEvent *event)
{
    // A dialog shown modally now is on its way into an event loop of its own: it is dismissed
    // from within that loop, once it has started.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        if (widget->isWindow() && widget->isModal())
            QTimer::singleShot(0, this, []() { dismissModalDialogs(); });
    }
    return QObject::eventFilter(watched, event);
}
