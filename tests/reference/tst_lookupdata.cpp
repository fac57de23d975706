/*
 * Tests the lookup data module. Code lists arrive as rows of LOOKUP_TABLE_LIST, each holding a
 * DataTable written by MemDataStream, and TLookupDataDm reads them into tables and item models on
 * RefreshDatasetsFromDatabase. Each test first fills the table with addRow and builds the module
 * with make(), or changes rows and refreshes a module it already has. The laboratory setting
 * reaches the module through a callback over m_laboratories, and messages meant for the user land
 * in the recording prompter.
 */
#include "reference/LookupData_DM.h"

#include "base/Prompter.h"
#include "base/VarnexError.h"
#include "data/MemDataStream.h"
#include "support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds a list with Code and Description first and any extra fields after them; each row's
// strings fill the fields in that order.
DataTable codeList(const QList<QStringList> &rows, const QList<FieldDef> &extra = {})
{
    DataTable t({{"Code", FieldType::String, 20}, {"Description", FieldType::String, 100}});
    for (const FieldDef &f : extra)
        t.addField(f);
    for (const QStringList &r : rows) {
        QVariantList values;
        for (const QString &v : r)
            values << v;
        t.appendRow(values);
    }
    return t;
}

// Builds a one-field list of names, the shape of the country lists.
DataTable names(const QStringList &list)
{
    DataTable t({{"Name", FieldType::String, 100}});
    for (const QString &n : list)
        t.appendRow({n});
    return t;
}

} // namespace

class TestLookupData : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void loadsTheLowestRowOfEachName();
    void damagedListsKeepTheirContentAndAreNamed();
    void rowGoneStartsOverOnlyOnReload();
    void codeQuestions();
    void categoryHelpAndCountries();
    void filteredLaboratories_data();
    void filteredLaboratories();
    void dataSourcesByLabelAndName();
    void everyCodeListBehindItsSource();
    void everyLabelGivesItsSource();
    void exportQuotesAndNeedsItsFolder();

private:
    void addRow(const QString &name, const QByteArray &content, qint64 id = 0);
    std::unique_ptr<TLookupDataDm> make();

    std::unique_ptr<TestDatabase> m_db;
    QString m_laboratories;
    RecordingPrompter m_prompter;
    std::unique_ptr<ScopedPrompter> m_prompterScope;
    // Gives each inserted row its UPDATE_ID, and its ID as well when none is passed; it starts at
    // 1 again for each test.
    qint64 m_nextId = 1;
};

void TestLookupData::init()
{
    // A fresh database and an empty laboratory setting for each test, with the prompter installed
    // until cleanup.
    m_db = std::make_unique<TestDatabase>();
    QVERIFY2(m_db->isValid(), qPrintable(m_db->errorText()));
    m_laboratories.clear();
    m_prompterScope = std::make_unique<ScopedPrompter>(&m_prompter);
}

void TestLookupData::cleanup()
{
    m_prompterScope.reset();
    m_db.reset();
}

// An id of 0 means the next counter value is used as the ID. UPDATE_ID always takes the counter,
// and the counter advances either way.
void TestLookupData::addRow(const QString &name, const QByteArray &content, qint64 id)
{
    // Rows come down from the server: they carry its ids and are marked as synchronised.
    m_db->exec(QStringLiteral("INSERT INTO LOOKUP_TABLE_LIST (ID, UPDATE_ID, IS_SYNCING, DATASET_NAME, BINARY_CONTENT) "
                              "VALUES (?, ?, 'T', ?, ?)"),
               {id ? id : m_nextId, m_nextId, name, content});
    ++m_nextId;
}

std::unique_ptr<TLookupDataDm> TestLookupData::make()
{
    const QSqlDatabase db = m_db->db();
    // The second callback is read as the laboratory setting, so a test sets m_laboratories before
    // calling make(). Load problems are only logged here; tests that expect problems refresh again
    // themselves.
    auto dm = std::make_unique<TLookupDataDm>([db] { return db; }, [this] { return m_laboratories; });
    const QStringList problems = dm->RefreshDatasetsFromDatabase();
    if (!problems.isEmpty())
        qWarning() << problems;
    return dm;
}

void TestLookupData::loadsTheLowestRowOfEachName()
{
    addRow("mdMaterialType", MemDataStream::write(codeList({{"PL", "Plastic"}})), 20);
    // IDs 20 and 10 are passed explicitly, so the later insert has the lower ID. Its two rows are
    // the ones loaded, sorted so that CO comes before GL, and PL from the other row is absent.
    addRow("mdMaterialType", MemDataStream::write(codeList({{"GL", "Glass"}, {"CO", "Composite"}})), 10);
    auto dm = make();
    const DataTable &t = dm->Table("mdMaterialType");
    QCOMPARE(t.rowCount(), 2);
    // Sorted by Code.
    QCOMPARE(t.value(0, "Code").toString(), QString("CO"));
    QVERIFY(dm->CheckCodeExists("GL", "mdMaterialType"));
    QVERIFY(!dm->CheckCodeExists("PL", "mdMaterialType"));
}

void TestLookupData::damagedListsKeepTheirContentAndAreNamed()
{
    addRow("mdCondition", MemDataStream::write(codeList({{"F", "Frozen"}})));
    addRow("mdDurability", MemDataStream::write(codeList({{"U", "Use by"}})));
    auto dm = make();
    QVERIFY(dm->CheckCodeExists("F", "mdCondition"));

    // One stream cut short, one without its Description field; the third list still reloads.
    m_db->exec("UPDATE LOOKUP_TABLE_LIST SET BINARY_CONTENT = ? WHERE DATASET_NAME = 'mdCondition'",
               {MemDataStream::write(codeList({{"C", "Chilled"}})).chopped(3)});
    DataTable onlyCode({{"Code", FieldType::String, 20}});
    onlyCode.appendRow({QString("B")});
    m_db->exec("UPDATE LOOKUP_TABLE_LIST SET BINARY_CONTENT = ? WHERE DATASET_NAME = 'mdDurability'",
               {MemDataStream::write(onlyCode)});
    addRow("mdReasonTaken", MemDataStream::write(codeList({{"E", "Enforcement"}})));
    // The spy is made before the refresh, so it counts exactly the one reset that refresh causes
    // in the newly added list's model.
    QSignalSpy reset(dm->DataSource("srcReasonTaken"), &QAbstractItemModel::modelReset);
    const QStringList problems = dm->RefreshDatasetsFromDatabase();
    // The problems come in the order checked here: the missing field first, then the damaged
    // stream. Both lists keep their earlier codes, F and U, and the new list still loads.
    QCOMPARE(problems.size(), 2);
    QVERIFY(problems.at(0).startsWith("mdDurability: the list has no field Description"));
    QVERIFY(problems.at(1).startsWith("mdCondition: The lookup table stream is damaged"));
    QVERIFY(dm->CheckCodeExists("F", "mdCondition"));
    QVERIFY(dm->CheckCodeExists("U", "mdDurability"));
    QVERIFY(dm->CheckCodeExists("E", "mdReasonTaken"));
    QCOMPARE(reset.count(), 1);

    // Both problems are reported in a single prompt.
    TLookupDataDm::ShowLoadProblems(problems);
    QCOMPARE(m_prompter.calls().size(), 1);
    QVERIFY(m_prompter.calls().at(0).text.contains("mdCondition"));
    QVERIFY(m_prompter.calls().at(0).text.contains("mdDurability"));
}

// A reload starts a list without a row over; loading that one list by itself leaves it be.
void TestLookupData::rowGoneStartsOverOnlyOnReload()
{
    addRow("mdCondition", MemDataStream::write(codeList({{"F", "Frozen"}})));
    auto dm = make();
    m_db->exec("DELETE FROM LOOKUP_TABLE_LIST");
    // With the rows deleted, loading the one list reports nothing and keeps F. The full refresh
    // then empties it while keeping its two fields.
    QCOMPARE(dm->LoadFromLocalData("mdCondition"), QString());
    QVERIFY(dm->CheckCodeExists("F", "mdCondition"));
    QVERIFY(dm->RefreshSingleDataset("mdCondition").isEmpty());
    QVERIFY(!dm->CheckCodeExists("F", "mdCondition"));
    QCOMPARE(dm->Table("mdCondition").fieldCount(), 2);
}

void TestLookupData::codeQuestions()
{
    addRow("mdPremisesType", MemDataStream::write(codeList({{"RET", "Retailer"}})));
    auto dm = make();
    QVERIFY(dm->CheckCodeExists("RET", "mdPremisesType"));
    // Codes match only in their exact letter case. A list with no rows, an unknown list and an
    // empty code all answer false, while Table on an unknown name throws.
    QVERIFY(!dm->CheckCodeExists("ret", "mdPremisesType"));
    QVERIFY(!dm->CheckCodeExists("RET", "mdLAEMSPremisesType"));
    QVERIFY(!dm->CheckCodeExists("RET", "noSuchList"));
    QVERIFY(!dm->CheckCodeExists("", "mdPremisesType"));
    QVERIFY_THROWS_EXCEPTION(VarnexError, dm->Table("noSuchList"));
}

void TestLookupData::categoryHelpAndCountries()
{
    auto dm = make();
    // The program's own help texts, by 11-character code only.
    QVERIFY(dm->HelpForCategory("01.01.01.01") != "No help for this category.");
    QCOMPARE(dm->HelpForCategory("01.01.01.0"), QString("No help for this category."));
    QCOMPARE(dm->HelpForCategory("01.01.01.011"), QString("No help for this category."));
    QCOMPARE(dm->GetISOCodeForCountry("France"), QString("N/A"));
    QCOMPARE(dm->GetRegionForCountry("France"), QString());

    // A server list replaces the program's help texts.
    addRow("mdCategoryHelp", MemDataStream::write(codeList({{"99.99.99.99", "Server text"}})));
    DataTable iso({{"Name", FieldType::String, 100}, {"ISOCode", FieldType::String, 4}});
    iso.appendRow({QString("France"), QString("FR")});
    addRow("mdCountryISOCodes", MemDataStream::write(iso));
    addRow("mdUKCountry", MemDataStream::write(names({"Wales"})));
    addRow("mdEUCountry", MemDataStream::write(names({"France", "Wales"})));
    addRow("mdNonEUCountry", MemDataStream::write(names({"Norway"})));
    dm->RefreshDatasetsFromDatabase();
    QCOMPARE(dm->HelpForCategory("99.99.99.99"), QString("Server text"));
    QCOMPARE(dm->HelpForCategory("01.01.01.01"), QString("No help for this category."));
    QCOMPARE(dm->GetISOCodeForCountry("France"), QString("FR"));
    // ISO codes match only in their exact letter case, and an unknown country gets "N/A".
    QCOMPARE(dm->GetISOCodeForCountry("france"), QString("N/A"));
    // Wales is in both the UK and EU lists and is given UK. A country in no list gets an empty
    // region.
    QCOMPARE(dm->GetRegionForCountry("Wales"), QString("UK"));
    QCOMPARE(dm->GetRegionForCountry("France"), QString("EU"));
    QCOMPARE(dm->GetRegionForCountry("Norway"), QString("Non EU"));
    QCOMPARE(dm->GetRegionForCountry("Atlantis"), QString());
}

void TestLookupData::filteredLaboratories_data()
{
    QTest::addColumn<QString>("inUse");
    QTest::addColumn<QStringList>("kept");
    QTest::newRow("no setting keeps every laboratory") << QString() << QStringList{"A1", "B2", "C3"};
    // Lines may end in CRLF or LF and match descriptions in any letter case. The kept rows come
    // out sorted by code, A1 before C3, though B2 was added first.
    QTest::newRow("lines in another letter case") << QString("northern lab\r\nWESTERN LAB\n") << QStringList{"A1", "C3"};
    QTest::newRow("a line naming none") << QString("Nowhere") << QStringList{};
}

void TestLookupData::filteredLaboratories()
{
    QFETCH(QString, inUse);
    QFETCH(QStringList, kept);
    m_laboratories = inUse;
    addRow("mdLaboratory", MemDataStream::write(codeList({{"B2", "Southern Lab", "SBOX"}, {"A1", "Northern Lab", "NBOX"},
                                                          {"C3", "Western Lab", "WBOX"}},
                                                         {{"MailboxCode", FieldType::String, 20}})));
    auto dm = make();
    const DataTable &filtered = dm->Table("mdLaboratoryFiltered");
    QStringList codes;
    for (int row = 0; row < filtered.rowCount(); ++row)
        codes << filtered.value(row, "Code").toString();
    QCOMPARE(codes, kept);
    // The extra MailboxCode field is carried into the filtered table; row 0 is A1, the northern
    // lab.
    if (!kept.isEmpty())
        QCOMPARE(filtered.value(0, "MailboxCode").toString(), QString("NBOX"));
}

void TestLookupData::dataSourcesByLabelAndName()
{
    addRow("mdReasonTaken", MemDataStream::write(codeList({{"S", "Surveillance"}, {"E", "Enforcement"}})));
    auto dm = make();
    TLookupDataSetInfo info;
    LookupTableModel *reasons = dm->GetDataSource("Reason", &info);
    QVERIFY(reasons);
    QCOMPARE(reasons->objectName(), QString("srcReasonTaken"));
    QCOMPARE(info.LookupFields, QString("Code; Description"));
    // Two rows sorted by code, so Enforcement (E) comes before Surveillance (S).
    QCOMPARE(reasons->rowCount(), 2);
    QCOMPARE(reasons->index(0, reasons->column("Description")).data().toString(), QString("Enforcement"));
    QVERIFY(!dm->GetDataSource("Sample type", &info));
    // Labels match only in their exact letter case, and "Sample type" is not a label.
    QVERIFY(!dm->GetDataSource("reason"));
    // The two spellings the editors bind to.
    QVERIFY(dm->DataSource("srcFoodSaftyRiskCategory"));
    QVERIFY(dm->DataSource("srcLabelBusinessType"));
    QVERIFY(!dm->DataSource("srcCategoryHelp"));
    // A table's data source by the table's name: the model bound is that table's.
    QCOMPARE(TLookupDataDm::DataSourceName("mdFoodSafetyRiskCategory"), QString("srcFoodSaftyRiskCategory"));
    QCOMPARE(TLookupDataDm::DataSourceName("mdFeedLabelBusinessType"), QString("srcLabelBusinessType"));
    QCOMPARE(dm->DataSource(TLookupDataDm::DataSourceName("mdReasonTaken")), reasons);
    // mdCategoryHelp has no data source and gives an empty name, while a table the module does not
    // know throws.
    QCOMPARE(TLookupDataDm::DataSourceName("mdCategoryHelp"), QString());
    QVERIFY_THROWS_EXCEPTION(VarnexError, TLookupDataDm::DataSourceName("mdNoSuchList"));
}

// Each code list as it comes from the server, shown through its own data source: every list holds a
// row naming it, so a source that shows another list's rows shows the wrong name.
void TestLookupData::everyCodeListBehindItsSource()
{
    const std::pair<const char *, const char *> lists[] = {
        {"mdMaterialType", "srcMaterialType"},
        {"mdReasonTaken", "srcReasonTaken"},
        {"mdPackagingType", "srcPackagingType"},
        {"mdSampleTypeEnforcement", "srcSampleTypeEnforcement"},
        {"mdSampleTypeSurveillance", "srcSampleTypeSurveillance"},
        {"mdSurveyBody", "srcSurveyBody"},
        {"mdDurability", "srcDurability"},
        {"mdCondition", "srcCondition"},
        {"mdPackagingUnit", "srcPackagingUnit"},
        {"mdFoodSafetyRiskCategory", "srcFoodSaftyRiskCategory"},
        {"mdFoodStandardsRiskCategory", "srcFoodStandardsRiskCategory"},
        {"mdProductType", "srcProductType"},
        {"mdPremisesType", "srcPremisesType"},
        {"mdLAEMSPremisesType", "srcLAEMSPremisesType"},
        {"mdLocalAuthority", "srcLocalAuthority"},
        {"mdAdditionalCategoryInfo", "srcAdditionalCategoryInfo"},
        {"mdAnimalType", "srcAnimalType"},
        {"mdFeedRiskCategory", "srcFeedRiskCategory"},
        {"FeedPremisesType", "srcFeedPremisesType"},
        {"mdFeedSampleTypeEnforcement", "srcFeedSampleTypeEnforcement"},
        {"mdFeedSampleTypeSurveillance", "srcFeedSampleTypeSurveillance"},
        {"mdFeedLabelBusinessType", "srcLabelBusinessType"},
        {"mdFeedPackagingType", "srcFeedPackagingType"},
        {"mdFeedPackagingUnit", "srcFeedPackagingUnit"},
        {"mdFeedDurability", "srcFeedDurability"},
        {"mdFeedCondition", "srcFeedCondition"},
        {"mdFeedSurveyBody", "srcFeedSurveyBody"}};
    // Each list's single row has its own table name as its Description, so the row a source shows
    // names the list behind it.
    for (const auto &[list, source] : lists)
        addRow(list, MemDataStream::write(codeList({{"C1", list}})));
    auto dm = make();
    QStringList wrong;
    for (const auto &[list, source] : lists) {
        const LookupTableModel *model = dm->DataSource(QLatin1String(source));
        // A source is reported as missing, as showing a row count other than 1, or by the
        // description it shows. All mismatches are collected so that one failure lists every one
        // of them.
        const QString shown = !model ? QStringLiteral("(no source)")
                                     : model->rowCount() != 1 ? QStringLiteral("%1 rows").arg(model->rowCount())
                                                              : model->index(0, model->column("Description")).data().toString();
        if (shown != QLatin1String(list))
            wrong << QStringLiteral("%1 shows %2, not %3").arg(QLatin1String(source), shown, QLatin1String(list));
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
}

// The lists a definition or a term names by label, with the fields a lookup keys on and shows.
void TestLookupData::everyLabelGivesItsSource()
{
    const struct
    {
        const char *label, *source, *key, *shown;
    } labels[] = {{"Packaging type", "srcPackagingType", "Code", "Code; Description"},
                  {"Material type", "srcMaterialType", "Code", "Code; Description"},
                  {"Survey body", "srcSurveyBody", "Code", "Code; Description"},
                  {"Durability", "srcDurability", "Code", "Code; Description"},
                  {"Condition", "srcCondition", "Code", "Code; Description"},
                  {"Packaging units", "srcPackagingUnit", "Code", "Code"},
                  {"Food safety risk category", "srcFoodSaftyRiskCategory", "Code", "Code"},
                  {"Food standards risk category", "srcFoodStandardsRiskCategory", "Code", "Code"},
                  {"Premises type", "srcPremisesType", "Code", "Code; Description"},
                  {"Product type", "srcProductType", "Code", "Code; Description"},
                  {"Reason", "srcReasonTaken", "Code", "Code; Description"},
                  {"Country", "srcCountry", "Name", "Name"}};
    auto dm = make();
    QStringList wrong;
    for (const auto &l : labels) {
        TLookupDataSetInfo info;
        const LookupTableModel *model = dm->GetDataSource(QLatin1String(l.label), &info);
        // The source's name, key fields and shown fields are joined into one string per label, so
        // that any of the three being wrong is reported together with the label.
        const QString got = QStringList{model ? model->objectName() : QStringLiteral("(none)"), info.KeyFields, info.LookupFields}
                                .join(QStringLiteral(" / "));
        const QString expected = QStringList{l.source, l.key, l.shown}.join(QStringLiteral(" / "));
        if (got != expected)
            wrong << QStringLiteral("\"%1\": %2, not %3").arg(QLatin1String(l.label), got, expected);
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
}

void TestLookupData::exportQuotesAndNeedsItsFolder()
{
    addRow("mdMaterialType", MemDataStream::write(codeList({{"O", "Other | \"see notes\""}, {"P", "Plain"}})));
    auto dm = make();
    QTemporaryDir dir;
    // Saving into a folder that does not exist throws; the folder must be made first.
    QVERIFY_THROWS_EXCEPTION(VarnexError, dm->SaveDatasetsToFile(dir.filePath("vrxlookups")));
    QVERIFY(QDir(dir.path()).mkdir("vrxlookups"));
    dm->SaveDatasetsToFile(dir.filePath("vrxlookups"));
    QFile f(dir.filePath("vrxlookups/mdMaterialType.txt"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Lines end in CRLF and fields are split by '|'. A value that holds '|' or quotes is wrapped
    // in quotes with its inner quotes doubled, while "Plain" is written as it is.
    QCOMPARE(QString::fromUtf8(f.readAll()), QString("Code|Description\r\nO|\"Other | \"\"see notes\"\"\"\r\nP|Plain\r\n"));
    // There is one file for each name in TableNames(), including lists that hold no rows.
    QCOMPARE(QDir(dir.filePath("vrxlookups")).entryList(QDir::Files).size(), TLookupDataDm::TableNames().size());
}

QTEST_GUILESS_MAIN(TestLookupData)
#include "tst_lookupdata.moc"
