/*
 * Sets up grid models to list the export batches of one personality and the samples of one batch,
 * each from a fixed SQL text. The batch list is set up and opened in one call. The sample list is
 * set up once by prepareSampleList and then filled per batch by showBatch, which binds UNIQUE_ID
 * and refreshes. requireSamples does not bind its batch: it refreshes with the UNIQUE_ID that
 * showBatch bound last, so showBatch for the same batch must come first.
 */
#include "exchange/ExportBatches.h"

#include "base/VarnexError.h"
#include "data/GridModel.h"
#include "exchange/SampleExport_DM.h"

namespace {

// NUMBER_OF_SAMPLES is a subquery per batch rather than a join, so a batch with no samples still
// appears, with a count of 0, and each batch appears once.
const QString BatchSql = QStringLiteral(
    "SELECT EB.UNIQUE_ID, EB.DATE_EXPORTED, EB.TIME_EXPORTED, EB.LABORATORY_NAME, EB.SAMPLING_OFFICER_NAMES, "
    "EB.COMMENT, EB.DELIVERY_METHOD, "
    "(SELECT COUNT(*) FROM SAMPLE S WHERE S.EXPORT_BATCH__UNIQUE_ID = EB.UNIQUE_ID) AS NUMBER_OF_SAMPLES "
    "FROM EXPORT_BATCH EB WHERE EB.PERSONALITY = :PERSONALITY");

// The samples of a batch, their columns in the order the grid shows them. The officer and the
// office are looked up one row each (a live officer first), so that no sample is listed twice.
const QString SampleSql = QStringLiteral(
    "SELECT SS.COLOUR, SS.DESCRIPTION AS STATUS_DESC, S.CODE, "
    "(SELECT FIRST 1 O.NAME_AND_TELEPHONE FROM SAMPLE_OFFICER O WHERE O.CODE = S.SAMPLE_OFFICER__CODE "
    "ORDER BY CASE WHEN O.FLAG_DELETED = 'T' THEN 1 ELSE 0 END, O.ID) AS SAMPLE_OFFICER_NAME, "
    "S.LA_SAMPLENO, S.LOCAL_AUTH_OFFICE__CODE, S.SAMPLE_DATE, S.SAMPLE_TIME, S.SAMPLE_TIMESTAMP, "
    "S.PREMISES_TYPE__CODE, S.PREMISES_NAME, S.BUSINESS_ID, S.BUSINESS_ADDR_1, S.REASON_DESCRIPTION, "
    "S.SURVEY_NUMBER, S.FOOD_DESCRIPTION, S.CATEGORY_DESCRIPTION, S.SUB_CATEGORY_DESCRIPTION, "
    "S.PRODUCT_DESCRIPTION, S.LABORATORY_DESCRIPTION, S.FLAG_SATISFACTORY, "
    "S.BUSINESS_ADDR_2, S.BUSINESS_POSTCODE, S.SAMPLE_TYPE_DESCRIPTION, S.RISK_CATEGORY_DESCRIPTION, "
    "S.SURVEY_BODY_DESCRIPTION, S.SUB_CATEGORY_2_DESCRIPTION, S.SUB_CATEGORY_3_DESCRIPTION, S.MANUFACTURER, "
    "S.DISTRIBUTER, S.IMPORTER, S.COUNTRY, S.PACKAGING_DESCRIPTION, S.ANALYSIS_TEXT, S.SAMPLE_COMMENTS, "
    "(SELECT FIRST 1 LAO.OFFICE_CODE FROM LOCAL_AUTH_OFFICE LAO WHERE LAO.CODE = S.LOCAL_AUTH_OFFICE__CODE) "
    "AS OFFICE_CODE, S.UNIQUE_UUID "
    "FROM SAMPLE S LEFT OUTER JOIN SAMPLE_STATUS SS ON SS.CODE = S.SAMPLE_STATUS__CODE "
    "WHERE S.EXPORT_BATCH__UNIQUE_ID = :UNIQUE_ID");

} // namespace

namespace ExportBatches {

void openBatchList(GridModel &batches, const QSqlDatabase &db, const QString &personality)
{
    // The model may still be open from an earlier call. It is closed before its database, SQL and
    // parameters are replaced.
    batches.close();
    batches.setDatabase(db);
    batches.setSql(BatchSql);
    batches.setKeyColumn(QStringLiteral("UNIQUE_ID"));
    batches.setParam(QStringLiteral("PERSONALITY"), personality);
    batches.setSort({{QStringLiteral("DATE_EXPORTED"), Qt::DescendingOrder},
                     {QStringLiteral("TIME_EXPORTED"), Qt::DescendingOrder}});
    batches.open();
}

void prepareSampleList(GridModel &samples, const QSqlDatabase &db)
{
    samples.close();
    samples.setDatabase(db);
    samples.setSql(SampleSql);
    // UNIQUE_UUID is the last column of SampleSql; each sample has its own, so it serves as the
    // row key.
    samples.setKeyColumn(QStringLiteral("UNIQUE_UUID"));
    // Not opened here: no UNIQUE_ID is bound until showBatch supplies one.
    samples.setSort({{QStringLiteral("CODE"), Qt::AscendingOrder}});
}

void showBatch(GridModel &samples, qint64 batch)
{
    samples.setParam(QStringLiteral("UNIQUE_ID"), batch);
    samples.refresh();
}

void requireSamples(GridModel &samples, qint64 batch)
{
    // The refresh runs with the UNIQUE_ID bound by the last showBatch; batch itself is only tested
    // against 0. A batch of 0 throws even when rows are listed.
    samples.refresh();
    if (batch == 0 || samples.rowCount() == 0)
        throw VarnexError(TSampleExportDM::NoSamplesText());
}

} // namespace ExportBatches
