/*
 * Carries an editor's save through one transaction. For an edited row it re-reads the stored
 * status under a row lock and refuses the save when the sample became sent after the save began.
 * It then sets the status that statusFor gives, runs the caller's write, and commits.
 * storedSampleStatus reads the status without a lock.
 */
#include "samples/SampleSave.h"

#include "data/SqlDataSet.h"
#include "samples/SampleRecordRules.h"
#include "samples/SampleRow.h"
#include "store/LocalTransaction.h"
#include "store/SqlUtil.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

SampleSentMeanwhile::SampleSentMeanwhile()
    : VarnexError(u"The sample was sent to the laboratory while it was being saved; please save it again."_s)
{
}

QString storedSampleStatus(const QSqlDatabase &db, const QString &uuid)
{
    return SqlUtil::scalar(db, u"SELECT SAMPLE_STATUS__CODE FROM SAMPLE WHERE UNIQUE_UUID = ?"_s, {uuid}).toString();
}

void writeSampleLocked(LocalTransaction &transaction, SqlDataSet &data, bool sentAtSave,
                       const std::function<QString(const QString &stored)> &statusFor,
                       const std::function<void()> &write)
{
    transaction.StartTransaction();
    try {
        QString stored;
        // An inserted row has no stored row yet, so stored stays empty and statusFor receives "".
        if (data.state() == SqlDataSet::dsEdit) {
            // The row is locked until the commit: no pass changes its status in between.
            QSqlQuery q = SqlUtil::exec(transaction.database(),
                                        u"SELECT SAMPLE_STATUS__CODE FROM SAMPLE WHERE UNIQUE_UUID = ? WITH LOCK"_s,
                                        {data.text(u"UNIQUE_UUID"_s)});
            // When no row comes back, stored stays empty, just as for a new row.
            if (q.next())
                stored = q.value(0).toString();
        }
        if (sampleIsSent(stored) && !sentAtSave)
            throw SampleSentMeanwhile();
        // The status is set before write, so the dataset's write stores it inside the same locked
        // transaction.
        DataSetRow(data).setText(u"SAMPLE_STATUS__CODE"_s, statusFor(stored));
        write();
        transaction.Commit();
    } catch (...) {
        try {
            // A VarnexError raised by the rollback is swallowed so that the rethrow passes on the
            // original failure.
            transaction.Rollback();
        } catch (const VarnexError &) {
            // The failure that led here is the one to report.
        }
        throw;
    }
}
