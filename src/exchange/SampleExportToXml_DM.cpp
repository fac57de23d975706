/*
 * Reads the samples of the two XML exports from the local store and writes them, through the
 * generator, into a file that is replaced atomically. TSampleSelection holds a list of statements:
 * one for completed samples, or one per chunk of at most 200 UUIDs. describe runs the first
 * statement at once so the columns are known; fetchPage then walks all the statements page by page
 * in one read-only transaction, and Next records each row's ID and UPDATE_ID. TSampleExportToXmlDm
 * counts the selection before asking for a file and lends the selection to the generator only for
 * the write. It then closes the selection and commits the file; for completed samples it also
 * marks, in one transaction, those whose UPDATE_ID has not changed since they were read.
 */
#include "exchange/SampleExportToXml_DM.h"

#include "base/AtomicFile.h"
#include "base/Prompter.h"
#include "base/VarnexError.h"
#include "core/Main_DM.h"
#include "reference/LookupData_DM.h"
#include "store/SqlUtil.h"

#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Every column of the sample and one name of its officer. SAMPLE_OFFICER.CODE is not unique, so
// the name is looked up (a live officer first) rather than joined, which would list the sample
// once per officer of that code.
const QString SelectSamples = QStringLiteral(
    "SELECT S.*, (SELECT FIRST 1 SO.NAME FROM SAMPLE_OFFICER SO WHERE SO.CODE = S.SAMPLE_OFFICER__CODE "
    "ORDER BY CASE WHEN SO.FLAG_DELETED = 'T' THEN 1 ELSE 0 END, SO.ID) AS NAME FROM SAMPLE S");

// The most UUIDs one statement binds: Firebird takes at most 64 KiB of parameters, and a
// 36-character UTF8 value takes up to 146 bytes of them.
constexpr int UuidsPerStatement = 200;
// The rows held in memory at once.
constexpr int PageRows = 250;

const QString SaveTitle = QStringLiteral("Save As");

// Throws instead of dereferencing a null Maindm; the default constructor calls it for both the
// connection and the settings.
TMaindm &programSettings()
{
    if (!Maindm)
        throw VarnexError(QStringLiteral("The local store is not open."));
    return *Maindm;
}

// Puts the generator's dataset back when the run ends, however it ends.
class DatasetScope
{
public:
    // The destructor also runs when GenerateXML throws, so the generator never keeps the selection
    // or the progress callback once writeDocument returns or unwinds.
    DatasetScope(TVRXSampleXMLDM &generator, TSampleRows *rows, TVRXSampleXMLDM::Progress progress)
        : m_generator(generator)
    {
        m_generator.SetSampleDataset(rows);
        m_generator.SetProgress(std::move(progress));
    }
    ~DatasetScope()
    {
        m_generator.SetSampleDataset(nullptr);
        m_generator.SetProgress({});
    }
    DatasetScope(const DatasetScope &) = delete;
    DatasetScope &operator=(const DatasetScope &) = delete;

private:
    TVRXSampleXMLDM &m_generator;
};

} // namespace

// Each condition appends its placeholder and its value together, so their orders match. With both
// options set, the text is " WHERE S.SAMPLE_STATUS__CODE = ? AND S.FLAG_UPDATED_SINCE_EXPORT = ?
// AND S.SAMPLE_DATE >= ?", bound to COMPLETE, T and the date.
std::unique_ptr<TSampleSelection> TSampleSelection::Completed(const QSqlDatabase &db, bool changedOnly,
                                                              const std::optional<QDate> &takenSince)
{
    std::unique_ptr<TSampleSelection> selection(new TSampleSelection(db));
    QString where = QStringLiteral(" WHERE S.SAMPLE_STATUS__CODE = ?");
    QVariantList values{QStringLiteral("COMPLETE")};
    if (changedOnly) {
        where += QStringLiteral(" AND S.FLAG_UPDATED_SINCE_EXPORT = ?");
        values << QStringLiteral("T");
    }
    if (takenSince) {
        where += QStringLiteral(" AND S.SAMPLE_DATE >= ?");
        values << *takenSince;
    }
    // In the order of IX_SAMPLE_CODE, which the database walks: ordering by anything more would
    // have it sort every selected row in memory first (up to 64 MiB) for an export of any size.
    selection->m_statements.append({where, QStringLiteral(" ORDER BY S.CODE"), values, {}});
    selection->describe();
    return selection;
}

std::unique_ptr<TSampleSelection> TSampleSelection::ByUuid(const QSqlDatabase &db, const QStringList &uuids)
{
    std::unique_ptr<TSampleSelection> selection(new TSampleSelection(db));
    // Repeats are dropped, keeping the first mention: A, B, A becomes A, B. This also keeps Count
    // from counting a sample twice.
    QStringList unique;
    QSet<QString> seen;
    for (const QString &uuid : uuids) {
        if (!seen.contains(uuid)) {
            seen.insert(uuid);
            unique << uuid;
        }
    }
    // The start == 0 test gives an empty list one statement too, so describe always has a first
    // statement to run; the break after it ends the loop. With 450 UUIDs, the chunks start at 0,
    // 200 and 400 and hold 200, 200 and 50.
    for (qsizetype start = 0; start < unique.size() || start == 0; start += UuidsPerStatement) {
        const QStringList chunk = unique.mid(start, UuidsPerStatement);
        const SqlUtil::SqlCondition in =
            SqlUtil::sqlInCondition(QStringLiteral("S.UNIQUE_UUID"), QVariantList(chunk.cbegin(), chunk.cend()));
        // The chunk is kept as the statement's order, which fetchPage uses to put the rows back in
        // the order asked for.
        selection->m_statements.append({QStringLiteral(" WHERE ") + in.text, QString(), in.values, chunk});
        if (unique.isEmpty())
            break;
    }
    selection->describe();
    return selection;
}

TSampleSelection::~TSampleSelection() = default;

const QString &TSampleSelection::SelectSql()
{
    return SelectSamples;
}

// The first call opens the read-only transaction, and every later statement, counts included, runs
// in it until Close. Any store error is rethrown with the samples prefix.
std::unique_ptr<FbStatement> TSampleSelection::start(const QString &sql, const QVariantList &values)
{
    try {
        if (!m_transaction)
            m_transaction = std::make_unique<FbTransaction>(m_db, FbTransaction::ReadOnly);
        auto statement = std::make_unique<FbStatement>(*m_transaction, sql);
        statement->bindAll(values);
        statement->execute(*m_transaction);
        return statement;
    } catch (const VarnexError &e) {
        throw VarnexError(QStringLiteral("The samples cannot be read: %1").arg(e.message()));
    }
}

// m_next moves past the first statement, so fetchPage carries on with m_query as that statement's
// open cursor. When the table has no ID or UPDATE_ID column, the column index is -1, and Next then
// records 0 and no update id.
void TSampleSelection::describe()
{
    // The first statement runs at once, so that the columns are known before the first row.
    const Statement &first = m_statements.at(m_next++);
    m_query = start(SelectSamples + first.where + first.orderBy, first.values);
    m_page = DataTable(DataTable::fieldsOfStatement(*m_query, *m_transaction));
    m_idColumn = m_page.indexOf(QStringLiteral("ID"));
    m_updateIdColumn = m_page.indexOf(QStringLiteral("UPDATE_ID"));
}

const QList<FieldDef> &TSampleSelection::Fields() const
{
    return m_page.fields();
}

// Counts each statement with its own WHERE and values and adds the results; the total is cached,
// so a later call runs nothing. A count that returns no row adds 0.
int TSampleSelection::Count()
{
    if (m_expected >= 0)
        return m_expected;
    int count = 0;
    for (const Statement &s : m_statements) {
        const std::unique_ptr<FbStatement> counted = start(QStringLiteral("SELECT COUNT(*) FROM SAMPLE S") + s.where, s.values);
        count += counted->next() ? counted->value(0).toInt() : 0;
    }
    m_expected = count;
    return count;
}

bool TSampleSelection::fetchPage()
{
    m_page.removeRows();
    m_row = -1;
    // Loops so that a statement yielding no rows is passed over: its cursor is dropped and the
    // next statement is started, until a page holds a row or no statement is left.
    while (m_page.rowCount() == 0) {
        if (!m_query) {
            if (m_next >= m_statements.size())
                return false;
            const Statement &s = m_statements.at(m_next++);
            m_query = start(SelectSamples + s.where + s.orderBy, s.values);
        }
        // m_next - 1 is the statement the open cursor belongs to, whether describe or the lines
        // above started it.
        const QStringList &order = m_statements.at(m_next - 1).order;
        QString error;
        bool more = true;
        // A statement over UUIDs is read whole, so that its rows can be put in the order asked for.
        while ((!order.isEmpty() || m_page.rowCount() < PageRows) && (more = m_query->next())) {
            if (!m_page.appendStatementRow(*m_query, &error))
                throw VarnexError(QStringLiteral("The samples cannot be read: %1").arg(error));
        }
        if (!more)
            m_query.reset();
        // A single row needs no reordering. Rows are indexed by UUID and appended in the chunk's
        // order; a UUID that is not in the store is passed over.
        if (!order.isEmpty() && m_page.rowCount() > 1) {
            const int uuid = m_page.indexOf(QStringLiteral("UNIQUE_UUID"));
            QHash<QString, int> rowOf;
            for (int r = 0; r < m_page.rowCount(); ++r)
                rowOf.insert(m_page.value(r, uuid).toString(), r);
            DataTable ordered(m_page.fields());
            for (const QString &id : order) {
                const auto it = rowOf.constFind(id);
                if (it != rowOf.cend())
                    ordered.appendRow(m_page.row(it.value()));
            }
            m_page = ordered;
        }
    }
    return true;
}

bool TSampleSelection::Next()
{
    // Past the page's end, fetchPage replaces the page and resets m_row to -1, so the increment
    // lands on row 0.
    if (m_row + 1 >= m_page.rowCount() && !fetchPage())
        return false;
    ++m_row;
    const QVariant updateId = m_updateIdColumn >= 0 ? m_page.value(m_row, m_updateIdColumn) : QVariant();
    // Reserves once, and only when Count ran before the first row.
    if (m_read.empty() && m_expected > 0)
        m_read.reserve(size_t(m_expected));
    // A NULL or missing UPDATE_ID sets hasUpdateId false, so markExported later binds a typed
    // NULL, which matches only a row whose UPDATE_ID is still NULL.
    m_read.push_back({m_idColumn >= 0 ? m_page.value(m_row, m_idColumn).toLongLong() : 0, updateId.toLongLong(),
                      updateId.isValid() && !updateId.isNull()});
    return true;
}

void TSampleSelection::Close()
{
    m_query.reset();
    m_transaction.reset();
    // Moving m_next past the last statement makes a later Next return false instead of starting
    // another statement.
    m_next = int(m_statements.size());
    m_page.removeRows();
    m_row = -1;
}

TXmlExportMarkError::TXmlExportMarkError(const QString &fileName, const QString &cause)
    : VarnexError(QStringLiteral("The samples were saved to '%1', but they could not be marked as exported: %2")
                      .arg(fileName, cause))
{
}

TSampleExportToXmlDm::TSampleExportToXmlDm(QObject *parent)
    : TSampleExportToXmlDm(programSettings().ibConnection(), programSettings(), LookupDataDm, parent)
{
}

TSampleExportToXmlDm::TSampleExportToXmlDm(const QSqlDatabase &db, TMaindm &settings, const TLookupDataDm *lookups,
                                           QObject *parent)
    : QObject(parent), m_db(db), m_settings(settings), m_lookups(lookups)
{
}

TSampleExportToXmlDm::~TSampleExportToXmlDm() = default;

std::optional<QString> TSampleExportToXmlDm::chooseFile()
{
    return Prompter::current().saveFileName(SaveTitle, QString(), FileFilter(), DefaultExtension());
}

// The inner block ends the dataset scope before Close and commit, so the generator lets go of the
// rows first. If GenerateXML or Close throws, file goes out of scope without being committed.
void TSampleExportToXmlDm::writeDocument(TSampleSelection &rows, TVRXSampleXMLDM &generator,
                                         const TVRXSampleXMLDM::Progress &progress, const QString &fileName)
{
    AtomicFileWriter file(fileName);
    QString error;
    if (!file.open(&error))
        throw VarnexError(error);
    {
        // A failure leaves the file uncommitted: the old one stays.
        DatasetScope scope(generator, &rows, progress);
        generator.GenerateXML(file);
    }
    rows.Close();
    if (!file.commit(&error))
        throw VarnexError(error);
}

std::optional<QString> TSampleExportToXmlDm::ExportRange()
{
    // Count runs before the dialog, so a list none of whose UUIDs is in the store is refused
    // without asking for a file.
    if (m_sampleList.isEmpty())
        throw VarnexError(NoSamplesText());
    std::unique_ptr<TSampleSelection> rows = TSampleSelection::ByUuid(m_db, m_sampleList);
    if (rows->Count() == 0)
        throw VarnexError(NoSamplesText());
    const std::optional<QString> fileName = chooseFile();
    if (!fileName)
        return fileName;
    TVRXSampleXMLDM generator(m_settings, m_lookups);
    writeDocument(*rows, generator, {}, *fileName);
    return fileName;
}

std::optional<QString> TSampleExportToXmlDm::ExportSelected(const QStringList &uuids)
{
    if (uuids.isEmpty())
        return std::nullopt;
    // A new module on the main connection, not this one; the UUIDs are added in order, repeats
    // included, and ByUuid drops the repeats.
    TSampleExportToXmlDm exporter;
    for (const QString &uuid : uuids)
        exporter.AddSampleToRange(uuid);
    return exporter.ExportRange();
}

int TSampleExportToXmlDm::CountCompleted(const TCompletedSelection &selection)
{
    return TSampleSelection::Completed(m_db, selection.ChangedOnly, selection.TakenSince)->Count();
}

// progress receives (0, count) before the zero check, so a form is told 0 of 0 when nothing is
// selected. A cancelled dialog returns a default result, with nothing written or marked. Marked is
// computed from the rows actually read during the write, not from the count.
TSampleExportToXmlDm::TExportResult TSampleExportToXmlDm::ExportCompleted(const TCompletedSelection &selection,
                                                                         TVRXSampleXMLDM &generator,
                                                                         const TVRXSampleXMLDM::Progress &progress)
{
    std::unique_ptr<TSampleSelection> rows =
        TSampleSelection::Completed(m_db, selection.ChangedOnly, selection.TakenSince);
    const int count = rows->Count();
    if (progress)
        progress(0, count);
    if (count == 0)
        throw VarnexError(NoCompletedSamplesText());
    const std::optional<QString> fileName = chooseFile();
    TExportResult result;
    if (!fileName)
        return result;
    writeDocument(*rows, generator, progress, *fileName);
    result.FileName = *fileName;
    result.Exported = generator.SamplesWritten();
    result.Marked = markExported(rows->RowsRead(), *fileName);
    return result;
}

// UPDATE_ID IS NOT DISTINCT FROM ? matches NULL to NULL as well as equal values. A row whose
// UPDATE_ID changed since it was read updates nothing and is not counted: three rows read, one of
// them edited meanwhile, gives 2. Any failure is rethrown as TXmlExportMarkError, naming the file
// already saved.
int TSampleExportToXmlDm::markExported(const std::vector<TSampleSelection::Read> &rows, const QString &fileName)
{
    // Only the samples in the file, and of those only the ones nobody changed since they were read:
    // a sample changed meanwhile is not in the file as it now is, and stays to be exported.
    try {
        return SqlUtil::inTransaction(m_db, [&](QSqlDatabase &db) {
            QSqlQuery update(db);
            if (!update.prepare(QStringLiteral("UPDATE SAMPLE S SET S.FLAG_UPDATED_SINCE_EXPORT = ?, "
                                               "S.FLAG_RESET_EXPORT_UPDATE_FLAG = ? "
                                               "WHERE S.ID = ? AND S.UPDATE_ID IS NOT DISTINCT FROM ?")))
                throw VarnexError(update.lastError().text());
            int marked = 0;
            for (const TSampleSelection::Read &row : rows) {
                update.addBindValue(QStringLiteral("F"));
                update.addBindValue(QStringLiteral("T"));
                update.addBindValue(row.id);
                update.addBindValue(row.UpdateId());
                if (!update.exec())
                    throw VarnexError(update.lastError().text());
                marked += update.numRowsAffected() > 0 ? 1 : 0;
            }
            return marked;
        });
    } catch (const VarnexError &e) {
        throw TXmlExportMarkError(fileName, e.message());
    }
}
