/*
 * Checks a page of the server's rows before any of it is applied, and throws a ProtocolError for
 * the first row at fault. checkStamps needs the page's integer ID and UPDATE_ID columns: it
 * returns the mark the page reaches. checkValues bounds each row's size and the length of its
 * texts against the local columns. highestStamp only reads the stamps, so the caller can raise the
 * ceiling before checkStamps tests against it. The anonymous helpers find integer columns, read
 * nullable integers and word the refusals.
 */
#include "sync/SyncPageCheck.h"

#include "data/ColumnContract.h"
#include "data/DataTable.h"
#include "remote/RemoteError.h"

#include <QSet>

#include <optional>

namespace SyncPageCheck {

namespace {

bool isInteger(FieldType type)
{
    return type == FieldType::Int16 || type == FieldType::Int32 || type == FieldType::Int64;
}

// The integer column of that name, or -1 when the page has none of an integer type.
int integerColumn(const DataTable &page, const char *name)
{
    const int c = page.indexOf(QLatin1String(name));
    // A column of that name with a non-integer type counts as absent, so a page whose ID arrives
    // as text is refused as if it had none.
    return c >= 0 && isInteger(page.field(c).type) ? c : -1;
}

std::optional<qint64> integerAt(const DataTable &page, int row, int column)
{
    const QVariant &v = page.value(row, column);
    // A null is kept apart from 0, so checkStamps can refuse a row that lacks a stamp instead of
    // reading it as 0.
    if (v.isNull())
        return std::nullopt;
    return v.toLongLong();
}

ProtocolError refused(const QString &table, int row, const QString &why)
{
    // Rows are named counting from one: the row at index 0 reads "its row 1".
    return ProtocolError(QStringLiteral("The server's page of %1 is refused: its row %2 %3").arg(table).arg(row + 1).arg(why));
}

qint64 byteSize(const QVariant &v)
{
    // An estimate: a text counts two bytes per UTF-16 unit ("abc" is 6), a blob its length, any
    // other value (numbers, dates, nulls) 8.
    switch (v.metaType().id()) {
    case QMetaType::QString:
        return qint64(v.toString().size()) * 2;
    case QMetaType::QByteArray:
        return v.toByteArray().size();
    default:
        return 8;
    }
}

} // namespace

qint64 highestStamp(const DataTable &page)
{
    const int c = integerColumn(page, "UPDATE_ID");
    qint64 highest = 0;
    // A page without an integer UPDATE_ID gives 0, and a null stamp counts as 0.
    for (int r = 0; c >= 0 && r < page.rowCount(); ++r)
        highest = std::max(highest, integerAt(page, r, c).value_or(0));
    return highest;
}

qint64 checkStamps(const DataTable &page, const QString &table, qint64 after, qint64 ceiling)
{
    // An empty page keeps the mark and is not checked for its columns.
    if (page.rowCount() == 0)
        return after;
    const int id = integerColumn(page, "ID");
    const int stamp = integerColumn(page, "UPDATE_ID");
    if (id < 0 || stamp < 0)
        throw ProtocolError(QStringLiteral("The server's page of %1 is refused: it has no integer ID and UPDATE_ID").arg(table));
    QSet<qint64> ids;
    ids.reserve(page.rowCount());
    // Starting at `after`, the first row meets the `after` test first, which gives the clearer
    // message. Example: after 10 and stamps 11, 13, 12: the third row is refused as not above 13.
    qint64 before = after;
    for (int r = 0; r < page.rowCount(); ++r) {
        const std::optional<qint64> rowId = integerAt(page, r, id);
        const std::optional<qint64> rowStamp = integerAt(page, r, stamp);
        if (!rowId || !rowStamp)
            throw refused(table, r, QStringLiteral("has no ID or no UPDATE_ID"));
        if (*rowStamp <= after)
            throw refused(table, r, QStringLiteral("has the UPDATE_ID %1, not above %2, which the table has already")
                                        .arg(*rowStamp).arg(after));
        if (*rowStamp <= before)
            throw refused(table, r, QStringLiteral("has the UPDATE_ID %1, not above the row's before it (%2)")
                                        .arg(*rowStamp).arg(before));
        if (*rowStamp > ceiling)
            throw refused(table, r, QStringLiteral("has the UPDATE_ID %1, which the server has not given yet (its "
                                                   "sequence stands at %2)").arg(*rowStamp).arg(ceiling));
        if (ids.contains(*rowId))
            throw refused(table, r, QStringLiteral("has the ID %1 of a row before it").arg(*rowId));
        ids.insert(*rowId);
        before = *rowStamp;
    }
    // Stamps rise strictly, so the last row's stamp is also the page's highest.
    return before;
}

void checkValues(const DataTable &page, const QString &table, const QList<FieldDef> &local, qint64 maxRowBytes)
{
    // The page's columns that the local table has, with their local bounds.
    QList<std::pair<int, const FieldDef *>> columns;
    // Only columns the local table has are checked and counted; columns found only on the server
    // are ignored.
    for (const FieldDef &field : local)
        if (const int c = page.indexOf(field.name); c >= 0)
            columns.append({c, &field});
    for (int r = 0; r < page.rowCount(); ++r) {
        qint64 bytes = 0;
        for (const auto &[c, field] : std::as_const(columns)) {
            const QVariant &v = page.value(r, c);
            // The sum runs over one row and is tested after each column, so the column named is
            // the one that crossed the limit. With a limit of 10, texts of 4 and 4 characters
            // reach 8, then 16, and the second column is named.
            bytes += byteSize(v);
            if (bytes > maxRowBytes)
                throw refused(table, r, QStringLiteral("takes more than %1 bytes by the column %2").arg(maxRowBytes).arg(field->name));
            // Characters are never more than UTF-16 units: only a text longer in units can be too long.
            if (field->type != FieldType::String || field->size <= 0 || v.metaType().id() != QMetaType::QString
                || v.toString().size() <= field->size)
                continue;
            // An empty refusal means the value fits its column.
            if (const QString why = ColumnContract::refusal(*field, v); !why.isEmpty())
                throw refused(table, r, QStringLiteral("cannot be stored: ") + ColumnContract::describeRefusal(*field, v, why));
        }
    }
}

} // namespace SyncPageCheck
