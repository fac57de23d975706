// The synchronisation log window: what it keeps in view, and long lines shown whole.
#include "sync/SyncEvent.h"
#include "sync/ui/SyncLog_FRM.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QtTest>

class TestSyncLog : public QObject
{
    Q_OBJECT

private slots:
    // A table that went through reads as completed; one that recorded a failure keeps an error
    // line naming it and the cause, reads as failed, and so does the pass. The window stops
    // counting when the pass ends.
    void logWindowTellsFailedTables_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QStringList>("expected"); // after the table's own line
        QTest::addColumn<QString>("tableLineEnd");
        QTest::newRow("completed") << false << QStringList{QStringLiteral("Sync completed in (    0) seconds ")}
                                   << QStringLiteral(")  - Syncing [_dyn_sample] data completed.");
        QTest::newRow("failed") << true
                                << QStringList{QStringLiteral("         Error in [_dyn_sample]: the server refused it"),
                                               QStringLiteral("Sync completed with errors in (    0) seconds; failed: sample.")}
                                << QStringLiteral(")  - Syncing [_dyn_sample] data failed.");
    }
    void logWindowTellsFailedTables()
    {
        QFETCH(bool, fails);
        QFETCH(QStringList, expected);
        QFETCH(QString, tableLineEnd);
        TSyncLogFrm log;
        log.LogSyncEvent(SyncEvent::PassStarted, QString());
        log.LogSyncEvent(SyncEvent::TableStarted, QStringLiteral("_dyn_sample"));
        QCOMPARE(log.logLines().last(), QStringLiteral("(000) - Syncing [_dyn_sample] data."));
        QVERIFY(log.Timer1->isActive());
        if (fails)
            log.LogSyncEvent(SyncEvent::ErrorRecorded, QStringLiteral("_dyn_sample"), QStringLiteral("the server refused it"));
        log.LogSyncEvent(fails ? SyncEvent::TableFailed : SyncEvent::TableFinished, QStringLiteral("_dyn_sample"));
        log.LogSyncDetail(QString(), QStringLiteral("DataModuleCreate"), QStringLiteral("Entered Routine"));
        if (fails)
            log.LogSyncEvent(SyncEvent::PassCompletedWithErrors, QString(), QStringLiteral("sample"));
        else
            log.LogSyncEvent(SyncEvent::PassCompleted, QString());
        QStringList lines = log.logLines();
        const QString tableLine = lines.takeFirst();
        QVERIFY2(tableLine.startsWith(QLatin1String("(")) && tableLine.endsWith(tableLineEnd), qPrintable(tableLine));
        QCOMPARE(lines, expected);
        QVERIFY(!log.Timer1->isActive());
        QCOMPARE(log.memDetailLog->toPlainText(), QStringLiteral("() DataModuleCreate: Entered Routine"));
    }

    // A table whose failure ends the pass gets no completed line; its line stops counting and the
    // pass's last line says where it stopped, not that it completed.
    void failedPassStopsCounting()
    {
        TSyncLogFrm log;
        log.LogSyncEvent(SyncEvent::PassStarted, QString());
        log.LogSyncEvent(SyncEvent::TableStarted, QStringLiteral("_dyn_sample"));
        log.LogSyncEvent(SyncEvent::ErrorRecorded, QStringLiteral("_dyn_sample"), QStringLiteral("disk full"));
        log.LogSyncEvent(SyncEvent::PassFailed, QStringLiteral("sample"));
        QVERIFY(!log.Timer1->isActive());
        const QStringList lines = log.logLines();
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0), QStringLiteral("(000) - Syncing [_dyn_sample] data."));
        QCOMPARE(lines.at(2), QStringLiteral("Sync failed in (    0) seconds at [sample]; the remaining tables were skipped."));
    }

    // A line longer than its pane is shown whole, wrapped, with nothing hidden to the right.
    void logWindowShowsLongLinesWhole()
    {
        TSyncLogFrm log;
        log.show();
        QVERIFY(QTest::qWaitForWindowExposed(&log));
        const QString table = QStringLiteral("_dyn_premises_detail_animal_feed");
        const QString message = QStringLiteral("The server is not available: Could not connect to the server at "
                                               "http://127.0.0.1:8080/varnex/bin/with/a/long/path/that/has/no/blanks/in/it");
        log.LogSyncEvent(SyncEvent::TableStarted, table);
        log.LogSyncEvent(SyncEvent::ErrorRecorded, table, message);
        log.LogSyncEvent(SyncEvent::TableFailed, table);
        log.LogSyncDetail(table, QStringLiteral("SetCurrentException"), message);
        QCoreApplication::processEvents();
        for (QPlainTextEdit *pane : {log.memLog, log.memDetailLog}) {
            QCOMPARE(pane->horizontalScrollBar()->maximum(), 0);
            const QTextBlock last = pane->document()->lastBlock();
            QVERIFY2(last.layout()->lineCount() > 1, qPrintable(last.text()));
            QVERIFY(last.layout()->boundingRect().width() <= pane->viewport()->width());
        }
        QVERIFY(log.memDetailLog->toPlainText().endsWith(message));
    }
};

QTEST_MAIN(TestSyncLog)
#include "tst_synclog.moc"
