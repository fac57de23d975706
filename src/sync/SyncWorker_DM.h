#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "data/ColumnContract.h"
#include "remote/TableCodec.h"
#include "sync/SyncEvent.h"

class TSyncWorkerHelperDM;
class TSyncTable;
struct TSyncRunValues;
class DataTable;
struct FieldDef;
struct TSyncFirstPage;
class FbStatement;
class FbTransaction;

// Where a pass reports to. The controller's implementation hands every call to the main thread and
// waits until it has been handled; without one the calls go nowhere.
class ISyncPassSink
{
public:
    virtual ~ISyncPassSink() = default;
    // Log window event: from a worker ErrorRecorded (detail: what was recorded), TableStarted,
    // and TableFinished or TableFailed (the pass's own start and end come from the controller).
    virtual void syncLog(SyncEvent event, const QString &tableName, const QString &detail = {}) = 0;
    virtual void syncLogDetail(const QString &tableName, const QString &routine, const QString &message) = 0;
};

// What one pass (or one synchronous run) gives its workers, and what they leave in it.
struct TSyncPassContext
{
    TSyncWorkerHelperDM *channel = nullptr; // the server, used on the pass's thread only
    ISyncPassSink *sink = nullptr;
    bool isFirstSync = false;               // a new store: the first pass only downloads
    const std::atomic<bool> *cancel = nullptr;
    int pageSize = 1000;                    // rows per download page
    int uploadChunk = 200;                  // rows per upload request of a batch table
    // A download commits its pages with their mark after this many pages, or once this long has
    // passed since its last commit, whichever comes first.
    int pagesPerCommit = 10;
    int commitIntervalMs = 1000;

    // Every failure of the pass, "table: message", shown together when the pass ends.
    QStringList errors;
    // Every meeting of an upload of the pass with another store's or the laboratory's change that
    // the officer must hear of (a value that lost, a deletion met), in words, told together when
    // the pass ends; each is told once, with the pass that stored its acknowledgement.
    QStringList conflicts;
    // The local table whose failure ends the pass (its store could not be written or read, or its
    // upload could not be prepared); empty while the pass goes on. The tables after it wait for
    // the next pass: a store that fails one table would fail them too.
    QString endedBy;

    // Test seams, called on the pass's thread: after the server has answered an upload and before
    // its acknowledgement is committed locally; after each download page applied (and committed,
    // when it ends a unit of work).
    std::function<void(const QString &localTable)> afterUploadReply;
    std::function<void(const QString &localTable, int page)> afterDownloadPage;
    // Called before a unit of download pages starts committing beside the next pages' work. While
    // it is set, each such commit waits on its thread until the pass waits for it (30 s at most),
    // so that the pages after it surely meet it pending.
    std::function<void(const QString &localTable)> beforeOverlappedCommit;

    // Set by a driver that runs several tables in a row (a pass): the table that runs after the
    // current one, or nullptr. While a table's last commit waits for the disk, its worker reads
    // that table's first page, which the next worker takes when it asks for the same rows (and
    // drops otherwise); a table that went through leaves its connections to the store open for
    // the next one. The driver ends what is left with finishPass() when the pass stops, on the
    // pass's thread.
    const TSyncTable *nextTable = nullptr;
    std::shared_ptr<TSyncFirstPage> firstPage;
    QString keptConnection;     // the kept connections' name; empty when none is kept
    QString keptConnectionText; // the connection text they were opened with
    void finishPass();
    void closeKeptConnections();
    // The server answered the pass's alive check, and no table has recorded a failure since: the
    // tables that follow need not ask again.
    bool serverAnswered = false;
    // Above every UPDATE_ID the server's sequence had given when it was last asked (EndID of an
    // empty id block); a page naming a stamp at or above it has the server asked again.
    qint64 stampCeiling = 0;

    bool cancelled() const { return cancel && cancel->load(); }
    bool ended() const { return !endedBy.isEmpty(); }
};

// The server's selection of a table's rows, without the page's lower UPDATE_ID bound.
struct TSyncPageRequest
{
    QString dataset;
    int pageSize = 0;
    bool dyn = false;
    QList<Wire::WhereItem> where;
    QList<Wire::DatasetParam> params;
    QString lastUpdateIdParam; // the parameter name that carries the bound (not "_dyn")

    // Asks the server for the same rows (compared as they travel).
    bool sameAs(const TSyncPageRequest &other) const;
};

// Synchronises one local table with the central server: uploads its local changes with ids
// issued by the server, then downloads the server's rows newer than the table's high-water mark.
//
// Rules that keep every local change:
// - A local change is a row with UPDATE_ID < 0. It stays one until the server's acknowledgement
//   (its stamped UPDATE_ID) is committed locally, and only when the row has not changed since it
//   was read for sending; a row changed in flight is sent again by the next pass.
// - A change remembers its base (db/13_sync_base.sql) and goes up as the columns that differ from
//   it, with it; the server merges them into its row (docs/wire.md, "Several stores, one row"). The
//   acknowledgement takes into the row whatever the server holds otherwise, and what the officer
//   must hear of is told once the acknowledgement is committed.
// - A new row gets its server id, committed locally, before it is sent; the server upserts by id,
//   so sending it again after a lost reply creates nothing twice. New rows beyond the id block
//   stay local until a later block covers them.
// - Downloads read the server's rows page by page in ascending UPDATE_ID; the pages are applied
//   in transactions of a few pages each, every one committed together with the high-water mark
//   its last page reaches. A row with a pending local change is never overwritten or deleted.
// - A full reload (mark 0) deletes nothing before the server's rows are in hand: each page
//   removes only the local rows of the UPDATE_ID range it covers that the server no longer has.
//   While it runs the mark is stored negated ("reloaded up to"), so a reload broken off carries
//   on as a reload in the next pass.
class TSyncWorkerDm
{
public:
    // The worker of one entry of the list of synchronised tables, which outlives it; the values
    // give the local store's connection text ("name=value" lines: DataBase, User_Name, Password;
    // Server and Protocol are not used by the embedded store) and the user's scope codes.
    TSyncWorkerDm(TSyncPassContext &context, const TSyncTable &table, const TSyncRunValues &values);
    ~TSyncWorkerDm();
    TSyncWorkerDm(const TSyncWorkerDm &) = delete;
    TSyncWorkerDm &operator=(const TSyncWorkerDm &) = delete;

    // The server's download and upload dataset names, and the local table (as SYS_SYNC names it).
    QString TableName() const;
    QString UpdateTableName() const;
    QString LocalTableName() const;

    // The whole run for the table. Never throws: each failure is recorded in the context. A
    // failure that ends the pass also sets the context's endedBy; the table then reports no end
    // of its own to the log. Failures that leave the pass going: the server not answering, one
    // upload request refused, the server's rows not readable.
    // Returns true when nothing failed.
    bool PerformSyncForTable();

    // Asks the server whether it is alive and records a failure when it is not.
    bool ServerIsAlive();
    void SyncUploadToServer();
    void SyncDownloadFromServer();
    // The stored mark: > 0 incremental from there; 0 full reload; < 0 full reload under way,
    // done up to the negated value.
    qint64 GetLastUpdateIdSaved();

private:
    // The server's answer to whether it is alive: the failure's text when the question failed.
    // Uses nothing but the channel, so it can be asked beside the store's opening.
    struct AliveAnswer
    {
        bool alive = false;
        QString failure;
    };
    static AliveAnswer askServerAlive(TSyncWorkerHelperDM *channel);
    // Records what the answer means for the table: a failure when the server is not available.
    bool recordServerAlive(const AliveAnswer &answer);
    void setConnectionParams(const QString &text);
    void LogRoutine(const QString &routine, const QString &message);
    void SetCurrentException(const QString &message);
    // Records a failure that ends the pass.
    void EndPass(const QString &message);
    QSqlDatabase connection();
    void closeConnection();
    // At the table's end: keeps the connections for the next table of the pass, or closes them.
    void releaseConnection();
    QStringList localColumns();
    // The local table, quoted for SQL text (its name comes from the list of synchronised tables).
    QString quotedTable() const;

    // Upload steps.
    qint64 countRowsNeedingIds();
    void assignServerIds(qint64 startId, qint64 endId);
    void uploadRows(const Wire::DatasetSchema &uploadSchema, bool rowByRow);
    // Ends the upload after `failures` failed requests in a row (the last one's `message`):
    // records the failure once, with the number of local changes left waiting.
    void stopUpload(const QString &message, int failures);
    // The server's answer to one upload request; its failures are the server's.
    DataTable send(const QList<Wire::RowChange> &changes, const QList<qint64> &ids, const QList<Wire::DatasetParam> &params);
    // Reads the next pending rows after the id, in ascending id, as they go up.
    DataTable readPendingRows(const QString &sql, qint64 afterId);
    // The base of each pending row with an id in [firstId, lastId] that has one (db/13_sync_base.sql):
    // the row's UPDATE_ID as last synchronised and the old value of each column changed since, in
    // the field's representation.
    struct RowBase
    {
        qint64 updateId = 0;
        QHash<QString, QVariant> values;
    };
    QHash<qint64, RowBase> readBases(const QHash<QString, FieldDef> &fields, qint64 firstId, qint64 lastId);
    // Who uploads, as the server's conflict records name the store.
    QString storeName();
    // Tells the officer, once, of the table's deletions and changes that another store's upload
    // met since the last pass (the server's SYNC_CONFLICT rows that name this store to tell).
    void tellMeetingsElsewhere();
    // Stores the server's stamps of the answers that send() has checked (see Acknowledgements).
    struct Acknowledgements;

    // Download steps.
    // The server's selection of `table`'s rows; built on the worker's thread (the data scope,
    // the user's as the last login stored it, comes from the store).
    TSyncPageRequest buildPageRequest(const TSyncTable &table, const Wire::DatasetSchema &schema, bool reload,
                                      const QString &dataScope) const;
    QString readDataScope();
    // One page of rows with UPDATE_ID greater than `after`. Uses nothing but the channel, so it
    // can run beside the applying of the previous page.
    static DataTable fetchPage(TSyncWorkerHelperDM *channel, const TSyncPageRequest &request, qint64 after);
    // Whether the next table of the pass may have its first page read before it starts.
    bool nextTableTakesFirstPage() const;
    // The next table's stored mark and data scope; none when they cannot be read.
    std::optional<std::pair<qint64, QString>> readNextTableStart();
    // The first page of a table from its mark; nullptr when it cannot be read.
    std::shared_ptr<TSyncFirstPage> fetchFirstPageOf(const TSyncTable &table, qint64 mark, const QString &dataScope);

    // Applying the pages: units of work of the client library on the worker's two connections in
    // turn, each unit's statements prepared once (see SyncDownloadFromServer and Download).
    struct Download;
    FbTransaction &downloadTransaction(); // begins one when none is open
    FbStatement &downloadStatement(const QString &sql); // prepared once for the download
    // Stores the mark with the pages applied since the last commit and commits them: at once
    // with `wait`, else on a helper thread while the next pages are applied.
    void commitDownload(qint64 mark, bool wait);
    QString secondConnectionName() const;

    // Which columns of the page the local table stores, and where the key columns are.
    struct PageLayout
    {
        QList<int> columns; // page columns written locally (not IS_SYNCING)
        QStringList names;  // their local names, upper case
        int id = -1, updateId = -1, deleted = -1;
    };
    // The statements that write a server row: insert, and update (the SET list's page columns).
    struct RowWriters
    {
        FbStatement *insert = nullptr;
        FbStatement *update = nullptr;
        QList<int> updateColumns; // the page columns of the SET list, ID left out
    };
    // The local UPDATE_ID of each row of a page that the store holds (NULL when it has none).
    using LocalStamps = QHash<qint64, QVariant>;
    // The mark a page of rows above `after` reaches, once every row of it has been checked (see
    // SyncPageCheck); throws ProtocolError when the page is refused.
    qint64 checkedMark(const DataTable &page, qint64 after);
    void applyPage(const DataTable &page, qint64 after, bool reload, bool lastPage, qint64 newMark);
    PageLayout readPageLayout(const DataTable &page);
    LocalStamps findLocalRows(const DataTable &page, const PageLayout &layout);
    // The UPDATE_ID of the local row with the id (a null value when it has none); invalid when
    // there is no such row.
    QVariant localStamp(qint64 id);
    void deleteRowsNoLongerServed(const DataTable &page, const PageLayout &layout, qint64 after, bool lastPage,
                                  qint64 newMark);
    void removeLocalRow(qint64 id, const QVariant &stamp);
    RowWriters rowWriters(const DataTable &page, const PageLayout &layout);
    void insertRow(const RowWriters &writers, const DataTable &page, const PageLayout &layout, int r);
    // A server row that the store holds, with the local UPDATE_ID it was found with.
    void applyHeldRow(const RowWriters &writers, const DataTable &page, const PageLayout &layout, int r,
                      const QVariant &held, bool reload);
    void upsertRows(const DataTable &page, const PageLayout &layout, const LocalStamps &local, bool reload);
    // The rows of a reload into a table that was empty when it began.
    void insertRows(const DataTable &page, const PageLayout &layout);

    TSyncPassContext &m_ctx;
    const TSyncTable &m_table;
    // Values for the download dataset's parameters, keyed by lower-case parameter name.
    QHash<QString, QString> m_params;
    QString m_connectionName;
    QString m_connectionText;
    QString m_databasePath, m_userName, m_password;
    QStringList m_localColumns;
    ColumnContract m_localContract; // read as the download starts
    bool m_failed = false;
    std::unique_ptr<Download> m_download;
    std::shared_ptr<TSyncFirstPage> m_firstPage; // what the table before left for this one
};
