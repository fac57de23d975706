// The sample XML record reader: records found at the record path, their lines, the fields filled
// from them, and documents that are refused.

#include "base/VarnexError.h"
#include "exchange/SampleImportXML_DM.h"

#include <QBuffer>
#include <QStringConverter>
#include <QTemporaryDir>
#include <QStringEncoder>
#include <QTest>

namespace {

QList<SampleRecord> recordsOf(TSampleImportXMLDM &reader, const QByteArray &document)
{
    QBuffer buffer;
    buffer.setData(document);
    buffer.open(QIODevice::ReadOnly);
    QList<SampleRecord> records;
    // The handler captures records by reference and appends each record in the order the scan
    // delivers it; the name "doc.xml" is what the refusal rows expect at the head of every error
    // message.
    const int count = reader.ScanRecords(buffer, QStringLiteral("doc.xml"),
                                         [&](const SampleRecord &record) { records << record; });
    // A count that differs from the records gathered only warns, so each test still goes on to
    // compare the records themselves.
    if (count != records.size())
        qWarning("count %d for %d records", count, int(records.size()));
    return records;
}

// Builds a fresh reader for one scan; an empty root leaves the reader's own record path, which the
// "default" row expects to find the same two records as the written path [QOVAData|Sample].
QList<SampleRecord> recordsOf(const QByteArray &document, const QString &root = QString())
{
    TSampleImportXMLDM reader;
    reader.SetRootElement(root);
    return recordsOf(reader, document);
}

// A reader with one field per mapping.
void defineFields(TSampleImportXMLDM &reader, const QStringList &mappings)
{
    ImportDefinitions definitions;
    for (const QString &mapping : mappings) {
        auto field = std::make_unique<TImportField>();
        field->SetName(mapping);
        // Each blank becomes a newline, so "[A] [B]" is handed over as two bracketed paths on
        // separate lines, while the name keeps the blank form.
        field->SetMapping(QString(mapping).replace(QLatin1Char(' '), QLatin1Char('\n')));
        definitions.fields.push_back(std::move(field));
    }
    // The fields are held by unique_ptr and cannot be copied, so the whole set is moved into the
    // reader.
    reader.SetDefinitions(std::move(definitions));
}

// The records counted by a scan without a handler, which reads no record's lines.
int countOf(const QByteArray &document, const QString &root = QString())
{
    TSampleImportXMLDM reader;
    reader.SetRootElement(root);
    QBuffer buffer;
    buffer.setData(document);
    buffer.open(QIODevice::ReadOnly);
    // The empty handler makes this a counting-only scan; recordPath and refusedDocuments compare
    // its count, or its error, with those of a full scan.
    return reader.ScanRecords(buffer, QStringLiteral("doc.xml"), {});
}

// Returns the message of the VarnexError a scan throws, or an empty string if the document is
// accepted; with counting set, the scan goes through countOf, which builds its own reader with the
// default root.
QString errorOf(const QByteArray &document, bool counting = false)
{
    TSampleImportXMLDM reader;
    try {
        if (counting)
            countOf(document);
        else
            recordsOf(reader, document);
    } catch (const VarnexError &e) {
        return e.message();
    }
    // An empty result cannot start with any row's non-empty location, so an accepted document
    // fails every refusal row.
    return QString();
}

} // namespace

// Each slot is a QtTest case, and each *_data slot feeds rows to the slot of the same name without
// the suffix.
class TestSampleReader : public QObject
{
    Q_OBJECT
private slots:
    void recordsAndLines();
    void recordPath_data();
    void recordPath();
    void mapping_data();
    void mapping();
    void longAndWrappedTexts();
    void encodings();
    void refusedDocuments_data();
    void refusedDocuments();
    void externalEntityNeverRead();
    void file();
};

void TestSampleReader::recordsAndLines()
{
    // One document holds direct text in a record, a nested Result, CDATA, empty and blank
    // elements, an attribute, text between records, a self-closing Sample, a comment and a Sample
    // inside a Sample.
    const QByteArray document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<QOVAData>\n"
                                "  <FileInfo><SampleCount>3</SampleCount></FileInfo>\n"
                                "  <Sample code=\"attribute\">direct<RecordType>FOOD</RecordType>\n"
                                "    <Result><Result>12.5</Result></Result>\n"
                                "    <Note><![CDATA[a < b]]></Note><Empty/><Blank>   </Blank>\n"
                                "  </Sample>\n"
                                "  between the records\n"
                                "  <Sample/>\n"
                                "  <Sample><!-- none --><Sample><X>nested</X></Sample></Sample>\n"
                                "  <Sample><RecordType>ANIMAL FEED</RecordType></Sample>\n"
                                "</QOVAData>\n";
    const QList<SampleRecord> records = recordsOf(document);
    QCOMPARE(records.size(), 3); // <Sample/> opens no record
    // Each line is keyed by its element path below the record, joined by '|' in brackets, with
    // "[]" for the record's own text; the attribute, <Empty/>, the blank-only <Blank>, the comment
    // and the text between records give no line, and the CDATA comes out unescaped.
    const SampleRecord expected = {
        {QStringLiteral("[]"), QStringLiteral("direct")},
        {QStringLiteral("[RecordType]"), QStringLiteral("FOOD")},
        {QStringLiteral("[Result|Result]"), QStringLiteral("12.5")},
        {QStringLiteral("[Note]"), QStringLiteral("a < b")},
    };
    QCOMPARE(records.at(0), expected);
    // The inner Sample opens no record of its own, since it sits at [QOVAData|Sample|Sample]; it
    // becomes part of the outer record under the key [Sample|X].
    QCOMPARE(records.at(1), SampleRecord({{QStringLiteral("[Sample|X]"), QStringLiteral("nested")}}));
    QCOMPARE(records.at(2), SampleRecord({{QStringLiteral("[RecordType]"), QStringLiteral("ANIMAL FEED")}}));
}

void TestSampleReader::recordPath_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<int>("records");
    // Under the default path, the Sample elements directly inside QOVAData are <Sample><Result>1…,
    // <Sample/> and <Sample>x: the empty one opens no record, which leaves 2, and Other/Sample
    // lies outside the path.
    QTest::newRow("default") << QString() << 2;
    QTest::newRow("as written") << "[QOVAData|Sample]" << 2;
    // The record path is matched exactly: letter case, a trailing blank or missing brackets all
    // find nothing.
    QTest::newRow("letter case counts") << "[qovadata|Sample]" << 0;
    QTest::newRow("blank after the bracket") << "[QOVAData|Sample] " << 0;
    // Only the first Sample's Result lies at [QOVAData|Sample|Result]; the Result under
    // Other/Sample does not, which gives 1.
    QTest::newRow("deeper") << "[QOVAData|Sample|Result]" << 1;
    QTest::newRow("not a path") << "QOVAData|Sample" << 0;
}

void TestSampleReader::recordPath()
{
    QFETCH(QString, root);
    QFETCH(int, records);
    const QByteArray document = "<QOVAData><Sample><Result>1</Result></Sample><Other><Sample><Result>2</Result></Sample>"
                                "</Other><Sample/><Sample>x</Sample></QOVAData>";
    QCOMPARE(recordsOf(document, root).size(), records);
    // Counting alone finds the same records.
    QCOMPARE(countOf(document, root), records);
}

void TestSampleReader::mapping_data()
{
    QTest::addColumn<QString>("mapping");
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("value");
    // Unlike the record path, a field's mapping ignores letter case, takes the first of repeated
    // elements, and joins the paths it finds with ", " in mapping order rather than document
    // order, as in "both joined".
    QTest::newRow("letter case ignored") << "[w|x]" << QByteArray("<W><X>found</X></W>") << "found";
    QTest::newRow("first of two") << "[X]" << QByteArray("<X>one</X><X>two</X>") << "one";
    QTest::newRow("B only") << "[A] [B]" << QByteArray("<B>b</B>") << "b";
    QTest::newRow("both joined") << "[A] [B]" << QByteArray("<B>b</B><A>a</A>") << "a, b";
    QTest::newRow("neither") << "[A] [B]" << QByteArray("<C>c</C>") << "";
    // Attributes never supply a value, and "[Sample]" does not reach the record's own text, which
    // is keyed "[]".
    QTest::newRow("attribute is no value") << "[A]" << QByteArray("<A v=\"attribute\"/>") << "";
    QTest::newRow("text of the record itself") << "[Sample]" << QByteArray("direct") << "";
}

void TestSampleReader::mapping()
{
    QFETCH(QString, mapping);
    QFETCH(QByteArray, record);
    QFETCH(QString, value);
    TSampleImportXMLDM reader;
    defineFields(reader, {mapping});
    const QList<SampleRecord> records = recordsOf(reader, "<QOVAData><Sample>" + record + "</Sample></QOVAData>");
    QCOMPARE(records.size(), 1);
    // A stale translated value is set first, so the next checks can show that LoadValues clears
    // it.
    reader.ImportFields().at(0)->SetTranslatedValue(QStringLiteral("stale"));
    reader.LoadValues(records.at(0));
    QCOMPARE(reader.ImportFields().at(0)->Value(), value);
    QCOMPARE(reader.ImportFields().at(0)->TranslatedValue(), QString());
    // The field list is expected as "=" followed by the mapping in its blank-separated form, not
    // in the newline form defineFields hands over.
    QCOMPARE(reader.FieldList(), QStringList(QStringLiteral("=") + mapping));
}

void TestSampleReader::longAndWrappedTexts()
{
    // 5000 characters in one element must come through whole.
    const QByteArray longText(5000, 'z');
    const QList<SampleRecord> records = recordsOf("<QOVAData><Sample><Long>" + longText
                                                  + "</Long><Wrapped>\n      first\tline\n      second  line\n"
                                                    "      third\r\n    </Wrapped></Sample></QOVAData>");
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.at(0).at(0).text, QString::fromLatin1(longText));
    // Runs of blanks, tabs, newlines and CRLF collapse to a single space, and the ends are
    // trimmed.
    QCOMPARE(records.at(0).at(1).text, QStringLiteral("first line second line third"));
}

void TestSampleReader::encodings()
{
    // Both ß and é exist in Latin-1, so toLatin1 keeps the text without loss.
    const QString text = QStringLiteral("Größe café");
    // Declared Latin-1, UTF-16 with its byte-order mark, and UTF-8 without a declaration.
    QByteArray latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><QOVAData><Sample><N>" + text.toLatin1()
                        + "</N></Sample></QOVAData>";
    // There is no XML declaration in this form, so only the byte-order mark written by WriteBom
    // tells the reader the encoding.
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    const QByteArray wide = utf16.encode(QStringLiteral("<QOVAData><Sample><N>") + text
                                         + QStringLiteral("</N></Sample></QOVAData>"));
    const QByteArray utf8 = "<QOVAData><Sample><N>" + text.toUtf8() + "</N></Sample></QOVAData>";
    for (const QByteArray &document : {latin1, wide, utf8}) {
        const QList<SampleRecord> records = recordsOf(document);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.at(0).at(0).text, text);
    }
}

// A refused document is said in the program's words, at the place of the fault: where the file
// is cut short, the declaration that a file may not have, the byte that is not UTF-8.
void TestSampleReader::refusedDocuments_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("says");
    const QString lastRecord = QStringLiteral("the file ends before its last record is complete: the last <Sample> is cut off");
    QTest::newRow("cut inside a record") << QByteArray("<QOVAData>\n<Sample><A>1</A></Sample>\n<Sample><A>2</A>")
                                         << "doc.xml: line 3, column 17: " << lastRecord;
    QTest::newRow("cut inside a tag") << QByteArray("<QOVAData>\n<Sample><A>1</A>\n</Sam") << "doc.xml: line 3, column 6: "
                                      << lastRecord;
    // A record of more elements than any sample holds, in tags with texts or in empty tags with
    // texts between them (its lines would grow without end either way).
    const QByteArray many = QByteArray("<A>1</A>").repeated(TSampleImportXMLDM::MaxRecordElements + 1);
    // Text between empty tags must also count toward the limit; the message expects the limit to
    // read as 10000 and names only the line where the record begins, with no column.
    const QByteArray manyEmpty = QByteArray("1<B/>").repeated(TSampleImportXMLDM::MaxRecordElements + 1);
    const QString tooMany = QStringLiteral("the record that begins at line 2 holds more than 10000 elements");
    QTest::newRow("a record of too many elements")
        << "<QOVAData>\n<Sample>" + many + "</Sample></QOVAData>" << "doc.xml: line 2: " << tooMany;
    QTest::newRow("a record of too many empty elements")
        << "<QOVAData>\n<Sample>" + manyEmpty + "</Sample></QOVAData>" << "doc.xml: line 2: " << tooMany;
    // A location that ends at "column " accepts any column number.
    QTest::newRow("cut after the last record")
        << QByteArray("<QOVAData>\n<Sample><A>1</A></Sample>\n") << "doc.xml: line 2, column "
        << "the file ends before it is complete: the element <QOVAData> is not closed";
    QTest::newRow("end tag that does not match")
        << QByteArray("<QOVAData>\n<Sample></Sampel>\n</QOVAData>") << "doc.xml: line 2, column "
        << "the end tag </Sampel> does not close the element <Sample> begun on line 2";
    QTest::newRow("end tag at the top") << QByteArray("<QOVAData></QOVAData>\n</QOVAData>") << "doc.xml: line 2, column "
                                        << "more follows the end of the file's outermost element";
    QTest::newRow("two roots") << QByteArray("<QOVAData/>\n<QOVAData/>") << "doc.xml: line 2, column "
                               << "more follows the end of the file's outermost element";
    // In "<Sample>caf" (11 characters) the lone byte after it is not valid UTF-8, so the fault is
    // at column 12.
    QTest::newRow("not UTF-8") << QByteArray("<QOVAData>\n<Sample>caf\xe9</Sample></QOVAData>")
                               << "doc.xml: line 2, column 12: " << "the file is not text in its encoding";
    // Three hundred open <a> elements after QOVAData exceed the 256-level limit.
    QTest::newRow("nested too deep") << QByteArray("<QOVAData>\n") + QByteArray("<a>").repeated(300)
                                     << "doc.xml: line 2, column " << "nested more than 256 levels deep";
    // An entity declaration is refused at its own line: column 1 here, and column 3 in the next
    // row because of its two-space indent.
    QTest::newRow("entity loop, declared on line 3")
        << QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE QOVAData [\n<!ENTITY a \"&b;\">\n<!ENTITY b \"&a;\">\n]>\n"
                      "<QOVAData>&a;</QOVAData>")
        << "doc.xml: line 3, column 1: " << "the file declares an entity of its own";
    QTest::newRow("entity loop, declared on line 2") << QByteArray("<!DOCTYPE r [\n  <!ENTITY a \"&a;\">\n]>\n<r>&a;</r>")
                                                     << "doc.xml: line 2, column 3: "
                                                     << "the file declares an entity of its own";
    QTest::newRow("document type after a comment")
        << QByteArray("<?xml version=\"1.0\"?>\n<!-- <!ENTITY x \"no\"> -->\n<!DOCTYPE QOVAData SYSTEM \"q.dtd\">\n<QOVAData/>")
        << "doc.xml: line 3, column 1: " << "the file has a document type declaration";
    // Positions are counted in characters, not bytes, even in big-endian UTF-16 with a byte-order
    // mark.
    QStringEncoder utf16(QStringConverter::Utf16BE, QStringConverter::Flag::WriteBom);
    QTest::newRow("entity in UTF-16") << QByteArray(utf16.encode(QStringLiteral("<!DOCTYPE QOVAData [\n<!ENTITY a \"x\">]>\n"
                                                                                "<QOVAData>&a;</QOVAData>")))
                                      << "doc.xml: line 2, column 1: " << "the file declares an entity of its own";
    QTest::newRow("unknown entity") << QByteArray("<QOVAData>\n<Sample>&secret;</Sample></QOVAData>")
                                    << "doc.xml: line 2, column "
                                    << "&secret; is a reference to an entity that XML does not know";
    QTest::newRow("stray ampersand") << QByteArray("<QOVAData><Sample>Dairy & Sons</Sample></QOVAData>")
                                     << "doc.xml: line 1, column " << "it is written &amp;";
    QTest::newRow("only blanks") << QByteArray(" \n ") << "doc.xml: line " << "the file holds no XML element";
    QTest::newRow("empty") << QByteArray() << "doc.xml: line 1, column 1: " << "the file holds no XML element";
}

void TestSampleReader::refusedDocuments()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, where);
    QFETCH(QString, says);
    const QString error = errorOf(document);
    // QVERIFY2 prints the actual message when the check fails.
    QVERIFY2(error.startsWith(where) && error.contains(says), qPrintable(error));
    // Counting alone refuses it alike, so a run refuses it before it writes anything.
    QCOMPARE(errorOf(document, true), error);
    // The parser's own text, where there is one, comes after ours as a detail.
    const qsizetype detail = error.indexOf(QLatin1String(" (XML parser: "));
    QVERIFY2(detail < 0 || detail > error.indexOf(says), qPrintable(error));
}

// A document that names an outside file as an entity is refused before anything of that file is
// read, whatever its form.
void TestSampleReader::externalEntityNeverRead()
{
    // The directory and the file inside it are removed when dir goes out of scope.
    QTemporaryDir dir;
    const QString secret = dir.filePath(QStringLiteral("secret.txt"));
    QFile file(secret);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("SECRET-CONTENT");
    file.close();
    const QByteArray url = "file://" + secret.toUtf8();
    // The three forms are an external entity in the internal subset, an external DTD and an
    // XInclude; either a refusal or a set of records is accepted, as long as neither carries the
    // file's content.
    for (const QByteArray &document :
         {"<!DOCTYPE QOVAData [<!ENTITY e SYSTEM \"" + url + "\">]><QOVAData><Sample><A>&e;</A></Sample></QOVAData>",
          "<!DOCTYPE QOVAData SYSTEM \"" + url + "\"><QOVAData><Sample><A>x</A></Sample></QOVAData>",
          QByteArray("<QOVAData xmlns:xi=\"http://www.w3.org/2001/XInclude\"><Sample><A><xi:include href=\"") + url
              + "\" parse=\"text\"/></A></Sample></QOVAData>"}) {
        QString error;
        QList<SampleRecord> records;
        try {
            records = recordsOf(document);
        } catch (const VarnexError &e) {
            error = e.message();
        }
        // std::as_const keeps the range-for from detaching the QList.
        for (const SampleRecord &record : std::as_const(records))
            for (const SampleRecordLine &line : record)
                QVERIFY(!line.text.contains(QLatin1String("SECRET")));
        QVERIFY(!error.contains(QLatin1String("SECRET")));
    }
}

void TestSampleReader::file()
{
    TSampleImportXMLDM reader;
    // A path that cannot be opened throws VarnexError, and the empty handler makes this a
    // counting-only scan.
    QVERIFY_THROWS_EXCEPTION(VarnexError, reader.ScanFile(QStringLiteral("/no/such/samples.xml"), {}));
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("s.xml"));
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("<QOVAData><Sample><A>1</A></Sample><Sample><A>2</A></Sample></QOVAData>");
    f.close();
    // The same reader is reused after the failed call and counts both records.
    QCOMPARE(reader.ScanFile(name, {}), 2);
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication; the moc include is needed because
// the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestSampleReader)
#include "tst_samplereader.moc"
