/*
 * Prepares new sample templates and template groups and runs the database operations on templates.
 * initialiseNewTemplate fills a fresh row from settings, generators and the lookups through the
 * SampleRow interface. The store functions run stored procedures inside SqlUtil::inTransaction and
 * take the first column of the procedure's first result row as the new row's UUID.
 * createSampleFromTemplate reads the sample it made into a VariantMapRow, lets
 * fitSampleFromTemplate clear entries, and writes back only the changed columns, all in the same
 * transaction.
 */
#include "samples/SampleTemplates.h"

#include "base/ProductNames.h"
#include "base/VarnexError.h"
#include "core/Main_DM.h"
#include "core/SampleCodes.h"
#include "samples/SampleLookups.h"
#include "store/SqlUtil.h"

#include <QSqlQuery>
#include <QSqlRecord>

using namespace Qt::StringLiterals;

const VerifyAllOptions &templateVerifyOptions(const QString &personality)
{
    // Both option sets are built once on the first call; any personality that is not food gets the
    // feed options.
    static const VerifyAllOptions food = VerifyAllOptions::foodTemplate();
    static const VerifyAllOptions feed = VerifyAllOptions::animalFeedTemplate();
    return Varnex::isFoodPersonality(personality) ? food : feed;
}

const RuleProfile &templateEditorProfile()
{
    // An empty rule list with editorStepsAt 0, so running this profile adds no failure.
    static const RuleProfile profile{u"sample template"_s, {}, 0};
    return profile;
}

qint64 MaindmTemplateServices::nextSampleNumber()
{
    return SqlUtil::nextGeneratorValue(m_maindm.ibConnection(), u"GEN_SAMPLE"_s);
}

qint64 MaindmTemplateServices::nextTemplateId()
{
    return SqlUtil::nextGeneratorValue(m_maindm.ibConnection(), u"GEN_SAMPLE_TEMPLATE_ID"_s);
}

QString MaindmTemplateServices::GetNewUUIDString()
{
    return m_maindm.GetNewUUIDString();
}

QString templateLaboratory(const QString &analysisType, const QString &micro, const QString &chemical)
{
    return analysisType == QLatin1String("M") ? micro : chemical;
}

void initialiseNewTemplate(SampleRow &row, const NewSampleSettings &settings, SampleTemplateServices &services,
                           const QDateTime &now, const SampleRuleContext &context)
{
    const bool food = Varnex::isFoodPersonality(settings.personality);
    // The generator's low 32 bits, as the column is an integer (as a new sample's).
    row.setValue(u"SAMPLE_NUMBER"_s, qint64(qint32(services.nextSampleNumber())));
    row.setText(u"RECORD_TYPE"_s, food ? Varnex::PersonalityFood : Varnex::PersonalityAnimalFeed);
    row.setValue(u"UNIQUE_ID"_s, services.nextTemplateId());
    row.setText(u"UNIQUE_UUID"_s, services.GetNewUUIDString());

    // With analysis type "N", ANALYSIS_TYPE keeps its current value, and the laboratory below is
    // picked from that value.
    if (settings.AnalysisType != QLatin1String("N"))
        row.setText(u"ANALYSIS_TYPE"_s, settings.AnalysisType);
    row.setText(u"LOCAL_AUTHORITY__CODE"_s, settings.LocalAuthorityCode);
    row.setText(u"LOCAL_AUTH_OFFICE__CODE"_s, settings.LocalAuthorityOfficeCode);
    // Must follow the write of ANALYSIS_TYPE, since the laboratory is chosen from it.
    applyTemplateAnalysisType(row, settings);
    if (food) {
        row.setValue(u"SAMPLE_DATE"_s, now.date());
        row.setValue(u"SAMPLE_TIME"_s, now.time());
    }
    const QString region = u"UK"_s;
    const QString ukList = countryTableOf(region);
    const QString country = u"UNITED KINGDOM"_s;
    row.setText(u"COUNTRY_REGION"_s, region);
    // With no lookups, or an empty UK list, the plain name is stored; otherwise the name as
    // listedName gives it for that list.
    row.setText(u"COUNTRY"_s, context.lookups && context.lookups->rowCount(ukList) > 0
                                  ? context.lookups->listedName(country, ukList)
                                  : country);
    row.clear(u"QUANTITY"_s);
    row.clear(u"REASON__CODE"_s);
}

void applyTemplateAnalysisType(SampleRow &row, const NewSampleSettings &settings)
{
    row.setText(u"LABORATORY__CODE"_s, templateLaboratory(row.text(u"ANALYSIS_TYPE"_s), settings.LaboratoryCodeMicro,
                                                          settings.LaboratoryCodeChemical));
}

void fitSampleFromTemplate(SampleRow &row, const SampleRuleContext &context)
{
    // Judged by the row's own RECORD_TYPE, as read back from the database.
    clearEntriesOutOfReach(row, row.text(u"RECORD_TYPE"_s));
    clearCountryNotInRegion(row, context);
}

void initialiseNewTemplateGroup(SampleRow &row, qint64 g, const QString &uuid, const QString &authorityCode,
                                const QString &officeCode)
{
    // ID and UPDATE_ID take -g, while UNIQUE_ID takes g: a g of 7 gives ID -7 and UNIQUE_ID 7.
    row.setValue(u"ID"_s, -g);
    row.setValue(u"UPDATE_ID"_s, -g);
    row.setValue(u"UNIQUE_ID"_s, g);
    row.setText(u"UNIQUE_UUID"_s, uuid);
    row.setText(u"RECORD_TYPE"_s, Varnex::PersonalityFood);
    row.setValue(u"PARENT_ID"_s, qint64(-1));
    row.setText(u"LOCAL_AUTHORITY__CODE"_s, authorityCode);
    row.setText(u"LOCAL_AUTH_OFFICE__CODE"_s, officeCode);
}

namespace SampleTemplateStore {

namespace {

// The procedure's one result: what it made. Throws VarnexError when it made nothing.
QString procedureResult(QSqlDatabase &connection, const QString &sql, const QVariantList &params)
{
    QSqlQuery q = SqlUtil::exec(connection, sql, params);
    // Only the first column of the first row is read. No row or an empty value throws, naming the
    // SQL up to its first '(', such as "EXECUTE PROCEDURE COPY_TEMPLATE_R1".
    const QString result = q.next() ? q.value(0).toString() : QString();
    if (result.isEmpty())
        throw VarnexError(u"The database made no row: %1"_s.arg(sql.section(QLatin1Char('('), 0, 0)));
    return result;
}

QString runProcedure(const QSqlDatabase &db, const QString &sql, const QVariantList &params)
{
    // Each call runs in its own transaction.
    return SqlUtil::inTransaction(db, [&](QSqlDatabase &connection) { return procedureResult(connection, sql, params); });
}

} // namespace

QString createSampleFromTemplate(const QSqlDatabase &db, const QString &templateUuid, const QString &code,
                                 const SampleRuleContext &context)
{
    return SqlUtil::inTransaction(db, [&](QSqlDatabase &connection) {
        const QString sampleUuid =
            procedureResult(connection, u"EXECUTE PROCEDURE CREATE_SAMPLE_FROM_TEMPLATE_R1(?, ?)"_s, {templateUuid, code});
        QSqlQuery read = SqlUtil::exec(connection, u"SELECT * FROM SAMPLE WHERE UNIQUE_UUID = ?"_s, {sampleUuid});
        if (!read.next())
            throw VarnexError(u"The sample made from the template %1 cannot be read back."_s.arg(templateUuid));
        QVariantMap values;
        const QSqlRecord record = read.record();
        for (int i = 0; i < record.count(); ++i)
            values.insert(record.fieldName(i), read.value(i));
        // An untouched copy taken before fitting, against which values is compared afterwards to
        // find the columns that changed.
        const QVariantMap made = values;
        VariantMapRow row(values);
        fitSampleFromTemplate(row, context);

        QStringList assignments;
        QVariantList params;
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            const QVariant before = made.value(it.key());
            // A column is skipped only when both its nullness and its value match, so a value
            // cleared to NULL counts as a change.
            if (it.value().isNull() == before.isNull() && it.value() == before)
                continue;
            // Column names are quoted as identifiers and values are bound as parameters; the UUID
            // is bound last, for the WHERE clause.
            assignments << SqlUtil::quoteIdentifier(it.key()) + u" = ?"_s;
            params << it.value();
        }
        // No UPDATE is sent when fitting changed nothing.
        if (!assignments.isEmpty()) {
            params << sampleUuid;
            SqlUtil::exec(connection, u"UPDATE SAMPLE SET %1 WHERE UNIQUE_UUID = ?"_s.arg(assignments.join(u", "_s)),
                          params);
        }
        return sampleUuid;
    });
}

QString copyTemplate(const QSqlDatabase &db, const QString &sourceUuid)
{
    return runProcedure(db, u"EXECUTE PROCEDURE COPY_TEMPLATE_R1(?)"_s, {sourceUuid});
}

QString createTemplateFromSample(const QSqlDatabase &db, const QString &sampleUuid)
{
    return runProcedure(db, u"EXECUTE PROCEDURE CREATE_TEMPLATE_FROM_SAMPLE_R1(?)"_s, {sampleUuid});
}

void retireTemplate(const QSqlDatabase &db, const QString &uuid)
{
    SqlUtil::inTransaction(db, [&](QSqlDatabase &connection) {
        // Retiring sets FLAG_DELETED instead of deleting the row; an unknown UUID matches no row,
        // so nothing is updated.
        SqlUtil::exec(connection, u"UPDATE SAMPLE_TEMPLATE SET FLAG_DELETED = 'T' WHERE UNIQUE_UUID = ?"_s, {uuid});
    });
}

} // namespace SampleTemplateStore
