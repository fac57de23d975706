#include "samples/SampleValidator_DM.h"

#include "base/Clock.h"
#include "base/VarnexError.h"
#include "base/ProductNames.h"
#include "core/Main_DM.h"
#include "samples/SampleProfiles.h"
#include "samples/SampleRecordRules.h"
#include "store/SqlUtil.h"
#include "store/StatementCache.h"

#include <QSet>
#include <QSqlRecord>

namespace {

const QString RecordTypeColumn = QStringLiteral("RECORD_TYPE");
const QString StatusColumn = QStringLiteral("SAMPLE_STATUS__CODE");
const QString SelectSample = QStringLiteral("SELECT * FROM SAMPLE WHERE ID = ?");

// Writes the columns whose values differ between the two readings of the row. The few sets of
// columns that validation changes give as few statements.
void writeChanges(StatementCache &statements, qint64 id, const QVariantMap &before, const QVariantMap &after)
{
    QStringList assignments;
    QVariantList values;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (before.value(it.key()) == it.value())
            continue;
        SqlUtil::requireIdentifier(it.key(), "sample column");
        assignments << SqlUtil::quoteIdentifier(it.key()) + QStringLiteral(" = ?");
        values << it.value();
    }
    if (assignments.isEmpty())
        return;
    values << id;
    statements.exec(QStringLiteral("UPDATE SAMPLE SET %1 WHERE ID = ?").arg(assignments.join(QStringLiteral(", "))), values);
}

// The stored sample as the validation sees it. Reading back every one of SAMPLE's columns costs
// the database more than most of the import's other work, while the rules, the fills and the
// status use a few dozen of them. So the row first reads the columns that earlier validations of
// the run used (`wanted`), and reads the whole row the first time anything reads or writes a column
// outside them. Either way every value is the one stored, read in the same transaction before
// anything is written: the outcome is that of reading the whole row at once.
class StoredRow : public SampleRow
{
public:
    StoredRow(StatementCache &statements, qint64 id) : m_statements(statements), m_id(id) {}

    // Reads the columns wanted with `select` (selectColumns), or the whole row when none are
    // wanted; false when there is no sample with the ID. `columns` names the whole row's columns
    // (empty: described by the first reading).
    bool read(const QStringList &wanted, const QString &select, QStringList &columns)
    {
        m_columns = &columns;
        if (wanted.isEmpty())
            return readWhole();
        QSqlQuery &query = m_statements.exec(select, {m_id});
        if (!query.next())
            return false;
        for (int i = 0; i < wanted.size(); ++i)
            m_stored.insert(wanted.at(i), query.value(i));
        m_values = m_stored;
        return true;
    }

    bool hasColumn(const QString &) const override { return true; }
    QVariant value(const QString &column) const override
    {
        use(column);
        return m_values.value(column);
    }
    void setValue(const QString &column, const QVariant &value) override
    {
        use(column);
        VariantMapRow(m_values).setValue(column, value);
    }

    const QVariantMap &stored() const { return m_stored; }
    const QVariantMap &values() const { return m_values; }
    const QSet<QString> &used() const { return m_used; }

private:
    bool readWhole() const
    {
        QSqlQuery &query = m_statements.exec(SelectSample, {m_id});
        if (!query.next())
            return false;
        if (m_columns->isEmpty()) {
            const QSqlRecord &record = m_statements.record(SelectSample);
            for (int i = 0; i < record.count(); ++i)
                m_columns->append(record.fieldName(i).toUpper());
        }
        // Columns read already may have been written since: those keep their values.
        for (int i = 0; i < m_columns->size(); ++i) {
            const QString &column = m_columns->at(i);
            if (!m_stored.contains(column)) {
                m_stored.insert(column, query.value(i));
                m_values.insert(column, query.value(i));
            }
        }
        m_whole = true;
        return true;
    }

    void use(const QString &column) const
    {
        // A column read first was used before: nothing to learn.
        if (!m_whole && m_stored.contains(column))
            return;
        m_used.insert(column);
        // A column SAMPLE does not have reads NULL in the whole row too.
        const bool stored = m_columns->isEmpty() || m_columns->contains(column);
        if (!m_whole && stored && !m_stored.contains(column) && !readWhole())
            throw VarnexError(TSampleValidatorDM::NoSampleMessage(m_id));
    }

    StatementCache &m_statements;
    qint64 m_id;
    mutable QStringList *m_columns = nullptr;
    mutable QVariantMap m_stored;
    mutable QVariantMap m_values;
    mutable QSet<QString> m_used;
    mutable bool m_whole = false;
};

// A sample not yet stored, as the validation would see it once stored: the columns that the store
// keeps exactly as given (`given`) hold their values, the status is the import's "IMPORTED", and
// any other column is one the store fills in. Reading or writing such a column leaves the row
// unsettled: what the stored row will hold there is known only once it is stored.
class GivenRow : public SampleRow
{
public:
    GivenRow(QVariantMap &values, const QSet<QString> &given) : m_values(values), m_given(given) {}

    bool hasColumn(const QString &) const override { return true; }
    QVariant value(const QString &column) const override
    {
        if (column == StatusColumn)
            return m_status;
        known(column);
        return m_values.value(column);
    }
    void setValue(const QString &column, const QVariant &value) override
    {
        if (column == StatusColumn) {
            m_status = value;
            return;
        }
        known(column);
        VariantMapRow(m_values).setValue(column, value);
    }

    bool settled() const { return m_settled; }

private:
    void known(const QString &column) const { m_settled = m_settled && m_given.contains(column); }

    QVariantMap &m_values;
    const QSet<QString> &m_given;
    QVariant m_status = SampleStatus::Imported;
    mutable bool m_settled = true;
};

} // namespace

TSampleValidatorDM::TSampleValidatorDM(const QSqlDatabase &db, const SampleRuleContext &context,
                                       bool AllowInvalidSampleImport, StatementCache *statements)
    : m_db(db), m_context(context), m_allowInvalid(AllowInvalidSampleImport), m_statements(statements)
{
    // Nothing is cleared against the lookup lists here: the import did that before it stored the
    // row.
    m_context.lookups = nullptr;
    m_context.sent = false;
}

TSampleValidatorDM::TSampleValidatorDM(TMaindm &maindm, StatementCache *statements)
    : TSampleValidatorDM(maindm.ibConnection(), SampleRuleContext::fromSettings(maindm, nullptr, false),
                         maindm.AllowInvalidSampleImport, statements)
{
}

QString TSampleValidatorDM::NoSampleMessage(qint64 Id)
{
    return QStringLiteral("No sample with id %1 exists.").arg(Id);
}

QString TSampleValidatorDM::UnknownRecordTypeMessage(const QString &recordType)
{
    return QStringLiteral("The record type \"%1\" is neither \"%2\" nor \"%3\", so the sample cannot be validated.")
        .arg(recordType, Varnex::PersonalityFood, Varnex::PersonalityAnimalFeed);
}

bool TSampleValidatorDM::ValidateRecord(qint64 Id)
{
    m_invalidList.clear();
    StatementCache own(m_db);
    StatementCache &statements = m_statements ? *m_statements : own;
    // The columns' names, described once for the statements of a run, and the columns the run's
    // validations use; without the run's statements, the whole row each time.
    if (!m_statements) {
        m_columns.clear();
        m_wanted.clear();
        m_select.clear();
    }
    StoredRow row(statements, Id);
    if (!row.read(m_wanted, m_select, m_columns)) {
        m_invalidList << NoSampleMessage(Id);
        return false;
    }

    const bool valid = validate(row);
    if (m_statements)
        learn(row.used());
    if (valid || m_allowInvalid)
        writeChanges(statements, Id, row.stored(), row.values());
    else
        statements.exec(QStringLiteral("DELETE FROM SAMPLE WHERE ID = ?"), {Id});
    return valid;
}

bool TSampleValidatorDM::validate(SampleRow &row)
{
    SampleRuleContext context = m_context;
    context.today = Clock::instance().today();
    const QString recordType = row.text(RecordTypeColumn);
    QStringList messages;
    if (recordType == Varnex::PersonalityFood)
        messages = runRules(foodStoredProfile(), row, context).messages();
    else if (recordType == Varnex::PersonalityAnimalFeed)
        messages = runRules(animalFeedStoredProfile(), row, context).messages();
    else
        messages << UnknownRecordTypeMessage(recordType);
    fillNotAvailable(row);
    const QString number = row.text(QStringLiteral("LA_SAMPLENO"));
    m_invalidList = messages;
    if (messages.isEmpty()) {
        setStatusAfterValidation(row, false);
        m_invalidList << QStringLiteral("Sample ") + number + QStringLiteral(" created and validated");
        return true;
    }
    m_invalidList << QStringLiteral("Sample ") + number + QStringLiteral(" did not validate.");
    return false;
}

std::optional<bool> TSampleValidatorDM::ValidateBeforeStoring(QVariantMap &values, const QSet<QString> &storedAsGiven)
{
    m_invalidList.clear();
    m_before.reset();
    QVariantMap checked = values;
    GivenRow row(checked, storedAsGiven);
    const bool valid = validate(row);
    if (!row.settled()) {
        m_invalidList.clear();
        return std::nullopt;
    }
    values = checked;
    // An invalid sample that is not kept is not stored at all.
    if (valid || m_allowInvalid)
        m_before = row.text(StatusColumn);
    else
        m_before = QString();
    return valid;
}

std::optional<QString> TSampleValidatorDM::StatusToStore()
{
    if (!m_before)
        throw VarnexError(QStringLiteral("No sample was validated before it is stored."));
    const QString status = *m_before;
    m_before.reset();
    if (status.isEmpty())
        return std::nullopt;
    return status;
}

void TSampleValidatorDM::learn(const QSet<QString> &used)
{
    bool more = false;
    for (const QString &column : used)
        more = more || (!m_wanted.contains(column) && m_columns.contains(column));
    if (!more)
        return;
    // In the row's own order, so that the statement's text changes only when a column joins.
    QStringList wanted;
    for (const QString &column : std::as_const(m_columns))
        if (used.contains(column) || m_wanted.contains(column))
            wanted << column;
    m_wanted = wanted;
    QStringList quoted;
    for (const QString &column : std::as_const(m_wanted))
        quoted << SqlUtil::quoteIdentifier(column);
    m_select = QStringLiteral("SELECT %1 FROM SAMPLE WHERE ID = ?").arg(quoted.join(QStringLiteral(", ")));
}
