// The lists of earlier export batches over a real store: the batches of one personality newest
// first with their sample counts, the samples of one batch each listed once, and the refusal of a
// batch without samples.
#include "base/VarnexError.h"
#include "data/GridModel.h"
#include "exchange/ExportBatches.h"

#include "ExportFixture.h"

#include <QTest>

// Each slot builds its own ExportStore, adds export batches and samples through SQL on its store,
// and reads the lists back through ExportBatches into a GridModel.
class TestExportBatches : public QObject
{
    Q_OBJECT

private slots:
    void batchesOfThePersonalityNewestFirst();
    void samplesOfOneBatchOnceEach();
    void batchWithoutSamplesRefused();

private:
    // Laboratory and delivery method are fixed here, so batches differ only in id, date, time and
    // personality, the values these tests filter and order by.
    static void addBatch(ExportStore &s, qint64 id, const QString &personality, const QDate &date, const QTime &time);
    static void putInBatch(ExportStore &s, const QString &uuid, qint64 batch);
    static QList<qint64> batchIds(const GridModel &batches);
    static QStringList column(const GridModel &list, const QString &name);
};

void TestExportBatches::addBatch(ExportStore &s, qint64 id, const QString &personality, const QDate &date,
                                 const QTime &time)
{
    s.store.exec(QStringLiteral("INSERT INTO EXPORT_BATCH (UNIQUE_ID, DATE_EXPORTED, TIME_EXPORTED, PERSONALITY, "
                                "LABORATORY__CODE, LABORATORY_NAME, DELIVERY_METHOD) "
                                "VALUES (?, ?, ?, ?, 'LAB1', 'County Laboratory', 'Remote transfer')"),
                 {id, date, time, personality});
}

// Links a sample to a batch by its UUID through the sample's batch foreign key; a UUID that
// matches no sample changes nothing.
void TestExportBatches::putInBatch(ExportStore &s, const QString &uuid, qint64 batch)
{
    s.store.exec(QStringLiteral("UPDATE SAMPLE SET EXPORT_BATCH__UNIQUE_ID = ? WHERE UNIQUE_UUID = ?"), {batch, uuid});
}

QList<qint64> TestExportBatches::batchIds(const GridModel &batches)
{
    // Rows are read in model order, so comparing this list checks the order as well as the
    // members.
    QList<qint64> ids;
    for (int r = 0; r < batches.rowCount(); ++r)
        ids << batches.keyOf(r).toLongLong();
    return ids;
}

QStringList TestExportBatches::column(const GridModel &list, const QString &name)
{
    // Values are compared as text, so counts come back as strings such as "1".
    QStringList values;
    for (int r = 0; r < list.rowCount(); ++r)
        values << list.value(r, name).toString();
    return values;
}

// The expected order is 12 (7 May 09:00), then 13 (6 May 16:00), then 11 (6 May 15:00). Batch 11
// has no sample but is still listed, with a count of "0".
void TestExportBatches::batchesOfThePersonalityNewestFirst()
{
    ExportStore s;
    // The date orders before the time: the later day's morning batch is the newer one.
    addBatch(s, 11, QStringLiteral("FOOD"), QDate(2024, 5, 6), QTime(15, 0));
    addBatch(s, 12, QStringLiteral("FOOD"), QDate(2024, 5, 7), QTime(9, 0));
    addBatch(s, 13, QStringLiteral("FOOD"), QDate(2024, 5, 6), QTime(16, 0));
    addBatch(s, 14, QStringLiteral("ANIMAL FEED"), QDate(2024, 6, 1), QTime(12, 0));
    // Two samples go to 13 and one to 12, giving the counts 2 and 1 checked below.
    putInBatch(s, s.addSample({}), 13);
    putInBatch(s, s.addSample({}), 13);
    putInBatch(s, s.addSample({}), 12);

    GridModel batches;
    ExportBatches::openBatchList(batches, s.store.db(), QStringLiteral("FOOD"));
    QCOMPARE(batchIds(batches), (QList<qint64>{12, 13, 11}));
    QCOMPARE(column(batches, QStringLiteral("NUMBER_OF_SAMPLES")), (QStringList{"1", "2", "0"}));

    // Reopening the same model for another personality replaces its rows, so the FOOD batches are
    // gone and only 14 remains.
    ExportBatches::openBatchList(batches, s.store.db(), QStringLiteral("ANIMAL FEED"));
    QCOMPARE(batchIds(batches), QList<qint64>{14});
}

// Two officers share one code. A sample carrying that code must still appear in its batch only
// once, and its officer is taken from the live officer.
void TestExportBatches::samplesOfOneBatchOnceEach()
{
    ExportStore s;
    addBatch(s, 12, QStringLiteral("FOOD"), QDate(2024, 5, 7), QTime(9, 0));
    addBatch(s, 13, QStringLiteral("FOOD"), QDate(2024, 5, 8), QTime(9, 0));
    // An officer code held by a deleted officer and by a live one that took it over.
    s.addOfficer(5, QStringLiteral("XX"), QStringLiteral("Gone Officer"), QString(), QString(), QStringLiteral("T"));
    s.addOfficer(6, QStringLiteral("XX"), QStringLiteral("Live Officer"), QStringLiteral("777"), QString());
    ExportStore::Sample shared;
    shared.officerCode = QStringLiteral("XX");
    const QString first = s.addSample({});
    const QString second = s.addSample(shared);
    const QString elsewhere = s.addSample({});
    // The second sample goes into the batch before the first, yet the list shows first then
    // second, so the order does not follow these calls.
    putInBatch(s, second, 12);
    putInBatch(s, first, 12);
    putInBatch(s, elsewhere, 13);
    // Only the first sample gets a status and an office code. The second keeps the fixture
    // defaults, which show as "Validated" and an empty office.
    s.store.exec(QStringLiteral("UPDATE SAMPLE SET SAMPLE_STATUS__CODE = 'COMPLETE', LOCAL_AUTH_OFFICE__CODE = 'ABC01' "
                                "WHERE UNIQUE_UUID = ?"),
                 {first});

    GridModel samples;
    // prepareSampleList binds the model to the database once; each showBatch then reloads it for
    // the batch given.
    ExportBatches::prepareSampleList(samples, s.store.db());
    ExportBatches::showBatch(samples, 12);
    QCOMPARE(column(samples, QStringLiteral("UNIQUE_UUID")), (QStringList{first, second}));
    // The first sample has no officer code of its own, so it shows the fixture's default officer.
    // The shared one shows the live officer with that officer's number in brackets.
    QCOMPARE(column(samples, QStringLiteral("SAMPLE_OFFICER_NAME")),
             (QStringList{"Jo Bloggs (0123 456)", "Live Officer (777)"}));
    QCOMPARE(column(samples, QStringLiteral("STATUS_DESC")), (QStringList{"Complete", "Validated"}));
    QCOMPARE(column(samples, QStringLiteral("OFFICE_CODE")), (QStringList{"N1", ""}));
    QCOMPARE(samples.value(0, QStringLiteral("COLOUR")).toLongLong(), 0x008000);

    ExportBatches::showBatch(samples, 13);
    QCOMPARE(column(samples, QStringLiteral("UNIQUE_UUID")), QStringList{elsewhere});
    // Batch id 0 matches no batch and leaves the model empty.
    ExportBatches::showBatch(samples, 0);
    QCOMPARE(samples.rowCount(), 0);
}

void TestExportBatches::batchWithoutSamplesRefused()
{
    ExportStore s;
    addBatch(s, 12, QStringLiteral("FOOD"), QDate(2024, 5, 7), QTime(9, 0));
    GridModel samples;
    ExportBatches::prepareSampleList(samples, s.store.db());
    ExportBatches::showBatch(samples, 12);
    // An empty batch is refused, and so is id 0, with VarnexError.
    QVERIFY_THROWS_EXCEPTION(VarnexError, ExportBatches::requireSamples(samples, 12));
    QVERIFY_THROWS_EXCEPTION(VarnexError, ExportBatches::requireSamples(samples, 0));

    // The samples are read afresh: one put in the batch since it was shown counts.
    putInBatch(s, s.addSample({}), 12);
    // No exception: requireSamples rereads the batch and, as a side effect, refreshes the model to
    // the one sample now in it.
    ExportBatches::requireSamples(samples, 12);
    QCOMPARE(samples.rowCount(), 1);
}

QTEST_GUILESS_MAIN(TestExportBatches)
#include "tst_exportbatches.moc"
