/*
 * Answers which lookup lists govern a sample's code column from one static table, each row naming
 * a personality, a column, how its list is chosen and the lists themselves. find narrows the table
 * to the caller's personality and returns a pointer into it. checked and offered then pick among
 * that row's lists by the premises-code setting and the reason code. premisesCodeColumns
 * separately pairs the premises register's code columns with the sample columns they fill.
 */
#include "samples/SampleCodeLists.h"

#include "base/ProductNames.h"

namespace SampleCodeLists {

const QList<Column> &table()
{
    using C = Choice;
    // The personality texts come from the same constants that find compares against, so a row
    // matches only when its personality is spelled as find derives it.
    const QString food = Varnex::PersonalityFood;
    const QString feed = Varnex::PersonalityAnimalFeed;
    // Built once on first call and returned by reference, so the pointers that find hands out stay
    // valid for the program's life.
    static const QList<Column> columns = {
        {food, QStringLiteral("PREMISES_TYPE__CODE"), C::ByPremisesCodes,
         {QStringLiteral("mdPremisesType"), QStringLiteral("mdLAEMSPremisesType")}},
        {food, QStringLiteral("SAMPLE_TYPE__CODE"), C::ByReason,
         {QStringLiteral("mdSampleTypeEnforcement"), QStringLiteral("mdSampleTypeSurveillance")}},
        {food, QStringLiteral("RISK_CATEGORY"), C::Fixed, {QStringLiteral("mdFoodSafetyRiskCategory")}},
        {food, QStringLiteral("RISK_CATEGORY_FOOD_STAND__CODE"), C::Fixed, {QStringLiteral("mdFoodStandardsRiskCategory")}},
        {food, QStringLiteral("SURVEY_BODY__CODE"), C::Fixed, {QStringLiteral("mdSurveyBody")}},
        {food, QStringLiteral("MAFF__CODE"), C::Fixed, {QStringLiteral("mdMAFF")}},
        {food, QStringLiteral("PRODUCT__CODE"), C::Fixed, {QStringLiteral("mdProductType")}},
        {food, QStringLiteral("PACKAGING__CODE"), C::Fixed, {QStringLiteral("mdPackagingType")}},
        {food, QStringLiteral("MATERIAL__CODE"), C::Fixed, {QStringLiteral("mdMaterialType")}},
        {food, QStringLiteral("PACK_SIZE"), C::Fixed, {QStringLiteral("mdPackagingUnit")}},
        {food, QStringLiteral("DURABILITY__CODE"), C::Fixed, {QStringLiteral("mdDurability")}},
        {food, QStringLiteral("CONDITION__CODE"), C::Fixed, {QStringLiteral("mdCondition")}},
        {food, QStringLiteral("LABORATORY__CODE"), C::Fixed, {QStringLiteral("mdLaboratory")},
         QStringLiteral("mdLaboratoryFiltered")},

        {feed, QStringLiteral("PREMISES_TYPE__CODE"), C::Fixed, {QStringLiteral("FeedPremisesType")}},
        {feed, QStringLiteral("ANIMAL_SPECIES__CODE"), C::Fixed, {QStringLiteral("mdAnimalSpecies")}},
        {feed, QStringLiteral("SAMPLE_TYPE__CODE"), C::ByReason,
         {QStringLiteral("mdFeedSampleTypeEnforcement"), QStringLiteral("mdFeedSampleTypeSurveillance")}},
        {feed, QStringLiteral("RISK_CATEGORY"), C::Fixed, {QStringLiteral("mdFeedRiskCategory")}},
        {feed, QStringLiteral("SURVEY_BODY__CODE"), C::Fixed, {QStringLiteral("mdFeedSurveyBody")}},
        {feed, QStringLiteral("LABEL_BUSINESS_TYPE__CODE"), C::Fixed, {QStringLiteral("mdFeedLabelBusinessType")}},
        {feed, QStringLiteral("PACKAGING__CODE"), C::Fixed, {QStringLiteral("mdFeedPackagingType")}},
        {feed, QStringLiteral("PACK_SIZE"), C::Fixed, {QStringLiteral("mdFeedPackagingUnit")}},
        {feed, QStringLiteral("DURABILITY__CODE"), C::Fixed, {QStringLiteral("mdFeedDurability")}},
        {feed, QStringLiteral("CONDITION__CODE"), C::Fixed, {QStringLiteral("mdFeedCondition")}},
        {feed, QStringLiteral("LABORATORY__CODE"), C::Fixed, {QStringLiteral("mdLaboratory")},
         QStringLiteral("mdLaboratoryFiltered")},
    };
    return columns;
}

const Column *find(const QString &personality, const QString &column)
{
    // Whatever isFoodPersonality does not accept is looked up among the animal feed rows.
    const QString own = Varnex::isFoodPersonality(personality) ? Varnex::PersonalityFood : Varnex::PersonalityAnimalFeed;
    // Each personality names a column at most once, so the first match is the only one.
    // find("ANIMAL FEED", "MAFF__CODE") returns nullptr because only food has a MAFF row.
    for (const Column &c : table())
        if (c.personality == own && c.column == column)
            return &c;
    return nullptr;
}

QList<PremisesCodeColumn> premisesCodeColumns(const QString &personality)
{
    // The premises register calls its risk category column RISK_CATEGORY__CODE while the sample
    // calls it RISK_CATEGORY, so each pair carries both names.
    QList<PremisesCodeColumn> columns = {
        {QStringLiteral("PREMISES_TYPE__CODE"), QStringLiteral("PREMISES_TYPE__CODE")},
        {QStringLiteral("RISK_CATEGORY__CODE"), QStringLiteral("RISK_CATEGORY")},
    };
    if (Varnex::isFoodPersonality(personality))
        columns.append({QStringLiteral("RISK_CATEGORY_FOOD_STAND__CODE"), QStringLiteral("RISK_CATEGORY_FOOD_STAND__CODE")});
    return columns;
}

QStringList checked(const Column &column, bool useLAEMSPremisesCodes)
{
    // For a premises row only the list the setting picks must hold the code; value() gives an
    // empty name if the row lacks that index.
    if (column.choice == Choice::ByPremisesCodes)
        return {column.lists.value(useLAEMSPremisesCodes ? 1 : 0)};
    // A ByReason row returns both reasons' lists, so a code found in either one stays. A Fixed row
    // returns its one list, never the narrower offered one.
    return column.lists;
}

QString offered(const Column &column, bool useLAEMSPremisesCodes, const QString &reasonCode)
{
    switch (column.choice) {
    case Choice::ByPremisesCodes:
        return column.lists.value(useLAEMSPremisesCodes ? 1 : 0);
    case Choice::ByReason:
        // Reason "E" gives list 0 and "S" gives list 1; for food SAMPLE_TYPE__CODE these are
        // mdSampleTypeEnforcement and mdSampleTypeSurveillance. An empty or other reason gives no
        // list.
        if (reasonCode == QLatin1String("E"))
            return column.lists.value(0);
        if (reasonCode == QLatin1String("S"))
            return column.lists.value(1);
        return QString();
    case Choice::Fixed:
        break;
    }
    // A Fixed row offers its narrower list where it names one, else its only list:
    // LABORATORY__CODE offers mdLaboratoryFiltered and MAFF__CODE offers mdMAFF.
    return column.offered.isEmpty() ? column.lists.value(0) : column.offered;
}

} // namespace SampleCodeLists
