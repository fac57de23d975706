/*
 * Tests of the sample validation rules, mostly through the food editor profile. Each case merges a
 * few changes into the complete food sample, runs the rules and compares the results as "target |
 * message" lines in rule order. The cases cover which target holds a failure and which message it
 * keeps, and the clearing of codes not found in their lookup lists. They also cover the full table
 * of code lists per column, the question asked for a far-off sample date, and the N/A fills and
 * status writes that validation performs. The stored food profile and both animal feed profiles
 * are compared by messages alone, and a table checks half-to-even rounding of decimal text. init
 * rebuilds the shared lookups and prompter before each case, so answers queued by one case never
 * reach the next.
 */
#include "SampleFixtures.h"

#include "base/Prompter.h"
#include "samples/SampleCodeLists.h"
#include "samples/SampleProfiles.h"
#include "samples/SampleRecordRules.h"

#include <QTest>

using namespace SampleFixtures;

namespace {

// The messages as the food editor shows them.
const QString Office = "'Office' is required, please enter a value.";
// The sample date has one message whatever its fault: empty, unreadable, or out of range and
// refused.
const QString DateMessage = "Please enter a valid sample date";
const QString Durability = "'Durability' is required, please enter a value.";
const QString DayInvalid = "'Durability, Day' is invalid, please enter a valid value.";
const QString MonthInvalid = "'Durability, Month' is invalid, please enter a valid value.";
// The year rule has its own wording, asking for four digits; the range tests show it also refuses
// years outside 2013 to 2024.
const QString YearInvalid = "'Durability, Year' is invalid, year must have four digits eg \"2003\".";
const QString Frozen = "If 'Condition' is 'Frozen', temperature must be less than or equal to zero.";
const QString SampleType = "'Sample Type' is required, please enter a value.";
const QString PremisesType = "A valid 'Premises Type' entry is required, please enter a value.";

// Builds the same "target | message" text as lines() gives for a failure, so whole lists compare
// as plain strings.
QString line(const QString &target, const QString &message)
{
    return target + " | " + message;
}

} // namespace

// The lookups and the prompter are members shared by every slot; init resets both.
class TestSampleRules : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void completeFoodSamplePasses();
    void foodEditorRules_data();
    void foodEditorRules();
    void targetKeepsPlaceAndLastMessage();
    void codesMissingFromLists_data();
    void codesMissingFromLists();
    void codeListOfEveryColumn();
    void sampleDateQuestion_data();
    void sampleDateQuestion();
    void fillsAndStatusAfterFailedValidation();
    void otherProfiles_data();
    void otherProfiles();
    void roundHalfToEven_data();
    void roundHalfToEven();

private:
    FakeLookups m_lookups;
    RecordingPrompter m_prompter;
};

// Qt Test calls init before every test function and again before each data row.
void TestSampleRules::init()
{
    // Assigns a new FakeLookups before refilling, so list entries changed by an earlier case are
    // dropped.
    m_lookups = FakeLookups();
    fillFoodLists(m_lookups);
    m_prompter.clear();
}

// The complete food sample must pass with no question asked, so its sample date lies inside the
// window. Validation still writes the status VALIDATED and the premises flag "F".
void TestSampleRules::completeFoodSamplePasses()
{
    QVariantMap values = completeFoodSample();
    VariantMapRow row(values);
    const ValidationOutcome outcome = validateEditorSample(SampleEditorKind::Food, row, context(&m_lookups), m_prompter);
    QCOMPARE(lines(outcome.failures()), QStringList());
    QVERIFY(outcome.isValid());
    QCOMPARE(values.value("SAMPLE_STATUS__CODE").toString(), QString("VALIDATED"));
    QCOMPARE(values.value("FLAG_LAEMS_PREMISES_CODE").toString(), QString("F"));
    QVERIFY(m_prompter.calls().isEmpty());
}

// Over 100 lines: a table of cases, one row each.
void TestSampleRules::foodEditorRules_data()
{
    // Columns: the values merged over the complete sample, and the expected failures in order; an
    // empty list means the sample passes.
    QTest::addColumn<QVariantMap>("changes");
    QTest::addColumn<QStringList>("expected");

    // One null QVariant is reused to clear columns.
    const QVariant null;
    // Durability "E" never checks the day, so a null day passes, while month 13 and the two-digit
    // year fail.
    QTest::newRow("durability E: month 13, year 2, never the day")
        << QVariantMap{{"DURABILITY__CODE", "E"}, {"DURABILITY_DAY", null}, {"DURABILITY_MONTH", 13}, {"DURABILITY_YEAR", 2}}
        << QStringList{line("DURABILITY_MONTH", MonthInvalid), line("DURABILITY_YEAR", YearInvalid)};
    // Durability "N" checks no part, so all three may be null.
    QTest::newRow("durability N: no part checked")
        << QVariantMap{{"DURABILITY__CODE", "N"}, {"DURABILITY_DAY", null}, {"DURABILITY_MONTH", null}, {"DURABILITY_YEAR", null}}
        << QStringList();
    // Durability "O" checks every part: a null day, month 0 and a null year each fail under their
    // own target.
    QTest::newRow("durability O: every part required")
        << QVariantMap{{"DURABILITY__CODE", "O"}, {"DURABILITY_DAY", null}, {"DURABILITY_MONTH", 0}, {"DURABILITY_YEAR", null}}
        << QStringList{line("DURABILITY_DAY", DayInvalid), line("DURABILITY_MONTH", MonthInvalid),
                       line("DURABILITY_YEAR", YearInvalid)};
    // The highest valid day and month with a year in range pass under "I".
    QTest::newRow("durability I with its parts")
        << QVariantMap{{"DURABILITY__CODE", "I"}, {"DURABILITY_DAY", 31}, {"DURABILITY_MONTH", 12}, {"DURABILITY_YEAR", 2015}}
        << QStringList();
    // Day 32 is above the highest day, 31, and fails.
    QTest::newRow("day 32") << QVariantMap{{"DURABILITY_DAY", 32}} << QStringList{line("DURABILITY_DAY", DayInvalid)};
    // The year range is inclusive at both ends, 2013 to 2024, so 2012 and 2025 fail.
    QTest::newRow("year 2013 (lower limit)") << QVariantMap{{"DURABILITY_YEAR", 2013}} << QStringList();
    QTest::newRow("year 2024 (upper limit)") << QVariantMap{{"DURABILITY_YEAR", 2024}} << QStringList();
    QTest::newRow("year 2012") << QVariantMap{{"DURABILITY_YEAR", 2012}} << QStringList{line("DURABILITY_YEAR", YearInvalid)};
    QTest::newRow("year 2025") << QVariantMap{{"DURABILITY_YEAR", 2025}} << QStringList{line("DURABILITY_YEAR", YearInvalid)};

    // The temperature is rounded half to even before it is compared with zero. 1.0 stays 1 and 0.6
    // rounds to 1, so both fail; 0.5 rounds to 0 and passes.
    QTest::newRow("frozen 1.0") << QVariantMap{{"CONDITION__CODE", "F"}, {"TEMPERATURE", 1.0}}
                                << QStringList{line("TEMPERATURE", Frozen)};
    QTest::newRow("frozen 0.6") << QVariantMap{{"CONDITION__CODE", "F"}, {"TEMPERATURE", 0.6}}
                                << QStringList{line("TEMPERATURE", Frozen)};
    QTest::newRow("frozen -18.0") << QVariantMap{{"CONDITION__CODE", "F"}, {"TEMPERATURE", -18.0}} << QStringList();
    QTest::newRow("frozen 0.0") << QVariantMap{{"CONDITION__CODE", "F"}, {"TEMPERATURE", 0.0}} << QStringList();
    QTest::newRow("frozen 0.5 rounds to 0") << QVariantMap{{"CONDITION__CODE", "F"}, {"TEMPERATURE", 0.5}} << QStringList();
    // The same half written as text with a trailing zero also rounds to 0.
    QTest::newRow("frozen 0.5 as decimal text") << QVariantMap{{"CONDITION__CODE", "F"}, {"TEMPERATURE", "0.50"}}
                                                << QStringList();
    // Only the frozen condition limits the temperature; a chilled sample at 8 degrees passes.
    QTest::newRow("chilled 8.0") << QVariantMap{{"CONDITION__CODE", "C"}, {"TEMPERATURE", 8.0}} << QStringList();

    // The complete sample is a surveillance sample, and its survey flag requires a survey body.
    QTest::newRow("surveillance, survey without body")
        << QVariantMap{{"FLAG_SURVEY", "T"}}
        << QStringList{line("SURVEY_BODY__CODE", "'Survey Body' is required, please enter a value.")};
    // Under surveillance the follow-up and illness flags are set but give no failure.
    QTest::newRow("surveillance never checks index or details")
        << QVariantMap{{"FLAG_FOLLOW_UP", "T"}, {"FLAG_FOOD_POISONING", "T"}} << QStringList();
    // Under enforcement the survey flag is ignored, so no survey body is required.
    QTest::newRow("enforcement never checks the survey body")
        << QVariantMap{{"REASON__CODE", "E"}, {"SAMPLE_TYPE__CODE", "EN1"}, {"FLAG_SURVEY", "T"}} << QStringList();
    // Under enforcement a follow-up needs an index number and an illness investigation needs
    // details; each failure is filed under its own column.
    QTest::newRow("enforcement: follow-up without index, illness without details")
        << QVariantMap{{"REASON__CODE", "E"}, {"SAMPLE_TYPE__CODE", "EN1"}, {"FLAG_FOLLOW_UP", "T"},
                       {"FLAG_FOOD_POISONING", "T"}}
        << QStringList{line("INDEX_NUMBER", "'Index Sample Number' is required, as this is a follow up sample."),
                       line("DETAILS", "'Details' are required for 'Food borne illness investigations.")};
    // The sample type failure is filed under a named target for the enforcement reason. A
    // different target is used for surveillance, as the next row shows.
    QTest::newRow("enforcement without sample type")
        << QVariantMap{{"REASON__CODE", "E"}, {"SAMPLE_TYPE__CODE", null}}
        << QStringList{line(SampleTarget::SampleTypeEnforcement, SampleType)};
    // An empty reason fails on its own and also files the sample type under the surveillance
    // target.
    QTest::newRow("empty reason also asks for the surveillance sample type")
        << QVariantMap{{"REASON__CODE", null}, {"SAMPLE_TYPE__CODE", ""}}
        << QStringList{line("REASON__CODE", "'Reason for sample taken' is required, please enter a value."),
                       line(SampleTarget::SampleTypeSurveillance, SampleType)};

    // A null packaging code needs both packaging and material, while "N" and "O" need no material.
    QTest::newRow("packaging empty: packaging and material")
        << QVariantMap{{"PACKAGING__CODE", null}, {"MATERIAL__CODE", null}}
        << QStringList{line("PACKAGING__CODE", "'Packaging provided' is required, please enter a value."),
                       line("MATERIAL__CODE", "'Packaging material' is required, please enter a value.")};
    QTest::newRow("packaging N needs no material") << QVariantMap{{"PACKAGING__CODE", "N"}, {"MATERIAL__CODE", null}}
                                                   << QStringList();
    QTest::newRow("packaging O needs no material") << QVariantMap{{"PACKAGING__CODE", "O"}, {"MATERIAL__CODE", null}}
                                                   << QStringList();
    // Material "O" requires a description in OTHER_MATERIAL.
    QTest::newRow("other material without text")
        << QVariantMap{{"MATERIAL__CODE", "O"}}
        << QStringList{line("OTHER_MATERIAL",
                            "If 'Packaging material' is set to 'Other', a description is required in 'Other Material'.")};
    // "X" is not in the premises type list, so the premises type fails.
    QTest::newRow("premises type X")
        << QVariantMap{{"PREMISES_TYPE__CODE", "X"}} << QStringList{line("PREMISES_TYPE__CODE", PremisesType)};
    // A micro sample needs a sample-taken-from entry, filed under its own target.
    QTest::newRow("micro without sample-taken-from")
        << QVariantMap{{"ANALYSIS_TYPE", "M"}}
        << QStringList{line(SampleTarget::SampleTakenFrom, "'Sample taken from' entry is required, please enter a value.")};
    // A compliance flag of "F" requires the explanation in NOT_COP.
    QTest::newRow("not compliant without explanation")
        << QVariantMap{{"FLAG_COP_CONDITION", "F"}}
        << QStringList{line("NOT_COP", "'Explanation.' is required, please enter a value.")};

    // A new sample with nothing entered: every rule in its order, a target once.
    QVariantMap blank = completeFoodSample();
    // Every key of the complete sample stays in the map but is set to null.
    for (QVariant &value : blank)
        value = null;
    // Each target appears once, in rule order. With no durability code, the day, month and year
    // are still each checked.
    QTest::newRow("nothing entered") << blank << QStringList{
        line("ANALYSIS_TYPE", "Please enter an Analysis type."),
        line("LOCAL_AUTH_OFFICE__CODE", Office),
        line("SAMPLE_OFFICER__CODE", "'Sample Officer' is required, please enter a value."),
        line("SAMPLE_DATE", DateMessage),
        line("SAMPLE_TIME", "Please enter a valid sample time"),
        line("BUSINESS_ID", "'Business ID' is required, please enter a value."),
        line("PREMISES_NAME", "'Premises Name' is required, please enter a value."),
        line("PREMISES_TYPE__CODE", PremisesType),
        line("RISK_CATEGORY", "A valid 'Risk category' entry is required, please enter a value."),
        line("RISK_CATEGORY_FOOD_STAND__CODE", "A valid 'Food Standards Risk category' entry is required, please enter a value."),
        line("REASON__CODE", "'Reason for sample taken' is required, please enter a value."),
        line(SampleTarget::SampleTypeSurveillance, SampleType),
        line("FOOD_DESCRIPTION", "'Food Description' is required, please enter a value."),
        line("PRODUCT__CODE", "'Nature of product' is required, please enter a value."),
        line(SampleTarget::CategoryTree, "'Category' is required, please enter a value."),
        line("COUNTRY", "'Country' is required, please enter a value."),
        line("PACKAGING__CODE", "'Packaging provided' is required, please enter a value."),
        line("MATERIAL__CODE", "'Packaging material' is required, please enter a value."),
        line("BATCH_NUMBER", "'Batch/Lot number' is required, please enter a value."),
        line("DURABILITY__CODE", Durability),
        line("DURABILITY_DAY", DayInvalid),
        line("DURABILITY_MONTH", MonthInvalid),
        line("DURABILITY_YEAR", YearInvalid),
        line("CONDITION__CODE", "'Condition' is required, please enter a value."),
        line("FLAG_COP_CONDITION", "'Sample was taken in compliance of COP requirements.' is required, please enter a value."),
        line("FLAG_COP_LAB", "'Sample was transported to LAB in compliance with COP requirements:.' is required, please enter a value."),
        line("LABORATORY__CODE", "'Laboratory' is required, please enter a value."),
        line("ROUTINE_ANALYSIS", "'Routine analysis required?' entry is required, please enter a value."),
        line("ANALYSIS_TEXT", "'Analysis required' entry is required, please enter a value."),
    };
}

// The row is valid exactly when no failure is expected, so isValid agrees with the failure list.
void TestSampleRules::foodEditorRules()
{
    QFETCH(QVariantMap, changes);
    QFETCH(QStringList, expected);
    QVariantMap values = merged(completeFoodSample(), changes);
    VariantMapRow row(values);
    const ValidationOutcome outcome = validateEditorSample(SampleEditorKind::Food, row, context(&m_lookups), m_prompter);
    QCOMPARE(lines(outcome.failures()), expected);
    QCOMPARE(outcome.isValid(), expected.isEmpty());
}

void TestSampleRules::targetKeepsPlaceAndLastMessage()
{
    // A NULL day fails the "required" rule, then the range rule: one entry, the day's place,
    // the invalid-day message; a validator without a form still lists both.
    QVariantMap values = merged(completeFoodSample(), {{"DURABILITY_DAY", QVariant()}, {"CONDITION__CODE", QVariant()}});
    VariantMapRow row(values);
    // runRules is called directly, without the editor's prompter, so no question can be asked.
    const ValidationOutcome outcome = runRules(foodEditorProfile(), row, context(&m_lookups));
    QCOMPARE(lines(outcome.failures()),
             QStringList({line("DURABILITY_DAY", DayInvalid),
                          line("CONDITION__CODE", "'Condition' is required, please enter a value.")}));
    // messages() keeps every message in rule order, including the durability message that the
    // day's target gave up. The failure lines keep only the last message per target.
    QCOMPARE(outcome.messages(), QStringList({Durability, DayInvalid, "'Condition' is required, please enter a value."}));
}

// Columns: whether LAEMS premises codes are in use, whether the lookups are empty, the changes,
// the expected column values after validation, and the expected failures.
void TestSampleRules::codesMissingFromLists_data()
{
    QTest::addColumn<bool>("useLAEMS");
    QTest::addColumn<bool>("emptyStore");
    QTest::addColumn<QVariantMap>("changes");
    QTest::addColumn<QVariantMap>("after");
    QTest::addColumn<QStringList>("expected");

    // "ZZ" is in neither sample type list, so it is cleared to null and then fails as required.
    QTest::newRow("sample type from neither list is cleared, then required")
        << false << false << QVariantMap{{"REASON__CODE", "E"}, {"SAMPLE_TYPE__CODE", "ZZ"}}
        << QVariantMap{{"SAMPLE_TYPE__CODE", QVariant()}}
        << QStringList{line(SampleTarget::SampleTypeEnforcement, SampleType)};
    // "SV1" comes from the surveillance list but is kept under the enforcement reason, because the
    // check looks in both lists.
    QTest::newRow("sample type of the other reason's list stays")
        << false << false << QVariantMap{{"REASON__CODE", "E"}, {"SAMPLE_TYPE__CODE", "SV1"}}
        << QVariantMap{{"SAMPLE_TYPE__CODE", "SV1"}} << QStringList();
    // With LAEMS codes on, a premises type found only in the other list is cleared and the flag is
    // set to "T"; without LAEMS, the flag is "F".
    QTest::newRow("LAEMS in use: a Varnex-only premises type is cleared")
        << true << false << QVariantMap{{"PREMISES_TYPE__CODE", "V1"}}
        << QVariantMap{{"PREMISES_TYPE__CODE", QVariant()}, {"FLAG_LAEMS_PREMISES_CODE", "T"}}
        << QStringList{line("PREMISES_TYPE__CODE", PremisesType)};
    QTest::newRow("LAEMS in use: a LAEMS-only premises type stays")
        << true << false << QVariantMap{{"PREMISES_TYPE__CODE", "L1"}}
        << QVariantMap{{"PREMISES_TYPE__CODE", "L1"}, {"FLAG_LAEMS_PREMISES_CODE", "T"}} << QStringList();
    QTest::newRow("Varnex list: a LAEMS-only premises type is cleared")
        << false << false << QVariantMap{{"PREMISES_TYPE__CODE", "L1"}}
        << QVariantMap{{"PREMISES_TYPE__CODE", QVariant()}, {"FLAG_LAEMS_PREMISES_CODE", "F"}}
        << QStringList{line("PREMISES_TYPE__CODE", PremisesType)};
    // Codes are compared case-sensitively, so "lab1" is not LAB1 and is cleared.
    QTest::newRow("a code in lower case is not the code")
        << false << false << QVariantMap{{"LABORATORY__CODE", "lab1"}} << QVariantMap{{"LABORATORY__CODE", QVariant()}}
        << QStringList{line("LABORATORY__CODE", "'Laboratory' is required, please enter a value.")};
    // LAB2 is checked against mdLaboratory, not against the filtered list the editor offers, so it
    // stays.
    QTest::newRow("laboratory outside the filtered list stays") << false << false
        << QVariantMap{{"LABORATORY__CODE", "LAB2"}} << QVariantMap{{"LABORATORY__CODE", "LAB2"}} << QStringList();

    QVariantMap unknownCodes{{"PREMISES_TYPE__CODE", "Q9"}, {"SAMPLE_TYPE__CODE", "Q9"}, {"RISK_CATEGORY", "Q9"},
                             {"PRODUCT__CODE", "Q9"}, {"PACKAGING__CODE", "Q9"}, {"MATERIAL__CODE", "Q9"},
                             {"DURABILITY__CODE", "Q9"}, {"CONDITION__CODE", "Q9"}, {"LABORATORY__CODE", "Q9"}};
    // With no lookup lists at all, no code is cleared and nothing fails, even with LAEMS on.
    QTest::newRow("a store without lookup lists loses no code") << true << true << unknownCodes << unknownCodes
                                                               << QStringList();
}

void TestSampleRules::codesMissingFromLists()
{
    QFETCH(bool, useLAEMS);
    QFETCH(bool, emptyStore);
    QFETCH(QVariantMap, changes);
    QFETCH(QVariantMap, after);
    QFETCH(QStringList, expected);

    FakeLookups none;
    // An empty FakeLookups stands in the context for a store that has no lists.
    SampleRuleContext c = context(emptyStore ? &none : &m_lookups);
    c.UseLAEMSPremisesCodes = useLAEMS;
    QVariantMap values = merged(completeFoodSample(), changes);
    VariantMapRow row(values);
    const ValidationOutcome outcome = validateEditorSample(SampleEditorKind::Food, row, c, m_prompter);
    QCOMPARE(lines(outcome.failures()), expected);
    // Checks each listed column as text; a cleared code reads as "".
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        QCOMPARE(row.text(it.key()), it.value().toString());
}

// The list of every code column of each personality, written out here row by row: the editors
// offer it, the rules and the imports check against it, the premises pick keeps by it, the save
// copies its description. "E" and "S" are the reasons; "laems" the setting's other premises list.
void TestSampleRules::codeListOfEveryColumn()
{
    struct Expected
    {
        const char *personality;
        const char *column;
        const char *checked;  // the lists, "|" between them
        const char *offered;  // for reason "E", "S" and none, then none with LAEMS codes: one when all are one
    };
    // Rows must follow the order of SampleCodeLists::table(), because the two lists are compared
    // entry by entry.
    static const Expected expected[] = {
        {"FOOD", "PREMISES_TYPE__CODE", "mdPremisesType", "mdPremisesType;mdPremisesType;mdPremisesType;mdLAEMSPremisesType"},
        {"FOOD", "SAMPLE_TYPE__CODE", "mdSampleTypeEnforcement|mdSampleTypeSurveillance",
         "mdSampleTypeEnforcement;mdSampleTypeSurveillance;;"},
        {"FOOD", "RISK_CATEGORY", "mdFoodSafetyRiskCategory", "mdFoodSafetyRiskCategory"},
        {"FOOD", "RISK_CATEGORY_FOOD_STAND__CODE", "mdFoodStandardsRiskCategory", "mdFoodStandardsRiskCategory"},
        {"FOOD", "SURVEY_BODY__CODE", "mdSurveyBody", "mdSurveyBody"},
        {"FOOD", "MAFF__CODE", "mdMAFF", "mdMAFF"},
        {"FOOD", "PRODUCT__CODE", "mdProductType", "mdProductType"},
        {"FOOD", "PACKAGING__CODE", "mdPackagingType", "mdPackagingType"},
        {"FOOD", "MATERIAL__CODE", "mdMaterialType", "mdMaterialType"},
        {"FOOD", "PACK_SIZE", "mdPackagingUnit", "mdPackagingUnit"},
        {"FOOD", "DURABILITY__CODE", "mdDurability", "mdDurability"},
        {"FOOD", "CONDITION__CODE", "mdCondition", "mdCondition"},
        {"FOOD", "LABORATORY__CODE", "mdLaboratory", "mdLaboratoryFiltered"},
        {"ANIMAL FEED", "PREMISES_TYPE__CODE", "FeedPremisesType", "FeedPremisesType"},
        {"ANIMAL FEED", "ANIMAL_SPECIES__CODE", "mdAnimalSpecies", "mdAnimalSpecies"},
        {"ANIMAL FEED", "SAMPLE_TYPE__CODE", "mdFeedSampleTypeEnforcement|mdFeedSampleTypeSurveillance",
         "mdFeedSampleTypeEnforcement;mdFeedSampleTypeSurveillance;;"},
        {"ANIMAL FEED", "RISK_CATEGORY", "mdFeedRiskCategory", "mdFeedRiskCategory"},
        {"ANIMAL FEED", "SURVEY_BODY__CODE", "mdFeedSurveyBody", "mdFeedSurveyBody"},
        {"ANIMAL FEED", "LABEL_BUSINESS_TYPE__CODE", "mdFeedLabelBusinessType", "mdFeedLabelBusinessType"},
        {"ANIMAL FEED", "PACKAGING__CODE", "mdFeedPackagingType", "mdFeedPackagingType"},
        {"ANIMAL FEED", "PACK_SIZE", "mdFeedPackagingUnit", "mdFeedPackagingUnit"},
        {"ANIMAL FEED", "DURABILITY__CODE", "mdFeedDurability", "mdFeedDurability"},
        {"ANIMAL FEED", "CONDITION__CODE", "mdFeedCondition", "mdFeedCondition"},
        {"ANIMAL FEED", "LABORATORY__CODE", "mdLaboratory", "mdLaboratoryFiltered"},
    };
    // Both sides are turned into one text line per column, so a mismatch names the personality and
    // column, and the count and order are checked too.
    QStringList table, written;
    for (const SampleCodeLists::Column &c : SampleCodeLists::table()) {
        QStringList offered;
        // The offered list is asked for under reasons "E", "S" and none with LAEMS off, then with
        // no reason and LAEMS on.
        for (const char *reason : {"E", "S", ""})
            offered << SampleCodeLists::offered(c, false, reason);
        offered << SampleCodeLists::offered(c, true, "");
        // When all four answers are the same they collapse to one. For RISK_CATEGORY that leaves a
        // single list name, while the sample type keeps all four, the last two empty.
        if (offered.count(offered.first()) == offered.size())
            offered = QStringList{offered.first()};
        table << QString("%1 %2: %3 / %4").arg(c.personality, c.column, SampleCodeLists::checked(c, false).join('|'),
                                                  offered.join(';'));
    }
    for (const Expected &e : expected)
        written << QString("%1 %2: %3 / %4").arg(e.personality, e.column, e.checked, e.offered);
    QCOMPARE(table, written);
    // The setting's premises list is the one checked, too; the other personalities' lists are
    // found by their personality's name.
    QCOMPARE(SampleCodeLists::checked(*SampleCodeLists::find("FOOD", "PREMISES_TYPE__CODE"), true),
             QStringList{"mdLAEMSPremisesType"});
    // find looks up a column by personality and column name and returns null when none matches, as
    // for COUNTRY.
    QCOMPARE(SampleCodeLists::find("ANIMAL FEED", "CONDITION__CODE")->lists, QStringList{"mdFeedCondition"});
    QVERIFY(!SampleCodeLists::find("FOOD", "COUNTRY"));
}

void TestSampleRules::sampleDateQuestion_data()
{
    QTest::addColumn<QVariantMap>("changes");
    QTest::addColumn<int>("answer"); // -1 no question expected, 0 No, 1 Yes
    QTest::addColumn<QStringList>("expected");

    // By the row names the reference day is 15 June 2014. Dates 7 days before or after it ask
    // nothing, and dates 8 days away ask the question.
    QTest::newRow("7 days before") << QVariantMap{{"SAMPLE_DATE", QDate(2014, 6, 8)}} << -1 << QStringList();
    QTest::newRow("7 days after") << QVariantMap{{"SAMPLE_DATE", QDate(2014, 6, 22)}} << -1 << QStringList();
    // The answer Yes accepts the date, so no failure is listed.
    QTest::newRow("8 days before, Yes") << QVariantMap{{"SAMPLE_DATE", QDate(2014, 6, 7)}} << 1 << QStringList();
    QTest::newRow("8 days after, No")
        << QVariantMap{{"SAMPLE_DATE", QDate(2014, 6, 23)}} << 0 << QStringList{line("SAMPLE_DATE", DateMessage)};
    // The date is marked between the office and the officer, as the editor registers it.
    QTest::newRow("No comes after the office and before the officer")
        << QVariantMap{{"SAMPLE_DATE", QDate(2013, 1, 1)}, {"LOCAL_AUTH_OFFICE__CODE", ""}, {"SAMPLE_OFFICER__CODE", ""}}
        << 0
        << QStringList{line("LOCAL_AUTH_OFFICE__CODE", Office), line("SAMPLE_DATE", DateMessage),
                       line("SAMPLE_OFFICER__CODE", "'Sample Officer' is required, please enter a value.")};
    // An empty or unreadable date is not asked about; the date rule marks it directly.
    QTest::newRow("empty date: no question, the date rule marks it")
        << QVariantMap{{"SAMPLE_DATE", QVariant()}} << -1 << QStringList{line("SAMPLE_DATE", DateMessage)};
    QTest::newRow("a date that cannot be read: marked, no question")
        << QVariantMap{{"SAMPLE_DATE", "31/02/2014"}} << -1 << QStringList{line("SAMPLE_DATE", DateMessage)};
}

// An answer is queued only when a question is expected. The recorded questions must then be
// exactly one SampleDateQuestion, or none.
void TestSampleRules::sampleDateQuestion()
{
    QFETCH(QVariantMap, changes);
    QFETCH(int, answer);
    QFETCH(QStringList, expected);
    if (answer >= 0)
        m_prompter.queueAnswer(answer == 1);
    QVariantMap values = merged(completeFoodSample(), changes);
    VariantMapRow row(values);
    const ValidationOutcome outcome = validateEditorSample(SampleEditorKind::Food, row, context(&m_lookups), m_prompter);
    QCOMPARE(lines(outcome.failures()), expected);
    QCOMPARE(m_prompter.texts(Prompter::Kind::Question),
             answer >= 0 ? QStringList{SampleDateQuestion} : QStringList());
}

void TestSampleRules::fillsAndStatusAfterFailedValidation()
{
    // A null country and an empty brand name are both candidates for the N/A fill, while the
    // importer has a value.
    QVariantMap values = merged(completeFoodSample(), {{"COUNTRY", QVariant()}, {"BRAND_NAME", ""}, {"IMPORTER", "EU LTD"}});
    VariantMapRow row(values);
    ValidationOutcome first = validateEditorSample(SampleEditorKind::Food, row, context(&m_lookups), m_prompter);
    // The country still fails on this run even though it is filled afterwards; the fill comes
    // after its rule.
    QCOMPARE(lines(first.failures()), QStringList{line("COUNTRY", "'Country' is required, please enter a value.")});
    // Both the null and the empty column become N/A, and the importer keeps its text.
    QCOMPARE(values.value("COUNTRY").toString(), QString("N/A"));
    QCOMPARE(values.value("BRAND_NAME").toString(), QString("N/A"));
    QCOMPARE(values.value("IMPORTER").toString(), QString("EU LTD"));
    // The next validation passes the country rule.
    QVERIFY(validateEditorSample(SampleEditorKind::Food, row, context(&m_lookups), m_prompter).isValid());

    // A sent sample keeps its status; any other takes "VALIDATED".
    values.insert("SAMPLE_STATUS__CODE", "EXPORTED");
    SampleRuleContext sent = context(&m_lookups);
    sent.sent = true;
    // With the context marked as sent, validation passes but leaves the status EXPORTED.
    QVERIFY(validateEditorSample(SampleEditorKind::Food, row, sent, m_prompter).isValid());
    QCOMPARE(values.value("SAMPLE_STATUS__CODE").toString(), QString("EXPORTED"));
}

void TestSampleRules::otherProfiles_data()
{
    // Columns: the profile's name, the whole row and the expected messages in rule order.
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QVariantMap>("row");
    QTest::addColumn<QStringList>("messages");

    const QVariantMap food = completeFoodSample();
    // The stored profile gives the short "is required." form for most columns.
    QTest::newRow("stored food: only the batch missing")
        << "food stored" << merged(food, {{"BATCH_NUMBER", ""}}) << QStringList{"'Batch/Lot number' is required."};
    // The stored food profile does not check the sample date, so a null date passes.
    QTest::newRow("stored food: no sample date passes") << "food stored" << merged(food, {{"SAMPLE_DATE", QVariant()}})
                                                        << QStringList();
    // The office keeps the long editor message even in the stored profile.
    QTest::newRow("stored food: empty office, the long message")
        << "food stored" << merged(food, {{"LOCAL_AUTH_OFFICE__CODE", ""}}) << QStringList{Office};
    // Under durability "E" the stored profile accepts a null day, as the editor does.
    QTest::newRow("stored food: durability E without day passes")
        << "food stored" << merged(food, {{"DURABILITY__CODE", "E"}, {"DURABILITY_DAY", QVariant()}}) << QStringList();
    QTest::newRow("stored food: transport compliance missing")
        << "food stored" << merged(food, {{"FLAG_COP_LAB", ""}})
        << QStringList{"'Sample was transported to LAB in compliance with COP requirements:.' is required."};
    // Nothing stored: every rule of the stored profile, in its order, each with its own message.
    QVariantMap blankFood = food;
    for (QVariant &value : blankFood)
        value = QVariant();
    // The stored order differs from the editor's: the time comes before the office, and the date
    // is absent. The durability message appears twice, once for the durability code and once for
    // the null day's required check.
    QTest::newRow("stored food: nothing stored") << "food stored" << blankFood << QStringList{
        "Please enter an Analysis type.",
        "Please enter a valid sample time",
        Office,
        "'Sample Officer' is required.",
        "'Business ID' is required.",
        "'Premises Name' is required.",
        "A valid 'Premises Type' entry is required.",
        "A valid 'Risk category' entry is required.",
        "A valid 'Food Standards Risk category' entry is required.",
        "'Reason for sample taken' is required.",
        "'Sample Type' is required.",
        "'Food Description' is required.",
        "'Nature of product' is required.",
        "'Category' is required.",
        "'Country' is required.",
        "'Packaging provided' is required.",
        "'Packaging material' is required.",
        "'Batch/Lot number' is required.",
        "'Durability' is required.",
        "'Durability' is required.",
        DayInvalid,
        "'Durability, Month' is required.",
        MonthInvalid,
        "'Durability, Year' is required.",
        YearInvalid,
        "'Condition' is required.",
        "'Sample was taken in compliance of COP requirements.' is required.",
        "'Sample was transported to LAB in compliance with COP requirements:.' is required.",
        "'Laboratory' is required.",
        "'Routine analysis required?' entry is required.",
        "'Analysis required' entry is required.",
    };
    // The complete sample's durability is "D". A null day there lists both the day's required
    // message, worded as the durability one, and the invalid-day message.
    QTest::newRow("stored food: durability D without day lists both")
        << "food stored" << merged(food, {{"DURABILITY_DAY", QVariant()}})
        << QStringList{"'Durability' is required.", DayInvalid};

    // A complete animal feed row. Category "50" is the compound feed category, so the species
    // rules apply to it.
    const QVariantMap feed = {
        {"ANALYSIS_TYPE", "C"}, {"LOCAL_AUTH_OFFICE__CODE", "OF1"}, {"SAMPLE_OFFICER__CODE", "JS"},
        {"SAMPLE_DATE", QDate(2014, 6, 14)}, {"SAMPLE_TIME", QTime(9, 0)}, {"PREMISES_NAME", "Mill"},
        {"PREMISES_TYPE__CODE", "FM"}, {"REASON__CODE", "E"}, {"SAMPLE_TYPE__CODE", "F"},
        {"FOOD_DESCRIPTION", "PELLETS"}, {"ANIMAL_SPECIES__CODE", "01.02"}, {"CATEGORY__CODE", "50"},
        {"SUB_CATEGORY__CODE", "50.01"}, {"COUNTRY", "UNITED KINGDOM"}, {"PACKAGING__CODE", "P"},
        {"DURABILITY__CODE", "O"}, {"DURABILITY_DAY", 2}, {"DURABILITY_MONTH", 3}, {"DURABILITY_YEAR", 2015},
        {"FLAG_COP_CONDITION", "T"}, {"LABORATORY__CODE", "LAB1"}, {"ROUTINE_ANALYSIS", "T"},
        {"ANALYSIS_TEXT", RoutineAnalysisText},
    };
    QTest::newRow("feed editor: complete") << "feed editor" << feed << QStringList();
    // Compound feed with the species "09.01" fails with the not-specified message; an empty
    // species lists both species messages.
    QTest::newRow("feed editor: compound feed, species not specified")
        << "feed editor" << merged(feed, {{"ANIMAL_SPECIES__CODE", "09.01"}})
        << QStringList{"'Animal species' cannot be 'Not specified' if the category is set to 'Compound Feeds'."};
    QTest::newRow("feed editor: compound feed without species")
        << "feed editor" << merged(feed, {{"ANIMAL_SPECIES__CODE", ""}})
        << QStringList{"'Animal Species' is required, please enter a value.",
                       "The Animal Species category must be specified if the Feed Category is set to 'Compound Feeds'."};
    // Category "51" is not compound feed, so "09.01" passes there.
    QTest::newRow("feed editor: other category with species not specified")
        << "feed editor" << merged(feed, {{"CATEGORY__CODE", "51"}, {"ANIMAL_SPECIES__CODE", "09.01"}}) << QStringList();
    // Under surveillance the survey flag needs both a survey body and a survey reference.
    QTest::newRow("feed editor: survey without body or reference")
        << "feed editor" << merged(feed, {{"REASON__CODE", "S"}, {"FLAG_SURVEY", "T"}})
        << QStringList{"'Survey Body' is required, please enter a value.", "'Survey Ref' is required, please enter a value."};
    // The feed editor lets a surveillance sample have no sample type, but the stored feed profile
    // fails it.
    QTest::newRow("feed editor: surveillance without sample type passes")
        << "feed editor" << merged(feed, {{"REASON__CODE", "S"}, {"SAMPLE_TYPE__CODE", ""}}) << QStringList();
    QTest::newRow("feed stored: surveillance without sample type fails")
        << "feed stored" << merged(feed, {{"REASON__CODE", "S"}, {"SAMPLE_TYPE__CODE", ""}}) << QStringList{SampleType};
    // Durability "O" in the feed editor lists both the required and the invalid message for a null
    // day.
    QTest::newRow("feed editor: durability O checks every part")
        << "feed editor" << merged(feed, {{"DURABILITY_DAY", QVariant()}})
        << QStringList{"'Durability, Day' is required, please enter a value.", DayInvalid};
    QTest::newRow("feed editor: not compliant needs an explanation")
        << "feed editor" << merged(feed, {{"FLAG_COP_CONDITION", "F"}})
        << QStringList{"'Explanation.' is required, please enter a value."};
    // Under surveillance the officer cannot choose a sample type, so the editor's "F" is no
    // statement of theirs to explain; a stored sample's flag still needs its explanation.
    QTest::newRow("feed editor: surveillance, flag the officer could not change")
        << "feed editor" << merged(feed, {{"REASON__CODE", "S"}, {"SAMPLE_TYPE__CODE", ""}, {"FLAG_COP_CONDITION", "F"}})
        << QStringList();
    QTest::newRow("feed stored: surveillance, not compliant needs an explanation")
        << "feed stored" << merged(feed, {{"REASON__CODE", "S"}, {"FLAG_COP_CONDITION", "F"}})
        << QStringList{"'Explanation.' is required, please enter a value."};
    // An empty country in feed gives the list message, not the required one.
    QTest::newRow("feed editor: country from the list")
        << "feed editor" << merged(feed, {{"COUNTRY", ""}}) << QStringList{"'Country' must be choosen from the list provided."};
    QTest::newRow("feed stored: analysis type needed") << "feed stored" << merged(feed, {{"ANALYSIS_TYPE", ""}})
                                                       << QStringList{"Please enter an Analysis type."};

    // Nothing entered: every rule of each side, in its order. The stored side adds the analysis
    // type and the sample type under any reason; an empty reason is not enforcement.
    QVariantMap blankFeed = feed;
    // Every feed column is set to null to run every rule of each side.
    for (QVariant &value : blankFeed)
        value = QVariant();
    // These messages open the lists on both feed sides, from the office to the reason.
    const QStringList feedFromOffice = {
        Office,
        "'Sample Officer' is required, please enter a value.",
        DateMessage,
        "Please enter a valid sample time",
        "'Premises Name' is required, please enter a value.",
        PremisesType,
        "'Reason for sample taken' is required, please enter a value.",
    };
    // These messages close the lists on both feed sides, from the description to the analysis
    // text.
    const QStringList feedFromDescription = {
        "'Feed Description' is required, please enter a value.",
        "'Animal Species' is required, please enter a value.",
        "'Category' is required, please enter a value.",
        "'Sub Category' is required, please enter a value.",
        "'Country' must be choosen from the list provided.",
        "'Packaging provided' is required, please enter a value.",
        Durability,
        "'Durability, Day' is required, please enter a value.",
        DayInvalid,
        "'Durability, Month' is required, please enter a value.",
        MonthInvalid,
        "'Durability, Year' is required, please enter a value.",
        YearInvalid,
        "'Sample was taken in compliance of COP requirements.' is required, please enter a value.",
        "'Laboratory' is required, please enter a value.",
        "'Routine analysis required?' entry is required, please enter a value.",
        "'Analysis required' entry is required, please enter a value.",
    };
    QTest::newRow("feed editor: nothing entered") << "feed editor" << blankFeed << feedFromOffice + feedFromDescription;
    // The stored side puts the analysis type first and the sample type after the reason, around
    // the two shared blocks.
    QTest::newRow("feed stored: nothing stored")
        << "feed stored" << blankFeed
        << QStringList{"Please enter an Analysis type."} + feedFromOffice + QStringList{SampleType} + feedFromDescription;
}

// The profile is chosen by name, and any name other than the two stored ones gives the feed editor
// profile.
void TestSampleRules::otherProfiles()
{
    QFETCH(QString, profile);
    QFETCH(QVariantMap, row);
    QFETCH(QStringList, messages);
    const RuleProfile &p = profile == "food stored" ? foodStoredProfile()
                           : profile == "feed stored" ? animalFeedStoredProfile()
                                                      : animalFeedEditorProfile();
    VariantMapRow r(row);
    // Profiles run without the editor, so the test compares messages, not targets.
    QCOMPARE(runRules(p, r, context(&m_lookups)).messages(), messages);
}

// Columns: the decimal text, its rounded value and whether the text could be read; the value is
// ignored when it could not.
void TestSampleRules::roundHalfToEven_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("rounded");
    QTest::addColumn<bool>("valid");
    // Exact halves go to the even neighbour: 0.5 to 0, 1.5 to 2 and 2.5 to 2.
    QTest::newRow("0.5") << "0.5" << qint64(0) << true;
    QTest::newRow("1.5") << "1.5" << qint64(2) << true;
    QTest::newRow("2.5") << "2.5" << qint64(2) << true;
    // Anything above a half, however small the excess, rounds up, so 0.50000001 gives 1.
    QTest::newRow("0.50000001") << "0.50000001" << qint64(1) << true;
    QTest::newRow("0.49") << "0.49" << qint64(0) << true;
    // Negative halves also go to the even neighbour: -0.5 to 0 and -2.5 to -2.
    QTest::newRow("-0.5") << "-0.5" << qint64(0) << true;
    QTest::newRow("-2.5") << "-2.5" << qint64(-2) << true;
    QTest::newRow("-18.0") << "-18.0" << qint64(-18) << true;
    // A leading point with no digit before it is accepted.
    QTest::newRow(".5") << ".5" << qint64(0) << true;
    QTest::newRow("12") << "12" << qint64(12) << true;
    // Empty text, exponent notation and words give no value.
    QTest::newRow("empty") << "" << qint64(0) << false;
    QTest::newRow("exponent") << "1e5" << qint64(0) << false;
    QTest::newRow("text") << "warm" << qint64(0) << false;
}

void TestSampleRules::roundHalfToEven()
{
    QFETCH(QString, text);
    QFETCH(qint64, rounded);
    QFETCH(bool, valid);
    // Named with :: because this slot has the same name and would hide the global function.
    const std::optional<qint64> result = ::roundHalfToEven(text);
    // Whether a value came back must match, and the number is compared only when one is expected.
    QCOMPARE(result.has_value(), valid);
    if (valid)
        QCOMPARE(*result, rounded);
}

// Generates a main() that runs this test class without creating a GUI application.
QTEST_GUILESS_MAIN(TestSampleRules)
#include "tst_samplerules.moc"
