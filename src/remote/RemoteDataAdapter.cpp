/*
 * Implements the dataset client's calls as RemoteService requests, and the RemoteTable that keeps
 * one dataset's rows in step with the server. Each adapter method builds the named parameters of
 * one operation (GetSchema, GetData, UpdateData, ExecuteCommand) and sends it through m_service
 * with the adapter's time-out. It then decodes the reply's named value and checks its row count
 * against what was asked. RemoteTable fetches key fields and rows through the adapter on open(),
 * and each post sends one change and copies the server's answered row back into its own data.
 */
#include "remote/RemoteDataAdapter.h"

#include "remote/RemoteError.h"

#include <QIODevice>

using namespace Wire;

DatasetSchema RemoteDataAdapter::GetSchema(const QString &dataset)
{
    // Schemas are cached under the upper-cased name, so "orders" and "Orders" share one entry and
    // one call; the request still carries the name as the caller spelled it.
    const QString key = dataset.toUpper();
    const auto it = m_schemas.constFind(key);
    if (it != m_schemas.cend())
        return *it;
    const Reply reply = m_service.call(QStringLiteral("GetSchema"),
                                       {Param::string(QStringLiteral("DatasetName"), dataset)}, m_timeoutMs);
    const DatasetSchema schema = decodeSchema(readValue(reply, QStringLiteral("Schema"), Type::Struct));
    m_schemas.insert(key, schema);
    return schema;
}

QList<Param> RemoteDataAdapter::getDataParams(const QString &dataset, const QList<DatasetParam> &params,
                                              const QList<WhereItem> &where)
{
    // Open, OpenInto and OpenPage all send these three values; OpenPage appends MaxRows after
    // them.
    return {Param::string(QStringLiteral("DatasetName"), dataset),
            {QStringLiteral("Params"), Type::Params, encodeDatasetParams(params)},
            {QStringLiteral("Where"), Type::Where, encodeWhere(where)}};
}

DataTable RemoteDataAdapter::Open(const QString &dataset, const QList<DatasetParam> &params,
                                  const QList<WhereItem> &where)
{
    // An attachment's content comes out of the answer once, not through its tree of values.
    LongBytes held;
    // held must outlive decodeTable, which takes each placeholder's bytes back from it, so it
    // lives on this frame across both calls.
    const Reply reply = m_service.call(QStringLiteral("GetData"), getDataParams(dataset, params, where), m_timeoutMs, &held);
    return decodeTable(readValue(reply, QStringLiteral("Data"), Type::Table), &held);
}

DataTable RemoteDataAdapter::OpenInto(const QString &dataset, const QString &field, QIODevice &target,
                                      const QList<DatasetParam> &params, const QList<WhereItem> &where)
{
    // The call fills this with the placeholder of the long string it wrote to target, or leaves it
    // empty when none came.
    QByteArray placeholder;
    const Reply reply = m_service.call(QStringLiteral("GetData"), getDataParams(dataset, params, where), target,
                                       &placeholder, m_timeoutMs);
    DataTable table = decodeTable(readValue(reply, QStringLiteral("Data"), Type::Table));
    const int column = table.indexOf(field);
    if (column < 0)
        throw ProtocolError(QStringLiteral("The answer of %1 has no field %2").arg(dataset, field));
    if (table.rowCount() > 1)
        throw ProtocolError(QStringLiteral("The server answered %1 rows of %2 for one").arg(table.rowCount()).arg(dataset));
    const QVariant value = table.rowCount() == 1 ? table.value(0, column) : QVariant();
    // The long string written must be this field's value, and a short value is written here.
    const bool written = !placeholder.isEmpty() && value.typeId() == QMetaType::QByteArray && value.toByteArray() == placeholder;
    // A long string written for any other value means target holds the wrong bytes, so the answer
    // is refused.
    if (!placeholder.isEmpty() && !written)
        throw ProtocolError(QStringLiteral("The answer of %1 holds a long value outside the field %2").arg(dataset, field));
    if (table.rowCount() == 1) {
        // An already written value adds nothing here; otherwise the short value is written now (a
        // NULL gives no bytes), so target ends with the field's bytes either way.
        const QByteArray bytes = written ? QByteArray() : value.toByteArray();
        // A short write counts as failure just as an error does.
        if (target.write(bytes) != bytes.size())
            throw VarnexError(target.errorString());
        // Clearing the field keeps the placeholder from ever reaching the caller.
        table.setValue(0, column, QVariant());
    }
    return table;
}

DataTable RemoteDataAdapter::OpenPage(const QString &dataset, int maxRows, const QList<DatasetParam> &params,
                                      const QList<WhereItem> &where)
{
    // This is checked before any call is made, since zero or fewer rows cannot make a page.
    if (maxRows <= 0)
        throw RemoteError(QStringLiteral("A page of %1 needs a positive number of rows").arg(dataset));
    const Reply reply = m_service.call(QStringLiteral("GetData"),
                                       getDataParams(dataset, params, where) << Param::int32(QStringLiteral("MaxRows"), maxRows),
                                       m_timeoutMs);
    DataTable page = decodeTable(readValue(reply, QStringLiteral("Data"), Type::Table));
    // A page longer than asked would break the bound on memory that paging keeps.
    if (page.rowCount() > maxRows)
        throw ProtocolError(QStringLiteral("The server answered %1 rows for a page of %2").arg(page.rowCount()).arg(maxRows));
    return page;
}

DataTable RemoteDataAdapter::ApplyChanges(const QString &dataset, const QList<RowChange> &changes,
                                          const QList<DatasetParam> &params, int totalTimeoutMs)
{
    // A positive totalTimeoutMs replaces the adapter's time-out for this call only; zero or less
    // keeps m_timeoutMs.
    const Reply reply = m_service.call(QStringLiteral("UpdateData"),
                                       {Param::string(QStringLiteral("DatasetName"), dataset),
                                        {QStringLiteral("Params"), Type::Params, encodeDatasetParams(params)},
                                        {QStringLiteral("Changes"), Type::Changes, encodeChanges(changes)}},
                                       totalTimeoutMs > 0 ? totalTimeoutMs : m_timeoutMs);
    return changedRows(reply, changes.size());
}

DataTable RemoteDataAdapter::ApplyChange(const QString &dataset, RowChange change, const StreamedField &streamed,
                                         const QList<DatasetParam> &params, int totalTimeoutMs)
{
    // A fresh random placeholder stands in the streamed field; RemoteService finds it once in the
    // encoded message and sends size bytes of content in its place.
    RemoteService::StreamedBytes bytes{RemoteService::newPlaceholder(), streamed.content, streamed.size};
    // insert replaces any value the caller gave for that field.
    change.values.insert(streamed.field, bytes.placeholder);
    const Reply reply = m_service.call(QStringLiteral("UpdateData"),
                                       {Param::string(QStringLiteral("DatasetName"), dataset),
                                        {QStringLiteral("Params"), Type::Params, encodeDatasetParams(params)},
                                        {QStringLiteral("Changes"), Type::Changes, encodeChanges({change})}},
                                       bytes, totalTimeoutMs > 0 ? totalTimeoutMs : m_timeoutMs);
    return changedRows(reply, 1);
}

DataTable RemoteDataAdapter::changedRows(const Reply &reply, qsizetype changes)
{
    DataTable rows = decodeTable(readValue(reply, QStringLiteral("Data"), Type::Table));
    // One row per change, in order; any other count is refused, which lets callers read row 0 for
    // a single change.
    if (rows.rowCount() != changes)
        throw ProtocolError(QStringLiteral("The server answered %1 rows for %2 changes").arg(rows.rowCount()).arg(changes));
    return rows;
}

qint64 RemoteDataAdapter::ExecuteCommand(const QString &command, const QList<DatasetParam> &params)
{
    const Reply reply = m_service.call(QStringLiteral("ExecuteCommand"),
                                       {Param::string(QStringLiteral("CommandName"), command),
                                        {QStringLiteral("Params"), Type::Params, encodeDatasetParams(params)}},
                                       m_timeoutMs);
    return readInt64(reply, QStringLiteral("Result"));
}

void RemoteTable::setParam(const QString &name, const QVariant &value)
{
    // Names match ignoring case: an existing parameter keeps its first spelling and takes the new
    // value, and an unknown name is appended.
    for (DatasetParam &p : m_params)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0) {
            p.value = value;
            return;
        }
    m_params.append({name, value});
}

void RemoteTable::open()
{
    // The key fields come from the cached schema; keyOf needs them to address rows in editAndPost.
    m_keyFields = m_adapter.GetSchema(m_name).keyFields;
    m_data = m_adapter.Open(m_name, m_params, m_where);
    // This is set only after both calls have returned, so a failed open leaves the table closed
    // and the next post opens it again.
    m_open = true;
}

QVariantMap RemoteTable::keyOf(int row) const
{
    // Without key fields no row can be named for an update.
    if (m_keyFields.isEmpty())
        throw RemoteError(QStringLiteral("The remote table %1 has no key").arg(m_name));
    QVariantMap key;
    for (const QString &k : m_keyFields)
        key.insert(k, m_data.value(row, k));
    return key;
}

int RemoteTable::appendAndPost(const QVariantMap &values, int totalTimeoutMs)
{
    // A closed table is opened first, so that the answered row lands among the server's rows and
    // fields.
    if (!m_open)
        open();
    return appendAnswer(m_adapter.ApplyChanges(m_name, {{RowChange::Insert, {}, values}}, m_params, totalTimeoutMs));
}

int RemoteTable::appendAndPost(const QVariantMap &values, const RemoteDataAdapter::StreamedField &streamed,
                               int totalTimeoutMs)
{
    if (!m_open)
        open();
    return appendAnswer(m_adapter.ApplyChange(m_name, {RowChange::Insert, {}, values}, streamed, m_params, totalTimeoutMs));
}

int RemoteTable::appendAnswer(const DataTable &answer)
{
    // Copies row 0 of the answer by field name into a new row; fields the answer lacks stay as
    // appendRow leaves them, and answer fields the table lacks are dropped.
    const int row = m_data.appendRow();
    for (int c = 0; c < m_data.fieldCount(); ++c) {
        const int ac = answer.indexOf(m_data.field(c).name);
        if (ac >= 0)
            m_data.setValue(row, c, answer.value(0, ac));
    }
    return row;
}

void RemoteTable::editAndPost(int row, const QVariantMap &values)
{
    // The key is read from the stored row before the update, so a changed key field still
    // addresses the server's row; no total time-out is passed, so m_timeoutMs applies.
    const DataTable answer = m_adapter.ApplyChanges(m_name, {{RowChange::Update, keyOf(row), values}}, m_params);
    for (int c = 0; c < m_data.fieldCount(); ++c) {
        const int ac = answer.indexOf(m_data.field(c).name);
        if (ac >= 0)
            m_data.setValue(row, c, answer.value(0, ac));
    }
}

