/*
 * Offers the sample import both from the main window and from the batch command line.
 * InstallImportActions gives the XML import action a handler that reads Maindm's personality at
 * the moment of the click. The two premises actions each get a handler that carries its own fixed
 * personality. ImportSamplesFile runs one import, turns its two known failures into flags and
 * always returns the counts. BatchExitStatus then ranks that result together with the upload
 * outcome into a single exit status.
 */
#include "app/ImportActions.h"

#include "app/Main_FRM.h"
#include "base/ProductNames.h"
#include "base/Prompter.h"
#include "core/Main_DM.h"
#include "exchange/ImportSamplesXML_DM.h"
#include "exchange/SampleImporter.h"
#include "exchange/ui/ImportPremisesData_FRM.h"
#include "exchange/ui/ImportSamplesXML_FRM.h"

#include <QCoreApplication>

void InstallImportActions(TMainfrm &window, TMaindm &maindm)
{
    TMainfrm *owner = &window;
    TMaindm *dm = &maindm;
    window.SetActionHandler(window.actSampleImportXML, [owner, dm]() {
        auto defaults = std::make_unique<TImportSamplesInfoFrmDefaults>();
        // Read at the click, so a personality changed after installation is still honoured.
        defaults->Personality = dm->Personality;
        TBasefrm::CreateAndShow<TImportSamplesInfoFrm>(TMainfrm::ActionFormKey(owner->actSampleImportXML), owner, false,
                                                       std::move(defaults));
    });
    // The personality comes from the action, whichever the window shows.
    const auto premisesImport = [owner](QAction *action, const QString &personality) {
        // Both premises actions carry the form key "ImportPremisesData", so only one premises
        // import form can exist at a time, whichever personality opened it.
        owner->SetActionHandler(action, [owner, action, personality]() {
            auto defaults = std::make_unique<TImportPremisesInfoFrmDefaults>();
            defaults->Personality = personality;
            TBasefrm::CreateAndShow<TImportPremisesInfoFrm>(TMainfrm::ActionFormKey(action), owner, false,
                                                            std::move(defaults));
        });
    };
    premisesImport(window.actShowLoadPremisesDataFrm, Varnex::PersonalityFood);
    premisesImport(window.actSHowLoadAFPremisesFrm, Varnex::PersonalityAnimalFeed);
}

BatchImportResult ImportSamplesFile(const QString &fileName, TMaindm &maindm, const TLookupDataDm &lookups,
                                    const std::function<bool()> &stopRequested)
{
    // The import is given the program folder as its base directory.
    TImportSamplesXMLDM import(maindm, lookups, QCoreApplication::applicationDirPath());
    import.SetFileName(fileName);
    import.StopRequested = stopRequested;
    import.Report = [](const QString &line) { Prompter::current().information(Varnex::ProgramName, line); };
    BatchImportResult result;
    try {
        import.RunImport();
    } catch (const SampleImportChecks::NoRecords &e) {
        result.nothingToImport = true;
        Prompter::current().error(Varnex::ProgramName, e.message());
    } catch (const VarnexError &e) {
        result.stopped = true;
        Prompter::current().error(Varnex::ProgramName, e.message());
    }
    // The counts are read whatever happened, so a stopped run still reports the samples it handled
    // before the stop.
    result.imported = import.Imported();
    result.invalid = import.Invalid();
    result.dropped = import.Dropped();
    return result;
}

// Worked cases: stopped always gives ImportStopped; an empty file with a failed upload gives
// UploadFailed, and with a good upload gives ImportStopped; invalid 3 and dropped 1 with a good
// upload give SampleInvalid.
int BatchExitStatus(const BatchImportResult &import, bool uploaded)
{
    if (import.stopped)
        return BatchExit::ImportStopped;
    // With nothing in the file, the upload of what the store holds was the run's only work: its
    // failure is the news.
    if (!uploaded)
        return BatchExit::UploadFailed;
    if (import.nothingToImport)
        return BatchExit::ImportStopped;
    if (import.invalid > 0)
        return BatchExit::SampleInvalid;
    if (import.dropped > 0)
        return BatchExit::ValueDropped;
    return BatchExit::Done;
}
