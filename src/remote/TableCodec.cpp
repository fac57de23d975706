/*
 * Converts the dataset side of the protocol between in-memory forms and CBOR: cells, field
 * definitions, tables, schemas, dataset parameters, where lists and row changes. Every decoding
 * failure becomes a ProtocolError whose text names the part that was bad. Cells, fields and tables
 * go through DataPacket. The other structures are built and read by hand as maps with fixed text
 * keys, and their loose values go through fromVariant and toVariant. Long byte values can travel
 * apart in a LongBytes: encodeTable replaces long Blob cells with what hold() returns, and each
 * decoder given that LongBytes passes decoded values through restore().
 */
#include "remote/TableCodec.h"

#include "data/DataPacket.h"

#include "remote/RemoteError.h"
#include "remote/WireCodec.h"

#include <QCborArray>
#include <QCborMap>
#include <QDate>
#include <QTime>

namespace Wire {

namespace {

// Reads a required text member. An absent member reads as undefined, so it is refused like any
// non-text value, and the message names `what` and the key.
QString text(const QCborMap &m, const char *key, const QString &what)
{
    const QCborValue v = m.value(QLatin1String(key));
    if (!v.isString())
        throw ProtocolError(QStringLiteral("%1 has no text \"%2\"").arg(what, QLatin1String(key)));
    return v.toString();
}

// Encodes the map member by member. A VarnexError from fromVariant (a date outside years 1 to
// 9999) is rethrown with the member's name in front, e.g. "field Born: The date … cannot be sent".
QCborValue plainMap(const QVariantMap &map)
{
    QCborMap out;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        try {
            out.insert(it.key(), fromVariant(it.value()));
        } catch (const VarnexError &e) {
            throw VarnexError(QStringLiteral("field %1: %2").arg(it.key(), e.message()));
        }
    }
    return out;
}

// Without a LongBytes the value passes unchanged; with one, restore decides whether the value is a
// placeholder to swap back.
QVariant restored(const QVariant &value, const LongBytes *held)
{
    return held ? held->restore(value) : value;
}

// The value of `what`, refused under its name when the protocol carries no such value.
QVariant namedValue(const QCborValue &v, const QString &what)
{
    // toVariant's message carries no context. Prefixing `what` tells the reader which parameter,
    // condition or member held the refused value.
    try {
        return toVariant(v);
    } catch (const ProtocolError &e) {
        throw ProtocolError(QStringLiteral("%1: %2").arg(what, e.message()));
    }
}

// Absent or null decodes as an empty map, so a row change may leave out key or values. An error
// names the member, e.g. The key of a row change, member "Id": ….
QVariantMap fromPlainMap(const QCborValue &v, const QString &what, const LongBytes *held)
{
    if (v.isUndefined() || v.isNull())
        return {};
    if (!v.isMap())
        throw ProtocolError(QStringLiteral("%1 is not a map").arg(what));
    QVariantMap out;
    const QCborMap m = v.toMap();
    for (auto it = m.cbegin(); it != m.cend(); ++it) {
        if (!it.key().isString())
            throw ProtocolError(QStringLiteral("%1 has a key that is not text").arg(what));
        // The value is decoded first (and refused under its member's name), and only then restored
        // from `held`.
        out.insert(it.key().toString(), restored(namedValue(it.value(), QStringLiteral("%1, member \"%2\"").arg(what, it.key().toString())), held));
    }
    return out;
}

} // namespace

// Tables travel in the same body as the dataset packet (fields, rowCount, columns), so one codec
// serves both; only the errors differ: here they are protocol errors.

QCborValue encodeCell(const FieldDef &field, const QVariant &value)
{
    return DataPacket::valueToCbor(field, value);
}

QVariant decodeCell(const FieldDef &field, const QCborValue &value)
{
    QVariant out;
    QString error;
    // DataPacket reports failure through its return value and error text; here that failure
    // becomes a thrown ProtocolError.
    if (!DataPacket::valueFromCbor(field, value, &out, &error))
        throw ProtocolError(QStringLiteral("Bad value: %1").arg(error));
    return out;
}

QCborValue encodeFields(const QList<FieldDef> &fields)
{
    return DataPacket::fieldsToCbor(fields);
}

QList<FieldDef> decodeFields(const QCborValue &value)
{
    QList<FieldDef> fields;
    QString error;
    if (!DataPacket::fieldsFromCbor(value, &fields, &error))
        throw ProtocolError(QStringLiteral("Bad field definitions: %1").arg(error));
    return fields;
}

QCborValue encodeTable(const DataTable &table)
{
    return DataPacket::tableToCbor(table);
}

QCborValue encodeTable(const DataTable &table, LongBytes &held, const QCborArray *encodedFields)
{
    // Works on a copy, so the caller's table keeps its real bytes while the encoded one carries
    // placeholders.
    DataTable holding = table;
    for (int c = 0; c < holding.fieldCount(); ++c) {
        if (holding.field(c).type != FieldType::Blob)
            continue;
        for (int r = 0; r < holding.rowCount(); ++r) {
            const QVariant v = holding.value(r, c);
            // Only non-null Blob cells at least LongBytes::MinSize bytes long are held. A cell
            // exactly MinSize long is held; one a byte shorter stays inline.
            if (!v.isNull() && v.toByteArray().size() >= LongBytes::MinSize)
                holding.setValue(r, c, held.hold(v.toByteArray()));
        }
    }
    // With `encodedFields`, DataPacket reuses the field array encoded earlier instead of encoding
    // the fields again.
    return encodedFields ? DataPacket::tableToCbor(holding, *encodedFields) : encodeTable(holding);
}

DataTable decodeTable(const QCborValue &value, const LongBytes *held)
{
    DataTable table;
    QString error;
    if (!DataPacket::tableFromCbor(value, &table, &error))
        throw ProtocolError(QStringLiteral("Bad table: %1").arg(error));
    // Restoring runs only on Blob columns, and is skipped entirely when nothing was held.
    if (held && !held->isEmpty())
        for (int c = 0; c < table.fieldCount(); ++c)
            if (table.field(c).type == FieldType::Blob)
                for (int r = 0; r < table.rowCount(); ++r)
                    table.setValue(r, c, held->restore(table.value(r, c)));
    return table;
}

QCborValue encodeSchema(const DatasetSchema &schema)
{
    QCborMap m;
    m.insert(QStringLiteral("name"), schema.name);
    m.insert(QStringLiteral("fields"), encodeFields(schema.fields));
    m.insert(QStringLiteral("key"), QCborArray::fromStringList(schema.keyFields));
    m.insert(QStringLiteral("params"), QCborArray::fromStringList(schema.paramNames));
    m.insert(QStringLiteral("writable"), schema.writable);
    return m;
}

// Only the name is required. A missing "key" or "params" array reads as an empty list, and
// non-text entries become empty text. "writable" is false when it is absent or not a boolean.
DatasetSchema decodeSchema(const QCborValue &value)
{
    if (!value.isMap())
        throw ProtocolError(QStringLiteral("The schema is not a map"));
    const QCborMap m = value.toMap();
    DatasetSchema s;
    s.name = text(m, "name", QStringLiteral("The schema"));
    s.fields = decodeFields(m.value(QStringLiteral("fields")));
    for (const QCborValue &k : m.value(QStringLiteral("key")).toArray())
        s.keyFields << k.toString();
    for (const QCborValue &k : m.value(QStringLiteral("params")).toArray())
        s.paramNames << k.toString();
    s.writable = m.value(QStringLiteral("writable")).toBool(false);
    return s;
}

// Each parameter becomes a {name, value} map. fromVariant throws VarnexError for a date outside
// years 1 to 9999.
QCborValue encodeDatasetParams(const QList<DatasetParam> &params)
{
    QCborArray out;
    for (const DatasetParam &p : params) {
        QCborMap m;
        m.insert(QStringLiteral("name"), p.name);
        m.insert(QStringLiteral("value"), fromVariant(p.value));
        out.append(m);
    }
    return out;
}

// Absent or null means no parameters. Each item needs a text name, and its value is decoded under
// that name, then restored from `held`.
QList<DatasetParam> decodeDatasetParams(const QCborValue &value, const LongBytes *held)
{
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isArray())
        throw ProtocolError(QStringLiteral("The dataset parameters are not a list"));
    QList<DatasetParam> out;
    for (const QCborValue &item : value.toArray()) {
        if (!item.isMap())
            throw ProtocolError(QStringLiteral("A dataset parameter is not a map"));
        const QCborMap m = item.toMap();
        const QString name = text(m, "name", QStringLiteral("A dataset parameter"));
        out.append({name, restored(namedValue(m.value(QStringLiteral("value")), QStringLiteral("The dataset parameter \"%1\"").arg(name)), held)});
    }
    return out;
}

// These three words must match the ones decodeWhere accepts. An operator outside the enum gives
// empty text, which decodeWhere refuses.
QString operatorName(WhereItem::Operator op)
{
    switch (op) {
    case WhereItem::Equal: return QStringLiteral("equal");
    case WhereItem::Different: return QStringLiteral("different");
    case WhereItem::Greater: return QStringLiteral("greater");
    }
    return {};
}

QCborValue encodeWhere(const QList<WhereItem> &where)
{
    QCborArray out;
    for (const WhereItem &w : where) {
        QCborMap m;
        m.insert(QStringLiteral("field"), w.field);
        m.insert(QStringLiteral("operator"), operatorName(w.op));
        m.insert(QStringLiteral("value"), fromVariant(w.value));
        out.append(m);
    }
    return out;
}

QList<WhereItem> decodeWhere(const QCborValue &value)
{
    // Absent or null means no conditions, which is an empty AND.
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isArray())
        throw ProtocolError(QStringLiteral("The where list is not a list"));
    QList<WhereItem> out;
    for (const QCborValue &item : value.toArray()) {
        if (!item.isMap())
            throw ProtocolError(QStringLiteral("A where condition is not a map"));
        const QCborMap m = item.toMap();
        WhereItem w;
        w.field = text(m, "field", QStringLiteral("A where condition"));
        const QString op = text(m, "operator", QStringLiteral("A where condition"));
        // The operator word is compared exactly, case included; any other word throws.
        if (op == QLatin1String("equal"))
            w.op = WhereItem::Equal;
        else if (op == QLatin1String("different"))
            w.op = WhereItem::Different;
        else if (op == QLatin1String("greater"))
            w.op = WhereItem::Greater;
        else
            throw ProtocolError(QStringLiteral("Unknown where operator \"%1\"").arg(op));
        w.value = namedValue(m.value(QStringLiteral("value")), QStringLiteral("The where condition on \"%1\"").arg(w.field));
        out.append(w);
    }
    return out;
}

QCborValue encodeChanges(const QList<RowChange> &changes)
{
    QCborArray out;
    for (const RowChange &c : changes) {
        QCborMap m;
        // Insert gives "insert" and Update gives "update"; every other kind is sent as "delete".
        m.insert(QStringLiteral("kind"), c.kind == RowChange::Insert ? QStringLiteral("insert")
                                         : c.kind == RowChange::Update ? QStringLiteral("update")
                                                                       : QStringLiteral("delete"));
        m.insert(QStringLiteral("key"), plainMap(c.key));
        m.insert(QStringLiteral("values"), plainMap(c.values));
        out.append(m);
    }
    return out;
}

QList<RowChange> decodeChanges(const QCborValue &value, const LongBytes *held)
{
    // Unlike the other list decoders, this one refuses absent or null changes: the value must be
    // an array.
    if (!value.isArray())
        throw ProtocolError(QStringLiteral("The changes are not a list"));
    QList<RowChange> out;
    for (const QCborValue &item : value.toArray()) {
        if (!item.isMap())
            throw ProtocolError(QStringLiteral("A row change is not a map"));
        const QCborMap m = item.toMap();
        RowChange c;
        const QString kind = text(m, "kind", QStringLiteral("A row change"));
        if (kind == QLatin1String("insert"))
            c.kind = RowChange::Insert;
        else if (kind == QLatin1String("update"))
            c.kind = RowChange::Update;
        else if (kind == QLatin1String("delete"))
            c.kind = RowChange::Delete;
        else
            throw ProtocolError(QStringLiteral("Unknown row change \"%1\"").arg(kind));
        // Key and values may each be missing, which gives an empty map; a delete, for example, may
        // send no values.
        c.key = fromPlainMap(m.value(QStringLiteral("key")), QStringLiteral("The key of a row change"), held);
        c.values = fromPlainMap(m.value(QStringLiteral("values")), QStringLiteral("The values of a row change"), held);
        out.append(c);
    }
    return out;
}

} // namespace Wire
