// The field definitions of the sample import: the conversion of one value by its type (regional
// formats pinned to en_GB), the words of the types, and the reading of a definitions file.

#include "base/VarnexError.h"
#include "exchange/ImportFields_UNT.h"

#include <QLocale>
#include <QStringConverter>
#include <QTest>

namespace {

// The label set here ("Lbl" by default) starts every log message that the expected strings below
// are compared with.
TImportField fieldOf(const QString &word, const QString &label = QStringLiteral("Lbl"))
{
    TImportField field;
    field.SetFieldTypeAsString(word);
    field.SetFieldLabel(label);
    return field;
}

// Returns the message of a thrown VarnexError, or an empty string when the call succeeds; any
// other exception propagates.
QString errorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const VarnexError &e) {
        return e.message();
    }
    return QString();
}

} // namespace

class TestImportFields : public QObject
{
    Q_OBJECT
private slots:
    // Pins the default locale to en_GB, so regional texts such as "05/03/2024" are fixed. Tests
    // that switch locales restore this default afterwards.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }

    void conversion_data();
    void conversion();
    void sameInEveryLocale_data();
    void sameInEveryLocale();
    void convertedDateKeepsItsCentury();
    void failureKeepsTheLastMessage();
    void booleanForms_data();
    void booleanForms();
    void typeWords_data();
    void typeWords();
    void everyTypeWordBothWays_data();
    void everyTypeWordBothWays();
    void fieldList();
    void malformedFieldList_data();
    void malformedFieldList();
    void definitionsFile();
    void definitionsFileRefusals_data();
    void definitionsFileRefusals();
    void definitionsPath();
};

// For each row, "translated" is TranslatedValue after validation, "value" is ImportValue, and
// "logEntry" is the exact log text, compared character for character.
void TestImportFields::conversion_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("canImport");
    QTest::addColumn<QString>("translated");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("logEntry");

    // A null QVariant is the ImportValue expected whenever the field cannot be imported.
    const QVariant none;
    QTest::newRow("string unchanged") << "String" << "  as sent " << true << "  as sent " << QVariant("  as sent ") << "";
    QTest::newRow("string blank") << "String" << "" << true << "" << QVariant("") << "";
    QTest::newRow("lookup") << "Lookup" << "T" << true << "T" << QVariant("T") << "";
    // An Ignore field keeps its text but is never importable.
    QTest::newRow("ignore") << "Ignore" << "42" << false << "42" << none << "";
    QTest::newRow("boolean yes") << "Boolean" << " yes" << true << "T" << QVariant("T") << "";
    QTest::newRow("boolean true") << "Boolean" << "true" << true << "T" << QVariant("T") << "";
    QTest::newRow("boolean No") << "Boolean" << "No" << true << "F" << QVariant("F") << "";
    // A blank Boolean is not refused; it becomes "F".
    QTest::newRow("boolean blank") << "Boolean" << "" << true << "F" << QVariant("F") << "";
    QTest::newRow("integer padded") << "Integer" << " 0042 " << true << "42" << QVariant(42) << "";
    // A failed conversion clears the translated text. A blank Integer keeps its spaces instead and
    // logs "Lbl Value is blank".
    QTest::newRow("integer 4.2") << "Integer" << "4.2" << false << "" << none
                                 << "Lbl: Could not convert '4.2'to an integer value";
    // 4294967296 is 2^32, one past the unsigned 32-bit range, and is refused.
    QTest::newRow("integer beyond 32 bits") << "Integer" << "4294967296" << false << "" << none
                                            << "Lbl: Could not convert '4294967296'to an integer value";
    QTest::newRow("integer blank") << "Integer" << "  " << false << "  " << none << "Lbl Value is blank";
    QTest::newRow("float") << "Float" << "-18.5" << true << "-18.5" << QVariant(-18.5) << "";
    // Under en_GB the comma is a grouping separator, yet "1,5" is still refused.
    QTest::newRow("float grouped") << "Float" << "1,5" << false << "" << none
                                   << "Lbl: Could not convert '1,5'to a number value";
    QTest::newRow("date") << "Date" << "05/03/2024" << true << "05/03/2024" << QVariant(QDate(2024, 3, 5)) << "";
    // Single-digit day and month are rewritten with two digits, so "5/3/2024" becomes
    // "05/03/2024".
    QTest::newRow("date short parts") << "Date" << "5/3/2024" << true << "05/03/2024" << QVariant(QDate(2024, 3, 5)) << "";
    QTest::newRow("date in XML form") << "Date" << "2024-03-05" << false << "" << none
                                      << "Lbl: Could not convert '2024-03-05'to valid Date value";
    // A point between hour and minute is read like a colon, and seconds are added to the canonical
    // text.
    QTest::newRow("time with a point") << "Time" << "9.30" << true << "09:30:00" << QVariant(QTime(9, 30)) << "";
    QTest::newRow("time 09.30") << "Time" << "09.30" << true << "09:30:00" << QVariant(QTime(9, 30)) << "";
    QTest::newRow("time with seconds") << "Time" << "14:05:09" << true << "14:05:09" << QVariant(QTime(14, 5, 9)) << "";
    QTest::newRow("time out of range") << "Time" << "25:00" << false << "" << none
                                       << "Lbl: Could not convert '25:00'to valid time value";
    QTest::newRow("date and time") << "DateTime" << "05/03/2024 09:30" << true << "05/03/2024 09:30:00"
                                   << QVariant(QDateTime(QDate(2024, 3, 5), QTime(9, 30))) << "";
    // A date with no time is read as midnight of that day.
    QTest::newRow("date alone as date and time") << "DateTime" << "05/03/2024" << true << "05/03/2024 00:00:00"
                                                 << QVariant(QDateTime(QDate(2024, 3, 5), QTime(0, 0))) << "";
    QTest::newRow("xml date") << "XMLDate" << "2014-03-03" << true << "03/03/2014" << QVariant(QDate(2014, 3, 3)) << "";
    // A trailing "Z" is accepted. The translated text is the regional form, not the XML form.
    QTest::newRow("xml date with zone") << "XMLDate" << "2014-03-03Z" << true << "03/03/2014" << QVariant(QDate(2014, 3, 3))
                                        << "";
    QTest::newRow("xml date regional") << "XMLDate" << "03/03/2014" << false << "" << none
                                       << "Lbl: Could not convert '03/03/2014'to a valid Date value (from XMLDate)";
    QTest::newRow("xml date 30 February") << "XMLDate" << "2014-02-30" << false << "" << none
                                          << "Lbl: Could not convert '2014-02-30'to a valid Date value (from XMLDate)";
    QTest::newRow("xml time as written") << "XMLTime" << "09:05:00.000Z" << true << "09:05:00" << QVariant(QTime(9, 5))
                                         << "";
    QTest::newRow("xml time with a point") << "XMLTime" << "9.30" << true << "09:30:00" << QVariant(QTime(9, 30)) << "";
    QTest::newRow("xml time broken") << "XMLTime" << "nine" << false << "" << none
                                     << "Lbl: Could not convert 'nine'to valid time value (from XMLTime)";
    // The translated text drops the milliseconds, while the value keeps the 250 ms.
    QTest::newRow("xml date and time") << "XMLDateTime" << "2024-03-05T09:05:07.250+01:00" << true << "05/03/2024 09:05:07"
                                       << QVariant(QDateTime(QDate(2024, 3, 5), QTime(9, 5, 7, 250))) << "";
    // A space in place of the "T" separator is refused.
    QTest::newRow("xml date and time without T") << "XMLDateTime" << "2024-03-05 09:05:07" << false << "" << none
                                                 << "Lbl: Could not convert '2024-03-05 09:05:07'to valid DateTime value "
                                                    "(from XMLDateTime)";
}

void TestImportFields::conversion()
{
    QFETCH(QString, type);
    QFETCH(QString, input);
    QFETCH(bool, canImport);
    QFETCH(QString, translated);
    QFETCH(QVariant, value);
    QFETCH(QString, logEntry);

    // This first check shows the type word reads back in the same spelling before any value is
    // set.
    TImportField field = fieldOf(type);
    QCOMPARE(field.FieldTypeAsString(), type);
    // Every record of a file is read by the same rule: validating twice gives the same.
    for (int pass = 0; pass < 2; ++pass) {
        field.SetTranslatedValue(input);
        field.ValidateTranslatedValue();
        QCOMPARE(field.CanImport(), canImport);
        QCOMPARE(field.TranslatedValue(), translated);
        QCOMPARE(field.ImportValue(), value);
        QCOMPARE(field.LogEntry(), logEntry);
        QCOMPARE(field.FieldTypeAsString(), type);
    }
    // For Boolean fields, the typed accessor must agree with the "T"/"F" text.
    if (type == QLatin1String("Boolean"))
        QCOMPARE(field.TranslatedValueAsBoolean(), translated == QLatin1String("T"));
}

// The forms a file is read in give the same value whatever the machine's locale (a scheduled job
// often runs under the C locale); a value that does not convert fails in every locale.
void TestImportFields::sameInEveryLocale_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("input");
    // A row whose value is a null QVariant must fail under every locale in the list.
    QTest::addColumn<QVariant>("value"); // null: refused
    QTest::newRow("time") << "Time" << "10:15" << QVariant(QTime(10, 15));
    QTest::newRow("time with a point") << "Time" << "9.30" << QVariant(QTime(9, 30));
    QTest::newRow("time with seconds") << "Time" << "14:05:09" << QVariant(QTime(14, 5, 9));
    QTest::newRow("time out of range") << "Time" << "25:00" << QVariant();
    QTest::newRow("date") << "Date" << "05/03/2024" << QVariant(QDate(2024, 3, 5));
    QTest::newRow("date short parts") << "Date" << "5/3/2024" << QVariant(QDate(2024, 3, 5));
    // "9.30" is accepted for a time alone (see "time with a point" above) but not inside a date
    // and time.
    QTest::newRow("date and time: the point is for times alone") << "DateTime" << "5/3/2024 9.30" << QVariant();
    QTest::newRow("date and time, colon") << "DateTime" << "05/03/2024 09:30" << QVariant(QDateTime(QDate(2024, 3, 5), QTime(9, 30)));
    QTest::newRow("number") << "Float" << "-18.5" << QVariant(-18.5);
    // "1.500" is a decimal 1.5, not a grouped 1500.
    QTest::newRow("number with three decimals") << "Float" << "1.500" << QVariant(1.5);
    // nan and inf are refused even though they are floating-point values.
    QTest::newRow("not a number") << "Float" << "nan" << QVariant();
    QTest::newRow("infinite") << "Float" << "inf" << QVariant();
    QTest::newRow("whole number") << "Integer" << " 0042 " << QVariant(42);
    QTest::newRow("xml date") << "XMLDate" << "2014-03-03" << QVariant(QDate(2014, 3, 3));
    QTest::newRow("xml time") << "XMLTime" << "10:15" << QVariant(QTime(10, 15));
    QTest::newRow("xml date and time") << "XMLDateTime" << "2024-03-05T09:05:07" << QVariant(QDateTime(QDate(2024, 3, 5), QTime(9, 5, 7)));
    // A locale adds no form of its own: what one region would read differently is refused in all.
    QTest::newRow("decimal comma") << "Float" << "12,5" << QVariant();
    QTest::newRow("grouped thousands") << "Float" << "1,500" << QVariant();
    QTest::newRow("German date") << "Date" << "05.03.2024" << QVariant();
    QTest::newRow("two-digit year") << "Date" << "05/03/24" << QVariant();
    QTest::newRow("date with a month name") << "DateTime" << "5 Mar 2024 10:15" << QVariant();
    // Day-first applies under en_US as well, so 3/5/2024 is 3 May.
    QTest::newRow("day first in America too") << "Date" << "3/5/2024" << QVariant(QDate(2024, 5, 3));
    QTest::newRow("time with a day period") << "Time" << "9:30 AM" << QVariant();
}

void TestImportFields::sameInEveryLocale()
{
    QFETCH(QString, type);
    QFETCH(QString, input);
    QFETCH(QVariant, value);
    // Captures the pinned en_GB default before the loop changes it.
    const QLocale pinned;
    for (const QLocale &locale : {QLocale::c(), QLocale(QStringLiteral("en_GB")), QLocale(QStringLiteral("de_DE")),
                                  QLocale(QStringLiteral("en_US")), QLocale(QStringLiteral("fr_FR"))}) {
        QLocale::setDefault(locale);
        TImportField field = fieldOf(type);
        field.SetTranslatedValue(input);
        field.ValidateTranslatedValue();
        // The pinned locale is restored before the checks, because a failing QVERIFY2 returns at
        // once and would otherwise leave the locale switched for later tests.
        QLocale::setDefault(pinned);
        // The locale name is the failure message, showing which locale broke the rule.
        QVERIFY2(field.CanImport() == !value.isNull(), qPrintable(locale.name()));
        QVERIFY2(field.ImportValue() == value, qPrintable(locale.name() + QLatin1String(": ") + field.ImportValue().toString()));
    }
}

// In a region whose short date has a two-digit year, the canonical text of 2024 reads "24"; the
// value passed on is the date converted, never that text read again.
void TestImportFields::convertedDateKeepsItsCentury()
{
    const QLocale pinned;
    // en_US short dates carry a two-digit year, so the translated text shows "24".
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TImportField field = fieldOf(QStringLiteral("XMLDateTime"));
    field.SetTranslatedValue(QStringLiteral("2024-03-05T10:15:00"));
    field.ValidateTranslatedValue();
    QLocale::setDefault(pinned);
    QVERIFY(field.CanImport());
    // Only the start of the text is checked, since the time part follows the regional format.
    QVERIFY2(field.TranslatedValue().startsWith(QLatin1String("3/5/24")), qPrintable(field.TranslatedValue()));
    QCOMPARE(field.TranslatedValueAsDateTime(), QDateTime(QDate(2024, 3, 5), QTime(10, 15)));
    QCOMPARE(field.TranslatedValueAsDate(), QDate(2024, 3, 5));
}

void TestImportFields::failureKeepsTheLastMessage()
{
    // A failed value followed by a good one on the same field.
    TImportField field = fieldOf(QStringLiteral("Integer"));
    field.SetTranslatedValue(QStringLiteral("x"));
    field.ValidateTranslatedValue();
    field.SetTranslatedValue(QStringLiteral("7"));
    field.ValidateTranslatedValue();
    QVERIFY(field.CanImport());
    QCOMPARE(field.TranslatedValueAsInteger(), 7);
    // The later success clears neither the log entry nor keeps it from importing: the message of
    // the "x" failure is still there.
    QCOMPARE(field.LogEntry(), QStringLiteral("Lbl: Could not convert 'x'to an integer value"));
}

// Every form a file may give a flag in, and forms near them that are not a yes.
void TestImportFields::booleanForms_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("flag");
    // Near forms such as "YE", "ON", "2" and "YESS" are not refused; they read as "F", and every
    // row below expects CanImport to be true.
    const QList<std::pair<const char *, const char *>> forms = {
        {"T", "T"},  {"t", "T"},  {"TRUE", "T"}, {"True", "T"}, {"1", "T"},  {"Y", "T"},   {"y", "T"},
        {" Y ", "T"}, {"YES", "T"}, {"Yes", "T"}, {"F", "F"},   {"FALSE", "F"}, {"0", "F"}, {"N", "F"},
        {"NO", "F"}, {"YE", "F"}, {"TR", "F"},  {"ON", "F"},  {"2", "F"},  {"YESS", "F"}, {"", "F"}};
    // Row names put the input in quotes, so the empty input still gets the non-empty name "\"\"".
    for (const auto &[input, flag] : forms)
        QTest::newRow(qPrintable(QStringLiteral("\"%1\"").arg(QLatin1String(input)))) << QString::fromLatin1(input)
                                                                                   << QString::fromLatin1(flag);
}

void TestImportFields::booleanForms()
{
    QFETCH(QString, input);
    QFETCH(QString, flag);
    TImportField field = fieldOf(QStringLiteral("Boolean"));
    field.SetTranslatedValue(input);
    field.ValidateTranslatedValue();
    QVERIFY(field.CanImport());
    QCOMPARE(field.TranslatedValue(), flag);
    QCOMPARE(field.TranslatedValueAsBoolean(), flag == QLatin1String("T"));
}

// Type words match in any letter case. An empty word gives ifString. An unknown word leaves the
// type that was already set, here ifInteger from the test.
void TestImportFields::typeWords_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<int>("type");
    QTest::newRow("xmldatetime") << "xmldatetime" << int(ifXMLDateTime);
    QTest::newRow("XmlDateTime") << "XmlDateTime" << int(ifXMLDateTime);
    QTest::newRow("XMLDATETIME") << "XMLDATETIME" << int(ifXMLDateTime);
    QTest::newRow("lookup") << "lookup" << int(ifLookup);
    QTest::newRow("empty") << "" << int(ifString);
    QTest::newRow("unknown word keeps the type") << "Text" << int(ifInteger);
}

void TestImportFields::typeWords()
{
    QFETCH(QString, word);
    QFETCH(int, type);
    TImportField field;
    field.SetFieldType(ifInteger);
    field.SetFieldTypeAsString(word);
    QCOMPARE(int(field.FieldType()), type);
}

// Each type's word, as a definitions file names it in any letter case and as the field gives it back.
void TestImportFields::everyTypeWordBothWays_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<int>("type");
    const QList<std::pair<const char *, TImportFieldTypes>> words = {
        {"String", ifString},     {"Integer", ifInteger},   {"Float", ifFloat},       {"Ignore", ifIgnore},
        {"Boolean", ifBoolean},   {"Lookup", ifLookup},     {"Date", ifDate},         {"Time", ifTime},
        {"DateTime", ifDateTime}, {"XMLDate", ifXMLDate},   {"XMLTime", ifXMLTime},   {"XMLDateTime", ifXMLDateTime}};
    for (const auto &[word, type] : words)
        QTest::newRow(word) << QString::fromLatin1(word) << int(type);
}

void TestImportFields::everyTypeWordBothWays()
{
    QFETCH(QString, word);
    QFETCH(int, type);
    // Each word is tried as written, in lower case and in upper case; FieldTypeAsString must
    // always give back the canonical spelling.
    for (const QString &written : {word, word.toLower(), word.toUpper()}) {
        TImportField field;
        // The starting type differs from the expected one, so a SetFieldTypeAsString that changed
        // nothing would fail the check.
        field.SetFieldType(type == ifInteger ? ifFloat : ifInteger);
        field.SetFieldTypeAsString(written);
        QCOMPARE(int(field.FieldType()), type);
        QCOMPARE(field.FieldTypeAsString(), word);
    }
}

void TestImportFields::fieldList()
{
    // The comment and the Name outside any Field are skipped, and the attribute is ignored. The
    // Mapping split on whitespace and newlines gives separate entries. The unknown type "Text"
    // leaves ifString. The empty Field adds no entry.
    const QString text = QStringLiteral(
        "<FieldList>\n"
        "<!-- a comment -->\n"
        "<Name>outside any field</Name>\n"
        "<Field><Mapping>[A|B] [C]</Mapping><Name>SECOND</Name><Label>Second &amp; last</Label>"
        "<FieldType>integer</FieldType><Name>FIRST</Name><Lookup/></Field>\n"
        "<Field attr=\"ignored\"><Name>PLAIN</Name><FieldType>Text</FieldType>\n"
        "  <Mapping>\n    [W|X]\n    [Y]\n  </Mapping></Field>\n"
        "<Field/>\n"
        "</FieldList>\n");
    const TImportFieldList fields = LoadImportFieldsFromXML(text);
    QCOMPARE(fields.size(), size_t(2));
    const TImportField &first = *fields.at(0);
    // SECOND is replaced by FIRST because a child given twice keeps its last text.
    QCOMPARE(first.Name(), QStringLiteral("FIRST")); // a child given twice keeps the last text
    QCOMPARE(first.FieldLabel(), QStringLiteral("Second & last"));
    QCOMPARE(int(first.FieldType()), int(ifInteger));
    // An empty Lookup element gives an empty dataset name.
    QCOMPARE(first.LookupDatasetName(), QString());
    QCOMPARE(first.GetMappingList(), QStringList({QStringLiteral("[A|B]"), QStringLiteral("[C]")}));
    const TImportField &plain = *fields.at(1);
    QCOMPARE(int(plain.FieldType()), int(ifString));
    QCOMPARE(plain.GetMappingList(), QStringList({QStringLiteral("[W|X]"), QStringLiteral("[Y]")}));
    // A field only loaded from XML, not yet validated, is not importable.
    QVERIFY(!plain.CanImport());

    // A field written out reads back the same.
    const TImportFieldList again = LoadImportFieldsFromXML(first.AsXML());
    QCOMPARE(again.size(), size_t(1));
    QCOMPARE(again.at(0)->AsXML(), first.AsXML());
    QCOMPARE(again.at(0)->FieldLabel(), first.FieldLabel());
}

void TestImportFields::malformedFieldList_data()
{
    QTest::addColumn<QString>("text");
    // "where" is the start of the position text that must follow the file name in the error.
    QTest::addColumn<QString>("where");
    QTest::newRow("field without end tag") << "<FieldList>\n<Field><Name>A</Name>\n</FieldList>\n" << "line 3";
    QTest::newRow("truncated") << "<FieldList>\n<Field><Name>A</Name></Field>\n<Field><Na" << "line 3";
    QTest::newRow("stray ampersand") << "<FieldList>\n<Field><Name>A & B</Name></Field>\n</FieldList>" << "line 2";
    // A document type declaration is refused even though it only declares a harmless entity; both
    // rows give no fixed line, only "line ".
    QTest::newRow("document type") << "<!DOCTYPE FieldList [<!ENTITY x \"y\">]>\n<FieldList/>" << "line ";
    QTest::newRow("external entity") << "<!DOCTYPE FieldList SYSTEM \"file:///etc/passwd\">\n<FieldList>&x;</FieldList>"
                                     << "line ";
    QTest::newRow("undeclared entity") << "<FieldList><Field><Name>&x;</Name></Field></FieldList>" << "line 1";
    QTest::newRow("empty") << "" << "line 1";
    // The parser refuses the 257th level where it stands, before it holds more.
    QTest::newRow("nested a million deep") << "<FieldList>\n<Field>" + QString("<a>").repeated(1000000)
                                           << "line 2, column 775: its elements are nested more than 256 levels deep";
}

void TestImportFields::malformedFieldList()
{
    QFETCH(QString, text);
    QFETCH(QString, where);
    // The second argument names the file, and every error message is prefixed with that name.
    const QString error = errorOf([&]() { LoadImportFieldsFromXML(text, QStringLiteral("defs.XML")); });
    QVERIFY2(error.startsWith(QLatin1String("defs.XML: ") + where), qPrintable(error));
    // Every parse error also names a column.
    QVERIFY2(error.contains(QLatin1String("column ")), qPrintable(error));
}

void TestImportFields::definitionsFile()
{
    // CRLF line endings are used so the first-line handling is exercised with "\r\n".
    const QByteArray body = "<FieldList>\r\n<Field><Name>A</Name><Mapping>[X]</Mapping></Field>\r\n</FieldList>\r\n";
    // Any five characters before the record path; nothing of the rest is trimmed.
    const ImportDefinitions plain = ReadImportDefinitions("XXXX:[A|B]\r\n" + body, QStringLiteral("d.XML"));
    QCOMPARE(plain.rootElement, QStringLiteral("[A|B]"));
    QCOMPARE(plain.fields.size(), size_t(1));
    // A different five-character prefix is read the same way, and the trailing space after the
    // path is kept.
    QCOMPARE(ReadImportDefinitions("ROOT=[A|B] \n" + body, QStringLiteral("d.XML")).rootElement, QStringLiteral("[A|B] "));

    // A byte-order mark selects UTF-16.
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    const QByteArray wide = utf16.encode(QStringLiteral("ROOT=[Proben|Probe]\n<FieldList><Field><Name>Größe</Name>"
                                                        "</Field></FieldList>"));
    const ImportDefinitions unicode = ReadImportDefinitions(wide, QStringLiteral("d.XML"));
    QCOMPARE(unicode.rootElement, QStringLiteral("[Proben|Probe]"));
    QCOMPARE(unicode.fields.at(0)->Name(), QStringLiteral("Größe"));

    // The shipped file maps the sample exchange document.
    {
        // Reads the definitions file shipped in the build's binary directory, given by
        // VARNEX_BIN_DIR.
        const ImportDefinitions shipped =
            LoadImportDefinitionsFile(QStringLiteral(VARNEX_BIN_DIR "/XMLImportDefinitions/SampleFieldDefs.XML"));
        QCOMPARE(shipped.rootElement, QStringLiteral("[QOVAData|Sample]"));
        QVERIFY(shipped.fields.size() > 50);
        for (const auto &field : shipped.fields) {
            // The failure message is the field's own XML, pointing at the entry that lacks a name
            // or label.
            QVERIFY2(!field->Name().isEmpty() && !field->FieldLabel().isEmpty(), qPrintable(field->AsXML()));
            QCOMPARE(field->GetMappingList().size(), 1);
        }
    }
}

void TestImportFields::definitionsFileRefusals_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    // An empty file and a file with a list but no Field are refused with their own messages, not
    // as parse errors.
    QTest::newRow("empty file") << QByteArray() << "The field definitions file d.XML is empty.";
    QTest::newRow("no field") << QByteArray("ROOT=[A|B]\n<FieldList>\n</FieldList>\n")
                              << "The field definitions file d.XML defines no field";
    QTest::newRow("only the first line") << QByteArray("ROOT=[A|B]") << "d.XML: line 2, column 1";
    QTest::newRow("broken, line counted in the file") << QByteArray("ROOT=[A|B]\n<FieldList>\n<Field>\n</FieldList>\n")
                                                      << "d.XML: line 4";
    // A 0xFF byte is not valid UTF-8 and makes the whole file refused as not text.
    QTest::newRow("not UTF-8") << QByteArray("ROOT=[A|B]\n<FieldList><Field><Name>\xff</Name></Field></FieldList>")
                               << "The field definitions file d.XML is not text";
    QTest::newRow("entity loop, at its declaration")
        << QByteArray("ROOT=[A|B]\n<!DOCTYPE FieldList [\n<!ENTITY a \"&a;\">\n]>\n<FieldList>&a;</FieldList>\n")
        << "d.XML: line 3, column 1: the file declares an entity of its own";
}

void TestImportFields::definitionsFileRefusals()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    const QString error = errorOf([&]() { ReadImportDefinitions(bytes, QStringLiteral("d.XML")); });
    QVERIFY2(error.startsWith(expected), qPrintable(error));
}

void TestImportFields::definitionsPath()
{
    // An empty setting gives the default definitions file under XMLImportDefinitions; a plain file
    // name replaces only the file name.
    QCOMPARE(ImportDefinitionsPath(QStringLiteral("/opt/varnex"), QString()),
             QStringLiteral("/opt/varnex/XMLImportDefinitions/SampleFieldDefs.XML"));
    QCOMPARE(ImportDefinitionsPath(QStringLiteral("/opt/varnex"), QStringLiteral("Other.xml")),
             QStringLiteral("/opt/varnex/XMLImportDefinitions/Other.xml"));
    // A parent step, an absolute path, a backslash and ".." alone are each refused with
    // VarnexError instead of leaving the definitions directory.
    for (const char *setting : {"../secret.xml", "/etc/passwd", "sub\\file.xml", ".."})
        QVERIFY_THROWS_EXCEPTION(VarnexError, ImportDefinitionsPath(QStringLiteral("/opt/varnex"),
                                                                     QString::fromLatin1(setting)));
}

QTEST_GUILESS_MAIN(TestImportFields)
#include "tst_importfields.moc"
