/*
 * Lists the sample templates of one personality from SAMPLE_TEMPLATE through a GridModel and
 * offers actions on the current row. The constructor sets up the query and calls build, which lays
 * out the header band, the grid and the action buttons; InitialiseDefaults then opens or refreshes
 * the list. Every action runs inside Guarded, so an error it throws becomes a message. Actions
 * that change data call RefreshList, which re-reads the query and keeps or moves the selection.
 * Subclasses override the editor openers, the create-sample rule and the groups action.
 */
#include "samples/ui/templates/SampleTemplateBrowser_FRM.h"

#include "base/ProductNames.h"
#include "base/Prompter.h"
#include "base/VarnexError.h"
#include "core/Main_DM.h"
#include "data/GridModel.h"
#include "reference/LookupData_DM.h"
#include "samples/SampleChanges.h"
#include "samples/SampleLookups.h"
#include "samples/SampleTemplates.h"
#include "samples/ui/editor/SampleEdit_FRM.h"
#include "samples/ui/templates/SampleTemplateEdit_FRM.h"
#include "samples/ui/templates/SampleTemplateGroupMaint_FRM.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

} // namespace

void TSampleTemplateBrowserFrm::ShowTemplates(QObject *owner)
{
    TBasefrm::CreateAndShow<TSampleTemplateBrowserFrm>(FormKey(), owner, true);
}

TSampleTemplateBrowserFrm::TSampleTemplateBrowserFrm(QObject *AOwner)
    : TSampleTemplateBrowserFrm(AOwner, Varnex::PersonalityFood)
{
}

TSampleTemplateBrowserFrm::TSampleTemplateBrowserFrm(QObject *AOwner, const QString &personality)
    : TIBBaseAdvancedfrm(AOwner), m_personality(personality)
{
    // Any personality other than animal feed is treated as food for the object name, title,
    // colours and header.
    const bool food = personality != Varnex::PersonalityAnimalFeed;
    setObjectName(food ? u"SampleTemplateBrowserFrm"_s : u"SampleTemplateAnimalFeedsBrowserFrm"_s);
    setWindowTitle(food ? u"Sample Templates"_s : u"Animal feeds sample templates"_s);

    // Rows are limited by :recordType, bound to the personality below, and flagged-deleted rows
    // are excluded. UNIQUE_UUID is the key that currentKey, selectKey and refresh work with.
    qryIBOSample = new GridModel(LocalDatabase(),
                                 u"SELECT UNIQUE_UUID, UNIQUE_ID, PARENT_ID, TEMPLATE_DESCRIPTION, TEMPLATE_GROUP, "
                                 u"TEMPLATE_CREATION_DATE, TEMPLATE_CREATION_TIME, TEMPLATE_CREATION_TIMESTAMP "
                                 u"FROM SAMPLE_TEMPLATE WHERE RECORD_TYPE = :recordType AND FLAG_DELETED = 'F'"_s,
                                 u"UNIQUE_UUID"_s, this);
    qryIBOSample->setObjectName(u"qryIBOSample"_s);
    qryIBOSample->setParam(u"recordType"_s, personality);
    qryIBOSample->setSort({{u"TEMPLATE_DESCRIPTION"_s, Qt::AscendingOrder}});
    qryIBOSample->setHeaderCaption(u"TEMPLATE_DESCRIPTION"_s, u"Template description"_s);
    qryIBOSample->setHeaderCaption(u"TEMPLATE_CREATION_TIMESTAMP"_s, u"Created on"_s);
    build();
    resize(640, 520);
}

TSampleTemplateBrowserFrm::~TSampleTemplateBrowserFrm()
{
    // The list goes before the connection of the form's transaction.
    delete grdTemplates;
    grdTemplates = nullptr;
    delete qryIBOSample;
}

void TSampleTemplateBrowserFrm::build()
{
    const bool food = m_personality != Varnex::PersonalityAnimalFeed;
    // build needs RzPanel2 to already carry a QHBoxLayout; qobject_cast gives nullptr for any
    // other layout.
    auto *band = qobject_cast<QHBoxLayout *>(RzPanel2->layout());
    band->setContentsMargins(8, 4, 8, 4);
    RzPanel2->setAutoFillBackground(true);
    QPalette p = RzPanel2->palette();
    p.setColor(QPalette::Window, food ? QColor(202, 203, 251) : QColor(234, 255, 230));
    RzPanel2->setPalette(p);
    lblHeader = new QLabel(food ? u"  Food sample templates"_s : u"  Animal feed sample templates"_s, RzPanel2);
    lblHeader->setObjectName(u"lblHeader"_s);
    QFont f = lblHeader->font();
    // Enlarges the header font by half; for example, 9 points becomes 13.5.
    f.setPointSizeF(f.pointSizeF() * 1.5);
    f.setBold(true);
    lblHeader->setFont(f);
    band->addWidget(lblHeader);
    band->addStretch(1);

    auto *layout = new QVBoxLayout(ClientArea);
    layout->setContentsMargins(6, 6, 6, 6);
    grdTemplates = new DataGridView(ClientArea);
    grdTemplates->setObjectName(u"grdTemplates"_s);
    grdTemplates->setGridModel(qryIBOSample);
    // One column; the identity stays out of sight and out of the column menu.
    grdTemplates->setColumns({{u"TEMPLATE_DESCRIPTION"_s, u"Template description"_s}});
    grdTemplates->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdTemplates->setSelectionMode(QAbstractItemView::SingleSelection);
    grdTemplates->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdTemplates->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(grdTemplates);

    // Each action is stored through the reference argument and added to the form with addAction.
    const auto make = [this](QAction *&action, const char *name, const QString &text) {
        action = new QAction(text, this);
        action->setObjectName(QString::fromLatin1(name));
        addAction(action);
    };
    make(actShowNewSample, "actShowNewSample", u"New Template"_s);
    make(actShowViewSample, "actShowViewSample", u"View/Edit Template"_s);
    make(actCreateSample, "actCreateSample", u"Create Sample"_s);
    make(actDeleteSelected, "actDeleteSelected", u"Delete Template"_s);
    make(actCopyTemplate, "actCopyTemplate", u"Copy template"_s);
    make(actMaintainGroups, "actMaintainGroups", u"Groups"_s);
    // Groups starts hidden, but it is still connected below and still gets a button.
    actMaintainGroups->setVisible(false);
    // Each handler runs inside Guarded, so an error thrown by an action is shown as a message
    // instead of leaving the slot.
    connect(actShowNewSample, &QAction::triggered, this, [this]() { Guarded([this]() { actShowNewSampleExecute(); }); });
    connect(actShowViewSample, &QAction::triggered, this, [this]() { Guarded([this]() { actShowViewSampleExecute(); }); });
    connect(actCreateSample, &QAction::triggered, this, [this]() { Guarded([this]() { actCreateSampleExecute(); }); });
    connect(actDeleteSelected, &QAction::triggered, this, [this]() { Guarded([this]() { actDeleteSelectedExecute(); }); });
    connect(actCopyTemplate, &QAction::triggered, this, [this]() { Guarded([this]() { actCopyTemplateExecute(); }); });
    connect(actMaintainGroups, &QAction::triggered, this, [this]() { Guarded([this]() { actMaintainGroupsExecute(); }); });
    // A double click reuses View/Edit, including its Guarded wrapper.
    connect(grdTemplates, &QAbstractItemView::doubleClicked, actShowViewSample, &QAction::trigger);
    for (QAction *a : {actShowNewSample, actShowViewSample, actCreateSample, actDeleteSelected, actCopyTemplate,
                       actMaintainGroups})
        AddButton(a)->setMinimumHeight(30);
    RzPanel1->setMinimumWidth(180);
}

void TSampleTemplateBrowserFrm::InitialiseDefaults(std::unique_ptr<TDefaultInfo> DefaultInfo)
{
    TIBBaseAdvancedfrm::InitialiseDefaults(std::move(DefaultInfo));
    // On the first call the query is closed, so the grid opens with no preferred key. Once the
    // query is open, a later call refreshes and keeps the current row.
    if (qryIBOSample->isOpen())
        RefreshList(grdTemplates->currentKey());
    else
        grdTemplates->openAt(QVariant());
}

bool TSampleTemplateBrowserFrm::FormCloseQuery()
{
    // The query is closed only after the base class agrees to close; if it refuses, the list stays
    // open.
    if (!TIBBaseAdvancedfrm::FormCloseQuery())
        return false;
    qryIBOSample->close();
    return true;
}

QString TSampleTemplateBrowserFrm::CurrentUuid() const
{
    const QVariant key = grdTemplates->currentKey();
    // Returns an empty string when no row is current; each action treats empty as nothing
    // selected.
    return key.isValid() ? key.toString() : QString();
}

void TSampleTemplateBrowserFrm::RefreshList(const QVariant &key)
{
    // An explicit key wins over the current row. If that key is no longer in the refreshed rows,
    // or there is no key, the first row is selected. For example, after the current template is
    // deleted, selectKey fails and selectFirst runs.
    const QVariant keep = key.isValid() ? key : grdTemplates->currentKey();
    qryIBOSample->refresh(keep);
    if (!keep.isValid() || !grdTemplates->selectKey(keep))
        grdTemplates->selectFirst();
}

void TSampleTemplateBrowserFrm::Guarded(const std::function<void()> &work)
{
    try {
        // Only VarnexError is caught; any other exception leaves Guarded.
        work();
    } catch (const VarnexError &e) {
        Prompter::current().error(Varnex::ProgramName, e.message());
    }
}

void TSampleTemplateBrowserFrm::ShowTemplateEditor(const QString &uuid)
{
    TSampleTemplateEditFrm::ShowEditor(this, uuid);
}

void TSampleTemplateBrowserFrm::ShowSampleEditor(const QString &sampleUuid)
{
    auto defaults = std::make_unique<TSampleEditFrmDefaults>();
    defaults->uuid = sampleUuid;
    TSampleEditFrm::ShowEditor(this, std::move(defaults));
}

bool TSampleTemplateBrowserFrm::CanCreateSampleFromCurrent() const
{
    // A row qualifies when PARENT_ID is zero or more. A null value converts to 0 and qualifies,
    // while -1 is refused.
    const int row = grdTemplates->currentRow();
    return row >= 0 && qryIBOSample->value(row, u"PARENT_ID"_s).toLongLong() >= 0;
}

void TSampleTemplateBrowserFrm::actShowNewSampleExecute()
{
    // An empty uuid opens the editor for a new template. The refreshes that follow pick up
    // whatever it saved.
    ShowTemplateEditor(QString());
    RefreshData();
    RefreshList();
}

void TSampleTemplateBrowserFrm::actShowViewSampleExecute()
{
    const QString uuid = CurrentUuid();
    if (uuid.isEmpty())
        return;
    // RefreshData runs before the editor opens. The refresh in the catch block runs before the
    // rethrow, so Guarded reports the error against an up-to-date list.
    RefreshData();
    try {
        ShowTemplateEditor(uuid);
    } catch (const VarnexError &) {
        // A template a synchronisation removed leaves the list too.
        RefreshList();
        throw;
    }
    RefreshList();
}

void TSampleTemplateBrowserFrm::actCreateSampleExecute()
{
    const QString uuid = CurrentUuid();
    // An empty selection and a row that fails CanCreateSampleFromCurrent get the same message.
    if (uuid.isEmpty() || !CanCreateSampleFromCurrent()) {
        Prompter::current().information(Varnex::ProgramName, SelectTemplateMessage());
        return;
    }
    if (!Prompter::current().question(Varnex::ProgramName, CreateSampleQuestion()))
        return;
    // The new code is taken only after the user confirms.
    const QString code = Maindm->GetNewSampleCode();
    // The sample is fitted to its editor against the lists the editor offers.
    std::unique_ptr<LookupDataSampleLookups> lookups;
    // Without LookupDataDm, the context receives a null lookups pointer. lookups outlives the call
    // that uses it.
    if (LookupDataDm)
        lookups = std::make_unique<LookupDataSampleLookups>(*LookupDataDm);
    const QString sampleUuid = SampleTemplateStore::createSampleFromTemplate(
        LocalDatabase(), uuid, code, SampleRuleContext::fromSettings(*Maindm, lookups.get(), false));
    // Other views are told of the new sample before its editor opens.
    SampleChanges::announce();
    // The sample exists from here on, whatever its editor does.
    ShowSampleEditor(sampleUuid);
}

void TSampleTemplateBrowserFrm::actDeleteSelectedExecute()
{
    const QString uuid = CurrentUuid();
    if (uuid.isEmpty())
        return;
    if (!Prompter::current().question(Varnex::ProgramName, DeleteTemplateQuestion()))
        return;
    // After retiring, the refresh keeps the old key; if that row is gone, the first row is
    // selected.
    SampleTemplateStore::retireTemplate(LocalDatabase(), uuid);
    RefreshList();
}

void TSampleTemplateBrowserFrm::actCopyTemplateExecute()
{
    const QString uuid = CurrentUuid();
    if (uuid.isEmpty())
        return;
    const QString copy = SampleTemplateStore::copyTemplate(LocalDatabase(), uuid);
    // Passing the copy's uuid moves the selection onto the new copy.
    RefreshList(copy);
}

void TSampleTemplateBrowserFrm::actMaintainGroupsExecute()
{
    // Group maintenance can change the rows, so the list is re-read afterwards.
    TSampleTemplateGroupMaintFRM::ShowGroups(this);
    RefreshList();
}
