/*
 * Turns the text values of an import into typed values by each field's declared type, and reads
 * the XML field definitions that describe those fields. LoadImportDefinitionsFile reads the bytes
 * and ReadImportDefinitions decodes them. It takes the root element's name from the first line and
 * gives the rest to LoadImportFieldsFromXML, which builds one TImportField per Field element. For
 * each value, SetTranslatedValue stores the text and drops any earlier conversion.
 * ValidateTranslatedValue then parses it in fixed forms, keeps the typed value and rewrites the
 * text in the machine's locale, or marks the field as not importable with a log entry; ImportValue
 * gives the typed value only after a success. ImportDefinitionsPath keeps the definitions file
 * inside a folder beside the program.
 */
#include "exchange/ImportFields_UNT.h"

#include "base/VarnexError.h"
#include "data/ColumnContract.h"
#include "exchange/XmlPartReader.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cmath>
#include <optional>

namespace {

// Pairs a field type with the word that names it in a definitions file and in AsXML.
struct TypeWord
{
    TImportFieldTypes type;
    const char *word;
};

// In the order in which a word is matched.
constexpr TypeWord TypeWords[] = {
    {ifString, "String"},   {ifInteger, "Integer"}, {ifBoolean, "Boolean"},         {ifIgnore, "Ignore"},
    {ifFloat, "Float"},     {ifDate, "Date"},       {ifTime, "Time"},               {ifDateTime, "DateTime"},
    {ifXMLDate, "XMLDate"}, {ifXMLTime, "XMLTime"}, {ifXMLDateTime, "XMLDateTime"}, {ifLookup, "Lookup"},
};

// A time zone name in a regional time format: the canonical text of a time leaves it out.
const QRegularExpression &zoneName()
{
    // The word boundaries on both sides remove only a whole run of t's with the blanks before it,
    // so "HH:mm:ss t" becomes "HH:mm:ss", while letters inside other words stay.
    static const QRegularExpression zone(QStringLiteral("\\s*\\bt+\\b"));
    return zone;
}

QString longTimeFormat(const QLocale &locale)
{
    // The zone is removed and the rest trimmed, so the written time keeps its seconds but never
    // carries a zone name.
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.replace(zoneName(), QString());
    return format.trimmed();
}

// The machine's default locale, with group separators neither accepted nor written. It only shapes
// how converted values are written back, never how they are read.
QLocale regional()
{
    QLocale locale;
    locale.setNumberOptions(QLocale::RejectGroupSeparator | QLocale::OmitGroupSeparator);
    return locale;
}

// The forms a file's Date, Time, DateTime and Float values are read in: one set, the same under
// every locale of the machine, so that a file gives the same samples, or the same refusals, under
// C (as a scheduled job often runs), British or German settings alike. The day comes before the
// month, as the sample files of this country write dates; hours and minutes, with or without
// seconds; a point before the decimals. A comma is refused in numbers: "1,500" may be fifteen
// hundred or one and a half, and a value read the wrong way is worse than one refused.
const QStringList DateFormats = {QStringLiteral("d/M/yyyy")};
// "H:mm" is tried first; "9:05:30" fails it and is then read by "H:mm:ss".
const QStringList TimeFormats = {QStringLiteral("H:mm"), QStringLiteral("H:mm:ss")};

// The first format that gives a valid date wins. A date that does not exist, such as "31/2/2024",
// matches no format and reads as invalid, which the caller refuses.
QDate readDate(const QString &text)
{
    for (const QString &format : DateFormats) {
        const QDate date = QDate::fromString(text, format);
        if (date.isValid())
            return date;
    }
    return {};
}

QTime readTime(const QString &text)
{
    for (const QString &format : TimeFormats) {
        const QTime time = QTime::fromString(text, format);
        if (time.isValid())
            return time;
    }
    return {};
}

// A date, then optionally blanks and a time; a date alone is midnight.
QDateTime readDateTime(const QString &text)
{
    // The whole text is tried as a date first, so "3/4/2024" alone becomes 3 April at 00:00.
    if (const QDate date = readDate(text); date.isValid())
        return QDateTime(date, QTime(0, 0));
    // Splits at the first space only; the time part is trimmed, so "3/4/2024   9:30" still reads
    // as 9:30.
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return {};
    const QDate date = readDate(text.left(blank));
    const QTime time = readTime(text.mid(blank + 1).trimmed());
    return date.isValid() && time.isValid() ? QDateTime(date, time) : QDateTime();
}

// A number with a point before its decimals; never grouped, never infinite or "nan", which no
// column can hold.
std::optional<double> readNumber(const QString &text)
{
    // Built once. The C locale always reads a point as the decimal separator, and
    // RejectGroupSeparator makes "1,500" fail instead of reading as 1500.
    static const QLocale fixed = []() {
        QLocale c = QLocale::c();
        c.setNumberOptions(QLocale::RejectGroupSeparator);
        return c;
    }();
    bool ok = false;
    const double n = fixed.toDouble(text, &ok);
    if (!ok || !std::isfinite(n))
        return std::nullopt;
    return n;
}

// XML Schema forms. A time zone, when given, is accepted and left aside: the time is taken as
// written.
const QString Zone = QStringLiteral("(?:Z|[+-]\\d{2}:\\d{2})?");
const QString DatePattern = QStringLiteral("(\\d{4})-(\\d{2})-(\\d{2})");
// The hour, minutes, optional seconds and optional fraction take four capture groups, which
// timeFrom reads from its first index on.
const QString TimePattern = QStringLiteral("(\\d{1,2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d+))?)?");

QDate dateFrom(const QRegularExpressionMatch &m, int first)
{
    // A month or day out of range, as in "2024-13-01", gives an invalid QDate, and the value is
    // refused.
    return QDate(m.captured(first).toInt(), m.captured(first + 1).toInt(), m.captured(first + 2).toInt());
}

QTime timeFrom(const QRegularExpressionMatch &m, int first)
{
    // The fraction is cut or padded to three digits, so ".5" gives 500 ms and ".12345" gives 123
    // ms. Missing seconds capture as empty text, which reads as 0.
    const int ms = m.captured(first + 3).isEmpty() ? 0 : m.captured(first + 3).left(3).leftJustified(3, QLatin1Char('0')).toInt();
    const int hour = m.captured(first).toInt();
    // Hours above 23, 24 included, give an invalid time, and the value is refused.
    if (hour > 23)
        return {};
    return QTime(hour, m.captured(first + 1).toInt(), m.captured(first + 2).toInt(), ms);
}

QDate xmlDate(const QString &text)
{
    // Anchored at both ends, so only the whole value matches; a zone is allowed but no capture
    // keeps it.
    static const QRegularExpression re(QStringLiteral("^") + DatePattern + Zone + QStringLiteral("$"));
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() ? dateFrom(m, 1) : QDate();
}

QTime xmlTime(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^") + TimePattern + Zone + QStringLiteral("$"));
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() ? timeFrom(m, 1) : QTime();
}

QDateTime xmlDateTime(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^") + DatePattern + QStringLiteral("T") + TimePattern + Zone
                                       + QStringLiteral("$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return {};
    const QDate date = dateFrom(m, 1);
    // The date takes groups 1 to 3, so the time's groups start at 4.
    const QTime time = timeFrom(m, 4);
    return date.isValid() && time.isValid() ? QDateTime(date, time) : QDateTime();
}

// "9.30" and "09.30" are times typed with a point: the point becomes a colon.
QString repairedTime(QString text)
{
    // Only a point in the second or third place counts as a time separator; in "09:30:00.5" the
    // point is at index 8 and stays as the fraction's.
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point == 1 || point == 2)
        text[point] = QLatin1Char(':');
    return text;
}

QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

QString decodeText(const QByteArray &bytes, const QString &fileName)
{
    // A byte-order mark chooses the encoding and is not part of the text.
    QStringDecoder decoder(QStringDecoder::encodingForData(bytes).value_or(QStringConverter::Utf8));
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw VarnexError(QStringLiteral("The field definitions file %1 is not text in UTF-8 or UTF-16.").arg(fileName));
    return text;
}

} // namespace

// Until ValidateTranslatedValue runs again, ImportValue gives an empty variant, even though
// m_canImport may still be true from the previous value.
void TImportField::SetTranslatedValue(const QString &value)
{
    m_translatedValue = value;
    m_converted = QVariant();
}

// Gives the first word listed for the type, and an empty string for a type missing from TypeWords.
QString TImportField::FieldTypeWord(TImportFieldTypes type)
{
    for (const TypeWord &w : TypeWords)
        if (w.type == type)
            return QString::fromLatin1(w.word);
    return QString();
}

QString TImportField::FieldTypeAsString() const
{
    return FieldTypeWord(m_fieldType);
}

// An empty word means String. Matching ignores case, so "datetime" gives ifDateTime, and an
// unknown word leaves the type as it was.
void TImportField::SetFieldTypeAsString(const QString &word)
{
    if (word.isEmpty()) {
        m_fieldType = ifString;
        return;
    }
    const QString upper = word.toUpper();
    for (const TypeWord &w : TypeWords)
        if (upper == QString::fromLatin1(w.word).toUpper()) {
            m_fieldType = w.type;
            return;
        }
}

QString TImportField::AsXML() const
{
    // Every text is HTML-escaped, so a "<" or "&" in a name or path keeps the element well formed.
    // The mapping paths are joined by spaces, which the loader turns back into line breaks.
    return QStringLiteral("<Field><Name>%1</Name><FieldType>%2</FieldType><Label>%3</Label><Lookup>%4</Lookup>"
                          "<Mapping>%5</Mapping></Field>")
        .arg(escaped(m_name), escaped(FieldTypeAsString()), escaped(m_fieldName), escaped(m_lookupDatasetName),
             escaped(GetMappingList().join(QLatin1Char(' '))));
}

QStringList TImportField::GetMappingList() const
{
    QStringList paths;
    // Blank lines and the blanks around each path are dropped, so "a\n\n b \n" gives ["a", "b"].
    for (const QString &line : m_mapping.trimmed().split(QLatin1Char('\n'))) {
        const QString path = line.trimmed();
        if (!path.isEmpty())
            paths << path;
    }
    return paths;
}

// Clears both the text and the typed value, so ImportValue gives nothing for a refused value; the
// ending begins with the quote that closes the value.
void TImportField::fail(const QString &value, const char *ending)
{
    m_canImport = false;
    m_translatedValue.clear();
    m_converted = QVariant();
    m_logEntry = m_fieldName + QStringLiteral(": Could not convert '") + value + QLatin1String(ending);
}

void TImportField::ValidateTranslatedValue()
{
    // Ignore leaves m_canImport and m_converted as they were.
    if (m_fieldType == ifIgnore)
        return;
    // Parsing works on the trimmed text, but String and Lookup below keep the value untrimmed.
    const QString value = m_translatedValue.trimmed();
    const QLocale locale = regional();
    m_converted = QVariant();

    switch (m_fieldType) {
    case ifString:
    case ifLookup:
        // String and Lookup take any text, a blank one included.
        m_converted = m_translatedValue;
        m_canImport = true;
        return;
    case ifBoolean: {
        static const QStringList yes = {QStringLiteral("T"), QStringLiteral("TRUE"), QStringLiteral("1"),
                                        QStringLiteral("Y"), QStringLiteral("YES")};
        // Boolean never fails. Any word missing from the list, a blank included, becomes "F",
        // while "yes" or "1" becomes "T".
        m_translatedValue = yes.contains(value.toUpper()) ? QStringLiteral("T") : QStringLiteral("F");
        m_converted = m_translatedValue;
        m_canImport = true;
        return;
    }
    default:
        break;
    }

    // Every remaining type refuses a blank value; m_converted was already cleared above.
    if (value.isEmpty()) {
        m_canImport = false;
        m_logEntry = m_fieldName + QStringLiteral(" Value is blank");
        return;
    }

    // Values are read in fixed forms but written back in the machine's short date and long time
    // forms, so the shown text differs by locale while m_converted does not.
    const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
    const QString longTime = longTimeFormat(locale);
    const auto dateTimeText = [&](const QDateTime &dt) {
        return locale.toString(dt.date(), shortDate) + QLatin1Char(' ') + locale.toString(dt.time(), longTime);
    };
    switch (m_fieldType) {
    case ifInteger: {
        bool ok = false;
        // QString::toInt reads in the C locale, so "1,500", "12.0" and values beyond the int range
        // are refused.
        const int n = value.toInt(&ok);
        if (!ok)
            return fail(value, "'to an integer value");
        m_converted = n;
        // Rewritten in canonical form, so "007" is shown as "7".
        m_translatedValue = QString::number(n);
        break;
    }
    case ifFloat: {
        const std::optional<double> n = readNumber(value);
        if (!n)
            return fail(value, "'to a number value");
        // Kept as the file writes it, digit for digit: a binary fraction would turn 12.555 into
        // 12.554999..., which a column of two decimals would round instead of refusing.
        const QString exact = ColumnContract::decimalText(value);
        m_converted = exact;
        // The point becomes the locale's decimal point only in the shown text. Under a locale that
        // writes decimals with a comma, the point is shown as a comma, while m_converted keeps the
        // point.
        m_translatedValue = QString(exact).replace(QLatin1Char('.'), locale.decimalPoint());
        break;
    }
    case ifDate:
    case ifXMLDate: {
        // Date reads "d/M/yyyy", and XMLDate reads "yyyy-mm-dd" with an optional zone.
        const QDate date = m_fieldType == ifDate ? readDate(value) : xmlDate(value);
        if (!date.isValid())
            return fail(value, m_fieldType == ifDate ? "'to valid Date value" : "'to a valid Date value (from XMLDate)");
        m_converted = date;
        m_translatedValue = locale.toString(date, shortDate);
        break;
    }
    case ifTime:
    case ifXMLTime: {
        // The point is repaired for both Time and XMLTime. A refusal still quotes the value as
        // written, not the repaired one.
        const QString repaired = repairedTime(value);
        const QTime time = m_fieldType == ifTime ? readTime(repaired) : xmlTime(repaired);
        if (!time.isValid())
            return fail(value, m_fieldType == ifTime ? "'to valid time value" : "'to valid time value (from XMLTime)");
        m_converted = time;
        m_translatedValue = locale.toString(time, longTime);
        break;
    }
    case ifDateTime:
    case ifXMLDateTime: {
        const QDateTime dt = m_fieldType == ifDateTime ? readDateTime(value) : xmlDateTime(value);
        if (!dt.isValid())
            return fail(value, m_fieldType == ifDateTime ? "'to valid DateTime value"
                                                         : "'to valid DateTime value (from XMLDateTime)");
        m_converted = dt;
        m_translatedValue = dateTimeText(dt);
        break;
    }
    default:
        // Only types not handled above reach here, and m_canImport is left untouched for them.
        return;
    }
    m_canImport = true;
}

QVariant TImportField::ImportValue() const
{
    // A refused value, or any value of an Ignore field, gives an empty variant.
    return m_canImport && m_fieldType != ifIgnore ? m_converted : QVariant();
}

// The open vector is a stack, so Field elements may nest. A field is kept when its end tag
// arrives, so an inner field is listed before the one around it; a field never closed is dropped
// at the end.
TImportFieldList LoadImportFieldsFromXML(const QString &text, const QString &documentName, int firstLine)
{
    enum Property { None, Name, FieldType, Label, Lookup, Mapping };
    const auto propertyOf = [](const QString &element) {
        if (element == QLatin1String("Name"))
            return Name;
        if (element == QLatin1String("FieldType"))
            return FieldType;
        if (element == QLatin1String("Label"))
            return Label;
        if (element == QLatin1String("Lookup"))
            return Lookup;
        if (element == QLatin1String("Mapping"))
            return Mapping;
        return None;
    };

    TImportFieldList fields;
    // The fields whose "Field" element is open, innermost last, and the open elements' names.
    std::vector<std::unique_ptr<TImportField>> open;
    QStringList elements;
    // ReadImportDefinitions passes 2 as firstLine because the text it gives starts after the
    // file's first line.
    XmlPartReader reader(text.toUtf8(), documentName.isEmpty() ? QStringLiteral("The field definitions") : documentName,
                         firstLine);
    for (XmlPartReader::Part part = reader.next(); part != XmlPartReader::Part::End; part = reader.next()) {
        switch (part) {
        case XmlPartReader::Part::StartTag:
            elements << reader.name();
            if (reader.name() == QLatin1String("Field"))
                open.push_back(std::make_unique<TImportField>());
            break;
        case XmlPartReader::Part::EndTag:
            if (!elements.isEmpty())
                elements.removeLast();
            if (reader.name() == QLatin1String("Field") && !open.empty()) {
                fields.push_back(std::move(open.back()));
                open.pop_back();
            }
            break;
        case XmlPartReader::Part::Text: {
            // Text of a field element with no field open has nowhere to go.
            if (open.empty() || elements.isEmpty())
                break;
            // Text that normalises to nothing is skipped, so whitespace between tags never
            // overwrites a property.
            const QString value = XmlPartReader::normalised(reader.text());
            if (value.isEmpty())
                break;
            // Text goes to the innermost open field, under the name of the innermost open element.
            TImportField &field = *open.back();
            switch (propertyOf(elements.last())) {
            case Name:
                field.SetName(value);
                break;
            case FieldType:
                field.SetFieldTypeAsString(value);
                break;
            case Label:
                field.SetFieldLabel(value);
                break;
            case Lookup:
                field.SetLookupDatasetName(value);
                break;
            case Mapping:
                // Each space starts a new path, so "a/b c/d" becomes the two paths "a/b" and
                // "c/d".
                field.SetMapping(QString(value).replace(QLatin1Char(' '), QLatin1Char('\n')));
                break;
            case None:
                break;
            }
            break;
        }
        case XmlPartReader::Part::EmptyTag:
        case XmlPartReader::Part::End:
            break;
        }
    }
    return fields;
}

ImportDefinitions ReadImportDefinitions(const QByteArray &bytes, const QString &fileName)
{
    const QString text = decodeText(bytes, fileName);
    if (text.isEmpty())
        throw VarnexError(QStringLiteral("The field definitions file %1 is empty.").arg(fileName));
    // The first line is not parsed as XML. Without its trailing CR, everything from its sixth
    // character on names the root element.
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    QString first = end < 0 ? text : text.left(end);
    if (first.endsWith(QLatin1Char('\r')))
        first.chop(1);
    ImportDefinitions definitions;
    definitions.rootElement = first.mid(5);
    // A file of one line passes no XML at all, gives no fields, and is refused below.
    definitions.fields = LoadImportFieldsFromXML(end < 0 ? QString() : text.mid(end + 1), fileName, 2);
    if (definitions.fields.empty())
        throw VarnexError(QStringLiteral("The field definitions file %1 defines no field, so nothing can be imported "
                                         "with it.")
                              .arg(fileName));
    return definitions;
}

ImportDefinitions LoadImportDefinitionsFile(const QString &fileName)
{
    QFile file(fileName);
    // The error names the file and gives the system's reason for the failure.
    if (!file.open(QIODevice::ReadOnly))
        throw VarnexError(QStringLiteral("The field definitions file %1 cannot be read: %2").arg(fileName, file.errorString()));
    return ReadImportDefinitions(file.readAll(), fileName);
}

QString ImportDefinitionsPath(const QString &programFolder, const QString &setting)
{
    // A blank setting falls back to DefaultImportDefinitionsFile. The trimmed name is checked, but
    // the message quotes the setting as written.
    const QString name = setting.trimmed().isEmpty() ? DefaultImportDefinitionsFile : setting.trimmed();
    // Any slash or backslash, or a name of "." or "..", is refused, so "../x.xml" cannot reach
    // outside ImportDefinitionsFolderName.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name == QLatin1String(".")
        || name == QLatin1String(".."))
        throw VarnexError(QStringLiteral("The field definitions file \"%1\" of the setup is not a plain file name; "
                                         "it must name a file in the folder %2 beside the program.")
                              .arg(setting, ImportDefinitionsFolderName));
    // The path is joined with "/", which QDir accepts on every platform.
    return QDir(programFolder).filePath(ImportDefinitionsFolderName + QLatin1Char('/') + name);
}
