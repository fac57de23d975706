/*
 * Duplicates a sample inside one database transaction. The options callback sets how many copies
 * to make and which values carry over, and a stored procedure makes the copies. Every SAMPLE row
 * whose CODE still equals DuplicateCode then gets a fresh code from m_newCode. Any failure rolls
 * back the whole step and is shown as a message, and Edit tells the caller whether a single new
 * copy should be opened.
 */
#include "samples/DuplicateSample_DM.h"

#include "base/ProductNames.h"
#include "base/Prompter.h"
#include "base/VarnexError.h"
#include "samples/SampleRecordRules.h"
#include "store/LocalTransaction.h"
#include "store/SqlUtil.h"

#include <QSqlQuery>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

} // namespace

// Only the connection's name is kept; each call looks the connection up again by that name.
TDuplicateSampleDm::TDuplicateSampleDm(const QSqlDatabase &db, OptionsDialog askOptions, CodeSource newCode)
    : m_connection(db.connectionName()), m_askOptions(std::move(askOptions)), m_newCode(std::move(newCode))
{
}

TDuplicateSampleDm::~TDuplicateSampleDm() = default;

QString TDuplicateSampleDm::DuplicateSample(const QString &uuid, bool &Edit)
{
    Edit = false;
    // A missing options callback counts as a cancelled dialog: nothing runs and Edit stays false.
    const std::optional<DuplicateSampleOptions> options = m_askOptions ? m_askOptions() : std::nullopt;
    if (!options)
        return QString();

    QString newUuid;
    try {
        if (options->NumberToCreate < 0 || options->NumberToCreate > MaxCopies)
            throw VarnexError(u"The number of copies must be from 0 to %1; %2 was asked for."_s
                                  .arg(MaxCopies)
                                  .arg(options->NumberToCreate));
        LocalTransaction transaction(QSqlDatabase::database(m_connection, false));
        if (!transaction.isConnected())
            throw VarnexError(transaction.connectError());
        const QSqlDatabase db = transaction.database();
        transaction.StartTransaction();
        try {
            QSqlQuery copy = SqlUtil::exec(db, u"EXECUTE PROCEDURE SAMPLE_DUPLICATE_R1 (?, ?, ?, ?)"_s,
                                           {uuid, options->UseSampleOfficer ? u"T"_s : u"F"_s,
                                            options->UseDateTime ? u"T"_s : u"F"_s, options->NumberToCreate});
            if (copy.next())
                newUuid = copy.value(0).toString();
            copy.finish();
            QList<qint64> ids;
            // The IDs are gathered and the query finished before any UPDATE runs, so no cursor
            // stays open while rows change; rows left with DuplicateCode by earlier calls are
            // picked up too.
            QSqlQuery waiting = SqlUtil::exec(db, u"SELECT ID FROM SAMPLE WHERE CODE = ? ORDER BY ID"_s, {DuplicateCode});
            while (waiting.next())
                ids.append(waiting.value(0).toLongLong());
            waiting.finish();
            for (const qint64 id : ids)
                SqlUtil::exec(db, u"UPDATE SAMPLE SET CODE = ? WHERE ID = ?"_s, {m_newCode(), id});
            transaction.Commit();
        } catch (...) {
            try {
                transaction.Rollback();
            } catch (const VarnexError &) {
                // The failure that led here is the one to report.
            }
            // Only VarnexError is caught below; any other exception still leaves this method after
            // the rollback.
            throw;
        }
    } catch (const VarnexError &e) {
        Prompter::current().error(Varnex::ProgramName, u"The sample was not duplicated: %1"_s.arg(e.message()));
        return QString();
    }
    // Only a committed copy is offered for editing.
    if (options->NumberToCreate == 1 && options->OpenAfterCreate && !newUuid.isEmpty()) {
        Edit = true;
        return newUuid;
    }
    return QString();
}
