// A page of the server's rows is checked whole before anything of it is applied: every row's stamp
// against the mark, the row before it and the server's sequence, the ids, and the values against
// the local columns.
#include "remote/RemoteError.h"
#include "sync/SyncPageCheck.h"

#include <QtTest>

#include <limits>

namespace {

// A page of (ID, UPDATE_ID) rows; a null stamp where the list holds none.
DataTable page(const QList<std::pair<qint64, std::optional<qint64>>> &rows)
{
    DataTable t({FieldDef{QStringLiteral("ID"), FieldType::Int64}, FieldDef{QStringLiteral("UPDATE_ID"), FieldType::Int64},
                 FieldDef{QStringLiteral("CODE"), FieldType::String}});
    for (const auto &[id, stamp] : rows)
        t.appendRow({id, stamp ? QVariant(*stamp) : QVariant(), QStringLiteral("C%1").arg(id)});
    return t;
}

using Rows = QList<std::pair<qint64, std::optional<qint64>>>;

} // namespace

Q_DECLARE_METATYPE(Rows)

class TestSyncPageCheck : public QObject
{
    Q_OBJECT

private slots:
    // Above the mark 10 and at most the sequence's 100: the mark a page reaches, or the row refused.
    void stamps_data()
    {
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<qint64>("mark"); // -1: refused
        QTest::addColumn<QString>("named");
        const qint64 max = std::numeric_limits<qint64>::max();
        QTest::newRow("ascending") << Rows{{1, 11}, {2, 12}, {3, 40}} << qint64(40) << QString();
        QTest::newRow("empty page keeps the mark") << Rows{} << qint64(10) << QString();
        QTest::newRow("negative in the middle") << Rows{{1, 11}, {2, -5}, {3, 40}} << qint64(-1) << QStringLiteral("row 2 has the UPDATE_ID -5");
        QTest::newRow("at the mark in the middle") << Rows{{1, 11}, {2, 10}, {3, 40}} << qint64(-1) << QStringLiteral("row 2 has the UPDATE_ID 10");
        QTest::newRow("first row at the mark") << Rows{{1, 10}, {2, 12}} << qint64(-1) << QStringLiteral("row 1");
        QTest::newRow("out of order") << Rows{{1, 20}, {2, 15}, {3, 40}} << qint64(-1) << QStringLiteral("row 2 has the UPDATE_ID 15, not above the row's before it (20)");
        QTest::newRow("two rows share a stamp") << Rows{{1, 20}, {2, 20}} << qint64(-1) << QStringLiteral("row 2");
        QTest::newRow("beyond the sequence in the middle") << Rows{{1, 11}, {2, 101}, {3, 140}} << qint64(-1) << QStringLiteral("row 2 has the UPDATE_ID 101, which the server has not given");
        QTest::newRow("the sequence's last stamp") << Rows{{1, 11}, {2, 100}} << qint64(100) << QString();
        QTest::newRow("largest integer last") << Rows{{1, 11}, {2, max}} << qint64(-1) << QStringLiteral("row 2 has the UPDATE_ID 9223372036854775807");
        QTest::newRow("no stamp") << Rows{{1, 11}, {2, std::nullopt}} << qint64(-1) << QStringLiteral("row 2 has no ID or no UPDATE_ID");
        QTest::newRow("an id twice") << Rows{{1, 11}, {1, 12}} << qint64(-1) << QStringLiteral("row 2 has the ID 1 of a row before it");
    }
    void stamps()
    {
        QFETCH(Rows, rows);
        QFETCH(qint64, mark);
        QFETCH(QString, named);
        const DataTable p = page(rows);
        if (mark >= 0) {
            QCOMPARE(SyncPageCheck::checkStamps(p, QStringLiteral("_dyn_sample"), 10, 100), mark);
            return;
        }
        try {
            SyncPageCheck::checkStamps(p, QStringLiteral("_dyn_sample"), 10, 100);
            QFAIL("the page was taken");
        } catch (const ProtocolError &e) {
            QVERIFY2(e.message().contains(named) && e.message().contains(QLatin1String("_dyn_sample")), qPrintable(e.message()));
        }
    }

    // A page without an integer stamp column is refused, and nothing names a stamp on it.
    void pageWithoutStamps()
    {
        DataTable p({FieldDef{QStringLiteral("ID"), FieldType::Int64}, FieldDef{QStringLiteral("UPDATE_ID"), FieldType::String}});
        p.appendRow({qint64(1), QStringLiteral("11")});
        QCOMPARE(SyncPageCheck::highestStamp(p), qint64(0));
        QVERIFY_THROWS_EXCEPTION(ProtocolError, SyncPageCheck::checkStamps(p, QStringLiteral("t"), 10, 100));
        QCOMPARE(SyncPageCheck::highestStamp(page({{1, 11}, {2, 90}, {3, 40}})), qint64(90));
    }

    // A text longer than its local column is refused naming the column, with the start of the value
    // and no statement; characters are counted as the store counts them.
    void values_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("taken");
        QTest::newRow("fits") << QStringLiteral("ABCDE") << true;
        QTest::newRow("five characters outside the basic plane") << QString(5, QChar(0xD83D)).replace(QChar(0xD83D), QStringLiteral("\U0001F600")) << true;
        QTest::newRow("one too many") << QStringLiteral("ABCDEF") << false;
        QTest::newRow("a megabyte") << QString(1 << 20, QLatin1Char('x')) << false;
    }
    void values()
    {
        QFETCH(QString, code);
        QFETCH(bool, taken);
        DataTable p = page({{1, 11}});
        p.setValue(0, 2, code);
        const QList<FieldDef> local{FieldDef{QStringLiteral("ID"), FieldType::Int64},
                                    FieldDef{QStringLiteral("CODE"), FieldType::String, 5}};
        try {
            SyncPageCheck::checkValues(p, QStringLiteral("_dyn_sample"), local);
            QVERIFY(taken);
        } catch (const ProtocolError &e) {
            QVERIFY2(!taken, qPrintable(e.message()));
            QVERIFY2(e.message().contains(QLatin1String("CODE: \"")) && e.message().contains(QLatin1String("at most 5")), qPrintable(e.message()));
            QVERIFY2(e.message().size() < 400 && !e.message().contains(QLatin1String("INSERT")), qPrintable(e.message()));
        }
    }

    // A row of unbounded columns is refused once its values pass the bound of a row.
    void rowSize()
    {
        DataTable p({FieldDef{QStringLiteral("ID"), FieldType::Int64}, FieldDef{QStringLiteral("A"), FieldType::Blob},
                     FieldDef{QStringLiteral("B"), FieldType::Blob}});
        const QByteArray half(500, 'x');
        p.appendRow({qint64(1), half, half});
        const QList<FieldDef> local{FieldDef{QStringLiteral("A"), FieldType::Blob}, FieldDef{QStringLiteral("B"), FieldType::Blob}};
        SyncPageCheck::checkValues(p, QStringLiteral("t"), local, 1024);
        p.setValue(0, 2, QByteArray(525, 'y'));
        QVERIFY_THROWS_EXCEPTION(ProtocolError, SyncPageCheck::checkValues(p, QStringLiteral("t"), local, 1024));
    }
};

QTEST_GUILESS_MAIN(TestSyncPageCheck)
#include "tst_syncpagecheck.moc"
