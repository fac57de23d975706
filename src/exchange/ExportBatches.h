#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QtGlobal>

class GridModel;

// The export batches a personality delivered and the samples of one batch, as the list of
// earlier batches shows them: the lists are opened on the grid model, so the screen pages them.
namespace ExportBatches {

// Sets batches up to list the export batches of personality on db, newest first (by date, then
// time), keyed by UNIQUE_ID, each with its number of samples (NUMBER_OF_SAMPLES), and opens it.
void openBatchList(GridModel &batches, const QSqlDatabase &db, const QString &personality);

// Sets samples up to list the samples of one batch on db, in code order, keyed by UNIQUE_UUID,
// each with its status's colour and description, its officer's name and telephone and its
// office's code; showBatch opens it. A sample whose officer code is held by several officers is
// listed once, with a live officer first.
void prepareSampleList(GridModel &samples, const QSqlDatabase &db);

// Lists the samples of batch (0: none) in samples, set up by prepareSampleList, read afresh.
void showBatch(GridModel &samples, qint64 batch);

// Reads the samples of batch afresh and throws VarnexError when there are none (or batch is 0):
// a batch without samples cannot be delivered again.
void requireSamples(GridModel &samples, qint64 batch);

} // namespace ExportBatches
