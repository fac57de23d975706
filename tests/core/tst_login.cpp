// The login module against a real varnex-server on a loopback port: online and offline logins,
// store creation and numbering, the settings copy and its scope-change reset, suspension, and the
// server monitor.

#include "support/ServerProcess.h"
#include "support/TestDatabase.h"

#include "base/Clock.h"
#include "base/Background.h"
#include "base/VarnexError.h"
#include "core/BatchLogin.h"
#include "core/Initialisation_DM.h"
#include "core/LoginRules.h"
#include "core/Main_DM.h"
#include "core/Registry_DM.h"
#include "remote/LoginServerChannel.h"
#include "remote/SyncWorkerHelper_DM.h"
#include "store/FBAnydacConnector_DM.h"
#include "store/LocalDatabase.h"
#include "store/SqlUtil.h"
#include "store/UserDatabase_DM.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <optional>

namespace {
// Every officer shares this password: the seed written in initTestCase puts the same literal into
// each LOGIN_PASSWORD, so the two must change together. The refusal case that types it in capitals
// relies on the comparison being case-sensitive.
const QString Password = QStringLiteral("demo");
// Plain is not among the officers initTestCase seeds, yet it logs in online, so the tests rely on
// the server already knowing it. initTestCase makes its numbered store once, and
// loginRuleOverEveryPath copies that store.
const QString Plain = QStringLiteral("plain@demo.example");
// OfficeAdmin is also not seeded here. Each online login for it into a fresh data folder makes and
// numbers a new store, which secondStoreGetsNextNumber counts on.
const QString OfficeAdmin = QStringLiteral("officeadmin@demo.example");
// Scoped is seeded with office scope. scopeChangeResetsSyncMarks rewrites its scope and office on
// the server for every row, so other tests should not depend on its values.
const QString Scoped = QStringLiteral("scope@demo.example");
// Racer is used by the numbering tests. Each fresh data folder gives it an unnumbered store, so
// each of its online logins there makes a claim, which a RacingServer or StallAfterLookUp can then
// interfere with.
const QString Racer = QStringLiteral("racer@demo.example");
// Another officer whose address gives the same store file name as Plain's.
const QString PlainsTwin = QStringLiteral("plain@demo-example");

// A Rig built on this address finds no live server, and its login takes the offline path. That
// path either opens an existing store or refuses with the first-login message.
QString deadUrl()
{
    // A port on which nothing listens.
    return QStringLiteral("http://127.0.0.1:%1/varnex/bin").arg(ServerProcess::freePort());
}

using LoginResult = TInitialisationDM::LoginResult;

// No automatic suspension date, in a table of days from today.
const int NoSuspensionDate = 99999;

// How one login ended.
struct Outcome
{
    // Failed is the default, so an Outcome that was never filled in reads as a refused login
    // rather than a success.
    LoginResult result = LoginResult::Failed;
    QString message;
};

// An installation of the program: its folder (settings file, template) and the modules of a
// login, pointed at one server and one data folder.
struct Rig
{
    // Only the template and the settings file live here, and they are removed with the Rig. The
    // data folder is passed in from outside, so the stores outlive the Rig, and a later Rig on the
    // same folder finds them; the offline tests depend on this.
    QTemporaryDir programDir;
    QString dataDir;
    // init holds references to registry, maindm, connector and either channel or the server passed
    // in, so all of these must outlive it.
    std::unique_ptr<TRegistryDM> registry;
    std::unique_ptr<TSyncWorkerHelperDM> helper;
    std::unique_ptr<LoginServerChannel> channel;
    std::unique_ptr<TMaindm> maindm;
    std::unique_ptr<TFBAnydacConnectorDm> connector;
    std::unique_ptr<TInitialisationDM> init;

    // When server is null, login calls go through channel. A wrapper such as RacingServer replaces
    // channel for those calls only; the monitor still gets its channel from createMonitorChannel.
    Rig(const QString &serverUrl, const QString &dataFolder, LoginServerAccess *server = nullptr) : dataDir(dataFolder)
    {
        // The template is copied under the file name the user database module asks for, so a first
        // online login can make the new store from it.
        QFile::copy(TestDatabase::templatePath(), programDir.filePath(TUserDatabaseDM::templateFileName()));
        QFile ini(programDir.filePath(TRegistryDM::defaultFileName()));
        ini.open(QIODevice::WriteOnly);
        // The settings name the data folder and the server. The file is closed before TRegistryDM
        // is built, so the registry reads complete contents.
        ini.write(QStringLiteral("[Settings]\nLocalDataLocation=%1\nServerAddress=%2\n").arg(dataFolder, serverUrl).toUtf8());
        ini.close();
        registry = std::make_unique<TRegistryDM>(programDir.path());
        helper = std::make_unique<TSyncWorkerHelperDM>(serverUrl);
        channel = std::make_unique<LoginServerChannel>(*helper);
        maindm = std::make_unique<TMaindm>();
        connector = std::make_unique<TFBAnydacConnectorDm>(QStringLiteral("tst_login.connector"));
        // The init module is constructed last because it takes every other module by reference;
        // the order of the lines above follows from that.
        init = std::make_unique<TInitialisationDM>(*registry, *maindm, *connector, server ? *server : *channel,
                                                   &LoginServerChannel::createMonitorChannel);
        // maindm needs a pointer back to init, and init can only be made after maindm, so the link
        // is set here.
        maindm->InitialisationDm = init.get();
    }

    // The modules are released in this order: init, which refers to the others, first; then
    // connector; then maindm, which points back at init.
    ~Rig()
    {
        init.reset();
        connector.reset();
        maindm.reset();
    }

    QString storePath(const QString &email) const
    {
        // The file name comes from the same conversion the module uses, so tests open exactly the
        // store a login made. PlainsTwin converts to the same name as Plain, and
        // loginRuleOverEveryPath uses that.
        return QDir(dataDir).filePath(TUserDatabaseDM::ConvertUsernameToDatabaseName(email));
    }

    // Starts a login and waits for its end, as the login dialog does.
    Outcome attempt(const QString &email, const QString &password)
    {
        // The optional stays empty until loginFinished arrives. qWaitFor keeps the event loop
        // turning, so a queued signal from a worker thread can still be delivered.
        std::optional<Outcome> outcome;
        // The lambda captures outcome by reference, so the connection is removed before returning.
        // Otherwise a late signal would write into a stack frame that no longer exists.
        const auto connection = QObject::connect(init.get(), &TInitialisationDM::loginFinished,
                                                 [&](LoginResult result, const QString &message) {
                                                     outcome = Outcome{result, message};
                                                 });
        // Login only starts the attempt; its end is reported solely through loginFinished.
        init->Login(email, password);
        // A login that never ends fails the test, whatever the test expected of it.
        if (!QTest::qWaitFor([&] { return outcome.has_value(); }, 60000))
            QTest::qFail("The login did not end within a minute.", __FILE__, __LINE__);
        // qFail does not leave this function, so after a timeout control still reaches here.
        // value_or then hands back a failed Outcome with the timeout text.
        QObject::disconnect(connection);
        return outcome.value_or(Outcome{LoginResult::Failed, QStringLiteral("The login did not end within a minute.")});
    }

    // The monitor on, as the login dialog starts it; true when the login went through.
    bool login(const QString &email, const QString &password)
    {
        // The monitor is started the way the login dialog starts it. Tests that need the refusal
        // message, or a login that should fail, call Initialize and attempt themselves instead.
        init->Initialize(true, 1, {});
        return attempt(email, password).result == LoginResult::LoggedIn;
    }
};

// Reads and writes one store file outside the modules under test.
struct StoreFile
{
    // Members are initialised in declaration order, so connection must stay declared before db,
    // which is taken from it.
    ScopedConnection connection;
    QSqlDatabase db;
    // Every StoreFile uses the same default connection name unless told otherwise. The tests wrap
    // each one in a block, so it closes before the next is made or a login needs the file.
    explicit StoreFile(const QString &path, const QString &name = QStringLiteral("tst_login.inspect"))
        : connection(path, name, QStringLiteral("The store cannot be inspected: ")), db(connection.database())
    {
    }
    QVariant setting(const char *column)
    {
        // The column name is pasted into the SQL text, so only fixed column names are passed.
        // FIRST 1 reads the single settings row.
        return SqlUtil::scalar(db, QStringLiteral("SELECT FIRST 1 %1 FROM SYS_LOCAL_SETTINGS").arg(QLatin1String(column)));
    }
    void exec(const QString &sql, const QVariantList &params = {}) { SqlUtil::exec(db, sql, params); }
};

// Another installation claiming numbers on the same server, just before this one posts.
class RacingServer : public LoginServerAccess
{
public:
    // races counts how many of this installation's next claims another installation wins by
    // posting first.
    RacingServer(LoginServerAccess &real, int races) : m_real(real), m_races(races) {}
    void SetRemoteServerURL(const QString &url) override { m_real.SetRemoteServerURL(url); }
    bool ServerIsAlive() noexcept override { return m_real.ServerIsAlive(); }
    void SetInternetProxy(const QString &u, const QString &p) override { m_real.SetInternetProxy(u, p); }
    QList<QVariantMap> FindOfficers(const QString &email) override { return m_real.FindOfficers(email); }
    QVariantMap OpenActivationRow(const QString &code) override { return m_real.OpenActivationRow(code); }
    // With races left, the other installation posts the same old and new numbers under its own
    // UUID first. This installation's post then arrives with a stale old number and loses, and the
    // login has to read the row again and claim the next number.
    void PostActivationClaim(const QString &code, const QVariant &oldId, qint64 newId, const QString &uuid) override
    {
        // The decrement is postfix. With races 1, the first call tests 1 > 0 and races first; the
        // second call tests 0 > 0 and posts alone. That gives posts == 2 and the number before +
        // 2.
        if (m_races-- > 0)
            m_real.PostActivationClaim(code, oldId, newId, QStringLiteral("OTHER-INSTALLATION-%1").arg(newId));
        // posts counts only this installation's own claims, not the rival posts made above.
        ++posts;
        m_real.PostActivationClaim(code, oldId, newId, uuid);
    }
    int posts = 0;

private:
    LoginServerAccess &m_real;
    int m_races;
};

// The real server, made to stall once the officer look-up has been answered, so that the login is
// cancelled while its numbering claim waits for the server.
class StallAfterLookUp : public LoginServerAccess
{
public:
    // Both counters and the stall flag are atomic because the test thread reads them while the
    // login's server calls run on a pool thread.
    StallAfterLookUp(LoginServerAccess &real, ServerProcess &server) : m_real(real), m_server(server) {}
    void SetRemoteServerURL(const QString &url) override { m_real.SetRemoteServerURL(url); }
    bool ServerIsAlive() noexcept override { return m_real.ServerIsAlive(); }
    void SetInternetProxy(const QString &u, const QString &p) override { m_real.SetInternetProxy(u, p); }
    QList<QVariantMap> FindOfficers(const QString &email) override
    {
        const QList<QVariantMap> rows = m_real.FindOfficers(email);
        // exchange returns the old value, so only the first look-up turns the stall on. The stall
        // then lasts until the test sets it back to zero.
        if (!m_stalled.exchange(true))
            m_server.control("{\"stallMs\": 2000}");
        return rows;
    }
    QVariantMap OpenActivationRow(const QString &code) override
    {
        // activationCalls counts reads that started. inFlight is 1 exactly while a read waits on
        // the server, and the test polls it to cancel at that moment and later to see the read
        // return.
        ++activationCalls;
        ++inFlight;
        const QVariantMap row = m_real.OpenActivationRow(code);
        --inFlight;
        return row;
    }
    void PostActivationClaim(const QString &code, const QVariant &oldId, qint64 newId, const QString &uuid) override
    {
        // After a cancellation this must stay at zero: the abandoned claim must never reach its
        // post.
        ++posts;
        m_real.PostActivationClaim(code, oldId, newId, uuid);
    }
    std::atomic<int> activationCalls{0};
    std::atomic<int> inFlight{0};
    std::atomic<int> posts{0};

private:
    LoginServerAccess &m_real;
    ServerProcess &m_server;
    std::atomic<bool> m_stalled{false};
};
} // namespace

class TestLogin : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void firstOnlineLoginCreatesNumberedStore();
    void secondStoreGetsNextNumber();
    void lostClaimRaceClaimsAgain();
    void endlessClaimRaceGivesUp();
    void onlineRefusals_data();
    void onlineRefusals();
    void offlineLogin_data();
    void offlineLogin();
    void offlineRefusesIncompleteStore_data();
    void offlineRefusesIncompleteStore();
    void offlineHonoursSuspensionBroughtDown_data();
    void offlineHonoursSuspensionBroughtDown();
    void firstSyncFlagFollowsTheStoreOpened();
    void serverDownWithoutStoreCreatesNothing();
    void laterAttemptForAnotherAddressOpensItsOwnStore();
    void loginRuleOverEveryPath_data();
    void loginRuleOverEveryPath();
    void failedSettingsCopyIsRetriedByNextAttempt();
    void scopeChangeResetsSyncMarks_data();
    void scopeChangeResetsSyncMarks();
    void loginWaitsForRunningCheck();
    void cancelledNumberingLeavesNothingHalfDone();
    void monitorTexts();
    void checkEndingAfterStopKeepsMonitorStopped();

private:
    void setOfficer(const QString &email, const QVariantMap &values);
    qint64 lastInstallId();
    QString newDataDir();

    // One server serves the whole class, so numbering carries over between tests. Tests therefore
    // compare against lastInstallId() read at their start instead of fixed numbers.
    ServerProcess m_server;
    QTemporaryDir m_work;
    // The seed file is kept in its own folder for as long as the test object, which covers the
    // server's whole run.
    QTemporaryDir m_seedDir;
    int m_dirs = 0;
    // A numbered store of Plain's, made once, with a live officer row of the address.
    QString m_plainStore;
};

// Seeds three officers, starts the server with control requests allowed, then makes Plain's
// numbered store once for the tests that copy it.
void TestLogin::initTestCase()
{
    QVERIFY(m_work.isValid());
    QFile seed(m_seedDir.filePath(QStringLiteral("seed.json")));
    QVERIFY(seed.open(QIODevice::WriteOnly));
    // Each officer's code doubles as its name. Only the code, address and scope differ; the
    // authority, office, password and flags are the same for all three.
    auto officer = [](const char *code, const char *email, const char *scope) {
        return QStringLiteral("{\"CODE\": \"%1\", \"NAME\": \"%1\", \"EMAIL_ADDRESS\": \"%2\", \"LOGIN_PASSWORD\": \"demo\", "
                              "\"DATA_SCOPE\": \"%3\", \"IS_SUSPENDED\": \"F\", \"IS_LOCAL_AUTHORITY_ADMIN\": \"F\", "
                              "\"FLAG_DELETED\": \"F\", \"LOCAL_AUTHORITY__CODE\": \"DEMO\", "
                              "\"LOCAL_AUTHORITY_NAME\": \"Demo Borough Council\", \"LOCAL_AUTH_OFFICE__CODE\": \"DEMO01\"}")
            .arg(QLatin1String(code), QLatin1String(email), QLatin1String(scope));
    };
    // The seeded officers are Scoped, Racer and PlainsTwin, in that order, all with office scope.
    seed.write(QStringLiteral("{\"SAMPLE_OFFICER\": [%1, %2, %3]}")
                   .arg(officer("SCOPE", "scope@demo.example", "office"),
                        officer("RACER", "racer@demo.example", "office"),
                        officer("TWIN", "plain@demo-example", "office"))
                   .toUtf8());
    seed.close();
    // --enable-control is what lets server.control set the stalls used by several tests.
    QVERIFY2(m_server.start({QStringLiteral("--enable-control"), QStringLiteral("--seed"), seed.fileName()}),
             qPrintable(m_server.errorText()));

    const QString data = newDataDir();
    {
        Rig online(m_server.url(), data);
        // The Rig closes at the end of this block, so its connection to the store is gone before
        // StoreFile opens the file below.
        QVERIFY2(online.login(Plain, Password), qPrintable(online.init->StatusMessage));
        m_plainStore = online.storePath(Plain);
    }
    StoreFile store(m_plainStore);
    // This adds a live officer row for Plain's address with ID 4711, as synchronisation would.
    // loginRuleOverEveryPath checks that no login marks this row suspended.
    store.exec(QStringLiteral("INSERT INTO SAMPLE_OFFICER (ID, UNIQUE_UUID, CODE, NAME, EMAIL_ADDRESS, IS_SUSPENDED, "
                              "FLAG_DELETED, IS_SYNCING) VALUES (?, ?, ?, ?, ?, 'F', 'F', 'T')"),
               {4711, QStringLiteral("0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9"), QStringLiteral("PLAIN"),
                QStringLiteral("Plain"), Plain});
}

void TestLogin::cleanup()
{
    // A test that stops early may leave the server stalling, so the stall is cleared after every
    // test to keep it from slowing the next.
    m_server.control("{\"stallMs\": 0}");
}

QString TestLogin::newDataDir()
{
    // The pre-increment makes the first folder data1. Every call gives a new empty folder, so
    // stores never carry over between tests by accident.
    const QString dir = m_work.filePath(QStringLiteral("data%1").arg(++m_dirs));
    QDir().mkpath(dir);
    return dir;
}

// Looks up the single server row for the address, keeps its ID and applies the given columns as an
// update. If the row count check fails, QCOMPARE returns only from this helper, and the caller
// carries on.
void TestLogin::setOfficer(const QString &email, const QVariantMap &values)
{
    TSyncWorkerHelperDM helper(m_server.url());
    RemoteTable officers(helper.RemoteDataAdapter, QStringLiteral("_DYN_SAMPLE_OFFICER"));
    officers.setWhere({{QStringLiteral("EMAIL_ADDRESS"), Wire::WhereItem::Equal, email}});
    officers.open();
    QCOMPARE(officers.rowCount(), 1);
    const QVariant id = officers.value(0, QStringLiteral("ID"));
    QVariantMap row = values;
    row.insert(QStringLiteral("ID"), id);
    helper.RemoteDataAdapter.ApplyChanges(QStringLiteral("SAMPLE_OFFICER_UPDATE"),
                                          {{Wire::RowChange::Update, {{QStringLiteral("ID"), id}}, row}},
                                          {{QStringLiteral("updateid"), id}});
}

qint64 TestLogin::lastInstallId()
{
    TSyncWorkerHelperDM helper(m_server.url());
    LoginServerChannel channel(helper);
    // The counter is read from the activation row of authority DEMO, the authority every seeded
    // officer belongs to.
    return channel.OpenActivationRow(QStringLiteral("DEMO")).value(QStringLiteral("LAST_INSTALL_ID")).toLongLong();
}

void TestLogin::firstOnlineLoginCreatesNumberedStore()
{
    const qint64 before = lastInstallId();
    Rig rig(m_server.url(), newDataDir());
    QVERIFY2(rig.login(Plain, Password), qPrintable(rig.init->StatusMessage));
    // ISFirstSync is set because this login made the store.
    QVERIFY(rig.init->ISFirstSync);
    QVERIFY(rig.init->DBIsActivated());
    QCOMPARE(rig.init->DBDatapath(), rig.storePath(Plain));
    QCOMPARE(rig.maindm->RunMode(), QStringLiteral(": for user ") + Plain);
    QCOMPARE(lastInstallId(), before + 1);

    StoreFile store(rig.storePath(Plain));
    // The code is the new number padded to three digits; for example, before 7 gives 8 and "008".
    // rightJustified never truncates, so 1000 would stay "1000".
    QCOMPARE(store.setting("INSTALLATION_CODE").toString(), QString::number(before + 1).rightJustified(3, QLatin1Char('0')));
    QCOMPARE(store.setting("LOCAL_AUTHORITY__CODE").toString(), QStringLiteral("DEMO"));
    QCOMPARE(store.setting("LOCAL_AUTHORITY_NAME").toString(), QStringLiteral("Demo Borough Council"));
    QCOMPARE(store.setting("LOCAL_AUTH_OFFICE__CODE").toString(), QStringLiteral("DEMO01"));
    QCOMPARE(store.setting("USER_EMAIL_ADDRESS").toString(), Plain);
    QCOMPARE(store.setting("USER_LOGIN_PASSWORD").toString(), Password);
    QCOMPARE(store.setting("USER_DATA_SCOPE").toString(), QStringLiteral("office"));
    // F after a first login: the settings copy clears the refresh flag once it has applied the
    // scope.
    QCOMPARE(store.setting("REFRESH_AFTER_SCOPE_CHANGE").toString(), QStringLiteral("F"));
    QVERIFY(store.setting("USER_ID").toLongLong() > 0);

    // The server's numbering row names this installation.
    TSyncWorkerHelperDM helper(m_server.url());
    LoginServerChannel channel(helper);
    // Winning a claim leaves this installation's UUID on the server's numbering row.
    QVERIFY(!channel.OpenActivationRow(QStringLiteral("DEMO")).value(QStringLiteral("LAST_INSTALL_UUID")).toString().isEmpty());
}

void TestLogin::secondStoreGetsNextNumber()
{
    const qint64 before = lastInstallId();
    {
        // Two fresh data folders make two new stores, so two claims are won: before + 1, then
        // before + 2.
        Rig first(m_server.url(), newDataDir());
        QVERIFY2(first.login(OfficeAdmin, Password), qPrintable(first.init->StatusMessage));
    }
    Rig second(m_server.url(), newDataDir());
    QVERIFY2(second.login(OfficeAdmin, Password), qPrintable(second.init->StatusMessage));
    StoreFile store(second.storePath(OfficeAdmin));
    QCOMPARE(store.setting("INSTALLATION_CODE").toString(), QString::number(before + 2).rightJustified(3, QLatin1Char('0')));

    // Logging in again to a numbered store claims nothing.
    Rig again(m_server.url(), second.dataDir);
    // second's init is released first, which closes its connection to the store before again logs
    // in to the same folder.
    second.init.reset();
    QVERIFY(again.login(OfficeAdmin, Password));
    // The number has not moved past before + 2, so the login to the already numbered store made no
    // claim.
    QCOMPARE(lastInstallId(), before + 2);
}

void TestLogin::lostClaimRaceClaimsAgain()
{
    TSyncWorkerHelperDM helper(m_server.url());
    LoginServerChannel real(helper);
    // One lost race: the rival takes before + 1 and this login retries.
    RacingServer racing(real, 1);
    const qint64 before = lastInstallId();
    Rig rig(m_server.url(), newDataDir(), &racing);
    QVERIFY2(rig.login(Racer, Password), qPrintable(rig.init->StatusMessage));
    QCOMPARE(racing.posts, 2);
    StoreFile store(rig.storePath(Racer));
    // The other installation got before + 1; this one the number after it.
    QCOMPARE(store.setting("INSTALLATION_CODE").toString(), QString::number(before + 2).rightJustified(3, QLatin1Char('0')));
}

void TestLogin::endlessClaimRaceGivesUp()
{
    TSyncWorkerHelperDM helper(m_server.url());
    LoginServerChannel real(helper);
    // 1000 races is more than MaxActivationAttempts, so every claim loses, and the login has to
    // give up rather than retry without end.
    RacingServer racing(real, 1000);
    Rig rig(m_server.url(), newDataDir(), &racing);
    // The monitor is started here directly because this test needs attempt()'s message, which
    // login() would discard.
    rig.init->Initialize(true, 1, {});
    const Outcome outcome = rig.attempt(Racer, Password);
    QCOMPARE(outcome.result, LoginResult::Failed);
    QVERIFY2(outcome.message.contains(QStringLiteral("after %1 attempts").arg(TInitialisationDM::MaxActivationAttempts)),
             qPrintable(outcome.message));
    QCOMPARE(racing.posts, TInitialisationDM::MaxActivationAttempts);
    StoreFile store(rig.storePath(Racer));
    // The store was made but never numbered, so INSTALLATION_CODE stays empty.
    QVERIFY(store.setting("INSTALLATION_CODE").toString().isEmpty());
}

void TestLogin::onlineRefusals_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown address") << QStringLiteral("nobody@demo.example") << Password
                                     << QStringLiteral("No user found on server with email address 'nobody@demo.example'");
    QTest::newRow("password letter case counts") << Plain << QStringLiteral("DEMO")
                                                 << QStringLiteral("The password entered does not match the password on the server");
    // This account is not seeded here; the test relies on the server knowing it as suspended. The
    // expected text comes from AccountSuspended, the same source the refusal uses.
    QTest::newRow("suspended account") << QStringLiteral("suspended@demo.example") << Password
                                       << AccountSuspended::text();
}

void TestLogin::onlineRefusals()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QString, message);
    Rig rig(m_server.url(), newDataDir());
    QVERIFY(!rig.login(email, password));
    QCOMPARE(rig.init->StatusMessage, message);
    // A refused server login leaves the local store unopened and uncreated.
    QVERIFY(!rig.init->hasLocalConnection());
    // The file name is derived from the refused address; no file may exist under it.
    QVERIFY(!QFile::exists(rig.storePath(email)));
}

void TestLogin::offlineLogin_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("message");
    QTest::newRow("right password") << Password << true << QStringLiteral("Logged in to the local data store successfully");
    QTest::newRow("wrong password") << QStringLiteral("Demo") << false
                                    << QStringLiteral("The password entered does not match the password in the local data store");
}

void TestLogin::offlineLogin()
{
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    QFETCH(QString, message);
    const QString data = newDataDir();
    {
        // An online login first makes, numbers and fills the store in the shared folder. The
        // offline Rig below then finds it there.
        Rig online(m_server.url(), data);
        QVERIFY2(online.login(Plain, Password), qPrintable(online.init->StatusMessage));
    }
    Rig offline(deadUrl(), data);
    QCOMPARE(offline.login(Plain, password), accepted);
    QCOMPARE(offline.init->StatusMessage, message);
    QVERIFY(!offline.init->ServerConnectionIsAlive());
    QVERIFY(!offline.init->ISFirstSync);
    // Offline, the store is opened before the password is compared.
    QVERIFY(offline.init->hasLocalConnection());
}

void TestLogin::offlineRefusesIncompleteStore_data()
{
    QTest::addColumn<bool>("numbered");
    QTest::addColumn<QString>("message");
    QTest::newRow("never numbered") << false << QStringLiteral("has not been given an installation number");
    QTest::newRow("no stored password") << true << QStringLiteral("No password is stored");
}

void TestLogin::offlineRefusesIncompleteStore()
{
    QFETCH(bool, numbered);
    QFETCH(QString, message);
    const QString data = newDataDir();
    // The offline Rig is made first because only its storePath is needed to find where the store
    // should go.
    Rig offline(deadUrl(), data);
    if (numbered) {
        {
            Rig online(m_server.url(), data);
            QVERIFY(online.login(Plain, Password));
        }
        StoreFile store(offline.storePath(Plain));
        // The store stays numbered but the stored password is blanked, so only the missing
        // password can cause the refusal.
        store.exec(QStringLiteral("UPDATE SYS_LOCAL_SETTINGS SET USER_LOGIN_PASSWORD = ?"), {QString()});
    } else {
        // A store copied from the template but never numbered (an online login that failed half way).
        QVERIFY(QFile::copy(TestDatabase::templatePath(), offline.storePath(Plain)));
        // The copied file is made writable for the owner, so the login can open it for writing
        // whatever the template's permissions are.
        QFile::setPermissions(offline.storePath(Plain), QFile::ReadOwner | QFile::WriteOwner);
    }
    // Whatever password is typed, even the empty one that would match an empty stored one.
    QVERIFY(!offline.login(Plain, QString()));
    QVERIFY2(offline.init->StatusMessage.contains(message), qPrintable(offline.init->StatusMessage));
    QVERIFY(!offline.login(Plain, Password));
    QVERIFY2(offline.init->StatusMessage.contains(message), qPrintable(offline.init->StatusMessage));
}

void TestLogin::offlineHonoursSuspensionBroughtDown_data()
{
    QTest::addColumn<QString>("suspended");
    QTest::addColumn<QVariant>("autoSuspendDate");
    QTest::addColumn<QString>("deleted");
    QTest::addColumn<bool>("accepted");
    // This is a null QVariant typed as a date, so the bound parameter is a NULL date rather than
    // an untyped value.
    const QVariant noDate(QMetaType(QMetaType::QDate));
    QTest::newRow("officer row active") << QStringLiteral("F") << noDate << QStringLiteral("F") << true;
    QTest::newRow("suspended by an admin") << QStringLiteral("T") << noDate << QStringLiteral("F") << false;
    QTest::newRow("suspension date passed") << QStringLiteral("F") << QVariant(QDate(2000, 1, 1)) << QStringLiteral("F") << false;
    // A deleted row is passed over even when it is marked suspended, so this login is still let
    // in.
    QTest::newRow("deleted old row of the address") << QStringLiteral("T") << noDate << QStringLiteral("T") << true;
}

// The settings row is written only at an online login; a suspension made on the server since then
// reaches the store through the synchronised officer row, and an offline login must honour it.
void TestLogin::offlineHonoursSuspensionBroughtDown()
{
    QFETCH(QString, suspended);
    QFETCH(QVariant, autoSuspendDate);
    QFETCH(QString, deleted);
    QFETCH(bool, accepted);
    const QString data = newDataDir();
    {
        Rig online(m_server.url(), data);
        QVERIFY2(online.login(Plain, Password), qPrintable(online.init->StatusMessage));
    }
    Rig offline(deadUrl(), data);
    {
        StoreFile store(offline.storePath(Plain));
        // The row uses ID 4711, the same one initTestCase gives Plain's officer row.
        store.exec(QStringLiteral("INSERT INTO SAMPLE_OFFICER (ID, UNIQUE_UUID, CODE, NAME, EMAIL_ADDRESS, IS_SUSPENDED, "
                                  "AUTO_SUSPEND_DATE, FLAG_DELETED, IS_SYNCING) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'T')"),
                   {4711, QStringLiteral("0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9"), QStringLiteral("PLAIN"),
                    QStringLiteral("Plain"), Plain, suspended, autoSuspendDate, deleted});
    }
    QCOMPARE(offline.login(Plain, Password), accepted);
    if (!accepted)
        QCOMPARE(offline.init->StatusMessage, AccountSuspended::text());
}

// ISFirstSync tells the first synchronisation pass that the store it works on was made by this
// login; an earlier attempt of the same dialog that made another user's store must not leak it.
void TestLogin::firstSyncFlagFollowsTheStoreOpened()
{
    const QString data = newDataDir();
    {
        Rig online(m_server.url(), data);
        QVERIFY2(online.login(Plain, Password), qPrintable(online.init->StatusMessage));
    }
    TSyncWorkerHelperDM helper(m_server.url());
    LoginServerChannel real(helper);
    // Exactly enough lost races to make the first numbering give up; later claims win.
    RacingServer racing(real, TInitialisationDM::MaxActivationAttempts);
    Rig rig(m_server.url(), data, &racing);
    rig.init->Initialize(true, 1, {});
    QCOMPARE(rig.attempt(Racer, Password).result, LoginResult::Failed);
    QVERIFY(QFile::exists(rig.storePath(Racer)));

    // Plain's store in this folder is already numbered, so this login makes no claim and uses none
    // of the races.
    QVERIFY2(rig.login(Plain, Password), qPrintable(rig.init->StatusMessage));
    QCOMPARE(rig.init->DBDatapath(), rig.storePath(Plain));
    QVERIFY(!rig.init->ISFirstSync);

    // The store made by the failed attempt has still never been synchronised.
    QVERIFY2(rig.login(Racer, Password), qPrintable(rig.init->StatusMessage));
    QCOMPARE(rig.init->DBDatapath(), rig.storePath(Racer));
    // The flag follows the store opened, not the dialog: Racer's store was made by the failed
    // attempt and has never been synchronised.
    QVERIFY(rig.init->ISFirstSync);
}

void TestLogin::serverDownWithoutStoreCreatesNothing()
{
    Rig rig(deadUrl(), newDataDir());
    QVERIFY(!rig.login(Plain, Password));
    QVERIFY2(rig.init->StatusMessage.startsWith(QStringLiteral("Local datastore '")), qPrintable(rig.init->StatusMessage));
    QVERIFY(rig.init->StatusMessage.contains(QStringLiteral("You must be connected to the server to login for the first time.")));
    QVERIFY(rig.init->DBDatapath().isEmpty());
    // Hidden files are listed too, so even a partial store or lock file left behind would fail the
    // check.
    QCOMPARE(QDir(rig.dataDir).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestLogin::laterAttemptForAnotherAddressOpensItsOwnStore()
{
    const QString data = newDataDir();
    {
        Rig online(m_server.url(), data);
        QVERIFY(online.login(Plain, Password));
        // Both stores now sit in the same data folder; the Rig below opens them offline one after
        // the other.
        QVERIFY(online.login(OfficeAdmin, Password));
    }
    Rig rig(deadUrl(), data);
    QVERIFY(rig.login(Plain, Password));
    QCOMPARE(rig.init->DBDatapath(), rig.storePath(Plain));
    // The next attempt in the same dialog names another user: it must get that user's store.
    QVERIFY(rig.login(OfficeAdmin, Password));
    QCOMPARE(rig.init->DBDatapath(), rig.storePath(OfficeAdmin));
    QCOMPARE(rig.maindm->UserLoginEmail(), OfficeAdmin);
    // The open connection's own settings row confirms that the second user's store replaced the
    // first one's.
    QCOMPARE(SqlUtil::scalar(rig.init->localConnection(), QStringLiteral("SELECT FIRST 1 USER_EMAIL_ADDRESS FROM SYS_LOCAL_SETTINGS")).toString(),
             OfficeAdmin);
    // And an address without a store is refused, leaving no store of the earlier user open.
    QVERIFY(!rig.login(QStringLiteral("nobody@demo.example"), Password));
    QVERIFY(!rig.init->hasLocalConnection());
    QVERIFY(!rig.maindm->ibConnection().isOpen());
}

void TestLogin::failedSettingsCopyIsRetriedByNextAttempt()
{
    Rig rig(m_server.url(), newDataDir());
    QVERIFY(rig.login(Plain, Password));
    // The server changes the user's password; a repeated attempt in the same dialog (store already
    // open) must still copy the current settings.
    setOfficer(Plain, {{QStringLiteral("LOGIN_PASSWORD"), QStringLiteral("changed")}});
    QCOMPARE(rig.attempt(Plain, QStringLiteral("changed")).result, LoginResult::LoggedIn);
    StoreFile store(rig.storePath(Plain));
    QCOMPARE(store.setting("USER_LOGIN_PASSWORD").toString(), QStringLiteral("changed"));
    // The password is put back so later tests that log in as Plain with the shared password still
    // succeed.
    setOfficer(Plain, {{QStringLiteral("LOGIN_PASSWORD"), Password}});
}

void TestLogin::scopeChangeResetsSyncMarks_data()
{
    // The text "null" is turned into a NULL string parameter at the update below.
    QTest::addColumn<QString>("storedFlag"); // REFRESH_AFTER_SCOPE_CHANGE before the second login; "null" for NULL
    QTest::addColumn<QString>("oldScope");
    QTest::addColumn<QString>("oldOffice");
    QTest::addColumn<QString>("newScope");
    QTest::addColumn<QString>("newOffice");
    QTest::addColumn<bool>("reset");
    QTest::addColumn<QString>("storedScope");

    // NULL in REFRESH_AFTER_SCOPE_CHANGE counts as a first login and resets the marks even though
    // scope and office match.
    QTest::newRow("first login of the user") << "null" << "office" << "DEMO01" << "office" << "DEMO01" << true << "office";
    QTest::newRow("same scope, same office") << "F" << "office" << "DEMO01" << "office" << "DEMO01" << false << "office";
    // For office scope a new office resets the marks; for authority scope on the next row it does
    // not. An empty server scope reads as office, as the last two rows show.
    QTest::newRow("office scope, office changed") << "F" << "office" << "DEMO01" << "office" << "DEMO02" << true << "office";
    QTest::newRow("authority scope, office changed") << "F" << "authority" << "DEMO01" << "authority" << "DEMO02" << false
                                                     << "authority";
    QTest::newRow("scope changed office to authority") << "F" << "office" << "DEMO01" << "authority" << "DEMO01" << true
                                                       << "authority";
    QTest::newRow("empty scope is office") << "F" << "office" << "DEMO01" << "" << "DEMO01" << false << "office";
    QTest::newRow("empty scope from authority") << "F" << "authority" << "DEMO01" << "" << "DEMO01" << true << "office";
}

void TestLogin::scopeChangeResetsSyncMarks()
{
    QFETCH(QString, storedFlag);
    QFETCH(QString, oldScope);
    QFETCH(QString, oldOffice);
    QFETCH(QString, newScope);
    QFETCH(QString, newOffice);
    QFETCH(bool, reset);
    QFETCH(QString, storedScope);

    const QString data = newDataDir();
    setOfficer(Scoped, {{QStringLiteral("DATA_SCOPE"), oldScope}, {QStringLiteral("LOCAL_AUTH_OFFICE__CODE"), oldOffice}});
    {
        Rig first(m_server.url(), data);
        QVERIFY2(first.login(Scoped, Password), qPrintable(first.init->StatusMessage));
    }
    Rig rig(m_server.url(), data);
    {
        StoreFile store(rig.storePath(Scoped));
        // UPDATE OR INSERT ... MATCHING is Firebird's upsert, so a SYS_SYNC row the first login
        // may already have made is overwritten rather than duplicated.
        store.exec(QStringLiteral("UPDATE OR INSERT INTO SYS_SYNC (TABLE_NAME, UPDATE_ID) VALUES (?, ?) MATCHING (TABLE_NAME)"),
                   {QStringLiteral("SAMPLE"), 57});
        store.exec(QStringLiteral("UPDATE OR INSERT INTO SYS_SYNC (TABLE_NAME, UPDATE_ID) VALUES (?, ?) MATCHING (TABLE_NAME)"),
                   {QStringLiteral("SAMPLE_OFFICER"), 12});
        store.exec(QStringLiteral("UPDATE SYS_LOCAL_SETTINGS SET REFRESH_AFTER_SCOPE_CHANGE = ?"),
                   {storedFlag == QLatin1String("null") ? QVariant(QMetaType(QMetaType::QString)) : QVariant(storedFlag)});
    }
    setOfficer(Scoped, {{QStringLiteral("DATA_SCOPE"), newScope.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(newScope)},
                        {QStringLiteral("LOCAL_AUTH_OFFICE__CODE"), newOffice}});
    QVERIFY2(rig.login(Scoped, Password), qPrintable(rig.init->StatusMessage));

    StoreFile store(rig.storePath(Scoped));
    QCOMPARE(store.setting("USER_DATA_SCOPE").toString(), storedScope);
    QCOMPARE(store.setting("LOCAL_AUTH_OFFICE__CODE").toString(), newOffice);
    QCOMPARE(store.setting("REFRESH_AFTER_SCOPE_CHANGE").toString(), QStringLiteral("F"));
    const qint64 marks = SqlUtil::scalar(store.db, QStringLiteral("SELECT SUM(UPDATE_ID) FROM SYS_SYNC")).toLongLong();
    // The marks planted above add up to 57 + 12 = 69; a reset brings their sum to 0.
    QCOMPARE(marks, reset ? 0 : 57 + 12);
}

void TestLogin::loginRuleOverEveryPath_data()
{
    // Each case is tried on the three ways in: online (the account's facts on the server), offline
    // and unattended (the facts in the store's settings row, where the last online login copied
    // them). The store is Plain's, with a live officer row of Plain's; "today" is fixed.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("recordedOwner");
    QTest::addColumn<QString>("flag");
    QTest::addColumn<int>("suspendInDays"); // the automatic suspension date in days from today
    QTest::addColumn<QString>("refusal");   // empty: let in; "suspended"; "owner"
    // NoSuspensionDate stands for no date at all: the date parameter below becomes NULL.
    const int none = NoSuspensionDate;
    struct Case
    {
        const char *name;
        QString email;
        QString owner;
        const char *flag;
        int days;
        const char *refusal;
    };
    // Eight cases on three paths make 24 rows. The day offsets show the rule: a date today or
    // earlier suspends, a date tomorrow does not.
    const Case cases[] = {
        {"active", Plain, Plain, "F", none, ""},
        {"suspended by an admin", Plain, Plain, "T", none, "suspended"},
        {"suspension date today", Plain, Plain, "F", 0, "suspended"},
        {"suspension date passed", Plain, Plain, "F", -30, "suspended"},
        {"suspension date tomorrow", Plain, Plain, "F", 1, ""},
        {"owner recorded in capitals", Plain, QStringLiteral("PLAIN@Demo.Example"), "F", none, ""},
        {"store of another address", PlainsTwin, Plain, "F", none, "owner"},
        {"suspended, on another address's store", PlainsTwin, Plain, "T", none, "owner"},
    };
    // Rows are named "path: case" so a failure shows which way in broke the rule.
    for (const char *path : {"online", "offline", "batch"})
        for (const Case &c : cases)
            QTest::addRow("%s: %s", path, c.name) << QString::fromLatin1(path) << c.email << c.owner
                                                  << QString::fromLatin1(c.flag) << c.days << QString::fromLatin1(c.refusal);
}

// One rule decides every login: the store belongs to the address its last online login recorded,
// and a suspended account is refused. No login writes a suspension into the synchronised officer
// rows; only an online login writes the settings row, recording a suspension the server reported
// in the account's own store so that an offline login cannot get round it.
void TestLogin::loginRuleOverEveryPath()
{
    QFETCH(QString, path);
    QFETCH(QString, email);
    QFETCH(QString, recordedOwner);
    QFETCH(QString, flag);
    QFETCH(int, suspendInDays);
    QFETCH(QString, refusal);
    const QDate today(2031, 3, 10);
    // The fixed clock stays in force while useClock lives, so the day offsets count from the same
    // today on every path.
    FixedClock clock(QDateTime(today, QTime(9, 0)));
    ScopedClock useClock(&clock);
    const QVariant date = suspendInDays == NoSuspensionDate ? QVariant(QMetaType(QMetaType::QDate))
                                                            : QVariant(today.addDays(suspendInDays));

    const QString data = newDataDir();
    // The copy keeps the file name Plain's address converts to. PlainsTwin converts to the same
    // name, so its login finds this store and must be refused as not the owner.
    const QString store = QDir(data).filePath(QFileInfo(m_plainStore).fileName());
    QVERIFY(QFile::copy(m_plainStore, store));
    QFile::setPermissions(store, QFile::ReadOwner | QFile::WriteOwner);
    {
        StoreFile file(store);
        // The owner recorded in capitals is still let in, so the owner comparison ignores letter
        // case.
        file.exec(QStringLiteral("UPDATE SYS_LOCAL_SETTINGS SET USER_EMAIL_ADDRESS = ?"), {recordedOwner});
        // The online path takes its suspension facts from the server, so only the other two paths
        // get them written into the settings row.
        if (path != QLatin1String("online"))
            file.exec(QStringLiteral("UPDATE SYS_LOCAL_SETTINGS SET USER_IS_SUSPENDED = ?, USER_AUTO_SUSPEND_DATE = ?"),
                      {flag, date});
    }

    QString refusedWith; // empty: let in
    if (path == QLatin1String("online")) {
        // The server's column holds a date-time, so a set date is sent as midnight of that day and
        // no date as a NULL typed QDateTime.
        const QVariant serverDate = date.isNull() ? QVariant(QMetaType(QMetaType::QDateTime))
                                                  : QVariant(QDateTime(date.toDate(), QTime(0, 0)));
        setOfficer(email, {{QStringLiteral("IS_SUSPENDED"), flag}, {QStringLiteral("AUTO_SUSPEND_DATE"), serverDate}});
        // The guard puts the server row back even when a QVERIFY below returns early, so later
        // rows start from an active account.
        const auto restore = qScopeGuard([&] {
            setOfficer(email, {{QStringLiteral("IS_SUSPENDED"), QStringLiteral("F")},
                               {QStringLiteral("AUTO_SUSPEND_DATE"), QVariant(QMetaType(QMetaType::QDateTime))}});
        });
        Rig rig(m_server.url(), data);
        if (!rig.login(email, Password)) {
            refusedWith = rig.init->StatusMessage;
            QVERIFY(!rig.init->hasLocalConnection());
        }
    } else if (path == QLatin1String("offline")) {
        Rig rig(deadUrl(), data);
        if (!rig.login(email, Password)) {
            refusedWith = rig.init->StatusMessage;
            QVERIFY(!rig.init->hasLocalConnection());
            QVERIFY(!rig.maindm->ibConnection().isOpen());
        }
    } else {
        // This Rig only supplies the registry. The batch login gets its own maindm and connector,
        // and the password it is given is never compared.
        Rig installation(deadUrl(), data);
        TMaindm maindm;
        TFBAnydacConnectorDm connector(QStringLiteral("tst_login.batch"));
        LocalStoreValues values;
        try {
            BatchLogin(email, QStringLiteral("not compared"), *installation.registry, maindm, connector, values);
            // This runs only when BatchLogin did not throw, so a refused login never reaches it.
            QVERIFY(maindm.UserID > 0);
        } catch (const LoginRefused &e) {
            refusedWith = e.message();
        }
    }

    if (refusal.isEmpty())
        QVERIFY2(refusedWith.isEmpty(), qPrintable(refusedWith));
    else if (refusal == QLatin1String("suspended"))
        QCOMPARE(refusedWith, AccountSuspended::text());
    else
        QVERIFY2(refusedWith.contains(QStringLiteral("belongs to '%1'").arg(recordedOwner)), qPrintable(refusedWith));

    StoreFile file(store);
    // Officer row 4711 keeps F in all 24 rows, even where the server or the settings said
    // suspended: no login writes suspensions into the officer rows.
    QCOMPARE(SqlUtil::scalar(file.db, QStringLiteral("SELECT IS_SUSPENDED FROM SAMPLE_OFFICER WHERE ID = 4711")).toString(),
             QStringLiteral("F"));
    const QString recordedFlag = file.setting("USER_IS_SUSPENDED").toString();
    if (path == QLatin1String("online")) {
        // Only a suspension refusal records T. In the suspended case on another address's store,
        // the server says T but the owner check refuses first, so F stays.
        QCOMPARE(recordedFlag, refusal == QLatin1String("suspended") ? QStringLiteral("T") : QStringLiteral("F"));
    } else {
        // Offline and batch logins leave the settings row exactly as the test wrote it.
        QCOMPARE(recordedFlag, flag);
        QCOMPARE(file.setting("USER_AUTO_SUSPEND_DATE"), date);
        QCOMPARE(file.setting("USER_EMAIL_ADDRESS").toString(), recordedOwner);
    }
}

void TestLogin::loginWaitsForRunningCheck()
{
    const QString data = newDataDir();
    // Slow answers keep the first check running when "OK" is pressed.
    QVERIFY(m_server.control("{\"stallMs\": 300}"));
    Rig rig(m_server.url(), data);
    rig.init->Initialize(true, 1, {});
    QTRY_VERIFY(rig.init->isCheckRunning());
    // The running check has not yet reported the server alive.
    QVERIFY(!rig.init->ServerConnectionIsAlive());
    // The online path: only it can create the store.
    QCOMPARE(rig.attempt(Plain, Password).result, LoginResult::LoggedIn);
    QVERIFY(rig.init->loggedInToServer());
    QVERIFY(rig.init->ServerConnectionIsAlive());
    QVERIFY(QFile::exists(rig.storePath(Plain)));
}

// A cancelled login stops waiting for the server at once and leaves nothing half done: the store
// it made stays unnumbered and without the user's settings, and the abandoned claim makes no
// further call, so the next login numbers the store once.
void TestLogin::cancelledNumberingLeavesNothingHalfDone()
{
    TSyncWorkerHelperDM helper(m_server.url());
    LoginServerChannel real(helper);
    StallAfterLookUp stalling(real, m_server);
    const qint64 before = lastInstallId();
    Rig rig(m_server.url(), newDataDir(), &stalling);
    int finished = 0;
    QObject::connect(rig.init.get(), &TInitialisationDM::loginFinished, [&finished] { ++finished; });
    rig.init->Initialize(true, 1, {});
    rig.init->Login(Racer, Password);
    // The activation read is now waiting on the stalled server, which is the moment the cancel has
    // to hit.
    QTRY_COMPARE(stalling.inFlight.load(), 1);
    rig.init->CancelLogin();
    // The cancel takes effect at once; it does not wait for the stalled call.
    QVERIFY(!rig.init->isLoginRunning());

    // The abandoned read still returns after the two-second stall, and only then can anything it
    // would have started be seen.
    QTRY_COMPARE_WITH_TIMEOUT(stalling.inFlight.load(), 0, 15000);
    // Whatever the abandoned call would still set off starts when its end reaches this thread.
    do {
        QVERIFY(BackgroundDetail::pool().waitForDone(15000));
        QCoreApplication::sendPostedEvents();
    } while (BackgroundDetail::pool().activeThreadCount() > 0);
    // No loginFinished for the cancelled attempt, one activation read, no post and an unchanged
    // counter show the claim went no further.
    QCOMPARE(finished, 0);
    QCOMPARE(stalling.activationCalls.load(), 1);
    QCOMPARE(stalling.posts.load(), 0);
    QCOMPARE(lastInstallId(), before);
    {
        StoreFile store(rig.storePath(Racer));
        QVERIFY(store.setting("INSTALLATION_CODE").toString().isEmpty());
        QVERIFY(store.setting("USER_EMAIL_ADDRESS").toString().isEmpty());
    }

    QVERIFY(m_server.control("{\"stallMs\": 0}"));
    // With the stall cleared, the same store is numbered by a single claim, before + 1.
    QVERIFY2(rig.login(Racer, Password), qPrintable(rig.init->StatusMessage));
    QCOMPARE(lastInstallId(), before + 1);
    StoreFile store(rig.storePath(Racer));
    QCOMPARE(store.setting("INSTALLATION_CODE").toString(), QString::number(before + 1).rightJustified(3, QLatin1Char('0')));
    QCOMPARE(store.setting("USER_EMAIL_ADDRESS").toString(), Racer);
}

void TestLogin::monitorTexts()
{
    for (const bool alive : {true, false}) {
        Rig rig(alive ? m_server.url() : deadUrl(), newDataDir());
        QSignalSpy done(rig.init.get(), &TInitialisationDM::serverCheckDone);
        QList<bool> onMainThread;
        // The callback records whether it ran on the main thread; exactly one true entry is
        // expected per check.
        rig.init->Initialize(true, 1, [&] { onMainThread << (QThread::currentThread() == qApp->thread()); });
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(onMainThread, QList<bool>{true});
        QCOMPARE(rig.init->ServerConnectionIsAlive(), alive);
        QCOMPARE(rig.init->MonitorServerConnectionStatusMessage(),
                 alive ? QStringLiteral("Server OK") : QStringLiteral("Offline"));
        // The next check is armed for later, never overlapping this one.
        QCOMPARE(rig.init->timerInterval(), TInitialisationDM::RefreshIntervalMs);
        QVERIFY(rig.init->timerActive());
        QVERIFY(!rig.init->isCheckRunning());

        // Turning monitoring off stops the timer and sets the "Not monitoring" text at once.
        rig.init->SetMonitorServerIsConnected(false);
        QCOMPARE(rig.init->MonitorServerConnectionStatusMessage(), QStringLiteral("Not monitoring"));
        QVERIFY(!rig.init->timerActive());
    }
}

// The main window stops the monitor at close, possibly while a check is under way: that check's
// end must neither re-arm the monitor nor replace the "Not monitoring" text.
void TestLogin::checkEndingAfterStopKeepsMonitorStopped()
{
    QVERIFY(m_server.control("{\"stallMs\": 300}"));
    Rig rig(m_server.url(), newDataDir());
    QSignalSpy done(rig.init.get(), &TInitialisationDM::serverCheckDone);
    rig.init->Initialize(true, 1, {});
    QTRY_VERIFY(rig.init->isCheckRunning());
    // The monitor is stopped while the stalled check is still waiting on the server.
    rig.init->SetMonitorServerIsConnected(false);
    // The check's late end must leave the timer stopped and the text untouched.
    QTRY_COMPARE(done.count(), 1);
    QVERIFY(!rig.init->isCheckRunning());
    QVERIFY(!rig.init->timerActive());
    QCOMPARE(rig.init->MonitorServerConnectionStatusMessage(), QStringLiteral("Not monitoring"));
}

// Runs the tests without a GUI application object; only the event loop is needed for the signals
// and timers.
QTEST_GUILESS_MAIN(TestLogin)
#include "tst_login.moc"
