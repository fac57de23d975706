/*
 * Builds the "Choose View" dialog over the layouts that a layout store keeps for one grid view,
 * and plugs it into that store. The constructor sets up the query and the grid. InitialiseDefaults
 * must then run to bind the query's parameters to the view and to follow that view; the chooser
 * closes when the view's object is destroyed or its window closes or hides. UseView and DeleteView
 * read the highlighted row's key and pass it to the store, and guarded turns a VarnexError into an
 * error message so that it does not escape. InstallInto gives the store the callbacks that open
 * this chooser and ask for an Excel file name.
 */
#include "reference/ui/GridChooseView_FRM.h"

#include "base/Prompter.h"
#include "core/Main_DM.h"

#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

TGridChooseViewFrm::TGridChooseViewFrm(QObject *AOwner) : TBasefrm(AOwner)
{
    setWindowTitle(QStringLiteral("Choose View"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    // The owner is used as the store only when it is one; otherwise the query has no database
    // until InitialiseDefaults finds a store.
    const TGridViewStorageDm *store = qobject_cast<TGridViewStorageDm *>(AOwner);
    qryViewSettings = new GridModel(this);
    qryViewSettings->setObjectName(QStringLiteral("qryViewSettings"));
    if (store)
        qryViewSettings->setDatabase(store->database());
    qryViewSettings->setSql(TGridViewStorageDm::StoredViewsSql());
    qryViewSettings->setKeyColumn(QStringLiteral("ID"));
    qryViewSettings->setSort({{QStringLiteral("DESCRIPTION"), Qt::AscendingOrder}});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    grdViews = new DataGridView(this);
    grdViews->setObjectName(QStringLiteral("grdViews"));
    grdViews->setGridModel(qryViewSettings);
    grdViews->setColumns({{QStringLiteral("DESCRIPTION"), QStringLiteral("Description")}});
    grdViews->horizontalHeader()->hide();
    grdViews->horizontalHeader()->setSectionsMovable(false);
    grdViews->horizontalHeader()->setContextMenuPolicy(Qt::NoContextMenu);
    grdViews->setShowGrid(false);
    layout->addWidget(grdViews, 1);

    auto *buttons = new QHBoxLayout;
    btnUseView = new QPushButton(QStringLiteral("Use view"), this);
    btnUseView->setObjectName(QStringLiteral("btnUseView"));
    btnUseView->setDefault(true);
    btnDelete = new QPushButton(QStringLiteral("Delete"), this);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnUseView);
    buttons->addWidget(btnDelete);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    connect(btnUseView, &QPushButton::clicked, this, &TGridChooseViewFrm::UseView);
    connect(btnDelete, &QPushButton::clicked, this, &TGridChooseViewFrm::DeleteView);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    connect(grdViews, &QAbstractItemView::doubleClicked, this, &TGridChooseViewFrm::UseView);
    // The queued connection delivers the load error through the event loop, so the message box
    // opens after the model's signal has returned, not inside it.
    connect(qryViewSettings, &GridModel::loadFailed, this,
            [this](const QString &message) { Prompter::current().error(windowTitle(), message); }, Qt::QueuedConnection);

    resize(320, 340);
}

TGridChooseViewFrm::~TGridChooseViewFrm()
{
    // The view's window can outlive the chooser, so the chooser takes its filter off that window
    // here.
    if (m_viewWindow)
        m_viewWindow->removeEventFilter(this);
    // The list goes before the connection it reads.
    delete grdViews;
    delete qryViewSettings;
}

TGridViewStorageDm *TGridChooseViewFrm::storage() const
{
    // Null when the owner is not a layout store; UseView and DeleteView then do nothing.
    return qobject_cast<TGridViewStorageDm *>(Owner());
}

void TGridChooseViewFrm::guarded(const std::function<void()> &work)
{
    // Only VarnexError is caught here; any other exception goes on to the caller.
    try {
        work();
    } catch (const VarnexError &e) {
        Prompter::current().error(windowTitle(), e.message());
    }
}

void TGridChooseViewFrm::InitialiseDefaults(std::unique_ptr<TDefaultInfo> DefaultInfo)
{
    IGridLayoutView *view = nullptr;
    // Defaults of another type leave view null and the form name unchanged, so the chooser follows
    // nothing and all three query parameters stay empty.
    if (auto *d = dynamic_cast<TGridChooseViewFrmDefaults *>(DefaultInfo.get())) {
        m_formName = d->FormName;
        view = d->View;
    }
    // The defaults move to the base only after the view pointer and form name have been read out
    // of them.
    TBasefrm::InitialiseDefaults(std::move(DefaultInfo));
    follow(view);
    btnDelete->setVisible(Maindm && Maindm->UserIsAdmin());

    guarded([&]() {
        // The query is closed before its parameters change. All three names are emptied first, so
        // a name that the view's parameters leave out keeps no value from an earlier view; for
        // example, a view whose parameters lack VIEW_NAME queries with it empty.
        qryViewSettings->close();
        const QList<std::pair<QString, QString>> params =
            view ? TGridViewStorageDm::ViewParams(*view) : QList<std::pair<QString, QString>>{};
        for (const QString &name : {QStringLiteral("APPLICATION_NAME"), QStringLiteral("FORM_NAME"), QStringLiteral("VIEW_NAME")})
            qryViewSettings->setParam(name, QString());
        for (const auto &[name, value] : params)
            qryViewSettings->setParam(name, value);
        if (TGridViewStorageDm *store = storage())
            qryViewSettings->setDatabase(store->database());
        // No layout is highlighted until the officer moves to one, so that neither "Use view"
        // nor "Delete" acts on a layout nobody chose.
        grdViews->openAt(QVariant(), DataGridView::NoRowWhenMissing);
    });
}

// Drops the ties to the view followed before (its signals and the window filter), then ties to the
// new one. A null view, or one with no object, leaves the chooser following nothing, and View()
// then returns null.
void TGridChooseViewFrm::follow(IGridLayoutView *view)
{
    if (m_viewObject)
        disconnect(m_viewObject, nullptr, this, nullptr);
    if (m_viewWindow)
        m_viewWindow->removeEventFilter(this);
    m_view = view;
    m_viewObject = view ? view->ViewObject() : nullptr;
    m_viewWindow = nullptr;
    if (!m_viewObject)
        return;
    // The raw view pointer is cleared before closing, so nothing can use the destroyed view
    // afterwards.
    connect(m_viewObject, &QObject::destroyed, this, [this]() {
        m_view = nullptr;
        close();
    });
    if (auto *widget = qobject_cast<QWidget *>(m_viewObject.data())) {
        // A window of the view's form: on top of it, usable while it is modal, gone with it.
        m_viewWindow = widget->window();
        // Reparenting hides a widget and resets its window flags, so it is done only when the
        // window differs, and the current flags (stay on top, no help button) are passed along.
        if (parentWidget() != m_viewWindow) {
            const Qt::WindowFlags flags = windowFlags();
            setParent(m_viewWindow, flags);
        }
        m_viewWindow->installEventFilter(this);
    }
}

bool TGridChooseViewFrm::eventFilter(QObject *watched, QEvent *event)
{
    // Closing is queued, so the chooser does not close from inside another window's event; a
    // hidden chooser ignores the event.
    if (watched == m_viewWindow && (event->type() == QEvent::Close || event->type() == QEvent::Hide) && isVisible())
        QMetaObject::invokeMethod(this, [this]() { close(); }, Qt::QueuedConnection);
    return TBasefrm::eventFilter(watched, event);
}

void TGridChooseViewFrm::UseView()
{
    guarded([this]() {
        // With no row highlighted the key is invalid and nothing happens; after a layout is
        // applied the chooser stays open.
        const QVariant key = grdViews->currentKey();
        IGridLayoutView *view = View();
        TGridViewStorageDm *store = storage();
        if (!key.isValid() || !view || !store)
            return;
        store->ApplyStoredView(key.toLongLong(), *view);
    });
}

void TGridChooseViewFrm::DeleteView()
{
    guarded([this]() {
        const QVariant key = grdViews->currentKey();
        TGridViewStorageDm *store = storage();
        if (!key.isValid() || !store)
            return;
        // Answering no leaves the layout in place.
        if (!Prompter::current().question(windowTitle(), DeleteQuestion()))
            return;
        store->DeleteStoredView(key.toLongLong());
        // The list is read again so that the deleted layout drops out of it.
        qryViewSettings->refresh();
    });
}

void TGridChooseViewFrm::InstallInto(TGridViewStorageDm &storage)
{
    storage.SetChooserOpener([](TGridViewStorageDm &s, IGridLayoutView &view) {
        auto defaults = std::make_unique<TGridChooseViewFrmDefaults>();
        defaults->FormName = view.FormName();
        defaults->View = &view;
        TBasefrm::CreateAndShow<TGridChooseViewFrm>(QStringLiteral("ChooseView"), &s, false, std::move(defaults));
    });
    storage.SetExcelFileAsker([]() {
        QString fileName = QFileDialog::getSaveFileName(QApplication::activeWindow(), QStringLiteral("Save to Excel"),
                                                        QString(), QStringLiteral("Excel (*.xlsx)"));
        // Adds ".xlsx" when the name lacks it in any letter case: "report" becomes "report.xlsx",
        // while "REPORT.XLSX" stays as it is. A cancelled dialog gives an empty name, which is
        // returned unchanged.
        if (!fileName.isEmpty() && !fileName.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
            fileName += QStringLiteral(".xlsx");
        return fileName;
    });
}
