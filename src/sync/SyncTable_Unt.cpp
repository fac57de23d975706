/*
 * Runs one table's worker and turns any exception it throws, while it is built or while it runs,
 * into a failure recorded under the local table name that also ends the pass. SyncTables builds
 * the shared table list once.
 */
#include "sync/SyncTable_Unt.h"

#include "sync/SyncWorker_DM.h"
#include "base/VarnexError.h"

bool TSyncTable::Sync(TSyncPassContext &context, const TSyncRunValues &values) const
{
    try {
        TSyncWorkerDm worker(context, *this, values);
        return worker.PerformSyncForTable();
    } catch (const VarnexError &e) {
        context.errors << QStringLiteral("%1: %2").arg(localTableNameOf(tablename()), e.message());
    } catch (const std::exception &e) {
        context.errors << QStringLiteral("%1: %2").arg(localTableNameOf(tablename()), QString::fromLocal8Bit(e.what()));
    }
    // The worker could not even be set up: nothing local works, so no other table would.
    context.endedBy = localTableNameOf(tablename());
    return false;
}

const TSyncTableList &SyncTables()
{
    // A function-local static is initialised exactly once, even when several threads reach it
    // together.
    static const TSyncTableList list = [] {
        TSyncTableList out;
        for (const SynchronisedTable &t : synchronisedTables())
            out.emplace_back(t);
        return out;
    }();
    return list;
}
