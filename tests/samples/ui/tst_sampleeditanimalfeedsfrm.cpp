// The animal-feed sample editor offscreen over a test store: a new sample, the statuses that open
// read-only and what an amendment does to them, the deleted sample, the office every save needs,
// the dependent fields and the rules as the form runs them.
#include "samples/ui/editor/SampleEditAnimalFeeds_FRM.h"

#include "../SampleFixtures.h"
#include "EditorTestSupport.h"
#include "base/Clock.h"
#include "base/ProductNames.h"
#include "base/Prompter.h"
#include "data/MemDataStream.h"
#include "reference/LookupData_DM.h"
#include "reference/ui/AFPremisesDetailMaintV5_FRM.h"
#include "reference/ui/CategoryTree_FRM.h"
#include "samples/ui/editor/AFAnalysisBuilderV2_FRM.h"
#include "samples/SampleProfiles.h"
#include "samples/SampleRecordRules.h"
#include "samples/SampleVerify.h"
#include "support/MainStore.h"

#include <QApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

using namespace EditorTestSupport;

// Test class for the animal-feed sample editor. Qt runs init before each private slot and cleanup
// after it, so every test works on a new store with its own lookup lists, prompter record and
// clock, and no test sees samples another one inserted.
class TestSampleEditAnimalFeedsFrm : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test slot. It builds the store, sets authority LA1, office OF1 and user
    // 77, writes the company settings, offices and officers, then installs the lookup module,
    // prompter and clock as the globals the form reads while it opens and saves.
    void init();
    // Runs after every test slot, even one that failed. It undoes what init installed so the next
    // slot starts from nothing.
    void cleanup();
    // A new sample gets the feed chemical defaults, and a save is refused while the office is
    // empty, even with F8.
    void newSampleIsChemicalAndNeedsAnOffice();
    void completeSampleValidated();
    // Qt pairs each _data slot with the slot of the same name. The test slot runs once for each
    // row added here, and QFETCH reads that row's columns.
    void deletedSampleIsEditable_data();
    void deletedSampleIsEditable();
    void deliveredSampleAmendedKeepsItsStatus_data();
    void deliveredSampleAmendedKeepsItsStatus();
    void deliveredSampleTakesNoInput_data();
    void deliveredSampleTakesNoInput();
    // The rules mark each failing control and put "N/A" into fields they fill, while the stored
    // row keeps its status.
    void failedValidationMarksAndFills();
    void surveillanceNeedsNoExplanationOfTheEditorsFlag();
    // Durability, reason and sample type switch other controls on and off as their values change.
    void dependentFields();
    void uuidOfAFoodSampleOpensNothing();
    void wholeSampleByKeysAlone();
    void tabLeavesTheMemos();

private:
    // Writes the feed lookup lists into LOOKUP_TABLE_LIST and reloads the lookup module from them.
    // Call it before open in any test whose codes must resolve to descriptions or appear in the
    // combo boxes.
    void fillLists();
    // Inserts one SAMPLE row from the given columns and returns the new uuid. CODE and RECORD_TYPE
    // get defaults when the caller leaves them out.
    QString insertSample(const QVariantMap &values);
    // Reads one column of the stored row, so a check sees what the save wrote and not what the
    // form still holds in its buffer.
    QVariant stored(const QString &uuid, const QString &column);
    // Opens the editor under m_owner, either on a new sample (create true) or on the stored sample
    // named by uuid, and shows it.
    TSampleEditAnimalFeedsFrm *open(bool create, const QString &uuid = {});
    // Returns the columns of a feed sample that passes every rule. Tests change single keys with
    // SampleFixtures::merged instead of building a row from scratch.
    static QVariantMap completeFeedSample();

    // The per-test database. Its db handle runs the setup SQL and reads results back; its main
    // connection is also the one the lookup module reads.
    std::unique_ptr<MainStore> m_store;
    // Owned here. The global LookupDataDm points at it from init to cleanup.
    std::unique_ptr<TLookupDataDm> m_lookups;
    // Parent of every form a test opens, so resetting it in cleanup destroys them all, including
    // forms that were hidden by a save.
    std::unique_ptr<QWidget> m_owner;
    // Records every message, question and text input the form raises. A test queues the answers
    // before the action that will ask for them.
    RecordingPrompter m_prompter;
    // While this object exists, the form's prompts go to m_prompter instead of real dialogs.
    std::unique_ptr<ScopedPrompter> m_prompterScope;
    // Fixed at 10:00 on SampleFixtures::today(). Dates the form works out from "now", such as the
    // default sample date and the durability range, are then the same on every run.
    FixedClock m_clock{QDateTime(SampleFixtures::today(), QTime(10, 0))};
    // While this object exists, m_clock is the clock the code under test reads.
    std::unique_ptr<ScopedClock> m_clockScope;
};

void TestSampleEditAnimalFeedsFrm::init()
{
    // A new store for each test, so row counts such as "SELECT COUNT(*) FROM SAMPLE" start at
    // zero.
    m_store = std::make_unique<MainStore>();
    // A failed QVERIFY in init skips the test slot that would have followed.
    QVERIFY(m_store->main.isOpen());
    // LA1 and OF1 are the codes that completeFeedSample and the office rows below use, so a stored
    // sample belongs to the logged-in authority and office.
    TMaindm &maindm = m_store->useSettings("LA1", "OF1");
    maindm.UserID = 77;
    TestDatabase &db = m_store->db;
    // Installation code 07. The default CODE given by insertSample, LA1070900, starts with LA1
    // followed by these same digits.
    db.exec("UPDATE SYS_LOCAL_SETTINGS SET INSTALLATION_CODE = '07'");
    // The company analysis type is 'M' and the food chemical laboratory is LAB1. The feed chemical
    // laboratory is FLAB, and newSampleIsChemicalAndNeedsAnOffice checks that a new feed sample
    // takes C and FLAB anyway. The durability offsets 1 and 10 allow years from today's year plus
    // 1 to today's year plus 10; the complete sample uses today's year plus 1.
    db.exec("UPDATE SYS_COMPANY SET ANALYSIS_TYPE = 'M', LABORATORY__CODE_CHEM = 'LAB1', LABORATORY__CODE_MICRO = 'LAB2', "
            "ANIMAL_FEED_LAB__CODE_CHEM = 'FLAB', ANIMAL_FEED_LAB__CODE_MICRO = 'LAB2', LOCAL_AUTHORITY_NAME = 'Lakeshire', "
            "DURABILITY_YEAR_LOWER_OFFSET = 1, DURABILITY_YEAR_UPPER_OFFSET = 10");
    // OF1 belongs to LA1. Its DESCRIPTION is what a save copies into
    // LOCAL_AUTH_OFFICE_DESCRIPTION.
    db.exec("INSERT INTO LOCAL_AUTH_OFFICE (UNIQUE_UUID, CODE, OFFICE_CODE, LOCAL_AUTHORITY__CODE, DESCRIPTION) "
            "VALUES (?, 'OF1', '1', 'LA1', 'North Office')",
            {newUuid()});
    // Another authority's office is not offered.
    db.exec("INSERT INTO LOCAL_AUTH_OFFICE (UNIQUE_UUID, CODE, OFFICE_CODE, LOCAL_AUTHORITY__CODE, DESCRIPTION) "
            "VALUES (?, 'OFX', '9', 'LA9', 'Elsewhere')",
            {newUuid()});
    // JS has FLAG_FEED 'T', so it is offered in cmbOfficer. FO has only FLAG_FOOD set, and the
    // test checks that it is absent.
    db.exec("INSERT INTO SAMPLE_OFFICER (UNIQUE_UUID, CODE, NAME, FLAG_FOOD, FLAG_FEED) VALUES (?, 'JS', 'Jane Smith', 'F', 'T')",
            {newUuid()});
    db.exec("INSERT INTO SAMPLE_OFFICER (UNIQUE_UUID, CODE, NAME, FLAG_FOOD, FLAG_FEED) VALUES (?, 'FO', 'Food Only', 'T', 'F')",
            {newUuid()});
    // The connection handle is copied into the lambda, so the lookup module can reach the database
    // without holding a pointer to this test object.
    const QSqlDatabase main = m_store->main;
    m_lookups = std::make_unique<TLookupDataDm>([main] { return main; }, [] { return QString(); });
    // The form looks up its lists through this global. cleanup sets it back to null before the
    // module it points at is destroyed.
    LookupDataDm = m_lookups.get();
    m_owner = std::make_unique<QWidget>();
    // The prompter is a member that lives across tests, so whatever the previous slot recorded or
    // left queued is cleared first.
    m_prompter.clear();
    m_prompterScope = std::make_unique<ScopedPrompter>(&m_prompter);
    m_clockScope = std::make_unique<ScopedClock>(&m_clock);
}

void TestSampleEditAnimalFeedsFrm::cleanup()
{
    // Forms are destroyed first, while the lookup module, prompter and clock they may still use on
    // closing are installed.
    m_owner.reset();
    // Cleared before the reset below, so the global never points at a destroyed module.
    LookupDataDm = nullptr;
    m_lookups.reset();
    m_clockScope.reset();
    m_prompterScope.reset();
    // The store goes last, after everything that used its connection.
    m_store.reset();
}

void TestSampleEditAnimalFeedsFrm::fillLists()
{
    // IDs count from 1 within this call, and each list uses the same number as its ID and
    // UPDATE_ID: FeedPremisesType gets 1 and mdUKCountry gets 12. wholeSampleByKeysAlone gives its
    // two trees IDs 100 and 101 so they cannot collide with these.
    int id = 0;
    const auto add = [&](const QString &name, const DataTable &table) {
        ++id;
        // Each table is serialised by MemDataStream into BINARY_CONTENT, which is the form
        // RefreshDatasetsFromDatabase reads back below.
        m_store->db.exec("INSERT INTO LOOKUP_TABLE_LIST (ID, UPDATE_ID, IS_SYNCING, DATASET_NAME, BINARY_CONTENT) "
                         "VALUES (?, ?, 'T', ?, ?)",
                         {id, id, name, MemDataStream::write(table)});
    };
    // FM is the premises type used by completeFeedSample.
    add("FeedPremisesType", codeList({{"FM", "Feed mill"}}));
    // The species list carries an extra AnimalTypeCode column. 09.01 "Not specified" is the
    // species failedValidationMarksAndFills expects the rules to mark as invalid.
    add("mdAnimalSpecies", codeListWith("AnimalTypeCode", {{"01.02", "Cattle"}, {"09.01", "Not specified"}}));
    add("mdFeedSampleTypeEnforcement", codeList({{"F", "Formal"}, {"I", "Informal"}}));
    add("mdFeedSampleTypeSurveillance", codeList({{"SV", "Survey"}}));
    add("mdFeedRiskCategory", codeList({{"H", "High"}}));
    add("mdFeedSurveyBody", codeList({{"SB", "Agency"}}));
    // P is the packaging code of the complete sample.
    add("mdFeedPackagingType", codeList({{"P", "Packed"}, {"N", "None"}}));
    add("mdFeedPackagingUnit", codeList({{"KG", "kilograms"}}));
    // These codes decide which durability parts are enabled: O enables all three, E enables month
    // and year, N enables none, as checked in dependentFields.
    add("mdFeedDurability", codeList({{"O", "Other"}, {"E", "Best before end"}, {"N", "None"}}));
    add("mdFeedCondition", codeList({{"G", "Good"}, {"O", "Other"}}));
    // FLAB must be in this list for a new sample to default to it and for LABORATORY__CODE to pass
    // the rules. Each entry carries a MailboxCode column.
    add("mdLaboratory", codeListWith("MailboxCode", {{"FLAB", "Feed Analyst"}, {"LAB2", "Micro Lab"}}));
    // The only country, and the COUNTRY of the complete sample.
    add("mdUKCountry", names({"UNITED KINGDOM"}));
    // Reloads every list from LOOKUP_TABLE_LIST. A non-empty result fails the test with the
    // problems joined one per line.
    const QStringList problems = m_lookups->RefreshDatasetsFromDatabase();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join("\n")));
}

QVariantMap TestSampleEditAnimalFeedsFrm::completeFeedSample()
{
    // Every code here is in a list written by fillLists, and the office and officer come from
    // init, so a validated save of this row succeeds without a prompt. SAMPLE_STATUS__CODE ENTERED
    // means the form opens it as editable.
    return {
        {"ANALYSIS_TYPE", "C"}, {"LOCAL_AUTHORITY__CODE", "LA1"}, {"LOCAL_AUTH_OFFICE__CODE", "OF1"},
        {"SAMPLE_OFFICER__CODE", "JS"}, {"SAMPLE_DATE", SampleFixtures::today()}, {"SAMPLE_TIME", QTime(9, 0)},
        {"PREMISES_NAME", "Mill"}, {"PREMISES_TYPE__CODE", "FM"}, {"REASON__CODE", "E"}, {"SAMPLE_TYPE__CODE", "F"},
        {"FOOD_DESCRIPTION", "PELLETS"}, {"ANIMAL_SPECIES__CODE", "01.02"}, {"CATEGORY__CODE", "50"},
        {"SUB_CATEGORY__CODE", "50.01"}, {"COUNTRY", "UNITED KINGDOM"}, {"PACKAGING__CODE", "P"},
        {"DURABILITY__CODE", "O"}, {"DURABILITY_DAY", 2}, {"DURABILITY_MONTH", 3},
        {"DURABILITY_YEAR", SampleFixtures::today().year() + 1}, {"FLAG_COP_CONDITION", "T"},
        {"LABORATORY__CODE", "FLAB"}, {"ROUTINE_ANALYSIS", "T"}, {"ANALYSIS_TEXT", RoutineAnalysisText},
        {"SAMPLE_STATUS__CODE", "ENTERED"},
    };
}

QString TestSampleEditAnimalFeedsFrm::insertSample(const QVariantMap &values)
{
    // The row is copied, so the caller's map is left unchanged and can be reused.
    QVariantMap row = values;
    // A new uuid on every call, but CODE always defaults to LA1070900. A second sample in the same
    // test has to pass its own CODE, as completeSampleValidated does with LA1070901.
    row.insert("UNIQUE_UUID", newUuid());
    if (!row.contains("CODE"))
        row.insert("CODE", "LA1070900");
    // Defaults to the feed record type. uuidOfAFoodSampleOpensNothing passes the food type
    // instead.
    if (!row.contains("RECORD_TYPE"))
        row.insert("RECORD_TYPE", Varnex::PersonalityAnimalFeed);
    // Columns missing from the map are left to the table's own defaults.
    m_store->db.insert("SAMPLE", row);
    return row.value("UNIQUE_UUID").toString();
}

QVariant TestSampleEditAnimalFeedsFrm::stored(const QString &uuid, const QString &column)
{
    // The column name is spliced into the SQL text and only the uuid is bound. Callers pass fixed
    // column names.
    return m_store->db.scalar(QString("SELECT %1 FROM SAMPLE WHERE UNIQUE_UUID = ?").arg(column), {uuid});
}

TSampleEditAnimalFeedsFrm *TestSampleEditAnimalFeedsFrm::open(bool create, const QString &uuid)
{
    auto defaults = std::make_unique<TSampleEditAnimalFeedsFrmDefaults>();
    // With true the form starts on a new, unsaved sample in edit state. With false it loads the
    // stored sample whose uuid is given.
    defaults->CreateSample = create;
    defaults->Uuid = uuid;
    // Created under m_owner, so cleanup destroys it even when a test never closes it.
    TSampleEditAnimalFeedsFrm *form = TBasefrm::Create<TSampleEditAnimalFeedsFrm>(m_owner.get());
    // The defaults move into the form, which loads the sample at this point. For a uuid that is
    // not a feed sample this call throws, as uuidOfAFoodSampleOpensNothing shows.
    form->InitialiseDefaults(std::move(defaults));
    // Shown, so that isVisible() afterwards tells whether a save or a cancel closed the editor.
    form->show();
    return form;
}

void TestSampleEditAnimalFeedsFrm::newSampleIsChemicalAndNeedsAnOffice()
{
    // The lists are filled before opening, so the FLAB default and the office and officer combos
    // have entries.
    fillLists();
    TSampleEditAnimalFeedsFrm *form = open(true);
    // A new sample is already in edit state when the form opens.
    QVERIFY(form->Editing());
    QVERIFY(form->windowTitle().startsWith("New Sample."));
    // Chemical with the feed chemical laboratory, whatever the food setting says.
    QCOMPARE(form->qryData_->text("ANALYSIS_TYPE"), QString("C"));
    QCOMPARE(form->qryData_->text("LABORATORY__CODE"), QString("FLAB"));
    QCOMPARE(form->qryData_->text("RECORD_TYPE"), QString("ANIMAL FEED"));
    // One office only: OFX belongs to LA9 and is filtered out.
    QCOMPARE(form->cmbOffice->count(), 1);
    // findData returns -1 because the food-only officer FO is not offered.
    QCOMPARE(form->cmbOfficer->findData("FO"), -1);

    // F8 skips the rules but never the office.
    form->qryData_->setValue("LOCAL_AUTH_OFFICE__CODE", QVariant());
    form->actSaveWithoutValidation->trigger();
    // Exactly one prompt, the office message. None of the other rules ran or reported.
    QCOMPARE(m_prompter.texts(), QStringList{TSampleEditAnimalFeedsFrm::OfficeRequiredMessage()});
    // The refused save leaves the form open and still editing.
    QVERIFY(form->Editing() && form->isVisible());
    // The form turns to the admin page, where the office is.
    QCOMPARE(form->PageControl->currentWidget(), form->tabAdmin);
    // Nothing was written to the store.
    QCOMPARE(m_store->db.scalar("SELECT COUNT(*) FROM SAMPLE").toInt(), 0);

    // Cleared, so the next check sees only prompts from the second save.
    m_prompter.clear();
    choose(form->cmbOffice, "OF1");
    choose(form->cmbOfficer, "JS");
    // The first reason button. Its stored description below is "Enforcement/Investigation".
    form->rgReason->Button(0)->click();
    choose(form->cmbSampleType, "F");
    // Six lines, the empty ones blank.
    form->qryData_->setValue("PREMISES_NAME", "Mill");
    // There is no address line, only a name and a postcode. The label takes the name as its first
    // line and the postcode as its sixth, each line ending in CRLF.
    form->qryData_->setValue("BUSINESS_POSTCODE", "LS1 1AA");
    form->actUseMainAddress->trigger();
    QCOMPARE(form->qryData_->text("LABEL_BUSINESS_ADDRESS"), QString("Mill\r\n\r\n\r\n\r\n\r\nLS1 1AA\r\n"));
    // With the office set again, F8 saves without running the rules.
    form->actSaveWithoutValidation->trigger();
    QCOMPARE(m_prompter.texts(), QStringList());
    // A successful save closes the editor.
    QVERIFY(!form->isVisible());
    // The store holds only this one sample, so the unfiltered scalar returns its uuid.
    const QString uuid = m_store->db.scalar("SELECT UNIQUE_UUID FROM SAMPLE").toString();
    // A save without validation stores ENTERED, not VALIDATED.
    QCOMPARE(stored(uuid, "SAMPLE_STATUS__CODE").toString(), QString("ENTERED"));
    QCOMPARE(stored(uuid, "REASON_DESCRIPTION").toString(), QString("Enforcement/Investigation"));
    // The description of type F comes from mdFeedSampleTypeEnforcement.
    QCOMPARE(stored(uuid, "SAMPLE_TYPE_DESCRIPTION").toString(), QString("Formal"));
    QCOMPARE(stored(uuid, "FLAG_COP_CONDITION").toString(), QString("T"));
    QCOMPARE(stored(uuid, "LOCAL_AUTH_OFFICE_DESCRIPTION").toString(), QString("North Office"));
    // The authority description is the company's LOCAL_AUTHORITY_NAME set in init.
    QCOMPARE(stored(uuid, "LOCAL_AUTHORITY_DESCRIPTION").toString(), QString("Lakeshire"));
}

void TestSampleEditAnimalFeedsFrm::completeSampleValidated()
{
    fillLists();
    // No sample date: the rule reports it and no week question is asked.
    const QString undated = insertSample(SampleFixtures::merged(completeFeedSample(), {{"SAMPLE_DATE", QVariant()}}));
    TSampleEditAnimalFeedsFrm *form = open(false, undated);
    // A stored sample opens in view mode, so Edit comes before the post.
    form->actEdit->trigger();
    form->actPost->trigger();
    // Only the "not all valid" message appears. Without a date there is no week question to ask.
    QCOMPARE(m_prompter.texts(), QStringList{NotAllValidMessage});
    // The date control is the one marked invalid.
    QVERIFY(form->FocusController->IsControlInvalid(form->dtSampleDate));
    // Cancel ends the edit without saving. The undated row stays in the store beside the next
    // sample.
    form->actCancel->trigger();

    m_prompter.clear();
    // A second sample in the same store needs its own CODE, because insertSample would give both
    // LA1070900.
    const QString uuid = insertSample(SampleFixtures::merged(completeFeedSample(), {{"CODE", "LA1070901"}}));
    form = open(false, uuid);
    form->actEdit->trigger();
    // F7 runs the rules, and with every rule passing it saves without a prompt.
    form->actPost->trigger();
    QCOMPARE(m_prompter.texts(), QStringList());
    QVERIFY(!form->isVisible());
    // A save that passes the rules stores VALIDATED.
    QCOMPARE(stored(uuid, "SAMPLE_STATUS__CODE").toString(), QString("VALIDATED"));
    // completeFeedSample has no BRAND_NAME, yet "N/A" is stored: the save filled it in.
    QCOMPARE(stored(uuid, "BRAND_NAME").toString(), QString("N/A"));
    // The description was looked up from species code 01.02 in mdAnimalSpecies.
    QCOMPARE(stored(uuid, "ANIMAL_SPECIES_DESCRIPTION").toString(), QString("Cattle"));
}

void TestSampleEditAnimalFeedsFrm::surveillanceNeedsNoExplanationOfTheEditorsFlag()
{
    fillLists();
    // Under surveillance the sample type cannot be chosen, so the editor sets "not compliant"; the
    // officer may explain it but is not made to.
    const QString uuid = insertSample(SampleFixtures::merged(
        completeFeedSample(), {{"REASON__CODE", "S"}, {"SAMPLE_TYPE__CODE", QVariant()}, {"NOT_COP", QVariant()}}));
    TSampleEditAnimalFeedsFrm *form = open(false, uuid);
    form->actEdit->trigger();
    // Entering edit sets the flag to 'F' on its own.
    QCOMPARE(form->qryData_->text("FLAG_COP_CONDITION"), QString("F"));
    // The explanation field can be used, but the sample type cannot be chosen under this reason.
    QVERIFY(form->edtNotCOP->isEnabled() && !form->cmbSampleType->isEnabled());
    form->actPost->trigger();
    // No prompt at all: the empty NOT_COP does not fail the rules.
    QCOMPARE(m_prompter.texts(), QStringList());
    QVERIFY(!form->isVisible());
    // The sample still reaches VALIDATED.
    QCOMPARE(stored(uuid, "SAMPLE_STATUS__CODE").toString(), QString("VALIDATED"));
}

void TestSampleEditAnimalFeedsFrm::deletedSampleIsEditable_data()
{
    // validate true means the post with rules (F7); false means the save without them (F8).
    QTest::addColumn<bool>("validate");
    // The status the row must hold after the save.
    QTest::addColumn<QString>("status");
    QTest::newRow("F8 brings it back") << false << "ENTERED";
    QTest::newRow("F7 keeps it deleted") << true << "DELETED";
}

void TestSampleEditAnimalFeedsFrm::deletedSampleIsEditable()
{
    QFETCH(bool, validate);
    QFETCH(QString, status);
    fillLists();
    const QString uuid = insertSample(SampleFixtures::merged(completeFeedSample(), {{"SAMPLE_STATUS__CODE", "DELETED"}}));
    TSampleEditAnimalFeedsFrm *form = open(false, uuid);
    // DELETED is not one of the read-only statuses, so Edit is offered.
    QVERIFY(!form->ReadOnlyStatus() && form->actEdit->isEnabled());
    form->actEdit->trigger();
    // F8 is offered for a deleted sample once it is being edited.
    QVERIFY(form->actSaveWithoutValidation->isEnabled());
    // Queued before the save, which asks for a change reason. In both rows the answer ends up in
    // USER_CHANGE_REASON.
    m_prompter.queueText(QString("restored by mistake"));
    (validate ? form->actPost : form->actSaveWithoutValidation)->trigger();
    // If the form stayed open, the failure message lists every prompt it raised.
    QVERIFY2(!form->isVisible(), qPrintable(m_prompter.texts().join("; ")));
    // With F8 the sample comes back as ENTERED; with F7 it stays DELETED.
    QCOMPARE(stored(uuid, "SAMPLE_STATUS__CODE").toString(), status);
    QCOMPARE(stored(uuid, "USER_CHANGE_REASON").toString(), QString("restored by mistake"));
}

void TestSampleEditAnimalFeedsFrm::deliveredSampleAmendedKeepsItsStatus_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("validate");
    // Six rows, each status once with F8 and once with F7. addRow formats their names, for example
    // "COMPLETE, F8".
    for (const char *status : {"COMPLETE", "EXPORTED", "CANCELLED"}) {
        QTest::addRow("%s, F8", status) << QString(status) << false;
        QTest::addRow("%s, F7", status) << QString(status) << true;
    }
}

void TestSampleEditAnimalFeedsFrm::deliveredSampleAmendedKeepsItsStatus()
{
    QFETCH(QString, status);
    QFETCH(bool, validate);
    fillLists();
    const QString uuid = insertSample(SampleFixtures::merged(completeFeedSample(), {{"SAMPLE_STATUS__CODE", status}}));
    TSampleEditAnimalFeedsFrm *form = open(false, uuid);
    // These three statuses open the sample read-only.
    QVERIFY(form->ReadOnlyStatus());
    // None of the edit or save actions is enabled while the sample is read-only.
    QVERIFY(!form->actEdit->isEnabled() && !form->actPost->isEnabled() && !form->actSaveWithoutValidation->isEnabled()
            && !form->actCancel->isEnabled());
    // autoEdit is off, so typing does not start an edit.
    QVERIFY(!form->qryData_->autoEdit());

    // "Use main address" amends it; the save asks why and keeps the status.
    QVERIFY(form->actUseMainAddress->isEnabled());
    form->actUseMainAddress->trigger();
    // Triggering it puts the form into edit and turns on both save actions.
    QVERIFY(form->Editing() && form->actPost->isEnabled() && form->actSaveWithoutValidation->isEnabled());
    // Queued for the change reason the save asks for.
    m_prompter.queueText(QString("label address corrected"));
    (validate ? form->actPost : form->actSaveWithoutValidation)->trigger();
    QVERIFY2(!form->isVisible(), qPrintable(m_prompter.texts().join("; ")));
    // The amendment keeps the status whatever the save path.
    QCOMPARE(stored(uuid, "SAMPLE_STATUS__CODE").toString(), status);
    QCOMPARE(stored(uuid, "USER_CHANGE_REASON").toString(), QString("label address corrected"));
    // completeFeedSample has the name "Mill" and no address lines or postcode. The label is the
    // name followed by five empty lines, six lines in all, each ending in CRLF.
    QCOMPARE(stored(uuid, "LABEL_BUSINESS_ADDRESS").toString(), QString("Mill\r\n\r\n\r\n\r\n\r\n\r\n"));
}

void TestSampleEditAnimalFeedsFrm::deliveredSampleTakesNoInput_data()
{
    QTest::addColumn<QString>("status");
    // One row per status, named after it.
    for (const char *status : {"COMPLETE", "EXPORTED", "CANCELLED"})
        QTest::newRow(status) << QString(status);
}

// Keys and clicks in a sample that opens read-only change nothing and raise nothing.
void TestSampleEditAnimalFeedsFrm::deliveredSampleTakesNoInput()
{
    QFETCH(QString, status);
    fillLists();
    const QString uuid = insertSample(SampleFixtures::merged(completeFeedSample(), {{"SAMPLE_STATUS__CODE", status}}));
    TSampleEditAnimalFeedsFrm *form = open(false, uuid);
    // The form has to be the active window for the key events sent below to reach it.
    QApplication::setActiveWindow(form);
    QVERIFY(QTest::qWaitForWindowActive(form));
    // A snapshot of every value in the row before any input is tried.
    const QVariantList before = rowValues(*form->qryData_);

    tryEveryEditor(form->PageControl);
    // Any prompt raised fails the test, with the prompts' texts as the message.
    QVERIFY2(m_prompter.calls().isEmpty(), qPrintable(m_prompter.texts().join("\n")));
    QVERIFY(!form->Editing());
    // Every value in the row is unchanged.
    QCOMPARE(rowValues(*form->qryData_), before);
    // The date control still shows the stored date, today, in the current locale's "dd MMM yyyy"
    // form.
    QCOMPARE(form->dtSampleDate->text(), QLocale().toString(SampleFixtures::today(), "dd MMM yyyy"));
}

void TestSampleEditAnimalFeedsFrm::failedValidationMarksAndFills()
{
    fillLists();
    // An enforcement sample of an informal type: not compliant, so an explanation is needed.
    const QString uuid = insertSample(SampleFixtures::merged(
        completeFeedSample(), {{"REASON__CODE", "E"}, {"SAMPLE_TYPE__CODE", "I"}, {"COUNTRY", QVariant()},
                               {"ANIMAL_SPECIES__CODE", "09.01"}}));
    TSampleEditAnimalFeedsFrm *form = open(false, uuid);
    form->actEdit->trigger();
    QCOMPARE(form->qryData_->text("FLAG_COP_CONDITION"), QString("F"));
    // Unlike under surveillance, the sample type stays enabled here.
    QVERIFY(form->edtNotCOP->isEnabled() && form->cmbSampleType->isEnabled());
    form->actPost->trigger();
    // The post shows the "not all valid" message and stays in edit.
    QCOMPARE(m_prompter.texts(), QStringList{NotAllValidMessage});
    QVERIFY(form->Editing());
    // The casts give the initializer list a single element type. The failure message names the
    // control that was not marked.
    for (QWidget *control : {static_cast<QWidget *>(form->edtNotCOP), static_cast<QWidget *>(form->cmbCountry),
                             static_cast<QWidget *>(form->cmbAnimalSpecies)})
        QVERIFY2(form->FocusController->IsControlInvalid(control), qPrintable(control->objectName()));
    // The empty country is "N/A" now; the record keeps it.
    QCOMPARE(form->qryData_->text("COUNTRY"), QString("N/A"));
    // Nothing was written: the stored status is still ENTERED.
    QCOMPARE(stored(uuid, "SAMPLE_STATUS__CODE").toString(), QString("ENTERED"));
    // Cancel discards the "N/A" the rules put into the buffer.
    form->actCancel->trigger();
}

void TestSampleEditAnimalFeedsFrm::dependentFields()
{
    fillLists();
    TSampleEditAnimalFeedsFrm *form = open(true);
    // Durability "O" keeps every part; "E" the month and year; "N" none.
    const QList<QPair<QString, QList<bool>>> durability = {
        {"O", {true, true, true}}, {"E", {false, true, true}}, {"N", {false, false, false}}};
    for (const auto &[code, parts] : durability) {
        // The codes are run in this order, so each step also shows the controls switching back
        // from the previous code.
        choose(form->cmbDurability, code);
        QCOMPARE((QList<bool>{form->edtDurabilityDay->isEnabled(), form->edtDurabilityMonth->isEnabled(),
                              form->edtDurabilityYear->isEnabled()}),
                 parts);
    }
    // The one sample-type list follows the reason, and a new reason clears the type.
    form->rgReason->Button(0)->click();
    choose(form->cmbSampleType, "I");
    QCOMPARE(form->qryData_->text("FLAG_COP_CONDITION"), QString("F"));
    // Only the enforcement group is enabled under this reason.
    QVERIFY(form->grpEnforcement->isEnabled() && !form->grpSurveillance->isEnabled());
    // The second reason, surveillance.
    form->rgReason->Button(1)->click();
    // Changing the reason clears the sample type chosen under the old one.
    QVERIFY(form->qryData_->isNull("SAMPLE_TYPE__CODE"));
    QVERIFY(!form->grpEnforcement->isEnabled() && form->grpSurveillance->isEnabled());
    // The same combo now holds the surveillance list, whose only code is SV.
    QVERIFY(form->cmbSampleType->findData("SV") >= 0);
    // The statutory flag is the editor's to set.
    QVERIFY(!form->cmbCOPCondition->isEnabled());
    form->actCancel->trigger();
    // Cancel on a new sample closes the editor.
    QVERIFY(!form->isVisible());
}

void TestSampleEditAnimalFeedsFrm::uuidOfAFoodSampleOpensNothing()
{
    // A row of the food record type, with insertSample's default uuid and CODE.
    const QString uuid = insertSample({{"RECORD_TYPE", Varnex::PersonalityFood}});
    // Created directly rather than through open, because InitialiseDefaults is expected to throw
    // before the form could be shown.
    TSampleEditAnimalFeedsFrm *form = TBasefrm::Create<TSampleEditAnimalFeedsFrm>(m_owner.get());
    auto defaults = std::make_unique<TSampleEditAnimalFeedsFrmDefaults>();
    defaults->Uuid = uuid;
    try {
        form->InitialiseDefaults(std::move(defaults));
        // Reached only if no exception was thrown.
        QFAIL("a food sample opened in the feed editor");
    } catch (const VarnexError &e) {
        // The message is the one the form builds for this uuid.
        QCOMPARE(e.message(), TSampleEditAnimalFeedsFrm::NoSuchSampleMessage(uuid));
    }
}

// Generates main, which creates the application and runs every private slot with init and cleanup
// around it. The helpers and slots defined further down are part of the same class.
QTEST_MAIN(TestSampleEditAnimalFeedsFrm)
namespace {
// A tree list as the lookup module keeps it: the feed categories, or the feed analyses with their
// two columns more.
DataTable feedTree(bool analyses, const QList<QVariantList> &rows)
{
    // Seven columns shared by both trees. Top-level rows use a PARENT_ID of -1, and children point
    // at their parent's UNIQUE_ID, as the rows given below do.
    QList<FieldDef> fields = {{"PARENT_CODE", FieldType::String, 30}, {"ITEM_CODE", FieldType::String, 30},
                              {"DESCRIPTION", FieldType::String, 100}, {"SOURCE", FieldType::String, 30},
                              {"UNIQUE_ID", FieldType::Int32, 0}, {"PARENT_ID", FieldType::Int32, 0},
                              {"STATUS", FieldType::String, 30}};
    // The analysis tree has two more columns: the tick and a longer description.
    if (analyses)
        fields += QList<FieldDef>{{"Selected", FieldType::Boolean, 0}, {"Expanded_Description", FieldType::String, 400}};
    DataTable t(fields);
    // The row is taken by value, so the extra cells are added without changing the caller's list.
    for (QVariantList row : rows) {
        if (analyses)
            row << false << QVariant();
        t.appendRow(row);
    }
    return t;
}
} // namespace

// A whole feed sample from the keyboard alone, each control reached with Tab or its key: the
// premises list (F4) opens on no row, where Enter takes nothing, and Down, Enter takes the first;
// the reason with Space; the category from the tree's search; routine analysis answered NO by
// typing, and the analysis ticked in the builder found by its search; F8 saves. The stored columns
// tell what was taken.
void TestSampleEditAnimalFeedsFrm::wholeSampleByKeysAlone()
{
    // The category tree form is pointed at the build's binary folder for its pictures.
    TCategoryTreeFrm::PictureFolder = QStringLiteral(VARNEX_BIN_DIR);
    // IDs are passed explicitly. 100 and 101 stay clear of the 1 to 12 that fillLists gives its
    // own lists.
    const auto addList = [&](int id, const QString &name, const DataTable &table) {
        m_store->db.exec("INSERT INTO LOOKUP_TABLE_LIST (ID, UPDATE_ID, IS_SYNCING, DATASET_NAME, BINARY_CONTENT) "
                         "VALUES (?, ?, 'T', ?, ?)",
                         {id, id, name, MemDataStream::write(table)});
    };
    // One category, 50, with one sub-category, 50.01 "Cattle compound". These are the codes
    // checked at the end.
    addList(100, "mdFeedCategoryTree",
            feedTree(false, {{QString(), "50", "Compound feeds", "CATEGORY", 1, -1, "LIVE"},
                             {"50", "50.01", "Cattle compound", "SUB_CATEGORY", 2, 1, "LIVE"}}));
    // Category M with Lead (M1) and Arsenic (M2). The search "arsen" below matches only M2.
    addList(101, "mdFeedAnalysisType",
            feedTree(true, {{QString(), "M", "Minerals", "CATEGORY", 1, -1, "LIVE"},
                            {"M", "M1", "Lead", "SUB_CATEGORY", 2, 1, "LIVE"},
                            {"M", "M2", "Arsenic", "SUB_CATEGORY", 3, 1, "LIVE"}}));
    // Called after the trees, so its refresh also loads these two lists.
    fillLists();
    // F100 has an address line and is the first row in the premises list, so Down then Enter takes
    // it. F200 only makes a second row.
    m_store->db.exec("INSERT INTO PREMISES_DETAIL_ANIMAL_FEED (UNIQUE_UUID, CODE, PREMISES_NAME, BUSINESS_ADDR_1) "
                     "VALUES (?, 'F100', 'Corner Mill', '3 Mill Lane')",
                     {newUuid()});
    m_store->db.exec("INSERT INTO PREMISES_DETAIL_ANIMAL_FEED (UNIQUE_UUID, CODE, PREMISES_NAME) VALUES (?, 'F200', 'Barn')",
                     {newUuid()});
    TSampleEditAnimalFeedsFrm *form = open(true);
    QApplication::setActiveWindow(form);
    QVERIFY(QTest::qWaitForWindowActive(form));

    // The helper opens the list with F4 and takes F100; the stored BUSINESS_ID, name and address
    // below tell what it took.
    takeFirstPremisesByKeys(form, form->edtBusinessId);

    // Turns to the page that holds the reason group before tabbing to it.
    QVERIFY(turnTo(form->PageControl, form->rgReason));
    QVERIFY(tabTo(form->rgReason));
    QCOMPARE(form->rgReason->ItemIndex(), -1); // reached, not chosen
    // Space chooses the first reason, E.
    press(Qt::Key_Space);
    QCOMPARE(form->rgReason->ItemIndex(), 0);

    // Opens the tree, searches for "Cattle" and takes the result. 50 and 50.01 are stored.
    chooseCategoryByKeys(form, form->PageControl, form->btnCategoryTree, "Cattle");

    // Answering NO to routine analysis enables the builder button and the analysis text.
    answerRoutineAnalysisNo(form->PageControl, form->cmbRoutineAnalysis);
    QVERIFY(tabTo(form->btnAnalysisBuilder));
    bool builderShown = false;
    // onNextModal runs this callback inside the builder's modal loop, because the Space press
    // below blocks until the dialog closes.
    onNextModal([&](QWidget *dialog) {
        auto *builder = qobject_cast<TAFAnalysisBuilderV2frm *>(dialog);
        QVERIFY(builder);
        builderShown = true;
        // Types into whatever the builder focused on opening, its search box.
        QTest::keyClicks(QApplication::focusWidget(), "arsen");
        press(Qt::Key_Return); // searches
        // The first Return only searched, and the builder is still open.
        QVERIFY(builder->isVisible());
        press(Qt::Key_Return); // to the analysis found
        press(Qt::Key_Space);  // ticks it
        press(Qt::Key_Return); // uses the selection
    });
    // Space on the focused builder button opens it.
    press(Qt::Key_Space);
    QVERIFY(builderShown);
    // Focus returns to the form once the builder has closed.
    QVERIFY(backTo(form));
    QVERIFY(tabTo(form->memAnalysisText));
    // Ctrl+End puts the caret after the text the builder wrote, so "Zinc" is added to it.
    press(Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), "Zinc");
    press(Qt::Key_Tab);
    // Tab moved the focus away instead of inserting a tab character.
    QVERIFY(QApplication::focusWidget() != form->memAnalysisText);

    // F8 saves without the rules. The stored columns below show what each step took.
    press(Qt::Key_F8);
    QCOMPARE(m_prompter.texts(), QStringList());
    QVERIFY2(!form->isVisible(), "F8 saves the new sample and closes the editor");
    const QString uuid = m_store->db.scalar("SELECT UNIQUE_UUID FROM SAMPLE").toString();
    QCOMPARE(stored(uuid, "BUSINESS_ID").toString(), QString("F100"));
    QCOMPARE(stored(uuid, "PREMISES_NAME").toString(), QString("Corner Mill"));
    QCOMPARE(stored(uuid, "BUSINESS_ADDR_1").toString(), QString("3 Mill Lane"));
    QCOMPARE(stored(uuid, "REASON__CODE").toString(), QString("E"));
    QCOMPARE(stored(uuid, "CATEGORY__CODE").toString(), QString("50"));
    QCOMPARE(stored(uuid, "SUB_CATEGORY__CODE").toString(), QString("50.01"));
    QCOMPARE(stored(uuid, "ROUTINE_ANALYSIS").toString(), QString("F"));
    // The builder wrote "Minerals: Arsenic;" (the category and its ticked analysis), and the typed
    // "Zinc" follows on the next line.
    QCOMPARE(stored(uuid, "ANALYSIS_TEXT").toString(), QString("Minerals: Arsenic;\nZinc"));
}

// Tab in a memo moves on, in the analysis text as in every other: a tab character would reach the
// stored text, the exports and the printed form.
void TestSampleEditAnimalFeedsFrm::tabLeavesTheMemos()
{
    fillLists();
    TSampleEditAnimalFeedsFrm *form = open(true);
    QApplication::setActiveWindow(form);
    QVERIFY(QTest::qWaitForWindowActive(form));
    // Routine analysis NO enables the analysis text, so that memo is among those tried.
    choose(form->cmbRoutineAnalysis, "F");
    // The helper tries Tab in each memo on the pages of PageControl.
    tabLeavesEveryMemo(form->PageControl);
}

#include "tst_sampleeditanimalfeedsfrm.moc"
