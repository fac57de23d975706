#pragma once

#include <QString>

class QObject;

// Opens a file with the program the desktop associates with its type, through the desktop's
// opener ("xdg-open"). The opener runs in the background and its end is watched from the event
// loop: when it could not start or ended with a failure status (xdg-open ends with 3 when no
// program is set up for the type) the officer is told so, with the file's path, unless context is
// gone by then. The opener itself is left running when context goes, so that closing a window
// never closes the viewer it started.
void openWithAssociatedProgram(const QString &path, QObject *context);

// The opener program in use; tests put a script of their own in its place for a scope.
QString fileOpenerProgram();

class ScopedFileOpener
{
public:
    explicit ScopedFileOpener(const QString &program);
    ~ScopedFileOpener();
    ScopedFileOpener(const ScopedFileOpener &) = delete;
    ScopedFileOpener &operator=(const ScopedFileOpener &) = delete;

private:
    QString m_previous;
};
