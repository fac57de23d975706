#pragma once

// The two blobs in which the central server hands a completed sample's laboratory outcome to the
// program (docs/result-blobs.md describes their bytes for whoever writes them):
//
// - SAMPLE.CDS_LABORATORY_RESULTS: the result rows as a dataset packet (data/DataPacket).
// - SAMPLE.CDS_OUTCOMES: the outcome rows as tab-separated text lines under a signature line and a
//   line of column names.
//
// The one reader of both, for the browsers, the printed reports and the XML export. A reader never
// guesses: a blob that is not one of these forms is refused with the fault, and nothing of it is
// kept. An empty blob (NULL, no bytes, no text) holds no rows.

#include "data/DataTable.h"

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

namespace ResultBlobs {

// The result columns that every table read from CDS_LABORATORY_RESULTS has, in this order when the
// blob lacks them (its own further columns follow). The printed reports show SUBSTANCE, LAB_UNIT
// and OUTPUT.
const QList<FieldDef> &resultFields();

// The outcome columns that every table read from CDS_OUTCOMES has: ID, FAILCODE,
// FAILCODE_DESCRIPTION. Every outcome value is text.
const QList<FieldDef> &outcomeFields();

// The signature line of the outcome text.
inline constexpr char OutcomesSignature[] = "varnex-outcomes 1";

// Reads CDS_LABORATORY_RESULTS. Throws VarnexError naming the fault when the bytes are not a
// dataset packet; a column of the known ones that the packet lacks is added holding NULL.
DataTable readResults(const QByteArray &blob);
// The blob of a result table: its dataset packet.
QByteArray writeResults(const DataTable &results);

// Reads CDS_OUTCOMES. Throws VarnexError naming the line and the fault for text that is not the
// outcome form; a known column that the text lacks is added holding NULL.
DataTable readOutcomes(const QString &text);
// The text of an outcome table; every value is written as text (NULL as \N).
QString writeOutcomes(const DataTable &outcomes);

// The columns of a sample's outcomes as the browsers show them and the reports print them, in
// this order: UNIQUE_ID, SAMPLE__CODE, FAIL_GROUP, FAIL_CODE_2, DETAILS, all text.
const QList<FieldDef> &sampleOutcomeFields();

// Every outcome of one sample, the one reading that the browsers and the result reports share so
// that both always show the same rows: those the server sent in the sample's CDS_OUTCOMES (their
// ID, FAILCODE and FAILCODE_DESCRIPTION as UNIQUE_ID, FAIL_CODE_2 and DETAILS; the server gives
// no group), then the sample's rows of the local table OUTCOME in the order they were added.
// Throws VarnexError naming the fault when the text is not outcome text or the rows cannot be
// read; nothing is returned then.
DataTable readSampleOutcomes(const QSqlDatabase &db, const QVariant &sampleCode, const QString &sentOutcomes);

} // namespace ResultBlobs
