#pragma once

#include <QMetaType>

// What a synchronisation pass reports to the main window and to the log window. The numbers are
// the event codes the log has always used (nothing stores them); the main window still receives
// the table events as those integers.
enum class SyncEvent : int {
    PassStarted = 0,
    PassCompleted = 1,
    PassFailed = 2, // a failing table ended the pass (tableName: the local table)
    ErrorRecorded = 3, // a worker recorded a failure (detail: what it recorded)
    TableFailed = 4, // a table ended with failures recorded
    TableStarted = 5,
    TableFinished = 6, // a table ended without a failure
    NoPassOffline = 7, // a pass was asked for while the server was last seen offline
    PassCompletedWithErrors = 8, // every table ran, some with failures (detail: those local tables)
    ConflictRecorded = 9, // an upload met another store's or the laboratory's change (detail: in words)
};
Q_DECLARE_METATYPE(SyncEvent)
