#pragma once

#include <QByteArray>
#include <QJsonObject>

// The JSON object that text holds; throws VarnexError saying "not valid JSON" (with what the parser
// found and where) or "not a JSON object". The caller's message names the file.
QJsonObject readJsonObject(const QByteArray &text);
