// Translation terms: the CSV file (read, refused, written and read back) and the terms in the store
// (appended in one transaction, looked up by the import).

#include "base/VarnexError.h"
#include "core/SampleCodes.h"
#include "exchange/CsvReader.h"
#include "exchange/TranslationTerms.h"
#include "exchange/TranslationsCSVImport_DM.h"
#include "support/RepeatedBytes.h"
#include "support/TestDatabase.h"
#include "support/TestFiles.h"

#include <QStringConverter>
#include <QTemporaryDir>
#include <QTest>

using Rows = QList<TranslationCsvRow>;
// Registers the row list as a metatype, so that the data tables below can hold a whole expected
// list in one QTest column.
Q_DECLARE_METATYPE(Rows)

namespace {

// Returns the message of the VarnexError that parse throws, or an empty string when the bytes
// parse, so a caller comparing it with an expected fragment fails on a file that was accepted.
QString errorOf(const QByteArray &bytes)
{
    try {
        TTranslationsCSVImportDM::parse(bytes, QStringLiteral("t.csv"));
    } catch (const VarnexError &e) {
        return e.message();
    }
    return QString();
}

} // namespace

class TestTranslations : public QObject
{
    Q_OBJECT
private slots:
    void readsCsv_data();
    void readsCsv();
    void refusesCsv_data();
    void refusesCsv();
    void longValueRefusedAsRead_data();
    void longValueRefusedAsRead();
    void termsTheGroupDoesNotTakeAreRefused_data();
    void termsTheGroupDoesNotTakeAreRefused();
    void savedFileReadsBackTheSame();
    void appendIsAllOrNothing();
    void lookupUsesTheFirstLiveTerm();
    void groupsTheirFieldsAndLists();
};

// Each row pairs the raw bytes of a file with the records parse must give. The first three rows
// give the same three records with LF, with CRLF and no last line end, and with a UTF-8 mark and a
// blank line, so none of these changes the result.
void TestTranslations::readsCsv_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Rows>("rows");
    const Rows three = {{"Premises type", "T", "Takeaway"}, {"Premises type", "R", "Restaurant"}, {"Condition", "C", "Cold"}};
    QTest::newRow("three rows, LF") << QByteArray("Premises type,T,Takeaway\nPremises type,R,Restaurant\nCondition,C,Cold\n")
                                    << three;
    QTest::newRow("CRLF, no last line end")
        << QByteArray("Premises type,T,Takeaway\r\nPremises type,R,Restaurant\r\nCondition,C,Cold") << three;
    QTest::newRow("UTF-8 mark and an empty line")
        << QByteArray("\xEF\xBB\xBFPremises type,T,Takeaway\r\n\r\nPremises type,R,Restaurant\r\nCondition,C,Cold\r\n")
        << three;
    QTest::newRow("one row") << QByteArray("Country,FRANCE,France") << Rows{{"Country", "FRANCE", "France"}};
    // Commas, doubled quotes and a CRLF inside double quotes are kept as data, and ",," is a
    // record of three empty values, not a blank line to skip.
    QTest::newRow("quoted values") << QByteArray("\"Brand, name\",\"say \"\"hi\"\"\",\"two\r\nlines\"\n,,\n")
                                   << Rows{{"Brand, name", "say \"hi\"", "two\r\nlines"}, {"", "", ""}};
    // Spaces around values are kept as they are, with no trimming.
    QTest::newRow("blanks kept") << QByteArray(" a , b ,c") << Rows{{" a ", " b ", "c"}};
    // Bytes that have no mark and are not UTF-8 are read as Windows-1252, where 0xE9 gives é and
    // 0x80 gives the euro sign.
    QTest::newRow("Windows-1252") << QByteArray("Premises type,C,Caf\xE9 \x80\r\n")
                                  << Rows{{"Premises type", "C", QStringLiteral("Caf\u00e9 \u20ac")}};
    // WriteBom makes the encoded text start with the UTF-16LE mark, which is how parse finds the
    // encoding.
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    QTest::newRow("UTF-16 with its mark") << QByteArray(utf16.encode(QStringLiteral("Größe,G,groß\r\n")))
                                          << Rows{{"Größe", "G", "groß"}};
    // A new encoder, so that this row's bytes also begin with their own mark.
    QStringEncoder again(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    // A character beyond the BMP is a surrogate pair in UTF-16, and it must come back as one whole
    // character, alone and between other letters.
    QTest::newRow("UTF-16 beyond the BMP") << QByteArray(again.encode(QStringLiteral("Clef,\U0001D11E,x\U0001D11Ey")))
                                           << Rows{{"Clef", QStringLiteral("\U0001D11E"), QStringLiteral("x\U0001D11Ey")}};
}

// The whole list is compared, so an extra or missing record fails as surely as a wrong value.
void TestTranslations::readsCsv()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Rows, rows);
    QCOMPARE(TTranslationsCSVImportDM::parse(bytes, QStringLiteral("t.csv")), rows);
}

// The expected text is a fragment of the message. Only the first row spells out a whole message;
// the other rows check that the line and column are counted right.
void TestTranslations::refusesCsv_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    const QByteArray ok = "a,b,c\r\n";
    QTest::newRow("two values") << ok + "a,b\r\n" << "The translations file t.csv, line 2: 3 values separated by commas "
                                                     "were expected, 2 found.";
    QTest::newRow("four values") << ok + ok + "a,b,c,d\r\n" << "line 3: 3 values";
    QTest::newRow("line counted after a quoted line break") << "\"x\ny\",b,c\n" + ok + "a,\"b\" c,d\n"
                                                            << "line 4, column 6: a value in double quotes is followed";
    // Columns count from 1, so the quote in `a,b"c,d` is at column 4.
    QTest::newRow("quote inside a plain value") << ok + "a,b\"c,d\n" << "line 2, column 4: a double quote inside a value";
    // The error points at the opening quote, column 3, even though the file goes on for more lines
    // after it.
    QTest::newRow("quote never closed") << ok + "a,\"b,c\nd,e,f\n" << "line 2, column 3: a value in double quotes is not closed.";
    // 101 characters is one more than the 100 allowed for a field name.
    QTest::newRow("field name too long") << ok + QByteArray(101, 'f') + ",b,c\n"
                                         << "line 2: the field name is longer than 100 characters.";
    // Value 2 starts at column 3, so 250 characters fill columns 3 to 252, and the 251st, at
    // column 253, is where it runs past.
    QTest::newRow("translate-to value too long") << "a," + QByteArray(251, 'v') + ",c\n"
                                                 << "The translations file t.csv, line 1, column 253: value 2 of the record "
                                                    "runs on past 250 characters, more than any column of the file holds.";
    // The mark is not counted in columns: after `a,b,`, the byte 0xFF is at column 5.
    QTest::newRow("not UTF-8 after its mark") << QByteArray("\xEF\xBB\xBF" "a,b,\xff\n")
                                              << "The translations file t.csv, line 1, column 5: the bytes here are no character";
    // UTF-16LE with its mark: "a,b,c", then a value holding a high surrogate without its low half
    // (once written back as "?"), then one holding a low half alone.
    const QByteArray mark("\xFF\xFE", 2);
    // The lengths are given because the UTF-16 bytes hold zeros, and without a length the array
    // would stop at the first one. Six code units of two bytes each make 12 bytes.
    const QByteArray line1("a\0,\0b\0,\0c\0\n\0", 12);
    QTest::newRow("UTF-16 high half alone") << mark + line1 + QByteArray("x\0,\0\x3D\xD8,\0z\0\n\0", 12)
                                            << "line 2, column 3: half of a UTF-16 surrogate pair stands alone";
    QTest::newRow("UTF-16 low half alone") << mark + QByteArray("x\0\x1E\xDD,\0y\0,\0z\0", 12)
                                           << "line 1, column 2: half of a UTF-16 surrogate pair stands alone";
    // Five units, 10 bytes, and the file ends right after the high half, at column 5, where no low
    // half can follow.
    QTest::newRow("UTF-16 high half at the end") << mark + line1 + QByteArray("x\0,\0y\0,\0\x3D\xD8", 10)
                                                 << "line 2, column 5: half of a UTF-16 surrogate pair";
}

// The full message is printed on failure, so a wrong line or column shows in the test output.
void TestTranslations::refusesCsv()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    const QString message = errorOf(bytes);
    QVERIFY2(message.contains(error), qPrintable(message));
}

void TestTranslations::longValueRefusedAsRead_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("unit");
    QTest::addColumn<QString>("error");
    QTest::newRow("plain") << QByteArray("a,b,c\r\nPremises type,") << QByteArray("v")
                           << "line 2, column 265: value 2 of the record runs on past 250 characters";
    QTest::newRow("quoted, across lines") << QByteArray("a,b,\"") << QByteArray("w\n")
                                          << "line 126, column 1: value 3 of the record runs on past 250 characters";
    QTest::newRow("endless commas") << QByteArray("a") << QByteArray(",") << "line 1, column 1001: the record holds more than 1000 values.";
}

// A file of one value of 30 MB is refused where the value passes the longest column, read from
// the file as a stream no further than a chunk or two beyond that.
void TestTranslations::longValueRefusedAsRead()
{
    // The device stands for a file far longer than any column, read through the stream overload of
    // parse.
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, unit);
    QFETCH(QString, error);
    // With a byte-order mark, so that finding the encoding does not read the file through.
    RepeatedBytes device("\xEF\xBB\xBF" + head, unit, 30'000'000, QByteArray("\r\n"));
    // Parse must throw on the long value; if it returns, the whole stream was accepted.
    try {
        TTranslationsCSVImportDM::parse(device, QStringLiteral("t.csv"));
        QFAIL("the file was read");
    } catch (const VarnexError &e) {
        // Every refusal names the file and a line, whatever its cause.
        QVERIFY2(e.message().startsWith(QLatin1String("The translations file t.csv, line ")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(error), qPrintable(e.message()));
    }
    // given() counts the bytes the device has handed out. The bound is 4 * 1024 plus two reader
    // chunks, so a parser that reads on to the end of the stream before checking fails here.
    QVERIFY2(device.given() <= 4 * 1024 + 2 * CsvReader::ChunkBytes,
             qPrintable(QStringLiteral("%1 bytes read").arg(device.given())));
}

// An empty expected error means the file must be taken without any message.
void TestTranslations::termsTheGroupDoesNotTakeAreRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    // Survey is a field with no code list, since the rules' function gives nullopt for it, so any
    // "translate to" value passes.
    const QByteArray ok = "Premises type,T,Takeaway\r\nSurvey,anything,x\r\n";
    // An empty code is taken even for a field whose values are limited to a list.
    QTest::newRow("all taken, an empty code too") << ok + "Premises type,,Unknown\r\n" << QString();
    QTest::newRow("no such field") << ok + "No such field,T,Takeaway\r\n"
                                   << "The translations file t.csv, line 3: \"No such field\" is not a field of the "
                                      "food premises terms.";
    // Field names are compared with their case, and the rules hold "Premises type".
    QTest::newRow("field named in another case") << QByteArray("premises type,T,Takeaway\r\n") << "line 1: \"premises type\"";
    QTest::newRow("not a code of its list") << ok + "\"a\nb\",c,d\r\n" + "Premises type,Takeaway,TA\r\n"
                                            << "The translations file t.csv, line 5: the \"translate to\" value "
                                               "\"Takeaway\" is not a code of the list of Premises type.";
}

// A file is checked against what the group's screen offers before anything of it is appended.
void TestTranslations::termsTheGroupDoesNotTakeAreRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    // The rules give the group name used in messages, the field names the group takes, and, for
    // each field, its list of codes, or nullopt when any value is taken.
    const TranslationTermRules rules{QStringLiteral("food premises"),
                                     {QStringLiteral("Premises type"), QStringLiteral("Survey"), QStringLiteral("a\nb")},
                                     [](const QString &field) -> std::optional<QStringList> {
                                         if (field == QLatin1String("Premises type"))
                                             return QStringList{QStringLiteral("R"), QStringLiteral("T")};
                                         return std::nullopt;
                                     }};
    QString message;
    try {
        // Either step may throw: parse for a bad file, the check for a term the group does not
        // take. Both give a VarnexError, caught here.
        TTranslationsCSVImportDM::refuseWhatTheGroupDoesNotTake(TTranslationsCSVImportDM::parse(bytes, QStringLiteral("t.csv")),
                                                               QStringLiteral("t.csv"), rules);
    } catch (const VarnexError &e) {
        message = e.message();
    }
    // With no expected error, any message at all fails the row.
    QVERIFY2(error.isEmpty() ? message.isEmpty() : message.contains(error), qPrintable(message));
}

void TestTranslations::savedFileReadsBackTheSame()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("terms.csv"));
    TTranslationsCSVImportDM out;
    // The rows hold a comma, double quotes, a line break, letters outside ASCII, an empty code and
    // spaces at both ends, all of which the written file must quote or keep.
    const Rows rows = {{"Premises type", "T", "Takeaway"}, {"Brand, name", "\"quoted\"", "line\nbreak"},
                       {"Größe", "", " blank "}};
    for (const TranslationCsvRow &row : rows)
        out.AddRecord(row.VRXLABEL, row.VRXVALUE, row.IMPORTVALUE);
    out.SaveToFile(file);
    // The file uses CRLF line ends and puts a value that holds a comma in double quotes.
    QVERIFY(readAll(file).startsWith("Premises type,T,Takeaway\r\n\"Brand, name\""));
    TTranslationsCSVImportDM in;
    in.loadCSVFile(file);
    // What is written must read back record for record.
    QCOMPARE(in.Rows(), rows);
    // A file that is not there throws.
    QVERIFY_THROWS_EXCEPTION(VarnexError, in.loadCSVFile(dir.filePath(QStringLiteral("missing.csv"))));
    // After the failed load, the rows already held are gone too, not left from the earlier file.
    QVERIFY(in.Rows().isEmpty());
}

// A store that refuses one of the terms keeps none of them.
void TestTranslations::appendIsAllOrNothing()
{
    TestDatabase store;
    const Rows rows = {{"Premises type", "T", "Takeaway"}, {"Premises type", "R", "Restaurant"}};
    // The two terms are appended for a group and an office code, with GetNewUUIDString giving each
    // new term its UUID.
    AppendTranslationTerms(store.db(), QStringLiteral("food samples"), QStringLiteral("ABC01"), rows, &GetNewUUIDString);
    QCOMPARE(store.scalar(QStringLiteral("SELECT COUNT(*) FROM SYS_TRANSLATION WHERE GROUP_NAME = 'food samples' AND "
                                         "LOCAL_AUTH_OFFICE__CODE = 'ABC01' AND FLAG_DELETED = 'F'"))
                 .toInt(),
             2);
    // The trigger refuses only the second term, whose code is R, so the first has already been
    // inserted when the append fails.
    store.exec(QStringLiteral("CREATE EXCEPTION E_NO_R 'no R here'"));
    store.exec(QStringLiteral("CREATE TRIGGER T_NO_R FOR SYS_TRANSLATION BEFORE INSERT AS BEGIN "
                              "IF (NEW.TO_VALUE = 'R') THEN EXCEPTION E_NO_R; END"));
    // The second append fails as a whole and throws VarnexError.
    QVERIFY_THROWS_EXCEPTION(VarnexError, AppendTranslationTerms(store.db(), QStringLiteral("feed samples"), QString(), rows,
                                                                  &GetNewUUIDString));
    // No row of the group is left, so the first insert was undone with the failed one.
    QCOMPARE(store.scalar(QStringLiteral("SELECT COUNT(*) FROM SYS_TRANSLATION WHERE GROUP_NAME = 'feed samples'")).toInt(),
             0);
}

void TestTranslations::lookupUsesTheFirstLiveTerm()
{
    TestDatabase store;
    // Each term gets its ID as its UPDATE_ID, under the field "Premises type"; the last argument
    // sets FLAG_DELETED.
    const auto add = [&](qint64 id, const char *group, const char *from, const char *to, const char *deleted) {
        store.exec(QStringLiteral("INSERT INTO SYS_TRANSLATION (ID, UPDATE_ID, IS_SYNCING, UNIQUE_UUID, GROUP_NAME, "
                                  "FIELD_NAME, FROM_VALUE, TO_VALUE, FLAG_DELETED) VALUES (?, ?, 'T', ?, ?, 'Premises type', "
                                  "?, ?, ?)"),
                   {id, id, GetNewUUIDString(), group, from, to, deleted});
    };
    // The terms are inserted out of ID order: the live term with ID 30 goes in first, the deleted
    // one with ID 10 next.
    add(30, "food samples", "Takeaway", "LATER", "F");
    add(10, "food samples", "Takeaway", "DELETED", "T");
    add(20, "food samples", "Takeaway", "T", "F");
    add(40, "feed samples", "Cafe", "C", "F");
    const TranslationTerms terms = TranslationTerms::Load(store.db(), QStringLiteral("food samples"));
    // T comes from ID 20: the deleted ID 10 is passed over, and ID 20 wins over ID 30, which was
    // inserted before it.
    QCOMPARE(terms.TranslateValue(QStringLiteral("Premises type"), QStringLiteral("Takeaway")), QStringLiteral("T"));
    // Values are matched with their case, and a value with no term comes back unchanged.
    QCOMPARE(terms.TranslateValue(QStringLiteral("Premises type"), QStringLiteral("takeaway")), QStringLiteral("takeaway"));
    // Field names are matched with their case too.
    QCOMPARE(terms.TranslateValue(QStringLiteral("premises type"), QStringLiteral("Takeaway")), QStringLiteral("Takeaway"));
    // "Cafe" has a term only in the feed samples group, which Load did not read.
    QCOMPARE(terms.TranslateValue(QStringLiteral("Premises type"), QStringLiteral("Cafe")), QStringLiteral("Cafe"));

    // Deletes the term with ID 20 by its UUID. A fresh Load then gives the next live term, ID 30.
    DeleteTranslationTerm(store.db(), store.scalar(QStringLiteral("SELECT UNIQUE_UUID FROM SYS_TRANSLATION WHERE ID = 20"))
                                          .toString());
    QCOMPARE(TranslationTerms::Load(store.db(), QStringLiteral("food samples"))
                 .TranslateValue(QStringLiteral("Premises type"), QStringLiteral("Takeaway")),
             QStringLiteral("LATER"));
    // An unknown UUID throws rather than being passed over.
    QVERIFY_THROWS_EXCEPTION(VarnexError, DeleteTranslationTerm(store.db(), QStringLiteral("no-such-term")));
}

// Each translation type's group and field names, and the list each premises field name offers its
// "translate to" values from, with its key and shown columns, for each personality.
void TestTranslations::groupsTheirFieldsAndLists()
{
    using T = TTranslationType;
    const struct
    {
        T type;
        const char *group;
        QStringList fields;
    } groups[] = {{T::trnTypeFoodSample, "food samples", {}},
                  {T::trnTypeFoodPremises, "food premises", {"Risk Category", "Food Standards Risk Category", "Premises type"}},
                  {T::trnTypeFeedSample, "feed samples", {}},
                  {T::trnTypeFeedPremises, "feed premises", {"Animal Feed Risk Category", "Premises type"}}};
    for (const auto &g : groups) {
        QCOMPARE(TranslationGroupName(g.type), QString::fromLatin1(g.group));
        // Sample groups offer no premises fields.
        QCOMPARE(PremisesTranslationFieldNames(g.type), g.fields);
    }
    QCOMPARE(SampleTranslationType("FOOD"), std::optional(T::trnTypeFoodSample));
    QCOMPARE(SampleTranslationType("ANIMAL FEED"), std::optional(T::trnTypeFeedSample));
    // An empty record type maps to no translation type.
    QCOMPARE(SampleTranslationType(""), std::optional<T>());

    // A null list means the field, in that personality, offers no list to choose "translate to"
    // values from.
    const struct
    {
        const char *field, *personality, *list, *key, *shown;
    } lists[] = {{"Risk Category", "FOOD", "srcFoodSaftyRiskCategory", "Code", "Code"},
                 {"Food Standards Risk Category", "FOOD", "srcFoodStandardsRiskCategory", "Code", "Code"},
                 {"Premises type", "FOOD", "srcPremisesType", "Code", "Code; Description"},
                 {"Premises type", "ANIMAL FEED", "srcFeedPremisesType", "Code", "Code; Description"},
                 {"Animal Feed Risk Category", "ANIMAL FEED", "srcFeedRiskCategory", "Code", "Code; Description"},
                 {"Brand", "FOOD", nullptr, nullptr, nullptr}};
    for (const auto &l : lists) {
        const std::optional<TranslationLookupList> list = PremisesTranslationList(l.field, l.personality);
        // The three parts are joined into one string, so a wrong part shows beside the others in
        // the failure message; "Code; Description" is compared as written.
        const QString got = list ? QStringList{list->dataSource, list->keyFields, list->shownFields}.join(" / ") : "none";
        const QString expected = l.list ? QStringList{l.list, l.key, l.shown}.join(" / ") : "none";
        QVERIFY2(got == expected, qPrintable(QStringLiteral("%1 (%2): %3").arg(l.field, l.personality, got)));
    }
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no widgets needed.
QTEST_GUILESS_MAIN(TestTranslations)
#include "tst_translations.moc"
