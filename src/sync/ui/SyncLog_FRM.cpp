/*
 * A two-pane log window: the left pane shows pass and table events, the right pane shows
 * routine-by-routine detail lines. attachTo routes a controller's SyncLog and SyncLogDetail
 * signals to LogSyncEvent and LogSyncDetail. When a table starts, its line is appended and its
 * block number is kept in m_tableLine. A one-second timer then rewrites that line's leading
 * counter with the elapsed seconds. The table's finish or failure replaces the whole line with the
 * time taken, and the end of the pass appends a summary timed from PassStarted.
 */
#include "sync/ui/SyncLog_FRM.h"

#include "sync/SyncController_DM.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

TSyncLogFrm::TSyncLogFrm(QWidget *parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("Sync performance log"));
    resize(763, 421);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(m_splitter);
    auto makeMemo = [this](const QString &name) {
        auto *holder = new QWidget(m_splitter);
        auto *l = new QHBoxLayout(holder);
        l->setContentsMargins(3, 3, 3, 3);
        auto *memo = new QPlainTextEdit(holder);
        memo->setObjectName(name);
        memo->setReadOnly(true);
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // Lines are long (table names, server messages): each wraps to the pane's width, so that
        // all of it is in view.
        memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        memo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        l->addWidget(memo);
        m_splitter->addWidget(holder);
        return memo;
    };
    memLog = makeMemo(QStringLiteral("memLog"));
    memDetailLog = makeMemo(QStringLiteral("memDetailLog"));
    // The left pane gets 389 of the window's 763 pixels and the right pane the remaining 374.
    m_splitter->setSizes({389, 763 - 389});
    Timer1 = new QTimer(this);
    // The timer only runs while a table is in progress; TableStarted starts it, and table or pass
    // end stops it.
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TSyncLogFrm::Timer1Timer);
}

void TSyncLogFrm::attachTo(TSyncControllerDM *controller)
{
    connect(controller, &TSyncControllerDM::SyncLog, this, &TSyncLogFrm::LogSyncEvent);
    connect(controller, &TSyncControllerDM::SyncLogDetail, this, &TSyncLogFrm::LogSyncDetail);
}

QStringList TSyncLogFrm::logLines() const
{
    QStringList lines;
    for (QTextBlock b = memLog->document()->begin(); b.isValid(); b = b.next())
        lines << b.text();
    // An empty document still holds one empty block, so an untouched log gives an empty list
    // rather than one blank line.
    if (lines.size() == 1 && lines.first().isEmpty())
        lines.clear();
    return lines;
}

void TSyncLogFrm::appendLine(const QString &text)
{
    memLog->appendPlainText(text);
}

QString TSyncLogFrm::lineText(int block) const
{
    return memLog->document()->findBlockByNumber(block).text();
}

void TSyncLogFrm::replaceLine(int block, const QString &text)
{
    const QTextBlock b = memLog->document()->findBlockByNumber(block);
    // A block number past the document's end gives an invalid block, and nothing is written.
    if (!b.isValid())
        return;
    QTextCursor cursor(b);
    // The selection runs from the block's start to its end, so insertText replaces that one line
    // and leaves the lines below it in place.
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(text);
}

void TSyncLogFrm::LogSyncEvent(SyncEvent event, const QString &tableName, const QString &detail)
{
    switch (event) {
    case SyncEvent::PassStarted:
        memDetailLog->clear();
        m_initialTickCount.start();
        break;
    case SyncEvent::PassCompleted:
    case SyncEvent::PassCompletedWithErrors:
    case SyncEvent::PassFailed: {
        // The pass is over: nothing keeps counting (a failing table's line keeps the time it had
        // reached; it ran no further).
        Timer1->stop();
        // With no table line recorded, a late timer tick does nothing.
        m_tableLine = -1;
        // Elapsed milliseconds are truncated to whole seconds (61500 ms gives 61); with no
        // PassStarted seen, the summary shows 0.
        const int seconds = int(m_initialTickCount.isValid() ? m_initialTickCount.elapsed() / 1000 : 0);
        if (event == SyncEvent::PassCompleted)
            appendLine(QString::asprintf("Sync completed in (%5d) seconds ", seconds));
        else if (event == SyncEvent::PassCompletedWithErrors)
            appendLine(QString::asprintf("Sync completed with errors in (%5d) seconds; failed: ", seconds) + detail
                       + QStringLiteral("."));
        else
            appendLine(QString::asprintf("Sync failed in (%5d) seconds ", seconds) + QStringLiteral("at [") + tableName
                       + QStringLiteral("]; the remaining tables were skipped."));
        break;
    }
    case SyncEvent::TableStarted:
        appendLine(QStringLiteral("(000) - Syncing [") + tableName + QStringLiteral("] data."));
        // The block just appended is the last one; its number stays valid as error lines are
        // appended below it.
        m_tableLine = memLog->document()->blockCount() - 1;
        m_ticksToSyncTable.start();
        Timer1->start();
        break;
    case SyncEvent::TableFinished:
    case SyncEvent::TableFailed: {
        Timer1->stop();
        // A table that recorded failures is not said to have completed.
        const QString done = QString::asprintf("(%3.2f) ", double(m_ticksToSyncTable.isValid() ? m_ticksToSyncTable.elapsed() : 0) / 1000.0)
                             + QStringLiteral(" - Syncing [") + tableName
                             + (event == SyncEvent::TableFinished ? QStringLiteral("] data completed.") : QStringLiteral("] data failed."));
        // The table's own line takes the result; an error line written below it stays visible.
        if (m_tableLine >= 0)
            replaceLine(m_tableLine, done);
        else
            appendLine(done);
        m_tableLine = -1;
        break;
    }
    case SyncEvent::NoPassOffline:
        appendLine(TSyncControllerDM::NoPassOfflineText());
        break;
    case SyncEvent::ErrorRecorded:
        // Which table, and what went wrong: the officer reads it here and nowhere else once the
        // message box is gone.
        appendLine(QStringLiteral("         Error in [") + tableName + QStringLiteral("]: ") + detail);
        break;
    case SyncEvent::ConflictRecorded:
        appendLine(QStringLiteral("         Conflict in [") + tableName + QStringLiteral("]: ") + detail);
        break;
    }
}

void TSyncLogFrm::LogSyncDetail(const QString &tableName, const QString &routine, const QString &message)
{
    // Each detail line reads "(table) routine: message"; the pane is cleared when a pass starts.
    memDetailLog->appendPlainText(QStringLiteral("(") + tableName + QStringLiteral(") ") + routine + QStringLiteral(": ") + message);
}

void TSyncLogFrm::Timer1Timer()
{
    if (m_tableLine < 0)
        return;
    const QString line = lineText(m_tableLine);
    const qint64 seconds = m_ticksToSyncTable.isValid() ? m_ticksToSyncTable.elapsed() / 1000 : 0;
    // mid(8) drops exactly the eight characters of the line's leading counter: both the initial
    // "(000) - " and the "(%5d) " this tick writes. After 12 s the line reads "(   12) Syncing [T]
    // data.".
    replaceLine(m_tableLine, QString::asprintf("(%5d) ", int(seconds)) + line.mid(8));
}
