/*
 * Maps a service and a dataset name to a Def, which gives the table, the columns, the parameters,
 * the key and what the dataset may write, and runs the reads and writes a client asks of it. The
 * synchronised tables' Defs come first, then the fixed ones. A read goes through whereClause,
 * which builds the conditions and their bound values, and then through open, openPage or rowByKey.
 * The column layout of each dataset is built once per dataset name by shape and cached under
 * m_shapesLock. A write goes through apply: each row change is bound and checked, then inserted,
 * changed or merged column by column, then read back, and, where the Def asks for it, stamped with
 * UPDATE_ID last. Merges record lost values in SYNC_CONFLICT and the last writing store in
 * SYNC_ROW_STORE.
 */
#include "ServerDatasets.h"

#include "ServerStore.h"
#include "data/ColumnContract.h"
#include "store/FbStatement.h"
#include "store/FbTransaction.h"
#include "store/SqlUtil.h"
#include "store/SyncMergeRules.h"
#include "store/SynchronisedTables.h"
#include "base/VarnexError.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// A parameter compared for equality with a column.
ServerDatasets::ParamDef equalsParam(const QString &name, const QString &column)
{
    // The column is kept beside the condition so that whereClause can measure text sent for this
    // parameter against the column's length with checkText; the parameter is required, so a
    // missing value is bound as NULL and the condition matches no row.
    return {name, SqlUtil::quoteIdentifier(column) + QStringLiteral(" = ?"), false, column};
}

// A parameter compared with an id column (through `condition`): it takes a whole number only,
// which it is bound as; the database would read text such as "87x" as 0, or as 87.
ServerDatasets::ParamDef idParam(const QString &name, const QString &condition, bool optional = false)
{
    // No column is given, so the text length check is skipped; the final true marks it numeric,
    // and whereClause then passes the value through wholeNumber before binding it.
    return {name, condition, optional, {}, true};
}

// Matches names case-insensitively, so "update_id" finds "UPDATE_ID". The pointer points into
// `fields` and is valid only while that list lives unchanged; null means no such field.
const FieldDef *findField(const QList<FieldDef> &fields, const QString &name)
{
    for (const FieldDef &f : fields)
        if (f.name.compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

} // namespace

// Two Defs per synchronised table: the download one always, and the upload one only when the table
// names an upload dataset. The store's writable columns decide whether the table can be filtered
// by local authority.
QList<ServerDatasets::Def> ServerDatasets::synchronisedDefs(const ServerStore &store)
{
    const QString sync = QStringLiteral("SyncService");
    QList<Def> defs;
    // The synchronised tables: a download dataset (named parameters, or a where list for the
    // "_dyn_" ones) and an upload dataset "<table>_update".
    for (const SynchronisedTable &synced : synchronisedTables()) {
        const QString table = synced.localTable();
        const QStringList columns = store.writableColumns(table);
        Def down;
        down.service = sync;
        down.table = table;
        // openPage refuses any Def whose orderBy does not start with "UPDATE_ID", so this ordering
        // is what lets these downloads be read in pages.
        down.orderBy = QStringLiteral("\"UPDATE_ID\", \"ID\"");
        down.key = QStringLiteral("ID");
        // A table chosen by a where list gets no named parameters, and its name is prefixed, so it
        // never collides with the table's plain download name.
        if (synced.selectedByWhere()) {
            down.name = QStringLiteral("_DYN_") + table;
            down.allowWhere = true;
        } else {
            down.name = table;
            // Parameters with an empty condition are accepted by whereClause's name check but add
            // no condition, so a client may send them and they are ignored. lastupdateid is
            // optional: sent empty or left out, the whole table is read.
            down.params = {{QStringLiteral("tablename"), {}, true}, {QStringLiteral("updatetablename"), {}, true},
                           idParam(QStringLiteral("lastupdateid"), QStringLiteral("\"UPDATE_ID\" > CAST(? AS BIGINT)"), true)};
            // Only a table that stores LOCAL_AUTHORITY__CODE is filtered by it; for any other
            // table the parameter is still accepted, with no condition.
            if (columns.contains(QStringLiteral("LOCAL_AUTHORITY__CODE"))) {
                ParamDef authority = equalsParam(QStringLiteral("localauthoritycode"), QStringLiteral("LOCAL_AUTHORITY__CODE"));
                authority.optional = true;
                down.params.append(authority);
            }
            else
                down.params.append({QStringLiteral("localauthoritycode"), {}, true});
            down.params.append({QStringLiteral("localauthofficecode"), {}, true});
        }
        defs.append(down);

        // A table with no upload dataset is only ever read by clients.
        if (synced.uploadDataset.isEmpty())
            continue; // download only
        Def up;
        up.service = sync;
        // For the table SAMPLE this gives "SAMPLE_UPDATE"; find compares names case-insensitively,
        // so a client may send it in any case.
        up.name = table + QStringLiteral("_UPDATE");
        up.table = table;
        // "store" names the uploading store in the conflicts its changes meet; reads ignore it.
        up.params = {idParam(QStringLiteral("updateid"), QStringLiteral("\"ID\" = CAST(? AS BIGINT)")),
                     {QStringLiteral("store"), {}, true}};
        up.key = QStringLiteral("ID");
        // With upsert, insertRow writes UPDATE OR INSERT ... MATCHING the key, and writableColumns
        // lets the key itself be written, so an upload may name the row it creates.
        up.canInsert = up.canUpdate = up.upsert = true;
        up.stampUpdateId = true;
        // mergesColumns sends every insert and update of this dataset through mergeRow, which
        // settles each column against the server's copy instead of overwriting the row.
        up.mergesColumns = true;
        defs.append(up);
    }
    return defs;
}

// The datasets besides the synchronised tables' own, one entry each.
const QList<ServerDatasets::Def> &ServerDatasets::fixedDefs()
{
    // The static list is built on the first call only and shared after that; these locals are
    // built on every call but only the first call reads them. A Def with fixedCondition "1 = 0"
    // reads no rows, yet its shape still gives its columns for writes. optimisticColumns make
    // changeRow demand the old value of those columns, so an update misses when another writer
    // changed them first.
    const QString postbox = QStringLiteral("PostboxV9Service");
    const QString maint = QStringLiteral("VRXMaint");
    const QString files = QStringLiteral("FileUploadService");
    // Shared by the two read-backs of a single row by its numeric ID.
    const ParamDef byId = idParam(QStringLiteral("Id"), QStringLiteral("\"ID\" = CAST(? AS BIGINT)"));
    const QString id = QStringLiteral("ID");

    // Each entry names only what it sets; the rest keep their defaults (GCC 12 warns about that
    // with designated initializers too).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
    static const QList<Def> defs = {
        // The values that lost when uploads met changes made elsewhere (docs/wire.md), read only.
        {.service = QStringLiteral("SyncService"), .name = QStringLiteral("SYNC_CONFLICT"), .table = QStringLiteral("SYNC_CONFLICT"),
         .allowWhere = true, .orderBy = QStringLiteral("\"ID\""), .key = id},
        {.service = postbox, .name = QStringLiteral("FILE_TO_INSERT_FROM_LA_EX"),
         .table = QStringLiteral("FILE_TO_INSERT_FROM_LA_EX"), .fixedCondition = QStringLiteral("1 = 0"), .key = id,
         .canInsert = true, .generator = QStringLiteral("GEN_FILES_ID")},
        // Read-back of one postbox row, for the demo and the tests.
        {.service = postbox, .name = QStringLiteral("FILE_FROM_LA_FOR_ID"),
         .table = QStringLiteral("FILE_TO_INSERT_FROM_LA_EX"), .params = {byId}, .key = id},
        {.service = postbox, .name = QStringLiteral("DB_ACTIVATION_LOCAL_AUTHORITY"),
         .table = QStringLiteral("DB_ACTIVATION_LOCAL_AUTHORITY"),
         .params = {equalsParam(QStringLiteral("localAuthorityCode"), QStringLiteral("CODE"))},
         .key = QStringLiteral("CODE"), .optimisticColumns = {QStringLiteral("LAST_INSTALL_ID")}, .canUpdate = true,
         .writable = {QStringLiteral("LAST_INSTALL_ID"), QStringLiteral("LAST_INSTALL_UUID")}},
        {.service = postbox, .name = QStringLiteral("LOOKUP_TABLES_FOR_CLIENT"), .table = QStringLiteral("LOOKUP_TABLE_LIST"),
         .columns = QStringLiteral("\"ID\", \"TABLE_NAME\", \"DATASET_NAME\", \"CATEGORY_NAME\", \"LAST_CHANGE_TIMESTAMP\", "
                                   "CAST(0 AS INTEGER) AS \"UPDATE_STATE\", CAST(0 AS INTEGER) AS \"UPDATE_STATUS\""),
         .orderBy = QStringLiteral("\"CATEGORY_NAME\", \"TABLE_NAME\""), .key = id},
        // UPDATE_ID as well, so that a client writes the table as the synchronisation would.
        {.service = postbox, .name = QStringLiteral("LOOKUP_TABLE_EDIT"), .table = QStringLiteral("LOOKUP_TABLE_LIST"),
         .columns = QStringLiteral("\"ID\", \"TABLE_NAME\", \"DATASET_NAME\", \"CATEGORY_NAME\", \"LAST_CHANGE_TIMESTAMP\", "
                                   "\"BINARY_CONTENT\", \"UPDATE_ID\""),
         .params = {idParam(QStringLiteral("ItemId"), QStringLiteral("\"ID\" = CAST(? AS BIGINT)"))}, .key = id},
        {.service = maint, .name = QStringLiteral("CLIENT_OUTCOME_CATEGORY"), .table = QStringLiteral("CLIENT_OUTCOME_CATEGORY"),
         .params = {equalsParam(QStringLiteral("headingCode"), QStringLiteral("OUTCOME_HEADING__CODE"))},
         .orderBy = QStringLiteral("\"CODE\""), .key = QStringLiteral("CODE")},
        {.service = maint, .name = QStringLiteral("CLIENT_OUTCOME_RESULT_TEXT"), .table = QStringLiteral("CLIENT_OUTCOME_RESULT_TEXT"),
         .params = {equalsParam(QStringLiteral("headingCode"), QStringLiteral("OUTCOME_HEADING__CODE"))},
         .orderBy = QStringLiteral("\"CODE\""), .key = QStringLiteral("CODE")},
        {.service = maint, .name = QStringLiteral("CLIENT_OUTCOME_RESULT"), .table = QStringLiteral("CLIENT_OUTCOME_RESULT"),
         .params = {equalsParam(QStringLiteral("SampleCode"), QStringLiteral("SAMPLE__CODE")),
                    equalsParam(QStringLiteral("HeadingCode"), QStringLiteral("OUTCOME_HEADING__CODE"))},
         .orderBy = QStringLiteral("\"ID\""), .key = id, .canInsert = true, .canUpdate = true, .canDelete = true,
         .generator = QStringLiteral("GEN_OUTCOME_RESULT_ID")},
        // The server's copy of a sample; only the prosecution flag may be changed, and the change is
        // stamped so that it travels down to the clients.
        {.service = maint, .name = QStringLiteral("FINAL_SAMPLE_FOR_CODE"), .table = QStringLiteral("SAMPLE"),
         .params = {equalsParam(QStringLiteral("sample_code"), QStringLiteral("CODE"))}, .key = id, .canUpdate = true,
         .writable = {QStringLiteral("FLAG_PROSECUTION")}, .stampUpdateId = true},
        {.service = files, .name = QStringLiteral("ATTACHMENT"), .table = QStringLiteral("ATTACHMENT"),
         .columns = QStringLiteral("\"ID\", \"FILE_DESCRIPTION\", \"FILE_CONTENT\", \"FILE_TYPE\", \"LOCAL_AUTHORITY__CODE\", \"SAMPLE__CODE\", \"FILE_NAME\""),
         .answerColumns = QStringLiteral("\"ID\", \"FILE_DESCRIPTION\", \"FILE_TYPE\", \"LOCAL_AUTHORITY__CODE\", \"SAMPLE__CODE\", \"FILE_NAME\""),
         .fixedCondition = QStringLiteral("1 = 0"), .key = id, .canInsert = true, .canUpdate = true,
         .generator = QStringLiteral("GEN_ATTACHMENT_ID"),
         .writable = {QStringLiteral("FILE_DESCRIPTION"), QStringLiteral("FILE_CONTENT"), QStringLiteral("FILE_TYPE"),
                      QStringLiteral("LOCAL_AUTHORITY__CODE"), QStringLiteral("SAMPLE__CODE"), QStringLiteral("FILE_NAME")}},
        {.service = files, .name = QStringLiteral("ATTACHMENT_FOR_ID"), .table = QStringLiteral("ATTACHMENT"),
         .columns = QStringLiteral("\"ID\", \"FILE_DESCRIPTION\", \"FILE_CONTENT\", \"FILE_TYPE\", \"LOCAL_AUTHORITY__CODE\", \"FILE_NAME\", \"SAMPLE__CODE\", \"IMPORT_LOG\""),
         .params = {byId}, .key = id},
        {.service = files, .name = QStringLiteral("ATTACHMENT_FOR_SAMPLE_CODE"), .table = QStringLiteral("ATTACHMENT"),
         .columns = QStringLiteral("\"ID\", \"FILE_NAME\", \"FILE_TYPE\", \"FILE_DESCRIPTION\", \"UPLOAD_TIMESTAMP\""),
         .params = {equalsParam(QStringLiteral("sampleCode"), QStringLiteral("SAMPLE__CODE"))},
         .orderBy = QStringLiteral("\"ID\""), .key = id},
    };
#pragma GCC diagnostic pop
    // A reference to the function's static list, which lives until the program ends.
    return defs;
}

// The synchronised Defs go first and the fixed ones after; find returns the first match, so a
// synchronised name would hide a fixed one of the same name and service. find hands out pointers
// into m_defs, which this code only fills here, in the constructor.
ServerDatasets::ServerDatasets(ServerStore &store) : m_store(store), m_defs(synchronisedDefs(store))
{
    m_defs += fixedDefs();
}

// The service must match exactly and the name only case-insensitively. The scan is linear over
// every Def, and null means the client asked for a dataset that does not exist.
const ServerDatasets::Def *ServerDatasets::find(const QString &service, const QString &name) const
{
    for (const Def &d : m_defs)
        if (d.service == service && d.name.compare(name, Qt::CaseInsensitive) == 0)
            return &d;
    return nullptr;
}

// def.columns is pasted in as it stands, either "*" or a list that is already quoted, while the
// table name is quoted here.
QString ServerDatasets::selectSql(const Def &def) const
{
    return QStringLiteral("SELECT %1 FROM %2").arg(def.columns, SqlUtil::quoteIdentifier(def.table));
}

// Built once per dataset name, not per service. A query with WHERE 1 = 0 returns no rows but gives
// the column metadata. Field names are upper-cased so that they match the upper-cased names the
// rest of this code compares. The lock is not held while querying, so two threads may each build a
// Shape. The returned reference points at the Shape that the cache's shared pointer keeps alive.
const ServerDatasets::Shape &ServerDatasets::shape(const QSqlDatabase &db, const Def &def)
{
    {
        std::lock_guard<std::mutex> guard(m_shapesLock);
        if (const auto it = m_shapes.constFind(def.name); it != m_shapes.cend())
            return **it;
    }
    QSqlQuery q = SqlUtil::exec(db, selectSql(def) + QStringLiteral(" WHERE 1 = 0"));
    const QSqlRecord rec = q.record();
    auto made = std::make_shared<Shape>();
    for (int i = 0; i < rec.count(); ++i) {
        // The Interbase driver type tells fieldFromSql how to read the Firebird column types into
        // FieldDefs.
        FieldDef f = DataTable::fieldFromSql(rec.field(i), QSqlDriver::Interbase);
        f.name = f.name.toUpper();
        made->fields.append(f);
    }
    // An empty table with these fields serves as the template that the transactional read fills.
    made->empty = DataTable(made->fields);
    // The fields are encoded once here, so that encodeTable can reuse them for every answer with
    // the same fields.
    made->encodedFields = Wire::encodeFields(made->fields).toArray();
    if (def.columns == QLatin1String("*")) {
        QStringList columns;
        for (const FieldDef &f : std::as_const(made->fields))
            columns << (f.type == FieldType::Decimal ? SqlUtil::decimalAsText(f.name) : SqlUtil::quoteIdentifier(f.name));
        made->select = QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QLatin1Char(',')), SqlUtil::quoteIdentifier(def.table));
    }
    std::lock_guard<std::mutex> guard(m_shapesLock);
    // Made by two threads at once, the first one made stays: another may hold it already.
    auto it = m_shapes.constFind(def.name);
    if (it == m_shapes.cend())
        it = m_shapes.insert(def.name, std::move(made));
    return **it;
}

// Returns a copy of the cached fields and builds the shape first if it is missing.
QList<FieldDef> ServerDatasets::fields(const QSqlDatabase &db, const Def &def)
{
    return shape(db, def).fields;
}

// Never builds a shape, so the result is null until shape has run for this dataset name.
std::shared_ptr<const ServerDatasets::Shape> ServerDatasets::madeShape(const Def &def)
{
    std::lock_guard<std::mutex> guard(m_shapesLock);
    return m_shapes.value(def.name);
}

// True only when the shape exists and the table's fields equal it exactly, names, types and order
// alike.
bool ServerDatasets::hasOwnFields(const Def &def, const DataTable &table)
{
    const std::shared_ptr<const Shape> known = madeShape(def);
    return known && table.fields() == known->fields;
}

// The precomputed field encoding is reused only when the fields match; any other table, such as a
// narrower answer, is encoded from scratch. `held` is passed through untouched.
QCborValue ServerDatasets::encodeTable(const Def &def, const DataTable &table, Wire::LongBytes &held)
{
    const std::shared_ptr<const Shape> known = madeShape(def);
    if (known && table.fields() == known->fields)
        return Wire::encodeTable(table, held, &known->encodedFields);
    return Wire::encodeTable(table, held);
}

// Decimals get the parameter form from decimalParameter for their scale, so a bound text value
// such as "-12.34" is converted by the database at that scale; everything else is a plain "?".
QString ServerDatasets::marker(const FieldDef &field)
{
    return field.type == FieldType::Decimal ? SqlUtil::decimalParameter(field.scale) : QStringLiteral("?");
}

// For an explicit column list the caller's fieldList stays empty, which tells both read overloads
// to take the field types from the query itself. Only a "*" dataset fills it, with the shape's
// fields.
QString ServerDatasets::readSql(const QSqlDatabase &db, const Def &def, const QString &tail, QList<FieldDef> *fieldList)
{
    if (def.columns != QLatin1String("*"))
        return selectSql(def) + tail;
    // Every column by name, decimals as text (see marker), read into the dataset's own fields.
    const Shape &all = shape(db, def);
    *fieldList = all.fields;
    return all.select + tail;
}

// Runs outside any FbTransaction. A read into the shape's fields keeps their types, while an empty
// fieldList lets fillFromQuery infer them; either failure is thrown with the dataset's name.
DataTable ServerDatasets::read(const QSqlDatabase &db, const Def &def, const QString &tail, const QVariantList &values)
{
    QList<FieldDef> fieldList;
    const QString sql = readSql(db, def, tail, &fieldList);
    QSqlQuery q = SqlUtil::exec(db, sql, values);
    DataTable table;
    QString error;
    const bool read = fieldList.isEmpty() ? table.fillFromQuery(q, &error) : table.fillFromQuery(q, fieldList, &error);
    if (!read)
        throw VarnexError(QStringLiteral("Dataset %1: %2").arg(def.name, error));
    return table;
}

// Runs inside `tr`, through the statement that keptStatement gives for this connection and SQL
// text. expectedRows is only the room to reserve, not a limit.
DataTable ServerDatasets::read(const QSqlDatabase &db, FbTransaction &tr, const Def &def, const QString &tail,
                               const QVariantList &values, int expectedRows)
{
    QList<FieldDef> fieldList;
    const QString sql = readSql(db, def, tail, &fieldList);
    FbStatement &statement = keptStatement(db.connectionName(), tr, sql);
    if (fieldList.isEmpty())
        return DataTable::readStatement(tr, statement, values, {}, expectedRows);
    // By now the shape is already cached, because readSql built it, so this second call only looks
    // it up.
    return DataTable::readStatementInto(shape(db, def).empty, tr, statement, values, expectedRows);
}

// The key list holds at most the one key column. The dataset counts as writable if it allows any
// one of insert, update or delete, and every call goes through shape for the fields.
Wire::DatasetSchema ServerDatasets::schema(const QSqlDatabase &db, const Def &def)
{
    Wire::DatasetSchema s;
    s.name = def.name;
    s.fields = fields(db, def);
    if (!def.key.isEmpty())
        s.keyFields << def.key;
    for (const ParamDef &p : def.params)
        s.paramNames << p.name;
    s.writable = def.canInsert || def.canUpdate || def.canDelete;
    return s;
}

// An invalid value, meaning NULL, passes. Anything else must arrive as text in plain notation:
// "-12.34" and "7" pass, while "1e3", "+5", ".5" and "5." fail the pattern before decimalFits
// checks the scale and precision.
void ServerDatasets::checkDecimal(const Def &def, const FieldDef &field, const QVariant &value, const QString &what) const
{
    if (!value.isValid())
        return;
    // The form the dataset packet takes too: text in plain decimal notation.
    static const QRegularExpression form(QStringLiteral("^-?[0-9]+(?:\\.[0-9]+)?$"));
    if (value.typeId() != QMetaType::QString)
        throw VarnexError(QStringLiteral("Dataset %1: %2 takes a decimal number written as text, such as \"-12.34\"")
                              .arg(def.name, what));
    const QString text = value.toString();
    if (!form.match(text).hasMatch())
        throw VarnexError(QStringLiteral("Dataset %1: %2: \"%3\" is not a decimal number").arg(def.name, what, text.left(40)));
    // The database would round a digit beyond the scale, and overflow (or keep, for a column it
    // stores wider than declared) more digits before the point than the precision leaves.
    QString limit;
    if (!DataTable::decimalFits(field, text, &limit))
        throw VarnexError(QStringLiteral("Dataset %1: %2: \"%3\" %4").arg(def.name, what, text.left(40), limit));
}

// Goes through the same normalise as an Int64 field. A refusal names the owner and the parameter
// and quotes at most 40 characters of what was sent.
QVariant ServerDatasets::wholeNumber(const QString &owner, const QString &param, const QVariant &value)
{
    QVariant out;
    if (!DataTable::normalise(FieldDef{param, FieldType::Int64}, value, &out, nullptr))
        throw VarnexError(QStringLiteral("%1: the parameter %2 takes a whole number; \"%3\" is not one")
                              .arg(owner, param, value.toString().left(40)));
    // A NULL input comes back as a typed null QString variant, which the driver binds as NULL.
    return out.isValid() ? out : QVariant(QMetaType::fromType<QString>()); // bound as NULL
}

// The store's catalogue gives the limit in characters. Only when it has none for the column does
// the declared size apply, measured in UTF-8 bytes. whereClause passes 0 bytes, so there a column
// without a catalogue length is not checked at all. For example, with a 10-character limit, a
// 12-character text is refused.
void ServerDatasets::checkText(const Def &def, const QString &column, int declaredBytes, const QString &text,
                               const QString &what) const
{
    const int characters = m_store.characterLength(def.table, column);
    if (characters > 0 && ColumnContract::characterCount(text) > characters)
        throw VarnexError(QStringLiteral("Dataset %1: %2 holds at most %3 characters; the text sent has %4")
                              .arg(def.name, what)
                              .arg(characters)
                              .arg(ColumnContract::characterCount(text)));
    // A column the catalogue does not describe (a computed one) has only its declared size, in bytes.
    if (characters <= 0 && declaredBytes > 0 && text.toUtf8().size() > declaredBytes)
        throw VarnexError(QStringLiteral("Dataset %1: %2 holds at most %3 bytes; the text sent has %4 in UTF-8")
                              .arg(def.name, what)
                              .arg(declaredBytes)
                              .arg(text.toUtf8().size()));
}

// The order of the checks matters: an unknown field throws first, and a decimal's form is checked
// before normalise can turn it into something else. NULL returns before the range checks. A null
// QString becomes empty text, and text is then measured against its column.
QVariant ServerDatasets::bindValue(const Def &def, const QList<FieldDef> &fields, const QString &column, const QVariant &value) const
{
    const FieldDef *field = findField(fields, column);
    if (!field)
        throw VarnexError(QStringLiteral("Dataset %1 has no field \"%2\"").arg(def.name, column));
    const QString what = QStringLiteral("field %1").arg(field->name);
    if (field->type == FieldType::Decimal)
        checkDecimal(def, *field, value, what);
    QVariant out;
    QString error;
    if (!DataTable::normalise(*field, value, &out, &error))
        throw VarnexError(QStringLiteral("Dataset %1: %2").arg(def.name, error));
    if (!out.isValid())
        return QVariant(QMetaType::fromType<QString>()); // bound as NULL
    // The same bounds as the program's own doors: an integer in its range, a date the store holds.
    // (Text is measured against the catalogue below, a decimal above in the form the wire takes.)
    if (field->type != FieldType::String && field->type != FieldType::Decimal) {
        if (const QString why = ColumnContract::refusal(*field, out); !why.isEmpty())
            throw VarnexError(QStringLiteral("Dataset %1: field %2").arg(def.name, ColumnContract::describeRefusal(*field, out, why)));
    }
    // The driver binds a null QString as NULL; empty text must stay empty text.
    if (out.typeId() == QMetaType::QString && out.toString().isNull())
        return QVariant(QStringLiteral(""));
    if (field->type == FieldType::String)
        checkText(def, field->name, field->size, out.toString(), what);
    return out;
}

// Builds the conditions in a fixed order: fixedCondition, then the Def's parameters in the Def's
// order, then the where items. `values` gets one entry per "?" in that same order, and
// fixedCondition has none. Any parameter name the Def lacks is refused before anything is bound.
// With no conditions the result is empty, not " WHERE ".
QString ServerDatasets::whereClause(const QSqlDatabase &db, const Def &def, const QList<Wire::DatasetParam> &params,
                                    const QList<Wire::WhereItem> &where, QVariantList &values)
{
    // The shape's fields, with upper-cased names, are what every where item is matched against.
    const QList<FieldDef> fields = schema(db, def).fields;
    QStringList conditions;
    if (!def.fixedCondition.isEmpty())
        conditions << def.fixedCondition;
    for (const Wire::DatasetParam &p : params) {
        bool known = false;
        for (const ParamDef &pd : def.params)
            known = known || pd.name.compare(p.name, Qt::CaseInsensitive) == 0;
        if (!known)
            throw VarnexError(QStringLiteral("Dataset %1 has no parameter \"%2\"").arg(def.name, p.name));
    }
    for (const ParamDef &pd : def.params) {
        QVariant value;
        bool given = false;
        // A parameter sent twice takes its last value, because the loop keeps assigning.
        for (const Wire::DatasetParam &p : params)
            if (p.name.compare(pd.name, Qt::CaseInsensitive) == 0) {
                value = p.value;
                given = true;
            }
        if (pd.condition.isEmpty())
            continue;
        // An optional parameter sent as "" counts as not sent. For example, lastupdateid "" reads
        // the whole table instead of comparing UPDATE_ID with NULL.
        if (pd.optional && (!given || !value.isValid() || value.toString().isEmpty()))
            continue;
        if (!pd.column.isEmpty() && value.typeId() == QMetaType::QString)
            checkText(def, pd.column, 0, value.toString(), QStringLiteral("the parameter %1").arg(pd.name));
        if (pd.numeric)
            value = wholeNumber(QStringLiteral("Dataset ") + def.name, pd.name, value);
        conditions << pd.condition;
        // A required parameter that was not sent is still added, bound as NULL, and "= NULL"
        // matches no row in SQL.
        values << (value.isValid() ? value : QVariant(QMetaType::fromType<QString>()));
    }
    if (!where.isEmpty() && !def.allowWhere)
        throw VarnexError(QStringLiteral("Dataset %1 takes no where list").arg(def.name));
    for (const Wire::WhereItem &w : where) {
        // Bound first, so an unknown field or a bad value is refused even when the item compares
        // with NULL.
        const QVariant v = bindValue(def, fields, w.field, w.value);
        const QString column = SqlUtil::quoteIdentifier(w.field.toUpper());
        // "equal" to NULL is the IS NULL condition ("different" from NULL reads IS NOT NULL).
        if (w.op == Wire::WhereItem::Equal && !w.value.isValid()) {
            conditions << column + QStringLiteral(" IS NULL");
            continue;
        }
        // Cannot be null here, because bindValue has already thrown for a field the dataset lacks.
        const QString mark = marker(*findField(fields, w.field));
        switch (w.op) {
        case Wire::WhereItem::Equal: conditions << column + QStringLiteral(" = ") + mark; break;
        case Wire::WhereItem::Different: conditions << column + QStringLiteral(" IS DISTINCT FROM ") + mark; break;
        case Wire::WhereItem::Greater: conditions << column + QStringLiteral(" > ") + mark; break;
        }
        values << v;
    }
    return conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
}

// Reads every matching row in one go, outside any FbTransaction, and appends orderBy after the
// conditions when the Def sets one.
DataTable ServerDatasets::open(const QSqlDatabase &db, const Def &def, const QList<Wire::DatasetParam> &params,
                               const QList<Wire::WhereItem> &where)
{
    QVariantList values;
    QString sql = whereClause(db, def, params, where, values);
    if (!def.orderBy.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + def.orderBy;
    return read(db, def, sql, values);
}

// Only the synchronised downloads qualify. The page size is bound as the last value, after every
// condition's value. For example, maxRows 5000 gives ROWS 5000 and reserves room for 1000 rows,
// while maxRows 200 reserves 200.
DataTable ServerDatasets::openPage(const QSqlDatabase &db, FbTransaction &tr, const Def &def,
                                   const QList<Wire::DatasetParam> &params, const QList<Wire::WhereItem> &where,
                                   int maxRows)
{
    if (!def.orderBy.startsWith(QLatin1String("\"UPDATE_ID\"")))
        throw VarnexError(QStringLiteral("Dataset %1 is not read in pages").arg(def.name));
    QVariantList values;
    QString sql = whereClause(db, def, params, where, values);
    // Ordered by the indexed UPDATE_ID alone, the engine walks the index and stops reading when
    // the page is full, instead of sorting every remaining row for every page; the mark, compared
    // with the bare column ("UPDATE_ID" > ?, never through a function such as COALESCE), is where
    // that walk starts, so a page costs the same however many rows lie below it. Every row's
    // UPDATE_ID is its own (each row is stamped from the sequence on its own), so a page never
    // ends between two rows that share one.
    sql += QStringLiteral(" ORDER BY \"UPDATE_ID\" ROWS CAST(? AS INTEGER)");
    values << maxRows;
    // Room for a page of the usual size at once; a larger one asked for grows as it is read.
    constexpr int UsualPage = 1000;
    return read(db, tr, def, sql, values, std::min(maxRows, UsualPage));
}

// Compares the key with "=", so a NULL key finds no row and the table comes back empty.
DataTable ServerDatasets::rowByKey(const QSqlDatabase &db, FbTransaction &tr, const Def &def, const QVariant &key)
{
    return read(db, tr, def, QStringLiteral(" WHERE %1 = ?").arg(SqlUtil::quoteIdentifier(def.key)), {key});
}

// A column missing from the fields falls back to a plain "?".
QString ServerDatasets::markerOf(const QList<FieldDef> &fields, const QString &column)
{
    const FieldDef *field = findField(fields, column);
    return field ? marker(*field) : QStringLiteral("?");
}

// An explicit writable list on the Def is taken as it stands. Otherwise the list is every dataset
// field that the store also reports writable, leaving out the key unless the Def upserts.
// UPDATE_ID is taken out whenever the server stamps it. FINAL_SAMPLE_FOR_CODE, for example, writes
// only FLAG_PROSECUTION.
QStringList ServerDatasets::writableColumns(const Def &def, const QList<FieldDef> &fields, const QStringList &stored)
{
    QStringList writable = def.writable;
    if (writable.isEmpty())
        for (const FieldDef &f : fields)
            if (stored.contains(f.name) && (def.upsert || f.name != def.key))
                writable << f.name;
    // Columns the server keeps for itself.
    if (def.stampUpdateId)
        writable.removeAll(QStringLiteral("UPDATE_ID"));
    return writable;
}

// Names are upper-cased before they are checked and bound. UPDATE_ID is dropped without error when
// the server stamps it, and any other column outside `writable` refuses the whole change. `names`
// and `values` grow in pairs, so index i of one belongs to index i of the other.
void ServerDatasets::boundValues(const Def &def, const QList<FieldDef> &fields, const QStringList &writable,
                                 const Wire::RowChange &change, QStringList *names, QVariantList *values) const
{
    for (auto it = change.values.cbegin(); it != change.values.cend(); ++it) {
        const QString column = it.key().toUpper();
        if (column == QLatin1String("UPDATE_ID") && def.stampUpdateId)
            continue; // stamped afterwards
        if (!writable.contains(column))
            throw VarnexError(QStringLiteral("Dataset %1: the field \"%2\" cannot be written").arg(def.name, it.key()));
        *names << column;
        *values << bindValue(def, fields, column, it.value());
    }
}

// Takes names and values by value because it may fill in or append the key. A key that is missing
// or NULL comes from the Def's generator, and a Def without one refuses the row. ATTACHMENT, for
// instance, cannot be sent its ID because ID is not in its writable list, so GEN_ATTACHMENT_ID
// always supplies it.
QVariant ServerDatasets::insertRow(const QSqlDatabase &db, FbTransaction &tr, const Def &def, const QList<FieldDef> &fields,
                                   QStringList names, QVariantList values)
{
    QVariant key;
    const int k = names.indexOf(def.key);
    if (k >= 0)
        key = values.at(k);
    if (!key.isValid() || key.isNull()) {
        if (def.generator.isEmpty())
            throw VarnexError(QStringLiteral("Dataset %1: a new row needs its %2").arg(def.name, def.key));
        // The generator's value replaces a NULL key in place, or is appended with its name, so
        // that the marks built below line up with `values`.
        key = nextValue(db, tr, def.generator);
        if (k >= 0)
            values[k] = key;
        else {
            names << def.key;
            values << key;
        }
    }
    QStringList quoted, marks;
    for (const QString &n : names) {
        quoted << SqlUtil::quoteIdentifier(n);
        marks << markerOf(fields, n);
    }
    const QString verb = def.upsert ? QStringLiteral("UPDATE OR INSERT INTO") : QStringLiteral("INSERT INTO");
    QString sql = QStringLiteral("%1 %2 (%3) VALUES (%4)").arg(verb, SqlUtil::quoteIdentifier(def.table), quoted.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    if (def.upsert)
        sql += QStringLiteral(" MATCHING (%1)").arg(SqlUtil::quoteIdentifier(def.key));
    run(db, tr, sql, values);
    return key;
}

// The change's key map names the old values of the row. Every column in it becomes an IS NOT
// DISTINCT FROM condition, so an old NULL matches a NULL. If any of those values has changed
// since, no row is hit and the change is refused. The Def's key column must be among them, and
// each optimistic column must be sent too.
QVariant ServerDatasets::changeRow(const QSqlDatabase &db, FbTransaction &tr, const Def &def, const QList<FieldDef> &fields,
                                   const QStringList &stored, const Wire::RowChange &change,
                                   const QStringList &names, const QVariantList &values) const
{
    const bool update = change.kind == Wire::RowChange::Update;
    if (update ? !def.canUpdate : !def.canDelete)
        throw VarnexError(QStringLiteral("Dataset %1 does not take this change").arg(def.name));
    QStringList conditions;
    QVariantList keyValues;
    QVariant key;
    bool hasKey = false;
    for (auto it = change.key.cbegin(); it != change.key.cend(); ++it) {
        const QString column = it.key().toUpper();
        if (!stored.contains(column))
            throw VarnexError(QStringLiteral("Dataset %1 has no field \"%2\"").arg(def.name, it.key()));
        conditions << SqlUtil::quoteIdentifier(column) + QStringLiteral(" IS NOT DISTINCT FROM ") + markerOf(fields, column);
        keyValues << bindValue(def, fields, column, it.value());
        if (column == def.key) {
            hasKey = true;
            key = keyValues.last();
        }
    }
    if (!hasKey)
        throw VarnexError(QStringLiteral("Dataset %1: the change does not name its row by %2").arg(def.name, def.key));
    for (const QString &c : def.optimisticColumns)
        if (update && !change.key.contains(c) && !change.key.contains(c.toLower()))
            throw VarnexError(QStringLiteral("Dataset %1: an update must carry the old value of %2").arg(def.name, c));
    qint64 changed = 0;
    if (update) {
        if (names.isEmpty())
            throw VarnexError(QStringLiteral("Dataset %1: the update changes nothing").arg(def.name));
        QStringList sets;
        for (const QString &n : names)
            sets << SqlUtil::quoteIdentifier(n) + QStringLiteral(" = ") + markerOf(fields, n);
        // The SET values come first and the key values after, which is the order of the "?" marks
        // in the statement.
        changed = run(db, tr, QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(SqlUtil::quoteIdentifier(def.table), sets.join(QLatin1Char(',')), conditions.join(QStringLiteral(" AND "))), values + keyValues);
    } else {
        changed = run(db, tr, QStringLiteral("DELETE FROM %1 WHERE %2").arg(SqlUtil::quoteIdentifier(def.table), conditions.join(QStringLiteral(" AND "))), keyValues);
    }
    // Anything but exactly one row means the row has moved on or the key map was too loose, and
    // the throw leaves nothing written by this change.
    if (changed != 1)
        throw VarnexError(QStringLiteral("Dataset %1: the row was changed or removed by someone else; nothing was saved").arg(def.name));
    return key;
}

// Gives one answer row per entry of rowKeys, in the order of the changes. A deleted row, with an
// invalid key, stays empty, and so does a key that finds no row. answerColumns narrows the read:
// ATTACHMENT's answer leaves FILE_CONTENT empty. Only the columns the read returns are copied.
DataTable ServerDatasets::answerRows(const QSqlDatabase &db, FbTransaction &tr, const Def &def, const QList<FieldDef> &fields,
                                     const QVariantList &rowKeys)
{
    DataTable result(fields);
    Def answerDef = def;
    if (!def.answerColumns.isEmpty())
        answerDef.columns = def.answerColumns;
    for (const QVariant &k : rowKeys) {
        const int row = result.appendRow();
        if (!k.isValid())
            continue;
        const DataTable current = rowByKey(db, tr, answerDef, k);
        if (current.rowCount() == 0)
            continue;
        for (int c = 0; c < result.fieldCount(); ++c) {
            const int from = current.indexOf(result.field(c).name);
            if (from >= 0)
                result.setValue(row, c, current.value(0, from));
        }
    }
    return result;
}

// Each key gets its own GEN_SYNC_ID value. A key whose UPDATE hits no row records no stamp. If the
// same key is stamped twice, the later stamp replaces the earlier one in the hash, so every answer
// row of that key shows the last. Without an UPDATE_ID column in the answer, the rows are stamped
// but the answer is left as it was.
void ServerDatasets::stampRows(const QSqlDatabase &db, FbTransaction &tr, const Def &def, const QVariantList &stampKeys,
                               const QVariantList &rowKeys, StampTurn &stampTurn, DataTable &result)
{
    // UPDATE_ID is stamped last, in the transaction that commits the rows, from the one sequence.
    // Stamping and committing take turns per table: a later commit always carries higher stamps,
    // so a download that has seen one stamp has seen every lower one of its table.
    stampTurn.take(def.table);
    QHash<QString, QVariant> stamps; // by key: the row's last stamp, for every answer row of it
    // Written as the synchronisation writes (IS_SYNCING 'T'): the stamp changes no value of the
    // row, so a trigger that works out a value of its own (SAMPLE's "Sample taken") leaves the row
    // as the write before left it, and as the answer tells the client.
    const QString sql = QStringLiteral("UPDATE %1 SET \"UPDATE_ID\" = ?, \"IS_SYNCING\" = 'T' WHERE %2 = ?")
                            .arg(SqlUtil::quoteIdentifier(def.table), SqlUtil::quoteIdentifier(def.key));
    for (const QVariant &k : stampKeys) {
        const QVariant stamp = nextValue(db, tr, QStringLiteral("GEN_SYNC_ID"));
        if (run(db, tr, sql, {stamp, k}) > 0)
            stamps.insert(k.toString(), stamp);
    }
    const int updateId = result.indexOf(QStringLiteral("UPDATE_ID"));
    for (int row = 0; updateId >= 0 && row < result.rowCount(); ++row)
        if (const auto it = stamps.constFind(rowKeys.at(row).toString()); rowKeys.at(row).isValid() && it != stamps.cend())
            result.setValue(row, updateId, *it);
}

// Values are bound in order, to the statement that keptStatement gives for this connection and
// text. The affected row count is what changeRow checks against 1.
qint64 ServerDatasets::run(const QSqlDatabase &db, FbTransaction &tr, const QString &sql, const QVariantList &values)
{
    FbStatement &statement = keptStatement(db.connectionName(), tr, sql);
    statement.bindAll(values);
    statement.execute(tr);
    return statement.rowsAffected();
}

// A generator cannot be a bound parameter, so its name is checked as an identifier before it is
// pasted into the text. GEN_ID(name, 1) advances the sequence and returns the new value, read from
// the one-row RDB$DATABASE. The statement is closed so that it can run again.
QVariant ServerDatasets::nextValue(const QSqlDatabase &db, FbTransaction &tr, const QString &generator)
{
    SqlUtil::requireIdentifier(generator, "generator");
    FbStatement &next = keptStatement(db.connectionName(), tr, QStringLiteral("SELECT GEN_ID(%1, 1) FROM RDB$DATABASE").arg(generator));
    next.execute(tr);
    if (!next.next())
        throw VarnexError(QStringLiteral("The sequence %1 gave no value").arg(generator));
    const QVariant value = next.value(0);
    next.close();
    return value;
}

namespace {

// A value as a conflict record keeps it: text, binary content as base64.
QVariant recordedText(const QVariant &value)
{
    // NULL stays a typed null text. Bytes become base64, a date-time becomes ISO text with
    // milliseconds, and anything else becomes its toString.
    if (!value.isValid() || value.isNull())
        return QVariant(QMetaType::fromType<QString>());
    if (value.typeId() == QMetaType::QByteArray)
        return QString::fromLatin1(value.toByteArray().toBase64());
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(Qt::ISODateWithMs);
    return value.toString();
}

} // namespace

// A record with the same table, row, column, base, store and loser already present is not written
// again, so sending the same upload twice adds nothing. IS NOT DISTINCT FROM lets a missing base,
// bound as a typed null, match a missing base. An empty `met` or `tellStore` is stored as NULL.
void ServerDatasets::recordConflict(const QSqlDatabase &db, FbTransaction &tr, const QString &table, const QVariant &key,
                                    const QVariant &code, const QVariant &baseUpdateId, const QString &store,
                                    const Conflict &conflict)
{
    const QVariant none(QMetaType::fromType<QString>());
    const QVariant base = baseUpdateId.isValid() ? baseUpdateId : QVariant(QMetaType::fromType<qint64>());
    FbStatement &known = keptStatement(db.connectionName(), tr,
                                       QStringLiteral("SELECT 1 FROM SYNC_CONFLICT WHERE TABLE_NAME = ? AND ROW_ID = ? "
                                                      "AND COLUMN_NAME = ? AND BASE_UPDATE_ID IS NOT DISTINCT FROM ? "
                                                      "AND STORE = ? AND LOST_BY = ?"));
    known.bindAll({table, key, conflict.column, base, store, conflict.lostBy});
    known.execute(tr);
    const bool recorded = known.next();
    known.close();
    if (recorded)
        return;
    run(db, tr,
        QStringLiteral("INSERT INTO SYNC_CONFLICT (TABLE_NAME, ROW_ID, ROW_CODE, COLUMN_NAME, BASE_UPDATE_ID, STORE, LOST_BY, "
                       "LOST_VALUE, KEPT_VALUE, MET, TELL_STORE) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {table, key, code.isValid() ? code.toString() : none, conflict.column, base, store, conflict.lostBy,
         recordedText(conflict.lost), recordedText(conflict.kept), conflict.met.isEmpty() ? none : conflict.met,
         conflict.tellStore.isEmpty() ? none : conflict.tellStore});
}

// Returns empty text when no store has been recorded for the row.
QString ServerDatasets::lastWriter(const QSqlDatabase &db, FbTransaction &tr, const QString &table, const QVariant &key)
{
    FbStatement &read = keptStatement(db.connectionName(), tr,
                                      QStringLiteral("SELECT STORE FROM SYNC_ROW_STORE WHERE TABLE_NAME = ? AND ROW_ID = ?"));
    read.bindAll({table, key});
    read.execute(tr);
    const QString store = read.next() ? read.value(0).toString() : QString();
    read.close();
    return store;
}

// The key must be among the bound names and must not be NULL. A row the server lacks is simply
// inserted. For a row it holds, each differing column is settled separately. For example, with
// base UPDATE_ID 40, a row still at 40, base "a", held "a" and sent "c", "c" is written with no
// record. With the row at 45 and held "b", "b" stays unless "c" is a deletion value, and the
// conflict is recorded.
QVariant ServerDatasets::mergeRow(const QSqlDatabase &db, FbTransaction &tr, const Def &def, const QList<FieldDef> &fields,
                                  const Wire::RowChange &change, const QStringList &names, const QVariantList &values,
                                  const QString &store)
{
    const int k = names.indexOf(def.key);
    if (k < 0 || values.at(k).isNull())
        throw VarnexError(QStringLiteral("Dataset %1: a new row needs its %2").arg(def.name, def.key));
    const QVariant key = values.at(k);
    // Records which store wrote the row last. An upload without a store leaves the record as it
    // was.
    const auto wroteIt = [&] {
        if (!store.isEmpty())
            run(db, tr, QStringLiteral("UPDATE OR INSERT INTO SYNC_ROW_STORE (TABLE_NAME, ROW_ID, STORE) VALUES (?, ?, ?) "
                                       "MATCHING (TABLE_NAME, ROW_ID)"),
                {def.table, key, store});
    };
    const DataTable current = rowByKey(db, tr, def, key);
    if (current.rowCount() == 0) {
        insertRow(db, tr, def, fields, names, values);
        wroteIt();
        return key;
    }
    // The base the change carries in its key: the row's UPDATE_ID and the old value of each
    // column changed (and of the columns that delete the row). A change without one (new here,
    // or from an earlier release) is compared with the row as the server holds it. Values are
    // compared as sent: a value bound for the store reads a NULL text as empty text.
    QVariantMap base, raw;
    for (auto it = change.key.cbegin(); it != change.key.cend(); ++it)
        base.insert(it.key().toUpper(), it.value());
    for (auto it = change.values.cbegin(); it != change.values.cend(); ++it)
        raw.insert(it.key().toUpper(), it.value());
    const bool based = base.contains(QStringLiteral("UPDATE_ID"));
    const QVariant baseUpdateId = based ? wholeNumber(QStringLiteral("Dataset ") + def.name, QStringLiteral("UPDATE_ID"),
                                                      base.value(QStringLiteral("UPDATE_ID")))
                                        : QVariant();
    // A row whose UPDATE_ID is still the base one has not changed on the server since the client
    // read it, so no column of it can conflict.
    const bool unchangedSinceBase = based && current.value(0, QStringLiteral("UPDATE_ID")).toLongLong() == baseUpdateId.toLongLong();
    const int codeColumn = current.indexOf(QStringLiteral("CODE"));
    const QVariant code = codeColumn >= 0 ? current.value(0, codeColumn) : QVariant();
    const auto record = [&](const Conflict &conflict) { recordConflict(db, tr, def.table, key, code, baseUpdateId, store, conflict); };
    QStringList sets;
    QVariantList written;
    QString deletedBy; // the column of a deletion this change writes
    for (int i = 0; i < names.size(); ++i) {
        const QString &column = names.at(i);
        if (column == def.key)
            continue;
        const QVariant sent = raw.value(column);
        const FieldDef *field = findField(fields, column);
        const int at = current.indexOf(column);
        const QVariant held = at >= 0 ? current.value(0, at) : QVariant();
        bool write = true;
        // Bookkeeping columns, values equal to the server's, and columns the read lacks skip all
        // this and are written as sent.
        if (!SyncMergeRules::isBookkeeping(column) && field && at >= 0 && !DataTable::sameValue(*field, sent, held)) {
            // A base that leaves this column out means the client sent no old value for it, so the
            // value sent is written without a record.
            if (based && base.contains(column)) {
                const bool serverChanged = !unchangedSinceBase && !DataTable::sameValue(*field, base.value(column), held);
                if (serverChanged) {
                    // Changed on both sides: the server's value stands, but a deletion stands
                    // against an officer's edit (never against the laboratory's value).
                    write = SyncMergeRules::isDeletion(def.table, column, sent)
                        && !SyncMergeRules::isLaboratoryValue(def.table, column, held);
                    // A record is made whichever side wins; the loser is marked SERVER when the
                    // sent value is written and UPLOAD when it is not.
                    record(write ? Conflict{column, QStringLiteral("SERVER"), held, sent} : Conflict{column, QStringLiteral("UPLOAD"), sent, held});
                }
            } else if (!based) {
                // Without a base the officer's columns take the value sent, as they always did, and
                // the laboratory's keep theirs; either way the value replaced is kept.
                write = !SyncMergeRules::isLaboratoryValue(def.table, column, held);
                record(write ? Conflict{column, QStringLiteral("SERVER"), held, sent} : Conflict{column, QStringLiteral("UPLOAD"), sent, held});
            }
            if (write && SyncMergeRules::isDeletion(def.table, column, sent))
                deletedBy = column;
        }
        if (write) {
            sets << SqlUtil::quoteIdentifier(column) + QStringLiteral(" = ") + markerOf(fields, column);
            written << values.at(i);
        }
    }
    // A deletion and a change that meet: the other store's officer hears of it at a later pass
    // (this one's is told by the program from the answer).
    if (based && !unchangedSinceBase) {
        QString met, metColumn;
        QVariant deletion;
        if (!deletedBy.isEmpty()) {
            met = QStringLiteral("CHANGE");
            metColumn = deletedBy;
            deletion = raw.value(deletedBy);
        } else {
            for (const SyncMergeRules::DeletingValue &d : SyncMergeRules::DeletingValues) {
                const QString column = QLatin1String(d.column);
                const int at = current.indexOf(column);
                if ((d.table && def.table != QLatin1String(d.table)) || at < 0 || !base.contains(column))
                    continue;
                if (SyncMergeRules::isDeletion(def.table, column, current.value(0, at))
                    && !SyncMergeRules::isDeletion(def.table, column, base.value(column))) {
                    met = QStringLiteral("DELETION");
                    metColumn = column;
                    deletion = current.value(0, at);
                    break;
                }
            }
        }
        // A conflict is recorded for the other store only when a different store wrote the row
        // last; an empty lastWriter records nothing.
        const QString other = met.isEmpty() ? QString() : lastWriter(db, tr, def.table, key);
        if (!other.isEmpty() && other != store)
            record(Conflict{metColumn, QStringLiteral("NONE"), QVariant(), deletion, met, other});
    }
    // Skipped when every column was settled in the server's favour, but the uploading store is
    // still recorded as the last writer below.
    if (!sets.isEmpty())
        run(db, tr, QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(SqlUtil::quoteIdentifier(def.table), sets.join(QLatin1Char(',')), SqlUtil::quoteIdentifier(def.key)),
            written + QVariantList{key});
    wroteIt();
    return key;
}

// The store parameter is cut to 200 characters. The fields, the stored columns and the writable
// list are worked out once for all the changes. Each change is bound before it is routed, so an
// unwritable column refuses it before any SQL runs. Every change runs in `tr`, and the answer is
// read only after the last one.
DataTable ServerDatasets::apply(const QSqlDatabase &db, FbTransaction &tr, const Def &def, const QList<Wire::DatasetParam> &params,
                                const QList<Wire::RowChange> &changes, StampTurn &stampTurn)
{
    QString store;
    for (const Wire::DatasetParam &p : params)
        if (p.name.compare(QLatin1String("store"), Qt::CaseInsensitive) == 0)
            store = p.value.toString().left(200);
    const Wire::DatasetSchema s = schema(db, def);
    const QStringList stored = m_store.writableColumns(def.table);
    const QStringList writable = writableColumns(def, s.fields, stored);

    QVariantList stampKeys, rowKeys;
    for (const Wire::RowChange &change : changes) {
        QStringList names;
        QVariantList values;
        boundValues(def, s.fields, writable, change, &names, &values);
        QVariant key;
        // Deletes never merge; they go to changeRow, which requires canDelete. An Update on an
        // upsert Def becomes UPDATE OR INSERT and needs canUpdate.
        if (def.mergesColumns && change.kind != Wire::RowChange::Delete) {
            key = mergeRow(db, tr, def, s.fields, change, names, values, store);
        } else if (change.kind == Wire::RowChange::Insert || (def.upsert && change.kind == Wire::RowChange::Update)) {
            if (!(change.kind == Wire::RowChange::Insert ? def.canInsert : def.canUpdate))
                throw VarnexError(QStringLiteral("Dataset %1 takes no new rows").arg(def.name));
            key = insertRow(db, tr, def, s.fields, names, values);
        } else {
            key = changeRow(db, tr, def, s.fields, stored, change, names, values);
        }
        // Deleted rows are not stamped and get no answer key, so their answer rows stay empty.
        if (def.stampUpdateId && change.kind != Wire::RowChange::Delete)
            stampKeys << key;
        rowKeys << (change.kind == Wire::RowChange::Delete ? QVariant() : key);
    }
    DataTable result = answerRows(db, tr, def, s.fields, rowKeys);
    if (!stampKeys.isEmpty())
        stampRows(db, tr, def, stampKeys, rowKeys, stampTurn, result);
    return result;
}

// The only command taken is attachment_delete of FileUploadService: the service must match
// exactly, the command in any case. Only the ID parameter is accepted, and if it is sent twice the
// last one counts. The DELETE runs through SqlUtil::exec, outside any FbTransaction, and the row
// count it returns is 0 when no attachment had that ID.
qint64 ServerDatasets::executeCommand(const QSqlDatabase &db, const QString &service, const QString &command,
                                      const QList<Wire::DatasetParam> &params)
{
    if (service != QLatin1String("FileUploadService") || command.compare(QLatin1String("attachment_delete"), Qt::CaseInsensitive) != 0)
        throw VarnexError(QStringLiteral("Unknown command \"%1\" of %2").arg(command, service));
    QVariant id;
    for (const Wire::DatasetParam &p : params) {
        if (p.name.compare(QLatin1String("ID"), Qt::CaseInsensitive) != 0)
            throw VarnexError(QStringLiteral("Command %1 has no parameter \"%2\"").arg(command, p.name));
        id = p.value;
    }
    if (!id.isValid())
        throw VarnexError(QStringLiteral("Command %1 needs a numeric ID").arg(command));
    // "87x" or 3.5 names no attachment; read so, one would be deleted all the same.
    const QVariant n = wholeNumber(QStringLiteral("Command ") + command, QStringLiteral("ID"), id);
    QSqlQuery q = SqlUtil::exec(db, QStringLiteral("DELETE FROM \"ATTACHMENT\" WHERE \"ID\" = ?"), {n});
    return q.numRowsAffected();
}
