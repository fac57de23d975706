// The server's table of calls against the contract table of the program's services: the server
// starts only when every row is a call some contract declares and every call the program makes
// has a row; otherwise it names the call that is out of step.
#include "ServerDispatcher.h"
#include "base/VarnexError.h"

#include <QtTest>

using Call = ServerDispatcher::Call;
using Contract = ServerDispatcher::Contract;

// Tests checking that ServerDispatcher::checkCalls accepts the server's own call table and rejects
// each altered copy with a VarnexError naming the offending "Service.Operation".
class TestServerCalls : public QObject
{
    Q_OBJECT

private slots:
    // The unaltered table from calls() must pass; any VarnexError fails the test and shows its
    // message.
    void theServersTableMatchesTheContracts()
    {
        try {
            ServerDispatcher::checkCalls(ServerDispatcher::calls());
        } catch (const VarnexError &e) {
            QFAIL(qPrintable(e.message()));
        }
    }

    // Each row removes a call, adds one, or does both; the "own call" row takes
    // LoginService.Logout out and puts it back as ServerOwn, so the same name under another
    // contract must still be named.
    void aCallOutOfStepIsNamed_data()
    {
        QTest::addColumn<QString>("removed"); // "Service.Operation" taken out of the table, or empty
        QTest::addColumn<QString>("added");   // "Service.Operation" added to it, or empty
        QTest::addColumn<int>("contract");    // of the added row
        QTest::addColumn<QString>("named");
        // The contracts travel as ints because the column is declared int; the test turns them
        // back with Contract(contract).
        const int declared = int(Contract::Declared), dataset = int(Contract::Dataset), own = int(Contract::ServerOwn),
                  update = int(Contract::UpdateClient);
        QTest::newRow("a call the program makes left out") << QStringLiteral("SyncService.IsAlive") << QString() << 0
                                                         << QStringLiteral("SyncService.IsAlive");
        QTest::newRow("a dataset operation left out") << QStringLiteral("VRXMaint.GetData") << QString() << 0
                                                      << QStringLiteral("VRXMaint.GetData");
        QTest::newRow("an operation no contract declares") << QString() << QStringLiteral("SyncService.Shutdown") << declared
                                                           << QStringLiteral("SyncService.Shutdown");
        QTest::newRow("an operation in another letter case") << QString() << QStringLiteral("SyncService.isalive") << declared
                                                              << QStringLiteral("SyncService.isalive");
        QTest::newRow("datasets of a service without") << QString() << QStringLiteral("LoginService.GetData") << dataset
                                                       << QStringLiteral("LoginService.GetData");
        QTest::newRow("no dataset operation") << QString() << QStringLiteral("VRXMaint.DropTable") << dataset
                                              << QStringLiteral("VRXMaint.DropTable");
        QTest::newRow("an own call the contract declares") << QStringLiteral("LoginService.Logout")
                                                           << QStringLiteral("LoginService.Logout") << own
                                                           << QStringLiteral("LoginService.Logout");
        QTest::newRow("an own call of an unknown service") << QString() << QStringLiteral("NoSuchService.Ping") << own
                                                           << QStringLiteral("NoSuchService.Ping");
        QTest::newRow("an update call of another service") << QString() << QStringLiteral("SyncService.GetFileData") << update
                                                           << QStringLiteral("SyncService.GetFileData");
        // IsAlive is added without removing the existing row, so the table holds it twice.
        QTest::newRow("a call twice") << QString() << QStringLiteral("SyncService.IsAlive") << declared
                                      << QStringLiteral("SyncService.IsAlive");
    }
    void aCallOutOfStepIsNamed()
    {
        QFETCH(QString, removed);
        QFETCH(QString, added);
        QFETCH(int, contract);
        QFETCH(QString, named);
        QList<Call> table = ServerDispatcher::calls();
        const qsizetype before = table.size();
        // Rows are matched by joining service and operation with a dot, the same form the data
        // rows use; an empty `removed` matches nothing.
        table.removeIf([&](const Call &c) { return c.service + QLatin1Char('.') + c.operation == removed; });
        // This proves a non-empty `removed` name really was in the table. For example, removing
        // "SyncService.IsAlive" from N rows leaves N-1, so a renamed call cannot make the row pass
        // without testing anything.
        QCOMPARE(table.size(), before - (removed.isEmpty() ? 0 : 1));
        if (!added.isEmpty()) {
            // "VRXMaint.DropTable" splits into service "VRXMaint" and operation "DropTable"; the
            // names used here hold exactly one dot.
            const QStringList parts = added.split(QLatin1Char('.'));
            // The handler is borrowed from the first row so that only the name and contract
            // differ; this needs a non-empty table.
            table << Call{parts.at(0), parts.at(1), table.first().handler, Contract(contract)};
        }
        try {
            ServerDispatcher::checkCalls(table);
            // Reached only when checkCalls accepted the altered table.
            QFAIL("the table was taken");
        } catch (const VarnexError &e) {
            // On failure the whole message is printed, so the name it gave instead is visible.
            QVERIFY2(e.message().contains(named), qPrintable(e.message()));
        }
    }
};

QTEST_GUILESS_MAIN(TestServerCalls)
#include "tst_servercalls.moc"
