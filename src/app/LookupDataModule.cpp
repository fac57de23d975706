/*
 * Builds the run's lookup modules and the main window actions that use them. NewLookupDataDm makes
 * a module whose connection and laboratory filter are read from Maindm whenever it asks.
 * LookupDataModule loads the lists, reports damaged rows, then publishes the lookup and
 * optional-lookup globals and withdraws them on destruction. InstallLookupActions adds the export,
 * category tree and the two optional list editors.
 */
#include "app/LookupDataModule.h"

#include "app/Main_FRM.h"
#include "base/ProductNames.h"
#include "base/Prompter.h"
#include "core/Main_DM.h"
#include "reference/LookupData_DM.h"
#include "reference/OptionalLookupData_DM.h"
#include "reference/ui/OptionalLookupListMaint_FRM.h"
#include "reference/ui/CategoryTree_FRM.h"

std::unique_ptr<TLookupDataDm> NewLookupDataDm(TMaindm &maindm, QObject *parent)
{
    TMaindm *dm = &maindm;
    // Both lambdas hold Maindm by address, so the module reads the connection and the laboratory
    // list at its own calls.
    return std::make_unique<TLookupDataDm>([dm]() { return dm->ibConnection(); },
                                           [dm]() { return dm->LocalLaboratories(); }, parent);
}

LookupDataModule::LookupDataModule(TMaindm &maindm) : m_module(NewLookupDataDm(maindm))
{
    // The lists are loaded before the global is set. If loading throws, the constructor fails and
    // the globals keep their earlier values.
    TLookupDataDm::ShowLoadProblems(m_module->RefreshDatasetsFromDatabase());
    LookupDataDm = m_module.get();
    TMaindm *dm = &maindm;
    // The optional-lookup module is created but nothing is loaded into it here.
    m_optional = std::make_unique<TOptionalLookupDataDM>([dm]() { return dm->ibConnection(); });
    OptionalLookupDataDM = m_optional.get();
}

LookupDataModule::~LookupDataModule()
{
    // Each global is cleared only while it still points at this instance's module.
    if (LookupDataDm == m_module.get())
        LookupDataDm = nullptr;
    if (OptionalLookupDataDM == m_optional.get())
        OptionalLookupDataDM = nullptr;
}

void InstallLookupActions(TMainfrm &window, TMaindm &maindm)
{
    TMaindm *dm = &maindm;
    window.SetActionHandler(window.actSaveLookupdatetoFile, [dm]() {
        // Cancelling the confirmation writes nothing.
        if (!Prompter::current().confirm(Varnex::ProgramName, QStringLiteral("Save Lookup Data to file")))
            return;
        // A separate module is made for the save and destroyed at the end of the statement; the
        // run's LookupDataDm is left alone.
        NewLookupDataDm(*dm)->SaveDatasetsToFile();
    });
    TMainfrm *owner = &window;
    window.SetActionHandler(window.mnuCategoryTree, [owner]() {
        auto defaults = std::make_unique<TCategoryTreeFrmDefaults>();
        defaults->AllowEdits = true;
        // The key matches the "formKey" property given to mnuCategoryTree.
        TBasefrm::CreateAndShow<TCategoryTreeFrm>(QStringLiteral("CategoryTree"), owner, true, std::move(defaults));
    });
    window.SetActionHandler(window.actShowOptionalLookupListMaint, [owner]() {
        TBasefrm::CreateAndShow<TOptionalLookupListMaintFrm>(TMainfrm::ActionFormKey(owner->actShowOptionalLookupListMaint),
                                                             owner, false, std::make_unique<TOptionalLookupListMaintFrmDefaults>());
    });
    window.SetActionHandler(window.actShowOptionalLookupListAFMaint, [owner]() {
        // The animal feed editor is a form type of its own but takes the same defaults type as the
        // food one.
        TBasefrm::CreateAndShow<TOptionalLookupListAFMaintFrm>(
            TMainfrm::ActionFormKey(owner->actShowOptionalLookupListAFMaint), owner, false,
            std::make_unique<TOptionalLookupListMaintFrmDefaults>());
    });
}
