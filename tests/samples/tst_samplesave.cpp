// The write of an editor's save over a real store: the row locked and its status read again in
// the save's one transaction, the status the save gives it, and a save that fails or finds the
// sample sent meanwhile leaving the stored row as it was.
#include "base/VarnexError.h"
#include "data/SqlDataSet.h"
#include "samples/SampleSave.h"
#include "store/LocalTransaction.h"
#include "store/SqlUtil.h"
#include "support/MainStore.h"

#include <QTest>

// Each test gets a fresh MainStore. The dataset reads and posts through one LocalTransaction,
// while the stored row is checked over the store's own db connection. The tests expect that
// connection not to see the transaction's writes before they are committed.
class TestSampleSave : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void writtenLockedWithTheSavesStatus_data();
    void writtenLockedWithTheSavesStatus();
    void failedSaveLeavesTheRowAsItWas_data();
    void failedSaveLeavesTheRowAsItWas();

private:
    // Inserts a sample directly over the store's db, with premises 'Mill' and the given status,
    // and returns its fresh uuid. The tests compare against 'Mill' to tell whether an edit reached
    // the store.
    QString insertSample(const QString &status);
    // Opens the dataset on the sample (a new row when uuid is empty) with the premises name set.
    void startEditing(const QString &uuid);
    // Reads one column of the sample over m_store->db rather than the transaction. The column name
    // is spliced into the SQL text, so only fixed column names are passed.
    QString stored(const QString &uuid, const QString &column);

    std::unique_ptr<MainStore> m_store;
    std::unique_ptr<LocalTransaction> m_transaction;
    std::unique_ptr<SqlDataSet> m_data;
};

void TestSampleSave::init()
{
    m_store = std::make_unique<MainStore>();
    // QVERIFY stops init, and so the test, when the transaction's connection cannot be made.
    m_transaction = std::make_unique<LocalTransaction>(m_store->main);
    QVERIFY(m_transaction->isConnected());
    // The query selects by :uuid, so an empty uuid opens on no row and startEditing appends one.
    m_data = std::make_unique<SqlDataSet>(
        m_transaction->database(),
        QStringLiteral("SELECT UNIQUE_UUID, CODE, SAMPLE_STATUS__CODE, PREMISES_NAME FROM SAMPLE WHERE UNIQUE_UUID = :uuid"));
    // Posted rows go to SAMPLE keyed on UNIQUE_UUID.
    m_data->setUpdateTable(QStringLiteral("SAMPLE"), {QStringLiteral("UNIQUE_UUID")});
}

void TestSampleSave::cleanup()
{
    // Released in reverse order of creation: the dataset uses the transaction's database, and the
    // transaction is built on the store's connection.
    m_data.reset();
    m_transaction.reset();
    m_store.reset();
}

QString TestSampleSave::insertSample(const QString &status)
{
    const QString uuid = newUuid();
    m_store->db.exec(QStringLiteral("INSERT INTO SAMPLE (UNIQUE_UUID, CODE, RECORD_TYPE, SAMPLE_STATUS__CODE, PREMISES_NAME) "
                                    "VALUES (?, 'LA1070001', 'FOOD', ?, 'Mill')"),
                     {uuid, status});
    return uuid;
}

void TestSampleSave::startEditing(const QString &uuid)
{
    m_data->setParam(QStringLiteral("uuid"), uuid);
    m_data->open();
    if (uuid.isEmpty()) {
        // A new row has no stored key or code, so both are set here before the save inserts it.
        m_data->append();
        m_data->setValue(QStringLiteral("UNIQUE_UUID"), newUuid());
        m_data->setValue(QStringLiteral("CODE"), QStringLiteral("LA1070002"));
    } else {
        m_data->edit();
    }
    m_data->setValue(QStringLiteral("PREMISES_NAME"), QStringLiteral("Bakery"));
}

QString TestSampleSave::stored(const QString &uuid, const QString &column)
{
    return m_store->db.scalar(QStringLiteral("SELECT %1 FROM SAMPLE WHERE UNIQUE_UUID = ?").arg(column), {uuid}).toString();
}

void TestSampleSave::writtenLockedWithTheSavesStatus_data()
{
    QTest::addColumn<QString>("storedStatus"); // empty: a new sample
    QTest::addColumn<bool>("sentAtSave");
    QTest::newRow("entered sample") << "ENTERED" << false;
    QTest::newRow("sample known sent when the save began") << "EXPORTED" << true;
    QTest::newRow("new sample") << "" << false;
}

void TestSampleSave::writtenLockedWithTheSavesStatus()
{
    QFETCH(QString, storedStatus);
    QFETCH(bool, sentAtSave);
    // For the new-sample row nothing is inserted, and existing stays empty.
    const QString existing = storedStatus.isEmpty() ? QString() : insertSample(storedStatus);
    startEditing(existing);
    // Read from the dataset because, for a new sample, the uuid was generated in startEditing.
    const QString uuid = m_data->text(QStringLiteral("UNIQUE_UUID"));

    QStringList statusAsked;
    bool lockedBeforeWrite = false;
    QString seenElsewhereDuringWrite;
    // post() hands its write step to aroundWrite. The test routes it through writeSampleLocked,
    // with a status callback that records the stored status it is given and always answers
    // VALIDATED.
    m_data->aroundWrite = [&](SqlDataSet &data, const std::function<void()> &write) {
        writeSampleLocked(
            *m_transaction, data, sentAtSave,
            [&](const QString &stored) {
                statusAsked << stored;
                return QStringLiteral("VALIDATED");
            },
            [&]() {
                QVERIFY(m_transaction->InTransaction());
                if (!existing.isEmpty()) {
                    // A row locked by this transaction is a version this transaction made.
                    const QSqlDatabase db = m_transaction->database();
                    // Compared before write() runs, so a match can only come from the lock taken
                    // by writeSampleLocked, not from the edit itself.
                    lockedBeforeWrite =
                        SqlUtil::scalar(db, QStringLiteral("SELECT RDB$RECORD_VERSION FROM SAMPLE WHERE UNIQUE_UUID = ?"),
                                        {uuid})
                            .toLongLong()
                        == SqlUtil::scalar(db, QStringLiteral("SELECT CURRENT_TRANSACTION FROM RDB$DATABASE")).toLongLong();
                }
                write();
                // Read over the other connection after the write but before the commit.
                seenElsewhereDuringWrite = stored(uuid, QStringLiteral("PREMISES_NAME"));
            });
    };
    m_data->post();

    // The stored status is asked for exactly once, even when the sample was known sent at the
    // start. For a new sample it is asked with an empty status.
    QCOMPARE(statusAsked, QStringList{storedStatus});
    QCOMPARE(lockedBeforeWrite, !existing.isEmpty());
    // Nothing of the save is seen elsewhere before its commit; all of it after.
    QCOMPARE(seenElsewhereDuringWrite, existing.isEmpty() ? QString() : QStringLiteral("Mill"));
    QVERIFY(!m_transaction->InTransaction());
    QCOMPARE(stored(uuid, QStringLiteral("PREMISES_NAME")), QStringLiteral("Bakery"));
    // The written status is the callback's answer, whatever status was stored before.
    QCOMPARE(stored(uuid, QStringLiteral("SAMPLE_STATUS__CODE")), QStringLiteral("VALIDATED"));
}

void TestSampleSave::failedSaveLeavesTheRowAsItWas_data()
{
    QTest::addColumn<QString>("storedStatus");
    QTest::addColumn<bool>("writeFails");
    QTest::addColumn<bool>("sentMeanwhile");
    QTest::newRow("failure after the write") << "ENTERED" << true << false;
    // Each of these statuses is stored by a pass while the save believed the sample unsent
    // (sentAtSave is false), so the save must refuse.
    for (const char *status : {"EXPORTED", "COMPLETE", "CANCELLED", "DELETED"})
        QTest::addRow("%s by a pass meanwhile", status) << status << false << true;
}

void TestSampleSave::failedSaveLeavesTheRowAsItWas()
{
    QFETCH(QString, storedStatus);
    QFETCH(bool, writeFails);
    QFETCH(bool, sentMeanwhile);
    // The save began with the sample unsent; its status in the store is what a pass left.
    const QString uuid = insertSample(storedStatus);
    startEditing(uuid);

    bool written = false;
    m_data->aroundWrite = [&](SqlDataSet &data, const std::function<void()> &write) {
        writeSampleLocked(
            *m_transaction, data, false, [](const QString &) { return QStringLiteral("VALIDATED"); },
            [&]() {
                write();
                written = true;
                if (writeFails)
                    throw VarnexError(QStringLiteral("the disk is full"));
            });
    };
    // A status found sent meanwhile raises SampleSentMeanwhile; a failing write raises the
    // VarnexError thrown inside the callback.
    if (sentMeanwhile)
        QVERIFY_THROWS_EXCEPTION(SampleSentMeanwhile, m_data->post());
    else
        QVERIFY_THROWS_EXCEPTION(VarnexError, m_data->post());

    // Only the failing-write row reaches write(); the sent-meanwhile rows stop before it.
    QCOMPARE(written, writeFails);
    QVERIFY(!m_transaction->InTransaction());
    // In the failing-write row the write happened, so the unchanged 'Mill' shows the transaction
    // was rolled back rather than committed.
    QCOMPARE(stored(uuid, QStringLiteral("PREMISES_NAME")), QStringLiteral("Mill"));
    QCOMPARE(stored(uuid, QStringLiteral("SAMPLE_STATUS__CODE")), storedStatus);
    // The edit is kept for the officer to save again.
    QCOMPARE(m_data->state(), SqlDataSet::dsEdit);
    QCOMPARE(m_data->text(QStringLiteral("PREMISES_NAME")), QStringLiteral("Bakery"));
}

QTEST_GUILESS_MAIN(TestSampleSave)
#include "tst_samplesave.moc"
