// The grid layout store: layouts kept by name for one form and view, restored by field name
// whatever the view has become since, and grids saved as Excel workbooks.
#include "base/AtomicFile.h"
#include "base/Prompter.h"
#include "base/VarnexError.h"
#include "layouts/GridExcelExport.h"
#include "layouts/GridViewStorage_DM.h"
#include "store/SqlUtil.h"
#include "support/TestDatabase.h"
#include "support/ZipEntry.h"
#include "RowsSource.h"

#include "base/ZipArchive.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <locale.h>


namespace {

// A view as the store sees it, with no widgets.
class FakeView : public IGridLayoutView
{
public:
    // Holds the form and field names the store reads; layout is public so a test can set what the
    // store saves and then read what the store applied.
    FakeView(const QString &form, const QStringList &fields) : m_form(form), m_fields(fields) {}
    // Hands out the member object, cast from const because the interface method is const.
    QObject *ViewObject() const override { return const_cast<QObject *>(&m_object); }
    QString FormName() const override { return m_form; }
    QString ViewName() const override { return QStringLiteral("tvData"); }
    QStringList LayoutFields() const override { return m_fields; }
    GridViewLayout CurrentLayout() const override { return layout; }
    // Records the layout and counts the calls, so a test can tell a refused layout (applied stays
    // 0) from one that was applied.
    void ApplyLayout(const GridViewLayout &l) override
    {
        layout = l;
        ++applied;
    }
    void ExpandGroups() override {}
    void CollapseGroups() override {}
    // Returns no source; the exports below are driven through RowsSource instead.
    std::unique_ptr<IGridExportSource> ExportSource() override { return nullptr; }

    GridViewLayout layout;
    int applied = 0;

private:
    QObject m_object;
    QString m_form;
    QStringList m_fields;
};

// A layout that uses every part: four columns with NAME hidden, sorted and grouped on TOWN, and
// filtered and summarised on CODE. The first test stores it and compares what comes back against
// it.
GridViewLayout arranged()
{
    GridViewLayout l;
    l.columns = {{"TOWN", true, 120}, {"CODE", true, 80}, {"NAME", false, 150}, {"ADDRESS", true, 200}};
    l.sort = {{"TOWN", Qt::DescendingOrder}};
    l.groups = {"TOWN"};
    l.filter = {{"CODE", GridCondition::StartsWith, QStringLiteral("P")}};
    l.summaries = {{"CODE", GridLayoutSummary::Count, QStringLiteral("Premises: ")}};
    return l;
}

} // namespace

// Lets QTest data columns carry a GridViewLayout, as everyStoredNameReturnsThroughTheStore_data
// does.
Q_DECLARE_METATYPE(GridViewLayout)

class TestGridViewStorage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void layoutReturnsByFieldNameToItsFormAndView();
    void namesAreCheckedBeforeAnythingIsStored_data();
    void namesAreCheckedBeforeAnythingIsStored();
    void unreadableLayoutLeavesTheViewAsItWas_data();
    void unreadableLayoutLeavesTheViewAsItWas();
    void layoutReadWrittenAndReadIsEqual_data();
    void layoutReadWrittenAndReadIsEqual();
    void everyStoredNameReturnsThroughTheStore_data();
    void everyStoredNameReturnsThroughTheStore();
    void documentedLayoutLoads();
    void workbookHoldsEveryRecordTyped();
    void gridBeyondASheetLeavesNoFile_data();
    void gridBeyondASheetLeavesNoFile();
    void numberOnlyWhereTheSheetHoldsEveryDigit_data();
    void numberOnlyWhereTheSheetHoldsEveryDigit();
    void workbookIsTheSameInEveryLocale();

private:
    qint64 storedId(const QString &form, const QString &description);
    int offered(const IGridLayoutView &view);

    // m_scope installs m_prompter while a test runs, so every prompt the store raises is recorded
    // there and none is shown.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TGridViewStorageDm> m_storage;
    RecordingPrompter m_prompter;
    std::unique_ptr<ScopedPrompter> m_scope;
};

// Each test gets a fresh database. The storage gets a factory that returns a copy of that
// database's handle. The recording prompter is emptied of the previous test's calls and then
// installed.
void TestGridViewStorage::init()
{
    m_db = std::make_unique<TestDatabase>();
    QVERIFY2(m_db->isValid(), qPrintable(m_db->errorText()));
    const QSqlDatabase db = m_db->db();
    m_storage = std::make_unique<TGridViewStorageDm>([db]() { return db; });
    m_prompter.clear();
    m_scope = std::make_unique<ScopedPrompter>(&m_prompter);
}

// Torn down in reverse of init: the prompter scope first, then the storage, and the database last,
// so the storage never outlives the connection its factory returns.
void TestGridViewStorage::cleanup()
{
    m_scope.reset();
    m_storage.reset();
    m_db.reset();
}

// Only rows not marked deleted count. With no such row the query yields an invalid value, which
// converts to 0, so callers check for a positive id.
qint64 TestGridViewStorage::storedId(const QString &form, const QString &description)
{
    return m_db->scalar("SELECT ID FROM SYS_GRID_VIEW WHERE FORM_NAME = ? AND DESCRIPTION = ? AND FLAG_DELETED = 'F'",
                        {form, description})
        .toLongLong();
}

// Counts the layouts the picker would list for this view, by running the store's own query with
// the parameters the store derives from the view.
int TestGridViewStorage::offered(const IGridLayoutView &view)
{
    GridModel list(m_db->db(), TGridViewStorageDm::StoredViewsSql(), QStringLiteral("ID"));
    for (const auto &[name, value] : TGridViewStorageDm::ViewParams(view))
        list.setParam(name, value);
    list.open();
    return int(list.totalCount());
}

void TestGridViewStorage::layoutReturnsByFieldNameToItsFormAndView()
{
    // The fields in the order this version of the view has them; the stored layout keeps its
    // columns in its own order, TOWN first.
    FakeView kept("PremisesMaint", {"CODE", "NAME", "ADDRESS", "TOWN"});
    kept.layout = arranged();
    // The answer to the name prompt that StoreViewToDB raises. The checks below confirm that no
    // error was shown and that the prompt used the store's title.
    m_prompter.queueText(QStringLiteral("By town"));
    m_storage->StoreViewToDB(kept);
    QVERIFY2(m_prompter.texts(Prompter::Kind::Error).isEmpty(), qPrintable(m_prompter.texts().join('\n')));
    QCOMPARE(m_prompter.calls().first().title, TGridViewStorageDm::NameTitle());
    const qint64 id = storedId("PremisesMaint", "By town");
    QVERIFY(id > 0);

    // Kept again under its name, the layout replaces the one kept before.
    kept.layout.columns[0].width = 140;
    // StoreLayout takes the name directly, with no prompt. A count of 1 afterwards shows it
    // replaced the earlier row rather than adding a second one.
    m_storage->StoreLayout(kept, QStringLiteral("By town"));
    QCOMPARE(offered(kept), 1);

    // A later version of the view: NAME is called FULL_NAME now, and a column was added.
    FakeView later("PremisesMaint", {"CODE", "FULL_NAME", "ADDRESS", "TOWN", "POSTCODE"});
    m_storage->ApplyStoredView(storedId("PremisesMaint", "By town"), later);
    QCOMPARE(later.applied, 1);
    // Traced: TOWN, CODE and ADDRESS keep their order, visibility and widths, with TOWN now at
    // 140. NAME, which this view lacks, is dropped. FULL_NAME and POSTCODE, new to the view, are
    // appended hidden at width 0 in the view's order. Sort, groups, filter and summaries are
    // unchanged.
    GridViewLayout expected = arranged();
    expected.columns = {{"TOWN", true, 140}, {"CODE", true, 80}, {"ADDRESS", true, 200}, {"FULL_NAME", false, 0},
                        {"POSTCODE", false, 0}};
    // The serialised forms are compared, so a difference in any part of the layout fails, not only
    // in the columns.
    QCOMPARE(later.layout.toBytes(), expected.toBytes());

    // Offered only to the form and view it was kept for: the picker of the same list keeps its own.
    QCOMPARE(offered(FakeView("PremisesDetailMaintV5Frm", {"CODE"})), 0);
    // Deleted, it stays in the table and is offered no more.
    m_storage->DeleteStoredView(storedId("PremisesMaint", "By town"));
    QCOMPARE(offered(kept), 0);
    // The delete only marks the row, so a single row remains in the table.
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM SYS_GRID_VIEW").toInt(), 1);
}

void TestGridViewStorage::namesAreCheckedBeforeAnythingIsStored_data()
{
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::addColumn<QString>("message");
    // An empty optional stands for a cancelled prompt. A name of blanks only is refused like an
    // empty one, and one character over DescriptionLength gets its own message.
    QTest::newRow("cancelled") << std::optional<QString>() << TGridViewStorageDm::NoNameMessage();
    QTest::newRow("empty") << std::optional<QString>(QString()) << TGridViewStorageDm::NoNameMessage();
    QTest::newRow("blanks") << std::optional<QString>(QStringLiteral("   ")) << TGridViewStorageDm::NoNameMessage();
    QTest::newRow("too long") << std::optional<QString>(QString(TGridViewStorageDm::DescriptionLength + 1, QLatin1Char('x')))
                              << TGridViewStorageDm::NameTooLongMessage();
}

void TestGridViewStorage::namesAreCheckedBeforeAnythingIsStored()
{
    QFETCH(std::optional<QString>, answer);
    QFETCH(QString, message);
    FakeView view("PremisesMaint", {"CODE"});
    m_prompter.queueText(answer);
    m_storage->StoreViewToDB(view);
    // The last prompt shown carries the refusal, and no row was written.
    QCOMPARE(m_prompter.calls().last().text, message);
    QCOMPARE(m_db->scalar("SELECT COUNT(*) FROM SYS_GRID_VIEW").toInt(), 0);
}

void TestGridViewStorage::unreadableLayoutLeavesTheViewAsItWas_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("cause");
    // Each row pairs stored bytes with a phrase the error must contain. The rows run from bytes
    // that are not JSON at all, through a wrong format or version, to a valid document with a
    // wrong value inside.
    QTest::newRow("not a document") << QByteArray("\x01\x02 grid stream") << "cannot be read";
    QTest::newRow("another format") << QByteArray(R"({"format":"other","version":1})") << "not a layout of this program";
    QTest::newRow("a later version") << QByteArray(R"({"format":"varnex-grid-layout","version":9})") << "later version";
    QTest::newRow("columns of the wrong kind")
        << QByteArray(R"({"format":"varnex-grid-layout","version":1,"columns":{"CODE":1}})") << "\"columns\" is not a list";
    QTest::newRow("an unknown condition")
        << QByteArray(R"({"format":"varnex-grid-layout","version":1,"filter":[{"field":"CODE","op":"like"}]})")
        << "unknown condition";
    // Refused by the parser where its bound is passed, before it builds more.
    const QByteArray head = R"({"format":"varnex-grid-layout","version":1,"columns":)";
    // A million brackets follow the head. Counting from zero, the 1025th bracket sits at offset
    // head.size() + 1024, and the message must name that offset as the place where reading
    // stopped.
    QTest::newRow("nested a million deep") << head + QByteArray(1000000, '[')
                                           << QStringLiteral("its values are nested more than 1024 deep (at byte %1)")
                                                  .arg(head.size() + 1024);
}

void TestGridViewStorage::unreadableLayoutLeavesTheViewAsItWas()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, cause);
    // Inserted by SQL, past the store's own checks, with the view name FakeView reports so that
    // the row belongs to the view.
    m_db->exec("INSERT INTO SYS_GRID_VIEW (APPLICATION_NAME, FORM_NAME, VIEW_NAME, DESCRIPTION, VIEW_SETTINGS, FLAG_DELETED) "
               "VALUES ('VRXNet', 'PremisesMaint', 'tvData', 'Old', ?, 'F')",
               {settings});
    FakeView view("PremisesMaint", {"CODE", "NAME"});
    // ApplyStoredView must throw an error that has the common prefix and this row's cause, and the
    // view must not have been touched.
    try {
        m_storage->ApplyStoredView(storedId("PremisesMaint", "Old"), view);
        QFAIL("applied");
    } catch (const VarnexError &e) {
        QVERIFY2(e.message().contains(cause), qPrintable(e.message()));
        QVERIFY(e.message().startsWith("The stored grid layout cannot be read"));
    }
    QCOMPARE(view.applied, 0);

    // A row without settings is offered, and using it changes nothing.
    m_db->exec("UPDATE SYS_GRID_VIEW SET VIEW_SETTINGS = NULL");
    // No exception here: a NULL setting is passed over and the view keeps what it had.
    m_storage->ApplyStoredView(storedId("PremisesMaint", "Old"), view);
    QCOMPARE(view.applied, 0);
}

void TestGridViewStorage::layoutReadWrittenAndReadIsEqual_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QVariant>("value"); // of the first condition
    // Wraps one or more filter conditions in an otherwise minimal version-1 document with a single
    // CODE column.
    const auto layout = [](const char *filter) {
        return QByteArray(R"({"format":"varnex-grid-layout","version":1,"columns":[{"field":"CODE"}],"filter":[)") + filter
            + "]}";
    };
    // An absent value and an explicit null both read as an invalid QVariant, and a JSON integer
    // reads as qlonglong.
    QTest::newRow("condition without a value") << layout(R"({"field":"CODE","op":"isNull"})") << QVariant();
    QTest::newRow("condition with a null value") << layout(R"({"field":"CODE","op":"isNotNull","value":null})") << QVariant();
    QTest::newRow("text") << layout(R"({"field":"CODE","op":"startsWith","value":"AB"})") << QVariant(QStringLiteral("AB"));
    QTest::newRow("number, then a condition without a value")
        << layout(R"({"field":"CODE","op":"greater","value":12},{"field":"NAME","op":"isNull"})")
        << QVariant(qlonglong(12));
}

void TestGridViewStorage::layoutReadWrittenAndReadIsEqual()
{
    QFETCH(QByteArray, settings);
    QFETCH(QVariant, value);
    const GridViewLayout read = GridViewLayout::fromBytes(settings);
    QCOMPARE(read.filter.first().value, value);
    // Read, written and read again: the two layouts must be equal, and writing must give the same
    // bytes both times, so the output is stable.
    const GridViewLayout again = GridViewLayout::fromBytes(read.toBytes());
    QVERIFY2(again == read, read.toBytes().constData());
    QCOMPARE(again.toBytes(), read.toBytes());
}

void TestGridViewStorage::everyStoredNameReturnsThroughTheStore_data()
{
    // Every value of each enumeration a layout keeps, in declaration order, with the name that
    // docs/grid-layout.md gives it.
    const QStringList conditions{"equal",        "notEqual", "less",       "lessOrEqual", "greater",
                                 "greaterOrEqual", "contains", "startsWith", "isNull",      "isNotNull"};
    const QStringList summaries{"count", "sum", "min", "max", "average"};
    // Ties the name lists to the enumerations. A value added to GridCondition or GridLayoutSummary
    // makes a count differ, and the test fails until that value's name is listed.
    QCOMPARE(conditions.size(), int(GridCondition::IsNotNull) + 1);
    QCOMPARE(summaries.size(), int(GridLayoutSummary::Average) + 1);
    QTest::addColumn<GridViewLayout>("layout");
    QTest::addColumn<QByteArray>("stored");
    for (int op = 0; op < conditions.size(); ++op) {
        GridViewLayout l;
        l.columns = {{"CODE", true, 0}, {"NAME", true, 0}};
        // IsNull and IsNotNull are stored without a value; every other condition gets P.
        const bool valued = op != GridCondition::IsNull && op != GridCondition::IsNotNull;
        l.filter = {{"CODE", GridCondition::Op(op), valued ? QVariant(QStringLiteral("P")) : QVariant()}};
        QTest::addRow("condition %s", qPrintable(conditions.at(op))) << l << ("\"op\":\"" + conditions.at(op).toUtf8() + '"');
    }
    for (int kind = 0; kind < summaries.size(); ++kind) {
        GridViewLayout l;
        l.columns = {{"CODE", true, 0}, {"NAME", true, 0}};
        l.summaries = {{"CODE", GridLayoutSummary::Kind(kind), QStringLiteral("Premises: ")}};
        QTest::addRow("summary %s", qPrintable(summaries.at(kind))) << l << ("\"kind\":\"" + summaries.at(kind).toUtf8() + '"');
    }
    for (const bool descending : {false, true}) {
        GridViewLayout l;
        l.columns = {{"CODE", true, 0}, {"NAME", true, 0}};
        l.sort = {{"NAME", descending ? Qt::DescendingOrder : Qt::AscendingOrder}};
        // Both sort directions, each recognised by the boolean written for it.
        QTest::addRow("order descending %d", descending) << l << (descending ? QByteArray("\"descending\":true") : QByteArray("\"descending\":false"));
    }
}

void TestGridViewStorage::everyStoredNameReturnsThroughTheStore()
{
    QFETCH(GridViewLayout, layout);
    QFETCH(QByteArray, stored);
    FakeView kept("PremisesMaint", {"CODE", "NAME"});
    kept.layout = layout;
    m_storage->StoreLayout(kept, QStringLiteral("Kept"));
    // The stored document must contain the expected name. The same layout must then come back
    // equal through ApplyStoredView, so the name is read as well as written.
    const QByteArray settings = m_db->scalar("SELECT VIEW_SETTINGS FROM SYS_GRID_VIEW").toByteArray();
    QVERIFY2(settings.contains(stored), settings.constData());
    FakeView restored("PremisesMaint", {"CODE", "NAME"});
    m_storage->ApplyStoredView(storedId("PremisesMaint", "Kept"), restored);
    QVERIFY2(restored.layout == layout, settings.constData());
}

void TestGridViewStorage::documentedLayoutLoads()
{
    // The example of docs/grid-layout.md, as it stands there, kept by a user and chosen again.
    QFile doc(QStringLiteral(VARNEX_TESTS_DIR "/../docs/grid-layout.md"));
    QVERIFY(doc.open(QIODevice::ReadOnly));
    const QByteArray text = doc.readAll();
    // The example is the first json code block. 8 is the length of the opening fence with its
    // newline, so the example starts right after the fence and ends before the next one.
    const qsizetype begin = text.indexOf("```json\n");
    QVERIFY(begin >= 0);
    const qsizetype end = text.indexOf("```", begin + 8);
    QVERIFY(end > begin);
    const QByteArray example = text.mid(begin + 8, end - begin - 8);
    m_db->exec("INSERT INTO SYS_GRID_VIEW (APPLICATION_NAME, FORM_NAME, VIEW_NAME, DESCRIPTION, VIEW_SETTINGS, FLAG_DELETED) "
               "VALUES ('VRXNet', 'PremisesMaint', 'tvData', 'Documented', ?, 'F')",
               {example});
    FakeView view("PremisesMaint", {"CODE", "NAME", "TOWN"});
    m_storage->ApplyStoredView(storedId("PremisesMaint", "Documented"), view);
    QCOMPARE(view.applied, 1);
    GridViewLayout expected;
    // What the documented example gives when it is loaded into a view with the fields CODE, NAME
    // and TOWN.
    expected.columns = {{"TOWN", true, 120}, {"NAME", false, 0}, {"CODE", false, 0}};
    expected.sort = {{"TOWN", Qt::DescendingOrder}};
    expected.groups = {"TOWN"};
    expected.filter = {{"CODE", GridCondition::StartsWith, QStringLiteral("P")}};
    expected.summaries = {{"CODE", GridLayoutSummary::Count, QStringLiteral("Samples: ")}};
    QVERIFY2(view.layout == expected, view.layout.toBytes().constData());
}

void TestGridViewStorage::workbookHoldsEveryRecordTyped()
{
    RowsSource source;
    source.columns = {{"Code", FieldType::String, 0, 80},      {"Cost", FieldType::Decimal, 2, 60},
                      {"Taken", FieldType::Date, 0, 90},       {"At", FieldType::Timestamp, 0, 120},
                      {"Count", FieldType::Int32, 0, 50},      {"Done", FieldType::Boolean, 0, 40}};
    source.groups = {"Officer"};
    const QDate day(2024, 3, 1);
    source.rows = {
        {"Al", "S1", "12.50", day, QDateTime(day, QTime(6, 0)), 3, true},
        {"Al", "S2", QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
        {"Bo", "S3 & <more>", "-1.25", QDate(1899, 12, 1), QDateTime(day, QTime(18, 0)), 0, false},
    };
    QTemporaryDir dir;
    const QString file = dir.filePath("grid.xlsx");
    GridExcelExport::Save(file, source);
    // After the save, only the workbook is in the folder, so no temporary file is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"grid.xlsx"});

    // The first worksheet is read straight out of the archive so that its XML can be checked.
    const QString sheet = QString::fromUtf8(zipEntry(file, "xl/worksheets/sheet1.xml"));
    QVERIFY(!sheet.isEmpty());
    // Header, a heading row per group, and every record below its group, one outline level in.
    QCOMPARE(sheet.count("<row "), 1 + 2 + 3);
    // Each of the three records is at outline level 1 under its group heading; the header and the
    // two headings carry no such level.
    QCOMPARE(sheet.count("outlineLevel=\"1\""), 3);
    QVERIFY(sheet.contains("Officer: Al") && sheet.contains("Officer: Bo"));
    // Markup characters in a text cell are escaped in the XML.
    QVERIFY(sheet.contains("S3 &amp; &lt;more&gt;"));
    // Typed cells: numbers, dates as day numbers (1 March 2024 is 45352), flags as Booleans; a
    // date before Excel's calendar as text; NULL as no cell at all.
    QVERIFY(sheet.contains("<v>12.5</v>") && sheet.contains("<v>-1.25</v>"));
    // 6:00 is a quarter of a day and 18:00 is three quarters, hence .25 and .75 added to 45352.
    QVERIFY(sheet.contains("<v>45352</v>") && sheet.contains("<v>45352.25</v>") && sheet.contains("<v>45352.75</v>"));
    QVERIFY(sheet.contains("t=\"b\""));
    // 1 December 1899 appears as text in day/month/year form.
    QVERIFY(sheet.contains("01/12/1899"));
    // Column B is Cost. Row 1 is the header, row 2 the Al heading, row 3 S1 and row 4 S2. S2's
    // Cost is NULL, so no B4 cell may be written.
    QVERIFY(!sheet.contains("r=\"B4\""));
}

void TestGridViewStorage::gridBeyondASheetLeavesNoFile_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<qint64>("hint");
    QTest::addColumn<qint64>("records");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cause");
    // Each row breaks one limit: MaxColumns + 1 columns, a hint of MaxRows records, MaxRows
    // generated records that are found only while writing, or a text of MaxCellText + 1
    // characters.
    QTest::newRow("too many columns") << GridExcelExport::MaxColumns + 1 << qint64(-1) << qint64(0) << QString() << "columns";
    QTest::newRow("too many records, known before") << 1 << GridExcelExport::MaxRows << qint64(0) << QString() << "more rows";
    QTest::newRow("too many records, found while writing")
        << 1 << qint64(-1) << GridExcelExport::MaxRows << QString() << "more rows";
    QTest::newRow("a text too long for a cell")
        << 1 << qint64(-1) << qint64(0) << QString(GridExcelExport::MaxCellText + 1, QLatin1Char('x')) << "32767";
}

void TestGridViewStorage::gridBeyondASheetLeavesNoFile()
{
    QFETCH(int, columns);
    QFETCH(qint64, hint);
    QFETCH(qint64, records);
    QFETCH(QString, text);
    QFETCH(QString, cause);
    RowsSource source;
    for (int c = 0; c < columns; ++c)
        source.columns.append({QStringLiteral("C%1").arg(c), FieldType::String, 0, 0});
    source.hint = hint;
    source.generated = records;
    // The over-long text goes in as the only cell of a single row.
    if (!text.isEmpty())
        source.rows = {{text}};
    QTemporaryDir dir;
    const QString file = dir.filePath("grid.xlsx");
    // A workbook already in place, which a failed save must leave untouched.
    QVERIFY(saveFileAtomically(file, "the workbook saved before"));
    try {
        GridExcelExport::Save(file, source);
        QFAIL("saved");
    } catch (const VarnexError &e) {
        QVERIFY2(e.message().contains(cause), qPrintable(e.message()));
    }
    // The file saved before is as it was, and nothing half written lies beside it.
    QFile kept(file);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("the workbook saved before"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"grid.xlsx"});
}

void TestGridViewStorage::numberOnlyWhereTheSheetHoldsEveryDigit_data()
{
    QTest::addColumn<QString>("decimal");
    QTest::addColumn<bool>("number");
    // A decimal counts as a number only when its nearest double gives back every digit; any other
    // decimal is written as text. For example, 9007199254740992 is 2^53 and exact, while
    // 9007199254740993 lies between two doubles.
    QTest::newRow("pence") << "12.50" << true;
    QTest::newRow("negative zero") << "-0.00" << true;
    QTest::newRow("fifteen digits") << "9999999999999.99" << true;
    QTest::newRow("sixteen digits a double holds") << "12345678901234.56" << true;
    QTest::newRow("sixteen digits a double does not hold") << "99999999999999.99" << false;
    // The nearest double prints back to the pence with 17 digits, but the sheet gets 16.
    QTest::newRow("seventeen digits") << "123456789012345.67" << false;
    QTest::newRow("the largest amount") << "9999999999999999.99" << false;
    QTest::newRow("three decimals") << "999999999999999.999" << false;
    QTest::newRow("whole number beyond a double") << "9007199254740993" << false;
    QTest::newRow("whole number a double holds") << "9007199254740992" << true;
    // With a comma as the separator, the text is not read as a number.
    QTest::newRow("no number") << "12,50" << false;
}

void TestGridViewStorage::numberOnlyWhereTheSheetHoldsEveryDigit()
{
    QFETCH(QString, decimal);
    QFETCH(bool, number);
    const std::optional<double> written = GridExcelExport::ExactNumber(decimal);
    QCOMPARE(written.has_value(), number);
    if (number)
        QCOMPARE(*written, decimal.toDouble());
}

// The same grid saved under C, British and German settings gives the same file (but for the time
// it was made), and a reader that is not ours reads the German one as the grid.
void TestGridViewStorage::workbookIsTheSameInEveryLocale()
{
    const QStringList locales = {"C", "en_GB.UTF-8", "de_DE.UTF-8"};
    for (const QString &name : locales) {
        // Every locale is checked first, and a missing one skips the test instead of failing it.
        locale_t l = newlocale(LC_ALL_MASK, name.toLatin1().constData(), locale_t(nullptr));
        if (!l)
            QSKIP(qPrintable(name + " is not installed on this machine (scripts/setup generates it)."));
        freelocale(l);
    }
    QTemporaryDir dir;
    QMap<QString, ZipArchive> books;
    for (const QString &name : locales) {
        // Each writer starts from the system environment with every LC_ variable, LANG and
        // LANGUAGE removed, so LC_ALL alone sets its locale.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString &variable : environment.keys())
            if (variable.startsWith("LC_") || variable == "LANG" || variable == "LANGUAGE")
                environment.remove(variable);
        environment.insert("LC_ALL", name);
        const QString file = dir.filePath(name + ".xlsx");
        QProcess writer;
        writer.setProcessEnvironment(environment);
        // WRITE_WORKBOOK is the path of the helper program. It must finish within 60 seconds and
        // exit with 0, or its error output is reported.
        writer.start(WRITE_WORKBOOK, {file});
        QVERIFY(writer.waitForFinished(60000));
        QVERIFY2(writer.exitStatus() == QProcess::NormalExit && writer.exitCode() == 0, writer.readAllStandardError().constData());
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        books.insert(name, ZipArchive::read(f.readAll()));
    }
    const ZipArchive &c = books.value("C");
    QVERIFY(c.find("xl/worksheets/sheet1.xml"));
    // In the C workbook 0.46875 is written with a point. The byte-for-byte comparison below then
    // requires the same text in the British and German workbooks.
    QVERIFY(c.find("xl/worksheets/sheet1.xml")->contains("<v>0.46875</v>"));
    for (const QString &name : locales) {
        const ZipArchive &book = books.value(name);
        // Each workbook must have the same number of entries, and every entry except the core
        // properties must equal the C workbook's byte for byte.
        QCOMPARE(book.entries().size(), c.entries().size());
        for (const ZipArchive::Entry &entry : c.entries()) {
            if (entry.name == "docProps/core.xml") // the time it was made
                continue;
            QVERIFY2(book.find(entry.name), qPrintable(name + ": " + entry.name));
            QVERIFY2(*book.find(entry.name) == entry.data, qPrintable(name + ": " + entry.name + " differs"));
        }
    }

    // Python's openpyxl, as Debian packages it.
    const QString python = "/usr/bin/python3";
    // Skipped when the module cannot be imported.
    if (QProcess::execute(python, {"-c", "import openpyxl"}) != 0)
        QSKIP("Debian's python3-openpyxl is not installed (scripts/setup installs it).");
    QProcess reader;
    // A script that prints each row of the active sheet as repr values joined by '|'.
    reader.start(python, {"-c", "import sys, openpyxl\n"
                                "sheet = openpyxl.load_workbook(sys.argv[1]).active\n"
                                "for row in sheet.iter_rows(values_only=True):\n"
                                "    print('|'.join(repr(v) for v in row))\n",
                          dir.filePath("de_DE.UTF-8.xlsx")});
    QVERIFY(reader.waitForFinished(60000));
    QVERIFY2(reader.exitCode() == 0, reader.readAllStandardError().constData());
    const QStringList rows = QString::fromUtf8(reader.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // What openpyxl reads from the German file: headings with empty cells beside them, times as
    // datetime.time, and Count beyond a double and the largest decimal as strings, while -1.5e-07
    // and 1e300 come back as floats.
    QCOMPARE(rows, (QStringList{
        "'Code'|'Cost'|'Ratio'|'Taken'|'At'|'Time'|'Count'",
        "'Officer: Al'|None|None|None|None|None|None",
        "'S1'|1234.5|0.46875|datetime.datetime(2026, 12, 10, 0, 0)|datetime.datetime(2026, 12, 10, 11, 15)|datetime.time(11, 15)|-7",
        "'S2'|-0.05|-1.5e-07|datetime.datetime(1900, 2, 28, 0, 0)|datetime.datetime(2026, 12, 10, 23, 59, 59)|datetime.time(0, 0, 1)|'9007199254740993'",
        "'Officer: Bo'|None|None|None|None|None|None",
        "'S3'|'9999999999999999.99'|1e+300|datetime.datetime(2026, 12, 11, 0, 0)|datetime.datetime(2026, 12, 10, 0, 0)|datetime.time(12, 0)|0",
    }));
}

QTEST_MAIN(TestGridViewStorage)
#include "tst_gridviewstorage.moc"
