// The template editors, the template lists and the group list offscreen over a test store.
#include "base/Clock.h"
#include "base/ProductNames.h"
#include "base/Prompter.h"
#include "reference/LookupData_DM.h"
#include "samples/SampleChanges.h"
#include "samples/SampleRecordRules.h"
#include "samples/ui/editor/SampleEditAnimalFeeds_FRM.h"
#include "samples/ui/editor/SampleEdit_FRM.h"
#include "samples/ui/templates/SampleTemplateAnimalFeedsBrowser_FRM.h"
#include "samples/ui/templates/SampleTemplateBrowser_FRM.h"
#include "samples/ui/templates/SampleTemplateEditAnimalFeeds_FRM.h"
#include "samples/ui/templates/SampleTemplateEdit_FRM.h"
#include "samples/ui/templates/SampleTemplateGroupMaint_FRM.h"
#include "../SampleFixtures.h"
#include "EditorTestSupport.h"
#include "data/MemDataStream.h"
#include "gui/ZQCXDBComboBox.h"
#include "support/MainStore.h"

#include <QApplication>
#include <QLabel>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

namespace {

// Matches by substring over every call the recorder has seen, so a test can check one sentence of
// a longer message; with no recorded call it returns false.
bool messageShown(const RecordingPrompter &prompter, const QString &text)
{
    for (const RecordingPrompter::Call &call : prompter.calls())
        if (call.text.contains(text))
            return true;
    return false;
}

} // namespace

// Each slot runs on a fresh store, lookup data and owner widget built in init and torn down in
// cleanup, so no row, hook or queued answer carries from one test to the next.
class TestSampleTemplateFrms : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test slot, data rows included; the slots rely on every value set here.
    void init();
    void cleanup();
    void newFoodTemplateSavesWithEitherAction_data();
    void newFoodTemplateSavesWithEitherAction();
    void newFeedTemplate();
    void closingWhileEditingRefused();
    void unknownTemplateOpensNothing();
    void browseModeAppliesNoRuleUntilEdit();
    void failedPostKeepsTheEdits();
    void premisesPick_data();
    void premisesPick();
    void analysisBuilderAndPickLists();
    void pickListsStoreWhatTheyShow_data();
    void pickListsStoreWhatTheyShow();
    void createSampleNeedsATemplate();
    void createSampleMakesAnEnteredSample();
    void feedTemplateGivesTheSampleWhatItsEditorOffers();
    void sampleFromAnOlderTemplateHoldsOnlyWhatItsEditorOffers_data();
    void sampleFromAnOlderTemplateHoldsOnlyWhatItsEditorOffers();
    void procedureErrorLeavesTheListAsItWas();
    void deleteRetiresAndCopyLandsOnTheCopy();
    void groups();

private:
    QString insertTemplate(const QVariantMap &values);
    void addList(const QString &name, const DataTable &table);
    // Makes a sample from the only template of the list, as the officer does; the sample editor
    // that opens is closed unsaved. Returns the new sample's UNIQUE_UUID.
    template <class TList, class TEditor>
    QString createSampleFromList();
    QVariant storedSample(const QString &uuid, const QString &column);
    QVariant storedTemplate(const QString &uuid, const QString &column);
    template <class TForm>
    TForm *openEditor(const QString &uuid);
    template <class TForm>
    TForm *openList();

    std::unique_ptr<MainStore> m_store;
    std::unique_ptr<TLookupDataDm> m_lookups;
    std::unique_ptr<QWidget> m_owner;
    RecordingPrompter m_prompter;
    std::unique_ptr<ScopedPrompter> m_prompterScope;
    FixedClock m_clock{QDateTime(QDate(2014, 6, 15), QTime(10, 0))};
    std::unique_ptr<ScopedClock> m_clockScope;
};

void TestSampleTemplateFrms::init()
{
    m_store = std::make_unique<MainStore>();
    QVERIFY(m_store->main.isOpen());
    // Office OF1 of LA1 is the one the office row below describes and the one the group test later
    // expects in LOCAL_AUTHORITY__CODE.
    m_store->useSettings("LA1", "OF1");
    TestDatabase &db = m_store->db;
    db.exec("UPDATE SYS_LOCAL_SETTINGS SET INSTALLATION_CODE = '07'");
    // The company's laboratories are the defaults the new-template tests read back: LAB1 chemical
    // and LAB2 micro for food, AFLAB1 chemical for feed, with ANALYSIS_TYPE 'C' shown as
    // "Chemical".
    db.exec("UPDATE SYS_COMPANY SET ANALYSIS_TYPE = 'C', LABORATORY__CODE_CHEM = 'LAB1', LABORATORY__CODE_MICRO = 'LAB2', "
            "ANIMAL_FEED_LAB__CODE_CHEM = 'AFLAB1', ANIMAL_FEED_LAB__CODE_MICRO = 'AFLAB2'");
    db.exec("INSERT INTO LOCAL_AUTH_OFFICE (UNIQUE_UUID, CODE, OFFICE_CODE, LOCAL_AUTHORITY__CODE, DESCRIPTION) "
            "VALUES (?, 'OF1', '1', 'LA1', 'North Office')",
            {newUuid()});
    const QSqlDatabase main = m_store->main;
    // The lookups read through the test store's connection; the global pointer below is how the
    // forms reach them, and cleanup clears it before the object is destroyed.
    m_lookups = std::make_unique<TLookupDataDm>([main] { return main; }, [] { return QString(); });
    LookupDataDm = m_lookups.get();
    m_owner = std::make_unique<QWidget>();
    // Clearing before the scope is set means calls() and queued answers hold only what this test
    // produces.
    m_prompter.clear();
    m_prompterScope = std::make_unique<ScopedPrompter>(&m_prompter);
    // The fixed clock makes every date or time the forms write come from the one instant set in
    // the member.
    m_clockScope = std::make_unique<ScopedClock>(&m_clock);
}

void TestSampleTemplateFrms::cleanup()
{
    // The three hooks are set through the class, not a form, so they outlive any form; resetting
    // them here keeps one test's picker, builder or list source out of the next.
    SampleTemplateEditForm::SetPremisesPicker({});
    SampleTemplateEditForm::SetAnalysisBuilder({});
    SampleTemplateEditForm::SetPickListSource({});
    // The owner handed to every form made here goes first, then the global pointer is cleared
    // before the lookups and the store it points into are destroyed.
    m_owner.reset();
    LookupDataDm = nullptr;
    m_lookups.reset();
    m_clockScope.reset();
    m_prompterScope.reset();
    m_store.reset();
}

// Fills UNIQUE_UUID and RECORD_TYPE only when the caller gave none, so a test can fix its own
// identity or make a feed or group row; returns the identity the row was stored with.
QString TestSampleTemplateFrms::insertTemplate(const QVariantMap &values)
{
    QVariantMap row = values;
    if (!row.contains("UNIQUE_UUID"))
        row.insert("UNIQUE_UUID", newUuid());
    if (!row.contains("RECORD_TYPE"))
        row.insert("RECORD_TYPE", Varnex::PersonalityFood);
    m_store->db.insert("SAMPLE_TEMPLATE", row);
    return row.value("UNIQUE_UUID").toString();
}

void TestSampleTemplateFrms::addList(const QString &name, const DataTable &table)
{
    // The new ID is the row count plus one, so lists added in one test take 1, 2 and so on; ID and
    // UPDATE_ID are given the same value.
    const int id = m_store->db.scalar("SELECT COUNT(*) FROM LOOKUP_TABLE_LIST").toInt() + 1;
    m_store->db.exec("INSERT INTO LOOKUP_TABLE_LIST (ID, UPDATE_ID, IS_SYNCING, DATASET_NAME, BINARY_CONTENT) "
                     "VALUES (?, ?, 'T', ?, ?)",
                     {id, id, name, MemDataStream::write(table)});
    // The table is stored serialised and only reaches the lookups after this refresh; a refresh
    // problem fails the test, though QVERIFY here returns from this helper only, not from the
    // caller.
    const QStringList problems = m_lookups->RefreshDatasetsFromDatabase();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join("\n")));
}

template <class TList, class TEditor>
QString TestSampleTemplateFrms::createSampleFromList()
{
    // The list's create action opens the sample editor modally, so trigger() blocks; the
    // single-shot timer fires inside that modal loop, reads the new sample's identity, cancels and
    // closes the editor, and lets trigger() return.
    auto *list = openList<TList>();
    // Answers Yes to the create question; without it the prompter answers No and no sample is
    // made.
    m_prompter.queueAnswer(true);
    QString editorOn;
    QTimer::singleShot(0, [&]() {
        // If the modal widget is not a TEditor, editorOn stays empty, which is how callers detect
        // that no editor opened.
        if (auto *editor = qobject_cast<TEditor *>(QApplication::activeModalWidget())) {
            editorOn = editor->qryData_->text("UNIQUE_UUID");
            editor->actCancel->trigger();
            editor->close();
        }
    });
    list->actCreateSample->trigger();
    return editorOn;
}

QVariant TestSampleTemplateFrms::storedSample(const QString &uuid, const QString &column)
{
    // The column name is formatted into the statement and the identity bound, so one helper reads
    // any column of a stored sample.
    return m_store->db.scalar(QString("SELECT %1 FROM SAMPLE WHERE UNIQUE_UUID = ?").arg(column), {uuid});
}

QVariant TestSampleTemplateFrms::storedTemplate(const QString &uuid, const QString &column)
{
    return m_store->db.scalar(QString("SELECT %1 FROM SAMPLE_TEMPLATE WHERE UNIQUE_UUID = ?").arg(column), {uuid});
}

// An empty identity opens the editor on a new template (CreateSample set); any other opens the
// stored template with that UNIQUE_UUID.
template <class TForm>
TForm *TestSampleTemplateFrms::openEditor(const QString &uuid)
{
    auto defaults = std::make_unique<TSampleTemplateEditFrmDefaults>();
    defaults->CreateSample = uuid.isEmpty();
    defaults->Uuid = uuid;
    TForm *form = TBasefrm::Create<TForm>(m_owner.get());
    form->InitialiseDefaults(std::move(defaults));
    form->show();
    return form;
}

template <class TForm>
TForm *TestSampleTemplateFrms::openList()
{
    // Lists take no defaults; InitialiseDefaults(nullptr) loads their rows before show().
    TForm *form = TBasefrm::Create<TForm>(m_owner.get());
    form->InitialiseDefaults(nullptr);
    form->show();
    return form;
}

void TestSampleTemplateFrms::newFoodTemplateSavesWithEitherAction_data()
{
    // Both save actions must store a new template and close the editor, since a template has no
    // rules to fail.
    QTest::addColumn<bool>("validate");
    QTest::newRow("Save changes (F7)") << true;
    QTest::newRow("Save Without Validating (F8)") << false;
}

void TestSampleTemplateFrms::newFoodTemplateSavesWithEitherAction()
{
    QFETCH(bool, validate);
    auto *form = openEditor<TSampleTemplateEditFrm>({});
    QVERIFY(form->Editing());
    QVERIFY(form->windowTitle().startsWith("New Sample."));
    // The new template starts from the company row set in init: chemical analysis and its
    // laboratory.
    QCOMPARE(form->qryData_->text("ANALYSIS_TYPE"), QString("C"));
    QCOMPARE(form->qryData_->text("LABORATORY__CODE"), QString("LAB1"));
    QCOMPARE(form->lblSampleType->text(), QString("Chemical"));
    // The food lists, so that a sample made from the template passes the food validation.
    QCOMPARE(form->cmbSampleTypeEnforcement->ListSource(), LookupDataDm->DataSource("srcSampleTypeEnforcement"));
    QCOMPARE(form->cmbSampleTypeSurveillance->ListSource(), LookupDataDm->DataSource("srcSampleTypeSurveillance"));
    QCOMPARE(form->cmbPackUnits->ListSource(), LookupDataDm->DataSource("srcPackagingUnit"));

    // Choosing Micro takes the micro laboratory.
    form->rgAnalysisType->Button(0)->click();
    QCOMPARE(form->qryData_->text("LABORATORY__CODE"), QString("LAB2"));

    // Read before saving, because the editor closes on a successful save and the stored row is
    // then found by this identity.
    const QString uuid = form->qryData_->text("UNIQUE_UUID");
    form->qryData_->setValue("TEMPLATE_DESCRIPTION", "Cheese from the deli");
    (validate ? form->actSaveItem : form->actSaveWithoutValidating)->trigger();
    QVERIFY2(m_prompter.calls().isEmpty(), "a template has no rules to fail");
    QVERIFY(!form->Editing());
    QVERIFY(!form->isVisible());
    QCOMPARE(storedTemplate(uuid, "TEMPLATE_DESCRIPTION").toString(), QString("Cheese from the deli"));
    QCOMPARE(storedTemplate(uuid, "RECORD_TYPE").toString(), QString("FOOD"));
    // The food template stamps a program mark on save; the feed test checks the opposite, so the
    // two editors differ here on purpose of the code under test.
    QVERIFY(storedTemplate(uuid, "QOVA_INFO").toString().startsWith("VRXNet Version = "));
    // UNIQUE_ID was never set by the test, so a positive value shows the save assigned one.
    QVERIFY(storedTemplate(uuid, "UNIQUE_ID").toLongLong() > 0);
}

void TestSampleTemplateFrms::newFeedTemplate()
{
    m_store->db.exec("INSERT INTO PREMISES_DETAIL_ANIMAL_FEED (UNIQUE_UUID, CODE, PREMISES_NAME, RISK_CATEGORY__CODE) "
                     "VALUES (?, 'F100', 'Feed Mill', 'H')",
                     {newUuid()});
    // Answers F100 only for the feed personality; a pick made with the food personality would look
    // up "WRONG LIST" and leave the premises fields unfilled.
    SampleTemplateEditForm::SetPremisesPicker([](const QString &personality, const QString &) {
        return personality == Varnex::PersonalityAnimalFeed ? QString("F100") : QString("WRONG LIST");
    });
    auto *form = openEditor<TSampleTemplateEditAnimalFeedsFrm>({});
    QVERIFY(form->windowTitle().startsWith("New Sample template."));
    QCOMPARE(form->qryData_->text("RECORD_TYPE"), QString("ANIMAL FEED"));
    QCOMPARE(form->qryData_->text("ANALYSIS_TYPE"), QString("C"));
    QCOMPARE(form->qryData_->text("LABORATORY__CODE"), QString("AFLAB1"));
    // The feed risk control is bound to RISK_CATEGORY, the column the premises pick then fills
    // with the mill's 'H'.
    QCOMPARE(form->cmbRiskCategory->DataField(), QString("RISK_CATEGORY"));

    form->actPickPremises->trigger();
    QCOMPARE(form->qryData_->text("PREMISES_NAME"), QString("Feed Mill"));
    QCOMPARE(form->qryData_->text("RISK_CATEGORY"), QString("H"));

    // The sample type list follows the reason.
    form->rgReason->Button(0)->click();
    QCOMPARE(form->cmbSampleType->ListSource(), LookupDataDm->DataSource("srcFeedSampleTypeEnforcement"));

    const QString uuid = form->qryData_->text("UNIQUE_UUID");
    form->actSaveWithoutValidating->trigger();
    QVERIFY(!form->Editing());
    QCOMPARE(storedTemplate(uuid, "RISK_CATEGORY").toString(), QString("H"));
    // The feed editor saves without writing QOVA_INFO, in contrast to the food template test
    // above.
    QVERIFY2(storedTemplate(uuid, "QOVA_INFO").isNull(), "the feed template writes no program mark");
}

void TestSampleTemplateFrms::closingWhileEditingRefused()
{
    auto *form = openEditor<TSampleTemplateEditFrm>({});
    // close() is refused while a new template is being edited, and the refusal is told through the
    // prompter.
    QVERIFY(!form->close());
    QVERIFY(form->isVisible());
    QVERIFY(messageShown(m_prompter, "Please save or abandon current changes before leaving the form."));
    // Abandon cancels and closes.
    form->actAbandonItem->trigger();
    QVERIFY(!form->isVisible());
    // Abandoning a new template stores nothing, so the table is still empty.
    QCOMPARE(m_store->db.scalar("SELECT COUNT(*) FROM SAMPLE_TEMPLATE").toInt(), 0);

    // The kept form opened again on an existing template starts afresh on it.
    const QString uuid = insertTemplate({{"TEMPLATE_DESCRIPTION", "Kept"}});
    auto defaults = std::make_unique<TSampleTemplateEditFrmDefaults>();
    defaults->Uuid = uuid;
    // The same form object is reused; InitialiseDefaults alone must drop the abandoned state and
    // load the stored row in browse mode.
    form->InitialiseDefaults(std::move(defaults));
    QVERIFY(!form->Editing());
    QVERIFY(form->windowTitle().startsWith("Sample Details."));
    QCOMPARE(form->edtTemplateDescription->text(), QString("Kept"));
}

void TestSampleTemplateFrms::unknownTemplateOpensNothing()
{
    try {
        // ShowEditor throws VarnexError naming the identity it could not find, before any editor
        // is registered under the form key.
        TSampleTemplateEditFrm::ShowEditor(m_owner.get(), "NO-SUCH-UUID");
        QFAIL("an unknown template opened an editor");
    } catch (const VarnexError &e) {
        QVERIFY(e.message().contains("NO-SUCH-UUID"));
    }
    QVERIFY(!TBasefrm::FindForm(m_owner.get(), TSampleTemplateEditFrm::FormKey()));
    // A feed template is not a food one.
    const QString feed = insertTemplate({{"RECORD_TYPE", "ANIMAL FEED"}});
    // A stored row of the other personality is refused by the food editor's ShowEditor in the same
    // way as a missing one.
    QVERIFY_THROWS_EXCEPTION(VarnexError, TSampleTemplateEditFrm::ShowEditor(m_owner.get(), feed));
}

void TestSampleTemplateFrms::browseModeAppliesNoRuleUntilEdit()
{
    const QString uuid = insertTemplate({{"PRODUCT__CODE", "S"}, {"REASON__CODE", "S"}, {"FLAG_FOLLOW_UP", "T"},
                                         {"INDEX_NUMBER", "X1"}, {"TEMPLATE_DESCRIPTION", "Swabs"}});
    auto *form = openEditor<TSampleTemplateEditFrm>(uuid);
    QVERIFY(form->windowTitle().startsWith("Sample Details."));
    QVERIFY(!form->Editing());
    QVERIFY(form->actEditItem->isEnabled() && !form->actSaveItem->isEnabled());
    // In browse mode the stored values are shown untouched, even where the rules would change
    // them.
    QCOMPARE(form->qryData_->text("FLAG_FOLLOW_UP"), QString("T"));
    QVERIFY(form->qryData_->isNull("CATEGORY__CODE"));

    QCOMPARE(form->actEditItem->shortcut(), QKeySequence(Qt::Key_F6));
    // Entering edit mode runs the rules: follow-up is reset, the index number cleared and the
    // category and sub-category filled, as the comparisons below expect.
    form->actEditItem->trigger();
    QVERIFY(form->Editing());
    QCOMPARE(form->qryData_->text("FLAG_FOLLOW_UP"), QString("F"));
    QVERIFY(form->qryData_->isNull("INDEX_NUMBER"));
    QCOMPARE(form->qryData_->text("CATEGORY__CODE"), QString("18"));
    QCOMPARE(form->qryData_->text("SUB_CATEGORY__CODE"), QString("18.07"));
}

void TestSampleTemplateFrms::failedPostKeepsTheEdits()
{
    // The store refuses the row: another template has its identity.
    const QString taken = insertTemplate({{"TEMPLATE_DESCRIPTION", "Taken"}});
    auto *form = openEditor<TSampleTemplateEditFrm>({});
    form->qryData_->setValue("UNIQUE_UUID", taken);
    form->qryData_->setValue("BUSINESS_ID", "B1");
    form->actSaveItem->trigger();
    // Exactly one prompt, an error; the editor stays open in edit mode with the typed BUSINESS_ID,
    // and the table still holds only the first row.
    QCOMPARE(m_prompter.calls().size(), 1);
    QCOMPARE(m_prompter.calls().first().kind, Prompter::Kind::Error);
    QVERIFY(form->Editing());
    QVERIFY(form->isVisible());
    QCOMPARE(form->qryData_->text("BUSINESS_ID"), QString("B1"));
    QCOMPARE(m_store->db.scalar("SELECT COUNT(*) FROM SAMPLE_TEMPLATE").toInt(), 1);
}

void TestSampleTemplateFrms::premisesPick_data()
{
    QTest::addColumn<QString>("picked");
    QTest::addColumn<QString>("businessId");
    QTest::addColumn<QString>("premisesName");
    QTest::addColumn<QString>("foodStandards");

    // A picker answer of "CANCELLED" leaves the template's premises fields as stored.
    QTest::newRow("cancelled") << "CANCELLED" << "OLD" << "Old Shop" << "B";
    QTest::newRow("found") << "P100" << "P100" << "Deli" << "D";
    // The food standards category of the earlier premises goes with it, as in the sample editor.
    QTest::newRow("no such premises") << "P999" << "P999" << "" << "";
}

void TestSampleTemplateFrms::premisesPick()
{
    QFETCH(QString, picked);
    QFETCH(QString, businessId);
    QFETCH(QString, premisesName);
    QFETCH(QString, foodStandards);
    m_store->db.exec("INSERT INTO PREMISES_DETAIL (UNIQUE_UUID, CODE, PREMISES_NAME, RISK_CATEGORY__CODE, "
                     "RISK_CATEGORY_FOOD_STAND__CODE) VALUES (?, 'P100', 'Deli', 'A', 'D')",
                     {newUuid()});
    const QString uuid = insertTemplate({{"BUSINESS_ID", "OLD"}, {"PREMISES_NAME", "Old Shop"},
                                         {"RISK_CATEGORY_FOOD_STAND__CODE", "B"}});
    QString openedOn;
    // Records the business identity the picker is opened on, so the test can check it is the
    // template's current BUSINESS_ID, "OLD".
    SampleTemplateEditForm::SetPremisesPicker([&](const QString &, const QString &current) {
        openedOn = current;
        return picked;
    });
    auto *form = openEditor<TSampleTemplateEditFrm>(uuid);
    // The food pick puts a browsed template into edit mode, as the sample editors' pick does.
    form->actPickPremises->trigger();
    QCOMPARE(openedOn, QString("OLD"));
    QVERIFY(form->Editing());
    QCOMPARE(form->qryData_->text("BUSINESS_ID"), businessId);
    QCOMPARE(form->qryData_->text("PREMISES_NAME"), premisesName);
    QCOMPARE(form->qryData_->text("RISK_CATEGORY_FOOD_STAND__CODE"), foodStandards);
}

void TestSampleTemplateFrms::analysisBuilderAndPickLists()
{
    // Without a builder the button says it is not available.
    auto *plain = openEditor<TSampleTemplateEditFrm>({});
    // ROUTINE_ANALYSIS 'F' would enable the builder if one were set; with no hook set the action
    // stays disabled.
    plain->qryData_->setValue("ROUTINE_ANALYSIS", "F");
    plain->VerifyAll();
    QVERIFY(!plain->actAnalysisBuilder->isEnabled());
    plain->actAbandonItem->trigger();

    QList<AnalysisSelection> offered;
    // The builder appends "Lead" to the text it is given when it has an opener, and returns
    // nothing otherwise; each call records the selection it was offered.
    SampleTemplateEditForm::SetAnalysisBuilder([&](TBasefrm *opener, const QString &text, AnalysisSelection selection) {
        offered << selection;
        return opener ? std::optional<QString>(text + "Lead") : std::nullopt;
    });
    // Only the "FeedName" list has entries, so the feed template's brand control filling with MASH
    // and PELLETS shows it reads that list.
    SampleTemplateEditForm::SetPickListSource([](const QString &list) {
        return list == "FeedName" ? QStringList{"MASH", "PELLETS"} : QStringList();
    });
    auto *form = openEditor<TSampleTemplateEditAnimalFeedsFrm>({});
    QCOMPARE(form->cmbBrandName->count(), 2);
    QCOMPARE(form->cmbBrandName->itemText(1), QString("PELLETS"));

    // The builder action follows ROUTINE_ANALYSIS only after VerifyAll runs the rules again.
    form->qryData_->setValue("ROUTINE_ANALYSIS", "T");
    form->VerifyAll();
    QVERIFY2(!form->actAnalysisBuilder->isEnabled(), "routine analysis needs no builder");
    form->qryData_->setValue("ROUTINE_ANALYSIS", "F");
    form->VerifyAll();
    QVERIFY(form->actAnalysisBuilder->isEnabled());
    // Category 50 offers compound feeds, 51 feed materials and 52 all, as the loop checks after
    // each trigger.
    const QList<QPair<QString, AnalysisSelection>> categories = {
        {"50", AnalysisSelection::abCompoundFeeds}, {"51", AnalysisSelection::abFeedMaterials}, {"52", AnalysisSelection::abAll}};
    for (const auto &category : categories) {
        form->qryData_->setValue("CATEGORY__CODE", category.first);
        form->actAnalysisBuilder->trigger();
        QCOMPARE(offered.last(), category.second);
    }
    // Three triggers each append "Lead" to the text already held, giving "LeadLeadLead", and none
    // of them turns routine analysis back on.
    QCOMPARE(form->qryData_->text("ANALYSIS_TEXT"), QString("LeadLeadLead"));
    QCOMPARE(form->qryData_->text("ROUTINE_ANALYSIS"), QString("F"));
}

// Every free-text pick list of the two sample editors and the two template editors: a value already
// held (from an import, a template or an older version) is shown exactly as stored; what is typed
// or chosen is written exactly as it is then shown, in capitals in the upper-case entries only.
void TestSampleTemplateFrms::pickListsStoreWhatTheyShow_data()
{
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("column");
    QTest::addColumn<bool>("capitals");

    const QList<std::tuple<QString, QString, QString, bool>> rows = {
        {"food sample", "cmbBrandName", "BRAND_NAME", true},
        {"food sample", "cmbFoodDescription", "FOOD_DESCRIPTION", true},
        {"food sample", "cmbManufacturer", "MANUFACTURER", true},
        {"food sample", "cmbDistributor", "DISTRIBUTER", true},
        {"food sample", "cmbImporter", "IMPORTER", true},
        {"food sample", "cmbSurveyRef", "SURVEY_NUMBER", true},
        {"food sample", "cmbBatchNumber", "BATCH_NUMBER", false},
        {"feed sample", "cmbFeedName", "BRAND_NAME", false},
        {"feed sample", "cmbFeedDescription", "FOOD_DESCRIPTION", false},
        {"feed sample", "cmbImporter", "IMPORTER", false},
        {"feed sample", "cmbSurveyRef", "SURVEY_NUMBER", true},
        {"food template", "cmbBrandName", "BRAND_NAME", false},
        {"food template", "cmbFoodDescription", "FOOD_DESCRIPTION", false},
        {"food template", "cmbManufacturer", "MANUFACTURER", true},
        {"food template", "cmbDistributor", "DISTRIBUTER", true},
        {"food template", "cmbImporter", "IMPORTER", true},
        {"feed template", "cmbBrandName", "BRAND_NAME", false},
        {"feed template", "cmbFoodDescription", "FOOD_DESCRIPTION", false},
        {"feed template", "cmbImporter", "IMPORTER", false},
    };
    // Each row is named by editor and control, e.g. "food sample cmbBrandName".
    for (const auto &[editor, control, column, capitals] : rows)
        QTest::addRow("%s %s", qPrintable(editor), qPrintable(control)) << editor << control << column << capitals;
}

void TestSampleTemplateFrms::pickListsStoreWhatTheyShow()
{
    QFETCH(QString, editor);
    QFETCH(QString, control);
    QFETCH(QString, column);
    QFETCH(bool, capitals);

    // All four editors are handled through SampleEditorBase, so the checks below run the same for
    // samples and templates.
    SampleEditorBase *form = nullptr;
    if (editor == "food sample" || editor == "feed sample") {
        const bool food = editor == "food sample";
        const QString uuid = newUuid();
        // The stored value has mixed case so that a control which upper-cased on load would show a
        // difference.
        m_store->db.insert("SAMPLE", {{"UNIQUE_UUID", uuid}, {"CODE", "LA1070001"},
                                      {"RECORD_TYPE", food ? Varnex::PersonalityFood : Varnex::PersonalityAnimalFeed},
                                      {"SAMPLE_STATUS__CODE", SampleStatus::Entered}, {"LOCAL_AUTH_OFFICE__CODE", "OF1"},
                                      {column, "Kept As Stored"}});
        if (food) {
            auto defaults = std::make_unique<TSampleEditFrmDefaults>();
            defaults->uuid = uuid;
            form = TBasefrm::Create<TSampleEditFrm>(m_owner.get());
            form->InitialiseDefaults(std::move(defaults));
        } else {
            auto defaults = std::make_unique<TSampleEditAnimalFeedsFrmDefaults>();
            defaults->Uuid = uuid;
            form = TBasefrm::Create<TSampleEditAnimalFeedsFrm>(m_owner.get());
            form->InitialiseDefaults(std::move(defaults));
        }
        form->show();
    } else {
        const QString uuid = insertTemplate({{"RECORD_TYPE", editor == "food template" ? Varnex::PersonalityFood
                                                                                      : Varnex::PersonalityAnimalFeed},
                                             {"UNIQUE_ID", 5}, {column, "Kept As Stored"}});
        form = editor == "food template" ? static_cast<SampleEditorBase *>(openEditor<TSampleTemplateEditFrm>(uuid))
                                         : openEditor<TSampleTemplateEditAnimalFeedsFrm>(uuid);
    }
    auto *combo = form->findChild<TzqcxDBComboBox *>(control);
    QVERIFY2(combo, qPrintable(control));
    QCOMPARE(combo->currentText(), QString("Kept As Stored"));
    QCOMPARE(form->qryData_->text(column), QString("Kept As Stored"));

    // The survey reference takes input once the sample is part of a survey.
    form->qryData_->edit();
    form->qryData_->setValue("REASON__CODE", "S");
    form->qryData_->setValue("FLAG_SURVEY", "T");
    form->VerifyAll();
    QVERIFY(combo->isEnabled() && !combo->lineEdit()->isReadOnly());

    const auto expected = [capitals](const QString &text) { return capitals ? text.toUpper() : text; };
    // One item and no current index, so the Down key chooses that item as the officer would from
    // the list.
    combo->clear();
    combo->addItems({"Chosen From List"});
    combo->setCurrentIndex(-1);
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(combo->currentText(), expected("Chosen From List"));
    QCOMPARE(form->qryData_->text(column), expected("Chosen From List"));

    // Typing goes through the line edit, so the column follows each keystroke; in capital rows
    // "typed Here" arrives as "TYPED HERE".
    combo->lineEdit()->clear();
    QTest::keyClicks(combo->lineEdit(), "typed Here");
    QCOMPARE(combo->currentText(), expected("typed Here"));
    QCOMPARE(form->qryData_->text(column), expected("typed Here"));
    // Cancelling the dataset keeps the chosen and typed values out of the store.
    form->qryData_->cancel();
}

void TestSampleTemplateFrms::createSampleNeedsATemplate()
{
    auto *food = openList<TSampleTemplateBrowserFrm>();
    // With no row in the list, create only asks for a template.
    food->actCreateSample->trigger();
    QVERIFY(messageShown(m_prompter, "Please select a template."));
    QVERIFY(!food->actMaintainGroups->isVisible());

    // A food group row is no template.
    insertTemplate({{"PARENT_ID", -1}, {"UNIQUE_ID", 7}, {"TEMPLATE_DESCRIPTION", "Dairy"}});
    insertTemplate({{"PARENT_ID", -1}, {"UNIQUE_ID", 8}, {"TEMPLATE_DESCRIPTION", "Mills"}, {"RECORD_TYPE", "ANIMAL FEED"}});
    // Reloading shows the food group only; the feed group has the other RECORD_TYPE. Creating from
    // a group row asks for a template again.
    food->InitialiseDefaults(nullptr);
    QCOMPARE(food->qryIBOSample->rowCount(), 1);
    m_prompter.clear();
    food->actCreateSample->trigger();
    QVERIFY(messageShown(m_prompter, "Please select a template."));

    // The feed list makes a sample of any row, and opens it in the feed editor.
    auto *feed = openList<TSampleTemplateAnimalFeedsBrowserFrm>();
    // The feed list holds its one group row and still asks the create question on it.
    QCOMPARE(feed->qryIBOSample->rowCount(), 1);
    m_prompter.clear();
    feed->actCreateSample->trigger(); // answered No
    // Only the create question was asked and, answered No, no sample was stored.
    QCOMPARE(m_prompter.calls().size(), 1);
    QCOMPARE(m_prompter.calls().first().text, TSampleTemplateBrowserFrm::CreateSampleQuestion());
    QCOMPARE(m_store->db.scalar("SELECT COUNT(*) FROM SAMPLE").toInt(), 0);

    m_prompter.queueAnswer(true);
    QString editorOn;
    QTimer::singleShot(0, [&]() {
        if (auto *editor = qobject_cast<TSampleEditAnimalFeedsFrm *>(QApplication::activeModalWidget())) {
            editorOn = editor->qryData_->text("UNIQUE_UUID");
            editor->close();
        }
    });
    // The single-shot timer above closes the modal feed editor so trigger() returns with its
    // sample's identity.
    feed->actCreateSample->trigger();
    QVERIFY2(!editorOn.isEmpty(), "the feed sample editor was not opened");
    QCOMPARE(m_store->db.scalar("SELECT RECORD_TYPE FROM SAMPLE WHERE UNIQUE_UUID = ?", {editorOn}).toString(),
             QString("ANIMAL FEED"));
}

void TestSampleTemplateFrms::createSampleMakesAnEnteredSample()
{
    const QString uuid = insertTemplate({{"TEMPLATE_DESCRIPTION", "Milk"}, {"UNIQUE_ID", 3}, {"BRAND_NAME", "DAIRYCO"}});
    auto *list = openList<TSampleTemplateBrowserFrm>();
    // The only template is current on opening, so create works without selecting a row.
    QCOMPARE(list->CurrentUuid(), uuid);
    m_prompter.queueAnswer(true);
    // The sample editor opens on the new sample; closed unsaved, the sample stays. The open sample
    // lists hear of it before the editor opens.
    int announced = 0;
    // Counts change announcements; the editor handler copies the count at the moment the editor is
    // modal, so exactly one announcement must precede it.
    const QMetaObject::Connection heard =
        QObject::connect(&SampleChanges::instance(), &SampleChanges::changed, [&announced]() { ++announced; });
    QString editorOn;
    int announcedWhenOpened = -1;
    QTimer::singleShot(0, [&]() {
        if (auto *editor = qobject_cast<TSampleEditFrm *>(QApplication::activeModalWidget())) {
            announcedWhenOpened = announced;
            editorOn = editor->qryData_->text("UNIQUE_UUID");
            editor->actCancel->trigger();
            editor->close();
        }
    });
    list->actCreateSample->trigger();
    QObject::disconnect(heard);
    QVERIFY2(!editorOn.isEmpty(), "the sample editor was not opened");
    QCOMPARE(announcedWhenOpened, 1);
    // Closing the editor unsaved leaves the sample as created: Entered status, the template's
    // brand, and a code beginning "LA107".
    QCOMPARE(m_store->db.scalar("SELECT SAMPLE_STATUS__CODE FROM SAMPLE WHERE UNIQUE_UUID = ?", {editorOn}).toString(),
             SampleStatus::Entered);
    QCOMPARE(m_store->db.scalar("SELECT BRAND_NAME FROM SAMPLE WHERE UNIQUE_UUID = ?", {editorOn}).toString(),
             QString("DAIRYCO"));
    QVERIFY(m_store->db.scalar("SELECT CODE FROM SAMPLE WHERE UNIQUE_UUID = ?", {editorOn}).toString().startsWith("LA107"));
}

void TestSampleTemplateFrms::feedTemplateGivesTheSampleWhatItsEditorOffers()
{
    // The UK country list's first name is the default country a new feed template takes with
    // region "UK".
    addList("mdUKCountry", EditorTestSupport::names({"United Kingdom", "Wales"}));
    m_store->db.exec("INSERT INTO PREMISES_DETAIL_ANIMAL_FEED (UNIQUE_UUID, CODE, PREMISES_NAME, REGISTRATION_NUMBER) "
                     "VALUES (?, 'F100', 'Feed Mill', 'GB-FD-419')",
                     {newUuid()});
    SampleTemplateEditForm::SetPremisesPicker([](const QString &, const QString &) { return QString("F100"); });
    auto *form = openEditor<TSampleTemplateEditAnimalFeedsFrm>({});
    // The region and a country of its list, as the feed sample editor offers them.
    QCOMPARE(form->qryData_->text("COUNTRY_REGION"), QString("UK"));
    QCOMPARE(form->qryData_->text("COUNTRY"), QString("United Kingdom"));
    QCOMPARE(form->cmbCountry->ListSource(), LookupDataDm->DataSource("srcUKCountry"));

    // The picker always answers F100, so the mill's registration number is copied onto the
    // template.
    form->actPickPremises->trigger();
    QCOMPARE(form->qryData_->text("REGISTRATION_NUMBER"), QString("GB-FD-419"));

    // Under enforcement the survey is out of reach, as in the feed sample editor; the follow-up
    // is offered.
    form->rgReason->Button(0)->click();
    QVERIFY(!form->chkSurvey->isEnabled() && !form->cmbSurveyBody->isEnabled());
    QVERIFY(form->chkFollowUp->isEnabled());
    form->rgReason->Button(1)->click();
    QVERIFY(form->chkSurvey->isEnabled() && !form->chkFollowUp->isEnabled());
    form->rgReason->Button(0)->click();

    const QString uuid = form->qryData_->text("UNIQUE_UUID");
    form->qryData_->setValue("TEMPLATE_DESCRIPTION", "Mill pellets");
    form->actSaveItem->trigger();
    QCOMPARE(storedTemplate(uuid, "REGISTRATION_NUMBER").toString(), QString("GB-FD-419"));
    QCOMPARE(storedTemplate(uuid, "COUNTRY_REGION").toString(), QString("UK"));

    // The template is the only row of the feed list, so the helper makes the sample from it.
    const QString sample = createSampleFromList<TSampleTemplateAnimalFeedsBrowserFrm, TSampleEditAnimalFeedsFrm>();
    QVERIFY2(!sample.isEmpty(), "the feed sample editor was not opened");
    QCOMPARE(storedSample(sample, "REGISTRATION_NUMBER").toString(), QString("GB-FD-419"));
    QCOMPARE(storedSample(sample, "COUNTRY_REGION").toString(), QString("UK"));
    QCOMPARE(storedSample(sample, "COUNTRY").toString(), QString("United Kingdom"));
    QCOMPARE(storedSample(sample, "REASON__CODE").toString(), QString("E"));
}

void TestSampleTemplateFrms::sampleFromAnOlderTemplateHoldsOnlyWhatItsEditorOffers_data()
{
    QTest::addColumn<QString>("personality");
    QTest::addColumn<QVariantMap>("kept");
    QTest::addColumn<QVariantMap>("cleared");

    // Stored before the template editors offered what the sample editors offer, or made from a
    // sample: enforcement with a survey; an illness without details' reason; a quantity without
    // packaging; a country the region's list does not spell so.
    const QVariantMap survey{{"FLAG_SURVEY", "F"}, {"SURVEY_BODY__CODE", QVariant()}, {"SURVEY_NUMBER", QVariant()}};
    // The feed row keeps the follow-up and index number under enforcement; the food row keeps the
    // poisoning flag with its details.
    QTest::newRow("feed") << QString("ANIMAL FEED")
                          << QVariantMap{{"REASON__CODE", "E"}, {"FLAG_FOLLOW_UP", "T"}, {"INDEX_NUMBER", "X1"},
                                         {"PACKAGING__CODE", "N"}}
                          << SampleFixtures::merged(survey, {{"QUANTITY", QVariant()}, {"COUNTRY", QVariant()}});
    QTest::newRow("food") << QString("FOOD")
                          << QVariantMap{{"REASON__CODE", "E"}, {"FLAG_FOOD_POISONING", "T"}, {"DETAILS", "outbreak 7"},
                                         {"PACKAGING__CODE", "N"}}
                          << SampleFixtures::merged(survey, {{"QUANTITY", QVariant()}, {"COUNTRY", QVariant()}});
}

void TestSampleTemplateFrms::sampleFromAnOlderTemplateHoldsOnlyWhatItsEditorOffers()
{
    QFETCH(QString, personality);
    QFETCH(QVariantMap, kept);
    QFETCH(QVariantMap, cleared);
    addList("mdUKCountry", EditorTestSupport::names({"United Kingdom"}));
    // The stored template adds to the kept values a survey under enforcement, a quantity with
    // packaging 'N' and a country in capitals that the one-name list spells "United Kingdom".
    QVariantMap stored = SampleFixtures::merged(kept, {{"RECORD_TYPE", personality}, {"TEMPLATE_DESCRIPTION", "Old"},
                                                       {"FLAG_SURVEY", "T"}, {"SURVEY_BODY__CODE", "SB"},
                                                       {"SURVEY_NUMBER", "S-9"}, {"QUANTITY", 3},
                                                       {"COUNTRY", "UNITED KINGDOM"}});
    insertTemplate(stored);

    const QString sample = personality == Varnex::PersonalityFood
                               ? createSampleFromList<TSampleTemplateBrowserFrm, TSampleEditFrm>()
                               : createSampleFromList<TSampleTemplateAnimalFeedsBrowserFrm, TSampleEditAnimalFeedsFrm>();
    QVERIFY2(!sample.isEmpty(), "the sample editor was not opened");
    for (auto it = kept.cbegin(); it != kept.cend(); ++it)
        QCOMPARE(storedSample(sample, it.key()).toString(), it.value().toString());
    // A null expectation demands a null column; any other is compared as text, so 'F' for
    // FLAG_SURVEY must be stored as 'F'.
    for (auto it = cleared.cbegin(); it != cleared.cend(); ++it) {
        const QVariant value = storedSample(sample, it.key());
        QVERIFY2(it.value().isNull() ? value.isNull() : value.toString() == it.value().toString(), qPrintable(it.key()));
    }
}

void TestSampleTemplateFrms::procedureErrorLeavesTheListAsItWas()
{
    const QString uuid = insertTemplate({{"TEMPLATE_DESCRIPTION", "Milk"}});
    auto *list = openList<TSampleTemplateBrowserFrm>();
    // A synchronisation pass removes the template behind the list.
    m_store->db.exec("DELETE FROM SAMPLE_TEMPLATE WHERE UNIQUE_UUID = ?", {uuid});
    m_prompter.queueAnswer(true);
    list->actCreateSample->trigger();
    // The create question, answered Yes, meets the missing row; the error names it and no sample
    // is stored.
    QVERIFY(messageShown(m_prompter, "no template has the UUID"));
    QCOMPARE(m_store->db.scalar("SELECT COUNT(*) FROM SAMPLE").toInt(), 0);
    // Copying the vanished row stores nothing, and the list keeps its row and its current
    // identity.
    list->actCopyTemplate->trigger();
    QCOMPARE(m_store->db.scalar("SELECT COUNT(*) FROM SAMPLE_TEMPLATE").toInt(), 0);
    QCOMPARE(list->qryIBOSample->rowCount(), 1);
    QCOMPARE(list->CurrentUuid(), uuid);
}

void TestSampleTemplateFrms::deleteRetiresAndCopyLandsOnTheCopy()
{
    const QString first = insertTemplate({{"TEMPLATE_DESCRIPTION", "A cheese"}, {"UNIQUE_ID", 1}});
    insertTemplate({{"TEMPLATE_DESCRIPTION", "B milk"}, {"UNIQUE_ID", 2}});
    auto *list = openList<TSampleTemplateBrowserFrm>();
    // UNIQUE_ID 1 and the description "A cheese" put the first template first, so it is current on
    // opening.
    QCOMPARE(list->CurrentUuid(), first);

    // The copy is stored and made current, giving three rows with a new identity and the same
    // description.
    list->actCopyTemplate->trigger();
    QCOMPARE(list->qryIBOSample->rowCount(), 3);
    const QString copy = list->CurrentUuid();
    QVERIFY(copy != first);
    QCOMPARE(storedTemplate(copy, "TEMPLATE_DESCRIPTION").toString(), QString("A cheese"));

    m_prompter.queueAnswer(true);
    // Delete marks FLAG_DELETED 'T' and keeps the row's data, while the list drops it.
    list->actDeleteSelected->trigger();
    QCOMPARE(m_prompter.calls().last().text, TSampleTemplateBrowserFrm::DeleteTemplateQuestion());
    QCOMPARE(storedTemplate(copy, "FLAG_DELETED").toString(), QString("T"));
    QCOMPARE(storedTemplate(copy, "TEMPLATE_DESCRIPTION").toString(), QString("A cheese"));
    QCOMPARE(list->qryIBOSample->rowCount(), 2);

    // Answered No: nothing changes.
    list->actDeleteSelected->trigger();
    QCOMPARE(list->qryIBOSample->rowCount(), 2);
}

void TestSampleTemplateFrms::groups()
{
    auto *form = TBasefrm::Create<TSampleTemplateGroupMaintFRM>(m_owner.get());
    auto defaults = std::make_unique<TSampleTemplateGroupMaintFRMDefaults>();
    defaults->OpenMode = mmoMaint;
    form->InitialiseDefaults(std::move(defaults));
    form->show();

    form->actNew->trigger();
    // Sixty characters are typed, but the editor accepts only TemplateGroupNameLength of them.
    QTest::keyClicks(form->edtGroupName, QString(60, QLatin1Char('g')));
    QCOMPARE(form->edtGroupName->text().size(), TemplateGroupNameLength);
    form->edtGroupName->clear();
    QTest::keyClicks(form->edtGroupName, "Dairy");
    form->actPost->trigger();
    // On failure the last prompt text is shown as the message.
    QVERIFY2(!form->IsEditing(), qPrintable(m_prompter.calls().isEmpty() ? QString() : m_prompter.calls().last().text));
    // A group is the row with PARENT_ID -1; its ID is stored as the negative of its UNIQUE_ID, as
    // the next checks expect.
    const QString group = m_store->db.scalar("SELECT UNIQUE_UUID FROM SAMPLE_TEMPLATE WHERE PARENT_ID = -1").toString();
    const qint64 g = storedTemplate(group, "UNIQUE_ID").toLongLong();
    QVERIFY(g > 0);
    QCOMPARE(storedTemplate(group, "ID").toLongLong(), -g);
    QCOMPARE(storedTemplate(group, "TEMPLATE_GROUP").toString(), QString("Dairy"));
    QCOMPARE(storedTemplate(group, "RECORD_TYPE").toString(), QString("FOOD"));
    QCOMPARE(storedTemplate(group, "LOCAL_AUTHORITY__CODE").toString(), QString("LA1"));

    // A group that holds a template is not retired.
    const QString member = insertTemplate({{"PARENT_ID", g}, {"TEMPLATE_DESCRIPTION", "Milk"}});
    m_prompter.clear();
    form->actDelete->trigger();
    QVERIFY(messageShown(m_prompter, GroupHasTemplatesMessage));
    QCOMPARE(storedTemplate(group, "FLAG_DELETED").toString(), QString("F"));

    // Empty again, it is retired without a question.
    m_store->db.exec("UPDATE SAMPLE_TEMPLATE SET FLAG_DELETED = 'T' WHERE UNIQUE_UUID = ?", {member});
    m_prompter.clear();
    form->actDelete->trigger();
    QVERIFY(m_prompter.calls().isEmpty());
    QCOMPARE(storedTemplate(group, "FLAG_DELETED").toString(), QString("T"));
    QCOMPARE(form->qryList->rowCount(), 0);

    // The template list's Delete retires a group even while it holds templates.
    const QString other = insertTemplate({{"PARENT_ID", -1}, {"UNIQUE_ID", 900}, {"TEMPLATE_DESCRIPTION", "AAA"}});
    insertTemplate({{"PARENT_ID", 900}, {"TEMPLATE_DESCRIPTION", "ZZZ"}});
    auto *list = openList<TSampleTemplateBrowserFrm>();
    QCOMPARE(list->CurrentUuid(), other);
    m_prompter.queueAnswer(true);
    list->actDeleteSelected->trigger();
    QCOMPARE(storedTemplate(other, "FLAG_DELETED").toString(), QString("T"));
}

QTEST_MAIN(TestSampleTemplateFrms)
#include "tst_sampletemplatefrms.moc"
