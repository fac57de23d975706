/*
 * Assembles the two browsers' make-ups as SampleBrowserConfig values and writes the SQL the
 * browsers run. Small builders (column, memo, check, custom) produce the grid column definitions.
 * food() fills a config with the food columns, result columns, outcome columns and reports.
 * animalFeed() starts from a copy of food() and replaces the record type, the list SQL, the
 * columns (taking each shared one from the food list by field), some captions and the reports.
 * listSql joins listColumns to listFrom and adds the deleted-row conditions unless
 * listsDeletedSamples is set; the other statement builders return fixed text with positional
 * parameters.
 */
#include "samples/ui/browser/SampleBrowserConfig.h"

#include "base/ProductNames.h"
#include "reports/SamplePrint_DM.h"

#include <optional>

namespace {

// Every builder starts here: a column of the given field and caption, visible unless told
// otherwise, with GridColumnDef's defaults for everything else.
GridColumnDef column(const char *field, const QString &caption, bool visible = true)
{
    GridColumnDef c;
    c.field = QLatin1String(field);
    c.caption = caption;
    c.visible = visible;
    return c;
}

// Long text columns start hidden, so the user must choose to show them.
GridColumnDef memo(const char *field, const QString &caption)
{
    GridColumnDef c = column(field, caption, false);
    c.sortable = false; // a text blob cannot order a list
    return c;
}

// A visible column of kind Check, used for the two flag fields.
GridColumnDef check(const char *field, const QString &caption)
{
    GridColumnDef c = column(field, caption);
    c.kind = GridColumnDef::Check;
    return c;
}

// A visible column of kind Custom, used here for the status colour swatch and the two cost
// columns.
GridColumnDef custom(const char *field, const QString &caption)
{
    GridColumnDef c = column(field, caption);
    c.kind = GridColumnDef::Custom;
    return c;
}

// The food list's columns, in the grid's order.
QList<GridColumnDef> foodColumns()
{
    // The status COLOUR swatch has no caption and a fixed width of 50. It is left out of sorting,
    // column customising and export.
    GridColumnDef swatch = custom("COLOUR", QString());
    swatch.sortable = false;
    swatch.customisable = false;
    swatch.exported = false;
    swatch.width = 50;
    GridColumnDef officer = column("SAMPLE_OFFICER_NAME", QStringLiteral("Officer"), false); // shown in its group rows
    GridColumnDef purchase = custom("PURCHASE_COST", QStringLiteral("Purchase cost"));
    GridColumnDef analysis = custom("ANALYSIS_COST", QStringLiteral("Analysis cost"));
    // UNIQUE_UUID and UPDATE_ID are kept at the end of the grid, hidden and without captions.
    GridColumnDef uuid = column("UNIQUE_UUID", QString(), false);
    GridColumnDef updateId = column("UPDATE_ID", QString(), false);
    // The order of this list is the grid's column order. animalFeedColumns looks entries up by
    // field, not by position, so reordering here does not reorder the feed grid.
    return {
        swatch,
        column("STATUS_DESC", QStringLiteral("Status")),
        column("CODE", QStringLiteral("Code")),
        column("LA_SAMPLENO", QStringLiteral("Local Authority Sample Number")),
        column("LOCAL_AUTH_OFFICE__CODE", QStringLiteral("Office code")),
        column("MAPPED_OFFICER_NAME", QStringLiteral("Mapped Officer Name")),
        officer,
        column("SAMPLE_DATE", QStringLiteral("Date sample taken")),
        column("SAMPLE_TIME", QStringLiteral("Time sample taken")),
        column("SAMPLE_TIMESTAMP", QStringLiteral("Sample taken")),
        column("PREMISES_TYPE__CODE", QStringLiteral("Premises type")),
        column("PREMISES_NAME", QStringLiteral("Premises name")),
        column("BUSINESS_ID", QStringLiteral("Business ID")),
        column("BUSINESS_ADDR_1", QStringLiteral("Address 1")),
        column("BUSINESS_ADDR_2", QStringLiteral("Address 2"), false),
        column("BUSINESS_POSTCODE", QStringLiteral("Postcode"), false),
        purchase,
        analysis,
        column("REASON_DESCRIPTION", QStringLiteral("Reason taken")),
        column("SAMPLE_TYPE_DESCRIPTION", QStringLiteral("Sample type"), false),
        column("RISK_CATEGORY_DESCRIPTION", QStringLiteral("Risk category"), false),
        column("SURVEY_BODY_DESCRIPTION", QStringLiteral("Survey body"), false),
        column("SURVEY_NUMBER", QStringLiteral("Survey reference")),
        column("FOOD_DESCRIPTION", QStringLiteral("Food description")),
        column("MAFF_CODE_DESCRIPTION", QStringLiteral("MAFF code")),
        column("CATEGORY_DESCRIPTION", QStringLiteral("Category")),
        column("SUB_CATEGORY_DESCRIPTION", QStringLiteral("Sub category")),
        column("SUB_CATEGORY_2_DESCRIPTION", QStringLiteral("Sub category 2"), false),
        column("SUB_CATEGORY_3_DESCRIPTION", QStringLiteral("Sub category 3"), false),
        column("PRODUCT_DESCRIPTION", QStringLiteral("Product")),
        column("MANUFACTURER", QStringLiteral("Manufacturer"), false),
        column("DISTRIBUTER", QStringLiteral("Distributor"), false),
        column("IMPORTER", QStringLiteral("Importer"), false),
        column("COUNTRY", QStringLiteral("Country"), false),
        column("PACKAGING_DESCRIPTION", QStringLiteral("Packaging"), false),
        column("LABORATORY__CODE", QStringLiteral("Lab code")),
        column("LABORATORY_DESCRIPTION", QStringLiteral("Testling lab")),
        check("FLAG_SATISFACTORY", QStringLiteral("Satisfactory")),
        memo("ANALYSIS_TEXT", QStringLiteral("Analysis")),
        memo("LABORATORY_COMMENTS", QStringLiteral("Lab comments")),
        memo("SAMPLE_COMMENTS", QStringLiteral("Comments")),
        column("ANALYSIS_TYPE", QStringLiteral("Analysis type")),
        check("FLAG_PROSECUTION", QStringLiteral("Prosecution taken")),
        column("SAMPLE_STATUS__CODE", QStringLiteral("Status code"), false),
        uuid,
        updateId,
    };
}

// The laboratory results of the results pane.
QList<GridColumnDef> foodResultColumns()
{
    // Columns over the laboratory result rows. animalFeed copies these and renames two captions by
    // field, so FAILCODE and OUTPUT must keep those field names.
    return {
        column("BATCH_NUMBER", QStringLiteral("Batch"), false),
        column("SUBSTANCE", QStringLiteral("Substance")),
        column("LAB_UNIT", QStringLiteral("Units")),
        column("OUTPUT", QStringLiteral("Output")),
        column("RESULT_TIMESTAMP", QStringLiteral("Date & time recorded"), false),
        column("FAILCODE", QStringLiteral("Fail code")),
        column("FAILCODE_DESC", QStringLiteral("Outcome")),
        column("EXP_MEASURE_OF_UNCERTAINTY", QStringLiteral("Measure of Uncertainty")),
        column("RECOVERY", QStringLiteral("Recovery")),
        column("CORRECTION_FOR_RECOVERY", QStringLiteral("Correction for recovery")),
        column("LODLOQ", QStringLiteral("LOD/LOQ")),
        column("DETERMINATION__CODE", QStringLiteral("Determination code"), false),
    };
}

// The animal-feed list's columns: the food list's where they are the same, and its own feed
// columns.
QList<GridColumnDef> animalFeedColumns(const QList<GridColumnDef> &food)
{
    // like copies the food column with the same field, keeping its kind, width and flags. It
    // replaces the caption only when one is given, and the visibility only when one is set.
    // Example: like("SURVEY_NUMBER", "Survey number") gives the food column, still visible,
    // captioned Survey number.
    const auto like = [&food](const char *field, const QString &caption = QString(), std::optional<bool> visible = {}) {
        // The loop variable is a copy, so the overrides never alter the food list.
        for (GridColumnDef c : food) {
            if (c.field == QLatin1String(field)) {
                if (!caption.isEmpty())
                    c.caption = caption;
                if (visible)
                    c.visible = *visible;
                return c;
            }
        }
        // For a field missing from food: the caption is whatever was passed (possibly empty), and
        // visibility defaults to true.
        return column(field, caption, visible.value_or(true));
    };
    // hidden keeps the food column's other settings but always makes it invisible, whatever food
    // shows.
    const auto hidden = [&like](const char *field) { return like(field, QString(), false); };

    // A food column left out here, such as MAFF_CODE_DESCRIPTION, SUB_CATEGORY_2_DESCRIPTION,
    // FLAG_PROSECUTION or UPDATE_ID, is absent from the feed grid. The six feed-only fields, from
    // ANIMAL_SPECIES_DESCRIPTION to PACKAGING_DATE, come straight from column() and are visible.
    return {
        like("COLOUR"),
        like("STATUS_DESC"),
        like("CODE"),
        like("LA_SAMPLENO"),
        like("LOCAL_AUTH_OFFICE__CODE"),
        like("SAMPLE_OFFICER_NAME"),
        like("MAPPED_OFFICER_NAME", QStringLiteral("Mapper Officer Name")),
        like("SAMPLE_DATE"),
        like("SAMPLE_TIME"),
        like("SAMPLE_TIMESTAMP"),
        like("PREMISES_TYPE__CODE"),
        like("PREMISES_NAME"),
        like("BUSINESS_ID"),
        like("BUSINESS_ADDR_1"),
        hidden("BUSINESS_ADDR_2"),
        hidden("BUSINESS_POSTCODE"),
        like("PURCHASE_COST"),
        like("ANALYSIS_COST"),
        hidden("SAMPLE_STATUS__CODE"),
        hidden("REASON_DESCRIPTION"),
        hidden("SAMPLE_TYPE_DESCRIPTION"),
        hidden("RISK_CATEGORY_DESCRIPTION"),
        hidden("SURVEY_BODY_DESCRIPTION"),
        like("SURVEY_NUMBER", QStringLiteral("Survey number")),
        hidden("FOOD_DESCRIPTION"),
        hidden("CATEGORY_DESCRIPTION"),
        hidden("SUB_CATEGORY_DESCRIPTION"),
        like("PRODUCT_DESCRIPTION", QStringLiteral("Product description"), false),
        hidden("MANUFACTURER"),
        hidden("DISTRIBUTER"),
        hidden("IMPORTER"),
        hidden("COUNTRY"),
        hidden("PACKAGING_DESCRIPTION"),
        like("FLAG_SATISFACTORY"),
        like("ANALYSIS_TEXT"),
        like("LABORATORY__CODE"),
        like("LABORATORY_DESCRIPTION", QStringLiteral("Testing Lab")),
        like("LABORATORY_COMMENTS"),
        like("SAMPLE_COMMENTS"),
        column("ANIMAL_SPECIES_DESCRIPTION", QStringLiteral("Animal species")),
        column("DATE_OF_MANUFACTURE", QStringLiteral("Date of manufacture")),
        column("REGISTRATION_NUMBER", QStringLiteral("Registration number")),
        column("LABEL_REGISTRATION_NUMBER", QStringLiteral("Label reg number")),
        column("LABEL_BUSINESS_TYPE__CODE", QStringLiteral("Label bus. type")),
        column("PACKAGING_DATE", QStringLiteral("Packaging date")),
        hidden("ANALYSIS_TYPE"),
        like("UNIQUE_UUID", QStringLiteral("uuid"), false),
    };
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The food browser's make-up

QString SampleBrowserConfig::listFrom() const
{
    // The mapped officer is joined, not read by a subselect among the columns: a subselect there
    // keeps the database from walking the officer index for the grid's order, and every ordered
    // page would then sort whole sample rows. An officer code may be held by a deleted row and its
    // successor: the live one names it.
    return QStringLiteral("SAMPLE S %1 SAMPLE_STATUS SS ON SS.CODE = S.SAMPLE_STATUS__CODE "
                          "LEFT OUTER JOIN SAMPLE_OFFICER SO ON SO.ID = (SELECT FIRST 1 SO2.ID FROM SAMPLE_OFFICER SO2 "
                          "WHERE SO2.CODE = S.SAMPLE_OFFICER__CODE "
                          "ORDER BY CASE WHEN SO2.FLAG_DELETED = :FLAG_SET THEN 1 ELSE 0 END, SO2.ID)")
        .arg(needsStatusRow ? QStringLiteral("JOIN") : QStringLiteral("LEFT OUTER JOIN"));
}

// The food make-up leaves needsStatusRow and listsDeletedSamples false. The list therefore
// outer-joins the status and hides deleted samples. absentActions stays empty, the selection
// clears after a delete, and dates are limited.
SampleBrowserConfig SampleBrowserConfig::food()
{
    SampleBrowserConfig c;
    c.personality = Varnex::PersonalityFood;
    // The aliases MAPPED_OFFICER_NAME, STATUS_DESC and MAFF_CODE_DESCRIPTION are the field names
    // foodColumns uses. SO and SS are the tables listFrom joins. Under standard SQL concatenation,
    // a null MAFF code or description makes MAFF_CODE_DESCRIPTION null.
    c.listColumns = QStringLiteral(
        "S.ID, S.UNIQUE_UUID, S.UPDATE_ID, S.CODE, S.LA_SAMPLENO, S.LOCAL_AUTHORITY__CODE, S.LOCAL_AUTH_OFFICE__CODE, "
        "S.SAMPLE_NUMBER, S.LIMS_NUMBER, S.SAMPLE_OFFICER__CODE, S.SAMPLE_OFFICER_NAME, SO.NAME AS MAPPED_OFFICER_NAME, "
        "S.SAMPLE_DATE, S.SAMPLE_TIME, S.SAMPLE_TIMESTAMP, S.PREMISES_TYPE__CODE, S.PREMISES_NAME, S.BUSINESS_ID, "
        "S.BUSINESS_ADDR_1, S.BUSINESS_ADDR_2, S.BUSINESS_POSTCODE, S.SAMPLE_STATUS__CODE, SS.DESCRIPTION AS STATUS_DESC, "
        "SS.COLOUR, S.REASON_DESCRIPTION, S.SAMPLE_TYPE_DESCRIPTION, S.RISK_CATEGORY_DESCRIPTION, "
        "S.SURVEY_BODY_DESCRIPTION, S.SURVEY_NUMBER, S.FOOD_DESCRIPTION, S.CATEGORY_DESCRIPTION, "
        "S.SUB_CATEGORY_DESCRIPTION, S.SUB_CATEGORY_2_DESCRIPTION, S.SUB_CATEGORY_3_DESCRIPTION, S.PRODUCT_DESCRIPTION, "
        "S.MANUFACTURER, S.DISTRIBUTER, S.IMPORTER, S.COUNTRY, S.PACKAGING_DESCRIPTION, S.FLAG_SATISFACTORY, "
        "S.ANALYSIS_TEXT, S.MAFF__CODE || ', ' || S.MAFF_DESCRIPTION AS MAFF_CODE_DESCRIPTION, "
        "S.LABORATORY_DESCRIPTION, S.LABORATORY_COMMENTS, S.SAMPLE_COMMENTS, S.LABORATORY__CODE, S.ANALYSIS_TYPE, "
        "S.FLAG_PROSECUTION, S.PURCHASE_COST, S.ANALYSIS_COST");
    c.columns = foodColumns();
    c.completeTabColumns = {QStringLiteral("MAPPED_OFFICER_NAME"), QStringLiteral("FLAG_SATISFACTORY")};
    c.resultColumns = foodResultColumns();
    // The outcome grid has a hidden UNIQUE_ID, the code and the details. animalFeed replaces this
    // whole list to add the group.
    c.outcomeColumns = {
        column("UNIQUE_ID", QString(), false),
        column("FAIL_CODE_2", QStringLiteral("Code")),
        column("DETAILS", QStringLiteral("Details")),
    };
    c.selectAllCaption = QStringLiteral("Select all");
    c.clearSelectionCaption = QStringLiteral("Clear selection");
    // These are pointers to TSamplePrintDM members, so they need a TSamplePrintDM object to be
    // invoked on. food uses the plain report pair; animalFeed uses the AF pair.
    c.printForm = &TSamplePrintDM::PrintReport;
    c.printResults = &TSamplePrintDM::PrintSampleWithResults;
    return c;
}

// ---------------------------------------------------------------------------------------------
// The animal-feed browser's make-up

// The animal-feed browser's make-up: the food list's columns where they are the same, its own
// feed columns, every sample on the All tab (deleted ones and those whose status has no row too),
// and the outcomes with their group.
SampleBrowserConfig SampleBrowserConfig::animalFeed()
{
    // Because the feed config starts as a copy of food(), every field not set below keeps the food
    // value. This includes needsStatusRow, completeTabColumns and the result columns apart from
    // two captions.
    const SampleBrowserConfig food = SampleBrowserConfig::food();
    SampleBrowserConfig c = food;
    c.personality = Varnex::PersonalityAnimalFeed;
    // With this set, listSql adds no FLAG_DELETED or DELETED_STATUS condition, so deleted samples
    // appear too.
    c.listsDeletedSamples = true;
    // The feed list reads neither UPDATE_ID nor the MAFF concatenation, and no feed grid column
    // names either. It adds S.MAFF_DESCRIPTION, LABEL_BUSINESS_ADDRESS and the six feed fields.
    c.listColumns = QStringLiteral(
        "S.ID, S.UNIQUE_UUID, S.CODE, S.LA_SAMPLENO, S.LOCAL_AUTHORITY__CODE, S.LOCAL_AUTH_OFFICE__CODE, "
        "S.SAMPLE_NUMBER, S.LIMS_NUMBER, S.SAMPLE_OFFICER__CODE, S.SAMPLE_OFFICER_NAME, SO.NAME AS MAPPED_OFFICER_NAME, "
        "S.SAMPLE_DATE, S.SAMPLE_TIME, S.SAMPLE_TIMESTAMP, S.PREMISES_TYPE__CODE, S.PREMISES_NAME, S.BUSINESS_ID, "
        "S.BUSINESS_ADDR_1, S.BUSINESS_ADDR_2, S.BUSINESS_POSTCODE, S.SAMPLE_STATUS__CODE, SS.DESCRIPTION AS STATUS_DESC, "
        "SS.COLOUR, S.REASON_DESCRIPTION, S.SAMPLE_TYPE_DESCRIPTION, S.RISK_CATEGORY_DESCRIPTION, "
        "S.SURVEY_BODY_DESCRIPTION, S.SURVEY_NUMBER, S.FOOD_DESCRIPTION, S.CATEGORY_DESCRIPTION, "
        "S.SUB_CATEGORY_DESCRIPTION, S.PRODUCT_DESCRIPTION, S.MANUFACTURER, S.DISTRIBUTER, S.IMPORTER, S.COUNTRY, "
        "S.PACKAGING_DESCRIPTION, S.FLAG_SATISFACTORY, S.ANALYSIS_TEXT, S.MAFF_DESCRIPTION, S.LABORATORY_COMMENTS, "
        "S.LABORATORY__CODE, S.LABORATORY_DESCRIPTION, S.SAMPLE_COMMENTS, S.ANIMAL_SPECIES_DESCRIPTION, "
        "S.DATE_OF_MANUFACTURE, S.REGISTRATION_NUMBER, S.LABEL_REGISTRATION_NUMBER, S.LABEL_BUSINESS_TYPE__CODE, "
        "S.LABEL_BUSINESS_ADDRESS, S.PACKAGING_DATE, S.ANALYSIS_TYPE, S.PURCHASE_COST, S.ANALYSIS_COST");
    // Each feed column is looked up by field in food's list, so its kind, width and flags follow
    // the food definition unless like overrides them.
    c.columns = animalFeedColumns(food.columns);
    // By reference, so only c's copy of the result columns changes; matching is by field, so
    // column order does not matter.
    for (GridColumnDef &r : c.resultColumns) {
        if (r.field == QLatin1String("FAILCODE"))
            r.caption = QStringLiteral("Failcode");
        else if (r.field == QLatin1String("OUTPUT"))
            r.caption = r.field; // no caption of its own: the grid shows the field
    }
    // The same as food's outcome columns, with FAIL_GROUP inserted before DETAILS.
    c.outcomeColumns = {
        column("UNIQUE_ID", QString(), false),
        column("FAIL_CODE_2", QStringLiteral("Code")),
        column("FAIL_GROUP", QStringLiteral("Group")),
        column("DETAILS", QStringLiteral("Details")),
    };
    // Only mail merge is withheld, named by its action's object name.
    c.absentActions = {QStringLiteral("actMailMergeSamples")};
    // Unlike food, the feed browser keeps the selection after a delete, and its date editors take
    // any date.
    c.clearsSelectionAfterDelete = false;
    c.limitsDates = false;
    // Only the capitalisation differs from food's captions.
    c.selectAllCaption = QStringLiteral("Select All");
    c.clearSelectionCaption = QStringLiteral("Clear Selection");
    c.printForm = &TSamplePrintDM::PrintReportAF;
    c.printResults = &TSamplePrintDM::PrintSampleWithResultsAF;
    return c;
}

// ---------------------------------------------------------------------------------------------
// The statements

QString SampleBrowserConfig::listSql() const
{
    // The list SQL is built from code-owned text; RECORD_TYPE is bound, not spliced. For food the
    // WHERE ends with the two deleted conditions. For animal feed it stops after RECORD_TYPE. IS
    // DISTINCT FROM keeps rows whose flag or status is null.
    QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE S.RECORD_TYPE = :RECORD_TYPE").arg(listColumns, listFrom());
    // A flag counts only when it holds exactly "T", and a sample without a status is listed.
    if (!listsDeletedSamples)
        sql += QStringLiteral(" AND S.FLAG_DELETED IS DISTINCT FROM :FLAG_SET AND S.SAMPLE_STATUS__CODE IS DISTINCT FROM :DELETED_STATUS");
    return sql;
}

// DISPLAY_SEQUENCE fixes the tab order. The statement takes no parameters.
QString SampleBrowserConfig::statusesSql()
{
    return QStringLiteral("SELECT CODE, DESCRIPTION, COLOUR FROM SAMPLE_STATUS ORDER BY DISPLAY_SEQUENCE");
}

// The column is spliced in twice through %1, so it must arrive already checked and quoted.
// RECORD_TYPE is the single positional parameter. Nulls are dropped, and ORDER BY 1 sorts by the
// one selected column.
QString SampleBrowserConfig::filterNamesSql(const QString &quotedColumn)
{
    return QStringLiteral("SELECT DISTINCT S.%1 FROM SAMPLE S WHERE S.RECORD_TYPE = ? AND S.%1 IS NOT NULL ORDER BY 1")
        .arg(quotedColumn);
}

// The result and outcome blobs are read here, for one sample at a time, by the single positional
// UNIQUE_UUID, not in the list.
QString SampleBrowserConfig::resultsPaneSql()
{
    return QStringLiteral("SELECT S.CDS_LABORATORY_RESULTS, S.CDS_OUTCOMES, S.LABORATORY_COMMENTS, S.CODE FROM SAMPLE S "
                          "WHERE S.UNIQUE_UUID = ?");
}

// The condition is appended verbatim after WHERE. It must be complete SQL over alias S, with any
// values bound by the caller.
QString SampleBrowserConfig::selectedSamplesSql(const QString &condition)
{
    return QStringLiteral("SELECT S.UNIQUE_UUID, S.SAMPLE_STATUS__CODE FROM SAMPLE S WHERE ") + condition;
}

QString SampleBrowserConfig::deleteSampleSql()
{
    // The procedure decides what becomes of the sample, from the status it has now.
    return QStringLiteral("EXECUTE PROCEDURE SAMPLE_DELETE_R1(?)");
}
