/*
 * Opens and builds the animal-feed template editor on top of the shared template form. ShowEditor
 * packs the opening parameters and shows the form under the caller's key, removing it again if the
 * opening throws. The constructor hands the base the feed kind and the feed column list, then
 * builds the feed template pages. applyViewState adds the sample-type list after the base has
 * applied its shared parts.
 */
#include "samples/ui/templates/SampleTemplateEditAnimalFeeds_FRM.h"

#include "base/ProductNames.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The columns an animal-feed template keeps: no sampling date or time, temperature, deeper
// category levels or analysis cost. The region goes with the country, as in the feed sample
// editor, so a sample made from the template holds a country its region's list offers.
constexpr auto FeedTemplateColumns =
    "UNIQUE_UUID, UNIQUE_ID, RECORD_TYPE, ANALYSIS_TYPE, LA_SAMPLENO, LOCAL_AUTHORITY__CODE, LOCAL_AUTH_OFFICE__CODE, "
    "SAMPLE_NUMBER, LIMS_NUMBER, SAMPLE_OFFICER__CODE, SAMPLE_OFFICER_NAME, PREMISES_TYPE__CODE, "
    "UPDATE_PREMISES_FROM_LOOKUP, PREMISES_NAME, BUSINESS_ID, BUSINESS_ADDR_1, BUSINESS_ADDR_2, BUSINESS_ADDR_3, "
    "BUSINESS_ADDR_4, BUSINESS_POSTCODE, REASON__CODE, SAMPLE_TYPE__CODE, FLAG_FOLLOW_UP, INDEX_NUMBER, RISK_CATEGORY, "
    "FLAG_FOOD_POISONING, DETAILS, FLAG_SURVEY, SURVEY_BODY__CODE, SURVEY_NUMBER, BRAND_NAME, FOOD_DESCRIPTION, "
    "CATEGORY__CODE, CATEGORY_DESCRIPTION, SUB_CATEGORY__CODE, SUB_CATEGORY_DESCRIPTION, ADDITIONAL_INFO, "
    "PRODUCT__CODE, MANUFACTURER, DISTRIBUTER, IMPORTER, COUNTRY, PACKAGING__CODE, MATERIAL__CODE, OTHER_MATERIAL, "
    "QUANTITY, PACK_SIZE, HEALTH_MARK, DURABILITY__CODE, CONDITION__CODE, OTHER_CONDITION, FLAG_COP_CONDITION, "
    "NOT_COP, FLAG_COP_LAB, LABORATORY__CODE, SAMPLE_COMMENTS, LABORATORY_COMMENTS, ROUTINE_ANALYSIS, ANALYSIS_TEXT, "
    "QOVA_INFO, RISK_CATEGORY_FOOD_STAND__CODE, MAFF__CODE, REGISTRATION_NUMBER, ANIMAL_SPECIES__CODE, "
    "TEMPLATE_DESCRIPTION, TEMPLATE_CREATION_DATE, TEMPLATE_CREATION_TIME, PARENT_ID, TEMPLATE_GROUP, COUNTRY_REGION"_L1;

} // namespace

void TSampleTemplateEditAnimalFeedsFrm::ShowEditor(QObject *owner, const QString &uuid, const QString &key)
{
    // An empty uuid means a new template, so CreateSample is true and the base later opens no
    // existing row; a non-empty uuid opens that template for editing.
    auto defaults = std::make_unique<TSampleTemplateEditAnimalFeedsFrmDefaults>();
    defaults->CreateSample = uuid.isEmpty();
    defaults->Uuid = uuid;
    // Persist keeps the form with its owner under the key, so opening it again reinitialises the
    // same form rather than making a new one.
    defaults->Persist = true;
    try {
        TBasefrm::CreateAndShow<TSampleTemplateEditAnimalFeedsFrm>(key, owner, true, std::move(defaults));
    } catch (...) {
        // dynamic_cast yields null when nothing or a form of another type sits under the key, and
        // deleting null does nothing. Otherwise the half-opened editor is removed before the error
        // is rethrown to the caller.
        delete dynamic_cast<TSampleTemplateEditAnimalFeedsFrm *>(TBasefrm::FindForm(owner, key));
        throw;
    }
}

// The TemplateKind values are, in order: caption, newCaption, detailsCaption, columns,
// pickStartsEditing = false and groupList = false. So UpdateActions enables the premises pick only
// while editing, and InitialiseDefaults never reads the template group list.
TSampleTemplateEditAnimalFeedsFrm::TSampleTemplateEditAnimalFeedsFrm(QObject *AOwner)
    : SampleTemplateEditForm(AOwner, templateKindInfo(Varnex::PersonalityAnimalFeed, u"  Animal feed sample template"_s),
                             {u"Animal Feeds Sample Template"_s, u"New Sample template."_s, u"Sample template details."_s,
                              QString(FeedTemplateColumns), false, false})
{
    setObjectName(u"SampleTemplateEditAnimalFeedsFrm"_s);
    // The pages come from the feed template field set, which decides which editors and members
    // such as cmbSampleType exist.
    buildPages(SampleFields::animalFeedTemplateFields());
}

void TSampleTemplateEditAnimalFeedsFrm::applyViewState(const SampleViewState &state)
{
    // The base runs first and sets the premises type list, its label, the analysis type caption
    // and the builder tooltip. Only then is the feed-only sample-type list bound to its Code and
    // Description columns.
    SampleTemplateEditForm::applyViewState(state);
    setListSource(cmbSampleType, state.sampleTypeSource, u"Code"_s, u"Description"_s);
}
