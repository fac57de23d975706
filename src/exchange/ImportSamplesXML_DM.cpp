#include "exchange/ImportSamplesXML_DM.h"

#include "base/AtomicFile.h"
#include "base/VarnexError.h"
#include "core/Main_DM.h"
#include "exchange/ImportedRecords.h"
#include "exchange/SampleImportXML_DM.h"
#include "exchange/SampleImporter.h"
#include "samples/SampleValidator_DM.h"
#include "store/SqlUtil.h"
#include "store/StatementCache.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <utility>

// The run's one transaction: committed (retaining its statements) every CommitEvery records or
// CommitIntervalMs, whichever comes first, and for good at the end. A record that fails is undone
// alone: a record written by one statement is undone by the store with that statement; one that
// makes more than one write takes a savepoint before its first. Rolled back when it ends
// uncommitted.
class TImportSamplesXMLDM::RunTransaction
{
public:
    RunTransaction(QSqlDatabase db, StatementCache &statements) : m_db(db), m_statements(statements)
    {
        SqlUtil::beginTransaction(m_db);
        m_open = true;
        m_sinceCommit.start();
    }

    ~RunTransaction()
    {
        if (!m_open)
            return;
        m_statements.clear();
        m_db.rollback();
    }

    // A savepoint named as one that exists releases that one, so each record's savepoint keeps
    // the record before it: one statement a record rather than two (the SQL driver pays for every
    // statement without rows with a failed close of its cursor and the text of that failure).
    void beforeWrites()
    {
        m_statements.exec(QStringLiteral("SAVEPOINT IMPORT_RECORD"));
        m_savepoint = true;
    }
    void keepRecord()
    {
        ++m_records;
        m_savepoint = false;
    }
    void undoRecord()
    {
        if (std::exchange(m_savepoint, false))
            m_statements.exec(QStringLiteral("ROLLBACK TO SAVEPOINT IMPORT_RECORD"));
    }

    bool due() const { return m_records >= CommitEvery || m_sinceCommit.elapsed() >= CommitIntervalMs; }

    // Commits the records so far; the statements stay prepared.
    void commitRetaining()
    {
        m_statements.exec(QStringLiteral("COMMIT RETAIN"));
        m_records = 0;
        m_sinceCommit.restart();
    }

    // Commits the records so far and ends the transaction.
    void commit()
    {
        // The statements belong to the transaction; they go before it ends.
        m_statements.clear();
        m_open = false;
        SqlUtil::commitTransaction(m_db);
    }

private:
    QSqlDatabase m_db;
    StatementCache &m_statements;
    bool m_open = false;
    int m_records = 0;
    bool m_savepoint = false; // taken for the record in hand
    QElapsedTimer m_sinceCommit;
};

namespace {

using Stage = TImportSamplesXMLDM::StageTimes::Stage;

// Adds the wall time of its scope to a stage of the run's times, when the run keeps them.
class Timed
{
public:
    Timed(TImportSamplesXMLDM::StageTimes *times, Stage stage) : m_times(times), m_stage(stage)
    {
        if (m_times)
            m_timer.start();
    }
    ~Timed()
    {
        if (m_times)
            m_times->ns[m_stage] += m_timer.nsecsElapsed();
    }
    Timed(const Timed &) = delete;
    Timed &operator=(const Timed &) = delete;

private:
    TImportSamplesXMLDM::StageTimes *m_times;
    Stage m_stage;
    QElapsedTimer m_timer;
};

// How a record's lines begin: its number in the file (the first is 1) and its sample number, so
// that a line can be found in the file and in the store.
QString recordPlace(int number, const QString &sample)
{
    return sample.isEmpty() ? QStringLiteral("Record %1 (no sample number): ").arg(number)
                            : QStringLiteral("Record %1 (sample %2): ").arg(number).arg(sample);
}

} // namespace

const char *TImportSamplesXMLDM::StageTimes::Name(Stage stage)
{
    static constexpr std::array<const char *, Stages> names = {
        "count", "reading", "values", "sample_code", "validation", "sample", "bookkeeping", "savepoint", "commit"};
    return names.at(stage);
}

TImportSamplesXMLDM::TImportSamplesXMLDM(TMaindm &maindm, const TLookupDataDm &lookups, const QString &programFolder)
    : m_maindm(maindm), m_lookups(lookups), m_programFolder(programFolder)
{
}

TImportSamplesXMLDM::~TImportSamplesXMLDM() = default;

QString TImportSamplesXMLDM::LogFileName() const
{
    return QFileInfo(m_fileName).absoluteFilePath() + QStringLiteral(".log");
}

void TImportSamplesXMLDM::log(const QString &line)
{
    m_pending << line;
    if (Report)
        Report(line);
}

void TImportSamplesXMLDM::saveLog()
{
    if (m_pending.isEmpty())
        return;
    const QByteArray bytes = (m_pending.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    m_pending.clear();
    if (!m_logFile)
        return;
    QString error;
    if (!m_logFile->append(bytes, &error)) {
        // Said once; the run goes on without its log.
        m_logFile.reset();
        if (Report)
            Report(error);
    }
}

void TImportSamplesXMLDM::RunImport()
{
    m_loading = true;
    m_imported = 0;
    m_alreadyThere = 0;
    m_invalid = 0;
    m_dropped = 0;
    m_pending.clear();
    m_logFile = std::make_unique<AppendingFile>(LogFileName());
    QString error;
    if (!m_logFile->start(QByteArray(), &error)) {
        m_logFile.reset();
        if (Report)
            Report(error);
    }
    try {
        run();
    } catch (const VarnexError &e) {
        // Lines held now are those of records that were not committed: they leave the log with
        // their samples. The caller reports the error itself.
        m_pending = QStringList{e.message()};
        saveLog();
        m_loading = false;
        throw;
    }
    m_loading = false;
}

void TImportSamplesXMLDM::run()
{
    SampleImportChecks::RequireXmlName(m_fileName);
    if (!m_reader)
        m_reader = SampleImportChecks::NewReader(m_programFolder, m_maindm.XMlImportFieldDefsFile());
    // The whole document is read once before anything is written: a document that is not
    // well-formed imports nothing.
    const int records = [&] {
        Timed timed(Times, Stage::Count);
        return SampleImportChecks::CountRecords(*m_reader, m_fileName);
    }();

    QSqlDatabase db = m_maindm.ibConnection();
    SampleImporter importer(db, *m_reader, m_lookups, SampleImportSettings::fromSettings(m_maindm, m_maindm.Personality, true),
                            SampleImporter::StatementScope::Run);
    RunTransaction transaction(db, importer.statements());
    importer.prepare();
    TSampleValidatorDM validator(m_maindm, &importer.statements());
    ImportedRecords done(importer.statements(), m_fileName, m_maindm.Personality);

    int number = 0;
    int firstUncommitted = 1; // the number of the first record since the last commit
    int lastImported = 0;     // the number of the last record that became a sample
    int imported = 0;         // since the last commit
    int invalid = 0;
    int dropped = 0;
    const auto commit = [&](bool last) {
        Timed timed(Times, Stage::Commit);
        try {
            if (last)
                transaction.commit();
            else
                transaction.commitRetaining();
            importer.committed();
        } catch (const VarnexError &e) {
            if (imported == 0)
                throw;
            throw VarnexError(QStringLiteral("Records %1 to %2 could not be committed, so the samples imported from them "
                                             "are not in the store: %3")
                                  .arg(firstUncommitted)
                                  .arg(lastImported)
                                  .arg(e.message()));
        }
        m_imported += imported;
        m_invalid += invalid;
        m_dropped += dropped;
        imported = 0;
        invalid = 0;
        dropped = 0;
        firstUncommitted = number + 1;
        saveLog();
    };

    // The reader's time is the time between records.
    QElapsedTimer betweenRecords;
    if (Times)
        betweenRecords.start();
    struct Record
    {
        StageTimes *times;
        QElapsedTimer &between;
        Record(StageTimes *t, QElapsedTimer &b) : times(t), between(b)
        {
            if (times)
                times->ns[Stage::Reading] += between.nsecsElapsed();
        }
        ~Record()
        {
            if (times)
                between.restart();
        }
    };
    const auto timed = [this](Stage stage, auto &&work) {
        Timed t(Times, stage);
        return work();
    };
    m_reader->ScanFile(m_fileName, [&](const SampleRecord &record) {
        const Record timing(Times, betweenRecords);
        if (StopRequested && StopRequested()) {
            commit(true);
            throw VarnexError(QStringLiteral("The import was stopped after %1 of %2 records.").arg(number).arg(records));
        }
        ++number;
        const ImportedRecords::Identity identity = timed(Stage::Bookkeeping, [&] { return done.next(record); });
        const ImportedRecords::Earlier *earlier = done.find(identity);
        bool valid = false;
        int droppedHere = 0;
        QStringList validation;
        if (!earlier) {
            try {
                QStringList messages;
                QVariantMap inputs = timed(Stage::Values, [&] { return importer.valuesFor(record, messages); });
                droppedHere = importer.DroppedValues();
                const bool numberTaken = timed(Stage::SampleCode, [&] { return importer.newSample(inputs); });
                // A sample that an earlier release imported without a row is found by its values,
                // only when the store holds such samples at all, and, for a record with a sample
                // number, when a sample has that number.
                if (done.mayRecognise() && (numberTaken || inputs.value(QStringLiteral("LA_SAMPLENO")).isNull()))
                    earlier = timed(Stage::Bookkeeping, [&] {
                        return done.recognise(identity, importer.givenValues(inputs), droppedHere, messages);
                    });
                if (!earlier) {
                    if (numberTaken)
                        timed(Stage::SampleCode, [&] { importer.sayNumberTaken(inputs, messages); });
                    const QString place = recordPlace(number, inputs.value(QStringLiteral("LA_SAMPLENO")).toString());
                    for (const QString &message : std::as_const(messages))
                        log(place + message);
                    // Validated before it is stored where the values settle it: the sample is
                    // then written once, with its fills, its status and its import record, or,
                    // invalid and not kept, not at all. Else validated once stored.
                    const std::optional<bool> before = timed(Stage::Validation, [&] {
                        return validator.ValidateBeforeStoring(inputs, importer.storedAsGiven());
                    });
                    if (before) {
                        valid = *before;
                        if (const std::optional<QString> status = validator.StatusToStore())
                            timed(Stage::Sample, [&] {
                                return importer.write(inputs, *status, done.rowFor(identity, droppedHere, messages));
                            });
                    } else {
                        // Stored, then validated and remembered: three writes to undo together.
                        timed(Stage::Savepoint, [&] { transaction.beforeWrites(); });
                        const qint64 id = timed(Stage::Sample, [&] { return importer.execute(inputs); });
                        valid = timed(Stage::Validation, [&] { return validator.ValidateRecord(id); });
                        // A sample the validator removed leaves the record to be imported again.
                        if (valid || m_maindm.AllowInvalidSampleImport)
                            timed(Stage::Bookkeeping, [&] {
                                done.remember(identity, inputs.value(QStringLiteral("UNIQUE_UUID")).toString(),
                                              droppedHere, messages);
                            });
                    }
                    validation = validator.InvalidList();
                    transaction.keepRecord();
                }
            } catch (const VarnexError &e) {
                // The record goes alone; the ones before it stay.
                timed(Stage::Savepoint, [&] { transaction.undoRecord(); });
                commit(true);
                throw VarnexError(
                    QStringLiteral("Record %1 of %2 was not imported: %3").arg(number).arg(records).arg(e.message()));
            }
        }
        if (earlier) {
            // Said as its import said it, so that the log tells of every sample of the file;
            // its upload, when still pending, follows the run's.
            const QString place = recordPlace(number, earlier->laSampleNo);
            for (const QString &message : earlier->messages)
                log(place + message);
            log(place + QStringLiteral("already there as sample %1%2; it is not imported again.")
                            .arg(earlier->sampleCode,
                                 earlier->validated ? QString() : QStringLiteral(", which did not validate")));
            ++m_alreadyThere;
            if (!earlier->validated)
                ++m_invalid;
            m_dropped += earlier->valuesLeftOut;
            if (transaction.due())
                commit(false);
            return;
        }
        ++imported;
        lastImported = number;
        if (!valid)
            ++invalid;
        dropped += droppedHere;
        for (const QString &line : std::as_const(validation))
            log(line);
        if (transaction.due())
            commit(false);
    });
    if (Times)
        Times->ns[Stage::Reading] += betweenRecords.nsecsElapsed();
    commit(true);
    if (m_dropped > 0) {
        log(QStringLiteral("Values of the file left out of their samples: %1; the lines above name each.").arg(m_dropped));
        saveLog();
    }
}
