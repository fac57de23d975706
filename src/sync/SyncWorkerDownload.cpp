// The download half of the worker: the server's rows newer than the table's high-water mark,
// page by page, applied in units of work committed together with the mark they reach.
#include "sync/SyncWorker_DM.h"
#include "sync/SyncWorkerShared.h"
#include "sync/SyncTable_Unt.h"
#include "sync/SyncPageCheck.h"

#include "store/LocalDatabase.h"
#include "data/DataTable.h"
#include "core/Main_DM.h"
#include "remote/RemoteError.h"
#include "remote/SyncService.h"
#include "remote/SyncWorkerHelper_DM.h"

#include <QSet>

#include <optional>

using namespace SyncWorkerSql;

qint64 TSyncWorkerDm::GetLastUpdateIdSaved()
{
    return scalarOrThrow(connection(), QStringLiteral("Reading the high-water mark"),
                         QStringLiteral("SELECT \"UPDATE_ID\" FROM \"SYS_SYNC\" WHERE \"TABLE_NAME\" = ?"), {LocalTableName()})
        .toLongLong();
}


QString TSyncWorkerDm::secondConnectionName() const
{
    return commitConnectionOf(m_connectionName);
}

FbStatement &TSyncWorkerDm::downloadStatement(const QString &sql)
{
    FbTransaction &transaction = downloadTransaction();
    auto &kept = m_download->lanes[m_download->current].statements[sql];
    if (!kept)
        kept = std::make_unique<FbStatement>(transaction, sql);
    return *kept;
}

FbTransaction &TSyncWorkerDm::downloadTransaction()
{
    Download::Lane &lane = m_download->lanes[m_download->current];
    if (!lane.transaction || !lane.transaction->isActive()) {
        QSqlDatabase db = connection();
        if (m_download->current == 1) {
            db = QSqlDatabase::database(secondConnectionName(), false);
            if (!db.isOpen()) {
                QString error;
                db = openLocalDatabaseAs(m_databasePath, secondConnectionName(), m_userName, m_password, &error);
                if (!db.isOpen())
                    throw VarnexError(QStringLiteral("Cannot open the local database %1: %2").arg(m_databasePath, error));
            }
        }
        lane.transaction = std::make_unique<FbTransaction>(db, FbTransaction::ReadWrite);
        m_download->since.start();
        m_download->pages = 0;
    }
    return *lane.transaction;
}

void TSyncWorkerDm::commitDownload(qint64 mark, bool wait)
{
    Download::Lane &lane = m_download->lanes[m_download->current];
    if (!lane.transaction || !lane.transaction->isActive()) {
        m_download->finishCommit();
        return;
    }
    // Only once the unit before has been committed may this one's mark be stored.
    m_download->finishCommit();
    // The mark moves with the rows it covers, in this same transaction.
    FbStatement &store = downloadStatement(QStringLiteral(
        "UPDATE OR INSERT INTO \"SYS_SYNC\" (\"TABLE_NAME\", \"UPDATE_ID\") VALUES (?, ?) MATCHING (\"TABLE_NAME\")"));
    store.bindAll({LocalTableName(), mark});
    store.execute(*lane.transaction);
    if (wait) {
        lane.transaction->commit();
        return;
    }
    if (m_ctx.beforeOverlappedCommit)
        m_ctx.beforeOverlappedCommit(LocalTableName());
    m_download->commitBeside(lane.transaction.get());
    m_download->current = 1 - m_download->current;
}

bool TSyncPageRequest::sameAs(const TSyncPageRequest &other) const
{
    return dataset == other.dataset && pageSize == other.pageSize && dyn == other.dyn
        && lastUpdateIdParam == other.lastUpdateIdParam && Wire::encodeWhere(where) == Wire::encodeWhere(other.where)
        && Wire::encodeDatasetParams(params) == Wire::encodeDatasetParams(other.params);
}

QString TSyncWorkerDm::readDataScope()
{
    QSqlQuery s = prepareOrThrow(connection(), QStringLiteral("SELECT \"USER_DATA_SCOPE\" FROM \"SYS_LOCAL_SETTINGS\""));
    execOrThrow(s, QStringLiteral("Reading the data scope"));
    const QString scope = s.next() ? s.value(0).toString() : QString();
    s.finish();
    return scope;
}

TSyncPageRequest TSyncWorkerDm::buildPageRequest(const TSyncTable &table, const Wire::DatasetSchema &schema, bool reload,
                                                 const QString &dataScope) const
{
    TSyncPageRequest request;
    request.dataset = table.tablename();
    request.pageSize = qMax(1, m_ctx.pageSize);
    request.dyn = table.selectedByWhere();
    if (request.dyn) {
        auto hasField = [&](const char *name) {
            for (const FieldDef &f : schema.fields)
                if (f.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                    return true;
            return false;
        };
        switch (TMaindm::dataScopeFromText(dataScope)) {
        case TDataScope::office:
            if (hasField("local_auth_office__code"))
                request.where << Wire::WhereItem{QStringLiteral("local_auth_office__code"), Wire::WhereItem::Equal,
                                                 m_params.value(QStringLiteral("localauthofficecode"))};
            break;
        case TDataScope::authority:
            if (hasField("local_authority__code"))
                request.where << Wire::WhereItem{QStringLiteral("local_authority__code"), Wire::WhereItem::Equal,
                                                 m_params.value(QStringLiteral("localauthoritycode"))};
            break;
        case TDataScope::department:
            throw VarnexError(QStringLiteral("Department scope is not implemented yet"));
        }
        if (reload && hasField("flag_deleted"))
            request.where << Wire::WhereItem{QStringLiteral("flag_deleted"), Wire::WhereItem::Different, QStringLiteral("T")};
    } else {
        // The table's own names; the scope codes are the same for every table.
        QHash<QString, QString> params = m_params;
        params.insert(QStringLiteral("tablename"), table.tablename().toLower());
        params.insert(QStringLiteral("updatetablename"), table.UpdateTablename().toLower());
        for (const QString &name : schema.paramNames) {
            if (name.compare(QLatin1String("lastupdateid"), Qt::CaseInsensitive) == 0) {
                request.lastUpdateIdParam = name;
                continue;
            }
            const auto it = params.constFind(name.toLower());
            if (it != params.cend())
                request.params << Wire::DatasetParam{name, *it};
        }
        // Without it, pages could not move on from one to the next.
        if (request.lastUpdateIdParam.isEmpty())
            throw VarnexError(QStringLiteral("The server dataset %1 takes no lastupdateid").arg(table.tablename()));
    }
    return request;
}

bool TSyncWorkerDm::nextTableTakesFirstPage() const
{
    const TSyncTable *next = m_ctx.nextTable;
    // A table that uploads first downloads what its upload left on the server: its first page
    // cannot be read before.
    return next && next->syncFromServer() && !m_ctx.cancelled() && !m_ctx.afterDownloadPage
        && !(next->syncToServer() && !m_ctx.isFirstSync && !next->UpdateTablename().isEmpty());
}

std::optional<std::pair<qint64, QString>> TSyncWorkerDm::readNextTableStart()
{
    // In the unit about to be committed, which writes neither.
    const TSyncTable &next = *m_ctx.nextTable;
    try {
        FbTransaction &transaction = downloadTransaction();
        FbStatement &mark = downloadStatement(QStringLiteral("SELECT \"UPDATE_ID\" FROM \"SYS_SYNC\" WHERE \"TABLE_NAME\" = ?"));
        mark.bindAll({localTableNameOf(next.tablename())});
        mark.execute(transaction);
        const qint64 saved = mark.next() && !mark.isNull(0) ? mark.value(0).toLongLong() : 0;
        mark.close();
        QString scope;
        if (next.selectedByWhere()) {
            FbStatement &read = downloadStatement(QStringLiteral("SELECT \"USER_DATA_SCOPE\" FROM \"SYS_LOCAL_SETTINGS\""));
            read.execute(transaction);
            if (read.next())
                scope = read.value(0).toString();
            read.close();
        }
        return std::make_pair(saved, scope);
    } catch (const std::exception &) {
        return std::nullopt; // the next table reads them itself
    }
}

std::shared_ptr<TSyncFirstPage> TSyncWorkerDm::fetchFirstPageOf(const TSyncTable &table, qint64 mark, const QString &dataScope)
{
    // Only ever a head start: whatever fails here, the table asks again itself.
    try {
        const bool reload = mark <= 0;
        auto first = std::make_shared<TSyncFirstPage>();
        first->request = buildPageRequest(table, m_ctx.channel->RemoteDataAdapter.GetSchema(table.tablename()), reload, dataScope);
        first->after = reload ? -mark : mark;
        first->page = fetchPage(m_ctx.channel, first->request, first->after);
        return first;
    } catch (const std::exception &) {
        return nullptr;
    }
}

DataTable TSyncWorkerDm::fetchPage(TSyncWorkerHelperDM *channel, const TSyncPageRequest &request, qint64 after)
{
    QList<Wire::WhereItem> where = request.where;
    QList<Wire::DatasetParam> params = request.params;
    if (request.dyn)
        where.prepend(Wire::WhereItem{QStringLiteral("update_id"), Wire::WhereItem::Greater, after});
    else
        params << Wire::DatasetParam{request.lastUpdateIdParam, QString::number(after)};
    return channel->RemoteDataAdapter.OpenPage(request.dataset, request.pageSize, params, where);
}

qint64 TSyncWorkerDm::checkedMark(const DataTable &page, qint64 after)
{
    // Stamps come from the one sequence that also hands out id blocks: an empty block asked for
    // now ends where the sequence stands, at or above every stamp given before. Asked once a pass,
    // and again only when a page names a stamp above the last answer (rows written since).
    if (SyncPageCheck::highestStamp(page) > m_ctx.stampCeiling) {
        qint64 start = 0, end = 0;
        SyncService(m_ctx.channel->ClientChannel).GetSyncIdRange(0, start, end);
        m_ctx.stampCeiling = qMax(m_ctx.stampCeiling, end);
    }
    SyncPageCheck::checkValues(page, TableName(), m_localContract.fields());
    return SyncPageCheck::checkStamps(page, TableName(), after, m_ctx.stampCeiling);
}

void TSyncWorkerDm::applyPage(const DataTable &page, qint64 after, bool reload, bool lastPage, qint64 newMark)
{
    const PageLayout layout = readPageLayout(page);
    // The overlap holds only while this page cannot meet the rows of the commit under way.
    if (m_download->holdsPendingRow(page, layout.id))
        m_download->finishCommit();
    for (int r = 0; r < page.rowCount(); ++r)
        m_download->written.insert(page.value(r, layout.id).toLongLong());
    downloadTransaction();
    // A table that held no row when its reload began holds only what the reload brought since
    // (and the user's new rows, whose ids are the user's own): the rows of a page are simply
    // inserted, and the search for stale rows is left out.
    if (reload && !m_download->tableWasEmpty)
        deleteRowsNoLongerServed(page, layout, after, lastPage, newMark);
    if (page.rowCount() == 0)
        return;
    if (reload && m_download->tableWasEmpty)
        insertRows(page, layout);
    else
        upsertRows(page, layout, findLocalRows(page, layout), reload);
}

TSyncWorkerDm::PageLayout TSyncWorkerDm::readPageLayout(const DataTable &page)
{
    const QStringList local = localColumns();
    PageLayout layout;
    for (int c = 0; c < page.fieldCount(); ++c) {
        const QString name = page.field(c).name.toUpper();
        if (local.contains(name) && name != QLatin1String("IS_SYNCING")) {
            layout.columns << c;
            layout.names << name;
        }
    }
    layout.id = page.indexOf(QStringLiteral("ID"));
    layout.updateId = page.indexOf(QStringLiteral("UPDATE_ID"));
    layout.deleted = page.indexOf(QStringLiteral("FLAG_DELETED"));
    if (layout.id < 0 || layout.updateId < 0)
        throw ProtocolError(QStringLiteral("The server's rows of %1 lack ID or UPDATE_ID").arg(TableName()));
    return layout;
}

TSyncWorkerDm::LocalStamps TSyncWorkerDm::findLocalRows(const DataTable &page, const PageLayout &layout)
{
    // Looked up a hundred ids at a time; the last id of a short batch fills its empty places.
    constexpr int Batch = 100;
    QStringList marks;
    for (int i = 0; i < Batch; ++i)
        marks << QStringLiteral("?");
    FbStatement &lookup = downloadStatement(QStringLiteral("SELECT \"ID\", \"UPDATE_ID\" FROM %1 WHERE \"ID\" IN (%2)")
                                                .arg(quotedTable(), marks.join(QLatin1Char(','))));
    FbTransaction &tr = downloadTransaction();
    LocalStamps held;
    for (int start = 0; start < page.rowCount(); start += Batch) {
        for (int i = 0; i < Batch; ++i)
            lookup.bind(i, page.value(qMin(start + i, page.rowCount() - 1), layout.id).toLongLong());
        lookup.execute(tr);
        while (lookup.next())
            held.insert(lookup.value(0).toLongLong(), lookup.value(1));
    }
    return held;
}

QVariant TSyncWorkerDm::localStamp(qint64 id)
{
    FbStatement &lookup = downloadStatement(QStringLiteral("SELECT \"UPDATE_ID\" FROM %1 WHERE \"ID\" = ?").arg(quotedTable()));
    lookup.bind(0, id);
    lookup.execute(downloadTransaction());
    QVariant stamp;
    if (lookup.next())
        stamp = lookup.isNull(0) ? QVariant(QMetaType::fromType<qint64>()) : lookup.value(0);
    lookup.close();
    return stamp;
}

namespace {

// A server row marked deleted (FLAG_DELETED "T").
bool isServerDeleted(const DataTable &page, int deletedColumn, int r)
{
    return deletedColumn >= 0 && page.value(r, deletedColumn).toString() == QLatin1String("T");
}

bool isPendingLocalChange(const QVariant &stamp)
{
    return !stamp.isNull() && stamp.toLongLong() < 0;
}

} // namespace

void TSyncWorkerDm::removeLocalRow(qint64 id, const QVariant &stamp)
{
    // Only while the row still carries the UPDATE_ID it was read with: a row that has become a
    // local change since (a new negative UPDATE_ID) stays.
    FbStatement &remove = downloadStatement(
        QStringLiteral("DELETE FROM %1 WHERE \"ID\" = ? AND COALESCE(\"UPDATE_ID\", 0) = ?").arg(quotedTable()));
    remove.bindAll({id, stamp.isNull() ? qint64(0) : stamp.toLongLong()});
    remove.execute(downloadTransaction());
    m_download->written.insert(id);
}

void TSyncWorkerDm::deleteRowsNoLongerServed(const DataTable &page, const PageLayout &layout, qint64 after,
                                             bool lastPage, qint64 newMark)
{
    // The local rows of the UPDATE_ID range this page covers that the server no longer sends (out
    // of scope, deleted, or replaced by a newer version that a later page brings). The last page
    // covers everything above its start; the first also the rows without a stamp. Pending local
    // changes (UPDATE_ID < 0) are outside every range and stay.
    QSet<qint64> served;
    for (int r = 0; r < page.rowCount(); ++r)
        served.insert(page.value(r, layout.id).toLongLong());
    QString sql = QStringLiteral("SELECT \"ID\", \"UPDATE_ID\" FROM %1 WHERE (\"UPDATE_ID\" > ?").arg(quotedTable());
    QVariantList bounds{after};
    if (!lastPage) {
        sql += QStringLiteral(" AND \"UPDATE_ID\" <= ?");
        bounds << newMark;
    }
    sql += QLatin1Char(')');
    if (after == 0)
        sql += QStringLiteral(" OR \"UPDATE_ID\" IS NULL OR \"UPDATE_ID\" = 0");
    FbStatement &stale = downloadStatement(sql);
    stale.bindAll(bounds);
    stale.execute(downloadTransaction());
    QList<QPair<qint64, QVariant>> gone;
    while (stale.next()) {
        const qint64 id = stale.value(0).toLongLong();
        if (!served.contains(id))
            gone.append({id, stale.value(1)});
    }
    for (const auto &[id, stamp] : std::as_const(gone))
        removeLocalRow(id, stamp);
}

TSyncWorkerDm::RowWriters TSyncWorkerDm::rowWriters(const DataTable &page, const PageLayout &layout)
{
    const QString table = quotedTable();
    QStringList insertNames, insertMarks, sets;
    RowWriters writers;
    for (int k = 0; k < layout.names.size(); ++k) {
        const QString &name = layout.names.at(k);
        const FieldDef &field = page.field(layout.columns.at(k));
        // Decimals are stored from their exact text (the driver would pass them through a double).
        const QString mark = field.type == FieldType::Decimal ? SqlUtil::decimalParameter(field.scale) : QStringLiteral("?");
        insertNames << SqlUtil::quoteIdentifier(name);
        insertMarks << mark;
        if (name != QLatin1String("ID")) {
            sets << SqlUtil::quoteIdentifier(name) + QStringLiteral(" = ") + mark;
            writers.updateColumns << layout.columns.at(k);
        }
    }
    writers.insert = &downloadStatement(QStringLiteral("INSERT INTO %1 (%2, \"IS_SYNCING\") VALUES (%3, 'T')")
                                            .arg(table, insertNames.join(QLatin1Char(',')), insertMarks.join(QLatin1Char(','))));
    // The UPDATE_ID guard keeps a row that became a local change after it was read.
    writers.update = &downloadStatement(QStringLiteral("UPDATE %1 SET %2, \"IS_SYNCING\" = 'T' WHERE \"ID\" = ? "
                                                       "AND (\"UPDATE_ID\" >= 0 OR \"UPDATE_ID\" IS NULL)")
                                            .arg(table, sets.join(QLatin1Char(','))));
    return writers;
}

void TSyncWorkerDm::insertRow(const RowWriters &writers, const DataTable &page, const PageLayout &layout, int r)
{
    for (int k = 0; k < layout.columns.size(); ++k)
        writers.insert->bind(k, page.value(r, layout.columns.at(k)));
    writers.insert->execute(downloadTransaction());
}

void TSyncWorkerDm::applyHeldRow(const RowWriters &writers, const DataTable &page, const PageLayout &layout, int r,
                                 const QVariant &held, bool reload)
{
    const qint64 id = page.value(r, layout.id).toLongLong();
    if (isPendingLocalChange(held)) {
        // The local change wins; it goes up with the next upload.
    } else if (isServerDeleted(page, layout.deleted, r) && !reload) {
        // A reload asks for live rows only; an incremental page brings deletions along.
        removeLocalRow(id, held);
    } else if (held.isNull() || held.toLongLong() != page.value(r, layout.updateId).toLongLong()) {
        // The same version is there already when the stamps agree.
        int b = 0;
        for (int c : std::as_const(writers.updateColumns))
            writers.update->bind(b++, page.value(r, c));
        writers.update->bind(b, id);
        writers.update->execute(downloadTransaction());
    }
}

void TSyncWorkerDm::upsertRows(const DataTable &page, const PageLayout &layout, const LocalStamps &local, bool reload)
{
    const RowWriters writers = rowWriters(page, layout);
    for (int r = 0; r < page.rowCount(); ++r) {
        const qint64 id = page.value(r, layout.id).toLongLong();
        const auto held = local.constFind(id);
        if (held != local.cend())
            applyHeldRow(writers, page, layout, r, *held, reload);
        else if (reload || !isServerDeleted(page, layout.deleted, r))
            insertRow(writers, page, layout, r); // a row deleted on the server that was never here stays away
        if ((r + 1) % 100 == 0)
            LogRoutine(QStringLiteral("SyncDownloadFromServer"), QStringLiteral("%1 records processed").arg(r + 1));
    }
}

void TSyncWorkerDm::insertRows(const DataTable &page, const PageLayout &layout)
{
    const RowWriters writers = rowWriters(page, layout);
    for (int r = 0; r < page.rowCount(); ++r) {
        try {
            insertRow(writers, page, layout, r);
        } catch (const FbError &e) {
            // The row is here already: the server changed it while the reload ran, and a later
            // page brings it again. The failed insert alone is undone; the row is treated as held.
            if (!e.isDuplicateKey())
                throw;
            const QVariant held = localStamp(page.value(r, layout.id).toLongLong());
            if (!held.isValid())
                throw;
            applyHeldRow(writers, page, layout, r, held, true);
        }
        if ((r + 1) % 100 == 0)
            LogRoutine(QStringLiteral("SyncDownloadFromServer"), QStringLiteral("%1 records processed").arg(r + 1));
    }
}

void TSyncWorkerDm::SyncDownloadFromServer()
{
    LogRoutine(QStringLiteral("SyncDownloadFromServer"), QStringLiteral("Entering Routine"));
    const qint64 saved = GetLastUpdateIdSaved();
    const bool reload = saved <= 0;
    qint64 after = reload ? -saved : saved;
    m_params.insert(QStringLiteral("lastupdateid"), QString::number(after));
    // The server's rows that cannot be asked for (the server fails, or the user's scope has no
    // selection) leave the table as it is; the pass goes on with the next one.
    TSyncPageRequest request;
    Wire::DatasetSchema schema;
    try {
        LogRoutine(QStringLiteral("OpenServerData"), QStringLiteral("Entered Routine"));
        schema = m_ctx.channel->RemoteDataAdapter.GetSchema(TableName());
        request = buildPageRequest(m_table, schema, reload, m_table.selectedByWhere() ? readDataScope() : QString());
        LogRoutine(QStringLiteral("OpenServerData"), QStringLiteral("Exiting Routine"));
    } catch (const std::exception &e) {
        SetCurrentException(describe(e));
        return;
    }
    TSyncWorkerHelperDM *channel = m_ctx.channel;

    // The pages are applied in transactions of the client library, each committed after a few
    // pages or about a second together with the mark they reach: a commit waits for the disk, and
    // one per page would write the store's pages several times over. The commit runs beside the
    // next pages' work (see Download). A failure rolls back the pages not yet committed, and the
    // next pass fetches them again from the committed mark.
    m_download = std::make_unique<Download>();
    m_download->holdCommits = bool(m_ctx.beforeOverlappedCommit);
    // A reload not yet at its end keeps its mark negated, so that a pass broken off carries on
    // as a reload.
    const auto markOf = [reload](qint64 mark, bool done) { return reload && !done ? -mark : mark; };
    qint64 total = 0;
    bool done = false;
    // While a page is applied here, the next one is already being fetched on a helper thread: the
    // channel is only ever used by one thread at a time, and the store only by this one.
    // The first page may have come with the table before, read while its last commit ran; else it
    // is asked for at once, and the store is read below while it is on its way.
    std::future<DataTable> next;
    if (m_firstPage && m_firstPage->after == after && m_firstPage->request.sameAs(request)) {
        std::promise<DataTable> ready;
        ready.set_value(std::move(m_firstPage->page));
        next = ready.get_future();
    } else {
        next = std::async(std::launch::async, [=] { return fetchPage(channel, request, after); });
    }
    m_firstPage.reset();
    std::shared_ptr<TSyncFirstPage> nextTablesFirstPage;
    try {
        m_localContract = ColumnContract::read(connection(), LocalTableName().toUpper());
        if (reload) {
            FbStatement &any = downloadStatement(QStringLiteral("SELECT FIRST 1 1 FROM %1").arg(quotedTable()));
            any.execute(downloadTransaction());
            m_download->tableWasEmpty = !any.next();
            any.close();
        }
        // A reload's statements that write the rows are prepared while its first page is on its
        // way, from the columns the server's schema gives (a page with other columns prepares its
        // own).
        const DataTable columns(schema.fields);
        if (reload && columns.indexOf(QStringLiteral("ID")) >= 0 && columns.indexOf(QStringLiteral("UPDATE_ID")) >= 0
            && next.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            rowWriters(columns, readPageLayout(columns));
        for (int pageNo = 1;; ++pageNo) {
            // A page that cannot be read changes nothing: earlier pages stay with their mark,
            // those not yet committed are rolled back, and the pass goes on with the next table.
            // So does a page refused for what it holds: the server's fault, not the store's, and
            // the tables after this one (their uploads first) go on.
            DataTable page;
            qint64 newMark = after;
            try {
                page = next.get();
                if (!m_ctx.cancelled())
                    newMark = checkedMark(page, after);
            } catch (const std::exception &e) {
                m_download->finishCommit(); // a failed commit is the store's failure: it ends the pass
                m_download.reset();
                SetCurrentException(describe(e));
                return;
            }
            if (m_ctx.cancelled())
                break;
            LogRoutine(QStringLiteral("SyncDownloadFromServer"), QStringLiteral("%1 records downloaded").arg(page.rowCount()));
            const bool lastPage = page.rowCount() < request.pageSize;
            if (!lastPage && !m_ctx.afterDownloadPage)
                next = std::async(std::launch::async, [=] { return fetchPage(channel, request, newMark); });
            if (page.rowCount() > 0 || reload)
                applyPage(page, after, reload, lastPage, newMark);
            total += page.rowCount();
            after = newMark;
            done = lastPage;
            ++m_download->pages;
            if (lastPage || m_download->pages >= qMax(1, m_ctx.pagesPerCommit)
                || m_download->since.elapsed() >= m_ctx.commitIntervalMs) {
                if (lastPage && nextTableTakesFirstPage()) {
                    // The last commit's wait for the disk is spent reading the next table's first
                    // page; the commit is waited for below.
                    const auto start = readNextTableStart();
                    commitDownload(markOf(after, done), !start);
                    if (start)
                        nextTablesFirstPage = fetchFirstPageOf(*m_ctx.nextTable, start->first, start->second);
                } else {
                    commitDownload(markOf(after, done), lastPage);
                }
            }
            if (m_ctx.afterDownloadPage) {
                m_download->finishCommit(); // the seam sees what was committed
                m_ctx.afterDownloadPage(LocalTableName(), pageNo);
            }
            if (lastPage)
                break;
            if (!next.valid())
                next = std::async(std::launch::async, [=] { return fetchPage(channel, request, newMark); });
        }
        // Stopped by a cancel: what was applied is whole, and stays with its mark. (After the last
        // page: waits for its commit.)
        commitDownload(markOf(after, done), true);
    } catch (...) {
        if (next.valid())
            next.wait(); // the channel is free again before anyone else may use it
        m_download.reset();
        throw;
    }
    if (next.valid())
        next.wait();
    m_download.reset();
    m_ctx.firstPage = std::move(nextTablesFirstPage); // handed on only once this table's rows are in
    LogRoutine(QStringLiteral("SyncDownloadFromServer"), QStringLiteral("%1 records processed").arg(total));
    LogRoutine(QStringLiteral("SyncDownloadFromServer"), QStringLiteral("Exiting Routine"));
}
