/*
 * Produces one Word document per chosen sample by filling the MERGEFIELD fields of a .docx
 * template with that sample's column values. The template is opened as a zip package, and its
 * package relationships name the main document part. DocumentMerge streams that part's XML
 * through, copying each token and replacing only the results of merge fields, both the
 * begin/separate/end kind and w:fldSimple. GetMergeFieldValue turns a field code into a value
 * through the Mappings table, and LoadSamples reads the chosen samples as upper-cased column names
 * mapped to text. Callers add sample ids with AddSampleToReport and then call DoMailMerge, which
 * checks the template once before writing any document.
 */
#include "samples/SampleMailMerge.h"

#include "base/AtomicFile.h"
#include "base/Clock.h"
#include "base/VarnexError.h"
#include "base/ZipArchive.h"
#include "data/ColumnContract.h"
#include "data/DataTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>

namespace {

// The WordprocessingML namespace URI. isWord and wordAttribute compare against it, so a Word
// element is recognised by its namespace whatever prefix the document gives it.
const QString WordNs = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
// The relationship type of the main document in its transitional form; the next constant holds the
// strict form, and mainPartName accepts either.
const QString OfficeDocumentRel =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument");
const QString StrictOfficeDocumentRel = QStringLiteral("http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument");

// The merge names and the sample columns they show. The local sample keeps the file id in FILE_ID;
// "file_collected_id" names a column only the server's copy has, so it shows empty text.
const std::pair<const char *, const char *> Mappings[] = {
    {"AdditionalInformation", "ADDITIONAL_INFO"},
    {"AnalysisType", "ANALYSIS_TYPE"},
    {"AnimalFeedDateOfManufacture", "DATE_OF_MANUFACTURE"},
    {"AnimalFeedLabelBusinessAddress", "LABEL_BUSINESS_ADDRESS"},
    {"AnimalFeedLabelBusinessTypeCode", "LABEL_BUSINESS_TYPE__CODE"},
    {"AnimalFeedLabelRegistrationNumber", "LABEL_REGISTRATION_NUMBER"},
    {"AnimalFeedRegistrationNumber", "REGISTRATION_NUMBER"},
    {"AnimalFeedSpeciesCode", "ANIMAL_SPECIES__CODE"},
    {"AnimalFeedSpeciesDescription", "ANIMAL_SPECIES_DESCRIPTION"},
    {"BrandName", "BRAND_NAME"},
    {"BusinessAddress1", "BUSINESS_ADDR_1"},
    {"BusinessAddress2", "BUSINESS_ADDR_2"},
    {"BusinessAddress3", "BUSINESS_ADDR_3"},
    {"BusinessAddress4", "BUSINESS_ADDR_4"},
    {"BusinessId", "BUSINESS_ID"},
    {"BusinessPostcode", "BUSINESS_POSTCODE"},
    {"CategoryCode", "CATEGORY__CODE"},
    {"CategoryDescription", "CATEGORY_DESCRIPTION"},
    {"CodeOfPracticeDetails", "NOT_COP"},
    {"ConditionCode", "CONDITION__CODE"},
    {"ConditionDescription", "CONDITION_DESCRIPTION"},
    {"CountryCode", "COUNTRY"},
    {"CountryDescription", "COUNTRY"},
    {"CountryRegion", "COUNTRY_REGION"},
    {"DateSampleTaken", "SAMPLE_DATE"},
    {"DistributerDescription", "DISTRIBUTER"},
    {"DurabilityCode", "DURABILITY__CODE"},
    {"DurabilityDay", "DURABILITY_DAY"},
    {"DurabilityDescription", "DURABILITY_DESCRIPTION"},
    {"DurabilityMonth", "DURABILITY_MONTH"},
    {"DurabilityYear", "DURABILITY_YEAR"},
    {"FailCode", "SAMPLE_FAILURE__CODE"},
    {"file__id", "FILE_ID"},
    {"file_collected_id", "file_collected_id"},
    {"FollowUpSampleReference", "INDEX_NUMBER"},
    {"FoodBourneIllnessDetails", "DETAILS"},
    {"FoodDescription", "FOOD_DESCRIPTION"},
    {"FoodSafetyRiskCategoryCode", "RISK_CATEGORY"},
    {"FoodSafetyRiskCategoryDescription", "RISK_CATEGORY_DESCRIPTION"},
    {"FoodStandardsRiskCategoryCode", "RISK_CATEGORY_FOOD_STAND__CODE"},
    {"FoodStandardsRiskCategoryDescription", "RISK_CAT_FS_DESCRIPTION"},
    {"ImporterDescription", "IMPORTER"},
    {"IsFollowupSample", "FLAG_FOLLOW_UP"},
    {"IsFoodBourneIllnessInvestigation", "FLAG_FOOD_POISONING"},
    {"IsRoutineAnalysisRequired", "ROUTINE_ANALYSIS"},
    {"IsSatisfactory", "FLAG_SATISFACTORY"},
    {"IsSurvey", "FLAG_SURVEY"},
    {"LaboratoryComments", "LABORATORY_COMMENTS"},
    {"LIMSSampleNumber", "LIMS_NUMBER"},
    {"LocalAuthorityCode", "LOCAL_AUTHORITY__CODE"},
    {"LocalAuthorityName", "LOCAL_AUTHORITY_DESCRIPTION"},
    {"LocalAuthorityOfficeCode", "LOCAL_AUTH_OFFICE__CODE"},
    {"LocalAuthorityOfficeName", "LOCAL_AUTH_OFFICE_DESCRIPTION"},
    {"LocalAuthoritySampleNumber", "LA_SAMPLENO"},
    {"MAFFCategoryCode", "MAFF__CODE"},
    {"MAFFCategoryDescription", "MAFF_DESCRIPTION"},
    {"ManufacturerDescription", "MANUFACTURER"},
    {"MeetsCodeOfPracticeTransport", "FLAG_COP_LAB"},
    {"MeetsCodeOfPractise", "FLAG_COP_CONDITION"},
    {"NatureOfProductCode", "PRODUCT__CODE"},
    {"OtherConditionDetails", "OTHER_CONDITION"},
    {"OtherPackagingMaterialDetails", "OTHER_MATERIAL"},
    {"PackageBatchNumber", "BATCH_NUMBER"},
    {"PackageHealthmark", "HEALTH_MARK"},
    {"PackageQuantity", "QUANTITY"},
    {"PackageUnitsCode", "PACK_SIZE"},
    {"PackageUnitsDescription", "PACK_SIZE_DESCRIPTION"},
    {"PackagingCode", "PACKAGING__CODE"},
    {"PackagingDescription", "PACKAGING_DESCRIPTION"},
    {"PackagingMaterialCode", "MATERIAL__CODE"},
    {"PackagingMaterialDescription", "MATERIAL_DESCRIPTION"},
    {"PremisesName", "PREMISES_NAME"},
    {"PremisesTypeCode", "PREMISES_TYPE__CODE"},
    {"PremisesTypeDescription", "PREMISES_TYPE_DESCRIPTION"},
    {"ProductDescription", "PRODUCT_DESCRIPTION"},
    {"PurchaseCost", "PURCHASE_COST"},
    {"QOVAInformation", "QOVA_INFO"},
    {"ReasonForTakingSampleCode", "REASON__CODE"},
    {"ReasonForTakingSampleDescription", "REASON_DESCRIPTION"},
    {"RecordedDate", "RECORDED_DATE"},
    {"RecordType", "RECORD_TYPE"},
    {"RoutineComments", "ANALYSIS_TEXT"},
    {"SampleComments", "SAMPLE_COMMENTS"},
    {"SampleNumber", "CODE"},
    {"SampleTypeCode", "SAMPLE_TYPE__CODE"},
    {"SampleTypeDescription", "SAMPLE_TYPE_DESCRIPTION"},
    {"SamplingOfficerCode", "SAMPLE_OFFICER__CODE"},
    {"SamplingOfficerName", "SAMPLE_OFFICER_NAME"},
    {"Subcategory2Code", "SUB_CATEGORY_2__CODE"},
    {"Subcategory2Description", "SUB_CATEGORY_2_DESCRIPTION"},
    {"Subcategory3Code", "SUB_CATEGORY_3__CODE"},
    {"Subcategory3Description", "SUB_CATEGORY_3_DESCRIPTION"},
    {"SubcategoryCode", "SUB_CATEGORY__CODE"},
    {"SubcategoryDescription", "SUB_CATEGORY_DESCRIPTION"},
    {"SurveyBodyCode", "SURVEY_BODY__CODE"},
    {"SurveyBodyDescription", "SURVEY_BODY_DESCRIPTION"},
    {"SurveyReference", "SURVEY_NUMBER"},
    {"Temperature", "TEMPERATURE"},
    {"TestingLaboratoryCode", "LABORATORY__CODE"},
    {"TimeSampleTaken", "SAMPLE_TIME"},
};

const QString *mappedColumn(const QString &mergeName)
{
    // The names are lowered once into a hash, so a field code's name matches in any letter case:
    // "brandname" and "BrandName" both give BRAND_NAME.
    static const QHash<QString, QString> byName = [] {
        QHash<QString, QString> h;
        for (const auto &[name, column] : Mappings)
            h.insert(QString::fromLatin1(name).toLower(), QString::fromLatin1(column));
        return h;
    }();
    const auto it = byName.constFind(mergeName.toLower());
    // The pointer points into the static hash and stays valid. nullptr means the name is not a
    // merge name.
    return it == byName.constEnd() ? nullptr : &it.value();
}

// Declared noreturn, so callers may use it as the last statement of a non-void function, or end a
// switch case with it instead of break.
[[noreturn]] void badTemplate(const QString &why)
{
    throw VarnexError(QStringLiteral("The mail merge template cannot be used: %1").arg(why));
}

// ---- the document stream -------------------------------------------------------------------------

// One XML event, kept while a run is looked at as a whole.
struct Token
{
    QXmlStreamReader::TokenType type;
    QString name; // qualified, as written
    QString nsUri;
    QString localName;
    QXmlStreamNamespaceDeclarations namespaces;
    QXmlStreamAttributes attributes;
    QString text;
    bool cdata = false;
};

// Copies what the reader offers for the current token, so the token outlives the reader moving on.
// Only start elements keep namespaces and attributes; only text and comments keep text.
Token tokenOf(const QXmlStreamReader &r)
{
    Token t;
    t.type = r.tokenType();
    t.name = r.qualifiedName().toString();
    t.nsUri = r.namespaceUri().toString();
    t.localName = r.name().toString();
    if (t.type == QXmlStreamReader::StartElement) {
        t.namespaces = r.namespaceDeclarations();
        t.attributes = r.attributes();
    } else if (t.type == QXmlStreamReader::Characters || t.type == QXmlStreamReader::Comment) {
        t.text = r.text().toString();
        t.cdata = r.isCDATA();
    } else if (t.type == QXmlStreamReader::ProcessingInstruction) {
        // For a processing instruction, name holds the target and text holds the data, which
        // writeToken passes back to writeProcessingInstruction.
        t.name = r.processingInstructionTarget().toString();
        t.text = r.processingInstructionData().toString();
    }
    return t;
}

// Writes the event with the prefixes and declarations exactly as read.
void writeToken(QXmlStreamWriter &w, const Token &t)
{
    switch (t.type) {
    case QXmlStreamReader::StartElement:
        // The qualified name goes out as written. The namespace declarations follow as xmlns
        // attributes, so each prefix stays bound in the output.
        w.writeStartElement(t.name);
        for (const QXmlStreamNamespaceDeclaration &ns : t.namespaces) {
            const QString prefix = ns.prefix().toString();
            w.writeAttribute(prefix.isEmpty() ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + prefix,
                             ns.namespaceUri().toString());
        }
        for (const QXmlStreamAttribute &a : t.attributes)
            w.writeAttribute(a.qualifiedName().toString(), a.value().toString());
        break;
    case QXmlStreamReader::EndElement:
        w.writeEndElement();
        break;
    case QXmlStreamReader::Characters:
        // A CDATA section is written back as CDATA, so the output keeps the section as the
        // template had it.
        if (t.cdata)
            w.writeCDATA(t.text);
        else
            w.writeCharacters(t.text);
        break;
    case QXmlStreamReader::Comment:
        w.writeComment(t.text);
        break;
    case QXmlStreamReader::ProcessingInstruction:
        w.writeProcessingInstruction(t.name, t.text);
        break;
    // Document start and end, DTDs and other tokens are not written here; run writes the document
    // start and end itself.
    default:
        break;
    }
}

bool isWord(const Token &t, const char *local)
{
    // Compares the namespace URI, not the prefix.
    return t.nsUri == WordNs && t.localName == QLatin1String(local);
}

QString wordAttribute(const Token &t, const char *local)
{
    // The attribute must be in the Word namespace too, so fldCharType and instr are matched only
    // as Word attributes.
    for (const QXmlStreamAttribute &a : t.attributes) {
        if (a.namespaceUri() == WordNs && a.name() == QLatin1String(local))
            return a.value().toString();
    }
    return {};
}

// How deep a part of the template may nest its elements. Word nests a paragraph's text some 6
// deep, tables and text boxes in tables some dozens; the parser and the writer keep every open
// element, so deeper nesting refuses the template where it passes the bound.
constexpr int MaxDepth = 256;

// Counts the token just read into the depth of open elements; refuses one that passes MaxDepth.
void boundDepth(const QXmlStreamReader &r, int &depth, const char *part)
{
    // Every token the reader yields must pass through here, starts and ends alike, or the count
    // drifts from the real nesting.
    if (r.tokenType() == QXmlStreamReader::EndElement)
        --depth;
    else if (r.tokenType() == QXmlStreamReader::StartElement && ++depth > MaxDepth)
        badTemplate(QStringLiteral("its %1 nests elements more than %2 deep (line %3, column %4).")
                        .arg(QLatin1String(part))
                        .arg(MaxDepth)
                        .arg(r.lineNumber())
                        .arg(r.columnNumber()));
}

// Merges one sample into one main document part: constructed with the part's bytes and the sample,
// after which a single call to run() returns the new part.
class DocumentMerge
{
public:
    DocumentMerge(const QByteArray &xml, const TSampleMailMerge::SampleValues &sample) : m_reader(xml), m_sample(sample)
    {
        // Namespace processing lets Word elements be known by URI. The writer side still receives
        // qualified names as text.
        m_reader.setNamespaceProcessing(true);
    }

    QByteArray run()
    {
        QByteArray out;
        QXmlStreamWriter w(&out);
        // The writer lives on run's stack, so m_w is valid only during run; every helper writes
        // through it.
        m_w = &w;
        while (next()) {
            const Token t = tokenOf(m_reader);
            switch (t.type) {
            case QXmlStreamReader::StartDocument:
                // The XML declaration keeps the template's version, or 1.0 when none is given, and
                // writes standalone="yes" only when the template did.
                if (m_reader.isStandaloneDocument())
                    w.writeStartDocument(m_reader.documentVersion().toString(), true);
                else
                    w.writeStartDocument(m_reader.documentVersion().isEmpty() ? QStringLiteral("1.0")
                                                                               : m_reader.documentVersion().toString());
                break;
            case QXmlStreamReader::EndDocument:
                w.writeEndDocument();
                break;
            case QXmlStreamReader::DTD:
                // badTemplate never returns, so these cases need no break.
                badTemplate(QStringLiteral("its document holds a document type declaration."));
            case QXmlStreamReader::EntityReference:
                badTemplate(QStringLiteral("its document refers to an unknown entity \"%1\".").arg(t.name));
            case QXmlStreamReader::StartElement:
                // The first Word element fixes the prefix that the merged runs are written with,
                // so they match the document's own.
                if (m_wordPrefix.isNull() && t.nsUri == WordNs)
                    m_wordPrefix = m_reader.prefix().toString();
                if (isWord(t, "r"))
                    handleRun(t);
                else if (isWord(t, "fldSimple") && !suppressing())
                    handleSimpleField(t);
                else
                    emitToken(t);
                break;
            default:
                emitToken(t);
                break;
            }
        }
        // next() stops on a parser error, so the loop ends and the error is named here.
        if (m_reader.hasError())
            badTemplate(QStringLiteral("its document is not well-formed XML: %1 (line %2).")
                            .arg(m_reader.errorString())
                            .arg(m_reader.lineNumber()));
        // A field that began but never ended is still in m_fields.
        if (!m_fields.isEmpty())
            badTemplate(QStringLiteral("a field of its document has no end."));
        return out;
    }

private:
    // One open complex field, from its begin fldChar to its end fldChar. m_fields nests these
    // fields, with the innermost last.
    struct Field
    {
        // The instruction text gathered from instrText runs between begin and separate, such as "
        // MERGEFIELD BrandName ".
        QString code;
        // Set at the separate fldChar; instruction text after it is no longer gathered.
        bool separated = false;
        bool inert = false;                // inside a result being replaced
        std::optional<QString> value;      // set at "separate" (or "end"): replace the result
        std::optional<QList<Token>> format; // the first result run's properties
    };

    bool next()
    {
        // Reading ends at the end of input, on an error or on an invalid token, and the error is
        // left for run to report. Every token read is counted by boundDepth first.
        if (m_reader.atEnd())
            return false;
        m_reader.readNext();
        if (m_reader.hasError() || m_reader.tokenType() == QXmlStreamReader::Invalid)
            return false;
        boundDepth(m_reader, m_depth, "document");
        return true;
    }

    bool suppressing() const
    {
        // Text is being replaced while any open field has passed its separator with a value. A
        // field whose code is not a merge field gets no value and keeps its result, and an inert
        // field is never given one.
        for (const Field &f : m_fields) {
            if (f.separated && f.value)
                return true;
        }
        return false;
    }

    // Outside runs nothing is dropped: of a result being replaced only its runs go, and what lies
    // between them (bookmarks, proofing marks) stays.
    void emitToken(const Token &t) { writeToken(*m_w, t); }

    // The element just started, whole, as tokens (the start included).
    QList<Token> readElement(const Token &start)
    {
        // Used for w:r and w:fldSimple so that each is judged whole. Its own depth count stops at
        // the element's end tag, while next() still bounds the depth of the whole document.
        QList<Token> tokens{start};
        int depth = 1;
        while (depth > 0 && next()) {
            Token t = tokenOf(m_reader);
            if (t.type == QXmlStreamReader::StartElement)
                ++depth;
            else if (t.type == QXmlStreamReader::EndElement)
                --depth;
            else if (t.type == QXmlStreamReader::EntityReference)
                badTemplate(QStringLiteral("its document refers to an unknown entity \"%1\".").arg(t.name));
            tokens.append(std::move(t));
        }
        // The input ended or broke before the element closed.
        if (depth > 0)
            badTemplate(QStringLiteral("its document is not well-formed XML: %1 (line %2).")
                            .arg(m_reader.hasError() ? m_reader.errorString() : QStringLiteral("it ends early"))
                            .arg(m_reader.lineNumber()));
        return tokens;
    }

    static std::optional<QList<Token>> propertiesOf(const QList<Token> &run)
    {
        // Starts at 1 to pass over the run's own start tag, then copies the first w:rPr from its
        // start through its matching end.
        for (qsizetype i = 1; i < run.size(); ++i) {
            if (run.at(i).type == QXmlStreamReader::StartElement && isWord(run.at(i), "rPr")) {
                QList<Token> props;
                int depth = 0;
                for (qsizetype j = i; j < run.size(); ++j) {
                    props.append(run.at(j));
                    if (run.at(j).type == QXmlStreamReader::StartElement)
                        ++depth;
                    else if (run.at(j).type == QXmlStreamReader::EndElement && --depth == 0)
                        break;
                }
                return props;
            }
        }
        // A run without properties gives an empty list, not nullopt. So the first result run
        // claims a field's format even when it is plain, and later runs do not override it.
        return QList<Token>();
    }

    QString w(const char *local) const
    {
        // Before any Word element is seen, the prefix "w" is used. A document that puts Word in
        // the default namespace, with an empty prefix, gets bare names.
        const QString prefix = m_wordPrefix.isNull() ? QStringLiteral("w") : m_wordPrefix;
        return prefix.isEmpty() ? QString::fromLatin1(local) : prefix + QLatin1Char(':') + QLatin1String(local);
    }

    // One run with the value in the given run properties; line breaks become w:br.
    void writeValueRun(const QString &value, const QList<Token> &format)
    {
        m_w->writeStartElement(w("r"));
        for (const Token &t : format)
            writeToken(*m_w, t);
        static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
        // Each CR LF, LF or CR becomes a w:br between w:t elements: "a\nb" gives t(a), br, t(b).
        // An empty value gives a run holding only the properties.
        const QStringList lines = value.split(breaks);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                m_w->writeEmptyElement(w("br"));
            if (lines.at(i).isEmpty())
                continue;
            m_w->writeStartElement(w("t"));
            // preserve keeps the value's leading and trailing blanks.
            m_w->writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
            m_w->writeCharacters(lines.at(i));
            m_w->writeEndElement();
        }
        m_w->writeEndElement();
    }

    // Writes a bare run holding one fldChar of the given type; handleRun uses it to add a
    // separator to a field that had none.
    void writeFieldCharRun(const char *type)
    {
        m_w->writeStartElement(w("r"));
        m_w->writeEmptyElement(w("fldChar"));
        m_w->writeAttribute(w("fldCharType"), QString::fromLatin1(type));
        m_w->writeEndElement();
    }

    void handleRun(const Token &start)
    {
        const QList<Token> run = readElement(start);
        // A run starts out dropped when it lies in a result being replaced; the field characters
        // it holds may change that below.
        bool dropRun = suppressing();
        bool hasFieldChar = false;
        for (qsizetype i = 1; i < run.size(); ++i) {
            const Token &t = run.at(i);
            if (t.type != QXmlStreamReader::StartElement)
                continue;
            if (isWord(t, "fldChar")) {
                hasFieldChar = true;
                const QString type = wordAttribute(t, "fldCharType");
                if (type == QLatin1String("begin")) {
                    Field f;
                    // A field that begins inside a replaced result is inert: it is never
                    // evaluated, and its runs go with that result.
                    f.inert = suppressing();
                    m_fields.append(f);
                } else if (type == QLatin1String("separate") && !m_fields.isEmpty()) {
                    Field &f = m_fields.last();
                    f.separated = true;
                    if (!f.inert)
                        f.value = TSampleMailMerge::GetMergeFieldValue(f.code.trimmed(), m_sample);
                    if (f.value)
                        dropRun = false; // the separator stays; the runs after it are replaced
                } else if (type == QLatin1String("end") && !m_fields.isEmpty()) {
                    Field f = m_fields.takeLast();
                    if (!f.inert) {
                        // A field that ends without a separator had no result. It is evaluated
                        // now, and when it has a value, a separator run and then the value run are
                        // written before its end run.
                        if (!f.separated)
                            f.value = TSampleMailMerge::GetMergeFieldValue(f.code.trimmed(), m_sample);
                        if (f.value) {
                            if (!f.separated)
                                writeFieldCharRun("separate");
                            // The value run takes the properties of the first dropped result run,
                            // or none when the result held no run. It goes out before this run,
                            // which holds the end fldChar and is written below.
                            writeValueRun(*f.value, f.format.value_or(QList<Token>()));
                        }
                        // With this field closed, the end run is kept unless an outer field is
                        // still replacing its result.
                        dropRun = suppressing();
                    }
                }
            } else if (isWord(t, "instrText") && !m_fields.isEmpty() && !m_fields.last().separated) {
                // Only the text token right after instrText's start tag is taken. Each instrText's
                // text is appended, so a code split over runs is joined: "MERGE" then "FIELD X"
                // gives "MERGEFIELD X".
                if (i + 1 < run.size() && run.at(i + 1).type == QXmlStreamReader::Characters)
                    m_fields.last().code += run.at(i + 1).text;
            }
        }
        // A run without field characters inside a replaced result is dropped. The first such run
        // lends its properties to each replacing field that has none yet.
        if (!hasFieldChar && dropRun) {
            // A run of a result being replaced: its properties dress the new result.
            for (Field &f : m_fields) {
                if (f.separated && f.value && !f.format)
                    f.format = propertiesOf(run);
            }
            return;
        }
        // A run with field characters inside a replaced result, such as a nested field's begin
        // run, is dropped too.
        if (dropRun)
            return;
        for (const Token &t : run)
            writeToken(*m_w, t);
    }

    void handleSimpleField(const Token &start)
    {
        // The value comes from the instr attribute on the start tag, which is read before the
        // element's content is consumed. A field that is not a merge field gets nullopt and is
        // copied unchanged.
        const std::optional<QString> value =
            TSampleMailMerge::GetMergeFieldValue(wordAttribute(start, "instr").trimmed(), m_sample);
        const QList<Token> field = readElement(start);
        if (!value) {
            for (const Token &t : field)
                writeToken(*m_w, t);
            return;
        }
        std::optional<QList<Token>> format;
        // The first w:r anywhere in the field lends its properties; a field without a run gets
        // none.
        for (qsizetype i = 1; i < field.size() && !format; ++i) {
            if (field.at(i).type == QXmlStreamReader::StartElement && isWord(field.at(i), "r")) {
                QList<Token> run;
                int depth = 0;
                for (qsizetype j = i; j < field.size(); ++j) {
                    run.append(field.at(j));
                    if (field.at(j).type == QXmlStreamReader::StartElement)
                        ++depth;
                    else if (field.at(j).type == QXmlStreamReader::EndElement && --depth == 0)
                        break;
                }
                format = propertiesOf(run);
            }
        }
        // The fldSimple start tag is kept with its attributes, and everything it held is replaced
        // by one value run; writeEndElement then closes it.
        writeToken(*m_w, field.first());
        writeValueRun(*value, format.value_or(QList<Token>()));
        m_w->writeEndElement();
    }

    QXmlStreamReader m_reader;
    const TSampleMailMerge::SampleValues &m_sample;
    QXmlStreamWriter *m_w = nullptr;
    QString m_wordPrefix; // the prefix the document gives the word namespace
    // The open complex fields, outermost first: handleRun pushes one at each begin and pops one at
    // each end.
    QList<Field> m_fields;
    int m_depth = 0; // elements open
};

// The main document's part name, from the package relationships.
QString mainPartName(const ZipArchive &package)
{
    // The relationships part sits at this fixed name in a package.
    const QByteArray *rels = package.find(QStringLiteral("_rels/.rels"));
    if (!rels)
        badTemplate(QStringLiteral("it is not a Word document (it has no package relationships)."));
    QXmlStreamReader r(*rels);
    int depth = 0;
    while (!r.atEnd()) {
        r.readNext();
        // Bounded like the document, so a deeply nested relationships part is refused too.
        boundDepth(r, depth, "package relationships");
        // No namespace processing here, so name() is the local name whatever the prefix.
        if (r.isStartElement() && r.name() == QLatin1String("Relationship")) {
            const QString type = r.attributes().value(QLatin1String("Type")).toString();
            if (type == OfficeDocumentRel || type == StrictOfficeDocumentRel) {
                QString target = r.attributes().value(QLatin1String("Target")).toString();
                // A target may be written from the package root with a leading slash, but zip
                // entry names have none, so "/word/document.xml" becomes "word/document.xml".
                while (target.startsWith(QLatin1Char('/')))
                    target.remove(0, 1);
                return target;
            }
        }
    }
    if (r.hasError())
        badTemplate(QStringLiteral("its package relationships cannot be read: %1").arg(r.errorString()));
    // Reached when no relationship names a main document.
    badTemplate(QStringLiteral("it is not a Word document (no main document is named)."));
}

// A number as the sample's dataset shows it: every digit, never a double's, and no trailing zeros
// ("9999999999999999.99", "12.5").
QString textOf(const QVariant &value, FieldType type)
{
    // No value, or a null one, merges as empty text.
    if (!value.isValid() || value.isNull())
        return {};
    switch (type) {
    case FieldType::Date:
        // Dates are written day first with a four-digit year; times and timestamps include
        // seconds.
        return value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case FieldType::Time:
        return value.toTime().toString(QStringLiteral("hh:mm:ss"));
    case FieldType::Timestamp: {
        // The reading, also for one that the local zone skips.
        const QDateTime at = value.toDateTime();
        return at.date().toString(QStringLiteral("dd/MM/yyyy")) + at.time().toString(QStringLiteral(" hh:mm:ss"));
    }
    case FieldType::Float:
        // Floating values go through decimalText, while a Decimal's own text has its trailing
        // zeros trimmed.
        return ColumnContract::decimalText(value);
    case FieldType::Decimal:
        return DataTable::withoutTrailingZeros(value.toString());
    default:
        // Every other type uses QVariant's own text.
        return value.toString();
    }
}

} // namespace

TSampleMailMerge::TSampleMailMerge(const QSqlDatabase &db, const QString &programFolder, QObject *parent)
    : QObject(parent), m_db(db), m_programFolder(programFolder)
{
}

void TSampleMailMerge::AddSampleToReport(const QString &uuid)
{
    // Duplicates are kept here; LoadSamples returns each id once.
    m_samples.append(uuid);
}

QString TSampleMailMerge::TemplatePath() const
{
    // The template always sits at MergeTemplate/TemplateDoc.docx under the program folder.
    // DoMailMerge writes the merged documents into the program folder itself.
    return QDir(m_programFolder).filePath(QStringLiteral("MergeTemplate/TemplateDoc.docx"));
}

QStringList TSampleMailMerge::CreateFieldMappings()
{
    QStringList list;
    for (const auto &[name, column] : Mappings)
        list << QString::fromLatin1(name) + QLatin1Char('=') + QString::fromLatin1(column);
    // One "Name=COLUMN" line per mapping, sorted ignoring case, so "file__id=FILE_ID" falls among
    // the F names rather than after all the capitals.
    std::sort(list.begin(), list.end(), [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return list;
}

std::optional<QString> TSampleMailMerge::GetMergeFieldValue(const QString &fieldCode, const SampleValues &sample)
{
    // "MERGEFIELD" has 10 letters, so a code of 10 or fewer holds no name. Any other code, such as
    // a page field, gives nullopt and its result is left alone.
    if (fieldCode.size() <= 10 || !fieldCode.startsWith(QLatin1String("MERGEFIELD")))
        return std::nullopt;
    // For MERGEFIELD "BrandName" \* MERGEFORMAT, the text after the keyword is trimmed and cut at
    // the first blank, giving "BrandName" still in quotes; the quotes come off below.
    QString name = fieldCode.mid(10).trimmed();
    const qsizetype blank = name.indexOf(QRegularExpression(QStringLiteral("\\s")));
    if (blank >= 0)
        name.truncate(blank);
    // A merge name may be quoted in the field code.
    if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
        name = name.mid(1, name.size() - 2);
    const QString *column = mappedColumn(name);
    if (!column)
        return fieldCode + QStringLiteral(" is not a valid Mail Merge fieldname");
    // The column is upper-cased to match the keys that LoadSamples stores.
    return sample.value(column->toUpper());
}

QByteArray TSampleMailMerge::MergeSampleDocument(const QByteArray &templateDocx, const SampleValues &sample)
{
    ZipArchive package;
    // Errors from ZipArchive::read are thrown again as template errors, so every fault names the
    // template.
    try {
        package = ZipArchive::read(templateDocx);
    } catch (const VarnexError &e) {
        badTemplate(e.message());
    }
    const QString main = mainPartName(package);
    const QByteArray *document = package.find(main);
    if (!document)
        badTemplate(QStringLiteral("its main document \"%1\" is missing.").arg(main));
    package.set(main, DocumentMerge(*document, sample).run());
    return package.write();
}

QString TSampleMailMerge::DocumentName(const QString &premisesName, const QDateTime &at)
{
    // An empty premises name gives "New Document". The time is always appended, so the name is
    // never empty.
    QString name = premisesName.isEmpty() ? QStringLiteral("New Document") : premisesName;
    name += QLatin1Char(' ') + at.toString(QStringLiteral("d-M-yy hh-mm-ss"));
    QString clean;
    for (const QChar c : std::as_const(name)) {
        // Control characters, DEL and the characters Windows forbids in file names become "_":
        // "A/B" gives "A_B".
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || QStringLiteral("/\\<>:\"|?*").contains(c))
            clean += QLatin1Char('_');
        else
            clean += c;
    }
    clean = clean.trimmed();
    // Leading dots are taken off after trimming, so ".x" gives "x".
    while (clean.startsWith(QLatin1Char('.')))
        clean.remove(0, 1);
    return clean + QStringLiteral(".docx");
}

QList<TSampleMailMerge::SampleValues> TSampleMailMerge::LoadSamples() const
{
    QStringList marks;
    QVariantList params;
    for (const QString &uuid : m_samples) {
        // One placeholder per id, so three ids give "?,?,?". DoMailMerge refuses an empty list
        // before this runs.
        marks << QStringLiteral("?");
        params << uuid;
    }
    // Read through the client library: the SQL driver would pass every decimal through a double.
    const DataTable samples = DataTable::read(
        m_db, QStringLiteral("select * from sample s where s.UNIQUE_UUID in (%1)").arg(marks.join(QLatin1Char(','))), params);
    QHash<QString, SampleValues> byUuid;
    for (int r = 0; r < samples.rowCount(); ++r) {
        SampleValues values;
        for (int c = 0; c < samples.fieldCount(); ++c)
            values.insert(samples.field(c).name.toUpper(), textOf(samples.value(r, c), samples.field(c).type));
        // Samples are keyed by their UNIQUE_UUID text so they can be put back in the order they
        // were added.
        byUuid.insert(values.value(QStringLiteral("UNIQUE_UUID")), values);
    }
    QList<SampleValues> rows;
    QStringList seen;
    // The output follows the order of AddSampleToReport, each id once; an id with no sample row is
    // skipped.
    for (const QString &uuid : m_samples) {
        if (byUuid.contains(uuid) && !seen.contains(uuid)) {
            rows.append(byUuid.value(uuid));
            seen.append(uuid);
        }
    }
    return rows;
}

QStringList TSampleMailMerge::DoMailMerge()
{
    // Each of these checks throws before any merge is tried.
    if (m_samples.isEmpty())
        throw VarnexError(QStringLiteral("No Samples selected to mail merge."));
    QFile templateFile(TemplatePath());
    if (!templateFile.exists())
        throw VarnexError(QStringLiteral("The mail merge template \"%1\" does not exist.").arg(TemplatePath()));
    if (!templateFile.open(QIODevice::ReadOnly))
        throw VarnexError(QStringLiteral("The mail merge template \"%1\" cannot be read: %2")
                              .arg(TemplatePath(), templateFile.errorString()));
    const QByteArray templateDocx = templateFile.readAll();
    // The whole template is tried once before any sample, so that a damaged one is named at once.
    try {
        // Merging with no sample values runs the whole template through once, so any fault in it
        // shows before a document is written, with the template path added.
        MergeSampleDocument(templateDocx, {});
    } catch (const VarnexError &e) {
        throw VarnexError(QStringLiteral("%1\n(%2)").arg(e.message(), TemplatePath()));
    }

    QStringList written;
    for (const SampleValues &sample : LoadSamples()) {
        const QByteArray document = MergeSampleDocument(templateDocx, sample);
        // The clock is read again for each sample, so each name carries the time its document was
        // named.
        const QString base = DocumentName(sample.value(QStringLiteral("PREMISES_NAME")), Clock::instance().now());
        QDir folder(m_programFolder);
        QString path = folder.filePath(base);
        // Two samples of one premises merged within a second would get one name: the later one
        // takes the next free " (n)", and no document is ever written over another.
        for (int n = 2; QFileInfo::exists(path); ++n)
            path = folder.filePath(base.chopped(5) + QStringLiteral(" (%1).docx").arg(n));
        QString why;
        // A failed write throws, and documents already written for earlier samples stay in place.
        if (!saveFileAtomically(path, document, &why))
            throw VarnexError(QStringLiteral("The merged document \"%1\" could not be written: %2").arg(path, why));
        written << path;
        // OpenDocument is an optional callback, called with each path as soon as its document is
        // written.
        if (OpenDocument)
            OpenDocument(path);
    }
    // The paths come back in the order they were written.
    return written;
}
