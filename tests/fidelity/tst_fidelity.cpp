// One sample whose values stand at or near the bounds of their columns (the largest decimals with
// every digit of their scale, the longest texts in characters beyond ASCII, the first and last
// days, the last second of a day) taken through every road a value travels: the food editor's
// save, a template made into a sample, the sample import, the synchronisation up to a real
// varnex-server and down into another store, the laboratory packet, the XML export, the printed
// form and the mail merge. On every road each value arrives exactly as it was given.
#include "exchange/ImportFixture.h"

#include "base/Prompter.h"
#include "base/ZipArchive.h"
#include "data/ColumnContract.h"
#include "data/PacketCipher.h"
#include "exchange/ImportSamplesXML_DM.h"
#include "exchange/SampleExportToXml_DM.h"
#include "remote/RemoteDataAdapter.h"
#include "remote/SyncWorkerHelper_DM.h"
#include "reports/ReportOutput.h"
#include "reports/SamplePrint_DM.h"
#include "samples/SampleMailMerge.h"
#include "samples/SampleTemplates.h"
#include "samples/ui/editor/SampleEdit_FRM.h"
#include "store/SynchronisedTables.h"
#include "support/ColumnBounds.h"
#include "support/ServerProcess.h"
#include "sync/SyncTable_Unt.h"
#include "sync/SyncWorker_DM.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <functional>
#include <QtTest>

using namespace ImportFixture;

namespace {

const QString Authority = QStringLiteral("DEMO");
const QString Office = QStringLiteral("DEMO01");

// A text of exactly n characters: a tag that tells the columns apart, then accented Latin letters,
// a dash and Polish capitals, repeated; never ending in a blank.
QString longest(const char *tag, int n)
{
    static const QString phrase = QStringLiteral("Crème brûlée — Ærøskøbing ŁÓDŹ & <Sons> ");
    QString text = QLatin1String(tag) + QLatin1Char(' ');
    while (text.size() < n)
        text += phrase;
    text.truncate(n);
    if (text.endsWith(QLatin1Char(' ')))
        text[n - 1] = QLatin1Char('x');
    return text;
}

// The roads that carry a value besides those that carry every value (the editor, the import, the
// XML export, the synchronisation and the laboratory packet).
enum Road : unsigned {
    Printed = 1,      // the food submission form prints it
    FromTemplate = 2, // a template passes it on to the samples made from it
};

// One value of the sample: its column, the value (text, a decimal as its exact text, an integer,
// a date or a time), its leaf in the sample exchange document (which the XML export writes and
// the import reads), the further roads that carry it, and the text the XML export writes when
// the document's leaf cannot hold the value as it is.
struct Value
{
    QString column;
    QVariant value;
    QString element;
    unsigned roads;
    QString exported = {};
};

enum class Kind { Text, Decimal, Integer, Date, Time };

Kind kindOf(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::QDate:
        return Kind::Date;
    case QMetaType::QTime:
        return Kind::Time;
    case QMetaType::LongLong:
        return Kind::Integer;
    default:
        return QRegularExpression(QStringLiteral("^-?\\d+\\.\\d+$")).match(v.toString()).hasMatch() ? Kind::Decimal
                                                                                                     : Kind::Text;
    }
}

const QList<Value> &table()
{
    static const QList<Value> values = {
        {"LA_SAMPLENO", longest("LA", 30), "LocalAuthoritySampleNumber", Printed},
        {"PREMISES_NAME", longest("PN", 50), "PremisesName", Printed | FromTemplate},
        {"BUSINESS_ID", longest("BI", 50), "BusinessId", Printed | FromTemplate},
        {"BUSINESS_ADDR_1", longest("A1", 50), "BusinessAddress1", Printed | FromTemplate},
        {"BUSINESS_ADDR_4", longest("A4", 50), "BusinessAddress4", Printed | FromTemplate},
        {"BUSINESS_POSTCODE", longest("PC", 10), "BusinessPostcode", Printed | FromTemplate},
        {"INDEX_NUMBER", longest("IN", 50), "FollowUpSampleReference", Printed | FromTemplate},
        {"DETAILS", longest("DE", 1024), "FoodBourneIllnessDetails", Printed | FromTemplate},
        {"BRAND_NAME", longest("BN", 50), "BrandName", Printed | FromTemplate},
        {"FOOD_DESCRIPTION", longest("FD", 250), "FoodDescription", Printed | FromTemplate},
        {"MANUFACTURER", longest("MA", 100), "ManufacturerDescription", Printed | FromTemplate},
        {"DISTRIBUTER", longest("DI", 100), "DistributerDescription", Printed | FromTemplate},
        {"IMPORTER", longest("IM", 100), "ImporterDescription", Printed | FromTemplate},
        {"OTHER_MATERIAL", longest("OM", 50), "OtherPackagingMaterialDetails", FromTemplate},
        {"BATCH_NUMBER", longest("BA", 50), "PackageBatchNumber", Printed},
        {"HEALTH_MARK", longest("HM", 50), "PackageHealthmark", Printed | FromTemplate},
        {"OTHER_CONDITION", longest("OC", 50), "OtherConditionDetails", Printed | FromTemplate},
        // The explanation of a NO: a sample made from a template starts with the compliance
        // question unanswered (no template editor asks it), so it has none to explain.
        {"NOT_COP", longest("NC", 50), "CodeOfPractiseDetails", Printed},
        {"SAMPLE_COMMENTS", longest("SC", 4096), "SampleComments", Printed | FromTemplate},
        {"ANALYSIS_TEXT", longest("AT", 1024), "RoutineComments", Printed | FromTemplate},
        {"LABEL_BUSINESS_ADDRESS", longest("LB", 1024), "AnimalFeedLabelBusinessAddress", FromTemplate},
        {"QUANTITY", QStringLiteral("9999999999999999.99"), "PackageQuantity", Printed | FromTemplate},
        // The document's Temperature is a whole number: a fraction is rounded, halves away from zero.
        {"TEMPERATURE", QStringLiteral("-999.9"), "Temperature", Printed | FromTemplate, QStringLiteral("-1000")},
        {"PURCHASE_COST", QStringLiteral("-9999999999999999.99"), "PurchaseCost", FromTemplate},
        {"ANALYSIS_COST", QStringLiteral("999999999999999.999"), "AnalysisCost", FromTemplate},
        {"DURABILITY_DAY", qint64(32767), "DurabilityDay", 0},
        {"DURABILITY_MONTH", qint64(-32768), "DurabilityMonth", 0},
        {"DURABILITY_YEAR", qint64(32767), "DurabilityYear", 0},
        {"SAMPLE_DATE", QDate(9999, 12, 31), "DateSampleTaken", Printed},
        {"DATE_OF_MANUFACTURE", QDate(1, 1, 1), "AnimalFeedDateOfManufacture", 0},
        {"SAMPLE_TIME", QTime(23, 59, 59), "TimeSampleTaken", Printed},
    };
    return values;
}

// The value as the store gives it back cast to text.
QString storeText(const QVariant &v)
{
    return ColumnBounds::castText(v);
}

// The value as the sample exchange document writes it (XML Schema dates and times).
QString documentText(const QVariant &v)
{
    switch (kindOf(v)) {
    case Kind::Date:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case Kind::Time:
        return v.toTime().toString(QStringLiteral("HH:mm:ss.zzz")) + QLatin1Char('Z');
    default:
        return v.toString();
    }
}

// The value as the XML export writes it: as the document's leaf holds it, a decimal text in the
// officer's own number format.
QString exportedText(const Value &v)
{
    if (!v.exported.isEmpty())
        return v.exported;
    QString text = documentText(v.value);
    if (kindOf(v.value) == Kind::Decimal)
        text.replace(QLatin1Char('.'), QLocale().decimalPoint());
    return text;
}

// The value as the mail merge writes it (days and times as the merge writes them).
QString mergedText(const QVariant &v)
{
    switch (kindOf(v)) {
    case Kind::Date:
        return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case Kind::Time:
        return v.toTime().toString(QStringLiteral("hh:mm:ss"));
    default:
        return v.toString();
    }
}

// A Word document of one paragraph for each merge name, holding its field alone.
QByteArray mergeTemplate(const QStringList &mergeNames)
{
    const QByteArray w = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
    QByteArray paragraphs;
    for (const QString &name : mergeNames)
        paragraphs += "<w:p><w:fldSimple w:instr=\" MERGEFIELD " + name.toUtf8() + " \"/></w:p>";
    ZipArchive zip;
    zip.set(QStringLiteral("[Content_Types].xml"),
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>");
    zip.set(QStringLiteral("_rels/.rels"),
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
            "Target=\"word/document.xml\"/></Relationships>");
    zip.set(QStringLiteral("word/document.xml"),
            "<w:document xmlns:w=\"" + w + "\"><w:body>" + paragraphs + "<w:sectPr/></w:body></w:document>");
    return zip.write();
}

// The text of each paragraph of a Word document's main part.
QStringList paragraphTexts(const QByteArray &docx)
{
    QStringList texts;
    const ZipArchive archive = ZipArchive::read(docx);
    const QByteArray *document = archive.find(QStringLiteral("word/document.xml"));
    if (!document)
        return texts;
    QXmlStreamReader reader(*document);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("p"))
            texts << QString();
        else if (reader.isStartElement() && reader.name() == QLatin1String("t") && !texts.isEmpty())
            texts.last() += reader.readElementText();
    }
    return texts;
}

// The value as the printed form shows it (days and hours as the forms write them).
QString printedText(const QVariant &v)
{
    switch (kindOf(v)) {
    case Kind::Date:
        return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case Kind::Time:
        return v.toTime().toString(QStringLiteral("HH:mm"));
    default:
        return v.toString();
    }
}

// "road, COLUMN: got \"...\", wanted \"...\"" when the two differ.
void compare(QStringList &faults, const QString &road, const QString &column, const QString &got, const QString &wanted)
{
    if (got != wanted)
        faults << QStringLiteral("%1, %2: got \"%3\", wanted \"%4\"")
                      .arg(road, column, ColumnContract::shownText(got), ColumnContract::shownText(wanted));
}

QSet<QString> sampleUuids(TestDatabase &db)
{
    QSet<QString> uuids;
    QSqlQuery q = SqlUtil::exec(db.db(), QStringLiteral("SELECT UNIQUE_UUID FROM SAMPLE"));
    while (q.next())
        uuids.insert(q.value(0).toString());
    return uuids;
}

QString withoutBlanks(QString text)
{
    return text.remove(QRegularExpression(QStringLiteral("\\s")));
}

} // namespace

class TestFidelity : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyValueArrivesAsGiven();

private:
    QString insertSample(TestDatabase &db);
    // The table's columns read back from a row of table in db, found by its UNIQUE_UUID.
    void compareStored(QStringList &faults, const QString &road, TestDatabase &db, const QString &table,
                       const QString &uuid, const QStringList &only = {});
    void compareRow(QStringList &faults, const QString &road, const DataTable &rows, const QString &uuid);
    QStringList syncPass(TestDatabase &db);

    ServerProcess m_server;
    std::unique_ptr<ImportStore> m_store;
    RecordingPrompter m_prompter;
    std::unique_ptr<ScopedPrompter> m_prompterScope;
    QTemporaryDir m_out;
    int m_samples = 0;
};

void TestFidelity::initTestCase()
{
    QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
    m_store = std::make_unique<ImportStore>();
    QVERIFY2(m_store->store.isValid(), qPrintable(m_store->store.errorText()));
    Maindm = m_store->maindm.get();
    LookupDataDm = m_store->lookups.get();
    m_store->store.exec(QStringLiteral("UPDATE SYS_LOCAL_SETTINGS SET LOCAL_AUTHORITY__CODE = ?, LOCAL_AUTH_OFFICE__CODE = ?, "
                                       "USER_DATA_SCOPE = 'office'"),
                        {Authority, Office});
    m_store->store.exec(QStringLiteral("UPDATE SYS_COMPANY SET USEWW3XMLDATES = 'T'"));
    m_store->store.exec(QStringLiteral("UPDATE SAMPLE_OFFICER SET FLAG_FOOD = 'T'"));
    m_prompterScope = std::make_unique<ScopedPrompter>(&m_prompter);
}

void TestFidelity::cleanupTestCase()
{
    m_prompterScope.reset();
    LookupDataDm = nullptr;
    Maindm = nullptr;
    m_store.reset();
}

// Writes the table's values (or those of the columns given) into a row, each as a literal of its
// column's type in the statement: a value bound as a parameter would pass the driver's own
// conversions first, which the roads under test must not be blamed for.
void write(TestDatabase &db, const QString &table, const QString &uuid, const QStringList &only = {})
{
    QStringList sets;
    for (const Value &v : ::table()) {
        if (!only.isEmpty() && !only.contains(v.column))
            continue;
        const QString text = storeText(v.value);
        switch (kindOf(v.value)) {
        case Kind::Decimal:
        case Kind::Integer:
            sets << QStringLiteral("%1 = %2").arg(v.column, text);
            break;
        case Kind::Date:
            sets << QStringLiteral("%1 = DATE '%2'").arg(v.column, text);
            break;
        case Kind::Time:
            sets << QStringLiteral("%1 = TIME '%2'").arg(v.column, text);
            break;
        case Kind::Text:
            sets << QStringLiteral("%1 = '%2'").arg(v.column, QString(text).replace(QLatin1Char('\''), QLatin1String("''")));
            break;
        }
    }
    db.exec(QStringLiteral("UPDATE %1 SET %2 WHERE UNIQUE_UUID = ?").arg(table, sets.join(QStringLiteral(", "))), {uuid});
}

QString TestFidelity::insertSample(TestDatabase &db)
{
    QVariantMap row{{"UNIQUE_UUID", newUuid()},
                    {"CODE", QStringLiteral("DEMO07%1").arg(++m_samples, 4, 10, QLatin1Char('0'))},
                    {"RECORD_TYPE", "FOOD"},
                    {"SAMPLE_STATUS__CODE", "VALIDATED"},
                    {"LOCAL_AUTHORITY__CODE", Authority},
                    {"LOCAL_AUTH_OFFICE__CODE", Office},
                    {"SAMPLE_OFFICER__CODE", "JB"},
                    {"SAMPLE_OFFICER_NAME", "Jo Bloggs"},
                    {"LABORATORY__CODE", "LAB1"},
                    {"ANALYSIS_TYPE", "C"},
                    {"FLAG_DELETED", "F"},
                    // The choices under which the editor keeps the texts that depend on them.
                    {"REASON__CODE", "E"},
                    {"FLAG_FOLLOW_UP", "T"},
                    {"FLAG_FOOD_POISONING", "T"},
                    {"MATERIAL__CODE", "O"},
                    {"CONDITION__CODE", "O"},
                    {"FLAG_COP_CONDITION", "F"},
                    {"ROUTINE_ANALYSIS", "F"}};
    db.insert(QStringLiteral("SAMPLE"), row);
    write(db, QStringLiteral("SAMPLE"), row.value("UNIQUE_UUID").toString());
    return row.value("UNIQUE_UUID").toString();
}

void TestFidelity::compareStored(QStringList &faults, const QString &road, TestDatabase &db, const QString &table,
                                 const QString &uuid, const QStringList &only)
{
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE UNIQUE_UUID = ?").arg(table), {uuid}).toInt() != 1) {
        faults << road + QStringLiteral(": no row ") + uuid;
        return;
    }
    for (const Value &v : ::table()) {
        if (!only.isEmpty() && !only.contains(v.column))
            continue;
        const QVariant held =
            db.scalar(QStringLiteral("SELECT CAST(%1 AS VARCHAR(8000)) FROM %2 WHERE UNIQUE_UUID = ?").arg(v.column, table), {uuid});
        compare(faults, road, v.column, held.toString(), storeText(v.value));
    }
}

void TestFidelity::compareRow(QStringList &faults, const QString &road, const DataTable &rows, const QString &uuid)
{
    const int key = rows.indexOf(QStringLiteral("UNIQUE_UUID"));
    for (int r = 0; r < rows.rowCount(); ++r) {
        if (rows.value(r, key).toString() != uuid)
            continue;
        for (const Value &v : table()) {
            const int c = rows.indexOf(v.column);
            if (c < 0) {
                faults << QStringLiteral("%1, %2: no such column").arg(road, v.column);
                continue;
            }
            compare(faults, road, v.column, storeText(rows.value(r, c)), storeText(v.value));
        }
        return;
    }
    faults << road + QStringLiteral(": no row ") + uuid;
}

QStringList TestFidelity::syncPass(TestDatabase &db)
{
    TSyncPassContext context;
    TSyncWorkerHelperDM channel(m_server.url());
    context.channel = &channel;
    const TSyncRunValues values{QStringLiteral("DataBase=%1\nUser_Name=%2\nPassword=%3")
                                    .arg(db.path(), localDatabaseUser(), localDatabasePassword()),
                                Authority, Office, m_server.url()};
    for (const TSyncTable &t : SyncTables())
        t.Sync(context, values);
    return context.errors;
}

// Runs one road; a road that fails on the way is a fault of its own, and the others still run.
void onRoad(QStringList &faults, const QString &road, const std::function<void()> &travel)
{
    try {
        travel();
    } catch (const VarnexError &e) {
        faults << QStringLiteral("%1: %2").arg(road, e.message());
    } catch (const std::exception &e) {
        faults << QStringLiteral("%1: %2").arg(road, QString::fromLocal8Bit(e.what()));
    }
}

void TestFidelity::everyValueArrivesAsGiven()
{
    TestDatabase &db = m_store->store;
    QStringList faults;

    // The food editor: opened on the sample, put into edit and saved without the rules.
    const QString uuid = insertSample(db);
    onRoad(faults, QStringLiteral("editor save"), [&] {
        QWidget owner;
        auto defaults = std::make_unique<TSampleEditFrmDefaults>();
        defaults->uuid = uuid;
        TSampleEditFrm *form = TBasefrm::Create<TSampleEditFrm>(&owner);
        form->InitialiseDefaults(std::move(defaults));
        form->show();
        form->actEdit->trigger();
        QVERIFY(form->Editing());
        form->actSaveWithoutValidation->trigger();
        QVERIFY2(!form->isVisible(), qPrintable(m_prompter.texts().join('\n')));
    });
    compareStored(faults, QStringLiteral("editor save"), db, QStringLiteral("SAMPLE"), uuid);
    db.exec(QStringLiteral("UPDATE SAMPLE SET SAMPLE_STATUS__CODE = 'VALIDATED' WHERE UNIQUE_UUID = ?"), {uuid});

    // A template holding every value it has a column for, made into a sample.
    onRoad(faults, QStringLiteral("template to sample"), [&] {
        const QString templateUuid = newUuid();
        db.insert(QStringLiteral("SAMPLE_TEMPLATE"),
                  {{"UNIQUE_UUID", templateUuid}, {"RECORD_TYPE", "FOOD"}, {"FLAG_DELETED", "F"}, {"PARENT_ID", -1},
                   // A sample made from a template holds only what its editor would let the officer
                   // reach: the choices that keep the texts go with them.
                   {"REASON__CODE", "E"}, {"FLAG_FOLLOW_UP", "T"}, {"FLAG_FOOD_POISONING", "T"},
                   {"MATERIAL__CODE", "O"}, {"CONDITION__CODE", "O"}, {"ANALYSIS_TYPE", "C"},
                   {"ROUTINE_ANALYSIS", "F"}});
        QStringList carried;
        for (const Value &v : table())
            if (v.roads & FromTemplate)
                carried << v.column;
        write(db, QStringLiteral("SAMPLE_TEMPLATE"), templateUuid, carried);
        const QString made = SampleTemplateStore::createSampleFromTemplate(db.db(), templateUuid, QStringLiteral("DEMO07T001"),
                                                                             SampleRuleContext{});
        compareStored(faults, QStringLiteral("template to sample"), db, QStringLiteral("SAMPLE"), made, carried);
    });

    // A sample file holding every value in its leaf, imported as the command line does.
    onRoad(faults, QStringLiteral("sample import"), [&] {
        const QSet<QString> before = sampleUuids(db);
        Sample sample = validFoodSample();
        for (const Value &v : table())
            sample.insert(v.element, documentText(v.value));
        const QString file = m_store->writeFile(QStringLiteral("fidelity.xml"), document({sample}));
        m_store->maindm->AllowInvalidSampleImport = true;
        TImportSamplesXMLDM import(*m_store->maindm, *m_store->lookups, programFolder());
        import.SetFileName(file);
        try {
            import.RunImport();
        } catch (const VarnexError &e) {
            faults << QStringLiteral("import: ") + e.message();
        }
        const QSet<QString> importedUuids = sampleUuids(db) - before;
        const QString importedUuid = importedUuids.size() == 1 ? *importedUuids.cbegin() : QString();
        compareStored(faults, QStringLiteral("sample import"), db, QStringLiteral("SAMPLE"), importedUuid);
    });

    // The XML export of the sample.
    onRoad(faults, QStringLiteral("XML export"), [&] {
        const QString xml = m_out.filePath(QStringLiteral("export.xml"));
        m_prompter.queueFileName(xml);
        TSampleExportToXmlDm exporter(db.db(), *m_store->maindm, m_store->lookups.get());
        exporter.AddSampleToRange(uuid);
        try {
            exporter.ExportRange();
        } catch (const VarnexError &e) {
            faults << QStringLiteral("XML export: ") + e.message();
        }
        QFile f(xml);
        QMap<QString, QString> leaves;
        if (f.open(QIODevice::ReadOnly)) {
            QXmlStreamReader reader(&f);
            while (!reader.atEnd())
                if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() != QLatin1String("QOVAData")
                    && reader.name() != QLatin1String("Sample") && reader.name() != QLatin1String("FileInfo"))
                    leaves.insert(reader.name().toString(), reader.readElementText());
        }
        for (const Value &v : table())
            compare(faults, QStringLiteral("XML export"), v.column, leaves.value(v.element, QStringLiteral("(missing)")),
                    exportedText(v));
    });

    // The food submission form, rendered to PDF and read back.
    onRoad(faults, QStringLiteral("printed form"), [&] {
        PdfFileOutput output(m_out.path());
        ScopedReportOutput scope(&output);
        TSamplePrintDM print(db.db(), m_out.path());
        print.AddSampleToReport(uuid);
        print.PrintReport();
        QString text;
        if (output.files().size() == 1) {
            QProcess p;
            p.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                                                  output.files().constFirst(), QStringLiteral("-")});
            p.waitForFinished(60000);
            text = withoutBlanks(QString::fromUtf8(p.readAllStandardOutput()));
        }
        for (const Value &v : table())
            if ((v.roads & Printed) && !text.contains(withoutBlanks(printedText(v.value))))
                faults << QStringLiteral("printed form, %1: \"%2\" not printed").arg(v.column, ColumnContract::shownText(printedText(v.value)));
    });

    // The mail merge of the sample into a Word template holding a field for each value.
    onRoad(faults, QStringLiteral("mail merge"), [&] {
        QHash<QString, QString> mergeNameOf; // column -> merge name
        for (const QString &mapping : TSampleMailMerge::CreateFieldMappings())
            mergeNameOf.insert(mapping.section(QLatin1Char('='), 1), mapping.section(QLatin1Char('='), 0, 0));
        QStringList names;
        QList<const Value *> merged;
        for (const Value &v : table())
            if (mergeNameOf.contains(v.column)) {
                names << mergeNameOf.value(v.column);
                merged << &v;
            }
        const QString program = m_out.filePath(QStringLiteral("merge"));
        QDir().mkpath(program + QStringLiteral("/MergeTemplate"));
        QFile templateFile(program + QStringLiteral("/MergeTemplate/TemplateDoc.docx"));
        if (!templateFile.open(QIODevice::WriteOnly) || templateFile.write(mergeTemplate(names)) < 0)
            throw VarnexError(QStringLiteral("the template cannot be written"));
        templateFile.close();
        TSampleMailMerge merge(db.db(), program);
        merge.AddSampleToReport(uuid);
        const QStringList written = merge.DoMailMerge();
        QFile document(written.value(0));
        if (written.size() != 1 || !document.open(QIODevice::ReadOnly))
            throw VarnexError(QStringLiteral("no document was written"));
        const QStringList texts = paragraphTexts(document.readAll());
        for (int i = 0; i < merged.size(); ++i)
            compare(faults, QStringLiteral("mail merge"), merged.at(i)->column, texts.value(i, QStringLiteral("(missing)")),
                    mergedText(merged.at(i)->value));
    });

    // Up to the server and down into another store.
    onRoad(faults, QStringLiteral("synchronisation"), [&] {
        const QStringList up = syncPass(db);
        if (!up.isEmpty())
            faults << QStringLiteral("sync up: ") + up.join(QStringLiteral("; "));
        const SynchronisedTable *samples = findSynchronisedTable(QLatin1String("SAMPLE"));
        TSyncWorkerHelperDM channel(m_server.url());
        compareRow(faults, QStringLiteral("server after upload"),
                   channel.RemoteDataAdapter.Open(TSyncTable(*samples).tablename(), {},
                                                  {Wire::WhereItem{QStringLiteral("UNIQUE_UUID"), Wire::WhereItem::Equal, uuid}}),
                   uuid);
        TestDatabase other;
        const QStringList down = syncPass(other);
        if (!down.isEmpty())
            faults << QStringLiteral("sync down: ") + down.join(QStringLiteral("; "));
        compareStored(faults, QStringLiteral("sync down"), other, QStringLiteral("SAMPLE"), uuid);
    });

    // The laboratory packet written to a file and deciphered.
    onRoad(faults, QStringLiteral("laboratory packet"), [&] {
        db.exec(QStringLiteral("UPDATE SAMPLE SET SAMPLE_STATUS__CODE = 'VALIDATED' WHERE UNIQUE_UUID = ?"), {uuid});
        TSampleExportDM engine(*m_store->maindm, [this] {
            CentralServerSettings s;
            s.serverAddress = m_server.url();
            return s;
        });
        try {
            const QString written = engine.DeliverToFile(QStringLiteral("FOOD"), QStringLiteral("LAB1"), QStringLiteral("Lab"),
                                                         m_out.path(), QString(), {QStringLiteral("Jo Bloggs")});
            DataTable packet;
            QString error;
            if (PacketCipher::loadPacket(written, &packet, &error))
                compareRow(faults, QStringLiteral("laboratory packet"), packet, uuid);
            else
                faults << QStringLiteral("laboratory packet: ") + error;
        } catch (const VarnexError &e) {
            faults << QStringLiteral("laboratory packet: ") + e.message();
        }
    });

    for (const QString &fault : std::as_const(faults))
        qWarning("%s", qPrintable(fault));
    QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 values changed or lost on the way").arg(faults.size())));
}

QTEST_MAIN(TestFidelity)
#include "tst_fidelity.moc"
