/*
 * Tests SqlUtil's script splitting, its generator lookup errors, its bound IN lists and split IN
 * conditions, and StatementCache's reuse of prepared statements, against a TestDatabase.
 * splitScript_data pairs each script with the statements it must give. The database tests build a
 * query from the helper's placeholders or condition text, then bind its values in order. The
 * counts then show whether quote-laden text was matched as a plain value. The cache test runs each
 * row both fresh and through the cache and compares every column.
 */
#include "store/SqlUtil.h"
#include "store/StatementCache.h"

#include "base/VarnexError.h"
#include "support/TestDatabase.h"

#include <QSqlQuery>
#include <QTest>

class TestSqlUtil : public QObject
{
    Q_OBJECT
private slots:
    void splitScript_data();
    void splitScript();
    void generatorFailure();
    void inListIsBound();
    void inConditionTakesAnyNumberOfValues();
    void cachedStatementRunsWithTheValuesGiven();
};

void TestSqlUtil::splitScript_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("statements");
    // Expected statements carry no terminator and no line break; a last statement without a
    // terminator still counts.
    QTest::newRow("plain") << QStringLiteral("A;\nB;") << QStringList{QStringLiteral("A"), QStringLiteral("B")};
    QTest::newRow("last without terminator") << QStringLiteral("A;\nB") << QStringList{QStringLiteral("A"), QStringLiteral("B")};
    // After SET TERM ^ the semicolon in "X; Y" no longer splits; neither the SET TERM lines nor
    // the leading block comment appear in the result.
    QTest::newRow("terminator in comment")
        << QStringLiteral("/* a; b */\nSET TERM ^ ;\nX; Y^\nSET TERM ; ^\nZ;")
        << QStringList{QStringLiteral("X; Y"), QStringLiteral("Z")};
    QTest::newRow("terminator in string")
        << QStringLiteral("INSERT INTO T VALUES ('a;b', 'it''s; ok');")
        << QStringList{QStringLiteral("INSERT INTO T VALUES ('a;b', 'it''s; ok')")};
    QTest::newRow("terminator in quoted identifier")
        << QStringLiteral("SELECT \"a;b\" FROM T;") << QStringList{QStringLiteral("SELECT \"a;b\" FROM T")};
    // A line comment stays part of the statement after it, and its semicolon ends nothing.
    QTest::newRow("line comment") << QStringLiteral("-- x;\nA;") << QStringList{QStringLiteral("-- x;\nA")};
    // A script of comments only yields no statements at all.
    QTest::newRow("only comments") << QStringLiteral("/* nothing */\n-- here\n") << QStringList{};
    QTest::newRow("set term without blank") << QStringLiteral("SET TERM ^;\nA;B^\nSET TERM ;^\nC;")
                                            << QStringList{QStringLiteral("A;B"), QStringLiteral("C")};
}

void TestSqlUtil::splitScript()
{
    QFETCH(QString, script);
    QFETCH(QStringList, statements);
    QCOMPARE(SqlUtil::splitScript(script), statements);
}

void TestSqlUtil::generatorFailure()
{
    // Gives the VarnexError message, or a marker text when nothing was thrown, so QCOMPARE shows
    // which case happened.
    const auto failure = [](auto &&call) {
        try {
            call();
        } catch (const VarnexError &e) {
            return e.message();
        }
        return QStringLiteral("<no failure>");
    };
    // A default-constructed QSqlDatabase is not open.
    QCOMPARE(failure([] { SqlUtil::nextGeneratorValue(QSqlDatabase(), "GEN_SAMPLE"); }), QString("The local database is not open"));

    TestDatabase db;
    QVERIFY(db.isValid());
    // The name carries SQL of its own; the test checks only that the error message quotes it.
    const QString injected = failure([&] { SqlUtil::nextGeneratorValue(db.db(), "GEN_SAMPLE FROM RDB$DATABASE; --"); });
    QVERIFY2(injected.contains("GEN_SAMPLE FROM"), qPrintable(injected));
    const QString missing = failure([&] { SqlUtil::nextGeneratorValue(db.db(), "NO_SUCH_GENERATOR"); });
    QVERIFY2(missing.contains("NO_SUCH_GENERATOR"), qPrintable(missing));
}

void TestSqlUtil::inListIsBound()
{
    TestDatabase db;
    QVERIFY2(db.isValid(), qPrintable(db.errorText()));
    // Returns -1 when prepare or exec fails, so a broken query cannot match an expected count.
    const auto count = [&](const QStringList &items) {
        const SqlUtil::SqlInList in = SqlUtil::sqlInList(items);
        QSqlQuery q(db.db());
        if (!q.prepare("SELECT COUNT(*) FROM RDB$RELATIONS WHERE TRIM(RDB$RELATION_NAME) IN (" + in.placeholders + ")"))
            return -1;
        for (const QVariant &v : in.values)
            q.addBindValue(v);
        return q.exec() && q.next() ? q.value(0).toInt() : -1;
    };
    QCOMPARE(count({"SAMPLE_OFFICER", "RDB$DATABASE"}), 2);
    // Text that would widen the WHERE clause if pasted into the SQL must match no table name.
    QCOMPARE(count({"SAMPLE_OFFICER') OR (1=1", "x' OR 'a'='a"}), 0);
    // An empty list must still prepare and count 0.
    QCOMPARE(count({}), 0);
}

// Firebird refuses an IN list of more than 1,500 values: longer lists are split, and every value
// still counts, wherever it falls.
void TestSqlUtil::inConditionTakesAnyNumberOfValues()
{
    TestDatabase db;
    QVERIFY2(db.isValid(), qPrintable(db.errorText()));
    const auto count = [&](const QVariantList &values) {
        const SqlUtil::SqlCondition in = SqlUtil::sqlInCondition(QStringLiteral("TRIM(RDB$RELATION_NAME)"), values);
        QSqlQuery q(db.db());
        if (!q.prepare("SELECT COUNT(*) FROM RDB$RELATIONS WHERE " + in.text))
            return -1;
        for (const QVariant &v : in.values)
            q.addBindValue(v);
        return q.exec() && q.next() ? q.value(0).toInt() : -1;
    };
    QVariantList many;
    // With N as MaxInListItems, this makes 2N + 10 values, so indices 0, N and 2N + 9 fall in the
    // first, second and third chunk.
    for (int i = 0; i < 2 * SqlUtil::MaxInListItems + 10; ++i)
        many << QStringLiteral("NO_SUCH_TABLE_%1").arg(i);
    many[0] = QStringLiteral("SAMPLE");                               // first list
    many[SqlUtil::MaxInListItems] = QStringLiteral("SAMPLE_OFFICER"); // second list
    many.last() = QStringLiteral("EXPORT_BATCH");                     // third list
    QCOMPARE(count(many), 3);
    // Exactly N values fit one list, and only SAMPLE matches.
    QCOMPARE(count(many.mid(0, SqlUtil::MaxInListItems)), 1);
    QCOMPARE(count({QStringLiteral("x' OR 'a'='a")}), 0);
    QCOMPARE(count({}), 0);
}

// A cached statement binds again only the values that changed since its last run: each run must
// still see exactly the values given, NULL and empty text told apart.
void TestSqlUtil::cachedStatementRunsWithTheValuesGiven()
{
    TestDatabase db;
    QVERIFY2(db.isValid(), qPrintable(db.errorText()));
    // The second column tells NULL from empty text, and the last two cover a double and a
    // timestamp.
    const QString sql = QStringLiteral("SELECT CAST(? AS VARCHAR(10)), CAST(? AS VARCHAR(10)) IS NULL, "
                                       "CAST(? AS DOUBLE PRECISION), CAST(? AS TIMESTAMP) FROM RDB$DATABASE");
    const QDateTime noonUtc(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
    // QDateTime == holds between this and noonUtc, so the cache must not treat it as unchanged
    // when a fresh bind would differ.
    const QDateTime sameInstantElsewhere = noonUtc.toOffsetFromUtc(3600);
    // Rows repeat, change one value at a time, and swap between NULL, null QString and empty text.
    const QList<QVariantList> runs = {
        {QStringLiteral("a"), QStringLiteral("x"), 1, noonUtc},
        {QStringLiteral("a"), QStringLiteral("x"), 1, noonUtc},
        {QStringLiteral("b"), QString(), 1, sameInstantElsewhere},
        {QStringLiteral("b"), QStringLiteral(""), 1.5, sameInstantElsewhere},
        {QStringLiteral("b"), QString(), QVariant(), noonUtc},
        {QVariant(), QStringLiteral(""), 2, QVariant()},
        {QStringLiteral("c"), QVariant(), 2, noonUtc},
    };
    StatementCache cache(db.db());
    for (const QVariantList &values : runs) {
        QSqlQuery fresh(db.db());
        QVERIFY(fresh.prepare(sql));
        for (const QVariant &value : values)
            fresh.addBindValue(value);
        QVERIFY(fresh.exec() && fresh.next());
        // The reference points into the cache, so it is read before the next run reuses it.
        QSqlQuery &cached = cache.exec(sql, values);
        QVERIFY(cached.next());
        for (int column = 0; column < 4; ++column)
            QCOMPARE(cached.value(column), fresh.value(column));
    }
}

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TestSqlUtil)
#include "tst_sqlutil.moc"
