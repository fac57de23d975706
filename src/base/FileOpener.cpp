/*
 * Keeps the name of the opener program in one function-local static, which fileOpenerProgram reads
 * and ScopedFileOpener replaces for a scope. openWithAssociatedProgram starts that program on a
 * path in a QProcess with no parent and watches its end through two signal handlers. A failed
 * start, a crash or a non-zero exit warns through the current prompter while context still exists,
 * and the handler that sees the end frees the process.
 */
#include "base/FileOpener.h"

#include "base/ProductNames.h"
#include "base/Prompter.h"

#include <QDir>
#include <QPointer>
#include <QProcess>

namespace {
QString &openerProgram()
{
    static QString program = QStringLiteral("xdg-open");
    return program;
}
} // namespace

QString fileOpenerProgram()
{
    return openerProgram();
}

// The program in use is saved before it is replaced, so nested scopes put their programs back in
// reverse order.
ScopedFileOpener::ScopedFileOpener(const QString &program) : m_previous(openerProgram())
{
    openerProgram() = program;
}

ScopedFileOpener::~ScopedFileOpener()
{
    openerProgram() = m_previous;
}

void openWithAssociatedProgram(const QString &path, QObject *context)
{
    // No parent: the process object outlives the window that asked, and frees itself at the end.
    auto *process = new QProcess;
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setInputChannelMode(QProcess::ForwardedInputChannel);
    // A QPointer becomes null when context is destroyed, so the warning is skipped once the window
    // is gone while the opener runs on.
    const QPointer<QObject> guard(context);
    // Each end is reported once: a start failure gives errorOccurred and no finished.
    const auto failed = [guard, path]() {
        if (guard)
            Prompter::current().warning(Varnex::ProgramName, QStringLiteral("No program is set up to open \"%1\".")
                                                                 .arg(QDir::toNativeSeparators(path)));
    };
    QObject::connect(process, &QProcess::finished, process, [process, failed](int exitCode, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || exitCode != 0)
            failed();
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, failed](QProcess::ProcessError error) {
        // Crashes and other errors are followed by finished, which reports and frees them;
        // handling them here as well would warn and delete twice.
        if (error != QProcess::FailedToStart)
            return;
        failed();
        process->deleteLater();
    });
    process->start(fileOpenerProgram(), {path});
}
