// The server's small readers of outside bytes: the Basic credentials of an Authorization header,
// the release list and the seed file. Each takes what is sound and refuses, naming it, what is not.
#include "SeedFile.h"
#include "ServerAutoUpdate.h"
#include "ServerNews.h"
#include "base/VarnexError.h"

#include <QtTest>

// Three data-driven tests share one pattern. Each `_data` slot builds rows of input and the
// expected outcome, and the matching slot compares the reader's answer with that outcome.
class TestServerReaders : public QObject
{
    Q_OBJECT

private slots:
    void basicCredentialsNameTheUser_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QString>("user");
        // Wraps raw `user:password` bytes into a well-formed header, so a row only states the
        // credentials it tests.
        const auto basic = [](const QByteArray &credentials) { return "Basic " + credentials.toBase64(); };
        QTest::newRow("plain") << basic("admin@demo.example:demo") << QStringLiteral("admin@demo.example");
        // The name ends at the first colon, so a password may itself contain colons.
        QTest::newRow("colon in the password") << basic("pat:a:b") << QStringLiteral("pat");
        // The scheme is matched without regard to case, and runs of blanks before the credentials
        // and a trailing blank are accepted.
        QTest::newRow("scheme in lower case, blanks") << "basic   " + QByteArray("pat:pw").toBase64() + " " << QStringLiteral("pat");
        // The name's bytes are read as UTF-8 into a QString, so the expected user is the decoded
        // character, not the raw bytes.
        QTest::newRow("UTF-8 name") << basic("J\xc3\xbcrgen:pw") << QStringLiteral("J\u00fcrgen");
        // A control character in the name refuses the whole header, and refusal shows as an empty
        // user rather than an exception.
        QTest::newRow("line end in the name") << basic("pat\nX-Injected: 1:pw") << QString();
        // The explicit length of 8 is needed because the plain `char*` constructor would stop at
        // the NUL and drop the rest.
        QTest::newRow("NUL in the name") << basic(QByteArray("pat\0x:pw", 8)) << QString();
        QTest::newRow("empty name") << basic(":pw") << QString();
        QTest::newRow("no colon") << basic("pat") << QString();
        // The `!!` characters are outside the Base64 alphabet, so decoding fails and no user is
        // named.
        QTest::newRow("not Base64") << QByteArray("Basic cGF0On!!") << QString();
        QTest::newRow("other scheme") << "Bearer " + QByteArray("pat:pw").toBase64() << QString();
        // Without a blank after the scheme, the word is not taken as `Basic`.
        QTest::newRow("scheme glued to the credentials") << "Basic" + QByteArray("pat:pw").toBase64() << QString();
    }
    void basicCredentialsNameTheUser()
    {
        QFETCH(QByteArray, header);
        QFETCH(QString, user);
        // `basicAuthUser` takes a `std::string` and returns an empty QString on every refusal. The
        // test has no catch, unlike the two readers below.
        QCOMPARE(basicAuthUser(header.toStdString()), user);
    }

    // A file size is a whole number of bytes a double holds exactly (1e300 was converted to an
    // integer, which is undefined); a content path names a file inside the data folder.
    void releaseListIsChecked_data()
    {
        QTest::addColumn<QByteArray>("file");  // the one file's entries
        QTest::addColumn<QString>("refusal");  // empty: read
        QTest::addColumn<QString>("contentPath"); // relative to the data folder
        QTest::addColumn<qint64>("size");
        QTest::newRow("size and path") << QByteArray(R"("size": 123456, "path": "releases/a.bin")") << QString()
                                       << QStringLiteral("releases/a.bin") << qint64(123456);
        // The path is normalised before the folder check, so `x/../a.bin` becomes `a.bin` and is
        // read as `/srv/varnex/a.bin`.
        QTest::newRow("path back inside") << QByteArray(R"("path": "x/../a.bin")") << QString() << QStringLiteral("a.bin") << qint64(0);
        // 2^53 is kept as an exact size because every integer up to it has an exact double and it
        // fits in qint64.
        QTest::newRow("size 2^53") << QByteArray(R"("size": 9007199254740992)") << QString() << QString() << qint64(9007199254740992);
        QTest::newRow("size 1e300") << QByteArray(R"("size": 1e300)") << QStringLiteral("the size of a") << QString() << qint64(0);
        // 2^63 is one past the largest qint64, so it cannot become a size.
        QTest::newRow("size 2^63") << QByteArray(R"("size": 9223372036854775808)") << QStringLiteral("the size of a") << QString()
                                   << qint64(0);
        QTest::newRow("size with a fraction") << QByteArray(R"("size": 1.5)") << QStringLiteral("the size of a") << QString() << qint64(0);
        QTest::newRow("negative size") << QByteArray(R"("size": -1)") << QStringLiteral("the size of a") << QString() << qint64(0);
        // `x/..` normalises to the data folder itself, which names no file inside it.
        QTest::newRow("path of the folder itself") << QByteArray(R"("path": "x/..")") << QStringLiteral("the path of a") << QString()
                                                   << qint64(0);
        QTest::newRow("path outside") << QByteArray(R"("path": "x/../../etc/passwd")") << QStringLiteral("the path of a") << QString()
                                      << qint64(0);
        QTest::newRow("NUL in the path") << QByteArray(R"("path": "x/\u0000../a.bin")") << QStringLiteral("control character")
                                         << QString() << qint64(0);
    }
    void releaseListIsChecked()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, refusal);
        QFETCH(QString, contentPath);
        QFETCH(qint64, size);
        const QString dataDir = QStringLiteral("/srv/varnex");
        // The row's fragment completes the single file object after its name. Keys a row leaves
        // out stay absent, which gives an empty path and a size of 0.
        const QByteArray json = R"({"updateId": "u1", "files": [{"name": "a", )" + file + "}]}";
        try {
            const Release release = readReleaseList(json, dataDir);
            // This is reached only when nothing was thrown, so a row that expects a refusal fails
            // here.
            QVERIFY2(refusal.isEmpty(), "read where it was to be refused");
            QCOMPARE(release.files.size(), 1);
            // An absent path must yield a null QString. Any other path is joined to the data
            // folder with one slash.
            QCOMPARE(release.files.first().contentPath, contentPath.isEmpty() ? QString() : dataDir + QLatin1Char('/') + contentPath);
            QCOMPARE(release.files.first().info.Size, size);
        } catch (const VarnexError &e) {
            // A throw passes only when the row expects a refusal and the message contains that
            // text. The message is printed either way.
            QVERIFY2(!refusal.isEmpty() && e.message().contains(refusal), qPrintable(e.message()));
        }
    }

    // Rows of values a column can hold; a list or an object as a value is refused naming its table
    // and column, and a message names what is wrong (not "no error occurred").
    void seedFileIsChecked_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("refusal"); // empty: read
        QTest::newRow("values of every kind")
            << QByteArray(R"({"SAMPLE": [{"CODE": "S1", "ID": 7, "FLAG": true, "NOTE": null}], "OFFICE": []})") << QString();
        QTest::newRow("object as a value") << QByteArray(R"({"SAMPLE": [{"CODE": {"a": 1}}]})")
                                           << QStringLiteral("the column \"CODE\" of a row of \"SAMPLE\"");
        QTest::newRow("list as a value") << QByteArray(R"({"SAMPLE": [{"ID": 1, "CODE": [1]}]})")
                                         << QStringLiteral("the column \"CODE\" of a row of \"SAMPLE\"");
        QTest::newRow("list at the top") << QByteArray(R"([{"SAMPLE": []}])") << QStringLiteral("not a JSON object");
        QTest::newRow("rows not a list") << QByteArray(R"({"SAMPLE": {"CODE": "S1"}})") << QStringLiteral("\"SAMPLE\" is not a list");
        QTest::newRow("row not an object") << QByteArray(R"({"SAMPLE": [1]})") << QStringLiteral("a row of \"SAMPLE\"");
        QTest::newRow("cut short") << QByteArray(R"({"SAMPLE": [)") << QStringLiteral("not valid JSON");
    }
    void seedFileIsChecked()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, refusal);
        try {
            const QList<SeedTable> tables = readSeedFile(json);
            QVERIFY2(refusal.isEmpty(), "read where it was to be refused");
            // `SAMPLE` is expected at index 1, after `OFFICE`, although it comes first in the
            // text. The check relies on the reader's order, not the text's.
            QCOMPARE(tables.size(), 2);
            QCOMPARE(tables.at(1).table, QStringLiteral("SAMPLE"));
            // The first row has CODE, ID, FLAG and NOTE, so it holds four values; the null NOTE
            // still counts as a column.
            QCOMPARE(tables.at(1).rows.first().size(), 4);
        } catch (const VarnexError &e) {
            QVERIFY2(!refusal.isEmpty() && e.message().contains(refusal), qPrintable(e.message()));
        }
    }
};

// `QTEST_GUILESS_MAIN` runs the slots under a QCoreApplication, with no GUI objects.
QTEST_GUILESS_MAIN(TestServerReaders)
#include "tst_serverreaders.moc"
