/*
 * Turns a seed file's JSON text into one entry per top-level key, each holding that key's rows as
 * variant maps. Any failure throws, naming the table and, for a nested value, the column.
 */
#include "SeedFile.h"
#include "JsonText.h"

#include "base/VarnexError.h"

#include <QJsonArray>
#include <QJsonObject>

QList<SeedTable> readSeedFile(const QByteArray &json)
{
    QList<SeedTable> tables;
    const QJsonObject root = readJsonObject(json);
    // QJsonObject iterates its keys in sorted order, so tables come out ordered by name, not as
    // written in the file.
    for (auto it = root.begin(); it != root.end(); ++it) {
        if (!it.value().isArray())
            throw VarnexError(QStringLiteral("\"%1\" is not a list of rows").arg(it.key()));
        SeedTable table{it.key(), {}};
        for (const QJsonValue &row : it.value().toArray()) {
            if (!row.isObject())
                throw VarnexError(QStringLiteral("a row of \"%1\" is not an object").arg(it.key()));
            const QJsonObject columns = row.toObject();
            // A list or an object has no column to go to: the store would bind it as some text.
            for (auto c = columns.begin(); c != columns.end(); ++c)
                if (c.value().isArray() || c.value().isObject())
                    throw VarnexError(QStringLiteral("the column \"%1\" of a row of \"%2\" holds a list or an object, not a value")
                                          .arg(c.key(), it.key()));
            // Only null, booleans, numbers and strings reach here, since nested values were
            // refused above.
            table.rows << columns.toVariantMap();
        }
        tables << table;
    }
    return tables;
}
