/*
 * Implements the editor shared by the food and animal-feed templates. Three replaceable hooks are
 * kept in function-local statics that every template editor shares: the premises picker, the
 * analysis builder and the free-text pick-list source. The constructor binds the data query to one
 * SAMPLE_TEMPLATE row keyed by UNIQUE_UUID, prepares the group list and sets up the side panel.
 * InitialiseDefaults then fills the pick lists before the row is read, opens or creates the row,
 * and refreshes the actions and verification. SaveSample can validate, runs the BeforePost hook
 * and posts, turning a VarnexError into a message.
 */
#include "samples/ui/templates/SampleTemplateEditForm.h"

#include "base/Clock.h"
#include "base/ProductNames.h"
#include "base/Prompter.h"
#include "base/VarnexError.h"
#include "core/Main_DM.h"
#include "data/GridModel.h"
#include "gui/IBCompatibleBaseMaint_FRM.h"
#include "reference/ui/AFPremisesDetailMaintV5_FRM.h"
#include "reference/OptionalLookupData_DM.h"
#include "reference/ui/PremisesDetailMaintV5_FRM.h"
#include "samples/ui/editor/AFAnalysisBuilderV2_FRM.h"
#include "samples/ui/editor/AnalysisBuilder_FRM.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Constructed on first use and empty until SetPremisesPicker installs one. While it is empty,
// searchPremises falls back to pickFromPremisesList.
SampleTemplateEditForm::PremisesPicker &premisesPicker()
{
    static SampleTemplateEditForm::PremisesPicker picker;
    return picker;
}

// The program's analysis builders: the feed one for feed templates, the food one for food
// templates with the tabs the feed category asks for.
std::optional<QString> programAnalysisBuilder(TBasefrm *opener, const QString &text, AnalysisSelection selection,
                                              const QString &personality)
{
    // Feed templates use the feed builder and ignore the selection. Other personalities map the
    // selection onto the food builder's tabs, so abFeedMaterials opens the food builder on
    // abFeedMaterials.
    if (personality == Varnex::PersonalityAnimalFeed)
        return TAFAnalysisBuilderV2frm::Edit(opener, text);
    const TabSelectionTypes tabs = selection == AnalysisSelection::abCompoundFeeds  ? abCompoundFeeds
                                   : selection == AnalysisSelection::abFeedMaterials ? abFeedMaterials
                                                                                     : abAll;
    return TAnalysisBuilderFrm::Edit(opener, text, tabs);
}

// Starts empty, and an empty builder here counts only once analysisBuilderReplaced is true.
SampleTemplateEditForm::AnalysisBuilder &analysisBuilder()
{
    static SampleTemplateEditForm::AnalysisBuilder builder;
    return builder;
}

// Tells "never replaced" (use the program builders) apart from "replaced by an empty function" (no
// builder at all).
bool &analysisBuilderReplaced()
{
    static bool replaced = false;
    return replaced;
}

// The program's premises lists as pickers: browse mode, no editing, on the current premises.
QString pickFromPremisesList(const QString &personality, const QString &currentCode)
{
    // Both branches open the list read-only in browse mode, positioned on the template's current
    // premises code; only the list class and its defaults type differ.
    if (personality == Varnex::PersonalityAnimalFeed) {
        auto defaults = std::make_unique<TAFPremisesDetailMaintV5FrmDrefaults>();
        defaults->OpenMode = mmoBrowse;
        defaults->AllowEdit = false;
        defaults->InitialBookmark = TAFPremisesDetailMaintV5Frm::BookmarkForCode(currentCode);
        return TIBCompatibleBaseMaintfrm::SearchForCode<TAFPremisesDetailMaintV5Frm>(std::move(defaults));
    }
    auto defaults = std::make_unique<TPremisesDetailMaintV5FrmDefaults>();
    defaults->OpenMode = mmoBrowse;
    defaults->AllowEdit = false;
    defaults->InitialBookmark = TPremisesDetailMaintV5Frm::BookmarkForCode(currentCode);
    return TIBCompatibleBaseMaintfrm::SearchForCode<TPremisesDetailMaintV5Frm>(std::move(defaults));
}

// The authority's optional lists, once the program has made them.
SampleTemplateEditForm::PickListSource &pickListSource()
{
    // OptionalLookupDataDM is checked on every call, not when the lambda is made, so lists created
    // later are still used. While it is null, every list is empty.
    static SampleTemplateEditForm::PickListSource source = [](const QString &listName) {
        return OptionalLookupDataDM ? OptionalLookupDataDM->GetLookupLines(listName) : QStringList();
    };
    return source;
}

} // namespace

QString SampleTemplateEditForm::NoSuchTemplateMessage(const QString &uuid)
{
    return u"There is no sample template with the identity %1 in the local store; it may have been removed "
           u"by a synchronisation. Nothing was opened."_s
        .arg(uuid);
}

void SampleTemplateEditForm::SetPremisesPicker(PremisesPicker picker)
{
    // Installing an empty function makes searchPremises use the program's lists again.
    premisesPicker() = std::move(picker);
}

void SampleTemplateEditForm::SetAnalysisBuilder(AnalysisBuilder builder)
{
    analysisBuilder() = std::move(builder);
    // The flag is set even for an empty builder. In that case HasAnalysisBuilder turns false and
    // editAnalysisText returns nothing.
    analysisBuilderReplaced() = true;
}

bool SampleTemplateEditForm::HasAnalysisBuilder()
{
    // Not replaced gives true; replaced with a builder gives true; replaced with an empty function
    // gives false.
    return !analysisBuilderReplaced() || bool(analysisBuilder());
}

std::optional<QString> SampleTemplateEditForm::editAnalysisText(const QString &current)
{
    // The program builder gets this form as its opener and the current personality, which an
    // installed builder is not given.
    if (!analysisBuilderReplaced())
        return programAnalysisBuilder(this, current, AnalysisBuilderSelection(), Personality());
    // An empty installed builder answers like a cancel, so the analysis text is left unchanged.
    if (!analysisBuilder())
        return std::nullopt;
    return analysisBuilder()(this, current, AnalysisBuilderSelection());
}

void SampleTemplateEditForm::SetPickListSource(PickListSource source)
{
    // With an empty source, InitialiseDefaults still clears each drop-down but adds nothing.
    pickListSource() = std::move(source);
}

SampleEditorKindInfo SampleTemplateEditForm::templateKindInfo(const QString &personality, const QString &heading)
{
    // Every kind setting that follows is picked by this one test, so any personality other than
    // animal feed is set up as food.
    const bool feed = personality == Varnex::PersonalityAnimalFeed;
    SampleEditorKindInfo kind;
    kind.personality = personality;
    kind.rules = feed ? SampleEditorKind::AnimalFeed : SampleEditorKind::Food;
    kind.verify = templateVerifyOptions(personality);
    kind.categoryLevels = feed ? AnimalFeedCategoryLevels : FoodCategoryLevels;
    kind.officerFlagColumn = feed ? u"FLAG_FEED"_s : u"FLAG_FOOD"_s;
    kind.officesOfSampleAuthority = feed;
    kind.premisesTable = feed ? u"PREMISES_DETAIL_ANIMAL_FEED"_s : u"PREMISES_DETAIL"_s;
    kind.headingColour = feed ? QColor(234, 255, 230) : QColor(202, 203, 251);
    kind.heading = heading;
    return kind;
}

SampleTemplateEditForm::SampleTemplateEditForm(QObject *AOwner, SampleEditorKindInfo kind, TemplateKind templateKind)
    : SampleEditorBase(AOwner, std::move(kind)), m_template(std::move(templateKind))
{
    // This is the caption before opening; InitialiseDefaults replaces it with the new or details
    // caption.
    setWindowTitle(m_template.caption);
    // The template row: no code, no status; written as it is, committed at once.
    qryData_->setSql(u"SELECT %1 FROM SAMPLE_TEMPLATE WHERE UNIQUE_UUID = :sampleUuid"_s.arg(m_template.columns));
    qryData_->setUpdateTable(u"SAMPLE_TEMPLATE"_s, {u"UNIQUE_UUID"_s});
    qryData_->setRequiredFields({u"UNIQUE_UUID"_s});
    qryData_->aroundWrite = nullptr;
    // Each new row is filled from the personality's new-sample settings, the main module's
    // services, the clock's current time and the view context.
    qryData_->onNewRecord = [this](SqlDataSet &data) {
        DataSetRow row(data);
        MaindmTemplateServices services(*Maindm);
        initialiseNewTemplate(row, NewSampleSettings::fromSettings(*Maindm, Personality()), services,
                              Clock::instance().now(), viewContext());
    };

    // Group rows are the non-deleted templates with PARENT_ID -1 whose RECORD_TYPE equals the
    // personality string. They are offered by UNIQUE_ID with their description, sorted by
    // description.
    qryTemplateGroups_ = new GridModel(LocalDatabase(),
                                       u"SELECT UNIQUE_UUID, UNIQUE_ID, TEMPLATE_DESCRIPTION FROM SAMPLE_TEMPLATE "
                                       u"WHERE PARENT_ID = -1 AND RECORD_TYPE = :recordType AND FLAG_DELETED = 'F'"_s,
                                       u"UNIQUE_UUID"_s, this);
    qryTemplateGroups_->setObjectName(u"qryTemplateGroups_"_s);
    qryTemplateGroups_->setParam(u"recordType"_s, Personality());
    qryTemplateGroups_->setSort({{u"TEMPLATE_DESCRIPTION"_s, Qt::AscendingOrder}});
    addFormList(qryTemplateGroups_, u"UNIQUE_ID"_s, u"TEMPLATE_DESCRIPTION"_s);

    // The side panel under the template editors' names and captions.
    actEditItem = actEdit;
    actSaveItem = actPost;
    actSaveWithoutValidating = actSaveWithoutValidation;
    actAbandonItem = actCancel;
    actPreviousPage = actPriorPage;
    const QList<QPair<QAction *, QString>> names = {
        {actEditItem, u"actEditItem"_s}, {actSaveItem, u"actSaveItem"_s},
        {actSaveWithoutValidating, u"actSaveWithoutValidating"_s}, {actAbandonItem, u"actAbandonItem"_s},
        {actPreviousPage, u"actPreviousPage"_s}};
    for (const auto &name : names)
        name.first->setObjectName(name.second);
    actEditItem->setText(u"Edit sample template (F6)"_s);
    actSaveItem->setText(u"Save changes (F7)"_s);
    actAbandonItem->setText(u"Abandon changes"_s);
    // Only these four actions go into the side panel; actPreviousPage gets a name but no panel
    // entry.
    buildSidePanel({actEditItem, actSaveItem, actSaveWithoutValidating, actAbandonItem});
    // The side panel's captions are bold where the settings ask for bold buttons.
    if (Maindm && Maindm->AppBoldButtons()) {
        QFont bold = RzPanel1->font();
        bold.setBold(true);
        RzPanel1->setFont(bold);
    }

    buildHeader();
    lblSampleType = addSampleTypePanel(pnlSampleType);
    resize(1000, 640);
}

SampleTemplateEditForm::~SampleTemplateEditForm()
{
    // The list goes before the connection of the form's transaction.
    delete qryTemplateGroups_;
}

// ------------------------------------------------------------------------------------------------
// Opening

void SampleTemplateEditForm::InitialiseDefaults(std::unique_ptr<TDefaultInfo> DefaultInfo)
{
    // Defaults of another type leave create false and uuid empty.
    bool create = false;
    QString uuid;
    if (auto *defaults = dynamic_cast<TSampleTemplateEditFrmDefaults *>(DefaultInfo.get())) {
        create = defaults->CreateSample;
        uuid = defaults->Uuid;
    }
    // create and uuid are read before this line because DefaultInfo is moved into the base here.
    SampleEditorBase::InitialiseDefaults(std::move(DefaultInfo));
    // A persisted form is opened again here, so the group list is closed and later reopened to
    // read current rows.
    if (qryTemplateGroups_->isOpen())
        qryTemplateGroups_->close();
    // The drop-downs offer the pick lists as they are now; the entries stay free text. Filled before
    // the row is read, so that each shows the row's own text.
    for (const auto &[combo, name] : pickLists()) {
        // Clearing first stops a reopened form from adding every entry a second time.
        combo->clear();
        if (pickListSource())
            combo->addItems(pickListSource()(name));
    }
    // A new template is opened with no uuid. The missing-template message names the uuid that was
    // asked for.
    OpenSample(create, create ? QString() : uuid, NoSuchTemplateMessage(uuid));
    setWindowTitle(CaptionWithRunMode(create ? m_template.newCaption : m_template.detailsCaption, Maindm->RunMode()));

    // The actions, analysis type and verification are refreshed only after the row is open,
    // because each of them reads qryData_.
    UpdateActions();
    rgAnalysisTypeChange();
    // groupList is true only for the food editor, so the feed editor never queries the groups.
    if (m_template.groupList) {
        qryTemplateGroups_->open();
        qryTemplateGroups_->fetchAll();
    }
    focusFirstOnPage(PageControl->widget(0));
    FocusController->ClearInvalidEntryList();
    VerifyAll();
}

// ------------------------------------------------------------------------------------------------
// State and view

void SampleTemplateEditForm::applyViewState(const SampleViewState &state)
{
    setListSource(cmbPremisesType, state.premisesTypeSource, u"Code"_s, u"Description"_s);
    if (!state.premisesTypeLabel.isEmpty())
        lblPremisesType->setText(state.premisesTypeLabel);
    lblSampleType->setText(state.analysisTypeCaption);
    // The tooltip stays empty while a builder is available, and otherwise explains why the action
    // cannot be used.
    actAnalysisBuilder->setToolTip(HasAnalysisBuilder() ? QString() : TIBCompatibleBaseMaintfrm::NotAvailableText());
}

void SampleTemplateEditForm::UpdateActions()
{
    const bool editing = Editing();
    const bool hasRow = qryData_->isActive() && !qryData_->isEmpty();
    actEditItem->setEnabled(hasRow && !editing);
    actSaveItem->setEnabled(editing);
    actSaveWithoutValidating->setEnabled(editing);
    actAbandonItem->setEnabled(editing);
    // Example: the food editor (pickStartsEditing true) browsing a loaded row gets the pick
    // enabled; the feed editor in the same state gets it disabled until editing starts.
    const bool pickable = hasRow && (editing || m_template.pickStartsEditing);
    actPickPremises->setEnabled(pickable);
    edtBusinessId->Button()->setEnabled(pickable);
}

AnalysisSelection SampleTemplateEditForm::AnalysisBuilderSelection() const
{
    // Food templates, and a closed query, always start on every tab.
    if (Personality() != Varnex::PersonalityAnimalFeed || !qryData_->isActive())
        return AnalysisSelection::abAll;
    const QString category = qryData_->text(u"CATEGORY__CODE"_s);
    // Only CATEGORY__CODE "50" and "51" narrow the start; any other code, including an empty one,
    // gives abAll.
    if (category == QLatin1String("50"))
        return AnalysisSelection::abCompoundFeeds;
    if (category == QLatin1String("51"))
        return AnalysisSelection::abFeedMaterials;
    return AnalysisSelection::abAll;
}

// ------------------------------------------------------------------------------------------------
// The save and the handlers

bool SampleTemplateEditForm::SaveSample(bool validate)
{
    // Nothing is posted when the typed entries cannot be read or the row is not being edited; the
    // caller gets false.
    if (!typedEntriesReadable() || !Editing())
        return false;
    SetDoValidation(validate);
    try {
        if (validate) {
            // The engine with the template's profile: it has no rules, so nothing is refused.
            FocusController->ClearInvalidEntryList();
            // Each rule failure is marked on its control with its message before the errors are
            // raised, so the officer sees all of them at once.
            const ValidationOutcome outcome = runRules(templateEditorProfile(), DataSetRow(*qryData_), viewContext());
            for (const RuleFailure &failure : outcome.failures())
                FocusController->AddControlToInvalidList(TargetControl(failure.target), failure.message);
            FocusController->RaiseValidatationErrors();
            if (!outcome.isValid())
                throw VarnexError(NotAllValidMessage);
        }
        // The BeforePost hook runs on the row just before it is posted. The food editor adds its
        // program mark here.
        DataSetRow row(*qryData_);
        qryData_BeforePost(row);
        qryData_->post();
        return true;
    } catch (const VarnexError &e) {
        // The row stays in edit mode with every edit; the officer sees why.
        Prompter::current().error(Varnex::ProgramName, e.message());
        // Only VarnexError is caught here; other exceptions reach the caller.
        return false;
    }
}

void SampleTemplateEditForm::rgAnalysisTypeChange()
{
    // With no open row the type is empty, which leaves the label blank and applies no settings.
    const QString type = qryData_->isActive() ? qryData_->text(u"ANALYSIS_TYPE"_s) : QString();
    // Analysis settings are applied only while editing and only for "M" or "C", so browsing a row
    // never changes it.
    if (Editing() && (type == QLatin1String("M") || type == QLatin1String("C"))) {
        DataSetRow row(*qryData_);
        applyTemplateAnalysisType(row, NewSampleSettings::fromSettings(*Maindm, Personality()));
    }
    lblSampleType->setText(type == QLatin1String("M") ? u"Micro"_s : type == QLatin1String("C") ? u"Chemical"_s : QString());
    VerifyAll();
}

QString SampleTemplateEditForm::searchPremises(const QString &currentCode)
{
    // An installed picker takes precedence; with none installed, the program's premises list for
    // the personality is used.
    return premisesPicker() ? premisesPicker()(Personality(), currentCode) : pickFromPremisesList(Personality(), currentCode);
}

