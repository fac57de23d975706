/*
 * Reads the server's command line into ServerOptions. Parser holds a QCommandLineParser together
 * with every option it declares, so parsing and the help text share one set of definitions.
 * readServerCommandLine parses first and returns at once when help is asked for. It then checks
 * the required data folder and port, and validates each optional value, turning seconds into
 * milliseconds. Any bad value throws with a message naming the option.
 */
#include "ServerCommandLine.h"

#include "Faults.h"
#include "base/VarnexError.h"
#include "remote/AesEnvelope.h"

#include <QCommandLineParser>

namespace {

// The option members are built before the constructor body runs, so addOptions sees them all
// complete.
struct Parser
{
    QCommandLineParser parser;
    const QCommandLineOption dataOpt{QStringLiteral("data"), QStringLiteral("Data folder of the store."), QStringLiteral("DIR")};
    const QCommandLineOption portOpt{QStringLiteral("port"), QStringLiteral("TCP port."), QStringLiteral("N")};
    const QCommandLineOption seedOpt{QStringLiteral("seed"), QStringLiteral("JSON rows added when the store is created."), QStringLiteral("FILE")};
    // Without --bind the server listens on loopback only.
    const QCommandLineOption bindOpt{QStringLiteral("bind"), QStringLiteral("Address to listen on (default 127.0.0.1)."), QStringLiteral("ADDRESS"), QStringLiteral("127.0.0.1")};
    const QCommandLineOption passPhraseOpt{QStringLiteral("envelope-pass-phrase"),
                                           QStringLiteral("Pass phrase of the AES envelope, taken as UTF-8 (default: the one built into the client)."),
                                           QStringLiteral("TEXT")};
    const QCommandLineOption refuseOpt{QStringLiteral("fault-refuse-service-login"), QStringLiteral("Refuse every login.")};
    const QCommandLineOption failOpt{QStringLiteral("fault-fail-call"), QStringLiteral("Fail the next call of Service.Operation."), QStringLiteral("SERVICE.OPERATION")};
    const QCommandLineOption dropOpt{QStringLiteral("fault-drop-reply"), QStringLiteral("Carry out the next call of Service.Operation, then lose its reply."), QStringLiteral("SERVICE.OPERATION")};
    const QCommandLineOption stallOpt{QStringLiteral("fault-stall-ms"), QStringLiteral("Wait before every call."), QStringLiteral("MS")};
    const QCommandLineOption maxBodyOpt{QStringLiteral("max-body"), QStringLiteral("Largest request body in bytes (default 256 MiB)."), QStringLiteral("BYTES")};
    const QCommandLineOption headerTimeoutOpt{QStringLiteral("header-timeout"),
                                              QStringLiteral("Seconds a request's line and headers may take to arrive (default 10)."),
                                              QStringLiteral("SECONDS")};
    const QCommandLineOption bodyTimeoutOpt{QStringLiteral("body-timeout"),
                                            QStringLiteral("Grace in seconds of a request's body, which must then keep arriving at 32 KiB/s, and "
                                                           "of an answer, which the client must take as fast (default 30)."),
                                            QStringLiteral("SECONDS")};
    const QCommandLineOption budgetOpt{QStringLiteral("memory-budget"),
                                       QStringLiteral("Memory in bytes that request bodies and answers held may take together "
                                                      "(default 4 times --max-body, at least 64 MiB)."),
                                       QStringLiteral("BYTES")};
    const QCommandLineOption connectionsOpt{QStringLiteral("max-connections"),
                                            QStringLiteral("Connections open at once (default 256)."), QStringLiteral("N")};
    const QCommandLineOption controlOpt{QStringLiteral("enable-control"), QStringLiteral("Accept fault switches on POST /control (tests only).")};
    const QCommandLineOption labOpt{QStringLiteral("act-as-lab"),
                                    QStringLiteral("Return results for delivered samples on POST /lab, as their laboratory would.")};

    Parser()
    {
        parser.setApplicationDescription(QStringLiteral("Stand-in central server for Varnex Desktop"));
        parser.addHelpOption();
        parser.addOptions({dataOpt, portOpt, seedOpt, bindOpt, passPhraseOpt, refuseOpt, failOpt, dropOpt, stallOpt, maxBodyOpt,
                           headerTimeoutOpt, bodyTimeoutOpt, budgetOpt, connectionsOpt, controlOpt, labOpt});
    }
};

// Marked noreturn so that each check can end its branch with it.
[[noreturn]] void refuse(const QString &why)
{
    throw VarnexError(why);
}

} // namespace

ServerOptions readServerCommandLine(const QStringList &arguments)
{
    Parser p;
    const QCommandLineParser &parser = p.parser;
    // parse rather than process: errors come back as text to throw instead of ending the program,
    // and --help is left to the check below.
    if (!p.parser.parse(arguments))
        refuse(p.parser.errorText());
    ServerOptions options;
    // Help is checked before the required options, so --help alone succeeds.
    if (parser.isSet(QStringLiteral("help"))) {
        options.helpAsked = true;
        return options;
    }

    bool portOk = false;
    // An absent or non-numeric --port leaves portOk false, so it fails the same check as 0 or
    // 70000.
    options.port = parser.value(p.portOpt).toInt(&portOk);
    options.dataFolder = parser.value(p.dataOpt);
    if (options.dataFolder.isEmpty() || !portOk || options.port <= 0 || options.port > 65535)
        refuse(QStringLiteral("--data DIR and --port N (1..65535) are required"));
    // Both fault targets go through one check. The message takes the option's first name, e.g.
    // "--fault-fail-call takes SERVICE.OPERATION".
    for (const QCommandLineOption *opt : {&p.failOpt, &p.dropOpt})
        if (!Faults::isValidTarget(parser.value(*opt)))
            refuse(QStringLiteral("--%1 takes SERVICE.OPERATION, e.g. SyncService.GetData").arg(opt->names().constFirst()));
    // A given pass phrase is taken as its UTF-8 bytes. Without the option the built-in one is
    // used.
    options.passPhrase = parser.isSet(p.passPhraseOpt) ? parser.value(p.passPhraseOpt).toUtf8() : AesEnvelope::builtInPassPhrase();
    // An empty value given explicitly is refused, like any phrase that leaves no bytes.
    if (options.passPhrase.isEmpty())
        refuse(QStringLiteral("--envelope-pass-phrase must not be empty"));

    options.seedFile = parser.value(p.seedOpt);
    options.bind = parser.value(p.bindOpt).toStdString();
    options.refuseServiceLogin = parser.isSet(p.refuseOpt);
    options.failCall = parser.value(p.failOpt);
    options.dropReply = parser.value(p.dropOpt);
    if (parser.isSet(p.stallOpt)) {
        bool ok = false;
        options.stallMs = parser.value(p.stallOpt).toInt(&ok);
        if (!ok || options.stallMs < 0)
            refuse(QStringLiteral("--fault-stall-ms needs a number of milliseconds (0 or more)"));
    }
    options.control = parser.isSet(p.controlOpt);
    options.actAsLab = parser.isSet(p.labOpt);

    // Each option is paired with the field it fills, so both byte limits share one check. E.g.
    // "--max-body 0" is refused. An unset option keeps the Limits default: 256 MiB for maxBody,
    // and 0 for memoryBudget, which means a budget derived from maxBody.
    for (const auto &[opt, bytes] : {std::pair{&p.maxBodyOpt, &options.limits.maxBody},
                                     std::pair{&p.budgetOpt, &options.limits.memoryBudget}}) {
        if (!parser.isSet(*opt))
            continue;
        bool ok = false;
        const qlonglong n = parser.value(*opt).toLongLong(&ok);
        if (!ok || n <= 0)
            refuse(QStringLiteral("--%1 needs a positive number of bytes").arg(opt->names().constFirst()));
        *bytes = n;
    }
    if (parser.isSet(p.connectionsOpt)) {
        bool ok = false;
        const int n = parser.value(p.connectionsOpt).toInt(&ok);
        // The value must lie in 1..1024; without the option, Limits keeps 256.
        if (!ok || n <= 0 || n > 1024)
            refuse(QStringLiteral("--max-connections needs a number of connections (1..1024)"));
        options.limits.maxConnections = n;
    }
    for (const auto &[opt, ms] : {std::pair{&p.headerTimeoutOpt, &options.limits.headerTimeoutMs},
                                  std::pair{&p.bodyTimeoutOpt, &options.limits.bodyTimeoutMs}}) {
        if (!parser.isSet(*opt))
            continue;
        bool ok = false;
        const int seconds = parser.value(*opt).toInt(&ok);
        // Seconds are limited to 1..3600, so times 1000 stays well within int, at most 3,600,000.
        // E.g. "--body-timeout 45" gives 45000 ms.
        if (!ok || seconds <= 0 || seconds > 3600)
            refuse(QStringLiteral("--%1 needs a number of seconds (1..3600)").arg(opt->names().constFirst()));
        *ms = seconds * 1000;
    }
    return options;
}

QString serverCommandLineHelp()
{
    // A fresh Parser declares the same options as parsing does, so the help lists exactly what is
    // accepted.
    return Parser().parser.helpText();
}
