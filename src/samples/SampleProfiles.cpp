/*
 * Builds the rule profiles that validate food and animal-feed samples, from one table per
 * personality in which each rule appears once with an editor message and a stored-sample message.
 * profileOf turns a table into an editor or a stored RuleProfile, keeps the table's order, and
 * drops rows whose message for that side is empty. The editor profile also records where the
 * editor's own steps fall among its rules. validateEditorSample runs the editor profile in two
 * passes around those steps: the sample-date question, the LAEMS flag for food, and the clearing
 * of codes missing from their lists. It then calls fillNotAvailable and setStatusAfterValidation,
 * and each profile is built once on first use and shared.
 */
#include "samples/SampleProfiles.h"

#include "base/ProductNames.h"
#include "base/Prompter.h"
#include "samples/SampleCodeLists.h"
#include "samples/SampleLookups.h"
#include "samples/SampleRecordRules.h"

using namespace Qt::StringLiterals;

namespace {

using namespace SampleRules;
namespace T = SampleTarget;

// Messages that several profiles share word for word.
const QString AnalysisTypeMessage = u"Please enter an Analysis type."_s;
const QString OfficeMessage = u"'Office' is required, please enter a value."_s;
const QString OfficerMessage = u"'Sample Officer' is required, please enter a value."_s;
const QString SampleTimeMessage = u"Please enter a valid sample time"_s;
const QString PremisesNameMessage = u"'Premises Name' is required, please enter a value."_s;
const QString PremisesTypeMessage = u"A valid 'Premises Type' entry is required, please enter a value."_s;
const QString ReasonMessage = u"'Reason for sample taken' is required, please enter a value."_s;
const QString SampleTypeMessage = u"'Sample Type' is required, please enter a value."_s;
const QString IndexMessage = u"'Index Sample Number' is required, as this is a follow up sample."_s;
const QString DetailsMessage = u"'Details' are required for 'Food borne illness investigations."_s;
const QString SurveyBodyMessage = u"'Survey Body' is required, please enter a value."_s;
const QString CategoryMessage = u"'Category' is required, please enter a value."_s;
const QString PackagingMessage = u"'Packaging provided' is required, please enter a value."_s;
const QString OtherMaterialMessage =
    u"If 'Packaging material' is set to 'Other', a description is required in 'Other Material'."_s;
const QString DurabilityMessage = u"'Durability' is required, please enter a value."_s;
const QString DayInvalidMessage = u"'Durability, Day' is invalid, please enter a valid value."_s;
const QString MonthMissingMessage = u"'Durability, Month' is required, please enter a value."_s;
const QString MonthInvalidMessage = u"'Durability, Month' is invalid, please enter a valid value."_s;
const QString YearMissingMessage = u"'Durability, Year' is required, please enter a value."_s;
const QString YearInvalidMessage = u"'Durability, Year' is invalid, year must have four digits eg \"2003\"."_s;
const QString FrozenMessage = u"If 'Condition' is 'Frozen', temperature must be less than or equal to zero."_s;
const QString CopConditionMessage =
    u"'Sample was taken in compliance of COP requirements.' is required, please enter a value."_s;
const QString ExplanationMessage = u"'Explanation.' is required, please enter a value."_s;
const QString CopLabMessage =
    u"'Sample was transported to LAB in compliance with COP requirements:.' is required, please enter a value."_s;
const QString LaboratoryMessage = u"'Laboratory' is required, please enter a value."_s;
const QString RoutineMessage = u"'Routine analysis required?' entry is required, please enter a value."_s;
const QString AnalysisTextMessage = u"'Analysis required' entry is required, please enter a value."_s;

// The messages of a rule: the editor's, shown at the control it marks, and the stored-sample
// validator's (imports), listed without a form. An empty message leaves the rule out of that side.
struct SideMessages
{
    // Shown by the editor at the control named by the rule's target. When empty, the row is left
    // out of the editor profile.
    QString editor;
    // Listed by the stored-sample validator. When empty, the row is left out of the stored
    // profile.
    QString stored;
};
// The same text on both sides, so the rule appears in both profiles.
SideMessages both(const QString &message)
{
    return {message, message};
}
// The stored side gets an empty message, so profileOf keeps the rule in the editor profile only.
SideMessages editorOnly(const QString &message)
{
    return {message, QString()};
}
// The editor side gets an empty message, so profileOf keeps the rule in the stored profile only.
SideMessages storedOnly(const QString &message)
{
    return {QString(), message};
}

// A rule of one personality, written once for its editor and its stored-sample validator, so
// that neither side can gain or lose a rule unnoticed. A row with a message on one side only
// says why.
struct PersonalityRule
{
    // The test that records a failure when it holds for a row. A default-constructed value tests
    // false in profileOf, and that is what marks the EditorSteps row.
    SampleRule failsWhen;
    // The column or SampleTarget name the failure is recorded against. Several rows may share one,
    // as the three animal-feed rows on ANIMAL_SPECIES__CODE do, and each adds its own message.
    QString target;
    SideMessages messages;
};

// The row with no rule: where the editor runs its own steps (the sample-date question, the LAEMS
// flag, the clearing of codes). The stored-sample validator has no such steps.
const PersonalityRule EditorSteps{};

// Chooses which message of SideMessages profileOf reads, and whether it records the editor-steps
// position.
enum class Side { Editor, Stored };

// One side of a personality's table, in the table's order.
RuleProfile profileOf(const QString &name, const QList<PersonalityRule> &table, Side side)
{
    // editorStepsAt starts at 0 and stays there for the stored side, which ignores the marker row.
    RuleProfile profile{name, {}, 0};
    for (const PersonalityRule &row : table) {
        // For the marker row, editorStepsAt is set to the number of rules kept so far. It is
        // therefore an index into profile.rules, not into the table. In the food table the editor
        // keeps ANALYSIS_TYPE, skips the stored-only SAMPLE_TIME and keeps the office, so
        // editorStepsAt is 2. In the animal-feed table the marker comes first, so editorStepsAt is
        // 0.
        if (!row.failsWhen) {
            if (side == Side::Editor)
                profile.editorStepsAt = int(profile.rules.size());
            continue;
        }
        const QString &message = side == Side::Editor ? row.messages.editor : row.messages.stored;
        // An empty message skips the row for this side only. The rule's position relative to the
        // other rows is still the table order.
        if (!message.isEmpty())
            profile.rules.append({row.failsWhen, row.target, message});
    }
    return profile;
}

// The food rules: the editor's messages ask the officer to enter a value, the stored ones are
// shorter, except where both read the same.
const QList<PersonalityRule> &foodRules()
{
    // Built on the first call and shared by both food profiles. Because both profiles read the
    // same rows, adding or removing a row changes each side exactly as its SideMessages say.
    static const QList<PersonalityRule> table = {
        {required(u"ANALYSIS_TYPE"_s), u"ANALYSIS_TYPE"_s, both(AnalysisTypeMessage)},
        // The stored-sample validator asks for the time before the office; the editor asks after
        // the date (the same rule further down), so each lists its failures in the order it
        // always has.
        {required(u"SAMPLE_TIME"_s), u"SAMPLE_TIME"_s, storedOnly(SampleTimeMessage)},
        {required(u"LOCAL_AUTH_OFFICE__CODE"_s), u"LOCAL_AUTH_OFFICE__CODE"_s, both(OfficeMessage)},
        EditorSteps,
        {required(u"SAMPLE_OFFICER__CODE"_s), u"SAMPLE_OFFICER__CODE"_s, {OfficerMessage, u"'Sample Officer' is required."_s}},
        // Only the editor asks for the date: a stored food sample without one passes.
        {required(u"SAMPLE_DATE"_s), u"SAMPLE_DATE"_s, editorOnly(SampleDateMessage)},
        {required(u"SAMPLE_TIME"_s), u"SAMPLE_TIME"_s, editorOnly(SampleTimeMessage)},
        {required(u"BUSINESS_ID"_s), u"BUSINESS_ID"_s,
         {u"'Business ID' is required, please enter a value."_s, u"'Business ID' is required."_s}},
        {required(u"PREMISES_NAME"_s), u"PREMISES_NAME"_s, {PremisesNameMessage, u"'Premises Name' is required."_s}},
        {required(u"PREMISES_TYPE__CODE"_s), u"PREMISES_TYPE__CODE"_s,
         {PremisesTypeMessage, u"A valid 'Premises Type' entry is required."_s}},
        {premisesTypeX, u"PREMISES_TYPE__CODE"_s, {PremisesTypeMessage, u"A valid 'Premises Type' entry is required."_s}},
        {required(u"RISK_CATEGORY"_s), u"RISK_CATEGORY"_s,
         {u"A valid 'Risk category' entry is required, please enter a value."_s,
          u"A valid 'Risk category' entry is required."_s}},
        {required(u"RISK_CATEGORY_FOOD_STAND__CODE"_s), u"RISK_CATEGORY_FOOD_STAND__CODE"_s,
         {u"A valid 'Food Standards Risk category' entry is required, please enter a value."_s,
          u"A valid 'Food Standards Risk category' entry is required."_s}},
        {required(u"REASON__CODE"_s), u"REASON__CODE"_s, {ReasonMessage, u"'Reason for sample taken' is required."_s}},
        {enforcementSampleTypeMissing, T::SampleTypeEnforcement, {SampleTypeMessage, u"'Sample Type' is required."_s}},
        {followUpIndexMissing, u"INDEX_NUMBER"_s, both(IndexMessage)},
        {foodPoisoningDetailsMissing, u"DETAILS"_s, both(DetailsMessage)},
        {surveillanceSampleTypeMissing, T::SampleTypeSurveillance, {SampleTypeMessage, u"'Sample Type' is required."_s}},
        {surveyBodyMissing, u"SURVEY_BODY__CODE"_s, {SurveyBodyMessage, u"'Survey Body' is required."_s}},
        {required(u"FOOD_DESCRIPTION"_s), u"FOOD_DESCRIPTION"_s,
         {u"'Food Description' is required, please enter a value."_s, u"'Food Description' is required."_s}},
        {required(u"PRODUCT__CODE"_s), u"PRODUCT__CODE"_s,
         {u"'Nature of product' is required, please enter a value."_s, u"'Nature of product' is required."_s}},
        {required(u"SUB_CATEGORY_3__CODE"_s), T::CategoryTree, {CategoryMessage, u"'Category' is required."_s}},
        {sampleTakenFromMissing, T::SampleTakenFrom,
         {u"'Sample taken from' entry is required, please enter a value."_s, u"'Sample taken from' entry is required."_s}},
        {required(u"COUNTRY"_s), u"COUNTRY"_s, {u"'Country' is required, please enter a value."_s, u"'Country' is required."_s}},
        {required(u"PACKAGING__CODE"_s), u"PACKAGING__CODE"_s, {PackagingMessage, u"'Packaging provided' is required."_s}},
        {packagingMaterialMissing, u"MATERIAL__CODE"_s,
         {u"'Packaging material' is required, please enter a value."_s, u"'Packaging material' is required."_s}},
        {otherMaterialMissing, u"OTHER_MATERIAL"_s, both(OtherMaterialMessage)},
        {required(u"BATCH_NUMBER"_s), u"BATCH_NUMBER"_s,
         {u"'Batch/Lot number' is required, please enter a value."_s, u"'Batch/Lot number' is required."_s}},
        {required(u"DURABILITY__CODE"_s), u"DURABILITY__CODE"_s, {DurabilityMessage, u"'Durability' is required."_s}},
        // A missing day reads as the durability as a whole, on both sides.
        {durabilityDayMissing, u"DURABILITY_DAY"_s, {DurabilityMessage, u"'Durability' is required."_s}},
        {durabilityDayInvalid, u"DURABILITY_DAY"_s, both(DayInvalidMessage)},
        {durabilityMonthMissing, u"DURABILITY_MONTH"_s, {MonthMissingMessage, u"'Durability, Month' is required."_s}},
        {durabilityMonthInvalid, u"DURABILITY_MONTH"_s, both(MonthInvalidMessage)},
        {durabilityYearMissing, u"DURABILITY_YEAR"_s, {YearMissingMessage, u"'Durability, Year' is required."_s}},
        {durabilityYearInvalid, u"DURABILITY_YEAR"_s, both(YearInvalidMessage)},
        {required(u"CONDITION__CODE"_s), u"CONDITION__CODE"_s,
         {u"'Condition' is required, please enter a value."_s, u"'Condition' is required."_s}},
        {frozenTooWarm, u"TEMPERATURE"_s, both(FrozenMessage)},
        {required(u"FLAG_COP_CONDITION"_s), u"FLAG_COP_CONDITION"_s,
         {CopConditionMessage, u"'Sample was taken in compliance of COP requirements.' is required."_s}},
        {explanationMissing, u"NOT_COP"_s, {ExplanationMessage, u"'Explanation.' is required."_s}},
        {required(u"FLAG_COP_LAB"_s), u"FLAG_COP_LAB"_s,
         {CopLabMessage, u"'Sample was transported to LAB in compliance with COP requirements:.' is required."_s}},
        {required(u"LABORATORY__CODE"_s), u"LABORATORY__CODE"_s, {LaboratoryMessage, u"'Laboratory' is required."_s}},
        {required(u"ROUTINE_ANALYSIS"_s), u"ROUTINE_ANALYSIS"_s,
         {RoutineMessage, u"'Routine analysis required?' entry is required."_s}},
        {required(u"ANALYSIS_TEXT"_s), u"ANALYSIS_TEXT"_s,
         {AnalysisTextMessage, u"'Analysis required' entry is required."_s}},
    };
    return table;
}

// The animal-feed rules: one message for both sides.
const QList<PersonalityRule> &animalFeedRules()
{
    // The editor-steps marker heads this table, so the animal-feed editor runs every rule after
    // its own steps. The stored side runs the rows in the same order without a split.
    static const QList<PersonalityRule> table = {
        EditorSteps,
        // The editor creates every feed sample as chemical analysis and does not ask for the
        // analysis type; a stored sample may come without one.
        {required(u"ANALYSIS_TYPE"_s), u"ANALYSIS_TYPE"_s, storedOnly(AnalysisTypeMessage)},
        {required(u"LOCAL_AUTH_OFFICE__CODE"_s), u"LOCAL_AUTH_OFFICE__CODE"_s, both(OfficeMessage)},
        {required(u"SAMPLE_OFFICER__CODE"_s), u"SAMPLE_OFFICER__CODE"_s, both(OfficerMessage)},
        {required(u"SAMPLE_DATE"_s), u"SAMPLE_DATE"_s, both(SampleDateMessage)},
        {required(u"SAMPLE_TIME"_s), u"SAMPLE_TIME"_s, both(SampleTimeMessage)},
        {required(u"PREMISES_NAME"_s), u"PREMISES_NAME"_s, both(PremisesNameMessage)},
        {required(u"PREMISES_TYPE__CODE"_s), u"PREMISES_TYPE__CODE"_s, both(PremisesTypeMessage)},
        {required(u"REASON__CODE"_s), u"REASON__CODE"_s, both(ReasonMessage)},
        {enforcementSampleTypeMissing, u"SAMPLE_TYPE__CODE"_s, both(SampleTypeMessage)},
        {followUpIndexMissing, u"INDEX_NUMBER"_s, both(IndexMessage)},
        // The editor asks for the sample type only under enforcement; a stored sample has one for
        // every reason.
        {surveillanceSampleTypeMissing, u"SAMPLE_TYPE__CODE"_s, storedOnly(SampleTypeMessage)},
        {surveyBodyMissing, u"SURVEY_BODY__CODE"_s, both(SurveyBodyMessage)},
        {surveyReferenceMissing, u"SURVEY_NUMBER"_s, both(u"'Survey Ref' is required, please enter a value."_s)},
        {required(u"FOOD_DESCRIPTION"_s), u"FOOD_DESCRIPTION"_s, both(u"'Feed Description' is required, please enter a value."_s)},
        {required(u"ANIMAL_SPECIES__CODE"_s), u"ANIMAL_SPECIES__CODE"_s,
         both(u"'Animal Species' is required, please enter a value."_s)},
        {compoundFeedSpeciesMissing, u"ANIMAL_SPECIES__CODE"_s,
         both(u"The Animal Species category must be specified if the Feed Category is set to 'Compound Feeds'."_s)},
        {compoundFeedSpeciesNotSpecified, u"ANIMAL_SPECIES__CODE"_s,
         both(u"'Animal species' cannot be 'Not specified' if the category is set to 'Compound Feeds'."_s)},
        {required(u"CATEGORY__CODE"_s), T::CategoryTree, both(CategoryMessage)},
        {required(u"SUB_CATEGORY__CODE"_s), T::CategoryTree, both(u"'Sub Category' is required, please enter a value."_s)},
        {required(u"COUNTRY"_s), u"COUNTRY"_s, both(u"'Country' must be choosen from the list provided."_s)},
        {required(u"PACKAGING__CODE"_s), u"PACKAGING__CODE"_s, both(PackagingMessage)},
        {required(u"DURABILITY__CODE"_s), u"DURABILITY__CODE"_s, both(DurabilityMessage)},
        {durabilityDayMissing, u"DURABILITY_DAY"_s, both(u"'Durability, Day' is required, please enter a value."_s)},
        {durabilityDayInvalid, u"DURABILITY_DAY"_s, both(DayInvalidMessage)},
        {durabilityMonthMissing, u"DURABILITY_MONTH"_s, both(MonthMissingMessage)},
        {durabilityMonthInvalid, u"DURABILITY_MONTH"_s, both(MonthInvalidMessage)},
        {durabilityYearMissing, u"DURABILITY_YEAR"_s, both(YearMissingMessage)},
        {durabilityYearInvalid, u"DURABILITY_YEAR"_s, both(YearInvalidMessage)},
        {required(u"FLAG_COP_CONDITION"_s), u"FLAG_COP_CONDITION"_s, both(CopConditionMessage)},
        // The editor sets the compliance flag from the sample type, which the officer chooses only
        // under enforcement: under any other reason its "F" is the editor's, not the officer's, and
        // needs no explanation. A stored sample's flag is whatever it came with.
        {chosenNonComplianceUnexplained, u"NOT_COP"_s, editorOnly(ExplanationMessage)},
        {explanationMissing, u"NOT_COP"_s, storedOnly(ExplanationMessage)},
        {required(u"LABORATORY__CODE"_s), u"LABORATORY__CODE"_s, both(LaboratoryMessage)},
        {required(u"ROUTINE_ANALYSIS"_s), u"ROUTINE_ANALYSIS"_s, both(RoutineMessage)},
        {required(u"ANALYSIS_TEXT"_s), u"ANALYSIS_TEXT"_s, both(AnalysisTextMessage)},
    };
    return table;
}

} // namespace

const RuleProfile &foodEditorProfile()
{
    // A function-local static: the profile is built once on first call, with initialisation that
    // C++ guarantees to be thread-safe. The returned reference stays valid for the rest of the
    // program.
    static const RuleProfile profile = profileOf(u"food editor"_s, foodRules(), Side::Editor);
    return profile;
}

const RuleProfile &animalFeedEditorProfile()
{
    static const RuleProfile profile = profileOf(u"animal-feed editor"_s, animalFeedRules(), Side::Editor);
    return profile;
}

const RuleProfile &foodStoredProfile()
{
    // Unlike the editor profile, this one checks SAMPLE_TIME before the office and has no
    // SAMPLE_DATE rule. Its editorStepsAt stays 0.
    static const RuleProfile profile = profileOf(u"stored food sample"_s, foodRules(), Side::Stored);
    return profile;
}

const RuleProfile &animalFeedStoredProfile()
{
    static const RuleProfile profile = profileOf(u"stored animal-feed sample"_s, animalFeedRules(), Side::Stored);
    return profile;
}

// An empty date returns without a message. Emptiness is left to a later rule: the food editor's
// SAMPLE_DATE rule and every animal-feed editor rule come after the editor steps. A date that
// cannot be read records unreadableMessage and asks nothing.
void askSampleDateQuestion(const SampleRow &row, const SampleRuleContext &context, const QString &unreadableMessage,
                           Prompter &prompter, ValidationOutcome &outcome)
{
    const QString column = u"SAMPLE_DATE"_s;
    if (row.isEmpty(column))
        return;
    const QVariant value = row.value(column);
    // A QDateTime value is reduced to its date, and other types go through toDate. A string is
    // then parsed again as a trimmed ISO date, replacing that result.
    QDate date = value.metaType().id() == QMetaType::QDateTime ? value.toDateTime().date() : value.toDate();
    if (value.metaType().id() == QMetaType::QString)
        date = QDate::fromString(value.toString().trimmed(), Qt::ISODate);
    if (!date.isValid()) {
        outcome.add(column, unreadableMessage);
        return;
    }
    // The window is inclusive on both ends: a date seven days before or after context.today passes
    // silently, while eight days away reaches the question.
    if (date >= context.today.addDays(-7) && date <= context.today.addDays(7))
        return;
    // The officer is asked only about a readable date outside the window. If prompter.question
    // returns false, SampleDateMessage is recorded against SAMPLE_DATE.
    if (!prompter.question(Varnex::ProgramName, SampleDateQuestion, true))
        outcome.add(column, SampleDateMessage);
}

void setLAEMSPremisesFlag(SampleRow &row, const SampleRuleContext &context)
{
    // The flag is written as "T" or "F" from the context on every food editor validation, whatever
    // the row held before.
    row.setText(u"FLAG_LAEMS_PREMISES_CODE"_s, context.UseLAEMSPremisesCodes ? u"T"_s : u"F"_s);
}

namespace {

// Keeps the rows of SampleCodeLists::table() for one personality, in table order. Each row is
// paired with the lists SampleCodeLists::checked gives for it under the LAEMS setting.
QList<CodeListCheck> codeListChecks(const QString &personality, bool useLAEMSPremisesCodes)
{
    QList<CodeListCheck> checks;
    for (const SampleCodeLists::Column &c : SampleCodeLists::table())
        if (c.personality == personality)
            checks.append({c.column, SampleCodeLists::checked(c, useLAEMSPremisesCodes)});
    return checks;
}

} // namespace

QList<CodeListCheck> foodCodeListChecks(const SampleRuleContext &context)
{
    return codeListChecks(Varnex::PersonalityFood, context.UseLAEMSPremisesCodes);
}

// The LAEMS setting is passed as false, so animal-feed checks never depend on
// context.UseLAEMSPremisesCodes.
QList<CodeListCheck> animalFeedCodeListChecks()
{
    return codeListChecks(Varnex::PersonalityAnimalFeed, false);
}

// An empty code, or a context without lookups, keeps the code. A code is also kept when any of its
// lists has no rows, since an empty list cannot judge it, or when the code exists in any list.
// With lists A (empty) and B (no match), the code is kept; with A and B both holding rows and
// neither matching, it is cleared. An empty list of lists clears any non-empty code.
bool codeKeptByLists(const QString &code, const QStringList &lists, const SampleRuleContext &context)
{
    if (code.isEmpty() || !context.lookups)
        return true;
    for (const QString &list : lists)
        if (context.lookups->rowCount(list) == 0 || context.lookups->CheckCodeExists(code, list))
            return true;
    return false;
}

void clearCodesMissingFromLists(SampleRow &row, const SampleRuleContext &context, const QList<CodeListCheck> &checks)
{
    // Runs before the second pass of rules, so a code cleared here fails any rule on its column
    // that comes after the editor steps.
    for (const CodeListCheck &check : checks)
        if (!codeKeptByLists(row.text(check.column), check.lists, context))
            row.clear(check.column);
}

ValidationOutcome validateEditorSample(SampleEditorKind editor, SampleRow &row, const SampleRuleContext &context,
                                       Prompter &prompter)
{
    // Any editor kind other than Food is validated with the animal-feed profile and checks.
    const bool food = editor == SampleEditorKind::Food;
    const RuleProfile &profile = food ? foodEditorProfile() : animalFeedEditorProfile();
    ValidationOutcome outcome;
    // The first pass runs only the rules before the editor-steps marker. For animal feed
    // editorStepsAt is 0, so this pass checks nothing.
    runRules(profile, row, context, outcome, 0, profile.editorStepsAt);
    // An unreadable food date reuses SampleDateMessage, while animal feed has its own wording for
    // it.
    askSampleDateQuestion(row, context,
                          food ? SampleDateMessage : u"Sample date is invalid, please enter a valid date."_s,
                          prompter, outcome);
    // Only the food editor writes the LAEMS premises flag.
    if (food)
        setLAEMSPremisesFlag(row, context);
    clearCodesMissingFromLists(row, context, food ? foodCodeListChecks(context) : animalFeedCodeListChecks());
    // The second pass runs the rules from the marker to the end, after the date question, the flag
    // and the clearing of codes.
    runRules(profile, row, context, outcome, profile.editorStepsAt);
    // Both calls run after all rules, whatever the outcome holds. The outcome is returned for the
    // caller to act on.
    fillNotAvailable(row);
    setStatusAfterValidation(row, context.sent);
    return outcome;
}
