#include "exchange/ImportedRecords.h"

#include "base/VarnexError.h"
#include "samples/SampleRecordRules.h"
#include "samples/SampleRules.h"
#include "store/SqlUtil.h"
#include "store/StatementCache.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <QStringEncoder>
#include <QtEndian>

#include <openssl/evp.h>

#include <optional>

namespace {

// The columns of a new sample that the store fills in when the import gives them no value: the
// procedure the sample number, the store the time taken from the date and time.
const QStringList FilledByTheStore = {QStringLiteral("SAMPLE_NUMBER"), QStringLiteral("SAMPLE_TIMESTAMP")};

// How many statements of recognise() a run keeps prepared.
constexpr qsizetype KeptPatterns = 16;

// Each text goes into the bytes digested in UTF-8 after its length in four bytes, so that no two
// lists of texts give the same bytes ("ab" + "c" is not "a" + "bc"). Encoded in place: a record's
// texts are many and short.
void appendText(QByteArray &bytes, QStringView text)
{
    const qsizetype at = bytes.size();
    // UTF-8 takes at most three bytes for each UTF-16 unit.
    bytes.resize(at + qsizetype(sizeof(quint32)) + 3 * text.size());
    char *start = bytes.data() + at + sizeof(quint32);
    QStringEncoder utf8(QStringEncoder::Utf8);
    char *end = utf8.appendToBuffer(start, text);
    qToBigEndian(quint32(end - start), bytes.data() + at);
    bytes.resize(end - bytes.constData());
}

// OpenSSL's SHA-256 rather than Qt's: a record is digested on every import, and Qt's own
// implementation costs the run several times as much.
QByteArray sha256(const QByteArray &bytes)
{
    QByteArray digest(32, '\0');
    unsigned int size = 0;
    if (EVP_Digest(bytes.constData(), size_t(bytes.size()), reinterpret_cast<unsigned char *>(digest.data()), &size,
                   EVP_sha256(), nullptr)
            != 1
        || size != unsigned(digest.size()))
        throw VarnexError(QStringLiteral("The digest of an imported record cannot be computed."));
    return digest;
}

// The same file by whatever path it is named (a relative one, a link to it), and another file
// under a link that now points elsewhere.
QString fileKey(const QString &fileName, const QString &personality)
{
    const QFileInfo info(fileName);
    const QString canonical = info.canonicalFilePath();
    QByteArray bytes;
    appendText(bytes, personality);
    appendText(bytes, canonical.isEmpty() ? info.absoluteFilePath() : canonical);
    return QString::fromLatin1(sha256(bytes).toHex());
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
    // Counted once: afterwards, the samples of this run get their rows as they are made, and a
    // sample recognised gets its own.
    QSqlQuery &unnamed = m_statements.exec(
        QStringLiteral("SELECT (SELECT COUNT(*) FROM SAMPLE) - (SELECT COUNT(DISTINCT R.SAMPLE_UUID) "
                       "FROM SAMPLE_IMPORT_RECORD R JOIN SAMPLE S ON S.UNIQUE_UUID = R.SAMPLE_UUID) FROM RDB$DATABASE"));
    m_unnamed = unnamed.next() ? unnamed.value(0).toLongLong() : 0;
}

QString ImportedRecords::keyOf(const QString &recordKey, int occurrence)
{
    return recordKey + QLatin1Char('/') + QString::number(occurrence);
}

ImportedRecords::Identity ImportedRecords::next(const SampleRecord &record)
{
    // The bytes of one record, in a buffer that keeps its room from record to record.
    m_bytes.clear();
    for (const SampleRecordLine &line : record) {
        appendText(m_bytes, line.path);
        appendText(m_bytes, line.text);
    }
    const QByteArray digest = sha256(m_bytes);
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
                                     "VALUES_LEFT_OUT, MESSAGES, SAMPLE_UUID) VALUES (?, ?, ?, ?, ?, ?)"),
                      rowFor(identity, valuesLeftOut, messages) << sampleUuid);
}

QVariantList ImportedRecords::rowFor(const Identity &identity, int valuesLeftOut, const QStringList &messages) const
{
    return {m_fileKey, identity.recordKey, identity.occurrence, valuesLeftOut,
            messages.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(messages.join(QLatin1Char('\n')))};
}

const ImportedRecords::Earlier *ImportedRecords::recognise(const Identity &identity, const QList<GivenValue> &values,
                                                           int valuesLeftOut, const QStringList &messages)
{
    if (m_unnamed <= 0)
        return nullptr;
    QStringList conditions;
    QVariantList bound;
    for (const GivenValue &given : values) {
        const QString column = QStringLiteral("S.") + SqlUtil::quoteIdentifier(given.column);
        if (!given.value.isNull()) {
            conditions << column + QStringLiteral(" = ") + given.mark;
            bound << given.value;
            continue;
        }
        if (FilledByTheStore.contains(given.column))
            continue;
        // A question the record leaves unanswered is empty now; the previous release stored
        // its column's old default "F" for it.
        if (SampleRules::isQuestion(given.column)) {
            conditions << QStringLiteral("(%1 IS NULL OR %1 = 'F')").arg(column);
            continue;
        }
        if (!given.text) {
            conditions << column + QStringLiteral(" IS NULL");
            continue;
        }
        // Text that the validator fills with "N/A" when the sample has none.
        QString empty = QStringLiteral("(%1 IS NULL OR %1 = ''").arg(column);
        if (notAvailableColumns().contains(given.column)) {
            empty += QStringLiteral(" OR %1 = ?").arg(column);
            bound << NotAvailable;
        }
        conditions << empty + QLatin1Char(')');
    }
    conditions << QStringLiteral("NOT EXISTS (SELECT 1 FROM SAMPLE_IMPORT_RECORD R WHERE R.SAMPLE_UUID = S.UNIQUE_UUID)");
    // The first such sample made: the n-th of a file's identical records finds the n-th, as the
    // ones before it have taken theirs.
    const QString sql = QStringLiteral("SELECT FIRST 1 S.UNIQUE_UUID, S.CODE, S.LA_SAMPLENO, S.SAMPLE_STATUS__CODE "
                                       "FROM SAMPLE S WHERE %1 ORDER BY ABS(S.ID), S.ID")
                            .arg(conditions.join(QStringLiteral(" AND ")));
    // The records of a file mostly leave the same fields empty, so the few statements that their
    // patterns make are kept for the run; any further pattern is prepared for its record alone,
    // so that a file of ever other patterns does not make the run hold more and more statements.
    std::optional<QSqlQuery> own;
    QSqlQuery *q = nullptr;
    if (m_patterns.contains(sql) || m_patterns.size() < KeptPatterns) {
        m_patterns.insert(sql);
        q = &m_statements.exec(sql, bound);
    } else {
        own = SqlUtil::exec(m_statements.database(), sql, bound);
        q = &*own;
    }
    if (!q->next())
        return nullptr;
    const QString uuid = q->value(0).toString();
    m_recognised = Earlier();
    m_recognised.sampleCode = q->value(1).toString();
    m_recognised.laSampleNo = q->value(2).toString();
    m_recognised.validated = q->value(3).toString() != SampleStatus::Imported;
    m_recognised.valuesLeftOut = valuesLeftOut;
    m_recognised.messages = messages;
    remember(identity, uuid, valuesLeftOut, messages);
    --m_unnamed;
    return &m_recognised;
}
