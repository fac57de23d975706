#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

// The rows a --seed file adds to a new store: {"TABLE": [{"COLUMN": value, ...}, ...], ...}.
struct SeedTable
{
    QString table;
    QList<QVariantMap> rows; // each value null, a boolean, a number or a text
};

// Reads the text of a seed file, tables in the order of their names; throws VarnexError naming
// what is wrong (the table and column for a value that is a list or an object). Whether the
// tables and columns exist is the store's to say.
QList<SeedTable> readSeedFile(const QByteArray &json);
