#include "core/NewsHeaders.h"

#include <QTest>

namespace {

NewsHeaderValues sampleValues()
{
    NewsHeaderValues v;
    v.UserLoginEmail = QStringLiteral("officer@demo.example");
    v.UserLoginPassword = QStringLiteral("s3cret:with colon");
    v.Version = QStringLiteral("1.0.0");
    v.AppPath = QStringLiteral("/opt/varnex/");
    v.AppName = QStringLiteral("VRXNet");
    v.DBDatapath = QStringLiteral("/opt/varnex/data/officer@demo.example.fdb");
    v.InstallationId = QStringLiteral("17");
    return v;
}

const QUrl Portal(QStringLiteral("https://portal.example:8443/varnexwebapp/news/index"));

} // namespace

class TestNewsHeaders : public QObject
{
    Q_OBJECT
private slots:
    void newsUrlFollowsServerAddress_data()
    {
        QTest::addColumn<QString>("serverAddress");
        QTest::addColumn<QString>("newsUrl");
        QTest::newRow("default local server") << "http://localhost:8099/bin" << "http://localhost:8099/varnexwebapp/news/index";
        QTest::newRow("https without port") << "https://central.example/remote/bin"
                                            << "https://central.example/varnexwebapp/news/index";
        QTest::newRow("query and user info dropped") << "http://user:pw@central.example:81/bin?x=1"
                                                      << "http://central.example:81/varnexwebapp/news/index";
        QTest::newRow("blank") << "" << "";
        QTest::newRow("not a web address") << "ftp://central.example/bin" << "";
        QTest::newRow("no host") << "file:///tmp/bin" << "";
    }
    void newsUrlFollowsServerAddress()
    {
        QFETCH(QString, serverAddress);
        QFETCH(QString, newsUrl);
        QCOMPARE(NewsUrlFromServerAddress(serverAddress).toString(), newsUrl);
    }

    void portalRequestGetsAllSevenInOrder()
    {
        const NewsHeaderList headers = NewsHeadersForRequest(
            Portal, QUrl(QStringLiteral("https://portal.example:8443/varnexwebapp/news/style.css")), sampleValues());
        QList<QByteArray> names;
        for (const auto &h : headers)
            names << h.first;
        QCOMPARE(names, (QList<QByteArray>{"Content-Type", "Authorization", "varnex-version", "varnex-app-path",
                                           "varnex-app-name", "varnex-db-data-path", "varnex-installation-id"}));
        QCOMPARE(headers[0].second, QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(headers[1].second, "Basic " + QByteArray("officer@demo.example:s3cret:with colon").toBase64());
        QCOMPARE(headers[2].second, QByteArray("1.0.0"));
        QCOMPARE(headers[3].second, QByteArray("/opt/varnex/"));
        QCOMPARE(headers[4].second, QByteArray("VRXNet"));
        QCOMPARE(headers[5].second, QByteArray("/opt/varnex/data/officer@demo.example.fdb"));
        QCOMPARE(headers[6].second, QByteArray("17"));
    }

    void onlyTheExactOriginGetsHeaders_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<bool>("portal");
        QTest::newRow("portal page") << "https://portal.example:8443/varnexwebapp/news/index" << true;
        QTest::newRow("host in capitals") << "https://PORTAL.example:8443/img/a.png" << true;
        QTest::newRow("look-alike host") << "https://portal.example.evil:8443/varnexwebapp/news/index" << false;
        QTest::newRow("look-alike without port") << "https://portal.example.evil/x" << false;
        QTest::newRow("portal as user info") << "https://portal.example:8443@evil.example/x" << false;
        QTest::newRow("other host") << "https://cdn.example:8443/lib.js" << false;
        QTest::newRow("other port") << "https://portal.example:9443/varnexwebapp/news/index" << false;
        QTest::newRow("default port") << "https://portal.example/varnexwebapp/news/index" << false;
        QTest::newRow("other scheme") << "http://portal.example:8443/varnexwebapp/news/index" << false;
        QTest::newRow("websocket") << "wss://portal.example:8443/live" << false;
    }
    void onlyTheExactOriginGetsHeaders()
    {
        QFETCH(QString, request);
        QFETCH(bool, portal);
        const NewsHeaderList headers = NewsHeadersForRequest(Portal, QUrl(request), sampleValues());
        QCOMPARE(headers.size(), portal ? 7 : 0);
    }

    void defaultPortIsTheSamePort()
    {
        const QUrl portal(QStringLiteral("http://central.example/varnexwebapp/news/index"));
        QCOMPARE(NewsHeadersForRequest(portal, QUrl(QStringLiteral("http://central.example:80/a")), sampleValues()).size(), 7);
        QCOMPARE(NewsHeadersForRequest(portal, QUrl(QStringLiteral("http://central.example:8080/a")), sampleValues()).size(), 0);
    }

    // Only the portal's own requests carry the headers; a page elsewhere (a link, or a redirect
    // that would carry them on) is loaded afresh, and a part of the portal's page from elsewhere is
    // refused, since a redirect of the portal's own request looks just like it.
    void routesKeepTheHeadersAtThePortal_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("initiator");
        QTest::addColumn<bool>("page");
        QTest::addColumn<bool>("afresh");
        QTest::addColumn<int>("route");
        const QString elsewhere = QStringLiteral("https://elsewhere.example/x");
        const QString portalOrigin = QStringLiteral("https://portal.example:8443");
        QTest::newRow("portal page") << Portal.toString() << QString() << true << false << int(NewsRoute::WithHeaders);
        QTest::newRow("portal image") << "https://portal.example:8443/a.png" << portalOrigin << false << false << int(NewsRoute::WithHeaders);
        QTest::newRow("page elsewhere") << elsewhere << QString() << true << false << int(NewsRoute::LoadAfresh);
        QTest::newRow("page elsewhere, loaded afresh") << elsewhere << QString() << true << true << int(NewsRoute::Plain);
        QTest::newRow("page on the portal's host, another port") << "https://portal.example:9443/" << portalOrigin << true << false << int(NewsRoute::LoadAfresh);
        QTest::newRow("portal page's image elsewhere") << elsewhere << portalOrigin << false << false << int(NewsRoute::Refuse);
        QTest::newRow("an image with no initiator") << elsewhere << QString() << false << false << int(NewsRoute::Refuse);
        QTest::newRow("another site's own image") << elsewhere << "https://elsewhere.example" << false << false << int(NewsRoute::Plain);
    }
    void routesKeepTheHeadersAtThePortal()
    {
        QFETCH(QString, request);
        QFETCH(QString, initiator);
        QFETCH(bool, page);
        QFETCH(bool, afresh);
        QFETCH(int, route);
        QCOMPARE(int(RouteNewsRequest(Portal, QUrl(request), QUrl(initiator), page, afresh)), route);
    }

    void nothingBeforeLoginOrWithoutPortal()
    {
        QVERIFY(NewsHeadersForRequest(Portal, Portal, std::nullopt).isEmpty());
        QVERIFY(NewsHeadersForRequest(QUrl(), QUrl(QStringLiteral("https://any.example/")), sampleValues()).isEmpty());
    }

    void headerValuesAreSingleLines()
    {
        NewsHeaderValues v = sampleValues();
        // Long enough that a line-wrapping Base64 would break the header.
        v.UserLoginEmail = QStringLiteral("a.very.long.officer.name.for.testing@some-local-authority.example.gov");
        v.UserLoginPassword = QStringLiteral("Pässwörd with more than enough characters to pass seventy-six");
        v.AppPath = QStringLiteral("/opt/varnex\r\nX-Injected: 1/");
        const NewsHeaderList headers = NewsRequestHeaders(v);
        for (const auto &h : headers) {
            QVERIFY2(!h.second.contains('\n') && !h.second.contains('\r'), h.first.constData());
        }
        const QByteArray basic = headers[1].second;
        QVERIFY(basic.startsWith("Basic "));
        QCOMPARE(QString::fromUtf8(QByteArray::fromBase64(basic.mid(6))),
                 v.UserLoginEmail + QLatin1Char(':') + v.UserLoginPassword);
        QCOMPARE(headers[3].second, QByteArray("/opt/varnexX-Injected: 1/"));
    }
};

QTEST_GUILESS_MAIN(TestNewsHeaders)
#include "tst_newsheaders.moc"
