/*
 * Wires the main window's two new-sample actions and the batch history's sample opener to the food
 * and animal-feed sample editors. The handlers keep pointers to the window and the settings, so
 * both must outlive them; a new sample opens with CreateSample set and Persist cleared, and the
 * batch history opens an existing one by its uuid.
 */
#include "app/SampleActions.h"

#include "app/Main_FRM.h"
#include "exchange/ui/SampleBatches_FRM.h"
#include "samples/ui/browser/SampleRowActions.h"
#include "samples/ui/editor/SampleEditAnimalFeeds_FRM.h"
#include "samples/ui/editor/SampleEdit_FRM.h"

void SampleActions::install(TMainfrm &window, IGeneralInfo &settings, std::function<CentralServerSettings()> server)
{
    SampleRowActions::SetServerSettingsSource(std::move(server));
    TMainfrm *w = &window;
    IGeneralInfo *s = &settings;
    window.SetActionHandler(window.actNewSample, [w, s]() {
        auto defaults = std::make_unique<TSampleEditFrmDefaults>();
        defaults->CreateSample = true;
        defaults->Persist = false;
        defaults->SetupInfo = s;
        TSampleEditFrm::ShowEditor(w, std::move(defaults));
    });
    window.SetActionHandler(window.actNewSampleAF, [w, s]() {
        auto defaults = std::make_unique<TSampleEditAnimalFeedsFrmDefaults>();
        defaults->CreateSample = true;
        defaults->Persist = false;
        defaults->SetupInfo = s;
        TSampleEditAnimalFeedsFrm::ShowEditor(w, std::move(defaults));
    });
    // The batch history shows a delivered sample in the food editor.
    TSampleBatchesFrm::SetSampleEditorOpener([s](QWidget *owner, const QString &uuid) {
        // Only the uuid and the settings are set here, and the editor's owner is the form that
        // asks, not the main window.
        auto defaults = std::make_unique<TSampleEditFrmDefaults>();
        defaults->uuid = uuid;
        defaults->SetupInfo = s;
        TSampleEditFrm::ShowEditor(owner, std::move(defaults));
    });
}
