/*
 * Parses text as JSON and returns its top-level object; a parse failure (with the parser's message
 * and byte offset) or any other top-level value throws.
 */
#include "JsonText.h"

#include "base/VarnexError.h"

#include <QJsonDocument>

QJsonObject readJsonObject(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        throw VarnexError(QStringLiteral("not valid JSON: %1 at offset %2").arg(error.errorString()).arg(error.offset));
    if (!doc.isObject())
        throw VarnexError(QStringLiteral("not a JSON object"));
    return doc.object();
}
