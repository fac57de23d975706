/*
 * Holds the rows of one SELECT in memory and lets a caller browse them and, when an update table
 * with key columns is given, edit, insert and delete them through single-row INSERT, UPDATE and
 * DELETE statements on that table. open runs the SQL with its named parameters, records the field
 * names, types and a case-insensitive name index, reads the catalogue for the update table's
 * columns, then re-reads scaled decimals as exact text. The state goes from inactive to browse on
 * open, to edit or insert through edit, insert and append, and back to browse through post, cancel
 * or deleteRecord; moving to another row posts or drops a pending edit first. Edits live in
 * m_buffer with one modified flag per column, and m_rows changes only after the database has taken
 * the write. The optional hooks beforeOpen, beforePost, onNewRecord and aroundWrite are called at
 * fixed points of these steps.
 */
#include "data/SqlDataSet.h"

#include "data/ColumnContract.h"
#include "data/FieldValue.h"
#include "store/SqlUtil.h"

#include "base/VarnexError.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <optional>

namespace {

// A null carrying the column's type, so that a NULL cell still reports that type; an unknown type
// gives a plain invalid QVariant.
QVariant nullOf(int typeId)
{
    return typeId == QMetaType::UnknownType ? QVariant() : QVariant(QMetaType(typeId));
}

// Compares values the way an editor sees them: two nulls are equal, a null never equals a value,
// and when either side is a string the two are compared as text, so 5 and "5" are equal.
bool sameFieldValue(const QVariant &a, const QVariant &b)
{
    const bool an = FieldValue::isNull(a);
    const bool bn = FieldValue::isNull(b);
    if (an || bn)
        return an == bn;
    if (a.metaType() == b.metaType())
        return a == b;
    if (a.metaType().id() == QMetaType::QString || b.metaType().id() == QMetaType::QString)
        return a.toString() == b.toString();
    // Other pairs of types, such as an int and a double, use QVariant's own comparison, under
    // which 2 and 2.0 are equivalent.
    return QVariant::compare(a, b) == QPartialOrdering::Equivalent;
}

} // namespace

SqlDataSet::SqlDataSet(QObject *parent) : QObject(parent) {}

SqlDataSet::SqlDataSet(const QSqlDatabase &db, const QString &selectSql, QObject *parent)
    : QObject(parent), m_db(db), m_sql(selectSql)
{
}

SqlDataSet::~SqlDataSet() = default;

QString SqlDataSet::notEditingMessage()
{
    return QStringLiteral("Dataset not in edit or insert mode");
}

void SqlDataSet::setDatabase(const QSqlDatabase &db)
{
    if (isActive())
        throw VarnexError(QStringLiteral("The connection of an open dataset cannot be changed."));
    m_db = db;
}

void SqlDataSet::setSql(const QString &selectSql)
{
    if (isActive())
        throw VarnexError(QStringLiteral("The SQL of an open dataset cannot be changed."));
    m_sql = selectSql;
}

void SqlDataSet::setParam(const QString &name, const QVariant &value)
{
    m_params.set(name, value);
}

QVariant SqlDataSet::param(const QString &name) const
{
    return m_params.value(name);
}

bool SqlDataSet::hasParam(const QString &name) const
{
    return m_params.contains(name);
}

QStringList SqlDataSet::paramNames() const
{
    return NamedParameters::namesIn(m_sql);
}

// An empty table name clears the update table and its keys, after which requireModifiable refuses
// every change. Names are stored upper-cased, which is the form the catalogue query of
// loadTableColumns looks them up by.
void SqlDataSet::setUpdateTable(const QString &table, const QStringList &keyFields)
{
    if (isActive())
        throw VarnexError(QStringLiteral("The update table of an open dataset cannot be changed."));
    if (!table.isEmpty()) {
        SqlUtil::requireIdentifier(table, "table");
        if (keyFields.isEmpty())
            throw VarnexError(QStringLiteral("The update table %1 needs at least one key column.").arg(table));
        for (const QString &k : keyFields)
            SqlUtil::requireIdentifier(k, "key column");
    }
    m_updateTable = table.toUpper();
    m_keyFields.clear();
    for (const QString &k : keyFields)
        m_keyFields << k.toUpper();
}

void SqlDataSet::setReadOnly(bool readOnly)
{
    // Only switching read-only on is refused during an edit; editRulesChanged is emitted only when
    // a setting actually changes.
    if (readOnly && isEditing())
        throw VarnexError(QStringLiteral("Post or cancel the row being edited before making the data read-only."));
    if (readOnly == m_readOnly)
        return;
    m_readOnly = readOnly;
    emit editRulesChanged();
}

void SqlDataSet::setAutoEdit(bool autoEdit)
{
    if (autoEdit == m_autoEdit)
        return;
    m_autoEdit = autoEdit;
    emit editRulesChanged();
}

void SqlDataSet::requireActive(const char *what) const
{
    if (!isActive())
        throw VarnexError(QStringLiteral("Cannot %1: the dataset is not open.").arg(QLatin1String(what)));
}

void SqlDataSet::requireModifiable() const
{
    if (m_readOnly)
        throw VarnexError(QStringLiteral("The data is read-only and cannot be changed."));
    if (m_updateTable.isEmpty())
        throw VarnexError(QStringLiteral("The data cannot be changed: no table to write to was given."));
}

void SqlDataSet::loadTableColumns()
{
    // Finds out from the Firebird catalogue which selected fields belong to the update table,
    // whether each one is computed, and its declared type. m_tableColumns is keyed by dataset
    // column index and holds only table columns that the SELECT returns. open calls this after
    // m_fieldTypes is filled, because some of those types are overridden here.
    m_tableColumns.clear();
    m_keyColumns.clear();
    if (m_updateTable.isEmpty())
        return;
    QSqlQuery q = SqlUtil::exec(m_db,
                      QStringLiteral("SELECT TRIM(rf.RDB$FIELD_NAME), IIF(f.RDB$COMPUTED_BLR IS NULL, 0, 1), "
                                     "f.RDB$FIELD_TYPE, f.RDB$FIELD_SUB_TYPE, f.RDB$CHARACTER_LENGTH, "
                                     "f.RDB$FIELD_PRECISION, f.RDB$FIELD_SCALE "
                                     "FROM RDB$RELATION_FIELDS rf JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
                                     "WHERE rf.RDB$RELATION_NAME = ?"),
                      {m_updateTable});
    // Any catalogue row at all shows that the table exists, even when none of its columns were
    // selected.
    bool any = false;
    while (q.next()) {
        any = true;
        const QString name = q.value(0).toString();
        const int column = fieldIndex(name);
        if (column < 0)
            continue;
        TableColumn tc;
        tc.name = name;
        tc.computed = q.value(1).toInt() != 0;
        tc.def = ColumnContract::fieldFromCatalogue(name, q.value(2).toInt(), q.value(3).toInt(), q.value(4).toInt(),
                                                    q.value(5).toInt(), q.value(6).toInt());
        m_tableColumns.insert(column, tc);
        // Text blobs arrive as bytes; the dataset hands them out as text. A decimal is held as its
        // exact text.
        if (tc.def.type == FieldType::Memo || tc.isDecimal())
            m_fieldTypes[column] = QMetaType::QString;
    }
    if (!any)
        throw VarnexError(QStringLiteral("The table %1 does not exist.").arg(m_updateTable));
    // Each key column must be both selected and a column of the table; their indexes are kept in
    // the order the keys were given, which is the order of every key comparison and WHERE clause.
    for (const QString &k : std::as_const(m_keyFields)) {
        const int column = fieldIndex(k);
        if (column < 0 || !m_tableColumns.contains(column))
            throw VarnexError(QStringLiteral("The key column %1 of table %2 is not among the columns of the dataset.")
                                  .arg(k, m_updateTable));
        m_keyColumns << column;
    }
}

void SqlDataSet::open()
{
    // Opening an open dataset does nothing.
    if (isActive())
        return;
    if (!m_db.isOpen())
        throw VarnexError(QStringLiteral("Cannot open the dataset: its database connection is not open."));
    if (m_sql.trimmed().isEmpty())
        throw VarnexError(QStringLiteral("Cannot open the dataset: it has no SQL."));
    // beforeOpen runs before the parameters are bound, so values it sets with setParam are used by
    // this open.
    if (beforeOpen)
        beforeOpen(*this);

    QVariantList params;
    const QString sql = m_params.toPositional(m_sql, &params, QStringLiteral("dataset"));

    QList<QList<QVariant>> rows;
    {
        // The query is released at the end of this block, before readDecimalsExactly runs its own
        // queries.
        QSqlQuery q = SqlUtil::exec(m_db, sql, params);
        const QSqlRecord rec = q.record();
        m_fields.clear();
        m_fieldTypes.clear();
        m_fieldIndex.clear();
        for (int i = 0; i < rec.count(); ++i) {
            m_fields << rec.fieldName(i);
            m_fieldTypes << rec.field(i).metaType().id();
            // Names are indexed upper-cased; when two fields share a name the first one keeps the
            // entry, so fieldIndex finds the earlier column.
            const QString key = rec.fieldName(i).toUpper();
            if (!m_fieldIndex.contains(key))
                m_fieldIndex.insert(key, i);
        }
        // Has to run before the rows are read: it turns memo and decimal columns into QString in
        // m_fieldTypes, and the loop below converts byte values to text by that type.
        loadTableColumns();
        const int count = int(m_fields.size());
        while (q.next()) {
            QList<QVariant> row;
            row.reserve(count);
            for (int i = 0; i < count; ++i) {
                if (q.isNull(i))
                    row << nullOf(m_fieldTypes[i]);
                else if (m_fieldTypes[i] == QMetaType::QString && q.value(i).metaType().id() == QMetaType::QByteArray)
                    row << QVariant(QString::fromUtf8(q.value(i).toByteArray()));
                else
                    row << q.value(i);
            }
            rows << row;
        }
    }
    m_rows = rows;
    // Needs both the rows and the key columns found by loadTableColumns.
    readDecimalsExactly();
    // The cursor starts on the first row with bof set; an empty result gives no current row (-1)
    // with both bof and eof set.
    m_current = m_rows.isEmpty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.isEmpty();
    setState(dsBrowse);
    emit currentRowChanged(m_current);
    emit afterOpen();
}

void SqlDataSet::close()
{
    if (!isActive())
        return;
    // The field names, types and name index stay; a pending edit is dropped without being written.
    m_rows.clear();
    m_buffer.clear();
    m_modified.clear();
    m_current = -1;
    m_bof = m_eof = true;
    m_tableColumns.clear();
    m_keyColumns.clear();
    setState(dsInactive);
    emit currentRowChanged(-1);
    emit afterClose();
}

void SqlDataSet::refresh()
{
    // Reopens with the same SQL and parameters and returns to the row with the same key values, or
    // otherwise to the same position within the new rows: on row 7 with no key and 5 rows
    // afterwards, qBound(0, 7, 4) gives row 4.
    requireActive("refresh");
    if (isEditing())
        throw VarnexError(QStringLiteral("Cannot refresh while a row is being edited or inserted."));
    QList<QVariant> keys;
    if (m_current >= 0 && !m_keyColumns.isEmpty())
        keys = keyValuesOf(m_rows[m_current]);
    const int oldRow = m_current;
    // The old rows stay when the new ones cannot be read.
    const auto fields = m_fields;
    const auto types = m_fieldTypes;
    const auto index = m_fieldIndex;
    const auto rows = m_rows;
    const auto tableColumns = m_tableColumns;
    const auto keyColumns = m_keyColumns;
    // Signals are blocked while open() runs, so views get a single currentRowChanged at the end;
    // m_state is set directly, so no stateChanged is seen for the moment the dataset is inactive.
    const bool wasBlocked = blockSignals(true);
    m_state = dsInactive;
    try {
        open();
    } catch (...) {
        // On failure the previous fields, rows, key layout and position are put back, and the
        // exception passes on to the caller.
        m_fields = fields;
        m_fieldTypes = types;
        m_fieldIndex = index;
        m_rows = rows;
        m_tableColumns = tableColumns;
        m_keyColumns = keyColumns;
        m_current = oldRow;
        m_state = dsBrowse;
        blockSignals(wasBlocked);
        throw;
    }
    blockSignals(wasBlocked);
    bool found = false;
    // Rows are matched by their key values alone; with no key columns, keys stays empty and the
    // position rule below applies.
    if (!keys.isEmpty()) {
        for (int r = 0; r < m_rows.size() && !found; ++r) {
            if (keyValuesOf(m_rows[r]) == keys) {
                m_current = r;
                found = true;
            }
        }
    }
    if (!found)
        m_current = m_rows.isEmpty() ? -1 : qBound(0, oldRow, int(m_rows.size()) - 1);
    m_bof = m_eof = m_rows.isEmpty();
    emit currentRowChanged(m_current);
}

void SqlDataSet::setState(State s)
{
    if (m_state == s)
        return;
    m_state = s;
    emit stateChanged(s);
}

void SqlDataSet::setCurrent(int row, bool force)
{
    if (row == m_current && !force)
        return;
    m_current = row;
    emit currentRowChanged(row);
}

// Moving off a row posts it when it was changed and drops the edit state when it was not, as
// moving between rows of a grid does.
static void leaveRow(SqlDataSet &ds)
{
    if (!ds.isEditing())
        return;
    // A row counts as changed when any of its fields is flagged modified; an insert with no change
    // is cancelled, which removes its blank row. A failing post throws out of the move before the
    // cursor changes.
    bool changed = false;
    for (const QString &f : ds.fieldNames())
        changed = changed || ds.isModified(f);
    if (changed)
        ds.post();
    else
        ds.cancel();
}

void SqlDataSet::first()
{
    requireActive("move");
    leaveRow(*this);
    m_bof = true;
    m_eof = m_rows.isEmpty();
    setCurrent(m_rows.isEmpty() ? -1 : 0);
}

void SqlDataSet::last()
{
    requireActive("move");
    leaveRow(*this);
    m_eof = true;
    // bof is set only when there are no rows; setCurrent(-1) then leaves no current row.
    m_bof = m_rows.isEmpty();
    setCurrent(int(m_rows.size()) - 1);
}

void SqlDataSet::next()
{
    requireActive("move");
    leaveRow(*this);
    // On the last row the current row stays and only eof is set, which is what an iteration ending
    // on eof waits for.
    if (m_current + 1 < m_rows.size()) {
        m_bof = false;
        m_eof = false;
        setCurrent(m_current + 1);
    } else {
        m_eof = true;
    }
}

void SqlDataSet::prior()
{
    requireActive("move");
    leaveRow(*this);
    // On the first row the current row stays and only bof is set.
    if (m_current > 0) {
        m_bof = false;
        m_eof = false;
        setCurrent(m_current - 1);
    } else {
        m_bof = true;
    }
}

void SqlDataSet::moveTo(int row)
{
    requireActive("move");
    // The number is checked before leaveRow, so a row number out of range throws while any edit is
    // still pending.
    if (row < 0 || row >= m_rows.size())
        throw VarnexError(QStringLiteral("There is no row %1 in the dataset.").arg(row));
    leaveRow(*this);
    m_bof = m_eof = false;
    setCurrent(row);
}

bool SqlDataSet::locate(const QVariantMap &values)
{
    requireActive("locate");
    QList<QPair<int, QVariant>> wanted;
    // Every field name is resolved before the current row is left, so an unknown name throws
    // without posting anything.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const int column = fieldIndex(it.key());
        if (column < 0)
            throw VarnexError(QStringLiteral("Field '%1' not found").arg(it.key()));
        wanted << qMakePair(column, it.value());
    }
    leaveRow(*this);
    // The first row whose given fields all equal their values under sameFieldValue becomes
    // current; when no row matches, false is returned. An empty map matches row 0 when there is
    // one.
    for (int r = 0; r < m_rows.size(); ++r) {
        bool match = true;
        for (const auto &w : std::as_const(wanted))
            match = match && sameFieldValue(m_rows[r][w.first], w.second);
        if (match) {
            m_bof = m_eof = false;
            setCurrent(r);
            return true;
        }
    }
    return false;
}

bool SqlDataSet::locate(const QString &field, const QVariant &value)
{
    return locate(QVariantMap{{field, value}});
}

int SqlDataSet::fieldIndex(const QString &name) const
{
    return m_fieldIndex.value(name.toUpper(), -1);
}

QVariant SqlDataSet::value(int index) const
{
    if (index < 0 || index >= m_fields.size())
        throw VarnexError(QStringLiteral("There is no field number %1 in the dataset.").arg(index));
    // While editing, values come from the buffer, so a caller sees its own unsaved changes; with
    // no current row they are typed nulls.
    if (isEditing())
        return m_buffer[index];
    if (m_current < 0)
        return nullOf(m_fieldTypes[index]);
    return m_rows[m_current][index];
}

QVariant SqlDataSet::value(const QString &name) const
{
    const int column = fieldIndex(name);
    if (column < 0)
        throw VarnexError(QStringLiteral("Field '%1' not found").arg(name));
    return value(column);
}

bool SqlDataSet::isNull(const QString &name) const
{
    return FieldValue::isNull(value(name));
}

QString SqlDataSet::text(const QString &name) const
{
    return FieldValue::text(value(name));
}

bool SqlDataSet::isModified(const QString &name) const
{
    const int column = fieldIndex(name);
    if (column < 0)
        throw VarnexError(QStringLiteral("Field '%1' not found").arg(name));
    // Always false outside an edit, since the modified flags exist only during one.
    return isEditing() && m_modified[column];
}

bool SqlDataSet::isFieldWritable(const QString &name) const
{
    const int column = fieldIndex(name);
    // Only non-computed columns of the update table, and only while canModify holds.
    return column >= 0 && canModify() && m_tableColumns.contains(column) && !m_tableColumns[column].computed;
}

int SqlDataSet::fieldMaxLength(const QString &name) const
{
    const FieldDef *def = columnDef(name);
    // 0 stands for no known limit: the field is not a table column, or not a String column.
    return def && def->type == FieldType::String ? def->size : 0;
}

const FieldDef *SqlDataSet::columnDef(const QString &name) const
{
    const int column = fieldIndex(name);
    const auto it = m_tableColumns.constFind(column);
    // Points into m_tableColumns, so it stays valid only until open, refresh or close rebuilds or
    // clears that map.
    return column >= 0 && it != m_tableColumns.cend() ? &it->def : nullptr;
}

// The driver reads a scaled number through a double, which holds some 15 digits of the 18 such a
// column may have: each row's decimals are read again as the engine writes them, by the row's key.
void SqlDataSet::readDecimalsExactly()
{
    // Each decimal table column is selected as exact text through SqlUtil::decimalAsText, with its
    // dataset index at the same position, so result column i belongs to indexes[i].
    QStringList columns;
    QList<int> indexes;
    for (auto it = m_tableColumns.cbegin(); it != m_tableColumns.cend(); ++it) {
        if (it->isDecimal()) {
            columns << SqlUtil::decimalAsText(it->name);
            indexes << it.key();
        }
    }
    if (columns.isEmpty())
        return;
    QStringList where;
    // One condition per key column, bound below in the order of keyValuesOf.
    for (int column : std::as_const(m_keyColumns))
        where << SqlUtil::quoteIdentifier(m_tableColumns[column].name) + QStringLiteral(" = ?");
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                            .arg(columns.join(QLatin1String(", ")), SqlUtil::quoteIdentifier(m_updateTable),
                                 where.join(QLatin1String(" AND ")));
    // One query per row; a row with no key columns or with any null key is never queried, and so
    // the WHERE clause is never used empty.
    for (QList<QVariant> &row : m_rows) {
        const QList<QVariant> keys = keyValuesOf(row);
        bool keyed = !keys.isEmpty();
        for (const QVariant &k : keys)
            keyed = keyed && !FieldValue::isNull(k);
        std::optional<QSqlQuery> q;
        if (keyed) {
            q.emplace(SqlUtil::exec(m_db, sql, QVariantList(keys.cbegin(), keys.cend())));
            if (!q->next())
                q.reset();
        }
        for (int i = 0; i < indexes.size(); ++i) {
            const int column = indexes[i];
            const FieldDef &def = m_tableColumns[column].def;
            // A row the key does not find again keeps what the driver read, at the column's scale.
            const QVariant value = q ? q->value(i) : row[column];
            QVariant exact;
            // normalise brings the value to the column's definition; a null, or a value that
            // normalise refuses, becomes a null string.
            row[column] = FieldValue::isNull(value) || !DataTable::normalise(def, value, &exact) ? nullOf(QMetaType::QString)
                                                                                                 : exact;
        }
    }
}

QString SqlDataSet::marker(int column) const
{
    const TableColumn &tc = m_tableColumns[column];
    // Used for INSERT and UPDATE parameters: a decimal column, whose buffer holds text, takes the
    // marker SqlUtil::decimalParameter gives for its scale, and every other column takes a plain
    // ?.
    return tc.isDecimal() ? SqlUtil::decimalParameter(tc.def.scale) : QStringLiteral("?");
}

void SqlDataSet::setValue(const QString &name, const QVariant &value)
{
    // Checked in this order: the field exists, an edit is in progress, and the field is writable.
    const int column = fieldIndex(name);
    if (column < 0)
        throw VarnexError(QStringLiteral("Field '%1' not found").arg(name));
    if (!isEditing())
        throw VarnexError(notEditingMessage());
    if (!isFieldWritable(name))
        throw VarnexError(QStringLiteral("Field '%1' cannot be modified").arg(m_fields[column]));

    QVariant stored;
    const int type = m_fieldTypes[column];
    const TableColumn *tc = m_tableColumns.contains(column) ? &m_tableColumns[column] : nullptr;
    const bool emptyText = value.metaType().id() == QMetaType::QString && value.toString().isEmpty();
    // Empty text means "no value" for anything that is not text.
    const bool asNull = FieldValue::isNull(value) || (emptyText && tc && tc->isDecimal())
                        || (emptyText && type != QMetaType::QString && type != QMetaType::QByteArray);
    // Only table columns are checked against their declared contract, and nulls never are.
    if (tc && !asNull) {
        if (const QString why = ColumnContract::refusal(tc->def, value); !why.isEmpty())
            throw VarnexError(ColumnContract::describeRefusal(tc->def, value, why));
    }
    if (asNull) {
        stored = nullOf(type);
    } else if (value.metaType().id() == QMetaType::QDateTime && value.toDateTime().timeSpec() != Qt::LocalTime) {
        // The driver writes a timestamp's clock time as it stands and reads it back as local time;
        // a time given in UTC or another zone is turned into the same moment in local time first.
        stored = value.toDateTime().toLocalTime();
        // When the column is not a datetime column, the local time is converted on to the column's
        // type, and a failed conversion is refused.
        if (type != QMetaType::UnknownType && type != QMetaType::QDateTime && !stored.convert(QMetaType(type)))
            throw VarnexError(QStringLiteral("'%1' is not a valid value for field '%2'")
                                  .arg(value.toString(), m_fields[column]));
    } else if (tc && tc->isDecimal()) {
        // The value's own digits, never a rounding of them: what does not fit is refused below.
        stored = ColumnContract::kept(tc->def, value);
    } else if (type == QMetaType::UnknownType || value.metaType().id() == type) {
        stored = value;
    } else {
        stored = value;
        if (!stored.convert(QMetaType(type)))
            throw VarnexError(QStringLiteral("'%1' is not a valid value for field '%2'")
                                  .arg(value.toString(), m_fields[column]));
    }
    // Only a real change sets the modified flag and emits fieldChanged; setting "5" onto 5 changes
    // nothing, so leaveRow can still cancel a row that was not really edited.
    if (!sameFieldValue(m_buffer[column], stored)) {
        m_buffer[column] = stored;
        m_modified[column] = true;
        emit fieldChanged(m_fields[column]);
    }
}

void SqlDataSet::edit()
{
    requireActive("edit");
    // Calling edit during an edit does nothing, so callers may call it before each setValue.
    if (isEditing())
        return;
    requireModifiable();
    if (m_current < 0) {
        // Editing an empty dataset starts a new row, as a grid does.
        append();
        return;
    }
    // The buffer starts as a copy of the current row, with no field flagged modified.
    m_buffer = m_rows[m_current];
    m_modified = QList<bool>(m_fields.size(), false);
    setState(dsEdit);
    emit afterEdit();
}

void SqlDataSet::beginNewRow(bool atEnd)
{
    requireActive("insert");
    requireModifiable();
    // The place of the new row is taken only after the row being left is posted or dropped: an
    // unchanged new row that is dropped here takes its place with it.
    leaveRow(*this);
    // insert places the new row at the current position, pushing the current row down, and append
    // places it after the last: on row 2 of 5, insert uses position 2 and append position 5.
    const int position = atEnd ? int(m_rows.size()) : (m_current < 0 ? 0 : m_current);
    // Kept so that cancel can return to the row that was current before the insert.
    m_savedCurrent = m_current;
    QList<QVariant> blank;
    blank.reserve(m_fields.size());
    for (int i = 0; i < m_fields.size(); ++i)
        blank << nullOf(m_fieldTypes[i]);
    // The blank row is put into m_rows at once so views show it; post makes it the written row,
    // and cancel removes it.
    m_rows.insert(position, blank);
    m_buffer = blank;
    m_modified = QList<bool>(m_fields.size(), false);
    m_current = position;
    m_bof = m_eof = false;
    setState(dsInsert);
    emit currentRowChanged(m_current);
    // onNewRecord can fill in defaults through setValue, which flags them modified so they are
    // written; if it throws, the new row is cancelled and removed before the exception passes on.
    if (onNewRecord) {
        try {
            onNewRecord(*this);
        } catch (...) {
            cancel();
            throw;
        }
    }
    emit afterInsert();
}

void SqlDataSet::insert()
{
    beginNewRow(false);
}

void SqlDataSet::append()
{
    beginNewRow(true);
}

QList<QVariant> SqlDataSet::keyValuesOf(const QList<QVariant> &row) const
{
    // One value per key column, in key order; empty when there are no key columns.
    QList<QVariant> keys;
    for (int column : m_keyColumns)
        keys << row[column];
    return keys;
}

QVariant SqlDataSet::bindable(int column, const QVariant &value) const
{
    // QIBASE binds a null QString or QByteArray as NULL; empty text must stay empty text.
    if (FieldValue::isNull(value))
        return nullOf(m_fieldTypes[column]);
    if (value.metaType().id() == QMetaType::QString && value.toString().isNull())
        return QVariant(QStringLiteral(""));
    if (value.metaType().id() == QMetaType::QByteArray && value.toByteArray().isNull())
        return QVariant(QByteArray("", 0));
    return value;
}

void SqlDataSet::writeInsert()
{
    QStringList columns;
    QStringList marks;
    QVariantList params;
    // Only modified, non-computed columns are listed, so the database fills the rest from its
    // defaults and triggers.
    for (auto it = m_tableColumns.cbegin(); it != m_tableColumns.cend(); ++it) {
        if (it->computed || !m_modified[it.key()])
            continue;
        columns << SqlUtil::quoteIdentifier(it->name);
        marks << marker(it.key());
        params << bindable(it.key(), m_buffer[it.key()]);
    }
    QStringList returning;
    // setUpdateTable requires at least one key, so the RETURNING list is never empty whenever a
    // write can happen.
    for (int column : std::as_const(m_keyColumns))
        returning << SqlUtil::quoteIdentifier(m_tableColumns[column].name);
    QString sql;
    // An insert in which no field was changed still writes a row, with every column at its
    // default.
    if (columns.isEmpty()) {
        sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES RETURNING %2")
                  .arg(SqlUtil::quoteIdentifier(m_updateTable), returning.join(QLatin1String(", ")));
    } else {
        sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING %4")
                  .arg(SqlUtil::quoteIdentifier(m_updateTable), columns.join(QLatin1String(", ")), marks.join(QLatin1String(", ")),
                       returning.join(QLatin1String(", ")));
    }
    QList<QVariant> keys;
    {
        // Scoped: without an explicit transaction QIBASE commits the statement only when the
        // query is released, and the row is read back afterwards.
        QSqlQuery q = SqlUtil::exec(m_db, sql, params);
        // The returned keys go into the buffer so that readBack can find the new row.
        if (q.next()) {
            for (int i = 0; i < m_keyColumns.size(); ++i)
                keys << q.value(i);
        }
    }
    for (int i = 0; i < keys.size(); ++i)
        m_buffer[m_keyColumns[i]] = keys[i];
}

void SqlDataSet::writeUpdate()
{
    // The row is found by the key values it was read with, not by the buffer, so an edit that
    // changes a key column still updates the right row.
    const QList<QVariant> oldKeys = keyValuesOf(m_rows[m_current]);
    for (int i = 0; i < oldKeys.size(); ++i) {
        if (FieldValue::isNull(oldKeys[i]))
            throw VarnexError(QStringLiteral("The row cannot be saved: its key column %1 is empty.")
                                  .arg(m_tableColumns[m_keyColumns[i]].name));
    }
    QStringList sets;
    QVariantList params;
    for (auto it = m_tableColumns.cbegin(); it != m_tableColumns.cend(); ++it) {
        if (it->computed || !m_modified[it.key()])
            continue;
        sets << SqlUtil::quoteIdentifier(it->name) + QStringLiteral(" = ") + marker(it.key());
        params << bindable(it.key(), m_buffer[it.key()]);
    }
    // When nothing was changed, no statement runs.
    if (sets.isEmpty())
        return;
    QStringList where;
    for (int i = 0; i < m_keyColumns.size(); ++i) {
        where << SqlUtil::quoteIdentifier(m_tableColumns[m_keyColumns[i]].name) + QStringLiteral(" = ?");
        // Key values follow the SET values in params, matching the order of the markers in the
        // statement.
        params << oldKeys[i];
    }
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                            .arg(SqlUtil::quoteIdentifier(m_updateTable), sets.join(QLatin1String(", ")), where.join(QLatin1String(" AND ")));
    int affected = 0;
    {
        QSqlQuery q = SqlUtil::exec(m_db, sql, params);
        affected = q.numRowsAffected();
    }
    // No row affected throws, and post then restores the buffer, so the edit can be retried or
    // cancelled.
    if (affected == 0)
        throw VarnexError(QStringLiteral("The row of %1 to be saved was not found; it may have been deleted.")
                              .arg(m_updateTable));
}

void SqlDataSet::readBack(const QList<QVariant> &keyValues)
{
    // A null key cannot find the row, so the buffer stays as it was written.
    for (const QVariant &k : keyValues) {
        if (FieldValue::isNull(k))
            return;
    }
    QStringList columns;
    QList<int> indexes;
    // Every table column is re-read, so values set by defaults, triggers or computed columns show
    // up in the buffer, and decimals again arrive as exact text.
    for (auto it = m_tableColumns.cbegin(); it != m_tableColumns.cend(); ++it) {
        columns << (it->isDecimal() ? SqlUtil::decimalAsText(it->name) : SqlUtil::quoteIdentifier(it->name));
        indexes << it.key();
    }
    QStringList where;
    for (int column : std::as_const(m_keyColumns))
        where << SqlUtil::quoteIdentifier(m_tableColumns[column].name) + QStringLiteral(" = ?");
    QVariantList params;
    for (const QVariant &k : keyValues)
        params << k;
    QSqlQuery q = SqlUtil::exec(m_db,
                      QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                          .arg(columns.join(QLatin1String(", ")), SqlUtil::quoteIdentifier(m_updateTable), where.join(QLatin1String(" AND "))),
                      params);
    // A row that is not found again leaves the buffer as written.
    if (!q.next())
        return;
    for (int i = 0; i < indexes.size(); ++i) {
        const int column = indexes[i];
        QVariant exact;
        if (q.isNull(i))
            m_buffer[column] = nullOf(m_fieldTypes[column]);
        else if (m_tableColumns[column].isDecimal() && DataTable::normalise(m_tableColumns[column].def, q.value(i), &exact))
            m_buffer[column] = exact;
        else if (m_fieldTypes[column] == QMetaType::QString && q.value(i).metaType().id() == QMetaType::QByteArray)
            m_buffer[column] = QString::fromUtf8(q.value(i).toByteArray());
        else
            m_buffer[column] = q.value(i);
    }
}

void SqlDataSet::post()
{
    if (!isEditing())
        throw VarnexError(notEditingMessage());
    // beforePost can stop the post by throwing, before anything is checked or written.
    if (beforePost)
        beforePost(*this);
    for (const QString &r : std::as_const(m_required)) {
        const int column = fieldIndex(r);
        if (column < 0)
            throw VarnexError(QStringLiteral("Field '%1' not found").arg(r));
        const QVariant &v = m_buffer[column];
        // A required field holding empty text counts as having no value.
        if (FieldValue::isNull(v) || (v.metaType().id() == QMetaType::QString && v.toString().isEmpty()))
            throw VarnexError(QStringLiteral("Field '%1' must have a value").arg(m_fields[column]));
    }

    // The buffer is changed only once the row is written, so a failure keeps every edit.
    const QList<QVariant> before = m_buffer;
    const QList<bool> modifiedBefore = m_modified;
    const auto write = [this]() {
        if (m_state == dsInsert)
            writeInsert();
        else
            writeUpdate();
        // A failed readBack is swallowed because the write itself has already succeeded.
        try {
            readBack(keyValuesOf(m_buffer));
        } catch (const VarnexError &) {
            // The row is saved; only the values set by the database could not be read back.
        }
    };
    try {
        // aroundWrite receives the write step and runs it in its own surroundings; the result is
        // still copied into m_rows when it returns without throwing.
        if (aroundWrite)
            aroundWrite(*this, write);
        else
            write();
    } catch (...) {
        // Values the wrapper set are taken back too, and the editors shown them again.
        const QList<QVariant> attempted = m_buffer;
        // The buffer and flags are restored to their state before the write, and a fieldChanged is
        // emitted for each field that readBack or the wrapper had changed.
        m_buffer = before;
        m_modified = modifiedBefore;
        for (int i = 0; i < m_buffer.size(); ++i) {
            if (!sameFieldValue(attempted[i], m_buffer[i]))
                emit fieldChanged(m_fields[i]);
        }
        throw;
    }
    // The row is committed to m_rows only after the write succeeded.
    m_rows[m_current] = m_buffer;
    m_buffer.clear();
    m_modified.clear();
    setState(dsBrowse);
    emit currentRowChanged(m_current);
    emit afterPost();
}

void SqlDataSet::cancel()
{
    if (!isEditing())
        return;
    if (m_state == dsInsert) {
        // Removes the blank row and returns to the row that was current before the insert, bounded
        // by the new row count: cancelling an append on an empty dataset leaves -1.
        m_rows.removeAt(m_current);
        int back = m_savedCurrent;
        if (back >= m_rows.size())
            back = int(m_rows.size()) - 1;
        m_current = back;
    }
    // After an edit is cancelled, m_rows is unchanged and only the buffer is dropped.
    m_bof = m_eof = m_rows.isEmpty();
    m_buffer.clear();
    m_modified.clear();
    setState(dsBrowse);
    emit currentRowChanged(m_current);
    emit afterCancel();
}

void SqlDataSet::deleteRecord()
{
    requireActive("delete");
    requireModifiable();
    // During an insert, deleting drops the unsaved row without touching the database.
    if (m_state == dsInsert) {
        cancel();
        return;
    }
    if (m_current < 0)
        throw VarnexError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    // Uses the key values as read rather than the buffer, so a pending edit of a key still deletes
    // the stored row; a null key is refused.
    const QList<QVariant> keys = keyValuesOf(m_rows[m_current]);
    QStringList where;
    QVariantList params;
    for (int i = 0; i < m_keyColumns.size(); ++i) {
        if (FieldValue::isNull(keys[i]))
            throw VarnexError(QStringLiteral("The row cannot be deleted: its key column %1 is empty.")
                                  .arg(m_tableColumns[m_keyColumns[i]].name));
        where << SqlUtil::quoteIdentifier(m_tableColumns[m_keyColumns[i]].name) + QStringLiteral(" = ?");
        params << keys[i];
    }
    int affected = 0;
    {
        QSqlQuery q = SqlUtil::exec(m_db,
                          QStringLiteral("DELETE FROM %1 WHERE %2").arg(SqlUtil::quoteIdentifier(m_updateTable), where.join(QLatin1String(" AND "))),
                          params);
        affected = q.numRowsAffected();
    }
    if (affected == 0)
        throw VarnexError(QStringLiteral("The row of %1 to be deleted was not found; it may have been deleted already.")
                              .arg(m_updateTable));
    m_rows.removeAt(m_current);
    m_buffer.clear();
    m_modified.clear();
    // Deleting the last row moves the cursor to the new last row, and deleting the only row leaves
    // -1; any pending edit is dropped with the row.
    if (m_current >= m_rows.size())
        m_current = int(m_rows.size()) - 1;
    m_bof = m_eof = m_rows.isEmpty();
    setState(dsBrowse);
    emit currentRowChanged(m_current);
    emit afterDelete();
}
