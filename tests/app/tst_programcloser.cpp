// SIGTERM and SIGINT close the program as File > Exit does: the signal reaches the main thread
// through the handler's pipe, open modal dialogs are dismissed, the window runs its close with a
// bounded wait for the last pass, and a second signal stops that wait.
#include "MainWindowFakes.h"
#include "app/ProgramCloser.h"
#include "app/TerminationSignals.h"
#include "base/Prompter.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>

#include <csignal>

namespace {
// A form holding unsaved changes: asked to close, it says so in a box and stays open.
class UnsavedForm : public QDialog
{
public:
    bool holdsChanges = true;
    int refusals = 0;

    void done(int r) override
    {
        if (holdsChanges) {
            ++refusals;
            QMessageBox::warning(this, QStringLiteral("Varnex Desktop"),
                                 QStringLiteral("Please save or abandon current changes before leaving the form."));
            return;
        }
        QDialog::done(r);
    }
};

// An online main window whose signals go to a closer, as at the end of start-up.
struct SignalledWindow
{
    FakeContext context;
    FakeMonitor monitor;
    FakeSync sync;
    TMainfrm window{nullptr, &context};
    TerminationSignals signals_;
    ProgramCloser closer;

    explicit SignalledWindow(bool passEnds = true)
    {
        monitor.alive = true;
        sync.passEnds = passEnds;
        window.SetServerMonitor(&monitor);
        window.SetSyncController(&sync);
        window.show();
        QObject::connect(&signals_, &TerminationSignals::received, &closer, &ProgramCloser::closeProgram);
        closer.setMainWindow(&window);
    }
};
} // namespace

class TestProgramCloser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // As from a terminal, whatever started the test (SIGINT ignored at the start stays so).
        ::signal(SIGINT, SIG_DFL);
        // Enough signals for every case here before the handler would end the test process.
        TerminationSignals::install(1000);
    }

    void signalReachesTheMainThread_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void signalReachesTheMainThread()
    {
        QFETCH(int, signalNumber);
        TerminationSignals signals_;
        QList<int> got;
        connect(&signals_, &TerminationSignals::received, this, [&got](int number) { got << number; });
        const int before = TerminationSignals::count();
        ::raise(signalNumber);
        QCOMPARE(TerminationSignals::count(), before + 1); // noted at once, before any event loop
        QTRY_COMPARE(got, QList<int>{signalNumber});
        QCOMPARE(TerminationSignals::lastSignal(), signalNumber);
    }

    // Online, the close runs the last pass and waits for it, as Exit does; a modal dialog that was
    // open is dismissed first without asking anything.
    void closesLikeExitAndDismissesDialogs()
    {
        RecordingPrompter prompter;
        ScopedPrompter scope(&prompter);
        SignalledWindow online;
        TMainfrm &window = online.window;

        QMessageBox question(QMessageBox::Question, QStringLiteral("Varnex Desktop"), QStringLiteral("Really?"),
                             QMessageBox::Yes | QMessageBox::No, &window);
        QTimer::singleShot(0, this, []() { ::raise(SIGTERM); });
        const int answer = question.exec();
        QVERIFY(answer != QMessageBox::Yes);
        QTRY_VERIFY(!window.isVisible());
        QCOMPARE(online.sync.runs, 1);
        QVERIFY(online.monitor.stopped);
        QVERIFY(!online.sync.listening);
    }

    void secondSignalStopsTheWaitForTheLastPass()
    {
        SignalledWindow online(false); // a pass that hangs
        TMainfrm &window = online.window;

        // The close waits in an event loop of its own; the second signal comes from within it.
        QTimer secondSignal;
        connect(&secondSignal, &QTimer::timeout, this, [&]() {
            if (window.IsClosing()) {
                secondSignal.stop();
                ::raise(SIGINT);
            }
        });
        secondSignal.start(10);
        QElapsedTimer clock;
        clock.start();
        ::raise(SIGTERM);
        QTRY_VERIFY(!window.isVisible());
        QVERIFY2(clock.elapsed() < ProgramCloser::SignalCloseWaitLimitMs, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(online.sync.runs, 1);
        QCOMPARE(online.sync.cancels, 1); // the pass is broken off, not left running
    }

    // The last pass fails and its error box opens while the program is closing: a signal, before
    // or while the box is open, ends the program at once; nobody is there to answer the box, and
    // what it says goes to the standard error.
    void failedLastPassBoxDoesNotHoldTheEnd_data()
    {
        QTest::addColumn<bool>("signalStartsTheClose");
        QTest::newRow("signal, then the box") << true;
        QTest::newRow("exit, box, then the signal") << false;
    }
    void failedLastPassBoxDoesNotHoldTheEnd()
    {
        QFETCH(bool, signalStartsTheClose);
        SignalledWindow online(false);
        TMainfrm &window = online.window;
        QElapsedTimer sinceSignal;
        // The pass ends as the controller ends one that failed: not active any more, then the box.
        int boxes = 0;
        QTimer passEnd;
        connect(&passEnd, &QTimer::timeout, this, [&]() {
            if (!online.sync.active)
                return;
            passEnd.stop();
            online.sync.active = false;
            ++boxes;
            if (!signalStartsTheClose)
                QTimer::singleShot(50, this, [&sinceSignal]() {
                    sinceSignal.start();
                    ::raise(SIGTERM);
                });
            QMessageBox::critical(&window, QStringLiteral("Synchronisation"),
                                  QStringLiteral("The synchronisation stopped at the table sample"));
        });
        passEnd.start(10);
        // Should the box stay, it is closed here after a while, so that the test ends and fails.
        bool rescued = false;
        QTimer rescue;
        connect(&rescue, &QTimer::timeout, this, [&rescued]() {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                rescued = true;
                box->done(QMessageBox::Ok);
            }
        });
        rescue.start(3000);
        if (signalStartsTheClose) {
            sinceSignal.start();
            ::raise(SIGTERM);
        } else {
            QTimer::singleShot(0, &window, [&window]() { window.close(); });
        }
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 10000);
        QCOMPARE(boxes, 1);
        QVERIFY(!rescued);
        QVERIFY2(sinceSignal.elapsed() < 2000, qPrintable(QString::number(sinceSignal.elapsed())));
        QCOMPARE(online.sync.runs, 1);
    }

    // A form that refuses to close keeps what it holds, and the window and the program stay open
    // with it; it is asked once a signal: the box it shows is dismissed without asking it again,
    // round and round.
    void formHoldingChangesIsAskedOnceASignal()
    {
        SignalledWindow online;
        TMainfrm &window = online.window;
        UnsavedForm form;
        form.setParent(&window, Qt::Dialog);
        form.setWindowTitle(QStringLiteral("Food sample"));
        // Refusals so far, and whether the form and the window are still open, after each signal.
        QList<int> seen;
        const auto look = [&]() { seen << form.refusals << int(form.isVisible()) << int(window.isVisible()); };
        QTimer::singleShot(0, this, []() { ::raise(SIGTERM); });
        QTimer::singleShot(500, this, [&]() {
            look();
            ::raise(SIGTERM);
        });
        QTimer::singleShot(1000, this, [&]() {
            look();
            form.holdsChanges = false;
            form.done(QDialog::Accepted);
        });
        QCOMPARE(form.exec(), int(QDialog::Accepted));
        QCOMPARE(seen, (QList<int>{1, 1, 1, 2, 1, 1}));
        QCOMPARE(online.sync.runs, 0); // the window's close never started
    }

    // A signal during start-up dismisses the dialog of the moment (the login); a main window made
    // after that closes as soon as it is handed over.
    void signalBeforeTheWindowExists()
    {
        TerminationSignals signals_;
        ProgramCloser closer;
        connect(&signals_, &TerminationSignals::received, &closer, &ProgramCloser::closeProgram);
        QDialog login;
        QTimer::singleShot(0, this, []() { ::raise(SIGTERM); });
        QCOMPARE(login.exec(), int(QDialog::Rejected));
        QCOMPARE(closer.requests(), 1);

        FakeContext context;
        FakeSync sync;
        TMainfrm window(nullptr, &context);
        window.SetSyncController(&sync);
        window.show();
        closer.setMainWindow(&window);
        QTRY_VERIFY(!window.isVisible());
        QCOMPARE(sync.runs, 0); // offline: nothing to wait for
    }
};

QTEST_MAIN(TestProgramCloser)
#include "tst_programcloser.moc"
