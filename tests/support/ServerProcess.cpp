/*
 * Runs a server child process for tests. start picks a free loopback port, first kills any running
 * instance, launches the binary on a store inside the same temporary folder with its output
 * channels merged, and waits for "listening" in its output. m_output keeps the log across starts.
 * kill and stop end the process, and control posts JSON to its /control endpoint.
 */
#include "support/ServerProcess.h"

#include "remote/HttpChannel.h"

#include <QDir>
#include <QTcpServer>

#include <signal.h>

ServerProcess::ServerProcess() = default;

ServerProcess::~ServerProcess()
{
    kill();
}

// Listening on port 0 lets the system choose a free port, which is released when the probe leaves
// scope; the result is 0 when listening fails.
int ServerProcess::freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

bool ServerProcess::start(const QStringList &extraArgs)
{
    kill();
    m_port = freePort();
    const QString program = QDir(QStringLiteral(VARNEX_BIN_DIR)).filePath(QStringLiteral("varnex-server"));
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(program, QStringList{QStringLiteral("--data"), m_dir.filePath(QStringLiteral("store")),
                                         QStringLiteral("--port"), QString::number(m_port)} + extraArgs);
    if (!m_process.waitForStarted(10000)) {
        m_error = m_process.errorString();
        return false;
    }
    QByteArray output;
    // Creating the store on the first start runs isql; give it time, but never hang for ever.
    for (int i = 0; i < 600 && !output.contains("listening"); ++i) {
        if (m_process.state() != QProcess::Running)
            break;
        // Each round waits at most 100 ms, so the 600 rounds bound the wait to about a minute.
        m_process.waitForReadyRead(100);
        output += m_process.readAll();
    }
    m_output += output;
    if (!output.contains("listening")) {
        // The error text is everything captured so far plus whatever is still left in the pipe.
        m_error = QString::fromLocal8Bit(output + m_process.readAll());
        kill();
        return false;
    }
    return true;
}

QString ServerProcess::output()
{
    // What the server wrote waits in the pipe until read; it has written all there is once it
    // has been quiet for a moment.
    m_output += m_process.readAll();
    while (m_process.state() == QProcess::Running && m_process.waitForReadyRead(200))
        m_output += m_process.readAll();
    return QString::fromLocal8Bit(m_output);
}

void ServerProcess::kill()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        // Waiting for the process to finish means it has ended before start launches the next one
        // on the same store.
        m_process.waitForFinished(10000);
    }
}

int ServerProcess::stop(int signal, int timeoutMs)
{
    if (m_process.state() == QProcess::NotRunning)
        return -1;
    ::kill(pid_t(m_process.processId()), signal);
    if (!m_process.waitForFinished(timeoutMs)) {
        kill();
        return -1;
    }
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

bool ServerProcess::control(const QByteArray &json)
{
    HttpChannel channel;
    channel.setTargetUrl(baseUrl() + QStringLiteral("/control"));
    channel.setTimeoutMs(5000);
    try {
        // True only when the reply body is exactly "ok"; an exception from post, such as the
        // 5-second timeout, gives false.
        return channel.post(json) == "ok";
    } catch (...) {
        return false;
    }
}
