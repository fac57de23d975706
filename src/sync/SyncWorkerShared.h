#pragma once

// What the worker's three source files (the table driver, the upload, the download) share: the
// statement helpers that name what failed, and the download's units of work.

#include "sync/SyncWorker_DM.h"

#include "data/DataTable.h"

#include "store/FbStatement.h"
#include "store/FbTransaction.h"
#include "store/SqlUtil.h"
#include "base/VarnexError.h"

#include <QElapsedTimer>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <chrono>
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

// The name of a worker's second connection, on which every other unit of a download commits.
inline QString commitConnectionOf(const QString &connectionName)
{
    return connectionName + QStringLiteral(".commit");
}

// The download's units of work run on two connections of the pass in turn: while one unit's
// commit waits for the disk on a helper thread, the next unit's pages are applied on the other
// connection. A unit is committed only after the one before it has been, so the stored mark never
// covers pages that were not committed. A unit does not see the rows of a commit still under way:
// a page holding one of them (a row the server changed again meanwhile) waits for that commit
// before it is applied, or it would insert the row a second time, or collide with its pending
// version.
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
    QSet<qint64> written;         // the ids of the rows the current unit wrote or removed
    QSet<qint64> pending;         // those of the unit whose commit runs
    bool holdCommits = false;     // test seam (TSyncPassContext::beforeOverlappedCommit)
    std::promise<void> waitedFor; // set once the commit under way is waited for
    QElapsedTimer since;          // since the current unit began
    int pages = 0;                // applied in it
    bool tableWasEmpty = false;

    ~Download()
    {
        // Its lane's transaction is in use until the commit is through.
        if (committing.valid()) {
            if (holdCommits)
                waitedFor.set_value();
            committing.wait();
        }
    }
    // Waits for the commit under way; throws what it failed with.
    void finishCommit()
    {
        if (!committing.valid())
            return;
        if (holdCommits)
            waitedFor.set_value();
        pending.clear();
        committing.get();
    }
    // Commits the unit on a helper thread, its rows kept as pending until it is through.
    void commitBeside(FbTransaction *unit)
    {
        pending = std::move(written);
        written.clear();
        std::shared_future<void> waited;
        if (holdCommits) {
            waitedFor = std::promise<void>();
            waited = waitedFor.get_future().share();
        }
        committing = std::async(std::launch::async, [unit, waited] {
            if (waited.valid())
                waited.wait_for(std::chrono::seconds(30));
            unit->commit();
        });
    }
    // Whether a row of the page is one that the commit under way holds.
    bool holdsPendingRow(const DataTable &page, int idColumn) const
    {
        if (pending.isEmpty() || idColumn < 0)
            return false;
        for (int r = 0; r < page.rowCount(); ++r)
            if (pending.contains(page.value(r, idColumn).toLongLong()))
                return true;
        return false;
    }
};

// The first page of a table, read by the worker of the table before it while its last commit ran.
struct TSyncFirstPage
{
    TSyncPageRequest request;
    qint64 after = 0; // the page's lower UPDATE_ID bound: the table's mark when it was read
    DataTable page;
};
