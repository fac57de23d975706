#pragma once

#include "samples/SampleRules.h"

#include <QString>

#include <optional>

// VerifyAll and UpdateView of the sample and template editors without their widgets: the field
// rules that keep dependent columns consistent while the officer types, and the state the form
// then shows (what is enabled, which lists the controls offer, the labels). The form applies the
// returned SampleViewState to its controls; it runs VerifyAll when the editor opens, when focus
// leaves an input, when a list, radio group or check box changes, when the page changes, when
// the row scrolls, enters edit state or is inserted, and after each of its dialogs.

// How the four editors differ, as data: each preset names what that editor's VerifyAll does.
// The rules every editor has: an unticked survey box empties SURVEY_BODY__CODE and SURVEY_NUMBER,
// an unticked follow-up box INDEX_NUMBER; OTHER_CONDITION only with CONDITION__CODE "O"; the
// routine-analysis text follows ROUTINE_ANALYSIS.
struct VerifyAllOptions
{
    enum class Swab {
        None,
        Template, // packaging, durability, category and sub-category, MAFF code, condition
        Sample,   // and the third and fourth category levels
    };

    QString personality; // "FOOD" or "ANIMAL FEED"

    // Field rules, only while the row is being edited or inserted.
    bool clearFlagsByReason = false;          // no enforcement: no follow-up or illness; enforcement: no survey
    bool clearAdditionalInfoOnAnalysisTypeChange = false;
    bool clearDetailsWithoutFoodPoisoning = false;
    Swab swab = Swab::None;                   // product "S" fills the swab values on every run
    bool clearCountryNotInRegion = false;     // a country the region's list lacks is emptied ("N/A" stays)
    bool packagingMaterial = false;           // packaging "N" or "O" empties material and other material
    bool batchNotAvailable = false;           // ... and writes "N/A" into an empty batch; other packaging clears "N/A"
    bool otherMaterialOnlyForOther = false;   // OTHER_MATERIAL only with MATERIAL__CODE "O"
    bool explanationOnlyWhenNotCompliant = false; // NOT_COP only with FLAG_COP_CONDITION "F"
    bool durabilityDate = false;              // the day, month and year follow the durability code
    bool compliantFromSampleType = false;     // FLAG_COP_CONDITION "T" for sample type "F", else "F"

    // Lists the controls offer.
    bool premisesTypeBySetting = false;       // LAEMS or Varnex premises types, with their label
    bool sampleTypeFollowsReason = false;     // one sample-type control whose list follows the reason

    static VerifyAllOptions foodSample();
    static VerifyAllOptions animalFeedSample();
    static VerifyAllOptions foodTemplate();
    static VerifyAllOptions animalFeedTemplate();
};

// What the form shows for the row. Group flags say enabled for the sample editors and visible for
// the template editors, as their forms do.
struct SampleViewState
{
    // Lists (data source names of the lookup module, for the controls to bind to). The code
    // columns' lists are those samples/SampleCodeLists.h gives them.
    QString premisesTypeSource; // the premises types of the personality, and for food of the setting
    QString premisesTypeLabel;  // "LAEMS Premises type" or "Varnex Premises type"; empty: the form's own
    QString countrySource;      // "srcUKCountry", "srcEUCountry" or "srcNonEUCountry", by the region
    QString sampleTypeSource;   // the single sample-type control's list; empty where there are two

    // "Sample type" panel: "Micro", "Chemical" or nothing.
    QString analysisTypeCaption;

    // Reason page.
    bool enforcementGroup = false;
    bool surveillanceGroup = false;
    bool indexNumber = false;
    bool details = false;
    bool surveyBodyAndReference = false;

    // Description page: the additional information is the "Sample taken from" list for micro, the
    // memo for chemical, neither for anything else.
    QString additionalInfoLabel;
    bool additionalInfoList = false;
    bool additionalInfoMemo = false;
    // The hint of the fourth category level: its help text, wrapped (wrapCategoryHelp).
    QString categoryHelp;

    // Additional page.
    bool packagingMaterial = false;
    bool otherMaterial = false;
    bool labelling = false;
    bool otherCondition = false;
    bool quantityAndUnits = false;
    bool durabilityDay = false;
    bool durabilityMonth = false;
    bool durabilityYear = false;

    // COP page.
    bool explanation = false;
    // The analysis memo and the analysis builder: nothing for a ROUTINE_ANALYSIS that is neither
    // "T", "F" nor empty (they stay as they are).
    std::optional<bool> analysisText;
};

inline const QString RoutineAnalysisText =
    QStringLiteral("Routine analysis required, or as previously agreed with the laboratory");

// ---- What the editors let the officer reach ----

// One rule of what a sample editor enables: the controls of these columns are enabled (a group of
// them shown, in a template editor) exactly when the condition holds for the row, in the editors
// of the personalities named. UpdateView sets the view state from these rules for the sample and
// the template editors alike, so a template offers a field exactly when a sample would.
//
// The sample type is not here: it belongs to the reason's list and is emptied whenever the reason
// changes. A control within a group is reachable only when every rule naming its column holds.
struct EnablingRule
{
    bool SampleViewState::*state; // nullptr: no single view state says it (the food additional
                                  // information is the list for micro, the memo for chemical)
    bool food;
    bool feed;
    QStringList columns;
    bool (*holds)(const SampleRow &row);
};

const QList<EnablingRule> &enablingRules();

// Empties what the personality's sample editor keeps out of the officer's reach (greyed out, or
// not shown), by enablingRules(): a sample made from a template holds only what its editor would
// let the officer enter and change.
void clearEntriesOutOfReach(SampleRow &row, const QString &personality);

// The country list a region offers: "EU" the EU countries, "Non EU" the others, any other region
// (also "UK" and none) the UK countries; the lookup table's name ("mdUKCountry").
QString countryTableOf(const QString &region);
// The editors' country rule: a COUNTRY that the list of the row's COUNTRY_REGION does not hold is
// emptied; "N/A" (filled by a failed validation) stays, so the next validation passes the country
// rule; a list the store has not filled knows no country and clears none.
void clearCountryNotInRegion(SampleRow &row, const SampleRuleContext &context);

// The field rules (while editing) and then UpdateView. previousAnalysisType is the editor's
// FOldSampleType: the analysis type VerifyAll last saw, updated here.
SampleViewState VerifyAll(SampleRow &row, bool editing, const VerifyAllOptions &options,
                          const SampleRuleContext &context, QString &previousAnalysisType);
// The view state alone; changes no column.
SampleViewState UpdateView(const SampleRow &row, const VerifyAllOptions &options, const SampleRuleContext &context);

// The category help re-wrapped for a hint: once more than 40 characters have been copied since the
// last break, the next blank is followed by a line break.
QString wrapCategoryHelp(const QString &help);

// ---- Small editor operations on the row ----

// The reason radio group changed while editing: the sample type belongs to the other list.
void clearSampleTypeForNewReason(SampleRow &row);

// "Use main address" of the animal-feed editor: LABEL_BUSINESS_ADDRESS := the premises name, the
// four address lines and the postcode, each followed by CR LF, empty lines included, so the label
// address always has its six lines in their places.
void useMainAddress(SampleRow &row);

// What the category tree hands back (empty strings for levels the chosen entry does not have).
struct CategorySelection
{
    QString Category, CategoryDescription;
    QString SubCategory, SubCategoryDescription, MaffCode;
    QString SubCategory2, SubCategory2Description;
    QString SubCategory3, SubCategory3Description;
};

// Food samples and templates keep four category levels, animal feed two.
constexpr int FoodCategoryLevels = 4;
constexpr int AnimalFeedCategoryLevels = 2;

// The first non-empty of the levels from the deepest up: what the tree opens on.
QString GetDeepestCategoryCode(const SampleRow &row, int levels);
// Takes the chosen entry: each level with its description from the selection, MAFF__CODE with the
// sub-category; a level the selection leaves empty is emptied, so no deeper level of an earlier
// choice outlives a shallower new one.
void ApplyCategorySelection(SampleRow &row, const CategorySelection &selection, int levels);

// ---- The premises pick ----

// One column the premises pick copies from the premises register (PREMISES_DETAIL for food,
// PREMISES_DETAIL_ANIMAL_FEED for animal feed) into the sample or template: the register's column,
// the row's column, the personalities whose register holds it, and whether it holds a code, which is
// copied only when the list its control offers holds it (else the row's column is emptied).
struct PremisesColumn
{
    QString premisesColumn;
    QString column;
    bool food;
    bool feed;
    bool listed;
};

// The one table of what the premises pick copies, for the sample editors and the template editors
// of both personalities alike: name, address lines and postcode; the premises type and risk
// category codes; food the food standards risk category, animal feed the registration number.
const QList<PremisesColumn> &premisesColumns();
// The register's columns the pick reads for a personality: CODE, then those of the table.
QStringList premisesRegisterColumns(const QString &personality);

// The code columns of a premises row (those of premisesColumns that hold a code) whose code the
// list of their sample column does not hold (codeKeptByLists): those the premises pick leaves
// empty in a sample, and those a premises import reports as held by no list.
QStringList premisesCodesNoListHolds(const QVariantMap &premises, const QString &personality,
                                     const SampleRuleContext &context);

// The premises pick of a sample or template editor chose BUSINESS_ID; premises is its register row
// (columns by name), or nothing when no premises has that code. Copies every column of the table
// for the personality (premisesColumns), a code only when the list its control offers holds it;
// no premises row empties them all.
void applyPremisesDetail(SampleRow &row, const QString &businessId, const std::optional<QVariantMap> &premises,
                         const QString &personality, const SampleRuleContext &context);
