// The sample import's steps on a real store with the shipped field definitions: the inputs of one
// record (translation, conversion, category, officer, unknown codes), and the command-line import
// with its validation, its transactions and its log.

#include "ImportFixture.h"

#include "exchange/ImportSamplesXML_DM.h"
#include "exchange/SampleImporter.h"
#include "support/ColumnBounds.h"
#include "support/TestFiles.h"

#include <QBuffer>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTest>

using namespace ImportFixture;

namespace {

struct Inputs
{
    QVariantMap values;
    QStringList messages;
};

// The inputs of one record, as the command line (or the screen) makes them.
Inputs inputsOf(ImportStore &s, const Sample &sample, bool commandLine = true, const QString &personality = "FOOD")
{
    TSampleImportXMLDM reader;
    reader.LoadFieldDefsFromFile(ImportDefinitionsPath(programFolder(), QString()));
    SampleImporter importer(s.maindm->ibConnection(), reader, *s.lookups,
                            SampleImportSettings::fromSettings(*s.maindm, personality, commandLine));
    importer.prepare();
    QBuffer buffer;
    buffer.setData(document({sample}));
    buffer.open(QIODevice::ReadOnly);
    Inputs inputs;
    reader.ScanRecords(buffer, QStringLiteral("doc.xml"),
                       [&](const SampleRecord &record) { inputs.values = importer.inputsFor(record, inputs.messages); });
    return inputs;
}

// A command-line run on the document; the error that stopped it, or empty text.
QString runBatch(TImportSamplesXMLDM &import, const QString &fileName)
{
    import.SetFileName(fileName);
    try {
        import.RunImport();
    } catch (const VarnexError &e) {
        return e.message();
    }
    return QString();
}

QStringList categoryColumns()
{
    return {"CATEGORY__CODE", "CATEGORY_DESCRIPTION", "SUB_CATEGORY__CODE", "SUB_CATEGORY_DESCRIPTION",
            "SUB_CATEGORY_2__CODE", "SUB_CATEGORY_2_DESCRIPTION", "SUB_CATEGORY_3__CODE", "SUB_CATEGORY_3_DESCRIPTION",
            "MAFF__CODE"};
}

} // namespace

class TestSampleImport : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }

    void recordInputs();
    void category_data();
    void category();
    void unknownCodes_data();
    void unknownCodes();
    void fieldsOutsideTheProcedure();

    void batchImportsValidatesAndLogs();
    void droppedValuesNameTheirRecord();
    void valuesBeyondTheirColumnsAreLeftOut();
    void batchKeepsInvalidWhenAllowed();
    void batchStopsWithoutImporting_data();
    void batchStopsWithoutImporting();
    void refusedRecordStopsTheRun();
    void eachSampleWrittenOnce_data();
    void eachSampleWrittenOnce();
    void failureBetweenInsertAndValidationLeavesNothing_data();
    void failureBetweenInsertAndValidationLeavesNothing();
    void termsAreReadAtEveryRun();
    void rerunImportsNothingTwice_data();
    void rerunImportsNothingTwice();
    void recordsFoundAgainOnlyWhenTheSame_data();
    void recordsFoundAgainOnlyWhenTheSame();
    void rerunAfterUpgradeFindsEarlierSamples_data();
    void rerunAfterUpgradeFindsEarlierSamples();
    void sampleNumberOfAnotherSampleIsSaid_data();
    void sampleNumberOfAnotherSampleIsSaid();
    void crashAndRerunLeaveEachSampleOnce();
};

void TestSampleImport::recordInputs()
{
    ImportStore s;
    s.addTerm(QStringLiteral("food samples"), QStringLiteral("Premises type"), QStringLiteral("Takeaway"),
              QStringLiteral("T"));
    s.addTerm(QStringLiteral("food samples"), QStringLiteral("Condition"), QStringLiteral("Chilled"), QStringLiteral("X"),
              QStringLiteral("T")); // deleted
    Sample sample = validFoodSample();
    sample.insert("PremisesTypeCode", "Takeaway");
    sample.insert("ConditionCode", "Chilled");
    sample.remove("RecordType");
    const Inputs in = inputsOf(s, sample, true, QStringLiteral("ANIMAL FEED"));
    const QVariantMap &v = in.values;
    QCOMPARE(v.value("RECORD_TYPE").toString(), QStringLiteral("ANIMAL FEED")); // the run's personality
    QCOMPARE(v.value("PREMISES_TYPE__CODE"), QVariant()); // the feed list does not hold it
    QCOMPARE(v.value("SAMPLE_DATE"), QVariant(QDate(2014, 6, 14)));
    QCOMPARE(v.value("SAMPLE_TIME"), QVariant(QTime(9, 5)));
    QCOMPARE(v.value("FLAG_COP_CONDITION"), QVariant("T"));
    QCOMPARE(v.value("FLAG_FOLLOW_UP"), QVariant("F"));
    QCOMPARE(v.value("DURABILITY_YEAR"), QVariant(2015));
    QCOMPARE(v.value("TEMPERATURE"), QVariant("4.5")); // the digits as written, never a binary fraction
    QCOMPARE(v.value("SAMPLE_OFFICER__CODE"), QVariant("JB"));
    QCOMPARE(v.value("SAMPLE_OFFICER_NAME"), QVariant("Jo Bloggs"));
    QCOMPARE(v.value("SAMPLE_OFFICER_EMAIL_ADDRESS"), QVariant("jo@abc.example"));
    QCOMPARE(v.value("LOCAL_AUTHORITY__CODE"), QVariant("ABC"));
    QCOMPARE(v.value("LOCAL_AUTH_OFFICE__CODE"), QVariant("ABC01"));
    QCOMPARE(v.value("COUNTRY_REGION"), QVariant("UK"));
    QVERIFY(v.value("SAMPLE_CODE").toString().startsWith(QLatin1String("ABC07")));
    QCOMPARE(v.value("UNIQUE_UUID").toString().size(), 36);

    const Inputs food = inputsOf(s, sample);
    QCOMPARE(food.values.value("RECORD_TYPE"), QVariant("FOOD"));
    QCOMPARE(food.values.value("PREMISES_TYPE__CODE"), QVariant("T"));
    QCOMPARE(food.values.value("CONDITION__CODE"), QVariant()); // "Chilled" was not translated
    QVERIFY2(food.messages.contains("CONDITION__CODE Chilled is not in the list mdCondition; it is left empty."),
             qPrintable(food.messages.join('\n')));

    // Without a personality a record without type keeps none: no term applies, no code is checked.
    const Inputs none = inputsOf(s, sample, true, QString());
    QCOMPARE(none.values.value("RECORD_TYPE"), QVariant());
    QCOMPARE(none.values.value("PREMISES_TYPE__CODE"), QVariant("Takeaway"));
    QCOMPARE(none.values.value("CONDITION__CODE"), QVariant("Chilled"));

    // An unknown officer empties all three officer inputs.
    sample.insert("SamplingOfficerCode", "zz9");
    const Inputs unknown = inputsOf(s, sample);
    for (const char *column : {"SAMPLE_OFFICER__CODE", "SAMPLE_OFFICER_NAME", "SAMPLE_OFFICER_EMAIL_ADDRESS"})
        QCOMPARE(unknown.values.value(column), QVariant());
    QVERIFY(unknown.messages.contains("The sampling officer ZZ9 is not in the officer list; the officer is left empty."));

    // A question the record does not answer stays unanswered, a check box reads clear as no, and
    // an answer "no" is kept.
    Sample unanswered = validFoodSample();
    unanswered.remove("MeetsCodeOfPractise");
    unanswered.insert("MeetsCodeOfPractiseTransport", "");
    unanswered.remove("IsRoutineAnalysisRequired");
    unanswered.insert("IsFollowupSample", "");
    const Inputs open = inputsOf(s, unanswered);
    for (const char *column : {"FLAG_COP_CONDITION", "FLAG_COP_LAB", "ROUTINE_ANALYSIS"})
        QVERIFY2(open.values.value(column).isNull(), column);
    QCOMPARE(open.values.value("FLAG_FOLLOW_UP"), QVariant("F"));
    unanswered.insert("MeetsCodeOfPractise", "false");
    QCOMPARE(inputsOf(s, unanswered).values.value("FLAG_COP_CONDITION"), QVariant("F"));
}

void TestSampleImport::category_data()
{
    QTest::addColumn<Sample>("levels");
    QTest::addColumn<QStringList>("expected"); // the nine inputs; empty: all empty
    QTest::addColumn<QString>("message");
    const QStringList full = {"01", "Dairy products", "01.01", "Milk and cream", "01.01.01", "Liquid milk",
                              "01.01.01.01", "Semi-skimmed milk", "M0101"};
    QTest::newRow("level 3") << Sample{{"Subcategory3Code", "01.01.01.01"}} << full << QString();
    QTest::newRow("first non-empty level") << Sample{{"Subcategory2Code", "01.01.01"}, {"CategoryCode", "02"}}
                                           << QStringList{"01", "Dairy products", "01.01", "Milk and cream", "01.01.01",
                                                          "Liquid milk", "", "", "M0101"}
                                           << QString();
    QTest::newRow("code as 9.01") << Sample{{"SubcategoryCode", "9.01"}}
                                  << QStringList{"09", "Fish", "09.01", "Fresh fish", "", "", "", "", "M0901"} << QString();
    QTest::newRow("empty") << Sample{{"CategoryCode", ""}} << QStringList()
                           << "The record has no category code; the category is left empty.";
    QTest::newRow("unknown") << Sample{{"Subcategory3Code", "77.77"}, {"CategoryCode", "01"}} << QStringList()
                             << "The category code 77.77 is not in the category tree; the category is left empty.";
    QTest::newRow("retired") << Sample{{"Subcategory3Code", "01.01.01.03"}} << QStringList()
                             << "The category code 01.01.01.03 cannot be used: This entry has been retired and cannot be "
                                "selected. The category is left empty.";
    QTest::newRow("test entry") << Sample{{"SubcategoryCode", "99.01"}} << QStringList()
                                << "The category code 99.01 cannot be used: Cannot return a 'Test', please choose a "
                                   "category type to return. The category is left empty.";
}

void TestSampleImport::category()
{
    QFETCH(Sample, levels);
    QFETCH(QStringList, expected);
    QFETCH(QString, message);
    ImportStore s;
    Sample sample = validFoodSample();
    sample.remove("Subcategory3Code");
    for (auto it = levels.cbegin(); it != levels.cend(); ++it)
        sample.insert(it.key(), it.value());
    for (bool commandLine : {true, false}) {
        const Inputs in = inputsOf(s, sample, commandLine);
        const QStringList columns = categoryColumns();
        for (int i = 0; i < columns.size(); ++i)
            QCOMPARE(in.values.value(columns.at(i)).toString(), expected.value(i));
        QCOMPARE(in.messages.contains(message), !message.isEmpty());
    }
}

void TestSampleImport::unknownCodes_data()
{
    QTest::addColumn<bool>("laems");
    QTest::addColumn<bool>("commandLine");
    QTest::addColumn<QString>("premisesType");
    QTest::addColumn<QString>("expected");
    QTest::newRow("known") << false << true << "R" << "R";
    QTest::newRow("command line, unknown") << false << true << "Q" << "";
    QTest::newRow("screen keeps it without LAEMS") << false << false << "Q" << "Q";
    QTest::newRow("LAEMS: in both lists") << true << false << "R" << "R";
    QTest::newRow("LAEMS: only in the LAEMS list") << true << false << "L" << "";
    QTest::newRow("LAEMS: only in the premises list") << true << true << "T" << "";
}

void TestSampleImport::unknownCodes()
{
    QFETCH(bool, laems);
    QFETCH(bool, commandLine);
    QFETCH(QString, premisesType);
    QFETCH(QString, expected);
    ImportStore s;
    s.store.exec(QStringLiteral("UPDATE SYS_COMPANY SET FLAG_USE_LAEMS_PREMISES_CODES = ?"),
                 {laems ? QStringLiteral("T") : QStringLiteral("F")});
    Sample sample = validFoodSample();
    sample.insert("PremisesTypeCode", premisesType);
    sample.insert("PackageUnitsCode", "KG"); // a list that the store does not have knows nothing
    const Inputs in = inputsOf(s, sample, commandLine);
    QCOMPARE(in.values.value("PREMISES_TYPE__CODE").toString(), expected);
    QCOMPARE(in.values.value("PACK_SIZE").toString(), QStringLiteral("KG"));
}

// A definitions field that names no input of the procedure is left out with its message, and a
// value that does not convert leaves its input empty; the rest of the record is imported.
void TestSampleImport::fieldsOutsideTheProcedure()
{
    ImportStore s;
    const QString folder = s.files.path();
    QDir(folder).mkpath(QStringLiteral("XMLImportDefinitions"));
    s.writeFile(QStringLiteral("XMLImportDefinitions/Own.XML"),
                "ROOT=[QOVAData|Sample]\n<FieldList>\n"
                "<Field><Name>no_such_input</Name><FieldType>String</FieldType><Label>Odd</Label><Mapping>[PremisesName]"
                "</Mapping></Field>\n"
                "<Field><Name>premises_name</Name><Label>Premises</Label><Mapping>[PremisesName]</Mapping></Field>\n"
                "<Field><Name>DURABILITY_DAY</Name><FieldType>Integer</FieldType><Label>Day</Label>"
                "<Mapping>[DurabilityDay]</Mapping></Field>\n"
                "<Field><Name>QUANTITY</Name><FieldType>String</FieldType><Label>Quantity</Label>"
                "<Mapping>[PackageQuantity]</Mapping></Field>\n"
                "</FieldList>\n");
    s.store.exec(QStringLiteral("UPDATE SYS_COMPANY SET XML_IMPORT_FIELD_DEFS_FILE = 'Own.XML'"));
    const QString file = s.writeFile(QStringLiteral("own.xml"),
                                     document({{{"PremisesName", "Mill"}, {"DurabilityDay", "first"},
                                                {"PackageQuantity", "a dozen"}}}));
    s.maindm->AllowInvalidSampleImport = true;
    TImportSamplesXMLDM import(*s.maindm, *s.lookups, folder);
    QCOMPARE(runBatch(import, file), QString());
    QCOMPARE(import.Imported(), 1);
    // Each value the sample does not get is counted: "Mill" of the field without an input too.
    QCOMPARE(import.Dropped(), 3);
    const QStringList log = QString::fromUtf8(readAll(file + QStringLiteral(".log"))).split('\n');
    const QString record = QStringLiteral("Record 1 (no sample number): ");
    QVERIFY(log.contains(record + QStringLiteral("Field no_such_input not found in stored procedure.")));
    QVERIFY(log.contains(record + QStringLiteral("DURABILITY_DAY--Day: Could not convert 'first'to an integer value")));
    QVERIFY(log.contains(record + QStringLiteral("QUANTITY--'a dozen' is left out of QUANTITY: it is not a number.")));
    QCOMPARE(s.store.scalar(QStringLiteral("SELECT PREMISES_NAME FROM SAMPLE")).toString(), QStringLiteral("Mill"));
    QVERIFY(s.store.scalar(QStringLiteral("SELECT DURABILITY_DAY FROM SAMPLE")).isNull());
}

void TestSampleImport::batchImportsValidatesAndLogs()
{
    ImportStore s;
    s.addTerm(QStringLiteral("food samples"), QStringLiteral("Premises type"), QStringLiteral("Takeaway"),
              QStringLiteral("T"));
    Sample invalid = validFoodSample(QStringLiteral("LA-2"));
    invalid.remove("PackageBatchNumber");
    Sample translated = validFoodSample(QStringLiteral("LA-3"));
    translated.insert("PremisesTypeCode", "Takeaway");
    translated.remove("DateSampleTaken"); // the first record's date does not carry over
    const QString file = s.writeFile(QStringLiteral("Samples.XML"), document({validFoodSample(), invalid, translated}));
    TImportSamplesXMLDM import(*s.maindm, *s.lookups, programFolder());
    QStringList reported;
    import.Report = [&](const QString &line) { reported << line; };
    QCOMPARE(runBatch(import, file), QString());
    QCOMPARE(import.Imported(), 3);
    QVERIFY2(import.Invalid() == 1, qPrintable(reported.join('\n')));

    QCOMPARE(s.count(QStringLiteral("SELECT COUNT(*) FROM SAMPLE")), 2);
    QCOMPARE(s.sampleValue("LA-1", "SAMPLE_STATUS__CODE").toString(), QStringLiteral("VALIDATED"));
    QCOMPARE(s.sampleValue("LA-1", "SUB_CATEGORY_DESCRIPTION").toString(), QStringLiteral("Milk and cream"));
    QCOMPARE(s.sampleValue("LA-1", "MAFF__CODE").toString(), QStringLiteral("M0101"));
    QCOMPARE(s.sampleValue("LA-1", "SAMPLE_OFFICER_NAME").toString(), QStringLiteral("Jo Bloggs"));
    QCOMPARE(s.sampleValue("LA-1", "SAMPLE_DATE").toDate(), QDate(2014, 6, 14));
    QCOMPARE(s.sampleValue("LA-1", "MANUFACTURER").toString(), QStringLiteral("Dairy & Sons"));
    QCOMPARE(s.sampleValue("LA-1", "DISTRIBUTER").toString(), QStringLiteral("N/A"));
    QCOMPARE(s.sampleValue("LA-3", "PREMISES_TYPE__CODE").toString(), QStringLiteral("T"));
    QVERIFY(s.sampleValue("LA-3", "SAMPLE_DATE").isNull());
    QVERIFY(s.sampleValue("LA-2", "ID").isNull());

    const QStringList expectedLog = {
        QStringLiteral("Sample LA-1 created and validated"),
        QStringLiteral("'Batch/Lot number' is required."),
        QStringLiteral("Sample LA-2 did not validate."),
        QStringLiteral("Sample LA-3 created and validated"),
    };
    QCOMPARE(reported, expectedLog);
    QCOMPARE(readAll(file + QStringLiteral(".log")), (expectedLog.join('\n') + '\n').toUtf8());
}

// A value the sample does not get is said with the record's place in the file and its sample
// number, and counted; a value the record does not have is neither. The log ends saying how many.
void TestSampleImport::droppedValuesNameTheirRecord()
{
    ImportStore s;
    Sample comma = validFoodSample(QStringLiteral("VC-COMMA"));
    comma.insert("PackageQuantity", "12,5");
    comma.insert("Temperature", "4,5");
    comma.insert("PackagingMaterialCode", "ZZ"); // not in the material list
    comma.insert("PremisesName", QString(51, QLatin1Char('n'))); // one character more than the column holds
    Sample unnumbered = validFoodSample(QString());
    unnumbered.insert("DurabilityDay", "first");
    Sample plain = validFoodSample(QStringLiteral("LA-3"));
    plain.remove("Temperature"); // absent: nothing is dropped
    // An officer code met again is said again, and a known one found again.
    Sample stranger = validFoodSample(QStringLiteral("LA-5"));
    stranger.insert("SamplingOfficerCode", "zz9");
    Sample again = validFoodSample(QStringLiteral("LA-6"));
    again.insert("SamplingOfficerCode", "ZZ9");
    Sample known = validFoodSample(QStringLiteral("LA-7"));
    known.insert("SamplingOfficerCode", "Jb");
    const QString file = s.writeFile(QStringLiteral("s.xml"),
                                     document({validFoodSample(), comma, unnumbered, plain, stranger, again, known}));
    s.maindm->AllowInvalidSampleImport = true;
    TImportSamplesXMLDM import(*s.maindm, *s.lookups, programFolder());
    QCOMPARE(runBatch(import, file), QString());
    QCOMPARE(import.Imported(), 7);
    QCOMPARE(import.Dropped(), 7);
    QVERIFY(s.sampleValue("VC-COMMA", "QUANTITY").isNull());
    QVERIFY(s.sampleValue("VC-COMMA", "TEMPERATURE").isNull());
    QVERIFY(s.sampleValue("LA-6", "SAMPLE_OFFICER__CODE").isNull());
    QCOMPARE(s.sampleValue("LA-7", "SAMPLE_OFFICER_NAME").toString(), QStringLiteral("Jo Bloggs"));

    QStringList log = QString::fromUtf8(readAll(file + QStringLiteral(".log"))).split('\n');
    QCOMPARE(log.takeLast(), QString()); // the last line's end
    const QStringList named = log.filter(QRegularExpression(QStringLiteral("^Record ")));
    QCOMPARE(named, QStringList({
                        "Record 2 (sample VC-COMMA): PREMISES_NAME--'" + QString(51, 'n')
                            + "' is left out of PREMISES_NAME: it has 51 characters; the column holds at most 50.",
                        "Record 2 (sample VC-COMMA): QUANTITY--Quantity: Could not convert '12,5'to a number value",
                        "Record 2 (sample VC-COMMA): TEMPERATURE--Temperature: Could not convert '4,5'to a number value",
                        "Record 2 (sample VC-COMMA): MATERIAL__CODE ZZ is not in the list mdMaterialType; it is left empty.",
                        "Record 3 (no sample number): DURABILITY_DAY--Durability day: Could not convert 'first'to an "
                        "integer value",
                        "Record 5 (sample LA-5): The sampling officer ZZ9 is not in the officer list; the officer is "
                        "left empty.",
                        "Record 6 (sample LA-6): The sampling officer ZZ9 is not in the officer list; the officer is "
                        "left empty.",
                    }));
    QCOMPARE(log.last(), QStringLiteral("Values of the file left out of their samples: 7; the lines above name each."));
}

// Every number and date the shipped definitions import, at and beyond its column's bounds: kept to
// the last digit, or left out of its sample with a line that names the record, the sample and why.
// The database never rounds a digit too many, nor stops the run on a number it cannot hold.
void TestSampleImport::valuesBeyondTheirColumnsAreLeftOut()
{
    ImportStore s;
    // Each column the definitions fill from a number or a date, and the element that gives it.
    const QMap<QString, QString> elements = {
        {"SAMPLE_DATE", "DateSampleTaken"},       {"SAMPLE_TIME", "TimeSampleTaken"},
        {"DATE_OF_MANUFACTURE", "AnimalFeedDateOfManufacture"},
        {"QUANTITY", "PackageQuantity"},          {"DURABILITY_DAY", "DurabilityDay"},
        {"DURABILITY_MONTH", "DurabilityMonth"},  {"DURABILITY_YEAR", "DurabilityYear"},
        {"TEMPERATURE", "Temperature"},           {"PURCHASE_COST", "PurchaseCost"},
        {"ANALYSIS_COST", "AnalysisCost"},
    };
    QList<ColumnBounds::Case> cases;
    QList<Sample> samples;
    for (const ColumnBounds::Column &c : ColumnBounds::sampleColumns()) {
        if (!elements.contains(c.name))
            continue;
        for (const ColumnBounds::Case &k : ColumnBounds::casesFor(c)) {
            Sample sample = validFoodSample(QStringLiteral("B-%1").arg(cases.size() + 1));
            const QVariant &given = k.given;
            // A date beyond the years of four digits has no ISO form of Qt's: written out.
            const QDate day = given.toDate();
            sample.insert(elements.value(k.column), given.metaType().id() == QMetaType::QDate
                                                        ? (day.year() > 9999 ? QStringLiteral("10000-01-01")
                                                           : day.year() < 1  ? QStringLiteral("0000-12-31")
                                                                             : day.toString(Qt::ISODate))
                                                    : given.metaType().id() == QMetaType::QTime
                                                        ? given.toTime().toString(QStringLiteral("HH:mm:ss"))
                                                        : given.toString());
            cases << k;
            samples << sample;
        }
    }
    QVERIFY(cases.size() > 40);
    const QString file = s.writeFile(QStringLiteral("bounds.xml"), document(samples));
    s.maindm->AllowInvalidSampleImport = true;
    TImportSamplesXMLDM import(*s.maindm, *s.lookups, programFolder());
    QCOMPARE(runBatch(import, file), QString());
    QCOMPARE(import.Imported(), cases.size());
    const QString log = QString::fromUtf8(readAll(file + QStringLiteral(".log")));
    int refused = 0;
    for (int i = 0; i < cases.size(); ++i) {
        const ColumnBounds::Case &k = cases.at(i);
        const QString la = QStringLiteral("B-%1").arg(i + 1);
        const QByteArray label = (k.column + ", " + k.label + " (" + k.given.toString() + ")").toUtf8();
        const QVariant held = s.store.scalar(
            QStringLiteral("SELECT CAST(%1 AS VARCHAR(40)) FROM SAMPLE WHERE LA_SAMPLENO = ?").arg(k.column), {la});
        const QString line = QStringLiteral("Record %1 (sample %2): %3--").arg(i + 1).arg(la, k.column);
        if (k.held.isEmpty()) {
            ++refused;
            QVERIFY2(held.isNull(), label + ": " + held.toString().toUtf8());
            QVERIFY2(log.contains(line), label);
        } else {
            QVERIFY2(held.toString() == k.held, label + ": " + held.toString().toUtf8());
            QVERIFY2(!log.contains(line), label);
        }
    }
    QCOMPARE(import.Dropped(), refused);
    // The words said for a digit too many and for a number out of range.
    QVERIFY2(log.contains("TEMPERATURE--'4.25' is left out of TEMPERATURE: it has more than 1 digit after the decimal "
                          "point."),
             qPrintable(log));
    QVERIFY2(log.contains("DURABILITY_YEAR--'32768' is left out of DURABILITY_YEAR: it is not a whole number from "
                          "-32768 to 32767."),
             qPrintable(log));
}

void TestSampleImport::batchKeepsInvalidWhenAllowed()
{
    ImportStore s;
    s.maindm->AllowInvalidSampleImport = true;
    Sample invalid = validFoodSample(QStringLiteral("LA-2"));
    invalid.remove("PackageBatchNumber");
    TImportSamplesXMLDM import(*s.maindm, *s.lookups, programFolder());
    QCOMPARE(runBatch(import, s.writeFile(QStringLiteral("s.xml"), document({invalid}))), QString());
    QCOMPARE(import.Invalid(), 1);
    QCOMPARE(s.sampleValue("LA-2", "SAMPLE_STATUS__CODE").toString(), QStringLiteral("IMPORTED"));
    QVERIFY(s.sampleValue("LA-2", "BATCH_NUMBER").isNull());
}

void TestSampleImport::batchStopsWithoutImporting_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");   // empty: no file
    QTest::addColumn<QString>("definitions");  // the setting
    QTest::addColumn<QString>("error");
    const QByteArray good = document({validFoodSample()});
    QTest::newRow("name not ending in xml") << "samples.xml.bak" << good << "" << "samples.xml.bak is not an XML file";
    QTest::newRow("text file") << "samples.txt" << good << "" << "samples.txt is not an XML file";
    QTest::newRow("missing file") << "gone.xml" << QByteArray() << "" << "The sample file ";
    QTest::newRow("truncated") << "cut.xml" << good.left(good.size() - 40) << "" << "/cut.xml: line ";
    QTest::newRow("no record at the path") << "other.xml" << QByteArray("<Samples><Sample/></Samples>") << ""
                                           << "/other.xml holds no record at the record path [QOVAData|Sample]";
    // A good record, then one of more elements than any sample holds, in tags with texts or in
    // empty tags with texts between them: refused before the good one is written.
    const auto bloated = [&good](const QByteArray &part) {
        QByteArray doc = good;
        return doc.insert(doc.lastIndexOf("</QOVAData>"),
                          "<Sample><RecordType>FOOD</RecordType>" + part.repeated(TSampleImportXMLDM::MaxRecordElements) + "</Sample>\n");
    };
    QTest::newRow("a record of too many elements") << "big.xml" << bloated("<Note>n</Note>") << ""
                                                   << "holds more than 10000 elements";
    QTest::newRow("a record of too many empty elements") << "big.xml" << bloated("n<Gap/>") << ""
                                                         << "holds more than 10000 elements";
    QTest::newRow("definitions missing") << "s.xml" << good << "Missing.XML" << "The field definitions file ";
    QTest::newRow("definitions outside the folder") << "s.xml" << good << "../SampleFieldDefs.XML"
                                                    << "The field definitions file \"../SampleFieldDefs.XML\"";
}

void TestSampleImport::batchStopsWithoutImporting()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(QString, definitions);
    QFETCH(QString, error);
    ImportStore s;
    s.store.exec(QStringLiteral("UPDATE SYS_COMPANY SET XML_IMPORT_FIELD_DEFS_FILE = ?"), {definitions});
    const QString file = content.isEmpty() ? s.files.filePath(fileName) : s.writeFile(fileName, content);
    TImportSamplesXMLDM import(*s.maindm, *s.lookups, programFolder());
    const QString stopped = runBatch(import, file);
    QVERIFY2(stopped.contains(error), qPrintable(stopped));
    QCOMPARE(import.Imported(), 0);
    QCOMPARE(s.count(QStringLiteral("SELECT COUNT(*) FROM SAMPLE")), 0);
    // The log says why.
    QCOMPARE(readAll(file + QStringLiteral(".log")), (stopped + '\n').toUtf8());
}

// The procedure refuses the second of three records: the first stays with its log lines, the
// run stops naming the record and the database's text, the third is not imported.
void TestSampleImport::refusedRecordStopsTheRun()
{
    ImportStore s;
    s.store.exec(QStringLiteral("CREATE EXCEPTION E_REFUSED 'the store refuses this sample'"));
    s.store.exec(QStringLiteral("CREATE TRIGGER T_REFUSE FOR SAMPLE BEFORE INSERT AS BEGIN "
                                "IF (NEW.LA_SAMPLENO = 'LA-2') THEN EXCEPTION E_REFUSED; END"));
    const QString file = s.writeFile(QStringLiteral("s.xml"),
                                     document({validFoodSample(), validFoodSample("LA-2"), validFoodSample("LA-3")}));
    TImportSamplesXMLDM import(*s.maindm, *s.lookups, programFolder());
    const QString stopped = runBatch(import, file);
    QVERIFY2(stopped.startsWith(QLatin1String("Record 2 of 3 was not imported: ")), qPrintable(stopped));
    QVERIFY2(stopped.contains(QLatin1String("the store refuses this sample")), qPrintable(stopped));
    QCOMPARE(import.Imported(), 1);
    QCOMPARE(s.count(QStringLiteral("SELECT COUNT(*) FROM SAMPLE")), 1);
    QCOMPARE(readAll(file + QStringLiteral(".log")),
             (QStringLiteral("Sample LA-1 created and validated\n") + stopped + '\n').toUtf8());
}

void TestSampleImport::eachSampleWrittenOnce_data()
{
    QTest::addColumn<bool>("validSample");
    QTest::addColumn<bool>("allowInvalid");
    QTest::addColumn<QString>("status"); // of the sample stored; empty: none
    QTest::newRow("valid") << true << false << "VALIDATED";
    QTest::newRow("invalid, removed") << false << false << "";
    QTest::newRow("invalid, kept") << false << true << "IMPORTED";
}

// Where its values settle the validation, a sample is written once: with its status, its fills and
// its import record, or, invalid and not kept, not at all. The store here refuses any change or
// removal of a sample.
void TestSampleImport::eachSampleWrittenOnce()
{
    QFETCH(bool, validSample);
    QFETCH(bool, allowInvalid);
    QFETCH(QString, status);
    ImportStore s;
    s.maindm->AllowInvalidSampleImport = allowInvalid;
    s.store.exec(QStringLiteral("CREATE EXCEPTION E_AGAIN 'the sample is written again'"));
    s.store.exec(QStringLiteral("CREATE TRIGGER T_AGAIN FOR SAMPLE BEFORE UPDATE OR DELETE AS BEGIN EXCEPTION E_AGAIN; END"));
    Sample sample = validFoodSample();
    if (!validSample)
        sample.remove("PackageBatchNumber");
    TImportSamplesXMLDM import(*s.maindm, *s.lookups, programFolder());
    QCOMPARE(runBatch(import, s.writeFile(QStringLiteral("s.xml"), document({sample}))), QString());
    QCOMPARE(import.Imported(), 1);
    QCOMPARE(import.Invalid(), validSample ? 0 : 1);
    QCOMPARE(s.count(QStringLiteral("SELECT COUNT(*) FROM SAMPLE")), status.isEmpty() ? 0 : 1);
    QCOMPARE(s.count(QStringLiteral("SELECT COUNT(*) FROM SAMPLE_IMPORT_RECORD R JOIN SAMPLE S ON S.UNIQUE_UUID = "
                                    "R.SAMPLE_UUID")),
             status.isEmpty() ? 0 : 1);
    if (!status.isEmpty()) {
        QCOMPARE(s.sampleValue("LA-1", "SAMPLE_STATUS__CODE").toString(), status);
        QCOMPARE(s.sampleValue("LA-1", "BRAND_NAME").toString(), QStringLiteral("N/A"));
    }
}

void TestSampleImport::failureBetweenInsertAndValidationLeavesNothing_data()
{
    QTest::addColumn<bool>("validatedOnceStored");
    QTest::addColumn<bool>("validSample");
    QTest::addColumn<QString>("trigger"); // what fails
    const QString statusWritten = QStringLiteral("FOR SAMPLE BEFORE UPDATE AS BEGIN IF (NEW.SAMPLE_STATUS__CODE = "
                                                 "'VALIDATED') THEN EXCEPTION E_BROKEN; END");
    const QString removed = QStringLiteral("FOR SAMPLE BEFORE DELETE AS BEGIN EXCEPTION E_BROKEN; END");
    const QString noted = QStringLiteral("FOR SAMPLE_IMPORT_RECORD BEFORE INSERT AS BEGIN EXCEPTION E_BROKEN; END");
    QTest::newRow("valid: its status cannot be written") << true << true << statusWritten;
    QTest::newRow("invalid: it cannot be removed") << true << false << removed;
    QTest::newRow("valid: its import record cannot be written") << true << true << noted;
    QTest::newRow("validated before: its import record cannot be written") << false << true << noted;
}

// Whatever fails between a sample's insert and the last write of its record undoes the record
// whole. A frozen sample's temperature rule reads a decimal, which the sample holds only once
// stored: such a sample is validated once stored.
void TestSampleImport::failureBetweenInsertAndValidationLeavesNothing()
{
    QFETCH(bool, validatedOnceStored);
    QFETCH(bool, validSample);
    QFETCH(QString, trigger);
    ImportStore s;
    s.store.exec(QStringLiteral("CREATE EXCEPTION E_BROKEN 'the store fails here'"));
    s.store.exec(QStringLiteral("CREATE TRIGGER T_BROKEN ") + trigger);
    Sample sample = validFoodSample();
    if (validatedOnceStored) {
        sample.insert("ConditionCode", "F");
        sample.insert("Temperature", "-18");
    }
    if (!validSample)
        sample.remove("PackageBatchNumber");
    TImportSamplesXMLDM import(*s.maindm, *s.lookups, programFolder());
    const QString stopped = runBatch(import, s.writeFile(QStringLiteral("s.xml"), document({sample})));
    QVERIFY2(stopped.contains(QLatin1String("the store fails here")), qPrintable(stopped));
    QCOMPARE(s.count(QStringLiteral("SELECT COUNT(*) FROM SAMPLE")), 0);
    QCOMPARE(s.count(QStringLiteral("SELECT COUNT(*) FROM SAMPLE_IMPORT_RECORD")), 0);
    QCOMPARE(import.Imported(), 0);
}

void TestSampleImport::termsAreReadAtEveryRun()
{
    ImportStore s;
    Sample sample = validFoodSample();
    sample.insert("PremisesTypeCode", "Takeaway");
    s.maindm->AllowInvalidSampleImport = true;
    TImportSamplesXMLDM import(*s.maindm, *s.lookups, programFolder());
    QCOMPARE(runBatch(import, s.writeFile(QStringLiteral("s.xml"), document({sample}))), QString());
    s.addTerm(QStringLiteral("food samples"), QStringLiteral("Premises type"), QStringLiteral("Takeaway"),
              QStringLiteral("T"));
    // Another file: the same one again would find its sample already there.
    QCOMPARE(runBatch(import, s.writeFile(QStringLiteral("t.xml"), document({sample}))), QString());
    QCOMPARE(s.count(QStringLiteral("SELECT COUNT(*) FROM SAMPLE WHERE PREMISES_TYPE__CODE = 'T'")), 1);
    QCOMPARE(s.count(QStringLiteral("SELECT COUNT(*) FROM SAMPLE WHERE PREMISES_TYPE__CODE IS NULL")), 1);
}

void TestSampleImport::rerunImportsNothingTwice_data()
{
    QTest::addColumn<bool>("allowInvalid");
    QTest::newRow("invalid sample removed") << false;
    QTest::newRow("invalid sample kept") << true;
}

// The same file run again finds every sample the first run left in the store: each is said to be
// already there, with what its import said of its values, and counted as before. A file may list
// one sample twice: both are found. A sample the validator removed is imported (and removed) again.
void TestSampleImport::rerunImportsNothingTwice()
{
    QFETCH(bool, allowInvalid);
    ImportStore s;
    s.maindm->AllowInvalidSampleImport = allowInvalid;
    Sample dropped = validFoodSample(QStringLiteral("LA-2"));
    dropped.insert("Temperature", "4,5");
    Sample invalid = validFoodSample(QStringLiteral("LA-3"));
    invalid.remove("PackageBatchNumber");
    const QString file =
        s.writeFile(QStringLiteral("s.xml"), document({validFoodSample(), validFoodSample(), dropped, invalid}));
    TImportSamplesXMLDM import(*s.maindm, *s.lookups, programFolder());
    QCOMPARE(runBatch(import, file), QString());
    const auto samples = [&]() {
        QStringList rows;
        QSqlQuery q = SqlUtil::exec(s.maindm->ibConnection(),
                                    QStringLiteral("SELECT CODE, UNIQUE_UUID FROM SAMPLE ORDER BY ABS(ID)"));
        while (q.next())
            rows << q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString();
        return rows;
    };
    const QStringList first = samples();
    QCOMPARE(first.size(), allowInvalid ? 4 : 3);
    const auto code = [&](int i) { return first.at(i).section(QLatin1Char(' '), 0, 0); };

    QStringList reported;
    import.Report = [&](const QString &line) { reported << line; };
    QCOMPARE(runBatch(import, file), QString());
    QCOMPARE(samples(), first);
    QStringList expected = {
        "Record 1 (sample LA-1): already there as sample " + code(0) + "; it is not imported again.",
        "Record 2 (sample LA-1): The sample number LA-1 already belongs to sample " + code(0)
            + "; the record is imported all the same, as sample " + code(1) + ", a second sample with that number.",
        "Record 2 (sample LA-1): already there as sample " + code(1) + "; it is not imported again.",
        "Record 3 (sample LA-2): TEMPERATURE--Temperature: Could not convert '4,5'to a number value",
        "Record 3 (sample LA-2): already there as sample " + code(2) + "; it is not imported again.",
    };
    if (allowInvalid)
        expected << "Record 4 (sample LA-3): already there as sample " + code(3)
                        + ", which did not validate; it is not imported again.";
    else
        expected << "'Batch/Lot number' is required." << "Sample LA-3 did not validate.";
    expected << "Values of the file left out of their samples: 1; the lines above name each.";
    QCOMPARE(reported, expected);
    QCOMPARE(readAll(file + QStringLiteral(".log")), (expected.join('\n') + '\n').toUtf8());
    QCOMPARE(import.Imported(), allowInvalid ? 0 : 1);
    QCOMPARE(import.AlreadyThere(), allowInvalid ? 4 : 3);
    QCOMPARE(import.Invalid(), 1);
    QCOMPARE(import.Dropped(), 1);
}

void TestSampleImport::recordsFoundAgainOnlyWhenTheSame_data()
{
    QTest::addColumn<QList<Sample>>("again"); // the records of the second run
    QTest::addColumn<QString>("fileName");    // of the second run; the first is s.xml
    QTest::addColumn<QString>("personality"); // of the second run; the first is FOOD
    QTest::addColumn<int>("alreadyThere");
    const Sample one = validFoodSample(QStringLiteral("LA-1"));
    const Sample two = validFoodSample(QStringLiteral("LA-2"));
    const auto with = [](Sample sample, const QString &element, const QString &text) {
        sample.insert(element, text);
        return sample;
    };
    using List = QList<Sample>;
    QTest::newRow("the same records in another order") << List{two, one} << "s.xml" << "FOOD" << 2;
    QTest::newRow("the same values laid out otherwise")
        << List{with(one, "Temperature", "  4.5 "), two} << "s.xml" << "FOOD" << 2;
    QTest::newRow("a value of the sample differs") << List{with(one, "Temperature", "4.6"), two} << "s.xml" << "FOOD" << 1;
    QTest::newRow("a value outside the definitions differs")
        << List{with(one, "Remark", "second visit"), two} << "s.xml" << "FOOD" << 1;
    QTest::newRow("one listed once more") << List{one, two, one} << "s.xml" << "FOOD" << 2;
    QTest::newRow("another file") << List{one, two} << "t.xml" << "FOOD" << 0;
    QTest::newRow("another personality") << List{one, two} << "s.xml" << "ANIMAL FEED" << 0;
}

// A record is found again only when the same file (under the same personality) gives the same
// values; any other record becomes a sample of its own.
void TestSampleImport::recordsFoundAgainOnlyWhenTheSame()
{
    QFETCH(QList<Sample>, again);
    QFETCH(QString, fileName);
    QFETCH(QString, personality);
    QFETCH(int, alreadyThere);
    ImportStore s;
    TImportSamplesXMLDM import(*s.maindm, *s.lookups, programFolder());
    QCOMPARE(runBatch(import, s.writeFile(QStringLiteral("s.xml"),
                                          document({validFoodSample(QStringLiteral("LA-1")),
                                                    validFoodSample(QStringLiteral("LA-2"))}))),
             QString());
    s.maindm->Personality = personality;
    QCOMPARE(runBatch(import, s.writeFile(fileName, document(again))), QString());
    QCOMPARE(import.AlreadyThere(), alreadyThere);
    QCOMPARE(import.Imported(), again.size() - alreadyThere);
    QCOMPARE(s.count(QStringLiteral("SELECT COUNT(*) FROM SAMPLE")), 2 + again.size() - alreadyThere);
}

void TestSampleImport::rerunAfterUpgradeFindsEarlierSamples_data()
{
    QTest::addColumn<QList<Sample>>("first"); // imported, then their import records gone
    QTest::addColumn<QStringList>("gone");    // samples of the first run removed since, by number
    QTest::addColumn<QList<Sample>>("again"); // the same file, run again
    QTest::addColumn<int>("alreadyThere");
    QTest::addColumn<int>("samples"); // in the store afterwards
    QTest::addColumn<bool>("oldDefaults"); // the earlier release stored "F" for an unanswered question
    const Sample one = validFoodSample(QStringLiteral("LA-1"));
    Sample dropped = validFoodSample(QStringLiteral("LA-2"));
    dropped.insert("Temperature", "4,5");
    Sample invalid = validFoodSample(QStringLiteral("LA-3"));
    invalid.remove("PackageBatchNumber");
    // Without a manufacturer: the validator fills in "N/A".
    Sample other = validFoodSample(QStringLiteral("LA-4"));
    other.remove("ManufacturerDescription");
    using List = QList<Sample>;
    const List file = {one, one, dropped, invalid, other};
    QTest::newRow("the same file") << file << QStringList() << file << 4 << 4 << false;
    // The first run stopped after the first of two identical records: the second is a sample of
    // its own, never the first one's.
    QTest::newRow("two identical records, one sample") << List{one} << QStringList() << List{one, one} << 1 << 2 << false;
    QTest::newRow("two identical records, both samples")
        << List{one, one} << QStringList() << List{one, one, one} << 2 << 3 << false;
    // A record that gives fewer values is not taken for a sample that holds more: the invalid one
    // before its corrected copy is imported (and removed) again, the copy found.
    QTest::newRow("the record before its corrected copy")
        << List{invalid, validFoodSample(QStringLiteral("LA-3"))} << QStringList()
        << List{invalid, validFoodSample(QStringLiteral("LA-3"))} << 1 << 1 << false;
    Sample bare = one;
    bare.remove("ManufacturerDescription");
    QTest::newRow("a record without a value the sample holds") << List{one} << QStringList() << List{bare} << 0 << 2 << false;
    Sample unnumbered = one;
    unnumbered.remove("LocalAuthoritySampleNumber");
    QTest::newRow("a record without a sample number") << List{unnumbered, one} << QStringList() << List{unnumbered, one}
                                                      << 2 << 2 << false;
    QTest::newRow("a sample removed since") << List{one, other} << QStringList{"LA-1"} << List{one, other} << 1 << 2 << false;
    // The earlier release gave a question the file left unanswered its column's default "F" (and
    // the sample validated); this one leaves it empty, and still finds that sample.
    Sample unanswered = one;
    unanswered.remove("IsRoutineAnalysisRequired");
    QTest::newRow("a question left unanswered, stored as F") << List{one} << QStringList() << List{unanswered} << 1 << 1
                                                             << true;
}

// A store whose samples an earlier release imported has no import records: the upgrade adds their
// table empty. The same file run again finds each sample by the values the file gives it.
void TestSampleImport::rerunAfterUpgradeFindsEarlierSamples()
{
    QFETCH(QList<Sample>, first);
    QFETCH(QStringList, gone);
    QFETCH(QList<Sample>, again);
    QFETCH(int, alreadyThere);
    QFETCH(int, samples);
    QFETCH(bool, oldDefaults);
    ImportStore s;
    const QString file = s.writeFile(QStringLiteral("s.xml"), document(first));
    TImportSamplesXMLDM import(*s.maindm, *s.lookups, programFolder());
    QCOMPARE(runBatch(import, file), QString());
    s.store.exec(QStringLiteral("DELETE FROM SAMPLE_IMPORT_RECORD"));
    if (oldDefaults)
        s.store.exec(QStringLiteral("UPDATE SAMPLE SET ROUTINE_ANALYSIS = 'F'"));
    for (const QString &number : gone)
        s.store.exec(QStringLiteral("DELETE FROM SAMPLE WHERE LA_SAMPLENO = ?"), {number});

    s.writeFile(QStringLiteral("s.xml"), document(again));
    QStringList reported;
    import.Report = [&](const QString &line) { reported << line; };
    QCOMPARE(runBatch(import, file), QString());
    QVERIFY2(import.AlreadyThere() == alreadyThere, qPrintable(reported.join('\n')));
    QCOMPARE(reported.filter(QStringLiteral("; it is not imported again.")).size(), alreadyThere);
    QCOMPARE(s.count(QStringLiteral("SELECT COUNT(*) FROM SAMPLE")), samples);
    // No sample stands for two records.
    QCOMPARE(s.count(QStringLiteral("SELECT COUNT(*) FROM SAMPLE_IMPORT_RECORD")),
             s.count(QStringLiteral("SELECT COUNT(DISTINCT SAMPLE_UUID) FROM SAMPLE_IMPORT_RECORD")));

    // Found once, each has its import record: a third run finds every valid record's sample by it.
    QCOMPARE(runBatch(import, file), QString());
    QCOMPARE(s.count(QStringLiteral("SELECT COUNT(*) FROM SAMPLE")), samples);
    QCOMPARE(import.AlreadyThere(),
             int(std::count_if(again.cbegin(), again.cend(), [](const Sample &r) { return r.contains("PackageBatchNumber"); })));
}

void TestSampleImport::sampleNumberOfAnotherSampleIsSaid_data()
{
    QTest::addColumn<int>("others"); // samples of the store with the record's number
    QTest::addColumn<bool>("commandLine");
    QTest::addColumn<QString>("said"); // %1: the new sample's code
    const QString said = QStringLiteral("The sample number LA-7 already belongs to %1; the record is imported all the "
                                        "same, as sample %2, a second sample with that number.");
    QTest::newRow("none") << 0 << true << QString();
    QTest::newRow("one") << 1 << true << said.arg(QStringLiteral("sample S0001"), QStringLiteral("%1"));
    QTest::newRow("one, on the screen") << 1 << false << said.arg(QStringLiteral("sample S0001"), QStringLiteral("%1"));
    QTest::newRow("two") << 2 << true << said.arg(QStringLiteral("samples S0001 and S0002"), QStringLiteral("%1"));
    QTest::newRow("four") << 4 << true
                          << said.arg(QStringLiteral("samples S0001, S0002, S0003 and others"), QStringLiteral("%1"));
}

// A record whose sample number another sample of the store has (a corrected record sent again) is
// imported, and the record's messages name both samples; the run counts it as any other.
void TestSampleImport::sampleNumberOfAnotherSampleIsSaid()
{
    QFETCH(int, others);
    QFETCH(bool, commandLine);
    QFETCH(QString, said);
    ImportStore s;
    for (int i = 0; i < others; ++i)
        s.addSample(ExportStore::Sample{.laSampleNo = QStringLiteral("LA-7")});
    s.addSample(ExportStore::Sample{.laSampleNo = QStringLiteral("LA-8")});
    const Sample sample = validFoodSample(QStringLiteral("LA-7"));
    const Inputs in = inputsOf(s, sample, commandLine);
    const QStringList expected = said.isEmpty() ? QStringList()
                                                : QStringList{said.arg(in.values.value("SAMPLE_CODE").toString())};
    QCOMPARE(in.messages.filter(QStringLiteral("LA-7")), expected);
    if (!commandLine)
        return;

    TImportSamplesXMLDM import(*s.maindm, *s.lookups, programFolder());
    QStringList reported;
    import.Report = [&](const QString &line) { reported << line; };
    QCOMPARE(runBatch(import, s.writeFile(QStringLiteral("s.xml"), document({sample}))), QString());
    QCOMPARE(import.Imported(), 1);
    QCOMPARE(s.count(QStringLiteral("SELECT COUNT(*) FROM SAMPLE WHERE LA_SAMPLENO = 'LA-7'")), others + 1);
    // Neither a value left out nor an invalid sample: the status stays 0.
    QCOMPARE(import.Dropped(), 0);
    QCOMPARE(import.Invalid(), 0);
    const QString code =
        s.store.scalar(QStringLiteral("SELECT CODE FROM SAMPLE WHERE LA_SAMPLENO = 'LA-7' AND CODE STARTING WITH 'ABC'"))
            .toString();
    QCOMPARE(reported.filter(QStringLiteral("already belongs")),
             said.isEmpty() ? QStringList() : QStringList{QStringLiteral("Record 1 (sample LA-7): ") + said.arg(code)});
}

// A run that dies in the middle (killed, as a crash would end it) leaves the samples up to its last
// commit, at most CommitEvery records back, and a log that lists exactly those samples. Run again,
// the import adds the rest, and each sample is in the store once.
void TestSampleImport::crashAndRerunLeaveEachSampleOnce()
{
    // Enough records for commits by their number to come before the crash.
    constexpr int records = 2 * TImportSamplesXMLDM::CommitEvery + TImportSamplesXMLDM::CommitEvery / 2;
    QTemporaryDir dir;
    const QString storePath = dir.filePath(QStringLiteral("crashed.fdb"));
    const QString file = dir.filePath(QStringLiteral("samples.xml"));
    {
        ImportStore s;
        QList<Sample> samples;
        for (int i = 1; i <= records; ++i) {
            Sample sample = validFoodSample(QStringLiteral("LA-%1").arg(i));
            // The import runs by the real clock there.
            sample.insert("DurabilityYear", QString::number(QDate::currentDate().year()));
            samples << sample;
        }
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(document(samples));
        out.close();
        s.lookups.reset();
        s.maindm.reset();
        s.store.db().close();
        QVERIFY(QFile::copy(s.store.path(), storePath));
    }
    QProcess child;
    child.start(QStringLiteral(IMPORT_CRASH),
                {storePath, programFolder(), file, QStringLiteral("Sample LA-%1 created and validated").arg(records)});
    QVERIFY(child.waitForFinished(120000));
    QVERIFY2(child.exitStatus() == QProcess::CrashExit, child.readAllStandardError().constData());

    TestDatabase crashed(storePath);
    QVERIFY2(crashed.isValid(), qPrintable(crashed.errorText()));
    QStringList stored;
    QSqlQuery q = SqlUtil::exec(crashed.db(), QStringLiteral("SELECT LA_SAMPLENO FROM SAMPLE ORDER BY ABS(ID)"));
    while (q.next())
        stored << q.value(0).toString();
    QStringList logged;
    static const QRegularExpression validated(QStringLiteral("^Sample (\\S+) created and validated$"));
    for (const QString &line : QString::fromUtf8(readAll(file + QStringLiteral(".log"))).split('\n', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = validated.match(line);
        QVERIFY2(m.hasMatch(), qPrintable(line));
        logged << m.captured(1);
    }
    QCOMPARE(logged, stored);
    QVERIFY2(stored.size() >= records - TImportSamplesXMLDM::CommitEvery && stored.size() < records,
             qPrintable(QString::number(stored.size())));
    crashed.db().close();

    // The same command again, run to its end (the line never comes).
    child.start(QStringLiteral(IMPORT_CRASH), {storePath, programFolder(), file, QStringLiteral("no such line")});
    QVERIFY(child.waitForFinished(120000));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, child.readAllStandardError().constData());
    TestDatabase rerun(storePath);
    QVERIFY2(rerun.isValid(), qPrintable(rerun.errorText()));
    QCOMPARE(rerun.scalar(QStringLiteral("SELECT COUNT(*) FROM SAMPLE")).toInt(), records);
    QCOMPARE(rerun.scalar(QStringLiteral("SELECT COUNT(DISTINCT LA_SAMPLENO) FROM SAMPLE")).toInt(), records);
    const QString log = QString::fromUtf8(readAll(file + QStringLiteral(".log")));
    QCOMPARE(log.count(QStringLiteral("; it is not imported again.")), stored.size());
    QCOMPARE(log.count(QStringLiteral(" created and validated")), records - stored.size());
}

QTEST_GUILESS_MAIN(TestSampleImport)
#include "tst_sampleimport.moc"
