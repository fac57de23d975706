// The premises import: the CSV reader, the three XML layouts, the feed risk values, and loads into
// a store (translated, all or nothing, the removal of the premises a file did not bring).

#include "base/ProductNames.h"
#include "base/VarnexError.h"
#include "exchange/CsvReader.h"
#include "exchange/PremisesImporter.h"
#include "exchange/PremisesXmlReader.h"
#include "exchange/TranslationsCSVImport_DM.h"
#include "samples/FakeLookups.h"
#include "support/TestDatabase.h"
#include "support/RepeatedBytes.h"
#include "support/SequentialBytes.h"
#include "support/TestFiles.h"

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <memory>

using Records = QList<QStringList>;
// Tests the premises import from its readers to the database. It covers CsvReader records,
// encodings and faults; PremisesXmlReader's three layouts and its bounds on leaves, characters,
// part length and nesting; feed risk normalisation; and PremisesImporter loads into a
// TestDatabase, checking translation, trimming, all-or-nothing refusal and removal of premises a
// file did not bring. readCsv, readXml and readOutcome turn bytes into comparable results.
// premisesFile writes one set of premises in each format. load and loadError run an importer over
// a file written into the temporary folder. init empties both registers and SYS_TRANSLATION before
// each test.
Q_DECLARE_METATYPE(Records)
// The stored columns of a premises, in the order of storedColumns; an invalid value stands for NULL.
using Stored = QVariantList;
// Registered so that data rows can carry a whole set of expected column values.
Q_DECLARE_METATYPE(Stored)

namespace {

// Every record of the bytes, read as the import reads a file; a blank line reads as {"<blank>"}.
Records readCsv(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // Detects the encoding from the buffer first, then decodes with it, the same two steps the
    // import takes.
    CsvReader reader(buffer, DetectCsvEncoding(buffer));
    Records records;
    CsvRecord record;
    while (reader.next(record))
        records << (record.blank ? QStringList{QStringLiteral("<blank>")} : record.values);
    return records;
}

QByteArray v3(const QByteArray &premises)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PremisesData><FileInfo><DateGenerated>2014-06-01</DateGenerated>"
           "<FileSource>EHO</FileSource><PremisesCount>2</PremisesCount><SchemaVersion>3</SchemaVersion></FileInfo>\n"
           "<PremisesList>\n"
           + premises + "</PremisesList></PremisesData>\n";
}

// What the reader hands over: FileInfo (when there is one) first, then the records in order.
struct XmlRead
{
    // The layout that Read returned.
    PremisesXmlLayout layout = PremisesXmlLayout::V3;
    // Stays empty when the file has no FileInfo.
    PremisesXmlReader::Record fileInfo;
    QList<PremisesXmlReader::Record> records;
};

XmlRead readXml(const QByteArray &xml)
{
    XmlRead read;
    PremisesXmlReader reader;
    // Read calls these in document order as it meets FileInfo and each record.
    reader.OnFileInfo = [&read](const PremisesXmlReader::Record &r) { read.fileInfo = r; };
    reader.OnRecord = [&read](const PremisesXmlReader::Record &r) { read.records << r; };
    read.layout = reader.Read(xml, QStringLiteral("premises.xml"));
    return read;
}

// All that the reader hands over from the device, a line for FileInfo and each record (number,
// line, layout, leaves), or the refusal.
QString readOutcome(QIODevice &device)
{
    QStringList out;
    const auto put = [&out](const PremisesXmlReader::Record &r) {
        // Each line reads like "1 at 6, layout 1: BusinessId=[P1]": the record's number, its line,
        // the layout as a number, then every leaf in order.
        QString line = QStringLiteral("%1 at %2, layout %3:").arg(r.number).arg(r.line).arg(int(r.layout));
        for (const auto &[name, text] : r.leaves)
            line += QStringLiteral(" %1=[%2]").arg(name, text);
        out << line;
    };
    PremisesXmlReader reader;
    // FileInfo and records share one format, so FileInfo appears as a line too.
    reader.OnFileInfo = put;
    reader.OnRecord = put;
    try {
        // After the last record comes "layout N"; a refusal takes its place, so every outcome ends
        // with one or the other.
        out << QStringLiteral("layout %1").arg(int(reader.Read(device, QStringLiteral("premises.xml"))));
    } catch (const VarnexError &e) {
        out << e.message();
    }
    return out.join(QLatin1Char('\n'));
}

// n leaves of one character each, named L.
QByteArray manyLeaves(int n)
{
    // Each leaf adds one element and two characters, its name L and its text x, toward a record's
    // bounds.
    return QByteArray("<L>x</L>").repeated(n);
}

// A premises as a register writes it, by the V3 leaf names; a leaf not listed is left out.
using Leaves = QList<std::pair<const char *, const char *>>;

// The four formats premisesFile writes.
enum class Format { Csv, CP, V3, CAPS };

// The records in a format: a CSV line per record (a leaf left out is an empty column, the format
// having no other way to say it), or XML with each leaf under its layout's name. CP and CAPS have
// no registration number, so they leave it out.
QByteArray premisesFile(Format format, bool feed, const QList<Leaves> &records)
{
    // V3 leaf names paired with their CP names. A V3 leaf missing from this list, such as
    // RegistrationNumber or BusinessAddress3, has no CP name and is dropped from a CP record.
    static const QList<std::pair<const char *, const char *>> cpNames = {
        {"BusinessId", "CODE"},
        {"PremisesName", "PREMISES_NAME"},
        {"BusinessAddress1", "BUSINESS_ADDR_1"},
        {"BusinessAddress2", "BUSINESS_ADDR_2"},
        {"PremisesTypeCode", "PREMISES_TYPE_CODE"},
        {"FoodSafetyRiskCategoryCode", "RISK_CATEGORY_CODE"},
        {"FoodStandardsRiskCategoryCode", "RISK_CATEGORY_FOOD_STAND_CODE"}};
    QByteArray out;
    for (const Leaves &record : records) {
        // Returns the value given for a leaf, or nullptr when the record leaves it out.
        const auto given = [&record](const char *name) -> const char * {
            for (const auto &[leaf, value] : record)
                if (qstrcmp(leaf, name) == 0)
                    return value;
            return nullptr;
        };
        if (format == Format::Csv) {
            QByteArrayList columns;
            // Ten columns in a fixed order. The tenth is RegistrationNumber for feed and
            // FoodStandardsRiskCategoryCode for food. A leaf that is not given becomes an empty
            // column.
            for (const char *name : {"BusinessId", "PremisesName", "BusinessAddress1", "BusinessAddress2", "BusinessAddress3",
                                     "BusinessAddress4", "BusinessPostcode", "FoodSafetyRiskCategoryCode",
                                     "PremisesTypeCode", feed ? "RegistrationNumber" : "FoodStandardsRiskCategoryCode"})
                columns << given(name);
            out += columns.join(',') + "\r\n";
            continue;
        }
        QByteArray leaves;
        for (const auto &[leaf, value] : record) {
            QByteArray name = leaf;
            // CP renames each leaf through cpNames; a leaf with no match keeps its cleared name
            // and is dropped.
            if (format == Format::CP) {
                name.clear();
                for (const auto &[v3Name, cpName] : cpNames)
                    if (qstrcmp(leaf, v3Name) == 0)
                        name = cpName;
            } else if (format == Format::CAPS && name == "RegistrationNumber") {
                name.clear();
            }
            // An empty value is written as a self-closing element, so the leaf is present but
            // empty rather than left out.
            if (!name.isEmpty())
                leaves += *value ? "<" + name + ">" + value + "</" + name + ">" : "<" + name + "/>";
        }
        // CP wraps each record in CPVRXPREM_ME.CP, V3 in Premises, and CAPS in a PremisesList of
        // its own.
        if (format == Format::CP)
            out += "<CPVRXPREM_ME.CP>" + leaves + "</CPVRXPREM_ME.CP>\n";
        else if (format == Format::V3)
            out += "<Premises>" + leaves + "</Premises>\n";
        else
            out += "<PremisesList>" + leaves + "</PremisesList>\n";
    }
    // CP gets its root and V3 the v3() wrapper. CAPS gets a PremisesData root with a FileInfo, and
    // CSV lines are returned bare by the last branch.
    if (format == Format::CP)
        return "<CPVRXPREM_ME>\n" + out + "</CPVRXPREM_ME>\n";
    if (format == Format::V3)
        return v3(out);
    return format == Format::CAPS ? "<PremisesData><FileInfo><PremisesCount>2</PremisesCount></FileInfo>\n" + out
                                        + "</PremisesData>\n"
                                  : out;
}

// Same order as each Stored list in codesTrimmedAndLeavesLeftOut_data, so index i of a list is the
// value expected in column i.
const QStringList storedColumns = {"PREMISES_NAME",       "BUSINESS_ADDR_1",
                                   "BUSINESS_ADDR_2",     "PREMISES_TYPE__CODE",
                                   "RISK_CATEGORY__CODE", "RISK_CATEGORY_FOOD_STAND__CODE",
                                   "REGISTRATION_NUMBER"};

} // namespace

// QtTest runs the private slots in declaration order, with init before each one; the data slots
// supply rows to the slot of the same name without the suffix.
class TestPremisesImport : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void csvRecords_data();
    void csvRecords();
    void csvFaults_data();
    void csvFaults();
    void csvChunksJoinAcrossReads();
    void csvRecordBoundedAsRead_data();
    void csvRecordBoundedAsRead();
    void csvEncodingsAsTheTranslationsImport_data();
    void csvEncodingsAsTheTranslationsImport();

    void xmlLayouts();
    void xmlFaults_data();
    void xmlFaults();
    void recordAtTheBoundsIsRead();
    void longPartAnywhereIsRefused_data();
    void longPartAnywhereIsRefused();
    void deepNestingIsRefused_data();
    void deepNestingIsRefused();
    void plainFileReadAsTheParserReadsIt_data();
    void plainFileReadAsTheParserReadsIt();
    void feedRisk_data();
    void feedRisk();

    void csvLoadIntoFood();
    void xmlLoadIntoFeed();
    void codesTrimmedAndLeavesLeftOut_data();
    void codesTrimmedAndLeavesLeftOut();
    void everyInputFromEveryLayout();
    void faultyFileLeavesRegister_data();
    void faultyFileLeavesRegister();
    void fileChangedBetweenReadsImportsNothing();
    void removalOnlyAfterACleanLoad();
    void codesNoListHoldsAreCounted_data();
    void codesNoListHoldsAreCounted();

private:
    // Writes the bytes to a file of that name in the temporary folder and returns its path; a
    // later call with the same name overwrites the file.
    QString file(const QString &name, const QByteArray &bytes);
    // Runs an importer for the personality with authority ABC and office ABC01; remove asks it to
    // remove premises the file did not bring.
    PremisesImportCounts load(const QString &personality, const QString &path, bool remove = false);
    // Returns the message of the VarnexError the load throws, or an empty string when the load
    // succeeds.
    QString loadError(const QString &personality, const QString &path, bool remove = false);
    // Reads one column of the row with that code. The table and column names are put into the SQL
    // text; the code is bound as a parameter.
    QVariant value(const QString &table, const QString &code, const QString &column);
    int count(const QString &sql);

    std::unique_ptr<TestDatabase> m_store;
    QTemporaryDir m_dir;
};

void TestPremisesImport::initTestCase()
{
    // One store serves all tests; an invalid store stops the test case with its error text.
    m_store = std::make_unique<TestDatabase>();
    QVERIFY2(m_store->isValid(), qPrintable(m_store->errorText()));
}

void TestPremisesImport::init()
{
    // Each test starts with no premises in either register and no translation terms.
    for (const char *table : {"PREMISES_DETAIL", "PREMISES_DETAIL_ANIMAL_FEED", "SYS_TRANSLATION"})
        m_store->exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
}

QString TestPremisesImport::file(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir.filePath(name);
    writeAll(path, bytes);
    return path;
}

PremisesImportCounts TestPremisesImport::load(const QString &personality, const QString &path, bool remove)
{
    PremisesImporter importer(m_store->db(), {personality, QStringLiteral("ABC"), QStringLiteral("ABC01"), remove});
    return importer.Load(path);
}

QString TestPremisesImport::loadError(const QString &personality, const QString &path, bool remove)
{
    try {
        load(personality, path, remove);
    } catch (const VarnexError &e) {
        return e.message();
    }
    return QString();
}

QVariant TestPremisesImport::value(const QString &table, const QString &code, const QString &column)
{
    return m_store->scalar(QStringLiteral("SELECT %1 FROM %2 WHERE CODE = ?").arg(column, table), {code});
}

int TestPremisesImport::count(const QString &sql)
{
    return m_store->scalar(sql).toInt();
}

void TestPremisesImport::csvRecords_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Records>("records");
    // The quoted comma stays inside the value.
    QTest::newRow("quoted comma") << QByteArray("P1,\"Smith, J\",x\n") << Records{{"P1", "Smith, J", "x"}};
    QTest::newRow("doubled quote") << QByteArray("P1,\"a\"\"b\"\n") << Records{{"P1", "a\"b"}};
    // A line break inside quotes belongs to the value, so this text is two records, not three.
    QTest::newRow("quoted line break") << QByteArray("P1,\"two\r\nlines\",x\r\nP2\r\n")
                                       << Records{{"P1", "two\r\nlines", "x"}, {"P2"}};
    // With CRLF line ends the CR belongs to the break, so the tenth value is S and not S followed
    // by CR.
    QTest::newRow("CRLF: no CR in the last value") << QByteArray("P1,,,,,,,,,S\r\nP2,,,,,,,,,T\r\n")
                                                   << Records{{"P1", "", "", "", "", "", "", "", "", "S"},
                                                              {"P2", "", "", "", "", "", "", "", "", "T"}};
    // A CR without a following LF ends a line on its own.
    QTest::newRow("lone CR ends a line") << QByteArray("P1\rP2") << Records{{"P1"}, {"P2"}};
    // The UTF-8 byte-order mark is consumed, so the first value reads P1 with nothing before it.
    QTest::newRow("UTF-8 mark not in the first code") << QByteArray("\xEF\xBB\xBFP1,Caf\xC3\xA9\n")
                                                      << Records{{"P1", QStringLiteral("Café")}};
    QStringEncoder utf16(QStringConverter::Utf16BE, QStringConverter::Flag::WriteBom);
    // UTF-16 big-endian with the mark written by the encoder; the mark alone selects the encoding.
    QTest::newRow("UTF-16 by its mark") << QByteArray(utf16.encode(QStringLiteral("P1,Größe\r\n")))
                                        << Records{{"P1", QStringLiteral("Größe")}};
    // Bytes that are not valid UTF-8 make the reader decode as Windows-1252, as the expected text
    // shows.
    QTest::newRow("not UTF-8: Windows-1252") << QByteArray("P1,Caf\xE9 \x80\x39\n")
                                             << Records{{"P1", QStringLiteral("Café €9")}};
    // Blank lines, with LF or CRLF ends, come back as records of their own.
    QTest::newRow("blank lines are records") << QByteArray("P1\n\nP2\r\n\r\n") << Records{{"P1"}, {"<blank>"}, {"P2"}, {"<blank>"}};
    // A last record without a line end is still read.
    QTest::newRow("no comma, no line end") << QByteArray("P1") << Records{{"P1"}};
    // Empty plain values and empty quoted values both read as empty strings, and the trailing
    // comma adds a last empty value: three in all.
    QTest::newRow("empty values kept") << QByteArray(",\"\",\n") << Records{{"", "", ""}};
}

void TestPremisesImport::csvRecords()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Records, records);
    QCOMPARE(readCsv(bytes), records);
}

void TestPremisesImport::csvFaults_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("cause");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("firstValue");
    QTest::newRow("unclosed quote") << QByteArray("P1,a\nP2,\"open,\nmore\n") << int(CsvError::Cause::UnclosedQuote) << 2
                                    << 4 << "P2";
    QTest::newRow("text after a closing quote") << QByteArray("\"x\ny\",b\n\"P3\"x,b\n")
                                                << int(CsvError::Cause::TextAfterQuote) << 3 << 5 << "P3";
    // Column 6 is the quote after 12 inside a plain value.
    QTest::newRow("quote inside a plain value") << QByteArray("P4,12\" pizza\n") << int(CsvError::Cause::QuoteInValue)
                                                << 1 << 6 << "P4";
}

void TestPremisesImport::csvFaults()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, cause);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QString, firstValue);
    // A reading that completes is a failure; the fault must be a CsvError carrying its cause,
    // line, column and the record's first value.
    try {
        readCsv(bytes);
        QFAIL("the text was read");
    } catch (const CsvError &e) {
        QCOMPARE(int(e.cause()), cause);
        QCOMPARE(e.line(), line);
        QCOMPARE(e.column(), column);
        QCOMPARE(e.firstValue(), firstValue);
    }
}

// The file is decoded a chunk at a time: a doubled quote, a CRLF and a character of several bytes
// cut by the end of a chunk read as whole.
void TestPremisesImport::csvChunksJoinAcrossReads()
{
    // The chunk size the test places its cuts against: 64 KiB.
    const qsizetype chunk = 64 * 1024;
    for (const QByteArray &tail : {QByteArray("\"a\"\"b\"\r\nP2\n"), QByteArray("x\r\nP2\n"), QByteArray("\xC3\xA9\r\nP2\n")}) {
        for (int shift = 1; shift <= 3; ++shift) {
            QByteArray bytes = "P1,";
            // The filler sets where the tail starts. With shift 1 it starts exactly at byte 65536,
            // and with shifts 2 and 3 one or two of its bytes fall before that point. For the CRLF
            // tail, shift 3 leaves x and CR in one chunk and LF in the next. For the two-byte
            // character, shift 2 splits its bytes.
            bytes += QByteArray(chunk - bytes.size() - shift, 'f') + "," + tail;
            const Records records = readCsv(bytes);
            // A bad join would show as an extra record, a stray CR in the third value, or a P2
            // that is not whole.
            QCOMPARE(records.size(), 2);
            QCOMPARE(records.at(0).size(), 3);
            QVERIFY2(!records.at(0).at(2).contains(QLatin1Char('\r')), tail.constData());
            QCOMPARE(records.at(1), QStringList{QStringLiteral("P2")});
        }
    }
}

void TestPremisesImport::csvRecordBoundedAsRead_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("unit");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<int>("cause"); // -1: the record is read
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    // The cause code shared by the first three rows.
    const int tooLong = int(CsvError::Cause::ValueTooLong);
    // 30 MB: a reader that held the value to check it would read all of it.
    const qint64 huge = 30'000'000;
    // The value starts at column 4 after "P1,", so its 251st character, the first past the bound
    // of 250, is at column 254.
    QTest::newRow("value of 30 MB") << QByteArray("P1,") << QByteArray("x") << huge << QByteArray("\n") << tooLong << 1
                                     << 254;
    QTest::newRow("quoted value across lines") << QByteArray("P0\nP1,\"") << QByteArray("ab\n") << huge
                                               << QByteArray("\"\n") << tooLong << 85 << 2;
    // The second line's value starts at column 1, so its 251st character is at column 251.
    QTest::newRow("first value of a later line") << QByteArray("P1\r\n") << QByteArray("y") << huge << QByteArray()
                                                 << tooLong << 2 << 251;
    // Exactly 250 characters followed by ",z" is read through.
    QTest::newRow("value at the bound") << QByteArray("P1,") << QByteArray("x") << qint64(250) << QByteArray(",z\n") << -1
                                        << 0 << 0;
    // A character beyond the BMP counts once, as the store counts it.
    QTest::newRow("250 characters of two UTF-16 units") << QByteArray("P1,") << QByteArray("\xF0\x9D\x84\x9E")
                                                        << qint64(250) << QByteArray("\n") << -1 << 0 << 0;
    // P1 fills columns 1 and 2, so column 1002 holds the 1000th comma, the one that would open
    // value 1001.
    QTest::newRow("endless commas") << QByteArray("P1") << QByteArray(",") << qint64(100'000) << QByteArray("\n")
                                    << int(CsvError::Cause::TooManyValues) << 1 << 1002;
    // MaxRecordValues - 1 commas make exactly MaxRecordValues values, and the record is read.
    QTest::newRow("as many values as a record holds")
        << QByteArray("P1") << QByteArray(",") << qint64(CsvReader::MaxRecordValues - 1) << QByteArray("\n") << -1 << 0 << 0;
}

// A value longer than the bound, and a record of more values than any file has, are refused where
// the bound is passed, with the file read no further than a chunk or two beyond it.
void TestPremisesImport::csvRecordBoundedAsRead()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, unit);
    QFETCH(qint64, count);
    QFETCH(QByteArray, tail);
    QFETCH(int, cause);
    QFETCH(int, line);
    QFETCH(int, column);
    // The device is built from head, unit repeated count times, and tail. given() tells how many
    // bytes the reader took, which the read-through and refusal checks compare.
    RepeatedBytes device(head, unit, count, tail);
    CsvReader reader(device, CsvEncoding::Utf8);
    // The bound that the rows' columns are computed against.
    reader.setMaxValueCharacters(250);
    CsvRecord record;
    try {
        while (reader.next(record)) {
        }
        // A row that reads through must have been expected to, and the device must be consumed to
        // its end.
        QCOMPARE(cause, -1);
        QCOMPARE(device.given(), device.size());
    } catch (const CsvError &e) {
        QCOMPARE(int(e.cause()), cause);
        QCOMPARE(e.line(), line);
        QCOMPARE(e.column(), column);
        // The first value carried by the error stays within the bound.
        QVERIFY2(e.firstValue().size() <= 250, qPrintable(QString::number(e.firstValue().size())));
        // The reader may take no more than the head, a margin of 512 × 3 units, and two of its
        // chunks.
        QVERIFY2(device.given() <= head.size() + 512 * unit.size() * 3 + 2 * CsvReader::ChunkBytes,
                 qPrintable(QStringLiteral("%1 bytes read").arg(device.given())));
    }
}

// Both imports of CSV files take the same encodings, and refuse bytes that are no character with
// the same cause, at the same line and column, naming the encoding and how it was chosen.
void TestPremisesImport::csvEncodingsAsTheTranslationsImport_data()
{
    QTest::addColumn<QByteArray>("bytes"); // a line "P1,<name>,x"
    QTest::addColumn<QString>("name");     // empty: refused
    QTest::addColumn<QString>("refusal");  // where and why, when refused
    // The value that every accepted row must read back as the name.
    const QString name = QStringLiteral("Caf\u00e9 \u20ac9 \u00f6");
    // Encodes the line with a byte-order mark, so the mark names the encoding.
    const auto encoded = [&name](QStringConverter::Encoding encoding) {
        QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
        return QByteArray(encoder.encode(QStringLiteral("P1,%1,x\r\n").arg(name)));
    };
    // Windows-1252 bytes with no mark are read by fallback.
    QTest::newRow("Windows-1252") << QByteArray("P1,Caf\xE9 \x80\x39 \xF6,x\r\n") << name << QString();
    QTest::newRow("UTF-8 without a mark") << QByteArray("P1,Caf\xC3\xA9 \xE2\x82\xAC" "9 \xC3\xB6,x\r\n") << name << QString();
    QTest::newRow("UTF-16LE") << encoded(QStringConverter::Utf16LE) << name << QString();
    QTest::newRow("UTF-16BE") << encoded(QStringConverter::Utf16BE) << name << QString();
    QTest::newRow("UTF-32BE") << encoded(QStringConverter::Utf32BE) << name << QString();
    // The UTF-32LE mark begins with the two bytes of the UTF-16LE mark, so this row fails if only
    // the shorter mark is matched.
    QTest::newRow("UTF-32LE, not read as UTF-16") << encoded(QStringConverter::Utf32LE) << name << QString();
    // A Windows-1252 byte only at the very end of the file; the first record's name reads Cafe
    // either way.
    QTest::newRow("ASCII ending in a Windows-1252 letter") << QByteArray("P1,Cafe,x\r\nP2,a,Caf\xE9") << QStringLiteral("Cafe") << QString();
    // After a UTF-8 mark an invalid byte is refused, with no fallback; column 7 is the byte after
    // "P1,Caf".
    QTest::newRow("refused: not UTF-8 after its mark")
        << QByteArray("\xEF\xBB\xBFP1,a,x\r\nP1,Caf\xE9,x\r\n") << QString()
        << QStringLiteral("line 2, column 7: the bytes here are no character of the file's encoding "
                          "(UTF-8, given by its byte-order mark).");
    // The lone lead byte at the end is reported at its own column, 7.
    QTest::newRow("refused: UTF-8 mark, cut inside a character")
        << QByteArray("\xEF\xBB\xBFP1,a,x\r\nP1,Caf\xC3") << QString()
        << QStringLiteral("line 2, column 7: the file ends inside a character of its encoding "
                          "(UTF-8, given by its byte-order mark).");
    // Without a mark, UTF-8 was found by reading; the cut lead byte after "P2,a," is at column 6.
    QTest::newRow("refused: UTF-8 without a mark, cut inside a character")
        << QByteArray("P1,Caf\xC3\xA9,x\r\nP2,a,\xC3") << QString()
        << QStringLiteral("line 2, column 6: the file ends inside a character of its encoding "
                          "(UTF-8, found by reading the file, which has no byte-order mark).");
    QTest::newRow("refused: UTF-16 cut inside a character") << encoded(QStringConverter::Utf16LE) + "P" << QString()
        << QStringLiteral("line 2, column 1: the file ends inside a character of its encoding "
                          "(UTF-16LE, given by its byte-order mark).");
}

void TestPremisesImport::csvEncodingsAsTheTranslationsImport()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    QFETCH(QString, refusal);
    const QString path = file(QStringLiteral("encoded.csv"), bytes);
    QString translationsError;
    QList<TranslationCsvRow> terms;
    try {
        terms = TTranslationsCSVImportDM::parse(bytes, QStringLiteral("encoded.csv"));
    } catch (const VarnexError &e) {
        translationsError = e.message();
    }
    if (name.isEmpty()) {
        const QString premisesError = loadError(Varnex::PersonalityFood, path);
        // The premises import may word the text around the place and the cause differently, so its
        // message need only contain both halves of the refusal, split at the first ": ". The
        // translations import must contain the refusal whole.
        const QString cause = refusal.section(QStringLiteral(": "), 1);
        QVERIFY2(premisesError.contains(refusal.section(QStringLiteral(": "), 0, 0)) && premisesError.contains(cause),
                 qPrintable(premisesError));
        QVERIFY2(translationsError.contains(refusal), qPrintable(translationsError));
        // A refused file stores no premises.
        QCOMPARE(count("SELECT COUNT(*) FROM PREMISES_DETAIL"), 0);
        return;
    }
    QVERIFY2(translationsError.isEmpty(), qPrintable(translationsError));
    // The translations import reads the second column as VRXVALUE, and the premises import must
    // store the same decoded text as P1's name.
    QCOMPARE(terms.first().VRXVALUE, name);
    load(Varnex::PersonalityFood, path);
    QCOMPARE(value(QStringLiteral("PREMISES_DETAIL"), QStringLiteral("P1"), QStringLiteral("PREMISES_NAME")).toString(), name);
}

void TestPremisesImport::xmlLayouts()
{
    // CP, its records misspelled EHCP, other children of the root left out, a missing leaf absent.
    const XmlRead cp = readXml(
        "<CPVRXPREM_ME><CPVRXPREM_ME.EHCP><CODE>C1</CODE><PREMISES_NAME>Premies Bakery</PREMISES_NAME>"
        "<RISK_CATEGORY_CODE>A</RISK_CATEGORY_CODE></CPVRXPREM_ME.EHCP><Other><CODE>X</CODE></Other>"
        "<CPVRXPREM_ME.CP><CODE>C2</CODE></CPVRXPREM_ME.CP></CPVRXPREM_ME>");
    // The EHCP-spelled and CP records are read; Other and its CODE X are passed over.
    QCOMPARE(cp.layout, PremisesXmlLayout::CP);
    QCOMPARE(cp.records.size(), 2);
    QCOMPARE(cp.records[0].leaf(u"CODE"), QStringLiteral("C1"));
    QCOMPARE(cp.records[0].leaf(u"PREMISES_NAME"), QStringLiteral("Premies Bakery"));
    QCOMPARE(cp.records[0].leaf(u"RISK_CATEGORY_CODE"), QStringLiteral("A"));
    QVERIFY(!cp.records[0].leafIfPresent(u"RISK_CATEGORY_FOOD_STAND_CODE"));
    QCOMPARE(cp.records[1].leaf(u"CODE"), QStringLiteral("C2"));
    // Records are numbered from 1 in the order read, so the second CP record is 2.
    QCOMPARE(cp.records[1].number, 2);

    // V3 with its leaves in another order, its record element spelled "Premies".
    const XmlRead premies = readXml(
        v3("<Premies><PremisesName>Mill</PremisesName><RegistrationNumber>R9</RegistrationNumber>"
           "<BusinessId>V1</BusinessId></Premies>"));
    // The leaf order in the file does not matter to the layout or to the values.
    QCOMPARE(premies.layout, PremisesXmlLayout::V3);
    QCOMPARE(premies.records.size(), 1);
    QCOMPARE(premies.records[0].leaf(u"BusinessId"), QStringLiteral("V1"));
    QCOMPARE(premies.records[0].leaf(u"PremisesName"), QStringLiteral("Mill"));
    QCOMPARE(premies.records[0].leaf(u"RegistrationNumber"), QStringLiteral("R9"));
    // FileInfo is handed over separately with the leaves that v3() wrote.
    QCOMPARE(premies.fileInfo.leaf(u"PremisesCount"), QStringLiteral("2"));

    // CAPS without FileInfo: each PremisesList a record.
    const XmlRead caps = readXml("<PremisesData><PremisesList><BusinessId>K1</BusinessId></PremisesList>"
                                 "<PremisesList><BusinessId>K2</BusinessId><PremisesName>Two</PremisesName></PremisesList>"
                                 "</PremisesData>");
    // A PremisesData root whose PremisesList elements hold the leaves directly reads as CAPS.
    QCOMPARE(caps.layout, PremisesXmlLayout::CAPS);
    QCOMPARE(caps.records.size(), 2);
    QCOMPARE(caps.records[0].leaf(u"BusinessId"), QStringLiteral("K1"));
    QCOMPARE(caps.records[1].leaf(u"PremisesName"), QStringLiteral("Two"));

    // Names met again are not repaired again: after a FileInfo of 100 names of its own, misspelled
    // records in changing order are still read as meant, each leaf under its own name.
    QByteArray info;
    // A FileInfo of 100 empty elements with distinct names, each read as a leaf with empty text.
    for (int i = 0; i < 100; ++i)
        info += "<Info" + QByteArray::number(i) + "/>";
    const XmlRead many = readXml("<PremisesData><FileInfo>" + info + "</FileInfo><PremiesList>"
                                 "<Premies><BusinessId>M1</BusinessId><PremisesName>One</PremisesName></Premies>"
                                 "<Premies><PremisesName>Two</PremisesName><BusinessId>M2</BusinessId></Premies>"
                                 "</PremiesList></PremisesData>");
    // The PremiesList and Premies spellings still read as V3.
    QCOMPARE(many.layout, PremisesXmlLayout::V3);
    QCOMPARE(many.fileInfo.leaves.size(), 100);
    QCOMPARE(many.fileInfo.leaves.last().first, QStringLiteral("Info99"));
    QCOMPARE(many.records.size(), 2);
    QCOMPARE(many.records[0].leaf(u"BusinessId"), QStringLiteral("M1"));
    QCOMPARE(many.records[1].leaf(u"BusinessId"), QStringLiteral("M2"));
    QCOMPARE(many.records[1].leaf(u"PremisesName"), QStringLiteral("Two"));
}

void TestPremisesImport::xmlFaults_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("error");
    // The CODE element is closed by the record's end tag; only the position prefix is checked.
    QTest::newRow("not well-formed") << QByteArray("<CPVRXPREM_ME><CPVRXPREM_ME.CP><CODE>C1</CPVRXPREM_ME.CP>")
                                     << "line 1, column";
    // A root none of the layouts uses is named in the refusal.
    QTest::newRow("other root") << QByteArray("<Samples/>") << "its root element is Samples";
    // An entity declared from outside the file is refused by name, not resolved.
    QTest::newRow("outside entity")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE CPVRXPREM_ME [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                      "<CPVRXPREM_ME><CPVRXPREM_ME.CP><CODE>&x;</CODE></CPVRXPREM_ME.CP></CPVRXPREM_ME>")
        << "it declares the entity x from outside the file";
    QTest::newRow("V3 record of too many leaves")
        << v3("<Premises><BusinessId>P1</BusinessId></Premises>\n<Premises>" + manyLeaves(1001) + "</Premises>")
        << "record 2 (from line 5) holds more than 1000 elements; a premises record holds at most 1000.";
    QTest::newRow("CAPS record of too many leaves")
        << "<PremisesData><PremisesList>" + manyLeaves(1001) + "</PremisesList></PremisesData>"
        << "record 1 (from line 1) holds more than 1000 elements";
    QTest::newRow("FileInfo of too many leaves")
        << "<PremisesData>\n<FileInfo>" + manyLeaves(1001) + "</FileInfo></PremisesData>"
        << "FileInfo (from line 2) holds more than 1000 elements";
    // Elements nested in a leaf are elements of the record.
    QTest::newRow("V3 leaf nesting too many elements")
        << v3("<Premises><BusinessId>P1<x>" + manyLeaves(1000) + "</x></BusinessId></Premises>")
        << "record 1 (from line 4) holds more than 1000 elements";
    QTest::newRow("deep outside a record")
        << "<CPVRXPREM_ME>\n<Other>" + QByteArray("<a>").repeated(63) + "</CPVRXPREM_ME>"
        << "line 2, column 196: the element a is nested 65 deep; a premises file nests its elements at most 64 deep.";
    QTest::newRow("deep in a record") << v3("<Premises><BusinessId>P1</BusinessId><PremisesName>" + QByteArray("<b>").repeated(61))
                                      << "line 4, column 234: the element b is nested 65 deep";
    // CODE's four name characters plus MaxRecordCharacters - 3 characters of text are one
    // character over the bound.
    QTest::newRow("CP record of too much text")
        << "<CPVRXPREM_ME><CPVRXPREM_ME.CP><CODE>" + QByteArray(PremisesXmlReader::MaxRecordCharacters - 3, 'c')
               + "</CODE></CPVRXPREM_ME.CP></CPVRXPREM_ME>"
        << "record 1 (from line 1) holds more than 1048576 characters of element names and text; a premises record "
           "holds at most 1048576.";
}

void TestPremisesImport::xmlFaults()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, error);
    try {
        PremisesXmlReader().Read(xml, QStringLiteral("premises.xml"));
        QFAIL("the text was read");
    } catch (const VarnexError &e) {
        // Every refusal starts by naming the file and the line.
        QVERIFY2(e.message().startsWith(QLatin1String("The file premises.xml cannot be read as premises XML: line ")),
                 qPrintable(e.message()));
        QVERIFY2(e.message().contains(error), qPrintable(e.message()));
    }
}

// A record that holds as many leaves and characters as a record may is read whole.
void TestPremisesImport::recordAtTheBoundsIsRead()
{
    // Each L leaf counts two characters and BusinessId counts its ten-letter name, so this text
    // brings names and text to exactly MaxRecordCharacters. MaxRecordLeaves - 1 L leaves plus
    // BusinessId make exactly MaxRecordLeaves elements. The record element Premises must stay
    // outside both counts, or this would be refused.
    const qsizetype text = PremisesXmlReader::MaxRecordCharacters - 2 * (PremisesXmlReader::MaxRecordLeaves - 1)
                         - qsizetype(qstrlen("BusinessId"));
    PremisesXmlReader reader;
    QList<PremisesXmlReader::Record> records;
    reader.OnRecord = [&records](const PremisesXmlReader::Record &r) { records << r; };
    try {
        reader.Read(v3("<Premises>" + manyLeaves(PremisesXmlReader::MaxRecordLeaves - 1) + "<BusinessId>"
                       + QByteArray(text, 'b') + "</BusinessId></Premises>"),
                    QStringLiteral("premises.xml"));
    } catch (const VarnexError &e) {
        QFAIL(qPrintable(e.message()));
    }
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.at(0).leaves.size(), PremisesXmlReader::MaxRecordLeaves);
    QCOMPARE(records.at(0).leaf(u"BusinessId").size(), text);
}

void TestPremisesImport::longPartAnywhereIsRefused_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("unit");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<int>("records"); // handed over before the refusal, or in all when read
    QTest::addColumn<QString>("error"); // empty: the document is read

    // Four times the bound: a reader that held the part would read all of it.
    const qint64 over = 4 * PremisesXmlReader::MaxPartBytes;
    const QByteArray one = "<Premises><BusinessId>P1</BusinessId></Premises>";
    // Every row that is refused must give this text.
    const QString refused = QStringLiteral("the part of the document after this point (a text, tag, comment or other) "
                                           "runs on for more than 2097152 bytes; no part of a premises file is that long.");
    // One record is handed over before the runaway leaf text begins.
    QTest::newRow("record leaf") << QByteArray("<PremisesData><PremisesList>" + one + "<Premises><BusinessId>")
                                 << QByteArray("x") << over << QByteArray("</BusinessId></Premises></PremisesList></PremisesData>") << 1 << refused;
    // Text inside an element that is not a record is bounded too.
    QTest::newRow("element passed over") << QByteArray("<CPVRXPREM_ME><Other>") << QByteArray("x") << over
                                         << QByteArray("</Other></CPVRXPREM_ME>") << 0 << refused;
    QTest::newRow("root text") << QByteArray("<CPVRXPREM_ME>") << QByteArray("x") << over
                               << QByteArray("</CPVRXPREM_ME>") << 0 << refused;
    // A start tag whose attribute value never ends.
    QTest::newRow("attribute") << QByteArray("<CPVRXPREM_ME a=\"") << QByteArray("x") << over << QByteArray("\"/>") << 0
                               << refused;
    QTest::newRow("comment") << QByteArray("<CPVRXPREM_ME><!--") << QByteArray("x") << over
                             << QByteArray("--></CPVRXPREM_ME>") << 0 << refused;
    QTest::newRow("processing instruction") << QByteArray("<CPVRXPREM_ME><?pi ") << QByteArray("x") << over
                                            << QByteArray("?></CPVRXPREM_ME>") << 0 << refused;
    QTest::newRow("CDATA") << QByteArray("<CPVRXPREM_ME><![CDATA[") << QByteArray("x") << over
                           << QByteArray("]]></CPVRXPREM_ME>") << 0 << refused;
    // An entity value inside the document type declaration.
    QTest::newRow("document type") << QByteArray("<!DOCTYPE CPVRXPREM_ME [<!ENTITY e \"") << QByteArray("x") << over
                                   << QByteArray("\">]><CPVRXPREM_ME/>") << 0 << refused;
    // A comment after the root element has closed.
    QTest::newRow("after the root") << QByteArray("<CPVRXPREM_ME/><!--") << QByteArray("x") << over
                                    << QByteArray("-->") << 0 << refused;
    // The bound is on one part: a longer file of parts of ordinary length is read whole.
    const int many = int(PremisesXmlReader::MaxPartBytes * 5 / 4 / one.size());
    QTest::newRow("many short parts") << QByteArray("<PremisesData><PremisesList>") << one << qint64(many)
                                      << QByteArray("</PremisesList></PremisesData>") << many << QString();
    // The same where the parser reads the file: its records are not plain.
    const QByteArray parsed = "<Premises><BusinessId>P&amp;1</BusinessId></Premises>";
    // The &amp; reference makes the records not plain, so the same length is read through the
    // parser.
    const int manyParsed = int(PremisesXmlReader::MaxPartBytes * 5 / 4 / parsed.size());
    QTest::newRow("many short parts, parsed") << QByteArray("<PremisesData><PremisesList>") << parsed
                                              << qint64(manyParsed) << QByteArray("</PremisesList></PremisesData>")
                                              << manyParsed << QString();
}

// One part over the bound is refused wherever it stands, with the file read no further than the
// bound and a chunk or two beyond it, so the reader never holds it.
void TestPremisesImport::longPartAnywhereIsRefused()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, unit);
    QFETCH(qint64, count);
    QFETCH(QByteArray, tail);
    QFETCH(int, records);
    QFETCH(QString, error);
    RepeatedBytes device(head, unit, count, tail);
    PremisesXmlReader reader;
    // Counts records handed over, including those before a refusal.
    int handed = 0;
    reader.OnRecord = [&handed](const PremisesXmlReader::Record &) { ++handed; };
    QString message;
    try {
        reader.Read(device, QStringLiteral("premises.xml"));
    } catch (const VarnexError &e) {
        message = e.message();
    }
    QCOMPARE(handed, records);
    if (error.isEmpty()) {
        QVERIFY2(message.isEmpty(), qPrintable(message));
        // A document read through must have been consumed to its end.
        QCOMPARE(device.given(), device.size());
        return;
    }
    QVERIFY2(message.contains(error), qPrintable(message));
    // Where the part begins, not where the reading stopped.
    const QRegularExpressionMatch at = QRegularExpression(QStringLiteral("line 1, column (\\d+):")).match(message);
    // The column must fall within the head, where the long part begins.
    QVERIFY2(at.hasMatch() && at.captured(1).toLongLong() <= head.size(), qPrintable(message));
    // The reader takes no more than the head, the bound and 256 KiB.
    QVERIFY2(device.given() <= head.size() + PremisesXmlReader::MaxPartBytes + 256 * 1024,
             qPrintable(QStringLiteral("%1 bytes read").arg(device.given())));
}

void TestPremisesImport::deepNestingIsRefused_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("error"); // empty: the document is read
    // Five million start tags; a reader that kept every open element would hold them all.
    const qint64 levels = 5'000'000;
    // The root is level 1, so the 64th a is 65 deep; 14 characters of root and 63 tags of three
    // characters before it put its end at column 206.
    QTest::newRow("outside a record") << QByteArray("<CPVRXPREM_ME>") << levels
                                      << "line 1, column 206: the element a is nested 65 deep";
    // Root, CP record and CODE make three levels, so the 62nd a is 65 deep, ending at column 37 +
    // 62 × 3 = 223.
    QTest::newRow("in a record's leaf") << QByteArray("<CPVRXPREM_ME><CPVRXPREM_ME.CP><CODE>") << levels
                                        << "line 1, column 223: the element a is nested 65 deep";
    // MaxDepth - 1 elements under the root reach exactly MaxDepth, and the document is read.
    QTest::newRow("at the bound") << QByteArray("<CPVRXPREM_ME>") << qint64(PremisesXmlReader::MaxDepth - 1) << QString();
}

// Nesting past the bound is refused at the start tag that passes it, with the file read no further
// than a chunk beyond it, so the parser never holds millions of open elements.
void TestPremisesImport::deepNestingIsRefused()
{
    QFETCH(QByteArray, head);
    QFETCH(qint64, count);
    QFETCH(QString, error);
    // Closes at most 100 a elements, which is enough for the row read at the bound.
    const QByteArray closing = QByteArray("</a>").repeated(qMin<qint64>(count, 100)) + "</CPVRXPREM_ME>";
    // Refused rows get no tail, since the reader must stop before the end.
    RepeatedBytes device(head, QByteArray("<a>"), count, error.isEmpty() ? closing : QByteArray());
    QString message;
    try {
        PremisesXmlReader().Read(device, QStringLiteral("premises.xml"));
    } catch (const VarnexError &e) {
        message = e.message();
    }
    if (error.isEmpty()) {
        QVERIFY2(message.isEmpty(), qPrintable(message));
        return;
    }
    QVERIFY2(message.contains(error), qPrintable(message));
    // No more than two 64 KiB chunks may have been read.
    QVERIFY2(device.given() <= 2 * 64 * 1024, qPrintable(QStringLiteral("%1 bytes read").arg(device.given())));
}

void TestPremisesImport::plainFileReadAsTheParserReadsIt_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("expected"); // a line of what a file gives, or part of its refusal

    // A record that the fault rows place before their fault.
    const QByteArray one = "<Premises><BusinessId>P1</BusinessId><PremisesName>Mill</PremisesName></Premises>";
    // Plain files, read from their bytes.
    QTest::newRow("lines ended by CR LF, CR and LF")
        << QByteArray("<?xml version='1.0' encoding=\"utf-8\" standalone=\"yes\" ?>\r\n<PremisesData>\r<PremisesList\r\n>"
                      "\n<Premises\r\n><BusinessId>P1</BusinessId >\r\n<PremisesName>a\r\nb\rc\nd</PremisesName>"
                      "</Premises></PremisesList></PremisesData>\r\n")
        << "1 at 6, layout 1: BusinessId=[P1] PremisesName=[a\nb\nc\nd]";
    // The mark is skipped, and empty elements, with or without a space before />, are leaves with
    // empty text; layout 0 is CP.
    QTest::newRow("UTF-8 after a byte-order mark")
        << QByteArray("\xEF\xBB\xBF<CPVRXPREM_ME><CPVRXPREM_ME.CP><CODE>C1</CODE><PREMISES_NAME>Caf\xC3\xA9 \xE2\x82\xAC"
                      "</PREMISES_NAME><X/><Y /></CPVRXPREM_ME.CP></CPVRXPREM_ME>")
        << QString::fromUtf8("1 at 1, layout 0: CODE=[C1] PREMISES_NAME=[Caf\xC3\xA9 \xE2\x82\xAC] X=[] Y=[]");
    // Elements inside a leaf add their text to it, blanks and tab are kept, and whitespace after
    // the root is allowed; layout 2 is CAPS.
    QTest::newRow("elements inside a leaf, blanks after the root")
        << QByteArray("<PremisesData>\n\t<PremisesList><BusinessId> K1 <b>x</b>\ty</BusinessId></PremisesList>\n"
                      "</PremisesData>\n\r\n ")
        << "1 at 2, layout 2: BusinessId=[ K1 x\ty]";
    // Files that only the parser reads: each gives the same as it would from a pipe.
    QTest::newRow("references") << v3("<Premises><PremisesName>Fish &amp; Chips &#233;</PremisesName></Premises>")
                                << QString::fromUtf8("PremisesName=[Fish & Chips \xC3\xA9]");
    // Attributes, comments and processing instructions add nothing, and CDATA adds its text as
    // written.
    QTest::newRow("attributes, comment, CDATA")
        << v3("<Premises a=\"1\"><!-- c --><BusinessId><![CDATA[<P1>]]></BusinessId><?pi x?></Premises>")
        << "BusinessId=[<P1>]";
    // The prefix p: is not part of the leaf name.
    QTest::newRow("namespace prefix") << QByteArray("<PremisesData xmlns:p=\"urn:p\"><p:PremisesList><p:BusinessId>N1"
                                                    "</p:BusinessId></p:PremisesList></PremisesData>")
                                      << "BusinessId=[N1]";
    // The encoding named in the declaration is used to decode.
    QTest::newRow("another encoding")
        << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><CPVRXPREM_ME><CPVRXPREM_ME.CP><CODE>Caf\xE9</CODE>"
                      "</CPVRXPREM_ME.CP></CPVRXPREM_ME>")
        << QString::fromUtf8("CODE=[Caf\xC3\xA9]");
    // A > in text is allowed, unlike the ]]> sequence refused below.
    QTest::newRow("text with >") << v3("<Premises><PremisesName>a > b</PremisesName></Premises>") << "PremisesName=[a > b]";
    // Faults, refused where the parser finds them, after the records before them.
    QTest::newRow("bytes that are not UTF-8") << v3("<Premises><PremisesName>caf\xE9</PremisesName></Premises>")
                                              << "the file is not text in its encoding";
    QTest::newRow("end tag of another element") << v3(one + "<Premises><BusinessId>P2</PremisesName></Premises>")
                                                << "cannot be read as premises XML: line 4, column";
    QTest::newRow("cut short") << QByteArray("<PremisesData><PremisesList>" + one) << "cannot be read as premises XML";
    QTest::newRow("second root") << QByteArray("<PremisesData/><PremisesData/>") << "cannot be read as premises XML";
    QTest::newRow("bare ampersand") << v3("<Premises><PremisesName>a & b</PremisesName></Premises>")
                                    << "cannot be read as premises XML";
    QTest::newRow("end of a CDATA section in text") << v3("<Premises><PremisesName>a]]>b</PremisesName></Premises>")
                                                    << "cannot be read as premises XML";
    QTest::newRow("control character") << v3("<Premises><PremisesName>a\x01</PremisesName></Premises>")
                                       << "cannot be read as premises XML";
    // A space before the XML declaration is enough to refuse the file.
    QTest::newRow("declaration not first") << QByteArray(" <?xml version=\"1.0\"?><PremisesData/>")
                                           << "cannot be read as premises XML";
}

// A plain file is read from its bytes, without the parser; whatever the bytes, the reader hands
// over the same records, lines and layout from a file as from a pipe (which only the parser
// reads), or refuses both alike.
void TestPremisesImport::plainFileReadAsTheParserReadsIt()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, expected);
    QBuffer file;
    file.setData(xml);
    file.open(QIODevice::ReadOnly);
    SequentialBytes pipe(xml);
    const QString fromFile = readOutcome(file);
    // The file and the pipe must give the same outcome text, records and final layout or refusal
    // alike.
    QCOMPARE(fromFile, readOutcome(pipe));
    QVERIFY2(fromFile.contains(expected), qPrintable(fromFile));

    // Check reads it alike: the number of records, or the same refusal.
    const auto check = [](QIODevice &device) {
        try {
            return QString::number(PremisesXmlReader().Check(device, QStringLiteral("premises.xml")));
        } catch (const VarnexError &e) {
            return e.message();
        }
    };
    // The file is rewound for Check, and a fresh pipe is made because the first one has been
    // consumed.
    file.seek(0);
    SequentialBytes pipeAgain(xml);
    const QString checked = check(file);
    QCOMPARE(checked, check(pipeAgain));
    int handed = 0;
    // Record lines are those that start with a number from 1 upward; the final "layout" line and
    // any line numbered 0 do not match.
    QRegularExpressionMatchIterator records =
        QRegularExpression(QStringLiteral("^[1-9]\\d* at \\d+, layout"), QRegularExpression::MultilineOption).globalMatch(fromFile);
    for (; records.hasNext(); records.next())
        ++handed;
    // An outcome ending in a layout means the file was read, and Check must count the same
    // records. Any other outcome ends with the refusal, and Check must give the same text.
    if (fromFile.endsWith(QLatin1String("layout 0")) || fromFile.endsWith(QLatin1String("layout 1"))
        || fromFile.endsWith(QLatin1String("layout 2")))
        QCOMPARE(checked, QString::number(handed));
    else
        QVERIFY(fromFile.endsWith(checked));
}

// A file changed between the import's first reading and its load (here: when the number of
// records is told) is refused with nothing of it kept, although its first reading found it plain.
void TestPremisesImport::fileChangedBetweenReadsImportsNothing()
{
    const QByteArray one = "<Premises><BusinessId>P1</BusinessId></Premises>\n";
    const QString path = file(QStringLiteral("changing.xml"), v3(one + "<Premises><BusinessId>P2</BusinessId></Premises>"));
    PremisesImporter importer(m_store->db(), {Varnex::PersonalityFood, QStringLiteral("ABC"), QStringLiteral("ABC01"), false});
    bool changed = false;
    // At the report of two records the file is rewritten so that its second BusinessId holds a
    // bare ampersand, which is not well-formed XML.
    importer.Progress = [&](const PremisesImportCounts &counts) {
        if (!changed && counts.records == 2)
            writeAll(path, v3(one + "<Premises><BusinessId>P2 & P3</BusinessId></Premises>"));
        changed = true;
    };
    QString message;
    try {
        importer.Load(path);
    } catch (const VarnexError &e) {
        message = e.message();
    }
    // Progress must have been called at least once.
    QVERIFY(changed);
    // The refusal names the file.
    QVERIFY2(message.contains(QLatin1String("changing.xml")), qPrintable(message));
    QCOMPARE(count("SELECT COUNT(*) FROM PREMISES_DETAIL"), 0);
}

void TestPremisesImport::feedRisk_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("code");
    // Values are matched after trimming and without regard to case, as words, short forms or
    // letters. "a" and "h" give H, "b" gives M and "C" gives L. Anything else, including an empty
    // value and "Highest", gives U.
    const QList<std::pair<const char *, const char *>> cases = {
        {"Medium", "M"}, {" b ", "M"}, {"HIGH", "H"}, {"a", "H"}, {"h", "H"}, {"med", "M"},
        {"low", "L"},    {"C", "L"},   {"x", "U"},    {"", "U"},  {"Highest", "U"}};
    // Each row is named by its value; the empty value gives a row with an empty name.
    for (const auto &[value, code] : cases)
        QTest::newRow(value) << QString::fromLatin1(value) << QString::fromLatin1(code);
}

void TestPremisesImport::feedRisk()
{
    QFETCH(QString, value);
    QFETCH(QString, code);
    // The same normalisation that the feed XML loads apply, as xmlLoadIntoFeed shows.
    QCOMPARE(NormaliseRiskCategory(value), code);
}

void TestPremisesImport::csvLoadIntoFood()
{
    // Translates the food premises type Takeaway to T.
    m_store->exec(QStringLiteral("INSERT INTO SYS_TRANSLATION (UNIQUE_UUID, GROUP_NAME, FIELD_NAME, FROM_VALUE, TO_VALUE, "
                                 "FLAG_DELETED) VALUES ('U1', 'food premises', 'Premises type', 'Takeaway', 'T', 'F')"));
    // Five records: F1 with quoted and doubled-quote values, a blank line, a line whose code is
    // only blanks, F2 with eight columns, and F3 with eleven, the last beyond the ten the import
    // reads.
    const QString path = file(QStringLiteral("food.csv"),
                              "\xEF\xBB\xBF" "F1,\"Smith, J\",\"1 \"\"The\"\" Row\",,,,AB1 2CD,High,Takeaway,B\r\n"
                              "\r\n"
                              "  ,No code\r\n"
                              "F2,Short,a1,a2,a3,a4,PC,R8\r\n"
                              "F3,Long,,,,,,,Cafe,S,eleventh\r\n");
    PremisesImportCounts counts = load(Varnex::PersonalityFood, path);
    QCOMPARE(counts.records, 5);
    QCOMPARE(counts.inserted, 3);
    QCOMPARE(counts.updated, 0);
    // The blank line and the blank code are skipped, and both still count as processed.
    QCOMPARE(counts.skipped, 2);
    QCOMPARE(counts.processed, 5);

    const QString food = QStringLiteral("PREMISES_DETAIL");
    QCOMPARE(value(food, "F1", "PREMISES_NAME").toString(), QStringLiteral("Smith, J"));
    QCOMPARE(value(food, "F1", "BUSINESS_ADDR_1").toString(), QStringLiteral("1 \"The\" Row"));
    QCOMPARE(value(food, "F1", "PREMISES_TYPE__CODE").toString(), QStringLiteral("T"));
    // Food risk values are stored as written, not normalised.
    QCOMPARE(value(food, "F1", "RISK_CATEGORY__CODE").toString(), QStringLiteral("High"));
    QCOMPARE(value(food, "F1", "RISK_CATEGORY_FOOD_STAND__CODE").toString(), QStringLiteral("B"));
    QCOMPARE(value(food, "F1", "LOCAL_AUTH_OFFICE__CODE").toString(), QStringLiteral("ABC01"));
    // F3's tenth column fills the food standards risk; its ninth column, Cafe, has no term yet.
    QCOMPARE(value(food, "F3", "RISK_CATEGORY_FOOD_STAND__CODE").toString(), QStringLiteral("S"));
    QCOMPARE(count("SELECT COUNT(*) FROM PREMISES_DETAIL_ANIMAL_FEED"), 0);

    // The same file again updates every premises; a short line empties the columns it lacks, and
    // a term added meanwhile counts.
    m_store->exec(QStringLiteral("UPDATE PREMISES_DETAIL SET PREMISES_TYPE__CODE = 'OLD' WHERE CODE = 'F2'"));
    m_store->exec(QStringLiteral("INSERT INTO SYS_TRANSLATION (UNIQUE_UUID, GROUP_NAME, FIELD_NAME, FROM_VALUE, TO_VALUE, "
                                 "FLAG_DELETED) VALUES ('U2', 'food premises', 'Premises type', 'Cafe', 'C', 'F')"));
    counts = load(Varnex::PersonalityFood, path);
    QCOMPARE(counts.inserted, 0);
    QCOMPARE(counts.updated, 3);
    QCOMPARE(count("SELECT COUNT(*) FROM PREMISES_DETAIL"), 3);
    // F2's missing type column replaces OLD with an empty string, not NULL, as the next count
    // confirms.
    QCOMPARE(value(food, "F2", "PREMISES_TYPE__CODE"), QVariant(QString()));
    QCOMPARE(count("SELECT COUNT(*) FROM PREMISES_DETAIL WHERE CODE = 'F2' AND PREMISES_TYPE__CODE = ''"), 1);
    // The term added between the loads now translates Cafe.
    QCOMPARE(value(food, "F3", "PREMISES_TYPE__CODE").toString(), QStringLiteral("C"));
}

void TestPremisesImport::xmlLoadIntoFeed()
{
    // V3 for feed: both risk columns from the food standards leaf, normalised; the registration
    // number kept; a premises named with "Premies" keeps its name.
    const QString path = file(QStringLiteral("feed.XML"),
                              v3("<Premises><BusinessId>AF1</BusinessId><PremisesName>Premies Bakery</PremisesName>"
                                 "<FoodSafetyRiskCategoryCode>High</FoodSafetyRiskCategoryCode>"
                                 "<FoodStandardsRiskCategoryCode> b </FoodStandardsRiskCategoryCode>"
                                 "<RegistrationNumber>GB123</RegistrationNumber></Premises>\n"
                                 "<Premises><BusinessId></BusinessId></Premises>\n"));
    // A feed load writes to the feed register.
    const PremisesImportCounts counts = load(Varnex::PersonalityAnimalFeed, path);
    QCOMPARE(counts.records, 2);
    QCOMPARE(counts.inserted, 1);
    // The record with an empty BusinessId is skipped.
    QCOMPARE(counts.skipped, 1);
    const QString feed = QStringLiteral("PREMISES_DETAIL_ANIMAL_FEED");
    QCOMPARE(value(feed, "AF1", "PREMISES_NAME").toString(), QStringLiteral("Premies Bakery"));
    // " b " normalises to M; the food safety leaf High, which would give H, is not used.
    QCOMPARE(value(feed, "AF1", "RISK_CATEGORY__CODE").toString(), QStringLiteral("M"));
    QCOMPARE(value(feed, "AF1", "RISK_CATEGORY_FOOD_STAND__CODE").toString(), QStringLiteral("M"));
    QCOMPARE(value(feed, "AF1", "REGISTRATION_NUMBER").toString(), QStringLiteral("GB123"));
    QCOMPARE(value(feed, "AF1", "FLAG_ANIMAL_FEEDS").toString(), QStringLiteral("T"));

    // CP for feed, with a translated premises type from the feed group, and a name written with a
    // reference (a file that the parser reads, its check included).
    m_store->exec(QStringLiteral("INSERT INTO SYS_TRANSLATION (UNIQUE_UUID, GROUP_NAME, FIELD_NAME, FROM_VALUE, TO_VALUE, "
                                 "FLAG_DELETED) VALUES ('U3', 'feed premises', 'Premises type', 'Mill', 'FM', 'F')"));
    // Mill is translated under the feed group to FM, and "low" normalises to L.
    load(Varnex::PersonalityAnimalFeed,
         file(QStringLiteral("cp.xml"), "<CPVRXPREM_ME><CPVRXPREM_ME.CP><CODE>AF2</CODE><PREMISES_NAME>Mill &amp; Co"
                                         "</PREMISES_NAME><PREMISES_TYPE_CODE>Mill"
                                         "</PREMISES_TYPE_CODE><RISK_CATEGORY_CODE>low</RISK_CATEGORY_CODE>"
                                         "</CPVRXPREM_ME.CP></CPVRXPREM_ME>"));
    QCOMPARE(value(feed, "AF2", "PREMISES_NAME").toString(), QStringLiteral("Mill & Co"));
    QCOMPARE(value(feed, "AF2", "PREMISES_TYPE__CODE").toString(), QStringLiteral("FM"));
    QCOMPARE(value(feed, "AF2", "RISK_CATEGORY__CODE").toString(), QStringLiteral("L"));
    QVERIFY(value(feed, "AF2", "RISK_CATEGORY_FOOD_STAND__CODE").isNull()); // its leaf is left out
    // Feed loads leave the food register empty.
    QCOMPARE(count("SELECT COUNT(*) FROM PREMISES_DETAIL"), 0);
}

// Every format into both registers, one premises updated and one new: the codes are stored without
// the blanks around them (and so match their terms), names keep theirs; a leaf left out keeps the
// stored value or is NULL, and a leaf written empty empties it.
void TestPremisesImport::codesTrimmedAndLeavesLeftOut_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("feed");
    QTest::addColumn<Stored>("updated");
    QTest::addColumn<Stored>("inserted");
    // The expected values: NULL, empty, the padded name, P1's stored address 2, REG1, OLD, the new
    // address and the risk codes.
    const QVariant null;
    const QVariant empty = QString(QLatin1String(""));
    const QVariant name = QStringLiteral("  Corner Shop ");
    const QVariant kept = QStringLiteral("Old 2");
    const QVariant reg = QStringLiteral("REG1");
    const QVariant old = QStringLiteral("OLD");
    const QVariant street = QStringLiteral("High St");
    const QVariant t = QStringLiteral("T"), a = QStringLiteral("A"), l = QStringLiteral("L"), h = QStringLiteral("H"),
                   u = QStringLiteral("U");
    // A CSV line has no leaves to leave out: a column it lacks is empty.
    QTest::newRow("CSV food") << int(Format::Csv) << false << Stored{name, empty, empty, t, a, l, reg}
                              << Stored{empty, empty, street, empty, empty, empty, null};
    // CSV feed: the tenth column is the registration number, so REG1 is emptied and the food
    // standards risk keeps OLD. The risk A is stored as A, not normalised.
    QTest::newRow("CSV feed") << int(Format::Csv) << true << Stored{name, empty, empty, t, a, old, empty}
                              << Stored{empty, empty, street, empty, empty, null, empty};
    // CP food: absent leaves keep Old 2 and REG1, and the new P2 has NULL for the name and food
    // standards risk it leaves out.
    QTest::newRow("CP food") << int(Format::CP) << false << Stored{name, empty, kept, t, a, l, reg}
                             << Stored{null, empty, street, empty, empty, null, null};
    // CP feed: the risk A normalises to H, and the new P2's empty risk to U.
    QTest::newRow("CP feed") << int(Format::CP) << true << Stored{name, empty, kept, t, h, l, reg}
                             << Stored{null, empty, street, empty, u, null, null};
    // V3 food is stored as CP food; the empty registration number of the new P2 is not written,
    // because food stores no registration number from V3.
    QTest::newRow("V3 food") << int(Format::V3) << false << Stored{name, empty, kept, t, a, l, reg}
                             << Stored{null, empty, street, empty, empty, null, null};
    // V3 feed: both risks come from the food standards leaf, " L " giving L. P2 lacks that leaf,
    // so both are NULL, and its empty registration number is stored empty.
    QTest::newRow("V3 feed") << int(Format::V3) << true << Stored{name, empty, kept, t, l, l, reg}
                             << Stored{null, empty, street, empty, null, null, empty};
    QTest::newRow("CAPS food") << int(Format::CAPS) << false << Stored{name, empty, kept, t, a, l, reg}
                               << Stored{null, empty, street, empty, empty, null, null};
    // CAPS feed is stored as V3 feed, except that the registration leaf is dropped when the file
    // is written, so P2's stays NULL.
    QTest::newRow("CAPS feed") << int(Format::CAPS) << true << Stored{name, empty, kept, t, l, l, reg}
                               << Stored{null, empty, street, empty, null, null, null};
}

void TestPremisesImport::codesTrimmedAndLeavesLeftOut()
{
    QFETCH(int, format);
    QFETCH(bool, feed);
    QFETCH(Stored, updated);
    QFETCH(Stored, inserted);
    const QString personality = feed ? Varnex::PersonalityAnimalFeed : Varnex::PersonalityFood;
    const QString table = PremisesTableName(personality);
    // P1 exists with OLD in every code column and REG1, so each column shows whether the file
    // replaced, emptied or kept it.
    m_store->exec(QStringLiteral("INSERT INTO %1 (UNIQUE_UUID, CODE, PREMISES_NAME, BUSINESS_ADDR_1, BUSINESS_ADDR_2, "
                                 "PREMISES_TYPE__CODE, RISK_CATEGORY__CODE, RISK_CATEGORY_FOOD_STAND__CODE, "
                                 "REGISTRATION_NUMBER, %2, FLAG_DELETED) VALUES ('U1', 'P1', 'Old name', 'Old 1', "
                                 "'Old 2', 'OLD', 'OLD', 'OLD', 'REG1', 'T', 'F')")
                      .arg(table, feed ? QStringLiteral("FLAG_ANIMAL_FEEDS") : QStringLiteral("FLAG_FOOD")));
    // A term for Takeaway under the personality's group; it matches only if " Takeaway " is
    // trimmed first.
    m_store->exec(QStringLiteral("INSERT INTO SYS_TRANSLATION (UNIQUE_UUID, GROUP_NAME, FIELD_NAME, FROM_VALUE, TO_VALUE, "
                                 "FLAG_DELETED) VALUES ('T1', ?, 'Premises type', 'Takeaway', 'T', 'F')"),
                  {feed ? QStringLiteral("feed premises") : QStringLiteral("food premises")});

    // P1 carries padded codes and a padded name and will be updated. P2 is new and carries empty
    // leaves and one address.
    const QList<Leaves> records = {
        {{"BusinessId", "P1"},
         {"PremisesName", "  Corner Shop "},
         {"BusinessAddress1", ""},
         {"PremisesTypeCode", " Takeaway "},
         {"FoodSafetyRiskCategoryCode", "\tA "},
         {"FoodStandardsRiskCategoryCode", " L "}},
        {{"BusinessId", "P2"},
         {"BusinessAddress1", ""},
         {"BusinessAddress2", "High St"},
         {"PremisesTypeCode", ""},
         {"FoodSafetyRiskCategoryCode", ""},
         {"RegistrationNumber", ""}}};
    const Format f = Format(format);
    const QString path = file(f == Format::Csv ? QStringLiteral("padded.csv") : QStringLiteral("padded.xml"),
                              premisesFile(f, feed, records));
    const PremisesImportCounts counts = load(personality, path);
    QCOMPARE(counts.updated, 1);
    QCOMPARE(counts.inserted, 1);
    for (const auto &[code, expected] : {std::pair{"P1", updated}, std::pair{"P2", inserted}}) {
        for (int i = 0; i < storedColumns.size(); ++i) {
            const QVariant stored = value(table, QLatin1String(code), storedColumns.at(i));
            const QString what = QStringLiteral("%1 %2: %3").arg(QLatin1String(code), storedColumns.at(i),
                                                                 stored.isNull() ? QStringLiteral("NULL") : "\"" + stored.toString() + "\"");
            // Both nullness and text must match, since toString alone does not tell NULL from
            // empty.
            QVERIFY2(stored.isNull() == expected.at(i).isNull(), qPrintable(what));
            QVERIFY2(stored.toString() == expected.at(i).toString(), qPrintable(what));
        }
    }
}

// Which column of a CSV line and which leaf of each XML layout fills which column of the register,
// for both personalities. Every leaf holds a value of its own, and each code has a term under every
// field name of both groups, so a leaf read into the wrong column, a code translated under the
// wrong field or group, or a feed risk taken from the wrong leaf each shows as a wrong value.
void TestPremisesImport::everyInputFromEveryLayout()
{
    const QList<std::pair<const char *, const char *>> fieldsAndTags = {
        {"Premises type", "PT"}, {"Risk Category", "RC"}, {"Food Standards Risk Category", "FS"},
        {"Animal Feed Risk Category", "AF"}};
    // Each group, field and from value gets a term whose TO_VALUE shows all three: food premises,
    // Premises type and pt give PT/pt, and the feed group adds f, giving fPT/pt. That makes 2 × 4
    // × 6 = 48 terms.
    int term = 0;
    for (const char *group : {"food premises", "feed premises"})
        for (const auto &[field, tag] : fieldsAndTags)
            for (const char *from : {"c8", "c9", "c10", "pt", "high", "low"})
                m_store->exec(QStringLiteral("INSERT INTO SYS_TRANSLATION (UNIQUE_UUID, GROUP_NAME, FIELD_NAME, FROM_VALUE, "
                                             "TO_VALUE, FLAG_DELETED) VALUES (?, ?, ?, ?, ?, 'F')"),
                              {QStringLiteral("T%1").arg(++term), QLatin1String(group), QLatin1String(field), QLatin1String(from),
                               QStringLiteral("%1%2/%3").arg(qstrcmp(group, "feed premises") == 0 ? "f" : "", tag, from)});

    // One premises per format with every leaf distinct; in the CSV, c8, c9 and c10 are columns 8,
    // 9 and 10, and CP's FLAG_DELETED leaf is T.
    const QList<std::pair<const char *, QByteArray>> files = {
        {"layout.csv", "csv,CSV name,csv a1,csv a2,csv a3,csv a4,CSV PC,c8,c9,c10\r\n"},
        {"cp.xml", "<CPVRXPREM_ME><CPVRXPREM_ME.CP><CODE>cp</CODE><PREMISES_NAME>CP name</PREMISES_NAME>"
                   "<BUSINESS_ADDR_1>cp a1</BUSINESS_ADDR_1><BUSINESS_ADDR_2>cp a2</BUSINESS_ADDR_2>"
                   "<BUSINESS_ADDR_3>cp a3</BUSINESS_ADDR_3><BUSINESS_ADDR_4>cp a4</BUSINESS_ADDR_4>"
                   "<BUSINESS_POSTCODE>CP PC</BUSINESS_POSTCODE><PREMISES_TYPE_CODE>pt</PREMISES_TYPE_CODE>"
                   "<RISK_CATEGORY_CODE>high</RISK_CATEGORY_CODE>"
                   "<RISK_CATEGORY_FOOD_STAND_CODE>low</RISK_CATEGORY_FOOD_STAND_CODE><FLAG_DELETED>T</FLAG_DELETED>"
                   "</CPVRXPREM_ME.CP></CPVRXPREM_ME>"},
        {"v3.xml", "<PremisesData><FileInfo><DateGenerated>2014-06-01</DateGenerated><FileSource>EHO</FileSource>"
                   "<PremisesCount>1</PremisesCount><SchemaVersion>3</SchemaVersion></FileInfo><PremisesList><Premises>"
                   "<BusinessId>v3</BusinessId><PremisesName>V3 name</PremisesName><BusinessAddress1>v3 a1</BusinessAddress1>"
                   "<BusinessAddress2>v3 a2</BusinessAddress2><BusinessAddress3>v3 a3</BusinessAddress3>"
                   "<BusinessAddress4>v3 a4</BusinessAddress4><BusinessPostcode>V3 PC</BusinessPostcode>"
                   "<PremisesTypeCode>pt</PremisesTypeCode><PremisesTypeDescription>Takeaway</PremisesTypeDescription>"
                   "<FoodSafetyRiskCategoryCode>high</FoodSafetyRiskCategoryCode>"
                   "<FoodSafetyRiskCategoryDescription>High risk</FoodSafetyRiskCategoryDescription>"
                   "<FoodStandardsRiskCategoryCode>low</FoodStandardsRiskCategoryCode>"
                   "<FoodStandardsRiskCategoryDescription>Low risk</FoodStandardsRiskCategoryDescription>"
                   "<RegistrationNumber>REG-V3</RegistrationNumber></Premises></PremisesList></PremisesData>"},
        {"caps.xml", "<PremisesData><FileInfo><DateGenerated>20140601</DateGenerated><FileSource>CAPS</FileSource>"
                     "<PremisesCount>1</PremisesCount><SchemaVersion>1</SchemaVersion></FileInfo><PremisesList>"
                     "<BusinessId>caps</BusinessId><PremisesName>CAPS name</PremisesName>"
                     "<BusinessAddress1>caps a1</BusinessAddress1><BusinessAddress2>caps a2</BusinessAddress2>"
                     "<BusinessAddress3>caps a3</BusinessAddress3><BusinessAddress4>caps a4</BusinessAddress4>"
                     "<BusinessPostcode>CAPS PC</BusinessPostcode><PremisesTypeCode>pt</PremisesTypeCode>"
                     "<PremisesTypeDescription>Takeaway</PremisesTypeDescription>"
                     "<FoodSafetyRiskCategoryCode>high</FoodSafetyRiskCategoryCode>"
                     "<FoodSafetyRiskCategoryDescription>High risk</FoodSafetyRiskCategoryDescription>"
                     "<FoodStandardsRiskCategoryCode>low</FoodStandardsRiskCategoryCode>"
                     "<FoodStandardsRiskCategoryDescription>Low risk</FoodStandardsRiskCategoryDescription>"
                     "</PremisesList></PremisesData>"}};
    // Each file is loaded into both registers, inserting one premises each time.
    for (const auto &[name, bytes] : files) {
        const QString path = file(QLatin1String(name), bytes);
        for (const QString &personality : {Varnex::PersonalityFood, Varnex::PersonalityAnimalFeed})
            QCOMPARE(load(personality, path).inserted, 1);
    }

    // Per column: CSV, CP, V3 and CAPS, each into food then into feed; nullptr stands for NULL.
    struct Row
    {
        const char *column;
        std::array<const char *, 8> stored;
    };
    // CSV food translates column 8 as Risk Category, 9 as Premises type and 10 as Food Standards.
    // CSV feed translates column 8 under Animal Feed Risk Category and stores column 10 as the
    // registration number. XML feed loads normalise risks instead of translating them: CP takes
    // each risk from its own leaf, while V3 and CAPS take both from the food standards leaf.
    const Row rows[] = {
        {"CODE", {"csv", "csv", "cp", "cp", "v3", "v3", "caps", "caps"}},
        {"PREMISES_NAME", {"CSV name", "CSV name", "CP name", "CP name", "V3 name", "V3 name", "CAPS name", "CAPS name"}},
        {"BUSINESS_ADDR_1", {"csv a1", "csv a1", "cp a1", "cp a1", "v3 a1", "v3 a1", "caps a1", "caps a1"}},
        {"BUSINESS_ADDR_2", {"csv a2", "csv a2", "cp a2", "cp a2", "v3 a2", "v3 a2", "caps a2", "caps a2"}},
        {"BUSINESS_ADDR_3", {"csv a3", "csv a3", "cp a3", "cp a3", "v3 a3", "v3 a3", "caps a3", "caps a3"}},
        {"BUSINESS_ADDR_4", {"csv a4", "csv a4", "cp a4", "cp a4", "v3 a4", "v3 a4", "caps a4", "caps a4"}},
        {"BUSINESS_POSTCODE", {"CSV PC", "CSV PC", "CP PC", "CP PC", "V3 PC", "V3 PC", "CAPS PC", "CAPS PC"}},
        {"PREMISES_TYPE__CODE", {"PT/c9", "fPT/c9", "PT/pt", "fPT/pt", "PT/pt", "fPT/pt", "PT/pt", "fPT/pt"}},
        {"RISK_CATEGORY__CODE", {"RC/c8", "fAF/c8", "RC/high", "H", "RC/high", "L", "RC/high", "L"}},
        {"RISK_CATEGORY_FOOD_STAND__CODE", {"FS/c10", nullptr, "FS/low", "L", "FS/low", "L", "FS/low", "L"}},
        {"REGISTRATION_NUMBER", {nullptr, "c10", nullptr, nullptr, nullptr, "REG-V3", nullptr, nullptr}},
        {"LOCAL_AUTHORITY__CODE", {"ABC", "ABC", "ABC", "ABC", "ABC", "ABC", "ABC", "ABC"}},
        {"LOCAL_AUTH_OFFICE__CODE", {"ABC01", "ABC01", "ABC01", "ABC01", "ABC01", "ABC01", "ABC01", "ABC01"}},
        {"FLAG_FOOD", {"T", "F", "T", "F", "T", "F", "T", "F"}},
        {"FLAG_ANIMAL_FEEDS", {"F", "T", "F", "T", "F", "T", "F", "T"}},
        {"FLAG_DELETED", {"F", "F", "F", "F", "F", "F", "F", "F"}}};
    const char *codes[] = {"csv", "cp", "v3", "caps"};
    const auto shown = [](const QVariant &v) { return v.isNull() ? QStringLiteral("NULL") : QStringLiteral("\"%1\"").arg(v.toString()); };
    QStringList wrong;
    for (const Row &row : rows) {
        for (int i = 0; i < 8; ++i) {
            // Even indexes are food loads and odd indexes feed loads; i / 2 picks the file.
            const bool feed = i % 2 == 1;
            const QString table = PremisesTableName(feed ? Varnex::PersonalityAnimalFeed : Varnex::PersonalityFood);
            const QVariant stored = value(table, QLatin1String(codes[i / 2]), QLatin1String(row.column));
            const char *expected = row.stored[i];
            // A mismatch in nullness or text; every wrong column is collected so one run lists
            // them all.
            if (stored.isNull() != !expected || (expected && stored.toString() != QLatin1String(expected)))
                wrong << QStringLiteral("%1 into %2: %3 is %4, not %5")
                             .arg(QLatin1String(files[i / 2].first), table, QLatin1String(row.column),
                                  shown(stored), shown(expected ? QVariant(QLatin1String(expected)) : QVariant()));
        }
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
}

void TestPremisesImport::faultyFileLeavesRegister_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    QTest::newRow("unclosed quote") << "bad.csv" << QByteArray("N1,New\nP1,Changed\nP9,\"open\n")
                                    << "Error Decoding String: line 3, column 4 (CODE \"P9\"): a value in double quotes "
                                       "is not closed. Nothing of the file was imported.";
    // Refused before the database sees it, in words that name the column and its limit.
    QTest::newRow("longer than its column") << "long.csv" << QByteArray("N1,New\nP1,Changed\nP9," + QByteArray(60, 'n') + "\n")
                                            << "Line 3 (CODE \"P9\"): PREMISES_NAME: \"" + QString(60, 'n')
                                                   + "\" has 60 characters; the column holds at most 50. Nothing of the "
                                                     "file was imported.";
    // The length the file gave, however far past what the database would take, up to the longest
    // value a column takes (a translation term's FROM_VALUE, 250)...
    QTest::newRow("far longer than its column") << "longer.csv" << QByteArray("N1,New\nP1,Changed\nP9," + QByteArray(250, 'n') + "\n")
                                                << "Line 3 (CODE \"P9\"): PREMISES_NAME: \"" + QString(60, 'n')
                                                       + "…\" has 250 characters; the column holds at most 50. Nothing of "
                                                         "the file was imported.";
    // ... past which the value is refused as it is read.
    QTest::newRow("longer than any column") << "longest.csv" << QByteArray("N1,New\nP1,Changed\nP9," + QByteArray(251, 'n') + "\n")
                                            << "Line 3, column 254 (CODE \"P9\"): value 2 of the record runs on past 250 "
                                               "characters, more than any column of the file holds. Nothing of the file "
                                               "was imported.";
    // The document ends inside the third Premises.
    QTest::newRow("broken XML") << "bad.xml"
                                << v3("<Premises><BusinessId>N1</BusinessId></Premises><Premises><BusinessId>P1"
                                      "</BusinessId><PremisesName>Changed</PremisesName></Premises><Premises>")
                                << "cannot be read as premises XML: line";
    // Twenty characters against the postcode column's 10.
    QTest::newRow("XML longer than its column") << "long.xml"
                                                 << v3("<Premises><BusinessId>N1</BusinessId></Premises><Premises>"
                                                       "<BusinessId>P9</BusinessId><BusinessPostcode>" + QByteArray(20, 'p')
                                                       + "</BusinessPostcode></Premises>")
                                                 << "Record 2 at line 4 (CODE \"P9\"): BUSINESS_POSTCODE: \"pppppppppppppppppppp\" "
                                                    "has 20 characters; the column holds at most 10.";
    QTest::newRow("XML record too large") << "big.xml"
                                          << v3("<Premises><BusinessId>N1</BusinessId></Premises><Premises><BusinessId>P1"
                                                "</BusinessId><PremisesName>Changed</PremisesName></Premises><Premises>"
                                                + manyLeaves(1001) + "</Premises>")
                                          << "record 3 (from line 4) holds more than 1000 elements";
    // A comment 128 KiB longer than the part bound.
    QTest::newRow("XML part too long") << "part.xml"
                                       << v3("<Premises><BusinessId>N1</BusinessId></Premises><Premises><BusinessId>P1"
                                             "</BusinessId><PremisesName>Changed</PremisesName></Premises><!--"
                                             + QByteArray(PremisesXmlReader::MaxPartBytes + 128 * 1024, 'c') + "-->")
                                       << "runs on for more than 2097152 bytes";
}

// With "Remove current records" ticked, too: nothing of the file is kept and nothing is removed.
void TestPremisesImport::faultyFileLeavesRegister()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    // A premises as last received from the server, with ID and UPDATE_ID. It must come through
    // every refused load unchanged and undeleted, although removal is asked for.
    m_store->exec(QStringLiteral("INSERT INTO PREMISES_DETAIL (ID, UPDATE_ID, IS_SYNCING, UNIQUE_UUID, CODE, PREMISES_NAME, "
                                 "FLAG_FOOD, FLAG_DELETED) VALUES (7, 70, 'T', 'S7', 'P1', 'Server', 'T', 'F')"));
    const QString message = loadError(Varnex::PersonalityFood, file(name, bytes), true);
    QVERIFY2(message.contains(error), qPrintable(message));
    // Neither N1 nor anything else from the file was added.
    QCOMPARE(count("SELECT COUNT(*) FROM PREMISES_DETAIL"), 1);
    QCOMPARE(count("SELECT COUNT(*) FROM PREMISES_DETAIL WHERE CODE = 'P1' AND PREMISES_NAME = 'Server' AND "
                   "UPDATE_ID = 70 AND FLAG_DELETED = 'F'"),
             1);
}

void TestPremisesImport::removalOnlyAfterACleanLoad()
{
    // Two premises as last received from the server, one added here and not yet sent.
    m_store->exec(QStringLiteral("INSERT INTO PREMISES_DETAIL (ID, UPDATE_ID, IS_SYNCING, UNIQUE_UUID, CODE, FLAG_FOOD, "
                                 "FLAG_DELETED) VALUES (1, 10, 'T', 'S1', 'S1', 'T', 'F')"));
    m_store->exec(QStringLiteral("INSERT INTO PREMISES_DETAIL (ID, UPDATE_ID, IS_SYNCING, UNIQUE_UUID, CODE, FLAG_FOOD, "
                                 "FLAG_DELETED) VALUES (2, 11, 'T', 'S2', 'S2', 'T', 'F')"));
    m_store->exec(QStringLiteral("INSERT INTO PREMISES_DETAIL (UNIQUE_UUID, CODE, FLAG_FOOD, FLAG_DELETED) "
                                 "VALUES ('L1', 'L1', 'T', 'F')"));
    m_store->exec(QStringLiteral("INSERT INTO PREMISES_DETAIL_ANIMAL_FEED (ID, UPDATE_ID, IS_SYNCING, UNIQUE_UUID, CODE, "
                                 "FLAG_ANIMAL_FEEDS, FLAG_DELETED) VALUES (3, 12, 'T', 'S3', 'S3', 'T', 'F')"));
    // Counts the live food premises.
    const QString live = QStringLiteral("SELECT COUNT(*) FROM PREMISES_DETAIL WHERE FLAG_DELETED = 'F'");

    // A file with nothing to write removes nothing.
    PremisesImportCounts counts = load(Varnex::PersonalityFood, file(QStringLiteral("empty.csv"), "\r\n ,\r\n"), true);
    QCOMPARE(counts.skipped, 2);
    QCOMPARE(counts.removed, 0);
    QCOMPARE(count(live), 3);

    // A clean load: the server premises it did not bring are deleted, and go up at the next pass.
    counts = load(Varnex::PersonalityFood, file(QStringLiteral("one.csv"), "S1,Kept\n"), true);
    QCOMPARE(counts.updated, 1);
    QCOMPARE(counts.removed, 1);
    // S2, a server premises that the file did not bring, is flagged deleted with a negative
    // UPDATE_ID.
    QCOMPARE(count("SELECT COUNT(*) FROM PREMISES_DETAIL WHERE CODE = 'S2' AND FLAG_DELETED = 'T' AND UPDATE_ID < 0"), 1);
    // L1 has no server ID and is kept; S1 is in the file.
    QCOMPARE(count("SELECT COUNT(*) FROM PREMISES_DETAIL WHERE CODE IN ('S1', 'L1') AND FLAG_DELETED = 'F'"), 2);
    // A food load leaves the feed register untouched.
    QCOMPARE(count("SELECT COUNT(*) FROM PREMISES_DETAIL_ANIMAL_FEED WHERE FLAG_DELETED = 'F'"), 1);

    // Without the box nothing is removed.
    m_store->exec(QStringLiteral("UPDATE PREMISES_DETAIL SET IS_SYNCING = 'T', UPDATE_ID = 20, FLAG_DELETED = 'F'"));
    load(Varnex::PersonalityFood, file(QStringLiteral("one.csv"), "S1,Kept\n"), false);
    QCOMPARE(count(live), 3);
}

// The lookup lists the stand-in server hands out to a new installation.
FakeLookups demoLookupLists()
{
    FakeLookups lookups;
    // The path is built from the tests' folder and leads to the server's seed.
    QFile seed(QStringLiteral(VARNEX_TESTS_DIR "/../server/seed/lookups.json"));
    if (!seed.open(QIODevice::ReadOnly))
        return lookups;
    // Each key names a list whose "rows" are arrays holding a code and then its text; the code
    // becomes the map key.
    const QJsonObject lists = QJsonDocument::fromJson(seed.readAll()).object();
    for (auto it = lists.begin(); it != lists.end(); ++it) {
        QMap<QString, QString> rows;
        for (const QJsonValue &row : it.value().toObject().value(QStringLiteral("rows")).toArray())
            rows.insert(row.toArray().at(0).toString(), row.toArray().at(1).toString());
        lookups.set(it.key(), rows);
    }
    return lookups;
}

// What an import stores as premises type and risk codes reaches a sample only when the demo's
// lists hold it: every risk value the feed XML import makes does; a code no list holds is kept as
// the file gives it, and the load's end names the premises (the first few of them).
void TestPremisesImport::codesNoListHoldsAreCounted_data()
{
    QTest::addColumn<QString>("personality");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("unlisted");
    QTest::addColumn<QString>("firstExample");

    // A V3 feed premises of type MANU with the given food standards risk.
    const auto v3premises = [](const char *id, const char *risk) {
        return QByteArray("<Premises><BusinessId>") + id + "</BusinessId><PremisesTypeCode>MANU</PremisesTypeCode>"
               "<FoodStandardsRiskCategoryCode>" + risk + "</FoodStandardsRiskCategoryCode></Premises>\n";
    };
    // High, b, low and x normalise to H, M, L and U, and none of them is counted as unlisted.
    QTest::newRow("feed XML: every normalised risk value is a demo code")
        << Varnex::PersonalityAnimalFeed << "feed.xml"
        << v3(v3premises("A1", "High") + v3premises("A2", " b ") + v3premises("A3", "low") + v3premises("A4", "x"))
        << 0 << QString();
    // Feed CSV stores the risks as written; seven of the nine rows carry a code the lists lack,
    // and the first is C1's high.
    QTest::newRow("feed CSV: risk words are stored as written, and named")
        << Varnex::PersonalityAnimalFeed << "feed.csv"
        << QByteArray("C1,One,,,,,,high,MANU\nC2,Two,,,,,,M,MANU\nC3,Three,,,,,,Low,FARM\nC4,Four,,,,,,m,MANU\n"
                      "C5,Five,,,,,,U,SHED\nC6,Six,,,,,,L,MANU\nC7,Seven,,,,,,b,MANU\nC8,Eight,,,,,,c,MANU\n"
                      "C9,Nine,,,,,,d,MANU\n")
        << 7 << QStringLiteral("Line 1 (CODE \"C1\"): RISK_CATEGORY__CODE \"high\"");
    // Two of the three food rows carry an unlisted code; the first found is F2's risk Z.
    QTest::newRow("food CSV: each of the three code columns against its own list")
        << Varnex::PersonalityFood << "food.csv"
        << QByteArray("F1,One,,,,,,A,RET,B\nF2,Two,,,,,,Z,RET,B\nF3,Three,,,,,,A,SHED,Q\n") << 2
        << QStringLiteral("Line 2 (CODE \"F2\"): RISK_CATEGORY__CODE \"Z\"");
}

void TestPremisesImport::codesNoListHoldsAreCounted()
{
    QFETCH(QString, personality);
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(int, unlisted);
    QFETCH(QString, firstExample);

    const FakeLookups lookups = demoLookupLists();
    // The seed must have been found and must hold the feed risk list.
    QVERIFY(lookups.rowCount(QStringLiteral("mdFeedRiskCategory")) > 0);
    PremisesImportSettings settings{personality, QStringLiteral("ABC"), QStringLiteral("ABC01"), false};
    settings.lookups = &lookups;
    // The lists are passed through the settings, so the load checks codes against them.
    const PremisesImportCounts counts = PremisesImporter(m_store->db(), settings).Load(file(name, content));
    QCOMPARE(counts.unlisted, unlisted);
    // At most MaxUnlistedExamples examples are kept, whatever the count.
    QCOMPARE(counts.unlistedExamples.size(), std::min(unlisted, MaxUnlistedExamples));
    QCOMPARE(counts.unlistedExamples.value(0), firstExample);
    const QString text = UnlistedCodesText(counts);
    // The end-of-load text is empty exactly when nothing was unlisted, and it names how many more
    // there are beyond the examples.
    QCOMPARE(text.isEmpty(), unlisted == 0);
    if (unlisted > MaxUnlistedExamples)
        QVERIFY2(text.contains(QStringLiteral("and %1 more").arg(unlisted - MaxUnlistedExamples)), qPrintable(text));
    // Whatever the lists say, the codes are stored as the import made them.
    if (name == QLatin1String("feed.csv"))
        QCOMPARE(value(QStringLiteral("PREMISES_DETAIL_ANIMAL_FEED"), "C1", "RISK_CATEGORY__CODE").toString(),
                 QStringLiteral("high"));
}

QTEST_GUILESS_MAIN(TestPremisesImport)
#include "tst_premisesimport.moc"
