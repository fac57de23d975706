/*
 * Builds a maintenance form with a browse page, a paged grid over qryList, and a detail page of
 * editors bound to qryIBOData. qryIBOData holds only the row whose UNIQUE_UUID matches the grid's
 * current key. Descendants call SetListSql, SetUpdateTable and the other set-up methods before
 * InitialiseDefaults, which applies the opening mode and opens the list. Moving in the grid
 * reloads the current row, and a post rereads the list and keeps the written row current. Actions
 * run through Guarded, so a VarnexError becomes a message. In browse mode the form is a picker
 * that closes with the chosen row's key or code; while a row is being edited it will not leave the
 * detail page, move rows or close.
 */
#include "gui/IBCompatibleBaseMaint_FRM.h"

#include "base/ProductNames.h"
#include "base/Prompter.h"
#include "base/VarnexError.h"
#include "core/Main_DM.h"
#include "core/SampleCodes.h"
#include "gui/ZQCXDBEditControls.h"
#include "layouts/GridViewStorage_DM.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Every list row and the current row are matched on this column: the grid keys on it, the
// current-row query filters on it, new rows get a fresh UUID string in it, and posts locate the
// row by it.
const char *const KeyField = "UNIQUE_UUID";
// The parameter of the current-row query that holds the key of the row to read.
const char *const CurrentKeyParam = "MAINT_CURRENT_KEY";
constexpr int ListPageSize = 50;

// Each action is added to the form with a window-wide shortcut context, so its key works from any
// widget in the form's window, not only from a button showing the action.
QAction *makeAction(QWidget *form, const char *name, const QString &caption, const QKeySequence &shortcut = {})
{
    auto *a = new QAction(caption, form);
    a->setObjectName(QLatin1String(name));
    if (!shortcut.isEmpty())
        a->setShortcut(shortcut);
    a->setShortcutContext(Qt::WindowShortcut);
    form->addAction(a);
    return a;
}

// Buttons are stacked vertically with a small bottom margin; callers add them through the panel's
// layout().
QFrame *buttonPanel(QWidget *parent, const char *name)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(QLatin1String(name));
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 6);
    return panel;
}

} // namespace

// The datasets are made before buildActions, buildPages and buildPanels because those bind the
// grid to qryList and the buttons to the actions. The signal connections come last, once grdData
// exists.
TIBCompatibleBaseMaintfrm::TIBCompatibleBaseMaintfrm(QObject *AOwner) : TIBBaseAdvancedfrm(AOwner)
{
    qryList = new GridModel(this);
    qryList->setObjectName(QStringLiteral("qryList"));
    qryList->setDatabase(LocalDatabase());
    qryList->setKeyColumn(QLatin1String(KeyField));
    // About two screens of rows a page; the grid asks for more as it needs them.
    qryList->setPageSize(ListPageSize);

    qryIBOData = new SqlDataSet(this);
    qryIBOData->setObjectName(QStringLiteral("qryIBOData"));
    qryIBOData->setDatabase(LocalDatabase());
    // The callbacks route a new row and a row about to be written to NewRecord and BeforePost on
    // this form.
    qryIBOData->onNewRecord = [this](SqlDataSet &row) { NewRecord(row); };
    qryIBOData->beforePost = [this](SqlDataSet &row) { BeforePost(row); };

    zqcxFocusController1 = new TzqcxFocusController(this);
    zqcxFocusController1->setObjectName(QStringLiteral("zqcxFocusController1"));
    zqcxFocusController1->FocusColor = QColor(0xA6, 0xCA, 0xF0);
    zqcxFocusController1->UnfocusColor = TzqcxFocusController::WindowColor();
    zqcxFocusController1->InsertFocusColor = QColor(0x00, 0xFF, 0x00);
    zqcxFocusController1->InsertColor = QColor(0xC0, 0xDC, 0xC0);
    zqcxFocusController1->EditFocusColor = QColor(0xFF, 0xFF, 0x00);
    zqcxFocusController1->EditColor = QColor(0xFF, 0xFF, 0x80);
    zqcxFocusController1->InvalidFocusColor = Qt::black;
    zqcxFocusController1->InvalidValueColor = Qt::black;
    zqcxFocusController1->SetDatasource(qryIBOData);

    buildActions();
    buildPages();
    buildPanels();

    connect(qryIBOData, &SqlDataSet::stateChanged, this, [this]() { updateActions(); });
    connect(qryIBOData, &SqlDataSet::afterPost, this, [this]() { afterPost(); });
    // The current row follows the grid's key only while no row is being edited; during an edit the
    // editors keep their row.
    connect(grdData, &DataGridView::currentKeyChanged, this, [this](const QVariant &key) {
        if (!qryIBOData->isEditing())
            Guarded([&]() { loadCurrentRow(key); });
    });
    // A page that cannot be read while the grid scrolls is reported once the grid has painted.
    connect(qryList, &GridModel::loadFailed, this,
            [this](const QString &message) { Prompter::current().error(MessageTitle(), message); }, Qt::QueuedConnection);

    resize(820, 560);
    // Sets the starting enabled state of the actions before any dataset is open.
    updateActions();
}

TIBCompatibleBaseMaintfrm::~TIBCompatibleBaseMaintfrm()
{
    // The editors go before the current row they show, and the list before the connection it reads.
    delete PageControl;
    PageControl = nullptr;
    delete qryList;
    qryList = nullptr;
}

void TIBCompatibleBaseMaintfrm::buildActions()
{
    actNew = makeAction(this, "actNew", QStringLiteral("New (F5)"), QKeySequence(Qt::Key_F5));
    actEdit = makeAction(this, "actEdit", QStringLiteral("Edit (F6)"), QKeySequence(Qt::Key_F6));
    actDelete = makeAction(this, "actDelete", QStringLiteral("Delete"));
    actBrowse = makeAction(this, "actBrowse", QStringLiteral("Browse (F11)"), QKeySequence(Qt::Key_F11));
    actDetails = makeAction(this, "actDetails", QStringLiteral("Details (F12)"), QKeySequence(Qt::Key_F12));
    actPost = makeAction(this, "actPost", QStringLiteral("Post"), QKeySequence(Qt::Key_F7));
    actFilter = makeAction(this, "actFilter", QStringLiteral("Filter"));
    actSaveToExcel = makeAction(this, "actSaveToExcel", QStringLiteral("Save to Excel"));
    actFullExpandGroups = makeAction(this, "actFullExpandGroups", QStringLiteral("Expand groups"));
    actFullCollapseGroups = makeAction(this, "actFullCollapseGroups", QStringLiteral("Collapse groups"));
    actStoreGridLayout = makeAction(this, "actStoreGridLayout", QStringLiteral("Store grid layout"));
    actRestoreSavedLayout = makeAction(this, "actRestoreSavedLayout", QStringLiteral("Restore saved layout"));
    actCancel = makeAction(this, "actCancel", QStringLiteral("Cancel"));

    // The grid layouts go to the layout store, which the program makes after login.
    const auto withStore = [this](void (TGridViewStorageDm::*operation)(IGridLayoutView &)) {
        // The operation gets this form's layout view. That view is made in buildPages, after these
        // connections are set up but before any of these actions can fire.
        RunGridLayoutOperation(operation, *m_layoutView);
    };
    connect(actSaveToExcel, &QAction::triggered, this, [=]() { withStore(&TGridViewStorageDm::SaveToExcel); });
    connect(actFullExpandGroups, &QAction::triggered, this, [=]() { withStore(&TGridViewStorageDm::ExpandGroups); });
    connect(actFullCollapseGroups, &QAction::triggered, this, [=]() { withStore(&TGridViewStorageDm::CollapseGroups); });
    connect(actStoreGridLayout, &QAction::triggered, this, [=]() { withStore(&TGridViewStorageDm::StoreViewToDB); });
    connect(actRestoreSavedLayout, &QAction::triggered, this, [=]() { withStore(&TGridViewStorageDm::RestoreViewFromDB); });
    // Cancel is shown again by InitialiseDefaults, but only in browse mode.
    actFilter->setVisible(false);
    actDetails->setVisible(false);
    actCancel->setVisible(false);

    // Each action body runs inside Guarded, so a VarnexError thrown by it is shown as an error
    // message instead of leaving the signal handler.
    connect(actNew, &QAction::triggered, this, [this]() { Guarded([this]() { actNewExecute(); }); });
    connect(actEdit, &QAction::triggered, this, [this]() { Guarded([this]() { actEditExecute(); }); });
    connect(actDelete, &QAction::triggered, this, [this]() { Guarded([this]() { actDeleteExecute(); }); });
    connect(actBrowse, &QAction::triggered, this, [this]() { Guarded([this]() { actBrowseExecute(); }); });
    connect(actDetails, &QAction::triggered, this, [this]() { Guarded([this]() { actDetailsExecute(); }); });
    connect(actPost, &QAction::triggered, this, [this]() { Guarded([this]() { actPostExecute(); }); });
    connect(actCancel, &QAction::triggered, this, [this]() { Guarded([this]() { actCancelExecute(); }); });
}

void TIBCompatibleBaseMaintfrm::buildPages()
{
    PageControl = new QTabWidget(ClientArea);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    auto *clientLayout = new QVBoxLayout(ClientArea);
    clientLayout->setContentsMargins(4, 4, 0, 4);
    clientLayout->addWidget(PageControl);

    TabBrowse = new QWidget;
    TabBrowse->setObjectName(QStringLiteral("TabBrowse"));
    auto *browseLayout = new QVBoxLayout(TabBrowse);
    browseLayout->setContentsMargins(4, 4, 4, 4);
    grdData = new DataGridView(TabBrowse);
    grdData->setObjectName(QStringLiteral("grdData"));
    grdData->setGridModel(qryList);
    grdData->setContextMenuPolicy(Qt::CustomContextMenu);
    browseLayout->addWidget(grdData, 1);
    grdDataNavigator = new DataNavigator({DataNavigator::First, DataNavigator::Prior, DataNavigator::Next,
                                          DataNavigator::Last, DataNavigator::Refresh},
                                         TabBrowse);
    grdDataNavigator->setObjectName(QStringLiteral("grdDataNavigator"));
    browseLayout->addWidget(grdDataNavigator);
    // Refresh rereads the list; the other buttons move the current row as moveBy does for the
    // detail navigator.
    connect(grdDataNavigator, &DataNavigator::buttonClick, this,
            [this](int index) { Guarded([&]() { tvDataNavigatorButtonsButtonClick(index); }); });
    connect(grdData, &QAbstractItemView::doubleClicked, this, [this]() { Guarded([this]() { grdDataDblClick(); }); });
    // The filter lets Enter on the grid accept the highlighted row in browse mode (see
    // eventFilter).
    grdData->installEventFilter(this);

    mnuGridOptions = new QMenu(this);
    mnuGridOptions->setObjectName(QStringLiteral("mnuGridOptions"));
    mnuGridOptions->addAction(actStoreGridLayout);
    mnuGridOptions->addAction(actRestoreSavedLayout);
    mnuGridOptions->addSeparator();
    mnuGridOptions->addAction(actFullExpandGroups);
    mnuGridOptions->addAction(actFullCollapseGroups);
    mnuGridOptions->addSeparator();
    mnuGridOptions->addAction(actSaveToExcel);
    mnuGridOptions->setToolTipsVisible(true);
    // The layout view hands the grid to the layout store under the name tvData, not the grid's
    // object name.
    m_layoutView = std::make_unique<DataGridLayoutView>(this, grdData, QStringLiteral("tvData"));
    // The layout actions are enabled or disabled each time the menu opens, since the layout store
    // may exist only after the form is built.
    connect(mnuGridOptions, &QMenu::aboutToShow, this, [this]() { updateGridLayoutActions(); });
    connect(grdData, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { mnuGridOptions->popup(grdData->viewport()->mapToGlobal(at)); });

    tabDetail = new QWidget;
    tabDetail->setObjectName(QStringLiteral("tabDetail"));
    auto *detailLayout = new QVBoxLayout(tabDetail);
    detailLayout->setContentsMargins(8, 8, 8, 4);
    DetailArea = new QWidget(tabDetail);
    DetailArea->setObjectName(QStringLiteral("DetailArea"));
    DetailLayout = new QFormLayout(DetailArea);
    DetailLayout->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    DetailLayout->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    detailLayout->addWidget(DetailArea);
    detailLayout->addStretch(1);
    pnlBottom = new QFrame(tabDetail);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    pnlBottom->setFrameShape(QFrame::StyledPanel);
    auto *bottomLayout = new QHBoxLayout(pnlBottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    dbnDetail = new DataNavigator({DataNavigator::First, DataNavigator::Prior, DataNavigator::Next, DataNavigator::Last},
                                  pnlBottom);
    dbnDetail->setObjectName(QStringLiteral("dbnDetail"));
    bottomLayout->addWidget(dbnDetail);
    detailLayout->addWidget(pnlBottom);
    connect(dbnDetail, &DataNavigator::buttonClick, this, [this](int index) { Guarded([&]() { moveBy(index); }); });

    // A third page that is never shown; descendants' own pages go before it.
    m_hiddenPage = new QWidget;
    m_hiddenPage->setObjectName(QStringLiteral("tabHidden"));

    PageControl->addTab(TabBrowse, QStringLiteral("Browser"));
    PageControl->addTab(tabDetail, QStringLiteral("Detail"));
    PageControl->addTab(m_hiddenPage, QString());
    PageControl->setTabVisible(PageControl->indexOf(m_hiddenPage), false);
    PageControl->setCurrentWidget(TabBrowse);
    // m_lastPage lets onPageChanged go back to the detail page when the user tries to leave it
    // during an edit.
    m_lastPage = PageControl->currentIndex();
    connect(PageControl, &QTabWidget::currentChanged, this, &TIBCompatibleBaseMaintfrm::onPageChanged);
}

void TIBCompatibleBaseMaintfrm::buildPanels()
{
    // The navigation buttons stay hidden until SetMode selects mmoMaint.
    pnlNavigation = buttonPanel(RzPanel1, "pnlNavigation");
    pnlNavigation->setVisible(false);
    for (QAction *a : {actDetails, actBrowse})
        pnlNavigation->layout()->addWidget(new ActionButton(a, pnlNavigation));
    RzPanel1Layout->addWidget(pnlNavigation);

    pnlMaintenance = buttonPanel(RzPanel1, "pnlMaintenance");
    for (QAction *a : {actEdit, actDelete, actNew, actFilter, actSaveChanges, actCancelChanges})
        pnlMaintenance->layout()->addWidget(new ActionButton(a, pnlMaintenance));
    RzPanel1Layout->addWidget(pnlMaintenance);

    auto *standard = qobject_cast<QVBoxLayout *>(pnlStandard->layout());
    // insertWidget at index 0 puts Cancel above the standard panel's other buttons.
    standard->insertWidget(0, new ActionButton(actCancel, pnlStandard));
}

int TIBCompatibleBaseMaintfrm::AddPage(QWidget *page, const QString &caption)
{
    // Inserting at the hidden page's index keeps that page last. With Browser, Detail and the
    // hidden page at 0 to 2, the first added page goes in at 2 and the hidden page moves to 3. The
    // return value is the new page's index.
    return PageControl->insertTab(PageControl->indexOf(m_hiddenPage), page, caption);
}

// ---------------------------------------------------------------------------------------------
// Set-up

void TIBCompatibleBaseMaintfrm::SetListSql(const QString &selectSql)
{
    m_listSql = selectSql;
    qryList->setSql(selectSql);
    // The current-row query wraps the list SQL, so it has the same columns and parameters and can
    // only return a row the list could show. For example, a list of "SELECT ... FROM CLIENT"
    // becomes "SELECT * FROM (SELECT ... FROM CLIENT) T WHERE T.UNIQUE_UUID = :MAINT_CURRENT_KEY".
    qryIBOData->setSql(QStringLiteral("SELECT * FROM (\n%1\n) T WHERE T.%2 = :%3")
                           .arg(selectSql, QLatin1String(KeyField), QLatin1String(CurrentKeyParam)));
}

void TIBCompatibleBaseMaintfrm::SetUpdateTable(const QString &table)
{
    m_updateTable = table;
    // Posts write to this table and locate the row to update by UNIQUE_UUID.
    qryIBOData->setUpdateTable(table, {QLatin1String(KeyField)});
}

void TIBCompatibleBaseMaintfrm::SetGridColumns(const QList<GridColumn> &columns)
{
    grdData->setColumns(columns);
}

void TIBCompatibleBaseMaintfrm::SetDefaultSort(const QList<GridSortKey> &keys)
{
    qryList->setSort(keys);
    if (!keys.isEmpty()) {
        // The header shows the order once the list is open and has the column.
        connect(qryList, &QAbstractItemModel::modelReset, this, [this, keys]() {
            const int column = qryList->columnIndex(keys.first().column);
            QHeaderView *header = grdData->horizontalHeader();
            // Only the first sort key is shown, and only while no indicator is showing, so a later
            // reset does not undo an order the user picked from the header.
            if (column >= 0 && !header->isSortIndicatorShown()) {
                header->setSortIndicatorShown(true);
                header->setSortIndicator(column, keys.first().order);
            }
        });
    }
}

// Both queries need the parameter, because the current-row query embeds the list SQL.
void TIBCompatibleBaseMaintfrm::SetQueryParam(const QString &name, const QVariant &value)
{
    qryList->setParam(name, value);
    qryIBOData->setParam(name, value);
}

void TIBCompatibleBaseMaintfrm::SetEditorTag(QWidget *editor, int tag)
{
    // Tags pick the editor that takes the focus: actNewExecute looks for tag 1 and actEditExecute
    // for tag 2. A widget without a tag reads as 0.
    editor->setProperty("tag", tag);
}

int TIBCompatibleBaseMaintfrm::EditorTag(const QWidget *editor)
{
    return editor->property("tag").toInt();
}

IVRXInfo &TIBCompatibleBaseMaintfrm::Settings()
{
    // Throws instead of handing back a reference when the main data module is absent.
    if (!Maindm)
        throw VarnexError(QStringLiteral("The settings of the local store are not available."));
    return *Maindm;
}

QString TIBCompatibleBaseMaintfrm::MessageTitle() const
{
    return windowTitle().isEmpty() ? Varnex::ProgramName : windowTitle();
}

void TIBCompatibleBaseMaintfrm::Guarded(const std::function<void()> &work)
{
    // Only VarnexError is caught; any other exception still propagates to the caller of Guarded.
    try {
        work();
    } catch (const VarnexError &e) {
        Prompter::current().error(MessageTitle(), e.message());
    }
}

// ---------------------------------------------------------------------------------------------
// Opening parameters and properties

void TIBCompatibleBaseMaintfrm::InitialiseDefaults(std::unique_ptr<TDefaultInfo> DefaultInfo)
{
    // The parameters are applied only when the defaults object is this form's own type. Any other
    // object opens the form in browse mode with scrolling and editing allowed.
    if (auto *d = dynamic_cast<TIBCompatibleBaseMaintFrmDefaults *>(DefaultInfo.get())) {
        SetMode(d->OpenMode);
        SetAllowScroll(d->AllowScroll);
        SetAllowEdit(d->AllowEdit);
        SetMode(d->OpenMode);
        m_initialBookmark = d->InitialBookmark;
        m_codeField = d->CodeFieldName;
    } else {
        SetMode(mmoBrowse);
        SetAllowScroll(true);
        SetAllowEdit(true);
    }
    // d points into DefaultInfo, so its fields are read before ownership of the pointer moves to
    // the base form.
    TIBBaseAdvancedfrm::InitialiseDefaults(std::move(DefaultInfo));

    // In browse mode the form is a picker: Cancel is shown, saving is off, and Close reads "Accept
    // selection".
    actCancel->setVisible(m_mode == mmoBrowse);
    actSaveChanges->setEnabled(m_mode != mmoBrowse);
    actCancelChanges->setEnabled(m_mode != mmoBrowse);
    actClose->setText(m_mode == mmoBrowse ? QStringLiteral("Accept selection") : QStringLiteral("Close"));
    // With no list SQL set yet, the list stays closed here.
    if (!m_listSql.isEmpty())
        OpenList(m_initialBookmark);
    // The form opens on its rows: the arrow keys move through them at once, and no button has the
    // focus for a Space to press.
    if (BrowsePageActive())
        grdData->setFocus(Qt::OtherFocusReason);
}

void TIBCompatibleBaseMaintfrm::SetMode(TMaintFrmMode mode)
{
    m_mode = mode;
    // The page only switches while scrolling is allowed. pnlNavigation, holding Details and
    // Browse, is shown only in mmoMaint mode.
    if (m_allowScroll)
        showPage(TabBrowse);
    pnlMaintenance->setVisible(true);
    pnlNavigation->setVisible(mode == mmoMaint);
}

void TIBCompatibleBaseMaintfrm::SetAllowEdit(bool allow)
{
    m_allowEdit = allow;
    // An open edit is cancelled first, because the dataset becomes read-only on the next line.
    if (!allow && qryIBOData->isEditing())
        qryIBOData->cancel();
    qryIBOData->setReadOnly(!allow);
    updateActions();
}

void TIBCompatibleBaseMaintfrm::SetAllowScroll(bool allow)
{
    m_allowScroll = allow;
    // The detail page is made current first so the browse tab is not hidden while it is still the
    // current page.
    if (!allow && BrowsePageActive())
        showPage(tabDetail);
    const int index = PageControl->indexOf(TabBrowse);
    PageControl->setTabVisible(index, allow);
    PageControl->setTabEnabled(index, allow);
    TabBrowse->setEnabled(allow);
    updateActions();
}

bool TIBCompatibleBaseMaintfrm::BrowsePageActive() const
{
    return PageControl->currentWidget() == TabBrowse;
}

bool TIBCompatibleBaseMaintfrm::DetailPageActive() const
{
    return PageControl->currentWidget() == tabDetail;
}

QVariant TIBCompatibleBaseMaintfrm::CurrentKey() const
{
    return grdData->currentKey();
}

void TIBCompatibleBaseMaintfrm::updateGridLayoutActions()
{
    // The layout actions need the layout store object; while it is absent they are disabled and
    // carry NotAvailableText as their tips.
    const bool available = GridViewStorageDm != nullptr;
    for (QAction *a : {actSaveToExcel, actFullExpandGroups, actFullCollapseGroups, actStoreGridLayout, actRestoreSavedLayout}) {
        a->setEnabled(available);
        a->setToolTip(available ? QString() : NotAvailableText());
        a->setStatusTip(available ? QString() : NotAvailableText());
    }
}

void TIBCompatibleBaseMaintfrm::updateActions()
{
    updateGridLayoutActions();
    const bool editing = qryIBOData->isEditing();
    actNew->setEnabled(m_allowEdit);
    actEdit->setEnabled(m_allowEdit);
    // A row being edited or inserted cannot be deleted: the delete would post it first.
    actDelete->setEnabled(m_allowEdit && !editing);
    actBrowse->setEnabled(m_allowScroll);
    // Moving to another row is for a row that is not being edited.
    dbnDetail->setEnabled(!editing);
    grdDataNavigator->setEnabled(!editing);
}

// ---------------------------------------------------------------------------------------------
// The list and the current row

void TIBCompatibleBaseMaintfrm::OpenList(const QVariant &key)
{
    // A key that is null or reads as an empty string means no starting row.
    const QVariant at = key.isValid() && !key.toString().isEmpty() ? key : QVariant();
    // The first call opens the list at the key. Later calls only select the key in the open list
    // and force a reread of the current row.
    if (!qryList->isOpen()) {
        // The list reads on the connection the current row works on (a transaction given with the
        // opening parameters moves the current row's dataset).
        if (qryList->database().connectionName() != qryIBOData->database().connectionName())
            qryList->setDatabase(qryIBOData->database());
        PrepareQuery();
        // A picker opened for an empty entry, or for a row no longer listed, has no current row:
        // the officer moves to the row to take (the first Down arrow goes to the first row).
        grdData->openAt(at, m_mode == mmoBrowse ? DataGridView::NoRowWhenMissing : DataGridView::FirstRowWhenMissing);
        // The activation that follows the opening would read the same rows again.
        m_skipActivation = true;
        // Reads the row the grid settled on, which under NoRowWhenMissing may be none.
        loadCurrentRow(CurrentKey());
        return;
    }
    if (at.isValid())
        grdData->selectKey(at);
    // force rereads the row even when the key is unchanged, since the grid may already be on that
    // key.
    loadCurrentRow(CurrentKey(), true);
}

void TIBCompatibleBaseMaintfrm::loadCurrentRow(const QVariant &key, bool force)
{
    // Nothing is reloaded while a row is being edited, because the editors own that row, or before
    // SetListSql has given the query its SQL.
    if (qryIBOData->isEditing() || qryIBOData->sql().isEmpty())
        return;
    // Without force, the reload is skipped when the same key is already loaded and open. An
    // invalid key only matches an invalid loaded key.
    if (!force && qryIBOData->isActive() && key == m_loadedKey && key.isValid() == m_loadedKey.isValid())
        return;
    qryIBOData->close();
    PrepareQuery();
    // An invalid key is bound as an empty string instead of a null value.
    qryIBOData->setParam(QLatin1String(CurrentKeyParam), key.isValid() ? key : QVariant(QString()));
    m_loadedKey = key;
    qryIBOData->open();
}

bool TIBCompatibleBaseMaintfrm::RefreshList()
{
    // Returns false without reading while a row is being edited, so the caller can tell the
    // refresh was skipped.
    if (qryIBOData->isEditing())
        return false;
    if (qryList->isOpen())
        rereadList(CurrentKey());
    else
        OpenList();
    return true;
}

void TIBCompatibleBaseMaintfrm::afterPost()
{
    // The list is read again and shows the row just written, where it now stands.
    rereadList(qryIBOData->value(QLatin1String(KeyField)));
}

// Example: the current row is 7 and the key is no longer listed. With 5 rows left, the current row
// is clamped to qBound(0, 7, 4) = 4. If the key is found at row 3, row 3 becomes current. No clamp
// is applied while the grid is awaiting a move.
void TIBCompatibleBaseMaintfrm::rereadList(const QVariant &key)
{
    // The row of the key when it is still listed, else the row that took the current one's place.
    const int row = grdData->currentRow();
    PrepareQuery();
    const int found = qryList->refresh(key);
    if (found >= 0)
        grdData->setCurrentRow(found);
    else if (qryList->rowCount() > 0 && !grdData->awaitingMove())
        grdData->setCurrentRow(qBound(0, row, qryList->rowCount() - 1));
    loadCurrentRow(CurrentKey(), true);
}

void TIBCompatibleBaseMaintfrm::NewRecord(SqlDataSet &row)
{
    // A fresh UUID string is set only when the key column is writable; otherwise the key is left
    // as it is.
    if (row.isFieldWritable(QLatin1String(KeyField)))
        row.setValue(QLatin1String(KeyField), GetNewUUIDString());
}

// Walks up from the editor and, for each enclosing tab widget, makes the page holding it current,
// so the editor is visible before it takes the focus. It then always throws the message, which
// stops the post. m_changingPage keeps onPageChanged from handling a switch of PageControl, so
// m_lastPage is set here instead.
void TIBCompatibleBaseMaintfrm::RefusePost(QWidget *editor, const QString &message)
{
    if (editor) {
        for (QWidget *w = editor->parentWidget(); w && w != this; w = w->parentWidget()) {
            if (auto *stack = qobject_cast<QStackedWidget *>(w->parentWidget())) {
                if (auto *tabs = qobject_cast<QTabWidget *>(stack->parentWidget())) {
                    m_changingPage = tabs == PageControl;
                    tabs->setCurrentWidget(w);
                    if (tabs == PageControl)
                        m_lastPage = PageControl->currentIndex();
                    m_changingPage = false;
                }
            }
        }
        editor->setFocus(Qt::OtherFocusReason);
    }
    throw VarnexError(message);
}

void TIBCompatibleBaseMaintfrm::SoftDeleteCurrentRow()
{
    // Without a current row there is nothing to delete.
    if (qryIBOData->recNo() < 0)
        return;
    if (!qryIBOData->isEditing())
        qryIBOData->edit();
    try {
        // The row is not removed: it is marked with FLAG_DELETED = "T" and posted like any edit.
        qryIBOData->setValue(QStringLiteral("FLAG_DELETED"), QStringLiteral("T"));
        qryIBOData->post();
    } catch (...) {
        // The row stays as it was, not half deleted.
        qryIBOData->cancel();
        throw;
    }
}

// ---------------------------------------------------------------------------------------------
// Pages and focus

void TIBCompatibleBaseMaintfrm::showPage(QWidget *page)
{
    PageControl->setCurrentWidget(page);
}

void TIBCompatibleBaseMaintfrm::onPageChanged(int index)
{
    if (m_changingPage)
        return;
    // Leaving the detail page during an edit is undone. The flag keeps the switch back from
    // re-entering this handler, and the user is told to finish the update first.
    if (PageControl->widget(m_lastPage) == tabDetail && index != m_lastPage && qryIBOData->isEditing()) {
        m_changingPage = true;
        PageControl->setCurrentIndex(m_lastPage);
        m_changingPage = false;
        Prompter::current().information(MessageTitle(), FinishUpdateMessage());
        return;
    }
    m_lastPage = index;
    PageControlChange(index);
}

void TIBCompatibleBaseMaintfrm::PageControlChange(int index)
{
    if (PageControl->widget(index) == tabDetail && tabDetail->isEnabled())
        focusFirstOnPage(tabDetail);
}

void TIBCompatibleBaseMaintfrm::focusFirstOnPage(QWidget *page)
{
    // The first widget that takes Tab focus, is enabled and would be visible with the page gets
    // the focus. If there is none, the focus stays where it was.
    const auto widgets = page->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && !w->isHidden() && w->isVisibleTo(page)) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void TIBCompatibleBaseMaintfrm::focusTagged(int tag)
{
    // Searches the whole form, not one page, for the first enabled widget with the tag that would
    // be visible with the form.
    const auto widgets = findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        if (EditorTag(w) == tag && w->isEnabled() && w->isVisibleTo(this)) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Actions

void TIBCompatibleBaseMaintfrm::actNewExecute()
{
    // The detail page is shown first so the tagged editor is visible when focusTagged looks for
    // it.
    if (BrowsePageActive())
        showPage(tabDetail);
    qryIBOData->append();
    focusTagged(1);
}

void TIBCompatibleBaseMaintfrm::actEditExecute()
{
    if (BrowsePageActive())
        showPage(tabDetail);
    // Editing starts only from the browse state, so pressing Edit during an insert keeps the
    // insert going.
    if (qryIBOData->state() == SqlDataSet::dsBrowse)
        qryIBOData->edit();
    focusTagged(2);
}

void TIBCompatibleBaseMaintfrm::actDeleteExecute()
{
    // Delete is ignored while a row is being edited or when there is no current row, and it asks
    // before marking the row.
    if (qryIBOData->isEditing() || qryIBOData->recNo() < 0)
        return;
    if (!Prompter::current().question(MessageTitle(), DeleteQuestion()))
        return;
    SoftDeleteCurrentRow();
}

void TIBCompatibleBaseMaintfrm::actBrowseExecute()
{
    if (DetailPageActive() && qryIBOData->isEditing()) {
        Prompter::current().information(MessageTitle(), FinishUpdateMessage());
        return;
    }
    if (m_allowScroll)
        showPage(TabBrowse);
}

void TIBCompatibleBaseMaintfrm::actDetailsExecute()
{
    showPage(tabDetail);
}

void TIBCompatibleBaseMaintfrm::actPostExecute()
{
    // A date typed and not yet left is part of the row; one that cannot be read stops the post.
    TzqcxDBEditorBase::RequireReadableEntries(this);
    if (qryIBOData->isEditing())
        qryIBOData->post();
}

void TIBCompatibleBaseMaintfrm::actSaveChangesExecute()
{
    // Wrapped in Guarded here, since the triggered connections in buildActions do not cover this
    // action.
    Guarded([this]() {
        TIBBaseAdvancedfrm::actSaveChangesExecute();
        TzqcxDBEditorBase::RequireReadableEntries(this);
        if (qryIBOData->isEditing())
            qryIBOData->post();
    });
}

void TIBCompatibleBaseMaintfrm::actCancelChangesExecute()
{
    // The base cancel runs first, then the row's pending changes are dropped.
    TIBBaseAdvancedfrm::actCancelChangesExecute();
    qryIBOData->cancel();
}

void TIBCompatibleBaseMaintfrm::actCancelExecute()
{
    // The result is set before close() so FormCloseQuery sees the cancel and leaves the result as
    // it is.
    m_searchResult = CancelledResult();
    close();
    // A close refused (a row still being edited) is no answer: the picker goes on choosing.
    if (isVisible())
        m_searchResult.clear();
}

void TIBCompatibleBaseMaintfrm::reject()
{
    // Escape in browse mode goes through Cancel, so the picker ends with CancelledResult; in other
    // modes the base form handles it.
    if (m_mode == mmoBrowse)
        actCancelExecute();
    else
        TIBBaseAdvancedfrm::reject();
}

bool TIBCompatibleBaseMaintfrm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == grdData && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Enter closes a lookup (the setting that governs it is always on): the row highlighted,
        // which the officer moved to, is the answer, as with "Accept selection". Without such a
        // row Enter takes nothing, and reaches no button either.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_mode == mmoBrowse) {
            if (grdData->currentRow() >= 0)
                actClose->trigger();
            // Enter is consumed in browse mode even with no current row, so it triggers nothing
            // else.
            return true;
        }
    }
    return TIBBaseAdvancedfrm::eventFilter(watched, event);
}

void TIBCompatibleBaseMaintfrm::actRefreshDataExecute()
{
    TIBBaseAdvancedfrm::actRefreshDataExecute();
    // The base refresh runs first; the list refresh is guarded so an unreadable list shows a
    // message instead of throwing.
    Guarded([this]() { RefreshList(); });
}

void TIBCompatibleBaseMaintfrm::tvDataNavigatorButtonsButtonClick(int AButtonIndex)
{
    if (AButtonIndex == DataNavigator::Refresh)
        RefreshList();
    else
        moveBy(AButtonIndex);
}

void TIBCompatibleBaseMaintfrm::moveBy(int AButtonIndex)
{
    if (qryIBOData->isEditing())
        return;
    const int row = grdData->currentRow();
    switch (AButtonIndex) {
    case DataNavigator::First:
        grdData->selectFirst();
        break;
    case DataNavigator::Prior:
        // At the top of the loaded rows, Prior first fetches the previous page. Example: at row 0
        // with 50 rows loaded, fetching 50 earlier rows makes 100, and the new current row is 0 +
        // 100 - 50 - 1 = 49, the row just above the old first row.
        if (row <= 0 && qryList->canFetchBefore()) {
            const int before = qryList->rowCount();
            qryList->fetchBefore(qryList->pageSize());
            grdData->setCurrentRow(qMax(0, row + qryList->rowCount() - before - 1));
        } else {
            grdData->setCurrentRow(qMax(0, row - 1));
        }
        break;
    case DataNavigator::Next:
        grdData->setCurrentRow(row + 1);
        break;
    case DataNavigator::Last:
        grdData->selectLast();
        break;
    default:
        break;
    }
}

void TIBCompatibleBaseMaintfrm::FormActivate()
{
    // The activation that follows OpenList is skipped once, since the list was just read.
    if (m_skipActivation) {
        m_skipActivation = false;
        return;
    }
    // A row being edited is left alone: a message from a failed read would take the keystrokes.
    if (m_listSql.isEmpty() || !qryList->isOpen() || qryIBOData->isEditing())
        return;
    Guarded([this]() { RefreshList(); });
}

bool TIBCompatibleBaseMaintfrm::FormCloseQuery()
{
    if (!TIBBaseAdvancedfrm::FormCloseQuery())
        return false;
    // A row being edited keeps the form open; actCancelExecute relies on this to clear its result.
    if (qryIBOData->isEditing())
        return false;
    // Unless the close came from Cancel, the result is the current row's key when the code field
    // is UNIQUE_UUID, otherwise its CODE column when it has one. With no current row, or neither
    // case, the result is empty.
    if (m_searchResult != CancelledResult()) {
        QString result;
        if (qryIBOData->isActive() && qryIBOData->recNo() >= 0) {
            if (m_codeField == QLatin1String(KeyField))
                result = qryIBOData->text(QLatin1String(KeyField));
            else if (qryIBOData->hasField(QStringLiteral("CODE")))
                result = qryIBOData->text(QStringLiteral("CODE"));
        }
        m_searchResult = result;
    }
    return true;
}
