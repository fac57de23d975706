// sync_crash <store> <server url> <table> <page>
// sync_crash <store> <server url> --upload <local table>
//
// Runs a first synchronisation pass of the store against the server, as the program does after a
// login that created the store (download only, small pages), and ends the process without a word
// (SIGKILL) once the pass has received the given page of the table (named as the pass logs it,
// "_dyn_premises_detail"): what is left behind is what a crash in the middle of the download
// leaves. With --upload, uploads the table's local changes and ends the process the same way once
// the server has answered the first request, before its acknowledgement is stored. Exit status 0
// when the pass ended first, 2 when it could not start.
#include "remote/SyncWorkerHelper_DM.h"
#include "store/LocalDatabase.h"
#include "store/SynchronisedTables.h"
#include "sync/SyncController_DM.h"
#include "sync/SyncTable_Unt.h"
#include "sync/SyncWorker_DM.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: sync_crash <store> <server url> <table> <page>\n");
        return 64;
    }
    if (QByteArray(argv[3]) == "--upload") {
        SynchronisedTable entry = *findSynchronisedTable(QString::fromLocal8Bit(argv[4]));
        entry.fromServer = false;
        TSyncWorkerHelperDM channel(QString::fromLocal8Bit(argv[2]));
        TSyncPassContext context;
        context.channel = &channel;
        context.afterUploadReply = [](const QString &) { std::raise(SIGKILL); };
        const TSyncRunValues values{QStringLiteral("DataBase=%1\nUser_Name=%2\nPassword=%3")
                                        .arg(QString::fromLocal8Bit(argv[1]), localDatabaseUser(), localDatabasePassword()),
                                    QStringLiteral("DEMO"), QStringLiteral("DEMO01"), QString::fromLocal8Bit(argv[2])};
        TSyncTable(entry).Sync(context, values);
        std::fprintf(stderr, "the upload ended without an answer: %s\n", qPrintable(context.errors.join(QLatin1Char('\n'))));
        return 0;
    }
    const QString table = QString::fromLocal8Bit(argv[3]);
    const int killAt = QByteArray(argv[4]).toInt();
    TSyncLoginFlags login;
    login.FirstSync = true;
    TSyncControllerDM controller;
    controller.SetLoginState(&login);
    controller.SetBatchMode(true);
    controller.SetPageSize(100);
    if (!controller.Initialize(QString(), QString::fromLocal8Bit(argv[1]), localDatabaseUser(), localDatabasePassword(),
                               QString(), QStringLiteral("DEMO"), QStringLiteral("DEMO01"), QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "the store cannot be opened\n");
        return 2;
    }
    int pages = 0;
    // The pass waits while its log lines are handled here: the page has been received, the pages
    // before it applied, and their commit may be under way.
    QObject::connect(&controller, &TSyncControllerDM::SyncLogDetail,
                     [&](const QString &tableName, const QString &routine, const QString &message) {
                         if (routine == QLatin1String("SyncDownloadFromServer") && message.endsWith(QLatin1String(" records downloaded"))
                             && tableName.compare(table, Qt::CaseInsensitive) == 0 && ++pages == killAt)
                             std::raise(SIGKILL);
                     });
    QObject::connect(&controller, &TSyncControllerDM::SyncPassFinished, &app, [&app] { app.exit(0); });
    if (!controller.RunSync()) {
        std::fprintf(stderr, "the pass did not start\n");
        return 2;
    }
    return app.exec();
}
