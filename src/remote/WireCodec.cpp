/*
 * Builds and parses the protocol's request and reply messages as CBOR maps, and converts loose Qt
 * values to and from the CBOR forms the protocol allows. Each incoming message first goes through
 * parseWhole. It estimates the decoding cost against a budget scaled to the message size, refuses
 * tag 1 date-times, and rewrites integers beyond signed 64 bits as bignums so they stay exact. It
 * can also lift long byte strings into a LongBytes before Qt parses the rest. decodeRequest and
 * decodeReply then check the version and kind, and decodeParams checks each declared type against
 * its value. Callers read parameters through findParam (case-insensitive names), optionalParam,
 * requiredParam and the read helpers.
 */
#include "remote/WireCodec.h"

#include "data/CborBudget.h"
#include "remote/RemoteError.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborStreamReader>
#include <QDate>
#include <QLocale>
#include <QTime>

namespace Wire {

namespace {

// The map key under which the version integer travels; kKind's member holds "request", "reply" or
// "error".
const QString kVersion = QStringLiteral("varnex");
const QString kKind = QStringLiteral("kind");

bool isInteger(const QCborValue &v) { return v.isInteger(); }

// The message with each integer that no signed 64-bit integer holds (at `at`, in order) written
// as the bignum of the same value: a 64-bit head (0x1B, or 0x3B for a negative one) becomes tag 2
// (or 3) over the same eight bytes, which a decoded value holds exactly where the plain integer
// would become an inexact float.
QByteArray widenIntegers(const QByteArray &message, const QList<qint64> &at)
{
    // Each widened integer grows by one byte: the 9-byte head plus value becomes a tag byte, the
    // byte-string head 0x48 and the same eight bytes. `at` must list ascending offsets of those
    // heads.
    QByteArray out;
    out.reserve(message.size() + at.size());
    qint64 from = 0;
    for (const qint64 start : at) {
        // Copies the bytes between the previous widened integer and this one unchanged.
        out.append(message.constData() + from, start - from);
        const bool negative = quint8(message.at(start)) == 0x3B;
        out.append(char(negative ? 0xC3 : 0xC2)).append(char(0x48)); // tag 2/3, a byte string of 8
        // The eight big-endian argument bytes serve unchanged as the bignum magnitude. A negative
        // CBOR integer means -1-n, exactly as tag 3 does, so n carries over as it is.
        out.append(message.constData() + start + 1, 8);
        from = start + 9;
    }
    out.append(message.constData() + from, message.size() - from);
    return out;
}

// The exact decimal text of a bignum (tag 2: its bytes' value; tag 3: -1 minus it); a long one is
// described by its size, which is all a reader needs to see why it is refused.
QString bignumText(const QCborValue &v)
{
    QByteArray magnitude = v.taggedValue().toByteArray();
    const bool negative = v.tag() == QCborTag(QCborKnownTags::NegativeBignum);
    // Beyond 32 bytes (up to 78 digits), no digits are produced, only the size.
    if (magnitude.size() > 32)
        return QStringLiteral("%1an integer of %2 bytes").arg(negative ? QStringLiteral("minus ") : QString()).arg(magnitude.size());
    // Tag 3 means -1-n, so the printed magnitude is n+1, with the carry running from the last
    // byte. For example, 0xFF becomes 0x01 0x00, i.e. 256, printed "-256".
    if (negative) { // -1 - n: add one to the magnitude
        int i = int(magnitude.size()) - 1;
        for (; i >= 0 && quint8(magnitude[i]) == 0xFF; --i)
            magnitude[i] = 0;
        if (i >= 0)
            magnitude[i] = char(quint8(magnitude[i]) + 1);
        else
            magnitude.prepend(char(1));
    }
    QString digits;
    // Schoolbook division of the big-endian bytes by ten, in place, gives one digit per pass,
    // lowest first. For 0x01 0x00 (256) the passes leave 25, 2 and 0, with remainders 6, 5 and 2,
    // giving "256". An empty magnitude yields "0".
    for (;;) { // divide by ten until nothing is left
        bool zero = true;
        int remainder = 0;
        for (char &byte : magnitude) {
            const int value = remainder * 256 + quint8(byte);
            byte = char(value / 10);
            remainder = value % 10;
            zero = zero && byte == 0;
        }
        digits.prepend(QChar(u'0' + remainder));
        if (zero)
            break;
    }
    return (negative ? QStringLiteral("-") : QString()) + digits;
}

// Whether a bignum's value (tag 2: its bytes; tag 3: -1 minus them) lies within -2^63 .. 2^63-1:
// a magnitude of at most 63 bits, leading zero bytes aside.
bool bignumFits64Bits(const QCborValue &v)
{
    const QByteArray magnitude = v.taggedValue().toByteArray();
    qsizetype first = 0;
    while (first < magnitude.size() && magnitude.at(first) == 0)
        ++first;
    const qsizetype size = magnitude.size() - first;
    // For tag 3 the same bound holds, since -1-n ≥ -2^63 exactly when n ≤ 2^63-1. Eight bytes
    // starting 0x80 (2^63) do not fit.
    return size < 8 || (size == 8 && (quint8(magnitude.at(first)) & 0x80) == 0);
}

QCborValue parseWhole(const QByteArray &whole, const char *what, LongBytes *held)
{
    if (whole.isEmpty())
        throw ProtocolError(QStringLiteral("Empty %1 message").arg(QLatin1String(what)));
    // The budget grows linearly with the message size (see decodeBudget).
    const qint64 budget = decodeBudget(whole.size());
    // The walk that estimates the cost also finds the long byte strings to hold.
    QList<CborBudget::ByteString> longStrings;
    QList<qint64> wideIntegers, epochDates;
    // Long strings are collected only when there is a LongBytes to lift them into.
    qint64 cost = CborBudget::estimateDecodeCost(whole, budget, LongBytes::MinSize, held ? &longStrings : nullptr, &wideIntegers,
                                                 &epochDates);
    // The parser turns a tag 1 into the tag 0 date-time it stands for; the protocol carries only
    // tag 0, so the message is refused for what it really holds before that conversion hides it.
    if (cost <= budget && !epochDates.isEmpty())
        throw ProtocolError(QStringLiteral("Malformed %1 message: a date-time as seconds since 1970 (CBOR tag 1) at byte %2; "
                                           "date-times travel as CBOR tag 0 text")
                                .arg(QLatin1String(what))
                                .arg(epochDates.first()));
    QByteArray widened;
    // The second walk passes no lists for wide integers or epoch dates: the first walk already
    // dealt with those.
    if (cost <= budget && !wideIntegers.isEmpty()) {
        // Each widened integer moves what follows it: the long strings are found again.
        widened = widenIntegers(whole, wideIntegers);
        longStrings.clear();
        cost = CborBudget::estimateDecodeCost(widened, budget, LongBytes::MinSize, held ? &longStrings : nullptr);
    }
    // `widened` stays null when nothing was widened, so the original bytes are parsed.
    const QByteArray &source = widened.isNull() ? whole : widened;
    if (cost > budget)
        throw ProtocolError(QStringLiteral("The %1 message of %2 bytes is refused: decoding it would take more than "
                                           "the %3 MiB allowed for its size")
                                .arg(QLatin1String(what))
                                .arg(whole.size())
                                .arg(budget / (1024 * 1024)));
    // The reader parses the lifted bytes, so long strings are not built into QCborValues here.
    const QByteArray data = held ? held->lift(source, longStrings) : source;
    QCborStreamReader reader(data);
    const QCborValue value = QCborValue::fromCbor(reader);
    // The parser refuses nesting (arrays, maps and tags together) past its own depth before it
    // builds more; the message says where.
    if (reader.lastError() == QCborError::NestingTooDeep && data == source)
        throw ProtocolError(QStringLiteral("Malformed %1 message: its items are nested more than %2 deep (arrays, maps and "
                                           "tags together) at byte %3")
                                .arg(QLatin1String(what))
                                .arg(MaxNesting)
                                .arg(reader.currentOffset()));
    if (reader.lastError() != QCborError::NoError)
        throw ProtocolError(QStringLiteral("Malformed %1 message: %2")
                                .arg(QLatin1String(what), reader.lastError().toString()));
    // A message must be exactly one CBOR item; trailing bytes are refused.
    if (reader.currentOffset() != data.size())
        throw ProtocolError(QStringLiteral("Malformed %1 message: %2 bytes after its end")
                                .arg(QLatin1String(what))
                                .arg(data.size() - reader.currentOffset()));
    if (!value.isMap())
        throw ProtocolError(QStringLiteral("Malformed %1 message: not a map").arg(QLatin1String(what)));
    return value;
}

QString requireText(const QCborMap &map, const QString &key, const char *what)
{
    const QCborValue v = map.value(key);
    if (!v.isString())
        throw ProtocolError(QStringLiteral("%1 message has no text member \"%2\"").arg(QLatin1String(what), key));
    return v.toString();
}

// The version must be an integer equal to Version. Callers check the kind themselves.
void checkHeader(const QCborMap &map, const QString &kind, const char *what)
{
    const QCborValue version = map.value(kVersion);
    if (!version.isInteger())
        throw ProtocolError(QStringLiteral("%1 message has no version").arg(QLatin1String(what)));
    if (version.toInteger() != Version)
        throw ProtocolError(QStringLiteral("Unsupported message version %1").arg(version.toInteger()));
    Q_UNUSED(kind);
}

QCborArray encodeParams(const QList<Param> &params)
{
    QCborArray out;
    for (const Param &p : params) {
        QCborMap m;
        m.insert(QStringLiteral("name"), p.name);
        m.insert(QStringLiteral("type"), p.type);
        m.insert(QStringLiteral("value"), p.value);
        out.append(m);
    }
    return out;
}

// A missing list is refused. Each parameter needs text name and type, a known type, and a value
// that fits that type.
QList<Param> decodeParams(const QCborValue &value, const char *what)
{
    if (!value.isArray())
        throw ProtocolError(QStringLiteral("%1 message: parameter list missing").arg(QLatin1String(what)));
    QList<Param> out;
    for (const QCborValue &item : value.toArray()) {
        if (!item.isMap())
            throw ProtocolError(QStringLiteral("%1 message: a parameter is not a map").arg(QLatin1String(what)));
        const QCborMap m = item.toMap();
        Param p;
        p.name = requireText(m, QStringLiteral("name"), what);
        p.type = requireText(m, QStringLiteral("type"), what);
        p.value = m.value(QStringLiteral("value"));
        if (!isKnownType(p.type))
            throw ProtocolError(QStringLiteral("Parameter \"%1\" has the unknown type \"%2\"").arg(p.name, p.type));
        if (!valueMatchesType(p.type, p.value))
            throw ProtocolError(QStringLiteral("Parameter \"%1\" does not hold a value of type %2").arg(p.name, p.type));
        out.append(p);
    }
    return out;
}

} // namespace

qint64 decodeBudget(qsizetype messageSize)
{
    // The budget is linear in the message size, with DecodeBudgetFloor as its base.
    return DecodeBudgetFloor + DecodeBudgetPerByte * qint64(messageSize);
}

bool isKnownType(const QString &type)
{
    // The list is built once, on the first call.
    static const QStringList known = {Type::Boolean, Type::Int32, Type::Int64, Type::Double,
                                      Type::DateTime, Type::String, Type::AnsiString, Type::Binary,
                                      Type::Struct, Type::Array, Type::Table, Type::Params,
                                      Type::Where, Type::Changes};
    return known.contains(type);
}

bool valueMatchesType(const QString &type, const QCborValue &value)
{
    // Boolean, Int32 and Int64 are tested before the null check below, so they refuse null. Every
    // later type accepts null.
    if (type == Type::Boolean)
        return value.isBool();
    if (type == Type::Int32)
        return isInteger(value) && value.toInteger() >= INT32_MIN && value.toInteger() <= INT32_MAX;
    if (type == Type::Int64)
        return isInteger(value);
    if (value.isNull())
        return true;
    // An integer is accepted where a double is asked.
    if (type == Type::Double)
        return value.isDouble() || value.isInteger();
    if (type == Type::DateTime) {
        bool ok = false;
        decodeDateTime(value, &ok);
        return ok;
    }
    if (type == Type::String)
        return value.isString();
    if (type == Type::AnsiString) {
        if (!value.isString())
            return false;
        const QString s = value.toString();
        // AnsiString allows only code units below 256: "ä" fits, "€" does not.
        return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 256; });
    }
    if (type == Type::Binary)
        return value.isByteArray();
    // Struct and Table take only a map, while Params and Changes also take an array. Any unknown
    // type falls through to false.
    if (type == Type::Struct || type == Type::Params || type == Type::Table || type == Type::Changes)
        return value.isMap() || (type == Type::Params && value.isArray()) || (type == Type::Changes && value.isArray());
    if (type == Type::Array || type == Type::Where)
        return value.isArray();
    return false;
}

const Param *findParam(const QList<Param> &params, const QString &name)
{
    // Names match without regard to case, and the first match wins when names repeat. The pointer
    // stays valid only while the list is left unchanged.
    for (const Param &p : params)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

bool typeAccepts(const QString &asked, const QString &sent, const QCborValue &value)
{
    // An exact type match is accepted without checking the value again. String and AnsiString
    // stand in for each other only when the value fits the asked type, e.g. a String "€" is
    // refused where AnsiString is asked.
    if (asked == sent)
        return true;
    const auto isText = [](const QString &type) { return type == Type::String || type == Type::AnsiString; };
    return isText(asked) && isText(sent) && valueMatchesType(asked, value);
}

QCborValue optionalParam(const Request &r, const QString &name, const QString &type)
{
    // An absent parameter gives an undefined QCborValue; one of the wrong type throws, naming
    // service.operation.
    const Param *p = findParam(r.params, name);
    if (!p)
        return {};
    if (!typeAccepts(type, p->type, p->value))
        throw ProtocolError(QStringLiteral("%1.%2: the parameter \"%3\" must be of type %4, not %5")
                                .arg(r.service, r.operation, name, type, p->type));
    return p->value;
}

QCborValue requiredParam(const Request &r, const QString &name, const QString &type)
{
    // Presence is checked first, so a missing parameter gets its own message rather than a type
    // error.
    if (!findParam(r.params, name))
        throw ProtocolError(QStringLiteral("%1.%2 needs the parameter \"%3\"").arg(r.service, r.operation, name));
    return optionalParam(r, name, type);
}

QByteArray encodeRequest(const Request &request)
{
    QCborMap m;
    m.insert(kVersion, Version);
    m.insert(kKind, QStringLiteral("request"));
    m.insert(QStringLiteral("service"), request.service);
    m.insert(QStringLiteral("operation"), request.operation);
    m.insert(QStringLiteral("params"), encodeParams(request.params));
    return m.toCborValue().toCbor();
}

QByteArray encodeReply(const Reply &reply, const LongBytes &held)
{
    // Encodes the reply fully, then `held` splices its long byte strings back into the bytes.
    return held.splice(encodeReply(reply));
}

QByteArray encodeReply(const Reply &reply)
{
    QCborMap m;
    m.insert(kVersion, Version);
    if (reply.ok) {
        m.insert(kKind, QStringLiteral("reply"));
        m.insert(QStringLiteral("results"), encodeParams(reply.results));
    } else {
        // An error reply carries only class and message, no results.
        m.insert(kKind, QStringLiteral("error"));
        m.insert(QStringLiteral("class"), reply.errorClass);
        m.insert(QStringLiteral("message"), reply.errorMessage);
    }
    return m.toCborValue().toCbor();
}

QByteArray byteStringHead(qint64 size)
{
    const quint64 n = quint64(size);
    // A CBOR byte-string head (major type 2) keeps a size below 24 in the first byte. Larger sizes
    // use additional info 24/25/26/27 followed by 1/2/4/8 big-endian bytes. For example, 300 gives
    // 0x59 0x01 0x2C.
    const int width = n < 24 ? 0 : n <= 0xFF ? 1 : n <= 0xFFFF ? 2 : n <= 0xFFFFFFFFu ? 4 : 8;
    QByteArray head(1 + width, Qt::Uninitialized);
    head[0] = char(0x40 | (width == 0 ? int(n) : width == 1 ? 24 : width == 2 ? 25 : width == 4 ? 26 : 27));
    for (int i = 0; i < width; ++i)
        head[1 + i] = char(n >> (8 * (width - 1 - i)));
    return head;
}

Request decodeRequest(const QByteArray &data, LongBytes *held)
{
    const QCborMap m = parseWhole(data, "request", held).toMap();
    checkHeader(m, QStringLiteral("request"), "request");
    // A message whose kind is missing reads as empty text and is refused here.
    if (m.value(kKind).toString() != QLatin1String("request"))
        throw ProtocolError(QStringLiteral("Not a request message"));
    Request r;
    r.service = requireText(m, QStringLiteral("service"), "request");
    r.operation = requireText(m, QStringLiteral("operation"), "request");
    r.params = decodeParams(m.value(QStringLiteral("params")), "request");
    return r;
}

Reply decodeReply(const QByteArray &data, LongBytes *held)
{
    const QCborMap m = parseWhole(data, "reply", held).toMap();
    checkHeader(m, QStringLiteral("reply"), "reply");
    const QString kind = m.value(kKind).toString();
    Reply r;
    // An error kind is answered with ok false, class and message, and no results. Any kind other
    // than "error" or "reply" throws.
    if (kind == QLatin1String("error")) {
        r.ok = false;
        r.errorClass = requireText(m, QStringLiteral("class"), "error");
        r.errorMessage = requireText(m, QStringLiteral("message"), "error");
        return r;
    }
    if (kind != QLatin1String("reply"))
        throw ProtocolError(QStringLiteral("Not a reply message"));
    r.results = decodeParams(m.value(QStringLiteral("results")), "reply");
    return r;
}

QCborValue readValue(const Reply &reply, const QString &name, const QString &type)
{
    const Param *p = findParam(reply.results, name);
    if (!p)
        throw ProtocolError(QStringLiteral("The reply has no result \"%1\"").arg(name));
    if (!typeAccepts(type, p->type, p->value))
        throw ProtocolError(QStringLiteral("The result \"%1\" is of type %2, not %3").arg(name, p->type, type));
    return p->value;
}

bool readBoolean(const Reply &reply, const QString &name)
{
    return readValue(reply, name, Type::Boolean).toBool();
}

qint64 readInt64(const Reply &reply, const QString &name)
{
    const Param *p = findParam(reply.results, name);
    // An Int32 result is accepted where Int64 is asked, and read directly.
    if (p && p->type == Type::Int32)
        return p->value.toInteger();
    return readValue(reply, name, Type::Int64).toInteger();
}

QCborValue encodeDateTime(const QDateTime &dt)
{
    // An invalid date-time travels as null.
    if (!dt.isValid())
        return QCborValue(QCborValue::Null);
    // The text form has years of four digits; another year would go as no date at all.
    if (dt.date().year() < 1 || dt.date().year() > 9999)
        throw VarnexError(QStringLiteral("The date %1 cannot be sent: only years 1 to 9999 can.")
                              .arg(QLocale::c().toString(dt.date(), QStringLiteral("d MMMM yyyy"))));
    // The same date and time fields are relabelled as UTC, so the wall-clock reading goes out
    // unchanged with a "Z" suffix, whatever zone `dt` had. For example, 14:30 local is sent as
    // "…T14:30:00.000Z".
    const QDateTime wall(dt.date(), dt.time(), Qt::UTC);
    return QCborValue(QCborKnownTags::DateTimeString, wall.toString(Qt::ISODateWithMs));
}

QDateTime decodeDateTime(const QCborValue &v, bool *ok)
{
    QDateTime dt;
    // Accepts tag 0 text parsed as ISO with milliseconds, or anything Qt already reads as a
    // date-time.
    if (v.isTag() && v.tag() == QCborTag(QCborKnownTags::DateTimeString) && v.taggedValue().isString())
        dt = QDateTime::fromString(v.taggedValue().toString(), Qt::ISODateWithMs);
    else if (v.isDateTime())
        dt = v.toDateTime();
    if (ok)
        *ok = dt.isValid();
    if (!dt.isValid())
        return {};
    const QDateTime utc = dt.toUTC();
    // Mirrors encodeDateTime: the UTC fields are read back as local wall-clock time, so "14:30Z"
    // becomes 14:30 local.
    const QDateTime local(utc.date(), utc.time());
    if (local.isValid())
        return local;
    // A wall-clock reading that local time skips (the hour lost when the clocks go forward) is kept
    // as it was sent, with its fields as UTC: never shifted, never lost.
    return QDateTime(utc.date(), utc.time(), Qt::UTC);
}

QCborValue fromVariant(const QVariant &v)
{
    // Both an invalid variant and a null one travel as CBOR null.
    if (!v.isValid() || v.isNull())
        return QCborValue(QCborValue::Null);
    switch (v.typeId()) {
    case QMetaType::Bool:
        return QCborValue(v.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::UShort:
        // All these integer types fit in a signed 64-bit integer.
        return QCborValue(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return QCborValue(v.toDouble());
    case QMetaType::QByteArray:
        return QCborValue(v.toByteArray());
    case QMetaType::QDateTime:
        return encodeDateTime(v.toDateTime());
    case QMetaType::QDate:
        // A date travels as a date-time at midnight.
        return encodeDateTime(QDateTime(v.toDate(), QTime(0, 0)));
    case QMetaType::QTime:
        // A time travels as plain untagged text.
        return QCborValue(v.toTime().toString(Qt::ISODateWithMs));
    default:
        // Any other type, unsigned 64-bit included, travels as its toString text.
        return QCborValue(v.toString());
    }
}

QVariant toVariant(const QCborValue &v)
{
    if (v.isNull() || v.isUndefined())
        return {};
    if (v.isBool())
        return v.toBool();
    if (v.isInteger())
        return v.toInteger();
    if (v.isDouble())
        return v.toDouble();
    if (v.isString()) {
        // Empty text must stay distinct from NULL all the way into the database.
        const QString s = v.toString();
        // A decoded empty string can be a null QString. It is replaced with a non-null empty one,
        // so it is not taken as NULL; the same is done for byte arrays below.
        return s.isNull() ? QVariant(QStringLiteral("")) : QVariant(s);
    }
    if (v.isByteArray()) {
        const QByteArray b = v.toByteArray();
        return b.isNull() ? QVariant(QByteArray("")) : QVariant(b);
    }
    bool ok = false;
    // Date-times are tried only after every plain kind has been ruled out.
    const QDateTime dt = decodeDateTime(v, &ok);
    if (ok)
        return dt;
    // A tagged value is what its tag says or nothing: a date-time whose text is no date is refused
    // as that, never read as the text (or the number) it holds.
    if (v.isTag() && v.tag() == QCborTag(QCborKnownTags::DateTimeString))
        throw ProtocolError(QStringLiteral("the date-time (CBOR tag 0) %1 is no date and time of the form yyyy-MM-ddTHH:mm:ss.zzzZ")
                                .arg(v.taggedValue().isString() ? u'"' + v.taggedValue().toString().left(40) + u'"'
                                                                : QStringLiteral("holding no text")));
    // Nothing else stands for a value: taking it as no value would change what was sent.
    if (v.isTag() && (v.tag() == QCborTag(QCborKnownTags::PositiveBignum) || v.tag() == QCborTag(QCborKnownTags::NegativeBignum))
        && v.taggedValue().isByteArray()) {
        // A bignum is refused either way. One within 64 bits should have been a plain integer, and
        // one beyond has no exact form here. The message quotes its decimal value.
        if (bignumFits64Bits(v))
            throw ProtocolError(QStringLiteral("the bignum (CBOR tag %1) %2 is refused: an integer within 64 bits travels as a "
                                               "plain CBOR integer")
                                    .arg(quint64(v.tag()))
                                    .arg(bignumText(v)));
        throw ProtocolError(QStringLiteral("the integer %1 is beyond 64 bits").arg(bignumText(v)));
    }
    if (v.isTag())
        throw ProtocolError(QStringLiteral("a value of CBOR tag %1 is none the protocol carries").arg(quint64(v.tag())));
    if (v.isSimpleType())
        throw ProtocolError(QStringLiteral("the CBOR simple value %1 is none the protocol carries").arg(int(v.toSimpleType())));
    throw ProtocolError(QStringLiteral("a CBOR value of a kind the protocol does not carry"));
}

} // namespace Wire
