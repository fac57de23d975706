/*
 * Runs the samples browser: a status tab bar, a filter panel, a grouped and paged grid of samples
 * above a results pane, a colour legend, and a side panel of action buttons. InitialiseDefaults
 * reads the statuses once to make the tabs and the legend colours, then calls RefreshForStatusTab.
 * That sets which panels show and calls openSampleList, which builds the list's conditions from
 * the tab and the filter and opens the model. Each change of current row goes through
 * qrySampleAfterScroll, which sets the actions' "ruleAllows" properties and restarts a 300 ms
 * timer that fills the results pane. The selection is read back by UUID, either as all rows minus
 * exceptions or as picked keys in batches.
 */
#include "samples/ui/browser/SampleBrowser_FRM.h"

#include "samples/ClientOutcomes.h"

#include "base/Clock.h"
#include "base/VarnexError.h"
#include "data/GroupedGridModel.h"
#include "gui/DataGridLayoutView.h"
#include "layouts/GridViewStorage_DM.h"
#include "reports/SamplePrint_DM.h"
#include "samples/SampleChanges.h"
#include "samples/SampleRecordRules.h"
#include "samples/ui/browser/MailMergeSamples.h"
#include "samples/ui/browser/SampleBrowserDelegates.h"
#include "samples/ui/browser/SampleBrowserFilterPanel.h"
#include "samples/ui/browser/SampleBrowserLegend.h"
#include "samples/ui/browser/SampleBrowserResultsPane.h"
#include "store/SqlUtil.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSet>
#include <QSplitter>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

using namespace SampleStatus;

// Selected samples read back at most this many keys a statement.
constexpr int KeysPerStatement = 1000;
// Handed to the list model as its page size.
constexpr int ListPageSize = 100;

// A sunken horizontal line placed between the groups of side-panel buttons.
QFrame *separator(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Making the form

TSampleBrowserFrm::TSampleBrowserFrm(QObject *AOwner) : TSampleBrowserFrm(AOwner, SampleBrowserConfig::food()) {}

// Order matters: the model must exist before buildWidgets gives it to the grid, and the actions
// must exist before buildWidgets and buildSidePanel connect buttons to them.
TSampleBrowserFrm::TSampleBrowserFrm(QObject *AOwner, SampleBrowserConfig config)
    : TIBBaseAdvancedfrm(AOwner), m_config(std::move(config))
{
    setWindowTitle(QStringLiteral("Samples Browser"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setWindowFlag(Qt::WindowMinimizeButtonHint, true);

    qrySample = new GroupedGridModel(this);
    qrySample->setObjectName(QStringLiteral("qrySample"));
    qrySample->setDatabase(LocalDatabase());
    qrySample->setSql(m_config.listSql());
    // A row is known by its UUID: a pass renumbers a sample recorded here (its negative ID becomes
    // the server's), and the current row and the selection must stay on the sample the officer
    // chose. The list keeps the order of the numbers, newest local samples first.
    qrySample->setKeyColumn(QStringLiteral("UNIQUE_UUID"));
    qrySample->setOrderKeyColumn(QStringLiteral("ID"));
    qrySample->setGroupColumn(QStringLiteral("SAMPLE_OFFICER_NAME"));
    // Samples saved or made in another window (a template's new sample, an editor opened from the
    // main window) reach the list and its counts at once, not at the next change of tab. Several
    // announcements before the list is read again make one reading.
    connect(&SampleChanges::instance(), &SampleChanges::changed, this, [this]() {
        // m_refreshQueued folds a burst of change announcements into a single queued refresh.
        if (m_refreshQueued)
            return;
        m_refreshQueued = true;
        // The flag is cleared before the refresh runs, so a change announced during the refresh
        // queues another one rather than being lost.
        QMetaObject::invokeMethod(this, [this]() {
            m_refreshQueued = false;
            // Before the first tab has opened the list there is nothing to refresh.
            if (qrySample->isOpen())
                afterListChange();
        }, Qt::QueuedConnection);
    });
    qrySample->setParam(QStringLiteral("RECORD_TYPE"), m_config.personality);
    qrySample->setParam(QStringLiteral("FLAG_SET"), QStringLiteral("T"));
    qrySample->setParam(QStringLiteral("DELETED_STATUS"), Deleted);
    qrySample->setPageSize(ListPageSize);
    qrySample->setCountCaption(QStringLiteral("Samples: "));

    // The results pane follows the current row once the user rests on it.
    timerRefreshChildDatasets = new QTimer(this);
    timerRefreshChildDatasets->setObjectName(QStringLiteral("timerRefreshChildDatasets"));
    timerRefreshChildDatasets->setSingleShot(true);
    // With 300 ms and a single shot, moving quickly through rows with the keyboard reads only the
    // sample the user stops on.
    timerRefreshChildDatasets->setInterval(300);
    connect(timerRefreshChildDatasets, &QTimer::timeout, this, [this]() { timerRefreshChildDatasetsTimer(); });

    buildActions();
    buildWidgets();
    buildSidePanel();
    updateAvailability();
    resize(1280, 860);
}

TSampleBrowserFrm::~TSampleBrowserFrm()
{
    // The grid and the list let go of the form's connection before its transaction closes it.
    timerRefreshChildDatasets->stop();
    // The grid is detached first so it does not reach into a model that is already gone.
    grdSampleView->setGridModel(nullptr);
    // Deleting the model here, in the derived destructor, happens before any base-class destructor
    // runs; left as a child, it would only be deleted in QObject's destructor.
    delete qrySample;
    qrySample = nullptr;
}

void TSampleBrowserFrm::FormClose()
{
    // Whatever the opening parameters say: a browser kept hidden would hold its connection and its
    // rows for the rest of the session, and opening it again reads its list anew anyway.
    if (!ShowingModal())
        deleteLater();
}

void TSampleBrowserFrm::FormCreate()
{
    TIBBaseAdvancedfrm::FormCreate();
    // The default range covers the last two weeks up to today, and the filter counts both ends.
    const QDate today = Clock::instance().today();
    dteStart->setDate(today.addDays(-14));
    dteEnd->setDate(today);
}

QAction *TSampleBrowserFrm::makeAction(const char *name, const QString &caption)
{
    auto *a = new QAction(caption, this);
    a->setObjectName(QLatin1String(name));
    // Each action is added to the form with a window-wide shortcut context, so its shortcut works
    // even when no button or menu shows it.
    a->setShortcutContext(Qt::WindowShortcut);
    addAction(a);
    return a;
}

void TSampleBrowserFrm::buildActions()
{
    actShowNewSample = makeAction("actShowNewSample", QStringLiteral("New"));
    actShowEditSample = makeAction("actShowEditSample", QStringLiteral("View"));
    actDuplicateSample = makeAction("actDuplicateSample", QStringLiteral("Duplicate"));
    actDeleteSelected = makeAction("actDeleteSelected", QStringLiteral("Delete"));
    actExportRecords = makeAction("actExportRecords", QStringLiteral("Export to Lab"));
    actExportToFile = makeAction("actExportToFile", QStringLiteral("Export to File"));
    actExportToXML = makeAction("actExportToXML", QStringLiteral("Export to XML"));
    actPrintSample = makeAction("actPrintSample", QStringLiteral("Print form"));
    actPrintLabel = makeAction("actPrintLabel", QStringLiteral("Labels"));
    actPrintA4Label = makeAction("actPrintA4Label", QStringLiteral("A4 labels"));
    actPrintReport = makeAction("actPrintReport", QStringLiteral("Print report"));
    actMailMergeSamples = makeAction("actMailMergeSamples", QStringLiteral("Mail Merge Samples"));
    actCreateTemplate = makeAction("actCreateTemplate", QStringLiteral("Create Template"));
    actViewTemplates = makeAction("actViewTemplates", QStringLiteral("View templates"));
    actUpdateProsecution = makeAction("actUpdateProsecution", QStringLiteral("Set prosecution"));
    actLabellingOutcomes = makeAction("actLabellingOutcomes", QStringLiteral("Set labelling outcomes"));
    actLAEnforcementOutcomes = makeAction("actLAEnforcementOutcomes", QStringLiteral("Set Enforcement outcomes"));
    actUpdateSampleOffice = makeAction("actUpdateSampleOffice", QStringLiteral("Update sample office"));
    actDesignReport = makeAction("actDesignReport", QStringLiteral("Design reports"));
    actDesignReport->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_D));
    actSelectAll = makeAction("actSelectAll", m_config.selectAllCaption);
    actClearSelection = makeAction("actClearSelection", m_config.clearSelectionCaption);
    actStoreGridLayout = makeAction("actStoreGridLayout", QStringLiteral("Store grid layout"));
    actRestoreSavedLayout = makeAction("actRestoreSavedLayout", QStringLiteral("Restore saved layout"));
    actFullExpandGroups = makeAction("actFullExpandGroups", QStringLiteral("Expand groups"));
    actFullCollapseGroups = makeAction("actFullCollapseGroups", QStringLiteral("Collapse groups"));
    actSaveToExcel = makeAction("actSaveToExcel", QStringLiteral("Save to Excel file"));

    // What the personality does not offer is never shown nor used.
    for (QAction *a : actions()) {
        if (!m_config.absentActions.contains(a->objectName()))
            continue;
        a->setVisible(false);
        m_unavailable.append(a);
    }

    // The actions' work, each reporting its failure in a message box.
    const QList<std::pair<QAction *, std::function<void()>>> work = {
        {actShowNewSample, [this]() { actShowNewSampleExecute(); }},
        {actShowEditSample, [this]() { actShowEditSampleExecute(); }},
        {actDeleteSelected, [this]() { actDeleteSelectedExecute(); }},
        {actExportRecords, [this]() { actExportRecordsExecute(); }},
        {actExportToFile, [this]() { actExportToFileExecute(); }},
        {actExportToXML, [this]() { actExportToXMLExecute(); }},
        {actPrintSample, [this]() { actPrintSampleExecute(); }},
        {actPrintLabel, [this]() { actPrintLabelExecute(actPrintLabel); }},
        {actPrintA4Label, [this]() { actPrintLabelExecute(actPrintA4Label); }},
        {actPrintReport, [this]() { actPrintReportExecute(); }},
        {actMailMergeSamples,
         [this]() {
             const QStringList uuids = selectedUuids();
             if (!uuids.isEmpty())
                 MailMergeSamples(uuids);
         }},
        {actUpdateSampleOffice, [this]() { actUpdateSampleOfficeExecute(); }},
        {actDuplicateSample, [this]() { actDuplicateSampleExecute(); }},
        {actCreateTemplate, [this]() { actCreateTemplateExecute(); }},
        {actViewTemplates, [this]() { actViewTemplatesExecute(); }},
        {actUpdateProsecution, [this]() { actUpdateProsecutionExecute(); }},
        {actLabellingOutcomes, [this]() { showClientOutcomes(OutcomeHeading::Labelling); }},
        {actLAEnforcementOutcomes, [this]() { showClientOutcomes(OutcomeHeading::Enforcement); }},
    };
    // execute is captured by value because the work list is local and is destroyed when this
    // function returns.
    for (const auto &[action, execute] : work)
        connect(action, &QAction::triggered, this, [this, execute]() { guarded(execute); });
    // Switching report design on and off cannot fail.
    connect(actDesignReport, &QAction::triggered, this, [this]() { actDesignReportExecute(); });
    // Selecting, clearing and grouping act only on the grid and are run directly, not through
    // guarded.
    connect(actSelectAll, &QAction::triggered, this, [this]() { grdSampleView->selectAll(); });
    connect(actClearSelection, &QAction::triggered, this, [this]() { grdSampleView->clearSelectedRows(); });
    connect(actFullExpandGroups, &QAction::triggered, this, [this]() { grdSampleView->expandGroups(); });
    connect(actFullCollapseGroups, &QAction::triggered, this, [this]() { grdSampleView->collapseGroups(); });
    // Kept layouts and the Excel file go through the layout store, which reports its own failures.
    const auto withStore = [this](void (TGridViewStorageDm::*operation)(IGridLayoutView &)) {
        RunGridLayoutOperation(operation, *m_layoutView);
    };
    connect(actStoreGridLayout, &QAction::triggered, this, [=]() { withStore(&TGridViewStorageDm::StoreViewToDB); });
    connect(actRestoreSavedLayout, &QAction::triggered, this, [=]() { withStore(&TGridViewStorageDm::RestoreViewFromDB); });
    connect(actSaveToExcel, &QAction::triggered, this, [=]() { withStore(&TGridViewStorageDm::SaveToExcel); });
}

void TSampleBrowserFrm::buildWidgets()
{
    RzPanel2->hide();
    auto *client = new QVBoxLayout(ClientArea);
    client->setContentsMargins(6, 6, 6, 4);
    client->setSpacing(4);

    tabStatus = new QTabBar(ClientArea);
    tabStatus->setObjectName(QStringLiteral("tabStatus"));
    tabStatus->setExpanding(false);
    tabStatus->setDrawBase(true);
    // m_showingTab is true while InitialiseDefaults rebuilds the tabs, so each removeTab and
    // addTab does not reopen the list.
    connect(tabStatus, &QTabBar::currentChanged, this, [this]() {
        if (!m_showingTab)
            guarded([this]() { RefreshForStatusTab(); });
    });
    client->addWidget(tabStatus);

    buildFilterPanel();
    client->addWidget(pnlFilter);

    auto *selection = new QHBoxLayout;
    btnSelectAll = new QPushButton(m_config.selectAllCaption, ClientArea);
    btnSelectAll->setObjectName(QStringLiteral("btnSelectAll"));
    btnClearSelection = new QPushButton(m_config.clearSelectionCaption, ClientArea);
    btnClearSelection->setObjectName(QStringLiteral("btnClearSelection"));
    // The buttons never take focus, so clicking them leaves keyboard focus on the grid.
    for (QPushButton *b : {btnSelectAll, btnClearSelection}) {
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        selection->addWidget(b);
    }
    // Buttons and shortcuts go through the same actions, so both follow one path.
    connect(btnSelectAll, &QPushButton::clicked, actSelectAll, &QAction::trigger);
    connect(btnClearSelection, &QPushButton::clicked, actClearSelection, &QAction::trigger);
    selection->addStretch(1);
    client->addLayout(selection);

    splMain = new QSplitter(Qt::Vertical, ClientArea);
    splMain->setObjectName(QStringLiteral("splMain"));
    splMain->setChildrenCollapsible(false);

    auto *gridBox = new QWidget(splMain);
    auto *gridLayout = new QVBoxLayout(gridBox);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(0);
    grdSampleView = new GroupedGridView(gridBox);
    grdSampleView->setObjectName(QStringLiteral("grdSampleView"));
    // Delegates are attached by field name, so they follow their columns wherever the columns are
    // moved.
    grdSampleView->setColumnDelegate(QStringLiteral("COLOUR"), new StatusColourDelegate(grdSampleView));
    grdSampleView->setColumnDelegate(QStringLiteral("PURCHASE_COST"), new CurrencyDelegate(grdSampleView));
    grdSampleView->setColumnDelegate(QStringLiteral("ANALYSIS_COST"), new CurrencyDelegate(grdSampleView));
    grdSampleView->setColumns(m_config.columns);
    grdSampleView->setGridModel(qrySample);
    grdSampleView->setContextMenuPolicy(Qt::CustomContextMenu);
    gridLayout->addWidget(grdSampleView, 1);
    pnlFooter = new GridFooter(grdSampleView, gridBox);
    gridLayout->addWidget(pnlFooter);
    splMain->addWidget(gridBox);

    mnuGridOptions = new QMenu(this);
    mnuGridOptions->setObjectName(QStringLiteral("mnuGridOptions"));
    mnuGridOptions->addActions({actStoreGridLayout, actRestoreSavedLayout});
    mnuGridOptions->addSeparator();
    mnuGridOptions->addActions({actFullExpandGroups, actFullCollapseGroups});
    mnuGridOptions->addSeparator();
    mnuGridOptions->addAction(actSaveToExcel);
    mnuGridOptions->setToolTipsVisible(true);
    // The menu's items are refreshed each time it opens, so they match the current row and tab.
    connect(mnuGridOptions, &QMenu::aboutToShow, this, [this]() { updateAvailability(); });
    m_layoutView = std::make_unique<GroupedGridLayoutView>(this, grdSampleView, QStringLiteral("grdSampleView"));
    connect(grdSampleView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { mnuGridOptions->popup(grdSampleView->viewport()->mapToGlobal(pos)); });

    connect(grdSampleView, &GroupedGridView::currentKeyChanged, this, [this]() { qrySampleAfterScroll(); });
    connect(grdSampleView, &GroupedGridView::rowActivated, this, [this]() {
        if (actShowEditSample->isEnabled())
            actShowEditSample->trigger();
    });
    connect(qrySample, &GroupedGridModel::countsChanged, this, [this]() {
        // A negative total means the count is not known yet, and the footer then shows "Samples: "
        // with no number.
        const qint64 total = qrySample->totalCount();
        pnlFooter->setSummary(qrySample->columnIndex(QStringLiteral("CODE")),
                              QStringLiteral("Samples: ") + (total >= 0 ? QString::number(total) : QString()));
    });
    // A page that cannot be read shows in the status bar: a message box would come up while the
    // grid paints, for every page it asks for.
    connect(qrySample, &GroupedGridModel::loadFailed, this, [this](const QString &message) {
        StatusBar->showMessage(message);
    });

    buildResultsPane();
    // The pane becomes splitter widget 1, which RefreshForStatusTab looks up by that index.
    splMain->addWidget(m_resultsPane);
    // The grid gets 7 parts of the height and the results pane 3.
    splMain->setStretchFactor(0, 7);
    splMain->setStretchFactor(1, 3);
    client->addWidget(splMain, 1);

    pnlLegend = new SampleBrowserLegend(ClientArea);
    client->addWidget(pnlLegend);
}

void TSampleBrowserFrm::buildFilterPanel()
{
    // The panel gets a function rather than a connection, so it asks for LocalDatabase only when
    // it actually needs the names.
    pnlFilter = new SampleBrowserFilterPanel(m_config.personality, m_config.limitsDates, [this]() { return LocalDatabase(); },
                                             ClientArea);
    // The panel's widgets are copied into the form's own members so form code can reach them by
    // the same names.
    cmbOfficer = pnlFilter->cmbOfficer;
    chkAllOfficers = pnlFilter->chkAllOfficers;
    cmbPremises = pnlFilter->cmbPremises;
    chkAllPremises = pnlFilter->chkAllPremises;
    dteStart = pnlFilter->dteStart;
    dteEnd = pnlFilter->dteEnd;
    btnStartToday = pnlFilter->btnStartToday;
    btnEndToday = pnlFilter->btnEndToday;
    btnGo = pnlFilter->btnGo;
    connect(pnlFilter, &SampleBrowserFilterPanel::namesWanted, this,
            [this](QComboBox *box) { guarded([this, box]() { pnlFilter->LoadNames(box); }); });
    connect(pnlFilter, &SampleBrowserFilterPanel::goPressed, this, [this]() {
        guarded([this]() {
            // A date typed into the filter and not readable is shown for correction, not replaced.
            pnlFilter->RequireReadableDates();
            // The list is opened only once both dates can be read; otherwise guarded reports the
            // error and the list stays as it was.
            openSampleList();
        });
    });
}

void TSampleBrowserFrm::buildResultsPane()
{
    // The pane is given its own copy of the configuration and the same way of reaching the
    // connection as the filter panel.
    m_resultsPane = new SampleBrowserResultsPane(m_config, [this]() { return LocalDatabase(); }, splMain);
    pnlResults = m_resultsPane->pnlResults;
    splOutcome = m_resultsPane->splOutcome;
    grdResults = m_resultsPane->grdResults;
    grdOutcomes = m_resultsPane->grdOutcomes;
    memLabComments = m_resultsPane->memLabComments;
    lblPaneProblem = m_resultsPane->lblPaneProblem;
    memResults = m_resultsPane->memResults;
    memOutcomes = m_resultsPane->memOutcomes;
    // A double-click in the pane opens the current sample, as a double-click in the grid does, but
    // only while the action is enabled.
    connect(m_resultsPane, &SampleBrowserResultsPane::rowActivated, this, [this]() {
        if (actShowEditSample->isEnabled())
            actShowEditSample->trigger();
    });
}

void TSampleBrowserFrm::buildSidePanel()
{
    const QList<QList<QAction *>> groups = {
        {actShowNewSample, actShowEditSample, actDuplicateSample, actDeleteSelected},
        {actExportRecords, actExportToFile, actExportToXML},
        {actPrintSample, actPrintLabel, actPrintA4Label, actPrintReport, actMailMergeSamples},
        {actCreateTemplate, actViewTemplates},
        {actUpdateProsecution, actLabellingOutcomes, actLAEnforcementOutcomes},
        {actUpdateSampleOffice},
    };
    // Every group after the first is preceded by a separator.
    for (qsizetype g = 0; g < groups.size(); ++g) {
        if (g > 0)
            RzPanel1Layout->addWidget(separator(RzPanel1));
        for (QAction *a : groups.at(g)) {
            if (m_config.absentActions.contains(a->objectName()))
                continue;
            ActionButton *button = AddButton(a);
            // The button is named after its action without the first three characters, so
            // actShowNewSample gives btnShowNewSample.
            button->setObjectName(QStringLiteral("btn") + a->objectName().mid(3));
        }
    }
    // The A4 button is told apart from the label button by its name.
    for (ActionButton *b : RzPanel1->findChildren<ActionButton *>()) {
        if (b->Action() == actPrintA4Label)
            b->setObjectName(QStringLiteral("btnPrintA4Label"));
    }
    RzPanel1->setMinimumWidth(196);
}

// ---------------------------------------------------------------------------------------------
// Tabs and legend

void TSampleBrowserFrm::InitialiseDefaults(std::unique_ptr<TDefaultInfo> DefaultInfo)
{
    TIBBaseAdvancedfrm::InitialiseDefaults(std::move(DefaultInfo));
    // The statuses are read only once; later calls run only the base class's defaults.
    if (!m_tabCodes.isEmpty())
        return;

    QSqlQuery q = SqlUtil::exec(LocalDatabase(), SampleBrowserConfig::statusesSql());
    QStringList codes;
    QStringList captions;
    QHash<QString, QColor> colours;
    while (q.next()) {
        const QString code = q.value(0).toString();
        // Colours are keyed in upper case and include Imported and Deleted even though those get
        // no tab; the legend matches keys without regard to case.
        colours.insert(code.toUpper(), storedStatusColour(q.value(2)));
        if (code == Imported || code == Deleted)
            continue;
        codes << code;
        captions << q.value(1).toString();
    }
    // An error is checked after the loop and thrown before the tabs are touched, so the tab bar
    // stays as it was.
    if (q.lastError().isValid())
        throw VarnexError(q.lastError().text());
    // The All tab is always last and has its own code, which sampleListConditions treats as "no
    // status condition".
    codes << AllTabCode();
    captions << QStringLiteral("All statuses");

    {
        // The rollback restores m_showingTab when the block ends, and the explicit
        // RefreshForStatusTab below then opens the list once.
        const QScopedValueRollback<bool> quiet(m_showingTab, true);
        while (tabStatus->count() > 0)
            tabStatus->removeTab(0);
        for (const QString &caption : std::as_const(captions))
            tabStatus->addTab(caption);
        // m_tabCodes runs parallel to the tab bar: tab i shows captions[i] and stands for
        // codes[i].
        m_tabCodes = codes;
        tabStatus->setCurrentIndex(0);
    }
    pnlLegend->SetColours(colours);
    pnlFilter->ShowAll();
    RefreshForStatusTab();
}

QString TSampleBrowserFrm::CurrentTabCode() const
{
    const int tab = tabStatus->currentIndex();
    // With no current tab (-1) or an index past the codes, the result is an empty string, which
    // matches no status.
    return tab >= 0 && tab < m_tabCodes.size() ? m_tabCodes.at(tab) : QString();
}

void TSampleBrowserFrm::SelectTab(const QString &code)
{
    const int tab = int(m_tabCodes.indexOf(code));
    // An unknown code throws rather than leaving the browser on some other tab.
    if (tab < 0)
        throw VarnexError(QStringLiteral("The browser has no tab for the status %1.").arg(code));
    // Setting the index a tab already has emits no currentChanged signal, so the list is refreshed
    // here directly.
    if (tab == tabStatus->currentIndex())
        RefreshForStatusTab();
    else
        tabStatus->setCurrentIndex(tab);
}

void TSampleBrowserFrm::RefreshForStatusTab()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Restore
    {
        // The struct's destructor restores the cursor even when openSampleList throws.
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    const QString code = CurrentTabCode();
    const bool complete = code == Complete;
    // The filter panel shows only on the Complete and All tabs, the same tabs on which
    // sampleListConditions uses it.
    pnlFilter->setVisible(complete || code == AllTabCode());
    // The results pane takes 30 % on the Complete tab and is gone elsewhere.
    QWidget *pane = splMain->widget(1);
    pane->setVisible(complete);
    if (complete) {
        // The height is taken as at least 100 pixels before the 70:30 split: 500 gives 350 and
        // 150, and 50 gives 70 and 30.
        const int total = qMax(100, splMain->height());
        splMain->setSizes({total * 70 / 100, total - total * 70 / 100});
    }
    // The configured columns for the Complete tab show on that tab only.
    for (const QString &field : std::as_const(m_config.completeTabColumns))
        grdSampleView->setColumnVisible(field, complete);
    // The pane is cleared before the list is reopened, so the previous sample's results never stay
    // next to a different row.
    m_resultsPane->Clear();
    openSampleList();
}

// ---------------------------------------------------------------------------------------------
// The list

QList<GridCondition> TSampleBrowserFrm::sampleListConditions() const
{
    QList<GridCondition> conditions;
    const QString code = CurrentTabCode();
    // Every tab except All limits the list to its own status.
    if (code != AllTabCode())
        conditions.append({QStringLiteral("SAMPLE_STATUS__CODE"), GridCondition::Equal, code});
    // The filter panel counts on the Complete and All tabs only.
    if (code != Complete && code != AllTabCode())
        return conditions;
    // On Complete and All, the filter panel's officer, premises and date conditions are added.
    return conditions + pnlFilter->Conditions();
}

void TSampleBrowserFrm::openSampleList()
{
    // The timer is stopped so a pending pane load for the old row does not fire.
    timerRefreshChildDatasets->stop();
    StatusBar->clearMessage();
    // The count is blanked until the model's countsChanged signal gives the new total.
    pnlFooter->setSummary(-1, QStringLiteral("Samples: "));
    // The selection is cleared because the new conditions can change which rows exist.
    grdSampleView->clearSelectedRows();
    qrySample->setFilter(sampleListConditions());
    try {
        qrySample->open();
    } catch (...) {
        // If opening fails, the actions are still updated for the new state and the error is
        // rethrown for the caller to report.
        qrySampleAfterScroll();
        throw;
    }
    // The first row becomes current, and that decides which actions are allowed and what the pane
    // shows.
    grdSampleView->selectFirstRow();
    qrySampleAfterScroll();
}

QString TSampleBrowserFrm::CurrentUuid() const
{
    // A value is read from the current row's column by name; with no current row the result is
    // empty.
    return qrySample->value(grdSampleView->currentIndex(), QStringLiteral("UNIQUE_UUID")).toString();
}

QString TSampleBrowserFrm::CurrentStatus() const
{
    return qrySample->value(grdSampleView->currentIndex(), QStringLiteral("SAMPLE_STATUS__CODE")).toString();
}

QString TSampleBrowserFrm::CurrentCode() const
{
    return qrySample->value(grdSampleView->currentIndex(), QStringLiteral("CODE")).toString();
}

void TSampleBrowserFrm::qrySampleAfterScroll()
{
    // A row counts as current only if its key is valid, so an empty list leaves both rules off.
    const bool hasRow = grdSampleView->currentKey().isValid();
    const QString s = CurrentStatus();
    // Deletion is allowed for Imported, Entered, Validated and Exported samples; for an Exported
    // one the action is worded Cancel.
    actDeleteSelected->setProperty("ruleAllows", hasRow && (s == Imported || s == Entered || s == Validated || s == Exported));
    actShowEditSample->setProperty("ruleAllows", hasRow);
    // Samples in the first three statuses can be edited; any other status, including none, gets
    // View.
    actShowEditSample->setText(s == Imported || s == Entered || s == Validated ? QStringLiteral("Edit") : QStringLiteral("View"));
    actDeleteSelected->setText(s == Exported ? QStringLiteral("Cancel") : QStringLiteral("Delete"));
    applyTabRules();
    // The results pane follows once the user rests on a row.
    timerRefreshChildDatasets->stop();
    // Stopping and starting restarts the full 300 ms on each move of the current row.
    timerRefreshChildDatasets->start();
}

void TSampleBrowserFrm::applyTabRules()
{
    const QString code = CurrentTabCode();
    // These rules depend only on the tab: prosecution only on Complete, and both outcome actions
    // on Complete, Exported and Cancelled.
    actUpdateProsecution->setProperty("ruleAllows", code == Complete);
    actLabellingOutcomes->setProperty("ruleAllows", code == Complete || code == Exported || code == Cancelled);
    actLAEnforcementOutcomes->setProperty("ruleAllows", code == Complete || code == Exported || code == Cancelled);
    updateAvailability();
}

void TSampleBrowserFrm::actRefreshDataExecute()
{
    TIBBaseAdvancedfrm::actRefreshDataExecute();
    guarded([this]() {
        // Before the list has been opened there is nothing to refresh.
        if (!qrySample->isOpen())
            return;
        StatusBar->clearMessage();
        // The current row, the selection (kept by key) and the sideways position stay.
        grdSampleView->refresh();
    });
    // The action rules are re-applied even when the refresh failed.
    qrySampleAfterScroll();
}

void TSampleBrowserFrm::afterListChange()
{
    // RefreshData comes first, so the rules that follow apply to the row the list ends up on.
    RefreshData();
    qrySampleAfterScroll();
}

// ---------------------------------------------------------------------------------------------
// The results pane

void TSampleBrowserFrm::timerRefreshChildDatasetsTimer()
{
    // The timer is stopped again in case this method is called directly and not from the timeout.
    timerRefreshChildDatasets->stop();
    const QVariant key = grdSampleView->currentKey();
    // Results are shown only on the Complete tab with a current row; every other case empties the
    // pane.
    if (CurrentTabCode() != Complete || !key.isValid())
        m_resultsPane->Clear();
    else
        m_resultsPane->ShowSample(key);
}

// ---------------------------------------------------------------------------------------------
// The selection

QList<TSampleBrowserFrm::SelectedSample> TSampleBrowserFrm::SelectedSamples() const
{
    QList<SelectedSample> samples;
    const GridSelection selection = grdSampleView->selection();
    // In all mode the list's own rows are read, in list order, and the rows whose keys the user
    // deselected are dropped.
    if (selection.all) {
        QSet<QString> excepted;
        // Keys are compared as strings, matching the way UUIDs are read from the rows.
        for (const QVariant &key : selection.excepted)
            excepted.insert(key.toString());
        const DataTable rows = qrySample->readColumns({QStringLiteral("UNIQUE_UUID"), QStringLiteral("SAMPLE_STATUS__CODE")});
        for (int r = 0; r < rows.rowCount(); ++r) {
            if (!excepted.contains(rows.value(r, 0).toString()))
                samples.append({rows.value(r, 0).toString(), rows.value(r, 1).toString()});
        }
        return samples;
    }
    // The picked rows as the store holds them now, in the order they were picked; a sample gone
    // meanwhile is left out.
    QHash<QString, SelectedSample> found;
    // Picked keys are queried in batches of KeysPerStatement: 2500 keys make three statements, of
    // 1000, 1000 and 500 keys.
    for (qsizetype start = 0; start < selection.picked.size(); start += KeysPerStatement) {
        const SqlUtil::SqlCondition in =
            SqlUtil::sqlInCondition(QStringLiteral("S.UNIQUE_UUID"), selection.picked.mid(start, KeysPerStatement));
        QSqlQuery q = SqlUtil::exec(LocalDatabase(), SampleBrowserConfig::selectedSamplesSql(in.text), in.values);
        while (q.next())
            found.insert(q.value(0).toString(), {q.value(0).toString(), q.value(1).toString()});
        // A failed batch throws, and no partial selection is returned.
        if (q.lastError().isValid())
            throw VarnexError(q.lastError().text());
    }
    // Going through picked, not found, keeps the order of picking and leaves out samples that are
    // no longer in the store.
    for (const QVariant &key : selection.picked) {
        const auto it = found.constFind(key.toString());
        if (it != found.cend())
            samples.append(*it);
    }
    return samples;
}

QStringList TSampleBrowserFrm::selectedUuids() const
{
    QStringList uuids;
    // The UUIDs come out in the same order SelectedSamples gives them.
    for (const SelectedSample &s : SelectedSamples())
        uuids << s.uuid;
    return uuids;
}

std::unique_ptr<TSamplePrintDM> TSampleBrowserFrm::printModuleForSelection() const
{
    auto module = std::make_unique<TSamplePrintDM>();
    // Each selected sample is added in selection order; with nothing selected, the module holds no
    // samples.
    for (const QString &uuid : selectedUuids())
        module->AddSampleToReport(uuid);
    return module;
}
