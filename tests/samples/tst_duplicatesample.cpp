// Duplicating a sample over a test store: the copies and their codes, the copy to open, the
// bounds of the count and a failure half way that must leave nothing behind.
#include "base/Prompter.h"
#include "base/VarnexError.h"
#include "samples/DuplicateSample_DM.h"
#include "store/SqlUtil.h"
#include "support/MainStore.h"

#include <QSqlQuery>

#include <QTest>
#include <QUuid>

// Each test runs against a fresh store that holds one source sample, and it records prompts
// instead of showing them.
class TestDuplicateSample : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void copiesTakeTheirOwnCodes();
    void eachOptionHasItsOwnEffect_data();
    void eachOptionHasItsOwnEffect();
    void openOnlyASingleCommittedCopy_data();
    void openOnlyASingleCommittedCopy();
    void refusedOrCancelledChangesNothing_data();
    void refusedOrCancelledChangesNothing();
    void failureHalfWayLeavesNoCopy();

private:
    QString insertSample(const QString &code, const QString &recordType);
    QString duplicate(const std::optional<DuplicateSampleOptions> &options, bool &edit,
                      TDuplicateSampleDm::CodeSource codes = {});
    int count(const QString &where = "1 = 1");

    std::unique_ptr<MainStore> m_store;
    RecordingPrompter m_prompter;
    // Installs m_prompter for prompts while it lives; cleanup releases it before the store.
    std::unique_ptr<ScopedPrompter> m_prompterScope;
    // UNIQUE_UUID of the source sample that every duplicate call copies.
    QString m_source;
};

void TestDuplicateSample::init()
{
    m_store = std::make_unique<MainStore>();
    // The installation code is written straight into the local settings table before any sample
    // code is generated.
    m_store->useSettings("LA1", "OF1");
    m_store->db.exec("UPDATE SYS_LOCAL_SETTINGS SET INSTALLATION_CODE = '07'");
    // The prompter is a member kept across tests, so its recorded texts are cleared for each one.
    m_prompter.clear();
    m_prompterScope = std::make_unique<ScopedPrompter>(&m_prompter);
    m_source = insertSample("LA1070100", "ANIMAL FEED");
}

void TestDuplicateSample::cleanup()
{
    m_prompterScope.reset();
    m_store.reset();
}

QString TestDuplicateSample::insertSample(const QString &code, const QString &recordType)
{
    // The UUID is upper case without braces. The sample is stored COMPLETE with premises 'Mill',
    // the value the copies are checked against.
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    m_store->db.exec("INSERT INTO SAMPLE (UNIQUE_UUID, CODE, RECORD_TYPE, SAMPLE_STATUS__CODE, PREMISES_NAME) "
                     "VALUES (?, ?, ?, 'COMPLETE', 'Mill')",
                     {uuid, code, recordType});
    return uuid;
}

QString TestDuplicateSample::duplicate(const std::optional<DuplicateSampleOptions> &options, bool &edit,
                                       TDuplicateSampleDm::CodeSource codes)
{
    // An empty CodeSource falls back to the program's own generator. failureHalfWayLeavesNoCopy
    // passes one that throws.
    if (!codes)
        codes = []() { return Maindm->GetNewSampleCode(); };
    // The options lambda stands for the user's dialog, and nullopt means cancelled.
    // DuplicateSample returns the UUID of a copy to open, or an empty string, and sets edit to
    // match.
    TDuplicateSampleDm dm(m_store->main, [options]() { return options; }, codes);
    return dm.DuplicateSample(m_source, edit);
}

int TestDuplicateSample::count(const QString &where)
{
    // where is pasted into the SQL as it stands; the default counts every sample.
    return m_store->db.scalar("SELECT COUNT(*) FROM SAMPLE WHERE " + where).toInt();
}

void TestDuplicateSample::copiesTakeTheirOwnCodes()
{
    // A copy of the other personality that an earlier run left waiting is coded as well.
    insertSample("DUPLICATE", "FOOD");
    bool edit = true;
    // Options are officer, date and time, number of copies and open: here three copies with open
    // not asked.
    const QString uuid = duplicate(DuplicateSampleOptions{false, false, 3, false}, edit);
    QVERIFY(uuid.isEmpty() && !edit);
    QCOMPARE(m_prompter.texts(), QStringList());
    // Copies start ENTERED but keep the source's premises.
    QCOMPARE(count("SAMPLE_STATUS__CODE = 'ENTERED' AND PREMISES_NAME = 'Mill'"), 3);
    QCOMPARE(count("CODE = 'DUPLICATE'"), 0);
    // The source, the leftover and the three copies make five rows with five distinct codes, so
    // the leftover lost its placeholder code too.
    QCOMPARE(m_store->db.scalar("SELECT COUNT(DISTINCT CODE) FROM SAMPLE").toInt(), 5);
}

void TestDuplicateSample::eachOptionHasItsOwnEffect_data()
{
    QTest::addColumn<bool>("officer");
    QTest::addColumn<bool>("dateTime");
    QTest::addColumn<bool>("open");
    // Every combination of the three flags, giving eight rows.
    for (const bool officer : {false, true})
        for (const bool dateTime : {false, true})
            for (const bool open : {false, true})
                QTest::addRow("officer %d, date and time %d, open %d", officer, dateTime, open) << officer << dateTime << open;
}

void TestDuplicateSample::eachOptionHasItsOwnEffect()
{
    QFETCH(bool, officer);
    QFETCH(bool, dateTime);
    QFETCH(bool, open);
    // Fills every officer and date field of the source, so each flag has something to copy or to
    // drop.
    m_store->db.exec("UPDATE SAMPLE SET SAMPLE_OFFICER__CODE = 'OFF7', SAMPLE_OFFICER_NAME = 'Ann Officer', "
                     "SAMPLE_OFFICER_EMAIL_ADDRESS = 'ann@example.org', SAMPLE_DATE = '2026-03-04', SAMPLE_TIME = '10:11:12' "
                     "WHERE UNIQUE_UUID = ?",
                     {m_source});
    bool edit = false;
    const QString uuid = duplicate(DuplicateSampleOptions{officer, dateTime, 1, open}, edit);
    QCOMPARE(edit, open);
    QCOMPARE(!uuid.isEmpty(), open);
    // The copy is the only row whose UUID differs from the source's.
    QSqlQuery copy = SqlUtil::exec(m_store->db.db(),
                                   "SELECT SAMPLE_OFFICER__CODE, SAMPLE_OFFICER_NAME, SAMPLE_OFFICER_EMAIL_ADDRESS, "
                                   "SAMPLE_DATE, SAMPLE_TIME, SAMPLE_TIMESTAMP FROM SAMPLE WHERE UNIQUE_UUID <> ?",
                                   {m_source});
    QVERIFY(copy.next());
    const QStringList officerGot{copy.value(0).toString(), copy.value(1).toString(), copy.value(2).toString()};
    const QStringList officerCopied = officer ? QStringList{"OFF7", "Ann Officer", "ann@example.org"} : QStringList{"", "", ""};
    QCOMPARE(officerGot, officerCopied);
    // An officer that is not copied is stored as NULL, not as an empty text.
    QCOMPARE(copy.value(0).isNull(), !officer);
    QCOMPARE(copy.value(3).toDate(), dateTime ? QDate(2026, 3, 4) : QDate());
    QCOMPARE(copy.value(4).toTime(), dateTime ? QTime(10, 11, 12) : QTime());
    // The timestamp follows the date and time flag as well.
    QCOMPARE(copy.value(5).toDateTime(), dateTime ? QDateTime(QDate(2026, 3, 4), QTime(10, 11, 12)) : QDateTime());
    // Exactly one copy was made.
    QVERIFY(!copy.next());
}

void TestDuplicateSample::openOnlyASingleCommittedCopy_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("open");
    QTest::addColumn<bool>("opens");
    // A copy opens only when one copy is asked for and open is set. Two copies ignore open, and
    // zero makes none.
    QTest::newRow("one, open") << 1 << true << true;
    QTest::newRow("one, not asked") << 1 << false << false;
    QTest::newRow("two, open ignored") << 2 << true << false;
    QTest::newRow("none") << 0 << true << false;
}

void TestDuplicateSample::openOnlyASingleCommittedCopy()
{
    QFETCH(int, number);
    QFETCH(bool, open);
    QFETCH(bool, opens);
    bool edit = false;
    const QString uuid = duplicate(DuplicateSampleOptions{true, true, number, open}, edit);
    QCOMPARE(edit, opens);
    QCOMPARE(!uuid.isEmpty(), opens);
    QCOMPARE(count("UNIQUE_UUID <> '" + m_source + "'"), number);
    if (opens) {
        // The opened copy already carries a real code, not the placeholder.
        QCOMPARE(count(QString("UNIQUE_UUID = '%1' AND CODE <> 'DUPLICATE'").arg(uuid)), 1);
    }
}

void TestDuplicateSample::refusedOrCancelledChangesNothing_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<bool>("message");
    // A cancelled dialog shows nothing, while 51 copies and a negative count are each refused with
    // one message.
    QTest::newRow("cancelled") << 1 << true << false;
    QTest::newRow("51 copies") << 51 << false << true;
    QTest::newRow("negative") << -1 << false << true;
}

void TestDuplicateSample::refusedOrCancelledChangesNothing()
{
    QFETCH(int, number);
    QFETCH(bool, cancelled);
    QFETCH(bool, message);
    bool edit = true;
    // Passing nullopt has the same effect as closing the dialog.
    const std::optional<DuplicateSampleOptions> options =
        cancelled ? std::nullopt : std::optional(DuplicateSampleOptions{false, false, number, false});
    QVERIFY(duplicate(options, edit).isEmpty());
    QVERIFY(!edit);
    // Only the source remains.
    QCOMPARE(count(), 1);
    QCOMPARE(m_prompter.texts().size(), message ? 1 : 0);
}

void TestDuplicateSample::failureHalfWayLeavesNoCopy()
{
    // The procedure has made the copy and named it when the code generator fails.
    bool edit = false;
    // The code source throws VarnexError after the copy row exists, so the whole copy must roll
    // back.
    const QString uuid = duplicate(DuplicateSampleOptions{false, false, 1, true}, edit,
                                   []() -> QString { throw VarnexError("GEN_SAMPLE cannot be read."); });
    QVERIFY2(uuid.isEmpty() && !edit, "a rolled-back copy is never offered");
    // The error text is shown once, after a fixed prefix.
    QCOMPARE(m_prompter.texts(), QStringList{"The sample was not duplicated: GEN_SAMPLE cannot be read."});
    QCOMPARE(count(), 1);
}

QTEST_MAIN(TestDuplicateSample)
#include "tst_duplicatesample.moc"
