/*
 * Implements the record rules a SAMPLE row shares: which statuses count as sent and what status a
 * save leaves, the code and program mark, the change reason, the "N/A" fills, the descriptions
 * copied beside the codes, and a new row's starting values. prepareSampleSave chains
 * askChangeReason, recordChangeReason, ensureSampleCode and applyProgramMark in a fixed order.
 * applyDescriptions walks descriptionPairs and picks each text by its DescriptionSource.
 * initialiseNewSample draws its number, UUID and code from a SampleRecordServices;
 * MaindmSampleServices forwards these calls to TMaindm.
 */
#include "samples/SampleRecordRules.h"

#include "base/ProductNames.h"
#include "base/Prompter.h"
#include "base/VarnexError.h"
#include "core/Main_DM.h"
#include "core/SampleCodes.h"
#include "samples/SampleCodeLists.h"
#include "samples/SampleLookups.h"
#include "store/SqlUtil.h"

namespace {

} // namespace

bool sampleIsSent(const QString &status)
{
    // ENTERED, VALIDATED, IMPORTED, an empty status and any unknown status all count as not sent.
    return status == SampleStatus::Exported || status == SampleStatus::Complete
           || status == SampleStatus::Cancelled || status == SampleStatus::Deleted;
}

bool Sent(const SampleRow &row)
{
    // Reads the row as it stands, not the stored status, so it reflects any status the save has
    // already written.
    return sampleIsSent(row.text(QStringLiteral("SAMPLE_STATUS__CODE")));
}

QString statusAfterSave(const QString &storedStatus, SampleSave save, bool enteredFromDeleted)
{
    if (save == SampleSave::WithoutValidation) {
        // This test must come before the next line, which would otherwise keep DELETED as a sent
        // status. For example, stored "DELETED" with F8 gives "ENTERED" only when
        // enteredFromDeleted is set, and "DELETED" otherwise.
        if (enteredFromDeleted && storedStatus == SampleStatus::Deleted)
            return SampleStatus::Entered;
        return sampleIsSent(storedStatus) ? storedStatus : SampleStatus::Entered;
    }
    // Stored "IMPORTED" becomes "VALIDATED" here and "ENTERED" under F8, while stored "COMPLETE"
    // stays "COMPLETE" either way.
    return sampleIsSent(storedStatus) ? storedStatus : SampleStatus::Validated;
}

void setStatusAfterValidation(SampleRow &row, bool sent)
{
    if (!sent)
        row.setText(QStringLiteral("SAMPLE_STATUS__CODE"), SampleStatus::Validated);
}

bool needsNewSampleCode(const QString &code)
{
    // The match is exact and case-sensitive, so "duplicate" in lower case is kept as a real code.
    return code.isEmpty() || code == DuplicateCode;
}

void ensureSampleCode(SampleRow &row, const std::function<QString()> &newCode)
{
    if (needsNewSampleCode(row.text(QStringLiteral("CODE"))))
        row.setText(QStringLiteral("CODE"), newCode());
}

QString programMark(const QString &version, const QString &computerName)
{
    // The two-argument arg fills both placeholders in one pass, so a "%2" inside the version text
    // is not replaced by the computer name.
    return QStringLiteral("VRXNet Version = %1, Computer name = %2").arg(version, computerName);
}

void applyProgramMark(SampleRow &row, const QString &version, const QString &computerName)
{
    row.setText(QStringLiteral("QOVA_INFO"), programMark(version, computerName));
}

QString askChangeReason(Prompter &prompter)
{
    // An empty optional means the prompt was cancelled, which the next test treats like a blank
    // answer.
    const std::optional<QString> answer =
        prompter.textInput(QStringLiteral("Sent sample"), QStringLiteral("Reason for change:"), QString());
    // Blankness is judged on the trimmed text, but the answer is returned and measured untrimmed,
    // so surrounding spaces count toward the limit.
    if (!answer || answer->trimmed().isEmpty())
        throw VarnexError(ChangeReasonRequiredMessage);
    // The length is counted in QChar units; a 351-unit answer throws "...at most 350 characters;
    // the one given has 351."
    if (answer->size() > ChangeReasonMaxLength)
        throw VarnexError(QStringLiteral("The reason for change may hold at most %1 characters; the one given has %2.")
                              .arg(ChangeReasonMaxLength)
                              .arg(answer->size()));
    return *answer;
}

void recordChangeReason(SampleRow &row, const QString &reason, qint64 userId)
{
    row.setText(QStringLiteral("USER_CHANGE_REASON"), reason);
    row.setValue(QStringLiteral("USER_CHANGE_USER__ID"), userId);
}

SampleSaveSettings SampleSaveSettings::fromSettings(const TMaindm &settings)
{
    // The braces fill version, computerName and userId in the struct's declared order.
    return {settings.Version(), settings.LocalComputerName(), settings.UserID};
}

void prepareSampleSave(SampleRow &row, bool sent, const SampleSaveSettings &settings,
                       const std::function<QString()> &newCode, Prompter &prompter)
{
    // The reason is asked before anything is written, so a throw from askChangeReason leaves CODE,
    // QOVA_INFO and the change columns untouched.
    if (sent)
        recordChangeReason(row, askChangeReason(prompter), settings.userId);
    ensureSampleCode(row, newCode);
    applyProgramMark(row, settings.version, settings.computerName);
}

const QStringList &notAvailableColumns()
{
    // The list is built on first use and shared by every call afterwards.
    static const QStringList columns = {QStringLiteral("BRAND_NAME"), QStringLiteral("MANUFACTURER"),
                                        QStringLiteral("DISTRIBUTER"), QStringLiteral("IMPORTER"),
                                        QStringLiteral("COUNTRY")};
    return columns;
}

void fillNotAvailable(SampleRow &row)
{
    // A column that already holds text keeps it, and a row without the column is never given one.
    for (const QString &column : notAvailableColumns())
        if (row.hasColumn(column) && row.isEmpty(column))
            row.setText(column, NotAvailable);
}

const QList<DescriptionPair> &descriptionPairs(const QString &personality)
{
    using S = DescriptionSource;
    // Compared with feed, the food list also copies RISK_CATEGORY_FOOD_STAND__CODE, PRODUCT__CODE,
    // MAFF__CODE and MATERIAL__CODE, and lacks ANIMAL_SPECIES__CODE.
    static const QList<DescriptionPair> food = {
        {QStringLiteral("LOCAL_AUTHORITY__CODE"), QStringLiteral("LOCAL_AUTHORITY_DESCRIPTION"), S::Settings, {}},
        {QStringLiteral("LOCAL_AUTH_OFFICE__CODE"), QStringLiteral("LOCAL_AUTH_OFFICE_DESCRIPTION"), S::FormList, QStringLiteral("qryLocalAuthOffice_")},
        {QStringLiteral("SAMPLE_OFFICER__CODE"), QStringLiteral("SAMPLE_OFFICER_NAME"), S::FormList, QStringLiteral("qrySampleOfficer_")},
        {QStringLiteral("RISK_CATEGORY"), QStringLiteral("RISK_CATEGORY_DESCRIPTION"), S::LookupList, {}},
        {QStringLiteral("RISK_CATEGORY_FOOD_STAND__CODE"), QStringLiteral("RISK_CAT_FS_DESCRIPTION"), S::LookupList, {}},
        {QStringLiteral("PREMISES_TYPE__CODE"), QStringLiteral("PREMISES_TYPE_DESCRIPTION"), S::LookupList, {}},
        {QStringLiteral("REASON__CODE"), QStringLiteral("REASON_DESCRIPTION"), S::Reason, {}},
        {QStringLiteral("SAMPLE_TYPE__CODE"), QStringLiteral("SAMPLE_TYPE_DESCRIPTION"), S::LookupList, {}},
        {QStringLiteral("SURVEY_BODY__CODE"), QStringLiteral("SURVEY_BODY_DESCRIPTION"), S::LookupList, {}},
        {QStringLiteral("PRODUCT__CODE"), QStringLiteral("PRODUCT_DESCRIPTION"), S::LookupList, {}},
        {QStringLiteral("MAFF__CODE"), QStringLiteral("MAFF_DESCRIPTION"), S::LookupList, {}},
        {QStringLiteral("PACKAGING__CODE"), QStringLiteral("PACKAGING_DESCRIPTION"), S::LookupList, {}},
        {QStringLiteral("MATERIAL__CODE"), QStringLiteral("MATERIAL_DESCRIPTION"), S::LookupList, {}},
        {QStringLiteral("PACK_SIZE"), QStringLiteral("PACK_SIZE_DESCRIPTION"), S::LookupList, {}},
        {QStringLiteral("DURABILITY__CODE"), QStringLiteral("DURABILITY_DESCRIPTION"), S::LookupList, {}},
        {QStringLiteral("CONDITION__CODE"), QStringLiteral("CONDITION_DESCRIPTION"), S::LookupList, {}},
        {QStringLiteral("LABORATORY__CODE"), QStringLiteral("LABORATORY_DESCRIPTION"), S::LookupList, {}},
    };
    static const QList<DescriptionPair> feed = {
        {QStringLiteral("LOCAL_AUTHORITY__CODE"), QStringLiteral("LOCAL_AUTHORITY_DESCRIPTION"), S::Settings, {}},
        {QStringLiteral("LOCAL_AUTH_OFFICE__CODE"), QStringLiteral("LOCAL_AUTH_OFFICE_DESCRIPTION"), S::FormList, QStringLiteral("qryLocalAuthOffice_")},
        {QStringLiteral("SAMPLE_OFFICER__CODE"), QStringLiteral("SAMPLE_OFFICER_NAME"), S::FormList, QStringLiteral("qrySampleOfficer_")},
        {QStringLiteral("RISK_CATEGORY"), QStringLiteral("RISK_CATEGORY_DESCRIPTION"), S::LookupList, {}},
        {QStringLiteral("PREMISES_TYPE__CODE"), QStringLiteral("PREMISES_TYPE_DESCRIPTION"), S::LookupList, {}},
        {QStringLiteral("REASON__CODE"), QStringLiteral("REASON_DESCRIPTION"), S::Reason, {}},
        {QStringLiteral("SAMPLE_TYPE__CODE"), QStringLiteral("SAMPLE_TYPE_DESCRIPTION"), S::LookupList, {}},
        {QStringLiteral("SURVEY_BODY__CODE"), QStringLiteral("SURVEY_BODY_DESCRIPTION"), S::LookupList, {}},
        {QStringLiteral("ANIMAL_SPECIES__CODE"), QStringLiteral("ANIMAL_SPECIES_DESCRIPTION"), S::LookupList, {}},
        {QStringLiteral("PACKAGING__CODE"), QStringLiteral("PACKAGING_DESCRIPTION"), S::LookupList, {}},
        {QStringLiteral("PACK_SIZE"), QStringLiteral("PACK_SIZE_DESCRIPTION"), S::LookupList, {}},
        {QStringLiteral("DURABILITY__CODE"), QStringLiteral("DURABILITY_DESCRIPTION"), S::LookupList, {}},
        {QStringLiteral("CONDITION__CODE"), QStringLiteral("CONDITION_DESCRIPTION"), S::LookupList, {}},
        {QStringLiteral("LABORATORY__CODE"), QStringLiteral("LABORATORY_DESCRIPTION"), S::LookupList, {}},
    };
    // Any personality that isFoodPersonality rejects, including an empty one, gets the feed pairs.
    return Varnex::isFoodPersonality(personality) ? food : feed;
}

QString reasonCaption(const QString &reasonCode)
{
    // Matching is exact, so "e" or " E" gets an empty caption.
    if (reasonCode == QLatin1String("E"))
        return QStringLiteral("Enforcement/Investigation");
    if (reasonCode == QLatin1String("S"))
        return QStringLiteral("Surveillance/Monitoring");
    return QString();
}

QString descriptionSampleTypeList(const QString &personality, const QString &reasonCode)
{
    const SampleCodeLists::Column *types = SampleCodeLists::find(personality, QStringLiteral("SAMPLE_TYPE__CODE"));
    // A personality with no SAMPLE_TYPE__CODE column in SampleCodeLists yields an empty list name.
    return types ? SampleCodeLists::offered(*types, false, reasonCode) : QString();
}

void applyDescriptions(SampleRow &row, const QString &personality, const DescriptionContext &context)
{
    // The reason is read once, before the loop, because each LookupList pair's list may depend on
    // it; writing REASON_DESCRIPTION inside the loop does not change REASON__CODE.
    const QString reason = row.text(QStringLiteral("REASON__CODE"));
    for (const DescriptionPair &pair : descriptionPairs(personality)) {
        const QString code = row.text(pair.codeColumn);
        QString text;
        switch (pair.source) {
        case DescriptionSource::Settings:
            text = context.LocalAuthorityDescription;
            break;
        case DescriptionSource::Reason:
            text = reasonCaption(code);
            break;
        case DescriptionSource::FormList:
            // An unset formListText leaves the office and officer descriptions empty rather than
            // failing.
            if (!code.isEmpty() && context.formListText)
                text = context.formListText(pair.list, code);
            break;
        case DescriptionSource::LookupList: {
            const SampleCodeLists::Column *codes = SampleCodeLists::find(personality, pair.codeColumn);
            // The list depends on the row's reason and the LAEMS setting; when neither chooses
            // one, the name is empty and the description is cleared.
            const QString list = codes ? SampleCodeLists::offered(*codes, context.UseLAEMSPremisesCodes, reason) : QString();
            if (!code.isEmpty() && !list.isEmpty() && context.lookups)
                text = context.lookups->description(code, list);
            break;
        }
        }
        // Every description is written, even when empty, so a description left over from an
        // earlier code is cleared once its code is cleared or its list no longer shows it.
        row.setText(pair.descriptionColumn, text);
    }
}

qint64 MaindmSampleServices::nextSampleNumber()
{
    // Each call advances GEN_SAMPLE on the data module's connection, so a number drawn is spent
    // even if the row is never saved.
    return SqlUtil::nextGeneratorValue(m_maindm.ibConnection(), QStringLiteral("GEN_SAMPLE"));
}

QString MaindmSampleServices::GetNewSampleCode()
{
    return m_maindm.GetNewSampleCode();
}

QString MaindmSampleServices::GetNewUUIDString()
{
    return m_maindm.GetNewUUIDString();
}

NewSampleSettings NewSampleSettings::fromSettings(TMaindm &settings, const QString &personality)
{
    NewSampleSettings s;
    s.personality = personality;
    // Only food reads the two authority descriptions; a feed NewSampleSettings leaves them empty.
    if (Varnex::isFoodPersonality(personality)) {
        s.AnalysisType = settings.AnalysisType();
        s.LaboratoryCodeMicro = settings.LaboratoryCodeMicro();
        s.LaboratoryCodeChemical = settings.LaboratoryCodeChemical();
        s.LocalAuthorityDescription = settings.LocalAuthorityDescription();
        s.LocalAuthorityOfficeDescription = settings.LocalAuthorityOfficeDescription();
    } else {
        s.AnalysisType = settings.AFAnalysisType();
        s.LaboratoryCodeMicro = settings.AFLaboratoryCodeMicro();
        s.LaboratoryCodeChemical = settings.AFLaboratoryCodeChemical();
    }
    // The authority and office codes are shared by both personalities.
    s.LocalAuthorityCode = settings.LocalAuthorityCode();
    s.LocalAuthorityOfficeCode = settings.LocalAuthorityOfficeCode();
    return s;
}

QString laboratoryForAnalysisType(const QString &analysisType, const QString &micro, const QString &chemical)
{
    // Matching is exact, so "N", an empty type and any other value give no laboratory.
    if (analysisType == QLatin1String("M"))
        return micro;
    if (analysisType == QLatin1String("C"))
        return chemical;
    return QString();
}

void initialiseNewSample(SampleRow &row, const NewSampleSettings &settings, SampleRecordServices &services)
{
    const bool food = Varnex::isFoodPersonality(settings.personality);
    // The generator's low 32 bits, as the column is an integer.
    row.setValue(QStringLiteral("SAMPLE_NUMBER"), qint64(qint32(services.nextSampleNumber())));
    row.setText(QStringLiteral("UNIQUE_UUID"), services.GetNewUUIDString());
    // These feed defaults are overwritten below: the analysis type when the setting is not "N",
    // and the laboratory always.
    if (!food) {
        row.setText(QStringLiteral("ANALYSIS_TYPE"), QStringLiteral("C"));
        row.setText(QStringLiteral("LABORATORY__CODE"), settings.LaboratoryCodeChemical);
    }
    // Drawn after the number and the UUID; a row that already holds a real code keeps it and
    // spends no generator step.
    ensureSampleCode(row, [&services] { return services.GetNewSampleCode(); });
    row.setText(QStringLiteral("RECORD_TYPE"), food ? Varnex::PersonalityFood : Varnex::PersonalityAnimalFeed);

    // With "N" the row keeps whatever ANALYSIS_TYPE it already held: "C" for feed, or the row's
    // prior value for food.
    if (settings.AnalysisType != QLatin1String("N"))
        row.setText(QStringLiteral("ANALYSIS_TYPE"), settings.AnalysisType);
    row.setText(QStringLiteral("LOCAL_AUTHORITY__CODE"), settings.LocalAuthorityCode);
    row.setText(QStringLiteral("LOCAL_AUTH_OFFICE__CODE"), settings.LocalAuthorityOfficeCode);
    if (food) {
        row.setText(QStringLiteral("LOCAL_AUTHORITY_DESCRIPTION"), settings.LocalAuthorityDescription);
        row.setText(QStringLiteral("LOCAL_AUTH_OFFICE_DESCRIPTION"), settings.LocalAuthorityOfficeDescription);
    }
    // The laboratory is always recomputed from the final analysis type. Feed with setting "M" ends
    // with the micro laboratory, and feed with "N" keeps "C" and so the chemical laboratory.
    row.setText(QStringLiteral("LABORATORY__CODE"),
                laboratoryForAnalysisType(row.text(QStringLiteral("ANALYSIS_TYPE")), settings.LaboratoryCodeMicro,
                                          settings.LaboratoryCodeChemical));
    // Quantity and reason are cleared even when the row arrived holding values.
    row.clear(QStringLiteral("QUANTITY"));
    row.clear(QStringLiteral("REASON__CODE"));
}
