// What the store's catalogue says each column holds, read once, and the words with which a value
// that does not fit is refused.
#include "data/ColumnContract.h"
#include "support/ColumnBounds.h"
#include "support/TestDatabase.h"

#include "base/VarnexError.h"

#include <QSqlQuery>
#include <QTest>

// Registered with Qt's meta-type system so that refusals_data can carry a FieldDef in each row.
Q_DECLARE_METATYPE(FieldDef)

class TestColumnContract : public QObject
{
    Q_OBJECT

private slots:
    // One database serves the whole run, since no case here writes to it.
    void initTestCase();
    void cleanupTestCase();
    void boundsTableNamesEveryNumberAndDate_data();
    void boundsTableNamesEveryNumberAndDate();
    void columnsAsTheCatalogueDeclaresThem();
    void refusals_data();
    void refusals();
    void procedureInputs();
    void unknownTableRefused();

private:
    std::unique_ptr<TestDatabase> m_db;
};

void TestColumnContract::initTestCase()
{
    m_db = std::make_unique<TestDatabase>();
    QVERIFY2(m_db->isValid(), qPrintable(m_db->errorText()));
}

void TestColumnContract::cleanupTestCase()
{
    m_db.reset();
}

void TestColumnContract::boundsTableNamesEveryNumberAndDate_data()
{
    // The two tables whose number and date columns the bounds table lists.
    QTest::addColumn<QString>("table");
    QTest::newRow("samples") << "SAMPLE";
    QTest::newRow("templates") << "SAMPLE_TEMPLATE";
}

// The doors' tests try the columns of the bounds table: it must name every number and date column
// the store declares, with the type it declares, read here straight from the catalogue.
void TestColumnContract::boundsTableNamesEveryNumberAndDate()
{
    QFETCH(QString, table);
    QSqlQuery q(m_db->db());
    // Reads the table's columns from the system catalogue in declared order, with each domain's
    // type code, precision and scale.
    QVERIFY(q.prepare("SELECT TRIM(rf.RDB$FIELD_NAME), f.RDB$FIELD_TYPE, f.RDB$FIELD_PRECISION, f.RDB$FIELD_SCALE "
                      "FROM RDB$RELATION_FIELDS rf JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
                      "WHERE rf.RDB$RELATION_NAME = ? ORDER BY rf.RDB$FIELD_POSITION"));
    q.addBindValue(table);
    QVERIFY(q.exec());
    QStringList declared;
    while (q.next()) {
        const int type = q.value(1).toInt();
        const int scale = q.value(3).toInt();
        QString name;
        // Scale is checked first, so any column with a negative scale is named DECIMAL whatever
        // its type code; a scale of -1 with precision 4 gives DECIMAL(4,1).
        if (scale < 0)
            name = QString("DECIMAL(%1,%2)").arg(q.value(2).toInt()).arg(-scale);
        else if (type == 7)
            name = "SMALLINT";
        else if (type == 8)
            name = "INTEGER";
        else if (type == 16)
            name = "BIGINT";
        else if (type == 12)
            name = "DATE";
        else if (type == 13)
            name = "TIME";
        else if (type == 35)
            name = "TIMESTAMP";
        // Text and blob columns get no name and are left out, so only numbers and dates are
        // compared.
        if (!name.isEmpty())
            declared << q.value(0).toString() + " " + name;
    }
    QStringList listed;
    // QCOMPARE on lists also checks order, so the bounds table must list the columns in the
    // table's field order.
    for (const ColumnBounds::Column &c : table == "SAMPLE" ? ColumnBounds::sampleColumns() : ColumnBounds::templateColumns())
        listed << QString("%1 %2").arg(c.name, c.type);
    QCOMPARE(listed, declared);
}

// Each column of the bounds table, as the contract describes it: the kind, and a decimal's
// precision and scale as declared.
void TestColumnContract::columnsAsTheCatalogueDeclaresThem()
{
    for (const auto &[table, columns] : {std::pair{QString("SAMPLE"), ColumnBounds::sampleColumns()},
                                         std::pair{QString("SAMPLE_TEMPLATE"), ColumnBounds::templateColumns()}}) {
        const ColumnContract contract = ColumnContract::read(m_db->db(), table);
        for (const ColumnBounds::Column &c : columns) {
            // Looked up by the lowercased name, while later lookups use upper case, so field names
            // match in any case.
            const FieldDef *f = contract.field(QString(c.name).toLower());
            QVERIFY2(f, c.name);
            const QString type(c.type);
            QString described;
            switch (f->type) {
            // A decimal's size holds its precision, so DECIMAL(4,1) comes back as size 4 and scale
            // 1.
            case FieldType::Decimal: described = QString("DECIMAL(%1,%2)").arg(f->size).arg(f->scale); break;
            case FieldType::Int16: described = "SMALLINT"; break;
            case FieldType::Int32: described = "INTEGER"; break;
            case FieldType::Int64: described = "BIGINT"; break;
            case FieldType::Date: described = "DATE"; break;
            case FieldType::Time: described = "TIME"; break;
            case FieldType::Timestamp: described = "TIMESTAMP"; break;
            // Any other kind prints its own name, so a mismatch shows what the contract made of
            // the column.
            default: described = fieldTypeName(f->type); break;
            }
            QVERIFY2(described == type, qPrintable(table + "." + c.name + ": " + described));
        }
        // Text by characters, text blobs as memos.
        QCOMPARE(contract.field("PREMISES_NAME")->type, FieldType::String);
        QCOMPARE(contract.field("PREMISES_NAME")->size, 50);
        QCOMPARE(contract.field("SAMPLE_COMMENTS")->type, FieldType::Memo);
    }
}

void TestColumnContract::refusals_data()
{
    QTest::addColumn<FieldDef>("field");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("refusal"); // empty: kept
    // DECIMAL(4,1) leaves three digits before the point and one after, so -999.9 is the largest
    // magnitude that fits.
    const FieldDef temperature{"TEMPERATURE", FieldType::Decimal, 4, 1};
    const FieldDef cost{"ANALYSIS_COST", FieldType::Decimal, 18, 3};
    const FieldDef day{"DURABILITY_DAY", FieldType::Int16};
    const FieldDef name{"PREMISES_NAME", FieldType::String, 5};
    const FieldDef date{"SAMPLE_DATE", FieldType::Date};
    QTest::newRow("decimal at its scale") << temperature << QVariant("-999.9") << QString();
    // Trailing zeros do not count as digits beyond the scale, but 4.25 needs a second digit and is
    // refused.
    QTest::newRow("zeros beyond the scale") << temperature << QVariant("4.500") << QString();
    QTest::newRow("a digit beyond the scale") << temperature << QVariant("4.25")
                                              << "has more than 1 digit after the decimal point";
    // A binary fraction as its shortest decimal: 12.555 is not rounded to fit.
    QTest::newRow("a double with a digit too many") << cost << QVariant(1.2345) << "has more than 3 digits after the decimal point";
    QTest::newRow("a double that fits") << cost << QVariant(1.235) << QString();
    // 999 has three digits before the point, the most DECIMAL(4,1) allows; 1000, and its exponent
    // form 1e3, have four.
    QTest::newRow("an integer into a decimal") << temperature << QVariant(999) << QString();
    QTest::newRow("beyond the precision") << temperature << QVariant("1000") << "has more than 3 digits before the decimal point";
    QTest::newRow("a number in another form") << temperature << QVariant("1e3") << "has more than 3 digits before the decimal point";
    QTest::newRow("no number") << temperature << QVariant("warm") << "is not a number";
    // SMALLINT runs from -32768 to 32767; 70000 is outside that range, and 1.5 is not a whole
    // number.
    QTest::newRow("small integer at its end") << day << QVariant(32767) << QString();
    QTest::newRow("small integer beyond") << day << QVariant("70000") << "is not a whole number from -32768 to 32767";
    QTest::newRow("a fraction as a whole number") << day << QVariant("1.5") << "is not a whole number";
    // Five characters of two bytes each in UTF-8 still count as five.
    QTest::newRow("text at its length") << name << QVariant(QString(5, QChar(0xE9))) << QString();
    QTest::newRow("characters beyond the plane count once")
        << name << QVariant(QString::fromUcs4(std::u32string(5, U'\U0001D11E').c_str(), 5)) << QString();
    QTest::newRow("text beyond its length") << name << QVariant("sixsix") << "has 6 characters; the column holds at most 5";
    QTest::newRow("the last day") << date << QVariant(QDate(9999, 12, 31)) << QString();
    // Dates run from year 1 to year 9999, so a QDate in year 10000 is refused.
    QTest::newRow("beyond the last day") << date << QVariant(QDate(10000, 1, 1))
                                         << "is not a date from 01/01/0001 to 31/12/9999";
    QTest::newRow("no date") << date << QVariant("someday") << "is not a date";
    // A null value is kept for any column, here a SMALLINT.
    QTest::newRow("NULL fits anything") << day << QVariant() << QString();
}

void TestColumnContract::refusals()
{
    QFETCH(FieldDef, field);
    QFETCH(QVariant, value);
    QFETCH(QString, refusal);
    // refusal() returns the words alone, empty when the value fits; kept() accepts the same value
    // or throws.
    QCOMPARE(ColumnContract::refusal(field, value), refusal);
    if (refusal.isEmpty()) {
        ColumnContract::kept(field, value);
        return;
    }
    try {
        ColumnContract::kept(field, value);
        QFAIL("kept");
    } catch (const VarnexError &e) {
        // The thrown message is the field name, a colon and the quoted value, ending with the
        // words that refusal() returned.
        QVERIFY2(e.message().startsWith(field.name + ": \"") && e.message().endsWith(refusal), qPrintable(e.message()));
    }
}

// The procedure's inputs as declared: an input may be wider or narrower than the column it fills.
void TestColumnContract::procedureInputs()
{
    // Reads a stored procedure's input parameters into the same kind of contract as a table's
    // columns.
    const ColumnContract inputs = ColumnContract::readProcedureInputs(m_db->db(), "SAMPLE_IMPORT_XML_R1");
    // Inputs keep their declared order, with UNIQUE_UUID first.
    QCOMPARE(inputs.fields().first().name, QString("UNIQUE_UUID"));
    QCOMPARE(inputs.field("DURABILITY_YEAR")->type, FieldType::Int32);
    QCOMPARE(inputs.field("TEMPERATURE")->type, FieldType::Decimal);
    QCOMPARE(inputs.field("TEMPERATURE")->scale, 1);
    QCOMPARE(inputs.field("PREMISES_NAME")->size, 50);
    QVERIFY(!inputs.field("ID")); // an output
}

void TestColumnContract::unknownTableRefused()
{
    try {
        ColumnContract::read(m_db->db(), "NO_SUCH_TABLE");
        QFAIL("read");
    } catch (const VarnexError &e) {
        // read throws for an unknown table instead of returning an empty contract, and the message
        // names the table.
        QCOMPARE(e.message(), QString("The store has no table NO_SUCH_TABLE."));
    }
}

QTEST_GUILESS_MAIN(TestColumnContract)
#include "tst_columncontract.moc"
