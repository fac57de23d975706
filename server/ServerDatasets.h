#pragma once

#include "data/DataTable.h"
#include "remote/TableCodec.h"

#include <QCborArray>
#include <QHash>

#include <memory>
#include <mutex>

class FbTransaction;
class ServerStore;
class StampTurn;

// The fixed list of remote datasets the server serves, and their reading and writing. Names come
// only from this list; parameters and where lists are bound, never spliced; every column name a
// client sends is checked against the dataset's real columns.
class ServerDatasets
{
public:
    struct ParamDef
    {
        QString name;       // matched without regard to case
        QString condition;  // SQL with one "?" (fixed text); empty: accepted and ignored
        bool optional = false; // skipped when absent or empty text
        QString column = {}; // the column the value is compared with, when it is one: checked to fit it
        bool numeric = false; // an id: an integer, or text holding one, else the call is refused
    };
    struct Def
    {
        QString service;
        QString name;
        QString table;
        QString columns = QStringLiteral("*"); // fixed select list
        // The columns the answer to a change reads back (fixed select list; empty: all of them).
        // The others come back NULL: content the client sent itself need not travel twice.
        QString answerColumns;
        QString fixedCondition;                // fixed SQL condition, e.g. "1 = 0"
        QList<ParamDef> params;
        bool allowWhere = false;
        QString orderBy;
        QString key;                           // key column for updates and deletes
        QStringList optimisticColumns;         // must be in an update's key: claim-style updates
        bool canInsert = false, canUpdate = false, canDelete = false;
        bool upsert = false;                   // insert and update both mean insert-or-update by key
        QString generator;                     // fills the key of an insert that has none
        QStringList writable;                  // empty: every stored column but the key
        bool stampUpdateId = false;
        // An upload of the synchronisation: a change that carries its base (docs/wire.md) writes
        // only the columns that changed since, and every value that loses is kept in SYNC_CONFLICT.
        bool mergesColumns = false;
    };

    explicit ServerDatasets(ServerStore &store);

    const Def *find(const QString &service, const QString &name) const;
    Wire::DatasetSchema schema(const QSqlDatabase &db, const Def &def);
    DataTable open(const QSqlDatabase &db, const Def &def, const QList<Wire::DatasetParam> &params,
                   const QList<Wire::WhereItem> &where);
    // One page of a synchronisation download (maxRows > 0): the first maxRows rows in ascending
    // UPDATE_ID; the next page starts at "UPDATE_ID greater than the last one received". Read in
    // the caller's transaction tr of db, which must be a snapshot: a page must not see a row
    // committed while it is read unless it sees every row stamped lower. The statement stays
    // prepared for db's connection (keptStatement), as a download asks for page after page.
    DataTable openPage(const QSqlDatabase &db, FbTransaction &tr, const Def &def, const QList<Wire::DatasetParam> &params,
                       const QList<Wire::WhereItem> &where, int maxRows);
    // A table the dataset answered with (open, openPage, apply) for the wire, its long byte values
    // held by `held`: the field definitions of a dataset that reads every column are encoded once.
    QCborValue encodeTable(const Def &def, const DataTable &table, Wire::LongBytes &held);
    // Whether the table has the dataset's own fields, as the store declares them (the pages of a
    // synchronised table do).
    bool hasOwnFields(const Def &def, const DataTable &table);
    // The table whose UPDATE_ID a change of the dataset stamps; empty for none.
    static QString stampedTable(const Def &def) { return def.stampUpdateId ? def.table : QString(); }
    // Applies every change in the caller's transaction tr of db; returns one row of server values per
    // change. A dataset that stamps UPDATE_ID takes its table's turn (stampTurn) before it stamps,
    // unless the caller took it already; the caller holds it until the transaction has ended. The
    // statements stay prepared for db's connection (keptStatement): changes come one call after
    // another, and preparing a statement that names every column of a synchronised table costs
    // more than running it.
    DataTable apply(const QSqlDatabase &db, FbTransaction &tr, const Def &def, const QList<Wire::DatasetParam> &params,
                    const QList<Wire::RowChange> &changes, StampTurn &stampTurn);
    // attachment_delete(ID)
    qint64 executeCommand(const QSqlDatabase &db, const QString &service, const QString &command,
                          const QList<Wire::DatasetParam> &params);

private:
    // The download and upload datasets of the synchronised tables.
    static QList<Def> synchronisedDefs(const ServerStore &store);
    // The other datasets, a fixed table.
    static const QList<Def> &fixedDefs();
    QString selectSql(const Def &def) const;
    // What a dataset answers with, as the store declares it, made once:
    // its fields, a table of them without rows, their encoding on the wire and, for a dataset of
    // every column, the SELECT of them (each by name, decimals as text: see marker).
    struct Shape
    {
        QString select;
        QList<FieldDef> fields;
        DataTable empty;
        QCborArray encodedFields;
    };
    const Shape &shape(const QSqlDatabase &db, const Def &def);
    // The shape made already, if any.
    std::shared_ptr<const Shape> madeShape(const Def &def);
    // The fields a dataset answers with, as the store declares them (cached).
    QList<FieldDef> fields(const QSqlDatabase &db, const Def &def);
    // The SQL place of a value bound for a field: decimals as exact text (SqlUtil::decimalParameter).
    static QString marker(const FieldDef &field);
    // The dataset's rows that the SQL `tail` (conditions, order) selects, decimals exact: through
    // the driver, or in a transaction of the client library with the statement kept prepared.
    DataTable read(const QSqlDatabase &db, const Def &def, const QString &tail, const QVariantList &values);
    // The WHERE clause of a read of the dataset (empty for none), its values appended to values.
    QString whereClause(const QSqlDatabase &db, const Def &def, const QList<Wire::DatasetParam> &params,
                        const QList<Wire::WhereItem> &where, QVariantList &values);
    DataTable read(const QSqlDatabase &db, FbTransaction &tr, const Def &def, const QString &tail, const QVariantList &values,
                   int expectedRows = 0);
    // The statement of read(), and the fields it reads into (none: the statement's own).
    QString readSql(const QSqlDatabase &db, const Def &def, const QString &tail, QList<FieldDef> *fieldList);
    // The value of a field as it is bound; throws VarnexError naming the dataset and the field when
    // the value does not fit it.
    QVariant bindValue(const Def &def, const QList<FieldDef> &fields, const QString &column, const QVariant &value) const;
    // Refuse, rather than let the database round or cut, a decimal with more fraction digits than
    // its column keeps and a text longer than its column; `what` names the field or parameter.
    void checkDecimal(const Def &def, const FieldDef &field, const QVariant &value, const QString &what) const;
    void checkText(const Def &def, const QString &column, int declaredBytes, const QString &text,
                   const QString &what) const;
    // The value of a parameter that takes an id, as bound; throws VarnexError naming its owner
    // ("Dataset X", "Command Y") and the parameter for one that is no whole number (null stays null).
    static QVariant wholeNumber(const QString &owner, const QString &param, const QVariant &value);
    DataTable rowByKey(const QSqlDatabase &db, FbTransaction &tr, const Def &def, const QVariant &key);
    // Runs a kept statement of the change with the values; returns the rows it changed.
    static qint64 run(const QSqlDatabase &db, FbTransaction &tr, const QString &sql, const QVariantList &values);
    // The next value of a sequence (a plain identifier).
    static QVariant nextValue(const QSqlDatabase &db, FbTransaction &tr, const QString &generator);

    // The parts of apply. The columns a change may write: the dataset's own list, or every stored
    // column but the key (the key too for an upsert); never UPDATE_ID when the server stamps it.
    static QStringList writableColumns(const Def &def, const QList<FieldDef> &fields, const QStringList &stored);
    static QString markerOf(const QList<FieldDef> &fields, const QString &column);
    // The written columns of a change and their bound values; throws for a column not writable.
    void boundValues(const Def &def, const QList<FieldDef> &fields, const QStringList &writable,
                     const Wire::RowChange &change, QStringList *names, QVariantList *values) const;
    // Inserts (or upserts) a row, drawing the key from the generator when the change has none;
    // returns the row's key.
    QVariant insertRow(const QSqlDatabase &db, FbTransaction &tr, const Def &def, const QList<FieldDef> &fields,
                       QStringList names, QVariantList values);
    // Updates or deletes the one row the change's key names; throws unless exactly that row
    // changed. Returns the row's key.
    QVariant changeRow(const QSqlDatabase &db, FbTransaction &tr, const Def &def, const QList<FieldDef> &fields,
                       const QStringList &stored, const Wire::RowChange &change, const QStringList &names,
                       const QVariantList &values) const;
    // One answer row per key as the store now holds it; an empty row for an invalid key (a delete).
    DataTable answerRows(const QSqlDatabase &db, FbTransaction &tr, const Def &def, const QList<FieldDef> &fields,
                         const QVariantList &rowKeys);
    // Stamps UPDATE_ID on the rows of stampKeys and copies the stamps into the answer rows.
    static void stampRows(const QSqlDatabase &db, FbTransaction &tr, const Def &def, const QVariantList &stampKeys,
                          const QVariantList &rowKeys, StampTurn &stampTurn, DataTable &result);

    // Writes an upload of the synchronisation into the row its key names (mergesColumns): what
    // changed since its base, or without a base every column that differs but the laboratory's;
    // records the values that lose. Returns the row's key.
    QVariant mergeRow(const QSqlDatabase &db, FbTransaction &tr, const Def &def, const QList<FieldDef> &fields,
                      const Wire::RowChange &change, const QStringList &names, const QVariantList &values,
                      const QString &store);
    // One row of SYNC_CONFLICT (server/schema.sql).
    struct Conflict
    {
        QString column;
        QString lostBy; // "UPLOAD", "SERVER", "NONE"
        QVariant lost, kept;
        QString met = {};       // "DELETION", "CHANGE"; empty for a value that lost
        QString tellStore = {}; // the other store to tell
    };
    // Keeps a conflict of the row, once: an upload sent again after a lost reply records nothing
    // twice.
    static void recordConflict(const QSqlDatabase &db, FbTransaction &tr, const QString &table, const QVariant &key,
                               const QVariant &code, const QVariant &baseUpdateId, const QString &store,
                               const Conflict &conflict);

    // The store that last uploaded the row (SYNC_ROW_STORE); empty when none said.
    static QString lastWriter(const QSqlDatabase &db, FbTransaction &tr, const QString &table, const QVariant &key);

    ServerStore &m_store;
    QList<Def> m_defs;
    std::mutex m_shapesLock;
    // By dataset name; an entry once made stays as it is, so a reference to it stays valid.
    QHash<QString, std::shared_ptr<const Shape>> m_shapes;
};
