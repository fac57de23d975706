// The stored procedures that make samples and templates from one another, duplicate and delete them.

#include "ProcedureTests.h"

#include "base/ProductNames.h"
#include "data/MemDataStream.h"
#include "samples/SampleCodeLists.h"
#include "samples/SampleRules.h"
#include "samples/SampleVerify.h"

using namespace ProcedureCalls;

// Copies a template that is marked deleted through COPY_TEMPLATE_R1. It checks that the copy gets
// its own UUID, ID and template number, keeps the carried values and the descriptive columns of
// the source, and is live. The source is retired twice: through the values given to addTemplate
// and by a direct UPDATE. So the test does not depend on whether addTemplate writes FLAG_DELETED
// itself.
void TestProcedures::copyTemplate()
{
    TestDatabase t;
    QVERIFY2(t.isValid(), qPrintable(t.errorText()));
    QVariantMap values = carriedValues();
    values.insert(QStringLiteral("FLAG_DELETED"), QStringLiteral("T"));
    const QString source = addTemplate(t, values);
    t.exec(QStringLiteral("UPDATE SAMPLE_TEMPLATE SET FLAG_DELETED = 'T' WHERE UNIQUE_UUID = ?"), {source});

    // The new row is found only through the NEWUUID output, so the UUID pattern check guards every
    // lookup that follows.
    const CallResult r = call(t.db(), QStringLiteral("COPY_TEMPLATE_R1"), {{QStringLiteral("SourceUuid"), source}});
    QVERIFY2(r.ok, qPrintable(r.error));
    const QString copyUuid = r.out(QStringLiteral("NEWUUID")).toString();
    QVERIFY(kUuidPattern.match(copyUuid).hasMatch());
    QVERIFY(copyUuid != source);

    const QSqlRecord src = rowOf(t.db(), QStringLiteral("SAMPLE_TEMPLATE"), source);
    const QSqlRecord copy = rowOf(t.db(), QStringLiteral("SAMPLE_TEMPLATE"), copyUuid);
    verifyLocalRow(copy);
    // The expected set is the plain carriedValues(), without the FLAG_DELETED 'T' added for the
    // source. The deleted flag is therefore not part of what a copy must carry.
    compareCarried(copy, carriedValues());
    // These columns are compared with the source row as read back, not with fixed values, so they
    // pass whatever addTemplate stored in them.
    for (const char *col : {"TEMPLATE_DESCRIPTION", "PARENT_ID", "TEMPLATE_GROUP", "LA_SAMPLENO", "SAMPLE_DATE"})
        QCOMPARE(copy.value(QLatin1String(col)), src.value(QLatin1String(col)));
    // A new template number and creation time; the copy is live even though the source is retired.
    QVERIFY(copy.value(QStringLiteral("UNIQUE_ID")).toLongLong() != 7);
    QVERIFY(!copy.value(QStringLiteral("UNIQUE_ID")).isNull());
    QVERIFY(!copy.value(QStringLiteral("TEMPLATE_CREATION_TIMESTAMP")).isNull());
    QCOMPARE(copy.value(QStringLiteral("FLAG_DELETED")).toString(), QStringLiteral("F"));
    QVERIFY(copy.value(QStringLiteral("ID")) != src.value(QStringLiteral("ID")));
    // Exactly two rows remain: the source is kept and one copy is added.
    QCOMPARE(count(t, QStringLiteral("SELECT COUNT(*) FROM SAMPLE_TEMPLATE")), 2);
}

void TestProcedures::createSampleFromTemplate()
{
    TestDatabase t;
    QVERIFY2(t.isValid(), qPrintable(t.errorText()));
    const QString tpl = addTemplate(t);

    // The caller supplies the sample code. The procedure does not make one up, as the empty-code
    // call below shows.
    const CallResult r = call(t.db(), QStringLiteral("CREATE_SAMPLE_FROM_TEMPLATE_R1"),
                              {{QStringLiteral("templateUuid"), tpl}, {QStringLiteral("code"), QStringLiteral("AB0420001")}});
    QVERIFY2(r.ok, qPrintable(r.error));
    const QString sampleUuid = r.out(QStringLiteral("SAMPLEUUID")).toString();
    QVERIFY(sampleUuid != tpl);

    // verifyLocalRow and compareCarried are the same checks used for template copies, so a sample
    // and a template are held to one carried set.
    const QSqlRecord s = rowOf(t.db(), QStringLiteral("SAMPLE"), sampleUuid);
    verifyLocalRow(s);
    compareCarried(s, carriedValues());
    QCOMPARE(s.value(QStringLiteral("CODE")).toString(), QStringLiteral("AB0420001"));
    QCOMPARE(s.value(QStringLiteral("SAMPLE_STATUS__CODE")).toString(), QStringLiteral("ENTERED"));
    // The food browser lists only rows whose flag is exactly 'F'.
    QCOMPARE(s.value(QStringLiteral("FLAG_DELETED")).toString(), QStringLiteral("F"));
    QVERIFY(!s.value(QStringLiteral("SAMPLE_NUMBER")).isNull());
    QCOMPARE(s.value(QStringLiteral("RECORDED_DATE")).toDate(), QDate::currentDate());
    // The template's own bookkeeping is not the sample's; the officer enters when it was taken.
    for (const char *col : {"LA_SAMPLENO", "SAMPLE_DATE", "SAMPLE_TIME", "QOVA_INFO", "EXPORT_BATCH__UNIQUE_ID"})
        QVERIFY2(s.value(QLatin1String(col)).isNull(), col);
    // The template is untouched and there is one sample.
    QCOMPARE(count(t, QStringLiteral("SELECT COUNT(*) FROM SAMPLE")), 1);

    // An empty code is refused rather than leaving a sample without one.
    const CallResult empty = call(t.db(), QStringLiteral("CREATE_SAMPLE_FROM_TEMPLATE_R1"),
                                  {{QStringLiteral("TEMPLATEUUID"), tpl}, {QStringLiteral("CODE"), QString()}});
    QVERIFY(!empty.ok);
    // The count is still 1, so a refused call leaves no half-written sample behind.
    QCOMPARE(count(t, QStringLiteral("SELECT COUNT(*) FROM SAMPLE")), 1);
}

// Each row sets how the template and the register are arranged, and the name and risk category the
// sample must end with. Only two rows refresh: a food template with the flag on and a live
// PREMISES_DETAIL row, and a feed template with a live feed register row. The other four keep
// "Corner Cafe" and "B". A feed register row does not refresh a food template even when everything
// else matches.
void TestProcedures::createSampleFromTemplatePremises_data()
{
    QTest::addColumn<QString>("recordType");
    QTest::addColumn<QString>("updateFlag");
    QTest::addColumn<QString>("registerTable");   // table holding a premises of the template's code, or empty
    QTest::addColumn<QString>("registerFlagDeleted");
    QTest::addColumn<QString>("expectedName");
    QTest::addColumn<QString>("expectedRisk");

    QTest::newRow("food, refresh from register") << "FOOD" << "T" << "PREMISES_DETAIL" << "F" << "Register name" << "A";
    QTest::newRow("food, flag off keeps template") << "FOOD" << "F" << "PREMISES_DETAIL" << "F" << "Corner Cafe" << "B";
    QTest::newRow("food, not in register keeps template") << "FOOD" << "T" << "" << "F" << "Corner Cafe" << "B";
    QTest::newRow("food, retired premises keeps template") << "FOOD" << "T" << "PREMISES_DETAIL" << "T" << "Corner Cafe" << "B";
    QTest::newRow("food, feed register is not food's") << "FOOD" << "T" << "PREMISES_DETAIL_ANIMAL_FEED" << "F" << "Corner Cafe" << "B";
    QTest::newRow("feed, refresh from feed register") << "ANIMAL FEED" << "T" << "PREMISES_DETAIL_ANIMAL_FEED" << "F" << "Register name" << "A";
}

void TestProcedures::createSampleFromTemplatePremises()
{
    QFETCH(QString, recordType);
    QFETCH(QString, updateFlag);
    QFETCH(QString, registerTable);
    QFETCH(QString, registerFlagDeleted);
    QFETCH(QString, expectedName);
    QFETCH(QString, expectedRisk);
    TestDatabase t;
    QVERIFY2(t.isValid(), qPrintable(t.errorText()));

    // An empty registerTable means no register row exists, which covers the "not in register"
    // case. The register row uses CODE PREM1, the code the template holds, so it is the row a
    // refresh can match.
    if (!registerTable.isEmpty())
        t.insert(registerTable, {{QStringLiteral("UNIQUE_UUID"), newUuid()},
                                 {QStringLiteral("CODE"), QStringLiteral("PREM1")},
                                 {QStringLiteral("PREMISES_NAME"), QStringLiteral("Register name")},
                                 {QStringLiteral("BUSINESS_ADDR_1"), QStringLiteral("2 Low Rd")},
                                 {QStringLiteral("RISK_CATEGORY__CODE"), QStringLiteral("A")},
                                 {QStringLiteral("REGISTRATION_NUMBER"), QStringLiteral("REG9")},
                                 {QStringLiteral("FLAG_DELETED"), registerFlagDeleted}});
    QVariantMap values = carriedValues();
    values.insert(QStringLiteral("RECORD_TYPE"), recordType);
    values.insert(QStringLiteral("UPDATE_PREMISES_FROM_LOOKUP"), updateFlag);
    // The template holds a risk description that goes with its own code "B". This lets the test
    // see whether a refresh that replaces the code also clears the description.
    values.insert(QStringLiteral("RISK_CATEGORY_DESCRIPTION"), QStringLiteral("Category B"));
    const QString tpl = addTemplate(t, values);

    const CallResult r = call(t.db(), QStringLiteral("CREATE_SAMPLE_FROM_TEMPLATE_R1"),
                              {{QStringLiteral("TEMPLATEUUID"), tpl}, {QStringLiteral("CODE"), QStringLiteral("AB0420002")}});
    QVERIFY2(r.ok, qPrintable(r.error));
    const QSqlRecord s = rowOf(t.db(), QStringLiteral("SAMPLE"), r.out(QStringLiteral("SAMPLEUUID")).toString());
    QCOMPARE(s.value(QStringLiteral("PREMISES_NAME")).toString(), expectedName);
    QCOMPARE(s.value(QStringLiteral("RISK_CATEGORY")).toString(), expectedRisk);
    // BUSINESS_ID is PREM1 in every row, refreshed or not, because the register row is matched on
    // that same code.
    QCOMPARE(s.value(QStringLiteral("BUSINESS_ID")).toString(), QStringLiteral("PREM1"));
    // Whether a refresh happened is worked out from the expected name. For example, the "food,
    // flag off" row expects "Corner Cafe", so refreshed is false and RISK_CATEGORY_DESCRIPTION
    // must still be non-null.
    const bool refreshed = expectedName == QLatin1String("Register name");
    // A description that belonged to a replaced code is not left behind.
    QCOMPARE(s.value(QStringLiteral("RISK_CATEGORY_DESCRIPTION")).isNull(), refreshed);
    if (refreshed)
        QCOMPARE(s.value(QStringLiteral("BUSINESS_ADDR_1")).toString(), QStringLiteral("2 Low Rd"));
    // Only the feed register's REGISTRATION_NUMBER is checked, and only on a feed refresh.
    if (refreshed && recordType == QLatin1String("ANIMAL FEED"))
        QCOMPARE(s.value(QStringLiteral("REGISTRATION_NUMBER")).toString(), QStringLiteral("REG9"));
}

namespace {

// A lookup list as the server stores it: a stream with a number field ahead of "Code", a date after
// the description, and one record without a code, so that the reader must step over every kind of
// value to reach the codes.
QByteArray listStream(const QStringList &codes)
{
    // Rank is a number field placed ahead of Code, and Since is a date placed after Description. A
    // reader looking for codes has to skip values of both kinds.
    DataTable list;
    list.addField({QStringLiteral("Rank"), FieldType::Int32});
    list.addField({QStringLiteral("Code"), FieldType::String, 20});
    list.addField({QStringLiteral("Description"), FieldType::String, 100});
    list.addField({QStringLiteral("Since"), FieldType::Date});
    // The first record has a null Code and a set date. Every later record has a code and a null
    // date. For codes {"A","B2"} the rows are (0, null, "no code", 2001-02-03), (1, "A", "Item A",
    // null) and (2, "B2", "Item B2", null).
    list.appendRow({qint64(0), QVariant(), QStringLiteral("no code"), QDate(2001, 2, 3)});
    for (qsizetype i = 0; i < codes.size(); ++i)
        list.appendRow({qint64(i + 1), codes.at(i), QStringLiteral("Item ") + codes.at(i), QVariant()});
    // The table is serialized into the byte form that is stored in
    // LOOKUP_TABLE_LIST.BINARY_CONTENT.
    return MemDataStream::write(list);
}

void addList(TestDatabase &t, const QString &name, const QStringList &codes)
{
    // The counter is a function-local static, so it keeps counting across every TestDatabase in
    // the run. Each inserted list therefore gets an ID not used before in that process.
    static qint64 id = 0;
    t.insert(QStringLiteral("LOOKUP_TABLE_LIST"), {{QStringLiteral("ID"), ++id},
                                                   {QStringLiteral("DATASET_NAME"), name},
                                                   {QStringLiteral("BINARY_CONTENT"), listStream(codes)}});
}

} // namespace

// One row is made per listed premises column that the personality uses, with one code in the
// offered list and one not in it. Food's PREMISES_TYPE__CODE gets both LAEMS settings, so it gives
// four rows instead of two.
void TestProcedures::createSampleFromTemplatePremisesCodesObeyLists_data()
{
    QTest::addColumn<QString>("personality");
    QTest::addColumn<bool>("laems");
    QTest::addColumn<QString>("premisesColumn");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("kept");

    // Every code column the premises pick copies, for each personality, from the same tables the
    // editors' pick reads: a code in the list its sample column offers, and one that is not.
    for (const QString &personality : {Varnex::PersonalityFood, Varnex::PersonalityAnimalFeed}) {
        const bool food = personality == Varnex::PersonalityFood;
        for (const PremisesColumn &c : premisesColumns()) {
            // A column is skipped unless it is listed and belongs to this personality, using
            // c.food for food and c.feed for feed.
            if (!c.listed || !(food ? c.food : c.feed))
                continue;
            for (const bool laems : {false, true}) {
                // LAEMS only changes the offered list for food's PREMISES_TYPE__CODE, so it is
                // left off for every other column.
                if (laems && !(food && c.column == QLatin1String("PREMISES_TYPE__CODE")))
                    continue;
                // The row name joins the personality, the column and, where set, " LAEMS". This
                // keeps each generated row name unique.
                const QString name = personality + QLatin1Char(' ') + c.column + (laems ? QStringLiteral(" LAEMS") : QString());
                QTest::addRow("%s, in the list", qPrintable(name))
                    << personality << laems << c.premisesColumn << c.column << QStringLiteral("2") << true;
                QTest::addRow("%s, not in the list", qPrintable(name))
                    << personality << laems << c.premisesColumn << c.column << QStringLiteral("9") << false;
            }
        }
    }
}

void TestProcedures::createSampleFromTemplatePremisesCodesObeyLists()
{
    QFETCH(QString, personality);
    QFETCH(bool, laems);
    QFETCH(QString, premisesColumn);
    QFETCH(QString, column);
    QFETCH(QString, code);
    QFETCH(bool, kept);
    TestDatabase t;
    QVERIFY2(t.isValid(), qPrintable(t.errorText()));
    // The LAEMS flag on SYS_COMPANY is what the procedure reads. SampleCodeLists::offered is given
    // the same bool, so the test and the procedure pick the same list.
    t.exec(QStringLiteral("UPDATE SYS_COMPANY SET FLAG_USE_LAEMS_PREMISES_CODES = ?"), {laems ? "T" : "F"});

    // The list the column offers holds 1 and 2 (the risk categories are one character); every
    // other list of both personalities holds the code under test, so only the right list can
    // refuse it.
    const SampleCodeLists::Column *listed = SampleCodeLists::find(personality, column);
    QVERIFY(listed);
    const QString offered = SampleCodeLists::offered(*listed, laems);
    // The COUNT check stops a list name shared by several columns from being inserted twice. The
    // offered list is skipped here and added once, right after.
    for (const SampleCodeLists::Column &other : SampleCodeLists::table())
        for (const QString &list : other.lists)
            if (list != offered && !t.scalar(QStringLiteral("SELECT COUNT(*) FROM LOOKUP_TABLE_LIST WHERE DATASET_NAME = ?"), {list}).toInt())
                addList(t, list, {code});
    addList(t, offered, {QStringLiteral("1"), QStringLiteral("2")});

    const bool feed = personality == Varnex::PersonalityAnimalFeed;
    QVariantMap premises = {{QStringLiteral("UNIQUE_UUID"), newUuid()}, {QStringLiteral("CODE"), QStringLiteral("PREM1")},
                            {QStringLiteral("PREMISES_NAME"), QStringLiteral("Register name")},
                            {QStringLiteral("FLAG_DELETED"), QStringLiteral("F")}};
    QVariantMap values = carriedValues();
    values.insert(QStringLiteral("RECORD_TYPE"), personality);
    values.insert(QStringLiteral("UPDATE_PREMISES_FROM_LOOKUP"), QStringLiteral("T"));
    // Feed templates and feed premises are given different food standards risk codes, C and D. The
    // check at the end can then tell whether the premises value leaked in.
    if (feed) {
        values.insert(QStringLiteral("RISK_CATEGORY_FOOD_STAND__CODE"), QStringLiteral("C"));
        premises.insert(QStringLiteral("RISK_CATEGORY_FOOD_STAND__CODE"), QStringLiteral("D"));
    }
    // Only the column under test holds the code under test on the premises. The other columns are
    // left unset.
    premises.insert(premisesColumn, code);
    t.insert(feed ? QStringLiteral("PREMISES_DETAIL_ANIMAL_FEED") : QStringLiteral("PREMISES_DETAIL"), premises);
    // The template holds "1", which the offered list accepts. A refused premises code must
    // therefore leave the column null rather than fall back to the template's "1".
    values.insert(column, QStringLiteral("1"));
    const QString tpl = addTemplate(t, values);

    const CallResult r = call(t.db(), QStringLiteral("CREATE_SAMPLE_FROM_TEMPLATE_R1"),
                              {{QStringLiteral("TEMPLATEUUID"), tpl}, {QStringLiteral("CODE"), QStringLiteral("AB0420003")}});
    QVERIFY2(r.ok, qPrintable(r.error));
    const QSqlRecord s = rowOf(t.db(), QStringLiteral("SAMPLE"), r.out(QStringLiteral("SAMPLEUUID")).toString());
    QCOMPARE(s.value(QStringLiteral("PREMISES_NAME")).toString(), QStringLiteral("Register name"));
    // The premises name is checked first, so a null column is known to come from a refused code
    // and not from a refresh that never happened.
    if (kept)
        QCOMPARE(s.value(column).toString(), code);
    else
        QVERIFY2(s.value(column).isNull(), qPrintable(s.value(column).toString()));
    // The food standards risk category is food's alone: a feed sample keeps the template's.
    if (feed)
        QCOMPARE(s.value(QStringLiteral("RISK_CATEGORY_FOOD_STAND__CODE")).toString(), QStringLiteral("C"));
}

void TestProcedures::lookupListKeepsCode_data()
{
    QTest::addColumn<QByteArray>("stream"); // empty: the store has no such list
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("kept");

    // The list's codes are "A", "B2" and "É". The last one sits in the final record and is not
    // ASCII, so a match has to read the stream through to its end.
    const QByteArray list = listStream({QStringLiteral("A"), QStringLiteral("B2"), QString::fromUtf8("É")});
    QTest::newRow("first code") << list << "A" << "T";
    QTest::newRow("a code in the last record") << list << QString::fromUtf8("É") << "T";
    QTest::newRow("not in the list") << list << "C" << "F";
    QTest::newRow("letter case counts") << list << "b2" << "F";
    // Matching is exact. A trailing blank, a change of case or a prefix each make the code a
    // different code, so KEPT is "F".
    QTest::newRow("a trailing blank counts") << list << "A " << "F";
    QTest::newRow("a prefix is not the code") << list << "B" << "F";
    QTest::newRow("a code Windows-1252 cannot write") << list << QString::fromUtf8("Ж") << "F";
    // An empty code is always kept, even against a list that does not hold it.
    QTest::newRow("an empty code stays") << list << "" << "T";
    // An empty stream means no row is inserted, so the procedure finds no list. Every code is then
    // kept.
    QTest::newRow("no list keeps every code") << QByteArray() << "C" << "T";
    DataTable empty;
    empty.addField({QStringLiteral("Code"), FieldType::String, 20});
    QTest::newRow("a list without records keeps every code") << MemDataStream::write(empty) << "C" << "T";
    // A stream that cannot be read is treated as no list at all, so the code is kept rather than
    // refused. These rows cover a stream missing its last byte and one whose first three bytes are
    // replaced.
    QTest::newRow("a stream cut short keeps every code") << list.left(list.size() - 1) << "C" << "T";
    QTest::newRow("a stream without its signature keeps every code") << QByteArray("Xer") + list.mid(3) << "C" << "T";
}

void TestProcedures::lookupListKeepsCode()
{
    QFETCH(QByteArray, stream);
    QFETCH(QString, code);
    QFETCH(QString, kept);
    TestDatabase t;
    QVERIFY2(t.isValid(), qPrintable(t.errorText()));
    // Only a non-empty stream is stored, under the dataset name the call then asks for.
    if (!stream.isEmpty())
        t.insert(QStringLiteral("LOOKUP_TABLE_LIST"), {{QStringLiteral("ID"), qint64(1)},
                                                       {QStringLiteral("DATASET_NAME"), QStringLiteral("mdFeedRiskCategory")},
                                                       {QStringLiteral("BINARY_CONTENT"), stream}});
    const CallResult r = call(t.db(), QStringLiteral("LOOKUP_LIST_KEEPS_CODE"),
                              {{QStringLiteral("DATASET_NAME"), QStringLiteral("mdFeedRiskCategory")}, {QStringLiteral("CODE"), code}});
    QVERIFY2(r.ok, qPrintable(r.error));
    // KEPT comes back as the string "T" or "F", not as a boolean.
    QCOMPARE(r.out(QStringLiteral("KEPT")).toString(), kept);
}

// A YES/NO question nobody answered is empty, never the "F" that reads as NO: in a sample or
// template written without it, in a sample made from a template (whose code-of-practice answers no
// template editor asks), in a duplicate and in an imported sample; an answer given is kept.
void TestProcedures::questionsStartUnansweredAtEveryDoor()
{
    TestDatabase t;
    QVERIFY2(t.isValid(), qPrintable(t.errorText()));
    const QStringList questions = SampleRules::questionColumns();
    // The lambda checks that the row exists before testing its columns. A failure names the table,
    // the column and the value found, so one bad column is easy to spot among several.
    auto unanswered = [&](const QString &table, const QString &uuid, const QStringList &columns) {
        const QSqlRecord row = rowOf(t.db(), table, uuid);
        QVERIFY(!row.isEmpty());
        for (const QString &column : columns)
            QVERIFY2(row.value(column).isNull(), qPrintable(table + QLatin1Char('.') + column + QStringLiteral(": ") + row.value(column).toString()));
    };

    QVariantMap values = carriedValues();
    // The question columns are removed from the values before both inserts, so neither the
    // template nor the sample is given them.
    for (const QString &column : questions)
        values.remove(column);
    const QString blankTemplate = addTemplate(t, values);
    unanswered(QStringLiteral("SAMPLE_TEMPLATE"), blankTemplate, questions);
    const QString blankSample = addSample(t, QStringLiteral("ENTERED"), values);
    unanswered(QStringLiteral("SAMPLE"), blankSample, questions);

    // A template of an older version holds "F" in all three; only routine analysis is its to give.
    for (const QString &column : questions)
        values.insert(column, QStringLiteral("F"));
    const QString oldTemplate = addTemplate(t, values);
    const CallResult made = call(t.db(), QStringLiteral("CREATE_SAMPLE_FROM_TEMPLATE_R1"),
                                 {{QStringLiteral("TEMPLATEUUID"), oldTemplate}, {QStringLiteral("CODE"), QStringLiteral("AB0420031")}});
    QVERIFY2(made.ok, qPrintable(made.error));
    const QString fromTemplate = made.out(QStringLiteral("SAMPLEUUID")).toString();
    // Only the two code-of-practice answers must be blank on the made sample. ROUTINE_ANALYSIS
    // keeps the template's "F", as the next check asserts.
    unanswered(QStringLiteral("SAMPLE"), fromTemplate, {QStringLiteral("FLAG_COP_CONDITION"), QStringLiteral("FLAG_COP_LAB")});
    QCOMPARE(rowOf(t.db(), QStringLiteral("SAMPLE"), fromTemplate).value(QStringLiteral("ROUTINE_ANALYSIS")).toString(),
             QStringLiteral("F"));

    // The duplicate is made from the blank sample, not the old template, so any "F" on the copy
    // would have to come from the procedure itself.
    const CallResult copy = call(t.db(), QStringLiteral("SAMPLE_DUPLICATE_R1"),
                                 {{QStringLiteral("SAMPLEUUID"), blankSample}, {QStringLiteral("COPY_SAMPLE_OFFICER"), QStringLiteral("T")},
                                  {QStringLiteral("COPY_DATE_AND_TIME"), QStringLiteral("T")}, {QStringLiteral("COUNTER"), 1}});
    QVERIFY2(copy.ok, qPrintable(copy.error));
    unanswered(QStringLiteral("SAMPLE"), copy.out(QStringLiteral("NEW_UUID")).toString(), questions);

    const QString imported = newUuid();
    // The import is given only a UUID, a code, a method and a record type, so every question is
    // left to the procedure's defaults.
    const CallResult in = call(t.db(), QStringLiteral("SAMPLE_IMPORT_XML_R1"),
                               {{QStringLiteral("UNIQUE_UUID"), imported}, {QStringLiteral("SAMPLE_CODE"), QStringLiteral("AB0420032")},
                                {QStringLiteral("IMPORT_METHOD"), QStringLiteral("XML")}, {QStringLiteral("RECORD_TYPE"), QStringLiteral("FOOD")}});
    QVERIFY2(in.ok, qPrintable(in.error));
    unanswered(QStringLiteral("SAMPLE"), imported, questions);
}

void TestProcedures::createTemplateFromSample()
{
    TestDatabase t;
    QVERIFY2(t.isValid(), qPrintable(t.errorText()));
    const QString sample = addSample(t);

    const CallResult r = call(t.db(), QStringLiteral("CREATE_TEMPLATE_FROM_SAMPLE_R1"), {{QStringLiteral("SampleUuid"), sample}});
    QVERIFY2(r.ok, qPrintable(r.error));
    const QString tplUuid = r.out(QStringLiteral("TEMPLATEUUID")).toString();
    QVERIFY(tplUuid != sample);

    const QSqlRecord tpl = rowOf(t.db(), QStringLiteral("SAMPLE_TEMPLATE"), tplUuid);
    verifyLocalRow(tpl);
    compareCarried(tpl, carriedValues());
    // The description is built from the sample's code. addSample's default code AB0420017 is also
    // the code the delete test looks for.
    QCOMPARE(tpl.value(QStringLiteral("TEMPLATE_DESCRIPTION")).toString(), QStringLiteral("Template from sample AB0420017"));
    QCOMPARE(tpl.value(QStringLiteral("FLAG_DELETED")).toString(), QStringLiteral("F"));
    QVERIFY(!tpl.value(QStringLiteral("UNIQUE_ID")).isNull());
    // Not a group row and in no group: the food list can turn it into a sample.
    QVERIFY(tpl.value(QStringLiteral("PARENT_ID")).isNull());
    // Lab and sampling columns, together with LA_SAMPLENO and QOVA_INFO, belong to one sample and
    // must not reach the template.
    for (const char *col : {"LA_SAMPLENO", "LIMS_NUMBER", "SAMPLE_DATE", "SAMPLE_TIME", "LABORATORY_COMMENTS", "QOVA_INFO"})
        QVERIFY2(tpl.value(QLatin1String(col)).isNull(), col);

    // The round trip gives back what the template keeps.
    const CallResult back = call(t.db(), QStringLiteral("CREATE_SAMPLE_FROM_TEMPLATE_R1"),
                                 {{QStringLiteral("TEMPLATEUUID"), tplUuid}, {QStringLiteral("CODE"), QStringLiteral("AB0420018")}});
    QVERIFY2(back.ok, qPrintable(back.error));
    compareCarried(rowOf(t.db(), QStringLiteral("SAMPLE"), back.out(QStringLiteral("SAMPLEUUID")).toString()), carriedValues());
}

void TestProcedures::duplicate_data()
{
    // The counter is how many copies to make. "T" or "F" says whether the officer, and the date
    // and time, are copied.
    QTest::addColumn<int>("counter");
    QTest::addColumn<QString>("copyOfficer");
    QTest::addColumn<QString>("copyDateTime");
    QTest::newRow("one, neither") << 1 << "F" << "F";
    QTest::newRow("one, officer only") << 1 << "T" << "F";
    QTest::newRow("three, date only") << 3 << "F" << "T";
    QTest::newRow("fifty, both") << 50 << "T" << "T";
    QTest::newRow("zero makes none") << 0 << "T" << "T";
}

void TestProcedures::duplicate()
{
    QFETCH(int, counter);
    QFETCH(QString, copyOfficer);
    QFETCH(QString, copyDateTime);
    TestDatabase t;
    QVERIFY2(t.isValid(), qPrintable(t.errorText()));
    const QString source = addSample(t);

    const CallResult r = call(t.db(), QStringLiteral("SAMPLE_DUPLICATE_R1"),
                              {{QStringLiteral("SAMPLEUUID"), source},
                               {QStringLiteral("COPY_SAMPLE_OFFICER"), copyOfficer},
                               {QStringLiteral("COPY_DATE_AND_TIME"), copyDateTime},
                               {QStringLiteral("COUNTER"), counter}});
    QVERIFY2(r.ok, qPrintable(r.error));
    // Each copy is coded 'DUPLICATE', and the source keeps its own code. With fifty the table
    // holds 50 copies and 51 rows, and 51 distinct UUIDs, so no two copies share a UUID.
    QCOMPARE(count(t, QStringLiteral("SELECT COUNT(*) FROM SAMPLE WHERE CODE = 'DUPLICATE'")), counter);
    QCOMPARE(count(t, QStringLiteral("SELECT COUNT(*) FROM SAMPLE")), counter + 1);
    QCOMPARE(count(t, QStringLiteral("SELECT COUNT(DISTINCT UNIQUE_UUID) FROM SAMPLE")), counter + 1);

    const QVariant newUuidOut = r.out(QStringLiteral("NEW_UUID"));
    // With a counter of zero nothing is made, so NEW_UUID is null and there is no row left to
    // inspect.
    if (counter == 0) {
        QVERIFY(newUuidOut.isNull());
        return;
    }
    const QSqlRecord copy = rowOf(t.db(), QStringLiteral("SAMPLE"), newUuidOut.toString());
    verifyLocalRow(copy);
    QCOMPARE(copy.value(QStringLiteral("CODE")).toString(), QStringLiteral("DUPLICATE"));
    QCOMPARE(copy.value(QStringLiteral("SAMPLE_STATUS__CODE")).toString(), QStringLiteral("ENTERED"));
    QCOMPARE(copy.value(QStringLiteral("FLAG_DELETED")).toString(), QStringLiteral("F"));
    QVERIFY(copy.value(QStringLiteral("SAMPLE_NUMBER")).toLongLong() != 17);

    // The officer fields come off the expected set because they depend on COPY_SAMPLE_OFFICER. A
    // duplicate must also hold the batch number "LOT 5" and durability day "12", beyond the
    // carried set.
    QVariantMap carried = carriedValues();
    carried.remove(QStringLiteral("SAMPLE_OFFICER__CODE"));
    carried.remove(QStringLiteral("SAMPLE_OFFICER_NAME"));
    carried.insert(QStringLiteral("BATCH_NUMBER"), QStringLiteral("LOT 5"));
    carried.insert(QStringLiteral("DURABILITY_DAY"), QStringLiteral("12"));
    compareCarried(copy, carried);

    const bool withOfficer = copyOfficer == QLatin1String("T");
    // A null column's toString() is empty, so these two checks pass whether an uncopied officer is
    // null or empty. The email check just after requires a strict null.
    QCOMPARE(copy.value(QStringLiteral("SAMPLE_OFFICER__CODE")).toString(), withOfficer ? QStringLiteral("OFF1") : QString());
    QCOMPARE(copy.value(QStringLiteral("SAMPLE_OFFICER_NAME")).toString(), withOfficer ? QStringLiteral("Jo Bloggs") : QString());
    QCOMPARE(copy.value(QStringLiteral("SAMPLE_OFFICER_EMAIL_ADDRESS")).isNull(), !withOfficer);
    const bool withDate = copyDateTime == QLatin1String("T");
    // A null date or time converts to an invalid QDate or QTime, which is what the "not copied"
    // case compares against.
    QCOMPARE(copy.value(QStringLiteral("SAMPLE_DATE")).toDate(), withDate ? QDate(2024, 3, 3) : QDate());
    QCOMPARE(copy.value(QStringLiteral("SAMPLE_TIME")).toTime(), withDate ? QTime(9, 5) : QTime());
    QCOMPARE(copy.value(QStringLiteral("SAMPLE_TIMESTAMP")).isNull(), !withDate);

    for (const QString &col : kNotCarriedToSample)
        QVERIFY2(copy.value(col).isNull(), qPrintable(col));
    // FLAG_SATISFACTORY is not cleared to null like the listed result columns. It must read "F" on
    // the copy.
    QCOMPARE(copy.value(QStringLiteral("FLAG_SATISFACTORY")).toString(), QStringLiteral("F"));
    // Every copy, not only the one returned, leaves the results behind.
    QCOMPARE(count(t, QStringLiteral("SELECT COUNT(*) FROM SAMPLE WHERE CODE = 'DUPLICATE' AND "
                                     "(LA_SAMPLENO IS NOT NULL OR CDS_LABORATORY_RESULTS IS NOT NULL "
                                     "OR EXPORT_BATCH__UNIQUE_ID IS NOT NULL OR UPDATE_ID >= 0)")), 0);
}

void TestProcedures::deleteSample_data()
{
    // The status is a QVariant so that a null status can also be written into the row.
    QTest::addColumn<QVariant>("status");
    QTest::addColumn<QString>("expectedStatus");
    QTest::addColumn<bool>("queuedForLab");
    QTest::addColumn<bool>("refused");
    QTest::newRow("ENTERED") << QVariant(QStringLiteral("ENTERED")) << "DELETED" << false << false;
    QTest::newRow("VALIDATED") << QVariant(QStringLiteral("VALIDATED")) << "DELETED" << false << false;
    QTest::newRow("IMPORTED") << QVariant(QStringLiteral("IMPORTED")) << "DELETED" << false << false;
    QTest::newRow("no status") << QVariant() << "DELETED" << false << false;
    // Only EXPORTED is queued in CANCELLED_SAMPLE, and it becomes CANCELLED. COMPLETE is refused
    // and keeps its status, while the other live statuses become DELETED.
    QTest::newRow("EXPORTED") << QVariant(QStringLiteral("EXPORTED")) << "CANCELLED" << true << false;
    QTest::newRow("CANCELLED stays") << QVariant(QStringLiteral("CANCELLED")) << "CANCELLED" << false << false;
    QTest::newRow("DELETED stays") << QVariant(QStringLiteral("DELETED")) << "DELETED" << false << false;
    QTest::newRow("COMPLETE refused") << QVariant(QStringLiteral("COMPLETE")) << "COMPLETE" << false << true;
}

void TestProcedures::deleteSample()
{
    QFETCH(QVariant, status);
    QFETCH(QString, expectedStatus);
    QFETCH(bool, queuedForLab);
    QFETCH(bool, refused);
    TestDatabase t;
    QVERIFY2(t.isValid(), qPrintable(t.errorText()));
    // The sample is made as ENTERED and then overwritten, so any status, null included, can be
    // tested from one helper call.
    const QString uuid = addSample(t, QStringLiteral("ENTERED"));
    t.exec(QStringLiteral("UPDATE SAMPLE SET SAMPLE_STATUS__CODE = ? WHERE UNIQUE_UUID = ?"), {status, uuid});

    // Twice: a second delete of the same sample changes nothing more.
    for (int round = 0; round < 2; ++round) {
        const CallResult r = call(t.db(), QStringLiteral("SAMPLE_DELETE_R1"), {{QStringLiteral("SampleUuid"), uuid}});
        // The outcome is the same in both rounds. A refused sample is refused again, and an
        // accepted delete also succeeds the second time.
        QCOMPARE(r.ok, !refused);
        if (refused)
            QVERIFY2(r.error.contains(QStringLiteral("Cannot delete a sample that has been completed.")), qPrintable(r.error));
        // Delete never removes the row. It only changes the status, so the count stays at 1.
        QCOMPARE(count(t, QStringLiteral("SELECT COUNT(*) FROM SAMPLE")), 1);
        QCOMPARE(t.scalar(QStringLiteral("SELECT SAMPLE_STATUS__CODE FROM SAMPLE")).toString(), expectedStatus);
        // EXPORTED is queued once across both rounds. After the first round it is CANCELLED, which
        // stays as it is without being queued a second time.
        QCOMPARE(count(t, QStringLiteral("SELECT COUNT(*) FROM CANCELLED_SAMPLE WHERE SAMPLE__CODE = 'AB0420017'")),
                 queuedForLab ? 1 : 0);
    }
    // The results of a sample stay with it.
    QCOMPARE(t.scalar(QStringLiteral("SELECT LAB_REFERENCE_NO FROM SAMPLE")).toString(), QStringLiteral("L-1"));
}
