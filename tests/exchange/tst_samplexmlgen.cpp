// The sample XML generator: each leaf's value from its column, the results of completed samples,
// the faults that stop a run, and whole documents against the golden files and the schema.
#include "XmlFixture.h"
#include "XsdCheck.h"

#include "base/VarnexError.h"
#include "exchange/SampleExportToXml_DM.h"
#include "exchange/VRXSampleXML_DM.h"
#include "support/TestFiles.h"

#include <QBuffer>
#include <QDir>
#include <QRegularExpression>
#include <QTest>

#include <optional>

namespace {

// The marker that leaf() returns when a Sample has no child element of the given name. Keeping it
// apart from "" lets the tests tell an element that is left out from one written empty, e.g. a
// null RECORDED_DATE gives Absent with XML dates but "" with local dates.
const QString Absent = QStringLiteral("<absent>");

// The text of a leaf of the first Sample, or Absent.
QString leaf(TXMLDocument &doc, const QString &name, int sample = 0)
{
    // Reads the parsed tree straight, not through the typed accessors, so that an element that is
    // left out can be seen as such.
    const XmlTree &tree = doc.Tree();
    // Takes the Sample at position `sample` in document order; everyLeafFromItsColumn and
    // settingsAreReadOncePerRun pass 1 to 3 to reach the later samples of one run.
    const TXMLSampleType s = GetQOVAData(doc).Sample()[sample];
    // A null sample gets its own marker, so a missing Sample is not mistaken for a missing leaf.
    if (s.IsNull())
        return QStringLiteral("<no sample>");
    // A name the tree has never stored (NoName) cannot be the name of any node, so findChild is
    // skipped and the result is Absent.
    const XmlTree::Name id = tree.findName(name);
    const XmlTree::Node n = id == XmlTree::NoName ? XmlTree::NoNode : tree.findChild(s.Node(), id);
    // Only direct children of the Sample node are searched; an element that is present but empty
    // gives "", not Absent.
    return n == XmlTree::NoNode ? Absent : tree.text(n).toString();
}

// Builds the path of a golden file under the tests directory that the build gives as a string
// literal, e.g. "golden-xmldates.xml" becomes ".../exchange/xml/golden-xmldates.xml".
QString goldenPath(const QString &name)
{
    return QStringLiteral(VARNEX_TESTS_DIR "/exchange/xml/") + name;
}

// The table without one column.
DataTable without(const DataTable &table, const QString &column)
{
    // Column names are matched without regard to case, so "brand_name" removes BRAND_NAME. Every
    // column that matches is dropped, and a name that matches none gives a copy of the whole
    // table.
    QList<FieldDef> fields;
    // Source indices of the kept columns, in their old order, so each row can be copied with the
    // same positions as the new field list.
    QList<int> kept;
    for (int c = 0; c < table.fieldCount(); ++c)
        if (table.field(c).name.compare(column, Qt::CaseInsensitive) != 0) {
            fields << table.field(c);
            kept << c;
        }
    // The new table has the kept fields in their old order; its rows are filled one by one below.
    DataTable out(fields);
    // Every row is copied, in order, so row 0 of the result is still row 0 of the source;
    // faultsStopTheRun relies on this when it sets values on row 0.
    for (int r = 0; r < table.rowCount(); ++r) {
        QVariantList row;
        for (int c : kept)
            row << table.value(r, c);
        out.appendRow(row);
    }
    return out;
}

} // namespace

// Tests the sample XML generator against one shared store. Each test adds its own samples and
// generates only by their uuids, so samples from earlier tests never appear in a document.
// Settings such as the date format stay set from one test to the next, so a test that depends on
// one sets it itself.
class TestSampleXmlGenerator : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before any test and builds the store, then the generator on top of it.
    void initTestCase();
    // Runs once after the last test.
    void cleanupTestCase();

    void conversions_data();
    void conversions();
    void everyLeafFromItsColumn();
    void decimalsInTheUsersLocale();
    void resultsOfCompletedSamples();
    void faultsStopTheRun();
    void datasetsOfOtherShapes();
    void eachRunIsADocumentOfItsOwn();
    void settingsAreReadOncePerRun();
    void goldenDocuments_data();
    void goldenDocuments();
    void publishedDocsAreUpToDate();
    void schemaRefusesWhatIsNotTheDocument_data();
    void schemaRefusesWhatIsNotTheDocument();

private:
    // Runs the shared generator over the given uuids and returns its document.
    TXMLDocument generate(const QStringList &uuids);
    // Made before m_generator, whose constructor takes the store's maindm and lookups, and
    // released after it.
    std::unique_ptr<XmlStore> m_store;
    // Shared by most tests; datasetsOfOtherShapes, faultsStopTheRun and goldenDocuments build
    // their own generator instead.
    std::unique_ptr<TVRXSampleXMLDM> m_generator;
};

void TestSampleXmlGenerator::initTestCase()
{
    m_store = std::make_unique<XmlStore>();
    // Every test needs the store, so a store that did not open ends the whole run here, with the
    // store's own error text.
    QVERIFY2(m_store->store.isValid(), qPrintable(m_store->store.errorText()));
    // The country names that have an ISO code while ISO codes are turned on. France becomes FR; a
    // name missing from this map, such as Atlantis, becomes N/A.
    m_store->setIsoCodes({{"France", "FR"}, {"United Kingdom", "GB"}});
    // The generator keeps using the store's main data module and lookups, so the store must
    // outlive it.
    m_generator = std::make_unique<TVRXSampleXMLDM>(*m_store->maindm, m_store->lookups.get());
}

void TestSampleXmlGenerator::cleanupTestCase()
{
    // The generator goes first because it was built on the store's objects.
    m_generator.reset();
    m_store.reset();
}

TXMLDocument TestSampleXmlGenerator::generate(const QStringList &uuids)
{
    // Selects the SAMPLE rows of these uuids; the rows object is destroyed when this method
    // returns.
    std::unique_ptr<TSampleSelection> rows = TSampleSelection::ByUuid(m_store->store.db(), uuids);
    m_generator->SetSampleDataset(rows.get());
    m_generator->GenerateXML();
    // Detaches the dataset before `rows` is destroyed at return, so the generator never keeps a
    // pointer to a freed selection between runs.
    m_generator->SetSampleDataset(nullptr);
    // Tests that call generate() twice copy the first result through LoadFromData before the
    // second run (see eachRunIsADocumentOfItsOwn).
    return m_generator->XMLDoc();
}

void TestSampleXmlGenerator::conversions_data()
{
    // Column values that override the fixture's defaults for the one sample of each row.
    QTest::addColumn<QVariantMap>("columns");
    // True writes dates and times in XML form (2014-03-03, 09:05:00.000Z); false uses the local
    // form (03/03/2014, 09:05:00).
    QTest::addColumn<bool>("xmlDates");
    // Turns the country-to-ISO mapping of initTestCase on or off.
    QTest::addColumn<bool>("isoCodes");
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("expected");

    const auto row = [](const char *name, const QVariantMap &columns, bool xmlDates, bool iso, const char *element,
                        const QString &expected) {
        QTest::newRow(name) << columns << xmlDates << iso << QString(element) << expected;
    };
    // A default QVariant is null, so these rows test a null column rather than an empty string.
    const QVariant null;
    // An empty and a null RECORD_TYPE both give FOOD; any other value, such as ANIMAL FEED, is
    // written as it stands.
    row("record type empty", {{"RECORD_TYPE", ""}}, true, false, "RecordType", "FOOD");
    row("record type null", {{"RECORD_TYPE", null}}, true, false, "RecordType", "FOOD");
    row("record type feed", {{"RECORD_TYPE", "ANIMAL FEED"}}, true, false, "RecordType", "ANIMAL FEED");
    row("authority name", {}, true, false, "LocalAuthorityName", "Abbey Council");
    // MICRO and M both give M; every other value, null included, gives C.
    row("analysis MICRO", {{"ANALYSIS_TYPE", "MICRO"}}, true, false, "AnalysisType", "M");
    row("analysis M", {{"ANALYSIS_TYPE", "M"}}, true, false, "AnalysisType", "M");
    row("analysis C", {{"ANALYSIS_TYPE", "C"}}, true, false, "AnalysisType", "C");
    row("analysis N", {{"ANALYSIS_TYPE", "N"}}, true, false, "AnalysisType", "C");
    row("analysis empty", {{"ANALYSIS_TYPE", null}}, true, false, "AnalysisType", "C");
    // The code is kept when set. When it is blank (spaces or null) it is looked up from the
    // officer's name ("Fay Feed" gives FF), and NF is written when no officer has that name.
    row("officer code kept", {{"SAMPLE_OFFICER__CODE", "FF"}}, true, false, "SamplingOfficerCode", "FF");
    row("blank officer code found by name", {{"SAMPLE_OFFICER__CODE", "  "}, {"SAMPLE_OFFICER_NAME", "Fay Feed"}}, true,
        false, "SamplingOfficerCode", "FF");
    row("blank officer code, no such officer", {{"SAMPLE_OFFICER__CODE", null}, {"SAMPLE_OFFICER_NAME", "Nobody"}}, true,
        false, "SamplingOfficerCode", "NF");
    // With the fixture's officer code, the name comes from that officer and the typed name is
    // ignored; an unknown code such as ZZ keeps the sample's own typed name.
    row("officer name: the live officer of the code", {{"SAMPLE_OFFICER_NAME", "Typed"}}, true, false,
        "SamplingOfficerName", "Jo Bloggs");
    row("officer name: the sample's own without an officer", {{"SAMPLE_OFFICER__CODE", "ZZ"}, {"SAMPLE_OFFICER_NAME", "Typed"}},
        true, false, "SamplingOfficerName", "Typed");
    // XML times add milliseconds and a Z, e.g. 09:05 becomes 09:05:00.000Z.
    row("XML date", {{"SAMPLE_DATE", QDate(2014, 3, 3)}}, true, false, "DateSampleTaken", "2014-03-03");
    row("XML time", {{"SAMPLE_TIME", QTime(9, 5)}}, true, false, "TimeSampleTaken", "09:05:00.000Z");
    // A null sample date or time is still written, as 1899-12-30 and 00:00:00.000Z in XML form and
    // as 30/12/1899 and 00:00:00 in local form.
    row("XML date empty", {{"SAMPLE_DATE", null}}, true, false, "DateSampleTaken", "1899-12-30");
    row("XML time empty", {{"SAMPLE_TIME", null}}, true, false, "TimeSampleTaken", "00:00:00.000Z");
    row("XML recorded date", {{"RECORDED_DATE", QDate(2024, 1, 2)}}, true, false, "RecordedDate", "2024-01-02");
    // The optional dates differ: null gives no element at all with XML dates, but an empty element
    // with local dates.
    row("XML recorded date empty", {{"RECORDED_DATE", null}}, true, false, "RecordedDate", Absent);
    row("XML manufacture date empty", {{"DATE_OF_MANUFACTURE", null}}, true, false, "AnimalFeedDateOfManufacture", Absent);
    row("local date", {{"SAMPLE_DATE", QDate(2014, 3, 3)}}, false, false, "DateSampleTaken", "03/03/2014");
    row("local time", {{"SAMPLE_TIME", QTime(9, 5)}}, false, false, "TimeSampleTaken", "09:05:00");
    row("local date empty", {{"SAMPLE_DATE", null}}, false, false, "DateSampleTaken", "30/12/1899");
    row("local time empty", {{"SAMPLE_TIME", null}}, false, false, "TimeSampleTaken", "00:00:00");
    row("local recorded date", {{"RECORDED_DATE", QDate(2024, 1, 2)}}, false, false, "RecordedDate", "02/01/2024");
    row("local recorded date empty", {{"RECORDED_DATE", null}}, false, false, "RecordedDate", "");
    row("local manufacture date empty", {{"DATE_OF_MANUFACTURE", null}}, false, false, "AnimalFeedDateOfManufacture", "");
    // With ISO codes on, a known name gives its code and an unknown one gives N/A, while
    // CountryDescription keeps the name as typed; with ISO codes off the code leaf holds the name
    // itself.
    row("ISO code", {{"COUNTRY", "France"}}, true, true, "CountryCode", "FR");
    row("ISO code unknown", {{"COUNTRY", "Atlantis"}}, true, true, "CountryCode", "N/A");
    row("ISO code unknown keeps the name", {{"COUNTRY", "Atlantis"}}, true, true, "CountryDescription", "Atlantis");
    row("no ISO codes", {{"COUNTRY", "France"}}, true, false, "CountryCode", "France");
    // Only an upper-case T is true; t, F and null are all false.
    row("flag T", {{"FLAG_SURVEY", "T"}}, true, false, "IsSurvey", "true");
    row("flag t", {{"FLAG_SURVEY", "t"}}, true, false, "IsSurvey", "false");
    row("flag empty", {{"FLAG_SURVEY", null}}, true, false, "IsSurvey", "false");
    row("food poisoning", {{"FLAG_FOOD_POISONING", "T"}}, true, false, "IsFoodBourneIllnessInvestigation", "true");
    row("no food poisoning", {{"FLAG_FOOD_POISONING", "F"}}, true, false, "IsFoodBourneIllnessInvestigation", "false");
    // A null number column is written as 0, not left out.
    row("durability day empty", {{"DURABILITY_DAY", null}}, true, false, "DurabilityDay", "0");
    row("durability year", {{"DURABILITY_YEAR", 2025}}, true, false, "DurabilityYear", "2025");
    // Temperature is rounded to a whole number with halves away from zero: 4.5 gives 5, -2.5 gives
    // -3 and 3.4 gives 3.
    row("temperature rounds up", {{"TEMPERATURE", "4.5"}}, true, false, "Temperature", "5");
    row("temperature rounds down", {{"TEMPERATURE", "3.4"}}, true, false, "Temperature", "3");
    row("temperature below zero", {{"TEMPERATURE", "-2.5"}}, true, false, "Temperature", "-3");
    row("temperature empty", {{"TEMPERATURE", null}}, true, false, "Temperature", "0");
    // Decimals lose their trailing zeros: 12.50 gives 12.5 and 3.000 gives 3, while 1.25 stays
    // 1.25.
    row("purchase cost", {{"PURCHASE_COST", "12.50"}}, true, false, "PurchaseCost", "12.5");
    row("analysis cost whole", {{"ANALYSIS_COST", "3.000"}}, true, false, "AnalysisCost", "3");
    row("quantity", {{"QUANTITY", "1.25"}}, true, false, "PackageQuantity", "1.25");
    // In laboratory comments each control character, CR and LF included, becomes one space:
    // "one\r\ntwo\x01" gives "one", two spaces, "two" and one space. Sample comments keep their
    // line breaks.
    row("laboratory comments with a control character", {{"LABORATORY_COMMENTS", "one\r\ntwo\x01"}}, true, false,
        "LaboratoryComments", "one  two ");
    row("comments with line breaks", {{"SAMPLE_COMMENTS", "one\r\ntwo"}}, true, false, "SampleComments", "one\r\ntwo");
    // Feed-only leaves are written empty on a food sample; they are left out only when the dataset
    // lacks their column (see datasetsOfOtherShapes).
    row("feed columns on a food sample", {}, true, false, "AnimalFeedLabelBusinessAddress", "");
    // RoutineComments takes its text from ANALYSIS_TEXT when ROUTINE_ANALYSIS is T.
    row("routine analysis", {{"ROUTINE_ANALYSIS", "T"}, {"ANALYSIS_TEXT", "Routine"}}, true, false, "RoutineComments",
        "Routine");
}

void TestSampleXmlGenerator::conversions()
{
    QFETCH(QVariantMap, columns);
    QFETCH(bool, xmlDates);
    QFETCH(bool, isoCodes);
    QFETCH(QString, element);
    QFETCH(QString, expected);
    // Both settings are set before generate(), since a run reads its settings when it starts.
    m_store->setXmlDates(xmlDates);
    m_store->setIsoCountryCodes(isoCodes);
    // Every row adds a new sample, so rows do not share state, apart from the settings that are
    // set again on each row.
    const QString uuid = m_store->addSample(columns);
    TXMLDocument doc = generate({uuid});
    QCOMPARE(leaf(doc, element), expected);
    // What was written reads back as written.
    TXMLDocument back = TXMLDocument::LoadFromData(doc.XML());
    QCOMPARE(leaf(back, element), expected);
}

// Which column each leaf of a Sample is written from. Every text column holds a value of its own and
// the flags take a pattern over four samples that no two flags share, so a leaf written from
// another column shows as a wrong value.
void TestSampleXmlGenerator::everyLeafFromItsColumn()
{
    // Element name and source column. Each column gets "x" and its two-digit index, e.g. CODE
    // (index 0) gets x00 and BUSINESS_ADDR_1 (index 7) gets x07; the 67 entries give x00 to x66.
    const std::pair<const char *, const char *> texts[] = {
        {"SampleNumber", "CODE"},
        {"LocalAuthorityCode", "LOCAL_AUTHORITY__CODE"},
        {"LocalAuthorityOfficeCode", "LOCAL_AUTH_OFFICE__CODE"},
        {"LocalAuthorityOfficeName", "LOCAL_AUTH_OFFICE_DESCRIPTION"},
        {"LocalAuthoritySampleNumber", "LA_SAMPLENO"},
        {"PremisesName", "PREMISES_NAME"},
        {"BusinessId", "BUSINESS_ID"},
        {"BusinessAddress1", "BUSINESS_ADDR_1"},
        {"BusinessAddress2", "BUSINESS_ADDR_2"},
        {"BusinessAddress3", "BUSINESS_ADDR_3"},
        {"BusinessAddress4", "BUSINESS_ADDR_4"},
        {"BusinessPostcode", "BUSINESS_POSTCODE"},
        {"PremisesTypeCode", "PREMISES_TYPE__CODE"},
        {"PremisesTypeDescription", "PREMISES_TYPE_DESCRIPTION"},
        {"ReasonForTakingSampleCode", "REASON__CODE"},
        {"ReasonForTakingSampleDescription", "REASON_DESCRIPTION"},
        {"SampleTypeCode", "SAMPLE_TYPE__CODE"},
        {"SampleTypeDescription", "SAMPLE_TYPE_DESCRIPTION"},
        {"FollowUpSampleReference", "INDEX_NUMBER"},
        {"FoodBourneIllnessDetails", "DETAILS"},
        {"SurveyBodyCode", "SURVEY_BODY__CODE"},
        {"SurveyBodyDescription", "SURVEY_BODY_DESCRIPTION"},
        {"SurveyReference", "SURVEY_NUMBER"},
        {"BrandName", "BRAND_NAME"},
        {"FoodDescription", "FOOD_DESCRIPTION"},
        {"CategoryCode", "CATEGORY__CODE"},
        {"SubcategoryCode", "SUB_CATEGORY__CODE"},
        {"SubcategoryDescription", "SUB_CATEGORY_DESCRIPTION"},
        {"Subcategory2Code", "SUB_CATEGORY_2__CODE"},
        {"Subcategory2Description", "SUB_CATEGORY_2_DESCRIPTION"},
        {"Subcategory3Code", "SUB_CATEGORY_3__CODE"},
        {"Subcategory3Description", "SUB_CATEGORY_3_DESCRIPTION"},
        {"AdditionalInformation", "ADDITIONAL_INFO"},
        {"NatureOfProductCode", "PRODUCT__CODE"},
        {"ProductDescription", "PRODUCT_DESCRIPTION"},
        {"ManufacturerDescription", "MANUFACTURER"},
        {"DistributerDescription", "DISTRIBUTER"},
        {"ImporterDescription", "IMPORTER"},
        {"PackagingCode", "PACKAGING__CODE"},
        {"PackagingDescription", "PACKAGING_DESCRIPTION"},
        {"PackagingMaterialCode", "MATERIAL__CODE"},
        {"PackagingMaterialDescription", "MATERIAL_DESCRIPTION"},
        {"OtherPackagingMaterialDetails", "OTHER_MATERIAL"},
        {"PackageUnitsCode", "PACK_SIZE"},
        {"PackageUnitsDescription", "PACK_SIZE_DESCRIPTION"},
        {"PackageBatchNumber", "BATCH_NUMBER"},
        {"PackageHealthmark", "HEALTH_MARK"},
        {"DurabilityCode", "DURABILITY__CODE"},
        {"DurabilityDescription", "DURABILITY_DESCRIPTION"},
        {"ConditionCode", "CONDITION__CODE"},
        {"ConditionDescription", "CONDITION_DESCRIPTION"},
        {"OtherConditionDetails", "OTHER_CONDITION"},
        {"CodeOfPractiseDetails", "NOT_COP"},
        {"TestingLaboratoryCode", "LABORATORY__CODE"},
        {"TestingLaboratoryDescription", "LABORATORY_DESCRIPTION"},
        {"LaboratoryComments", "LABORATORY_COMMENTS"},
        {"SampleComments", "SAMPLE_COMMENTS"},
        {"RoutineComments", "ANALYSIS_TEXT"},
        {"FoodStandardsRiskCategoryCode", "RISK_CATEGORY_FOOD_STAND__CODE"},
        {"FoodStandardsRiskCategoryDescription", "RISK_CAT_FS_DESCRIPTION"},
        {"QOVAInformation", "QOVA_INFO"},
        {"MAFFCategoryCode", "MAFF__CODE"},
        {"AnimalFeedRegistrationNumber", "REGISTRATION_NUMBER"},
        {"AnimalFeedSpeciesCode", "ANIMAL_SPECIES__CODE"},
        {"AnimalFeedLabelRegistrationNumber", "LABEL_REGISTRATION_NUMBER"},
        {"AnimalFeedLabelBusinessTypeCode", "LABEL_BUSINESS_TYPE__CODE"},
        {"AnimalFeedLabelBusinessAddress", "LABEL_BUSINESS_ADDRESS"}};
    // Numbers, the one-character code and the country that two leaves show, each with a value no
    // other column holds.
    const std::tuple<const char *, const char *, QVariant, const char *> others[] = {
        {"FoodSafetyRiskCategoryCode", "RISK_CATEGORY", "R", "R"},
        {"CountryCode", "COUNTRY", "x99", "x99"},
        {"CountryDescription", "COUNTRY", "x99", "x99"},
        {"PackageQuantity", "QUANTITY", "3.25", "3.25"},
        {"PurchaseCost", "PURCHASE_COST", "4.5", "4.5"},
        {"AnalysisCost", "ANALYSIS_COST", "6.75", "6.75"},
        {"DurabilityDay", "DURABILITY_DAY", 11, "11"},
        {"DurabilityMonth", "DURABILITY_MONTH", 12, "12"},
        {"DurabilityYear", "DURABILITY_YEAR", 2013, "2013"},
        {"Temperature", "TEMPERATURE", "14", "14"}};
    // Eight flags across four samples: the 4 bits of each sample number are enough for eight
    // different patterns.
    const std::pair<const char *, const char *> flags[] = {
        {"IsFollowupSample", "FLAG_FOLLOW_UP"},         {"IsSurvey", "FLAG_SURVEY"},
        {"MeetsCodeOfPractise", "FLAG_COP_CONDITION"},  {"MeetsCodeOfPractiseTransport", "FLAG_COP_LAB"},
        {"IsSatisfactory", "FLAG_SATISFACTORY"},        {"Prosecution", "FLAG_PROSECUTION"},
        {"IsRoutineAnalysisRequired", "ROUTINE_ANALYSIS"}, {"IsFoodBourneIllnessInvestigation", "FLAG_FOOD_POISONING"}};
    // A flag's value in a sample is bit `sample` of flag+1. Flag 0 (1 = 0001) is T only in sample
    // 0, flag 6 (7 = 0111) is T in samples 0 to 2, and flag 7 (8 = 1000) only in sample 3. The +1
    // keeps every flag from being F in all four samples, which could not be told from a flag that
    // is never set.
    const auto flagSet = [](int flag, int sample) { return ((flag + 1) >> sample) & 1; };

    QVariantMap columns;
    for (int i = 0; i < int(std::size(texts)); ++i)
        columns.insert(QLatin1String(texts[i].second), QStringLiteral("x%1").arg(i, 2, 10, QLatin1Char('0')));
    // The values of `others` differ from every x00 to x66 text, e.g. COUNTRY's x99, so a leaf
    // written from a text column cannot pass for one of these.
    for (const auto &[element, column, value, written] : others)
        columns.insert(QLatin1String(column), value);
    QStringList uuids;
    // Only sample 0 carries the text and number columns; samples 1 to 3 have the fixture's
    // defaults except for the flags.
    for (int sample = 0; sample < 4; ++sample) {
        // ROUTINE_ANALYSIS is flag 6 and so T in sample 0, which is what makes RoutineComments
        // appear there for its check against ANALYSIS_TEXT.
        QVariantMap row = sample == 0 ? columns : QVariantMap();
        for (int f = 0; f < int(std::size(flags)); ++f)
            row.insert(QLatin1String(flags[f].second), flagSet(f, sample) ? QStringLiteral("T") : QStringLiteral("F"));
        uuids << m_store->addSample(row);
    }
    TXMLDocument doc = generate(uuids);

    // Every mismatch is collected rather than failing at the first one, so one run reports every
    // leaf that comes from the wrong column.
    QStringList wrong;
    const auto expect = [&](const char *element, const QString &expected, int sample) {
        const QString written = leaf(doc, QLatin1String(element), sample);
        if (written != expected)
            wrong << QStringLiteral("sample %1: %2 is \"%3\", not \"%4\"").arg(sample + 1).arg(QLatin1String(element), written, expected);
    };
    for (int i = 0; i < int(std::size(texts)); ++i)
        expect(texts[i].first, QStringLiteral("x%1").arg(i, 2, 10, QLatin1Char('0')), 0);
    for (const auto &[element, column, value, written] : others)
        expect(element, QLatin1String(written), 0);
    for (int sample = 0; sample < 4; ++sample)
        for (int f = 0; f < int(std::size(flags)); ++f)
            expect(flags[f].first, flagSet(f, sample) ? QStringLiteral("true") : QStringLiteral("false"), sample);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
}

void TestSampleXmlGenerator::decimalsInTheUsersLocale()
{
    // A French default locale makes the local form use a comma for decimals.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    m_store->setXmlDates(false);
    const QString uuid = m_store->addSample({{"PURCHASE_COST", "1234.50"}, {"SAMPLE_DATE", QDate(2014, 3, 3)}});
    TXMLDocument doc = generate({uuid});
    // Put back before the comparisons, because a failing QCOMPARE returns at once and would
    // otherwise leave the French locale in place for the later tests.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    // 1234.50 loses its trailing zero and takes the comma, with no group separator: "1234,5".
    QCOMPARE(leaf(doc, "PurchaseCost"), QString("1234,5"));
    // The date keeps its slash form even under the French locale.
    QCOMPARE(leaf(doc, "DateSampleTaken"), QString("03/03/2014"));
}

void TestSampleXmlGenerator::resultsOfCompletedSamples()
{
    m_store->setXmlDates(true);
    // A sample with the fixture's default status is complete, so its results blob is written out
    // as Result elements.
    const QString complete = m_store->addSample();
    m_store->setResultsBlob(complete, ResultBlobs::writeResults(XmlStore::results(2)));
    // A VALIDATED sample is not complete, so its three stored results are ignored.
    const QString validated = m_store->addSample({{"SAMPLE_STATUS__CODE", "VALIDATED"}});
    m_store->setResultsBlob(validated, ResultBlobs::writeResults(XmlStore::results(3)));
    const QString noResults = m_store->addSample();
    // Column names in another letter case are the same columns.
    DataTable lower({{"output", FieldType::String, 0}, {"result_TYPE", FieldType::String, 0}, {"Result", FieldType::String, 0}});
    lower.appendRow({QString("Lower"), QString("T"), QString("7.25")});
    const QString lowerCase = m_store->addSample();
    m_store->setResultsBlob(lowerCase, ResultBlobs::writeResults(lower));

    // The checks below find each sample by the position of its uuid in this list.
    TXMLDocument doc = generate({complete, validated, noResults, lowerCase});
    const TXMLQOVAData root = GetQOVAData(doc);
    QCOMPARE(root.Sample().Count(), 4);
    const TXMLResultTypeList results = root.Sample()[0].Result();
    QCOMPARE(results.Count(), 2);
    const TXMLResultType first = results[0];
    QCOMPARE(first.Output(), QString("R output 1"));
    // The "&" in the test substance is escaped on writing and comes back unchanged.
    QCOMPARE(first.TestSubstance(), QString("Listeria & co"));
    QCOMPARE(first.Qualifier(), QString("<"));
    QCOMPARE(first.Result(), QString("0.5"));
    // The result timestamp is written as dd/MM/yyyy hh:mm:ss.
    QCOMPARE(first.ResultTimeStamp(), QString("02/05/2024 14:07:09"));
    QCOMPARE(first.FailDescription(), QString("Satisfactory"));
    QCOMPARE(first.LODLOQ(), QString("0.04"));
    QCOMPARE(results[1].BatchNumber(), QString("B1"));
    QCOMPARE(root.Sample()[1].Result().Count(), 0); // not complete: no results, whatever its blob holds
    QCOMPARE(root.Sample()[2].Result().Count(), 0); // complete without results
    const TXMLResultType lowerResult = root.Sample()[3].Result()[0];
    QCOMPARE(lowerResult.Output(), QString("Lower"));
    QCOMPARE(lowerResult.ResultType(), QString("T"));
    QCOMPARE(lowerResult.Result(), QString("7.25"));
    QCOMPARE(lowerResult.TestUnits(), QString());
    // The document with results in all their forms must still pass the schema.
    QVERIFY2(schemaErrors(doc.XML()).isEmpty(), qPrintable(schemaErrors(doc.XML()).join('\n')));
}

void TestSampleXmlGenerator::faultsStopTheRun()
{
    // No dataset.
    TVRXSampleXMLDM fresh(*m_store->maindm, m_store->lookups.get());
    // QFAIL is reached only when GenerateXML returns without throwing.
    try {
        fresh.GenerateXML();
        QFAIL("generated without a dataset");
    } catch (const VarnexError &e) {
        QCOMPARE(e.message(), QString("Cannot generate XML as no Sample dataset was provided"));
    }

    // A results blob that is not one: the run stops naming the sample, and leaves no document.
    const QString good = m_store->addSample({{"CODE", "GOOD1"}});
    const QString bad = m_store->addSample({{"CODE", "BAD1"}});
    // Stores bytes that do not parse as a results dataset.
    m_store->setResultsBlob(bad, "not a dataset packet");
    try {
        // The good sample comes first, so part of the document already exists when the bad blob
        // stops the run.
        generate({good, bad});
        QFAIL("a damaged results blob was written");
    } catch (const VarnexError &e) {
        QVERIFY2(e.message().startsWith("Cannot generate XML for sample BAD1: its laboratory results cannot be read: "),
                 qPrintable(e.message()));
    }
    // The failed run leaves an empty document, without the good sample that was already converted.
    QVERIFY(m_generator->XMLDoc().IsEmpty());

    // A column the document needs.
    QSqlQuery q = SqlUtil::exec(m_store->store.db(), "SELECT S.* FROM SAMPLE S WHERE S.UNIQUE_UUID = ?", {good});
    DataTable table;
    QVERIFY(table.fillFromQuery(q));
    // Without BRAND_NAME the run stops before writing anything, and the message names the missing
    // column.
    TTableSampleRows rows(without(table, "BRAND_NAME"));
    fresh.SetSampleDataset(&rows);
    try {
        fresh.GenerateXML();
        QFAIL("generated without BRAND_NAME");
    } catch (const VarnexError &e) {
        QCOMPARE(e.message(), QString("Cannot generate XML: the sample dataset has no column BRAND_NAME"));
    }
    // Rows that belie the count the document announced (the store changed between the two).
    class MiscountedRows : public TTableSampleRows
    {
    public:
        using TTableSampleRows::TTableSampleRows;
        int Count() override { return TTableSampleRows::Count() + 1; }
    };
    MiscountedRows miscounted(table);
    fresh.SetSampleDataset(&miscounted);
    // Writing to a device shows what reached it before the fault.
    QByteArray partial;
    QBuffer device(&partial);
    device.open(QIODevice::WriteOnly);
    try {
        fresh.GenerateXML(device);
        QFAIL("a document with a false SampleCount was finished");
    } catch (const VarnexError &e) {
        QCOMPARE(e.message(), QString("Cannot generate XML: the samples changed while they were written (2 counted, 1 "
                                      "read). Please export them again."));
    }
    // The root element is never closed, so what was written cannot pass as a finished document.
    QVERIFY(!partial.contains("</QOVAData>"));
    // After the failed run the count of written samples is 0, although one row was read.
    QCOMPARE(fresh.SamplesWritten(), 0);

    // A number column that holds no number.
    DataTable text(without(table, "TEMPERATURE"));
    // addField puts the new TEMPERATURE column after the others; setValue writes its value into
    // row 0 only.
    text.addField({"TEMPERATURE", FieldType::String, 10});
    text.setValue(0, "TEMPERATURE", "warm");
    TTableSampleRows textRows(text);
    fresh.SetSampleDataset(&textRows);
    try {
        fresh.GenerateXML();
        QFAIL("a temperature of \"warm\" was written");
    } catch (const VarnexError &e) {
        // The message names the sample by its CODE, the column and the text that could not be read
        // as a number.
        QCOMPARE(e.message(), QString("Cannot generate XML for sample GOOD1: the column TEMPERATURE holds \"warm\", which "
                                      "is not a number"));
    }
}

void TestSampleXmlGenerator::datasetsOfOtherShapes()
{
    m_store->setXmlDates(true);
    // The sample keeps a typed officer name and asks for routine analysis, so both show in the
    // first document.
    const QString uuid = m_store->addSample({{"SAMPLE_OFFICER_NAME", "Typed Name"}, {"ROUTINE_ANALYSIS", "T"}});
    // The raw SAMPLE row, without what the selection of generate() would add.
    QSqlQuery q = SqlUtil::exec(m_store->store.db(), "SELECT S.* FROM SAMPLE S WHERE S.UNIQUE_UUID = ?", {uuid});
    DataTable table;
    QVERIFY(table.fillFromQuery(q));
    // Without the officer's NAME: the name the sample keeps.
    TTableSampleRows rows(table);
    TVRXSampleXMLDM generator(*m_store->maindm, m_store->lookups.get());
    generator.SetSampleDataset(&rows);
    generator.GenerateXML();
    // From the raw row the sample's own typed name is written.
    QCOMPARE(leaf(generator.XMLDoc(), "SamplingOfficerName"), QString("Typed Name"));
    QCOMPARE(leaf(generator.XMLDoc(), "IsRoutineAnalysisRequired"), QString("true"));

    // Without the columns of the conditional leaves (and without any officer name): no such elements.
    DataTable bare = table;
    for (const char *column : {"SAMPLE_OFFICER_NAME", "ROUTINE_ANALYSIS", "RISK_CATEGORY_FOOD_STAND__CODE", "QOVA_INFO",
                               "MAFF__CODE", "DATE_OF_MANUFACTURE", "REGISTRATION_NUMBER", "ANIMAL_SPECIES__CODE",
                               "LABEL_REGISTRATION_NUMBER", "LABEL_BUSINESS_TYPE__CODE", "LABEL_BUSINESS_ADDRESS"})
        bare = without(bare, column);
    TTableSampleRows bareRows(bare);
    generator.SetSampleDataset(&bareRows);
    generator.GenerateXML();
    // RoutineComments and FoodStandardsRiskCategoryDescription are left out too, although
    // ANALYSIS_TEXT and RISK_CAT_FS_DESCRIPTION stay: they follow ROUTINE_ANALYSIS and
    // RISK_CATEGORY_FOOD_STAND__CODE.
    for (const char *element : {"SamplingOfficerName", "IsRoutineAnalysisRequired", "RoutineComments",
                                "FoodStandardsRiskCategoryCode", "FoodStandardsRiskCategoryDescription", "QOVAInformation",
                                "MAFFCategoryCode", "AnimalFeedDateOfManufacture", "AnimalFeedRegistrationNumber",
                                "AnimalFeedSpeciesCode", "AnimalFeedLabelRegistrationNumber",
                                "AnimalFeedLabelBusinessTypeCode", "AnimalFeedLabelBusinessAddress"})
        QVERIFY2(leaf(generator.XMLDoc(), element) == Absent, element);
    // The officer code still comes from its own column, with the fixture's default.
    QCOMPARE(leaf(generator.XMLDoc(), "SamplingOfficerCode"), QString("JB"));
    // The schema accepts a Sample without any of these conditional elements.
    QVERIFY2(schemaErrors(generator.XMLDoc().XML()).isEmpty(), qPrintable(schemaErrors(generator.XMLDoc().XML()).join('\n')));
}

void TestSampleXmlGenerator::eachRunIsADocumentOfItsOwn()
{
    const QString a = m_store->addSample({{"CODE", "RUN-A"}});
    const QString b = m_store->addSample({{"CODE", "RUN-B"}});
    const QString c = m_store->addSample({{"CODE", "RUN-C"}});
    // -2 is not a total any run reports, so it shows whether the callback ever ran.
    int lastTotal = -2;
    QList<int> done;
    // The callback captures locals by reference, so it must be cleared before this test returns
    // (see below).
    m_generator->SetProgress([&](int d, int total) {
        done << d;
        lastTotal = total;
    });
    // For two samples the callback runs three times, with 0, 1 and 2 done, and the last call gets
    // a total of 2.
    TXMLDocument first = generate({a, b});
    // The first document is copied through its XML before the second run, so the checks on it do
    // not depend on whether the generator's document is shared or reused.
    TXMLDocument firstCopy = TXMLDocument::LoadFromData(first.XML());
    QCOMPARE(done, (QList<int>{0, 1, 2}));
    QCOMPARE(lastTotal, 2);
    TXMLDocument second = generate({c});
    // Cleared because the callback refers to `done` and `lastTotal`, which die when this test
    // returns.
    m_generator->SetProgress({});
    // The second run neither adds to the first document nor takes samples from it.
    QCOMPARE(sampleNumbers(GetQOVAData(firstCopy)), (QStringList{"RUN-A", "RUN-B"}));
    QCOMPARE(GetQOVAData(firstCopy).FileInfo().SampleCount(), 2);
    TXMLDocument secondCopy = TXMLDocument::LoadFromData(second.XML());
    QCOMPARE(sampleNumbers(GetQOVAData(secondCopy)), QStringList{"RUN-C"});
    QCOMPARE(GetQOVAData(secondCopy).FileInfo().SampleCount(), 1);
    QCOMPARE(GetQOVAData(secondCopy).FileInfo().DateGenerated(), QString("17/05/2024"));
    // FileSource holds a single space, not an empty string.
    QCOMPARE(GetQOVAData(secondCopy).FileInfo().FileSource(), QString(" "));

    // Zero samples: FileInfo alone.
    TXMLDocument none = generate({"00000000-0000-0000-0000-000000000000"});
    const QString xml = QString::fromUtf8(none.XML());
    QVERIFY(!xml.contains("<Sample>"));
    // With no rows the document still has FileInfo, with a SampleCount of 0, and still passes the
    // schema.
    QVERIFY(xml.contains("<SampleCount>0</SampleCount>"));
    QVERIFY2(schemaErrors(none.XML()).isEmpty(), qPrintable(schemaErrors(none.XML()).join('\n')));
}

void TestSampleXmlGenerator::settingsAreReadOncePerRun()
{
    m_store->setXmlDates(true);
    const QString a = m_store->addSample({{"SAMPLE_DATE", QDate(2020, 1, 2)}});
    const QString b = m_store->addSample({{"SAMPLE_DATE", QDate(2020, 1, 3)}});
    // A synchronisation brings the other date setting while the run is under way.
    m_generator->SetProgress([&](int done, int) {
        if (done == 1)
            m_store->setXmlDates(false);
    });
    TXMLDocument doc = generate({a, b});
    // Cleared so that later runs of the shared generator do not change the setting again.
    m_generator->SetProgress({});
    // Both dates keep the XML form, since the run read the setting once at its start.
    QCOMPARE(leaf(doc, "DateSampleTaken", 0), QString("2020-01-02"));
    QCOMPARE(leaf(doc, "DateSampleTaken", 1), QString("2020-01-03"));
}

void TestSampleXmlGenerator::goldenDocuments_data()
{
    QTest::addColumn<bool>("xmlDates");
    QTest::newRow("XML dates") << true;
    QTest::newRow("local dates") << false;
}

void TestSampleXmlGenerator::goldenDocuments()
{
    QFETCH(bool, xmlDates);
    XmlStore &store = *m_store;
    // Both golden files use ISO country codes; only the date form differs between them.
    store.setXmlDates(xmlDates);
    store.setIsoCountryCodes(true);
    // The food sample fills most leaves; e.g. TEMPERATURE 4.5 is written as 5 and ANALYSIS_COST
    // 35.125 keeps all its digits.
    const QVariantMap food{
        {"CODE", "ABC070001"}, {"LA_SAMPLENO", "LA/1"}, {"LOCAL_AUTHORITY__CODE", "ABC"},
        {"LOCAL_AUTH_OFFICE__CODE", "ABC01"}, {"LOCAL_AUTH_OFFICE_DESCRIPTION", "North Office"},
        {"ANALYSIS_TYPE", "MICRO"}, {"SAMPLE_DATE", QDate(2024, 4, 30)}, {"SAMPLE_TIME", QTime(9, 5)},
        {"RECORDED_DATE", QDate(2024, 5, 1)}, {"PREMISES_NAME", "The Corner Cafe"}, {"BUSINESS_ID", "P123"},
        {"BUSINESS_ADDR_1", "1 High Street"}, {"BUSINESS_POSTCODE", "AB1 2CD"}, {"PREMISES_TYPE__CODE", "R"},
        {"PREMISES_TYPE_DESCRIPTION", "Restaurant"}, {"REASON__CODE", "S"}, {"REASON_DESCRIPTION", "Surveillance/Monitoring"},
        {"FLAG_FOLLOW_UP", "F"}, {"FLAG_FOOD_POISONING", "T"}, {"DETAILS", "Outbreak 12"}, {"FLAG_SURVEY", "T"},
        {"BRAND_NAME", "N/A"}, {"FOOD_DESCRIPTION", "Chicken sandwich"}, {"CATEGORY__CODE", "01"},
        {"SUB_CATEGORY_3__CODE", "01.01.01.01"}, {"COUNTRY", "United Kingdom"}, {"QUANTITY", "250.00"},
        {"PACK_SIZE", "G"}, {"DURABILITY_DAY", 3}, {"DURABILITY_MONTH", 5}, {"DURABILITY_YEAR", 2024},
        {"TEMPERATURE", "4.5"}, {"FLAG_COP_CONDITION", "T"}, {"FLAG_COP_LAB", "T"}, {"LABORATORY__CODE", "LAB1"},
        {"LABORATORY_DESCRIPTION", "County Laboratory"}, {"LABORATORY_COMMENTS", "Tested twice."},
        {"PURCHASE_COST", "2.50"}, {"ANALYSIS_COST", "35.125"}, {"FLAG_SATISFACTORY", "T"}, {"FLAG_PROSECUTION", "F"},
        {"ROUTINE_ANALYSIS", "T"}, {"ANALYSIS_TEXT", "Routine analysis required, or as previously agreed with the laboratory"},
        {"QOVA_INFO", "VRXNet Version = 1.0.0, Computer name = DESK1"}, {"MAFF__CODE", "M1"}};
    const QString foodUuid = store.addSample(food);
    // Two results from the fixture, written as the food sample's Result elements.
    store.setResultsBlob(foodUuid, ResultBlobs::writeResults(XmlStore::results(2)));
    // The feed sample is VALIDATED and has no results. Atlantis has no ISO code, so its country
    // code becomes N/A, and the CR LF in the label address must survive.
    const QVariantMap feed{{"CODE", "ABC070002"}, {"RECORD_TYPE", "ANIMAL FEED"}, {"SAMPLE_STATUS__CODE", "VALIDATED"},
                           {"SAMPLE_OFFICER__CODE", "FF"}, {"SAMPLE_OFFICER_NAME", "Fay Feed"}, {"ANALYSIS_TYPE", "C"},
                           {"SAMPLE_DATE", QDate(2024, 5, 2)}, {"SAMPLE_TIME", QTime(16, 45, 30)},
                           {"DATE_OF_MANUFACTURE", QDate(2024, 1, 15)}, {"REGISTRATION_NUMBER", "GB123"},
                           {"ANIMAL_SPECIES__CODE", "09.01"}, {"LABEL_REGISTRATION_NUMBER", "L42"},
                           {"LABEL_BUSINESS_TYPE__CODE", "M"}, {"LABEL_BUSINESS_ADDRESS", "Feed Mill\r\nMill Lane"},
                           {"COUNTRY", "Atlantis"}};
    const QString feedUuid = store.addSample(feed);
    // Text that tests escaping: markup characters, characters outside the Basic Multilingual
    // Plane, a CDATA end, quotes, a tab, and control characters together with U+FFFE, which XML
    // cannot carry.
    const QVariantMap hostile{
        {"CODE", "ABC070003"}, {"SAMPLE_OFFICER__CODE", ""}, {"SAMPLE_OFFICER_NAME", "Nobody"},
        {"PREMISES_NAME", "Smith & Sons <Bakers>"}, {"FOOD_DESCRIPTION", QString::fromUtf8("Żurek – Ωμέγα – 東京 😀")},
        {"SAMPLE_COMMENTS", "]]> \"quoted\" 'single'\r\nsecond line\ttab"},
        {"LABORATORY_COMMENTS", QString("bell\x07 and ") + QChar(0xFFFE) + "\r\nend"}};
    const QString hostileUuid = store.addSample(hostile);

    TVRXSampleXMLDM generator(*store.maindm, store.lookups.get());
    std::unique_ptr<TSampleSelection> rows = TSampleSelection::ByUuid(store.store.db(), {foodUuid, feedUuid, hostileUuid});
    generator.SetSampleDataset(rows.get());
    // As the exports write it, straight to the device; the document object holds the same.
    QByteArray xml;
    QBuffer buffer(&xml);
    buffer.open(QIODevice::WriteOnly);
    // The first run streams to the buffer; the second, on a fresh selection, builds the document
    // object, and the two must give the same text.
    generator.GenerateXML(buffer);
    generator.SetSampleDataset(nullptr);
    rows = TSampleSelection::ByUuid(store.store.db(), {foodUuid, feedUuid, hostileUuid});
    generator.SetSampleDataset(rows.get());
    generator.GenerateXML();
    QCOMPARE(QString::fromUtf8(generator.XMLDoc().XML()), QString::fromUtf8(xml));

    const QString golden = goldenPath(xmlDates ? "golden-xmldates.xml" : "golden-localdates.xml");
    // With this variable set the golden file is rewritten from the current output, so the
    // comparison below passes and only the schema check still tests anything.
    if (qEnvironmentVariableIsSet("VARNEX_UPDATE_GOLDEN"))
        writeAll(golden, xml);
    QCOMPARE(QString::fromUtf8(xml), QString::fromUtf8(readAll(golden)));
    // The golden output must also pass the schema.
    QVERIFY2(schemaErrors(xml).isEmpty(), qPrintable(schemaErrors(xml).join('\n')));

    // Every text reads back as the store holds it (the one with a character XML cannot carry
    // with the blanks of the rule).
    TXMLDocument back = TXMLDocument::LoadFromData(xml);
    const TXMLQOVAData root = GetQOVAData(back);
    QCOMPARE(root.FileInfo().SampleCount(), 3);
    // The T in FLAG_FOOD_POISONING reads back as a bool.
    QCOMPARE(root.Sample()[0].IsFoodBourneIllnessInvestigation(), true);
    QCOMPARE(root.Sample()[0].Result().Count(), 2);
    // The CR LF in the feed label address is kept on writing and comes back unchanged.
    QCOMPARE(root.Sample()[1].AnimalFeedLabelBusinessAddress(), QString("Feed Mill\r\nMill Lane"));
    const TXMLSampleType h = root.Sample()[2];
    // Markup characters, the non-Latin text and the CDATA end come back exactly as stored.
    QCOMPARE(h.PremisesName(), hostile.value("PREMISES_NAME").toString());
    QCOMPARE(h.FoodDescription(), hostile.value("FOOD_DESCRIPTION").toString());
    QCOMPARE(h.SampleComments(), hostile.value("SAMPLE_COMMENTS").toString());
    // "bell\x07 and " + U+FFFE + "\r\nend" gives "bell", one space for the BEL, " and ", one space
    // for U+FFFE and two for CR LF, so four spaces stand before "end".
    QCOMPARE(h.LaboratoryComments(), QString("bell  and    end"));
    // An empty officer code with an unknown name gives NF.
    QCOMPARE(h.SamplingOfficerCode(), QString("NF"));
}

void TestSampleXmlGenerator::publishedDocsAreUpToDate()
{
    // The docs directory lies beside the tests directory.
    const QString docs = QStringLiteral(VARNEX_TESTS_DIR "/../docs/");
    const QString hint = QStringLiteral("docs/ is behind the element tables: run build/tests/sample_xml_docs docs");
    // The published XSD must equal, byte for byte, the schema that the code produces.
    QVERIFY2(readAll(docs + "sample-xml.xsd") == SampleXmlSchema::Xsd(), qPrintable(hint));
    const QString page = QString::fromUtf8(readAll(docs + "sample-xml.md"));
    // Checks the list marker first, so the comparison below tests the list itself and not a page
    // without the marker.
    QVERIFY(page.contains(SampleXmlSchema::ListBegin));
    // Putting the current element list into the page must leave the page as it is.
    QVERIFY2(SampleXmlSchema::WithElementList(page) == page, qPrintable(hint));
}

void TestSampleXmlGenerator::schemaRefusesWhatIsNotTheDocument_data()
{
    // A pattern of a valid document and what takes its place.
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("replacement");
    // Swaps RecordType and SampleNumber and keeps the whitespace between them, by means of the
    // capture groups \3\2\1.
    QTest::newRow("leaves out of order") << "(<RecordType>[^<]*</RecordType>)(\\s*)(<SampleNumber>[^<]*</SampleNumber>)"
                                         << "\\3\\2\\1";
    QTest::newRow("a required leaf missing") << "<SampleNumber>[^<]*</SampleNumber>" << "";
    // With DotMatchesEverythingOption, .* runs across lines and removes the whole FileInfo
    // element.
    QTest::newRow("no FileInfo") << "<FileInfo>.*</FileInfo>" << "";
    QTest::newRow("boolean capitalised") << "<IsSurvey>[^<]*</IsSurvey>" << "<IsSurvey>True</IsSurvey>";
    QTest::newRow("boolean numeric") << "<IsSurvey>[^<]*</IsSurvey>" << "<IsSurvey>1</IsSurvey>";
    // Temperature is an integer in the schema, so 4.5 must be refused.
    QTest::newRow("integer with a fraction") << "<Temperature>[^<]*</Temperature>" << "<Temperature>4.5</Temperature>";
    // Adds an element the schema does not define before SampleNumber.
    QTest::newRow("an element of no list") << "<SampleNumber>" << "<Colour/><SampleNumber>";
}

void TestSampleXmlGenerator::schemaRefusesWhatIsNotTheDocument()
{
    // The schema checks what peers rely on: a document that passes it is one they can read.
    QFETCH(QString, pattern);
    QFETCH(QString, replacement);
    const QString uuid = m_store->addSample({{"CODE", "SCHEMA1"}});
    const QString xml = QString::fromUtf8(generate({uuid}).XML());
    // The unchanged document must pass first, so a failure after the change comes from the change
    // alone.
    QVERIFY2(schemaErrors(xml.toUtf8()).isEmpty(), qPrintable(schemaErrors(xml.toUtf8()).join('\n')));
    const QRegularExpression re(pattern, QRegularExpression::DotMatchesEverythingOption);
    // The pattern must match, otherwise replace() would change nothing and the last check would
    // not test what the row names.
    QVERIFY(re.match(xml).hasMatch());
    QString changed = xml;
    // QString::replace with a regular expression fills \1, \2 and \3 in the replacement from the
    // capture groups.
    changed.replace(re, replacement);
    QVERIFY(!schemaErrors(changed.toUtf8()).isEmpty());
}

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestSampleXmlGenerator)
#include "tst_samplexmlgen.moc"
