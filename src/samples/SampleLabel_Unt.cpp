/*
 * Converts a TFoodLabel between its fields, a text block for printing and its versioned XML. The
 * TextProperties table pairs each element name with a member pointer, so AsXML writes and SetAsXML
 * reads the same elements in one order. SetAsXML parses into a fresh label and assigns it only
 * after the whole text has been read without fault, so a throw leaves the label as it was. The
 * static lists are built once and handed out by reference.
 */
#include "samples/SampleLabel_Unt.h"

#include "base/VarnexError.h"
#include "reference/TextLines.h"

#include <QRegularExpression>
#include <QStringList>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

using TextMember = QString TFoodLabel::*;

// The member pointer lets one loop reach any text member, as this->*member when writing and
// read.*member when reading.
struct TextProperty
{
    const char *name;
    TextMember member;
};

// Every text property, in the order the structured text holds them.
const TextProperty TextProperties[] = {
    {"MeatContentDeclared", &TFoodLabel::MeatContentDeclared},
    {"MeatContentDecaration", &TFoodLabel::MeatContentDecaration},
    {"PresevativesDeclared", &TFoodLabel::PresevativesDeclared},
    {"PreservativesDeclaration", &TFoodLabel::PreservativesDeclaration},
    {"OtheradditivesDeclared", &TFoodLabel::OtheradditivesDeclared},
    {"OtherAdditivesDeclaration", &TFoodLabel::OtherAdditivesDeclaration},
    {"AddedWaterDeclared", &TFoodLabel::AddedWaterDeclared},
    {"AddedWaterDeclaration", &TFoodLabel::AddedWaterDeclaration},
    {"AlergenNoticeDeclared", &TFoodLabel::AlergenNoticeDeclared},
    {"AlergenNoticeDeclaration", &TFoodLabel::AlergenNoticeDeclaration},
    {"SuitableForVegetarians", &TFoodLabel::SuitableForVegetarians},
    {"NotSuitableForVegetarians", &TFoodLabel::NotSuitableForVegetarians},
    {"OtherDeclarationsDeclared", &TFoodLabel::OtherDeclarationsDeclared},
    {"OtherDeclarations", &TFoodLabel::OtherDeclarations},
};

// Serves as the declaration of the two vegetarian blocks, which have no declaration text of their
// own, so AsFormattedText prints only their Declared line.
const QString NoDeclaration = QStringLiteral("***");

// The characters of XML 1.0: tab, line feed, carriage return, and from the blank up, without the
// surrogates standing alone and U+FFFE, U+FFFF.
QString xmlSafe(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
            continue;
        }
        const char16_t u = c.unicode();
        if (u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u < 0xD800) || (u >= 0xE000 && u < 0xFFFE))
            out += c;
    }
    return out;
}

QStringList declarationLines(const QString &text)
{
    // Compiled once. CR LF is tried first so that it counts as one break, not two.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = text.split(breaks);
    // A break at the very end adds no empty line: "x\r\n" gives ["x"], and an empty text gives no
    // lines at all.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

QString TFoodLabel::AsFormattedText() const
{
    struct Block
    {
        const char *title;
        const QString &declared;
        const QString &declaration;
    };
    const Block blocks[] = {
        {"Meat content", MeatContentDeclared, MeatContentDecaration},
        {"Preservatives", PresevativesDeclared, PreservativesDeclaration},
        {"Other additives", OtheradditivesDeclared, OtherAdditivesDeclaration},
        {"Added water", AddedWaterDeclared, AddedWaterDeclaration},
        {"Alergen notice", AlergenNoticeDeclared, AlergenNoticeDeclaration},
        {"Suitable for vegetarians", SuitableForVegetarians, NoDeclaration},
        {"Not suitable for vegatarians", NotSuitableForVegetarians, NoDeclaration},
        {"Any other declarations", OtherDeclarationsDeclared, OtherDeclarations},
    };
    QStringList lines;
    const QString indent(4, QLatin1Char(' '));
    for (const Block &b : blocks) {
        // A block without a declared value is left out whole, its declaration included.
        if (b.declared.isEmpty())
            continue;
        // The title and its colon are padded with blanks to 25 characters, and cut at 25 if
        // longer: "Meat content:" takes 13 and gets 12 blanks.
        lines << (QString::fromLatin1(b.title) + QLatin1Char(':')).leftJustified(25, QLatin1Char(' '), true);
        // A declared value is one line as the officer picks it, but the details may hold any
        // text: its further lines go below the first, where the value starts, so that none of
        // them reads as a block of its own.
        const QStringList declared = declarationLines(b.declared);
        // Four blanks plus "Declared:" padded to 14 put the value at column 18. The loop below
        // indents the further lines by the same 18, so they line up under it.
        lines << indent + QStringLiteral("Declared:").leftJustified(14) + declared.value(0);
        for (qsizetype i = 1; i < declared.size(); ++i)
            lines << QString(indent.size() + 14, QLatin1Char(' ')) + declared.at(i);
        // The vegetarian blocks carry NoDeclaration, so they never print a Declaration heading.
        if (!b.declaration.isEmpty() && b.declaration != NoDeclaration) {
            lines << indent + QStringLiteral("Declaration:").leftJustified(14);
            // Each declaration line starts below the heading and is indented by 12 blanks, fewer
            // than the value's 18.
            for (const QString &line : declarationLines(b.declaration))
                lines << QString(12, QLatin1Char(' ')) + line;
        }
    }
    QString out;
    for (const QString &line : std::as_const(lines))
        out += line + QStringLiteral("\r\n");
    return out;
}

QString TFoodLabel::AsXML() const
{
    QString xml;
    QXmlStreamWriter w(&xml);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("FoodLabel"));
    // The version lets SetAsXML refuse a text whose version is above XmlVersion.
    w.writeAttribute(QStringLiteral("version"), QString::number(XmlVersion));
    for (const TextProperty &p : TextProperties)
        w.writeTextElement(QString::fromLatin1(p.name), xmlSafe(this->*p.member));
    // An invalid date is written as an empty element, which SetAsXML reads back as no date.
    w.writeTextElement(QStringLiteral("ExpiryDate"), ExpiryDate.isValid() ? ExpiryDate.toString(Qt::ISODateWithMs) : QString());
    w.writeEndElement();
    w.writeEndDocument();
    return xml;
}

void TFoodLabel::SetAsXML(const QString &xml)
{
    // Every failure goes through this throw, and all of them come before the assignment at the
    // end, so the label keeps its old values.
    const auto fail = [](const QString &why) {
        throw VarnexError(QStringLiteral("The label details cannot be read: %1").arg(why));
    };
    QXmlStreamReader r(xml);
    // Walks the prolog up to the root element. A document type declaration met on the way is
    // refused at once.
    while (!r.atEnd() && !r.isStartElement()) {
        r.readNext();
        // Entities of a document type could pull in other files; a label never has one.
        if (r.isDTD())
            fail(QStringLiteral("it holds a document type declaration."));
    }
    // Reaching the end with no start element means the text was empty or broken. The parser's own
    // message is used when it has one.
    if (!r.isStartElement())
        fail(r.hasError() ? r.errorString() : QStringLiteral("the text holds no label."));
    if (r.name() != QLatin1String("FoodLabel"))
        fail(QStringLiteral("it is not a label (\"%1\").").arg(r.name().toString()));
    bool versionOk = false;
    // A missing or non-numeric version makes toInt fail. A number outside 1..XmlVersion is refused
    // too, so version 2 is refused while XmlVersion is 1.
    const int version = r.attributes().value(QLatin1String("version")).toInt(&versionOk);
    if (!versionOk || version < 1 || version > XmlVersion)
        fail(QStringLiteral("its version \"%1\" is not one this program reads.")
                 .arg(r.attributes().value(QLatin1String("version")).toString()));

    // The text of the element in hand, its child elements passed over. The parser keeps every
    // element open, so nesting is bounded where it passes the bound, not read on.
    const auto elementText = [&]() {
        QString text;
        // below counts the elements open inside the property. The property's own end tag arrives
        // with below at 0 and ends the text.
        for (int below = 0; !r.atEnd();) {
            switch (r.readNext()) {
            case QXmlStreamReader::StartElement:
                // FoodLabel and the property are already open, hence the 2: with MaxXmlDepth at
                // 64, below may reach 62 before the text is refused.
                if (++below + 2 > MaxXmlDepth)
                    fail(QStringLiteral("its elements are nested more than %1 deep (line %2, column %3); a label nests "
                                        "them 2 deep.")
                             .arg(MaxXmlDepth)
                             .arg(r.lineNumber())
                             .arg(r.columnNumber()));
                break;
            case QXmlStreamReader::EndElement:
                if (below-- == 0)
                    return text;
                break;
            case QXmlStreamReader::Characters:
            case QXmlStreamReader::EntityReference:
                // Only text directly inside the property counts. Text of nested child elements is
                // read past and dropped.
                if (below == 0)
                    text += r.text();
                break;
            default:
                break;
            }
        }
        // Reached only when the input ends inside the property; the caller then finds the parser's
        // error.
        return text;
    };

    // Starting from an empty label makes every property that the text leaves out empty.
    TFoodLabel read;
    // Each call moves to the next child of FoodLabel, because elementText has already consumed the
    // previous child's end tag. It returns false at FoodLabel's own end.
    while (r.readNextStartElement()) {
        const QString name = r.name().toString();
        const QString text = elementText();
        if (r.hasError())
            break;
        bool known = false;
        for (const TextProperty &p : TextProperties) {
            if (name == QLatin1String(p.name)) {
                // XML turns CR LF into LF; the texts keep CR LF between lines as they were written.
                read.*p.member = TextLines::forStore(text);
                known = true;
            }
        }
        // Unknown names match nothing here and are passed over. An empty ExpiryDate leaves the
        // date invalid, which means none.
        if (!known && name == QLatin1String("ExpiryDate") && !text.isEmpty()) {
            read.ExpiryDate = QDateTime::fromString(text, Qt::ISODateWithMs);
            if (!read.ExpiryDate.isValid())
                fail(QStringLiteral("the expiry date \"%1\" is not a date.").arg(text));
        }
    }
    // Reads on to the end, so broken text after the root element still fails the read.
    while (!r.atEnd() && !r.hasError())
        r.readNext();
    if (r.hasError())
        fail(QStringLiteral("%1 (line %2)").arg(r.errorString()).arg(r.lineNumber()));
    *this = read;
}

const QStringList &TFoodLabel::VegetarianStatements()
{
    // Built on first call and kept; every call returns a reference to the same list.
    static const QStringList list = {
        QStringLiteral("Suitable for vegetarians"), QStringLiteral("Not suitable for vegetarians"),
        QStringLiteral("Suitable for vegans"), QStringLiteral("Not suitable for vegans"),
        QStringLiteral("Other (detail under other declarations)")};
    return list;
}

const QStringList &TFoodLabel::Allergens()
{
    static const QStringList list = {
        QStringLiteral("The following cereals containing gluten: wheat, rye, barley, oats, spelt, kamut and their "
                       "hybridised strains"),
        QStringLiteral("Crustaceans"),
        QStringLiteral("Eggs"),
        QStringLiteral("Fish"),
        QStringLiteral("Peanuts"),
        QStringLiteral("Soybeans"),
        QStringLiteral("Milk"),
        QStringLiteral("The following nuts: Almond, Hazelnut, Walnut , Cashew, Pecan nut, Brazil nut, Pistachio nut, "
                       "Macadamia nut and Queensland nut"),
        QStringLiteral("Celery"),
        QStringLiteral("Mustard"),
        QStringLiteral("Sesame seeds"),
        QStringLiteral("Sulphur dioxide and sulphites at concentrations of more than 10 mg/kg or 10 mg/litre expressed "
                       "as SO2."),
        QStringLiteral("Molluscs"),
        QStringLiteral("Lupin")};
    return list;
}

const QStringList &TFoodLabel::OtherAdditives()
{
    static const QStringList list = {QStringLiteral("Anti-oxidants"), QStringLiteral("Artificial sweetener"),
                                     QStringLiteral("Colour"),        QStringLiteral("Flavour enhancer"),
                                     QStringLiteral("Flavouring"),    QStringLiteral("Preservatives"),
                                     QStringLiteral("MSG")};
    return list;
}
