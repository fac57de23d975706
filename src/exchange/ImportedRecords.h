#pragma once

#include "exchange/SampleImportXML_DM.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

class StatementCache;

// The records of one sample file that command-line runs have made samples of (SAMPLE_IMPORT_RECORD),
// so that a run over a file that an earlier run imported in part or whole, after a crash above all,
// finds the samples already there instead of importing them twice.
//
// A record is known by the file (its path, symbolic links followed, and the personality of the
// run), the texts of the record with their paths, and how many records of the file up to it have
// the same texts. Two records that differ in any text are two records; a file that lists one
// sample twice gives two samples, and a later run finds each again. Nothing the program adds to a
// sample (its code, UUID, category, officer) goes into the key, so a run finds a record the same
// whatever terms, lists or settings have changed since, and a record another file or personality
// gives is never taken for it. The store's rows are read and written in the unit of work of the
// statements given.
class ImportedRecords
{
public:
    struct Identity
    {
        QString recordKey;
        int occurrence = 0;
    };

    // What an earlier run made of a record, as the store holds it now.
    struct Earlier
    {
        QString sampleCode;
        QString laSampleNo;
        bool validated = false; // no longer "IMPORTED": the sample validated (or moved on since)
        int valuesLeftOut = 0;
        QStringList messages; // what that run said of the record's values
    };

    // Reads the records of the file that the store holds a sample of. Throws VarnexError.
    ImportedRecords(StatementCache &statements, const QString &fileName, const QString &personality);

    // The identity of the next record of the file, asked once for each record in document order.
    Identity next(const SampleRecord &record);
    // The sample an earlier run made of the record, when it is still in the store; nullptr else.
    const Earlier *find(const Identity &identity) const;
    // Notes that the record is now the sample with that UUID, with what the import said of its
    // values. Throws VarnexError.
    void remember(const Identity &identity, const QString &sampleUuid, int valuesLeftOut, const QStringList &messages);

private:
    static QString keyOf(const QString &recordKey, int occurrence);

    StatementCache &m_statements;
    QString m_fileKey;
    QByteArray m_bytes;                // the record in hand, as digested
    QHash<quint64, int> m_seen;        // a record's texts' digest (its start) -> records so far with it
    QHash<QString, Earlier> m_earlier; // keyOf() -> its sample
};
