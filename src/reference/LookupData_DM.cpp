/*
 * Holds the program's lookup lists in memory, each described by one entry of a fixed table that
 * gives its fields, its data source name and its sort field. Each list starts empty, or with
 * built-in content for the category help. A load reads the first LOOKUP_TABLE_LIST row for the
 * list, decodes it through MemDataStream and checks that it has the described fields; a failure is
 * returned as problem text and the list keeps its content. Every content change goes through
 * replaceContent, which sorts the rows, rebuilds the code set, swaps the table inside a model
 * reset and emits tableReloaded. Loading mdLaboratory rebuilds mdLaboratoryFiltered from it, and
 * SaveDatasetsToFile writes every list out as pipe-separated text.
 */
#include "reference/LookupData_DM.h"
#include "reference/TextLines.h"

#include "base/AtomicFile.h"
#include "base/Prompter.h"
#include "base/ProductNames.h"
#include "base/VarnexError.h"
#include "data/GridModel.h"
#include "data/MemDataStream.h"
#include "store/SqlUtil.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>

#include <algorithm>
#include <numeric>

// The shared instance; the destructor clears it only when it points at the object being destroyed.
TLookupDataDm *LookupDataDm = nullptr;

// Outside any namespace: the resource's initialiser is declared where this is called.
static void initReferenceResources()
{
    // Registers the compiled reference resources so that the :/reference paths below open; it runs
    // each time the built-in help is built.
    Q_INIT_RESOURCE(reference);
}

namespace {

} // namespace

// Named, not anonymous: TLookupDataDm::List, a class with linkage, points at a table's
// description, and may not hold a member whose type has none.
namespace LookupDataParts {

// One field of a list: its name, its type and the size handed to the DataTable field, 0 for
// non-text types.
struct FieldSpec
{
    const char *name;
    FieldType type;
    int size;
};

// Each List keeps a pointer to its TableSpec, so the specs live in the function-local static of
// tableSpecs for the whole run.
struct TableSpec
{
    const char *name;
    const char *source; // nullptr: no data source of its own
    QList<FieldSpec> fields;
    const char *sortField; // nullptr: kept in stream order
};

} // namespace LookupDataParts

namespace {

using LookupDataParts::FieldSpec;
using LookupDataParts::TableSpec;

// The plain code-and-description layout shared by most lists.
const QList<FieldSpec> CodeList = {{"Code", FieldType::String, 20}, {"Description", FieldType::String, 100}};
const QList<FieldSpec> Tree = {
    {"PARENT_CODE", FieldType::String, 30}, {"ITEM_CODE", FieldType::String, 30}, {"DESCRIPTION", FieldType::String, 100},
    {"SOURCE", FieldType::String, 30},      {"UNIQUE_ID", FieldType::Int32, 0},   {"PARENT_ID", FieldType::Int32, 0},
    {"STATUS", FieldType::String, 30},
};
const QList<FieldSpec> CountryNames = {{"Name", FieldType::String, 100}};

// A code list with one extra field appended after Code and Description.
QList<FieldSpec> codeListWith(const FieldSpec &extra)
{
    return CodeList + QList<FieldSpec>{extra};
}

// Every table of the module, in load order: mdLaboratory before the filtered copy built from it.
const QList<TableSpec> &tableSpecs()
{
    // This order is also the order in which the constructor creates lists,
    // RefreshDatasetsFromDatabase reloads them and SaveDatasetsToFile writes them.
    static const QList<TableSpec> specs = {
        {"mdMaterialType", "srcMaterialType", CodeList, "Code"},
        {"mdReasonTaken", "srcReasonTaken", CodeList, "Code"},
        {"mdPackagingType", "srcPackagingType", CodeList, "Code"},
        {"mdSampleTypeEnforcement", "srcSampleTypeEnforcement", CodeList, "Code"},
        {"mdSampleTypeSurveillance", "srcSampleTypeSurveillance", CodeList, "Code"},
        {"mdLaboratory", "srcLaboratory", codeListWith({"MailboxCode", FieldType::String, 20}), "Code"},
        {"mdLaboratoryFiltered", "srcLaboratoryFiltered", codeListWith({"MailboxCode", FieldType::String, 20}), "Code"},
        {"mdSurveyBody", "srcSurveyBody", CodeList, "Code"},
        {"mdDurability", "srcDurability", CodeList, "Code"},
        {"mdCondition", "srcCondition", CodeList, "Code"},
        {"mdPackagingUnit", "srcPackagingUnit", CodeList, "Code"},
        {"mdFoodSafetyRiskCategory", "srcFoodSaftyRiskCategory", CodeList, "Code"},
        {"mdFoodStandardsRiskCategory", "srcFoodStandardsRiskCategory", CodeList, "Code"},
        {"mdMAFF", "srcMAFF", codeListWith({"Sub_Category__Code", FieldType::String, 30}), "Code"},
        {"mdProductType", "srcProductType", CodeList, "Code"},
        {"mdPremisesType", "srcPremisesType", CodeList, "Code"},
        {"mdLAEMSPremisesType", "srcLAEMSPremisesType", CodeList, "Code"},
        {"mdLocalAuthority", "srcLocalAuthority", CodeList, "Code"},
        {"mdAdditionalCategoryInfo", "srcAdditionalCategoryInfo", CodeList, "Code"},
        {"mdCategoryTree", "srcCategoryTree", Tree, nullptr},
        {"mdFeedCategoryTree", "srcFeedCategoryTree", Tree, nullptr},
        {"mdFeedAnalysisType", "srcFeedAnalysisType",
         Tree + QList<FieldSpec>{{"Selected", FieldType::Boolean, 0}, {"Expanded_Description", FieldType::String, 400}},
         nullptr},
        {"mdCategoryHelp", nullptr, {{"Code", FieldType::String, 20}, {"Description", FieldType::String, 1000}}, "Code"},
        {"mdCountry", "srcCountry", CountryNames, nullptr},
        {"mdUKCountry", "srcUKCountry", CountryNames, nullptr},
        {"mdEUCountry", "srcEUCountry", CountryNames, nullptr},
        {"mdNonEUCountry", "srcNonEUCountry", CountryNames, nullptr},
        {"mdCountryISOCodes", nullptr, {{"Name", FieldType::String, 100}, {"ISOCode", FieldType::String, 4}}, "Name"},
        {"mdAnimalSpecies", "srcAnimalSpecies", codeListWith({"AnimalTypeCode", FieldType::String, 30}), "Code"},
        {"mdAnimalType", "srcAnimalType", CodeList, "Code"},
        {"mdFeedRiskCategory", "srcFeedRiskCategory", CodeList, "Code"},
        {"FeedPremisesType", "srcFeedPremisesType", CodeList, "Code"},
        {"mdFeedSampleTypeEnforcement", "srcFeedSampleTypeEnforcement", CodeList, "Code"},
        {"mdFeedSampleTypeSurveillance", "srcFeedSampleTypeSurveillance", CodeList, "Code"},
        {"mdFeedLabelBusinessType", "srcLabelBusinessType", CodeList, "Code"},
        {"mdFeedPackagingType", "srcFeedPackagingType", CodeList, "Code"},
        {"mdFeedPackagingUnit", "srcFeedPackagingUnit", CodeList, "Code"},
        {"mdFeedDurability", "srcFeedDurability", CodeList, "Code"},
        {"mdFeedCondition", "srcFeedCondition", CodeList, "Code"},
        {"mdFeedSurveyBody", "srcFeedSurveyBody", CodeList, "Code"},
    };
    return specs;
}

// Returned rather than thrown, so each caller throws it itself.
VarnexError unknownList(const QString &name)
{
    return VarnexError(QStringLiteral("There is no lookup list named \"%1\".").arg(name));
}

const QString LaboratoryTable = QStringLiteral("mdLaboratory");
const QString FilteredLaboratoryTable = QStringLiteral("mdLaboratoryFiltered");
const QString CategoryHelpTable = QStringLiteral("mdCategoryHelp");

// A table with the described fields and no rows, used as a list's starting content.
DataTable emptyTable(const TableSpec &spec)
{
    DataTable t;
    for (const FieldSpec &f : spec.fields)
        t.addField({QString::fromLatin1(f.name), f.type, f.size});
    return t;
}

// The program's own help texts of the food categories, used until the server supplies a list.
DataTable builtInCategoryHelp(const TableSpec &spec)
{
    // A missing resource or unreadable JSON gives an empty table rather than an error; each JSON
    // row array becomes one row of values in field order.
    initReferenceResources();
    DataTable t = emptyTable(spec);
    QFile file(QStringLiteral(":/reference/categoryhelp.json"));
    if (!file.open(QIODevice::ReadOnly))
        return t;
    const QJsonArray rows = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("rows")).toArray();
    for (const QJsonValue &row : rows)
        t.appendRow(row.toArray().toVariantList());
    return t;
}

// The rows in the order of one field's text, letter case significant; equal texts keep their order.
DataTable sortedBy(const DataTable &table, const QString &field)
{
    // A list without the sort field is returned unchanged. The comparison is by UTF-16 code units,
    // so "b", "A", "a" sort as "A", "a", "b".
    const int column = table.indexOf(field);
    if (column < 0)
        return table;
    QList<int> order(table.rowCount());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return table.value(a, column).toString() < table.value(b, column).toString();
    });
    DataTable sorted(table.fields());
    for (int row : order)
        sorted.appendRow(table.row(row));
    return sorted;
}

// A text of the export: quoted when it holds the delimiter, a quote or a line break.
QString exportField(const QString &text)
{
    // Pipe is the field separator of the export; for example a|b becomes "a|b", and say "hi"
    // becomes "say ""hi""" with its quotes doubled.
    if (!text.contains(QLatin1Char('|')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')))
        return text;
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

} // namespace

// ---------------------------------------------------------------------------------------------

LookupTableModel::LookupTableModel(const QString &name, QObject *parent) : QAbstractTableModel(parent)
{
    setObjectName(name);
    // Points at one static empty table until the first replace, so counts and data never go
    // through a null pointer.
    static const DataTable empty;
    m_table = &empty;
}

void LookupTableModel::replace(const DataTable *table, const std::function<void()> &change)
{
    // The model does not own the table; the change runs between the reset calls, so attached views
    // never read a half-replaced table.
    beginResetModel();
    change();
    m_table = table;
    endResetModel();
}

int LookupTableModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: only the root has rows or columns.
    return parent.isValid() ? 0 : m_table->rowCount();
}

int LookupTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_table->fieldCount();
}

QVariant LookupTableModel::data(const QModelIndex &index, int role) const
{
    // Indexes outside the current table give no data instead of reading past it.
    if (!index.isValid() || index.row() >= m_table->rowCount() || index.column() >= m_table->fieldCount())
        return {};
    const QVariant value = m_table->value(index.row(), index.column());
    // Edit gives the raw value, Display the text formatted by GridModel; every other role gives
    // nothing.
    if (role == Qt::EditRole)
        return value;
    if (role == Qt::DisplayRole)
        return GridModel::displayText(m_table->field(index.column()), value);
    return {};
}

QVariant LookupTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal display headers are field names; the rest is left to the base class.
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= m_table->fieldCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    return m_table->field(section).name;
}

// ---------------------------------------------------------------------------------------------

struct TLookupDataDm::List
{
    // Points into the static specs of tableSpecs.
    const LookupDataParts::TableSpec *spec = nullptr;
    QString name;
    // Owned here; the model, when there is one, points at this table.
    DataTable content;
    bool builtIn = true; // still holding the program's own content (switched off by a loaded row)
    QSet<QString> codes; // the Code values, for the code check
    // Present only for lists that have a data source; it is a child of the module and is deleted
    // in the destructor.
    LookupTableModel *model = nullptr;
};

TLookupDataDm::TLookupDataDm(std::function<QSqlDatabase()> connection, std::function<QString()> localLaboratories,
                             QObject *parent)
    : QObject(parent), m_connection(std::move(connection)), m_localLaboratories(std::move(localLaboratories))
{
    // Creates one List per spec, indexes it by list name and, where it has a source, by source
    // name, then gives it its starting content.
    for (const TableSpec &spec : tableSpecs()) {
        auto *t = new List;
        t->spec = &spec;
        t->name = QString::fromLatin1(spec.name);
        if (spec.source) {
            t->model = new LookupTableModel(QString::fromLatin1(spec.source), this);
            m_bySourceName.insert(t->model->objectName(), t);
        }
        m_tables.append(t);
        m_byName.insert(t->name, t);
        resetToStart(*t);
    }
}

TLookupDataDm::~TLookupDataDm()
{
    // The data sources go first, so no view ever sees a table that is gone.
    for (List *t : std::as_const(m_tables))
        delete t->model;
    qDeleteAll(m_tables);
    if (LookupDataDm == this)
        LookupDataDm = nullptr;
}

QStringList TLookupDataDm::TableNames()
{
    QStringList names;
    for (const TableSpec &spec : tableSpecs())
        names << QString::fromLatin1(spec.name);
    return names;
}

// Lists without a data source give an empty name; an unknown list name throws.
QString TLookupDataDm::DataSourceName(const QString &ADataset)
{
    for (const TableSpec &spec : tableSpecs())
        if (QLatin1String(spec.name) == ADataset)
            return spec.source ? QString::fromLatin1(spec.source) : QString();
    throw unknownList(ADataset);
}

const QList<TLookupDataSetInfo> &TLookupDataDm::DataSetInfos()
{
    static const QList<TLookupDataSetInfo> infos = {
        {QStringLiteral("Packaging type"), QStringLiteral("srcPackagingType"), QStringLiteral("Code"), QStringLiteral("Code; Description")},
        // Names a data source the module does not have (it keeps enforcement and surveillance
        // sample types apart): a caller asking for it gets none and offers plain text entry.
        {QStringLiteral("Sample type"), QStringLiteral("srcSampleTypeSurvey"), QStringLiteral("Code"), QStringLiteral("Code; Description")},
        {QStringLiteral("Material type"), QStringLiteral("srcMaterialType"), QStringLiteral("Code"), QStringLiteral("Code; Description")},
        {QStringLiteral("Survey body"), QStringLiteral("srcSurveyBody"), QStringLiteral("Code"), QStringLiteral("Code; Description")},
        {QStringLiteral("Durability"), QStringLiteral("srcDurability"), QStringLiteral("Code"), QStringLiteral("Code; Description")},
        {QStringLiteral("Condition"), QStringLiteral("srcCondition"), QStringLiteral("Code"), QStringLiteral("Code; Description")},
        {QStringLiteral("Packaging units"), QStringLiteral("srcPackagingUnit"), QStringLiteral("Code"), QStringLiteral("Code")},
        {QStringLiteral("Food safety risk category"), QStringLiteral("srcFoodSaftyRiskCategory"), QStringLiteral("Code"), QStringLiteral("Code")},
        {QStringLiteral("Food standards risk category"), QStringLiteral("srcFoodStandardsRiskCategory"), QStringLiteral("Code"), QStringLiteral("Code")},
        {QStringLiteral("Premises type"), QStringLiteral("srcPremisesType"), QStringLiteral("Code"), QStringLiteral("Code; Description")},
        {QStringLiteral("Product type"), QStringLiteral("srcProductType"), QStringLiteral("Code"), QStringLiteral("Code; Description")},
        {QStringLiteral("Reason"), QStringLiteral("srcReasonTaken"), QStringLiteral("Code"), QStringLiteral("Code; Description")},
        {QStringLiteral("Country"), QStringLiteral("srcCountry"), QStringLiteral("Name"), QStringLiteral("Name")},
    };
    return infos;
}

TLookupDataDm::List &TLookupDataDm::tableOf(const QString &name) const
{
    // Unknown names throw, unlike CheckCodeExists, which answers false.
    List *t = m_byName.value(name);
    if (!t)
        throw unknownList(name);
    return *t;
}

void TLookupDataDm::replaceContent(List &t, DataTable content)
{
    // Sorted before the swap, so models and the code set see the final row order.
    if (t.spec->sortField)
        content = sortedBy(content, QString::fromLatin1(t.spec->sortField));
    const auto change = [&] {
        t.content = std::move(content);
        t.codes.clear();
        // Lists without a Code field end with an empty code set, so every code check on them
        // answers false.
        const int code = t.content.indexOf(QStringLiteral("Code"));
        if (code >= 0)
            for (int row = 0; row < t.content.rowCount(); ++row)
                t.codes.insert(t.content.value(row, code).toString());
    };
    if (t.model)
        t.model->replace(&t.content, change);
    else
        change();
    // Emitted for every replacement, also for lists without a model.
    emit tableReloaded(t.name);
}

void TLookupDataDm::resetToStart(List &t)
{
    // Before any load, the category help is rebuilt from the resource and other lists become empty
    // with their described fields.
    if (t.builtIn && t.name == CategoryHelpTable)
        replaceContent(t, builtInCategoryHelp(*t.spec));
    else if (t.builtIn)
        replaceContent(t, emptyTable(*t.spec));
    else {
        // After a load, the loaded field layout is kept and only the rows are removed.
        DataTable empty = t.content;
        empty.removeRows();
        replaceContent(t, std::move(empty));
    }
}

QStringList TLookupDataDm::RefreshDatasetsFromDatabase()
{
    // Load problems are gathered, one text per failing list, rather than stopping the loop.
    QStringList problems;
    for (const List *t : std::as_const(m_tables))
        problems << RefreshSingleDataset(t->name);
    return problems;
}

QStringList TLookupDataDm::RefreshSingleDataset(const QString &ADataset)
{
    // The filtered list has no row of its own; load rebuilds it whenever mdLaboratory loads.
    if (ADataset == FilteredLaboratoryTable)
        return {};
    const QString problem = load(tableOf(ADataset), true);
    return problem.isEmpty() ? QStringList() : QStringList{problem};
}

QString TLookupDataDm::LoadFromLocalData(const QString &ADataset)
{
    // Unlike a refresh, a list with no row stays as it is.
    return load(tableOf(ADataset), false);
}

QString TLookupDataDm::load(List &t, bool startOverWithoutRow)
{
    const QString &ADataset = t.name;
    // With ORDER BY ID and FIRST 1, the row with the lowest ID for the list is the one used.
    QSqlQuery q = SqlUtil::exec(m_connection(),
                                QStringLiteral("SELECT FIRST 1 ID, DATASET_NAME, BINARY_CONTENT FROM LOOKUP_TABLE_LIST "
                                               "WHERE DATASET_NAME = ? ORDER BY ID"),
                                {ADataset});
    if (!q.next()) {
        // No row: a reload starts the table over, with the program's own content where it has
        // one; a load by itself leaves it as it is.
        if (startOverWithoutRow)
            resetToStart(t);
        return {};
    }
    const QByteArray stream = q.value(2).toByteArray();
    // Releases the query before the stream is decoded and the tables change.
    q.finish();
    DataTable content;
    try {
        content = MemDataStream::read(stream);
    } catch (const VarnexError &e) {
        // A stream that does not decode leaves the list with its old content and reports "list:
        // reason".
        return QStringLiteral("%1: %2").arg(ADataset, e.message());
    }
    QStringList missing;
    // Every described field must be present, while extra fields are accepted; an mdLaboratory
    // stream without MailboxCode gives "mdLaboratory: the list has no field MailboxCode."
    for (const FieldSpec &f : t.spec->fields)
        if (content.indexOf(QString::fromLatin1(f.name)) < 0)
            missing << QString::fromLatin1(f.name);
    if (!missing.isEmpty())
        return QStringLiteral("%1: the list has no field %2.").arg(ADataset, missing.join(QStringLiteral(", ")));
    // Cleared only once the stream has passed every check, so a failed load keeps the list's
    // built-in state.
    t.builtIn = false;
    replaceContent(t, std::move(content));
    if (ADataset == LaboratoryTable)
        SetupFilterdLabList();
    return {};
}

bool TLookupDataDm::CheckCodeExists(const QString &ACode, const QString &ADataset) const
{
    // Exact, case-sensitive match against the Code values; an unknown list answers false.
    const List *t = m_byName.value(ADataset);
    return t && t->codes.contains(ACode);
}

LookupTableModel *TLookupDataDm::GetDataSource(const QString &AName, TLookupDataSetInfo *Info) const
{
    // Matched by display label; Info is filled even when the named data source does not exist, in
    // which case the result is null.
    for (const TLookupDataSetInfo &info : DataSetInfos()) {
        if (info.DisplayLabel != AName)
            continue;
        if (Info)
            *Info = info;
        return DataSource(info.DatasourceName);
    }
    return nullptr;
}

LookupTableModel *TLookupDataDm::DataSource(const QString &name) const
{
    const List *t = m_bySourceName.value(name);
    return t ? t->model : nullptr;
}

const DataTable &TLookupDataDm::Table(const QString &ADataset) const
{
    return tableOf(ADataset).content;
}

QString TLookupDataDm::HelpForCategory(const QString &Code) const
{
    const QString none = QStringLiteral("No help for this category.");
    // Only codes of exactly 11 characters are looked up; any other gives the no-help text.
    if (Code.size() != 11)
        return none;
    const DataTable &help = Table(CategoryHelpTable);
    const int code = help.indexOf(QStringLiteral("Code"));
    const int text = help.indexOf(QStringLiteral("Description"));
    // The first row with the code wins.
    for (int row = 0; row < help.rowCount(); ++row)
        if (help.value(row, code).toString() == Code)
            return help.value(row, text).toString();
    return none;
}

namespace {
bool hasName(const DataTable &table, const QString &name)
{
    // Exact, case-sensitive match; a table without a Name field answers false.
    const int column = table.indexOf(QStringLiteral("Name"));
    for (int row = 0; column >= 0 && row < table.rowCount(); ++row)
        if (table.value(row, column).toString() == name)
            return true;
    return false;
}
} // namespace

QString TLookupDataDm::GetRegionForCountry(const QString &Country) const
{
    // Checked as UK, then EU, then Non EU; the first list holding the name decides, and none gives
    // empty text.
    if (hasName(Table(QStringLiteral("mdUKCountry")), Country))
        return QStringLiteral("UK");
    if (hasName(Table(QStringLiteral("mdEUCountry")), Country))
        return QStringLiteral("EU");
    if (hasName(Table(QStringLiteral("mdNonEUCountry")), Country))
        return QStringLiteral("Non EU");
    return {};
}

QString TLookupDataDm::GetISOCodeForCountry(const QString &aCountryName) const
{
    const DataTable &codes = Table(QStringLiteral("mdCountryISOCodes"));
    const int name = codes.indexOf(QStringLiteral("Name"));
    const int iso = codes.indexOf(QStringLiteral("ISOCode"));
    // A name not found, or a table without both fields, gives "N/A".
    for (int row = 0; name >= 0 && iso >= 0 && row < codes.rowCount(); ++row)
        if (codes.value(row, name).toString() == aCountryName)
            return codes.value(row, iso).toString();
    return QStringLiteral("N/A");
}

void TLookupDataDm::SetupFilterdLabList()
{
    List &filtered = tableOf(FilteredLaboratoryTable);
    const DataTable &all = Table(LaboratoryTable);
    // Every field of the laboratories, then those of the filtered list that they lack.
    DataTable copy(all.fields());
    for (const FieldDef &f : filtered.content.fields())
        if (copy.indexOf(f.name) < 0)
            copy.addField(f);
    // An empty set of wanted names keeps every laboratory.
    const QStringList wanted = TextLines::laboratories(m_localLaboratories());
    const int description = all.indexOf(QStringLiteral("Description"));
    for (int row = 0; row < all.rowCount(); ++row) {
        const QString text = description >= 0 ? all.value(row, description).toString() : QString();
        // Descriptions match a wanted name without regard to case; with wanted ["city lab"], "City
        // Lab" is kept and "County Lab" dropped.
        const bool keep = wanted.isEmpty()
            || std::any_of(wanted.cbegin(), wanted.cend(),
                           [&](const QString &w) { return w.compare(text, Qt::CaseInsensitive) == 0; });
        if (!keep)
            continue;
        QVariantList values = all.row(row);
        // Rows are padded with nulls for the fields that only the filtered list has.
        while (values.size() < copy.fieldCount())
            values << QVariant();
        copy.appendRow(values);
    }
    // Marks the copy as loaded content, so a later reset keeps its field layout.
    filtered.builtIn = false;
    replaceContent(filtered, std::move(copy));
}

void TLookupDataDm::SaveDatasetsToFile(const QString &folder)
{
    // Lists are refreshed from the database first; problems are shown, but the export goes on with
    // what the lists hold.
    ShowLoadProblems(RefreshDatasetsFromDatabase());
    if (!QDir(folder).exists())
        throw VarnexError(QStringLiteral("The folder \"%1\" for the lookup lists does not exist.")
                              .arg(QDir::toNativeSeparators(QDir(folder).absolutePath())));
    // One file per list, named after it with .txt: a header of field names, then each row as
    // display text, joined by CRLF with a final CRLF and encoded as UTF-8.
    for (const List *t : std::as_const(m_tables)) {
        QStringList lines;
        QStringList names;
        for (const FieldDef &f : t->content.fields())
            names << exportField(f.name);
        lines << names.join(QLatin1Char('|'));
        for (int row = 0; row < t->content.rowCount(); ++row) {
            QStringList fields;
            for (int column = 0; column < t->content.fieldCount(); ++column)
                fields << exportField(GridModel::displayText(t->content.field(column), t->content.value(row, column)));
            lines << fields.join(QLatin1Char('|'));
        }
        const QString fileName = QDir(folder).filePath(t->name + QStringLiteral(".txt"));
        QString error;
        // A failed write throws and stops; the lists written before it keep their new files.
        if (!saveFileAtomically(fileName, (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8(), &error))
            throw VarnexError(QStringLiteral("The lookup list could not be written to \"%1\": %2").arg(fileName, error));
    }
}

void TLookupDataDm::ShowLoadProblems(const QStringList &problems)
{
    // With no problems, nothing is shown.
    if (problems.isEmpty())
        return;
    Prompter::current().error(Varnex::ProgramName,
                              QStringLiteral("These lookup lists could not be read and keep what they held:\n")
                                  + problems.join(QLatin1Char('\n')));
}
