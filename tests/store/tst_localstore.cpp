/*
 * Tests the local store's file handling. It turns a data-folder setting, with its %...% macros,
 * backslashes or relative parts, into an absolute folder that exists. It turns an email address
 * into a store file name, creates a user's store by copying the template in the program folder,
 * and opens stores through the connector and openLocalDatabase. initTestCase must run first: it
 * points HOME and the XDG folders into a temporary folder so every per-user path lands inside the
 * test, and expandPlaceholders rewrites the $PROG, $HOME and $DATA markers in expected values
 * against those same folders. Failures are checked as VarnexError messages or as the StatusMessage
 * the data modules leave, together with what was or was not written to disk.
 */
#include "base/VarnexError.h"
#include "store/FBAnydacConnector_DM.h"
#include "store/LocalDatabase.h"
#include "support/TestDatabase.h"
#include "support/TestFiles.h"
#include "store/UserDatabase_DM.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Hidden and system entries are listed too, so a leftover dot-file or partial copy still shows in
// the counts the create tests compare.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}
} // namespace

// m_home stands in for the user's home and m_program for the program's folder; both live as long
// as the test object, so folders made by one test function remain for the later ones.
class TestLocalStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void expand_data();
    void expand();
    void expandFailures_data();
    void expandFailures();
    void macroFolders_data();
    void macroFolders();

    void naming_data();
    void naming();
    void lookUp();
    void lookUpReportsBadSettingsAndAddresses();

    void createCopiesTemplate();
    void createNeverOverwrites();
    void createWithoutTemplate();

    void connector();
    void connectorFailure();
    void openLocalDatabaseReusesName();
    void storedPageCache_data();
    void storedPageCache();
    void storedPageCacheOfNoFile();

private:
    QString expandPlaceholders(QString text) const;

    QTemporaryDir m_home;
    QTemporaryDir m_program;
};

void TestLocalStore::initTestCase()
{
    QVERIFY(m_home.isValid() && m_program.isValid());
    // Keep every per-user folder inside the test's own folder.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath("data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath("config")));
    // Checked before any test makes folders, so a redirect that did not take fails here instead of
    // letting later tests write into the real user's folders.
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), m_home.filePath("data"));
}

QString TestLocalStore::expandPlaceholders(QString text) const
{
    // Example: "$DATA/vx/" becomes the temporary home path plus "/data/vx/", the same folder
    // XDG_DATA_HOME names in initTestCase.
    return text.replace("$PROG", m_program.path()).replace("$HOME", m_home.path()).replace("$DATA", m_home.filePath("data"));
}

void TestLocalStore::expand_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("folder");

    // Every expected folder ends in exactly one separator, whether or not the setting had one; a
    // bare macro or an empty setting gets a fixed application folder name appended.
    QTest::newRow("default") << "%APP%/data" << "$PROG/data/";
    QTest::newRow("backslashes of another platform") << "%APP%\\data\\sub" << "$PROG/data/sub/";
    QTest::newRow("program folder alone") << "%APP%" << "$PROG/Varnex Desktop/";
    QTest::newRow("empty means the user's data folder") << "" << "$DATA/Varnex Desktop/";
    QTest::newRow("APPDATA alone") << "%APPDATA%" << "$DATA/Varnex Desktop/";
    QTest::newRow("LOCAL_APPDATA with folder") << "%LOCAL_APPDATA%/vx" << "$DATA/vx/";
    QTest::newRow("documents") << "%MYDOCUMENTS%/Stores" << "$HOME/Documents/Stores/";
    QTest::newRow("desktop") << "%DESKTOPDIRECTORY%" << "$HOME/Desktop/Varnex Desktop/";
    // Under the XDG settings made in initTestCase, %PROGRAMS% resolves to the applications folder
    // inside the data folder.
    QTest::newRow("programs") << "%PROGRAMS%" << "$DATA/applications/Varnex Desktop/";
    QTest::newRow("plain folder, whole path made") << "$HOME/plain/deep/er" << "$HOME/plain/deep/er/";
    QTest::newRow("trailing separator not doubled") << "$HOME/trail/" << "$HOME/trail/";
    // A path with no macro that is not absolute is taken against the program folder, not the
    // working directory.
    QTest::newRow("relative to the program") << "rel/dir" << "$PROG/rel/dir/";
    QTest::newRow("blank in name kept") << "%APP%/my data" << "$PROG/my data/";
}

void TestLocalStore::expand()
{
    QFETCH(QString, value);
    QFETCH(QString, folder);
    value = expandPlaceholders(value);
    folder = expandPlaceholders(folder);
    QCOMPARE(ExpandLocalDataPath(value, m_program.path()), folder);
    // Expanding also makes the folder, so this check fails if the call only computed the path.
    QVERIFY(QFileInfo(folder).isDir());
}

void TestLocalStore::expandFailures_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("mentions");

    // Each message must quote the setting as given, after placeholders are filled in, so the bad
    // value can be found.
    QTest::newRow("unknown macro") << "%NOPE%/x" << "%NOPE%/x";
    QTest::newRow("macro names are case-sensitive") << "%app%/data" << "%app%/data";
    // A '%' that forms no known macro is refused even inside an otherwise ordinary path.
    QTest::newRow("percent inside a plain path") << "/tmp/50%off" << "/tmp/50%off";
    // afile is written as an ordinary file by expandFailures, so no folder can be made beneath it.
    QTest::newRow("folder cannot be made") << "$HOME/afile/sub" << "$HOME/afile/sub";
}

void TestLocalStore::expandFailures()
{
    QFETCH(QString, value);
    QFETCH(QString, mentions);
    // Written for every row; only the row that expands to a path under afile depends on it.
    writeAll(m_home.filePath("afile"), "x");
    value = expandPlaceholders(value);
    QString error;
    try {
        // If nothing is thrown, error stays empty and the check below fails, since every mentions
        // value is non-empty.
        ExpandLocalDataPath(value, m_program.path());
    } catch (const VarnexError &e) {
        error = e.message();
    }
    QVERIFY2(error.contains(expandPlaceholders(mentions)), qPrintable(error));
}

void TestLocalStore::macroFolders_data()
{
    QTest::addColumn<QString>("macro");
    QTest::addColumn<bool>("shared"); // by every user of the machine, rather than the user's own
    for (const char *own : {"%APPDATA%", "%LOCAL_APPDATA%", "%MYDOCUMENTS%", "%DESKTOPDIRECTORY%", "%PROGRAMS%"})
        QTest::newRow(own) << QString(own) << false;
    for (const char *shared : {"%COMMON_APPDATA%", "%COMMON_DOCUMENTS%"})
        QTest::newRow(shared) << QString(shared) << true;
}

// A macro names the user's own folder, under the home folder, or one that every user of the
// machine shares, outside it; never a relative one.
void TestLocalStore::macroFolders()
{
    QFETCH(QString, macro);
    QFETCH(bool, shared);
    const QString folder = folderForDataMacro(macro, m_program.path());
    QVERIFY2(QDir::isAbsolutePath(folder), qPrintable(folder));
    // The added '/' stops a sibling from counting as inside home: with home "/tmp/abc", the folder
    // "/tmp/abcd/x" does not start with "/tmp/abc/".
    QCOMPARE(folder.startsWith(m_home.path() + '/'), !shared);
}

void TestLocalStore::naming_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("name"); // empty: refused

    // Only the first '@' becomes "-at-" and every '.' becomes '-', so an accepted name can hold
    // neither ".." nor a folder step.
    QTest::newRow("usual") << "john.smith@council.gov.uk" << "john-smith-at-council-gov-uk.fdb";
    QTest::newRow("second @ kept") << "a@b@c.d" << "a-at-b@c-d.fdb";
    QTest::newRow("no @") << "nodomain" << "nodomain.fdb";
    QTest::newRow("dots cannot climb folders") << ".." << "--.fdb";
    QTest::newRow("double dot inside") << "a..b@c" << "a--b-at-c.fdb";
    QTest::newRow("case kept") << "Mixed.Case@X" << "Mixed-Case-at-X.fdb";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("blank") << "   " << "";
    // Any slash, backslash or control character refuses the whole address instead of being
    // replaced.
    QTest::newRow("slash") << "../../etc/passwd" << "";
    QTest::newRow("slash in local part") << "a/b@c.d" << "";
    QTest::newRow("backslash") << "a\\b@c.d" << "";
    QTest::newRow("line feed") << "a\nb@c.d" << "";
    QTest::newRow("tab") << "a\tb@c.d" << "";
    QTest::newRow("NUL") << QString("a") + QChar(0) + QString("b@c.d") << "";
    QTest::newRow("DEL") << QString("a") + QChar(0x7f) + QString("b@c.d") << "";
}

void TestLocalStore::naming()
{
    QFETCH(QString, email);
    QFETCH(QString, name);
    if (name.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(VarnexError, TUserDatabaseDM::ConvertUsernameToDatabaseName(email));
        return;
    }
    QCOMPARE(TUserDatabaseDM::ConvertUsernameToDatabaseName(email), name);
    // Beyond the exact text, each accepted name is checked for the two ways out of the store
    // folder.
    QVERIFY(!name.contains('/') && !name.contains(".."));
}

void TestLocalStore::lookUp()
{
    TUserDatabaseDM dm("%APP%/stores", m_program.path());
    const QString expected = m_program.filePath("stores/a-at-b-c.fdb");
    // The folder path ends in '/', so a store's full path is that folder followed by the converted
    // name.
    QCOMPARE(dm.getDatabasePath(), m_program.filePath("stores") + "/");
    QCOMPARE(dm.getdatabasePathAndName("a@b.c"), expected);
    QVERIFY(!dm.checkUserDatabaseExists("a@b.c"));
    // An absent store gives an empty path, not an error.
    QCOMPARE(dm.getUserDatabase("a@b.c"), QString());
    // Any file under the expected name counts as an existing store; its content is not checked.
    writeAll(expected, "store");
    QVERIFY(dm.checkUserDatabaseExists("a@b.c"));
    QCOMPARE(dm.getUserDatabase("a@b.c"), expected);

    // Backslashes, as written by installations elsewhere, name the same folder.
    TUserDatabaseDM backslashed("%APP%\\stores", m_program.path());
    QCOMPARE(backslashed.getUserDatabase("a@b.c"), expected);
}

void TestLocalStore::lookUpReportsBadSettingsAndAddresses()
{
    TUserDatabaseDM badMacro("%NOPE%", m_program.path());
    // A setting that cannot be expanded gives empty or false answers instead of throwing; only
    // StatusMessage says why.
    QCOMPARE(badMacro.getdatabasePathAndName("a@b.c"), QString());
    QVERIFY(!badMacro.checkUserDatabaseExists("a@b.c"));
    QVERIFY(!badMacro.CreateUserDatabase("a@b.c"));
    QVERIFY2(badMacro.StatusMessage.contains("%NOPE%"), qPrintable(badMacro.StatusMessage));

    TUserDatabaseDM dm("%APP%/stores", m_program.path());
    QVERIFY(!dm.CreateUserDatabase("../x@y"));
    QVERIFY2(dm.StatusMessage.contains("../x@y"), qPrintable(dm.StatusMessage));
    // Checks that nothing landed one level above the store folder, where the ".." in the address
    // would have led.
    QVERIFY(!QFile::exists(m_program.filePath("x-at-y.fdb")));
}

void TestLocalStore::createCopiesTemplate()
{
    QTemporaryDir program;
    QVERIFY(QFile::copy(TestDatabase::templatePath(), program.filePath("database_template.fdb")));
    // The data folder is not made beforehand; the template is found by its fixed name in the
    // program folder.
    TUserDatabaseDM dm("%APP%/data", program.path());
    const QString store = program.filePath("data/officer-at-council-example.fdb");

    QVERIFY2(dm.CreateUserDatabase("officer@council.example"), qPrintable(dm.StatusMessage));
    QCOMPARE(dm.StatusMessage, QString("Local data store created for user:'") + store);
    QCOMPARE(readAll(store), readAll(TestDatabase::templatePath()));
    // Only the store is left in the folder, with no temporary copy beside it.
    QCOMPARE(filesIn(program.filePath("data")), QStringList{"officer-at-council-example.fdb"});

    // The copy is a working store.
    ScopedConnection created(store, "tst-created", "The new store cannot be opened: ");
    QSqlQuery q(created.database());
    QVERIFY(q.exec("SELECT COUNT(*) FROM SAMPLE_OFFICER"));
    QVERIFY(q.next());
}

void TestLocalStore::createNeverOverwrites()
{
    QTemporaryDir program;
    // The template bytes differ from the store's, so an overwrite would show in the comparison
    // below.
    writeAll(program.filePath("database_template.fdb"), "template bytes");
    QVERIFY(QDir().mkpath(program.filePath("data")));
    const QString store = program.filePath("data/u-at-x-y.fdb");
    writeAll(store, "the user's data");

    TUserDatabaseDM dm("%APP%/data", program.path());
    QVERIFY(!dm.CreateUserDatabase("u@x.y"));
    QCOMPARE(dm.StatusMessage, QString("Database for email address 'u@x.y' already exists:'") + store);
    QCOMPARE(readAll(store), QByteArray("the user's data"));

    // A dangling link under the store's name counts as taken and is not followed.
    const QString linked = program.filePath("data/v-at-x-y.fdb");
    QVERIFY(QFile::link(program.filePath("nowhere.fdb"), linked));
    QVERIFY(!dm.CreateUserDatabase("v@x.y"));
    // Had creation followed the link, the copy would have made nowhere.fdb.
    QVERIFY(!QFile::exists(program.filePath("nowhere.fdb")));
    QCOMPARE(filesIn(program.filePath("data")).size(), 2); // no copy left behind
}

void TestLocalStore::createWithoutTemplate()
{
    QTemporaryDir program;
    // No template exists in this program folder, so the copy itself fails.
    TUserDatabaseDM dm("%APP%/data", program.path());
    const QString store = program.filePath("data/u-at-x-y.fdb");
    QVERIFY(!dm.CreateUserDatabase("u@x.y"));
    const QString prefix = QString("Could not create local data store'") + store + "\nError massage was :";
    QVERIFY2(dm.StatusMessage.startsWith(prefix), qPrintable(dm.StatusMessage));
    // The prefix alone is not enough: the system's own error text must follow it.
    QVERIFY2(dm.StatusMessage.size() > prefix.size(), "the system's error text is missing");
    // A failed copy leaves no partial store in the data folder.
    QVERIFY(filesIn(program.filePath("data")).isEmpty());
}

void TestLocalStore::connector()
{
    TestDatabase copy;
    QVERIFY2(copy.isValid(), qPrintable(copy.errorText()));
    // Distinct connection names are needed because openLocalDatabase reuses and replaces a
    // connection of the same name.
    TFBAnydacConnectorDm first("tst-connector-1");
    TFBAnydacConnectorDm second("tst-connector-2");
    // The protocol and server kept are not used: the store is always opened locally.
    QVERIFY2(first.Initialize("", copy.path(), "SYSDBA", "gatepanel", "local"), qPrintable(first.StatusMessage));
    QVERIFY2(second.Initialize("ignored-host", copy.path(), "SYSDBA", "gatepanel", "TCPIP"), qPrintable(second.StatusMessage));
    QCOMPARE(second.serverName(), QString("ignored-host"));
    QCOMPARE(second.protocol(), QString("TCPIP"));

    // The row is committed on the first connection and read on the second, so it can only be seen
    // through the shared file.
    QSqlDatabase db = first.ADConnection();
    QVERIFY(db.isOpen());
    QVERIFY(db.transaction());
    QSqlQuery insert(db);
    QVERIFY(insert.prepare("INSERT INTO SAMPLE_OFFICER (ID, UNIQUE_UUID, CODE, NAME) VALUES (?, ?, ?, ?)"));
    insert.addBindValue(1);
    insert.addBindValue("U-1");
    insert.addBindValue("C1");
    insert.addBindValue(QString::fromUtf8("Zo\xC3\xAB O'Neill"));
    QVERIFY(insert.exec());
    QVERIFY(db.commit());

    QSqlQuery read(second.ADConnection());
    QVERIFY(read.exec("SELECT NAME FROM SAMPLE_OFFICER WHERE ID = 1"));
    QVERIFY(read.next());
    QCOMPARE(read.value(0).toString(), QString::fromUtf8("Zo\xC3\xAB O'Neill"));

    // Connect reopens on the kept values.
    QVERIFY(second.Connect());
    QVERIFY(second.ADConnection().isOpen());
}

void TestLocalStore::connectorFailure()
{
    QTemporaryDir dir;
    TFBAnydacConnectorDm dm("tst-connector-missing");
    // Opening a missing file must not create it; the last check would catch a database made on
    // connect.
    QVERIFY(!dm.Initialize("", dir.filePath("missing.fdb"), "SYSDBA", "gatepanel", "local"));
    const QString prefix = "An error occurred connecting to the database.\nError message was: ";
    QVERIFY2(dm.StatusMessage.startsWith(prefix), qPrintable(dm.StatusMessage));
    QVERIFY(dm.StatusMessage.size() > prefix.size());
    QVERIFY(!QFile::exists(dir.filePath("missing.fdb")));

    TFBAnydacConnectorDm empty("tst-connector-empty");
    // An empty path fails in the same way, with the same message prefix.
    QVERIFY(!empty.Initialize("", "", "SYSDBA", "gatepanel", "local"));
    QVERIFY(empty.StatusMessage.startsWith(prefix));
}

void TestLocalStore::openLocalDatabaseReusesName()
{
    TestDatabase a;
    TestDatabase b;
    QVERIFY(a.isValid() && b.isValid());
    QString error;
    {
        QSqlDatabase db = openLocalDatabase(a.path(), "tst-reuse", &error);
        QVERIFY2(db.isOpen(), qPrintable(error));
        QCOMPARE(db.databaseName(), a.path());
        QCOMPARE(db.userName(), QString("SYSDBA"));
        // The connection asks for UTF8 as the client character set.
        QCOMPARE(db.connectOptions(), QString("ISC_DPB_LC_CTYPE=UTF8"));
        // Opening the name on another file replaces what the name holds, even while the earlier
        // handle is still in scope.
        QSqlDatabase again = openLocalDatabase(b.path(), "tst-reuse", &error);
        QVERIFY2(again.isOpen(), qPrintable(error));
        QCOMPARE(QSqlDatabase::database("tst-reuse").databaseName(), b.path());
    }
    closeDatabaseConnection("tst-reuse");
    QVERIFY(!QSqlDatabase::contains("tst-reuse"));
}

void TestLocalStore::storedPageCache_data()
{
    QTest::addColumn<int>("pages");
    // One value below the engine's default and one above it, so the test cannot pass by reading
    // back the default.
    QTest::newRow("smaller than the default") << 256;
    QTest::newRow("larger than the default") << 3000;
}

// The cache stored in the file is the one the engine opens the file with next.
void TestLocalStore::storedPageCache()
{
    QFETCH(int, pages);
    QTemporaryDir dir;
    const QString path = dir.filePath("store.fdb");
    QVERIFY(QFile::copy(TestDatabase::templatePath(), path));
    // The copy keeps the template's permissions, which may lack owner write; writing the setting
    // into the file needs it.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    // Written into the file before any connection has opened it.
    setStoredPageCache(path, pages);
    QString error;
    {
        QSqlDatabase db = openLocalDatabase(path, "tst-cache", &error);
        QVERIFY2(db.isOpen(), qPrintable(error));
        QSqlQuery q(db);
        // MON$PAGE_BUFFERS reports the page cache the attachment is actually using.
        QVERIFY(q.exec("SELECT MON$PAGE_BUFFERS FROM MON$DATABASE") && q.next());
        QCOMPARE(q.value(0).toInt(), pages);
    }
    // Removes the named connection so a later row can open the name afresh.
    closeDatabaseConnection("tst-cache");
}

void TestLocalStore::storedPageCacheOfNoFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("missing.fdb");
    try {
        // A missing file must raise an error that names the path, instead of a file being created
        // to hold the setting.
        setStoredPageCache(path, 256);
        QFAIL("no error for a missing file");
    } catch (const VarnexError &e) {
        QVERIFY2(e.message().contains(path), qPrintable(e.message()));
    }
    QVERIFY(!QFile::exists(path));
}

QTEST_GUILESS_MAIN(TestLocalStore)
#include "tst_localstore.moc"
