#pragma once

#include "data/DataTable.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

// What each column of a table can hold exactly, read once from the store's own catalogue: its
// kind, the characters of a text, the precision and scale of a decimal, the range of an integer
// and of a date. Every door through which a value reaches a column (the editors, the template
// editors, the imports, the server's reader of uploads) asks the same question of the same
// bounds, so that a value is kept as given or refused with a reason, never rounded, cut or
// overflowed by the database. The local store and the stand-in server build their tables from the
// same scripts, so the two sides read the same bounds.
class ColumnContract
{
public:
    ColumnContract() = default;

    // The columns of table (its name as the catalogue holds it, upper case), in their order.
    // Computed columns are left out: nothing is written to them. Throws VarnexError when the
    // catalogue cannot be read or holds no such table.
    static ColumnContract read(const QSqlDatabase &db, const QString &table);
    // The input parameters of a stored procedure, in their order, described as columns.
    static ColumnContract readProcedureInputs(const QSqlDatabase &db, const QString &procedure);

    // A column as the catalogue describes it: its RDB$FIELD_TYPE, RDB$FIELD_SUB_TYPE,
    // RDB$CHARACTER_LENGTH, RDB$FIELD_PRECISION and RDB$FIELD_SCALE (negative: digits after the
    // point). A decimal without a declared precision holds what its storage holds.
    static FieldDef fieldFromCatalogue(const QString &name, int type, int subType, int characterLength,
                                       int precision, int scale);

    const QString &name() const { return m_name; }
    const QList<FieldDef> &fields() const { return m_fields; }
    // The column of that name (any letter case), or nullptr.
    const FieldDef *field(const QString &column) const;

    // Why the column cannot hold value exactly, in words that follow the value ("has more than 1
    // digit after the decimal point"); empty when it can. NULL fits every column. A binary
    // fraction (a double) is taken as the shortest decimal that reads back as it, so 12.555 is
    // refused by a column of two decimals rather than rounded.
    static QString refusal(const FieldDef &field, const QVariant &value);
    // The value as the column keeps it (a decimal as its exact text in plain notation, an integer
    // as qint64, text as text); throws VarnexError naming the column, the value and the refusal.
    static QVariant kept(const FieldDef &field, const QVariant &value);
    // A value as messages show it: its text, or the start of a long text and an ellipsis (a whole
    // page of text helps nobody).
    static QString shownText(const QVariant &value);
    // "COLUMN: "value" <refusal>" for messages that name the column.
    static QString describeRefusal(const FieldDef &field, const QVariant &value, const QString &refusal);

    // The exact decimal text of a number given as text, integer or double, in plain notation
    // ("1e3" gives "1000"); empty when it is no finite number.
    static QString decimalText(const QVariant &value);
    // Characters as the database counts them: code points, not UTF-16 units.
    static qsizetype characterCount(const QString &text);

    // The first and last day a date column holds.
    static QDate firstDate() { return QDate(1, 1, 1); }
    static QDate lastDate() { return QDate(9999, 12, 31); }

private:
    static ColumnContract fromQuery(QSqlQuery &query, const QString &name);

    QString m_name;
    QList<FieldDef> m_fields;
    QHash<QString, int> m_index; // upper-case name -> position
};
