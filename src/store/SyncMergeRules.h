#pragma once

#include <QString>
#include <QVariant>

// How an upload of the synchronisation meets a row that changed on the server since the store last
// had it: the rules the server applies and the program tells the officer of (docs/wire.md,
// "Several stores, one row"). Every rule is one row of a table below.
namespace SyncMergeRules {

// Columns kept by the synchronisation itself: written as sent, never a conflict.
inline bool isBookkeeping(const QString &column)
{
    static const QStringList columns = {QStringLiteral("ID"), QStringLiteral("UPDATE_ID"), QStringLiteral("IS_SYNCING"),
                                        QStringLiteral("UPDATE_TIMESTAMP")};
    return columns.contains(column);
}

// The laboratory's columns: what it sets when it completes a sample. An officer's upload never
// overwrites one that the laboratory has filled (the status only once it reads "COMPLETE"); they
// are written only where the server still holds what the officer's change was based on.
struct LaboratoryColumn
{
    const char *table;
    const char *column;
    const char *onlyWhen; // the server's value that makes it the laboratory's; nullptr: any value
};
inline constexpr LaboratoryColumn LaboratoryColumns[] = {
    {"SAMPLE", "SAMPLE_STATUS__CODE", "COMPLETE"},
    {"SAMPLE", "SAMPLE_STATUS_DESCRIPTION", "Complete"},
    {"SAMPLE", "FLAG_RETURNED_FROM_LAB", "T"},
    {"SAMPLE", "FLAG_SATISFACTORY", nullptr},
    {"SAMPLE", "LAB_RECEIPT_DATE", nullptr},
    {"SAMPLE", "LAB_RECEIPT_TIME", nullptr},
    {"SAMPLE", "LABORATORY_COMMENTS", nullptr},
    {"SAMPLE", "CDS_LABORATORY_RESULTS", nullptr},
    {"SAMPLE", "CDS_OUTCOMES", nullptr},
};

// An empty value (null, or empty text or bytes) is nobody's entry.
inline bool isEmptyValue(const QVariant &value)
{
    return !value.isValid() || value.isNull() || (value.canConvert<QString>() && value.toString().isEmpty());
}

// Whether the server's value of the column is the laboratory's, which no officer's upload replaces.
inline bool isLaboratoryValue(const QString &table, const QString &column, const QVariant &serverValue)
{
    if (isEmptyValue(serverValue))
        return false;
    for (const LaboratoryColumn &c : LaboratoryColumns)
        if (table == QLatin1String(c.table) && column == QLatin1String(c.column))
            return !c.onlyWhen || serverValue.toString() == QLatin1String(c.onlyWhen);
    return false;
}

// The values that delete a row: a deletion stands against an officer's edit of the same column
// (never against the laboratory's value), and an edit that meets one is told.
struct DeletingValue
{
    const char *table; // nullptr: every table with the column
    const char *column;
    const char *value;
};
inline constexpr DeletingValue DeletingValues[] = {
    {nullptr, "FLAG_DELETED", "T"},
    {"SAMPLE", "SAMPLE_STATUS__CODE", "DELETED"},
    {"SAMPLE", "SAMPLE_STATUS__CODE", "CANCELLED"},
};

inline bool isDeletion(const QString &table, const QString &column, const QVariant &value)
{
    for (const DeletingValue &d : DeletingValues)
        if ((!d.table || table == QLatin1String(d.table)) && column == QLatin1String(d.column)
            && value.toString() == QLatin1String(d.value))
            return true;
    return false;
}

} // namespace SyncMergeRules
