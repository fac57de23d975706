/*
 * Turns records read by a TSampleImportXMLDM into the inputs of the store's import procedure and
 * calls that procedure, or the write procedure that also takes a status and an import record.
 * prepare must run first: it reads the procedure's inputs and the SAMPLE table's columns, and
 * resets every per-run cache. For each record, valuesFor loads the fields, translates and converts
 * their values, then resolves the category, the officer and the listed codes. inputsFor also sets
 * a new sample code and UUID and says when the sample number is already taken. execute or write
 * then binds the inputs in the procedure's order and returns the new sample's id. m_dropped counts
 * the values each record lost, and m_given keeps what the file gave so that givenValues can tell
 * those values from the ones the import set itself.
 */
#include "exchange/SampleImporter.h"

#include "base/ProductNames.h"
#include "base/VarnexError.h"
#include "core/Main_DM.h"
#include "core/SampleCodes.h"
#include "data/ColumnContract.h"
#include "reference/CategoryTree.h"
#include "reference/LookupData_DM.h"
#include "samples/SampleCodeLists.h"
#include "samples/SampleLookups.h"
#include "samples/SampleProfiles.h"
#include "samples/SampleRow.h"
#include "samples/SampleRules.h"
#include "store/SqlUtil.h"

#include <QSqlError>

namespace {

// The input that names the record's personality; valuesFor fills it from the settings when the
// record leaves it empty, and givenValues always reports it.
const QString RecordType = QStringLiteral("RECORD_TYPE");
const QString OfficerCode = QStringLiteral("SAMPLE_OFFICER__CODE");
const QString OfficerName = QStringLiteral("SAMPLE_OFFICER_NAME");
const QString OfficerEmail = QStringLiteral("SAMPLE_OFFICER_EMAIL_ADDRESS");

// The category inputs, deepest level first: the first non-empty one is the code resolved.
const QStringList CategoryCodes = {QStringLiteral("SUB_CATEGORY_3__CODE"), QStringLiteral("SUB_CATEGORY_2__CODE"),
                                   QStringLiteral("SUB_CATEGORY__CODE"), QStringLiteral("CATEGORY__CODE")};

// Writes all nine category inputs from the path, so a default CategoryPath empties the ones the
// record gave before a code is resolved.
void setCategory(SampleRow &row, const CategoryPath &path)
{
    row.setText(QStringLiteral("CATEGORY__CODE"), path.Category);
    row.setText(QStringLiteral("CATEGORY_DESCRIPTION"), path.CategoryDescription);
    row.setText(QStringLiteral("SUB_CATEGORY__CODE"), path.SubCategory);
    row.setText(QStringLiteral("SUB_CATEGORY_DESCRIPTION"), path.SubCategoryDescription);
    row.setText(QStringLiteral("SUB_CATEGORY_2__CODE"), path.SubCategory2);
    row.setText(QStringLiteral("SUB_CATEGORY_2_DESCRIPTION"), path.SubCategory2Description);
    row.setText(QStringLiteral("SUB_CATEGORY_3__CODE"), path.SubCategory3);
    row.setText(QStringLiteral("SUB_CATEGORY_3_DESCRIPTION"), path.SubCategory3Description);
    row.setText(QStringLiteral("MAFF__CODE"), path.MaffCode);
}

// The lists an import checks a record's codes against (a code that none of its lists holds is
// emptied): the editors' checks, except for the food premises type, which with LAEMS premises
// codes must be in both premises lists, and which the screen does not check without them.
QList<CodeListCheck> importCodeListChecks(const QString &recordType, const SampleRuleContext &context, bool commandLine)
{
    // Animal feed records have their own lists, and a record of any type other than food is
    // checked against no list at all.
    if (recordType == Varnex::PersonalityAnimalFeed)
        return animalFeedCodeListChecks();
    if (recordType != Varnex::PersonalityFood)
        return {};
    QList<CodeListCheck> checks = foodCodeListChecks(context);
    const QString premises = QStringLiteral("PREMISES_TYPE__CODE");
    // With LAEMS premises codes, a second check is inserted at position 1, so the premises type
    // must satisfy both lists. Without them, only the screen import drops the premises check; a
    // command-line import keeps the one the food checks hold.
    if (context.UseLAEMSPremisesCodes)
        checks.insert(1, {premises, {SampleCodeLists::offered(Varnex::PersonalityFood, premises, false)}});
    else if (!commandLine)
        checks.removeIf([&](const CodeListCheck &check) { return check.column == premises; });
    return checks;
}

} // namespace

// Compares only the last three characters, with letter case ignored: "a.XML" passes, and so does
// "dataxml", which has no dot; "a.txt" throws.
void SampleImportChecks::RequireXmlName(const QString &fileName)
{
    if (fileName.right(3).toLower() != QLatin1String("xml"))
        throw VarnexError(QStringLiteral("%1 is not an XML file (its name does not end in \"xml\"); nothing was imported.")
                              .arg(fileName));
}

// Any error from loading the definitions file propagates, and no reader is returned.
std::unique_ptr<TSampleImportXMLDM> SampleImportChecks::NewReader(const QString &programFolder, const QString &setting)
{
    auto reader = std::make_unique<TSampleImportXMLDM>();
    reader->LoadFieldDefsFromFile(ImportDefinitionsPath(programFolder, setting));
    return reader;
}

// An empty handler makes ScanFile only count, which reads and checks the whole document. A
// well-formed file with no element at the record path throws NoRecords rather than returning 0.
int SampleImportChecks::CountRecords(TSampleImportXMLDM &reader, const QString &fileName)
{
    const int records = reader.ScanFile(fileName, {});
    if (records == 0)
        throw NoRecords(QStringLiteral("%1 holds no record at the record path %2; nothing was imported.")
                              .arg(fileName, reader.RootElement()));
    return records;
}

SampleImportSettings SampleImportSettings::fromSettings(TMaindm &maindm, const QString &personality, bool commandLine)
{
    SampleImportSettings settings;
    settings.personality = personality;
    settings.commandLine = commandLine;
    settings.UseLAEMSPremisesCodes = maindm.UseLAEMSPremisesCodes();
    settings.LocalAuthorityCode = maindm.LocalAuthorityCode();
    settings.LocalAuthorityOfficeCode = maindm.LocalAuthorityOfficeCode();
    settings.InstallationId = maindm.InstallationId();
    return settings;
}

SampleImporter::SampleImporter(const QSqlDatabase &db, TSampleImportXMLDM &reader, const TLookupDataDm &lookups,
                               const SampleImportSettings &settings, StatementScope scope)
    : m_db(db), m_scope(scope), m_statements(db), m_reader(reader), m_lookups(lookups), m_settings(settings)
{
}

SampleImporter::~SampleImporter() = default;

// Input names are upper-cased, and each is matched against SAMPLE's column of the same name.
// columnAsInput is set when that column has the input's own type, size and scale, so bindable
// checks the value against one of them only.
void SampleImporter::prepare()
{
    m_inputs.clear();
    m_inputIndex.clear();
    const ColumnContract inputs = ColumnContract::readProcedureInputs(m_db, ProcedureName());
    const ColumnContract sample = ColumnContract::read(m_db, QStringLiteral("SAMPLE"));
    QStringList marks;
    for (FieldDef def : inputs.fields()) {
        def.name = def.name.toUpper();
        Input input{def, std::nullopt, false, QString()};
        if (const FieldDef *column = sample.field(def.name)) {
            input.column = *column;
            input.columnAsInput = column->type == def.type && column->size == def.size && column->scale == def.scale;
        }
        // A decimal goes to the engine as its text: the driver would pass it through a double.
        input.mark = def.type == FieldType::Decimal ? SqlUtil::decimalParameter(def.scale) : QStringLiteral("?");
        // Positions follow the procedure's declared inputs, and that is the order in which call
        // binds values and write checks the write procedure's inputs.
        m_inputIndex.insert(def.name, int(m_inputs.size()));
        m_inputs.append(input);
        marks << input.mark;
    }
    m_storedAsGiven.clear();
    for (const Input &input : std::as_const(m_inputs))
        if (storedAsGiven(input))
            m_storedAsGiven.insert(input.name());
    // The check comes after the marks and the stored-as-given set are built; with no inputs both
    // are empty, so the throw loses nothing.
    if (m_inputs.isEmpty())
        throw VarnexError(QStringLiteral("The local store has no procedure %1 to import samples with.").arg(ProcedureName()));
    // One mark per input, in order: "?" for most types, and the decimal parameter text for a
    // decimal input of its scale.
    m_call = QStringLiteral("EXECUTE PROCEDURE %1 (%2)").arg(ProcedureName(), marks.join(QLatin1Char(',')));
    // -1 means the ID column of the call's result has not been found yet; call looks it up on the
    // first record and keeps it.
    m_idColumn = -1;
    m_writeCall.clear();
    m_writeIdColumn = -1;
    m_fieldInputs.clear();
    m_statements.clear();
    m_officers.clear();

    // A personality with no translation type keeps empty terms, through which TranslateValue is
    // still called for every field.
    m_terms = TranslationTerms();
    if (const std::optional<TTranslationType> type = SampleTranslationType(m_settings.personality))
        m_terms = TranslationTerms::Load(m_db, TranslationGroupName(*type));
    // Category trees are rebuilt from the lookups on first use after each prepare.
    m_trees.clear();
}

// True when the value bound to the input reads back unchanged from the SAMPLE column. The two
// types must fall in the same family: an Int32 input over an Int64 column gives 2 and 2, so true;
// a String input over a Date column gives 1 and 3, so false; a Decimal input gives 0, so false.
bool SampleImporter::storedAsGiven(const Input &input)
{
    // The procedure makes up a sample number and a UUID that the call leaves empty, and the store
    // the time taken from the date and time.
    static const QStringList madeUp = {QStringLiteral("SAMPLE_NUMBER"), QStringLiteral("UNIQUE_UUID"),
                                       QStringLiteral("SAMPLE_TIMESTAMP")};
    if (!input.column || madeUp.contains(input.name()))
        return false;
    // Text, whole numbers, dates and times read back as they were bound; a decimal is bound as
    // text and read back as a number, so its rules see it once stored.
    const auto kind = [](FieldType type) {
        switch (type) {
        case FieldType::String:
        case FieldType::Memo:
            return 1;
        case FieldType::Int16:
        case FieldType::Int32:
        case FieldType::Int64:
            return 2;
        case FieldType::Date:
            return 3;
        case FieldType::Time:
            return 4;
        default:
            return 0;
        }
    };
    return kind(input.def.type) != 0 && kind(input.def.type) == kind(input.column->type);
}

// After a commit, a new transaction may see a changed officer list, so the cached lookups are
// dropped.
void SampleImporter::committed()
{
    m_officers.clear();
}

QStringList SampleImporter::inputNames() const
{
    QStringList names;
    for (const Input &input : m_inputs)
        names << input.name();
    return names;
}

// Returns the value converted for the input, or a null QVariant. refused is set only when a value
// was present but left out, and a message then names the field. A null or invalid value is neither
// refused nor reported.
QVariant SampleImporter::bindable(const Input &input, const QVariant &value, const QString &fieldName,
                                  QStringList &messages, bool &refused) const
{
    refused = false;
    if (!value.isValid() || value.isNull())
        return QVariant();
    const auto refuse = [&](const QString &why) {
        refused = true;
        messages << fieldName + QStringLiteral("--")
                        + QStringLiteral("'%1' is left out of %2: it %3.").arg(ColumnContract::shownText(value), input.name(), why);
        return QVariant();
    };
    // A date, time or timestamp input takes the part of the value it holds.
    const int type = value.metaType().id();
    const bool text = type == QMetaType::QString;
    QVariant given = value;
    // Text is trimmed and read as ISO 8601; a date-time input keeps only its date or time part. A
    // text that does not parse, or any other type that is not already a date or time, is refused.
    switch (input.def.type) {
    case FieldType::Date:
        if (type == QMetaType::QDateTime)
            given = value.toDateTime().date();
        else if (text)
            given = QDate::fromString(value.toString().trimmed(), Qt::ISODate);
        if (!given.toDate().isValid())
            return refuse(QStringLiteral("is not a date"));
        break;
    case FieldType::Time:
        if (type == QMetaType::QDateTime)
            given = value.toDateTime().time();
        else if (text)
            given = QTime::fromString(value.toString().trimmed(), Qt::ISODate);
        if (!given.toTime().isValid())
            return refuse(QStringLiteral("is not a time"));
        break;
    case FieldType::Timestamp:
        // A date given to a timestamp input becomes that date at midnight.
        if (type == QMetaType::QDate)
            given = QDateTime(value.toDate(), QTime(0, 0));
        else if (text)
            given = QDateTime::fromString(value.toString().trimmed(), Qt::ISODate);
        if (!given.toDateTime().isValid())
            return refuse(QStringLiteral("is not a date and time"));
        break;
    case FieldType::String:
    case FieldType::Memo:
        given = value.toString();
        break;
    default:
        break;
    }
    // What the input takes and what the sample's column holds: a value that either cannot hold
    // exactly is left out whole, never rounded, cut or overflowed.
    for (const FieldDef *def : {&input.def, input.column ? &*input.column : nullptr}) {
        // A column of the input's own type, size and scale refuses what the input refuses.
        if (!def || (def != &input.def && input.columnAsInput))
            continue;
        if (const QString why = ColumnContract::refusal(*def, given); !why.isEmpty())
            return refuse(why);
    }
    // Numeric inputs are bound in the form ColumnContract::kept gives for the input's definition;
    // every other type is bound as converted above.
    if (input.def.type == FieldType::Decimal || input.def.type == FieldType::Int16
        || input.def.type == FieldType::Int32 || input.def.type == FieldType::Int64)
        return ColumnContract::kept(input.def, given);
    return given;
}

// One tree per category table, built on first request. The tree is held through a shared_ptr, so
// the returned reference stays valid when m_trees grows.
const CategoryTree &SampleImporter::treeFor(const QString &recordType)
{
    const QString table = CategoryTree::TableForPersonality(recordType);
    std::shared_ptr<CategoryTree> &tree = m_trees[table];
    if (!tree)
        tree = std::make_shared<CategoryTree>(m_lookups.Table(table), m_lookups.Table(QStringLiteral("mdMAFF")));
    return *tree;
}

// Takes the deepest non-empty level: with SUB_CATEGORY_2__CODE "X" and CATEGORY__CODE "Y", "X" is
// resolved. An unresolved or unusable code counts as one dropped value; a record with no code at
// all is reported but not counted.
void SampleImporter::resolveCategory(QVariantMap &inputs, QStringList &messages)
{
    VariantMapRow row(inputs);
    QString code;
    for (const QString &column : CategoryCodes)
        if (!row.isEmpty(column)) {
            code = row.text(column);
            break;
        }
    // Whatever the answer, the nine inputs hold the tree's levels or nothing.
    setCategory(row, CategoryPath());
    if (code.isEmpty()) {
        messages << QStringLiteral("The record has no category code; the category is left empty.");
        return;
    }
    try {
        // The tree is chosen by RECORD_TYPE, which valuesFor fills before calling here.
        const std::optional<CategoryPath> path = treeFor(row.text(RecordType)).ResolveCode(code);
        if (path) {
            setCategory(row, *path);
            return;
        }
        messages << QStringLiteral("The category code %1 is not in the category tree; the category is left empty.")
                        .arg(code);
    } catch (const CategoryTreeError &e) {
        messages << QStringLiteral("The category code %1 cannot be used: %2 The category is left empty.")
                        .arg(code, e.message());
    }
    ++m_dropped;
}

// The file's officer name and email are always discarded. The code is upper-cased, so "ab1" looks
// up "AB1", and the three inputs are then filled from the store's row or left empty.
void SampleImporter::resolveOfficer(QVariantMap &inputs, QStringList &messages)
{
    VariantMapRow row(inputs);
    const QString code = row.text(OfficerCode).toUpper();
    for (const QString &column : {OfficerCode, OfficerName, OfficerEmail})
        row.clear(column);
    if (code.isEmpty())
        return;
    // A batch names the same few officers again and again; each is looked up once in a run's unit
    // of work, whose transaction sees the same list until it commits. A record of its own looks
    // up afresh.
    if (m_scope == StatementScope::Record)
        m_officers.clear();
    // Misses are cached too, as an empty optional, so an unknown code is queried only once in a
    // batch and reported for every record that names it.
    auto found = m_officers.constFind(code);
    if (found == m_officers.constEnd()) {
        // A live officer before a deleted one with the same code.
        QSqlQuery &officer = m_statements.exec(
            QStringLiteral("SELECT FIRST 1 CODE, NAME, EMAIL_ADDRESS FROM SAMPLE_OFFICER WHERE CODE = ? "
                           "ORDER BY CASE WHEN FLAG_DELETED = 'T' THEN 1 ELSE 0 END, ID"),
            {code});
        // Empty when no officer has the code; the store's three values otherwise, in code, name
        // and email order.
        std::optional<std::array<QString, 3>> columns;
        if (officer.next())
            columns = std::array<QString, 3>{officer.value(0).toString(), officer.value(1).toString(),
                                             officer.value(2).toString()};
        found = m_officers.insert(code, columns);
    }
    if (const auto &columns = *found) {
        row.setText(OfficerCode, columns->at(0));
        row.setText(OfficerName, columns->at(1));
        row.setText(OfficerEmail, columns->at(2));
    } else {
        messages << QStringLiteral("The sampling officer %1 is not in the officer list; the officer is left empty.").arg(code);
        ++m_dropped;
    }
}

// Each check's code that none of its lists keeps is emptied, reported and counted as dropped. The
// checks depend on the record's type, so RECORD_TYPE must already be set.
void SampleImporter::clearUnknownCodes(QVariantMap &inputs, QStringList &messages)
{
    VariantMapRow row(inputs);
    const LookupDataSampleLookups lookups(m_lookups);
    SampleRuleContext context;
    context.lookups = &lookups;
    context.UseLAEMSPremisesCodes = m_settings.UseLAEMSPremisesCodes;
    for (const CodeListCheck &check : importCodeListChecks(row.text(RecordType), context, m_settings.commandLine)) {
        const QString code = row.text(check.column);
        if (codeKeptByLists(code, check.lists, context))
            continue;
        messages << QStringLiteral("%1 %2 is not in the list %3; it is left empty.")
                        .arg(check.column, code, check.lists.join(QStringLiteral(" or ")));
        row.clear(check.column);
        ++m_dropped;
    }
}

// newSample always runs, so every record gets a fresh sample code and UUID; the duplicate warning
// is added only when the sample number is already in the store.
QVariantMap SampleImporter::inputsFor(const SampleRecord &record, QStringList &messages)
{
    QVariantMap inputs = valuesFor(record, messages);
    if (newSample(inputs))
        sayNumberTaken(inputs, messages);
    return inputs;
}

// Resets the dropped count and the per-input record of given values for this record before the
// fields are loaded.
QVariantMap SampleImporter::valuesFor(const SampleRecord &record, QStringList &messages)
{
    QVariantMap inputs;
    m_dropped = 0;
    m_given.fill(Given(), m_inputs.size());
    m_reader.LoadValues(record);
    const TImportFieldList &fields = m_reader.ImportFields();
    // The input each field fills, found by its name once a run: -1 for none.
    if (m_fieldInputs.size() != qsizetype(fields.size())) {
        m_fieldInputs.clear();
        for (const auto &field : fields)
            m_fieldInputs.append(m_inputIndex.value(field->Name().toUpper(), -1));
    }
    for (size_t position = 0; position < fields.size(); ++position) {
        TImportField *field = fields[position].get();
        // Ignored fields are skipped before translation, so their inputs stay unmapped and
        // givenValues leaves them out.
        if (field->FieldType() == ifIgnore)
            continue;
        const QString translated = m_terms.TranslateValue(field->FieldLabel(), field->Value());
        field->SetTranslatedValue(translated);
        field->ValidateTranslatedValue();
        const int input = m_fieldInputs.at(qsizetype(position));
        // Whether a value was supplied is judged on the translated text, trimmed.
        const bool supplied = !translated.trimmed().isEmpty();
        // A field with no matching input is reported for every record, but counts as dropped only
        // when it carried a value.
        if (input < 0) {
            messages << FieldNotFoundMessage(field->Name());
            if (supplied)
                ++m_dropped;
            continue;
        }
        const QString &name = m_inputs.at(input).name();
        Given &given = m_given[input];
        // A question the record does not answer stays unanswered: the yes/no conversion would
        // make an empty value "F", an answer nobody gave.
        if (!supplied && SampleRules::isQuestion(name)) {
            given.mapped = true;
            continue;
        }
        // A supplied value that does not convert is reported with the field's log entry and marked
        // left out; a missing one leaves the input empty without a message.
        if (!field->CanImport()) {
            // A value the record does not have leaves its input empty without a word; one that
            // does not convert is said.
            if (supplied) {
                messages << field->Name() + QStringLiteral("--") + field->LogEntry();
                ++m_dropped;
                given.leftOut = true;
            } else {
                given.mapped = true;
            }
            continue;
        }
        bool refused = false;
        const QVariant value = bindable(m_inputs.at(input), field->ImportValue(), field->Name(), messages, refused);
        if (refused) {
            ++m_dropped;
            given.leftOut = true;
        }
        given.mapped = true;
        // Null and empty-text values are removed from the map, so call binds an invalid QVariant
        // for that input.
        if (value.isNull() || (value.metaType().id() == QMetaType::QString && value.toString().isEmpty())) {
            inputs.remove(name);
            given.value = QVariant();
        } else {
            inputs.insert(name, value);
            given.value = value;
        }
    }

    VariantMapRow row(inputs);
    // A record that names no type takes the run's personality, which the category tree and the
    // code checks then depend on.
    if (row.isEmpty(RecordType))
        row.setText(RecordType, m_settings.personality);
    // These steps run after all the fields, so their results replace whatever the file put in the
    // category, officer and code inputs.
    resolveCategory(inputs, messages);
    resolveOfficer(inputs, messages);
    clearUnknownCodes(inputs, messages);
    // The local authority and office codes always come from the settings, overriding any the file
    // gave.
    row.setText(QStringLiteral("LOCAL_AUTHORITY__CODE"), m_settings.LocalAuthorityCode);
    row.setText(QStringLiteral("LOCAL_AUTH_OFFICE__CODE"), m_settings.LocalAuthorityOfficeCode);
    // The region is derived from the country as it stands after the fields have been loaded.
    row.setText(QStringLiteral("COUNTRY_REGION"), m_lookups.GetRegionForCountry(row.text(QStringLiteral("COUNTRY"))));
    return inputs;
}

// An input is reported when it has a SAMPLE column, was mapped, was not left out and still holds
// the value the field gave. An officer name that resolveOfficer changes is therefore left out,
// while one the store confirms is kept.
QList<GivenValue> SampleImporter::givenValues(const QVariantMap &inputs) const
{
    // What the file gave that reached its input unchanged; a value the steps after the fields
    // set or emptied is the import's own, the record type always the record's.
    QList<GivenValue> values;
    for (qsizetype i = 0; i < m_inputs.size(); ++i) {
        const Input &input = m_inputs.at(i);
        const Given &given = m_given.at(i);
        const QVariant value = inputs.value(input.name());
        if (input.name() != RecordType
            && (!input.column || !given.mapped || given.leftOut || value != given.value))
            continue;
        // The last member is true for text and memo inputs.
        values.append({input.name(), value, input.mark,
                       input.def.type == FieldType::String || input.def.type == FieldType::Memo});
    }
    return values;
}

// One statement both advances GEN_SAMPLE and tests the sample number, so a value of the generator
// is used up on every record, even one whose call later fails. Returns true only when LA_SAMPLENO
// is non-empty and some stored sample already has it.
bool SampleImporter::newSample(QVariantMap &inputs)
{
    VariantMapRow row(inputs);
    // The code and whether the sample number is taken in one statement: a record's number is
    // mostly new.
    const QString laNumber = row.text(QStringLiteral("LA_SAMPLENO"));
    QSqlQuery &number = m_statements.exec(QStringLiteral("SELECT NEXT VALUE FOR GEN_SAMPLE, (SELECT FIRST 1 1 FROM "
                                                         "SAMPLE WHERE LA_SAMPLENO = ?) FROM RDB$DATABASE"),
                                          {laNumber});
    if (!number.next())
        throw VarnexError(QStringLiteral("Cannot read the generator GEN_SAMPLE"));
    row.setText(QStringLiteral("SAMPLE_CODE"),
                formatSampleCode(m_settings.LocalAuthorityCode, m_settings.InstallationId, number.value(0).toLongLong()));
    row.setText(QStringLiteral("UNIQUE_UUID"), GetNewUUIDString());
    return !laNumber.isEmpty() && !number.value(1).isNull();
}

// Runs before the new sample is stored, so the codes found all belong to earlier samples. One more
// row than is named is fetched: four rows give "samples A, B, C and others", two or three give
// "samples A and B" or "samples A, B and C", and one gives "sample A".
void SampleImporter::sayNumberTaken(const QVariantMap &inputs, QStringList &messages)
{
    // A corrected record sent again, or a number given twice, makes a second sample with the same
    // number: said, so that the officer can tell which one stands.
    const QString laNumber = inputs.value(QStringLiteral("LA_SAMPLENO")).toString();
    constexpr int named = 3;
    QSqlQuery &same = m_statements.exec(
        QStringLiteral("SELECT FIRST %1 CODE FROM SAMPLE WHERE LA_SAMPLENO = ? ORDER BY ABS(ID), ID").arg(named + 1),
        {laNumber});
    QStringList codes;
    while (same.next())
        codes << same.value(0).toString();
    if (codes.isEmpty())
        return;
    QString owners;
    if (codes.size() > named) {
        codes.removeLast();
        owners = QStringLiteral("samples %1 and others").arg(codes.join(QStringLiteral(", ")));
    } else if (codes.size() > 1) {
        const QString last = codes.takeLast();
        owners = QStringLiteral("samples %1 and %2").arg(codes.join(QStringLiteral(", ")), last);
    } else {
        owners = QStringLiteral("sample ") + codes.constFirst();
    }
    messages << QStringLiteral("The sample number %1 already belongs to %2; the record is imported all the same, as "
                               "sample %3, a second sample with that number.")
                    .arg(laNumber, owners, inputs.value(QStringLiteral("SAMPLE_CODE")).toString());
}

// The import procedure takes only the record's inputs, with no trailing values.
qint64 SampleImporter::execute(const QVariantMap &inputs)
{
    return call(ProcedureName(), m_call, m_idColumn, inputs, {});
}

// Built on the first write after prepare. The write procedure must declare exactly the import
// procedure's inputs, matched by name in order with letter case ignored, followed by six more.
qint64 SampleImporter::write(const QVariantMap &inputs, const QString &status, const QVariantList &importRecord)
{
    // The status and the import record's five values follow the inputs of the import procedure.
    constexpr qsizetype outcomeInputs = 6;
    if (m_writeCall.isEmpty()) {
        const QList<FieldDef> declared = ColumnContract::readProcedureInputs(m_db, WriteProcedureName()).fields();
        bool agree = declared.size() == m_inputs.size() + outcomeInputs;
        for (qsizetype i = 0; agree && i < m_inputs.size(); ++i)
            agree = declared.at(i).name.compare(m_inputs.at(i).name(), Qt::CaseInsensitive) == 0;
        if (!agree)
            throw VarnexError(QStringLiteral("The local store's procedure %1 does not take the inputs of %2 followed by "
                                             "a status and an import record.")
                                  .arg(WriteProcedureName(), ProcedureName()));
        QStringList marks;
        for (const Input &input : std::as_const(m_inputs))
            marks << input.mark;
        for (qsizetype i = 0; i < outcomeInputs; ++i)
            marks << QStringLiteral("?");
        m_writeCall = QStringLiteral("EXECUTE PROCEDURE %1 (%2)").arg(WriteProcedureName(), marks.join(QLatin1Char(',')));
    }
    QVariantList outcome{status};
    // An empty import record becomes five nulls; any other must hold exactly five values, so one
    // of three values gives an outcome of four and throws.
    outcome += importRecord.isEmpty() ? QVariantList(outcomeInputs - 1) : importRecord;
    if (outcome.size() != outcomeInputs)
        throw VarnexError(QStringLiteral("An import record of %1 values cannot be written.").arg(importRecord.size()));
    return call(WriteProcedureName(), m_writeCall, m_writeIdColumn, inputs, outcome);
}

// Binds the value of each input in the procedure's order, and a name missing from the map binds an
// invalid QVariant. Then it appends the trailing values and returns the ID column of the first
// result row.
qint64 SampleImporter::call(const QString &procedure, const QString &statement, int &idColumn, const QVariantMap &inputs,
                            const QVariantList &after)
{
    // In auto-commit the call's statements end here, whatever happens, and so commit the call.
    struct EndOfRecord
    {
        SampleImporter &importer;
        ~EndOfRecord()
        {
            if (importer.m_scope == StatementScope::Record)
                importer.m_statements.clear();
        }
    } endOfRecord{*this};

    QVariantList values;
    values.reserve(m_inputs.size() + after.size());
    for (const Input &input : std::as_const(m_inputs))
        values << inputs.value(input.name());
    values += after;
    QSqlQuery &q = m_statements.exec(statement, values);
    if (idColumn < 0)
        idColumn = m_statements.record(statement).indexOf(QStringLiteral("ID"));
    // Throws when the call returns no row, has no ID column, or returns a null id.
    if (!q.next() || idColumn < 0 || q.isNull(idColumn))
        throw VarnexError(QStringLiteral("%1 gave no sample id.").arg(procedure));
    return q.value(idColumn).toLongLong();
}
