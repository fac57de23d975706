#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

class AppendingFile;
class TLookupDataDm;
class TMaindm;
class TSampleImportXMLDM;

// The sample import of the command line: every record of FileName becomes a sample as
// SAMPLE_IMPORT_XML_R1 writes one, validated by the stored-sample validator. Where the record's
// values settle the validation, it runs before the sample is stored, and the sample is written
// once, with its fills, its status and its import record, in one call (SAMPLE_IMPORT_XML_WRITE);
// an invalid sample that is not kept is not written. Else the sample is written through
// SAMPLE_IMPORT_XML_R1 and validated once stored. Nothing is modal: every line goes to the log file
// beside the input (FileName + ".log") and to Report.
//
// The run is one transaction on the main connection, committed every CommitEvery records and at
// least every CommitIntervalMs, with a savepoint around each record: a record and its validation
// (and an invalid sample's removal) are kept or undone together, so no invalid sample remains
// unless invalid imports are allowed, whatever fails between the two, and a record that fails is
// undone alone. Its statements are prepared once for the run. After a crash the store holds the
// samples up to the last commit.
//
// A record that an earlier run over the same file made a sample of, and whose sample the store
// still holds, is not imported again (ImportedRecords says which): the log says it is already
// there, with its sample code, and repeats what that run said of its values. So running the file
// again after a crash completes the import without a second copy of any sample. A sample that an
// earlier release imported, without such a note, is found by the values the file gives it.
//
// A record whose sample number another sample of the store has is imported; its messages name both.
//
// The log holds, record after record, the record's own messages (values that did not convert,
// fields that are not procedure inputs, categories, officers and codes left empty), each beginning
// with the record's number in the file and its sample number, and the validator's lines; at the
// end the error that stopped the run, or, when values were left out, how many. It is started afresh when the
// run starts, and the lines of the records of each commit are added to it right after that commit,
// so it says what the store holds; only those lines are held in memory meanwhile.
//
// RunImport throws VarnexError when the run stops: a name that does not end in "xml", a file that
// cannot be read, a document that is not well-formed, missing or broken field definitions, a
// document without a record at the record path (SampleImportChecks::NoRecords; nothing is then
// imported), a sample the procedure refuses, a store that fails, or StopRequested (the samples
// imported before stay).
class TImportSamplesXMLDM
{
public:
    static constexpr int CommitEvery = 1000;
    static constexpr int CommitIntervalMs = 1000;

    // Where a run's time goes, for whoever measures it: the wall time of each stage in
    // nanoseconds, added up over the run. A run without one reads no clock for it.
    struct StageTimes
    {
        enum Stage {
            Count,       // the first pass over the document, before anything is written
            Reading,     // the reader between records
            Values,      // the record's values found, translated, converted; its look-ups
            SampleCode,  // the new sample code, and whether the sample number is taken
            Validation,  // the rules and the fills
            Sample,      // the statement that writes the sample (and, validated before, its import record)
            Bookkeeping, // the record's digest, its import record written apart, a recognition
            Savepoint,   // each record's savepoint, and the undoing of a failed one
            Commit,      // the commits, each with the log's lines added after it
            Stages
        };
        static const char *Name(Stage stage);
        std::array<qint64, Stages> ns{};
    };
    // Given, the next runs add their stages' times to it.
    StageTimes *Times = nullptr;

    // The program folder holds the definitions folder.
    TImportSamplesXMLDM(TMaindm &maindm, const TLookupDataDm &lookups, const QString &programFolder);
    ~TImportSamplesXMLDM();

    QString FileName() const { return m_fileName; }
    void SetFileName(const QString &fileName) { m_fileName = fileName; }
    QString LogFileName() const;
    bool LoadingInProgress() const { return m_loading; }

    // Asked between records; true stops the run.
    std::function<bool()> StopRequested;
    // Every line of the log as it is added, but the error that RunImport throws.
    std::function<void(const QString &)> Report;

    void RunImport();

    // Of the last run, in the store: samples written, records whose sample an earlier run wrote,
    // and of both the samples that did not validate.
    int Imported() const { return m_imported; }
    int AlreadyThere() const { return m_alreadyThere; }
    int Invalid() const { return m_invalid; }
    // Of the last run, in the store: values the file supplied that did not reach their samples
    // (SampleImporter::DroppedValues; of a record already there, those its import left out), each
    // said in the log with its record and sample number.
    int Dropped() const { return m_dropped; }

private:
    class RunTransaction;

    void run();
    void log(const QString &line);
    // Adds the lines held to the log file (after a commit, and for the error that ends a run).
    void saveLog();

    TMaindm &m_maindm;
    const TLookupDataDm &m_lookups;
    QString m_programFolder;
    QString m_fileName;
    bool m_loading = false;
    std::unique_ptr<TSampleImportXMLDM> m_reader;
    std::unique_ptr<AppendingFile> m_logFile;
    QStringList m_pending; // lines not yet in the log file
    int m_imported = 0;
    int m_alreadyThere = 0;
    int m_invalid = 0;
    int m_dropped = 0;
};
