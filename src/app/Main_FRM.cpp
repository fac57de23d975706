/*
 * Builds and runs the program's main window and adapts the login modules to the interfaces it
 * uses. Each registered action has an ActionState in m_states, holding a handler and a permitted
 * flag. An action is enabled only when it has both, and other modules fill the handlers through
 * SetActionHandler. AfterLogin applies the personality, activation, support visibility, a first
 * sync pass, security and news, in that order. The server monitor and sync controller are attached
 * through interfaces and drive the status bar. When the window closes, it may wait for one last
 * sync pass before cancelling whatever still runs. The adapters at the end forward to Maindm and
 * TInitialisationDM.
 */
#include "app/Main_FRM.h"

#include "core/ui/About_FRM.h"
#include "core/Initialisation_DM.h"
#include "core/Main_DM.h"
#include "base/FileOpener.h"
#include "base/ProductNames.h"
#include "base/Prompter.h"
#include "core/Registry_DM.h"
#include "base/VarnexError.h"
#include "store/SynchronisedTables.h"
#include "sync/SyncEvent.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QSqlDatabase>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

// Set by the first window constructed and cleared by that window's destructor.
TMainfrm *Mainfrm = nullptr;

namespace {

const QString &Title = Varnex::ProgramName;
const QString &Food = Varnex::PersonalityFood;
const QString &AnimalFeed = Varnex::PersonalityAnimalFeed;
// Taken as int because the window receives the event status as an int.
constexpr int TableStarted = int(SyncEvent::TableStarted);
constexpr int TableFailed = int(SyncEvent::TableFailed);
// QProgressBar placeholders: value 3 of maximum 12 shows "25% (3 of 12)".
const QString SyncProgressFormat = QStringLiteral("%p% (%v of %m)");
const QString SyncProgressTip = QStringLiteral("Click to show or hide the synchronisation log");

// Colours of the banners, as red, green, blue.
const QColor FoodBannerColour(0x32, 0xAE, 0xF5);
const QColor FeedBannerColour(0xBA, 0xFC, 0xC9);

// The font is scaled to 1.5 times the label's point size and made bold; the colours enter the
// style sheet as QColor::name() strings.
QLabel *banner(const QString &name, const QString &text, const QColor &background, const QColor &foreground, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setMargin(6);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 1.5);
    font.setBold(true);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("QLabel { background-color: %1; color: %2; }")
                             .arg(background.name(), foreground.name()));
    return label;
}

void showError(const QString &text)
{
    Prompter::current().error(Title, text);
}

} // namespace

// The base handler runs first, then the signal fires.
void TStatusPane::mouseDoubleClickEvent(QMouseEvent *e)
{
    QLabel::mouseDoubleClickEvent(e);
    emit doubleClicked();
}

void TClickProgressBar::mouseReleaseEvent(QMouseEvent *e)
{
    QProgressBar::mouseReleaseEvent(e);
    emit clicked();
}

// Actions are built before widgets because the menus and tool bar add the existing action objects.
TMainfrm::TMainfrm(QObject *AOwner, IMainWindowContext *context)
    : TBasefrm(AOwner), m_context(context)
{
    setWindowFlags(Qt::Window);
    setWindowTitle(Varnex::ProductTitle + QStringLiteral(" - ") + Varnex::ProgramName);
    buildActions();
    buildWidgets();
    if (!Mainfrm)
        Mainfrm = this;
}

// The monitor's handler and the controller's status link are removed so neither calls back into a
// destroyed window.
TMainfrm::~TMainfrm()
{
    if (m_monitor)
        m_monitor->SetChangeHandler({});
    if (m_sync)
        m_sync->RemoveStatusChangeHandler();
    if (Mainfrm == this)
        Mainfrm = nullptr;
}

void TMainfrm::FormCreate()
{
    TBasefrm::FormCreate();
}

// Tag 0 is shown in both personalities, 1 only in Food and 2 only in Animal feed (see
// ApplyPersonality). The new action has no handler yet, so the refresh leaves it disabled.
QAction *TMainfrm::makeAction(QAction *&field, const char *name, const QString &caption, int tag, const QString &formKey)
{
    field = new QAction(caption, this);
    field->setObjectName(QLatin1String(name));
    field->setProperty("tag", tag);
    field->setProperty("formKey", formKey);
    m_actions.append(field);
    m_states.insert(field, ActionState{});
    QAction *action = field;
    connect(field, &QAction::triggered, this, [this, action]() { runAction(action); });
    refreshAction(field);
    return field;
}

void TMainfrm::buildActions()
{
    makeAction(actNewSample, "actNewSample", QStringLiteral("&New sample"), 1, QStringLiteral("SampleEdit"));
    makeAction(actNewSampleAF, "actNewSampleAF", QStringLiteral("&New sample"), 2, QStringLiteral("SampleEditAnimalFeeds"));
    makeAction(actShowActiveSamples, "actShowActiveSamples", QStringLiteral("B&rowse Samples"), 1, QStringLiteral("SampleBrowser"));
    makeAction(actShowActiveAFSamples, "actShowActiveAFSamples", QStringLiteral("B&rowse Samples"), 2, QStringLiteral("SampleBrowserAF"));
    // The browser of the personality shown (the other one is hidden, and so is its key).
    for (QAction *a : {actShowActiveSamples, actShowActiveAFSamples}) {
        a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
        a->setShortcutContext(Qt::WindowShortcut);
    }
    makeAction(actShowSampleTemplates, "actShowSampleTemplates", QStringLiteral("Sample &Templates"), 1, QStringLiteral("SampleTemplates"));
    makeAction(actShowSampleTemplatesAF, "actShowSampleTemplatesAF", QStringLiteral("Sample &Templates"), 2,
               QStringLiteral("SampleTemplatesAnimalFeeds"));
    makeAction(actShowLoadPremisesDataFrm, "actShowLoadPremisesDataFrm", QStringLiteral("Import Food &premises"), 1,
               QStringLiteral("ImportPremisesData"));
    makeAction(actSHowLoadAFPremisesFrm, "actSHowLoadAFPremisesFrm", QStringLiteral("Import Animal feeds &premises"), 2,
               QStringLiteral("ImportPremisesData"));
    makeAction(actSampleImportXML, "actSampleImportXML", QStringLiteral("&Import Samples (xml)"), 0, QStringLiteral("ImportSamplesData"));
    makeAction(actExportSamplesToXML, "actExportSamplesToXML", QStringLiteral("&Export Samples to XML"), 0,
               QStringLiteral("SampleExportFrm"));
    makeAction(actShowSampleBatches, "actShowSampleBatches", QStringLiteral("Exported &Batches"), 0, QStringLiteral("SampleBatches"));
    makeAction(actShowSetupFrm, "actShowSetupFrm", QStringLiteral("&Setup"), 0, QStringLiteral("Setup"));
    makeAction(actSyncDataWithServer, "actSyncDataWithServer", QStringLiteral("S&ync data with server now."), 0);
    makeAction(actShowLocalAuthOffices, "actShowLocalAuthOffices", QStringLiteral("Local Authority &Offices"), 0,
               QStringLiteral("LocalAuthOfficeMaintFrm"));
    makeAction(actShowLocalAuthDepartments, "actShowLocalAuthDepartments", QStringLiteral("&Departments"), 0,
               QStringLiteral("LocalAuthDepartmenteMaintFrm"));
    makeAction(actShowSampleOfficers, "actShowSampleOfficers", QStringLiteral("Sample Officers"), 0, QStringLiteral("SampleOfficers"));
    makeAction(actShowPremisesMaintFrm, "actShowPremisesMaintFrm", QStringLiteral("&Premises Details"), 1, QStringLiteral("PremisesMaint"));
    makeAction(actShowAFPremisesMaint, "actShowAFPremisesMaint", QStringLiteral("&Premises Details."), 2, QStringLiteral("PremisesMaint"));
    makeAction(actShowOptionalLookupListMaint, "actShowOptionalLookupListMaint", QStringLiteral("Optional &lookup lists"), 1,
               QStringLiteral("Lookuplists"));
    makeAction(actShowOptionalLookupListAFMaint, "actShowOptionalLookupListAFMaint", QStringLiteral("Optional &lookup lists."), 2,
               QStringLiteral("AFLookuplists"));
    makeAction(actShowFoodDoc, "actShowFoodDoc", QStringLiteral("Open &guidance PDF"), 1);
    makeAction(actShowAnimalFeedDoc, "actShowAnimalFeedDoc", QStringLiteral("Open &guidance PDF"), 2);
    makeAction(actMicroForm, "actMicroForm", QStringLiteral("Blank Micro Sample Form "), 0);
    makeAction(actUpdateLookupDataTables, "actUpdateLookupDataTables", QStringLiteral("&Update lookup data tables"), 0,
               QStringLiteral("LookupUpdate"));
    makeAction(actCheckDBStructure, "actCheckDBStructure", QStringLiteral("Check &DB Structure"), 0);
    makeAction(actSaveLookupdatetoFile, "actSaveLookupdatetoFile", QStringLiteral("Export &Lookup data"), 0);
    makeAction(actChooseConnection, "actChooseConnection", QStringLiteral("Connection"), 0);
    makeAction(actCheckInstall, "actCheckInstall", QStringLiteral("Activate database"), 0);
    makeAction(actLogSupportIncident, "actLogSupportIncident", QStringLiteral("Log Support Incident"), 0);
    makeAction(actCheckForUpdates, "actCheckForUpdates", QStringLiteral("Check for updates"), 0);
    makeAction(actSamplesImport, "actSamplesImport", QStringLiteral("Import Sample Results"), 0);

    // Sample work is offered only once the store is known to be ready (ToggleActive).
    for (QAction *a : {actNewSample, actNewSampleAF, actShowActiveSamples, actShowActiveAFSamples})
        setPermitted(a, false);
    // Stays hidden until AfterLogin asks whether support is shown.
    actLogSupportIncident->setVisible(false);

    // What works without the forms of other modules.
    SetActionHandler(actCheckDBStructure, [this]() {
        // With no context there is nothing to check, and no success message is shown.
        if (!m_context)
            return;
        m_context->CheckDBStructure();
        Prompter::current().information(Title, QStringLiteral("The database structure is up to date."));
    });
    SetActionHandler(actCheckInstall, [this]() { ToggleActive(); });
    SetActionHandler(actShowFoodDoc, [this]() { openProgramFile(QStringLiteral("Guidance/Quorin VRXNet Food User Guide.pdf")); });
    SetActionHandler(actShowAnimalFeedDoc,
                     [this]() { openProgramFile(QStringLiteral("Guidance/Quorin VRXNet Feed User Guide.pdf")); });
    SetActionHandler(actMicroForm, [this]() { openProgramFile(QStringLiteral("Forms/MicroSampleForm.pdf")); });
    // These three do nothing by design.
    for (QAction *a : {actLogSupportIncident, actCheckForUpdates, actSamplesImport})
        SetActionHandler(a, []() {});

    // mnuExit and mnuAbout have no entry in m_states, so SetActionHandler and setPermitted ignore
    // them.
    mnuExit = new QAction(QStringLiteral("E&xit"), this);
    mnuExit->setObjectName(QStringLiteral("mnuExit"));
    connect(mnuExit, &QAction::triggered, this, [this]() { close(); });
    mnuAbout = new QAction(QStringLiteral("&About"), this);
    mnuAbout->setObjectName(QStringLiteral("mnuAbout"));
    connect(mnuAbout, &QAction::triggered, this, &TMainfrm::ShowAbout);
    mnuCategoryTree = new QAction(QStringLiteral("&Category Tree"), this);
    mnuCategoryTree->setObjectName(QStringLiteral("mnuCategoryTree"));
    mnuCategoryTree->setProperty("formKey", QStringLiteral("CategoryTree"));
    // mnuCategoryTree is registered in m_states so other modules can give it a handler. It is not
    // in m_actions, so ApplyPersonality and FindAction never see it, and with no tag property it
    // counts as tag 0.
    m_states.insert(mnuCategoryTree, ActionState{});
    connect(mnuCategoryTree, &QAction::triggered, this, [this]() { runAction(mnuCategoryTree); });
    refreshAction(mnuCategoryTree);
}

QAction *TMainfrm::proxyItem(QAction *source, const QString &text)
{
    // A menu or tool-bar item whose text differs from its action's caption; it follows the action.
    auto *item = new QAction(text, this);
    item->setObjectName(source->objectName() + QStringLiteral("Item"));
    // Enabled state, visibility and tip are copied now and again on every change of the source
    // action.
    const auto follow = [item, source]() {
        item->setEnabled(source->isEnabled());
        item->setVisible(source->isVisible());
        item->setToolTip(source->toolTip());
    };
    follow();
    connect(source, &QAction::changed, item, follow);
    // Triggering the item triggers the source, whose own connection runs its handler through
    // runAction.
    connect(item, &QAction::triggered, source, [source]() { source->trigger(); });
    return item;
}

// From top to bottom the layout holds the menu bar, tool bar, both banners, the news panel (which
// takes the spare height) and the status bar.
void TMainfrm::buildWidgets()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    MainMenu = new QMenuBar(this);
    layout->setMenuBar(MainMenu);
    mnuFile = MainMenu->addMenu(QStringLiteral("&File"));
    mnuFile->addActions({actNewSample, actNewSampleAF, actShowActiveSamples, actShowActiveAFSamples,
                         actShowSampleTemplates, actShowSampleTemplatesAF,
                         actShowLoadPremisesDataFrm, actSHowLoadAFPremisesFrm, actSampleImportXML,
                         actSaveLookupdatetoFile});
    mnuFile->addSeparator();
    mnuFile->addActions({actExportSamplesToXML, actShowSampleBatches, actShowSetupFrm, actSyncDataWithServer,
                         actUpdateLookupDataTables, actCheckDBStructure});
    mnuFile->addSeparator();
    mnuFile->addAction(mnuExit);

    mnuReference = MainMenu->addMenu(QStringLiteral("&Reference"));
    mnuReference->addAction(actShowLocalAuthOffices);
    mnuReference->addAction(proxyItem(actShowSampleOfficers, QStringLiteral("&Users / Sample Officers")));
    mnuReference->addActions({actShowPremisesMaintFrm, actShowAFPremisesMaint, actShowOptionalLookupListMaint,
                              actShowOptionalLookupListAFMaint});
    mnuReference->addSeparator();
    mnuReference->addAction(mnuCategoryTree);

    mnuHelp = MainMenu->addMenu(QStringLiteral("&Help"));
    mnuHelp->addActions({actShowFoodDoc, actShowAnimalFeedDoc});
    mnuHelp->addSeparator();
    mnuHelp->addAction(mnuAbout);

    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolBar->addActions({actNewSample, actNewSampleAF});
    ToolBar->addAction(proxyItem(actShowActiveSamples, QStringLiteral("Sample Browser")));
    ToolBar->addAction(proxyItem(actShowActiveAFSamples, QStringLiteral("Sample Browser")));
    ToolBar->addSeparator();
    ToolBar->addActions({actShowSampleTemplates, actShowSampleTemplatesAF});
    auto *spacer = new QWidget(ToolBar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The expanding spacer pushes the personality box to the right end of the tool bar.
    ToolBar->addWidget(spacer);
    ToolBar->addWidget(new QLabel(QStringLiteral("Personality "), ToolBar));
    cbPersonality = new QComboBox(ToolBar);
    cbPersonality->setObjectName(QStringLiteral("cbPersonality"));
    // Index 0 is Food and index 1 is Animal feed; ShowPersonalityInBox and PersonalityBoxChange
    // both depend on this order.
    cbPersonality->addItems({QStringLiteral("Food"), QStringLiteral("Animal feed")});
    ToolBar->addWidget(cbPersonality);
    layout->addWidget(ToolBar);

    pnlFood = banner(QStringLiteral("pnlFood"), QStringLiteral("Food Sampling"), FoodBannerColour, Qt::white, this);
    pnlAnimalFeed = banner(QStringLiteral("pnlAnimalFeed"), QStringLiteral("Animal Feed Sampling"), FeedBannerColour,
                           Qt::black, this);
    layout->addWidget(pnlFood);
    layout->addWidget(pnlAnimalFeed);

    pnlNews = new QWidget(this);
    pnlNews->setObjectName(QStringLiteral("pnlNews"));
    m_newsLayout = new QVBoxLayout(pnlNews);
    m_newsLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pnlNews, 1);

    StatusBar = new QStatusBar(this);
    StatusBar->setSizeGripEnabled(false);
    // Without a context the label reads "Version: " until AfterLogin sets it again.
    lblVersion = new QLabel(QStringLiteral("Version: ") + (m_context ? m_context->Version() : QString()), StatusBar);
    ServerStatusPane = new QLabel(StatusBar);
    ServerStatusPane->setObjectName(QStringLiteral("ServerStatusPane"));
    syncStatusPanel = new TStatusPane(QStringLiteral("Sync status"), StatusBar);
    syncStatusPanel->setObjectName(QStringLiteral("syncStatusPanel"));
    syncStatusPanel->setMinimumWidth(160);
    syncProgress = new TClickProgressBar(StatusBar);
    syncProgress->setObjectName(QStringLiteral("syncProgress"));
    syncProgress->setRange(0, 100);
    syncProgress->setValue(0);
    syncProgress->setFormat(SyncProgressFormat);
    syncProgress->setMinimumWidth(170);
    syncProgress->setMaximumWidth(240);
    syncProgress->setToolTip(SyncProgressTip);
    StatusBar->addWidget(lblVersion);
    StatusBar->addWidget(ServerStatusPane, 1);
    StatusBar->addPermanentWidget(syncStatusPanel);
    StatusBar->addPermanentWidget(syncProgress);
    layout->addWidget(StatusBar);

    connect(syncStatusPanel, &TStatusPane::doubleClicked, this, &TMainfrm::SyncStatusPanelDblClick);
    connect(syncProgress, &TClickProgressBar::clicked, this, &TMainfrm::SyncProgressClick);

    // The export of lookup data is never on view, but its shortcut works while it is available.
    // (A hidden action always reports itself disabled, so the window's own state decides.)
    auto *saveLookup = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+L")), this);
    // Both flags are read from m_states, so the hidden action's own enabled state plays no part.
    connect(saveLookup, &QShortcut::activated, this, [this]() {
        if (IsActionAvailable(actSaveLookupdatetoFile) && IsActionPermitted(actSaveLookupdatetoFile))
            runAction(actSaveLookupdatetoFile);
    });

    // Before a login nothing tells the personality, so neither banner is shown.
    pnlFood->setVisible(false);
    pnlAnimalFeed->setVisible(false);
    resize(1024, 720);
}

// ---- actions -----------------------------------------------------------------------------------

void TMainfrm::refreshAction(QAction *action)
{
    // Actions with no entry are left untouched. For example, actNewSample with a handler but not
    // yet permitted is disabled yet keeps its plain caption as its tip; with no handler it shows
    // NotAvailableText.
    const auto it = m_states.constFind(action);
    if (it == m_states.constEnd())
        return;
    const bool available = bool(it->handler);
    action->setEnabled(available && it->permitted);
    action->setToolTip(available ? PlainCaption(action->text()) : NotAvailableText());
}

void TMainfrm::setPermitted(QAction *action, bool permitted)
{
    // Actions not registered through makeAction, or mnuCategoryTree, are ignored.
    auto it = m_states.find(action);
    if (it == m_states.end())
        return;
    it->permitted = permitted;
    refreshAction(action);
}

void TMainfrm::SetActionHandler(QAction *action, std::function<void()> handler)
{
    // Passing an empty function removes the handler, which disables the action.
    auto it = m_states.find(action);
    if (it == m_states.end())
        return;
    it->handler = std::move(handler);
    refreshAction(action);
}

bool TMainfrm::IsActionAvailable(QAction *action) const
{
    const auto it = m_states.constFind(action);
    return it != m_states.constEnd() && bool(it->handler);
}

bool TMainfrm::IsActionPermitted(QAction *action) const
{
    const auto it = m_states.constFind(action);
    return it != m_states.constEnd() && it->permitted;
}

int TMainfrm::ActionTag(const QAction *action)
{
    // A missing property converts to 0, the same as a tag shared by both personalities.
    return action ? action->property("tag").toInt() : 0;
}

QString TMainfrm::ActionFormKey(const QAction *action)
{
    return action ? action->property("formKey").toString() : QString();
}

QAction *TMainfrm::FindAction(const QString &name) const
{
    // Only actions made by makeAction are searched; the mnu* actions are never found.
    for (QAction *a : m_actions)
        if (a->objectName() == name)
            return a;
    return nullptr;
}

void TMainfrm::runAction(QAction *action)
{
    const auto it = m_states.constFind(action);
    if (it == m_states.constEnd() || !it->handler)
        return;
    // The copy keeps the callable alive while it runs, even if it replaces its own entry through
    // SetActionHandler.
    const std::function<void()> handler = it->handler; // the handler may replace itself
    // VarnexError and std::exception are shown as error messages; any other exception leaves
    // runAction.
    try {
        handler();
    } catch (const VarnexError &e) {
        showError(e.message());
    } catch (const std::exception &e) {
        showError(QString::fromLocal8Bit(e.what()));
    }
}

void TMainfrm::openProgramFile(const QString &relativePath)
{
    // The folder comes from the context, or else the executable's folder with a trailing slash.
    // "Forms/MicroSampleForm.pdf" resolves against that folder.
    const QString folder = m_context ? m_context->AppPath() : QCoreApplication::applicationDirPath() + QLatin1Char('/');
    const QString path = QDir(folder).absoluteFilePath(relativePath);
    // A missing file gives a warning with native separators; nothing is opened.
    if (!QFileInfo(path).isFile()) {
        Prompter::current().warning(Title, QStringLiteral("The file \"%1\" was not found.").arg(QDir::toNativeSeparators(path)));
        return;
    }
    openWithAssociatedProgram(path, this);
}

void TMainfrm::ShowAbout()
{
    try {
        TBasefrm::CreateAndShow<TAboutFrm>(QStringLiteral("About"), this, true);
    } catch (const VarnexError &e) {
        showError(e.message());
    }
}

// ---- rules -------------------------------------------------------------------------------------

void TMainfrm::ToggleActive()
{
    // This change only goes one way: nothing in this window withdraws permission again, and
    // repeated calls change nothing further.
    IsActive = true;
    for (QAction *a : {actNewSample, actNewSampleAF, actShowActiveSamples, actShowActiveAFSamples})
        setPermitted(a, true);
    actCheckInstall->setVisible(false);
}

void TMainfrm::ApplySecurity()
{
    // With no context, or when the rights cannot be read, all seven admin actions are withheld.
    bool admin = false;
    try {
        admin = m_context && m_context->UserIsAdmin();
    } catch (const VarnexError &e) {
        // Rights that cannot be read are not granted.
        showError(e.message());
    }
    for (QAction *a : {actShowSampleOfficers, actShowOptionalLookupListMaint, actShowOptionalLookupListAFMaint,
                       actShowSetupFrm, actShowLocalAuthOffices, actShowPremisesMaintFrm, actShowAFPremisesMaint})
        setPermitted(a, admin);
}

void TMainfrm::ApplyPersonality()
{
    const QString personality = m_context ? m_context->Personality() : QString();
    pnlFood->setVisible(personality == Food);
    pnlAnimalFeed->setVisible(personality == AnimalFeed);
    // Food hides tag 2. Anything else, including Animal feed or the empty personality before a
    // login, hides tag 1. Tag-0 actions, such as actCheckInstall, are made visible again.
    const int hiddenTag = personality == Food ? 2 : 1;
    for (QAction *a : std::as_const(m_actions))
        a->setVisible(ActionTag(a) != hiddenTag);
    // Always hidden but permitted, so only the Ctrl+Alt+L shortcut reaches it.
    actSaveLookupdatetoFile->setVisible(false);
    setPermitted(actSaveLookupdatetoFile, true);
    closeOwnedForms();
    update();
}

void TMainfrm::closeOwnedForms()
{
    // Only direct children are searched, and of those only forms this window owns are closed.
    const QList<TBasefrm *> forms = findChildren<TBasefrm *>(Qt::FindDirectChildrenOnly);
    for (TBasefrm *form : forms) {
        if (form->Owner() == this)
            form->close();
    }
}

void TMainfrm::ShowPersonalityInBox()
{
    const QString personality = m_context ? m_context->Personality() : QString();
    // Signals are blocked so that setting the index does not run PersonalityBoxChange; an unknown
    // personality leaves the box as it was.
    const QSignalBlocker block(cbPersonality);
    if (personality == Food)
        cbPersonality->setCurrentIndex(0);
    else if (personality == AnimalFeed)
        cbPersonality->setCurrentIndex(1);
}

void TMainfrm::ConnectPersonalityBox()
{
    // Connected once only, after AfterLogin has already set the box, so later logins add no second
    // connection.
    if (m_personalityConnected)
        return;
    m_personalityConnected = true;
    connect(cbPersonality, &QComboBox::currentIndexChanged, this, &TMainfrm::PersonalityBoxChange);
}

void TMainfrm::PersonalityBoxChange(int index)
{
    if (!m_context)
        return;
    // An index of -1 changes nothing in the context, yet the layout is still applied again.
    if (index == 0)
        m_context->SetPersonality(Food);
    else if (index == 1)
        m_context->SetPersonality(AnimalFeed);
    ApplyPersonality();
}

void TMainfrm::ShowNews()
{
    if (!m_newsView || !m_context)
        return;
    const QUrl url = m_context->NewsUrl();
    // A missing or empty address leaves the news view as it was.
    if (url.isValid() && !url.isEmpty())
        m_newsView->LoadNews(url);
}

void TMainfrm::AfterLogin()
{
    setWindowTitle(CaptionWithRunMode(FormCaption(), m_context ? m_context->RunMode() : QString()));
    lblVersion->setText(QStringLiteral("Version: ") + (m_context ? m_context->Version() : QString()));
    // ApplyPersonality makes every tag-0 action visible, so it must come before ToggleActive and
    // the support check, which hide actCheckInstall and actLogSupportIncident again.
    ApplyPersonality();
    ShowPersonalityInBox();
    ToggleActive();
    bool support = false;
    // An unreadable support flag hides the item silently, with no message, unlike ApplySecurity.
    try {
        support = m_context && m_context->ShowSupport();
    } catch (const VarnexError &) {
        support = false;
    }
    actLogSupportIncident->setVisible(support);
    ConnectPersonalityBox();
    if (m_sync)
        m_sync->RunSync();
    ApplySecurity();
    ShowNews();
}

// ---- modules -----------------------------------------------------------------------------------

void TMainfrm::SetServerMonitor(IMainServerMonitor *monitor)
{
    // The previous monitor's handler is removed first, so only one monitor can call back into the
    // window.
    if (m_monitor)
        m_monitor->SetChangeHandler({});
    m_monitor = monitor;
    if (!m_monitor)
        return;
    ServerStatusPane->setText(m_monitor->MonitorServerConnectionStatusMessage());
    // The QPointer turns a late notification after the window's destruction into nothing.
    QPointer<TMainfrm> self(this);
    m_monitor->SetChangeHandler([self]() {
        if (self)
            self->ServerConnectionIsAliveChanged();
    });
}

void TMainfrm::SetSyncController(IMainSyncController *controller)
{
    m_sync = controller;
    if (m_sync)
        SetActionHandler(actSyncDataWithServer, [this]() {
            if (m_sync)
                m_sync->RunSync();
        });
    else
        SetActionHandler(actSyncDataWithServer, {});
}

void TMainfrm::SetNewsView(INewsView *view)
{
    // The window deletes the widget of the view being replaced; passing null just clears the view.
    if (m_newsView)
        delete m_newsView->widget();
    m_newsView = view;
    if (m_newsView)
        m_newsLayout->addWidget(m_newsView->widget());
}

void TMainfrm::ServerConnectionIsAliveChanged()
{
    if (!m_monitor)
        return;
    ServerStatusPane->setText(m_monitor->MonitorServerConnectionStatusMessage());
    if (m_newsView)
        m_newsView->SetServerReachable(m_monitor->ServerConnectionIsAlive());
}

void TMainfrm::SyncControllerSyncEvent(int totalCount, int index, const QString &CurrentTable, int Status)
{
    // Every event except a table start clears the pane's text.
    syncStatusPanel->setText(Status == TableStarted ? QStringLiteral("Syncing ") + CurrentTable : QString());
    // A new pass starts clean; a table that failed marks the bar until then.
    if (Status == TableStarted && index == 0)
        m_syncFailedTables.clear();
    if (Status == TableFailed)
        m_syncFailedTables << localTableNameOf(CurrentTable);
    // Worked case: totalCount 12, index 2 sets a maximum of 12 and a value of 3, shown as "25% (3
    // of 12)". A totalCount of 0 is raised to a maximum of 1, and the value is kept within range.
    syncProgress->setMaximum(qMax(1, totalCount));
    syncProgress->setValue(qBound(0, index + 1, syncProgress->maximum()));
    ShowSyncFailures();
}

void TMainfrm::ShowSyncFailures()
{
    if (m_syncFailedTables.isEmpty()) {
        syncProgress->setFormat(SyncProgressFormat);
        syncProgress->setToolTip(SyncProgressTip);
        // An empty QPalette puts back the default colours, removing the red.
        syncProgress->setPalette(QPalette());
        return;
    }
    // Not drawn as a good pass: the bar turns red and names the first table that failed (the
    // others in its tip, to stay on one line of the narrow bar); the log, a click away, has
    // their causes.
    const QString failed = m_syncFailedTables.join(QStringLiteral(", "));
    // For failures A, B and C the bar reads "Failed: A and 2 more" and the tip "Failed: A, B, C. "
    // followed by the usual tip.
    const qsizetype more = m_syncFailedTables.size() - 1;
    syncProgress->setFormat(QStringLiteral("Failed: ") + m_syncFailedTables.constFirst()
                            + (more > 0 ? QStringLiteral(" and %1 more").arg(more) : QString()));
    syncProgress->setToolTip(QStringLiteral("Failed: %1. ").arg(failed) + SyncProgressTip);
    QPalette red = syncProgress->palette();
    red.setColor(QPalette::Highlight, QColor(0xC0, 0x20, 0x20));
    syncProgress->setPalette(red);
}

void TMainfrm::SyncControllerSyncStatusChange()
{
    if (m_sync)
        syncStatusPanel->setText(m_sync->SyncStatus());
}

void TMainfrm::SyncStatusPanelDblClick()
{
    // Only while no pass runs and the pane shows the controller's own status: sleeping, or the
    // failure of the last pass, which a new pass may now mend.
    if (m_sync && !m_sync->SyncActive() && syncStatusPanel->text() == m_sync->SyncStatus())
        actSyncDataWithServer->trigger();
}

void TMainfrm::SyncProgressClick()
{
    // Nothing happens when no log window has been set.
    if (!m_syncLog)
        return;
    if (m_syncLog->isVisible()) {
        m_syncLog->hide();
    } else {
        m_syncLog->show();
        m_syncLog->raise();
    }
}

// ---- close -------------------------------------------------------------------------------------

void TMainfrm::keyPressEvent(QKeyEvent *e)
{
    // Escape closes dialogs, not the main window.
    if (e->key() == Qt::Key_Escape) {
        // Ignored here and never handed to TBasefrm, so Escape does nothing in this window.
        e->ignore();
        return;
    }
    TBasefrm::keyPressEvent(e);
}

void TMainfrm::waitForLastSyncPass()
{
    // The pass reports to this thread, so the loop keeps serving events while it waits. A short
    // timer wakes the loop now and then to look at the deadline.
    QTimer wake;
    // WaitForMoreEvents blocks until an event arrives, so the 200 ms timer makes sure the deadline
    // and flags are checked at least that often.
    wake.start(200);
    const QDeadlineTimer deadline(m_closeWaitLimitMs);
    // The wait ends when the pass finishes, a second CloseWithin sets m_stopWaiting, or the limit
    // runs out. m_sync must not be null here.
    while (m_sync->SyncActive() && !m_stopWaiting && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void TMainfrm::CloseWithin(int waitLimitMs)
{
    // A call made while closing only cuts short the wait of the close already in progress.
    if (m_closing) {
        m_stopWaiting = true;
        return;
    }
    // A negative limit is raised to 0, which expires at once, so there is no wait. The limit
    // applies only to this close and is then reset to CloseSyncWaitLimitMs.
    m_closeWaitLimitMs = std::max(0, waitLimitMs);
    close();
    m_closeWaitLimitMs = CloseSyncWaitLimitMs;
}

bool TMainfrm::FormCloseQuery()
{
    // A close requested while one is already running is refused.
    if (m_closing)
        return false;
    if (!TBasefrm::FormCloseQuery())
        return false;
    m_closing = true;
    m_stopWaiting = false;
    if (m_newsView)
        m_newsView->ParentFormClosing();
    // Read before StopMonitor changes the monitor's state, so the final pass depends on whether
    // the server was reachable when the close began.
    const bool online = m_monitor && m_monitor->ServerConnectionIsAlive();
    if (m_monitor) {
        m_monitor->StopMonitor();
        m_monitor->SetChangeHandler({});
        ServerStatusPane->setText(m_monitor->MonitorServerConnectionStatusMessage());
    }
    // The controller is told the window is closing before any final pass is requested.
    if (m_sync)
        m_sync->BeginClose();
    if (m_sync && online) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // A pass already running is waited for instead of starting another.
        if (!m_sync->SyncActive())
            m_sync->RunSync();
        waitForLastSyncPass();
        QApplication::restoreOverrideCursor();
        m_sync->RemoveStatusChangeHandler();
    }
    // A pass still running (a slow server, or one started before the server was lost) ends now;
    // the controller waits for its thread as it goes.
    if (m_sync && m_sync->SyncActive())
        m_sync->CancelPass();
    // The flag is reset before returning, so a later close query can run again.
    m_closing = false;
    return true;
}

// ---- adapters ----------------------------------------------------------------------------------

TMaindmMainWindowContext::TMaindmMainWindowContext(TMaindm &maindm, const TRegistryDM *registry)
    : m_maindm(maindm), m_registry(registry)
{
}

QString TMaindmMainWindowContext::Personality() const { return m_maindm.Personality; }
void TMaindmMainWindowContext::SetPersonality(const QString &value) { m_maindm.Personality = value; }
bool TMaindmMainWindowContext::UserIsAdmin() { return m_maindm.UserIsAdmin(); }
bool TMaindmMainWindowContext::ShowSupport() { return m_maindm.ShowSupport(); }
QString TMaindmMainWindowContext::RunMode() const { return m_maindm.RunMode(); }
QString TMaindmMainWindowContext::Version() const { return m_maindm.Version(); }
QString TMaindmMainWindowContext::AppPath() const { return m_maindm.AppPath(); }
void TMaindmMainWindowContext::CheckDBStructure() { m_maindm.CheckDBStructure(); }
IGeneralInfo *TMaindmMainWindowContext::SetupInfo() { return &m_maindm; }

QUrl TMaindmMainWindowContext::NewsUrl() const
{
    // With no registry the URL is empty, and ShowNews loads nothing.
    return m_registry ? NewsUrlFromServerAddress(m_registry->ServerAddress()) : QUrl();
}

std::optional<NewsHeaderValues> TMaindmMainWindowContext::NewsHeaders()
{
    // A closed connection gives no headers, without trying the reads.
    if (!m_maindm.ibConnection().isOpen())
        return std::nullopt;
    try {
        NewsHeaderValues values;
        values.UserLoginEmail = m_maindm.UserLoginEmail();
        values.UserLoginPassword = m_maindm.UserLoginPassword();
        values.Version = m_maindm.Version();
        values.AppPath = m_maindm.AppPath();
        values.AppName = TMaindm::AppName();
        values.DBDatapath = m_maindm.DBDatapath();
        values.InstallationId = m_maindm.InstallationId();
        return values;
    } catch (const VarnexError &) {
        // A page request is no place for a message box: the page goes without the headers.
        return std::nullopt;
    }
}

bool TInitialisationMonitorLink::ServerConnectionIsAlive() const { return m_initialisation.ServerConnectionIsAlive(); }

QString TInitialisationMonitorLink::MonitorServerConnectionStatusMessage() const
{
    return m_initialisation.MonitorServerConnectionStatusMessage();
}

void TInitialisationMonitorLink::SetChangeHandler(std::function<void()> handler)
{
    m_initialisation.OnServerConnectionIsAliveChanged = std::move(handler);
}

// Stopping the monitor here means marking the server as not connected.
void TInitialisationMonitorLink::StopMonitor() { m_initialisation.SetMonitorServerIsConnected(false); }
