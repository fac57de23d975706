/*
 * Holds the dependent-field rules shared by the sample and template editors of both personalities,
 * and copies premises register details into a sample. VerifyAll runs applyFieldRules only while
 * the row is being edited, then always builds a SampleViewState through UpdateView; a
 * VerifyAllOptions preset decides which rules run. The enablingRules table serves both
 * clearEntriesOutOfReach, which empties the columns whose condition fails, and UpdateView, which
 * enables a control exactly when that condition holds, so the two always agree. The caller keeps
 * previousAnalysisType between VerifyAll calls, and that string is the only state carried from one
 * call to the next.
 */
#include "samples/SampleVerify.h"

#include "base/ProductNames.h"
#include "samples/SampleCodeLists.h"
#include "samples/SampleLookups.h"
#include "samples/SampleProfiles.h"
#include "samples/SampleRecordRules.h"

using namespace Qt::StringLiterals;

namespace {

// Packaging codes "N" and "O" take no material; the field rules and the MATERIAL__CODE enabling
// rule both go by this test.
bool packagingWithoutMaterial(const QString &packaging)
{
    return packaging == QLatin1String("N") || packaging == QLatin1String("O");
}

// A lookup table's data source: "mdUKCountry" is shown through "srcUKCountry".
QString sourceOfTable(const QString &table)
{
    // Drops the first two characters; every name countryTableOf returns starts with the two-letter
    // "md" prefix.
    return u"src"_s + table.mid(2);
}

// True only when REASON__CODE is exactly the given code, so an empty reason matches neither "E"
// nor "S".
bool reasonIs(const SampleRow &row, const char *reason)
{
    return row.is(u"REASON__CODE"_s, QLatin1String(reason));
}

// Does nothing unless the preset asks for a swab and PRODUCT__CODE is "S". It runs before the
// packaging and condition rules of applyFieldRules: packaging "N" then clears MATERIAL__CODE, and
// condition "O" keeps the OTHER_CONDITION text written here.
void applySwab(SampleRow &row, VerifyAllOptions::Swab swab)
{
    if (swab == VerifyAllOptions::Swab::None || !row.is(u"PRODUCT__CODE"_s, u"S"_s))
        return;
    row.setText(u"PACKAGING__CODE"_s, u"N"_s);
    row.setText(u"DURABILITY__CODE"_s, u"N"_s);
    row.setText(u"CATEGORY__CODE"_s, u"18"_s);
    row.setText(u"CATEGORY_DESCRIPTION"_s, u"Others"_s);
    row.setText(u"SUB_CATEGORY__CODE"_s, u"18.07"_s);
    row.setText(u"SUB_CATEGORY_DESCRIPTION"_s, u"Miscellaneous"_s);
    // Only the sample preset fills category levels 2 and 3; the template preset stops at two
    // levels.
    if (swab == VerifyAllOptions::Swab::Sample) {
        row.setText(u"SUB_CATEGORY_2__CODE"_s, u"18.07.50"_s);
        row.setText(u"SUB_CATEGORY_2_DESCRIPTION"_s, u"Swabs"_s);
        row.setText(u"SUB_CATEGORY_3__CODE"_s, u"18.07.50.01"_s);
        row.setText(u"SUB_CATEGORY_3_DESCRIPTION"_s, u"Hygiene Swab"_s);
    }
    row.setText(u"MAFF__CODE"_s, u"M65"_s);
    row.setText(u"CONDITION__CODE"_s, u"O"_s);
    row.setText(u"OTHER_CONDITION"_s, u"N/A (Swab)"_s);
}

void applyFieldRules(SampleRow &row, const VerifyAllOptions &o, const SampleRuleContext &context,
                     QString &previousAnalysisType)
{
    const bool enforcement = row.is(u"REASON__CODE"_s, u"E"_s);
    // An enforcement reason clears the survey flag, and any other reason, an empty one included,
    // clears the follow-up and food-poisoning flags. The clearing of dependent columns below then
    // sees the new flags in the same call.
    if (o.clearFlagsByReason) {
        if (enforcement) {
            row.setText(u"FLAG_SURVEY"_s, u"F"_s);
        } else {
            row.setText(u"FLAG_FOLLOW_UP"_s, u"F"_s);
            row.setText(u"FLAG_FOOD_POISONING"_s, u"F"_s);
        }
    }

    // previousAnalysisType is the caller's state. Any difference clears ADDITIONAL_INFO: from "M"
    // to "C" it is cleared and "C" is stored, and a stored value that differs from the row's, an
    // empty one say, clears it on the first call.
    if (o.clearAdditionalInfoOnAnalysisTypeChange) {
        const QString analysisType = row.text(u"ANALYSIS_TYPE"_s);
        if (analysisType != previousAnalysisType)
            row.clear(u"ADDITIONAL_INFO"_s);
        previousAnalysisType = analysisType;
    }

    // Runs after the reason rules, so a flag just cleared also empties its dependent columns.
    if (!row.flag(u"FLAG_SURVEY"_s)) {
        row.clear(u"SURVEY_BODY__CODE"_s);
        row.clear(u"SURVEY_NUMBER"_s);
    }
    if (!row.flag(u"FLAG_FOLLOW_UP"_s))
        row.clear(u"INDEX_NUMBER"_s);
    if (o.clearDetailsWithoutFoodPoisoning && !row.flag(u"FLAG_FOOD_POISONING"_s))
        row.clear(u"DETAILS"_s);

    applySwab(row, o.swab);

    if (o.clearCountryNotInRegion)
        clearCountryNotInRegion(row, context);

    // A packaging without material clears the material and fills an empty batch number with the
    // not-available marker. Any other packaging removes that marker again, while a batch number
    // the officer typed stays.
    if (o.packagingMaterial) {
        if (packagingWithoutMaterial(row.text(u"PACKAGING__CODE"_s))) {
            row.clear(u"MATERIAL__CODE"_s);
            row.clear(u"OTHER_MATERIAL"_s);
            if (o.batchNotAvailable && row.isEmpty(u"BATCH_NUMBER"_s))
                row.setText(u"BATCH_NUMBER"_s, NotAvailable);
        } else if (o.batchNotAvailable && row.is(u"BATCH_NUMBER"_s, NotAvailable)) {
            row.clear(u"BATCH_NUMBER"_s);
        }
    }
    // Runs after the packaging rule, so packaging "N" or "O" also empties OTHER_MATERIAL.
    if (o.otherMaterialOnlyForOther && !row.is(u"MATERIAL__CODE"_s, u"O"_s))
        row.clear(u"OTHER_MATERIAL"_s);
    if (!row.is(u"CONDITION__CODE"_s, u"O"_s))
        row.clear(u"OTHER_CONDITION"_s);

    // Sample type "F" gives compliant "T" and anything else gives "F". This comes before the
    // explanation rule, which keeps NOT_COP only while the flag is "F".
    if (o.compliantFromSampleType)
        row.setText(u"FLAG_COP_CONDITION"_s, row.is(u"SAMPLE_TYPE__CODE"_s, u"F"_s) ? u"T"_s : u"F"_s);
    if (o.explanationOnlyWhenNotCompliant && !row.is(u"FLAG_COP_CONDITION"_s, u"F"_s))
        row.clear(u"NOT_COP"_s);

    // Each durability part that the durability code does not call for is emptied.
    if (o.durabilityDate) {
        const DurabilityParts parts = durabilityParts(row.text(u"DURABILITY__CODE"_s));
        if (!parts.day)
            row.clear(u"DURABILITY_DAY"_s);
        if (!parts.month)
            row.clear(u"DURABILITY_MONTH"_s);
        if (!parts.year)
            row.clear(u"DURABILITY_YEAR"_s);
    }

    // "T" writes the routine text and an empty value clears the text. "F" clears it only while it
    // still holds the routine text, so text the officer wrote stays; any other value leaves it
    // alone.
    const QString routine = row.text(u"ROUTINE_ANALYSIS"_s);
    if (routine == QLatin1String("T"))
        row.setText(u"ANALYSIS_TEXT"_s, RoutineAnalysisText);
    else if (routine.isEmpty() || (routine == QLatin1String("F") && row.is(u"ANALYSIS_TEXT"_s, RoutineAnalysisText)))
        row.clear(u"ANALYSIS_TEXT"_s);
}

// Finds the column by a case-insensitive scan of the keys and returns the first match in key
// order. A null value or a missing key gives an empty string.
QString textOf(const QVariantMap &map, const QString &column)
{
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        if (it.key().compare(column, Qt::CaseInsensitive) == 0)
            return it.value().isNull() ? QString() : it.value().toString();
    return QString();
}

} // namespace

// The food sample preset turns on every field rule except compliantFromSampleType and
// sampleTypeFollowsReason.
VerifyAllOptions VerifyAllOptions::foodSample()
{
    VerifyAllOptions o;
    o.personality = Varnex::PersonalityFood;
    o.clearFlagsByReason = true;
    o.clearAdditionalInfoOnAnalysisTypeChange = true;
    o.clearDetailsWithoutFoodPoisoning = true;
    o.swab = Swab::Sample;
    o.clearCountryNotInRegion = true;
    o.packagingMaterial = true;
    o.batchNotAvailable = true;
    o.otherMaterialOnlyForOther = true;
    o.explanationOnlyWhenNotCompliant = true;
    o.durabilityDate = true;
    o.premisesTypeBySetting = true;
    return o;
}

VerifyAllOptions VerifyAllOptions::animalFeedSample()
{
    VerifyAllOptions o;
    o.personality = Varnex::PersonalityAnimalFeed;
    o.explanationOnlyWhenNotCompliant = true;
    o.durabilityDate = true;
    o.compliantFromSampleType = true;
    o.sampleTypeFollowsReason = true;
    return o;
}

// Unlike the food sample preset, this preset has no analysis-type clearing, no batch marker, no
// explanation rule and no durability rule, and its swab fills only two category levels.
VerifyAllOptions VerifyAllOptions::foodTemplate()
{
    VerifyAllOptions o;
    o.personality = Varnex::PersonalityFood;
    o.clearFlagsByReason = true;
    o.clearDetailsWithoutFoodPoisoning = true;
    o.swab = Swab::Template;
    o.clearCountryNotInRegion = true;
    o.packagingMaterial = true;
    o.otherMaterialOnlyForOther = true;
    o.premisesTypeBySetting = true;
    return o;
}

VerifyAllOptions VerifyAllOptions::animalFeedTemplate()
{
    VerifyAllOptions o;
    o.personality = Varnex::PersonalityAnimalFeed;
    o.clearCountryNotInRegion = true;
    o.sampleTypeFollowsReason = true;
    return o;
}

// Any region other than "EU" and "Non EU", an empty one included, gets the UK list.
QString countryTableOf(const QString &region)
{
    if (region == QLatin1String("EU"))
        return u"mdEUCountry"_s;
    if (region == QLatin1String("Non EU"))
        return u"mdNonEUCountry"_s;
    return u"mdUKCountry"_s;
}

// The country is cleared only when it is set and is not the not-available marker, lookups exist,
// and the region's list has rows but not this name. A missing or empty list keeps whatever country
// is there.
void clearCountryNotInRegion(SampleRow &row, const SampleRuleContext &context)
{
    const QString country = row.text(u"COUNTRY"_s);
    const QString list = countryTableOf(row.text(u"COUNTRY_REGION"_s));
    if (!country.isEmpty() && country != NotAvailable && context.lookups && context.lookups->rowCount(list) > 0
        && !context.lookups->hasName(country, list))
        row.clear(u"COUNTRY"_s);
}

// Each entry holds the view-state member it enables (null for none), whether food and feed use it,
// the columns it governs, and the condition under which they are in reach. Food-only entries have
// true then false.
const QList<EnablingRule> &enablingRules()
{
    using V = SampleViewState;
    // In the order a clearing must run: a column emptied may take away what a later rule asks.
    static const QList<EnablingRule> rules = {
        {&V::enforcementGroup, true, true, {u"FLAG_FOLLOW_UP"_s, u"INDEX_NUMBER"_s},
         [](const SampleRow &row) { return reasonIs(row, "E"); }},
        {&V::enforcementGroup, true, false, {u"FLAG_FOOD_POISONING"_s, u"DETAILS"_s},
         [](const SampleRow &row) { return reasonIs(row, "E"); }},
        {&V::surveillanceGroup, true, true, {u"FLAG_SURVEY"_s, u"SURVEY_BODY__CODE"_s, u"SURVEY_NUMBER"_s},
         [](const SampleRow &row) { return reasonIs(row, "S"); }},
        {&V::indexNumber, true, true, {u"INDEX_NUMBER"_s},
         [](const SampleRow &row) { return row.flag(u"FLAG_FOLLOW_UP"_s); }},
        {&V::details, true, false, {u"DETAILS"_s},
         [](const SampleRow &row) { return row.flag(u"FLAG_FOOD_POISONING"_s); }},
        {&V::surveyBodyAndReference, true, true, {u"SURVEY_BODY__CODE"_s, u"SURVEY_NUMBER"_s},
         [](const SampleRow &row) { return row.flag(u"FLAG_SURVEY"_s); }},
        // Food: the "Sample taken from" list for micro, the memo for chemical, neither otherwise.
        {nullptr, true, false, {u"ADDITIONAL_INFO"_s},
         [](const SampleRow &row) { return row.is(u"ANALYSIS_TYPE"_s, u"M"_s) || row.is(u"ANALYSIS_TYPE"_s, u"C"_s); }},
        {&V::packagingMaterial, true, false, {u"MATERIAL__CODE"_s},
         [](const SampleRow &row) { return !packagingWithoutMaterial(row.text(u"PACKAGING__CODE"_s)); }},
        {&V::otherMaterial, true, false, {u"OTHER_MATERIAL"_s},
         [](const SampleRow &row) { return row.is(u"MATERIAL__CODE"_s, u"O"_s); }},
        {&V::quantityAndUnits, true, true, {u"QUANTITY"_s, u"PACK_SIZE"_s},
         [](const SampleRow &row) { return !row.is(u"PACKAGING__CODE"_s, u"N"_s); }},
        {&V::otherCondition, true, true, {u"OTHER_CONDITION"_s},
         [](const SampleRow &row) { return row.is(u"CONDITION__CODE"_s, u"O"_s); }},
        {&V::durabilityDay, true, true, {u"DURABILITY_DAY"_s},
         [](const SampleRow &row) { return durabilityParts(row.text(u"DURABILITY__CODE"_s)).day; }},
        {&V::durabilityMonth, true, true, {u"DURABILITY_MONTH"_s},
         [](const SampleRow &row) { return durabilityParts(row.text(u"DURABILITY__CODE"_s)).month; }},
        {&V::durabilityYear, true, true, {u"DURABILITY_YEAR"_s},
         [](const SampleRow &row) { return durabilityParts(row.text(u"DURABILITY__CODE"_s)).year; }},
        {&V::explanation, true, true, {u"NOT_COP"_s},
         [](const SampleRow &row) { return row.is(u"FLAG_COP_CONDITION"_s, u"F"_s); }},
    };
    return rules;
}

// Works through the rules in table order. With reason "S" and FLAG_FOLLOW_UP "T", the first rule
// sets the flag to "F", so the INDEX_NUMBER rule then finds it unset and empties the index number
// too. An empty flag stays empty instead of becoming "F".
void clearEntriesOutOfReach(SampleRow &row, const QString &personality)
{
    const bool food = Varnex::isFoodPersonality(personality);
    for (const EnablingRule &rule : enablingRules())
        if ((food ? rule.food : rule.feed) && !rule.holds(row))
            for (const QString &column : rule.columns) {
                // A flag out of reach is not set ("F"), as the editors clear their check boxes.
                if (column.startsWith(u"FLAG_"_s))
                    row.setText(column, row.isEmpty(column) ? QString() : u"F"_s);
                else
                    row.clear(column);
            }
}

// Builds the state only from the row, the options and the context, and never writes the row. A
// premises label is set only for food with the setting preset, and it names the list the LAEMS
// setting picks.
SampleViewState UpdateView(const SampleRow &row, const VerifyAllOptions &o, const SampleRuleContext &context)
{
    const bool food = Varnex::isFoodPersonality(o.personality);
    SampleViewState v;

    const bool premisesBySetting = o.premisesTypeBySetting && food;
    const bool laems = premisesBySetting && context.UseLAEMSPremisesCodes;
    v.premisesTypeSource = SampleCodeLists::offeredSource(o.personality, u"PREMISES_TYPE__CODE"_s, laems);
    if (premisesBySetting)
        v.premisesTypeLabel = laems ? u"LAEMS Premises type"_s : u"Varnex Premises type"_s;
    v.countrySource = sourceOfTable(countryTableOf(row.text(u"COUNTRY_REGION"_s)));
    const QString reason = row.text(u"REASON__CODE"_s);
    // The one control shows the enforcement list for "E" and the surveillance list for any other
    // reason, none included.
    if (o.sampleTypeFollowsReason)
        v.sampleTypeSource = SampleCodeLists::offeredSource(o.personality, u"SAMPLE_TYPE__CODE"_s, false,
                                                            reason == QLatin1String("E") ? u"E"_s : u"S"_s);

    // Analysis types other than "M" and "C", an empty one included, give an empty caption.
    const QString analysisType = row.text(u"ANALYSIS_TYPE"_s);
    v.analysisTypeCaption = analysisType == QLatin1String("M")   ? u"Micro"_s
                            : analysisType == QLatin1String("C") ? u"Chemical"_s
                                                                 : QString();

    // Rules with a null state, such as ADDITIONAL_INFO, are skipped here; the food branch below
    // decides that control.
    for (const EnablingRule &rule : enablingRules())
        if (rule.state && (food ? rule.food : rule.feed))
            v.*rule.state = rule.holds(row);

    // Food shows the list for "M" and the memo for "C". Any other analysis type shows neither,
    // under the "Sample taken from:" label, and the category help comes from the level-3 code only
    // when lookups exist. Feed always shows the memo.
    if (food) {
        const bool chemical = analysisType == QLatin1String("C");
        v.additionalInfoLabel = chemical ? u"Additional category information:"_s : u"Sample taken from:"_s;
        v.additionalInfoList = analysisType == QLatin1String("M");
        v.additionalInfoMemo = chemical;
        if (context.lookups)
            v.categoryHelp = wrapCategoryHelp(context.lookups->HelpForCategory(row.text(u"SUB_CATEGORY_3__CODE"_s)));
    } else {
        v.additionalInfoMemo = true;
    }

    const QString packaging = row.text(u"PACKAGING__CODE"_s);
    v.labelling = packaging == QLatin1String("N") || packaging == QLatin1String("D");
    // "F" enables the analysis text, while an empty value or "T" disables it; any other value
    // keeps the SampleViewState default.
    const QString routine = row.text(u"ROUTINE_ANALYSIS"_s);
    if (routine == QLatin1String("F"))
        v.analysisText = true;
    else if (routine.isEmpty() || routine == QLatin1String("T"))
        v.analysisText = false;
    return v;
}

// The field rules run only while editing, and they run before the view is built, so the view
// reflects the columns they have just cleared.
SampleViewState VerifyAll(SampleRow &row, bool editing, const VerifyAllOptions &options,
                          const SampleRuleContext &context, QString &previousAnalysisType)
{
    if (editing)
        applyFieldRules(row, options, context, previousAnalysisType);
    return UpdateView(row, options, context);
}

// Adds a line break after the first space that comes once more than 40 characters have followed
// the last break. So 41 letters and then a space give a break after that space, while a run with
// no spaces is never broken.
QString wrapCategoryHelp(const QString &help)
{
    QString wrapped;
    wrapped.reserve(help.size() + help.size() / 40);
    int sinceBreak = 0;
    for (const QChar c : help) {
        wrapped += c;
        if (c == QLatin1Char(' ') && sinceBreak > 40) {
            wrapped += QLatin1Char('\n');
            sinceBreak = 0;
        } else {
            ++sinceBreak;
        }
    }
    return wrapped;
}

// Each of the six columns is followed by CRLF even when it is empty, so the label always has six
// lines, blank ones included.
void useMainAddress(SampleRow &row)
{
    QString address;
    for (const char *column : {"PREMISES_NAME", "BUSINESS_ADDR_1", "BUSINESS_ADDR_2", "BUSINESS_ADDR_3",
                               "BUSINESS_ADDR_4", "BUSINESS_POSTCODE"})
        address += row.text(QLatin1String(column)) + QLatin1String("\r\n");
    row.setText(QStringLiteral("LABEL_BUSINESS_ADDRESS"), address);
}

void clearSampleTypeForNewReason(SampleRow &row)
{
    row.clear(u"SAMPLE_TYPE__CODE"_s);
}

// The columns run from the deepest level up, and levels picks how many of the top levels are
// searched. With 2, the search starts at SUB_CATEGORY__CODE and returns it if set, else
// CATEGORY__CODE, else an empty string.
QString GetDeepestCategoryCode(const SampleRow &row, int levels)
{
    static const QStringList columns = {u"SUB_CATEGORY_3__CODE"_s, u"SUB_CATEGORY_2__CODE"_s,
                                        u"SUB_CATEGORY__CODE"_s, u"CATEGORY__CODE"_s};
    for (qsizetype i = columns.size() - levels; i < columns.size(); ++i)
        if (!row.isEmpty(columns.at(i)))
            return row.text(columns.at(i));
    return QString();
}

// A level with an empty code also gets an empty description, and MAFF__CODE is kept only when
// there is a subcategory. With fewer than FoodCategoryLevels levels, levels 2 and 3 are left
// untouched.
void ApplyCategorySelection(SampleRow &row, const CategorySelection &s, int levels)
{
    auto level = [&row](const QString &code, const QString &description, const QString &codeColumn,
                        const QString &descriptionColumn) {
        row.setText(codeColumn, code);
        row.setText(descriptionColumn, code.isEmpty() ? QString() : description);
    };
    level(s.Category, s.CategoryDescription, u"CATEGORY__CODE"_s, u"CATEGORY_DESCRIPTION"_s);
    level(s.SubCategory, s.SubCategoryDescription, u"SUB_CATEGORY__CODE"_s, u"SUB_CATEGORY_DESCRIPTION"_s);
    row.setText(u"MAFF__CODE"_s, s.SubCategory.isEmpty() ? QString() : s.MaffCode);
    if (levels < FoodCategoryLevels)
        return;
    level(s.SubCategory2, s.SubCategory2Description, u"SUB_CATEGORY_2__CODE"_s, u"SUB_CATEGORY_2_DESCRIPTION"_s);
    level(s.SubCategory3, s.SubCategory3Description, u"SUB_CATEGORY_3__CODE"_s, u"SUB_CATEGORY_3_DESCRIPTION"_s);
}

// Each entry maps a sample column to the register column, with whether food and feed take it and
// whether its value is a listed code. RISK_CATEGORY__CODE is the only one whose register column
// has another name.
const QList<PremisesColumn> &premisesColumns()
{
    static const QList<PremisesColumn> columns = {
        {u"PREMISES_NAME"_s, u"PREMISES_NAME"_s, true, true, false},
        {u"BUSINESS_ADDR_1"_s, u"BUSINESS_ADDR_1"_s, true, true, false},
        {u"BUSINESS_ADDR_2"_s, u"BUSINESS_ADDR_2"_s, true, true, false},
        {u"BUSINESS_ADDR_3"_s, u"BUSINESS_ADDR_3"_s, true, true, false},
        {u"BUSINESS_ADDR_4"_s, u"BUSINESS_ADDR_4"_s, true, true, false},
        {u"BUSINESS_POSTCODE"_s, u"BUSINESS_POSTCODE"_s, true, true, false},
        {u"PREMISES_TYPE__CODE"_s, u"PREMISES_TYPE__CODE"_s, true, true, true},
        {u"RISK_CATEGORY__CODE"_s, u"RISK_CATEGORY"_s, true, true, true},
        {u"RISK_CATEGORY_FOOD_STAND__CODE"_s, u"RISK_CATEGORY_FOOD_STAND__CODE"_s, true, false, true},
        {u"REGISTRATION_NUMBER"_s, u"REGISTRATION_NUMBER"_s, false, true, false},
    };
    return columns;
}

namespace {

bool premisesColumnOf(const PremisesColumn &c, const QString &personality)
{
    return Varnex::isFoodPersonality(personality) ? c.food : c.feed;
}

// Whether the pick keeps the register's value of the column: any value of a column without a
// code, a code only when the list its control offers holds it.
bool premisesCodeKept(const PremisesColumn &c, const QString &value, const QString &personality,
                      const SampleRuleContext &context)
{
    // A column that is not listed, or whose list find does not return, keeps any value.
    const SampleCodeLists::Column *list = c.listed ? SampleCodeLists::find(personality, c.column) : nullptr;
    return !list || codeKeptByLists(value, {SampleCodeLists::offered(*list, context.UseLAEMSPremisesCodes)}, context);
}

} // namespace

// CODE comes first, then the personality's register columns in table order.
QStringList premisesRegisterColumns(const QString &personality)
{
    QStringList columns = {u"CODE"_s};
    for (const PremisesColumn &c : premisesColumns())
        if (premisesColumnOf(c, personality))
            columns << c.premisesColumn;
    return columns;
}

// Every column of the personality is overwritten. Without a register row all of them are emptied,
// and a code outside its offered list is emptied while its neighbours keep their values.
void applyPremisesDetail(SampleRow &row, const QString &businessId, const std::optional<QVariantMap> &premises,
                         const QString &personality, const SampleRuleContext &context)
{
    row.setText(u"BUSINESS_ID"_s, businessId);
    for (const PremisesColumn &c : premisesColumns()) {
        if (!premisesColumnOf(c, personality))
            continue;
        const QString value = premises ? textOf(*premises, c.premisesColumn) : QString();
        row.setText(c.column, premisesCodeKept(c, value, personality, context) ? value : QString());
    }
}

// Names the register columns, not the sample columns, whose codes applyPremisesDetail would empty
// for this register row.
QStringList premisesCodesNoListHolds(const QVariantMap &premises, const QString &personality,
                                     const SampleRuleContext &context)
{
    QStringList outside;
    for (const PremisesColumn &c : premisesColumns())
        if (c.listed && premisesColumnOf(c, personality) && !premisesCodeKept(c, textOf(premises, c.premisesColumn), personality, context))
            outside << c.premisesColumn;
    return outside;
}
