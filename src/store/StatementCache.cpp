#include "store/StatementCache.h"

#include "base/VarnexError.h"

#include <QDateTime>
#include <QSqlError>

#include <optional>

struct StatementCache::Statement
{
    explicit Statement(const QSqlDatabase &db) : query(db) {}
    QSqlQuery query;
    std::optional<QSqlRecord> record;
    // The values bound at the last run: the query keeps them from run to run.
    QVariantList bound;
};

namespace {

// Whether binding b in place of a changes nothing the driver sends: the same type, the same
// nullness (a null text is NULL, an empty one is not) and the same value (a date and time as its
// own reading: two readings of one instant are different values).
bool sameBinding(const QVariant &a, const QVariant &b)
{
    if (a.metaType() != b.metaType() || a.isNull() != b.isNull())
        return false;
    switch (a.metaType().id()) {
    case QMetaType::QString: {
        const QString &x = *static_cast<const QString *>(a.constData());
        const QString &y = *static_cast<const QString *>(b.constData());
        return x.isNull() == y.isNull() && x == y;
    }
    case QMetaType::QDateTime: {
        const QDateTime &x = *static_cast<const QDateTime *>(a.constData());
        const QDateTime &y = *static_cast<const QDateTime *>(b.constData());
        return x.date() == y.date() && x.time() == y.time();
    }
    default:
        return a == b;
    }
}

} // namespace

StatementCache::StatementCache(const QSqlDatabase &db) : m_db(db)
{
}

StatementCache::~StatementCache() = default;

QSqlQuery &StatementCache::exec(const QString &sql, const QVariantList &values)
{
    std::shared_ptr<Statement> &slot = m_statements[sql];
    if (!slot) {
        auto statement = std::make_shared<Statement>(m_db);
        statement->query.setForwardOnly(true);
        if (!statement->query.prepare(sql)) {
            const QString error = statement->query.lastError().text();
            m_statements.remove(sql);
            throw VarnexError(error);
        }
        slot = std::move(statement);
    }
    QSqlQuery &query = slot->query;
    // Binding a value costs the driver more than comparing it: bulk work repeats most values from
    // row to row (the empty ones above all), so only those that changed are bound again.
    QVariantList &bound = slot->bound;
    const bool rebindAll = bound.size() != values.size();
    for (int i = 0; i < values.size(); ++i)
        if (rebindAll || !sameBinding(bound.at(i), values.at(i)))
            query.bindValue(i, values.at(i));
    bound = values;
    if (!query.exec())
        throw VarnexError(query.lastError().text());
    return query;
}

const QSqlRecord &StatementCache::record(const QString &sql)
{
    const auto it = m_statements.constFind(sql);
    if (it == m_statements.constEnd())
        throw VarnexError(QStringLiteral("The statement has not been run: %1").arg(sql));
    Statement &statement = **it;
    if (!statement.record)
        statement.record = statement.query.record();
    return *statement.record;
}

void StatementCache::clear()
{
    m_statements.clear();
}
