#pragma once

// What the worker's three source files (the table driver, the upload, the download) share: the
// statement helpers that name what failed, and the download's units of work.

#include "sync/SyncWorker_DM.h"

#include "store/FbStatement.h"
#include "store/FbTransaction.h"
#include "store/SqlUtil.h"
#include "base/VarnexError.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>

#include <future>
#include <map>
#include <memory>

namespace SyncWorkerSql {

inline void execOrThrow(QSqlQuery &q, const QString &what)
{
    if (!q.exec())
        throw VarnexError(QStringLiteral("%1: %2").arg(what, q.lastError().text()));
}

inline QSqlQuery prepareOrThrow(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw VarnexError(QStringLiteral("%1: %2").arg(sql.left(60), q.lastError().text()));
    return q;
}

// SqlUtil's statement and value helpers, with a failure naming what was being done.
inline QSqlQuery runOrThrow(const QSqlDatabase &db, const QString &what, const QString &sql, const QVariantList &params = {})
{
    try {
        return SqlUtil::exec(db, sql, params);
    } catch (const VarnexError &e) {
        throw VarnexError(QStringLiteral("%1: %2").arg(what, e.message()));
    }
}

inline QVariant scalarOrThrow(const QSqlDatabase &db, const QString &what, const QString &sql, const QVariantList &params = {})
{
    QSqlQuery q = runOrThrow(db, what, sql, params);
    return q.next() ? q.value(0) : QVariant();
}

inline QString describe(const std::exception &e)
{
    if (const auto *v = dynamic_cast<const VarnexError *>(&e))
        return v->message();
    return QString::fromLocal8Bit(e.what());
}

} // namespace SyncWorkerSql

// The download's units of work run on two connections of the pass in turn: while one unit's
// commit waits for the disk on a helper thread, the next unit's pages are applied on the other
// connection. A unit is committed only after the one before it has been, so the stored mark never
// covers pages that were not committed.
struct TSyncWorkerDm::Download
{
    struct Lane
    {
        std::unique_ptr<FbTransaction> transaction;
        std::map<QString, std::unique_ptr<FbStatement>> statements; // prepared once, by their text
    };
    Lane lanes[2];
    int current = 0;
    std::future<void> committing; // the other lane's commit, while it runs
    QElapsedTimer since;          // since the current unit began
    int pages = 0;                // applied in it
    bool tableWasEmpty = false;

    ~Download()
    {
        // Its lane's transaction is in use until the commit is through.
        if (committing.valid())
            committing.wait();
    }
    // Waits for the commit under way; throws what it failed with.
    void finishCommit()
    {
        if (committing.valid())
            committing.get();
    }
};
