// Writes the seed corpora of the fuzz targets: valid inputs made by the program's own writers, and
// a few broken ones derived from them. Run it again after a format changes:
//   build/tests/fuzz/fuzz_seeds tests/fuzz/corpus

#include "base/AtomicFile.h"
#include "base/ZipArchive.h"
#include "data/DataPacket.h"
#include "data/MemDataStream.h"
#include "data/PacketCipher.h"
#include "data/ResultBlobs.h"
#include "exchange/CsvReader.h"
#include "exchange/VRXSampleXML_19102011_Unt.h"
#include "exchange/ImportFields_UNT.h"
#include "exchange/TranslationsCSVImport_DM.h"
#include "layouts/GridViewLayout.h"
#include "remote/AesEnvelope.h"
#include "remote/support/ComplexTypes.h"
#include "remote/HydraAutoUpdate_Intf.h"
#include "remote/VRXLoginInfo.h"
#include "samples/SampleLabel_Unt.h"
#include "remote/TableCodec.h"
#include "remote/WireCodec.h"

#include "../exchange/SampleDocument.h"
#include "../support/PacketBombs.h"

#include <QCborArray>
#include <QCborMap>
#include <QStringEncoder>
#include <QDate>
#include <QTime>
#include <QDir>
#include <QFile>

#include <openssl/evp.h>

#include <cstdio>

namespace {

// Root folder of the corpus. main sets it once from its argument before any seed is written, and
// seed() puts each target's files in a subfolder named after the target.
QDir corpus;
// Count of seed files saved so far. seed() raises it after each successful save, and main reports
// it at the end.
int written = 0;

// Saves one seed as corpus/target/name, making the target folder first. It stops the whole program
// with exit code 1 at the first file that cannot be saved, so a run either writes every seed or
// ends with that error on stderr. For example, seed("datapacket", "valid-no-rows", bytes) writes
// <corpus>/datapacket/valid-no-rows and raises the counter by one.
void seed(const char *target, const char *name, const QByteArray &bytes)
{
    const QString folder = corpus.filePath(QLatin1String(target));
    // The result of mkpath is not checked here. A folder that cannot be made shows up when the
    // save just after it fails.
    QDir().mkpath(folder);
    QString error;
    if (!saveFileAtomically(QDir(folder).filePath(QLatin1String(name)), bytes, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        std::exit(1);
    }
    ++written;
}

// Prints error and stops the program with exit code 1 when ok is false. Every builder call that
// can fail goes through here, so no seed is ever written from a half-built input.
void must(bool ok, const QString &error)
{
    if (!ok) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        std::exit(1);
    }
}

// A table with a field of every kind, NULLs and empty values among the rows.
DataTable sampleTable()
{
    // Each field is given as a name, a type, two numbers (20 for CODE, and 18 and 4 for the
    // decimal PRICE) and a flag that is set only on ID.
    DataTable t({{QStringLiteral("ID"), FieldType::Int64, 0, 0, true},
                 {QStringLiteral("CODE"), FieldType::String, 20, 0, false},
                 {QStringLiteral("NOTES"), FieldType::Memo, 0, 0, false},
                 {QStringLiteral("PHOTO"), FieldType::Blob, 0, 0, false},
                 {QStringLiteral("SMALL"), FieldType::Int16, 0, 0, false},
                 {QStringLiteral("COUNT"), FieldType::Int32, 0, 0, false},
                 {QStringLiteral("RATIO"), FieldType::Float, 0, 0, false},
                 {QStringLiteral("PRICE"), FieldType::Decimal, 18, 4, false},
                 {QStringLiteral("DONE"), FieldType::Boolean, 0, 0, false},
                 {QStringLiteral("TAKEN_ON"), FieldType::Date, 0, 0, false},
                 {QStringLiteral("TAKEN_AT"), FieldType::Time, 0, 0, false},
                 {QStringLiteral("UPDATED"), FieldType::Timestamp, 0, 0, false}});
    QString error;
    // The first row puts values at the edges of their types. 9007199254740993 is 2^53 + 1, which a
    // double cannot hold exactly. -2147483647 - 1 is the lowest 32-bit int, written this way
    // because the literal 2147483648 does not fit an int before its minus is applied. The blob
    // holds a zero byte and 0xff. The decimal fills all 14 integer digits and all 4 fraction
    // digits. The timestamp is the last millisecond of a leap day.
    must(t.appendRow({qint64(9007199254740993), QStringLiteral("DEMO0990001"), QStringLiteral("caf\u00e9 \u00fcber"),
                 QByteArray("\x00\x01\xff", 3), 7, -2147483647 - 1, 0.5, QStringLiteral("-12345678901234.5678"), true,
                 QDate(2025, 3, 30), QTime(1, 30, 0, 250), QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999))},
                     &error),
         error);
    // The second row mixes null QVariants with empty but non-null values: empty strings, an empty
    // blob, false and a zero decimal. A codec has to keep nulls and empty values apart to read
    // this row back unchanged.
    must(t.appendRow({qint64(2), QString(), QString(), QByteArray(), QVariant(), QVariant(), QVariant(), QStringLiteral("0"),
                      false, QVariant(), QVariant(), QVariant()},
                     &error),
         error);
    // A list of fieldCount() default QVariants gives a row in which every field, ID included, is
    // null.
    must(t.appendRow(QVariantList(t.fieldCount()), &error), error);
    return t;
}

// A table's CBOR with the first PRICE (decimal 18,4: fourteen digits before the point) replaced.
QByteArray withPrice(QCborMap table, const char *price)
{
    // The CBOR keeps "columns" as an array with one inner array per field, in field order. Index 7
    // is PRICE, since ID, CODE, NOTES, PHOTO, SMALL, COUNT and RATIO come before it. The inner
    // array's element [0] is the first row's value.
    QCborArray columns = table.value(QStringLiteral("columns")).toArray();
    QCborArray prices = columns.at(7).toArray();
    // For example, "999999999999999.5" has 15 digits before the point, one more than the 14 that
    // precision 18 with scale 4 leaves.
    prices[0] = QString::fromLatin1(price);
    // QCborArray has value semantics. The changed inner array has to be stored back into columns,
    // and columns back into the map, or the edit is lost.
    columns[7] = prices;
    table.insert(QStringLiteral("columns"), columns);
    return table.toCborValue().toCbor();
}

void datasetPackets()
{
    // packet is kept so that the broken seeds below are cut from, or extended from, these same
    // valid bytes.
    const QByteArray packet = DataPacket::encode(sampleTable());
    seed("datapacket", "valid-every-kind", packet);
    // sampleTable() builds a new table on each call. Here only its fields are kept, which gives a
    // packet with the full schema and no rows.
    seed("datapacket", "valid-no-rows", DataPacket::encode(DataTable(sampleTable().fields())));
    seed("datapacket", "valid-no-fields", DataPacket::encode(DataTable()));
    // Keeps the first half of the bytes, with size / 2 rounded down.
    seed("datapacket", "broken-truncated", packet.left(packet.size() / 2));
    // One zero byte after a complete packet. A decoder that stops at the packet's end still has to
    // notice the leftover byte.
    seed("datapacket", "broken-trailing-byte", packet + '\0');
    seed("datapacket", "broken-not-cbor", "not a packet");
    // The packet is taken in map form so that a single key can be changed and encoded again. Here
    // the version is set to 99 while everything else stays valid.
    QCborMap other = DataPacket::toCbor(sampleTable());
    other.insert(QStringLiteral("version"), 99);
    seed("datapacket", "broken-unknown-version", other.toCborValue().toCbor());
    seed("datapacket", "broken-decimal-beyond-precision", withPrice(DataPacket::toCbor(sampleTable()), "999999999999999.5"));
}

void lookupStreams()
{
    // The lookup fields use the short form: a name and a type, plus a length on the two string
    // fields.
    DataTable list({{QStringLiteral("Code"), FieldType::String, 20}, {QStringLiteral("Description"), FieldType::String, 100},
                    {QStringLiteral("UNIQUE_ID"), FieldType::Int32}, {QStringLiteral("Selected"), FieldType::Boolean},
                    {QStringLiteral("Taken"), FieldType::Timestamp}, {QStringLiteral("Day"), FieldType::Date}});
    QString error;
    // A euro sign and accented letters in Description, and a leap day in Day. The second row is
    // all nulls.
    must(list.appendRow({QStringLiteral("GL"), QStringLiteral("Glass \u20ac caf\u00e9"), 7, true,
                         QDateTime(QDate(2025, 3, 30), QTime(1, 30)), QDate(2024, 2, 29)},
                        &error),
         error);
    must(list.appendRow(QVariantList(list.fieldCount()), &error), error);
    // stream is kept, because each damaged variant below starts from these exact bytes.
    const QByteArray stream = MemDataStream::write(list);
    seed("lookupstream", "valid-code-list", stream);
    seed("lookupstream", "valid-no-rows", MemDataStream::write(DataTable(list.fields())));
    // Drops the last three bytes of an otherwise valid stream.
    seed("lookupstream", "broken-truncated", stream.left(stream.size() - 3));
    // Replaces the first three bytes and keeps the length, so only the signature differs from the
    // valid stream.
    seed("lookupstream", "broken-signature", QByteArray("Vex") + stream.mid(3));
    // A field count far beyond what the bytes can hold.
    QByteArray forged = stream;
    // Writing through operator[] detaches forged from the shared data, so stream stays unchanged.
    // The stream must be longer than 11 bytes for this index to exist.
    forged[11] = char(0x7f);
    seed("lookupstream", "broken-field-count", forged);
}

void encipheredPackets()
{
    QByteArray packet;
    QString error;
    // makePacket gives the complete packet from the table. The next seed is the plain DataPacket
    // of the same table passed through deflateRaw alone.
    must(PacketCipher::makePacket(sampleTable(), &packet, &error), error);
    seed("packetcipher", "valid-packet", packet);
    QByteArray deflated;
    must(PacketCipher::deflateRaw(DataPacket::encode(sampleTable()), &deflated, &error), error);
    seed("packetcipher", "valid-deflated-dataset", deflated);
    // Drops five bytes from the end. The seed's name marks the result as no longer a whole number
    // of blocks.
    seed("packetcipher", "broken-not-whole-blocks", packet.left(packet.size() - 5));
    QByteArray lastBlock = packet;
    // XOR with 0x5a flips four bits of the last byte and keeps the length, so only the final
    // block's content changes.
    lastBlock[lastBlock.size() - 1] = char(lastBlock.at(lastBlock.size() - 1) ^ 0x5a);
    seed("packetcipher", "broken-last-block", lastBlock);
    // Keeps half of the deflated bytes, so the compressed stream ends early.
    seed("packetcipher", "broken-deflate-cut", deflated.left(deflated.size() / 2));
    // Bombs of a few kilobytes: two million NULL rows (a valid packet that would take far more
    // memory than its size allows), and thirty megabytes of zeros.
    QByteArray bomb;
    // The bytes of the null-rows bomb come from PacketBombs and are sealed as they are.
    must(PacketCipher::seal(twoMillionNullRows(), &bomb, &error), error);
    seed("packetcipher", "broken-bomb-of-nulls", bomb);
    // 30 << 20 is 31,457,280 zero bytes (30 MiB). bomb is filled again by seal() for the second
    // file.
    must(PacketCipher::seal(QByteArray(30 << 20, '\0'), &bomb, &error), error);
    seed("packetcipher", "broken-bomb-of-zeros", bomb);
}

void wireMessages()
{
    using namespace Wire;
    // The request carries one parameter of each simple kind: text, a 64-bit value above 2^53, a
    // boolean, a blob with a zero byte and 0xff, and a DateTime parameter built from its three
    // parts, with encodeDateTime giving the value.
    seed("wirecodec", "valid-request",
         encodeRequest({QStringLiteral("SyncService"), QStringLiteral("GetTableChanges"),
                        {Param::string(QStringLiteral("TableName"), QStringLiteral("_dyn_sample")),
                         Param::int64(QStringLiteral("HighWater"), 9007199254740993),
                         Param::boolean(QStringLiteral("First"), true),
                         Param::binary(QStringLiteral("Blob"), QByteArray("\x00\xff", 2)),
                         Param{QStringLiteral("When"), Type::DateTime, encodeDateTime(QDateTime(QDate(2025, 3, 30), QTime(1, 30)))}}}));
    // A successful reply whose Rows parameter carries the whole sample table as an encoded Table
    // value. The two empty braces leave the last two Reply members empty.
    const QByteArray reply = encodeReply(Reply{true,
                                               {Param::int32(QStringLiteral("Result"), 3),
                                                Param{QStringLiteral("Rows"), Type::Table, encodeTable(sampleTable())}},
                                               {},
                                               {}});
    seed("wirecodec", "valid-reply", reply);
    // Reply::error builds the failure form of a reply from an error name and a text to show.
    seed("wirecodec", "valid-error-reply", encodeReply(Reply::error(QStringLiteral("ServerError"), QStringLiteral("text to show"))));
    // Drops the last seven bytes of the valid reply.
    seed("wirecodec", "broken-truncated", reply.left(reply.size() - 7));
    // Zero bytes: an input with nothing in it at all.
    seed("wirecodec", "broken-empty", QByteArray());
    // A parameter's value nested as deep as a message may be (the message's map, its parameter
    // list and the parameter are 3 levels), and one level more, of arrays, maps and tags.
    const QString here = QStringLiteral("the value goes here");
    // One string parameter whose value is easy to find in the bytes. The nested seeds below swap
    // that value's encoding for chains of containers.
    const QByteArray shallow = encodeRequest({QStringLiteral("S"), QStringLiteral("O"), {Param::string(QStringLiteral("P"), here)}});
    // The text's encoding must occur in the request. Otherwise at would be -1 and the splice below
    // would cut at the wrong place.
    const qsizetype at = shallow.indexOf(QCborValue(here).toCbor());
    // Keeps every byte before and after the value, and puts in its place levels copies of one
    // container prefix followed by a single zero byte as the innermost value. Only the number of
    // levels sets how deep the parameter goes.
    const auto nested = [&](const QByteArray &level, int levels) {
        return shallow.left(at) + level.repeated(levels) + QByteArray(1, '\0') + shallow.mid(at + QCborValue(here).toCbor().size());
    };
    // MaxNesting - 3 arrays plus the 3 message levels make exactly MaxNesting levels. With a bound
    // of 10, for example, that is 7 arrays, while the next seed's 8 arrays reach 11.
    seed("wirecodec", "unusual-arrays-at-the-bound", nested("\x81", MaxNesting - 3));
    seed("wirecodec", "broken-arrays-past-the-bound", nested("\x81", MaxNesting - 2));
    // Each map level takes two bytes, a one-pair map header and its key, and the next level stands
    // as that pair's value.
    seed("wirecodec", "broken-maps-past-the-bound", nested(QByteArray("\xa1\x00", 2), MaxNesting - 2));
    seed("wirecodec", "broken-tags-past-the-bound", nested("\xc6", MaxNesting - 2));
}

// Messages with byte strings long enough to be held beside them, at the edge of that length and
// inside a table.
void longByteMessages()
{
    using namespace Wire;
    // Per the comment above, LongBytes::MinSize marks the length from which byte strings are held
    // beside the message. The request has one string at exactly that length and one a byte short
    // of it.
    const QByteArray attachment(LongBytes::MinSize, 'a');
    seed("longbytes", "valid-request",
         encodeRequest({QStringLiteral("SampleService"), QStringLiteral("AddAttachment"),
                        {Param::binary(QStringLiteral("Content"), attachment),
                         Param::binary(QStringLiteral("Short"), attachment.left(LongBytes::MinSize - 1))}}));
    DataTable table({{QStringLiteral("ID"), FieldType::Int64, 0, 0, true},
                     {QStringLiteral("CONTENT"), FieldType::Blob, 0, 0, false}});
    QString error;
    // A blob of MinSize + 1 bytes in a table, just over the edge, so that held bytes are also
    // reached from inside an encoded table.
    must(table.appendRow({qint64(1), QByteArray(LongBytes::MinSize + 1, 'b')}, &error), error);
    // held collects long strings while the reply is built. encodeReply is given the same object
    // that hold() and encodeTable filled.
    LongBytes held;
    // Elements of a braced list are evaluated left to right, so hold(attachment) runs before
    // encodeTable adds the table's blob to held.
    const Reply reply{true,
                      {Param::binary(QStringLiteral("Result"), held.hold(attachment)),
                       Param{QStringLiteral("Rows"), Type::Table, encodeTable(table, held)}},
                      {},
                      {}};
    const QByteArray encoded = encodeReply(reply, held);
    seed("longbytes", "valid-reply", encoded);
    // Drops the last 100 bytes of the encoded reply.
    seed("longbytes", "broken-truncated", encoded.left(encoded.size() - 100));
}

// Requests for the server's handlers, as the program sends them.
void serverRequests()
{
    using namespace Wire;
    // Each call wraps one service, operation and parameter list in a request and writes it under
    // the dispatcher target.
    const auto request = [](const char *name, const QString &service, const QString &operation, const QList<Param> &params) {
        seed("dispatcher", name, encodeRequest({service, operation, params}));
    };
    const QString sync = QStringLiteral("SyncService");
    // A Where parameter selecting rows with UPDATE_ID greater than 0, and a MaxRows of 10.
    request("valid-get-data", sync, QStringLiteral("GetData"),
            {Param::string(QStringLiteral("DatasetName"), QStringLiteral("_DYN_SAMPLE")),
             Param{QStringLiteral("Where"), Type::Where, encodeWhere({{QStringLiteral("UPDATE_ID"), WhereItem::Greater, qint64(0)}})},
             Param::int32(QStringLiteral("MaxRows"), 10)});
    const QString postbox = QStringLiteral("PostboxV9Service");
    // An insert carries no key values (the empty braces) and gives the new row's values as
    // field-value pairs.
    RowChange insert{RowChange::Insert, {},
                     {{QStringLiteral("FILENAME"), QStringLiteral("samples.xml")}, {QStringLiteral("CONTENT"), QByteArray("<QOVAData/>")}}};
    request("valid-update-data", postbox, QStringLiteral("UpdateData"),
            {Param::string(QStringLiteral("DatasetName"), QStringLiteral("FILE_TO_INSERT_FROM_LA_EX")),
             Param{QStringLiteral("Changes"), Type::Changes, encodeChanges({insert})}});
    request("valid-execute-command", QStringLiteral("FileUploadService"), QStringLiteral("ExecuteCommand"),
            {Param::string(QStringLiteral("CommandName"), QStringLiteral("attachment_delete")),
             Param{QStringLiteral("Params"), Type::Params, encodeDatasetParams({{QStringLiteral("ID"), qint64(1)}})}});
    request("valid-decode-file", postbox, QStringLiteral("DecodeFile"), {Param::int64(QStringLiteral("Id"), 1)});
    // The service name comes from the auto-update interface header's constant, so the seed follows
    // that constant if it changes.
    request("valid-verify-update-status", HYAutoUpdateService_ServiceName, QStringLiteral("VerifyUpdateStatus"),
            {Param::string(QStringLiteral("LastUpdateID"), QString())});
    // ClientFiles goes out as an empty CBOR array, a call that lists no client files.
    request("valid-get-updates-info", HYAutoUpdateService_ServiceName, QStringLiteral("GetUpdatesInfo"),
            {Param::string(QStringLiteral("UpdateID"), QString()),
             Param{QStringLiteral("ClientFiles"), Type::Array, QCborArray()}});
    // An operation name the seed marks as unknown, sent with no parameters.
    request("broken-unknown-call", sync, QStringLiteral("DropEverything"), {});
}

void tableParts()
{
    using namespace Wire;
    // encodeTable gives a CBOR value, and toCbor turns it into bytes. The tablecodec seeds are
    // table parts alone, with no message around them.
    seed("tablecodec", "valid-table", encodeTable(sampleTable()).toCbor());
    DatasetSchema schema{QStringLiteral("_DYN_SAMPLE"), sampleTable().fields(), {QStringLiteral("ID")},
                         {QStringLiteral("LOCAL_AUTHORITY__CODE")}, true};
    seed("tablecodec", "valid-schema", encodeSchema(schema).toCbor());
    seed("tablecodec", "valid-params", encodeDatasetParams({{QStringLiteral("CODE"), QStringLiteral("DEMO")},
                                                             {QStringLiteral("SINCE"), qint64(5)}}).toCbor());
    // The second condition compares CODE with a null QVariant.
    seed("tablecodec", "valid-where", encodeWhere({{QStringLiteral("UPDATE_ID"), WhereItem::Greater, qint64(10)},
                                                   {QStringLiteral("CODE"), WhereItem::Different, QVariant()}}).toCbor());
    RowChange insert{RowChange::Insert, {}, {{QStringLiteral("ID"), qint64(1)}, {QStringLiteral("CODE"), QStringLiteral("X")}}};
    // An update carries the key values (ID 1) apart from the changed values (CODE becomes Y).
    RowChange update{RowChange::Update, {{QStringLiteral("ID"), qint64(1)}}, {{QStringLiteral("CODE"), QStringLiteral("Y")}}};
    seed("tablecodec", "valid-changes", encodeChanges({insert, update}).toCbor());
    QCborMap table = encodeTable(sampleTable()).toMap();
    // rowCount 1000 for a table that holds three rows, so the count and the columns disagree.
    table.insert(QStringLiteral("rowCount"), 1000);
    seed("tablecodec", "broken-row-count", table.toCborValue().toCbor());
    // "1" followed by 40 zeros has 41 digits before any point, far past PRICE's 14. A fresh map
    // from encodeTable is used here, not the one given the wrong rowCount above.
    seed("tablecodec", "broken-decimal-beyond-precision", withPrice(encodeTable(sampleTable()).toMap(), "1" + QByteArray(40, '0')));
}

void settingsFiles()
{
    // VARNEX_SOURCE_DIR is a string macro the build must define. The shipped AutoUpdate.ini is
    // read from the source tree, so the seed follows the file as it stands.
    QFile staged(QStringLiteral(VARNEX_SOURCE_DIR "/resources/AutoUpdate.ini"));
    must(staged.open(QIODevice::ReadOnly), staged.errorString());
    const QByteArray autoUpdate = staged.readAll();
    seed("inifile", "valid-autoupdate", autoUpdate);
    // CRLF line ends, a comment line, spaces around '=', a trailing space, an empty line, and the
    // key Twice set two times.
    seed("inifile", "valid-installation-crlf",
         "; Installation settings\r\n[Settings]\r\nLocalDataLocation=%APP%/data\r\nServerAddress = http://127.0.0.1:8099/bin \r\n"
         "\r\n[Contact]\r\nWebsite=http://site/\r\nTwice=first\r\nTwice=second\r\n");
    // é as the single Latin-1 byte 0xe9, and no newline after the last line.
    seed("inifile", "unusual-latin1-no-final-newline", "[Contact]\nHelplineNumber=0800 caf\xe9");
    // A UTF-8 mark, then a Latin-1 byte in one value and 0xff 0xfe in another. The literal is
    // split after \xe9 because a hex escape takes every hex digit that follows it, and "es" starts
    // with one.
    seed("inifile", "unusual-utf8-mark-bad-bytes", "\xef\xbb\xbf[Settings]\nLocalDataLocation=/srv/donn\xe9" "es\nK=\xff\xfe\n");
    seed("inifile", "broken-no-sections", "=\n[\n]]\n[S\nkey without value\n\0\n");

    // The same shipped file is also the valid seed for the update settings reader.
    seed("updatesettings", "valid-staged", autoUpdate);
    // Every section of the update settings with plausible values. The Directories lines vary
    // slashes, flags, the '|' part and the spacing.
    seed("updatesettings", "valid-every-section",
         "[Configuration]\nLastUpdateID=R7\nInteractive=0\nForceDownload=1\n"
         "[Directories]\n1=$APPLICATION\\*.exe,RECURSIVE\n2=$APPLICATION/lib/*.so|lib, true \n3=sub/*\n"
         "[AutoUpdateClient]\nServiceName=HYAutoUpdateService\nDownloadBufferSize=1024\nTemporaryFileNamePrefix=$$\n"
         "[Message]\nClass=TROBinMessage\n"
         "[Channel]\nClass=TROWinInetHTTPChannel\nTargetURL=http://h:1/bin\nTimeOut=2500\nKeepAlive=FALSE\nUserAgent=x\n");
    // The Channel section names a class other than the one in the valid seed.
    seed("updatesettings", "broken-unknown-class", "[Message]\nClass=TROBinMessage\n[Channel]\nClass=TIndyHTTPChannel\n");
    // Values of the wrong kind (yes, big, -5, maybe), an unknown key, and keys and class names in
    // other letter cases.
    seed("updatesettings", "broken-bad-values",
         "[Configuration]\nForceDownload=yes\n[AutoUpdateClient]\nDownloadBufferSize=big\nNoSuch=1\n"
         "[Message]\nclass=trobinmessage\n[Channel]\nCLASS=httpchannel\nTimeOut=-5\nKeepAlive=maybe\n");
}

void commandLines()
{
    // Joins the arguments with one zero byte between each pair and none at either end. For
    // example, {"a", "-b"} gives the four bytes a, 0, '-', b.
    const auto args = [](std::initializer_list<const char *> list) {
        QByteArray out;
        for (const char *a : list) {
            // The first argument is told apart by pointer, not by text. Only for the list's first
            // element is out still empty and a equal to *list.begin(), so a later argument with
            // the same text still gets its separator.
            if (!out.isEmpty() || a != *list.begin())
                out += '\0';
            out += a;
        }
        return out;
    };
    // The program name, then every switch followed by its value.
    seed("commandline", "valid-batch",
         args({"varnex-desktop", "-username", "a@b.com", "-password", "x", "-personality", "af", "-allowinvalidtoimport",
               "-filetoimport", "/tmp/in.xml"}));
    // Switch names in mixed letter cases.
    seed("commandline", "valid-any-case", args({"varnex-desktop", "-UserName", "A@B", "-PERSONALITY", "food"}));
    // The username switch is followed by another switch instead of a value.
    seed("commandline", "unusual-value-is-a-switch", args({"varnex-desktop", "-username", "-filetoimport", "x.xml"}));
    // The last switch has no value after it.
    seed("commandline", "unusual-switch-at-end", args({"varnex-desktop", "-filetoimport"}));
}

void updateAnswers()
{
    using namespace Wire;
    // enumName turns usNeedsUpdate into its name, and the status goes out as a text Result.
    seed("updateanswer", "valid-status",
         encodeReply(Reply{true,
                           {Param::string(QStringLiteral("Result"), enumName(usNeedsUpdate)),
                            Param::string(QStringLiteral("CurrentUpdateID"), QStringLiteral("R2")),
                            Param::string(QStringLiteral("UserData"), QString())},
                           {},
                           {}}));
    THYFileUpdateInfo file;
    file.Operation = uoAddOrReplace;
    file.FileName = QStringLiteral("$APPLICATION/varnex-desktop");
    // 5,000,000,000 is more than a 32-bit unsigned value holds (at most 4,294,967,295), so Size
    // has to survive as a 64-bit value.
    file.Size = 5000000000;
    file.TimeStamp = QDateTime(QDate(2025, 2, 1), QTime(10, 0));
    file.Version = QStringLiteral("1.0.2.0");
    // The deleted entry sets only its operation and its name. Its other members keep their
    // defaults.
    THYFileUpdateInfo removed;
    removed.Operation = uoDelete;
    removed.FileName = QStringLiteral("$APPLICATION/old.so");
    seed("updateanswer", "valid-file-list",
         encodeReply(Reply{true, {Param{QStringLiteral("Result"), Type::Array, writeFileUpdateInfoArray({file, removed})}}, {}, {}}));
    // Result 4 with the four bytes "0123" as Data.
    seed("updateanswer", "valid-file-data",
         encodeReply(Reply{true,
                           {Param::int32(QStringLiteral("Result"), 4), Param::binary(QStringLiteral("Data"), "0123")},
                           {},
                           {}}));
    // The entry's own map form, with Operation replaced by the text uoExplode and the rest left
    // valid.
    QCborMap badEnum = file.write().toMap();
    badEnum.insert(QStringLiteral("Operation"), QStringLiteral("uoExplode"));
    seed("updateanswer", "broken-unknown-operation",
         encodeReply(Reply{true, {Param{QStringLiteral("Result"), Type::Array, QCborArray{badEnum}}}, {}, {}}));
    // The status reply with Result as the integer 1 instead of text.
    seed("updateanswer", "broken-status-not-text",
         encodeReply(Reply{true, {Param::int32(QStringLiteral("Result"), 1)}, {}, {}}));
}

// The built-in report definitions as they stand in the source, and a few that must be refused.
void reportDefinitions()
{
    // Each built-in definition is read from the source tree and written as valid- plus its name in
    // lower case, so FoodForm becomes valid-foodform. A missing file stops the run with its name
    // in the message.
    for (const char *name : {"FoodForm", "FeedForm", "FoodReport", "FeedReport", "Label", "A4Label"}) {
        QFile file(QStringLiteral(VARNEX_SOURCE_DIR "/src/reports/definitions/%1.xml").arg(QLatin1String(name)));
        must(file.open(QIODevice::ReadOnly), file.fileName() + QStringLiteral(": ") + file.errorString());
        // The temporary from toLower() lives until the end of the full expression, so constData
        // stays valid for the whole seed() call.
        seed("reportdefinition", ("valid-" + QByteArray(name).toLower()).constData(), file.readAll());
    }
    // A definition whose root element is TfrxReport rather than varnex-report.
    seed("reportdefinition", "broken-designer-fr3",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TfrxReport Version=\"6.9\" ScriptLanguage=\"PascalScript\">\n"
         "<TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\"/>\n</TfrxReport>\n");
    // Entity b expands to five copies of a, eight characters each, so the text item holds 40
    // characters.
    seed("reportdefinition", "broken-entities",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>\n"
         "<varnex-report version=\"1\"><page/><band each=\"once\" height=\"5\"><text x=\"0\" y=\"0\" width=\"9\" "
         "height=\"5\">&b;</text></band></varnex-report>\n");
    // The barcode starts at x 90 and is 20 wide. Its right edge at 110 lies past the custom page's
    // width of 102.
    seed("reportdefinition", "broken-item-outside-band",
         "<varnex-report version=\"1\"><page size=\"custom\" width=\"102\" height=\"54\"/>"
         "<band each=\"sample\" height=\"50\"><barcode x=\"90\" y=\"0\" width=\"20\" height=\"10\" name=\"CODE\"/></band>"
         "</varnex-report>");
    // Three columns on A5, a size-40 font in a field 5 high that may grow and has a padding of
    // 4.9, a new page for each sample, and a barcode fed from the SUBSTANCE field.
    seed("reportdefinition", "unusual-grow-columns-barcode-of-text",
         "<varnex-report version=\"1\"><page size=\"A5\" columns=\"3\"/><font name=\"f\" family=\"DejaVu Sans\" size=\"40\"/>"
         "<band each=\"sample\" height=\"5\" new-page=\"true\"><field x=\"0\" y=\"0\" width=\"10\" height=\"5\" font=\"f\" "
         "name=\"FOOD_DESCRIPTION\" grow=\"true\" padding=\"4.9\"/></band>"
         "<band each=\"result\" height=\"8\"><barcode x=\"0\" y=\"0\" width=\"40\" height=\"8\" name=\"SUBSTANCE\"/></band>"
         "</varnex-report>");
}

// The two result blobs as the central server writes them, and damaged ones.
void resultBlobs()
{
    QString error;
    // The 21 values follow the order of resultFields(), so this list must change whenever that
    // field list does.
    DataTable results(ResultBlobs::resultFields());
    must(results.appendRow({qint64(1), QStringLiteral("DEMO0990001"), QStringLiteral("0.020000"), QString(), QStringLiteral("N"),
                            QStringLiteral("<"), QDate(2024, 3, 8), QTime(9, 15), QDateTime(QDate(2024, 3, 8), QTime(9, 15)),
                            QStringLiteral("< 0.02"), QStringLiteral("Lead"), QStringLiteral("mg/kg"), QString(), QStringLiteral("B123"),
                            QString(), QString(), QStringLiteral("0.004"), QStringLiteral("98%"), QStringLiteral("No"),
                            QStringLiteral("0.02"), QStringLiteral("PB")},
                           &error),
         error);
    const QByteArray packet = ResultBlobs::writeResults(results);
    seed("resultblobs", "valid-results", packet);
    // Drops the last nine bytes of the results packet.
    seed("resultblobs", "broken-results-cut", packet.left(packet.size() - 9));
    DataTable outcomes(ResultBlobs::outcomeFields());
    // The outcome text holds a tab and a newline, the same characters that separate values and
    // lines in the hand-written outcome seeds below.
    must(outcomes.appendRow({QStringLiteral("7"), QStringLiteral("S1"), QStringLiteral("Satisfactory:\tno action\nneeded")}, &error),
         error);
    // The second outcome leaves its middle value null and its last value empty.
    must(outcomes.appendRow({QStringLiteral("8"), QVariant(), QString()}, &error), error);
    // writeOutcomes returns text, which is turned into UTF-8 bytes for the seed.
    seed("resultblobs", "valid-outcomes", ResultBlobs::writeOutcomes(outcomes).toUtf8());
    // A header and one row whose value holds a backslash followed by q.
    seed("resultblobs", "broken-outcomes-escape", "varnex-outcomes 1\nID\tFAILCODE\n1\tA\\q\n");
    // CRLF lines, a header of two columns, and a row with only one value.
    seed("resultblobs", "broken-outcomes-count", "varnex-outcomes 1\r\nID\tFAILCODE\r\n1\r\n");
}

// Sample exchange documents as the program writes them and as others might, and refused ones.
void sampleXml()
{
    TXMLDocument doc;
    TXMLQOVAData root = GetQOVAData(doc);
    // The date is given as text, day first.
    root.FileInfo().SetDateGenerated(u"17/05/2024");
    root.FileInfo().SetSampleCount(1);
    root.FileInfo().SetFileSource(u" ");
    TXMLSampleType sample = root.Sample().Add();
    sample.SetRecordType(u"FOOD");
    sample.SetSampleNumber(u"DEMO0990001");
    // An ampersand and angle brackets in a value, which the writer has to escape.
    sample.SetPremisesName(u"Smith & Sons <Bakers>");
    // CRLF, a trailing space and a character beyond U+FFFF, which takes two UTF-16 units.
    sample.SetSampleComments(QString::fromUtf8("line one\r\nline two \u00c5 \U0001F600"));
    sample.SetDurabilityDay(3);
    sample.SetIsSurvey(true);
    // An empty string, set explicitly.
    sample.SetLaboratoryComments(u"");
    TXMLResultType result = sample.Result().Add();
    result.SetOutput(u"< 0.02");
    result.SetResult(u"0.02");
    seed("samplexml", "valid-document", doc.XML());
    // Within sampleXml this local hides the namespace counter of the same name. seed() still
    // raises the counter.
    const QByteArray written = doc.XML();
    // Keeps the first half of the written document.
    seed("samplexml", "broken-cut", written.left(written.size() / 2));
    // A lower-case root, qovadata, in place of QOVAData.
    seed("samplexml", "broken-other-root", "<?xml version=\"1.0\"?>\n<qovadata><FileInfo/></qovadata>\n");
    // An internal DTD in which entity b expands to four copies of a, used inside FileSource.
    seed("samplexml", "broken-doctype-entities",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE QOVAData [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>\n"
         "<QOVAData><FileInfo><FileSource>&b;</FileSource></FileInfo></QOVAData>\n");
    // A document type that names an external system file.
    seed("samplexml", "broken-external-entity",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE QOVAData SYSTEM \"file:///etc/passwd\">\n<QOVAData/>\n");
    // What another writer might produce: a comment, an unknown attribute and element, CDATA, mixed
    // text, character references and a processing instruction.
    seed("samplexml", "unusual-peer-document",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- elsewhere -->\n<QOVAData v=\"2\">\n"
         "<FileInfo><SampleCount>1</SampleCount><Extra/></FileInfo>\n"
         "<Sample id=\"1\"><BrandName><![CDATA[A & B]]></BrandName>mixed<Result><Result>&#13;&#x1F600;</Result></Result>"
         "</Sample>\n<?pi data?></QOVAData>\n");
}

// The shipped field definitions, one written by the fields themselves, and broken ones.
void importFields()
{
    // The shipped definitions are read from the source tree. The written seed is rebuilt from them
    // below, so both seeds change when the file does.
    QFile shipped(QStringLiteral(VARNEX_SOURCE_DIR "/resources/XMLImportDefinitions/SampleFieldDefs.XML"));
    must(shipped.open(QIODevice::ReadOnly), shipped.errorString());
    const QByteArray definitions = shipped.readAll();
    seed("importfields", "valid-shipped", definitions);
    // written starts with a ROOT line and the opening FieldList tag. Each field that
    // ReadImportDefinitions parses from the shipped file then adds its own XML and a newline.
    QByteArray written = "ROOT=[Samples|Sample]\n<FieldList>\n";
    for (const auto &field : ReadImportDefinitions(definitions, QStringLiteral("shipped")).fields)
        written += field->AsXML().toUtf8() + "\n";
    seed("importfields", "valid-written", written + "</FieldList>\n");
    // UTF-16LE with a byte order mark and CRLF lines, a Mapping that spans lines, a non-ASCII
    // label, and field type names in other letter cases.
    seed("importfields", "unusual-utf16-every-type",
         QStringEncoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom)
             .encode(QStringLiteral("ROOT=[A|B]\r\n<FieldList>\r\n"
                                    "<Field><Name>D</Name><FieldType>xmldatetime</FieldType><Label>Dé</Label>"
                                    "<Mapping>\r\n  [B|C]\r\n  [D]\r\n</Mapping></Field>"
                                    "<Field><Name>T</Name><FieldType>Time</FieldType><Lookup>Country</Lookup></Field>"
                                    "</FieldList>")));
    // Drops the last 40 bytes of the shipped file.
    seed("importfields", "broken-unclosed-field", definitions.left(definitions.size() - 40));
    // A DOCTYPE after the ROOT line, whose entity b is six copies of a at ten characters each, 60
    // characters in one Name.
    seed("importfields", "broken-entity-expansion",
         "ROOT=[A|B]\n<!DOCTYPE FieldList [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>\n"
         "<FieldList><Field><Name>&b;</Name></Field></FieldList>");
}

// A sample exchange document, and damaged ones.
void sampleRecords()
{
    // The LA-2 copy of the fixture's food sample has its Result replaced by text that needs
    // escaping.
    ImportFixture::Sample second = ImportFixture::validFoodSample(QStringLiteral("LA-2"));
    second.insert(QStringLiteral("Result"), QStringLiteral("<nested> & text"));
    const QByteArray document = ImportFixture::document({ImportFixture::validFoodSample(), second});
    seed("samplerecords", "valid-two-samples", document);
    // Declared as Latin-1 with é as one byte. It has text straight inside Sample, an attribute,
    // CDATA with spaces, an unknown element, an empty Sample, and a Sample inside a Sample.
    seed("samplerecords", "unusual-latin1-cdata-attributes",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<QOVAData><Sample code=\"x\">direct"
         "<RecordType>caf\xe9</RecordType><Result><Result><![CDATA[ a  <b> ]]></Result></Result><W><x>1</x></W>"
         "</Sample><Sample/><Sample><Sample><RecordType>inner</RecordType></Sample></Sample></QOVAData>");
    seed("samplerecords", "broken-truncated", document.left(document.size() / 2));
    // An entity declared SYSTEM in the internal subset and used inside A.
    seed("samplerecords", "broken-external-entity",
         "<!DOCTYPE QOVAData [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><QOVAData><Sample><A>&e;</A></Sample></QOVAData>");
}

// Terms written by the CSV module, and files it must refuse.
void translationCsvs()
{
    // Three rows for write(): plain values; a comma, quotes and a line break inside values; and a
    // row that is all empty.
    seed("translationcsv", "valid-written",
         TTranslationsCSVImportDM::write({{QStringLiteral("Premises type"), QStringLiteral("T"), QStringLiteral("Takeaway")},
                                          {QStringLiteral("Brand, name"), QStringLiteral("\"A\""), QStringLiteral("two\nlines")},
                                          {QString(), QString(), QString()}}));
    // A UTF-8 mark, LF line ends, two empty lines and no newline after the last record. The
    // literal is split because a, b and c are hex digits.
    seed("translationcsv", "unusual-mark-lf-empty-lines", "\xef\xbb\xbf" "a,b,c\n\n\nd,e,f");
    // The second record has two values where the first has three.
    seed("translationcsv", "broken-two-values", "a,b,c\r\nd,e\r\n");
    // A quote that opens and never closes.
    seed("translationcsv", "broken-open-quote", "a,\"b,c\r\n");
    // UTF-16LE with its mark, the last value half of a surrogate pair.
    seed("translationcsv", "broken-utf16-lone-surrogate", QByteArray("\xff\xfe" "a\0,\0b\0,\0\x3d\xd8", 12));
    // Single high bytes, with no byte order mark and no valid UTF-8 reading.
    seed("translationcsv", "valid-windows-1252", "Premises type,C,Caf\xe9 \x80\r\n");
    // 0xe9 starts a three-byte UTF-8 sequence, but a comma follows it, so the text is not valid
    // UTF-8 despite the mark.
    seed("translationcsv", "broken-utf8-after-mark", "\xef\xbb\xbf" "a,b,\xe9\r\n");
    // Values at the longest column and one character over it; a line of more values than any file has.
    seed("translationcsv", "unusual-values-at-the-bound",
         "a," + QByteArray(TTranslationsCSVImportDM::ValueLength, 'v') + ",\"" + QByteArray(TTranslationsCSVImportDM::ValueLength - 1, 'w') + "\n\"\r\n");
    // The middle value of the second record has ValueLength + 1 characters.
    seed("translationcsv", "broken-value-over-the-bound", "a,b,c\r\na," + QByteArray(TTranslationsCSVImportDM::ValueLength + 1, 'v') + ",c\r\n");
    // MaxRecordValues commas split one line into MaxRecordValues + 1 values, one over the limit.
    seed("translationcsv", "broken-too-many-values", "a" + QByteArray(CsvReader::MaxRecordValues, ',') + "\r\n");
}

// Premises CSV files (the program writes none: these are written here by hand). The first byte of
// each chooses the chunk size the reader decodes by (1 + byte % 16).
void premisesCsvs()
{
    // Puts the chunk-choosing byte in front of the file. For example, csv(4, ...) is read 1 + 4 %
    // 16 = 5 bytes at a time.
    const auto csv = [](char chunk, const QByteArray &bytes) { return QByteArray(1, chunk) + bytes; };
    // Quoted values with a comma, doubled quotes and a CRLF inside, empty values, and an empty
    // line at the end.
    const QByteArray register_ = "P1,\"Smith, J\",1 High St,,,,AB1 2CD,H,R,A\r\nP2,\"say \"\"hi\"\"\",\"two\r\nlines\",,,,,,,\r\n\r\n";
    seed("premisescsv", "valid-utf8", csv(4, register_));
    // A UTF-8 mark and multi-byte sequences, read 3 bytes at a time. The literal is split so that
    // the hex escape stops before the 9.
    seed("premisescsv", "valid-utf8-mark", csv(2, "\xef\xbb\xbf" "P1,Caf\xc3\xa9,\xe2\x82\xac" "9\n"));
    // A lone CR as a line end, and the bytes 0x81 and 0x8d. The 9 is written as \x39 for the same
    // hex-escape reason.
    seed("premisescsv", "valid-windows-1252", csv(3, "P1,Caf\xe9 \x80\x39\rP2,\x81\x8d\n"));
    QStringEncoder utf16le(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    // With WriteBom, the encoder puts a byte order mark before the text. The character beyond
    // U+FFFF takes two 16-bit units.
    seed("premisescsv", "valid-utf16le", csv(5, utf16le.encode(QStringLiteral("P1,Gr\u00f6\u00dfe,\U0001D11E\r\nP2,\"a,b\"\r\n"))));
    QStringEncoder utf16be(QStringConverter::Utf16BE, QStringConverter::Flag::WriteBom);
    seed("premisescsv", "valid-utf16be", csv(1, utf16be.encode(QStringLiteral("P1,\"x\"\"y\"\n\nP2\n"))));
    QStringEncoder utf32(QStringConverter::Utf32LE, QStringConverter::Flag::WriteBom);
    seed("premisescsv", "valid-utf32le", csv(7, utf32.encode(QStringLiteral("P1,\U0001D11E\r\n"))));
    // 0xc3 starts a two-byte UTF-8 sequence, and the file ends right after it.
    seed("premisescsv", "unusual-utf8-cut-at-the-end", csv(2, "P1,Caf\xc3"));
    seed("premisescsv", "broken-unclosed-quote", csv(6, "P1,a\nP2,\"open,\nmore\n"));
    // The first record's quoted value holds a line break. In the second record, text follows a
    // closing quote.
    seed("premisescsv", "broken-text-after-quote", csv(1, "\"x\ny\",b\n\"P3\"x,b\n"));
    seed("premisescsv", "broken-utf8-after-mark", csv(3, "\xef\xbb\xbf" "P1,Caf\xe9\n"));
    seed("premisescsv", "broken-utf8-mark-cut-at-the-end", csv(1, "\xef\xbb\xbf" "P1,Caf\xc3"));
    // Nine bytes: the 2-byte mark, three 2-byte units and one lone byte, so the UTF-16 text has an
    // odd length.
    seed("premisescsv", "broken-utf16-odd-length", csv(3, QByteArray("\xff\xfe" "P\0" "1\0" ",\0" "x", 9)));
    // Ten bytes in big-endian order: the high surrogate 0xd83d is followed by a comma unit instead
    // of a low surrogate.
    seed("premisescsv", "broken-utf16-lone-surrogate", csv(2, QByteArray("\xfe\xff\0P\0,\xd8\x3d\0,", 10)));
    // The high half of the first byte bounds a value (here 7 characters): just under, at and over
    // it, quoted across lines, in characters of two UTF-16 units; and records of as many values as
    // a record may hold and one more.
    seed("premisescsv", "unusual-values-at-the-bound", csv(0x73, "P1,abcdefg,\"ab\ncd\"\"\",\xf0\x9d\x84\x9e\xf0\x9d\x84\x9e\xc3\xa9xxxx\n"));
    // 0x72 reads 3 bytes at a time with the same bound of 7: abcdefg fits, and abcdefgh has 8
    // characters.
    seed("premisescsv", "broken-value-over-the-bound", csv(0x72, "P1,abcdefg\nP2,abcdefgh,x\n"));
    // 0x75 reads 6 bytes at a time. Counting the doubled quote as one and the CRLF, the quoted
    // value holds more than 7 characters.
    seed("premisescsv", "broken-quoted-value-over-the-bound", csv(0x75, "P1,\"ab\ncd\"\"e\r\nf\",x\n"));
    // MaxRecordValues - 1 commas make exactly MaxRecordValues values in P1, followed by a
    // one-value record.
    seed("premisescsv", "unusual-values-as-many-as-a-record-holds",
         csv(0x01, "P1" + QByteArray(CsvReader::MaxRecordValues - 1, ',') + "\nP2\n"));
    // One comma more gives MaxRecordValues + 1 values.
    seed("premisescsv", "broken-one-value-too-many", csv(0x01, "P1" + QByteArray(CsvReader::MaxRecordValues, ',') + "\n"));
}

// The envelope of a message, with the nonce given so that the seed is the same every time.
QByteArray envelopeWithNonce(const QByteArray &plain, const QByteArray &nonce)
{
    // The key comes from the built-in pass phrase, the same one behind the AesEnvelope that checks
    // the result below.
    const QByteArray key = AesEnvelope::deriveKey(AesEnvelope::builtInPassPhrase());
    const QByteArray aad = AesEnvelope::marker();
    // AES-256-GCM runs here through OpenSSL directly, so the nonce can be chosen. The marker goes
    // in as additional authenticated data, covered by the tag but not enciphered.
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    // GCM output is as long as its input. The 16 extra bytes are spare room, which truncate
    // removes below.
    QByteArray cipher(plain.size() + 16, '\0');
    QByteArray tag(AesEnvelope::TagSize, '\0');
    int len = 0, total = 0;
    // The IV length is set before the key and nonce are given. The update with a null output
    // pointer feeds the marker as AAD. The && chain stops at the first step that fails.
    bool ok = EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, int(nonce.size()), nullptr) == 1
        && EVP_EncryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                              reinterpret_cast<const unsigned char *>(nonce.constData())) == 1
        && EVP_EncryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char *>(aad.constData()), int(aad.size())) == 1
        && EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char *>(cipher.data()), &len,
                             reinterpret_cast<const unsigned char *>(plain.constData()), int(plain.size())) == 1;
    // total holds the bytes from the update step, and Final writes after them.
    total = len;
    // The tag is read only after Final, TagSize bytes of it.
    ok = ok && EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char *>(cipher.data()) + total, &len) == 1
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, AesEnvelope::TagSize, tag.data()) == 1;
    // The context is freed before the failure check, whether encryption worked or not.
    EVP_CIPHER_CTX_free(ctx);
    must(ok, QStringLiteral("the envelope seed cannot be enciphered"));
    // total + len is the ciphertext length, equal to plain.size() under GCM.
    cipher.truncate(total + len);
    // The layout is marker, nonce, ciphertext, tag. unwrap must turn this exact form back into
    // plain, or the run stops instead of writing a seed that does not open.
    const QByteArray message = AesEnvelope::marker() + nonce + cipher + tag;
    must(AesEnvelope(AesEnvelope::builtInPassPhrase()).unwrap(message) == plain, QStringLiteral("the envelope seed does not open"));
    return message;
}

void aesEnvelopes()
{
    const QByteArray request = Wire::encodeRequest({QStringLiteral("LoginService"), QStringLiteral("Login"), {}});
    // A fixed nonce makes the envelope identical on every run, so running the tool again leaves
    // these seeds unchanged.
    const QByteArray nonce("0123456789ab", AesEnvelope::NonceSize);
    const QByteArray wrapped = envelopeWithNonce(request, nonce);
    seed("aesenvelope", "valid-request", wrapped);
    // An empty message still carries the marker, nonce and tag, and opens to zero bytes.
    seed("aesenvelope", "valid-empty-message", envelopeWithNonce(QByteArray(), nonce));
    QByteArray damaged = wrapped;
    // Flipping the lowest bit of the last byte changes the tag while every other byte stays valid.
    damaged[damaged.size() - 1] = char(damaged.at(damaged.size() - 1) ^ 0x01);
    seed("aesenvelope", "broken-tag", damaged);
    // The marker and nonce followed by only three bytes.
    seed("aesenvelope", "broken-truncated", wrapped.left(AesEnvelope::marker().size() + AesEnvelope::NonceSize + 3));
    // The plain request, with no envelope around it.
    seed("aesenvelope", "broken-no-marker", request);
}

// Replies carrying each complex type as a struct result, the way the services answer.
void replyTypes()
{
    using namespace Wire;
    // Starts from a default Reply and sets only its results, so every other member keeps its
    // default.
    const auto reply = [](std::initializer_list<Param> results) {
        Reply r;
        r.results = results;
        return encodeReply(r);
    };
    // Wraps a type's CBOR, as its write() gives it, in a Struct parameter under the given name.
    const auto structure = [](const char *name, const QCborValue &value) {
        return Param{QLatin1String(name), Type::Struct, value};
    };
    VRXLoginInfo login;
    login.UserId = "42";
    login.UserName = "admin@demo.example";
    // The literal puts the single byte 0xe9 in the name.
    login.RealName = "Ann \xe9 Admin";
    login.SessionId = "{5A0C}";
    seed("replytypes", "valid-login", reply({Param::boolean(QStringLiteral("Result"), true), structure("aLoginInfo", login.write())}));
    seed("replytypes", "valid-qova-login",
         reply({Param::boolean(QStringLiteral("Result"), true),
                structure("aLoginInfo", QOVALoginInfo{"7", "Ann", "Admin", "ABC", "{5A0C}"}.write())}));
    // Five complex types in one reply. Their values include a character beyond U+FFFF, a blob with
    // a zero byte and 0xff, the lowest 32-bit int, and an empty byte array.
    seed("replytypes", "valid-siblings",
         reply({structure("Incident", SupportIncident{"ABC", "Demo council", "Ann", "ann@demo.example", "01234",
                                                      QStringLiteral("Caf\u00e9 \U0001D11E"), "shot.png",
                                                      QByteArray("\x00\x01\xff", 3)}
                                          .write()),
                structure("Upgrade", UpgradeInfo{QStringLiteral("2.1"), QStringLiteral("notes"), -2147483647 - 1, true,
                                                 "setup.exe"}
                                         .write()),
                structure("Count", QOVAUpdateCount{1, 2, 3, 6, 4, 5, 6, 15}.write()),
                structure("Update", UpdateData{QByteArray("\x01", 1), QByteArray()}.write()),
                structure("Import", ImportData{"s", "r", "o"}.write())}));
    // The login's own map, with SessionId set to the integer 12 where the valid login has text.
    QCborMap wrongKind = login.write().toMap();
    wrongKind.insert(QStringLiteral("SessionId"), 12);
    seed("replytypes", "broken-field-of-another-kind", reply({structure("aLoginInfo", wrongKind)}));
    // A map cut short: three pairs announced, two and a half there (the wire refuses it).
    seed("replytypes", "unusual-map-cut-short", "\xa3gSamplsAsg+1RemAo");
}

void labels()
{
    TFoodLabel label;
    label.MeatContentDeclared = QStringLiteral("Yes");
    // CRLF, angle brackets and an ampersand in a single declaration.
    label.MeatContentDecaration = QStringLiteral("Pork 42%\r\nBeef <5% & more");
    label.AlergenNoticeDeclared = QStringLiteral("Yes");
    // The Allergens() and VegetarianStatements() lists must hold at least three and two entries
    // for these at() calls.
    label.AlergenNoticeDeclaration = TFoodLabel::Allergens().at(2);
    label.SuitableForVegetarians = TFoodLabel::VegetarianStatements().at(1);
    label.OtherDeclarations = QStringLiteral("Caf\u00e9 \U0001D11E");
    // The expiry keeps a millisecond part, 250.
    label.ExpiryDate = QDateTime(QDate(2026, 3, 29), QTime(1, 30, 0, 250));
    seed("labelxml", "valid-label", label.AsXML().toUtf8());
    // The same label XML also seeds the labeltext target.
    seed("labeltext", "valid-label", label.AsXML().toUtf8());
    // CRLF, lone CR and lone LF line breaks mixed inside values, and a value of spaces only.
    seed("labeltext", "unusual-line-breaks-everywhere",
         "<FoodLabel version=\"1\"><AddedWaterDeclared>Yes\r\nNo\rperhaps\n</AddedWaterDeclared>"
         "<AddedWaterDeclaration>\n\r\n10%\r</AddedWaterDeclaration><SuitableForVegetarians>  </SuitableForVegetarians>"
         "</FoodLabel>");
    seed("labelxml", "valid-empty-label", TFoodLabel().AsXML().toUtf8());
    // An unknown element holding a child and text, and a date with a +05:30 offset.
    seed("labelxml", "unusual-unknown-element-and-offset-date",
         "<FoodLabel version=\"1\"><Later><x/>text</Later><OtherDeclarations>a\rb\nc</OtherDeclarations>"
         "<ExpiryDate>2026-12-11T23:59:59.999+05:30</ExpiryDate></FoodLabel>");
    seed("labelxml", "broken-document-type", "<!DOCTYPE FoodLabel [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><FoodLabel version=\"1\">&e;</FoodLabel>");
    // Version 2, where every valid seed gives 1.
    seed("labelxml", "broken-later-version", "<FoodLabel version=\"2\"/>");
    // Free text where a date belongs.
    seed("labelxml", "broken-expiry-date", "<FoodLabel version=\"1\"><ExpiryDate>tomorrow</ExpiryDate></FoodLabel>");
    // Nested as deep as a label may be, and one level more.
    const auto nestedLabel = [](int levels) {
        // FoodLabel and Later make two levels, so the depth is levels + 2. MaxXmlDepth - 2 reaches
        // exactly MaxXmlDepth, and MaxXmlDepth - 1 goes one past it.
        return "<FoodLabel version=\"1\"><Later>" + QByteArray("<x>").repeated(levels) + QByteArray("</x>").repeated(levels)
             + "</Later></FoodLabel>";
    };
    seed("labelxml", "unusual-nested-at-the-bound", nestedLabel(TFoodLabel::MaxXmlDepth - 2));
    seed("labelxml", "broken-nested-past-the-bound", nestedLabel(TFoodLabel::MaxXmlDepth - 1));
}

void gridLayouts()
{
    GridViewLayout layout;
    // Each column is a name, a flag and a width. NAME has the flag off and a width of 0.
    layout.columns = {{QStringLiteral("TOWN"), true, 120}, {QStringLiteral("CODE"), true, 80}, {QStringLiteral("NAME"), false, 0}};
    layout.sort = {{QStringLiteral("TOWN"), Qt::DescendingOrder}, {QStringLiteral("CODE"), Qt::AscendingOrder}};
    layout.groups = {QStringLiteral("TOWN")};
    // StartsWith with text, Greater with a number, and IsNotNull with a null QVariant.
    layout.filter = {{QStringLiteral("CODE"), GridCondition::StartsWith, QStringLiteral("AB")},
                     {QStringLiteral("COUNT"), GridCondition::Greater, 12},
                     {QStringLiteral("NAME"), GridCondition::IsNotNull, QVariant()}};
    layout.summaries = {{QStringLiteral("CODE"), GridLayoutSummary::Count, QStringLiteral("Premises: ")}};
    seed("gridlayout", "valid-layout", layout.toBytes());
    seed("gridlayout", "valid-empty-layout", GridViewLayout().toBytes());
    // An isNull condition with no value key at all.
    seed("gridlayout", "unusual-filter-without-value",
         R"({"format":"varnex-grid-layout","version":1,"filter":[{"field":"CODE","op":"isNull"}]})");
    seed("gridlayout", "broken-later-version", R"({"format":"varnex-grid-layout","version":9})");
    seed("gridlayout", "broken-unknown-condition",
         R"({"format":"varnex-grid-layout","version":1,"filter":[{"field":"CODE","op":"like"}]})");
    // Bytes that are not JSON.
    seed("gridlayout", "broken-not-json", "\x01\x02 grid stream");
    // JSON nested as deep as the parser takes, and one level more.
    const auto nestedLayout = [](int levels) {
        // The columns value is levels arrays nested inside the outer object, so the depth is
        // levels + 1: 1023 arrays give 1024 levels, and 1024 give 1025.
        return R"({"format":"varnex-grid-layout","version":1,"columns":)" + QByteArray(levels, '[') + QByteArray(levels, ']') + "}";
    };
    seed("gridlayout", "unusual-nested-at-the-bound", nestedLayout(1023));
    seed("gridlayout", "broken-nested-past-the-bound", nestedLayout(1024));
}

// Mail merge templates the zip reader must refuse: a bomb of three kilobytes that would inflate to
// three megabytes, and names that the package cannot hold.
void docxTemplates()
{
    // Builds a package with a content types part, word/document.xml holding document, and a styles
    // part under the given name, by default word/styles.xml.
    const auto package = [](const QByteArray &document, const QByteArray &styles = "word/styles.xml") {
        ZipArchive zip;
        zip.set(QStringLiteral("[Content_Types].xml"), "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>");
        zip.set(QStringLiteral("word/document.xml"), document);
        zip.set(QString::fromLatin1(styles), "<w:styles/>");
        return zip.write();
    };
    // 3 << 20 is 3,145,728 spaces in the document part.
    seed("docxmerge", "broken-bomb.docx", package(QByteArray(3 << 20, ' ')));
    // word/Document.xml differs from word/document.xml only in letter case.
    seed("docxmerge", "broken-name-twice.docx", package("<w:document/>", "word/Document.xml"));
    // A name whose .. parts climb above the package root.
    seed("docxmerge", "broken-name-climbing-out.docx", package("<w:document/>", "word/../../styles.xml"));
    // A name that starts with a slash.
    seed("docxmerge", "broken-name-from-root.docx", package("<w:document/>", "/word/styles.xml"));
    // A document nested as deep as a template may be, and one level more.
    const auto nestedTemplate = [](int levels) {
        // This package has a relationships part pointing at word/document.xml, and no content
        // types part.
        ZipArchive zip;
        zip.set(QStringLiteral("_rels/.rels"),
                "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                "Target=\"word/document.xml\"/></Relationships>");
        // w:document and w:body count as two levels, so levels - 2 paragraphs make the depth
        // exactly levels: 256 at the bound, 257 one past it.
        zip.set(QStringLiteral("word/document.xml"),
                "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
                + QByteArray("<w:p>").repeated(levels - 2) + QByteArray("</w:p>").repeated(levels - 2) + "</w:body></w:document>");
        return zip.write();
    };
    seed("docxmerge", "unusual-nested-at-the-bound.docx", nestedTemplate(256));
    seed("docxmerge", "broken-nested-past-the-bound.docx", nestedTemplate(257));
}

} // namespace

int main(int argc, char *argv[])
{
    // Exactly one argument is taken, the corpus folder. Anything else prints the usage and returns
    // 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    // corpus must be set before the first seed() call, since every seed's path is built from it.
    corpus = QDir(QString::fromLocal8Bit(argv[1]));
    // Each builder writes its own targets, and any failure exits inside it. Reaching the summary
    // line means every seed was written.
    datasetPackets();
    lookupStreams();
    encipheredPackets();
    wireMessages();
    longByteMessages();
    serverRequests();
    tableParts();
    settingsFiles();
    commandLines();
    updateAnswers();
    reportDefinitions();
    resultBlobs();
    sampleXml();
    importFields();
    sampleRecords();
    translationCsvs();
    premisesCsvs();
    aesEnvelopes();
    replyTypes();
    labels();
    gridLayouts();
    docxTemplates();
    std::fprintf(stderr, "%d seeds written to %s\n", written, argv[1]);
    return 0;
}
