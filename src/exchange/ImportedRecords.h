#pragma once

#include "exchange/SampleImportXML_DM.h"
#include "exchange/SampleImporter.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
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
//
// A store made by an earlier release holds samples that its imports made without such rows. A
// record without a row is taken for such a sample when the sample holds the record's values as the
// file gives them (recognise()), and from then on has its row. Each sample stands for one record
// at most: one that a row names is never taken, and the n-th of a file's identical records takes
// at most the n-th sample that holds their values.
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
    // The same note of a sample not yet written, for the statement that writes it with its sample
    // (SampleImporter::write): FILE_KEY, RECORD_KEY, OCCURRENCE, VALUES_LEFT_OUT and MESSAGES.
    QVariantList rowFor(const Identity &identity, int valuesLeftOut, const QStringList &messages) const;

    // Whether the store holds a sample that no row names, which recognise() could find.
    bool mayRecognise() const { return m_unnamed > 0; }
    // For a record that find() does not know: the first sample (in the order the store made them)
    // that no row names, of the record's type, whose every column in values holds the value given,
    // or nothing where none is given (bar what the store itself fills in: the sample number, the
    // time taken, "N/A"). That sample is remembered as the record's, with what this run says of
    // its values; nullptr when there is none. Throws VarnexError.
    const Earlier *recognise(const Identity &identity, const QList<GivenValue> &values, int valuesLeftOut,
                             const QStringList &messages);

private:
    static QString keyOf(const QString &recordKey, int occurrence);

    StatementCache &m_statements;
    QString m_fileKey;
    QByteArray m_bytes;                // the record in hand, as digested
    QHash<quint64, int> m_seen;        // a record's texts' digest (its start) -> records so far with it
    QHash<QString, Earlier> m_earlier; // keyOf() -> its sample
    qint64 m_unnamed = 0;               // samples of the store that no row names
    Earlier m_recognised;               // the last sample recognise() found
    QSet<QString> m_patterns;           // the statements of recognise() kept prepared
};
