#pragma once

#include "HttpFront.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <string>

// The server's command line, read and checked before anything is opened:
//   varnex-server --data DIR --port N [--seed FILE] [--bind ADDRESS] [--max-body BYTES]
//                 [--header-timeout SECONDS] [--body-timeout SECONDS] [--memory-budget BYTES]
//                 [--max-connections N]
//                 [--envelope-pass-phrase TEXT] [--act-as-lab] [fault switches]
struct ServerOptions
{
    bool helpAsked = false; // --help: nothing else is read
    QString dataFolder;
    int port = 0;
    QString seedFile;
    std::string bind;
    QByteArray passPhrase; // never empty
    bool refuseServiceLogin = false;
    QString failCall;  // "Service.Operation", or empty
    QString dropReply; // likewise
    int stallMs = 0;
    bool control = false;
    bool actAsLab = false;
    HttpFront::Limits limits;
};

// The options of the arguments (the program's name first). Throws VarnexError saying which option
// is missing or wrong.
ServerOptions readServerCommandLine(const QStringList &arguments);

// What --help shows.
QString serverCommandLineHelp();
