// A first synchronisation killed in the middle of its download, as a crash of the program ends
// it: the store passes Firebird's full validation, and the pass that resumes it brings every
// table to the rows the server holds.
#include "SyncFixture.h"
#include "support/StoreValidation.h"

#include <QProcess>
#include <QSignalSpy>

using namespace SyncTest;

namespace {

// The demo data and many premises for the user's office: enough pages that the download is well
// under way, its index pages splitting, when it is cut off.
QByteArray largeSeed(int premises)
{
    QJsonArray rows;
    for (int i = 1; i <= premises; ++i) {
        QJsonObject p;
        p.insert(QStringLiteral("CODE"), QStringLiteral("BULK-%1").arg(i, 5, 10, QLatin1Char('0')));
        p.insert(QStringLiteral("PREMISES_NAME"), QStringLiteral("Bulk premises %1 of a long name").arg(i));
        p.insert(QStringLiteral("BUSINESS_ADDR_1"), QStringLiteral("%1 Long Street").arg(i));
        p.insert(QStringLiteral("BUSINESS_POSTCODE"), QStringLiteral("BU%1 %2XY").arg(i % 90).arg(i % 9));
        p.insert(QStringLiteral("LOCAL_AUTHORITY__CODE"), Authority);
        p.insert(QStringLiteral("LOCAL_AUTH_OFFICE__CODE"), Office);
        p.insert(QStringLiteral("FLAG_DELETED"), QStringLiteral("F"));
        rows.append(p);
    }
    QJsonObject root;
    root.insert(QStringLiteral("PREMISES_DETAIL"), rows);
    return QJsonDocument(root).toJson();
}

// Every (ID, UPDATE_ID) of a table, sorted: the rows and the version of each.
QStringList versions(const DataTable &rows)
{
    QStringList out;
    for (int r = 0; r < rows.rowCount(); ++r)
        out << QStringLiteral("%1/%2").arg(rows.value(r, QStringLiteral("ID")).toLongLong()).arg(rows.value(r, QStringLiteral("UPDATE_ID")).toLongLong());
    out.sort();
    return out;
}

// The fixture's reading of the server, outside its test class.
struct ServerSide : SyncFixture
{
    using SyncFixture::serverRows;
};

QStringList versions(TestDatabase &db, const QString &table)
{
    QStringList out;
    QSqlQuery q(db.db());
    q.exec(QStringLiteral("SELECT ID, UPDATE_ID FROM %1").arg(table));
    while (q.next())
        out << QStringLiteral("%1/%2").arg(q.value(0).toLongLong()).arg(q.value(1).toLongLong());
    out.sort();
    return out;
}

} // namespace

class TestSyncCrash : public QObject
{
    Q_OBJECT

private slots:
    void firstSyncKilledMidDownload()
    {
        constexpr int Premises = 4000;
        QTemporaryDir seedDir;
        const QString seedFile = seedDir.filePath(QStringLiteral("seed.json"));
        {
            QFile f(seedFile);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(largeSeed(Premises));
        }
        ServerProcess server;
        QVERIFY2(server.start({QStringLiteral("--seed"), seedFile}), qPrintable(server.errorText()));
        TestDatabase db;
        QVERIFY2(db.isValid(), qPrintable(db.errorText()));
        // The store as the program makes it, written through to the disk at each commit; crashes
        // leave it with no more than the warnings below.
        QCOMPARE(db.scalar(QStringLiteral("SELECT MON$FORCED_WRITES FROM MON$DATABASE")).toInt(), 1);
        db.db().close(); // the embedded engine gives the file to one process at a time

        QProcess sync;
        sync.setProcessChannelMode(QProcess::MergedChannels);
        sync.start(QStringLiteral(SYNC_CRASH), {db.path(), server.url(), QStringLiteral("_dyn_premises_detail"), QStringLiteral("30")});
        QVERIFY(sync.waitForFinished(120000));
        QVERIFY2(sync.exitStatus() == QProcess::CrashExit, sync.readAll().constData());

        // No errors. Warnings are allowed: they are what a crash leaves with forced writes on (as
        // the store has, above), and a pass that runs to its end leaves none. Firebird writes a
        // page before any page that points to it, so what was still in the killed engine's cache
        // leaves only pages that nothing points to yet: pages allocated but not yet used ("Page
        // N is an orphan"), and index pages split whose parent or right neighbour was not yet
        // written ("orphan child page", "misses node", "inconsistent left sibling pointer"),
        // which lookups still reach through the sibling chain. They stay until the space is
        // reused or the index rebuilt; the rows are whole, as the resumed pass shows.
        const StoreValidation validation(db.path());
        QVERIFY2(validation.failure.isEmpty(), qPrintable(validation.failure));
        QVERIFY2(validation.errors.isEmpty(), qPrintable(validation.output));
        QVERIFY2(validation.others.isEmpty(), qPrintable(validation.output));

        QVERIFY(db.db().open());
        const int committed = db.scalar(QStringLiteral("SELECT COUNT(*) FROM PREMISES_DETAIL")).toInt();
        QVERIFY2(committed > 0 && committed < Premises, qPrintable(QString::number(committed))); // cut off half-way
        // The program's next pass, on the store as the crash left it.
        TSyncControllerDM controller;
        controller.SetBatchMode(true);
        controller.SetPageSize(100);
        QVERIFY(controller.Initialize(QString(), db.path(), localDatabaseUser(), localDatabasePassword(), QString(), Authority,
                                      Office, server.url()));
        QSignalSpy finished(&controller, &TSyncControllerDM::SyncPassFinished);
        QVERIFY(controller.RunSync());
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 120000);
        QVERIFY2(finished.first().first().toStringList().isEmpty(), qPrintable(finished.first().first().toStringList().join('\n')));
        for (const TableInfo &t : tableInfos())
            QCOMPARE(versions(db, t.local), versions(ServerSide::serverRows(server.url(), t)));
        QCOMPARE(versions(db, QStringLiteral("PREMISES_DETAIL")).size(), Premises + DemoFoodPremises);
    }
};

QTEST_GUILESS_MAIN(TestSyncCrash)
#include "tst_synccrash.moc"
