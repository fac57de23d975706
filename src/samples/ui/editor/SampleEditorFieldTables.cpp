// The field tables of the four sample editors: each editor's pages, their groups and their fields
// in tab order, with the column each field is bound to, its list, its caption, whether the rules
// require it and the view state that enables or shows it. SampleEditorBase::buildPages makes them.
#include "samples/ui/editor/SampleEditorFields.h"

#include "base/ProductNames.h"
#include "samples/SampleRecordRules.h"
#include "samples/ui/editor/SampleEditAnimalFeeds_FRM.h"
#include "samples/ui/editor/SampleEdit_FRM.h"
#include "samples/ui/templates/SampleTemplateEditAnimalFeeds_FRM.h"
#include "samples/ui/templates/SampleTemplateEdit_FRM.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;
// Inside the namespace, a row's makers are found before any other function of the same name.
namespace SampleFields {

namespace {

using B = SampleEditorBase;
using V = SampleViewState;
using Layout = SampleField::Layout;
using Placement = SampleField::Placement;
// Page button flags, combined with | into the last argument of page(), which keeps them in
// pageButtons. Each Admin page passes Forward | TurnsOnTab, and the sample editors' COP and
// Analysis pages pass Back | Forward.
constexpr int Back = SampleField::Back;
constexpr int Forward = SampleField::Forward;
constexpr int TurnsOnTab = SampleField::TurnsOnTab;

// The region choices of the country field in all four tables; country() stores them, in this
// order, in the entry's choices beside the list named by its second argument.
const QStringList Regions = {u"UK"_s, u"EU"_s, u"Non EU"_s};
// Personality names passed to codeList and surveyRows to choose whose code lists a field reads:
// Food in both food tables, Feed in both animal feed tables, so a template reads the same lists as
// its sample editor.
const QString &Food = Varnex::PersonalityFood;
const QString &Feed = Varnex::PersonalityAnimalFeed;

// The office, the officer, when the sample was taken and what it cost.
SampleField samplingRows(const QString &officerCaption, const QString &timeCaption)
{
    // Office, officer, date and time are always Required here, so both sample editors demand them.
    // Only two captions differ: the food editor passes "Sampling Officer:" and "Time (24 hr):",
    // the feed editor "Sample Officer:" and "Time (24 hr)".
    return bundle({
        officeList(u"Office:"_s, Required),
        officerList(officerCaption, Required),
        sampleDate(u"Sample Date:"_s, Required),
        sampleTime(timeCaption, Required),
        purchaseCost(u"Purchase Cost:"_s),
        analysisCost(u"Analysis Cost:"_s),
    });
}

// The premises' name and address; colon ends each caption.
SampleField premisesRows(Need nameNeed, const QString &colon)
{
    // Only the name's need varies: the sample editors pass Required, the templates Optional. The
    // colon is appended to every caption, so the feed template, which passes an empty string,
    // shows "Address 1" where the others show "Address 1:". The post code is upper-case and,
    // through narrowTo, at most 110 wide and boxed.
    return bundle({
        text(&B::edtPremisesName, u"edtPremisesName"_s, u"PREMISES_NAME"_s, u"Premises Name"_s + colon, nameNeed),
        text(&B::edtAddress1, u"edtAddress1"_s, u"BUSINESS_ADDR_1"_s, u"Address 1"_s + colon),
        text(&B::edtAddress2, u"edtAddress2"_s, u"BUSINESS_ADDR_2"_s, u"Address 2"_s + colon),
        text(&B::edtAddress3, u"edtAddress3"_s, u"BUSINESS_ADDR_3"_s, u"Address 3"_s + colon),
        text(&B::edtAddress4, u"edtAddress4"_s, u"BUSINESS_ADDR_4"_s, u"Address 4"_s + colon),
        text(&B::edtPostCode, u"edtPostCode"_s, u"BUSINESS_POSTCODE"_s, u"Post Code"_s + colon).capitals().narrowTo(110),
    });
}

// The two risk categories of food premises.
template <class Form>
SampleField foodRiskRows(Need need)
{
    // Templated on the form so the same rows bind to the food sample form or the food template
    // form. Both lists read the Food personality and share one need: Required in the sample
    // editor, Optional in the template.
    return bundle({
        codeList(&Form::cmbRiskCategory, u"cmbRiskCategory"_s, Food, u"RISK_CATEGORY"_s,
                 u"Food Safety Risk Category:"_s, need),
        codeList(&Form::cmbRiskCategoryFS, u"cmbRiskCategoryFS"_s, Food, u"RISK_CATEGORY_FOOD_STAND__CODE"_s,
                 u"Food Standards Risk Category:"_s, need),
    });
}

// A follow-up sample and the number of the sample it follows.
template <class Form>
SampleField followUpRows(const QString &colon)
{
    // The index number is enabled only while the view state's indexNumber flag is set; the
    // follow-up flag carries no rule of its own. Captions take the given colon: ":" in three
    // tables, none in the feed template.
    return bundle({
        checkBox(&Form::chkFollowUp, u"chkFollowUp"_s, u"FLAG_FOLLOW_UP"_s, u"Follow Up Sample"_s),
        text(&Form::edtIndexNumber, u"edtIndexNumber"_s, u"INDEX_NUMBER"_s, u"Index Sample Number"_s + colon)
            .enabledBy(&V::indexNumber),
    });
}

// The food enforcement group's fields; a sample's list answers for the sample type's rule.
template <class Form>
SampleField foodEnforcementRows(Need need, int detailsLength)
{
    // The sample type list is passed "E", the letter the food sample editor also gives
    // reasonCaption for the enforcement group's title. It names
    // SampleTarget::SampleTypeEnforcement as its rule target only when need is Required; with
    // Optional, as in the food template, the target is an empty string. detailsLength becomes the
    // memo's maxLength: 1024 in the sample editor, 0 in the template.
    return bundle({
        codeList(&Form::cmbSampleTypeEnforcement, u"cmbSampleTypeEnforcement"_s, Food, u"SAMPLE_TYPE__CODE"_s,
                 u"Sample Type:"_s, need, u"E"_s)
            .answersFor(need == Required ? SampleTarget::SampleTypeEnforcement : QString()),
        followUpRows<Form>(u":"_s),
        checkBox(&Form::chkFoodPoisoning, u"chkFoodPoisoning"_s, u"FLAG_FOOD_POISONING"_s,
                 u"Food borne illness Investigation"_s),
        memo(&Form::memDetails, u"memDetails"_s, u"DETAILS"_s, u"Details (including relevant outbreak number):"_s)
            .limitedTo(detailsLength)
            .captionAbove()
            .enabledBy(&V::details),
    });
}

// A survey, its body and its reference: a pick list in a sample, a text in a template.
template <class Form>
SampleField surveyRows(const QString &personality, const QString &colon, Need need, const SampleField &reference)
{
    // The body list and the reference share the surveyBodyAndReference rule, so they are enabled
    // together, while the survey flag carries none. enabledBy is applied to the caller's reference
    // here, replacing any rule it had. Sample editors pass a required pick list from
    // surveyReferenceList, templates a text from surveyReferenceText.
    return bundle({
        checkBox(&Form::chkSurvey, u"chkSurvey"_s, u"FLAG_SURVEY"_s, u"Sample was taken as part of a survey"_s),
        codeList(&Form::cmbSurveyBody, u"cmbSurveyBody"_s, personality, u"SURVEY_BODY__CODE"_s,
                 u"Survey Body"_s + colon, need)
            .enabledBy(&V::surveyBodyAndReference),
        reference.enabledBy(&V::surveyBodyAndReference),
    });
}

// A required, upper-case pick list of survey numbers; only the list name changes,
// "SurveyReference" in the food editor and "FeedSurveyReference" in the feed editor.
template <class Form>
SampleField surveyReferenceList(const QString &list)
{
    return pickList(&Form::cmbSurveyRef, u"cmbSurveyRef"_s, u"SURVEY_NUMBER"_s, list, u"Survey Ref:"_s, Required)
        .capitals();
}

// Bound through SampleTemplateEditForm's member rather than a Form parameter, so both template
// tables use this one binding; the colon is ":" for food and empty for feed.
SampleField surveyReferenceText(const QString &colon)
{
    return text(&SampleTemplateEditForm::edtSurveyRef, u"edtSurveyRef"_s, u"SURVEY_NUMBER"_s, u"Survey Ref"_s + colon);
}

// The food surveillance group's fields.
template <class Form>
SampleField foodSurveillanceRows(Need need, const SampleField &reference)
{
    // The sample type list is passed "S" where the enforcement list is passed "E", and it names
    // SampleTarget::SampleTypeSurveillance only when need is Required. The survey rows read the
    // Food personality with the same need.
    return bundle({
        codeList(&Form::cmbSampleTypeSurveillance, u"cmbSampleTypeSurveillance"_s, Food, u"SAMPLE_TYPE__CODE"_s,
                 u"Sample Type:"_s, need, u"S"_s)
            .answersFor(need == Required ? SampleTarget::SampleTypeSurveillance : QString()),
        surveyRows<Form>(Food, u":"_s, need, reference),
    });
}

// Level 1 is the category, the next the sub-categories; the rules require the first required ones.
SampleField categoryLevels(const QStringList &names, const QStringList &captions, int required)
{
    // captions must hold at least as many items as names, since level i+1 takes names.at(i) and
    // captions.at(i). The food editor passes four names with required 1, so only Category is
    // Required; the feed editor passes two with required 2, so both are; the templates pass 0, so
    // none are. categoryLevel accepts levels 1 to 4 only, so names holds at most four.
    SampleFieldTable levels;
    for (int i = 0; i < names.size(); ++i)
        levels << categoryLevel(i + 1, names.at(i), captions.at(i), i < required ? Required : Optional);
    return bundle(levels);
}

// A food's brand name and description: upper-case entries in the sample editor, free text in a
// template.
template <class Form>
SampleField foodNameRows(Need need, bool capitals)
{
    // With capitals true (the food sample editor) both entries are upper-cased through capitals();
    // with false (the food template) they are returned unchanged. Only the description takes need.
    const auto entry = [capitals](const SampleField &f) { return capitals ? f.capitals() : f; };
    return bundle({
        entry(pickList(&Form::cmbBrandName, u"cmbBrandName"_s, u"BRAND_NAME"_s, u"BrandName"_s, u"Brand Name:"_s)),
        entry(pickList(&Form::cmbFoodDescription, u"cmbFoodDescription"_s, u"FOOD_DESCRIPTION"_s, u"FoodDescription"_s,
                       u"Food Description:"_s, need)),
    });
}

// Who made, supplied and imported a food, and where it came from.
template <class Form>
SampleField foodOriginRows(Need need)
{
    // The three pick lists are upper-case in both tables that use these rows. Only the country's
    // need varies: Required for the sample, Optional for the template. The country reads
    // srcUKCountry with the shared Regions.
    return bundle({
        pickList(&Form::cmbManufacturer, u"cmbManufacturer"_s, u"MANUFACTURER"_s, u"Manufacturer"_s, u"Manufacturer:"_s)
            .capitals(),
        pickList(&Form::cmbDistributor, u"cmbDistributor"_s, u"DISTRIBUTER"_s, u"Distributor"_s,
                 u"Distributor/Supplier/ Packer:"_s)
            .capitals(),
        pickList(&Form::cmbImporter, u"cmbImporter"_s, u"IMPORTER"_s, u"Importer"_s, u"Importer (if appropriate):"_s)
            .capitals(),
        country(u"Country of origin:"_s, u"srcUKCountry"_s, Regions, need),
    });
}

// The pack's quantity and its units.
template <class Form>
SampleField quantityRows(const QString &personality, const QString &quantityCaption, const QString &unitsCaption)
{
    // Both fields share the quantityAndUnits rule, so they are enabled together. Only the units
    // list takes the personality, since quantity() binds a fixed widget and column.
    return bundle({
        quantity(quantityCaption).enabledBy(&V::quantityAndUnits),
        codeList(&Form::cmbPackUnits, u"cmbPackUnits"_s, personality, u"PACK_SIZE"_s, unitsCaption)
            .enabledBy(&V::quantityAndUnits),
    });
}

// The condition the sample was in, and what it was when "other".
template <class Form>
SampleField conditionRows(const QString &personality, Need need, const QString &colon)
{
    // The other-condition text is enabled by the otherCondition flag. The list is Required only in
    // the food sample editor and Optional in the other three tables. The templates pass an empty
    // colon, giving "If other, Specify".
    return bundle({
        codeList(&Form::cmbCondition, u"cmbCondition"_s, personality, u"CONDITION__CODE"_s, u"Condition:"_s, need),
        text(&Form::edtOtherCondition, u"edtOtherCondition"_s, u"OTHER_CONDITION"_s, u"If other, Specify"_s + colon)
            .enabledBy(&V::otherCondition),
    });
}

// A sample's durability group: the durability, its date in parts and the sample's condition.
template <class Form>
SampleField sampleDurabilityRows(const QString &personality, const QStringList &partCaptions, Need conditionNeed)
{
    // Opens its own Durability group as its first row, so the durability, its date parts and the
    // condition rows all fall inside it. The durability is always Required here, and partCaptions
    // become the date parts' captions. The templates build this group without this maker, with an
    // optional durability and no date parts.
    return bundle({
        group(u"grpDurability"_s, u" Durability "_s, Layout::Form, Placement::BesideTop),
        codeList(&Form::cmbDurability, u"cmbDurability"_s, personality, u"DURABILITY__CODE"_s, u"Durability:"_s,
                 Required),
        durabilityParts(partCaptions),
        conditionRows<Form>(personality, conditionNeed, u":"_s),
    });
}

// The laboratory, the analyses asked for (at most typedLength characters typed) and the comments.
SampleField analysisRows(const QString &personality, int typedLength)
{
    // The laboratory is always Required. typedLength reaches the analysis group through limitedTo:
    // the food editor passes its form's AnalysisTextTypedLength, the feed editor 1024. The
    // comments group's limit is fixed inside commentsGroup.
    return bundle({
        codeList(&B::cmbLaboratory, u"cmbLaboratory"_s, personality, u"LABORATORY__CODE"_s, u"Laboratory:"_s,
                 Required),
        analysisGroup(typedLength),
        commentsGroup(),
    });
}

// The template's officer and office, and its own entries below them on the Admin page.
SampleField templateRows(const QString &colon)
{
    using T = SampleTemplateEditForm;
    // Officer comes before office here, the reverse of samplingRows, and neither is given a need.
    // The Template group opens after them inside the bundle, so the hidden group lookup, the
    // description and the update flag belong to it. The colon is appended to the first two
    // captions only.
    return bundle({
        officerList(u"Sample Officer"_s + colon),
        officeList(u"Office"_s + colon),
        group(u"grpTemplate"_s, u"Template"_s),
        // Groups are kept from the group list; the template's editor does not offer them.
        lookup(&T::cmbTemplateGroup, u"cmbTemplateGroup"_s, u"PARENT_ID"_s, u"qryTemplateGroups_"_s,
               u"Template group"_s)
            .neverShown(),
        text(&T::edtTemplateDescription, u"edtTemplateDescription"_s, u"TEMPLATE_DESCRIPTION"_s,
             u"Template description"_s),
        checkBox(&T::chkUpdatePremises, u"chkUpdatePremises"_s, u"UPDATE_PREMISES_FROM_LOOKUP"_s,
                 u"Update premises when creating sample"_s),
    });
}

// A food's packaging material, quantity and units.
template <class Form>
SampleField foodPackagingRows(Need need)
{
    // The material is enabled by packagingMaterial and its other-text by otherMaterial. Quantity
    // and units follow with Food captions under the quantityAndUnits rule. Used by both food
    // tables.
    return bundle({
        codeList(&Form::cmbMaterial, u"cmbMaterial"_s, Food, u"MATERIAL__CODE"_s, u"Packaging material:"_s, need)
            .enabledBy(&V::packagingMaterial),
        text(&Form::edtOtherMaterial, u"edtOtherMaterial"_s, u"OTHER_MATERIAL"_s, u"Other Material:"_s)
            .enabledBy(&V::otherMaterial),
        quantityRows<Form>(Food, u"Pack Quantity/size:"_s, u"Pack Units:"_s),
    });
}

} // namespace

// The food sample editor has six pages: Admin, Reason, Description, Additional, COP, then
// attachments. The business ID carries the Not Available button, the premises type writes its
// caption into lblPremisesType, and the packaging list carries the Labelling button. The reason
// choice is passed no need, unlike in the feed editor.
SampleFieldTable foodSampleFields()
{
    using F = TSampleEditFrm;
    // The reason choices are built from reasonCaption with a leading "&", so each button shows its
    // group's title with a keyboard accelerator.
    return {
        page(&F::tabAdmin, u"tabAdmin"_s, u"Admin"_s, Forward | TurnsOnTab),
        group(&F::grpGeneral, u"grpGeneral"_s, u"General"_s, Layout::TwoColumns),
        analysisTypeChoice(u"Analysis Type:"_s, {u"Micro"_s, u"Chemical"_s}, Required),
        shownText(&F::edtCode, u"edtCode"_s, u"CODE"_s, u"Varnex Reference:"_s),
        text(&F::edtLASampleNo, u"edtLASampleNo"_s, u"LA_SAMPLENO"_s, u"Sample Number:"_s, Required),
        samplingRows(u"Sampling Officer:"_s, u"Time (24 hr):"_s),
        secondColumn(),
        businessId(u"LAEMS Business ID:"_s, Required)
            .withButton(&F::actNotAvailable, &F::btnNotAvailable, u"btnNotAvailable"_s),
        premisesRows(Required, u":"_s),
        foodRiskRows<F>(Required),
        codeList(&F::cmbPremisesType, u"cmbPremisesType"_s, Food, u"PREMISES_TYPE__CODE"_s, u"Premises Type:"_s,
                 Required)
            .captionInto(&F::lblPremisesType, u"lblPremisesType"_s),

        page(&F::tabReason, u"tabReason"_s, u"Reason"_s),
        reasonChoice(u"Reason for taking sample"_s, {u"&"_s + reasonCaption(u"E"_s), u"&"_s + reasonCaption(u"S"_s)}),
        group(&F::grpEnforcement, u"grpEnforcement"_s, reasonCaption(u"E"_s), Layout::Form, Placement::Beside)
            .enabledBy(&V::enforcementGroup),
        foodEnforcementRows<F>(Required, 1024),
        group(&F::grpSurveillance, u"grpSurveillance"_s, reasonCaption(u"S"_s), Layout::Form, Placement::BesideTop)
            .enabledBy(&V::surveillanceGroup),
        foodSurveillanceRows<F>(Required, surveyReferenceList<F>(u"SurveyReference"_s)),

        page(&F::tabDescription, u"tabDescription"_s, u"Description"_s),
        group(u"grpDescription"_s, u"Description of sample taken"_s, Layout::CaptionGrid),
        foodNameRows<F>(Required, true),
        codeList(&F::cmbProduct, u"cmbProduct"_s, Food, u"PRODUCT__CODE"_s, u"Nature of product:"_s, Required),
        categoryLevels({u"edtCategory"_s, u"edtSubCategory"_s, u"edtSubCategory2"_s, u"edtSubCategory3"_s},
                       {u"Category:"_s, u"Sub category:"_s, u"Sub category:"_s, u"Sub category:"_s}, 1),
        categoryTree(),
        codeList(&F::cmbMAFF, u"cmbMAFF"_s, Food, u"MAFF__CODE"_s, u"MAFF Code:"_s),
        additionalInfo(u"Additional Category Information:"_s, Required),
        foodOriginRows<F>(Required),

        page(&F::tabAdditional, u"tabAdditional"_s, u"Additional"_s),
        group(u"grpPackaging"_s, u" Packaging "_s, Layout::Form, Placement::BesideTop),
        codeList(&F::cmbPackaging, u"cmbPackaging"_s, Food, u"PACKAGING__CODE"_s, u"Packaging provided:"_s,
                 Required)
            .withButton(&F::actLabelling, &F::btnLabelling, u"btnLabelling"_s),
        foodPackagingRows<F>(Required),
        batchNumber(u"Batch/Lot No:"_s, Required),
        text(&F::edtHealthMark, u"edtHealthMark"_s, u"HEALTH_MARK"_s, u"Health Mark:"_s),
        sampleDurabilityRows<F>(Food, {u"Day"_s, u"Month"_s, u"Year"_s}, Required),
        temperature(&F::edtTemperature, u"edtTemperature"_s, u"TEMPERATURE"_s, u"Temperature:"_s)
            .withNote(u"(ºC)"_s),

        page(&F::tabCOP, u"tabCOP"_s, u"COP"_s, Back | Forward).filled(),
        group(u"grpCompliance"_s, u"Compliance with COP"_s, Layout::LongCaptions),
        yesNo(&F::cmbCOPCondition, u"cmbCOPCondition"_s, u"FLAG_COP_CONDITION"_s,
              u"Sample was taken in compliance with COP and  relevant legislation:"_s, Required)
            .withNote(u"(YES/NO)"_s),
        text(&F::edtNotCOP, u"edtNotCOP"_s, u"NOT_COP"_s, u"Explanation:"_s).enabledBy(&V::explanation),
        yesNo(&F::cmbCOPLab, u"cmbCOPLab"_s, u"FLAG_COP_LAB"_s,
              u"Sample was transported to LAB in compliance with COP requirements:"_s, Required)
            .withNote(u"(YES/NO)"_s),
        analysisRows(Food, F::AnalysisTextTypedLength),

        attachmentsPage(&F::tabAttachments),
    };
}

// Unlike the food editor, the business ID and risk category are optional, the reason choice is
// Required, a single sample-type list stands in the enforcement group, and the COP flag is never
// enabled. Its pages are Admin, Reason, Labelling, Additional, Analysis and attachments.
SampleFieldTable animalFeedSampleFields()
{
    using A = TSampleEditAnimalFeedsFrm;
    // The sample number comes before the national reference here, the reverse of the food table,
    // so the tab order differs. The date of manufacture appears in this table only.
    return {
        page(&A::tabAdmin, u"tabAdmin"_s, u"Admin"_s, Forward | TurnsOnTab),
        group(&A::grpGeneral, u"grpGeneral"_s, u"General"_s, Layout::TwoColumns),
        text(&A::edtLASampleNo, u"edtLASampleNo"_s, u"LA_SAMPLENO"_s, u"Sample Number"_s, Required),
        shownText(&A::edtCode, u"edtCode"_s, u"CODE"_s, u"National Ref:"_s),
        samplingRows(u"Sample Officer:"_s, u"Time (24 hr)"_s),
        secondColumn(),
        businessId(u"LAEMS Business ID:"_s),
        premisesRows(Required, u":"_s),
        text(&A::edtRegistrationNumber, u"edtRegistrationNumber"_s, u"REGISTRATION_NUMBER"_s,
             u"Approval/registration number"_s),
        codeList(&A::cmbRiskCategory, u"cmbRiskCategory"_s, Feed, u"RISK_CATEGORY"_s, u"Feed risk category:"_s),
        codeList(&A::cmbPremisesType, u"cmbPremisesType"_s, Feed, u"PREMISES_TYPE__CODE"_s, u"PremisesType"_s,
                 Required),

        page(&A::tabReason, u"tabReason"_s, u"Reason"_s),
        group(u"grpReason"_s, u"Reason for taking sample"_s, Layout::Line),
        // The ampersand marks the keyboard accelerator; the stored description is the plain caption.
        reasonChoice(u"Reason for sample taken:"_s, {u"&Enforcement/Investigation"_s, u"&Surveillance/Monitoring"_s},
                     Required),
        group(&A::grpEnforcement, u"grpEnforcement"_s, reasonCaption(u"E"_s), Layout::Form, Placement::BesideTop)
            .enabledBy(&V::enforcementGroup),
        // One sample-type list; VerifyAll gives it the list of the chosen reason.
        codeList(&A::cmbSampleType, u"cmbSampleType"_s, Feed, u"SAMPLE_TYPE__CODE"_s, u"Sample Type:"_s, Required,
                 u"E"_s),
        followUpRows<A>(u":"_s),
        group(&A::grpSurveillance, u"grpSurveillance"_s, reasonCaption(u"S"_s), Layout::Form, Placement::BesideTop)
            .enabledBy(&V::surveillanceGroup),
        surveyRows<A>(Feed, u":"_s, Required, surveyReferenceList<A>(u"FeedSurveyReference"_s)),

        page(&A::tabLabelling, u"tabLabelling"_s, u"Labelling"_s),
        group(u"grpDescription"_s, u"Description Of Sample taken"_s, Layout::CaptionGrid),
        // Feed names and descriptions are free text, kept as typed; only the survey reference is
        // an upper-case entry here.
        pickList(&A::cmbFeedName, u"cmbFeedName"_s, u"BRAND_NAME"_s, u"FeedName"_s, u"Feed name"_s),
        pickList(&A::cmbFeedDescription, u"cmbFeedDescription"_s, u"FOOD_DESCRIPTION"_s, u"FeedDescription"_s,
                 u"Feed description"_s, Required),
        codeList(&A::cmbAnimalSpecies, u"cmbAnimalSpecies"_s, Feed, u"ANIMAL_SPECIES__CODE"_s, u"Animal species"_s,
                 Required),
        categoryLevels({u"edtCategory"_s, u"edtSubCategory"_s}, {u"Category:"_s, u"Sub category:"_s}, 2),
        categoryTree(),
        memo(&B::memAdditionalInfo, u"memAdditionalInfo"_s, u"ADDITIONAL_INFO"_s,
             u"Additional product information:"_s)
            .inLines(2, 14),
        group(u"grpStatutory"_s, u"Statutory statement information"_s),
        codeList(&A::cmbLabelBusinessType, u"cmbLabelBusinessType"_s, Feed, u"LABEL_BUSINESS_TYPE__CODE"_s,
                 u"Business type"_s),
        text(&A::edtLabelRegistrationNumber, u"edtLabelRegistrationNumber"_s, u"LABEL_REGISTRATION_NUMBER"_s,
             u"Manufacturers Approval/Reg No"_s),
        memo(&A::memLabelBusinessAddress, u"memLabelBusinessAddress"_s, u"LABEL_BUSINESS_ADDRESS"_s,
             u"Business name & address (Label)"_s)
            .limitedTo(1024)
            .inLines(6)
            .withButton(&A::actUseMainAddress, &A::btnUseMainAddress, u"btnUseMainAddress"_s),
        pickList(&A::cmbImporter, u"cmbImporter"_s, u"IMPORTER"_s, u"FeedImporter"_s, u"Importer (if appropriate)"_s),
        country(u"Country of origin:"_s, u"srcUKCountry"_s, Regions, Required),

        page(&A::tabAdditional, u"tabAdditional"_s, u"Additional"_s),
        group(u"grpPackaging"_s, u" Packaging "_s, Layout::Form, Placement::BesideTop),
        codeList(&A::cmbPackaging, u"cmbPackaging"_s, Feed, u"PACKAGING__CODE"_s, u"Packaging provided:"_s,
                 Required),
        quantityRows<A>(Feed, u"Package size:"_s, u"Package Units"_s),
        batchNumber(u"Batch number:"_s),
        date(&A::dtDateOfManufacture, u"dtDateOfManufacture"_s, u"DATE_OF_MANUFACTURE"_s, u"Date of manufacture:"_s),
        sampleDurabilityRows<A>(Feed, {u"Day:"_s, u"Month:"_s, u"Year:"_s}, Optional),

        page(&A::tabAnalysis, u"tabAnalysis"_s, u"Analysis"_s, Back | Forward).filled(),
        group(u"grpCompliance"_s, u"Compliance with COP"_s, Layout::LongCaptions),
        // The editor sets it from the sample type; the officer never chooses it.
        yesNo(&A::cmbCOPCondition, u"cmbCOPCondition"_s, u"FLAG_COP_CONDITION"_s,
              u"Sample was taken in compliance with statutory requirements:"_s)
            .neverEnabled(),
        text(&A::edtNotCOP, u"edtNotCOP"_s, u"NOT_COP"_s, u"Explanation:"_s).enabledBy(&V::explanation),
        analysisRows(Feed, 1024),

        attachmentsPage(&A::tabAttachments),
    };
}

// The template editors use the sample editors' lists, so that a sample made from a template
// carries codes its editor and its validation accept. A template requires nothing.
SampleFieldTable foodTemplateFields()
{
    using T = TSampleTemplateEditFrm;
    // Pages are made with page(name, title...) without a form member, and the General group takes
    // ClickFocus. The reason groups use shownBy, so their view-state flags show or hide them,
    // where the sample editor enables or disables them. Category levels take column names as their
    // widget names, and none is required. The last page holds templateAnalysisGroup instead of the
    // laboratory, analysis and comments.
    return {
        page(u"tabAdmin"_s, u"Admin"_s, Forward | TurnsOnTab),
        group(&T::grpGeneral, u"grpGeneral"_s, u"General"_s, Layout::TwoColumns).focus(Qt::ClickFocus),
        analysisTypeChoice(u"Analysis Type:"_s, {u"Micro"_s, u"Chemical"_s}),
        businessId(u"Business ID:"_s),
        premisesRows(Optional, u":"_s),
        secondColumn(),
        codeList(&T::cmbPremisesType, u"cmbPremisesType"_s, Food, u"PREMISES_TYPE__CODE"_s, u"Varnex Premises type"_s)
            .captionInto(&T::lblPremisesType, u"lblPremisesType"_s),
        foodRiskRows<T>(Optional),
        templateRows(u":"_s),

        page(u"tabReason"_s, u"Reason"_s),
        reasonChoice(u"Reason for taking sample"_s, {u"&Enforcement/Investigation"_s, u"&Surveillance/Monitoring"_s}),
        // A template shows the group of its reason only.
        group(&T::grpEnforcement, u"grpEnforcement"_s, u"Enforcement/Investigation"_s, Layout::Form,
              Placement::BesideTop)
            .shownBy(&V::enforcementGroup),
        foodEnforcementRows<T>(Optional, 0),
        group(&T::grpSurveillance, u"grpSurveillance"_s, u"Surveillance/Monitoring"_s, Layout::Form,
              Placement::BesideTop)
            .shownBy(&V::surveillanceGroup),
        foodSurveillanceRows<T>(Optional, surveyReferenceText(u":"_s)),

        page(u"tabDescription"_s, u"Description"_s),
        group(u"grpDescription"_s, u"Description of sample taken"_s),
        foodNameRows<T>(Optional, false),
        categoryLevels({u"CATEGORY_DESCRIPTION"_s, u"SUB_CATEGORY_DESCRIPTION"_s, u"SUB_CATEGORY_2_DESCRIPTION"_s,
                        u"SUB_CATEGORY_3_DESCRIPTION"_s},
                       {u"Category:"_s, u"Sub category:"_s, u"Sub category (level 2)"_s, u"Sub category (level 3)"_s}, 0),
        categoryTree(),
        codeList(&T::cmbMAFF, u"cmbMAFF"_s, Food, u"MAFF__CODE"_s, u"MAFF Code:"_s),
        additionalInfo(u"Additional Category Information:"_s),
        codeList(&T::cmbProduct, u"cmbProduct"_s, Food, u"PRODUCT__CODE"_s, u"Nature of product:"_s),
        foodOriginRows<T>(Optional),

        page(u"tabAdditional"_s, u"Additional"_s),
        group(u"grpPackaging"_s, u" Packaging "_s, Layout::Form, Placement::BesideTop),
        codeList(&T::cmbPackaging, u"cmbPackaging"_s, Food, u"PACKAGING__CODE"_s, u"Packaging provided:"_s),
        foodPackagingRows<T>(Optional),
        text(&T::edtHealthMark, u"edtHealthMark"_s, u"HEALTH_MARK"_s, u"Health Mark:"_s),
        group(u"grpDurability"_s, u" Durability "_s, Layout::Form, Placement::BesideTop),
        codeList(&T::cmbDurability, u"cmbDurability"_s, Food, u"DURABILITY__CODE"_s, u"Durability:"_s),
        conditionRows<T>(Food, Optional, {}),

        page(u"tabCOP"_s, u"COP"_s).filled(),
        templateAnalysisGroup(),
    };
}

// Reads the feed sample editor's Feed lists but marks nothing Required. The reason choice turns
// the page. The one sample-type list is passed "S" where the feed sample editor passes "E", and it
// sits in an untitled group ahead of the reason groups, which are placed Below and Beside.
// Packaging and durability share one group, with no date parts.
SampleFieldTable animalFeedTemplateFields()
{
    using T = TSampleTemplateEditAnimalFeedsFrm;
    // The premises rows and templateRows both get an empty colon, so their captions carry none,
    // unlike the food template's.
    return {
        page(u"tabAdmin"_s, u"Admin"_s, Forward | TurnsOnTab),
        group(&T::grpGeneral, u"grpGeneral"_s, u"General"_s, Layout::TwoColumns).focus(Qt::ClickFocus),
        // Feed templates are always chemical: the analysis type is not offered.
        analysisTypeChoice(u"Analysis Type"_s, {u"&Micro"_s, u"&Chemical"_s}).neverShown(),
        businessId(u"Business ID"_s),
        premisesRows(Optional, {}),
        secondColumn(),
        codeList(&T::cmbPremisesType, u"cmbPremisesType"_s, Feed, u"PREMISES_TYPE__CODE"_s, u"PremisesType"_s)
            .captionInto(&T::lblPremisesType, u"lblPremisesType"_s),
        // The feed risk category is kept where the feed editor and the premises pick keep it.
        codeList(&T::cmbRiskCategory, u"cmbRiskCategory"_s, Feed, u"RISK_CATEGORY"_s, u"Feed risk category"_s),
        text(&T::edtRegistrationNumber, u"edtRegistrationNumber"_s, u"REGISTRATION_NUMBER"_s,
             u"Registration number"_s),
        templateRows({}),

        page(u"tabReason"_s, u"Reason"_s),
        // Tab on the reason turns the page, as on the pages' forward buttons.
        reasonChoice(u"Reason for sample taken"_s, {u"&Enforcement/Investigation"_s, u"&Surveillance/Monitoring"_s})
            .turningPage(),
        group(u"grpReasonDetails"_s, {}),
        // One sample type whose list follows the reason.
        codeList(&T::cmbSampleType, u"cmbSampleType"_s, Feed, u"SAMPLE_TYPE__CODE"_s, u"Sample Type"_s, Optional,
                 u"S"_s),
        // The reason's fields are enabled as the feed sample editor enables them, so a template
        // holds none that a sample's officer could not reach.
        group(&T::grpEnforcement, u"grpEnforcement"_s, reasonCaption(u"E"_s), Layout::Form, Placement::Below)
            .enabledBy(&V::enforcementGroup),
        followUpRows<T>({}),
        group(&T::grpSurveillance, u"grpSurveillance"_s, reasonCaption(u"S"_s), Layout::Form, Placement::Beside)
            .enabledBy(&V::surveillanceGroup),
        surveyRows<T>(Feed, {}, Optional, surveyReferenceText({})),

        page(u"tabLabeling"_s, u"Labeling"_s),
        group(u"grpLabeling"_s, u"Labeling"_s),
        pickList(&T::cmbBrandName, u"cmbBrandName"_s, u"BRAND_NAME"_s, u"FeedName"_s, u"Feed name"_s),
        pickList(&T::cmbFoodDescription, u"cmbFoodDescription"_s, u"FOOD_DESCRIPTION"_s, u"FeedDescription"_s,
                 u"Feed description"_s),
        categoryLevels({u"edtCategory"_s, u"edtSubCategory"_s}, {u"Category"_s, u"Sub category"_s}, 0),
        categoryTree(u"Choose Category"_s),
        memo(&B::memAdditionalInfo, u"memAdditionalInfo"_s, u"ADDITIONAL_INFO"_s,
             u"Additional product information:"_s)
            .inLines(3),
        codeList(&T::cmbAnimalSpecies, u"cmbAnimalSpecies"_s, Feed, u"ANIMAL_SPECIES__CODE"_s, u"Animal species"_s),
        pickList(&T::cmbImporter, u"cmbImporter"_s, u"IMPORTER"_s, u"FeedImporter"_s, u"Importer (if appropriate)"_s),
        // The region and its country list, as in the feed sample editor.
        country(u"Country of origin:"_s, u"srcUKCountry"_s, Regions),

        page(u"tabAdditional"_s, u"Additional"_s),
        group(u"grpPackaging"_s, u" Packaging and durability "_s),
        codeList(&T::cmbPackaging, u"cmbPackaging"_s, Feed, u"PACKAGING__CODE"_s, u"Packaging provided"_s),
        quantityRows<T>(Feed, u"Package size"_s, u"Package Units"_s),
        codeList(&T::cmbDurability, u"cmbDurability"_s, Feed, u"DURABILITY__CODE"_s, u"Durability:"_s),
        conditionRows<T>(Feed, Optional, {}),

        page(u"tabAnalysis"_s, u"Analysis"_s).filled(),
        templateAnalysisGroup(),
    };
}

} // namespace SampleFields
