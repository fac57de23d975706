#include "SeedFile.h"

#include "base/VarnexError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QList<SeedTable> readSeedFile(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        throw VarnexError(QStringLiteral("not valid JSON: %1 at offset %2").arg(error.errorString()).arg(error.offset));
    if (!doc.isObject())
        throw VarnexError(QStringLiteral("not a JSON object"));
    QList<SeedTable> tables;
    const QJsonObject root = doc.object();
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
            table.rows << columns.toVariantMap();
        }
        tables << table;
    }
    return tables;
}
