// The food sample editor offscreen over a test store: saving with and without the rules, sent
// samples, what a synchronisation pass may do to a sample while it is open, the lists a store may
// lack, the controls' limits and the pages.
#include "samples/ui/editor/SampleEdit_FRM.h"

#include "../SampleFixtures.h"
#include "EditorTestSupport.h"
#include "base/Clock.h"
#include "samples/SampleChanges.h"

#include <QSignalSpy>
#include "base/ProductNames.h"
#include "base/Prompter.h"
#include "data/MemDataStream.h"
#include "reference/LookupData_DM.h"
#include "reference/ui/CategoryTree_FRM.h"
#include "reference/ui/PremisesDetailMaintV5_FRM.h"
#include "reference/ui/PremisesMaint.h"
#include "reference/OptionalLookupData_DM.h"
#include "samples/SampleLabel_Unt.h"
#include "samples/ui/editor/AnalysisBuilder_FRM.h"
#include "samples/ui/labels/SampleLabelInfo_FRM.h"
#include "samples/SampleProfiles.h"
#include "samples/SampleRecordRules.h"
#include "support/ColumnBounds.h"
#include "support/MainStore.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

using namespace EditorTestSupport;

namespace {

// Records as its base does, and first runs what a test gives it: a synchronisation pass that
// happens while a question is open, a look at the form meanwhile.
class ActingPrompter : public RecordingPrompter
{
public:
    // Set by a test and run before the base class records the prompt. When it is null, prompts are
    // only recorded. init clears it, so a lambda holding a finished test's locals never runs.
    std::function<void()> onAsk;

    // The hook runs first, while the form waits on its question, so a test can change the store or
    // look at the form at that moment. The answer still comes from what the test queued on the
    // base class.
    bool question(const QString &title, const QString &text, bool defaultYes = false) override
    {
        if (onAsk)
            onAsk();
        return RecordingPrompter::question(title, text, defaultYes);
    }
    // Does the same for a text prompt, such as the change reason.
    std::optional<QString> textInput(const QString &title, const QString &label, const QString &initialText = {},
                                     bool masked = false) override
    {
        if (onAsk)
            onAsk();
        return RecordingPrompter::textInput(title, label, initialText, masked);
    }
};

} // namespace

// Test class for the food sample editor. init and cleanup give each slot a new store, and the
// ActingPrompter lets a test act while a prompt is open.
class TestSampleEditFrm : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every slot. It sets up the store, the settings of authority LA1 and office OF1,
    // two officers, the lookup module, the prompter and the clock.
    void init();
    void cleanup();
    void newSampleSavedEntered();
    void officersOfferedAreTheFoodOfficersNotDeleted();
    void completeSampleValidatedAndClosed();
    void incompleteSampleMarksEveryFailure();
    // A new sample saved with F8 leaves its YES/NO answers null rather than NO.
    void unansweredQuestionsStayUnanswered();
    void sentSampleAsksForTheReasonFirst_data();
    void sentSampleAsksForTheReasonFirst();
    void sentSampleTakesNoInput_data();
    void sentSampleTakesNoInput();
    void typedDateAndTimeAreSaved();
    // The save reads the sample's status from the store at the moment of saving, not as it was
    // when the form opened.
    void statusFollowsTheStoreAtSaveTime();
    void duplicateCodeReplacedOnAnySave_data();
    void duplicateCodeReplacedOnAnySave();
    void renumberedByAPassWhileOpen();
    // With no lookup lists loaded, validation keeps every code instead of clearing it.
    void storeWithoutListsLosesNoCode();
    void extrasAndFreeTextPickLists();
    void controlsTakeWhatTheirColumnsHold();
    // Each number entry is driven at and beyond the bounds of its column.
    void numbersTypedAtTheirColumnsBounds();
    void uuidNamingNoFoodSample_data();
    void uuidNamingNoFoodSample();
    void pagesKeysAndClosing();
    void dependentFieldsFollowTheControls();
    void premisesAndCategory();
    void keysQueuedFasterThanReadAllArrive_data();
    void keysQueuedFasterThanReadAllArrive();
    void premisesPickerOpensFromTheKeyboard_data();
    void premisesPickerOpensFromTheKeyboard();
    void pickerKeysTakeOnlyWhatWasChosen_data();
    void pickerKeysTakeOnlyWhatWasChosen();
    void dropDownKeysTakeOnlyWhatWasChosen_data();
    void dropDownKeysTakeOnlyWhatWasChosen();
    void wholeSampleByKeysAlone();
    void tabLeavesTheMemos();

private:
    // Writes one list into LOOKUP_TABLE_LIST under the next ID from m_lists. The module only sees
    // it after the refresh in fillLists.
    void addList(const QString &name, const DataTable &table);
    // Writes the food lists and refreshes the module from every list written so far in this test.
    void fillLists();
    // Inserts a SAMPLE row and returns its uuid. A UNIQUE_UUID given in the map is kept.
    QString insertSample(const QVariantMap &values);
    // One query per column, returned as a map of column name to value.
    QVariantMap stored(const QString &uuid, const QStringList &columns);
    int sampleCount();
    // Opens the editor on a new sample or on the stored sample whose uuid is given, under m_owner,
    // and shows it.
    TSampleEditFrm *open(bool create, const QString &uuid = {});

    std::unique_ptr<MainStore> m_store;
    std::unique_ptr<TLookupDataDm> m_lookups;
    std::unique_ptr<QWidget> m_owner;
    // The recording prompter with a hook, so a test can make a synchronisation pass happen while a
    // question is open.
    ActingPrompter m_prompter;
    std::unique_ptr<ScopedPrompter> m_prompterScope;
    FixedClock m_clock{QDateTime(SampleFixtures::today(), QTime(10, 0))};
    std::unique_ptr<ScopedClock> m_clockScope;
    // The ID last used by addList. It is reset in init, so each test's lists start at 1.
    int m_lists = 0;
};

void TestSampleEditFrm::init()
{
    m_store = std::make_unique<MainStore>();
    QVERIFY(m_store->main.isOpen());
    TMaindm &maindm = m_store->useSettings("LA1", "OF1");
    maindm.UserID = 77;
    TestDatabase &db = m_store->db;
    db.exec("UPDATE SYS_LOCAL_SETTINGS SET INSTALLATION_CODE = '07'");
    // The authority name is 27 characters followed by 150 'x', 177 in all, bound as a parameter.
    // The save cuts it to 100, as newSampleSavedEntered checks.
    db.exec("UPDATE SYS_COMPANY SET ANALYSIS_TYPE = 'C', LABORATORY__CODE_CHEM = 'LAB1', LABORATORY__CODE_MICRO = 'LAB2', "
            "LOCAL_AUTHORITY_NAME = ?, DURABILITY_YEAR_LOWER_OFFSET = 1, DURABILITY_YEAR_UPPER_OFFSET = 10",
            {QString("Lakeshire District Council ") + QString(150, QLatin1Char('x'))});
    db.exec("INSERT INTO LOCAL_AUTH_OFFICE (UNIQUE_UUID, CODE, OFFICE_CODE, LOCAL_AUTHORITY__CODE, DESCRIPTION) "
            "VALUES (?, 'OF1', '1', 'LA1', 'North Office')",
            {newUuid()});
    // JS is a food officer. FD has FLAG_FOOD 'F' and is not offered.
    db.exec("INSERT INTO SAMPLE_OFFICER (UNIQUE_UUID, CODE, NAME, FLAG_FOOD) VALUES (?, 'JS', 'Jane Smith', 'T')", {newUuid()});
    db.exec("INSERT INTO SAMPLE_OFFICER (UNIQUE_UUID, CODE, NAME, FLAG_FOOD) VALUES (?, 'FD', 'Feed Only', 'F')", {newUuid()});
    // Reset, so a tree added before fillLists gets ID 1 and fillLists carries on from 2.
    m_lists = 0;
    const QSqlDatabase main = m_store->main;
    // The lambda holds a copy of the connection handle; the second lambda is passed as it stands.
    m_lookups = std::make_unique<TLookupDataDm>([main] { return main; }, [] { return QString(); });
    // The global the form reads its lists through. cleanup clears it before the module is
    // destroyed.
    LookupDataDm = m_lookups.get();
    m_owner = std::make_unique<QWidget>();
    m_prompter.clear();
    // A hook left by the previous test would capture its locals, so it is dropped here.
    m_prompter.onAsk = nullptr;
    m_prompterScope = std::make_unique<ScopedPrompter>(&m_prompter);
    m_clockScope = std::make_unique<ScopedClock>(&m_clock);
}

void TestSampleEditFrm::cleanup()
{
    // Forms go first, while the globals they may use on closing are still installed.
    m_owner.reset();
    LookupDataDm = nullptr;
    m_lookups.reset();
    m_clockScope.reset();
    m_prompterScope.reset();
    // The store is destroyed last.
    m_store.reset();
}

void TestSampleEditFrm::addList(const QString &name, const DataTable &table)
{
    // Pre-increment, so the first list gets ID 1. ID and UPDATE_ID carry the same number.
    ++m_lists;
    m_store->db.exec("INSERT INTO LOOKUP_TABLE_LIST (ID, UPDATE_ID, IS_SYNCING, DATASET_NAME, BINARY_CONTENT) "
                     "VALUES (?, ?, 'T', ?, ?)",
                     {m_lists, m_lists, name, MemDataStream::write(table)});
}

// The lists that hold the codes of the complete sample of the rule tests, and a few more.
void TestSampleEditFrm::fillLists()
{
    // R1 is in both premises-type lists with different descriptions. The save stores "Retailer",
    // from mdPremisesType, under these settings.
    addList("mdPremisesType", codeList({{"R1", "Retailer"}, {"V1", "Varnex only"}}));
    addList("mdLAEMSPremisesType", codeList({{"R1", "Retailer (LAEMS)"}, {"L1", "LAEMS only"}}));
    addList("mdSampleTypeSurveillance", codeList({{"SV1", "Routine survey"}}));
    addList("mdSampleTypeEnforcement", codeList({{"EN1", "Complaint"}}));
    addList("mdFoodSafetyRiskCategory", codeList({{"A", "High"}}));
    addList("mdFoodStandardsRiskCategory", codeList({{"B", "Medium"}}));
    addList("mdSurveyBody", codeList({{"SB", "Agency"}}));
    // M65 carries a Sub_Category__Code column. premisesAndCategory expects the category choice's
    // MAFF code M65 to be kept.
    addList("mdMAFF", codeListWith("Sub_Category__Code", {{"M65", "Swabs"}}));
    addList("mdProductType", codeList({{"P", "Prepacked"}, {"S", "Swab"}}));
    // Packaging codes used by other tests: N turns off material and quantity, D turns on
    // labelling, O turns it off.
    addList("mdPackagingType", codeList({{"P", "Packed"}, {"N", "None"}, {"O", "Open"}, {"D", "Display"}}));
    addList("mdMaterialType", codeList({{"G", "Glass"}, {"O", "Other"}}));
    addList("mdPackagingUnit", codeList({{"G", "grams"}}));
    addList("mdDurability", codeList({{"D", "Use by"}, {"E", "Best before end"}, {"N", "None"}}));
    // O is also the condition a swab product takes, as dependentFieldsFollowTheControls checks.
    addList("mdCondition", codeList({{"C", "Chilled"}, {"F", "Frozen"}, {"O", "Other"}}));
    // LAB1 is the chemical laboratory and LAB2 the micro one, matching SYS_COMPANY. Switching to
    // micro moves the sample to LAB2.
    addList("mdLaboratory", codeListWith("MailboxCode", {{"LAB1", "Public Analyst"}, {"LAB2", "Micro Lab"}}));
    addList("mdAdditionalCategoryInfo", codeList({{"SHELF", "Shelf"}}));
    // UK countries, shown while the region is the UK. WALES is chosen and then cleared when the
    // region changes to EU.
    addList("mdUKCountry", names({"UNITED KINGDOM", "WALES"}));
    // The EU list has one country, so the country combo holds one entry under EU.
    addList("mdEUCountry", names({"FRANCE"}));
    // A non-empty list of problems fails the test with them listed.
    const QStringList problems = m_lookups->RefreshDatasetsFromDatabase();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join("\n")));
}

QString TestSampleEditFrm::insertSample(const QVariantMap &values)
{
    QVariantMap row = values;
    // Tests that need a known uuid pass it in; otherwise a new one is made.
    if (!row.contains("UNIQUE_UUID"))
        row.insert("UNIQUE_UUID", newUuid());
    // Every sample without its own CODE shares LA1070900.
    if (!row.contains("CODE"))
        row.insert("CODE", "LA1070900");
    if (!row.contains("RECORD_TYPE"))
        row.insert("RECORD_TYPE", Varnex::PersonalityFood);
    m_store->db.insert("SAMPLE", row);
    return row.value("UNIQUE_UUID").toString();
}

QVariantMap TestSampleEditFrm::stored(const QString &uuid, const QStringList &columns)
{
    QVariantMap values;
    for (const QString &c : columns)
        values.insert(c, m_store->db.scalar(QString("SELECT %1 FROM SAMPLE WHERE UNIQUE_UUID = ?").arg(c), {uuid}));
    return values;
}

int TestSampleEditFrm::sampleCount()
{
    return m_store->db.scalar("SELECT COUNT(*) FROM SAMPLE").toInt();
}

TSampleEditFrm *TestSampleEditFrm::open(bool create, const QString &uuid)
{
    auto defaults = std::make_unique<TSampleEditFrmDefaults>();
    defaults->CreateSample = create;
    // The food editor's defaults name this member uuid, in lower case.
    defaults->uuid = uuid;
    // Owned by m_owner, so cleanup destroys it.
    TSampleEditFrm *form = TBasefrm::Create<TSampleEditFrm>(m_owner.get());
    // Loads the sample. For a uuid that names no food sample this call throws, as
    // uuidNamingNoFoodSample shows.
    form->InitialiseDefaults(std::move(defaults));
    form->show();
    return form;
}

void TestSampleEditFrm::newSampleSavedEntered()
{
    fillLists();
    TSampleEditFrm *form = open(true);
    QVERIFY(form->Editing());
    QVERIFY(form->windowTitle().startsWith("New Sample."));
    QCOMPARE(form->lblSampleType->text(), QString("Chemical"));
    // The code proposed for a new sample is already shown when the form opens, before anything is
    // saved.
    QCOMPARE(form->edtCode->text(), QString("LA1070002"));
    // F8 is offered for a new sample.
    QVERIFY(form->actSaveWithoutValidation->isEnabled());
    // Edit is not offered, because a new sample is already in edit state.
    QVERIFY(!form->actEdit->isEnabled());

    choose(form->cmbOfficer, "JS");
    form->rgReason->Button(0)->click();
    // The enforcement reason enables its own sample-type group and disables the surveillance one.
    QVERIFY(form->grpEnforcement->isEnabled() && !form->grpSurveillance->isEnabled());
    choose(form->cmbSampleTypeEnforcement, "EN1");
    choose(form->cmbProduct, "P");
    choose(form->cmbPremisesType, "R1");
    // Typed in lower case. The stored FOOD_DESCRIPTION below is upper case.
    QTest::keyClicks(form->cmbFoodDescription->lineEdit(), "cheddar");
    // A time typed and not left yet is saved with the rest.
    QApplication::setActiveWindow(form);
    QVERIFY(QTest::qWaitForWindowActive(form));
    // Focused and typed into, but not left.
    form->edtSampleTime->setFocus();
    QTest::keyClicks(form->edtSampleTime, "9:05");
    // The row buffer has no time yet. The save itself must take what was typed.
    QVERIFY(form->qryData_->isNull("SAMPLE_TIME"));
    // The open sample lists hear of the save.
    QSignalSpy announced(&SampleChanges::instance(), &SampleChanges::changed);
    form->actSaveWithoutValidation->trigger();
    QCOMPARE(m_prompter.texts(), QStringList());
    QVERIFY2(!form->isVisible(), "a saved sample closes the editor");
    // Exactly one change is announced for one save.
    QCOMPARE(announced.size(), 1);

    QCOMPARE(sampleCount(), 1);
    const QString uuid = m_store->db.scalar("SELECT UNIQUE_UUID FROM SAMPLE").toString();
    // The new uuid is upper-case hex in 8-4-4-4-12 groups.
    QVERIFY(QRegularExpression("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$").match(uuid).hasMatch());
    const QVariantMap row = stored(uuid, {"SAMPLE_STATUS__CODE", "RECORD_TYPE", "CODE", "SAMPLE_NUMBER", "QOVA_INFO",
                                          "ANALYSIS_TYPE", "LABORATORY__CODE", "LABORATORY_DESCRIPTION", "LOCAL_AUTHORITY__CODE",
                                          "LOCAL_AUTHORITY_DESCRIPTION", "LOCAL_AUTH_OFFICE_DESCRIPTION", "SAMPLE_OFFICER_NAME",
                                          "REASON_DESCRIPTION", "SAMPLE_TYPE_DESCRIPTION", "PRODUCT_DESCRIPTION",
                                          "PREMISES_TYPE_DESCRIPTION", "FOOD_DESCRIPTION", "MAFF_DESCRIPTION", "QUANTITY",
                                          "SAMPLE_TIME"});
    QCOMPARE(row["SAMPLE_STATUS__CODE"].toString(), QString("ENTERED"));
    QCOMPARE(row["RECORD_TYPE"].toString(), QString("FOOD"));
    QCOMPARE(row["CODE"].toString(), QString("LA1070002"));
    // The first sample in the store gets number 1.
    QCOMPARE(row["SAMPLE_NUMBER"].toInt(), 1);
    // QOVA_INFO holds the mark built from the program version and the computer name.
    QCOMPARE(row["QOVA_INFO"].toString(), programMark(Maindm->Version(), Maindm->LocalComputerName()));
    QCOMPARE(row["ANALYSIS_TYPE"].toString(), QString("C"));
    QCOMPARE(row["LABORATORY__CODE"].toString(), QString("LAB1"));
    QCOMPARE(row["LABORATORY_DESCRIPTION"].toString(), QString("Public Analyst"));
    QCOMPARE(row["LOCAL_AUTHORITY__CODE"].toString(), QString("LA1"));
    // A description longer than its column is cut to it rather than failing the save.
    QCOMPARE(row["LOCAL_AUTHORITY_DESCRIPTION"].toString(), Maindm->LocalAuthorityDescription().left(100));
    QCOMPARE(row["LOCAL_AUTH_OFFICE_DESCRIPTION"].toString(), QString("North Office"));
    // The officer's name is looked up from code JS.
    QCOMPARE(row["SAMPLE_OFFICER_NAME"].toString(), QString("Jane Smith"));
    QCOMPARE(row["REASON_DESCRIPTION"].toString(), QString("Enforcement/Investigation"));
    QCOMPARE(row["SAMPLE_TYPE_DESCRIPTION"].toString(), QString("Complaint"));
    QCOMPARE(row["PRODUCT_DESCRIPTION"].toString(), QString("Prepacked"));
    QCOMPARE(row["PREMISES_TYPE_DESCRIPTION"].toString(), QString("Retailer"));
    QCOMPARE(row["FOOD_DESCRIPTION"].toString(), QString("CHEDDAR"));
    // F8 leaves these columns null; it does not fill them with "N/A".
    QVERIFY(row["MAFF_DESCRIPTION"].isNull() && row["QUANTITY"].isNull());
    // "9:05" typed in the unfinished field is stored as 09:05.
    QCOMPARE(row["SAMPLE_TIME"].toTime(), QTime(9, 5));
}

void TestSampleEditFrm::completeSampleValidatedAndClosed()
{
    fillLists();
    QVariantMap sample = SampleFixtures::completeFoodSample();
    // BRAND_NAME is removed, so the validated save has to fill it.
    sample.remove("BRAND_NAME");
    const QString uuid = insertSample(sample);
    TSampleEditFrm *form = open(false, uuid);
    // A stored sample gets a different title prefix from a new one.
    QVERIFY(form->windowTitle().startsWith("Sample Details."));
    QVERIFY(!form->Editing());
    // A stored sample opens in view mode: Post is off and Edit is on.
    QVERIFY(!form->actPost->isEnabled() && form->actEdit->isEnabled());

    form->actEdit->trigger();
    QVERIFY(form->Editing() && form->actPost->isEnabled());
    form->actPost->trigger();
    QCOMPARE(m_prompter.texts(), QStringList());
    QVERIFY(!form->isVisible());
    const QVariantMap row = stored(uuid, {"SAMPLE_STATUS__CODE", "FLAG_LAEMS_PREMISES_CODE", "BRAND_NAME", "CODE",
                                          "RISK_CATEGORY_DESCRIPTION", "SURVEY_BODY_DESCRIPTION", "COUNTRY"});
    QCOMPARE(row["SAMPLE_STATUS__CODE"].toString(), QString("VALIDATED"));
    // Stored as 'F' under these settings.
    QCOMPARE(row["FLAG_LAEMS_PREMISES_CODE"].toString(), QString("F"));
    // The rules filled the missing brand with "N/A".
    QCOMPARE(row["BRAND_NAME"].toString(), QString("N/A"));
    // The sample keeps its own code on this save.
    QCOMPARE(row["CODE"].toString(), QString("LA1070900"));
    // The description of risk category A comes from mdFoodSafetyRiskCategory.
    QCOMPARE(row["RISK_CATEGORY_DESCRIPTION"].toString(), QString("High"));
    // The sample has no survey body, so no description is stored.
    QVERIFY(row["SURVEY_BODY_DESCRIPTION"].isNull());
    QCOMPARE(row["COUNTRY"].toString(), QString("UNITED KINGDOM"));
}

void TestSampleEditFrm::incompleteSampleMarksEveryFailure()
{
    fillLists();
    TSampleEditFrm *form = open(true);
    QApplication::setActiveWindow(form);
    QVERIFY(QTest::qWaitForWindowActive(form));
    // Starting on the COP page shows that the form turns away from it to the first failure.
    form->PageControl->setCurrentWidget(form->tabCOP);
    // Eight days before today: asked, and answered No.
    form->dtSampleDate->setDate(SampleFixtures::today().addDays(-8));
    // The queued "No" answer leaves the date marked as invalid.
    m_prompter.queueAnswer(false);
    form->actPost->trigger();

    // Nothing was saved.
    QCOMPARE(sampleCount(), 0);
    QVERIFY(form->Editing() && form->isVisible());
    // The week question comes first and then the "not all valid" message, and nothing else.
    QCOMPARE(m_prompter.texts(), (QStringList{SampleDateQuestion, NotAllValidMessage}));
    // Every failure is marked, each with its message; the first is shown on its page.
    const QList<QPair<QWidget *, QString>> marked = {
        {form->cmbOfficer, "'Sample Officer' is required, please enter a value."},
        {form->dtSampleDate, SampleDateMessage},
        {form->edtSampleTime, "Please enter a valid sample time"},
        {form->edtBusinessId, "'Business ID' is required, please enter a value."},
        {form->cmbPremisesType, "A valid 'Premises Type' entry is required, please enter a value."},
        {form->rgReason, "'Reason for sample taken' is required, please enter a value."},
        {form->cmbSampleTypeSurveillance, "'Sample Type' is required, please enter a value."},
        {form->btnCategoryTree, "'Category' is required, please enter a value."},
        {form->cmbMaterial, "'Packaging material' is required, please enter a value."},
        {form->edtDurabilityDay, "'Durability, Day' is invalid, please enter a valid value."},
        {form->edtDurabilityYear, "'Durability, Year' is invalid, year must have four digits eg \"2003\"."},
        {form->memAnalysisText, "'Analysis required' entry is required, please enter a value."},
    };
    // Each control is marked, and its tooltip holds its own message.
    for (const auto &m : marked) {
        QVERIFY2(form->FocusController->IsControlInvalid(m.first), qPrintable(m.first->objectName()));
        QCOMPARE(m.first->toolTip(), m.second);
    }
    // Every target of the editor's rules has its control.
    for (const ProfileRule &rule : foodEditorProfile().rules)
        QVERIFY2(form->TargetControl(rule.target), qPrintable(rule.target));
    // The analysis type defaults to chemical, so it passes and is not marked.
    QVERIFY(!form->FocusController->IsControlInvalid(form->rgAnalysisType));
    // The sample date was marked first, by the question before the rules.
    QCOMPARE(form->PageControl->currentWidget(), form->tabAdmin);
    // The focus is on the date control as well as its page.
    QCOMPARE(QApplication::focusWidget(), form->dtSampleDate);
    // The category tree's panel shows the mark too; the "N/A" fills stay in the row.
    QCOMPARE(form->pnlCategoryTree->palette().color(QPalette::Window), form->FocusController->InvalidFocusColor);
    QCOMPARE(form->qryData_->text("COUNTRY"), QString("N/A"));

}

// A new sample saved with F8 before its COP page is visited holds its YES/NO questions
// unanswered, not "NO"; the validation of that sample then asks for each of them.
void TestSampleEditFrm::unansweredQuestionsStayUnanswered()
{
    fillLists();
    TSampleEditFrm *form = open(true);
    QApplication::setActiveWindow(form);
    QVERIFY(QTest::qWaitForWindowActive(form));
    // F8 on a sample with nothing entered. The office comes from the settings, so the save is not
    // refused.
    QTest::keyClick(form, Qt::Key_F8);
    QCOMPARE(m_prompter.texts(), QStringList());
    QVERIFY(!form->isVisible());
    const QString uuid = m_store->db.scalar("SELECT UNIQUE_UUID FROM SAMPLE").toString();
    // The three YES/NO columns of the COP page, none of which was shown before the save.
    const QVariantMap row = stored(uuid, {"FLAG_COP_CONDITION", "FLAG_COP_LAB", "ROUTINE_ANALYSIS"});
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        QVERIFY2(it.value().isNull(), qPrintable(it.key() + ": " + it.value().toString()));

    form = open(false, uuid);
    // The combo shows a blank, not NO.
    QCOMPARE(form->cmbCOPCondition->currentText(), QString());
    form->actEdit->trigger();
    form->actPost->trigger();
    // The post fails, and the form stays open and editing.
    QVERIFY(form->Editing() && form->isVisible());
    const QList<QPair<QWidget *, QString>> asked = {
        {form->cmbCOPCondition, "'Sample was taken in compliance of COP requirements.' is required, please enter a value."},
        {form->cmbCOPLab, "'Sample was transported to LAB in compliance with COP requirements:.' is required, please enter a value."},
        {form->cmbRoutineAnalysis, "'Routine analysis required?' entry is required, please enter a value."},
    };
    for (const auto &a : asked) {
        QVERIFY2(form->FocusController->IsControlInvalid(a.first), qPrintable(a.first->objectName()));
        QCOMPARE(a.first->toolTip(), a.second);
    }
}

void TestSampleEditFrm::sentSampleAsksForTheReasonFirst_data()
{
    // nullopt stands for a cancelled text prompt. An empty message means the save goes through.
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::addColumn<QString>("message");
    QTest::newRow("cancelled") << std::optional<QString>() << ChangeReasonRequiredMessage;
    QTest::newRow("empty") << std::optional<QString>("") << ChangeReasonRequiredMessage;
    QTest::newRow("blank") << std::optional<QString>("   ") << ChangeReasonRequiredMessage;
    // 351 characters, one over the limit of 350. The message gives both numbers.
    QTest::newRow("too long") << std::optional<QString>(QString(351, QLatin1Char('r')))
                              << "The reason for change may hold at most 350 characters; the one given has 351.";
    QTest::newRow("given") << std::optional<QString>("Laboratory asked for the batch") << QString();
}

void TestSampleEditFrm::sentSampleAsksForTheReasonFirst()
{
    QFETCH(std::optional<QString>, answer);
    QFETCH(QString, message);
    fillLists();
    QVariantMap sample = SampleFixtures::completeFoodSample();
    // EXPORTED makes the sample count as sent.
    sample.insert("SAMPLE_STATUS__CODE", "EXPORTED");
    const QString uuid = insertSample(sample);
    TSampleEditFrm *form = open(false, uuid);
    QVERIFY(form->Sent());
    // Typing does not put a sent sample into edit state; Edit Sample does. F8 is never offered.
    QVERIFY(!form->qryData_->autoEdit());
    // F8 is not offered, either before or after Edit.
    QVERIFY(!form->actSaveWithoutValidation->isEnabled());
    form->actEdit->trigger();
    QVERIFY(!form->actSaveWithoutValidation->isEnabled());
    // Changed only in the row buffer. The fixture's stored value is L123.
    form->qryData_->setValue("BATCH_NUMBER", "L999");

    // Queued answer for the reason prompt, which comes before any other prompt.
    m_prompter.queueText(answer);
    form->actPost->trigger();
    // The first prompt is the text input with this title and label.
    QCOMPARE(m_prompter.calls().first().kind, Prompter::Kind::TextInput);
    QCOMPARE(m_prompter.calls().first().title, QString("Sent sample"));
    QCOMPARE(m_prompter.calls().first().text, QString("Reason for change:"));
    const QVariantMap row = stored(uuid, {"BATCH_NUMBER", "SAMPLE_STATUS__CODE", "USER_CHANGE_REASON", "USER_CHANGE_USER__ID"});
    // An empty message means the reason was accepted.
    if (message.isEmpty()) {
        // The reason was the only prompt; no rule message followed.
        QCOMPARE(m_prompter.calls().size(), 1);
        QVERIFY(!form->isVisible());
        QCOMPARE(row["BATCH_NUMBER"].toString(), QString("L999"));
        // The status stays EXPORTED after the amendment.
        QCOMPARE(row["SAMPLE_STATUS__CODE"].toString(), QString("EXPORTED"));
        QCOMPARE(row["USER_CHANGE_REASON"].toString(), *answer);
        // The user ID set in init is recorded with the reason.
        QCOMPARE(row["USER_CHANGE_USER__ID"].toInt(), 77);
    } else {
        // The refused reason shows exactly one error, with the expected text.
        QCOMPARE(m_prompter.texts(Prompter::Kind::Error), QStringList{message});
        QVERIFY(form->Editing() && form->isVisible());
        // The store still holds the fixture's batch number, and no reason was written.
        QCOMPARE(row["BATCH_NUMBER"].toString(), QString("L123"));
        QVERIFY(row["USER_CHANGE_REASON"].isNull());
    }
}

void TestSampleEditFrm::sentSampleTakesNoInput_data()
{
    QTest::addColumn<QString>("status");
    QTest::newRow("exported") << "EXPORTED";
    QTest::newRow("complete") << "COMPLETE";
}

// Keys and clicks in a sent sample change nothing and raise nothing; Edit Sample (F6) is the way
// in, and a save then asks for the reason.
void TestSampleEditFrm::sentSampleTakesNoInput()
{
    QFETCH(QString, status);
    fillLists();
    QVariantMap sample = SampleFixtures::completeFoodSample();
    sample.insert("SAMPLE_STATUS__CODE", status);
    const QString uuid = insertSample(sample);
    TSampleEditFrm *form = open(false, uuid);
    QApplication::setActiveWindow(form);
    QVERIFY(QTest::qWaitForWindowActive(form));
    // A snapshot of every value in the row before input is tried.
    const QVariantList before = rowValues(*form->qryData_);

    tryEveryEditor(form->PageControl);
    // A prompt raised by any key or click fails the test, listing the prompts.
    QVERIFY2(m_prompter.calls().isEmpty(), qPrintable(m_prompter.texts().join("\n")));
    QVERIFY(!form->Editing());
    QCOMPARE(rowValues(*form->qryData_), before);
    // The field still shows the stored health mark.
    QCOMPARE(form->edtHealthMark->text(), sample.value("HEALTH_MARK").toString());

    // F6 is Edit Sample.
    QTest::keyClick(form, Qt::Key_F6);
    QVERIFY(form->Editing());
    form->edtHealthMark->setFocus();
    // Moves the caret to the end without selecting, so the "9" is appended.
    form->edtHealthMark->end(false);
    QTest::keyClicks(form->edtHealthMark, "9");
    // The typed character reaches the row at once.
    QCOMPARE(form->qryData_->text("HEALTH_MARK"), sample.value("HEALTH_MARK").toString() + "9");
    m_prompter.queueText(QString("Health mark corrected"));
    QTest::keyClick(form, Qt::Key_F7);
    // The only text prompt is the reason.
    QCOMPARE(m_prompter.texts(Prompter::Kind::TextInput), QStringList{"Reason for change:"});
    // The amended health mark was saved.
    QCOMPARE(stored(uuid, {"HEALTH_MARK"}).value("HEALTH_MARK").toString(), sample.value("HEALTH_MARK").toString() + "9");
}

// A date and a time typed with the keys are saved: a page change takes what was typed, and so does
// a save started from its key while the officer is still in the field. A date that cannot be read
// is never saved as empty: the save stops with the reason and the entry stays for correction.
// A suspension stops the officer's login, not the recording of the samples they took; an officer
// who is not a food officer, or who was deleted, is not offered.
void TestSampleEditFrm::officersOfferedAreTheFoodOfficersNotDeleted()
{
    TestDatabase &db = m_store->db;
    // Suspended, but still a food officer, so it is offered.
    db.exec("INSERT INTO SAMPLE_OFFICER (UNIQUE_UUID, CODE, NAME, FLAG_FOOD, IS_SUSPENDED) VALUES (?, 'SU', 'Sam Suspended', 'T', 'T')",
            {newUuid()});
    // Deleted, so it is not offered, although it is a food officer.
    db.exec("INSERT INTO SAMPLE_OFFICER (UNIQUE_UUID, CODE, NAME, FLAG_FOOD, FLAG_DELETED) VALUES (?, 'DL', 'Gone Away', 'T', 'T')",
            {newUuid()});
    // No lists are needed here; the officer combo is filled from SAMPLE_OFFICER.
    TSampleEditFrm *form = open(true);
    QStringList offered;
    for (int i = 0; i < form->cmbOfficer->count(); ++i)
        offered << form->cmbOfficer->itemText(i);
    // Blank entries are dropped before counting.
    offered.removeAll(QString());
    // JS and SU remain. FD is not a food officer and DL was deleted.
    QCOMPARE(offered.size(), 2);
    QVERIFY2(offered.filter("Jane Smith").size() == 1 && offered.filter("Sam Suspended").size() == 1,
             qPrintable(offered.join(", ")));
}

void TestSampleEditFrm::typedDateAndTimeAreSaved()
{
    fillLists();
    TSampleEditFrm *form = open(true);
    QApplication::setActiveWindow(form);
    QVERIFY(QTest::qWaitForWindowActive(form));
    form->dtSampleDate->setFocus();
    // Waits up to 2000 ms for the focus to arrive before typing.
    QVERIFY(QTest::qWaitFor([form]() { return form->dtSampleDate->hasFocus(); }, 2000));
    // 31 February cannot be read as a date.
    QTest::keyClicks(form->dtSampleDate, "31/02/2026");
    // F10 changes page with the bad date in place and raises no prompt.
    QTest::keyClick(form, Qt::Key_F10);
    QVERIFY(m_prompter.calls().isEmpty());
    QTest::keyClick(form, Qt::Key_F8);
    // F8 reports the entry's own problem text as an error and stops.
    QCOMPARE(m_prompter.texts(Prompter::Kind::Error), QStringList{form->dtSampleDate->EntryProblem()});
    QVERIFY(form->dtSampleDate->EntryProblem().contains("'31/02/2026' is not a date"));
    // The bad date stopped the save, so nothing was written.
    QCOMPARE(sampleCount(), 0);
    QVERIFY(form->isVisible() && form->Editing());
    QCOMPARE(form->PageControl->currentWidget(), form->tabAdmin);
    // The focus goes back to the date control on its page, for correction.
    QCOMPARE(QApplication::focusWidget(), form->dtSampleDate);
    // The entry keeps the text as typed, and the row holds no date.
    QCOMPARE(form->dtSampleDate->text(), QString("31/02/2026"));
    QVERIFY(form->qryData_->isNull("SAMPLE_DATE"));

    // Everything is selected, so the new text replaces the old.
    form->dtSampleDate->selectAll();
    // A two-digit year: 26 is read as 2026.
    QTest::keyClicks(form->dtSampleDate, "11/12/26");
    QTest::keyClick(form, Qt::Key_F10);
    // F10 turns to the next page and takes the typed date into the row.
    QCOMPARE(form->PageControl->currentWidget(), form->tabReason);
    QCOMPARE(form->qryData_->value("SAMPLE_DATE"), QVariant(QDate(2026, 12, 11)));
    // F9 turns back, and the date control shows the date reformatted.
    QTest::keyClick(form, Qt::Key_F9);
    QCOMPARE(form->dtSampleDate->text(), QString("11 Dec 2026"));
    QVERIFY(form->dtSampleDate->EntryProblem().isEmpty());

    form->edtSampleTime->setFocus();
    QVERIFY(QTest::qWaitFor([form]() { return form->edtSampleTime->hasFocus(); }, 2000));
    // "1030" without a colon is read as 10:30.
    QTest::keyClicks(form->edtSampleTime, "1030");
    // Cleared, so the final check sees only this save's prompts.
    m_prompter.clear();
    // F8 pressed with the focus still in the time field.
    QTest::keyClick(form, Qt::Key_F8);
    QCOMPARE(m_prompter.texts(), QStringList());
    QVERIFY(!form->isVisible());
    const QString uuid = m_store->db.scalar("SELECT UNIQUE_UUID FROM SAMPLE").toString();
    const QVariantMap row = stored(uuid, {"SAMPLE_DATE", "SAMPLE_TIME"});
    QCOMPARE(row["SAMPLE_DATE"].toDate(), QDate(2026, 12, 11));
    QCOMPARE(row["SAMPLE_TIME"].toTime(), QTime(10, 30));
}

void TestSampleEditFrm::statusFollowsTheStoreAtSaveTime()
{
    fillLists();
    const QString uuid = insertSample(SampleFixtures::completeFoodSample());
    TSampleEditFrm *form = open(false, uuid);
    // An ENTERED sample has autoEdit on, so typing starts an edit.
    QVERIFY(form->qryData_->autoEdit());
    QTest::keyClicks(form->edtHealthMark, "UK AB123");
    QVERIFY(form->Editing());
    QVERIFY(form->actSaveWithoutValidation->isEnabled());

    // A pass delivers the sample to the laboratory while it is open.
    m_store->db.exec("UPDATE SAMPLE SET SAMPLE_STATUS__CODE = 'EXPORTED', IS_SYNCING = 'T' WHERE UNIQUE_UUID = ?", {uuid});
    m_prompter.queueText(QString("Health mark added"));
    // F8 was enabled when the form opened. The store now says EXPORTED, so the save asks for the
    // reason.
    form->actSaveWithoutValidation->trigger();
    QCOMPARE(m_prompter.texts(Prompter::Kind::TextInput), QStringList{"Reason for change:"});
    QVERIFY(!form->isVisible());
    const QVariantMap row = stored(uuid, {"SAMPLE_STATUS__CODE", "HEALTH_MARK", "USER_CHANGE_REASON"});
    // The save keeps the status the pass wrote.
    QCOMPARE(row["SAMPLE_STATUS__CODE"].toString(), QString("EXPORTED"));
    QCOMPARE(row["HEALTH_MARK"].toString(), QString("UK AB123"));
    QCOMPARE(row["USER_CHANGE_REASON"].toString(), QString("Health mark added"));

    // A pass exports it while the week question is open: the save starts again as for a sent
    // sample, asking for the reason. No transaction is open while the officer answers.
    const QString second = insertSample(SampleFixtures::merged(SampleFixtures::completeFoodSample(),
                                                               {{"SAMPLE_DATE", SampleFixtures::today().addDays(-30)}}));
    form = open(false, second);
    form->actEdit->trigger();
    m_prompter.clear();
    bool passDone = false;
    bool transactionOpenWhileAsking = false;
    // The hook runs at every prompt. It notes whether the local transaction is open, and on the
    // first prompt only it sets the sample to COMPLETE.
    m_prompter.onAsk = [&]() {
        transactionOpenWhileAsking = transactionOpenWhileAsking || form->trnLocal->InTransaction();
        if (!passDone)
            m_store->db.exec("UPDATE SAMPLE SET SAMPLE_STATUS__CODE = 'COMPLETE', IS_SYNCING = 'T' WHERE UNIQUE_UUID = ?", {second});
        passDone = true;
    };
    // Two "Yes" answers for the two week questions and one text for the reason.
    m_prompter.queueAnswer(true);
    m_prompter.queueAnswer(true);
    m_prompter.queueText(QString("Results came back"));
    form->actPost->trigger();
    // Week question, then the reason once the save sees COMPLETE, then the week question again as
    // the save starts over.
    QCOMPARE(m_prompter.texts(), (QStringList{SampleDateQuestion, "Reason for change:", SampleDateQuestion}));
    // No prompt came while the local transaction was open.
    QVERIFY(!transactionOpenWhileAsking);
    QVERIFY(!form->isVisible());
    const QVariantMap afterPass = stored(second, {"SAMPLE_STATUS__CODE", "USER_CHANGE_REASON"});
    QCOMPARE(afterPass["SAMPLE_STATUS__CODE"].toString(), QString("COMPLETE"));
    QCOMPARE(afterPass["USER_CHANGE_REASON"].toString(), QString("Results came back"));
    // Cleared, so the hook does not run for the rest of this test.
    m_prompter.onAsk = nullptr;

    // Columns the editor did not change are not written: the pass's own stay.
    m_store->db.exec("UPDATE SAMPLE SET SAMPLE_STATUS__CODE = 'ENTERED', LAB_REFERENCE_NO = 'R1', IS_SYNCING = 'T' "
                     "WHERE UNIQUE_UUID = ?",
                     {uuid});
    form = open(false, uuid);
    form->actEdit->trigger();
    // The pass writes R2 while the form is editing.
    m_store->db.exec("UPDATE SAMPLE SET LAB_REFERENCE_NO = 'R2', IS_SYNCING = 'T' WHERE UNIQUE_UUID = ?", {uuid});
    form->actPost->trigger();
    // The post writes its status, VALIDATED, but leaves the pass's R2 in place.
    QCOMPARE(stored(uuid, {"SAMPLE_STATUS__CODE", "LAB_REFERENCE_NO"}),
             (QVariantMap{{"SAMPLE_STATUS__CODE", "VALIDATED"}, {"LAB_REFERENCE_NO", "R2"}}));
}

void TestSampleEditFrm::duplicateCodeReplacedOnAnySave_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("validate");
    QTest::addColumn<bool>("replaced");
    // The DuplicateCode constant is replaced by either save.
    QTest::newRow("copy, F8") << DuplicateCode << false << true;
    QTest::newRow("copy, F7") << DuplicateCode << true << true;
    // An ordinary code stays as it is.
    QTest::newRow("own code, F8") << "LA1070055" << false << false;
    // The lower-case word is an ordinary code, not the duplicate marker.
    QTest::newRow("lower-case duplicate is a code") << "duplicate" << false << false;
}

void TestSampleEditFrm::duplicateCodeReplacedOnAnySave()
{
    QFETCH(QString, code);
    QFETCH(bool, validate);
    QFETCH(bool, replaced);
    fillLists();
    QVariantMap sample = SampleFixtures::completeFoodSample();
    sample.insert("CODE", code);
    const QString uuid = insertSample(sample);
    TSampleEditFrm *form = open(false, uuid);
    form->actEdit->trigger();
    (validate ? form->actPost : form->actSaveWithoutValidation)->trigger();
    QCOMPARE(m_prompter.texts(), QStringList());
    const QString now = stored(uuid, {"CODE"}).value("CODE").toString();
    if (replaced)
        QVERIFY2(QRegularExpression("^LA107\\d{4,}$").match(now).hasMatch(), qPrintable(now));
    else
        QCOMPARE(now, code);
}

void TestSampleEditFrm::renumberedByAPassWhileOpen()
{
    fillLists();
    const QString uuid = insertSample(SampleFixtures::completeFoodSample());
    // The row inserted here has a negative ID until an upload gives it one.
    QVERIFY(m_store->db.scalar("SELECT ID FROM SAMPLE").toLongLong() < 0);
    TSampleEditFrm *form = open(false, uuid);
    // Typing into the stored sample starts an edit.
    QTest::keyClicks(form->edtPremisesName, " (new)");
    // The upload gives the new sample the server's id.
    m_store->db.exec("UPDATE SAMPLE SET ID = 5001, UPDATE_ID = 9, IS_SYNCING = 'T' WHERE UNIQUE_UUID = ?", {uuid});
    form->actPost->trigger();
    QCOMPARE(m_prompter.texts(), QStringList());
    // Still one row: the post updated the renumbered row instead of inserting another.
    QCOMPARE(sampleCount(), 1);
    // The ID, the premises name and the status are joined with spaces, so one comparison covers
    // all three.
    QCOMPARE(m_store->db.scalar("SELECT ID || ' ' || PREMISES_NAME || ' ' || SAMPLE_STATUS__CODE FROM SAMPLE").toString(),
             QString("5001 Corner Shop (new) VALIDATED"));
}

void TestSampleEditFrm::storeWithoutListsLosesNoCode()
{
    // No list has come down yet: nothing can tell a code from a wrong one, so none is cleared.
    const QString uuid = insertSample(SampleFixtures::completeFoodSample());
    TSampleEditFrm *form = open(false, uuid);
    // The packaging combo is empty.
    QCOMPARE(form->cmbPackaging->count(), 0);
    form->actEdit->trigger();
    // The validated save succeeds without a prompt.
    form->actPost->trigger();
    QCOMPARE(m_prompter.texts(), QStringList());
    const QStringList codes = {"PREMISES_TYPE__CODE", "SAMPLE_TYPE__CODE", "RISK_CATEGORY", "PRODUCT__CODE",
                               "PACKAGING__CODE", "MATERIAL__CODE", "DURABILITY__CODE", "CONDITION__CODE",
                               "LABORATORY__CODE", "COUNTRY", "SAMPLE_STATUS__CODE"};
    const QVariantMap row = stored(uuid, codes);
    const QVariantMap sample = SampleFixtures::completeFoodSample();
    // Each code except the last, the status, still equals the fixture's value.
    for (const QString &c : codes.mid(0, codes.size() - 1))
        QCOMPARE(row[c].toString(), sample[c].toString());
    QCOMPARE(row["SAMPLE_STATUS__CODE"].toString(), QString("VALIDATED"));
}

void TestSampleEditFrm::extrasAndFreeTextPickLists()
{
    fillLists();
    // The pick lists come from the authority's optional lists.
    const QSqlDatabase main = m_store->main;
    // Optional lists read over the same connection. A list's entries are joined with CRLF.
    TOptionalLookupDataDM optional([main] { return main; });
    optional.SetLookupData("BrandName", "OMEGA\r\nZENITH");
    optional.SetLookupData("SurveyReference", "X-9");
    OptionalLookupDataDM = &optional;
    // The guard clears the global when the test returns, including after a failed check.
    const auto noOptional = qScopeGuard([] { OptionalLookupDataDM = nullptr; });

    TSampleEditFrm *form = open(true);
    // Two brands, from the two lines set above.
    QCOMPARE(form->cmbBrandName->count(), 2);
    QCOMPARE(form->cmbBrandName->itemText(1), QString("ZENITH"));
    QCOMPARE(form->cmbSurveyRef->count(), 1);
    // No manufacturer list was set, so the combo is empty.
    QCOMPARE(form->cmbManufacturer->count(), 0);

    // "Labelling" follows the packaging; the analysis builder the routine analysis.
    choose(form->cmbPackaging, "D");
    QVERIFY(form->actLabelling->isEnabled() && form->btnLabelling->isEnabled());
    choose(form->cmbPackaging, "O");
    QVERIFY(!form->actLabelling->isEnabled());
    choose(form->cmbPackaging, "D");
    choose(form->cmbRoutineAnalysis, "F");
    // NO to routine analysis enables the builder.
    QVERIFY(form->actAnalysisBuilder->isEnabled());

    // The builder's text goes into the sample, routine analysis off.
    QTimer::singleShot(0, [&]() {
        if (auto *builder = qobject_cast<TAnalysisBuilderFrm *>(QApplication::activeModalWidget())) {
            builder->memAnalysisText->setPlainText("Lead\nTin");
            builder->actSave->trigger();
        }
    });
    form->actAnalysisBuilder->trigger();
    // The builder's "\n" reaches the row as CRLF.
    QCOMPARE(form->qryData_->text("ANALYSIS_TEXT"), QString("Lead\r\nTin"));
    // Routine analysis stays NO.
    QCOMPARE(form->qryData_->text("ROUTINE_ANALYSIS"), QString("F"));

    // The label declarations come back as both texts; closed without saving, nothing changes.
    QTimer::singleShot(0, [&]() {
        if (auto *label = qobject_cast<TSampleLabelInfoFrm *>(QApplication::activeModalWidget())) {
            label->cmbMeatContent->setCurrentText("Yes");
            label->edtMeatContent->setText("25%");
            label->actSave->trigger();
        }
    });
    form->actLabelling->trigger();
    // LABELLING_DETAILS holds the readable text.
    QVERIFY(form->qryData_->text("LABELLING_DETAILS").startsWith("Meat content:"));
    const QString xml = form->qryData_->text("LABELLING_XML");
    TFoodLabel label;
    // LABELLING_XML is parsed back, to check the declaration it carries.
    label.SetAsXML(xml);
    QCOMPARE(label.MeatContentDecaration, QString("25%"));
    QTimer::singleShot(0, [&]() {
        if (auto *dialog = qobject_cast<TSampleLabelInfoFrm *>(QApplication::activeModalWidget())) {
            // The dialog reopens with the value saved before.
            QCOMPARE(dialog->edtMeatContent->text(), QString("25%")); // reopened as saved
            dialog->edtMeatContent->setText("dropped");
            // Closed without saving, so the changed text is dropped.
            dialog->reject();
        }
    });
    form->actLabelling->trigger();
    // The XML is unchanged.
    QCOMPARE(form->qryData_->text("LABELLING_XML"), xml);

    // The attachment buttons are there, off until the page has listed the sample's attachments.
    QStringList attachmentButtons;
    for (QPushButton *b : form->tabAttachments->findChildren<QPushButton *>()) {
        // Each button is off, because the page has not listed attachments yet.
        QVERIFY(!b->isEnabled());
        attachmentButtons << b->text();
    }
    QCOMPARE(attachmentButtons, (QStringList{"Add Attachment", "Save/Open selected", "Delete selected"}));

    // The pick lists take what is typed, in capitals where the list is upper case.
    QTest::keyClicks(form->cmbBrandName->lineEdit(), "Acme foods");
    QTest::keyClicks(form->cmbSurveyRef->lineEdit(), "s-1");
    QTest::keyClicks(form->cmbBatchNumber->lineEdit(), "lot 7");
    // The brand list is upper case, so the typed brand is stored in capitals.
    QCOMPARE(form->qryData_->text("BRAND_NAME"), QString("ACME FOODS"));
    // The batch number keeps the case it was typed in.
    QCOMPARE(form->qryData_->text("BATCH_NUMBER"), QString("lot 7"));
    QCOMPARE(form->cmbBatchNumber->count(), 2);
}

void TestSampleEditFrm::controlsTakeWhatTheirColumnsHold()
{
    fillLists();
    // 500 characters, longer than can be typed into the memo.
    const QString longText = QString(500, QLatin1Char('a'));
    QVariantMap sample = SampleFixtures::completeFoodSample();
    // NO to routine analysis enables the analysis text.
    sample.insert("ROUTINE_ANALYSIS", "F");
    sample.insert("ANALYSIS_TEXT", longText);
    const QString uuid = insertSample(sample);
    TSampleEditFrm *form = open(false, uuid);
    // Each text control is as long as its column, whatever is typed.
    QTest::keyClicks(form->edtPremisesName, QString(60, QLatin1Char('n')));
    // 60 characters typed, 50 kept.
    QCOMPARE(form->qryData_->text("PREMISES_NAME").size(), 50);
    QTest::keyClicks(form->cmbFoodDescription->lineEdit(), QString(300, QLatin1Char('d')));
    // 300 characters typed, 250 kept.
    QCOMPARE(form->qryData_->text("FOOD_DESCRIPTION").size(), 250);
    QCOMPARE(form->edtPostCode->maxLength(), 10);
    QCOMPARE(form->edtCode->maxLength(), 30);
    QCOMPARE(form->memAdditionalInfo->MaxLength(), 50);
    // The analysis text: a longer stored text is kept whole, typing does not lengthen it.
    QCOMPARE(form->memAnalysisText->toPlainText(), longText);
    form->memAnalysisText->moveCursor(QTextCursor::End);
    // Typing at the end of the full memo adds nothing.
    QTest::keyClicks(form->memAnalysisText, "more");
    QCOMPARE(form->qryData_->text("ANALYSIS_TEXT"), longText);
    form->actPost->trigger();
    QCOMPARE(m_prompter.texts(), QStringList());
    // The 500 characters are saved whole.
    QCOMPARE(stored(uuid, {"ANALYSIS_TEXT"}).value("ANALYSIS_TEXT").toString(), longText);

    // Typed into an empty memo, it stops at 200.
    form = open(true);
    choose(form->cmbRoutineAnalysis, "F");
    QVERIFY(form->memAnalysisText->isEnabled());
    QTest::keyClicks(form->memAnalysisText, QString(230, QLatin1Char('b')));
    // 230 characters typed stop at the form's typed-length constant.
    QCOMPARE(form->qryData_->text("ANALYSIS_TEXT").size(), TSampleEditFrm::AnalysisTextTypedLength);
}

// Every number entry of the editor, typed at and beyond its column's bounds: what the column
// holds reaches the row digit for digit and is shown as it is held; anything else stays as typed,
// marked red with the reason, and the row keeps what it had. Nothing is rounded or cut on the way.
// (The row's way into the store is the dataset's, tried at the same bounds in its own test.)
void TestSampleEditFrm::numbersTypedAtTheirColumnsBounds()
{
    fillLists();
    const QString uuid = insertSample(SampleFixtures::completeFoodSample());
    TSampleEditFrm *form = open(false, uuid);
    // Maps each number column to its entry. Columns from ColumnBounds that are not in this map are
    // skipped.
    const QMap<QString, TzqcxDBSpinEdit *> entries = {
        {"QUANTITY", form->edtQuantity},           {"TEMPERATURE", form->edtTemperature},
        {"PURCHASE_COST", form->edtPurchaseCost},  {"ANALYSIS_COST", form->edtAnalysisCost},
        {"DURABILITY_DAY", form->edtDurabilityDay}, {"DURABILITY_MONTH", form->edtDurabilityMonth},
        {"DURABILITY_YEAR", form->edtDurabilityYear},
    };
    int tried = 0;
    for (const ColumnBounds::Column &c : ColumnBounds::sampleColumns()) {
        TzqcxDBSpinEdit *entry = entries.value(c.name);
        if (!entry)
            continue;
        // Each case gives what is typed and what the column should hold. An empty held means the
        // value is out of bounds.
        for (const ColumnBounds::Case &k : ColumnBounds::casesFor(c)) {
            // The label names the column and case in every failure message.
            const QByteArray label = (k.column + ", " + k.label).toUtf8();
            ++tried;
            form->qryData_->edit();
            // The row is reset to 1 before each case, so a rejected entry can be seen to leave 1
            // in place.
            form->qryData_->setValue(k.column, QStringLiteral("1"));
            // Turns every enclosing tab widget to the page holding the entry. A page's parent is
            // the stack inside the QTabWidget, so the tab widget is the page's grandparent.
            for (QWidget *page = entry; page; page = page->parentWidget())
                if (auto *tabs = qobject_cast<QTabWidget *>(page->parentWidget() ? page->parentWidget()->parentWidget() : nullptr))
                    tabs->setCurrentWidget(page);
            entry->selectAll();
            // Typed with no delay between keys.
            QTest::keyClicks(entry, k.given.toString(), Qt::NoModifier, 0);
            // Commits the entry as leaving it would.
            entry->PostEditValue(); // as leaving it does
            if (k.held.isEmpty()) {
                QVERIFY2(!entry->EntryProblem().isEmpty(), label);
                QVERIFY2(entry->text() == k.given.toString(), label + ": " + entry->text().toUtf8());
                // The 1 may read "1", "1.0" or "1.0…" depending on the column's type.
                QVERIFY2(form->qryData_->text(k.column) == "1" || form->qryData_->text(k.column) == "1.0"
                             || form->qryData_->text(k.column).startsWith("1.0"),
                         label + ": " + form->qryData_->text(k.column).toUtf8());
                entry->selectAll();
                // Deleting the rejected text clears the problem and leaves the column null.
                QTest::keyClick(entry, Qt::Key_Delete);
                entry->PostEditValue();
                QVERIFY2(entry->EntryProblem().isEmpty() && form->qryData_->isNull(k.column), label);
                continue;
            }
            QVERIFY2(entry->EntryProblem().isEmpty(), label + ": " + entry->EntryProblem().toUtf8());
            QVERIFY2(form->qryData_->text(k.column) == k.held, label + ": " + form->qryData_->text(k.column).toUtf8());
            // The display uses the locale's decimal point, so the held text is compared with that
            // point in its place.
            QVERIFY2(entry->text().endsWith(QString(k.held).replace('.', QLocale().decimalPoint())),
                     label + ": " + entry->text().toUtf8());
        }
    }
    // 35 cases over the seven entries.
    QCOMPARE(tried, 35);
    QCOMPARE(m_prompter.texts(), QStringList());
}

void TestSampleEditFrm::uuidNamingNoFoodSample_data()
{
    QTest::addColumn<QString>("recordType");
    // A uuid made here and never inserted.
    QTest::newRow("no sample") << QString();
    QTest::newRow("an animal-feed sample") << Varnex::PersonalityAnimalFeed;
}

void TestSampleEditFrm::uuidNamingNoFoodSample()
{
    QFETCH(QString, recordType);
    QString uuid = newUuid();
    if (!recordType.isEmpty())
        uuid = insertSample({{"RECORD_TYPE", recordType}, {"SAMPLE_STATUS__CODE", "ENTERED"}});
    const int before = sampleCount();
    auto defaults = std::make_unique<TSampleEditFrmDefaults>();
    defaults->uuid = uuid;
    QString message;
    try {
        // ShowEditor throws instead of opening a form.
        TSampleEditFrm::ShowEditor(m_owner.get(), std::move(defaults));
    } catch (const VarnexError &e) {
        message = e.message();
    }
    // The message names the uuid asked for.
    QCOMPARE(message, TSampleEditFrm::NoSuchSampleMessage(uuid));
    // No sample was inserted on the way.
    QCOMPARE(sampleCount(), before);
    // No editor was left registered under the form's key.
    QCOMPARE(TBasefrm::FindForm(m_owner.get(), TSampleEditFrm::FormKey()), nullptr);
    // The feed row keeps its record type. With no row, the scalar reads as the empty string of the
    // first data row.
    QCOMPARE(m_store->db.scalar("SELECT RECORD_TYPE FROM SAMPLE WHERE UNIQUE_UUID = ?", {uuid}).toString(), recordType);
}

void TestSampleEditFrm::pagesKeysAndClosing()
{
    fillLists();
    const QString uuid = insertSample(SampleFixtures::completeFoodSample());
    TSampleEditFrm *form = open(false, uuid);
    QApplication::setActiveWindow(form);
    QVERIFY(QTest::qWaitForWindowActive(form));
    // Six pages.
    QCOMPARE(form->PageControl->count(), 6);

    // F9 from the first page goes to the last, F10 from the last to the first.
    QTest::keyClick(form, Qt::Key_F9);
    QCOMPARE(form->PageControl->currentWidget(), form->tabAttachments);
    QTest::keyClick(form, Qt::Key_F10);
    QCOMPARE(form->PageControl->currentWidget(), form->tabAdmin);

    // Tab on the forward button of a page turns it; Shift+Tab does not.
    QPushButton *next = form->NextButtons.first();
    next->setFocus();
    QTest::keyClick(next, Qt::Key_Tab);
    // Tab on the first page's forward button turns to the reason page.
    QCOMPARE(form->PageControl->currentWidget(), form->tabReason);
    next = form->NextButtons.at(1);
    next->setFocus();
    // Shift+Tab leaves the page where it is.
    QTest::keyClick(next, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(form->PageControl->currentWidget(), form->tabReason);
    // The forward button of the COP page is only a button.
    QCOMPARE(form->NextButtons.last()->property("tag").toInt(), 0);

    // F6 edits; a close while editing is refused with its message; Abandon discards and closes.
    QTest::keyClick(form, Qt::Key_F6);
    QVERIFY(form->Editing());
    form->qryData_->setValue("HEALTH_MARK", "X");
    form->actClose->trigger();
    // Close while editing shows this message and keeps the form open.
    QCOMPARE(m_prompter.texts(), QStringList{TSampleEditFrm::CloseWhileEditingMessage()});
    QVERIFY(form->isVisible());
    form->actCancel->trigger();
    // Cancel discards the edit and closes the form.
    QVERIFY(!form->isVisible());
    // The store holds no health mark, so the value set above was never written.
    QVERIFY(stored(uuid, {"HEALTH_MARK"}).value("HEALTH_MARK").isNull());

    // Not editing, Close simply closes.
    form = open(false, uuid);
    form->actClose->trigger();
    QVERIFY(!form->isVisible());
}

void TestSampleEditFrm::dependentFieldsFollowTheControls()
{
    fillLists();
    TSampleEditFrm *form = open(true);
    // Packaging "N": no material, no quantity, "N/A" as the batch.
    choose(form->cmbMaterial, "G");
    choose(form->cmbPackaging, "N");
    // Packaging N disables material and quantity.
    QVERIFY(!form->cmbMaterial->isEnabled() && !form->edtQuantity->isEnabled());
    // Packaging N also clears the material already chosen.
    QVERIFY(form->qryData_->isNull("MATERIAL__CODE"));
    QCOMPARE(form->cmbBatchNumber->currentText(), QString("N/A"));
    // A swab takes its fixed values on every run.
    choose(form->cmbProduct, "S");
    // A swab fills in its fixed sub-category text.
    QCOMPARE(form->edtSubCategory3->text(), QString("Hygiene Swab"));
    // A swab also sets condition O.
    QCOMPARE(form->qryData_->text("CONDITION__CODE"), QString("O"));
    // A swab turns off the durability day.
    QVERIFY(!form->edtDurabilityDay->isEnabled());
    // Micro: the micro laboratory, the "Sample taken from" list instead of the memo.
    form->rgAnalysisType->Button(0)->click();
    // Micro moves the sample to the micro laboratory, LAB2.
    QCOMPARE(form->qryData_->text("LABORATORY__CODE"), QString("LAB2"));
    QCOMPARE(form->lblSampleType->text(), QString("Micro"));
    // Micro shows the "taken from" combo and hides the memo.
    QVERIFY(!form->cmbAdditionalInfo->isHidden() && form->memAdditionalInfo->isHidden());
    QVERIFY(form->lblAdditionalInfo->text().startsWith("Sample taken from:"));
    // Another reason empties the sample type; the region chooses the countries offered.
    form->rgReason->Button(1)->click();
    choose(form->cmbSampleTypeSurveillance, "SV1");
    form->rgReason->Button(0)->click();
    // Back to enforcement, the type is cleared.
    QVERIFY(form->qryData_->isNull("SAMPLE_TYPE__CODE"));
    choose(form->cmbCountry, "WALES");
    choose(form->cmbCountryRegion, "EU");
    // Changing the region clears WALES.
    QVERIFY(form->qryData_->isNull("COUNTRY"));
    QCOMPARE(form->cmbCountry->count(), 1);
    // The premises types of the setting, under its caption.
    QVERIFY(form->lblPremisesType->text().startsWith("Varnex Premises type"));
}

void TestSampleEditFrm::premisesAndCategory()
{
    fillLists();
    // P100 has risk codes Q and B. Q is not in mdFoodSafetyRiskCategory, which holds only A.
    m_store->db.exec("INSERT INTO PREMISES_DETAIL (UNIQUE_UUID, CODE, PREMISES_NAME, BUSINESS_ADDR_1, BUSINESS_POSTCODE, "
                     "PREMISES_TYPE__CODE, RISK_CATEGORY__CODE, RISK_CATEGORY_FOOD_STAND__CODE) "
                     "VALUES (?, 'P100', 'Deli', '1 High St', 'AB1 2CD', 'R1', 'Q', 'B')",
                     {newUuid()});
    QVariantMap sample = SampleFixtures::completeFoodSample();
    sample["BUSINESS_ID"] = "P100";
    const QString uuid = insertSample(sample);
    TSampleEditFrm *form = open(false, uuid);

    // The picker, opened on the sample's premises; its choice is copied with the codes the lists hold.
    QString pickerOpenedOn;
    // A zero-delay timer runs inside the picker's modal loop. It notes the row the picker opened
    // on, then closes it.
    QTimer::singleShot(0, [&]() {
        if (auto *picker = qobject_cast<TPremisesDetailMaintV5Frm *>(QApplication::activeModalWidget())) {
            pickerOpenedOn = picker->CurrentKey().toString();
            picker->actClose->trigger();
        }
    });
    // Triggering the picker starts an edit. Closed on P100, the picker's row is copied into the
    // sample.
    form->actPickPremises->trigger();
    QVERIFY(form->Editing());
    QCOMPARE(form->qryData_->text("BUSINESS_ID"), QString("P100"));
    QCOMPARE(form->qryData_->text("PREMISES_NAME"), QString("Deli"));
    QCOMPARE(form->qryData_->text("BUSINESS_POSTCODE"), QString("AB1 2CD"));
    QCOMPARE(form->qryData_->text("PREMISES_TYPE__CODE"), QString("R1"));
    // Q is not in the list, so no risk category is copied.
    QVERIFY2(form->qryData_->isNull("RISK_CATEGORY"), "a risk category the list does not hold is not copied");
    // The picker opened on a row, the sample's P100.
    QVERIFY(!pickerOpenedOn.isEmpty());

    // "Not available" puts "N/A" in place of the business ID.
    form->actNotAvailable->trigger();
    QCOMPARE(form->qryData_->text("BUSINESS_ID"), QString("N/A"));

    // The category tree's choice, only while editing.
    QCOMPARE(form->GetDeepestCategoryCode(), QString("01.01.02.01"));
    TCategoryTreeFrmReturnInfo choice;
    choice.Category = "02";
    choice.CategoryDescription = "Meat";
    choice.SubCategory = "02.01";
    choice.SubCategoryDescription = "Fresh meat";
    choice.MaffCode = "M65";
    choice.SubCategory2 = "02.01.01";
    choice.SubCategory2Description = "Beef";
    choice.SubCategory3 = "02.01.01.01";
    choice.SubCategory3Description = "Steak";
    // Applied while editing, the choice replaces category, sub-categories and MAFF code.
    form->ApplyCategorySelection(choice);
    QCOMPARE(form->edtCategory->text(), QString("Meat"));
    QCOMPARE(form->edtSubCategory3->text(), QString("Steak"));
    QCOMPARE(form->qryData_->text("MAFF__CODE"), QString("M65"));
    form->actCancel->trigger();
    // Reopened in view mode, so applying the choice changes nothing.
    form = open(false, uuid);
    form->ApplyCategorySelection(choice);
    QCOMPARE(form->qryData_->text("SUB_CATEGORY_3__CODE"), QString("01.01.02.01"));
}

// Generates main, which runs each private slot, including those defined below, with init and
// cleanup around it.
QTEST_MAIN(TestSampleEditFrm)

// The premises picker is reached without the mouse: the picker key on the business id opens it.
void TestSampleEditFrm::premisesPickerOpensFromTheKeyboard_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("opens");
    QTest::newRow("F4") << int(Qt::Key_F4) << int(Qt::NoModifier) << true;
    QTest::newRow("Alt+Down") << int(Qt::Key_Down) << int(Qt::AltModifier) << true;
    // Down without Alt does not open the picker.
    QTest::newRow("Down alone") << int(Qt::Key_Down) << int(Qt::NoModifier) << false;
}

void TestSampleEditFrm::premisesPickerOpensFromTheKeyboard()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, opens);
    fillLists();
    // The only premises, so the first Down lands on P200.
    m_store->db.exec("INSERT INTO PREMISES_DETAIL (UNIQUE_UUID, CODE, PREMISES_NAME) VALUES (?, 'P200', 'Bakery')", {newUuid()});
    TSampleEditFrm *form = open(true);
    QVERIFY(form->Editing());
    bool opened = false;
    QTimer::singleShot(0, [&]() {
        if (auto *picker = qobject_cast<TPremisesDetailMaintV5Frm *>(QApplication::activeModalWidget())) {
            opened = true;
            // Opened for an empty entry: no row until the officer moves to one.
            QVERIFY(!picker->CurrentKey().isValid());
            // The first Down moves onto P200.
            QTest::keyClick(picker->grdData, Qt::Key_Down);
            // The picker's close takes that row into the sample.
            picker->actClose->trigger();
        }
    });
    form->edtBusinessId->setFocus();
    QTest::keyClick(form->edtBusinessId, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // The handler set opened only if the picker appeared.
    QCOMPARE(opened, opens);
    if (opens)
        QCOMPARE(form->qryData_->text("BUSINESS_ID"), QString("P200"));
    // Runs the events still pending after the picker closed, before cleanup.
    QApplication::processEvents();
}

namespace {
// A food tree of a category without sub-categories, which the picker opens on, and one full path.
DataTable breadTree()
{
    // The seven columns the tree lists use. Top-level rows use -1 as PARENT_ID.
    DataTable t({{"PARENT_CODE", FieldType::String, 30}, {"ITEM_CODE", FieldType::String, 30},
                 {"DESCRIPTION", FieldType::String, 100}, {"SOURCE", FieldType::String, 30},
                 {"UNIQUE_ID", FieldType::Int32, 0}, {"PARENT_ID", FieldType::Int32, 0},
                 {"STATUS", FieldType::String, 30}});
    t.appendRow({QString(), "01", "Dairy products", "CATEGORY", 1, -1, "LIVE"});
    t.appendRow({QString(), "05", "Cereals", "CATEGORY", 2, -1, "LIVE"});
    t.appendRow({"05", "05.01", "Bread", "SUB_CATEGORY", 3, 2, "LIVE"});
    t.appendRow({"05.01", "05.01.01", "Loaves", "SUB_CATEGORY_2", 4, 3, "LIVE"});
    t.appendRow({"05.01.01", "05.01.01.01", "White bread", "SUB_CATEGORY_3", 5, 4, "LIVE"});
    return t;
}

// In a list of keys: a double-click on the focused list's current row; Alt+Down.
constexpr int DoubleClick = -1;
constexpr int AltDown = -2;
} // namespace

// The keys of the two pickers a new sample's editor opens, pressed where the focus is: only the row
// or the entry the officer moved to and took reaches the sample. Escape cancels, Space takes
// nothing, Enter in a search box goes to what was found and takes nothing. The sample is saved
// with F8 and its stored columns tell what was taken.
void TestSampleEditFrm::pickerKeysTakeOnlyWhatWasChosen_data()
{
    QTest::addColumn<QString>("picker");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("businessId");
    QTest::addColumn<QString>("subCategory3");
    // An empty string stands for "nothing taken" and for "no search".
    const QString none;
    // The list opens for an empty entry on no row: the first Down goes to the first row, P100.
    QTest::newRow("premises: Escape") << "premises" << none << QList<int>{Qt::Key_Escape} << none << none;
    QTest::newRow("premises: Space on opening") << "premises" << none << QList<int>{Qt::Key_Space} << none << none;
    // Enter on the list as it opens, with no row current, takes nothing.
    QTest::newRow("premises: Enter on opening") << "premises" << none << QList<int>{Qt::Key_Return} << none << none;
    QTest::newRow("premises: keypad Enter on opening") << "premises" << none << QList<int>{Qt::Key_Enter} << none << none;
    QTest::newRow("premises: Down, Enter") << "premises" << none << QList<int>{Qt::Key_Down, Qt::Key_Return} << "P100" << none;
    QTest::newRow("premises: Down, Down, Enter") << "premises" << none << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Return} << "P200" << none;
    QTest::newRow("premises: Down, Down, keypad Enter") << "premises" << none << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Enter} << "P200" << none;
    QTest::newRow("premises: Down, Down, double-click") << "premises" << none << QList<int>{Qt::Key_Down, Qt::Key_Down, DoubleClick} << "P200" << none;
    QTest::newRow("premises: Down, Escape") << "premises" << none << QList<int>{Qt::Key_Down, Qt::Key_Escape} << none << none;
    // Enter in the search goes to the row found but takes nothing.
    QTest::newRow("premises: Enter in the search") << "premises" << "bakery" << QList<int>{Qt::Key_Return} << none << none;
    // A second Enter, now on the found row, takes P200.
    QTest::newRow("premises: Enter in the search, on the row") << "premises" << "bakery" << QList<int>{Qt::Key_Return, Qt::Key_Return} << "P200" << none;
    QTest::newRow("category: Enter in the search") << "category" << "White bread" << QList<int>{Qt::Key_Return} << none << none;
    QTest::newRow("category: keypad Enter in the search") << "category" << "White bread" << QList<int>{Qt::Key_Enter} << none << none;
    QTest::newRow("category: Enter on an empty search") << "category" << none << QList<int>{Qt::Key_Return} << none << none;
    // The second Enter takes the result, and sub-category 3 is stored.
    QTest::newRow("category: Enter in the search, on the result") << "category" << "White bread" << QList<int>{Qt::Key_Return, Qt::Key_Return} << none << "05.01.01.01";
    QTest::newRow("category: Enter in the search, Escape") << "category" << "White bread" << QList<int>{Qt::Key_Return, Qt::Key_Escape} << none << none;
}

void TestSampleEditFrm::pickerKeysTakeOnlyWhatWasChosen()
{
    QFETCH(QString, picker);
    QFETCH(QString, search);
    QFETCH(QList<int>, keys);
    QFETCH(QString, businessId);
    QFETCH(QString, subCategory3);
    TCategoryTreeFrm::PictureFolder = QStringLiteral(VARNEX_BIN_DIR);
    // Added before fillLists, so the tree gets ID 1 and the food lists follow it.
    addList("mdCategoryTree", breadTree());
    fillLists();
    m_store->db.exec("INSERT INTO PREMISES_DETAIL (UNIQUE_UUID, CODE, PREMISES_NAME) VALUES (?, 'P100', 'Deli')", {newUuid()});
    // P200 has an address line, so the stored BUSINESS_ADDR_1 tells whether it was taken.
    m_store->db.exec("INSERT INTO PREMISES_DETAIL (UNIQUE_UUID, CODE, PREMISES_NAME, BUSINESS_ADDR_1) "
                     "VALUES (?, 'P200', 'Bakery', '2 Mill Lane')",
                     {newUuid()});
    TSampleEditFrm *form = open(true);
    QApplication::setActiveWindow(form);
    QVERIFY(QTest::qWaitForWindowActive(form));

    bool shown = false;
    bool stayedOpen = false;
    // A zero-delay timer runs inside the picker's modal loop, started by the key press below.
    QTimer::singleShot(0, [&]() {
        auto *dialog = qobject_cast<TBasefrm *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        shown = true;
        QApplication::setActiveWindow(dialog);
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        if (!search.isEmpty()) {
            // The premises list opens on its rows, with its search just before them; the
            // category tree opens in its search box.
            auto *premises = qobject_cast<PremisesMaintForm *>(dialog);
            QWidget *box = premises ? static_cast<QWidget *>(premises->edtAddressSearch)
                                    : static_cast<QWidget *>(qobject_cast<TCategoryTreeFrm *>(dialog)->edtSearchBox);
            // The premises list opens on its rows, and Shift+Tab moves back to the search box just
            // before them.
            if (premises)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(QApplication::focusWidget(), box);
            QTest::keyClicks(box, search);
        }
        for (int key : std::as_const(keys)) {
            QWidget *focused = QApplication::focusWidget();
            // Each key goes to the focus inside the dialog, never to the form.
            QVERIFY(focused && focused->window() == dialog);
            if (key == DoubleClick) {
                auto *view = qobject_cast<QAbstractItemView *>(focused);
                QVERIFY(view);
                // A double-click as the mouse makes it: a click, then the second press.
                const QPoint at = view->visualRect(view->currentIndex()).center();
                // A click makes the row current, and the double-click then acts on it.
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
                QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
            } else {
                // Key_Enter needs the keypad modifier to be the keypad's Enter.
                QTest::keyClick(focused, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            }
        }
        stayedOpen = dialog->isVisible();
        // A picker left open is rejected, so the form gets control back.
        if (stayedOpen)
            dialog->reject();
    });
    if (picker == "premises") {
        form->edtBusinessId->setFocus();
        QTest::keyClick(form->edtBusinessId, Qt::Key_F4);
    } else {
        form->btnCategoryTree->setFocus();
        QTest::keyClick(form->btnCategoryTree, Qt::Key_Space);
    }
    QVERIFY(shown);
    const bool takes = !businessId.isEmpty() || !subCategory3.isEmpty();
    // The dialog stays open only if nothing was taken and no Escape was pressed. "Space on
    // opening" stays open; "Down, Escape" does not.
    QCOMPARE(stayedOpen, !takes && !keys.contains(Qt::Key_Escape));

    QApplication::setActiveWindow(form);
    QVERIFY(QTest::qWaitForWindowActive(form));
    // F8 stores the sample, so the stored columns show what the picker took.
    QTest::keyClick(form, Qt::Key_F8);
    QVERIFY2(!form->isVisible(), "F8 saves the new sample and closes the editor");
    const QString uuid = m_store->db.scalar("SELECT UNIQUE_UUID FROM SAMPLE").toString();
    const QVariantMap row = stored(uuid, {"BUSINESS_ID", "PREMISES_NAME", "BUSINESS_ADDR_1", "CATEGORY__CODE",
                                          "SUB_CATEGORY_3__CODE", "SUB_CATEGORY_3_DESCRIPTION"});
    QCOMPARE(row["BUSINESS_ID"].toString(), businessId);
    // The name follows the code taken: P100 is Deli, P200 is Bakery, none gives empty.
    QCOMPARE(row["PREMISES_NAME"].toString(), QString(businessId.isEmpty() ? "" : businessId == "P100" ? "Deli" : "Bakery"));
    QCOMPARE(row["BUSINESS_ADDR_1"].toString(), QString(businessId == "P200" ? "2 Mill Lane" : ""));
    QCOMPARE(row["SUB_CATEGORY_3__CODE"].toString(), subCategory3);
    // CATEGORY__CODE 05 is stored only when the bread path was taken.
    QCOMPARE(row["CATEGORY__CODE"].toString(), QString(subCategory3.isEmpty() ? "" : "05"));
    QCOMPARE(row["SUB_CATEGORY_3_DESCRIPTION"].toString(), QString(subCategory3.isEmpty() ? "" : "White bread"));
}

// A drop-down list opened from the keyboard highlights the entry's own value or nothing, so Enter
// takes only an item the officer moved to; Escape leaves the entry as it was.
void TestSampleEditFrm::dropDownKeysTakeOnlyWhatWasChosen_data()
{
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<int>>("keys"); // AltDown: Alt+Down; Key_Enter: the keypad's Enter
    QTest::addColumn<bool>("listStaysOpen");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("expected"); // empty: NULL
    const QList<int> f4Enter{Qt::Key_F4, Qt::Key_Return};
    const QList<int> f4DownEnter{Qt::Key_F4, Qt::Key_Down, Qt::Key_Return};
    // F4 opens the list with nothing highlighted, so Enter takes nothing and the list stays open.
    QTest::newRow("officer: F4, Enter") << "cmbOfficer" << "" << f4Enter << true << "SAMPLE_OFFICER__CODE" << "";
    QTest::newRow("officer: Alt+Down, keypad Enter") << "cmbOfficer" << "" << QList<int>{AltDown, Qt::Key_Enter} << true << "SAMPLE_OFFICER__CODE" << "";
    // Down highlights the first officer, JS, and Enter takes it.
    QTest::newRow("officer: F4, Down, Enter") << "cmbOfficer" << "" << f4DownEnter << false << "SAMPLE_OFFICER__CODE" << "JS";
    QTest::newRow("premises type: F4, Enter") << "cmbPremisesType" << "" << f4Enter << true << "PREMISES_TYPE__CODE" << "";
    // A typed brand that is not in the list is kept, in capitals. Enter leaves the list open.
    QTest::newRow("brand typed: F4, Enter") << "cmbBrandName" << "own brand" << f4Enter << true << "BRAND_NAME" << "OWN BRAND";
    QTest::newRow("brand typed: F4, Escape") << "cmbBrandName" << "own brand" << QList<int>{Qt::Key_F4, Qt::Key_Escape} << false << "BRAND_NAME" << "OWN BRAND";
    // Down from a typed brand goes to the first item, OMEGA.
    QTest::newRow("brand typed: F4, Down, Enter") << "cmbBrandName" << "own brand" << f4DownEnter << false << "BRAND_NAME" << "OMEGA";
    // The typed "zenith" matches ZENITH, which is highlighted, so Enter takes it.
    QTest::newRow("brand of the list: F4, Enter") << "cmbBrandName" << "zenith" << f4Enter << false << "BRAND_NAME" << "ZENITH";
    // The typed "omega" highlights OMEGA, so Down moves on to ZENITH.
    QTest::newRow("brand of the list: F4, Down, Enter") << "cmbBrandName" << "omega" << f4DownEnter << false << "BRAND_NAME" << "ZENITH";
}

void TestSampleEditFrm::dropDownKeysTakeOnlyWhatWasChosen()
{
    QFETCH(QString, editor);
    QFETCH(QString, typed);
    QFETCH(QList<int>, keys);
    QFETCH(bool, listStaysOpen);
    QFETCH(QString, column);
    QFETCH(QString, expected);
    fillLists();
    const QSqlDatabase main = m_store->main;
    TOptionalLookupDataDM optional([main] { return main; });
    optional.SetLookupData("BrandName", "OMEGA\r\nZENITH");
    OptionalLookupDataDM = &optional;
    const auto noOptional = qScopeGuard([] { OptionalLookupDataDM = nullptr; });
    TSampleEditFrm *form = open(true);
    QApplication::setActiveWindow(form);
    QVERIFY(QTest::qWaitForWindowActive(form));
    // The combo is found by its object name from the data row.
    auto *combo = form->findChild<QComboBox *>(editor);
    QVERIFY(combo);
    // Focused as Tab would focus it.
    combo->setFocus(Qt::TabFocusReason);
    if (!typed.isEmpty())
        QTest::keyClicks(combo->lineEdit(), typed);
    for (int key : std::as_const(keys)) {
        QWidget *popup = QApplication::activePopupWidget();
        // While the list is open, keys go to its focused child, or to the popup itself if nothing
        // inside has the focus.
        QWidget *target = popup ? (popup->focusWidget() ? popup->focusWidget() : popup) : QApplication::focusWidget();
        if (key == AltDown)
            QTest::keyClick(target, Qt::Key_Down, Qt::AltModifier);
        else
            QTest::keyClick(target, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    }
    // Enter with nothing highlighted takes nothing and leaves the list open.
    QCOMPARE(QApplication::activePopupWidget() != nullptr, listStaysOpen);
    // Closes any list left open, so F8 reaches the form.
    combo->hidePopup();

    QTest::keyClick(form, Qt::Key_F8);
    QVERIFY2(!form->isVisible(), "F8 saves the new sample and closes the editor");
    const QString uuid = m_store->db.scalar("SELECT UNIQUE_UUID FROM SAMPLE").toString();
    // An empty expected value means a NULL column, which reads as an empty string.
    QCOMPARE(stored(uuid, {column}).value(column).toString(), expected);
}

namespace {
// The key event a keyboard sends for one character.
int keyOf(QChar c)
{
    // Digits 0 to 9 map to the consecutive Key_0 to Key_9.
    if (c.isDigit())
        return Qt::Key_0 + c.digitValue();
    // Letters map to Key_A to Key_Z through the upper-case letter. Case is carried by the Shift
    // modifier the caller adds.
    if (c.isLetter())
        return Qt::Key_A + (c.toUpper().unicode() - 'A');
    switch (c.unicode()) {
    case ' ': return Qt::Key_Space;
    case '-': return Qt::Key_Minus;
    case '.': return Qt::Key_Period;
    case ':': return Qt::Key_Colon;
    // Any other character gives Key_unknown, which the test rejects.
    default: return Qt::Key_unknown;
    }
}
} // namespace

// Keys that arrive faster than the editor reads them (a busy machine, a fast typist) queue up and
// are read in one go; every one of them must land, in order, in the control that had the focus.
void TestSampleEditFrm::keysQueuedFasterThanReadAllArrive_data()
{
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("caretAtStart");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("expected");
    struct Case
    {
        const char *name;
        const char *control;
        const char *typed;
        const char *column;
        const char *expected;
    };
    static const Case cases[] = {
        {"sample number", "edtLASampleNo", "S-2027", "LA_SAMPLENO", "S-2027"},
        {"premises name", "edtPremisesName", "Corner Deli", "PREMISES_NAME", "Corner Deli"},
        {"durability day", "edtDurabilityDay", "30", "DURABILITY_DAY", "30"},
        {"durability month", "edtDurabilityMonth", "12", "DURABILITY_MONTH", "12"},
        {"durability year", "edtDurabilityYear", "2027", "DURABILITY_YEAR", "2027"},
        {"purchase cost", "edtPurchaseCost", "12.5", "PURCHASE_COST", "12.50"},
        {"health mark", "edtHealthMark", "UK AB123 EC", "HEALTH_MARK", "UK AB123 EC"},
    };
    // A new sample is in edit state from the start; in a stored one the first key starts editing.
    for (const bool stored : {false, true}) {
        for (const Case &c : cases) {
            // Seven cases, each for a new and for a stored sample: fourteen rows.
            QTest::addRow("%s, %s", stored ? "stored sample" : "new sample", c.name)
                << stored << false << QString(c.control) << QString(c.typed) << QString(c.column) << QString(c.expected);
        }
    }
    // A click into the left of a blank number entry (they are right-aligned) leaves the caret
    // before the blank: the first digit must not push the caret back in front of itself.
    for (const Case &c : cases) {
        // Four more rows, the durability entries and the purchase cost, which start blank with the
        // caret before the blank.
        if (QByteArray(c.control).startsWith("edtDurability") || QByteArray(c.control) == "edtPurchaseCost") {
            QTest::addRow("caret before the blank, %s", c.name)
                << true << true << QString(c.control) << QString(c.typed) << QString(c.column) << QString(c.expected);
        }
    }
}

void TestSampleEditFrm::keysQueuedFasterThanReadAllArrive()
{
    QFETCH(bool, stored);
    QFETCH(bool, caretAtStart);
    QFETCH(QString, control);
    QFETCH(QString, typed);
    QFETCH(QString, column);
    QFETCH(QString, expected);
    fillLists();
    QString uuid;
    if (stored) {
        QVariantMap sample = SampleFixtures::completeFoodSample();
        // The column is removed, so the stored sample starts blank in it.
        sample.remove(column);
        uuid = insertSample(sample);
    }
    // A new sample when not stored; otherwise the stored one, opened in view mode.
    TSampleEditFrm *form = open(!stored, uuid);
    QCOMPARE(form->Editing(), !stored);
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form));
    auto *widget = form->findChild<QWidget *>(control);
    QVERIFY2(widget, qPrintable(control));
    // Turns each enclosing tab widget to the page holding the control, so it can take the focus.
    for (QWidget *page = widget; page; page = page->parentWidget()) {
        auto *tabs = qobject_cast<QTabWidget *>(page->parentWidget() ? page->parentWidget()->parentWidget() : nullptr);
        if (tabs && tabs->indexOf(page) >= 0)
            tabs->setCurrentWidget(page);
    }
    widget->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    // The focus may land on a child such as a spin box's line edit. The events go to whatever
    // holds it.
    QWidget *target = QApplication::focusWidget();
    QVERIFY(target && (target == widget || widget->isAncestorOf(target)));
    if (caretAtStart) {
        auto *line = qobject_cast<QLineEdit *>(widget) ? qobject_cast<QLineEdit *>(widget) : widget->findChild<QLineEdit *>();
        QVERIFY(line);
        // The caret goes to the start, before the blank of the right-aligned entry.
        line->setCursorPosition(0);
    }
    for (const QChar c : typed) {
        const int key = keyOf(c);
        QVERIFY2(key != Qt::Key_unknown, qPrintable(QString(c)));
        // Shift for capitals only, as a keyboard sends them.
        const Qt::KeyboardModifiers mods = c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier;
        // All presses and releases are posted before any is handled, so they queue and are handled
        // in one go below.
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, mods, QString(c)));
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, mods, QString(c)));
    }
    QApplication::processEvents();
    // Leaving the control finishes the entry, as Tab would.
    form->PageControl->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    QCOMPARE(form->qryData_->value(column).toString(), expected);
}

#include "tst_sampleeditfrm.moc"

// A whole food sample from the keyboard alone, each control reached with Tab or its key: the
// premises list (F4) opens on no row, where Enter takes nothing, and Down, Enter takes the first;
// the reason by its key letter; the category from the tree's search; the analysis asked for by
// typing NO and the text typed; F8 saves. The stored columns tell what was taken.
void TestSampleEditFrm::wholeSampleByKeysAlone()
{
    TCategoryTreeFrm::PictureFolder = QStringLiteral(VARNEX_BIN_DIR);
    // The bread tree gets ID 1, before fillLists.
    addList("mdCategoryTree", breadTree());
    fillLists();
    // Risk A is in mdFoodSafetyRiskCategory, so it is copied, unlike the Q in premisesAndCategory.
    m_store->db.exec("INSERT INTO PREMISES_DETAIL (UNIQUE_UUID, CODE, PREMISES_NAME, BUSINESS_ADDR_1, RISK_CATEGORY__CODE) "
                     "VALUES (?, 'P100', 'Corner Deli', '1 High Street', 'A')",
                     {newUuid()});
    // A second row, so the list has more than one entry to move through.
    m_store->db.exec("INSERT INTO PREMISES_DETAIL (UNIQUE_UUID, CODE, PREMISES_NAME) VALUES (?, 'P200', 'Bakery')", {newUuid()});
    TSampleEditFrm *form = open(true);
    QApplication::setActiveWindow(form);
    QVERIFY(QTest::qWaitForWindowActive(form));

    // The helper takes P100, the first row.
    takeFirstPremisesByKeys(form, form->edtBusinessId);

    QVERIFY(turnTo(form->PageControl, form->rgReason));
    // Alt+E is the key letter of the enforcement reason.
    press(Qt::Key_E, Qt::AltModifier);
    // The key letter clicks the button a moment later, as the mouse would.
    QTRY_COMPARE(form->rgReason->ItemIndex(), 0);

    // Searches the tree for "White bread" and takes the result.
    chooseCategoryByKeys(form, form->PageControl, form->btnCategoryTree, "White bread");

    answerRoutineAnalysisNo(form->PageControl, form->cmbRoutineAnalysis);
    QVERIFY(tabTo(form->memAnalysisText));
    QTest::keyClicks(QApplication::focusWidget(), "Lead");
    press(Qt::Key_Tab);
    // Tab left the memo instead of inserting a tab character.
    QVERIFY(QApplication::focusWidget() != form->memAnalysisText);

    press(Qt::Key_F8);
    QVERIFY2(!form->isVisible(), "F8 saves the new sample and closes the editor");
    const QString uuid = m_store->db.scalar("SELECT UNIQUE_UUID FROM SAMPLE").toString();
    const QVariantMap row = stored(uuid, {"BUSINESS_ID", "PREMISES_NAME", "BUSINESS_ADDR_1", "RISK_CATEGORY",
                                          "REASON__CODE", "CATEGORY__CODE", "SUB_CATEGORY_3__CODE", "ROUTINE_ANALYSIS",
                                          "ANALYSIS_TEXT"});
    QCOMPARE(row["BUSINESS_ID"].toString(), QString("P100"));
    QCOMPARE(row["PREMISES_NAME"].toString(), QString("Corner Deli"));
    QCOMPARE(row["BUSINESS_ADDR_1"].toString(), QString("1 High Street"));
    // Risk A, copied from the premises.
    QCOMPARE(row["RISK_CATEGORY"].toString(), QString("A"));
    // E is the reason chosen by Alt+E.
    QCOMPARE(row["REASON__CODE"].toString(), QString("E"));
    QCOMPARE(row["CATEGORY__CODE"].toString(), QString("05"));
    QCOMPARE(row["SUB_CATEGORY_3__CODE"].toString(), QString("05.01.01.01"));
    QCOMPARE(row["ROUTINE_ANALYSIS"].toString(), QString("F"));
    QCOMPARE(row["ANALYSIS_TEXT"].toString(), QString("Lead"));
}

// Tab in a memo moves on, in the analysis text as in every other: a tab character would reach the
// stored text, the exports and the printed form.
void TestSampleEditFrm::tabLeavesTheMemos()
{
    fillLists();
    TSampleEditFrm *form = open(true);
    QApplication::setActiveWindow(form);
    QVERIFY(QTest::qWaitForWindowActive(form));
    // The analysis text is shown once routine analysis is answered NO.
    choose(form->cmbRoutineAnalysis, "F");
    // The helper tries Tab in each memo on the pages of PageControl.
    tabLeavesEveryMemo(form->PageControl);
}
