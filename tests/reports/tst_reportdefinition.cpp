/*
 * Checks that report definitions are read, refused and laid out as expected. XML text goes through
 * ReportDefinition::read, and the result is used in one of three ways: inspected field by field,
 * paired with sample data in a ReportDocument and rendered into an in-memory PDF to count pages,
 * or searched by shownBy for what each caption of a built-in report stands beside. The built-in
 * reports come from the reports resource, which is registered before any :/reports path is opened.
 * Refusals arrive as ReportDefinitionError exceptions whose fault, line and message the refused
 * cases compare. ReportValues::computed is checked separately, on a one-row table built from each
 * case's columns.
 */
#include "reports/ReportDefinition.h"

#include "reports/ReportDocument.h"
#include "reports/ReportValues.h"

#include <QBuffer>
#include <QFile>
#include <QPdfWriter>
#include <QTest>

namespace {

// A definition with one A4 page of the given bands (and fonts, before them).
QByteArray definition(const QByteArray &body, const QByteArray &page = "<page size=\"A4\" left=\"10\" right=\"10\" top=\"10\" bottom=\"10\"/>")
{
    return "<?xml version=\"1.0\"?>\n<varnex-report version=\"1\" title=\"Test\">\n" + page + "\n" + body + "\n</varnex-report>\n";
}

// Builds one sample row per code with empty NOTES. For each sample it also appends an empty
// results table with a SUBSTANCE column and an empty outcomes table, so results and outcomes stay
// index-aligned with the sample rows. An empty list gives a samples table with no rows and empty
// results and outcomes lists.
ReportData samples(const QStringList &codes)
{
    ReportData data;
    data.samples = DataTable({{QStringLiteral("CODE"), FieldType::String, 0, 0, true},
                              {QStringLiteral("NOTES"), FieldType::Memo, 0, 0, false}});
    DataTable results({{QStringLiteral("SUBSTANCE"), FieldType::String, 0, 0, false}});
    for (const QString &code : codes) {
        data.samples.appendRow({code, QString()});
        data.results.append(results);
        data.outcomes.append(DataTable());
    }
    return data;
}

// Reads the definition, binds it to the data and renders into a PDF held in a memory buffer, so no
// file is written; the value render returns is what the flow cases compare with their page counts.
int pages(const QByteArray &xml, const ReportData &data)
{
    const ReportDocument document(ReportDefinition::read(xml, QStringLiteral("test.xml")), data);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    return document.render(writer);
}

// What each printed caption of a built-in report shows: the items after it on its line up to the
// next caption, or, when its line holds none, the nearest item below it that it stands over (in its
// own band or the next, where a table's column heads stand over its rows). An item is named by its
// column or computed value, a join by its columns joined with "+", a blank box as "(blank)". Each time a caption is printed
// gives one entry, in the order of the definition, parted by " | ".
QString shownBy(const ReportDefinition &d, const QString &caption)
{
    // Names an item the way the expected strings of the caption table spell it. A text item is
    // "(blank)", a join is its parts joined by "+" (two address parts give
    // "BUSINESS_ADDR_1+BUSINESS_ADDR_2"), and any other item is its name.
    const auto name = [](const ReportItem &item) {
        if (item.kind == ItemKind::Text)
            return QStringLiteral("(blank)");
        return item.kind == ItemKind::Join ? item.parts.join(QLatin1Char('+')) : item.name;
    };
    // A framed text item without text is a box left blank for the officer's pen.
    const auto shows = [](const ReportItem &item) {
        // Lines and boxes never count as shown. A text item counts only when it is framed and
        // empty, so a neighbouring caption, which has text, does not count.
        return item.kind == ItemKind::Text ? item.frame && item.text.isEmpty() : item.kind != ItemKind::Line && item.kind != ItemKind::Box;
    };
    QStringList entries;
    // Every text item whose text equals the caption starts an entry of its own, so a caption
    // printed twice gives two entries.
    for (int b = 0; b < d.bands.size(); ++b) {
        for (const ReportItem &c : d.bands.at(b).items) {
            if (c.kind != ItemKind::Text || c.text != caption)
                continue;
            // Gathers the items on the caption's line. An item's top must be within 0.5 mm of the
            // caption's top, and its left edge no more than 0.5 mm before the caption's right
            // edge; the slack absorbs rounding in millimetre positions.
            QList<const ReportItem *> line;
            for (const ReportItem &item : d.bands.at(b).items)
                if (item.holdsText() && qAbs(item.rect.top() - c.rect.top()) < 0.5 && item.rect.left() > c.rect.right() - 0.5)
                    line << &item;
            // Sorting by left edge lets the scan below read the line from left to right, whatever
            // order the definition lists the items in.
            std::sort(line.begin(), line.end(), [](auto *x, auto *y) { return x->rect.left() < y->rect.left(); });
            QStringList names;
            for (const ReportItem *item : line) {
                // The first item that does not show ends the run. So in a row of caption, field,
                // caption, field, the first caption owns only the first field.
                if (!shows(*item))
                    break;
                names << name(*item);
            }
            // Looks below only when the line gave nothing: first in the caption's own band, then,
            // if still empty, in the next band. qMin stops the search at the last band.
            for (int below = b; names.isEmpty() && below < qMin(b + 2, int(d.bands.size())); ++below) {
                const ReportItem *nearest = nullptr;
                // In the caption's own band an item must start at or below the caption's bottom,
                // with 0.5 mm slack; in the next band any height will do. The item must overlap
                // the caption horizontally, and the topmost such item wins, so a column head picks
                // the first cell under it.
                for (const ReportItem &item : d.bands.at(below).items)
                    if (shows(item) && (below > b || item.rect.top() >= c.rect.bottom() - 0.5)
                        && item.rect.left() < c.rect.right() && item.rect.right() > c.rect.left()
                        && (!nearest || item.rect.top() < nearest->rect.top()))
                        nearest = &item;
                if (nearest)
                    names << name(*nearest);
            }
            // A caption with nothing on its line or below gives "(nothing)". No expected string
            // uses that value, so the comparison fails and shows it.
            entries << (names.isEmpty() ? QStringLiteral("(nothing)") : names.join(QStringLiteral(", ")));
        }
    }
    // A caption that is never printed gives "(not printed)", matching the none entries of the
    // caption table.
    return entries.isEmpty() ? QStringLiteral("(not printed)") : entries.join(QStringLiteral(" | "));
}

} // namespace

// Qt Test runs each private slot as a test. A slot with a _data partner runs once per row that
// partner adds, reading the row with QFETCH.
class TestReportDefinition : public QObject
{
    Q_OBJECT
private slots:
    void builtInReportsRead_data();
    void builtInReportsRead();
    void pageSetup_data();
    void pageSetup();
    void refused_data();
    void refused();
    void unknownColumnIsFoundBeforePrinting();
    void bandsFlowOverPagesAndColumns_data();
    void bandsFlowOverPagesAndColumns();
    void captionsShowTheirColumns_data();
    void captionsShowTheirColumns();
    void computedValues_data();
    void computedValues();
};

void TestReportDefinition::builtInReportsRead_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QString>("printer");
    // The two label reports name a printer for their page; the forms and result reports leave it
    // empty.
    const QString labelPrinter = QStringLiteral("Smart Label Printer 200 & 420");
    // The two forms and two result reports are all A4 portrait with one column.
    for (const char *form : {"FoodForm", "FeedForm", "FoodReport", "FeedReport"})
        QTest::newRow(form) << QString::fromLatin1(form) << QSizeF(210, 297) << 1 << QString();
    QTest::newRow("Label") << QStringLiteral("Label") << QSizeF(102, 54) << 1 << labelPrinter;
    // A4Label puts two columns of labels on an A4 sheet.
    QTest::newRow("A4Label") << QStringLiteral("A4Label") << QSizeF(210, 297) << 2 << labelPrinter;
}

void TestReportDefinition::builtInReportsRead()
{
    QFETCH(QString, name);
    QFETCH(QSizeF, size);
    QFETCH(int, columns);
    QFETCH(QString, printer);
    // Registers the reports resource so the :/reports paths below can be opened.
    Q_INIT_RESOURCE(reports);
    QFile file(QStringLiteral(":/reports/%1.xml").arg(name));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const ReportDefinition d = ReportDefinition::read(file.readAll(), file.fileName());
    QCOMPARE(d.page.size().toSize(), size.toSize());
    QCOMPARE(d.page.columns, columns);
    QCOMPARE(d.page.printer, printer);
    // Only A4Label sets its own column width, 102 mm per label; in every other built-in report the
    // single column spans the printable width.
    QCOMPARE(d.page.columnWidth, name == QLatin1String("A4Label") ? 102.0 : d.page.printableWidth());
}

void TestReportDefinition::pageSetup_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QSizeF>("printed");
    QTest::addColumn<QPageLayout::Orientation>("orientation");
    QTest::addColumn<double>("bandWidth");
    // Landscape A4 is 297 mm wide, so the band is 297 - 7 - 3 = 287 mm.
    QTest::newRow("A4 landscape") << QByteArray("<page size=\"A4\" orientation=\"landscape\" left=\"7\" right=\"3\"/>")
                                  << QSizeF(297, 210) << QPageLayout::Landscape << 287.0;
    // The orientation of a custom page follows from its own sizes: width 102 over height 54 is
    // landscape. Its band is 102 - 4 - 2 = 96 mm.
    QTest::newRow("custom wider than high") << QByteArray("<page size=\"custom\" width=\"102\" height=\"54\" left=\"4\" right=\"2\"/>")
                                            << QSizeF(102, 54) << QPageLayout::Landscape << 96.0;
    // With column-width given, the band is the column width, 102 mm, not the 204 mm between the
    // margins.
    QTest::newRow("columns") << QByteArray("<page size=\"A4\" left=\"4\" right=\"2\" columns=\"2\" column-width=\"102\"/>")
                             << QSizeF(210, 297) << QPageLayout::Portrait << 102.0;
    // Without column-width, three columns share A5's 148 mm equally; getting exactly 148/3
    // requires the absent margins to count as zero.
    QTest::newRow("columns share the width") << QByteArray("<page size=\"A5\" columns=\"3\"/>")
                                             << QSizeF(148, 210) << QPageLayout::Portrait << 148.0 / 3;
}

void TestReportDefinition::pageSetup()
{
    QFETCH(QByteArray, page);
    QFETCH(QSizeF, printed);
    QFETCH(QPageLayout::Orientation, orientation);
    QFETCH(double, bandWidth);
    // One empty sample band is enough body for the page element to be read and checked.
    const ReportDefinition d = ReportDefinition::read(definition("<band each=\"sample\" height=\"10\"/>", page), QStringLiteral("p.xml"));
    QCOMPARE(d.page.size(), printed);
    QCOMPARE(d.page.orientation, orientation);
    QCOMPARE(d.page.bandWidth(), bandWidth);
    // The layout handed to Qt must agree, in whole millimetres, with the size the definition
    // reports.
    QCOMPARE(d.page.pageLayout().fullRect(QPageLayout::Millimeter).size().toSize(), printed.toSize());
}

void TestReportDefinition::refused_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("fault");
    const QByteArray band = "<band each=\"sample\" height=\"20\">\n";
    QTest::newRow("not XML") << QByteArray("PK\x03\x04\x14\x00binary") << 1 << QStringLiteral("not well-formed XML");
    QTest::newRow("empty") << QByteArray() << 1 << QStringLiteral("not well-formed XML");
    QTest::newRow("a designer's .fr3")
        << QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TfrxReport Version=\"6.9\">\n<TfrxReportPage/>\n</TfrxReport>")
        << 2 << QStringLiteral("this is not a report definition of this program: its first element is <TfrxReport>");
    // A root in another namespace is refused even though its local name matches.
    QTest::newRow("in a namespace")
        << QByteArray("<varnex-report xmlns=\"urn:other\" version=\"1\"/>") << 1
        << QStringLiteral("this is not a report definition of this program: its first element is <varnex-report>");
    QTest::newRow("later version") << QByteArray("<varnex-report version=\"2\"/>") << 1 << QStringLiteral("version \"2\" of the format");
    QTest::newRow("document type")
        << QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>\n<varnex-report version=\"1\"/>")
        << 2 << QStringLiteral("a document type declaration is not allowed");
    QTest::newRow("unknown attribute") << definition(band + "<text x=\"0\" y=\"0\" width=\"10\" height=\"5\" colour=\"red\">a</text></band>")
                                       << 5 << QStringLiteral("<text> has no attribute \"colour\"");
    QTest::newRow("unknown element") << definition(band + "<script>print()</script></band>") << 5
                                     << QStringLiteral("<script> cannot stand in <band>");
    QTest::newRow("item leaves its band")
        << definition(band + "\n<field x=\"150\" y=\"0\" width=\"50.5\" height=\"5\" name=\"CODE\"/></band>") << 6
        << QStringLiteral("the item reaches 200.5 mm across a band 190 mm wide");
    // Top 18 plus height 5 reaches 23 mm, past the 20 mm band.
    QTest::newRow("item below its band")
        << definition(band + "<field x=\"0\" y=\"18\" width=\"50\" height=\"5\" name=\"CODE\"/></band>") << 5
        << QStringLiteral("the item reaches 23 mm down a band 20 mm high");
    // Exponent notation is not taken as a number, even though it denotes one.
    QTest::newRow("not a number") << definition(band + "<line x1=\"0\" y1=\"1e3\" x2=\"5\" y2=\"0\"/></band>") << 5
                                  << QStringLiteral("y1=\"1e3\" is not a number");
    // A4's 297 mm less 10 mm top and bottom margins gives 277 mm, the top of the allowed band
    // height range.
    QTest::newRow("band taller than the page") << definition("<band each=\"sample\" height=\"280\"/>") << 4
                                               << QStringLiteral("height=\"280\" is out of range (0.5 to 277)");
    QTest::newRow("unknown value") << definition(band + "<value x=\"0\" y=\"0\" width=\"10\" height=\"5\" name=\"script\"/></band>")
                                   << 5 << QStringLiteral("there is no computed value named \"script\"");
    QTest::newRow("unknown font") << definition(band + "<text x=\"0\" y=\"0\" width=\"10\" height=\"5\" font=\"big\">a</text></band>")
                                  << 5 << QStringLiteral("there is no font named \"big\"");
    // Column names are checked for form while reading, so punctuation such as ";--" is refused
    // before any data is touched.
    QTest::newRow("column name with SQL") << definition(band + "<field x=\"0\" y=\"0\" width=\"10\" height=\"5\" name=\"CODE;--\"/></band>")
                                          << 5 << QStringLiteral("name=\"CODE;--\" is not a column name");
    // The each attribute takes only once, sample, result or outcome.
    QTest::newRow("scope unknown") << definition("<band each=\"page\" height=\"5\"/>") << 4
                                   << QStringLiteral("each=\"page\" is not one of once, sample, result, outcome");
    QTest::newRow("sample bands apart")
        << definition("<band each=\"sample\" height=\"5\"/>\n<band each=\"once\" height=\"5\"/>\n<band each=\"result\" height=\"5\"/>")
        << 6 << QStringLiteral("a band for the samples after a closing once band");
    QTest::newRow("no bands") << definition("") << 5 << QStringLiteral("the report has no <band>");
    QTest::newRow("page not first") << QByteArray("<varnex-report version=\"1\">\n<band each=\"once\" height=\"5\"/>\n</varnex-report>")
                                    << 2 << QStringLiteral("<band> before <page>");
    // A custom 102 x 54 mm page is wider than high, so portrait contradicts it.
    QTest::newRow("custom page turned wrongly")
        << definition("<band each=\"sample\" height=\"5\"/>", "<page size=\"custom\" width=\"102\" height=\"54\" orientation=\"portrait\"/>")
        << 3 << QStringLiteral("orientation=\"portrait\" disagrees with a custom page 102 mm wide and 54 mm high");
    // 210 - 4 - 3 = 203 mm between the margins, less than the 204 mm that two 102 mm columns need.
    QTest::newRow("columns too wide")
        << definition("<band each=\"sample\" height=\"5\"/>", "<page size=\"A4\" left=\"4\" right=\"3\" columns=\"2\" column-width=\"102\"/>")
        << 3 << QStringLiteral("2 columns of 102 mm do not fit the 203 mm between the margins");
    QTest::newRow("half a column")
        << definition("<band each=\"sample\" height=\"5\"/>", "<page size=\"A4\" columns=\"1.5\"/>")
        << 3 << QStringLiteral("columns=\"1.5\" is not a whole number");
    QTest::newRow("text outside an item") << definition(band + "loose words</band>") << 5
                                          << QStringLiteral("text \"loose words\" stands outside a <text> item");
    QTest::newRow("join without parts") << definition(band + "<join x=\"0\" y=\"0\" width=\"10\" height=\"5\"></join></band>") << 5
                                        << QStringLiteral("a <join> without any <part>");
    // grow is accepted only while wrap stays on.
    QTest::newRow("grow without wrap")
        << definition(band + "<field x=\"0\" y=\"0\" width=\"10\" height=\"5\" name=\"A\" grow=\"true\" wrap=\"false\"/></band>") << 5
        << QStringLiteral("grow=\"true\" needs wrapped text");
    QTest::newRow("too large") << QByteArray(ReportDefinition::MaxBytes + 1, ' ') << 0 << QStringLiteral("the file is larger than 1024 KiB");
}

void TestReportDefinition::refused()
{
    QFETCH(QByteArray, xml);
    QFETCH(int, line);
    QFETCH(QString, fault);
    try {
        // Any name will do here; the test checks that the error carries it back unchanged.
        ReportDefinition::read(xml, QStringLiteral("Reports/FoodForm.fr3"));
        QFAIL("read");
    } catch (const ReportDefinitionError &e) {
        QCOMPARE(e.fileName(), QStringLiteral("Reports/FoodForm.fr3"));
        // Faults are matched by their start, so detail after the expected text does not matter;
        // the full fault is printed if the check fails.
        QVERIFY2(e.fault().startsWith(fault), qPrintable(e.fault()));
        QCOMPARE(e.line(), line);
        // The message joins the file name and the line number ahead of the fault.
        QVERIFY(e.message().startsWith(QStringLiteral("The report definition \"Reports/FoodForm.fr3\" cannot be used: line %1: ").arg(line)));
    }
}

void TestReportDefinition::unknownColumnIsFoundBeforePrinting()
{
    // A misspelt column of a result band is found although no sample has results.
    const QByteArray xml = definition("<band each=\"sample\" height=\"5\"/>\n<band each=\"result\" height=\"5\">\n"
                                      "<field x=\"0\" y=\"0\" width=\"20\" height=\"5\" name=\"SUBSTANSE\"/></band>");
    try {
        ReportDocument(ReportDefinition::read(xml, QStringLiteral("r.xml")), samples({QStringLiteral("A1")}));
        QFAIL("made");
    } catch (const ReportDefinitionError &e) {
        QCOMPARE(e.line(), 6);
        QCOMPARE(e.fault(), QStringLiteral("there is no column \"SUBSTANSE\" in the laboratory results of a report"));
    }
}

void TestReportDefinition::bandsFlowOverPagesAndColumns_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("pages");
    const QByteArray once = "<band each=\"once\" height=\"20\"/>\n";
    // The first sample shares its page with the once band, and each later sample starts a new one,
    // so three samples make three pages.
    QTest::newRow("new page from the second sample on") << definition(once + "<band each=\"sample\" height=\"20\" new-page=\"true\"/>") << 3 << 3;
    // The page holds 277 mm. The once band and two sample bands take 20 + 100 + 100 = 220 mm and
    // fit; the third 100 mm band does not, giving two pages.
    QTest::newRow("bands fill the page") << definition(once + "<band each=\"sample\" height=\"100\"/>") << 3 << 2;
    // 277 mm holds four 69 mm bands (276 mm) per column, and two columns make eight per page, so
    // 17 samples need 8 + 8 + 1, three pages.
    QTest::newRow("columns before pages")
        << definition("<band each=\"sample\" height=\"69\"/>", "<page size=\"A4\" left=\"4\" right=\"2\" top=\"10\" bottom=\"10\" columns=\"2\" column-width=\"102\"/>")
        << 17 << 3;
    // Both rows use the same definition: 20 + 120 + 120 = 260 mm fits one page. Only the row
    // tagged "a grown band moves on" lengthens the first code, so its grown band pushes the second
    // sample over.
    QTest::newRow("a grown band moves on")
        << definition(once + "<band each=\"sample\" height=\"120\"><field x=\"0\" y=\"0\" width=\"30\" height=\"5\" name=\"CODE\" grow=\"true\"/></band>")
        << 2 << 2;
    QTest::newRow("an ungrown band stays")
        << definition(once + "<band each=\"sample\" height=\"120\"><field x=\"0\" y=\"0\" width=\"30\" height=\"5\" name=\"CODE\" grow=\"true\"/></band>")
        << 2 << 1;
}

void TestReportDefinition::bandsFlowOverPagesAndColumns()
{
    QFETCH(QByteArray, xml);
    QFETCH(int, samples);
    QFETCH(int, pages);
    QStringList codes;
    for (int i = 0; i < samples; ++i)
        codes << QStringLiteral("C%1").arg(i);
    // The row is chosen by its data tag. Forty words cannot fit one line of a 30 mm field, so the
    // growing field makes the first band taller.
    if (QTest::currentDataTag() == QByteArray("a grown band moves on"))
        codes[0] = QStringLiteral("word ").repeated(40);
    // The :: prefixes reach the file's helpers, which the local variables samples and pages hide.
    QCOMPARE(::pages(xml, ::samples(codes)), pages);
}

// Every caption of the four forms and result reports against the column it must show, as the
// officer reads them on paper; a caption the report must not print shows as "(not printed)".
void TestReportDefinition::captionsShowTheirColumns_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("foodForm");
    QTest::addColumn<QString>("feedForm");
    QTest::addColumn<QString>("foodReport");
    QTest::addColumn<QString>("feedReport");
    const char *none = "(not printed)";
    // Each row holds a caption and what shownBy must return for the food form, feed form, food
    // result report and feed result report, in that order. " | " means the caption is printed more
    // than once: FoodReport prints "Sub-category:" three times over three columns. ", " means
    // several items follow it on one line.
    const char *rows[][5] = {
        {"National ref:", "CODE", "CODE", "CODE", "CODE"},
        {"Business ID:", "BUSINESS_ID", "BUSINESS_ID", "BUSINESS_ID", "BUSINESS_ID"},
        {"Food Authority:", "LOCAL_AUTHORITY_DESCRIPTION", "LOCAL_AUTHORITY_DESCRIPTION", "LOCAL_AUTHORITY_DESCRIPTION",
         "LOCAL_AUTHORITY_DESCRIPTION"},
        {"Sample No.:", "LA_SAMPLENO", "LA_SAMPLENO", "LA_SAMPLENO", "LA_SAMPLENO"},
        {"Premises Name:", "PREMISES_NAME", "PREMISES_NAME", "PREMISES_NAME", "PREMISES_NAME"},
        {"Sampling Officer:", "SAMPLE_OFFICER_NAME", "SAMPLE_OFFICER_NAME", "SAMPLE_OFFICER_NAME", "SAMPLE_OFFICER_NAME"},
        {"Address:", "BUSINESS_ADDR_1+BUSINESS_ADDR_2+BUSINESS_ADDR_3+BUSINESS_ADDR_4+BUSINESS_POSTCODE",
         "BUSINESS_ADDR_1+BUSINESS_ADDR_2+BUSINESS_ADDR_3+BUSINESS_ADDR_4+BUSINESS_POSTCODE",
         "BUSINESS_ADDR_1+BUSINESS_ADDR_2+BUSINESS_ADDR_3+BUSINESS_ADDR_4+BUSINESS_POSTCODE",
         "BUSINESS_ADDR_1+BUSINESS_ADDR_2+BUSINESS_ADDR_3+BUSINESS_ADDR_4+BUSINESS_POSTCODE"},
        {"Analysis Type:", "analysisType", "analysisType", "analysisType", "analysisType"},
        {"Date sample taken:", "SAMPLE_DATE", "SAMPLE_DATE", "SAMPLE_DATE", "SAMPLE_DATE"},
        {"Time:", "SAMPLE_TIME", "SAMPLE_TIME", "SAMPLE_TIME", "SAMPLE_TIME"},
        {"Premises type:", none, "PREMISES_TYPE__CODE", none, "PREMISES_TYPE__CODE"},
        // The food reports' own wording for the premises type and the national food code lines.
        {"Premises type (national food authority code, A to J):", "PREMISES_TYPE__CODE", none, "PREMISES_TYPE__CODE", none},
        {"Enforcement/Investigative:", "enforcement", "enforcement", "enforcement", "enforcement"},
        {"Surveillance/Monitoring:", "surveillance", "surveillanceUnlessEnforcement", "surveillance", "surveillance"},
        {"Sample Type:", "SAMPLE_TYPE_DESCRIPTION", "SAMPLE_TYPE_DESCRIPTION", "SAMPLE_TYPE__CODE+SAMPLE_TYPE_DESCRIPTION",
         "SAMPLE_TYPE_DESCRIPTION"},
        {"Was the sample taken as part of a survey?", "survey", "survey", "survey", "survey"},
        {"Follow up sample:", "followUp", "followUp", "followUp", "followUp"},
        {"If yes, as part of the following survey:", "SURVEY_BODY_DESCRIPTION", "SURVEY_BODY_DESCRIPTION",
         "SURVEY_BODY_DESCRIPTION", "SURVEY_BODY_DESCRIPTION"},
        {"If 'YES', Index Sample Number:", "INDEX_NUMBER", "INDEX_NUMBER", "INDEX_NUMBER", "INDEX_NUMBER"},
        {"Relevent Survey Number:", "SURVEY_NUMBER", "SURVEY_NUMBER", "SURVEY_NUMBER", "SURVEY_NUMBER"},
        {"Food sample taken as part of a food borne illness investigation:", "foodPoisoning", none, "foodPoisoning", none},
        {"If 'YES', including relevant outbreak number:", "DETAILS", none, "DETAILS", none},
        {"Brand name of food:", "BRAND_NAME", none, "BRAND_NAME", none},
        {"Risk category (Food standard)", "RISK_CATEGORY_FOOD_STAND__CODE", none, none, none},
        {"Risk category (Food standard):", none, none, "RISK_CAT_FS_DESCRIPTION", none},
        {"Description / true name of food:", "FOOD_DESCRIPTION", none, "FOOD_DESCRIPTION", none},
        {"Nature of product:", "PRODUCT_DESCRIPTION", none, "PRODUCT_DESCRIPTION", none},
        {"National food code:", "MAFF__CODE", none, "MAFF__CODE", none},
        {"Food code details:", "MAFF_DESCRIPTION", none, "MAFF_DESCRIPTION", none},
        {"Category:", "CATEGORY_DESCRIPTION", none, "CATEGORY_DESCRIPTION", none},
        {"Sub-category:", "SUB_CATEGORY_DESCRIPTION", none,
         "SUB_CATEGORY_DESCRIPTION | SUB_CATEGORY_2_DESCRIPTION | SUB_CATEGORY_3_DESCRIPTION", none},
        {"Sub-category 2:", "SUB_CATEGORY_2_DESCRIPTION", none, none, none},
        {"Sub-category 3:", "SUB_CATEGORY_3_DESCRIPTION", none, none, none},
        {"Manufacturer:", "MANUFACTURER", none, "MANUFACTURER", none},
        {"Distributor/supplier:", "DISTRIBUTER", none, "DISTRIBUTER", none},
        {"Importer (if approp.):", "IMPORTER", none, none, none},
        {"Importer (if approp):", none, none, "IMPORTER", none},
        {"Country of origin:", "COUNTRY", none, "COUNTRY", none},
        {"Feed name:", none, "BRAND_NAME", none, "BRAND_NAME"},
        {"Description / true name of Feed:", none, "FOOD_DESCRIPTION", none, "FOOD_DESCRIPTION"},
        {"Animal species:", none, "ANIMAL_SPECIES_DESCRIPTION", none, "ANIMAL_SPECIES_DESCRIPTION"},
        {"Feed category:", none, "CATEGORY_DESCRIPTION", none, "CATEGORY_DESCRIPTION"},
        {"Sub-category 1:", none, "SUB_CATEGORY_DESCRIPTION", none, "SUB_CATEGORY_DESCRIPTION"},
        {"Additional product information:", none, "ADDITIONAL_INFO", none, "ADDITIONAL_INFO"},
        {"Business type:", none, "LABEL_BUSINESS_TYPE__CODE", none, "LABEL_BUSINESS_TYPE__CODE"},
        {"Manufacturers regirstration no:", none, "LABEL_REGISTRATION_NUMBER", none, "LABEL_REGISTRATION_NUMBER"},
        {"Business Name/Address (label):", none, "LABEL_BUSINESS_ADDRESS", none, "LABEL_BUSINESS_ADDRESS"},
        {"Packaging provided:", "PACKAGING_DESCRIPTION", "PACKAGING_DESCRIPTION", "PACKAGING_DESCRIPTION",
         "PACKAGING_DESCRIPTION"},
        {"Packaging material:", "MATERIAL_DESCRIPTION", none, "MATERIAL_DESCRIPTION", none},
        {"Quantity/Pack size:", "QUANTITY+PACK_SIZE", "QUANTITY+PACK_SIZE", "QUANTITY, PACK_SIZE_DESCRIPTION",
         "QUANTITY+PACK_SIZE"},
        {"Batch or lot number:", "BATCH_NUMBER", "BATCH_NUMBER", "BATCH_NUMBER", "BATCH_NUMBER"},
        {"Health mark:", "HEALTH_MARK", none, "HEALTH_MARK", none},
        {"Date of manufacture:", none, "DATE_OF_MANUFACTURE", none, "DATE_OF_MANUFACTURE"},
        {"Durability date:", "DURABILITY_DESCRIPTION, durability", "DURABILITY_DESCRIPTION, durability",
         "DURABILITY_DESCRIPTION, durability", "DURABILITY_DESCRIPTION, durability"},
        {"Conditions at securing sample:", "CONDITION_DESCRIPTION", "CONDITION_DESCRIPTION", "CONDITION_DESCRIPTION",
         "CONDITION_DESCRIPTION"},
        {"If Other:", "OTHER_CONDITION", "OTHER_CONDITION", "OTHER_CONDITION", "OTHER_CONDITION"},
        {"Product temperature (ºC):", "TEMPERATURE_STR", none, "TEMPERATURE_STR", none},
        {"Was the sample taken in compliance with Code of Practice requirements?", "copCondition", "copCondition", none, none},
        {"If 'NO', reason:", "NOT_COP", "NOT_COP", none, none},
        {"Laboratory sample was sent to:", "LABORATORY_DESCRIPTION", "LABORATORY_DESCRIPTION", none, none},
        // The feed editor never asks the transport question: its form leaves the answer to the pen.
        {"Was the the sample transported to Laboratory in compliance with Code of Practice?", "copLab", "(blank)", none, none},
        {"Description of analysis requested", "ANALYSIS_TEXT", "ANALYSIS_TEXT", none, none},
        {"Additional information: (Including details of type of analysis)", "SAMPLE_COMMENTS", "SAMPLE_COMMENTS", none, none},
        {"Analysts comments:", none, none, "LABORATORY_COMMENTS", none},
        {"Public analyst comments:", none, none, none, "LABORATORY_COMMENTS"},
        {"Substance", none, none, "SUBSTANCE", none},
        {"Test substance", none, none, none, "SUBSTANCE"},
        {"Units tested", none, none, "LAB_UNIT", "LAB_UNIT"},
        {"Test result", none, none, "OUTPUT", "OUTPUT"},
        {"Analysis group", none, none, "FAIL_GROUP", "FAIL_GROUP"},
        {"Code", none, none, "FAIL_CODE_2", "FAIL_CODE_2"},
        {"Outcome", none, none, "DETAILS", "DETAILS"}};
    // The caption doubles as the row tag. Captions are decoded as UTF-8 because one holds a
    // non-ASCII character; column names are Latin-1.
    for (const auto &row : rows)
        QTest::newRow(row[0]) << QString::fromUtf8(row[0]) << QString::fromLatin1(row[1]) << QString::fromLatin1(row[2])
                              << QString::fromLatin1(row[3]) << QString::fromLatin1(row[4]);
}

void TestReportDefinition::captionsShowTheirColumns()
{
    // Registers the resource before the four built-in definitions are opened below.
    Q_INIT_RESOURCE(reports);
    QFETCH(QString, caption);
    QFETCH(QString, foodForm);
    QFETCH(QString, feedForm);
    QFETCH(QString, foodReport);
    QFETCH(QString, feedReport);
    QStringList wrong;
    // All four reports are checked before the test fails, so one run lists every report where the
    // caption shows something else.
    for (const auto &[report, expected] : {std::pair{"FoodForm", foodForm}, std::pair{"FeedForm", feedForm},
                                           std::pair{"FoodReport", foodReport}, std::pair{"FeedReport", feedReport}}) {
        QFile file(QStringLiteral(":/reports/%1.xml").arg(QLatin1String(report)));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString shown = shownBy(ReportDefinition::read(file.readAll(), file.fileName()), caption);
        if (shown != expected)
            wrong << QStringLiteral("%1: \"%2\" shows %3, not %4").arg(QLatin1String(report), caption, shown, expected);
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
}

// The values the reports work out from a sample's columns, from the columns' stored codes.
void TestReportDefinition::computedValues_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariantMap>("columns");
    QTest::addColumn<QString>("printed");
    struct Case
    {
        const char *tag;
        const char *name;
        QVariantMap columns;
        const char *printed;
    };
    // Durability E prints month and year, U the full date and N "N/A", so the day is read only for
    // U. additionalInfo turns R, P and N into words for micro samples only: another micro value
    // prints empty, and chemical samples print the stored text as it is.
    const QList<Case> cases = {
        {"micro", "analysisType", {{"ANALYSIS_TYPE", "M"}}, "Micro"},
        {"chemical", "analysisType", {{"ANALYSIS_TYPE", "C"}}, "Chemical"},
        {"enforcement for E", "enforcement", {{"REASON__CODE", "E"}}, "YES"},
        {"enforcement for S", "enforcement", {{"REASON__CODE", "S"}}, "NO"},
        {"surveillance for S", "surveillance", {{"REASON__CODE", "S"}}, "YES"},
        {"surveillance for E", "surveillance", {{"REASON__CODE", "E"}}, "NO"},
        {"surveillance for another code", "surveillance", {{"REASON__CODE", "X"}}, "NO"},
        {"feed surveillance for E", "surveillanceUnlessEnforcement", {{"REASON__CODE", "E"}}, "NO"},
        {"feed surveillance for S", "surveillanceUnlessEnforcement", {{"REASON__CODE", "S"}}, "YES"},
        {"feed surveillance for another code", "surveillanceUnlessEnforcement", {{"REASON__CODE", "X"}}, "YES"},
        {"survey", "survey", {{"FLAG_SURVEY", "T"}}, "YES"},
        {"no survey", "survey", {{"FLAG_SURVEY", "F"}}, "NO"},
        {"follow-up", "followUp", {{"FLAG_FOLLOW_UP", "T"}}, "YES"},
        {"no follow-up", "followUp", {{"FLAG_FOLLOW_UP", "F"}}, "NO"},
        {"food poisoning", "foodPoisoning", {{"FLAG_FOOD_POISONING", "T"}}, "YES"},
        {"no food poisoning", "foodPoisoning", {{"FLAG_FOOD_POISONING", "F"}}, "NO"},
        {"taken to the code of practice", "copCondition", {{"FLAG_COP_CONDITION", "T"}}, "YES"},
        {"not taken to the code of practice", "copCondition", {{"FLAG_COP_CONDITION", "F"}}, "NO"},
        {"transported to the code of practice", "copLab", {{"FLAG_COP_LAB", "T"}}, "YES"},
        {"not transported to the code of practice", "copLab", {{"FLAG_COP_LAB", "F"}}, "NO"},
        {"durability E", "durability", {{"DURABILITY__CODE", "E"}, {"DURABILITY_DAY", 5}, {"DURABILITY_MONTH", 3}, {"DURABILITY_YEAR", 2014}}, "03/2014"},
        {"durability N", "durability", {{"DURABILITY__CODE", "N"}, {"DURABILITY_DAY", 5}, {"DURABILITY_MONTH", 3}, {"DURABILITY_YEAR", 2014}}, "N/A"},
        {"durability U", "durability", {{"DURABILITY__CODE", "U"}, {"DURABILITY_DAY", 5}, {"DURABILITY_MONTH", 3}, {"DURABILITY_YEAR", 2014}}, "05/03/2014"},
        {"micro caption", "additionalInfoCaption", {{"ANALYSIS_TYPE", "M"}}, "Sample taken from:"},
        {"chemical caption", "additionalInfoCaption", {{"ANALYSIS_TYPE", "C"}}, "Additional category information:"},
        {"micro R", "additionalInfo", {{"ANALYSIS_TYPE", "M"}, {"ADDITIONAL_INFO", "R"}}, "Retailer"},
        {"micro P", "additionalInfo", {{"ANALYSIS_TYPE", "M"}, {"ADDITIONAL_INFO", "P"}}, "Producer"},
        {"micro N", "additionalInfo", {{"ANALYSIS_TYPE", "M"}, {"ADDITIONAL_INFO", "N"}}, "N/A"},
        {"micro, another value", "additionalInfo", {{"ANALYSIS_TYPE", "M"}, {"ADDITIONAL_INFO", "Shop"}}, ""},
        {"chemical P as stored", "additionalInfo", {{"ANALYSIS_TYPE", "C"}, {"ADDITIONAL_INFO", "P"}}, "P"},
        {"chemical text as stored", "additionalInfo", {{"ANALYSIS_TYPE", "C"}, {"ADDITIONAL_INFO", "Organic range"}}, "Organic range"}};
    // Each case becomes a row tagged with its description, holding the computed value's name, the
    // sample's columns and the expected text.
    for (const Case &c : cases)
        QTest::newRow(c.tag) << QString::fromLatin1(c.name) << c.columns << QString::fromLatin1(c.printed);
}

void TestReportDefinition::computedValues()
{
    QFETCH(QString, name);
    QFETCH(QVariantMap, columns);
    QFETCH(QString, printed);
    QList<FieldDef> fields;
    // QVariantMap iterates keys in sorted order and values() follows the same order, so the row
    // appended below lines up with these fields. Integer values get Int32 columns; all others get
    // String.
    for (auto it = columns.cbegin(); it != columns.cend(); ++it)
        fields.append({it.key(), it.value().typeId() == QMetaType::Int ? FieldType::Int32 : FieldType::String});
    DataTable sample(fields);
    // appendRow must report success before a value is computed from row 0.
    QVERIFY(sample.appendRow(columns.values()));
    QCOMPARE(ReportValues::computed(name, sample, 0), printed);
}

QTEST_MAIN(TestReportDefinition)
#include "tst_reportdefinition.moc"
