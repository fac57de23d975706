// Round trips and refusals of the wire messages, the table codec, the AES envelope and the login
// info's field reading.
#include "remote/AesEnvelope.h"
#include "remote/RemoteError.h"
#include "remote/TableCodec.h"
#include "remote/VRXLoginInfo.h"
#include "remote/WireCodec.h"

#include <QBuffer>
#include <QCborArray>
#include <QCborMap>
#include <QRegularExpression>
#include <QtTest>

#include <time.h>

using namespace Wire;

namespace {

// A CBOR array header for n items (major type 4, four-byte length).
QByteArray arrayHeader(quint32 n)
{
    // The head always uses the four-byte length form; for example, n = 1500000 gives 9a 00 16 e3
    // 60.
    QByteArray h(1, char(0x9a));
    // Writes the bytes from most to least significant, as CBOR requires.
    for (int shift = 24; shift >= 0; shift -= 8)
        h.append(char((n >> shift) & 0xff));
    return h;
}

// A reply whose result "Data" is a table of one field with `rows` values, each the CBOR item
// `cell`: built byte by byte, so that a large fixture costs no more than its size to make.
QByteArray replyWithColumn(const QByteArray &cell, quint32 rows)
{
    QCborMap table;
    // A table with one String field, F.
    table.insert(QStringLiteral("fields"), encodeFields({{QStringLiteral("F"), FieldType::String}}));
    table.insert(QStringLiteral("rowCount"), qint64(rows));
    // A single empty column is encoded first, so its bytes can be found and swapped for a column
    // of any length without building a QCborArray of millions of items.
    table.insert(QStringLiteral("columns"), QCborArray{QCborArray{}});
    Reply reply;
    reply.results << Param{QStringLiteral("Data"), Type::Table, table};
    // rowCount already holds the full count, so once the column is swapped the table is
    // consistent.
    QByteArray bytes = encodeReply(reply);
    // Replace the empty column (0x80, the last array in the message) with the full one.
    const QByteArray emptyColumn("\x81\x80", 2);
    // lastIndexOf finds the match in the columns array, which is the last array in the message,
    // and passes over any earlier byte pair that happens to match. Q_ASSERT checks this only in
    // debug builds.
    const qsizetype at = bytes.lastIndexOf(emptyColumn);
    Q_ASSERT(at >= 0);
    QByteArray column = QByteArray(1, char(0x81)) + arrayHeader(rows);
    // Reserving up front avoids repeated growth while appending up to 1.5 million cells.
    column.reserve(column.size() + cell.size() * rows);
    for (quint32 i = 0; i < rows; ++i)
        column.append(cell);
    return bytes.left(at) + column + bytes.mid(at + emptyColumn.size());
}

// Runs a test in a time zone of its own and restores the one before.
class TimeZoneScope
{
public:
    // Records whether TZ was set at all, because restoring a variable that was unset means
    // removing it rather than setting it to empty.
    explicit TimeZoneScope(const QByteArray &zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        // Makes the C library reread TZ, so local-time conversions use the new zone from now on.
        tzset();
    }
    ~TimeZoneScope()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        // Reread as well after restoring, so later tests see the earlier zone.
        tzset();
    }

private:
    bool m_had;
    QByteArray m_old;
};

// Bytes that differ from their neighbours, so that a shifted copy shows.
QByteArray patternedBytes(qsizetype size)
{
    // Each byte is i*7 + i/251, cut to a char. The i/251 term shifts the pattern every 251 bytes,
    // so the sequence does not repeat every 256 bytes: for example, i = 0 gives 0, i = 1 gives 7
    // and i = 251 gives 222.
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + i / 251);
    return bytes;
}

// A table of attachments with one row holding content.
DataTable attachmentTable(const QByteArray &content)
{
    // The content goes in column 1, the Blob field; longBytesWrittenAsTheyArrive writes the
    // placeholder into that same cell.
    DataTable t({{QStringLiteral("ID"), FieldType::Int64}, {QStringLiteral("CONTENT"), FieldType::Blob},
                 {QStringLiteral("NAME"), FieldType::String, 20}});
    t.appendRow({1, content, QStringLiteral("a.pdf")});
    return t;
}

} // namespace

class TestWireCodec : public QObject
{
    Q_OBJECT

private slots:
    void requestRoundTrip_data()
    {
        QTest::addColumn<Param>("param");
        // The largest 32-bit value.
        QTest::newRow("int32 max") << Param::int32(QStringLiteral("QuantityRequired"), INT32_MAX);
        QTest::newRow("int32 zero") << Param::int32(QStringLiteral("QuantityRequired"), 0);
        QTest::newRow("int64 min") << Param::int64(QStringLiteral("StartID"), std::numeric_limits<qint64>::min());
        QTest::newRow("int64 max") << Param::int64(QStringLiteral("EndID"), std::numeric_limits<qint64>::max());
        QTest::newRow("boolean") << Param::boolean(QStringLiteral("Result"), false);
        // Four bytes, one of them above 0x7f, which is valid as a single-byte string.
        QTest::newRow("ansi string") << Param::ansiString(QStringLiteral("UserName"), QByteArray("caf\xe9", 4));
        // Empty text, built so that it is not null; the "null string" row checks the other case.
        QTest::newRow("empty string") << Param::string(QStringLiteral("S"), QString(QLatin1String("")));
        QTest::newRow("unicode string") << Param::string(QStringLiteral("S"), QStringLiteral("ŁÓDŹ ✓"));
        QTest::newRow("binary with zeros") << Param::binary(QStringLiteral("B"), QByteArray("\0\1\2\0", 4));
        // Null rather than empty text; both must come back as they were sent.
        QTest::newRow("null string") << Param{QStringLiteral("S"), Type::String, QCborValue(QCborValue::Null)};
        // A struct parameter holding a default login info.
        QTest::newRow("struct") << Param{QStringLiteral("aLoginInfo"), Type::Struct, VRXLoginInfo().write()};
    }
    void requestRoundTrip()
    {
        QFETCH(Param, param);
        const Request sent{QStringLiteral("SyncService"), QStringLiteral("Op"), {param}};
        // The value travels the whole path: encoded to bytes, then decoded back.
        const Request got = decodeRequest(encodeRequest(sent));
        QCOMPARE(got.service, sent.service);
        QCOMPARE(got.operation, sent.operation);
        QCOMPARE(got.params.size(), 1);
        QCOMPARE(got.params[0].name, param.name);
        QCOMPARE(got.params[0].type, param.type);
        QCOMPARE(got.params[0].value, param.value);
        // Null is checked on its own, so a null that was sent is seen to arrive as null.
        QCOMPARE(got.params[0].value.isNull(), param.value.isNull());
    }

    void byteStringHeadIsTheEncodersOwn_data()
    {
        QTest::addColumn<qsizetype>("size");
        // The sizes sit on both sides of each CBOR length boundary (23/24, 255/256 and
        // 65535/65536), where the head grows by a byte or more.
        for (const qsizetype size : {0, 1, 23, 24, 255, 256, 65535, 65536, 300000})
            QTest::newRow(qPrintable(QString::number(size))) << size;
    }
    void byteStringHeadIsTheEncodersOwn()
    {
        // A body streamed around a placeholder is only the same message when its head for the
        // content is the head the encoder itself writes.
        QFETCH(qsizetype, size);
        const QByteArray bytes(size, 'b');
        // byteStringHead followed by the bytes must equal Qt's own encoding of the same byte
        // array.
        QCOMPARE(byteStringHead(size) + bytes, QCborValue(bytes).toCbor());
        // A length of 2^32 needs the eight-byte form: 0x5b followed by eight bytes.
        QCOMPARE(byteStringHead(qint64(1) << 32), QByteArray::fromHex("5b0000000100000000"));
    }

    void replyRoundTrip()
    {
        Reply ok;
        ok.results << Param::int64(QStringLiteral("StartID"), 5) << Param::int64(QStringLiteral("EndID"), 9);
        const Reply got = decodeReply(encodeReply(ok));
        QVERIFY(got.ok);
        QCOMPARE(readInt64(got, QStringLiteral("StartID")), 5);
        QCOMPARE(readInt64(got, QStringLiteral("endid")), 9); // names match without regard to case
        // A name that is absent is refused, not read as false.
        QVERIFY_THROWS_EXCEPTION(ProtocolError, readBoolean(got, QStringLiteral("Result")));

        const Reply err = decodeReply(encodeReply(Reply::error(QStringLiteral("ServerError"), QStringLiteral("text to show"))));
        QVERIFY(!err.ok);
        QCOMPARE(err.errorClass, QStringLiteral("ServerError"));
        QCOMPARE(err.errorMessage, QStringLiteral("text to show"));
    }

    void malformedMessagesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("data");
        // A valid request that the truncation and trailing-byte rows are cut from.
        const QByteArray valid = encodeRequest({QStringLiteral("S"), QStringLiteral("O"), {Param::int32(QStringLiteral("N"), 1)}});
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("garbage") << QByteArray("\xff\xfe\xfd", 3);
        // Drops the last three bytes.
        QTest::newRow("truncated") << valid.left(valid.size() - 3);
        // Adds one zero byte after a complete message.
        QTest::newRow("trailing bytes") << valid + QByteArray(1, '\0');
        QTest::newRow("not a map") << QCborValue(42).toCbor();
        QCborMap m;
        // A map with only a version key, set to 2; the requests built below use 1.
        m.insert(QStringLiteral("varnex"), 2);
        QTest::newRow("other version") << m.toCborValue().toCbor();
        // Builds the request map by hand, outside encodeRequest, so that only the decoder stands
        // between a bad parameter and its acceptance.
        auto withParam = [](const QString &type, const QCborValue &v) {
            QCborMap p;
            p.insert(QStringLiteral("name"), QStringLiteral("X"));
            p.insert(QStringLiteral("type"), type);
            p.insert(QStringLiteral("value"), v);
            QCborMap r;
            r.insert(QStringLiteral("varnex"), 1);
            r.insert(QStringLiteral("kind"), QStringLiteral("request"));
            r.insert(QStringLiteral("service"), QStringLiteral("S"));
            r.insert(QStringLiteral("operation"), QStringLiteral("O"));
            r.insert(QStringLiteral("params"), QCborArray{p});
            return r.toCborValue().toCbor();
        };
        // One past the largest 32-bit value.
        QTest::newRow("int32 out of range") << withParam(Type::Int32, QCborValue(qint64(INT32_MAX) + 1));
        QTest::newRow("int64 as text") << withParam(Type::Int64, QCborValue(QStringLiteral("5")));
        QTest::newRow("null boolean") << withParam(Type::Boolean, QCborValue(QCborValue::Null));
        QTest::newRow("ansi string beyond latin-1") << withParam(Type::AnsiString, QCborValue(QStringLiteral("✓")));
        // A type name the decoder does not know.
        QTest::newRow("unknown type") << withParam(QStringLiteral("float128"), QCborValue(1));
        // Long byte strings are taken out of a message before it is parsed: what is wrong with
        // the message around them is refused all the same.
        const QByteArray longBytes = withParam(Type::Binary, QCborValue(QByteArray(LongBytes::MinSize + 5, 'x')));
        QTest::newRow("long bytes, cut short in them") << longBytes.left(longBytes.size() - 100);
        QTest::newRow("long bytes, cut short after them") << longBytes.left(longBytes.size() - 1);
        // A complete message followed by a second, long byte string.
        QTest::newRow("long bytes, then more") << longBytes + QCborValue(QByteArray(LongBytes::MinSize, 'y')).toCbor();
        // Long bytes declared as String are refused by type, even though they were taken out
        // first.
        QTest::newRow("long bytes as text") << withParam(Type::String, QCborValue(QByteArray(LongBytes::MinSize, 'x')));
    }
    void malformedMessagesAreRefused()
    {
        QFETCH(QByteArray, data);
        // Each message is decoded both without and with a LongBytes holder, so the path that takes
        // long strings out first refuses the same messages as plain decoding.
        QVERIFY_THROWS_EXCEPTION(ProtocolError, decodeRequest(data));
        LongBytes held;
        QVERIFY_THROWS_EXCEPTION(ProtocolError, decodeRequest(data, &held));
    }

    // An integer that no 64-bit integer holds is read as the bignum it is, never as an inexact
    // float or as no value, and refused by name with its exact value; the long byte strings around
    // it, which widening it moves, arrive whole.
    void wideIntegersAreNamedExactly_data()
    {
        QTest::addColumn<QByteArray>("cbor");
        QTest::addColumn<QString>("named"); // empty: a whole number that is read
        QTest::newRow("2^63") << QByteArray("\x1B\x80\0\0\0\0\0\0\0", 9) << QStringLiteral("the integer 9223372036854775808 is beyond 64 bits");
        QTest::newRow("2^64-1") << QByteArray("\x1B\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 9) << QStringLiteral("18446744073709551615");
        QTest::newRow("-2^63-1") << QByteArray("\x3B\x80\0\0\0\0\0\0\0", 9) << QStringLiteral("-9223372036854775809");
        QTest::newRow("-2^64") << QByteArray("\x3B\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 9) << QStringLiteral("-18446744073709551616");
        // A bignum within 64 bits is named as the bignum it is, not as an integer beyond them.
        QTest::newRow("bignum 5") << QByteArray("\xC2\x41\x05", 3) << QStringLiteral("the bignum (CBOR tag 2) 5 is refused");
        QTest::newRow("bignum 5, zeros in front") << QByteArray("\xC2\x4A\0\0\0\0\0\0\0\0\0\x05", 12) << QStringLiteral("the bignum (CBOR tag 2) 5 is refused");
        QTest::newRow("negative bignum -2^63") << QByteArray("\xC3\x48\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 10) << QStringLiteral("the bignum (CBOR tag 3) -9223372036854775808 is refused");
        QTest::newRow("bignum 2^63") << QByteArray("\xC2\x48\x80\0\0\0\0\0\0\0", 10) << QStringLiteral("the integer 9223372036854775808 is beyond 64 bits");
        // A date-time whose text is no date is refused as the date-time it was sent as, never read
        // as its text (which an id parameter took as the number 61).
        QTest::newRow("tag 0 holding \"61\"") << QByteArray("\xC0\x62" "61", 4) << QStringLiteral("the date-time (CBOR tag 0) \"61\" is no date");
        QTest::newRow("tag 0 holding a number") << QByteArray("\xC0\x18\x3D", 3) << QStringLiteral("the date-time (CBOR tag 0) holding no text");
        // Any other tag is refused, and named by its number.
        QTest::newRow("a tag") << QByteArray("\xD8\x20\x61x", 4) << QStringLiteral("tag 32");
        // -2^63 fits in 64 bits, so it must be read and not refused.
        QTest::newRow("-2^63") << QByteArray("\x3B\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 9) << QString();
    }
    void wideIntegersAreNamedExactly()
    {
        QFETCH(QByteArray, cbor);
        QFETCH(QString, named);
        // Two long byte strings, one on each side of the dataset parameter. Their sizes differ by
        // three bytes, so one cannot pass for the other.
        const QByteArray a(LongBytes::MinSize + 3, 'a'), b(LongBytes::MinSize, 'b');
        // Marker text whose encoded bytes are swapped for the row's CBOR item.
        const QString here = QStringLiteral("the value goes here");
        QByteArray message = encodeRequest({QStringLiteral("S"), QStringLiteral("O"),
                                            {Param::binary(QStringLiteral("A"), a),
                                             {QStringLiteral("Params"), Type::Params, encodeDatasetParams({{QStringLiteral("P"), here}})},
                                             Param::binary(QStringLiteral("B"), b)}});
        // The item's length differs from the marker's, so everything after it shifts; the long
        // string B must still be found and restored whole.
        message.replace(QCborValue(here).toCbor(), cbor);
        LongBytes held;
        const Request r = decodeRequest(message, &held);
        // restore() turns the placeholder left in the decoded request back into the original
        // bytes.
        QCOMPARE(held.restore(requiredParam(r, QStringLiteral("A"), Type::Binary).toByteArray()).toByteArray(), a);
        QCOMPARE(held.restore(requiredParam(r, QStringLiteral("B"), Type::Binary).toByteArray()).toByteArray(), b);
        const QCborValue params = requiredParam(r, QStringLiteral("Params"), Type::Params);
        if (named.isEmpty()) {
            // -2^63 is the lowest qint64 and must arrive as exactly that value.
            QCOMPARE(decodeDatasetParams(params).value(0).value, QVariant(std::numeric_limits<qint64>::min()));
            return;
        }
        try {
            decodeDatasetParams(params);
            QFAIL("taken");
        } catch (const ProtocolError &e) {
            // The message must name the parameter as well as the value, so the sender can tell
            // which one was refused.
            QVERIFY2(e.message().contains(QStringLiteral("parameter \"P\"")) && e.message().contains(named), qPrintable(e.message()));
        }
    }

    // The parser turns a tag 1 (seconds since 1970) into a tag 0 date-time; the protocol carries
    // only tag 0, so a message holding one is malformed, said as what was sent, in either direction.
    void anEpochDateIsRefusedForWhatItIs_data()
    {
        QTest::addColumn<QByteArray>("tagged");
        // Tag 1 over a plain integer.
        QTest::newRow("tag 1 over an integer") << QByteArray("\xC1\x05", 2);
        // Tag 1 over a double.
        QTest::newRow("tag 1 over a float") << QByteArray("\xC1\xFB\x40\x14\0\0\0\0\0\0", 10);
        // The same tag, written with a one-byte extra head rather than in the first byte.
        QTest::newRow("tag 1 in a long head") << QByteArray("\xD8\x01\x05", 3);
    }
    void anEpochDateIsRefusedForWhatItIs()
    {
        QFETCH(QByteArray, tagged);
        const QString here = QStringLiteral("the value goes here");
        QByteArray request = encodeRequest({QStringLiteral("S"), QStringLiteral("O"),
                                            {{QStringLiteral("Params"), Type::Params, encodeDatasetParams({{QStringLiteral("P"), here}})}}});
        Reply r;
        r.results << Param::string(QStringLiteral("R"), here);
        QByteArray reply = encodeReply(r);
        // The marker is replaced in both messages, so the request decoder and the reply decoder
        // are each held to the same rule.
        request.replace(QCborValue(here).toCbor(), tagged);
        reply.replace(QCborValue(here).toCbor(), tagged);
        // Runs the same check on the request and then on the reply.
        for (const bool isRequest : {true, false}) {
            try {
                isRequest ? void(decodeRequest(request)) : void(decodeReply(reply));
                QFAIL("taken");
            } catch (const ProtocolError &e) {
                QVERIFY2(e.message().contains(QStringLiteral("(CBOR tag 1)")), qPrintable(e.message()));
            }
        }
    }

    void deepNestingIsRefusedWhereItIs_data()
    {
        QTest::addColumn<QByteArray>("item"); // one level, repeated
        QTest::addColumn<QByteArray>("last");
        // Each row repeats one level of nesting; the final zero byte completes the innermost
        // level, so the nested value is a whole item.
        QTest::newRow("arrays") << QByteArray("\x81", 1) << QByteArray(1, '\0');
        QTest::newRow("maps") << QByteArray("\xA1\x00", 2) << QByteArray(1, '\0');
        QTest::newRow("tags") << QByteArray("\xC6", 1) << QByteArray(1, '\0');
        // Two bytes per repeat, both counting as a level.
        QTest::newRow("arrays and tags") << QByteArray("\x81\xC6", 2) << QByteArray(1, '\0');
    }
    // A value nested 100,000 deep in a parameter or a result is refused by the decoder itself (not
    // only by its estimate of the cost) naming the byte where the bound is passed; at the bound
    // the message is read.
    void deepNestingIsRefusedWhereItIs()
    {
        QFETCH(QByteArray, item);
        QFETCH(QByteArray, last);
        const QString here = QStringLiteral("the value goes here");
        const QByteArray marker = QCborValue(here).toCbor();
        QByteArray request = encodeRequest({QStringLiteral("S"), QStringLiteral("O"), {Param::string(QStringLiteral("P"), here)}});
        Reply r;
        r.results << Param::string(QStringLiteral("R"), here);
        QByteArray reply = encodeReply(r);
        const qsizetype requestAt = request.indexOf(marker);
        const qsizetype replyAt = reply.indexOf(marker);
        // Runs the same checks on the request and then on the reply.
        for (const bool isRequest : {true, false}) {
            QByteArray message = isRequest ? request : reply;
            const qsizetype at = isRequest ? requestAt : replyAt;
            // The value lies 3 levels down (the message's map, the parameter list, the parameter).
            const qsizetype levels = (MaxNesting - 3) / (item.size() == 2 && item.at(1) == '\xC6' ? 2 : 1);
            // Nests exactly up to the bound. Decoding may still fail for another reason, but not
            // for nesting.
            const QByteArray within = message.left(at) + item.repeated(levels) + last + message.mid(at + marker.size());
            try {
                isRequest ? void(decodeRequest(within)) : void(decodeReply(within));
            } catch (const ProtocolError &e) {
                QVERIFY2(!e.message().contains(QLatin1String("nested")), qPrintable(e.message()));
            }
            // 100,000 repeats, far past the bound.
            message = message.left(at) + item.repeated(100000) + last + message.mid(at + marker.size());
            try {
                isRequest ? void(decodeRequest(message)) : void(decodeReply(message));
                QFAIL("taken");
            } catch (const ProtocolError &e) {
                const QRegularExpressionMatch where =
                    QRegularExpression(QStringLiteral("nested more than 1024 deep \\(arrays, maps and tags together\\) at byte (\\d+)$"))
                        .match(e.message());
                QVERIFY2(where.hasMatch(), qPrintable(e.message()));
                // Within the nested value, no further than the level that passes the bound.
                const qsizetype byte = where.captured(1).toLongLong();
                // The byte named must lie inside the nested value, no further than one bound's
                // worth of items from its start. For example, for arrays starting at byte 40 with
                // a bound of 1024, it must lie in 41..1064.
                QVERIFY2(byte > at && byte <= at + MaxNesting * item.size(), qPrintable(e.message()));
            }
        }
    }

    // Text comes as either text type where it fits the one asked for; any other type, or a
    // missing parameter, is refused naming the parameter.
    void oneReaderForEveryParameter_data()
    {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QCborValue>("value");
        QTest::addColumn<bool>("taken");
        QTest::newRow("string as string") << Type::String << Type::String << QCborValue(QStringLiteral("✓")) << true;
        QTest::newRow("ansistring as string") << Type::String << Type::AnsiString << QCborValue(QStringLiteral("é")) << true;
        QTest::newRow("single-byte string as ansistring") << Type::AnsiString << Type::String << QCborValue(QStringLiteral("é")) << true;
        QTest::newRow("wider string as ansistring") << Type::AnsiString << Type::String << QCborValue(QStringLiteral("✓")) << false;
        // Integer widths are not interchangeable: an Int32 is refused where an Int64 is asked for.
        QTest::newRow("int32 as int64") << Type::Int64 << Type::Int32 << QCborValue(5) << false;
        QTest::newRow("binary as string") << Type::String << Type::Binary << QCborValue(QByteArray("x")) << false;
    }
    void oneReaderForEveryParameter()
    {
        QFETCH(QString, asked);
        QFETCH(QString, sent);
        QFETCH(QCborValue, value);
        QFETCH(bool, taken);
        const Request r{QStringLiteral("S"), QStringLiteral("O"), {{QStringLiteral("Name"), sent, value}}};
        if (taken) {
            // Names match regardless of letter case, for both the required and the optional
            // reader.
            QCOMPARE(requiredParam(r, QStringLiteral("name"), asked), value);
            QCOMPARE(optionalParam(r, QStringLiteral("NAME"), asked), value);
        } else {
            QVERIFY_THROWS_EXCEPTION(ProtocolError, requiredParam(r, QStringLiteral("Name"), asked));
            QVERIFY_THROWS_EXCEPTION(ProtocolError, optionalParam(r, QStringLiteral("Name"), asked));
        }
        // A missing parameter is undefined for the optional reader. The required reader refuses it
        // with a message giving the service, the operation and the parameter name.
        QVERIFY(optionalParam(r, QStringLiteral("Other"), asked).isUndefined());
        try {
            requiredParam(r, QStringLiteral("Other"), asked);
            QFAIL("taken");
        } catch (const ProtocolError &e) {
            QCOMPARE(e.message(), QStringLiteral("S.O needs the parameter \"Other\""));
        }
    }

    // A reply received in pieces: its long byte string goes to the device as it comes, exactly,
    // and the rest is kept with a placeholder in the string's place and decodes as it would whole.
    void longBytesWrittenAsTheyArrive_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<qsizetype>("piece");
        // The piece size used by most rows, 16 KiB.
        const qsizetype curlPiece = 16384;
        QTest::newRow("empty") << qsizetype(0) << qsizetype(7);
        QTest::newRow("just short") << LongBytes::MinSize - 1 << curlPiece;
        QTest::newRow("just long, byte by byte") << LongBytes::MinSize << qsizetype(1);
        QTest::newRow("just long, in pieces") << LongBytes::MinSize << curlPiece;
        QTest::newRow("a piece past a multiple") << 5 * curlPiece + 1 << curlPiece;
        QTest::newRow("uneven pieces") << qsizetype(300000) << curlPiece - 3;
        // A piece larger than the whole message, so it arrives in a single write.
        QTest::newRow("whole at once") << qsizetype(300000) << qsizetype(1 << 30);
    }
    void longBytesWrittenAsTheyArrive()
    {
        QFETCH(qsizetype, size);
        QFETCH(qsizetype, piece);
        const QByteArray content = patternedBytes(size);
        DataTable t = attachmentTable(content);
        Reply reply;
        reply.results << Param::string(QStringLiteral("Before"), QStringLiteral("x"))
                      << Param{QStringLiteral("Data"), Type::Table, encodeTable(t)}
                      << Param::int64(QStringLiteral("After"), 7);
        const QByteArray message = encodeReply(reply);

        QBuffer target;
        target.open(QIODevice::WriteOnly);
        LongBytesWriter writer(target);
        for (qsizetype at = 0; at < message.size(); at += piece)
            writer.write(message.constData() + at, std::min(piece, message.size() - at));
        // Returns the message with the long string's bytes replaced by a placeholder; shorter
        // strings stay in place.
        const QByteArray kept = writer.finish();
        const bool isLong = size >= LongBytes::MinSize;
        // A placeholder exists exactly when the content reached LongBytes::MinSize.
        QCOMPARE(writer.placeholder().isEmpty(), !isLong);
        // The device gets exactly the content, or nothing when the content is short.
        QVERIFY(target.data() == (isLong ? content : QByteArray()));
        // When the content is long, what is kept stays under 1000 bytes whatever its size. When it
        // is short, the content stays in what is kept, so the limit grows by its size.
        QVERIFY(kept.size() < (isLong ? 1000 : size + 1000));
        const Reply got = decodeReply(kept);
        if (isLong)
            t.setValue(0, 1, writer.placeholder());
        QCOMPARE(decodeTable(readValue(got, QStringLiteral("Data"), Type::Table)), t);
        QCOMPARE(readInt64(got, QStringLiteral("After")), 7);
    }

    // An answer cut off anywhere is refused, also when the message ends with the long string: the
    // bytes of its start make a complete message once the string is replaced.
    void longBytesWriterRefusesACutMessage()
    {
        // Content just over the threshold, so it is a long string.
        const QByteArray content(LongBytes::MinSize + 10, 'c');
        Reply reply;
        reply.results << Param::int64(QStringLiteral("ID"), 3) << Param::binary(QStringLiteral("Content"), content);
        const QByteArray message = encodeReply(reply);
        // The content ends the message: the case where the bytes before the string form a complete
        // message once it is replaced.
        QVERIFY(message.endsWith(content));
        const qsizetype longAt = message.size() - content.size();
        // The cuts fall after the first byte, two bytes before the content starts, one byte into
        // the content, and one byte before the end.
        for (const qsizetype cut : {qsizetype(1), longAt - 2, longAt + 1, message.size() - 1}) {
            QBuffer target;
            target.open(QIODevice::WriteOnly);
            LongBytesWriter writer(target);
            // The cut prefix is written in a single call.
            writer.write(message.constData(), cut);
            QVERIFY_THROWS_EXCEPTION(ProtocolError, decodeReply(writer.finish()));
        }
        // What the reader does not follow (not a map: an envelope, garbage; nesting deeper than a
        // message may go) is kept as it came, nothing written, for the decoder to refuse.
        const QByteArray sealed = AesEnvelope(AesEnvelope::builtInPassPhrase()).wrap(message);
        // A short head followed by 1100 nesting bytes, deeper than the bound the writer follows.
        const QByteArray deep = QByteArray::fromHex("a1616b") + QByteArray(1100, char(0x81)) + QByteArray(1, 0);
        for (const QByteArray &odd : {sealed, deep}) {
            QBuffer target;
            target.open(QIODevice::WriteOnly);
            LongBytesWriter writer(target);
            writer.write(odd.constData(), odd.size());
            // What is kept equals the input byte for byte.
            QCOMPARE(writer.finish(), odd);
            QVERIFY(target.data().isEmpty());
            QVERIFY_THROWS_EXCEPTION(ProtocolError, decodeReply(odd));
        }
    }

    void longBytesTravelBesideTheTree_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<bool>("longHead"); // the length written in eight bytes, not the shortest form
        QTest::newRow("just short") << LongBytes::MinSize - 1 << false;
        QTest::newRow("just long") << LongBytes::MinSize << false;
        QTest::newRow("300000") << qsizetype(300000) << false;
        QTest::newRow("300000, eight-byte head") << qsizetype(300000) << true;
    }
    void longBytesTravelBesideTheTree()
    {
        QFETCH(qsizetype, size);
        QFETCH(bool, longHead);
        const QByteArray content = patternedBytes(size);
        DataTable t = attachmentTable(content);
        // A row with NULL content and a row with short content, so that long, null and short
        // values share one column.
        t.appendRow({2, QVariant(), QStringLiteral("b.pdf")});
        t.appendRow({3, content.left(10), QStringLiteral("c.pdf")});

        // A reply: the same bytes as the message that holds the content in its tree.
        Reply plain, holding;
        plain.results << Param{QStringLiteral("Data"), Type::Table, encodeTable(t)};
        LongBytes sent;
        // With a LongBytes holder, the encoder leaves the long content out of the tree and keeps
        // it in sent.
        holding.results << Param{QStringLiteral("Data"), Type::Table, encodeTable(t, sent)};
        const QByteArray message = encodeReply(holding, sent);
        // The message built around the held bytes must equal, byte for byte, the one with the
        // content inline.
        QCOMPARE(message, encodeReply(plain));
        LongBytes received;
        const Reply got = decodeReply(message, &received);
        // The decoder holds content back only when it reached MinSize.
        QCOMPARE(received.isEmpty(), size < LongBytes::MinSize);
        // Given the holder, decodeTable puts the held bytes back in place of their placeholders.
        QCOMPARE(decodeTable(readValue(got, QStringLiteral("Data"), Type::Table), &received), t);

        // A request's changes and dataset parameters, its byte strings in any valid head.
        const QVariantMap values{{QStringLiteral("CONTENT"), content}, {QStringLiteral("NAME"), QStringLiteral("a.pdf")}};
        QByteArray request = encodeRequest({QStringLiteral("FileUploadService"), QStringLiteral("UpdateData"),
                                            {{QStringLiteral("Params"), Type::Params,
                                              encodeDatasetParams({{QStringLiteral("P"), content}})},
                                             {QStringLiteral("Changes"), Type::Changes,
                                              encodeChanges({{RowChange::Insert, {}, values}})}}});
        if (longHead) {
            // 0x5b opens a byte string with an eight-byte length.
            QByteArray head(1, char(0x5b));
            for (int shift = 56; shift >= 0; shift -= 8)
                head.append(char((quint64(size) >> shift) & 0xff));
            // replace() rewrites both places where the content appears, in the dataset parameter
            // and in the change. A size of 300000 normally takes a four-byte length, so each head
            // grows by four bytes.
            request.replace(byteStringHead(size) + content, head + content);
        }
        LongBytes held;
        const Request decoded = decodeRequest(request, &held);
        // Parameters keep their order: Params first, then Changes.
        const QList<DatasetParam> params = decodeDatasetParams(decoded.params.at(0).value, &held);
        QCOMPARE(params.at(0).value.toByteArray(), content);
        const QList<RowChange> changes = decodeChanges(decoded.params.at(1).value, &held);
        QCOMPARE(changes.at(0).values, values);
    }

    void tableRoundTrip()
    {
        DataTable t({{QStringLiteral("S"), FieldType::String, 10},
                     {QStringLiteral("M"), FieldType::Memo},
                     {QStringLiteral("B"), FieldType::Blob},
                     {QStringLiteral("I16"), FieldType::Int16},
                     {QStringLiteral("I64"), FieldType::Int64},
                     {QStringLiteral("F"), FieldType::Float},
                     {QStringLiteral("D"), FieldType::Decimal, 18, 4},
                     {QStringLiteral("BO"), FieldType::Boolean},
                     {QStringLiteral("DA"), FieldType::Date},
                     {QStringLiteral("TI"), FieldType::Time},
                     {QStringLiteral("TS"), FieldType::Timestamp, 0, 0, true}});
        // The values sit at edges: empty text and bytes, the lowest 16-bit value, the largest
        // 64-bit value, a decimal of 18 digits with 4 after the point, a leap day and the last
        // millisecond of a day.
        QVERIFY(t.appendRow({QString(QLatin1String("")), QString(QLatin1String("")), QByteArray(""), -32768,
                             std::numeric_limits<qint64>::max(), 0.5, QStringLiteral("12345678901234.5678"), true,
                             QDate(2024, 2, 29), QTime(23, 59, 59, 999), QDateTime(QDate(2024, 3, 31), QTime(1, 30, 0, 5))}));
        // A row of default QVariants, all NULL.
        QVERIFY(t.appendRow(QVariantList(t.fieldCount())));
        const DataTable got = decodeTable(encodeTable(t));
        QCOMPARE(got, t);
        // The field definitions, sizes included, must survive as well.
        QCOMPARE(got.fields(), t.fields());
        // NULL stays distinct from empty text and empty bytes.
        QVERIFY(!got.isNull(0, 0));
        QVERIFY(!got.isNull(0, 2));
        QVERIFY(got.isNull(1, 0));
        QVERIFY(got.isNull(1, 2));
    }

    void damagedTablesAreRefused_data()
    {
        QTest::addColumn<QCborValue>("value");
        DataTable t({{QStringLiteral("S"), FieldType::String, 10}, {QStringLiteral("I"), FieldType::Int32}});
        t.appendRow({QStringLiteral("a"), 1});
        QCborMap good = encodeTable(t).toMap();
        QCborMap rows = good;
        // rowCount says 2, but the columns hold one row.
        rows.insert(QStringLiteral("rowCount"), 2);
        QTest::newRow("row count beyond columns") << QCborValue(rows);
        QCborMap cols = good;
        // Only one column for two fields.
        cols.insert(QStringLiteral("columns"), QCborArray{QCborArray{QStringLiteral("a")}});
        QTest::newRow("missing column") << QCborValue(cols);
        QCborMap typed = good;
        // A number in the String field S.
        typed.insert(QStringLiteral("columns"), QCborArray{QCborArray{1}, QCborArray{1}});
        QTest::newRow("number in a text field") << QCborValue(typed);
        QCborMap range = good;
        // 2^40 in an Int32 field.
        range.insert(QStringLiteral("columns"), QCborArray{QCborArray{QStringLiteral("a")}, QCborArray{qint64(1) << 40}});
        QTest::newRow("int32 out of range") << QCborValue(range);
        QTest::newRow("not a map") << QCborValue(QCborArray{});
    }
    void damagedTablesAreRefused()
    {
        QFETCH(QCborValue, value);
        QVERIFY_THROWS_EXCEPTION(ProtocolError, decodeTable(value));
    }

    void whereAndChangesRoundTrip()
    {
        const QList<WhereItem> where = {{QStringLiteral("update_id"), WhereItem::Greater, qint64(7)},
                                        {QStringLiteral("flag_deleted"), WhereItem::Different, QStringLiteral("T")},
                                        {QStringLiteral("email_address"), WhereItem::Equal, QVariant()}};
        const QList<WhereItem> w = decodeWhere(encodeWhere(where));
        QCOMPARE(w.size(), 3);
        QCOMPARE(w[0].op, WhereItem::Greater);
        QCOMPARE(w[0].value.toLongLong(), 7);
        QCOMPARE(w[1].op, WhereItem::Different);
        // The NULL value comes back as an invalid QVariant.
        QVERIFY(!w[2].value.isValid());

        // An update carrying a key and two values, one of them NULL.
        const QList<RowChange> changes = {{RowChange::Update, {{QStringLiteral("ID"), qint64(3)}},
                                           {{QStringLiteral("FLAG_PROSECUTION"), QStringLiteral("F")}, {QStringLiteral("NOTE"), QVariant()}}}};
        const QList<RowChange> c = decodeChanges(encodeChanges(changes));
        QCOMPARE(c.size(), 1);
        QCOMPARE(c[0].kind, RowChange::Update);
        QCOMPARE(c[0].key.value(QStringLiteral("ID")).toLongLong(), 3);
        // A NULL assignment is kept as a key with an invalid value, not dropped.
        QVERIFY(c[0].values.contains(QStringLiteral("NOTE")));
        QVERIFY(!c[0].values.value(QStringLiteral("NOTE")).isValid());
    }

    void envelope()
    {
        const AesEnvelope env(AesEnvelope::builtInPassPhrase());
        // Empty, one byte and 100000 bytes, all of which must unwrap to what was wrapped.
        for (const QByteArray &plain : {QByteArray(), QByteArray("x"), QByteArray(100000, '\7')}) {
            const QByteArray wrapped = env.wrap(plain);
            QVERIFY(AesEnvelope::isWrapped(wrapped));
            QCOMPARE(env.unwrap(wrapped), plain);
        }
        const QByteArray wrapped = env.wrap("secret");
        // The plain text must not appear anywhere in the wrapped bytes.
        QVERIFY(!wrapped.contains("secret"));
        QByteArray tampered = wrapped;
        // Flips one bit 20 bytes from the end.
        tampered[tampered.size() - 20] = char(tampered[tampered.size() - 20] ^ 1);
        QVERIFY_THROWS_EXCEPTION(ProtocolError, env.unwrap(tampered));
        // The wrong pass phrase is refused.
        QVERIFY_THROWS_EXCEPTION(ProtocolError, AesEnvelope(QByteArrayLiteral("other")).unwrap(wrapped));
        // Wrapped bytes cut to 10 are refused.
        QVERIFY_THROWS_EXCEPTION(ProtocolError, env.unwrap(wrapped.left(10)));
    }

    // Wall-clock readings come back with the fields sent, and valid, also in the hour that local
    // time skips when the clocks go forward and in the hour it repeats when they go back.
    void dateTimeKeepsItsFields_data()
    {
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QDateTime>("fields"); // date and time expected
        QTest::newRow("in the spring-forward gap") << QStringLiteral("2025-03-30T01:30:00.000Z")
                                                   << QDateTime(QDate(2025, 3, 30), QTime(1, 30), Qt::UTC);
        QTest::newRow("last moment before the gap") << QStringLiteral("2025-03-30T00:59:59.999Z")
                                                    << QDateTime(QDate(2025, 3, 30), QTime(0, 59, 59, 999), Qt::UTC);
        QTest::newRow("first moment after the gap") << QStringLiteral("2025-03-30T02:00:00.000Z")
                                                    << QDateTime(QDate(2025, 3, 30), QTime(2, 0), Qt::UTC);
        QTest::newRow("in the repeated autumn hour") << QStringLiteral("2025-10-26T01:30:00.000Z")
                                                     << QDateTime(QDate(2025, 10, 26), QTime(1, 30), Qt::UTC);
        QTest::newRow("winter") << QStringLiteral("2025-01-15T12:00:00.000Z")
                                << QDateTime(QDate(2025, 1, 15), QTime(12, 0), Qt::UTC);
    }
    void dateTimeKeepsItsFields()
    {
        QFETCH(QString, sent);
        QFETCH(QDateTime, fields);
        // The zone is restored when the function returns, including when a check fails and returns
        // early.
        const TimeZoneScope london("Europe/London");
        // Meaningful only where local time skips that hour.
        QVERIFY(!QDateTime(QDate(2025, 3, 30), QTime(1, 30)).isValid());
        // Tag 0 over the row's text, as the wire carries date-times.
        const QCborValue value(QCborKnownTags::DateTimeString, sent);
        bool ok = false;
        const QDateTime got = decodeDateTime(value, &ok);
        QVERIFY(ok);
        QVERIFY(got.isValid());
        QCOMPARE(got.date(), fields.date());
        QCOMPARE(got.time(), fields.time());
        // Encoding the decoded value gives back exactly the text that was sent.
        QCOMPARE(encodeDateTime(got), value);
        // As a value of a row change, as the server reads it.
        const QList<RowChange> changes = decodeChanges(encodeChanges({{RowChange::Insert, {}, {{QStringLiteral("TS"), got}}}}));
        // A value in a row change must also keep its time after the round trip.
        const QDateTime travelled = changes.at(0).values.value(QStringLiteral("TS")).toDateTime();
        QVERIFY(travelled.isValid());
        QCOMPARE(travelled.time(), fields.time());
        // And inside a whole message.
        const Request request = decodeRequest(encodeRequest({QStringLiteral("S"), QStringLiteral("O"),
                                                             {{QStringLiteral("When"), Type::DateTime, value}}}));
        // Decoding the parameter from a full request gives the same time.
        QCOMPARE(decodeDateTime(request.params.at(0).value).time(), fields.time());
    }

    // What a message may take in memory once decoded is bounded in proportion to its size: small
    // items by the thousand are refused before anything is built, while ordinary pages of rows and
    // large blobs pass.
    void decodeIsBoundedByMessageSize_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("accepted");
        // Each cell takes one byte, so the message is small but would decode into 1.5 million
        // values; it is refused.
        QTest::newRow("a million and a half nulls in one column") << replyWithColumn(QByteArray(1, char(0xf6)), 1500000) << false;
        QTest::newRow("a million and a half empty texts") << replyWithColumn(QByteArray(1, char(0x60)), 1500000) << false;
        // A page of 200000 cells passes, so the bound lies between these sizes.
        QTest::newRow("a page of nulls") << replyWithColumn(QByteArray(1, char(0xf6)), 200000) << true;
        // Nine-byte text cells.
        QTest::newRow("a page of codes") << replyWithColumn(QByteArray("\x68SAMPLE-1", 9), 200000) << true;
        Reply blob;
        // 32 MiB in a single item: a large message, but little decoded per byte.
        blob.results << Param::binary(QStringLiteral("Data"), QByteArray(32 * 1024 * 1024, 'x'));
        QTest::newRow("a blob of 32 MiB") << encodeReply(blob) << true;
    }
    void decodeIsBoundedByMessageSize()
    {
        QFETCH(QByteArray, message);
        QFETCH(bool, accepted);
        if (accepted) {
            const Reply reply = decodeReply(message);
            QCOMPARE(reply.results.size(), 1);
            if (reply.results.at(0).type == Type::Table)
                QCOMPARE(decodeTable(reply.results.at(0).value).rowCount(), 200000);
            return;
        }
        try {
            decodeReply(message);
            QFAIL("decoded");
        } catch (const ProtocolError &e) {
            // A refusal must cite the size bound, not some other fault.
            QVERIFY2(e.message().contains(QLatin1String("allowed for its size")), qPrintable(e.message()));
        }
    }

    void loginInfoReading_data()
    {
        QTest::addColumn<QCborValue>("userId");
        QTest::addColumn<QString>("message");
        QTest::newRow("number") << QCborValue(12)
                                << QStringLiteral("Exception \"ProtocolError\" with message \"The value is not a string\" happens during reading field \"UserId\".");
        QTest::newRow("beyond latin-1") << QCborValue(QStringLiteral("✓"))
                                        << QStringLiteral("Exception \"ProtocolError\" with message \"The value is not a single-byte string\" happens during reading field \"UserId\".");
        QTest::newRow("missing") << QCborValue(QCborValue::Undefined)
                                 << QStringLiteral("Exception \"ProtocolError\" with message \"The field is missing\" happens during reading field \"UserId\".");
    }
    void loginInfoReading()
    {
        QFETCH(QCborValue, userId);
        QFETCH(QString, message);
        VRXLoginInfo sent;
        sent.UserId = "17";
        // A byte above 0x7f in a single-byte field.
        sent.RealName = QByteArray("R\xe9" "al");
        QCborMap m = sent.write().toMap();
        // Read by name, so the alphabetical order is accepted as well as the published one.
        VRXLoginInfo copy;
        copy.read(m);
        QCOMPARE(copy.RealName, sent.RealName);
        // An undefined row value means the field is left out.
        if (userId.isUndefined())
            m.remove(QStringLiteral("UserId"));
        else
            m.insert(QStringLiteral("UserId"), userId);
        try {
            VRXLoginInfo info;
            info.read(m);
            QFAIL("no exception");
        } catch (const ProtocolError &e) {
            QCOMPARE(e.message(), message);
        }
    }
};

QTEST_GUILESS_MAIN(TestWireCodec)
#include "tst_wirecodec.moc"
