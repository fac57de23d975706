/*
 * Unit tests for saving and setting up one sample record. They cover which statuses count as sent,
 * the status a save leaves, and how a save replaces an empty or "DUPLICATE" code and asks for a
 * reason on a sent sample. They also cover the program and computer stamp, descriptions taken from
 * lookup lists, the values a new sample starts with, a round trip through a database dataset, and
 * an import table. The code under test reads and writes through row adaptors: VariantMapRow over a
 * QVariantMap, DataSetRow over the current dataset record, and DataTableRow over one table row.
 * Each test therefore checks results in the underlying map, dataset or table. FakeServices and
 * RecordingPrompter give fixed answers and record their use, so a case can tell whether a
 * generator ran or a prompt was shown.
 */
#include "SampleFixtures.h"

#include "base/Prompter.h"
#include "base/VarnexError.h"
#include "data/SqlDataSet.h"
#include "data/DataTable.h"
#include "samples/SampleProfiles.h"
#include "samples/SampleRecordRules.h"
#include "support/TestDatabase.h"

#include <QTest>

using namespace SampleFixtures;

namespace {

// A generator that counts how often it was asked.
class FakeServices : public SampleRecordServices
{
public:
    // Pre-increments the counter it shares with GetNewSampleCode. From the starting 6 the first
    // call returns 7, and any later call from either method sees the advanced value.
    qint64 nextSampleNumber() override { return ++m_number; }
    // Pads the counter to four digits in base 10 with leading zeros. From 6 the counter becomes 7,
    // giving "AB120007"; after nextSampleNumber has taken 7, the next code is "AB120008".
    QString GetNewSampleCode() override { return QStringLiteral("AB12%1").arg(++m_number, 4, 10, QLatin1Char('0')); }
    // A fixed UUID lets the tests compare UNIQUE_UUID exactly. The database round trip also uses
    // it as the query parameter that finds the posted row again.
    QString GetNewUUIDString() override { return QStringLiteral("0E984725-C51C-4BF4-9960-E1C80E27ABA0"); }
    // Tests detect whether a generator ran by checking that this value is no longer 6.
    qint64 m_number = 6;
};

// Builds a reason of exactly `length` 'r' characters, to probe the limit on either side of 350.
QString reasonOf(int length)
{
    return QString(length, QLatin1Char('r'));
}

} // namespace

// Each private slot is run by Qt Test. A slot named X_data builds the table of rows, and slot X is
// then called once per row, reading its columns with QFETCH.
class TestSampleRecord : public QObject
{
    Q_OBJECT

private slots:
    void sentIsExactlyFourStatuses_data();
    void sentIsExactlyFourStatuses();
    void statusAfterSave_data();
    void statusAfterSave();
    void codeAtSave_data();
    void codeAtSave();
    void saveOfSentSampleNeedsReason_data();
    void saveOfSentSampleNeedsReason();
    void saveMarksProgramAndComputer();
    void descriptionsFollowTheLists();
    void newSampleValues_data();
    void newSampleValues();
    void editorDataSetRoundTrip();
    void importTableRow();
};

// The four sent statuses come first, expected true. Near misses follow: other real statuses, an
// empty status, lower case and a trailing space, all expected false, which shows the match is
// exact and case-sensitive.
void TestSampleRecord::sentIsExactlyFourStatuses_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("sent");
    for (const char *s : {"EXPORTED", "COMPLETE", "CANCELLED", "DELETED"})
        QTest::newRow(s) << QString(s) << true;
    // An empty status cannot serve as a readable row name, so that row is named "empty" instead.
    for (const char *s : {"ENTERED", "VALIDATED", "IMPORTED", "", "exported", "EXPORTED "})
        QTest::newRow(*s ? s : "empty") << QString(s) << false;
}

void TestSampleRecord::sentIsExactlyFourStatuses()
{
    QFETCH(QString, status);
    QFETCH(bool, sent);
    // Both the string form and the row form must agree. The row form is fed a null QVariant for
    // the empty status, so a null SAMPLE_STATUS__CODE also counts as not sent.
    QCOMPARE(sampleIsSent(status), sent);
    QVariantMap values{{"SAMPLE_STATUS__CODE", status.isEmpty() ? QVariant() : QVariant(status)}};
    QCOMPARE(Sent(VariantMapRow(values)), sent);
}

// Columns: the status already stored, the kind of save, whether the record came from a deleted
// state, and the status the save must leave. The save kind is carried as an int and cast back to
// SampleSave in the test.
void TestSampleRecord::statusAfterSave_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("save");
    QTest::addColumn<bool>("enteredFromDeleted");
    QTest::addColumn<QString>("status");
    // Rows named F8 use a save without validation and rows named F7 a save with validation.
    const int f8 = int(SampleSave::WithoutValidation);
    const int f7 = int(SampleSave::WithValidation);
    // An empty stored status stands for a row never saved. The save kind alone decides its status:
    // ENTERED without validation, VALIDATED with it.
    QTest::newRow("new row, F8") << "" << f8 << false << "ENTERED";
    QTest::newRow("new row, F7") << "" << f7 << false << "VALIDATED";
    QTest::newRow("validated, F8") << "VALIDATED" << f8 << false << "ENTERED";
    QTest::newRow("imported, F7") << "IMPORTED" << f7 << false << "VALIDATED";
    // A status of EXPORTED or COMPLETE is kept even by a validating save, so a sample delivered
    // meanwhile is not pulled back to VALIDATED.
    QTest::newRow("exported by a pass meanwhile, F7") << "EXPORTED" << f7 << false << "EXPORTED";
    QTest::newRow("complete, F8") << "COMPLETE" << f8 << false << "COMPLETE";
    // With enteredFromDeleted set, a DELETED sample saved without validation comes back as
    // ENTERED, while a validating save leaves it DELETED.
    QTest::newRow("feed: deleted, F8") << "DELETED" << f8 << true << "ENTERED";
    QTest::newRow("feed: deleted, F7") << "DELETED" << f7 << true << "DELETED";
    // A delivered, completed or cancelled feed sample that was amended is never made deliverable again.
    QTest::newRow("feed: exported, F8") << "EXPORTED" << f8 << true << "EXPORTED";
    QTest::newRow("feed: complete, F8") << "COMPLETE" << f8 << true << "COMPLETE";
    QTest::newRow("feed: cancelled, F8") << "CANCELLED" << f8 << true << "CANCELLED";
}

void TestSampleRecord::statusAfterSave()
{
    QFETCH(QString, stored);
    QFETCH(int, save);
    QFETCH(bool, enteredFromDeleted);
    QFETCH(QString, status);
    // The global function is named with :: because this slot has the same name and would hide it
    // inside the class.
    QCOMPARE(::statusAfterSave(stored, SampleSave(save), enteredFromDeleted), status);
}

// Columns: the CODE before the save, the CODE after it, and whether the code generator was called.
void TestSampleRecord::codeAtSave_data()
{
    QTest::addColumn<QVariant>("code");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("generatorUsed");
    // A null code is replaced: the generator moves the counter from 6 to 7 and returns "AB120007".
    QTest::newRow("empty") << QVariant() << "AB120007" << true;
    // The upper-case word "DUPLICATE" is treated like an empty code and replaced.
    QTest::newRow("DUPLICATE") << QVariant("DUPLICATE") << "AB120007" << true;
    QTest::newRow("own code") << QVariant("AB120003") << "AB120003" << false;
    // Only the exact upper-case word is replaced; "duplicate" is kept as a real code and the
    // generator is not called.
    QTest::newRow("duplicate in lower case is a code") << QVariant("duplicate") << "duplicate" << false;
}

void TestSampleRecord::codeAtSave()
{
    QFETCH(QVariant, code);
    QFETCH(QString, after);
    QFETCH(bool, generatorUsed);
    FakeServices services;
    QVariantMap values{{"CODE", code}};
    VariantMapRow row(values);
    RecordingPrompter prompter;
    // The second argument false marks the sample as not sent, so no reason is asked for. The brace
    // list gives the program version, the computer name and the user ID, in that order, as the
    // later tests show.
    prepareSampleSave(row, false, {"1.0.0", "PC1", 5}, [&] { return services.GetNewSampleCode(); }, prompter);
    QCOMPARE(row.text("CODE"), after);
    // The generator counts as used when its shared counter has moved off 6.
    QCOMPARE(services.m_number != 6, generatorUsed);
    // An unsent save must neither prompt nor write USER_CHANGE_REASON.
    QVERIFY(prompter.calls().isEmpty());
    QVERIFY(!values.contains("USER_CHANGE_REASON"));
}

// Columns: the prompter's answer (null means the dialog was cancelled) and the error message the
// save must throw, or an empty string when it must succeed.
void TestSampleRecord::saveOfSentSampleNeedsReason_data()
{
    QTest::addColumn<QVariant>("answer"); // null: cancelled
    QTest::addColumn<QString>("error");
    QTest::newRow("cancelled") << QVariant() << ChangeReasonRequiredMessage;
    QTest::newRow("empty") << QVariant("") << ChangeReasonRequiredMessage;
    // A reason made only of spaces and tabs counts as empty.
    QTest::newRow("blank") << QVariant("  \t ") << ChangeReasonRequiredMessage;
    // The limit is inclusive: 350 characters pass, 351 fail, and the message quotes the actual
    // length.
    QTest::newRow("351 characters") << QVariant(reasonOf(351))
                                    << "The reason for change may hold at most 350 characters; the one given has 351.";
    QTest::newRow("350 characters") << QVariant(reasonOf(350)) << QString();
    QTest::newRow("a reason") << QVariant("Label misread") << QString();
}

// Runs one save of a sent sample with one queued answer. A successful save must store the reason
// and the user and replace the code. A refused save must throw before changing anything.
void TestSampleRecord::saveOfSentSampleNeedsReason()
{
    QFETCH(QVariant, answer);
    QFETCH(QString, error);
    RecordingPrompter prompter;
    // An empty optional makes the prompter answer as if the user had cancelled the text dialog.
    prompter.queueText(answer.isNull() ? std::optional<QString>() : answer.toString());
    // An EXPORTED status makes the sample sent, the DUPLICATE code would trigger the generator,
    // and the old QOVA_INFO would be overwritten. All three are ways a refused save could leave
    // visible traces.
    QVariantMap values{{"CODE", "DUPLICATE"}, {"SAMPLE_STATUS__CODE", "EXPORTED"}, {"QOVA_INFO", "old"}};
    VariantMapRow row(values);
    int codes = 0;
    try {
        // The lambda counts its calls, so its first code is "AB121". The third settings field, 42,
        // is the user ID expected in USER_CHANGE_USER__ID.
        prepareSampleSave(row, true, {"1.0.0", "PC1", 42}, [&] { return QStringLiteral("AB12%1").arg(++codes); }, prompter);
        // Reaching this line means no exception was thrown; that is right only when no error was
        // expected.
        QVERIFY2(error.isEmpty(), "the save went on without a valid reason");
        QCOMPARE(values.value("USER_CHANGE_REASON").toString(), answer.toString());
        QCOMPARE(values.value("USER_CHANGE_USER__ID").toLongLong(), qint64(42));
        QCOMPARE(values.value("CODE").toString(), QString("AB121"));
    } catch (const VarnexError &e) {
        // The thrown message must match the expected text exactly, including the character count
        // in the length error.
        QCOMPARE(e.message(), error);
        // Asked first: nothing else was touched.
        QCOMPARE(values, (QVariantMap{{"CODE", "DUPLICATE"}, {"SAMPLE_STATUS__CODE", "EXPORTED"}, {"QOVA_INFO", "old"}}));
        // Zero generator calls shows that the reason is asked for before a new code is taken.
        QCOMPARE(codes, 0);
    }
    // Each outcome, success or refusal, shows exactly one text-input prompt, with a fixed title
    // and label and no text filled in beforehand.
    QCOMPARE(prompter.calls().size(), 1);
    QCOMPARE(prompter.calls().first().kind, Prompter::Kind::TextInput);
    QCOMPARE(prompter.calls().first().title, QString("Sent sample"));
    QCOMPARE(prompter.calls().first().text, QString("Reason for change:"));
    QCOMPARE(prompter.calls().first().initialText, QString());
}

// Saves twice from different computers. QOVA_INFO must hold only the second stamp, so each save
// replaces the value instead of adding to it.
void TestSampleRecord::saveMarksProgramAndComputer()
{
    RecordingPrompter prompter;
    QVariantMap values{{"CODE", "AB120001"}};
    VariantMapRow row(values);
    // The generator returns an empty string, but it is not expected to run here, because
    // "AB120001" is a real code and is kept.
    const auto noCode = [] { return QString(); };
    prepareSampleSave(row, false, {"2.3.1", "OFFICE-PC", 0}, noCode, prompter);
    prepareSampleSave(row, false, {"2.3.1", "LAPTOP-7", 0}, noCode, prompter);
    QCOMPARE(values.value("QOVA_INFO").toString(), QString("VRXNet Version = 2.3.1, Computer name = LAPTOP-7"));
}

void TestSampleRecord::descriptionsFollowTheLists()
{
    FakeLookups lookups;
    fillFoodLists(lookups);
    // The codes are chosen to hit entries in the food lists. SAMPLE_OFFICER_NAME starts as "stale"
    // to show it is overwritten, and an empty survey body shows that an empty code gives an empty
    // description.
    QVariantMap values = merged(completeFoodSample(),
                                {{"LOCAL_AUTHORITY__CODE", "LA"}, {"PACK_SIZE", "G"}, {"SURVEY_BODY__CODE", ""},
                                 {"MAFF__CODE", "M65"}, {"PRODUCT__CODE", "S"}, {"LABORATORY__CODE", "LAB2"},
                                 {"SAMPLE_OFFICER_NAME", "stale"}});
    VariantMapRow row(values);
    DescriptionContext context;
    context.lookups = &lookups;
    // With LAEMS premises codes on, the premises description comes from the LAEMS list, hence
    // "Retailer (LAEMS)".
    context.UseLAEMSPremisesCodes = true;
    // The local authority description is copied from the context, not looked up by code.
    context.LocalAuthorityDescription = "Northshire";
    // The form-list callback answers only for office OF1 on the office list and returns an empty
    // string for everything else. That is why the officer name becomes empty.
    context.formListText = [](const QString &list, const QString &code) {
        return list == "qryLocalAuthOffice_" && code == "OF1" ? QStringLiteral("Main office") : QString();
    };
    applyDescriptions(row, "FOOD", context);

    const QVariantMap expected{
        {"LOCAL_AUTHORITY_DESCRIPTION", "Northshire"},
        {"LOCAL_AUTH_OFFICE_DESCRIPTION", "Main office"},
        {"SAMPLE_OFFICER_NAME", ""}, // the officer list does not show JS
        {"RISK_CATEGORY_DESCRIPTION", "High"},
        {"RISK_CAT_FS_DESCRIPTION", "Medium"},
        {"PREMISES_TYPE_DESCRIPTION", "Retailer (LAEMS)"},
        {"REASON_DESCRIPTION", "Surveillance/Monitoring"},
        {"SAMPLE_TYPE_DESCRIPTION", "Routine survey"},
        {"SURVEY_BODY_DESCRIPTION", ""},
        {"PRODUCT_DESCRIPTION", "Swab"},
        {"MAFF_DESCRIPTION", "Swabs"},
        {"PACKAGING_DESCRIPTION", "Packed"},
        {"MATERIAL_DESCRIPTION", "Glass"},
        {"PACK_SIZE_DESCRIPTION", "grams"},
        {"DURABILITY_DESCRIPTION", "Use by"},
        {"CONDITION_DESCRIPTION", "Chilled"},
        {"LABORATORY_DESCRIPTION", ""}, // not a laboratory in use: the list shows nothing
    };
    // Compares every expected column as text, so a null and an empty string both match "".
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(row.text(it.key()), it.value().toString());

    // An enforcement sample takes the enforcement list's text; no reason leaves both empty.
    values.insert("REASON__CODE", "E");
    values.insert("SAMPLE_TYPE__CODE", "EN1");
    applyDescriptions(row, "FOOD", context);
    QCOMPARE(row.text("REASON_DESCRIPTION"), QString("Enforcement/Investigation"));
    QCOMPARE(row.text("SAMPLE_TYPE_DESCRIPTION"), QString("Complaint"));
    // A null reason clears both the reason and the sample type descriptions rather than keeping
    // the enforcement text from the run before.
    values.insert("REASON__CODE", QVariant());
    applyDescriptions(row, "FOOD", context);
    QCOMPARE(row.text("REASON_DESCRIPTION"), QString());
    QCOMPARE(row.text("SAMPLE_TYPE_DESCRIPTION"), QString());
}

// Columns: the personality, the analysis setting, and the analysis type and laboratory the new
// sample should start with.
void TestSampleRecord::newSampleValues_data()
{
    QTest::addColumn<QString>("personality");
    QTest::addColumn<QString>("analysisSetting");
    QTest::addColumn<QString>("analysisType");
    QTest::addColumn<QString>("laboratory");
    QTest::newRow("food micro") << "FOOD" << "M" << "M" << "MICRO-LAB";
    QTest::newRow("food chemical") << "FOOD" << "C" << "C" << "CHEM-LAB";
    // The setting "N" gives no default analysis type and therefore no laboratory.
    QTest::newRow("food without default") << "FOOD" << "N" << "" << "";
    // Animal feed with the chemical setting takes the chemistry laboratory, as food does.
    QTest::newRow("animal feed") << "ANIMAL FEED" << "C" << "C" << "CHEM-LAB";
}

void TestSampleRecord::newSampleValues()
{
    QFETCH(QString, personality);
    QFETCH(QString, analysisSetting);
    QFETCH(QString, analysisType);
    QFETCH(QString, laboratory);
    // The settings are positional. Judging by the checks below, "AB", "OF1" and "Main office"
    // become the local authority code, the office code and the office description. MICRO-LAB and
    // CHEM-LAB are the laboratories picked by the analysis type.
    NewSampleSettings settings{personality, analysisSetting, "MICRO-LAB", "CHEM-LAB", "AB", "Northshire",
                               "OF1", "Main office"};
    FakeServices services;
    // QUANTITY starts at 0 so the test can see initialiseNewSample reset it to null.
    QVariantMap values{{"QUANTITY", 0}};
    VariantMapRow row(values);
    initialiseNewSample(row, settings, services);

    // The number and the code share FakeServices' counter: the number takes 6 to 7 and the code
    // then takes 7 to 8. So the sample number is asked for before the code.
    QCOMPARE(row.integer("SAMPLE_NUMBER"), 7);
    QCOMPARE(row.text("CODE"), QString("AB120008"));
    QCOMPARE(row.text("UNIQUE_UUID"), QString("0E984725-C51C-4BF4-9960-E1C80E27ABA0"));
    QCOMPARE(row.text("RECORD_TYPE"), personality);
    QCOMPARE(row.text("ANALYSIS_TYPE"), analysisType);
    QCOMPARE(row.text("LABORATORY__CODE"), laboratory);
    QCOMPARE(row.text("LOCAL_AUTHORITY__CODE"), QString("AB"));
    QCOMPARE(row.text("LOCAL_AUTH_OFFICE__CODE"), QString("OF1"));
    // Only FOOD receives the office description; animal feed leaves it empty.
    QCOMPARE(row.text("LOCAL_AUTH_OFFICE_DESCRIPTION"), personality == "FOOD" ? QString("Main office") : QString());
    // QUANTITY must be null rather than 0, and REASON__CODE must be empty, so a new sample carries
    // no reason.
    QVERIFY(row.isNull("QUANTITY"));
    QVERIFY(row.isEmpty("REASON__CODE"));
}

// The editors' dataset over a real SAMPLE row: new values, validation with the column types the
// store gives (small integers, an exact decimal temperature, text blobs), and a post that writes
// what the rules left.
void TestSampleRecord::editorDataSetRoundTrip()
{
    TestDatabase db;
    // Stops at once with the database's own error text if the test database could not be set up.
    QVERIFY2(db.isValid(), qPrintable(db.errorText()));
    // The query selects by the fixed UUID that FakeServices produces, so after posting and
    // reopening it returns exactly the new row. setUpdateTable names SAMPLE and its key column
    // UNIQUE_UUID, which lets post write the appended row.
    SqlDataSet data(db.db(), "SELECT * FROM SAMPLE WHERE UNIQUE_UUID = :sampleUuid");
    data.setUpdateTable("SAMPLE", {"UNIQUE_UUID"});
    data.setParam("sampleUuid", "0E984725-C51C-4BF4-9960-E1C80E27ABA0");
    data.open();
    data.append();
    DataSetRow row(data);
    FakeServices services;
    // The analysis setting "C" picks the fourth field, LAB1, as the laboratory. LAB1 is a
    // laboratory in the food lists, so the laboratory rule has a valid code.
    initialiseNewSample(row, {"FOOD", "C", "MICRO-LAB", "LAB1", "AB", "Northshire", "OF1", "Main office"}, services);

    const QVariantMap complete = completeFoodSample();
    // Every complete value is copied except the status, so the stored status must come from
    // validation itself.
    for (auto it = complete.cbegin(); it != complete.cend(); ++it)
        if (it.key() != "SAMPLE_STATUS__CODE")
            row.setValue(it.key(), it.value());
    // A frozen condition at 0.6 degrees, together with a cleared country, must produce exactly two
    // failures.
    row.setValue("CONDITION__CODE", "F");
    row.setValue("TEMPERATURE", "0.6");
    row.clear("COUNTRY");

    FakeLookups lookups;
    fillFoodLists(lookups);
    RecordingPrompter prompter;
    ValidationOutcome outcome = validateEditorSample(SampleEditorKind::Food, row, context(&lookups), prompter);
    // The failures come in rule order, country before temperature. Validation has also filled the
    // empty country with N/A, which is why the second run has no country failure.
    QCOMPARE(lines(outcome.failures()),
             QStringList({"COUNTRY | 'Country' is required, please enter a value.",
                          "TEMPERATURE | If 'Condition' is 'Frozen', temperature must be less than or equal to zero."}));
    // 0.5 rounds half to even to 0, which meets the frozen limit of zero or below.
    row.setValue("TEMPERATURE", "0.5");
    outcome = validateEditorSample(SampleEditorKind::Food, row, context(&lookups), prompter);
    QVERIFY2(outcome.isValid(), qPrintable(lines(outcome.failures()).join('\n')));
    data.post();

    // Closing and reopening rereads the row from the database, so the checks below see what post
    // stored, not the dataset's buffer.
    data.close();
    data.open();
    QCOMPARE(data.recordCount(), 1);
    QCOMPARE(data.text("SAMPLE_STATUS__CODE"), QString("VALIDATED"));
    QCOMPARE(data.text("COUNTRY"), QString("N/A"));
    QCOMPARE(data.text("ANALYSIS_TEXT"), RoutineAnalysisText);
    // The code set by initialiseNewSample (counter 7 to 8) is kept, because validation does not
    // replace codes.
    QCOMPARE(data.text("CODE"), QString("AB120008"));
    QCOMPARE(data.text("FLAG_LAEMS_PREMISES_CODE"), QString("F"));
}

// An import's in-memory row: the stored profile reads it, the fills write through the table's own
// types (an exact decimal held as text), and a value a column cannot hold is refused by name.
void TestSampleRecord::importTableRow()
{
    // Each column is given as name, type, size and, for the decimal, a scale: TEMPERATURE holds
    // four digits with one after the point.
    DataTable table({{"CODE", FieldType::String, 30},
                     {"CONDITION__CODE", FieldType::String, 8},
                     {"TEMPERATURE", FieldType::Decimal, 4, 1},
                     {"DURABILITY_DAY", FieldType::Int16},
                     {"COUNTRY", FieldType::String, 100}});
    // Creates the only row, index 0: a frozen sample at 0.6 degrees, day 40 and no country, so the
    // stored profile finds three faults.
    QVERIFY(table.appendRow({"AB120001", "F", "0.6", 40, QVariant()}));
    DataTableRow row(table, 0);

    // The stored profile runs with no lookup lists, so only the value rules can fail here.
    const ValidationOutcome outcome = runRules(foodStoredProfile(), row, context(nullptr));
    const QStringList messages = outcome.messages();
    // The stored profile uses the short "is required." form for the country, while the frozen and
    // day messages read as in the editor.
    QVERIFY(messages.contains("If 'Condition' is 'Frozen', temperature must be less than or equal to zero."));
    QVERIFY(messages.contains("'Durability, Day' is invalid, please enter a valid value."));
    QVERIFY(messages.contains("'Country' is required."));

    // fillNotAvailable writes through the row into the table itself, as the table read shows.
    fillNotAvailable(row);
    QCOMPARE(table.value(0, "COUNTRY").toString(), QString("N/A"));
    // -0.5 rounds half to even to 0, so the frozen rule no longer finds the sample too warm.
    row.setText("TEMPERATURE", "-0.5");
    QVERIFY(!SampleRules::frozenTooWarm(row, context(nullptr)));
    try {
        // A word written into the Int16 column must throw a VarnexError whose message names the
        // column.
        row.setValue("DURABILITY_DAY", "tomorrow");
        QFAIL("a word was stored as a day");
    } catch (const VarnexError &e) {
        QVERIFY2(e.message().contains("DURABILITY_DAY"), qPrintable(e.message()));
    }
    // The refused write leaves the earlier value, 40, in place.
    QCOMPARE(row.integer("DURABILITY_DAY"), 40);
}

// Generates a main() that runs the test class without creating a GUI application.
QTEST_GUILESS_MAIN(TestSampleRecord)
#include "tst_samplerecord.moc"
