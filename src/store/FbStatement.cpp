/*
 * Wraps one prepared Firebird DSQL statement through the C API. The constructor prepares and
 * describes it, fixes an output buffer for each column and records each parameter's described
 * type. ParamWriter retypes each input slot to suit its value. execute writes blob parameters
 * first, runs the statement on its own attachment and opens a cursor for selects. next fetches
 * into the fixed buffers, which value, isNull and record decode; blob columns are read through the
 * rows' transaction, which must still be live. close keeps the statement prepared; the destructor
 * drops it unless abandon was called.
 */
#include "store/FbStatement.h"

#include "store/FbStatus.h"
#include "store/FbTransaction.h"

#include <QDateTime>
#include <QSqlField>

#include <cstring>
#include <limits>
#include <vector>

namespace {

// Dialect 3 rules apply to every prepare, describe, execute and fetch.
constexpr unsigned short Dialect = SQL_DIALECT_V6;
// The longest text a VARCHAR parameter carries, in bytes.
constexpr int MaxVarchar = 32765;
// Character sets of coerced parameters: NONE for text that is only digits and signs, OCTETS
// for bytes.
constexpr short CharsetNone = 0;
// Used for raw bytes bound to a parameter that is not text, so the server applies no character
// conversion to them.
constexpr short CharsetOctets = 1;
// Blob segments are read and written in pieces of this size.
constexpr unsigned short Segment = 32767;

const QDate BaseDate(1858, 11, 17); // day 0 of Firebird's dates

} // namespace

// The types FbStatement::Private holds are named, not anonymous: a class with linkage may not
// hold members whose types have none.
namespace FbStatementParts {

struct XsqldaDeleter
{
    // The XSQLDA blocks come from calloc in allocate, so they are released with free.
    void operator()(XSQLDA *p) const { std::free(p); }
};
using Xsqlda = std::unique_ptr<XSQLDA, XsqldaDeleter>;

} // namespace FbStatementParts

namespace {

using FbStatementParts::Xsqlda;

Xsqlda allocate(int n)
{
    // XSQLDA_LENGTH sizes the header plus n variable slots; at least one slot is kept, so a
    // statement with no columns or parameters still gets a descriptor, and calloc zeroes every
    // field not set below.
    auto *p = static_cast<XSQLDA *>(std::calloc(1, XSQLDA_LENGTH(qMax(n, 1))));
    if (!p)
        throw std::bad_alloc();
    p->version = SQLDA_VERSION1;
    // sqln tells the describe calls how many slots exist; they set sqld to how many were needed.
    p->sqln = short(qMax(n, 1));
    return Xsqlda(p);
}

bool isText(int type)
{
    return type == SQL_TEXT || type == SQL_VARYING;
}

// Example: unscaled 12345 at scale -2 gives "123.45"; unscaled -5 at scale -3 is padded to "0005",
// becomes "0.005", and the sign makes it "-0.005". A scale of zero or above returns the plain
// digits.
QString scaledText(qint64 unscaled, int scale)
{
    // The digits as they are stored, with the point put in: exact, where a double would not be.
    const bool negative = unscaled < 0;
    // The magnitude of the smallest 64-bit value does not fit its type; as unsigned it does.
    const quint64 magnitude = negative ? quint64(0) - quint64(unscaled) : quint64(unscaled);
    QString digits = QString::number(magnitude);
    const int places = -scale;
    if (places > 0) {
        // Padding keeps at least one digit in front of the point.
        if (digits.size() <= places)
            digits = QString(places - digits.size() + 1, QLatin1Char('0')) + digits;
        digits.insert(digits.size() - places, QLatin1Char('.'));
    }
    return negative ? QLatin1Char('-') + digits : digits;
}

} // namespace

namespace FbStatementParts {

// An input parameter as described, and the value bound to it.
struct InputParam
{
    short describedType = 0; // without the nullable flag
    short describedSubType = 0;
    short describedScale = 0;
    short describedLength = 0;
    // The slot's bytes: a VARCHAR length word and text, a scalar, or the blob id that writeBlobs
    // fills in at execute.
    std::vector<char> data;
    // -1 marks NULL, so a parameter starts as NULL.
    short indicator = -1;
    // Set by any bind; execute refuses to run while any parameter is still unbound.
    bool bound = false;
    bool blob = false;       // bytes to write into a new blob at execute
    QByteArray blobBytes;
};

} // namespace FbStatementParts

struct FbStatement::Private
{
    using Param = FbStatementParts::InputParam;

    QString sql;
    isc_db_handle attachment = 0;
    isc_stmt_handle statement = 0;
    // The statement kind, read after prepare; isSelect and the procedure check use it.
    int type = 0;
    Xsqlda in;
    Xsqlda out;
    std::vector<Param> params;
    // One buffer per output column. Each output XSQLVAR's sqldata points into its buffer, so the
    // buffers are sized once in the constructor and never resized after.
    std::vector<std::vector<char>> columnData;
    std::vector<short> indicators;
    QStringList columnNames;
    // The nullable bit (1) as the server described it; the live XSQLVAR has the bit forced on, so
    // record reads nullability from here.
    std::vector<short> describedTypes; // as described, with the nullable flag
    bool cursorOpen = false;
    // Held by pointer, so readBlob reads the handle's current value; zero is taken to mean the
    // transaction has ended.
    unsigned *rowsTransaction = nullptr; // the transaction the rows were read in (for blobs)

    void closeCursor()
    {
        if (!cursorOpen)
            return;
        cursorOpen = false;
        FbStatus status;
        // DSQL_close ends the open cursor only; the statement stays prepared for another execute.
        isc_dsql_free_statement(status.vector(), &statement, DSQL_close);
    }

    void writeBlobs(FbTransaction &transaction)
    {
        for (int i = 0; i < int(params.size()); ++i) {
            Param &p = params[i];
            if (!p.blob)
                continue;
            FbStatus status;
            isc_blob_handle blob = 0;
            // Copied because the API takes the handle by address.
            isc_db_handle db = attachment;
            auto *id = reinterpret_cast<ISC_QUAD *>(p.data.data());
            isc_create_blob2(status.vector(), &db, transaction.handle(), &blob, id, 0, nullptr);
            status.throwIfFailed("Cannot write a BLOB");
            for (qsizetype at = 0; at < p.blobBytes.size(); at += Segment) {
                const auto piece = static_cast<unsigned short>(qMin<qsizetype>(Segment, p.blobBytes.size() - at));
                isc_put_segment(status.vector(), &blob, piece, p.blobBytes.constData() + at);
                if (status.failed()) {
                    // The half-written blob is cancelled; the cancel's own status is ignored, so
                    // the put_segment error is the one that is thrown.
                    FbStatus ignored;
                    isc_cancel_blob(ignored.vector(), &blob);
                    status.throwIfFailed("Cannot write a BLOB");
                }
            }
            isc_close_blob(status.vector(), &blob);
            status.throwIfFailed("Cannot write a BLOB");
        }
    }

    QByteArray readBlob(const ISC_QUAD &id) const
    {
        // Blob ids are read only within a live transaction; a statement that was never executed,
        // or whose transaction handle is zero, throws instead.
        if (!rowsTransaction || !*rowsTransaction)
            throw DatabaseError(QStringLiteral("Cannot read a BLOB: the transaction of its row has ended."));
        FbStatus status;
        isc_blob_handle blob = 0;
        isc_db_handle db = attachment;
        ISC_QUAD blobId = id;
        isc_open_blob2(status.vector(), &db, rowsTransaction, &blob, &blobId, 0, nullptr);
        status.throwIfFailed("Cannot read a BLOB");
        QByteArray bytes;
        char buffer[Segment];
        for (;;) {
            unsigned short length = 0;
            const ISC_STATUS result = isc_get_segment(status.vector(), &blob, &length, Segment, buffer);
            // isc_segment means the buffer filled before the segment ended; that piece is kept and
            // reading goes on.
            if (result == 0 || status.vector()[1] == isc_segment) {
                bytes.append(buffer, length);
                continue;
            }
            // The end of the blob stops the loop; any other status closes the blob and throws.
            if (status.vector()[1] == isc_segstr_eof)
                break;
            FbStatus ignored;
            isc_close_blob(ignored.vector(), &blob);
            status.throwIfFailed("Cannot read a BLOB");
        }
        isc_close_blob(status.vector(), &blob);
        return bytes;
    }
};

FbStatement::FbStatement(FbTransaction &transaction, const QString &sql) : d(std::make_unique<Private>())
{
    transaction.requireActive("prepare a statement");
    d->sql = sql;
    d->attachment = transaction.attachmentHandle();
    FbStatus status;
    isc_dsql_allocate_statement(status.vector(), &d->attachment, &d->statement);
    status.throwIfFailed("Cannot allocate a statement");

    // Prepared with room for 20 columns; the prepare reports the true count in sqld.
    const QByteArray text = sql.toUtf8();
    d->out = allocate(20);
    isc_dsql_prepare(status.vector(), transaction.handle(), &d->statement, 0, text.constData(), Dialect, d->out.get());
    status.throwIfFailed(QStringLiteral("Cannot prepare \"%1\"").arg(sql.left(80)));
    // When there are more columns than slots, a descriptor of the right size is made and described
    // again; e.g. 25 columns are redone with 25 slots.
    if (d->out->sqld > d->out->sqln) {
        d->out = allocate(d->out->sqld);
        isc_dsql_describe(status.vector(), &d->statement, Dialect, d->out.get());
        status.throwIfFailed("Cannot describe a statement");
    }

    // Parameters are described into 8 slots first, then again at the exact count if more are
    // needed.
    d->in = allocate(8);
    isc_dsql_describe_bind(status.vector(), &d->statement, Dialect, d->in.get());
    status.throwIfFailed("Cannot describe the parameters of a statement");
    if (d->in->sqld > d->in->sqln) {
        d->in = allocate(d->in->sqld);
        isc_dsql_describe_bind(status.vector(), &d->statement, Dialect, d->in.get());
        status.throwIfFailed("Cannot describe the parameters of a statement");
    }

    const char item = isc_info_sql_stmt_type;
    char info[16] = {};
    isc_dsql_sql_info(status.vector(), &d->statement, 1, &item, sizeof info, info);
    status.throwIfFailed("Cannot read the kind of a statement");
    // The reply is the item code, a two-byte little-endian length, then a value of that length;
    // isc_vax_integer reads the little-endian numbers.
    if (info[0] == isc_info_sql_stmt_type) {
        const short length = short(isc_vax_integer(info + 1, 2));
        d->type = int(isc_vax_integer(info + 3, length));
    }
    // An EXECUTE PROCEDURE with outputs returns them at execute rather than through a cursor,
    // which this class does not read, so it is refused here.
    if (d->type == isc_info_sql_stmt_exec_procedure && d->out->sqld > 0)
        throw DatabaseError(QStringLiteral("A procedure's output is not read this way: %1").arg(sql.left(80)));

    d->params.resize(d->in->sqld);
    for (int i = 0; i < d->in->sqld; ++i) {
        const XSQLVAR &v = d->in->sqlvar[i];
        auto &p = d->params[i];
        // The nullable bit (1) is dropped here; ParamWriter sets it again on every slot it types.
        p.describedType = short(v.sqltype & ~1);
        p.describedSubType = v.sqlsubtype;
        p.describedScale = v.sqlscale;
        p.describedLength = v.sqllen;
    }
    d->columnData.resize(d->out->sqld);
    d->indicators.assign(d->out->sqld, 0);
    for (int i = 0; i < d->out->sqld; ++i) {
        XSQLVAR &v = d->out->sqlvar[i];
        d->columnNames << QString::fromUtf8(v.aliasname, v.aliasname_length).simplified();
        d->describedTypes.push_back(v.sqltype);
        // Room for the longest value, a VARCHAR's length word in front.
        d->columnData[i].assign(size_t(v.sqllen) + sizeof(short), 0);
        v.sqldata = d->columnData[i].data();
        // Every column is made nullable, so the server fills its indicator, which isNull reads;
        // the original flag survives in describedTypes.
        v.sqltype = short(v.sqltype | 1);
        v.sqlind = &d->indicators[i];
    }
}

FbStatement::~FbStatement()
{
    if (d->statement) {
        // A statement whose attachment is gone is gone with it.
        FbStatus status;
        // DSQL_drop frees the statement on the server; the status is discarded, since the
        // destructor does not throw.
        isc_dsql_free_statement(status.vector(), &d->statement, DSQL_drop);
    }
}

QString FbStatement::sql() const
{
    return d->sql;
}

bool FbStatement::isSelect() const
{
    return d->type == isc_info_sql_stmt_select || d->type == isc_info_sql_stmt_select_for_upd;
}

int FbStatement::paramCount() const
{
    return int(d->params.size());
}

namespace {

using FbStatementParts::InputParam;

// Writes one value into a parameter's slot of the input descriptor, in the SQL type the value
// calls for (the parameter's own type for NULL and blobs).
class ParamWriter
{
public:
    // Each bind resets the blob state and points the slot's indicator at this parameter's own
    // field, so a rebind replaces whatever the last value set.
    ParamWriter(XSQLVAR &v, InputParam &p, int index, const QString &sql)
        : m_v(v), m_p(p), m_index(index), m_sql(sql)
    {
        m_p.bound = true;
        m_p.blob = false;
        m_p.blobBytes.clear();
        m_v.sqlind = &m_p.indicator;
    }

    void write(const QVariant &value)
    {
        // An invalid or null QVariant binds NULL, with the slot put back to its described type,
        // length, subtype and scale.
        if (!value.isValid() || value.isNull()) {
            setType(m_p.describedType, m_p.describedLength, m_p.describedSubType, m_p.describedScale);
            m_p.indicator = -1;
            return;
        }
        m_p.indicator = 0;
        // The slot holds only the blob id, filled in by writeBlobs at execute; a QByteArray is
        // sent as its bytes, and anything else as its text in UTF-8.
        if (m_p.describedType == SQL_BLOB) {
            // Written into a blob of its own when the statement runs.
            setType(SQL_BLOB, short(sizeof(ISC_QUAD)), m_p.describedSubType, m_p.describedScale);
            m_p.blob = true;
            m_p.blobBytes = value.typeId() == QMetaType::QByteArray ? value.toByteArray() : value.toString().toUtf8();
            return;
        }
        writeScalar(value);
    }

private:
    void writeScalar(const QVariant &value)
    {
        // Text for a text parameter goes in the parameter's own character set; other values as
        // text are digits and signs, which every character set reads alike.
        const short charset = isText(m_p.describedType) ? m_p.describedSubType : CharsetNone;
        switch (value.typeId()) {
        case QMetaType::QString:
            setText(value.toString().toUtf8(), charset);
            return;
        case QMetaType::QByteArray:
            // Bytes for a text parameter take that parameter's character set; for any other
            // parameter they go as OCTETS.
            setText(value.toByteArray(), isText(m_p.describedType) ? m_p.describedSubType : CharsetOctets);
            return;
        case QMetaType::Bool:
            setScalar(SQL_BOOLEAN, FB_BOOLEAN(value.toBool() ? FB_TRUE : FB_FALSE));
            return;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            // The slot's type becomes SQL_INT64 whatever integer type was described.
            setScalar(SQL_INT64, ISC_INT64(value.toLongLong()));
            return;
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            // A value above the largest signed 64-bit number cannot be held by SQL_INT64, so it
            // goes as its decimal text, e.g. 18446744073709551615.
            if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max())) {
                setText(value.toString().toUtf8(), charset);
                return;
            }
            setScalar(SQL_INT64, ISC_INT64(value.toLongLong()));
            return;
        case QMetaType::Double:
        case QMetaType::Float:
            setScalar(SQL_DOUBLE, value.toDouble());
            return;
        case QMetaType::QDate:
            // Dates are days counted from 1858-11-17, so 2000-01-01 is sent as 51544.
            setScalar(SQL_TYPE_DATE, ISC_DATE(BaseDate.daysTo(value.toDate())));
            return;
        case QMetaType::QTime:
            // Times are in units of 1/10000 second, so milliseconds are multiplied by 10: 01:00:00
            // is 3600000 ms and is sent as 36000000.
            setScalar(SQL_TYPE_TIME, ISC_TIME(value.toTime().msecsSinceStartOfDay() * 10));
            return;
        case QMetaType::QDateTime: {
            // The wall-clock reading, whatever zone the value carries.
            const QDateTime dt = value.toDateTime();
            ISC_TIMESTAMP ts;
            ts.timestamp_date = ISC_DATE(BaseDate.daysTo(dt.date()));
            ts.timestamp_time = ISC_TIME(dt.time().msecsSinceStartOfDay() * 10);
            setScalar(SQL_TIMESTAMP, ts);
            return;
        }
        default:
            // Any other type is sent as its QVariant text.
            setText(value.toString().toUtf8(), charset);
            return;
        }
    }

    // Sets the type with the nullable bit, so the indicator is read, and gives the slot a fresh
    // buffer with room for a VARCHAR length word; sqldata is reset because assign may move the
    // buffer.
    void setType(short type, short length, short subType = 0, short scale = 0)
    {
        m_v.sqltype = short(type | 1);
        m_v.sqllen = length;
        m_v.sqlsubtype = subType;
        m_v.sqlscale = scale;
        m_p.data.assign(size_t(length) + sizeof(short), 0);
        m_v.sqldata = m_p.data.data();
    }

    void setText(const QByteArray &bytes, short charset)
    {
        // MaxVarchar keeps the length within the short length word and the slot's sqllen.
        if (bytes.size() > MaxVarchar)
            throw DatabaseError(QStringLiteral("A value of %1 bytes is too long for parameter %2 of: %3")
                                  .arg(bytes.size()).arg(m_index + 1).arg(m_sql.left(80)));
        // The slot becomes a VARCHAR exactly as long as the bytes: a two-byte length word, then
        // the bytes themselves.
        setType(SQL_VARYING, short(bytes.size()), charset);
        const short length = short(bytes.size());
        std::memcpy(m_p.data.data(), &length, sizeof length);
        std::memcpy(m_p.data.data() + sizeof length, bytes.constData(), size_t(bytes.size()));
    }

    template<typename Scalar>
    void setScalar(short type, const Scalar &scalar)
    {
        // The length is the scalar's size: 8 for an INT64 or a DOUBLE, 1 for a BOOLEAN.
        setType(type, short(sizeof scalar));
        std::memcpy(m_p.data.data(), &scalar, sizeof scalar);
    }

    XSQLVAR &m_v;
    InputParam &m_p;
    int m_index;
    const QString &m_sql;
};

} // namespace

void FbStatement::bind(int index, const QVariant &value)
{
    // Indexes start at zero; the error message counts from one.
    if (index < 0 || index >= paramCount())
        throw DatabaseError(QStringLiteral("The statement has no parameter %1: %2").arg(index + 1).arg(d->sql.left(80)));
    ParamWriter(d->in->sqlvar[index], d->params[index], index, d->sql).write(value);
}

void FbStatement::bindAll(const QVariantList &values)
{
    // The list must hold exactly one value per parameter; too many or too few are refused before
    // anything is bound.
    if (values.size() != paramCount())
        throw DatabaseError(QStringLiteral("The statement takes %1 values, not %2: %3")
                              .arg(paramCount()).arg(values.size()).arg(d->sql.left(80)));
    for (int i = 0; i < values.size(); ++i)
        bind(i, values.at(i));
}

void FbStatement::execute(FbTransaction &transaction)
{
    transaction.requireActive("run a statement");
    // The statement handle belongs to the attachment it was prepared on, so a transaction on
    // another attachment is refused.
    if (transaction.attachmentHandle() != d->attachment)
        throw DatabaseError(QStringLiteral("A statement runs only on the attachment it was prepared on."));
    for (int i = 0; i < paramCount(); ++i) {
        if (!d->params[i].bound)
            throw DatabaseError(QStringLiteral("Parameter %1 has no value: %2").arg(i + 1).arg(d->sql.left(80)));
    }
    // Any cursor left from an earlier run is closed before the statement runs again.
    d->closeCursor();
    // Blobs are written before the execute, so their ids are already in the parameter slots the
    // statement sends.
    d->writeBlobs(transaction);
    FbStatus status;
    // No input descriptor is passed for a statement without parameters.
    isc_dsql_execute(status.vector(), transaction.handle(), &d->statement, Dialect, d->params.empty() ? nullptr : d->in.get());
    status.throwIfFailed(QStringLiteral("Cannot run \"%1\"").arg(d->sql.left(80)));
    // Remembered for readBlob; only a select leaves a cursor for next to read.
    d->rowsTransaction = transaction.handle();
    d->cursorOpen = isSelect();
}

qint64 FbStatement::rowsAffected() const
{
    const char item = isc_info_sql_records;
    char info[64] = {};
    FbStatus status;
    isc_dsql_sql_info(status.vector(), &d->statement, 1, &item, sizeof info, info);
    status.throwIfFailed("Cannot read how many rows a statement changed");
    // A reply without the item means no counts, which is read as zero.
    if (info[0] != isc_info_sql_records)
        return 0;
    // A cluster of counts, one per kind of change: each item, its length, its count.
    qint64 changed = 0;
    // Example: an UPDATE that changed 3 rows reports an update count of 3 and insert and delete
    // counts of 0, so 3 is returned; select counts are never added.
    const int length = int(isc_vax_integer(info + 1, 2));
    for (int i = 3; i < 3 + length && info[i] != isc_info_end;) {
        const char kind = info[i];
        const short size = short(isc_vax_integer(info + i + 1, 2));
        if (kind == isc_info_req_insert_count || kind == isc_info_req_update_count || kind == isc_info_req_delete_count)
            changed += isc_vax_integer(info + i + 3, size);
        // Each sub-item is one code byte, a two-byte length and the count, so the next one starts
        // 3 + size bytes further on.
        i += 3 + size;
    }
    return changed;
}

int FbStatement::columnCount() const
{
    return int(d->columnNames.size());
}

QString FbStatement::columnName(int column) const
{
    if (column < 0 || column >= columnCount())
        throw DatabaseError(QStringLiteral("The statement has no column %1.").arg(column + 1));
    return d->columnNames.at(column);
}

QSqlRecord FbStatement::record(FbTransaction &transaction) const
{
    // For a scaled numeric column of a table, one catalogue query, prepared on first need and
    // rerun for each such column, supplies the declared precision, scale and NOT NULL flag.
    QSqlRecord record;
    std::unique_ptr<FbStatement> definition;
    for (int i = 0; i < columnCount(); ++i) {
        const XSQLVAR &v = d->out->sqlvar[i];
        const int type = v.sqltype & ~1;
        const bool scaled = v.sqlscale < 0;
        QMetaType::Type metaType = QMetaType::UnknownType;
        switch (type) {
        case SQL_VARYING:
        case SQL_TEXT: metaType = QMetaType::QString; break;
        case SQL_SHORT:
        // Scaled integers, such as a NUMERIC(9,2) stored as a LONG, are described as Double.
        case SQL_LONG: metaType = scaled ? QMetaType::Double : QMetaType::Int; break;
        case SQL_INT64: metaType = scaled ? QMetaType::Double : QMetaType::LongLong; break;
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT: metaType = QMetaType::Double; break;
        case SQL_TIMESTAMP: metaType = QMetaType::QDateTime; break;
        case SQL_TYPE_TIME: metaType = QMetaType::QTime; break;
        case SQL_TYPE_DATE: metaType = QMetaType::QDate; break;
        case SQL_BLOB: metaType = QMetaType::QByteArray; break;
        case SQL_BOOLEAN: metaType = QMetaType::Bool; break;
        default: break;
        }
        const QString relation = QString::fromUtf8(v.relname, v.relname_length).trimmed();
        QSqlField field(d->columnNames.at(i), QMetaType(metaType), relation);
        field.setLength(v.sqllen);
        field.setPrecision(qAbs(v.sqlscale));
        // Nullability comes from the described flag, because the live slot was forced nullable.
        field.setRequiredStatus((d->describedTypes[i] & 1) ? QSqlField::Optional : QSqlField::Required);
        if (scaled && !relation.isEmpty()) {
            // The declared precision, which the storage size does not tell.
            if (!definition)
                definition = std::make_unique<FbStatement>(transaction, QStringLiteral(
                    "SELECT b.RDB$FIELD_PRECISION, b.RDB$FIELD_SCALE, a.RDB$NULL_FLAG "
                    "FROM RDB$RELATION_FIELDS a JOIN RDB$FIELDS b ON b.RDB$FIELD_NAME = a.RDB$FIELD_SOURCE "
                    "WHERE a.RDB$RELATION_NAME = ? AND a.RDB$FIELD_NAME = ?"));
            definition->bind(0, relation);
            definition->bind(1, QString::fromUtf8(v.sqlname, v.sqlname_length).trimmed());
            definition->execute(transaction);
            if (definition->next()) {
                // The length takes the declared precision: NUMERIC(15,2) gives length 15 and
                // precision 2.
                field.setLength(definition->value(0).toInt());
                field.setPrecision(qAbs(definition->value(1).toInt()));
                field.setRequiredStatus(definition->value(2).toInt() == 1 ? QSqlField::Required : QSqlField::Optional);
                // close is needed only after a row was read; when next returns false, the cursor
                // has already closed itself.
                definition->close();
            }
        }
        field.setSqlType(d->describedTypes[i]);
        record.append(field);
    }
    return record;
}

bool FbStatement::next()
{
    if (!d->cursorOpen)
        return false;
    FbStatus status;
    const ISC_STATUS result = isc_dsql_fetch(status.vector(), &d->statement, Dialect, d->out.get());
    // 100 is the fetch's end-of-rows result; the cursor is closed, so later calls return false
    // without fetching.
    if (result == 100) {
        d->closeCursor();
        return false;
    }
    status.throwIfFailed("Cannot read a row");
    return true;
}

void FbStatement::close()
{
    d->closeCursor();
}

void FbStatement::abandon()
{
    // Only forgets the handle and the cursor, so neither close nor the destructor calls the server
    // for this statement again.
    d->statement = 0;
    d->cursorOpen = false;
}

bool FbStatement::isNull(int column) const
{
    // Called for its range check: an out-of-range column throws before the indicator is read.
    columnName(column);
    return d->indicators[column] < 0;
}

QVariant FbStatement::value(int column) const
{
    if (isNull(column))
        return QVariant();
    const XSQLVAR &v = d->out->sqlvar[column];
    const char *data = v.sqldata;
    const auto read = [data](auto scalar) {
        std::memcpy(&scalar, data, sizeof scalar);
        return scalar;
    };
    switch (v.sqltype & ~1) {
    // A VARCHAR is a two-byte length word followed by that many bytes of UTF-8.
    case SQL_VARYING: {
        const short length = read(short());
        return QString::fromUtf8(data + sizeof(short), length);
    }
    case SQL_TEXT:
        // CHAR comes back at its full declared width, trailing padding included.
        return QString::fromUtf8(data, v.sqllen);
    case SQL_SHORT:
        // Scaled integers come back as exact decimal text rather than a number, e.g. 12345 at
        // scale -2 becomes "123.45".
        return v.sqlscale < 0 ? QVariant(scaledText(read(short()), v.sqlscale)) : QVariant(int(read(short())));
    case SQL_LONG:
        return v.sqlscale < 0 ? QVariant(scaledText(read(ISC_LONG()), v.sqlscale)) : QVariant(int(read(ISC_LONG())));
    case SQL_INT64:
        return v.sqlscale < 0 ? QVariant(scaledText(read(ISC_INT64()), v.sqlscale))
                              : QVariant::fromValue<qint64>(read(ISC_INT64()));
    case SQL_FLOAT:
        return double(read(float()));
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return read(double());
    case SQL_TYPE_DATE:
        return BaseDate.addDays(read(ISC_DATE()));
    case SQL_TYPE_TIME:
        // Units of 1/10000 second go back to milliseconds, dropping the finer digit.
        return QTime::fromMSecsSinceStartOfDay(int(read(ISC_TIME()) / 10));
    case SQL_TIMESTAMP: {
        const ISC_TIMESTAMP ts = read(ISC_TIMESTAMP());
        return QDateTime(BaseDate.addDays(ts.timestamp_date), QTime::fromMSecsSinceStartOfDay(int(ts.timestamp_time / 10)));
    }
    case SQL_BOOLEAN:
        return read(FB_BOOLEAN()) != FB_FALSE;
    case SQL_BLOB:
        // A blob column holds only an id; its bytes are read now through the transaction the rows
        // came from.
        return d->readBlob(read(ISC_QUAD()));
    default:
        throw DatabaseError(QStringLiteral("The column %1 has a type that cannot be read (%2).").arg(d->columnNames.at(column)).arg(v.sqltype & ~1));
    }
}
