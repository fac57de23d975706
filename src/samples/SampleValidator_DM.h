#pragma once

#include "samples/SampleRules.h"

class SampleRow;

#include <QSet>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class StatementCache;
class TMaindm;

// Validates a sample already stored in SAMPLE, without a form: the stored-sample rules of its
// record type ("FOOD" or "ANIMAL FEED", SampleProfiles.h), the "N/A" fills, and then either the
// status "VALIDATED" or, for an invalid sample, its removal unless invalid imports are allowed.
// The command-line import validates each sample before it writes it where the sample's values
// settle the outcome (ValidateBeforeStoring), else once it has written it, in the transaction that
// wrote it.
//
// The row is read, written and removed by its ID on the given connection, inside whatever unit of
// work that connection is in. Given the statements of that unit of work (a run that validates
// sample after sample in one transaction), the validator prepares its statements there once and
// describes SAMPLE once; without them, each validation prepares its own. Database failures throw
// VarnexError; a failed rule is not an error.
class TSampleValidatorDM
{
public:
    // The durability year limits come from the context; the current year from the clock at each
    // validation. AllowInvalidSampleImport keeps an invalid sample (with its fills) instead of
    // removing it.
    TSampleValidatorDM(const QSqlDatabase &db, const SampleRuleContext &context, bool AllowInvalidSampleImport,
                       StatementCache *statements = nullptr);
    // On the main connection, with the authority's limits and TMaindm.AllowInvalidSampleImport.
    explicit TSampleValidatorDM(TMaindm &maindm, StatementCache *statements = nullptr);

    // Validates the sample whose ID is Id; true when it is valid, and now "VALIDATED". A record
    // type other than "FOOD" and "ANIMAL FEED" cannot be validated: the sample counts as invalid.
    bool ValidateRecord(qint64 Id);
    // Validates a sample before it is stored, on the values its row will hold: `values`, keyed by
    // column, for the columns that the store keeps exactly as given (storedAsGiven); the store
    // fills in the others, and the status starts as "IMPORTED". Returns nothing, leaving values as
    // they were, when a rule or a fill needs a column outside them: the sample is then validated
    // once stored (ValidateRecord). Otherwise the fills join values, and StatusToStore says how the
    // sample is to be stored. So a sample is written once, with its fills and its status, and not
    // read back.
    std::optional<bool> ValidateBeforeStoring(QVariantMap &values, const QSet<QString> &storedAsGiven);
    // The outcome of the last ValidateBeforeStoring that settled it, asked once: the status the
    // sample is stored with ("VALIDATED" for a valid sample, "IMPORTED" for an invalid one when
    // invalid imports are allowed), or nothing for an invalid sample that is not to be stored.
    // Throws VarnexError when no such outcome waits.
    std::optional<QString> StatusToStore();
    // The messages of the last validation, in the order of the rules, then the closing line
    // ("Sample <LA_SAMPLENO> created and validated" or "... did not validate.").
    const QStringList &InvalidList() const { return m_invalidList; }

    static QString NoSampleMessage(qint64 Id);
    static QString UnknownRecordTypeMessage(const QString &recordType);

private:
    QSqlDatabase m_db;
    SampleRuleContext m_context;
    bool m_allowInvalid;
    StatementCache *m_statements;
    // Adds the columns a validation used to those the next ones read first.
    void learn(const QSet<QString> &used);
    // Runs the rules and the fills on the row, sets the status of a valid one and says the outcome
    // in InvalidList.
    bool validate(SampleRow &row);

    // The outcome ValidateBeforeStoring left for StatusToStore: the status, empty for a sample not
    // to be stored.
    std::optional<QString> m_before;

    QStringList m_columns; // SAMPLE's, upper case
    QStringList m_wanted;  // the columns the run's validations used, in SAMPLE's order
    QString m_select;      // the statement that reads them
    QStringList m_invalidList;
};
