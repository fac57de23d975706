#pragma once

#include "data/DataTable.h"

#include <QList>
#include <QString>

// What a page of the server's rows must be before anything of it is applied. A page that fails
// is refused whole with a ProtocolError naming the table, the row and what is wrong: nothing of
// it is written, and the table's mark stays where it was.
namespace SyncPageCheck {

// The largest row a page may bring, counted as the bytes of its texts and blobs: the largest
// message body the server takes from anyone (docs/wire.md), so no row comes down that could not
// have gone up.
constexpr qint64 MaxRowBytes = qint64(256) * 1024 * 1024;

// The highest UPDATE_ID a page names as it was sent, 0 when it names none; nothing is checked.
qint64 highestStamp(const DataTable &page);

// Every row's ID and UPDATE_ID, and returns the mark the page reaches (its last row's UPDATE_ID;
// `after` when it has no rows). Refused: a row without an integer ID or UPDATE_ID; an UPDATE_ID
// not above `after` (a negative one included: those are the store's pending local changes), not
// above the row's before it, or above `ceiling`, where the server's sequence of stamps stood when
// it was last asked (no stamp it has given lies beyond); an ID twice.
qint64 checkStamps(const DataTable &page, const QString &table, qint64 after, qint64 ceiling);

// Every value of the page that the local table stores, against the local column of the same name
// (`local`, as ColumnContract reads them): a text longer than its column holds, and a row above
// maxRowBytes, are refused with the column's name and the start of the value.
void checkValues(const DataTable &page, const QString &table, const QList<FieldDef> &local,
                 qint64 maxRowBytes = MaxRowBytes);

} // namespace SyncPageCheck
