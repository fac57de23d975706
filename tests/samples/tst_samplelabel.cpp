// The label declarations: the formatted text as printed, and the structured text read back whole,
// also from hostile or damaged input.
#include "samples/SampleLabel_Unt.h"

#include "base/VarnexError.h"

#include <QTest>

// Builds TFoodLabel values directly and checks AsFormattedText output, the AsXML/SetAsXML round
// trip, and what SetAsXML refuses.
class TestSampleLabel : public QObject
{
    Q_OBJECT

private slots:
    void formattedText_data();
    void formattedText();
    void everyBlockShowsItsOwnProperties();
    void xmlRoundTripKeepsEveryProperty();
    void xmlDropsWhatXmlCannotHold();
    void unreadableXmlIsRefused_data();
    void unreadableXmlIsRefused();
};

void TestSampleLabel::formattedText_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("expected");
    // b4 indents the Declared and Declaration lines; b12 indents each line of a declaration.
    const QString b4(4, ' '), b12(12, ' ');
    // With nothing declared the text is empty, though an expiry date is set. No expected text in
    // any row shows the date.
    QTest::newRow("nothing declared") << 0 << QString();
    // The title with its colon is padded to 25 characters. The declaration follows on lines of its
    // own, each indented 12.
    QTest::newRow("meat content") << 1
                                  << "Meat content:            \r\n" + b4 + "Declared:     Yes\r\n" + b4 +
                                         "Declaration:  \r\n" + b12 + "25%\r\n";
    // With no declaration the block has only two lines: the title and Declared.
    QTest::newRow("vegetarian: two lines") << 2
                                           << "Suitable for vegetarians:\r\n" + b4 +
                                                  "Declared:     Suitable for vegans\r\n";
    // "Not suitable for vegatarians:" is 29 characters and is cut to 25, giving "Not suitable for
    // vegatari". The CRLF-separated allergens become one indented line each.
    QTest::newRow("two-line allergens, title cut to 25") << 3
                                                         << "Alergen notice:          \r\n" + b4 + "Declared:     Yes\r\n" +
                                                                b4 + "Declaration:  \r\n" + b12 + "Eggs\r\n" + b12 +
                                                                "Milk\r\n" + "Not suitable for vegatari\r\n" + b4 +
                                                                "Declared:     Contains meat\r\n";
    // A declared value with no declaration gives no Declaration line.
    QTest::newRow("declared, no declaration") << 4 << "Added water:             \r\n" + b4 + "Declared:     N/A\r\n";
}

void TestSampleLabel::formattedText()
{
    QFETCH(int, which);
    QFETCH(QString, expected);
    TFoodLabel label;
    label.ExpiryDate = QDateTime(QDate(2030, 1, 2), QTime(0, 0));
    if (which == 1) {
        label.MeatContentDeclared = "Yes";
        label.MeatContentDecaration = "25%";
    } else if (which == 2) {
        label.SuitableForVegetarians = "Suitable for vegans";
    } else if (which == 3) {
        label.AlergenNoticeDeclared = "Yes";
        label.AlergenNoticeDeclaration = "Eggs\r\nMilk";
        label.NotSuitableForVegetarians = "Contains meat";
    } else if (which == 4) {
        label.AddedWaterDeclared = "N/A";
    }
    QCOMPARE(label.AsFormattedText(), expected);
}

// Each block of the formatted text with its title, its declared value and its declaration, in
// order; every property holds a value of its own, so a block that shows another's shows wrong.
void TestSampleLabel::everyBlockShowsItsOwnProperties()
{
    TFoodLabel label;
    label.MeatContentDeclared = "Yes";
    label.MeatContentDecaration = "25% pork";
    label.PresevativesDeclared = "No";
    label.PreservativesDeclaration = "E250";
    label.OtheradditivesDeclared = "N/A";
    label.OtherAdditivesDeclaration = "Colour\r\nMSG";
    label.AddedWaterDeclared = "Yes (5%)";
    label.AddedWaterDeclaration = "Added water 5%";
    label.AlergenNoticeDeclared = "Yes (bold)";
    label.AlergenNoticeDeclaration = "Eggs\r\nMilk";
    label.SuitableForVegetarians = "Suitable for vegans";
    label.NotSuitableForVegetarians = "Contains gelatine";
    label.OtherDeclarationsDeclared = "Yes (frozen)";
    label.OtherDeclarations = "Previously frozen";
    const QString in4(4, ' '), in12(12, ' ');
    // leftJustified with truncate true both pads and cuts to 25. "Suitable for vegetarians:" is
    // exactly 25 characters, so it gets neither.
    const auto block = [&](const QString &title, const QString &declared, const QStringList &declaration) {
        QString text = (title + ':').leftJustified(25, ' ', true) + "\r\n" + in4 + "Declared:     " + declared + "\r\n";
        if (!declaration.isEmpty())
            text += in4 + "Declaration:  \r\n";
        for (const QString &line : declaration)
            text += in12 + line + "\r\n";
        return text;
    };
    // The expected order of the eight blocks. Each holds a distinct value, so a swapped property
    // shows up.
    QCOMPARE(label.AsFormattedText(), block("Meat content", "Yes", {"25% pork"}) + block("Preservatives", "No", {"E250"})
                                          + block("Other additives", "N/A", {"Colour", "MSG"})
                                          + block("Added water", "Yes (5%)", {"Added water 5%"})
                                          + block("Alergen notice", "Yes (bold)", {"Eggs", "Milk"})
                                          + block("Suitable for vegetarians", "Suitable for vegans", {})
                                          + block("Not suitable for vegatarians", "Contains gelatine", {})
                                          + block("Any other declarations", "Yes (frozen)", {"Previously frozen"}));
}

namespace {

// Holds values that need care in XML: markup characters, CRLF with an empty line, surrounding
// blanks, characters outside the BMP, a CDATA terminator with a closing tag, and milliseconds in
// the date.
TFoodLabel fullLabel()
{
    TFoodLabel l;
    l.MeatContentDeclared = "Yes";
    l.MeatContentDecaration = "25% <pork> & \"beef\"";
    l.PresevativesDeclared = "No";
    l.PreservativesDeclaration = "E250";
    l.OtheradditivesDeclared = "Yes";
    l.OtherAdditivesDeclaration = "Colour\r\nMSG";
    l.AddedWaterDeclared = "N/A";
    l.AddedWaterDeclaration = "  leading and trailing blanks  ";
    l.AlergenNoticeDeclared = "Yes";
    l.AlergenNoticeDeclaration = "Eggs\r\n\r\nMilk ✓ 🥚";
    l.SuitableForVegetarians = "Not suitable for vegans";
    l.NotSuitableForVegetarians = "Contains gelatine";
    l.OtherDeclarationsDeclared = "Yes";
    l.OtherDeclarations = "Previously frozen]]> </FoodLabel>";
    l.ExpiryDate = QDateTime(QDate(2031, 12, 31), QTime(23, 59, 58, 7));
    return l;
}

} // namespace

void TestSampleLabel::xmlRoundTripKeepsEveryProperty()
{
    const TFoodLabel saved = fullLabel();
    TFoodLabel read;
    read.SetAsXML(saved.AsXML());
    // Equality covers every property, so any value lost or altered in XML fails here.
    QVERIFY(read == saved);
    QCOMPARE(read.AsFormattedText(), saved.AsFormattedText());

    // A label without expiry date and with empty texts comes back so, not with old values.
    TFoodLabel empty;
    // read is reused on purpose, so SetAsXML must clear what the new XML does not hold, the date
    // included.
    read.SetAsXML(empty.AsXML());
    QVERIFY(read == empty);
    QVERIFY(!read.ExpiryDate.isValid());

    // Elements of a later version of the same layout are passed over.
    read.SetAsXML("<FoodLabel version=\"1\"><Future><Nested>x</Nested></Future>"
                  "<MeatContentDeclared>No</MeatContentDeclared></FoodLabel>");
    QCOMPARE(read.MeatContentDeclared, QString("No"));
}

void TestSampleLabel::xmlDropsWhatXmlCannotHold()
{
    TFoodLabel label;
    // BEL, NUL, U+FFFF and a lone surrogate cannot appear in XML 1.0. Only these are dropped,
    // which leaves "bell nulendx".
    label.OtherDeclarations = QString("bell\x07 nul") + QChar(0) + "end" + QChar(0xFFFF) + QChar(0xD800) + "x";
    const QString xml = label.AsXML();
    TFoodLabel read;
    read.SetAsXML(xml);
    QCOMPARE(read.OtherDeclarations, QString("bell nulendx"));
}

void TestSampleLabel::unreadableXmlIsRefused_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("says"); // empty: only that it cannot be read
    QTest::newRow("not xml") << "Meat content: Yes" << QString();
    QTest::newRow("cut short") << "<FoodLabel version=\"1\"><MeatContentDeclared>Yes" << QString();
    QTest::newRow("another root") << "<Label version=\"1\"/>" << QString();
    QTest::newRow("newer version") << "<FoodLabel version=\"2\"/>" << QString();
    QTest::newRow("no version") << "<FoodLabel/>" << QString();
    QTest::newRow("bad date") << "<FoodLabel version=\"1\"><ExpiryDate>tomorrow</ExpiryDate></FoodLabel>" << QString();
    QTest::newRow("undeclared entity") << "<FoodLabel version=\"1\"><OtherDeclarations>&xxe;</OtherDeclarations></FoodLabel>"
                                       << QString();
    // An entity declared in a DOCTYPE is refused, not resolved.
    QTest::newRow("external entity") << "<!DOCTYPE FoodLabel [<!ENTITY xxe SYSTEM \"file:///etc/passwd\">]>"
                                        "<FoodLabel version=\"1\"><OtherDeclarations>&xxe;</OtherDeclarations></FoodLabel>"
                                     << QString();
    // A million levels in a property: refused where the bound is passed, before the parser holds them.
    QTest::newRow("nested a million deep") << "<FoodLabel version=\"1\">\n<OtherDeclarations>" + QString("<a>").repeated(1000000)
                                           << "its elements are nested more than 64 deep (line 2, column 208); a label nests "
                                              "them 2 deep.";
    // Other is level 2 and 63 levels of <a> follow, giving 65. The bound holds even inside an
    // element that is otherwise skipped.
    QTest::newRow("nested past the bound in an unknown element")
        << "<FoodLabel version=\"1\"><Other>" + QString("<a>").repeated(63) + QString("</a>").repeated(63) + "</Other></FoodLabel>"
        << "nested more than 64 deep";
}

void TestSampleLabel::unreadableXmlIsRefused()
{
    QFETCH(QString, xml);
    QFETCH(QString, says);
    TFoodLabel label = fullLabel();
    try {
        label.SetAsXML(xml);
        QFAIL("accepted");
    } catch (const VarnexError &e) {
        QVERIFY2(e.message().startsWith("The label details cannot be read"), qPrintable(e.message()));
        QVERIFY2(e.message().contains(says), qPrintable(e.message()));
    }
    // After a refusal the label still holds fullLabel's values, so a failed SetAsXML changes
    // nothing.
    QVERIFY(label == fullLabel());
}

QTEST_MAIN(TestSampleLabel)
#include "tst_samplelabel.moc"
