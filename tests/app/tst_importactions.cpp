// The exit status of an unattended import: the worst of what happened, in a fixed order.
#include "app/ImportActions.h"

#include <QtTest>

// BatchExitStatus takes the upload outcome separately from the result, so every row sets both, and
// each row pits two outcomes against each other to fix which one wins.
class TestImportActions : public QObject
{
    Q_OBJECT
private slots:
    void batchExitStatus_data();
    void batchExitStatus();
};

void TestImportActions::batchExitStatus_data()
{
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<bool>("nothingToImport");
    QTest::addColumn<int>("invalid");
    QTest::addColumn<int>("dropped");
    QTest::addColumn<bool>("uploaded");
    QTest::addColumn<int>("status");
    // Read together, the rows give the order: a stop beats everything, a failed upload beats an
    // invalid sample, which beats a dropped value. Nothing to import gives ImportStopped, unless
    // the upload then failed. Example: invalid 1, dropped 1, uploaded false gives UploadFailed.
    QTest::newRow("all well") << false << false << 0 << 0 << true << BatchExit::Done;
    QTest::newRow("value dropped") << false << false << 0 << 1 << true << BatchExit::ValueDropped;
    QTest::newRow("invalid over dropped") << false << false << 1 << 1 << true << BatchExit::SampleInvalid;
    QTest::newRow("invalid sample") << false << false << 1 << 0 << true << BatchExit::SampleInvalid;
    QTest::newRow("upload failed over invalid") << false << false << 1 << 1 << false << BatchExit::UploadFailed;
    QTest::newRow("stopped over everything") << true << false << 1 << 1 << false << BatchExit::ImportStopped;
    QTest::newRow("nothing to import") << false << true << 0 << 0 << true << BatchExit::ImportStopped;
    // The upload of what the store held was all the run did.
    QTest::newRow("nothing to import, upload failed") << false << true << 0 << 0 << false << BatchExit::UploadFailed;
}

void TestImportActions::batchExitStatus()
{
    QFETCH(bool, stopped);
    QFETCH(bool, nothingToImport);
    QFETCH(int, invalid);
    QFETCH(int, dropped);
    QFETCH(bool, uploaded);
    QFETCH(int, status);
    BatchImportResult result;
    result.stopped = stopped;
    result.nothingToImport = nothingToImport;
    // Two rows count as imported unless there was nothing to import, so a result never claims
    // imported rows while nothingToImport is set.
    result.imported = nothingToImport ? 0 : 2;
    result.invalid = invalid;
    result.dropped = dropped;
    QCOMPARE(BatchExitStatus(result, uploaded), status);
}

QTEST_MAIN(TestImportActions)
#include "tst_importactions.moc"
