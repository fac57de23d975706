/*
 * Tests the main window TMainfrm over fake contexts, sync controllers and server monitors. The
 * tests cover menu key letters and shortcuts, the action list and the menu items that follow
 * actions, rights and personality switching, the status panes and sync progress bar, the close
 * sequence with its last sync pass, the About box, and opening the guidance PDF. Each test builds
 * its own window. init installs a RecordingPrompter for every test, so boxes are recorded rather
 * than shown and checks can read them. Many tests first give actions handlers with
 * SetActionHandler, because an action without one stays disabled whatever the rights allow.
 */
#include "core/ui/About_FRM.h"
#include "gui/Base_FRM.h"
#include "app/Main_FRM.h"
#include "MainWindowFakes.h"
#include "base/FileOpener.h"
#include "base/ProductNames.h"
#include "base/Prompter.h"
#include "core/Registry_DM.h"
#include "base/VarnexError.h"
#include "sync/SyncEvent.h"
#include "support/TestFiles.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSet>
#include <QShortcut>
#include <QToolBar>
#include <QWidgetAction>
#include <QMap>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// A bare TBasefrm subclass, so that personalitySwitch can open forms that the window owns.
class OwnedFrm : public TBasefrm
{
    Q_OBJECT
public:
    using TBasefrm::TBasefrm;
};

// The actions only an administrator may use. rightsFollowTheAdministratorFlag checks that each is
// enabled exactly when the flag is set.
const QStringList AdminActions = {
    QStringLiteral("actShowSetupFrm"),         QStringLiteral("actShowSampleOfficers"),
    QStringLiteral("actShowLocalAuthOffices"), QStringLiteral("actShowPremisesMaintFrm"),
    QStringLiteral("actShowAFPremisesMaint"),  QStringLiteral("actShowOptionalLookupListMaint"),
    QStringLiteral("actShowOptionalLookupListAFMaint"),
};

// The program's folder is a scratch one, holding the food guide.
class GuideFolderContext : public FakeContext
{
public:
    // Kept without a trailing slash, which AppPath adds.
    QString folder;
    QString AppPath() const override { return folder + QLatin1Char('/'); }
};

// True while a process this one started has not been reaped. QProcess reaps its child in the
// same turn of the event loop that delivers its end, so once none is left, every end is in.
bool childProcessLeft()
{
    const QString parent = QString::number(QCoreApplication::applicationPid());
    // Only the numeric entries of /proc are processes. Any that ends between the listing and the
    // open fails to open and is skipped.
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!entry.front().isDigit() || !stat.open(QIODevice::ReadOnly))
            continue;
        // The parent's id is the second field after the parenthesised command name.
        const QList<QByteArray> fields = stat.readAll().split(')').last().simplified().split(' ');
        // After the split on the last ')', which copes with a command name that itself holds ')',
        // field 0 is the state and field 1 the parent id. value() gives an empty array on a short
        // line, and that never matches the pid.
        if (QString::fromLatin1(fields.value(1)) == parent)
            return true;
    }
    return false;
}

} // namespace

class TestMainfrm : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // Records from the previous test are dropped, so every count below starts at zero.
        m_prompter.clear();
        m_scope = std::make_unique<ScopedPrompter>(&m_prompter);
    }
    void cleanup() { m_scope.reset(); }

    // Every item a menu shows can be chosen from the keyboard: it marks one key letter, and no two
    // items shown in the same menu mark the same letter; no two items share a key combination.
    void menuItemsHaveDistinctKeyLetters_data()
    {
        QTest::addColumn<QString>("personality");
        QTest::newRow("food") << QStringLiteral("FOOD");
        QTest::newRow("feed") << QStringLiteral("ANIMAL FEED");
    }

    void menuItemsHaveDistinctKeyLetters()
    {
        QFETCH(QString, personality);
        FakeContext context;
        context.personality = personality;
        TMainfrm w(nullptr, &context);
        w.ApplyPersonality();
        for (QMenu *menu : {w.mnuFile, w.mnuReference, w.mnuHelp}) {
            QMap<QChar, QString> taken;
            for (QAction *a : menu->actions()) {
                if (a->isSeparator() || !a->isVisible())
                    continue;
                const QString text = a->text();
                // The first '&' marks the key. It needs a letter after it, so a trailing '&' or
                // "&&" fails the check.
                const int mark = text.indexOf(QLatin1Char('&'));
                QVERIFY2(mark >= 0 && mark + 1 < text.size() && text.at(mark + 1).isLetter(), qPrintable(text));
                // Lower-cased, so "&File" and "&find" in one menu count as a clash.
                const QChar letter = text.at(mark + 1).toLower();
                QVERIFY2(!taken.contains(letter), qPrintable(text + QStringLiteral(" and ") + taken.value(letter)));
                taken.insert(letter, text);
            }
            // Each of the three menus must show at least one item in this personality.
            QVERIFY(!taken.isEmpty());
        }
        // A key combination starts one thing only, among the items of the personality shown (the
        // other personality's items are hidden, and their keys with them).
        QList<QKeySequence> keys;
        // Hidden actions belong to the other personality and their keys are inert, so only visible
        // actions count. Every QShortcut is added whatever its state.
        for (QAction *a : w.findChildren<QAction *>()) {
            if (a->isVisible())
                keys << a->shortcuts();
        }
        for (QShortcut *shortcut : w.findChildren<QShortcut *>())
            keys << shortcut->key();
        // Actions with no key give empty sequences. Left in, these would look like duplicates of
        // each other.
        keys.removeAll(QKeySequence());
        // The set is smaller than the list exactly when some combination appears twice.
        QCOMPARE(QSet<QKeySequence>(keys.begin(), keys.end()).size(), keys.size());
        // The sample browser of the personality is in the File menu, under its key.
        QAction *browse = personality == QLatin1String("FOOD") ? w.actShowActiveSamples : w.actShowActiveAFSamples;
        QVERIFY(w.mnuFile->actions().contains(browse));
        QVERIFY(browse->isVisible());
        QCOMPARE(browse->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_B));
        int opened = 0;
        // The handler replaces the browser's normal work with a counter, so the key press can be
        // counted without opening a form.
        w.SetActionHandler(browse, [&opened]() { ++opened; });
        w.ToggleActive();
        w.show();
        // Shortcuts are matched for the active window only, so the key click below needs the
        // window shown and active first.
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(&w, Qt::Key_B, Qt::ControlModifier);
        QCOMPARE(opened, 1);
        // PlainCaption strips the key mark. The sync caption keeps its full stop.
        QCOMPARE(TMainfrm::PlainCaption(w.actShowSampleTemplates->text()), QStringLiteral("Sample Templates"));
        QCOMPARE(TMainfrm::PlainCaption(w.actSyncDataWithServer->text()), QStringLiteral("Sync data with server now."));
    }

    // What the action list is for, rather than its entries one by one: every action can be told
    // apart and found, reaches the user with a caption, and says why when it cannot be used.
    void everyActionIsNamedCaptionedAndExplained()
    {
        FakeContext context;
        TMainfrm w(nullptr, &context);
        QVERIFY(!w.Actions().isEmpty());
        QSet<QString> names;
        for (QAction *a : w.Actions()) {
            const QString name = a->objectName();
            // Names start with "act", no two are alike, and FindAction returns the very same
            // object, so any action can be found by its name.
            QVERIFY2(name.startsWith(QLatin1String("act")), qPrintable(name));
            QVERIFY2(!names.contains(name), qPrintable(name));
            names.insert(name);
            QCOMPARE(w.FindAction(name), a);
            QVERIFY2(!a->text().trimmed().isEmpty(), qPrintable(name));
            // The tag is 0, 1 or 2. personalitySwitch shows tag 0 in both personalities, 1 only
            // with FOOD and 2 only with ANIMAL FEED.
            QVERIFY2(QList<int>({0, 1, 2}).contains(TMainfrm::ActionTag(a)), qPrintable(name));
            // An unavailable action must be disabled and say so in its tooltip. An available one
            // that is permitted and visible must be enabled, with its plain caption as its
            // tooltip. Actions that are not permitted or are hidden are not checked here.
            if (!w.IsActionAvailable(a)) {
                QVERIFY2(!a->isEnabled(), qPrintable(name));
                QCOMPARE(a->toolTip(), TMainfrm::NotAvailableText());
            } else if (w.IsActionPermitted(a) && a->isVisible()) {
                QVERIFY2(a->isEnabled(), qPrintable(name));
                QCOMPARE(a->toolTip(), TMainfrm::PlainCaption(a->text()));
            }
        }
    }


    // Each item of a menu or the tool bar runs one of the window's actions (its own or through an
    // item that follows it), so that rights and personality reach everything the user can click.
    void everyMenuAndToolBarItemFollowsAnAction()
    {
        FakeContext context;
        TMainfrm w(nullptr, &context);
        // Exit, About and Category Tree are the window's own items outside Actions(), and they are
        // taken as they are.
        const QList<QAction *> own = w.Actions() + QList<QAction *>{w.mnuExit, w.mnuAbout, w.mnuCategoryTree};
        QList<QAction *> items = w.ToolBar->actions();
        for (QMenu *menu : {w.mnuFile, w.mnuReference, w.mnuHelp})
            items += menu->actions();
        for (QAction *item : std::as_const(items)) {
            // Widget items are not actions the user chooses, so they are skipped along with
            // separators.
            if (item->isSeparator() || qobject_cast<QWidgetAction *>(item))
                continue;
            if (own.contains(item))
                continue;
            // An item with its own text follows the action whose name it bears.
            QString source = item->objectName();
            // Any other item must carry an action's name plus "Item". Chopping those four letters
            // gives the action, so "actShowFoodDocItem" would follow actShowFoodDoc.
            QVERIFY2(source.endsWith(QLatin1String("Item")), qPrintable(item->text()));
            source.chop(4);
            QAction *action = w.FindAction(source);
            QVERIFY2(action, qPrintable(item->objectName()));
            // Setting a handler and clearing it again flips the action's enabled state. The item
            // must match it both times, which shows that it follows the action rather than copying
            // it once.
            w.SetActionHandler(action, []() {});
            QCOMPARE(item->isEnabled(), action->isEnabled());
            w.SetActionHandler(action, {});
            QCOMPARE(item->isEnabled(), action->isEnabled());
        }
    }

    void formsOfLaterModulesAreDisabledUntilRegistered()
    {
        FakeContext context;
        context.admin = true;
        TMainfrm w(nullptr, &context);
        // An administrator's rights would allow the setup form. With no handler yet, it still
        // stays disabled and marked not available, until registering one enables it.
        w.ApplySecurity();
        QVERIFY(!w.actShowSetupFrm->isEnabled());
        QCOMPARE(w.actShowSetupFrm->toolTip(), TMainfrm::NotAvailableText());
        QVERIFY(!w.actSyncDataWithServer->isEnabled()); // no controller yet
        int opened = 0;
        w.SetActionHandler(w.actShowSetupFrm, [&]() { ++opened; });
        QVERIFY(w.actShowSetupFrm->isEnabled());
        w.actShowSetupFrm->trigger();
        QCOMPARE(opened, 1);
    }

    void rightsFollowTheAdministratorFlag_data()
    {
        QTest::addColumn<bool>("admin");
        QTest::newRow("authority administrator") << true;
        QTest::newRow("plain officer") << false;
    }
    void rightsFollowTheAdministratorFlag()
    {
        QFETCH(bool, admin);
        FakeContext context;
        context.admin = admin;
        TMainfrm w(nullptr, &context);
        // Every action gets a handler first, so only rights decide what is enabled.
        for (QAction *a : w.Actions())
            w.SetActionHandler(a, []() {});
        w.ApplySecurity();
        for (const QString &name : AdminActions)
            QVERIFY2(w.FindAction(name)->isEnabled() == admin, qPrintable(name));
        // Other actions keep their state.
        QVERIFY(w.actExportSamplesToXML->isEnabled());
        QVERIFY(w.actSyncDataWithServer->isEnabled());
    }

    void failingRightsReadGrantsNothing()
    {
        // UserIsAdmin throws. ApplySecurity must catch the error, report its message as an error
        // box, and leave the administrator actions off.
        class BrokenContext : public FakeContext
        {
        public:
            bool UserIsAdmin() override { throw VarnexError(QStringLiteral("store closed")); }
        } context;
        TMainfrm w(nullptr, &context);
        for (QAction *a : w.Actions())
            w.SetActionHandler(a, []() {});
        w.ApplySecurity();
        QVERIFY(!w.actShowSetupFrm->isEnabled());
        QVERIFY(m_prompter.texts(Prompter::Kind::Error).contains(QStringLiteral("store closed")));
    }

    void afterLoginSetsCaptionAndEnablesSampleWork()
    {
        FakeContext context;
        context.personality = QStringLiteral("ANIMAL FEED");
        FakeSync sync;
        TMainfrm w(nullptr, &context);
        // The sync controller is set before the login, because AfterLogin starts one pass (runs
        // becomes 1). The handlers make actions such as actNewSampleAF able to be enabled by it.
        w.FormCreate();
        for (QAction *a : w.Actions())
            w.SetActionHandler(a, []() {});
        w.SetSyncController(&sync);
        QVERIFY(!w.actNewSampleAF->isEnabled());
        w.AfterLogin();
        // The run mode brings its own separator; the caption does not add a second one.
        QCOMPARE(w.windowTitle(), Varnex::ProductTitle + " - Varnex Desktop: for user officer@demo.example");
        QVERIFY(w.IsActive);
        QVERIFY(w.actNewSampleAF->isEnabled());
        QVERIFY(!w.actCheckInstall->isVisible());
        QVERIFY(!w.actLogSupportIncident->isVisible());
        // Index 1 of the personality box is ANIMAL FEED, the same order the personalitySwitch rows
        // rely on.
        QCOMPARE(w.cbPersonality->currentIndex(), 1);
        QCOMPARE(context.personalityWrites, 0); // showing the logged-in personality is no switch
        QCOMPARE(sync.runs, 1);
    }

    void personalitySwitch_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("toIndex");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<int>("shownTag");
        QTest::newRow("food to feed") << "FOOD" << 1 << "ANIMAL FEED" << "Animal Feed Sampling" << 2;
        QTest::newRow("feed to food") << "ANIMAL FEED" << 0 << "FOOD" << "Food Sampling" << 1;
    }
    void personalitySwitch()
    {
        QFETCH(QString, from);
        QFETCH(int, toIndex);
        QFETCH(QString, to);
        QFETCH(QString, banner);
        QFETCH(int, shownTag);
        FakeContext context;
        context.personality = from;
        TMainfrm w(nullptr, &context);
        w.FormCreate();
        w.AfterLogin();
        w.show();
        // Two forms owned by the window and one widget that is not. The switch must close the
        // owned forms and leave the stranger on view.
        QPointer<TBasefrm> editor = TBasefrm::CreateAndShow<OwnedFrm>(QStringLiteral("SampleEdit"), &w, false);
        QPointer<TBasefrm> browser = TBasefrm::CreateAndShow<OwnedFrm>(QStringLiteral("SampleBrowser"), &w, false);
        QWidget stranger; // not owned by the window
        stranger.show();
        QVERIFY(editor && editor->isVisible() && browser && browser->isVisible());

        w.cbPersonality->setCurrentIndex(toIndex);

        QCOMPARE(context.personality, to);
        // Hidden at once and deleted later. QTRY waits for the deferred deletion to clear the
        // QPointers.
        QVERIFY(!editor || !editor->isVisible());
        QVERIFY(!browser || !browser->isVisible());
        QTRY_VERIFY(!editor && !browser);
        QVERIFY(stranger.isVisible());
        QCOMPARE(w.pnlFood->isVisibleTo(&w), to == QLatin1String("FOOD"));
        QCOMPARE(w.pnlAnimalFeed->isVisibleTo(&w), to == QLatin1String("ANIMAL FEED"));
        const QLabel *shown = to == QLatin1String("FOOD") ? w.pnlFood : w.pnlAnimalFeed;
        QCOMPARE(shown->text(), banner);
        // Tags decide visibility: 0 always, otherwise only the shown personality's tag.
        // actSaveLookupdatetoFile is left out of the loop because it stays hidden whatever its
        // tag.
        for (QAction *a : w.Actions()) {
            if (a == w.actSaveLookupdatetoFile)
                continue;
            const int tag = TMainfrm::ActionTag(a);
            QVERIFY2(a->isVisible() == (tag == 0 || tag == shownTag), qPrintable(a->objectName()));
        }
        QVERIFY(!w.actSaveLookupdatetoFile->isVisible());
    }

    void statusPaneFollowsMonitorAndController()
    {
        FakeContext context;
        FakeMonitor monitor;
        monitor.message = QStringLiteral("Server OK");
        FakeSync sync;
        TMainfrm w(nullptr, &context);
        w.SetServerMonitor(&monitor);
        w.SetSyncController(&sync);
        // The server pane takes the monitor's message when the monitor is set, and takes it again
        // each time the monitor calls the handler it was given.
        QCOMPARE(w.ServerStatusPane->text(), QStringLiteral("Server OK"));
        QCOMPARE(w.syncStatusPanel->text(), QStringLiteral("Sync status"));
        monitor.message = QStringLiteral("Offline");
        QVERIFY(monitor.handler);
        monitor.handler();
        QCOMPARE(w.ServerStatusPane->text(), QStringLiteral("Offline"));

        // Arguments are total, position, table and event. With event 5 the panel names the table
        // and the bar fills to position plus one: 9 + 1 = 10 of 10. Event 6 clears the panel.
        w.SyncControllerSyncEvent(10, 9, QStringLiteral("_dyn_sample"), 5);
        QCOMPARE(w.syncStatusPanel->text(), QStringLiteral("Syncing _dyn_sample"));
        QCOMPARE(w.syncProgress->maximum(), 10);
        QCOMPARE(w.syncProgress->value(), 10);
        w.SyncControllerSyncEvent(10, 9, QStringLiteral("_dyn_sample"), 6);
        QCOMPARE(w.syncStatusPanel->text(), QString());
        // A status change copies the controller's own status text into the panel.
        sync.status = QStringLiteral("Sync in progress...");
        w.SyncControllerSyncStatusChange();
        QCOMPARE(w.syncStatusPanel->text(), QStringLiteral("Sync in progress..."));
    }

    // A pass in which a table failed is not drawn as a good one: the bar names the table and
    // turns red, until the next pass starts.
    void progressBarShowsFailedTables()
    {
        FakeContext context;
        TMainfrm w(nullptr, &context);
        const QString good = QStringLiteral("%p% (%v of %m)");
        const QColor plain = w.syncProgress->palette().color(QPalette::Highlight);
        QCOMPARE(w.syncProgress->format(), good);
        // A table that starts and finishes leaves the bar in its normal format.
        w.SyncControllerSyncEvent(10, 0, QStringLiteral("sys_company"), int(SyncEvent::TableStarted));
        w.SyncControllerSyncEvent(10, 0, QStringLiteral("sys_company"), int(SyncEvent::TableFinished));
        QCOMPARE(w.syncProgress->format(), good);
        w.SyncControllerSyncEvent(10, 8, QStringLiteral("_dyn_sample"), int(SyncEvent::TableStarted));
        w.SyncControllerSyncEvent(10, 8, QStringLiteral("_dyn_sample"), int(SyncEvent::TableFailed));
        // The "_dyn_" prefix is left out of the name shown, so "_dyn_sample" appears as "sample",
        // while "sample_template" keeps its name.
        QCOMPARE(w.syncProgress->text(), QStringLiteral("Failed: sample"));
        QVERIFY(w.syncProgress->palette().color(QPalette::Highlight) != plain);
        QVERIFY2(w.syncProgress->toolTip().startsWith(QLatin1String("Failed: sample.")), qPrintable(w.syncProgress->toolTip()));
        w.SyncControllerSyncEvent(10, 9, QStringLiteral("sample_template"), int(SyncEvent::TableStarted));
        w.SyncControllerSyncEvent(10, 9, QStringLiteral("sample_template"), int(SyncEvent::TableFailed));
        // With two failures, the bar names the first and counts the rest, while the tooltip lists
        // every failed table. A table start at position 9 did not clear the first failure.
        QCOMPARE(w.syncProgress->text(), QStringLiteral("Failed: sample and 1 more"));
        QVERIFY2(w.syncProgress->toolTip().startsWith(QLatin1String("Failed: sample, sample_template.")), qPrintable(w.syncProgress->toolTip()));

        // Only a start at position 0, a new pass, puts back the normal format and colour.
        w.SyncControllerSyncEvent(10, 0, QStringLiteral("sys_company"), int(SyncEvent::TableStarted));
        QCOMPARE(w.syncProgress->format(), good);
        QCOMPARE(w.syncProgress->palette().color(QPalette::Highlight), plain);
    }

    void doubleClickOnSyncStatus_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("status"); // the controller's
        QTest::addColumn<int>("runs");
        const QString sleeping = QStringLiteral("Sync sleeping.");
        QTest::newRow("sleeping") << sleeping << sleeping << 1;
        QTest::newRow("in progress") << "Sync in progress..." << "Sync in progress..." << 0;
        QTest::newRow("syncing a table") << "Syncing sample" << "Sync in progress..." << 0;
        QTest::newRow("before the first pass") << "Sync status" << QString() << 0;
        // The last pass failed: a new one may mend it.
        QTest::newRow("failed") << "Sync failed at table sample." << "Sync failed at table sample." << 1;
    }
    // A double-click runs a pass only when the panel and the controller show sleeping or a
    // failure. While a pass is in progress, while a table is syncing, or before the first pass,
    // nothing runs.
    void doubleClickOnSyncStatus()
    {
        QFETCH(QString, text);
        QFETCH(QString, status);
        QFETCH(int, runs);
        FakeContext context;
        FakeSync sync;
        sync.status = status;
        // The controller counts as busy only in the in-progress row.
        sync.active = status == QLatin1String("Sync in progress...");
        TMainfrm w(nullptr, &context);
        w.SetSyncController(&sync);
        w.syncStatusPanel->setText(text);
        w.show();
        QTest::mouseDClick(w.syncStatusPanel, Qt::LeftButton);
        QCOMPARE(sync.runs, runs);
    }

    void clickOnProgressTogglesTheLog()
    {
        FakeContext context;
        TMainfrm w(nullptr, &context);
        QWidget log;
        // Each click on the progress bar shows or hides the log window given to the window. The
        // window is shown so the clicks reach the bar.
        w.SetSyncLogWindow(&log);
        w.show();
        QTest::mouseClick(w.syncProgress, Qt::LeftButton);
        QVERIFY(log.isVisible());
        QTest::mouseClick(w.syncProgress, Qt::LeftButton);
        QVERIFY(!log.isVisible());
    }

    void closeWhileOfflineClosesAtOnce()
    {
        FakeContext context;
        FakeMonitor monitor;
        FakeSync sync;
        TMainfrm w(nullptr, &context);
        w.SetServerMonitor(&monitor);
        w.SetSyncController(&sync);
        w.show();
        // The check accepts either close reporting success or the window being hidden anyway.
        // Offline, no last pass runs, the monitor is stopped and its handler is dropped, and the
        // pane says it is not monitoring.
        QVERIFY(w.close() || !w.isVisible());
        QVERIFY(!w.isVisible());
        QCOMPARE(sync.runs, 0);
        QVERIFY(monitor.stopped);
        QVERIFY(!monitor.handler);
        QCOMPARE(w.ServerStatusPane->text(), QStringLiteral("Not monitoring"));
    }

    void closeWhileOnlineRunsOneLastPass_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<int>("runs");
        QTest::newRow("idle: one more pass") << false << 1;
        QTest::newRow("pass running: waits for it") << true << 0;
    }
    void closeWhileOnlineRunsOneLastPass()
    {
        QFETCH(bool, running);
        QFETCH(int, runs);
        FakeContext context;
        FakeMonitor monitor;
        monitor.alive = true;
        FakeSync sync;
        // When a pass is already running, a zero timer ends it once the close's wait runs the
        // event loop. The close waits for that pass instead of starting another. Parented to
        // sync.lifetime, the timer cannot fire after that object is gone.
        if (running) {
            sync.active = true;
            QTimer::singleShot(0, &sync.lifetime, [&sync]() { sync.active = false; });
        }
        TMainfrm w(nullptr, &context);
        w.SetServerMonitor(&monitor);
        w.SetSyncController(&sync);
        w.show();
        w.close();
        QVERIFY(!w.isVisible());
        QCOMPARE(sync.runs, runs);
        QVERIFY(!sync.active);
        // The last pass ends on its own, so nothing is cancelled. The controller is told the
        // window is closing, the monitor is stopped, and the controller no longer listens.
        QCOMPARE(sync.cancels, 0);
        QVERIFY(sync.closing);
        QVERIFY(monitor.stopped);
        QVERIFY(!sync.listening);
    }

    // A last pass that has not ended when the close's wait does (a slow server) is broken off, and
    // no pass shows a box from the close on.
    void closeBreaksOffAPassStillRunning()
    {
        FakeContext context;
        FakeMonitor monitor;
        monitor.alive = true;
        FakeSync sync;
        // The pass never ends by itself. CloseWithin(0) leaves no time to wait, so the close
        // starts its one last pass and then cancels it once.
        sync.passEnds = false;
        TMainfrm w(nullptr, &context);
        w.SetServerMonitor(&monitor);
        w.SetSyncController(&sync);
        w.show();
        w.CloseWithin(0);
        QVERIFY(!w.isVisible());
        QCOMPARE(sync.runs, 1);
        QCOMPARE(sync.cancels, 1);
        QVERIFY(sync.closing);
    }

    void escapeDoesNotCloseTheWindow()
    {
        FakeContext context;
        TMainfrm w(nullptr, &context);
        w.show();
        // Escape alone must leave the main window open.
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(w.isVisible());
    }

    // The departments are never offered; the structure check, which no menu of the original
    // carries, is offered on the File menu.
    void menusLeaveOutDepartmentsAndOfferTheStructureCheck()
    {
        FakeContext context;
        TMainfrm w(nullptr, &context);
        // The structure check sits in the File menu. The departments action is absent from all
        // three menus even though it exists.
        QVERIFY(w.mnuFile->actions().contains(w.actCheckDBStructure));
        for (QMenu *menu : {w.mnuFile, w.mnuReference, w.mnuHelp})
            QVERIFY(!menu->actions().contains(w.actShowLocalAuthDepartments));
    }

    void aboutShowsTheInstallationLinks()
    {
        QTemporaryDir folder;
        // An ini in a scratch folder supplies the contact details. The global RegistryDM is
        // pointed at it, and the guard restores the earlier pointer even when a check fails.
        QFile ini(folder.filePath(TRegistryDM::defaultFileName()));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Contact]\nWebsite=https://sampling.example/\nHelplineNumber=0100 200 300\n");
        ini.close();
        TRegistryDM registry(folder.path());
        const auto restore = qScopeGuard([previous = RegistryDM]() { RegistryDM = previous; });
        RegistryDM = &registry;
        FakeContext context;
        TMainfrm w(nullptr, &context);
        {
            // The About box lives in an inner scope, so it is gone before the window is.
            TAboutFrm about(&w);
            QCOMPARE(about.windowTitle(), QStringLiteral("About"));
            QCOMPARE(about.lblHelpline->text(), QStringLiteral("0100 200 300"));
            QVERIFY(about.lblWebsite->text().contains(QStringLiteral("href=\"https://sampling.example/\"")));
            QCOMPARE(about.btnClose->text(), QStringLiteral("Close"));
            about.show();
            about.btnClose->click();
            QVERIFY(!about.isVisible());
        }
    }

    // The desktop's opener tells by its end status whether a viewer came up; a guide that no
    // program opens is reported with its path instead of passing in silence.
    void guidanceReportsWhenNothingOpensIt_data()
    {
        // The script writes its one argument to the record and then ends with the row's status.
        // With an empty body no script is written, so the opener is pointed at a path that does
        // not exist.
        QTest::addColumn<QString>("opener"); // script body; empty: no opener program at all
        QTest::addColumn<bool>("reported");
        QTest::newRow("viewer started") << QStringLiteral("exit 0") << false;
        QTest::newRow("no program for the type") << QStringLiteral("exit 3") << true;
        QTest::newRow("viewer failed") << QStringLiteral("exit 4") << true;
        QTest::newRow("no opener installed") << QString() << true;
    }
    void guidanceReportsWhenNothingOpensIt()
    {
        QFETCH(QString, opener);
        QFETCH(bool, reported);
        QTemporaryDir folder;
        QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("Guidance")));
        // The guide sits under the program folder's "Guidance" folder. Its content is empty, since
        // only its path is passed on.
        const QString guide = folder.filePath(QStringLiteral("Guidance/Quorin VRXNet Food User Guide.pdf"));
        QFile pdf(guide);
        QVERIFY(pdf.open(QIODevice::WriteOnly));
        pdf.close();
        const QString script = folder.filePath(QStringLiteral("opener.sh"));
        const QString openedRecord = folder.filePath(QStringLiteral("opened"));
        if (!opener.isEmpty()) {
            QFile file(script);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\n%2\n").arg(openedRecord, opener).toUtf8());
            file.close();
            file.setPermissions(file.permissions() | QFile::ExeOwner);
        }
        ScopedFileOpener fake(script);

        GuideFolderContext context;
        context.folder = folder.path();
        TMainfrm w(nullptr, &context);
        w.ApplyPersonality();
        w.actShowFoodDoc->trigger();
        if (reported) {
            // A non-zero end or a missing opener gives exactly one warning, naming the guide's
            // full path.
            QTRY_COMPARE(m_prompter.calls().size(), 1);
            QCOMPARE(m_prompter.calls().first().kind, Prompter::Kind::Warning);
            QCOMPARE(m_prompter.calls().first().text, QStringLiteral("No program is set up to open \"%1\".").arg(guide));
        } else {
            QTRY_VERIFY(QFile::exists(openedRecord));
            // The opener's end reaches the window after its record.
            QTRY_VERIFY_WITH_TIMEOUT(!childProcessLeft(), 15000);
            QVERIFY2(m_prompter.calls().isEmpty(), qPrintable(m_prompter.texts().join(QLatin1Char('\n'))));
        }
        // Whenever a script exists, it received the guide's path as its argument, even when its
        // end status made the window report.
        if (!opener.isEmpty())
            QTRY_COMPARE(QString::fromUtf8(readAll(openedRecord)), guide);
    }

private:
    RecordingPrompter m_prompter;
    std::unique_ptr<ScopedPrompter> m_scope;
};

QTEST_MAIN(TestMainfrm)
#include "tst_mainfrm.moc"
