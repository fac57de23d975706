// The exit status of an unattended import: the worst of what happened, in a fixed order.
#include "app/ImportActions.h"

#include <QtTest>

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
    QTest::addColumn<int>("invalid");
    QTest::addColumn<int>("dropped");
    QTest::addColumn<bool>("uploaded");
    QTest::addColumn<int>("status");
    QTest::newRow("all well") << false << 0 << 0 << true << BatchExit::Done;
    QTest::newRow("value dropped") << false << 0 << 1 << true << BatchExit::ValueDropped;
    QTest::newRow("invalid over dropped") << false << 1 << 1 << true << BatchExit::SampleInvalid;
    QTest::newRow("invalid sample") << false << 1 << 0 << true << BatchExit::SampleInvalid;
    QTest::newRow("upload failed over invalid") << false << 1 << 1 << false << BatchExit::UploadFailed;
    QTest::newRow("stopped over everything") << true << 1 << 1 << false << BatchExit::ImportStopped;
}

void TestImportActions::batchExitStatus()
{
    QFETCH(bool, stopped);
    QFETCH(int, invalid);
    QFETCH(int, dropped);
    QFETCH(bool, uploaded);
    QFETCH(int, status);
    BatchImportResult result;
    result.stopped = stopped;
    result.imported = 2;
    result.invalid = invalid;
    result.dropped = dropped;
    QCOMPARE(BatchExitStatus(result, uploaded), status);
}

QTEST_MAIN(TestImportActions)
#include "tst_importactions.moc"
