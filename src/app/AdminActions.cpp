/*
 * Installs the main window's three administrative actions: updating the lookup data tables, setup
 * and sample officers. It also owns the grid-view storage module for as long as it lives. The
 * constructor builds the storage over Maindm's connection, installs the view chooser into it and
 * publishes it through the global GridViewStorageDm. It then builds one server-settings function,
 * shared by the sample attachments panel and two of the forms. The destructor empties the three
 * handlers and clears the global only while it still points at this storage.
 */
#include "app/AdminActions.h"

#include "app/CentralServer.h"
#include "app/Main_FRM.h"
#include "core/Main_DM.h"
#include "core/ui/Setup_FRM.h"
#include "layouts/GridViewStorage_DM.h"
#include "reference/ui/GridChooseView_FRM.h"
#include "reference/ui/SampleOfficerMaint_FRM.h"
#include "samples/ui/editor/SampleAttachmentsPanel.h"
#include "sync/ui/UpdateRemoteLookupData_FRM.h"

AdminActions::AdminActions(TMainfrm &window, TMaindm &maindm, const TRegistryDM &registry, const ProxyLogin &proxy)
    : m_window(window)
{
    // Captured as a pointer, so the connection is fetched from Maindm at each call rather than
    // once; maindm must outlive the storage.
    TMaindm *dm = &maindm;
    m_storage = std::make_unique<TGridViewStorageDm>([dm]() { return dm->ibConnection(); });
    TGridChooseViewFrm::InstallInto(*m_storage);
    GridViewStorageDm = m_storage.get();

    const TRegistryDM *settings = &registry;
    // proxy is captured by value, while registry and maindm are captured by address, so both must
    // outlive every holder of this function, the attachments panel and the forms' defaults
    // included.
    const auto server = [settings, dm, proxy]() { return CentralServerSettingsFor(*settings, *dm, proxy); };
    // The sample editors' attachments reach the same server with the same proxy login.
    SampleAttachmentsPanel::SetServerSettings(server);
    TMainfrm *owner = &window;
    window.SetActionHandler(window.actUpdateLookupDataTables, [owner, server]() {
        auto defaults = std::make_unique<TUpdateRemoteLookupDataFrmDefaults>();
        defaults->ServerSettings = server;
        // The form key is read from the action's "formKey" property, so it follows whatever key
        // the window gave the action.
        TBasefrm::CreateAndShow<TUpdateRemoteLookupDataFrm>(TMainfrm::ActionFormKey(owner->actUpdateLookupDataTables),
                                                            owner, true, std::move(defaults));
    });
    window.SetActionHandler(window.actShowSetupFrm, [owner, server]() {
        auto defaults = std::make_unique<TSetupFrmDefaults>();
        defaults->ServerSettings = server;
        TBasefrm::CreateAndShow<TSetupFrm>(TMainfrm::ActionFormKey(owner->actShowSetupFrm), owner, false,
                                           std::move(defaults));
    });
    window.SetActionHandler(window.actShowSampleOfficers, [owner]() {
        auto defaults = std::make_unique<TSampleOfficerMaintFrmDefaults>();
        defaults->OpenMode = mmoMaint;
        TBasefrm::CreateAndShow<TSampleOfficerMaintFrm>(TMainfrm::ActionFormKey(owner->actShowSampleOfficers), owner,
                                                        false, std::move(defaults));
    });
}

AdminActions::~AdminActions()
{
    // An empty function leaves the action with no handler, which the window shows as disabled with
    // its not-available tip.
    for (QAction *action : {m_window.actUpdateLookupDataTables, m_window.actShowSetupFrm, m_window.actShowSampleOfficers})
        m_window.SetActionHandler(action, {});
    // Cleared only when it still names this storage, so a storage published later by another owner
    // survives this destruction.
    if (GridViewStorageDm == m_storage.get())
        GridViewStorageDm = nullptr;
}
