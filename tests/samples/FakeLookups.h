/*
 * Stands in for the sample lookups with in-memory lists that the test fills through set, setNames
 * and setHelp. Each of these calls replaces any earlier list or help text under the same key. A
 * list the fake does not hold reads as an empty map, so its row count is zero, no code or name is
 * found and descriptions are empty strings.
 */
#pragma once

#include "samples/SampleLookups.h"

#include <QHash>
#include <QMap>
#include <QStringList>

// Lookup lists for the sample tests: each list a map of code (or country name) to description.
class FakeLookups : public SampleLookups
{
public:
    void set(const QString &list, const QMap<QString, QString> &rows) { m_lists.insert(list, rows); }
    // Fills a list with names only, each with an empty description.
    void setNames(const QString &list, const QStringList &names)
    {
        QMap<QString, QString> rows;
        for (const QString &n : names)
            rows.insert(n, QString());
        m_lists.insert(list, rows);
    }
    void setHelp(const QString &code, const QString &text) { m_help.insert(code, text); }

    int rowCount(const QString &list) const override { return int(m_lists.value(list).size()); }
    bool CheckCodeExists(const QString &code, const QString &list) const override
    {
        return m_lists.value(list).contains(code);
    }
    bool hasName(const QString &name, const QString &list) const override { return m_lists.value(list).contains(name); }
    // Matches regardless of letter case and returns the stored spelling. Keys come in QMap order,
    // so of two stored names differing only in case, the one that sorts first wins.
    QString listedName(const QString &name, const QString &list) const override
    {
        for (const QString &listed : m_lists.value(list).keys())
            if (listed.compare(name, Qt::CaseInsensitive) == 0)
                return listed;
        return QString();
    }
    QString description(const QString &code, const QString &list) const override
    {
        return m_lists.value(list).value(code);
    }
    QString HelpForCategory(const QString &code) const override
    {
        // A category without help text yields a fixed default message, never an empty string.
        return m_help.value(code, QStringLiteral("No help for this category."));
    }

private:
    QHash<QString, QMap<QString, QString>> m_lists;
    QHash<QString, QString> m_help;
};
