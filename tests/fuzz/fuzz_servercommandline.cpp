// The server's command line: the input is the argument list, arguments separated by NUL bytes (the
// first one stands for the program). A command line is refused by the reader's own error, or its
// options lie in their ranges and, written out as a command line again, read back the same.
#include "FuzzCheck.h"
#include "Faults.h"
#include "ServerCommandLine.h"
#include "base/VarnexError.h"

#include <QStringList>

#include <cstdint>

namespace {

// Builds from read options a command line that should read back to the same options. The first
// entry stands for the program, as the reader takes it. Most options use the "--name=value" form,
// but the port is given as "--port" followed by a separate value. Timeouts are held in
// milliseconds and written in seconds, so 30000 ms becomes "--header-timeout=30"; this is exact
// only because the checks below demand whole seconds.
QStringList written(const ServerOptions &o)
{
    QStringList arguments{QStringLiteral("varnex-server"), QStringLiteral("--data=") + o.dataFolder, QStringLiteral("--port"),
                          QString::number(o.port), QStringLiteral("--seed=") + o.seedFile,
                          QStringLiteral("--bind=") + QString::fromStdString(o.bind),
                          QStringLiteral("--envelope-pass-phrase=") + QString::fromUtf8(o.passPhrase),
                          QStringLiteral("--fault-fail-call=") + o.failCall, QStringLiteral("--fault-drop-reply=") + o.dropReply,
                          QStringLiteral("--fault-stall-ms=") + QString::number(o.stallMs),
                          QStringLiteral("--max-body=") + QString::number(o.limits.maxBody),
                          QStringLiteral("--header-timeout=") + QString::number(o.limits.headerTimeoutMs / 1000),
                          QStringLiteral("--body-timeout=") + QString::number(o.limits.bodyTimeoutMs / 1000),
                          QStringLiteral("--max-connections=") + QString::number(o.limits.maxConnections)};
    // A budget of 0 writes no option, so the round trip relies on an absent option reading back as
    // 0.
    if (o.limits.memoryBudget > 0)
        arguments << QStringLiteral("--memory-budget=") + QString::number(o.limits.memoryBudget);
    // These flags take no value and are written only when set; an unset flag is left out.
    if (o.refuseServiceLogin)
        arguments << QStringLiteral("--fault-refuse-service-login");
    if (o.control)
        arguments << QStringLiteral("--enable-control");
    if (o.actAsLab)
        arguments << QStringLiteral("--act-as-lab");
    return arguments;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QStringList arguments;
    // Each NUL ends an argument. Input without a NUL gives one argument, the program alone, and an
    // empty input gives one empty argument.
    for (const QByteArray &argument : QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)).split('\0'))
        arguments << QString::fromUtf8(argument);
    ServerOptions o;
    try {
        o = readServerCommandLine(arguments);
    } catch (const VarnexError &e) {
        FUZZ_CHECK(!e.message().isEmpty());
        return 0;
    }
    // A help request carries no options that need checking.
    if (o.helpAsked)
        return 0;
    FUZZ_CHECK(!o.dataFolder.isEmpty() && o.port >= 1 && o.port <= 65535 && !o.passPhrase.isEmpty());
    FUZZ_CHECK(Faults::isValidTarget(o.failCall) && Faults::isValidTarget(o.dropReply) && o.stallMs >= 0);
    FUZZ_CHECK(o.limits.maxBody > 0 && o.limits.memoryBudget >= 0);
    FUZZ_CHECK(o.limits.maxConnections >= 1 && o.limits.maxConnections <= 1024);
    for (const int ms : {o.limits.headerTimeoutMs, o.limits.bodyTimeoutMs})
        FUZZ_CHECK(ms >= 1000 && ms <= 3600 * 1000 && ms % 1000 == 0);

    // Unlike the first read, this one is not caught: options that passed must read again without
    // error, and a throw here ends the run.
    const ServerOptions again = readServerCommandLine(written(o));
    FUZZ_CHECK(again.dataFolder == o.dataFolder && again.port == o.port && again.seedFile == o.seedFile && again.bind == o.bind
               && again.passPhrase == o.passPhrase && again.failCall == o.failCall && again.dropReply == o.dropReply
               && again.stallMs == o.stallMs && again.refuseServiceLogin == o.refuseServiceLogin
               && again.control == o.control && again.actAsLab == o.actAsLab && again.limits.maxBody == o.limits.maxBody
               && again.limits.headerTimeoutMs == o.limits.headerTimeoutMs
               && again.limits.bodyTimeoutMs == o.limits.bodyTimeoutMs && again.limits.memoryBudget == o.limits.memoryBudget
               && again.limits.maxConnections == o.limits.maxConnections);
    return 0;
}
