#pragma once

#include <QString>

#include <functional>

class TLookupDataDm;
class TMaindm;
class TMainfrm;

// The sample import as the main window offers it and as the command line runs it.

// Makes "Import Samples (xml)" open the import screen (modeless, key "ImportSamplesData") for the
// current personality, and "Import Food premises" and "Import Animal feeds premises" the premises
// import (modeless, key "ImportPremisesData") for their own. maindm must outlive the window.
void InstallImportActions(TMainfrm &window, TMaindm &maindm);

// The exit statuses of a batch run ("-filetoimport"), documented in the README. When several
// apply, the lowest wins, but for a file with nothing to import, which a failed upload outranks.
namespace BatchExit {
constexpr int Done = 0;          // every sample imported, valid and uploaded
constexpr int StartUp = 1;       // start-up or the login failed
constexpr int ImportStopped = 2; // the import stopped, the file had nothing to import, or a signal ended the run
constexpr int UploadFailed = 3;  // the upload of the samples failed
constexpr int SampleInvalid = 4; // a sample did not validate
constexpr int ValueDropped = 5;  // a value of the file was left out of its sample
} // namespace BatchExit

struct BatchImportResult
{
    bool stopped = false;         // the import failed or was stopped
    bool nothingToImport = false; // the file holds no record (SampleImportChecks::NoRecords)
    int imported = 0;
    int invalid = 0;
    int dropped = 0; // values left out of their samples
};

// The command line's import of the file (TImportSamplesXMLDM): every line of its log also goes to
// the current prompter (standard error in a batch run), the error that stopped it as an error.
// stopRequested is asked between records.
BatchImportResult ImportSamplesFile(const QString &fileName, TMaindm &maindm, const TLookupDataDm &lookups,
                                    const std::function<bool()> &stopRequested);

// The status of a batch run whose start-up and login succeeded.
int BatchExitStatus(const BatchImportResult &import, bool uploaded);
