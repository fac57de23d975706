#include "exchange/ImportedRecords.h"

#include "samples/SampleRecordRules.h"
#include "store/StatementCache.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QtEndian>

namespace {

// Each text goes into the digest after its length, so that no two lists of texts give the same
// bytes ("ab" + "c" is not "a" + "bc").
void addText(QCryptographicHash &hash, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    const quint32 size = qToBigEndian(quint32(bytes.size()));
    hash.addData(QByteArrayView(reinterpret_cast<const char *>(&size), sizeof size));
    hash.addData(bytes);
}

QByteArray recordDigest(const SampleRecord &record)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const SampleRecordLine &line : record) {
        addText(hash, line.path);
        addText(hash, line.text);
    }
    return hash.result();
}

// The same file by whatever path it is named (a relative one, a link to it), and another file
// under a link that now points elsewhere.
QString fileKey(const QString &fileName, const QString &personality)
{
    const QFileInfo info(fileName);
    const QString canonical = info.canonicalFilePath();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    addText(hash, personality);
    addText(hash, canonical.isEmpty() ? info.absoluteFilePath() : canonical);
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

ImportedRecords::ImportedRecords(StatementCache &statements, const QString &fileName, const QString &personality)
    : m_statements(statements), m_fileKey(fileKey(fileName, personality))
{
    // A record whose sample is gone from the store is imported again: its row makes way.
    m_statements.exec(QStringLiteral("DELETE FROM SAMPLE_IMPORT_RECORD R WHERE R.FILE_KEY = ? AND NOT EXISTS "
                                     "(SELECT 1 FROM SAMPLE S WHERE S.UNIQUE_UUID = R.SAMPLE_UUID)"),
                      {m_fileKey});
    QSqlQuery &q = m_statements.exec(QStringLiteral("SELECT R.RECORD_KEY, R.OCCURRENCE, S.CODE, S.LA_SAMPLENO, "
                                                    "S.SAMPLE_STATUS__CODE, R.VALUES_LEFT_OUT, R.MESSAGES "
                                                    "FROM SAMPLE_IMPORT_RECORD R "
                                                    "JOIN SAMPLE S ON S.UNIQUE_UUID = R.SAMPLE_UUID "
                                                    "WHERE R.FILE_KEY = ?"),
                                     {m_fileKey});
    while (q.next()) {
        Earlier earlier;
        earlier.sampleCode = q.value(2).toString();
        earlier.laSampleNo = q.value(3).toString();
        earlier.validated = q.value(4).toString() != SampleStatus::Imported;
        earlier.valuesLeftOut = q.value(5).toInt();
        const QString messages = q.value(6).toString();
        if (!messages.isEmpty())
            earlier.messages = messages.split(QLatin1Char('\n'));
        m_earlier.insert(keyOf(q.value(0).toString(), q.value(1).toInt()), earlier);
    }
}

QString ImportedRecords::keyOf(const QString &recordKey, int occurrence)
{
    return recordKey + QLatin1Char('/') + QString::number(occurrence);
}

ImportedRecords::Identity ImportedRecords::next(const SampleRecord &record)
{
    const QByteArray digest = recordDigest(record);
    // The records seen are counted by the first eight bytes of their digests, which costs the run a
    // few bytes a record. Two different records that shared them would only be counted as one
    // another's repetition: their keys still differ, and a run over the same file counts the same.
    return {QString::fromLatin1(digest.toHex()), ++m_seen[qFromBigEndian<quint64>(digest.constData())]};
}

const ImportedRecords::Earlier *ImportedRecords::find(const Identity &identity) const
{
    const auto it = m_earlier.constFind(keyOf(identity.recordKey, identity.occurrence));
    return it == m_earlier.constEnd() ? nullptr : &*it;
}

void ImportedRecords::remember(const Identity &identity, const QString &sampleUuid, int valuesLeftOut,
                               const QStringList &messages)
{
    m_statements.exec(QStringLiteral("INSERT INTO SAMPLE_IMPORT_RECORD (FILE_KEY, RECORD_KEY, OCCURRENCE, "
                                     "SAMPLE_UUID, VALUES_LEFT_OUT, MESSAGES) VALUES (?, ?, ?, ?, ?, ?)"),
                      {m_fileKey, identity.recordKey, identity.occurrence, sampleUuid, valuesLeftOut,
                       messages.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(messages.join(QLatin1Char('\n')))});
}
