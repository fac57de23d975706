#pragma once

#include "base/VarnexError.h"
#include "exchange/SampleImportXML_DM.h"
#include "data/DataTable.h"
#include "exchange/TranslationTerms.h"
#include "store/StatementCache.h"

#include <QHash>
#include <QSet>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <array>
#include <memory>
#include <optional>

class CategoryTree;
class TLookupDataDm;
class TMaindm;

// What one import run needs to know besides the file, read once at its start.
struct SampleImportSettings
{
    // The personality of the screen or of the command line: the record type of a record without
    // one, and the group of its translation terms.
    QString personality;
    // The command line empties a food premises type that is not in the premises type list also
    // without LAEMS premises codes; the screen keeps it.
    bool commandLine = false;
    bool UseLAEMSPremisesCodes = false;
    QString LocalAuthorityCode;
    QString LocalAuthorityOfficeCode;
    QString InstallationId;

    static SampleImportSettings fromSettings(TMaindm &maindm, const QString &personality, bool commandLine);
};

// The checks a run makes before it writes anything, the same on the screen and the command line.
// Each throws VarnexError saying why nothing is imported.
namespace SampleImportChecks {
// The file was read whole and holds no record at the record path: there is nothing to import, and
// nothing failed.
class NoRecords : public VarnexError
{
public:
    using VarnexError::VarnexError;
};

// The file name ends in "xml" (letter case ignored).
void RequireXmlName(const QString &fileName);
// A reader holding the definitions file that the setting names in the program folder's
// definitions folder (ImportDefinitionsPath).
std::unique_ptr<TSampleImportXMLDM> NewReader(const QString &programFolder, const QString &setting);
// All of the file read: well-formed, with at least one record at the record path (NoRecords when it
// has none). Returns the number of records.
int CountRecords(TSampleImportXMLDM &reader, const QString &fileName);
} // namespace SampleImportChecks

// A value of a record as the file gives it, in the sample's column of the same name: how an import
// that kept no import record is recognised (ImportedRecords::recognise).
struct GivenValue
{
    QString column;
    QVariant value; // null: the file gives none
    QString mark;   // how the value is bound in a statement
    bool text = false;
};

// The steps the sample import screen and the command-line import share: from one record of the
// reader to the inputs of SAMPLE_IMPORT_XML_R1, and the call itself.
//
// The call is built from the inputs the procedure declares (read from the database once per run),
// every value bound; a definitions field names an input, it never reaches the statement's text.
// The importer's statements (the call, the officer look-up, the sample number) last a record or
// the whole run, as the caller's unit of work does (StatementScope).
// For each record: the fields are filled, translated and converted; a field whose name is not an
// input, and a value that does not convert, leave a message; the record type defaults to the run's
// personality; the category is resolved from its first non-empty level; the sampling officer is
// looked up; codes that their lookup lists do not hold are emptied; the program sets the
// authority, office, country region, a new sample code and a new UUID.
class SampleImporter
{
public:
    static QString ProcedureName() { return QStringLiteral("SAMPLE_IMPORT_XML_R1"); }
    // Writes a sample as ProcedureName() does, with its status and its import record given: its
    // inputs are ProcedureName()'s, then SAMPLE_STATUS__CODE and the import record's five.
    static QString WriteProcedureName() { return QStringLiteral("SAMPLE_IMPORT_XML_WRITE"); }
    static QString FieldNotFoundMessage(const QString &name)
    {
        return QStringLiteral("Field ") + name + QStringLiteral(" not found in stored procedure.");
    }

    enum class StatementScope {
        // The connection is in auto-commit: each record's statements end with its call (or the
        // importer), and with them their transactions, so each call commits by itself.
        Record,
        // The caller keeps the connection in one transaction for the whole run, committing it only
        // with retaining commits until the importer is gone: every statement is prepared once.
        Run,
    };

    // The reader must hold its definitions; lookups must outlive the importer.
    SampleImporter(const QSqlDatabase &db, TSampleImportXMLDM &reader, const TLookupDataDm &lookups,
                   const SampleImportSettings &settings, StatementScope scope = StatementScope::Record);
    ~SampleImporter();

    // Reads the procedure's inputs and the translation terms of the run's group. Throws
    // VarnexError when the procedure cannot be found.
    void prepare();

    // The inputs for one record, keyed by the procedure's input names; inputs without a value are
    // absent. What was left out or changed on the way is added to messages. valuesFor() and
    // newSample() in one.
    QVariantMap inputsFor(const SampleRecord &record, QStringList &messages);
    // The inputs for one record but those that make it a new sample.
    QVariantMap valuesFor(const SampleRecord &record, QStringList &messages);
    // Gives the inputs a new sample code and UUID. Returns whether their sample number
    // (LA_SAMPLENO) already belongs to a sample of the store.
    bool newSample(QVariantMap &inputs);
    // Says in messages which samples of the store have the inputs' sample number, and the new
    // sample's code: the record is imported all the same.
    void sayNumberTaken(const QVariantMap &inputs, QStringList &messages);
    // The values of the last record (valuesFor() gave its inputs) that its sample holds as the
    // file gives them, in the procedure's order: each column that a field of the file fills, with
    // the value of the record or null for none, but the columns whose value was left out or that
    // the import sets itself (category, officer, authority, region), and always the record type.
    QList<GivenValue> givenValues(const QVariantMap &inputs) const;
    // How many values the last record supplied that its inputs do not get (each said in messages):
    // a value that does not convert or that its input cannot take, a value of a field that names no
    // input, a category code the tree does not resolve, an officer code not in the officer list and
    // a code that its lookup lists do not hold. A value the record does not have is not counted.
    int DroppedValues() const { return m_dropped; }
    // Runs the procedure with the inputs (on the connection's current unit of work) and returns the
    // ID of the sample written. Throws VarnexError with the database's text.
    qint64 execute(const QVariantMap &inputs);
    // Writes the sample as execute() does, in one call (WriteProcedureName()), but with the status
    // given and, unless importRecord is empty, with the row of SAMPLE_IMPORT_RECORD that names it
    // (ImportedRecords::rowFor). Returns the sample's ID. Throws VarnexError with the database's
    // text, or when the store's two procedures do not agree on their inputs.
    qint64 write(const QVariantMap &inputs, const QString &status, const QVariantList &importRecord);

    // The inputs whose values the sample's columns of the same name hold exactly as bound, once
    // the call has stored them: the columns a validation before storing can read.
    const QSet<QString> &storedAsGiven() const { return m_storedAsGiven; }

    // The procedure's inputs, upper case, in declaration order.
    QStringList inputNames() const;

    // The statements of the run (StatementScope::Run), for the caller's other statements of the
    // same unit of work.
    StatementCache &statements() { return m_statements; }
    // The caller of a run (StatementScope::Run) has committed: what the importer read from the
    // store is read again, since others may have changed it since.
    void committed();

private:
    // An input of the procedure: what the input takes and, when the sample has a column of the
    // same name, what that column holds. A value must fit both to be passed.
    struct Input
    {
        FieldDef def;
        std::optional<FieldDef> column;
        bool columnAsInput = false; // the column has the input's type, size and scale
        QString mark; // in the call
        const QString &name() const { return def.name; }
    };

    static bool storedAsGiven(const Input &input);
    // Runs the statement that calls the procedure with the inputs' values, then the values given
    // after them; idColumn is where its ID comes, once known.
    qint64 call(const QString &procedure, const QString &statement, int &idColumn, const QVariantMap &inputs,
                const QVariantList &after);
    QVariant bindable(const Input &input, const QVariant &value, const QString &fieldName, QStringList &messages,
                      bool &refused) const;
    void resolveCategory(QVariantMap &inputs, QStringList &messages);
    void resolveOfficer(QVariantMap &inputs, QStringList &messages);
    void clearUnknownCodes(QVariantMap &inputs, QStringList &messages);
    const CategoryTree &treeFor(const QString &recordType);

    QSqlDatabase m_db;
    StatementScope m_scope;
    StatementCache m_statements;
    QString m_call; // EXECUTE PROCEDURE with a mark per input
    int m_idColumn = -1;
    QString m_writeCall; // the same of WriteProcedureName(), made at its first use in a run
    int m_writeIdColumn = -1;
    TSampleImportXMLDM &m_reader;
    const TLookupDataDm &m_lookups;
    SampleImportSettings m_settings;
    QList<Input> m_inputs;
    QHash<QString, int> m_inputIndex; // upper-case name -> position
    QList<int> m_fieldInputs;         // the reader's fields in order -> the input each fills, or -1
    QSet<QString> m_storedAsGiven;
    TranslationTerms m_terms;
    QHash<QString, std::shared_ptr<CategoryTree>> m_trees; // by tree table name
    // The officers looked up since the last commit, by upper-case code: CODE, NAME and
    // EMAIL_ADDRESS, or nothing for a code not in the list.
    QHash<QString, std::optional<std::array<QString, 3>>> m_officers;
    int m_dropped = 0; // of the last record
    // Of the last record, for each input: whether a field fills it, the value the last such field
    // gave (null for none), and whether a value of the file was left out of it.
    struct Given
    {
        bool mapped = false;
        bool leftOut = false;
        QVariant value;
    };
    QList<Given> m_given;
};
