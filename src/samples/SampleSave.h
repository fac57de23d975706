#pragma once

#include "base/VarnexError.h"

#include <QSqlDatabase>
#include <QString>

#include <functional>

class LocalTransaction;
class SqlDataSet;

// The write of an editor's save: one short transaction that locks the sample row, reads its
// status again and writes the row with the status the save gives it.

// A save found the sample sent by a synchronisation pass after it had asked what a save of an
// unsent sample asks: the save starts again, this time asking for the reason of the change.
class SampleSentMeanwhile : public VarnexError
{
public:
    SampleSentMeanwhile();
};

// The status stored for the sample with this UUID on db; empty when there is no such row.
QString storedSampleStatus(const QSqlDatabase &db, const QString &uuid);

// Runs write (the dataset's own write of the row being edited or inserted) in one transaction of
// transaction, on whose connection data works. An edited row is locked first (no pass changes its
// status until the commit) and its status read again; a sample found sent when the save began
// with it unsent (sentAtSave false) throws SampleSentMeanwhile before anything is written.
// Otherwise the row takes statusFor(the stored status; empty for a new row) and is written and
// committed. Any failure rolls the whole save back and is passed on.
void writeSampleLocked(LocalTransaction &transaction, SqlDataSet &data, bool sentAtSave,
                       const std::function<QString(const QString &stored)> &statusFor,
                       const std::function<void()> &write);
