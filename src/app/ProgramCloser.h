#pragma once

#include <QObject>
#include <QPointer>

class TMainfrm;

// What the program does when it is asked from outside to end (SIGTERM, SIGINT): the open modal
// dialogs are dismissed as if cancelled, then the main window closes as File > Exit does, but
// waits for the last synchronisation pass at most SignalCloseWaitLimitMs. A second request stops
// that wait at once. Before the main window exists, dismissing the dialogs (update check, update
// question, login) is all it does: start-up looks at TerminationSignals::count() between its steps
// and ends.
//
// From the first request on, a modal dialog that opens later (the error box of the last pass, a
// message of the close) is dismissed as well, as soon as it shows: nobody is there to answer it,
// and it would hold the program up until it is killed. Its text goes to the standard error.
// A form that refuses to go (a sample editor holding unsaved changes) keeps the main window and
// the program open with what it holds, until a later request finds it gone or the signal handler
// ends the process.
class ProgramCloser : public QObject
{
    Q_OBJECT
public:
    static constexpr int SignalCloseWaitLimitMs = 20000;

    explicit ProgramCloser(QObject *parent = nullptr) : QObject(parent) {}

    // The window to close from now on; when a request came before it existed, it closes at once.
    void setMainWindow(TMainfrm *window);
    int requests() const { return m_requests; }

public slots:
    // One request: SIGTERM or SIGINT arrived.
    void closeProgram();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void closeWindow(int request);

    QPointer<TMainfrm> m_window;
    int m_requests = 0;
};

// Dismisses every open modal dialog, top-most first, as if cancelled. One that refuses (a form
// holding unsaved changes) stays open, and the dialogs beneath it too; it is asked once a request.
// Whether no modal dialog is left open.
bool dismissModalDialogs();
