// The news area with the real browser engine: an unreachable portal shows our own plain page, never
// the engine's error page, and the news comes back when the server monitor finds the server again.
#include "MainWindowFakes.h"
#include "app/NewsPage.h"
#include "core/NewsHeaders.h"
#include "support/ServerProcess.h"

#include <QApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QScopeGuard>
#include <QThread>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>

#include <memory>
#include <optional>

#include <unistd.h>

namespace {
// The text the page shows now. The engine may answer after the wait gave up (a busy machine, a
// navigation that drops the request and answers it empty later, a page that goes away), so the
// answer goes to a holder that lives as long as the callback, never to this call's stack.
QString pageText(NewsPage &page)
{
    const auto text = std::make_shared<std::optional<QString>>();
    page.page()->toPlainText([text](const QString &t) { *text = t; });
    if (!QTest::qWaitFor([&text]() { return text->has_value(); }, 10000))
        return QStringLiteral("(no answer from the page)");
    return **text;
}

bool waitForText(NewsPage &page, const QString &part)
{
    return QTest::qWaitFor([&]() { return pageText(page).contains(part); }, 20000);
}

// A plain HTTP listener on the loopback that answers every request with `answer` (a path that the
// request names is put in place of %1) and keeps each request's head, for what a host was sent.
class HeadRecorder : public QObject
{
public:
    explicit HeadRecorder(QByteArray answer) : m_answer(std::move(answer))
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this]() {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket]() {
                    m_pending[socket] += socket->readAll();
                    if (!m_pending[socket].contains("\r\n\r\n"))
                        return;
                    const QByteArray head = m_pending.take(socket);
                    heads << head;
                    socket->write(m_answer);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path); }
    QList<QByteArray> heads;

private:
    QTcpServer m_server;
    QByteArray m_answer;
    QHash<QTcpSocket *, QByteArray> m_pending;
};

QByteArray htmlAnswer(const QByteArray &text)
{
    const QByteArray body = "<!DOCTYPE html><html><body><p>" + text + "</p></body></html>";
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// Asks the engine's question about every request to one port slowly, as a busy machine does: the
// engine follows a redirect before it asks, so an answer that comes late must not be what keeps the
// headers from the redirect's target.
class SlowToAnswer : public QWebEngineUrlRequestInterceptor
{
public:
    explicit SlowToAnswer(int port) : m_port(port) {}
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (info.requestUrl().port() == m_port)
            QThread::msleep(500);
    }

private:
    int m_port;
};

QByteArray redirectAnswer(const QString &location)
{
    return "HTTP/1.1 302 Found\r\nLocation: " + location.toUtf8() + "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
}
} // namespace

class TestNewsPage : public QObject
{
    Q_OBJECT

private slots:
    void unreachablePortalShowsOurOwnPage()
    {
        NewsPage page({});
        page.resize(600, 400);
        page.show();
        page.LoadNews(QUrl(QStringLiteral("http://127.0.0.1:%1/varnexwebapp/news/index").arg(ServerProcess::freePort())));
        QTRY_VERIFY_WITH_TIMEOUT(page.ShowsUnavailablePage(), 20000);
        QVERIFY(waitForText(page, NewsPage::UnavailableText()));
        const QString text = pageText(page);
        QVERIFY2(!text.contains(QLatin1String("Reload")), qPrintable(text));
        QVERIFY2(!text.contains(QLatin1String("reached")) || text.contains(NewsPage::UnavailableText()), qPrintable(text));
    }

    void monitorTakesTheNewsAwayAndBack()
    {
        ServerProcess server;
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        FakeContext context;
        context.newsUrl = NewsUrlFromServerAddress(server.url());
        FakeMonitor monitor;
        monitor.alive = true;
        monitor.message = QStringLiteral("Server OK");
        TMainfrm window(nullptr, &context);
        auto *page = new NewsPage({});
        window.SetNewsView(page);
        window.SetServerMonitor(&monitor);
        window.show();
        window.ShowNews();
        QVERIFY2(waitForText(*page, QStringLiteral("Varnex news")), qPrintable(pageText(*page)));

        monitor.alive = false;
        monitor.message = QStringLiteral("Offline");
        monitor.handler();
        QVERIFY(page->ShowsUnavailablePage());
        QVERIFY2(waitForText(*page, NewsPage::UnavailableText()), qPrintable(pageText(*page)));
        monitor.handler(); // a further offline check changes nothing
        QVERIFY(page->ShowsUnavailablePage());

        monitor.alive = true;
        monitor.message = QStringLiteral("Server OK");
        monitor.handler();
        QVERIFY(!page->ShowsUnavailablePage());
        QVERIFY2(waitForText(*page, QStringLiteral("Varnex news")), qPrintable(pageText(*page)));
    }

    // The portal's credentials and the installation's description go to the portal's own origin
    // only: a redirect to another host (here another port, which is another origin) gets none of
    // them: the page there is loaded afresh, as a new navigation.
    void aRedirectElsewhereCarriesNoCredentials()
    {
        HeadRecorder elsewhere(htmlAnswer("Elsewhere"));
        // The portal: its news page sends the browser away; /again comes back to the portal.
        HeadRecorder portal(redirectAnswer(elsewhere.url(QStringLiteral("/landing"))));
        NewsHeaderValues values;
        values.UserLoginEmail = QStringLiteral("officer@demo.example");
        values.UserLoginPassword = QStringLiteral("s3cret");
        values.DBDatapath = QStringLiteral("/home/officer/data");
        values.InstallationId = QStringLiteral("INSTALL-42");
        NewsPage page([values]() { return std::optional<NewsHeaderValues>(values); });
        SlowToAnswer slow(QUrl(elsewhere.url(QString())).port());
        page.page()->profile()->setUrlRequestInterceptor(&slow);
        const auto restore = qScopeGuard([&page]() { page.page()->profile()->setUrlRequestInterceptor(nullptr); });
        page.resize(600, 400);
        page.show();
        page.LoadNews(QUrl(portal.url(QStringLiteral("/varnexwebapp/news/index"))));
        QVERIFY2(waitForText(page, QStringLiteral("Elsewhere")), qPrintable(pageText(page)));
        QVERIFY(!portal.heads.isEmpty());
        QVERIFY2(portal.heads.first().contains("Authorization: Basic"), portal.heads.first().constData());
        QVERIFY(!elsewhere.heads.isEmpty());
        for (const QByteArray &head : std::as_const(elsewhere.heads)) {
            const QByteArray lower = head.toLower();
            for (const auto &header : NewsRequestHeaders(values)) {
                if (header.first == "Content-Type")
                    continue; // a header of any form post, no secret
                QVERIFY2(!lower.contains(header.first.toLower() + ':'), head.constData());
            }
            QVERIFY2(!head.contains("INSTALL-42") && !head.contains("/home/officer/data"), head.constData());
        }
    }
};

int main(int argc, char *argv[])
{
    // The engine's helper processes cannot start their sandbox for the root user.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestNewsPage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_newspage.moc"
