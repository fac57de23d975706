// The mail merge: fields of a template made here (simple fields, fields whose code is spread over
// several runs, fields of other kinds, unknown merge names), the documents re-read whole, and the
// merge of stored samples into files beside the program.
#include "samples/SampleMailMerge.h"

#include "base/Clock.h"
#include "base/VarnexError.h"
#include "base/ZipArchive.h"
#include "support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

// Every slot checks static functions except the last, which runs a whole merge against a test
// database and a temporary program folder.
class TestMailMerge : public QObject
{
    Q_OBJECT

private slots:
    void fieldValues_data();
    void fieldValues();
    void mappingTableIsSortedAndComplete();
    void everyMergeNameShowsItsColumn_data();
    void everyMergeNameShowsItsColumn();
    void documentedMergeNamesAreTheTable_data();
    void documentedMergeNamesAreTheTable();
    void documentFieldsShowTheSample();
    void brokenTemplatesAreNamed_data();
    void brokenTemplatesAreNamed();
    void samplesMergeIntoFilesBesideTheProgram();
};

namespace {

// Namespace of the WordprocessingML elements, used under the prefix w by every built document and
// by the styles entry.
const char *WordNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// Builds a minimal docx in memory: content types, package relationships whose main target is
// mainPart, the main part itself and a styles entry. The tests compare the styles entry byte for
// byte to show that untouched entries are copied as they are.
QByteArray package(const QByteArray &document, const QString &mainPart = "word/document.xml")
{
    ZipArchive zip;
    zip.set("[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>");
    zip.set("_rels/.rels",
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><Relationships "
            "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"" +
                mainPart.toUtf8() + "\"/></Relationships>");
    zip.set(mainPart, document);
    zip.set("word/styles.xml", "<w:styles xmlns:w=\"" + QByteArray(WordNs) + "\"/>");
    return zip.write();
}

// Wraps paragraphs in a document with a w:body and a closing w:sectPr. The mc and w14
// declarations, with mc:Ignorable, give the merge a namespace it must keep.
QByteArray body(const QByteArray &paragraphs)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<w:document xmlns:w=\"" + QByteArray(WordNs) + "\" "
           "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
           "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" mc:Ignorable=\"w14\">"
           "<w:body>" + paragraphs + "<w:sectPr/></w:body></w:document>";
}

// Builds a complex field from a begin run, then one underlined run per code part. If separate is
// set, a separate run and the result runs follow. An end run closes the field. With separate false
// the field has no result at all.
QByteArray complexField(const QList<QByteArray> &codeParts, const QByteArray &result, bool separate = true)
{
    QByteArray xml = "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>";
    for (const QByteArray &part : codeParts)
        xml += "<w:r><w:rPr><w:u/></w:rPr><w:instrText xml:space=\"preserve\">" + part + "</w:instrText></w:r>";
    if (separate)
        xml += "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" + result;
    return xml + "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
}

// The paragraphs' texts (w:t joined, w:br as a line break), one per paragraph.
QStringList paragraphTexts(const QByteArray &xml)
{
    QStringList out;
    QXmlStreamReader r(xml);
    QString current;
    while (!r.atEnd()) {
        r.readNext();
        // Elements are matched by local name, so w:p, w:t and w:br match whatever prefix they
        // carry. readElementText reads up to the end of w:t, so a paragraph's text is its w:t
        // texts in document order.
        if (r.isStartElement() && r.name() == QLatin1String("p"))
            current.clear();
        else if (r.isStartElement() && r.name() == QLatin1String("t"))
            current += r.readElementText();
        else if (r.isStartElement() && r.name() == QLatin1String("br"))
            current += '\n';
        else if (r.isEndElement() && r.name() == QLatin1String("p"))
            out << current;
    }
    // A parse error ends the loop and is added as a last text, so a comparison with the expected
    // list fails and shows it.
    if (r.hasError())
        out << "XML ERROR: " + r.errorString();
    return out;
}

// Parses every entry of the archive to its end, content types and relationships included, and
// fails with the entry's name when one is not well formed.
void requireWellFormed(const QByteArray &docx)
{
    const ZipArchive zip = ZipArchive::read(docx);
    for (const ZipArchive::Entry &e : zip.entries()) {
        QXmlStreamReader r(e.data);
        while (!r.atEnd())
            r.readNext();
        QVERIFY2(!r.hasError(), qPrintable(e.name + ": " + r.errorString()));
    }
}

} // namespace

void TestMailMerge::fieldValues_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expected"); // "<keep>" for the template's result
    // Blanks around the name and a \* MERGEFORMAT switch are ignored.
    QTest::newRow("format switch, blanks") << "MERGEFIELD   BrandName   \\* MERGEFORMAT" << "ACME";
    QTest::newRow("name in any case") << "MERGEFIELD brandname" << "ACME";
    QTest::newRow("quoted name") << "MERGEFIELD \"BrandName\"" << "ACME";
    // The name is matched in any case but the keyword is not. A lower-case keyword is no merge
    // field, so the result is nullopt and the template's result stays.
    QTest::newRow("keyword in lower case") << "mergefield BrandName" << "<keep>";
    QTest::newRow("other field") << "PAGE" << "<keep>";
    QTest::newRow("keyword alone") << "MERGEFIELD" << "<keep>";
    // An unknown name does not keep the template's result: it becomes a message that names the
    // code.
    QTest::newRow("unknown name") << "MERGEFIELD Nothing" << "MERGEFIELD Nothing is not a valid Mail Merge fieldname";
    // file__id reads the local FILE_ID column.
    QTest::newRow("file id from the local column") << "MERGEFIELD file__id" << "42";
    // A name whose column the sample lacks gives an empty text, not nullopt.
    QTest::newRow("column the sample lacks") << "MERGEFIELD file_collected_id" << "";
    // CountryCode and CountryDescription both read COUNTRY.
    QTest::newRow("two names, one column") << "MERGEFIELD CountryDescription" << "France";
}

void TestMailMerge::fieldValues()
{
    QFETCH(QString, code);
    QFETCH(QString, expected);
    // SampleValues are keyed by upper-case column name.
    const TSampleMailMerge::SampleValues sample = {{"BRAND_NAME", "ACME"}, {"FILE_ID", "42"}, {"COUNTRY", "France"}};
    const std::optional<QString> value = TSampleMailMerge::GetMergeFieldValue(code, sample);
    // nullopt, meaning that the template keeps its own result, is compared as <keep>.
    QCOMPARE(value.value_or("<keep>"), expected);
}

void TestMailMerge::mappingTableIsSortedAndComplete()
{
    const QStringList mappings = TSampleMailMerge::CreateFieldMappings();
    // Each entry has the form MergeName=COLUMN.
    QCOMPARE(mappings.size(), 100);
    QStringList sorted = mappings;
    // The table must already be in case-insensitive order: sorting a copy must not change it.
    std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QCOMPARE(mappings, sorted);
    QVERIFY(mappings.contains("FoodStandardsRiskCategoryDescription=RISK_CAT_FS_DESCRIPTION"));
    QVERIFY(mappings.contains("TimeSampleTaken=SAMPLE_TIME"));
}

// Every merge name with the column it shows, written out here, not read from the program's own table:
// a name that shows another column than this fails. The fixture sample holds, in every column the
// local SAMPLE table has, a text of that column's own.
void TestMailMerge::everyMergeNameShowsItsColumn_data()
{
    QTest::addColumn<QString>("mergeName");
    QTest::addColumn<QString>("column"); // empty: a column only the server's copy has
    // Columns are written in upper case as the local SAMPLE table names them. file_collected_id
    // has none (nullptr) and expects an empty value.
    const std::pair<const char *, const char *> mergeNames[] = {
        {"AdditionalInformation", "ADDITIONAL_INFO"},
        {"AnalysisType", "ANALYSIS_TYPE"},
        {"AnimalFeedDateOfManufacture", "DATE_OF_MANUFACTURE"},
        {"AnimalFeedLabelBusinessAddress", "LABEL_BUSINESS_ADDRESS"},
        {"AnimalFeedLabelBusinessTypeCode", "LABEL_BUSINESS_TYPE__CODE"},
        {"AnimalFeedLabelRegistrationNumber", "LABEL_REGISTRATION_NUMBER"},
        {"AnimalFeedRegistrationNumber", "REGISTRATION_NUMBER"},
        {"AnimalFeedSpeciesCode", "ANIMAL_SPECIES__CODE"},
        {"AnimalFeedSpeciesDescription", "ANIMAL_SPECIES_DESCRIPTION"},
        {"BrandName", "BRAND_NAME"},
        {"BusinessAddress1", "BUSINESS_ADDR_1"},
        {"BusinessAddress2", "BUSINESS_ADDR_2"},
        {"BusinessAddress3", "BUSINESS_ADDR_3"},
        {"BusinessAddress4", "BUSINESS_ADDR_4"},
        {"BusinessId", "BUSINESS_ID"},
        {"BusinessPostcode", "BUSINESS_POSTCODE"},
        {"CategoryCode", "CATEGORY__CODE"},
        {"CategoryDescription", "CATEGORY_DESCRIPTION"},
        {"CodeOfPracticeDetails", "NOT_COP"},
        {"ConditionCode", "CONDITION__CODE"},
        {"ConditionDescription", "CONDITION_DESCRIPTION"},
        {"CountryCode", "COUNTRY"},
        {"CountryDescription", "COUNTRY"},
        {"CountryRegion", "COUNTRY_REGION"},
        {"DateSampleTaken", "SAMPLE_DATE"},
        {"DistributerDescription", "DISTRIBUTER"},
        {"DurabilityCode", "DURABILITY__CODE"},
        {"DurabilityDay", "DURABILITY_DAY"},
        {"DurabilityDescription", "DURABILITY_DESCRIPTION"},
        {"DurabilityMonth", "DURABILITY_MONTH"},
        {"DurabilityYear", "DURABILITY_YEAR"},
        {"FailCode", "SAMPLE_FAILURE__CODE"},
        {"file__id", "FILE_ID"},
        {"file_collected_id", nullptr},
        {"FollowUpSampleReference", "INDEX_NUMBER"},
        {"FoodBourneIllnessDetails", "DETAILS"},
        {"FoodDescription", "FOOD_DESCRIPTION"},
        {"FoodSafetyRiskCategoryCode", "RISK_CATEGORY"},
        {"FoodSafetyRiskCategoryDescription", "RISK_CATEGORY_DESCRIPTION"},
        {"FoodStandardsRiskCategoryCode", "RISK_CATEGORY_FOOD_STAND__CODE"},
        {"FoodStandardsRiskCategoryDescription", "RISK_CAT_FS_DESCRIPTION"},
        {"ImporterDescription", "IMPORTER"},
        {"IsFollowupSample", "FLAG_FOLLOW_UP"},
        {"IsFoodBourneIllnessInvestigation", "FLAG_FOOD_POISONING"},
        {"IsRoutineAnalysisRequired", "ROUTINE_ANALYSIS"},
        {"IsSatisfactory", "FLAG_SATISFACTORY"},
        {"IsSurvey", "FLAG_SURVEY"},
        {"LaboratoryComments", "LABORATORY_COMMENTS"},
        {"LIMSSampleNumber", "LIMS_NUMBER"},
        {"LocalAuthorityCode", "LOCAL_AUTHORITY__CODE"},
        {"LocalAuthorityName", "LOCAL_AUTHORITY_DESCRIPTION"},
        {"LocalAuthorityOfficeCode", "LOCAL_AUTH_OFFICE__CODE"},
        {"LocalAuthorityOfficeName", "LOCAL_AUTH_OFFICE_DESCRIPTION"},
        {"LocalAuthoritySampleNumber", "LA_SAMPLENO"},
        {"MAFFCategoryCode", "MAFF__CODE"},
        {"MAFFCategoryDescription", "MAFF_DESCRIPTION"},
        {"ManufacturerDescription", "MANUFACTURER"},
        {"MeetsCodeOfPracticeTransport", "FLAG_COP_LAB"},
        {"MeetsCodeOfPractise", "FLAG_COP_CONDITION"},
        {"NatureOfProductCode", "PRODUCT__CODE"},
        {"OtherConditionDetails", "OTHER_CONDITION"},
        {"OtherPackagingMaterialDetails", "OTHER_MATERIAL"},
        {"PackageBatchNumber", "BATCH_NUMBER"},
        {"PackageHealthmark", "HEALTH_MARK"},
        {"PackageQuantity", "QUANTITY"},
        {"PackageUnitsCode", "PACK_SIZE"},
        {"PackageUnitsDescription", "PACK_SIZE_DESCRIPTION"},
        {"PackagingCode", "PACKAGING__CODE"},
        {"PackagingDescription", "PACKAGING_DESCRIPTION"},
        {"PackagingMaterialCode", "MATERIAL__CODE"},
        {"PackagingMaterialDescription", "MATERIAL_DESCRIPTION"},
        {"PremisesName", "PREMISES_NAME"},
        {"PremisesTypeCode", "PREMISES_TYPE__CODE"},
        {"PremisesTypeDescription", "PREMISES_TYPE_DESCRIPTION"},
        {"ProductDescription", "PRODUCT_DESCRIPTION"},
        {"PurchaseCost", "PURCHASE_COST"},
        {"QOVAInformation", "QOVA_INFO"},
        {"ReasonForTakingSampleCode", "REASON__CODE"},
        {"ReasonForTakingSampleDescription", "REASON_DESCRIPTION"},
        {"RecordedDate", "RECORDED_DATE"},
        {"RecordType", "RECORD_TYPE"},
        {"RoutineComments", "ANALYSIS_TEXT"},
        {"SampleComments", "SAMPLE_COMMENTS"},
        {"SampleNumber", "CODE"},
        {"SampleTypeCode", "SAMPLE_TYPE__CODE"},
        {"SampleTypeDescription", "SAMPLE_TYPE_DESCRIPTION"},
        {"SamplingOfficerCode", "SAMPLE_OFFICER__CODE"},
        {"SamplingOfficerName", "SAMPLE_OFFICER_NAME"},
        {"Subcategory2Code", "SUB_CATEGORY_2__CODE"},
        {"Subcategory2Description", "SUB_CATEGORY_2_DESCRIPTION"},
        {"Subcategory3Code", "SUB_CATEGORY_3__CODE"},
        {"Subcategory3Description", "SUB_CATEGORY_3_DESCRIPTION"},
        {"SubcategoryCode", "SUB_CATEGORY__CODE"},
        {"SubcategoryDescription", "SUB_CATEGORY_DESCRIPTION"},
        {"SurveyBodyCode", "SURVEY_BODY__CODE"},
        {"SurveyBodyDescription", "SURVEY_BODY_DESCRIPTION"},
        {"SurveyReference", "SURVEY_NUMBER"},
        {"Temperature", "TEMPERATURE"},
        {"TestingLaboratoryCode", "LABORATORY__CODE"},
        {"TimeSampleTaken", "SAMPLE_TIME"},
    };
    // Each merge name becomes a row named after it, and a null column becomes an empty text.
    for (const auto &[name, column] : mergeNames)
        QTest::newRow(name) << QString(name) << QString(column ? column : "");
}

void TestMailMerge::everyMergeNameShowsItsColumn()
{
    QFETCH(QString, mergeName);
    QFETCH(QString, column);
    // Built once for all rows: opens a test database, reads the SAMPLE columns and gives each the
    // text 'value of ' plus its upper-case name, so a value names the column it came from.
    static const TSampleMailMerge::SampleValues sample = [] {
        TestDatabase db;
        TSampleMailMerge::SampleValues values;
        const QSqlRecord columns = db.db().record("SAMPLE");
        for (int i = 0; i < columns.count(); ++i)
            values.insert(columns.fieldName(i).toUpper(), "value of " + columns.fieldName(i).toUpper());
        return values;
    }();
    // Stops an empty record from making every row fail as an unknown column.
    QVERIFY2(sample.size() > 100, "the fixture sample has no columns: the test store did not open");
    // Checks that the expected column exists before comparing, so a table entry pointing at no
    // column is reported as such.
    if (!column.isEmpty())
        QVERIFY2(sample.contains(column), qPrintable(column + " is no column of the local sample"));
    const QString expected = column.isEmpty() ? QString() : "value of " + column;
    // A nullopt answer would show the fallback text and fail. Every listed name must give a value,
    // which is empty for the server-only column.
    QCOMPARE(TSampleMailMerge::GetMergeFieldValue("MERGEFIELD " + mergeName, sample).value_or("<the template's own>"),
             expected);
}

// The merge names are written out for template authors in the user guide and in docs/; both
// lists must be the program's table, row for row, or a template built from them fails to merge.
void TestMailMerge::documentedMergeNamesAreTheTable_data()
{
    QTest::addColumn<QString>("document");
    // VARNEX_TESTS_DIR is a path to the tests folder given at compile time, and both documents are
    // under the docs folder beside it.
    QTest::newRow("user guide") << QStringLiteral(VARNEX_TESTS_DIR "/../docs/guide/printing.md");
    QTest::newRow("administrators") << QStringLiteral(VARNEX_TESTS_DIR "/../docs/mail-merge-fields.md");
}

void TestMailMerge::documentedMergeNamesAreTheTable()
{
    QFETCH(QString, document);
    QFile file(document);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(document));
    const QString text = QString::fromUtf8(file.readAll());
    // The rows of the table under its heading row, cells stripped of code marks.
    const qsizetype start = text.indexOf(QRegularExpression(QStringLiteral("\\| *[Mm]erge name *\\|")));
    QVERIFY2(start >= 0, "the document has a table of merge names");
    // Captures the first two cells of a row without blanks or surrounding backticks. A cell
    // holding | or ` does not match.
    static const QRegularExpression row(QStringLiteral("^\\| *`?([^|`]+?)`? *\\| *`?([^|`]+?)`? *\\|$"));
    QStringList documented;
    const QStringList lines = text.mid(start).split(QLatin1Char('\n'));
    // Starts two lines below the heading, past the separator row, and stops at the first line that
    // does not begin with |, which ends the table.
    for (qsizetype i = 2; i < lines.size() && lines.at(i).startsWith(QLatin1Char('|')); ++i) {
        const QRegularExpressionMatch m = row.match(lines.at(i).trimmed());
        // A row of another shape fails with the row itself as the message.
        QVERIFY2(m.hasMatch(), qPrintable(lines.at(i)));
        documented << m.captured(1) + QLatin1Char('=') + m.captured(2);
    }
    // Compared in order, so the documented rows must follow the table's sort as well as its
    // content.
    QCOMPARE(documented, TSampleMailMerge::CreateFieldMappings());
}

void TestMailMerge::documentFieldsShowTheSample()
{
    // Six paragraphs, one case each, in the order in which the expected texts list them.
    const QByteArray document = body(
        // 1: a simple field with its result in bold.
        "<w:p><w:r><w:t>Brand: </w:t></w:r><w:fldSimple w:instr=\" MERGEFIELD  BrandName \\* MERGEFORMAT \">"
        "<w:r><w:rPr><w:b/></w:rPr><w:t>\xc2\xab" "BrandName\xc2\xbb</w:t></w:r></w:fldSimple></w:p>"
        // 2: the code spread over three runs, the result over two runs, the first one italic.
        "<w:p>" + complexField({" MERGE", "FIELD premises", "Name "},
                               "<w:r><w:rPr><w:i/></w:rPr><w:t>\xc2\xabPremises</w:t></w:r><w:r><w:t>Name\xc2\xbb</w:t></w:r>") +
        "</w:p>"
        // 3: a page number keeps the template's result.
        "<w:p><w:r><w:t>Page </w:t></w:r>" + complexField({" PAGE "}, "<w:r><w:t>7</w:t></w:r>") + "</w:p>"
        // 4: an unknown merge name in a simple field.
        "<w:p><w:fldSimple w:instr=\" MERGEFIELD Nothing \"><w:r><w:t>x</w:t></w:r></w:fldSimple></w:p>"
        // 5: a field without a result gets one; a multi-line value keeps its lines.
        "<w:p>" + complexField({" MERGEFIELD AdditionalInformation "}, {}, false) + "</w:p>"
        // 6: a simple field without runs.
        "<w:p><w:fldSimple w:instr=\"MERGEFIELD SampleNumber\"/></w:p>");
    // The brand holds & < and > to check escaping, and the CRLF in ADDITIONAL_INFO must become a
    // line break.
    const TSampleMailMerge::SampleValues sample = {{"BRAND_NAME", "Tom & <Jerry>"},
                                                   {"PREMISES_NAME", "The Deli"},
                                                   {"ADDITIONAL_INFO", "line one\r\nline two"},
                                                   {"CODE", "S-1"}};
    // Every entry of the merged package must still parse before its text is looked at.
    const QByteArray merged = TSampleMailMerge::MergeSampleDocument(package(document), sample);
    requireWellFormed(merged);
    const ZipArchive zip = ZipArchive::read(merged);
    const QByteArray xml = *zip.find("word/document.xml");
    // Page 7 is the template's own PAGE result, and the unknown name becomes its message.
    QCOMPARE(paragraphTexts(xml), QStringList({"Brand: Tom & <Jerry>", "The Deli", "Page 7",
                                               "MERGEFIELD Nothing is not a valid Mail Merge fieldname",
                                               "line one\nline two", "S-1"}));
    // Untouched entries are copied as they are; the prefixes and what mc:Ignorable names stay.
    QCOMPARE(*zip.find("word/styles.xml"), QByteArray("<w:styles xmlns:w=\"") + WordNs + "\"/>");
    QVERIFY(xml.contains("mc:Ignorable=\"w14\""));
    QVERIFY(xml.contains("xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\""));
    // The fields stay fields, their results in the first result run's formatting.
    QCOMPARE(xml.count("<w:fldSimple "), 3);
    QCOMPARE(xml.count("w:fldCharType=\"begin\""), 3);
    QCOMPARE(xml.count("w:fldCharType=\"separate\""), 3);
    // The escaped text sits in a run with the bold formatting of the template's first result run,
    // and with xml:space preserve.
    QVERIFY(xml.contains("<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">Tom &amp; &lt;Jerry&gt;</w:t></w:r>"));
    // The two-run italic result of paragraph 2 becomes one run with the first run's italic
    // formatting.
    QVERIFY(xml.contains("<w:r><w:rPr><w:i/></w:rPr><w:t xml:space=\"preserve\">The Deli</w:t></w:r>"));
    // Each line is its own w:t, joined by w:br.
    QVERIFY(xml.contains("<w:t xml:space=\"preserve\">line one</w:t><w:br/><w:t xml:space=\"preserve\">line two</w:t>"));
    // The code runs are left as they were, still split.
    QVERIFY(xml.contains("<w:instrText xml:space=\"preserve\">FIELD premises</w:instrText>"));
}

void TestMailMerge::brokenTemplatesAreNamed_data()
{
    QTest::addColumn<QByteArray>("docx");
    QTest::addColumn<QString>("fault");
    // Starting with PK is not enough to pass for a zip.
    QTest::newRow("not a zip") << QByteArray("PK but not really a zip file at all") << "not a readable zip file";
    QByteArray cut = package(body("<w:p/>"));
    // Chopping the last ten bytes cuts off the archive's end.
    cut.chop(10);
    QTest::newRow("cut short") << cut << "not a readable zip file";
    ZipArchive noRels;
    noRels.set("word/document.xml", body("<w:p/>"));
    // A main part exists but _rels/.rels does not.
    QTest::newRow("no relationships") << noRels.write() << "no package relationships";
    ZipArchive noMain;
    // Relationships that point at word/document.xml, with no such entry in the archive.
    noMain.set("_rels/.rels", *ZipArchive::read(package(body("<w:p/>"))).find("_rels/.rels"));
    QTest::newRow("main part missing") << noMain.write() << "main document \"word/document.xml\" is missing";
    // Elements that are never closed.
    QTest::newRow("malformed document") << package("<w:document xmlns:w=\"x\"><w:body>") << "not well-formed";
    // A document type declaration is refused outright.
    QTest::newRow("document type") << package("<!DOCTYPE w [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><w>&e;</w>")
                                   << "document type declaration";
    // Nested past the bound, inside the body or in the package relationships.
    QTest::newRow("document nested too deep") << package(body("<w:p>\n" + QByteArray("<x>").repeated(300)))
                                              << "its document nests elements more than 256 deep (line 3, column 762).";
    ZipArchive deepRels = ZipArchive::read(package(body("<w:p/>")));
    // Replaces only the relationships entry, leaving the rest of a valid package.
    deepRels.set("_rels/.rels", "<Relationships>" + QByteArray("<x>").repeated(300));
    QTest::newRow("relationships nested too deep") << deepRels.write()
                                                   << "its package relationships nests elements more than 256 deep";
    // Three megabytes of blanks deflate to three kilobytes: a thousandfold.
    QTest::newRow("bomb") << package(body("<w:p/>" + QByteArray(3 << 20, ' ')))
                          << "the entry \"word/document.xml\" expands 950 times, more than the 100 times allowed.";
    // Names are changed in the written bytes, in the local and the central header alike.
    const auto renamed = [](QByteArray zip, const QByteArray &from, const QByteArray &to) {
        // Replacing bytes of unequal length would shift every offset after them, so the lambda
        // then returns an empty array instead.
        return from.size() == to.size() ? zip.replace(from, to) : QByteArray();
    };
    ZipArchive twice;
    twice.set("word/document.xml", body("<w:p/>"));
    // documenX.xml has the same length as document.xml, so renaming it in the bytes gives two
    // entries with one name.
    twice.set("word/documenX.xml", body("<w:p/>"));
    ZipArchive otherCase = twice;
    // Adds a third entry that differs from word/document.xml only in letter case, and the refusal
    // names the upper-case one.
    otherCase.set("WORD/DOCUMENT.XML", body("<w:p/>"));
    QTest::newRow("name twice in another letter case") << otherCase.write()
                                                       << "the entry name \"WORD/DOCUMENT.XML\" is used twice.";
    QTest::newRow("same name twice") << renamed(twice.write(), "word/documenX.xml", "word/document.xml")
                                     << "the entry name \"word/document.xml\" is used twice.";
    // Renames the styles entry, which has the same length, to a path whose .. steps leave the
    // archive's folder.
    QTest::newRow("name climbing out") << renamed(package(body("<w:p/>")), "word/styles.xml", "w/../../xyz.xml")
                                       << "the entry name \"w/../../xyz.xml\" climbs out of its folder";
    // An absolute name, again with the same length as the styles entry.
    QTest::newRow("name from the root") << renamed(package(body("<w:p/>")), "word/styles.xml", "/etc/styles.xml")
                                        << "the entry name \"/etc/styles.xml\" starts at the root";
}

void TestMailMerge::brokenTemplatesAreNamed()
{
    QFETCH(QByteArray, docx);
    QFETCH(QString, fault);
    // Every row must throw VarnexError, and a merge that returns fails the test.
    try {
        TSampleMailMerge::MergeSampleDocument(docx, {});
        QFAIL("merged");
    } catch (const VarnexError &e) {
        // Every refusal carries the same prefix, followed by the fault.
        QVERIFY2(e.message().startsWith("The mail merge template cannot be used: "), qPrintable(e.message()));
        QVERIFY2(e.message().contains(fault), qPrintable(e.message()));
    }
}

void TestMailMerge::samplesMergeIntoFilesBesideTheProgram()
{
    // A fresh test database, against which the whole merge runs.
    TestDatabase db;
    QVERIFY2(db.isValid(), qPrintable(db.errorText()));
    // Inserts one FOOD sample with code S-n, brand BRAND n and FILE_ID 900 + n, with null premises
    // when none is given.
    const auto sample = [&db](int id, const char *uuid, const char *premises) {
        db.exec("INSERT INTO SAMPLE (ID, UPDATE_ID, IS_SYNCING, UNIQUE_UUID, CODE, RECORD_TYPE, PREMISES_NAME, BRAND_NAME, "
                "SAMPLE_DATE, FILE_ID) VALUES (?, ?, 'T', ?, ?, 'FOOD', ?, ?, ?, ?)",
                {id, id, QString(uuid), QStringLiteral("S-%1").arg(id), premises ? QVariant(QString(premises)) : QVariant(),
                 QStringLiteral("BRAND %1").arg(id), QDate(2014, 8, 5), 900 + id});
    };
    // Samples 1 and 2 share a premises name containing a slash, and sample 3 has none.
    sample(1, "U-1", "Deli/Bar");
    sample(2, "U-2", "Deli/Bar");
    sample(3, "U-3", nullptr);
    // More digits than a double holds, written as a literal (a bound value would pass through the
    // driver's double first).
    db.exec("UPDATE SAMPLE SET QUANTITY = 9999999999999999.99, PURCHASE_COST = -0.5 WHERE ID = 1");

    QTemporaryDir program;
    QVERIFY(program.isValid());
    // A fixed clock makes the time stamp in the written file names known in advance.
    FixedClock clock(QDateTime(QDate(2014, 8, 5), QTime(9, 7, 3)));
    ScopedClock useClock(&clock);

    TSampleMailMerge merge(db.db(), program.path());
    QStringList opened;
    // Records the names of the files the merge would open instead of opening them.
    merge.OpenDocument = [&opened](const QString &path) { opened << QFileInfo(path).fileName(); };
    // Nothing selected; then no template: both refused before anything is written.
    try {
        merge.DoMailMerge();
        QFAIL("merged nothing");
    } catch (const VarnexError &e) {
        QCOMPARE(e.message(), QString("No Samples selected to mail merge."));
    }
    // AddSampleToReport takes samples by UNIQUE_UUID.
    for (const char *uuid : {"U-1", "U-2", "U-3"})
        merge.AddSampleToReport(uuid);
    // True only when the merge throws and its message names both the fault and the template's file
    // name. A merge that returns counts as not refused.
    const auto refused = [&merge](const QString &fault) {
        try {
            merge.DoMailMerge();
        } catch (const VarnexError &e) {
            return e.message().contains(fault) && e.message().contains("TemplateDoc.docx");
        }
        return false;
    };
    // The template is MergeTemplate/TemplateDoc.docx under the program folder. At first it does
    // not exist, and next it is not a zip.
    QVERIFY(refused("does not exist"));
    QVERIFY(QDir(program.path()).mkpath("MergeTemplate"));
    QFile templateFile(program.filePath("MergeTemplate/TemplateDoc.docx"));
    QVERIFY(templateFile.open(QIODevice::WriteOnly));
    templateFile.write("not a document");
    templateFile.close();
    QVERIFY(refused("not a readable zip file"));
    // Neither refused merge left a document in the program folder.
    QCOMPARE(QDir(program.path()).entryList({"*.docx"}), QStringList());

    QVERIFY(templateFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // All five fields are in one paragraph, so each document's only text is the values run
    // together.
    templateFile.write(package(body("<w:p><w:fldSimple w:instr=\" MERGEFIELD BrandName \"/>"
                                    "<w:fldSimple w:instr=\" MERGEFIELD DateSampleTaken \"/>"
                                    "<w:fldSimple w:instr=\" MERGEFIELD file__id \"/>"
                                    "<w:fldSimple w:instr=\" MERGEFIELD PackageQuantity \"/>"
                                    "<w:fldSimple w:instr=\" MERGEFIELD PurchaseCost \"/></w:p>")));
    templateFile.close();
    const QStringList written = merge.DoMailMerge();
    // Each name is the premises name with / as _, followed by the clock's date and time. The
    // second sample of the same premises gains ' (2)', and the sample without premises is called
    // New Document.
    const QStringList names = {"Deli_Bar 5-8-14 09-07-03.docx", "Deli_Bar 5-8-14 09-07-03 (2).docx",
                               "New Document 5-8-14 09-07-03.docx"};
    // Documents are opened in the order in which the samples were added.
    QCOMPARE(opened, names);
    QCOMPARE(written.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QFile out(written.at(i));
        QVERIFY(out.open(QIODevice::ReadOnly));
        const QByteArray docx = out.readAll();
        requireWellFormed(docx);
        // FILE_ID 901 to 903 follows i + 1. Only sample 1 has quantity and cost, with the quantity
        // printed in all its digits. The other samples give empty texts for both.
        QCOMPARE(paragraphTexts(*ZipArchive::read(docx).find("word/document.xml")),
                 QStringList({QStringLiteral("BRAND %1").arg(i + 1) + "05/08/2014" + QString::number(901 + i)
                              + (i == 0 ? "9999999999999999.99-0.5" : "")}));
    }
    // Merged again in the same second: nothing is written over.
    merge.DoMailMerge();
    // The second merge adds three files beside the first three rather than replacing them.
    QCOMPARE(QDir(program.path()).entryList({"*.docx"}).size(), 6);
}

QTEST_MAIN(TestMailMerge)
#include "tst_mailmerge.moc"
