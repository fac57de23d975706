/*
 * Runs SQL against a QSqlDatabase with positional bound values, turning any driver failure into a
 * DatabaseError that carries the driver's own text, and builds SQL text for quoted identifiers,
 * exact decimal casts and chunked IN conditions. scalar and nextGeneratorValue go through exec, so
 * they prepare, bind and throw the same way. splitScript walks a script one character at a time,
 * using skipQuotedOrComment to step over literals and comments and tracking the terminator that
 * SET TERM lines change. runScript sends each piece through execDirect, unprepared.
 */
#include "store/SqlUtil.h"

#include "store/DatabaseError.h"

#include <QRegularExpression>
#include <QSqlError>

#include <algorithm>

namespace SqlUtil {

QSqlQuery exec(const QSqlDatabase &db, const QString &sql, const QVariantList &params)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw DatabaseError(q.lastError().text());
    // Values bind in list order, the first to the first "?".
    for (const QVariant &p : params)
        q.addBindValue(p);
    if (!q.exec())
        throw DatabaseError(q.lastError().text());
    return q;
}

QVariant scalar(const QSqlDatabase &db, const QString &sql, const QVariantList &params)
{
    QSqlQuery q = exec(db, sql, params);
    // Only the first row is read. A NULL in that row and no row at all both give a null QVariant.
    return q.next() ? q.value(0) : QVariant();
}

qsizetype skipQuotedOrComment(const QString &sql, qsizetype i)
{
    const qsizetype n = sql.size();
    if (i >= n)
        return i;
    const QChar c = sql.at(i);
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
        // A doubled quote stands for itself inside the literal.
        qsizetype j = i + 1;
        // For 'it''s' the doubled quote is stepped over as a pair, so the scan stops only at the
        // final quote. An unclosed literal runs to the end, and qMin keeps the result at n.
        while (j < n) {
            if (sql.at(j) == c) {
                if (j + 1 < n && sql.at(j + 1) == c) {
                    j += 2;
                    continue;
                }
                break;
            }
            ++j;
        }
        return qMin(n, j + 1);
    }
    if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
        const qsizetype eol = sql.indexOf(QLatin1Char('\n'), i);
        // The result points at the newline itself, so the caller keeps the line break with the
        // text that follows.
        return eol < 0 ? n : eol;
    }
    if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
        const qsizetype close = sql.indexOf(QLatin1String("*/"), i + 2);
        // An unclosed block comment swallows the rest of the text.
        return close < 0 ? n : close + 2;
    }
    return i;
}

void requireIdentifier(const QString &name, const char *what)
{
    // A letter, then up to 62 letters, digits, "_" or "$": at most 63 characters in all.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,62}$"));
    if (!identifier.match(name).hasMatch())
        throw VarnexError(QStringLiteral("Invalid %1 name '%2'.").arg(QLatin1String(what), name));
}

QString quoteIdentifier(const QString &name)
{
    // For example, a"b becomes "a""b".
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

namespace {
// Digits, sign and point of the widest decimal a column holds, with room to spare.
constexpr int DecimalTextLength = 40;
constexpr int MaxDecimalPrecision = 18;
} // namespace

QString decimalParameter(int scale)
{
    // With scale 2 this gives CAST(CAST(? AS VARCHAR(40)) AS DECIMAL(18, 2)).
    return QStringLiteral("CAST(CAST(? AS VARCHAR(%1)) AS DECIMAL(%2, %3))").arg(DecimalTextLength).arg(MaxDecimalPrecision).arg(scale);
}

QString decimalAsText(const QString &column)
{
    const QString quoted = quoteIdentifier(column);
    // For column PRICE this gives CAST("PRICE" AS VARCHAR(40)) AS "PRICE", so the result column
    // keeps its name.
    return QStringLiteral("CAST(%1 AS VARCHAR(%2)) AS %1").arg(quoted).arg(DecimalTextLength);
}

void beginTransaction(QSqlDatabase &db)
{
    if (!db.transaction())
        throw DatabaseError(db.lastError().text());
}

void commitTransaction(QSqlDatabase &db)
{
    if (!db.commit()) {
        // The error text is read before the rollback, so a message from the rollback cannot
        // replace it.
        const QString error = db.lastError().text();
        db.rollback();
        throw DatabaseError(error);
    }
}

namespace {
// True when the text holds nothing but blanks and comments.
bool onlyComments(const QString &text)
{
    static const QRegularExpression comments(QStringLiteral(R"(/\*.*?\*/|--[^\n]*)"),
                                             QRegularExpression::DotMatchesEverythingOption);
    QString rest = text;
    rest.remove(comments);
    return rest.trimmed().isEmpty();
}
} // namespace

QStringList splitScript(const QString &script)
{
    // Reads the script character by character so that a terminator inside a comment or a string
    // literal does not end a statement.
    static const QRegularExpression setTerm(QStringLiteral(R"(\GSET\s+TERM\s+(\S+?)\s*(\S+)[ \t]*(\r?\n|$))"),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList statements;
    QString terminator = QStringLiteral(";");
    QString current;
    const qsizetype n = script.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = script.at(i);
        const qsizetype skipped = skipQuotedOrComment(script, i);
        if (skipped != i) {
            current += script.mid(i, skipped - i);
            i = skipped;
            continue;
        }
        // SET TERM counts only at the start of a statement. The letter test is a cheap filter
        // before the regex, which \G anchors at position i.
        if (onlyComments(current) && (c == QLatin1Char('S') || c == QLatin1Char('s'))) {
            const QRegularExpressionMatch m = setTerm.match(script, i);
            if (m.hasMatch()) {
                // "SET TERM ^ ;" is itself ended by the terminator in force before it.
                QString newTerm = m.captured(1);
                // With ";" in force, "SET TERM ^ ;" captures "^" and ";". The second token equals
                // the old terminator, so nothing is chopped and "^" becomes the terminator.
                if (m.captured(2) != terminator && newTerm.endsWith(terminator))
                    newTerm.chop(terminator.size());
                terminator = newTerm;
                current.clear();
                // The SET TERM line and its line end are consumed and never become a statement.
                i = m.capturedEnd(0);
                continue;
            }
        }
        // A terminator of several characters matches only as a whole.
        if (script.mid(i, terminator.size()) == terminator) {
            if (!onlyComments(current))
                statements << current.trimmed();
            current.clear();
            i += terminator.size();
            continue;
        }
        current += c;
        ++i;
    }
    // The last statement needs no terminator.
    if (!onlyComments(current))
        statements << current.trimmed();
    return statements;
}

void runScript(const QSqlDatabase &db, const QString &script)
{
    for (const QString &statement : splitScript(script)) {
        if (statement.compare(QLatin1String("COMMIT"), Qt::CaseInsensitive) == 0)
            continue; // every statement already commits on its own
        execDirect(db, statement);
    }
}

void execDirect(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw DatabaseError(q.lastError().text());
}

qint64 nextGeneratorValue(const QSqlDatabase &db, const QString &generator)
{
    // This is checked before the name, so a closed connection is reported as such.
    if (!db.isOpen())
        throw VarnexError(QStringLiteral("The local database is not open"));
    // A generator name cannot be a bound parameter; it must be a bare identifier.
    requireIdentifier(generator, "generator");
    // The name is spliced into the text only after requireIdentifier has passed it. RDB$DATABASE
    // has exactly one row, so the select returns one value.
    const QVariant value = scalar(db, QStringLiteral("SELECT NEXT VALUE FOR %1 FROM RDB$DATABASE").arg(generator));
    if (value.isNull())
        throw VarnexError(QStringLiteral("Cannot read the generator %1").arg(generator));
    return value.toLongLong();
}

SqlInList sqlInList(const QStringList &items)
{
    SqlInList list;
    if (items.isEmpty()) {
        list.placeholders = QStringLiteral("NULL");
        return list;
    }
    QStringList marks;
    for (const QString &item : items) {
        marks << QStringLiteral("?");
        list.values << item;
    }
    list.placeholders = marks.join(QLatin1Char(','));
    return list;
}

SqlCondition sqlInCondition(const QString &column, const QVariantList &values)
{
    SqlCondition condition;
    if (values.isEmpty()) {
        condition.text = QStringLiteral("1 = 0");
        return condition;
    }
    QStringList lists;
    // For 3200 values this makes lists of 1500, 1500 and 200, and all 3200 values are bound in
    // order.
    for (qsizetype start = 0; start < values.size(); start += MaxInListItems) {
        const qsizetype count = std::min<qsizetype>(MaxInListItems, values.size() - start);
        QStringList marks(count, QStringLiteral("?"));
        lists << column + QStringLiteral(" IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    // The outer parentheses keep the ORs from mixing with an AND around the condition.
    condition.text = QLatin1Char('(') + lists.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    condition.values = values;
    return condition;
}

} // namespace SqlUtil
