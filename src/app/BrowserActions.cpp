/*
 * Connects the main window to the sample browsers. The constructor gives the two "Browse Samples"
 * actions their handlers and fills the sample browser's static hooks: the office chooser, one
 * editor opener per personality, the export module factory and the XML range exporter. Because the
 * hooks are static, they serve every browser window that is open. The destructor empties each hook
 * and handler with an empty function. settings and maindm are held by address, so they must
 * outlive this object.
 */
#include "app/BrowserActions.h"

#include "app/Main_FRM.h"
#include "base/ProductNames.h"
#include "core/GeneralInfo.h"
#include "exchange/ui/SampleXmlExportCommand.h"
#include "exchange/ui/SampleBatches_FRM.h" // TSampleBrowserfrmDefaults
#include "reference/ui/LocalAuthOfficeMaint_FRM.h"
#include "samples/ui/browser/SampleBrowserAnimalFeed_FRM.h"
#include "samples/ui/browser/SampleBrowser_FRM.h"
#include "samples/ui/editor/SampleEditAnimalFeeds_FRM.h"
#include "samples/ui/editor/SampleEdit_FRM.h"

BrowserActions::BrowserActions(TMainfrm &window, IVRXInfo &settings, TMaindm &maindm,
                               TSampleExportDM::ServerSettingsSource serverSettings)
    : m_window(window)
{
    TMainfrm *w = &window;
    window.SetActionHandler(window.actShowActiveSamples, [w]() {
        auto defaults = std::make_unique<TSampleBrowserfrmDefaults>();
        // Browsers are opened with Persist set, while the editors they open below get Persist
        // false.
        defaults->Persist = true;
        TBasefrm::CreateAndShow<TSampleBrowserFrm>(TMainfrm::ActionFormKey(w->actShowActiveSamples), w, false,
                                                   std::move(defaults));
    });
    window.SetActionHandler(window.actShowActiveAFSamples, [w]() {
        auto defaults = std::make_unique<TSampleBrowserAnimalFeedfrmDefaults>();
        defaults->Persist = true;
        TBasefrm::CreateAndShow<TSampleBrowserAnimalFeedFrm>(TMainfrm::ActionFormKey(w->actShowActiveAFSamples), w, false,
                                                             std::move(defaults));
    });
    // Held by address, so the authority code is read from settings at each choice, not at
    // construction.
    IVRXInfo *s = &settings;
    TSampleBrowserFrm::SetOfficeChooser([s](QWidget *) {
        auto defaults = std::make_unique<TLocalAuthOfficeMaintFrmDefaults>();
        defaults->OpenMode = mmoBrowse;
        defaults->AllowEdit = true;
        defaults->LocalAuth = s->LocalAuthorityCode();
        // The office form is opened for browsing with editing allowed and limited to the current
        // authority; SearchForCode's result is what the browser's chooser returns.
        return TIBCompatibleBaseMaintfrm::SearchForCode<TLocalAuthOfficeMaintFrm>(std::move(defaults));
    });
    // New, Edit/View and a double-click open the food sample editor modally under its own key.
    TSampleBrowserFrm::SetSampleEditorOpener(Varnex::PersonalityFood, [s](QWidget *owner, const QString &uuid) {
        auto defaults = std::make_unique<TSampleEditFrmDefaults>();
        // An empty uuid means a new sample: New passes "" and gets CreateSample true, while
        // Edit/View passes the row's uuid and gets false.
        defaults->CreateSample = uuid.isEmpty();
        defaults->uuid = uuid;
        defaults->Persist = false;
        defaults->SetupInfo = s;
        TSampleEditFrm::ShowEditor(owner, std::move(defaults));
    });
    // The same opener for the animal feed personality, with that editor's own defaults type.
    TSampleBrowserFrm::SetSampleEditorOpener(Varnex::PersonalityAnimalFeed, [s](QWidget *owner, const QString &uuid) {
        auto defaults = std::make_unique<TSampleEditAnimalFeedsFrmDefaults>();
        defaults->CreateSample = uuid.isEmpty();
        defaults->Uuid = uuid;
        defaults->Persist = false;
        defaults->SetupInfo = s;
        TSampleEditAnimalFeedsFrm::ShowEditor(owner, std::move(defaults));
    });
    TMaindm *m = &maindm;
    // serverSettings is copied into the lambda; each call builds a fresh export module over Maindm
    // and hands ownership to the caller.
    TSampleBrowserFrm::SetExportModuleFactory(
        [m, serverSettings]() { return std::make_unique<TSampleExportDM>(*m, serverSettings); });
    // The owner widget is ignored; only the selected uuids reach the export command.
    TSampleBrowserFrm::SetXmlRangeExporter(
        [](QWidget *, const QStringList &uuids) { SampleXmlExportCommand::ExportSelectedSamples(uuids); });
}

BrowserActions::~BrowserActions()
{
    // Emptied in turn, so no hook keeps calling into settings or maindm once they may be gone.
    m_window.SetActionHandler(m_window.actShowActiveSamples, {});
    m_window.SetActionHandler(m_window.actShowActiveAFSamples, {});
    TSampleBrowserFrm::SetOfficeChooser({});
    TSampleBrowserFrm::SetSampleEditorOpener(Varnex::PersonalityFood, {});
    TSampleBrowserFrm::SetSampleEditorOpener(Varnex::PersonalityAnimalFeed, {});
    TSampleBrowserFrm::SetExportModuleFactory({});
    TSampleBrowserFrm::SetXmlRangeExporter({});
}
