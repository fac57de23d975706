#include "app/NewsPage.h"

#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineSettings>

NewsRequestInterceptor::NewsRequestInterceptor(ValuesProvider values, QObject *parent)
    : QWebEngineUrlRequestInterceptor(parent), m_values(std::move(values))
{
}

void NewsRequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    const QUrl url = info.requestUrl();
    const bool page = info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame;
    const bool afresh = page && !m_afresh.isEmpty() && url == m_afresh;
    if (afresh)
        m_afresh.clear();
    switch (RouteNewsRequest(m_portal, url, info.initiator(), page, afresh)) {
    case NewsRoute::WithHeaders:
        for (const auto &header : NewsHeadersForRequest(m_portal, url, m_values ? m_values() : std::nullopt))
            info.setHttpHeader(header.first, header.second);
        return;
    case NewsRoute::Plain:
        return;
    case NewsRoute::LoadAfresh:
        info.block(true);
        loadAfresh(url);
        return;
    case NewsRoute::Refuse:
        info.block(true);
        return;
    }
}

void NewsRequestInterceptor::loadAfresh(const QUrl &url)
{
    if (!m_loadAfresh)
        return;
    m_afresh = url;
    // Not from inside the engine's hook: the request in hand ends first.
    QMetaObject::invokeMethod(this, [this, url]() { if (m_loadAfresh) m_loadAfresh(url); }, Qt::QueuedConnection);
}

namespace {

// The engine sends a redirected request on with the headers of the request it follows, and only
// then asks the interceptor about it: blocking it there comes after the portal's headers have
// gone to the redirect's target. The page is asked before the redirect is followed, so a page's
// redirect away from the portal is stopped here and its target loaded afresh, with nothing of ours.
class NewsWebPage : public QWebEnginePage
{
public:
    // As many redirects away in a row as a browser follows; a loop among other hosts ends there.
    static constexpr int MaxRedirectsAway = 20;

    NewsWebPage(NewsRequestInterceptor *interceptor, QObject *parent)
        : QWebEnginePage(parent), m_interceptor(interceptor)
    {
        connect(this, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
            if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus)
                m_redirectsAway = 0;
        });
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        if (type != NavigationTypeRedirect || IsNewsPortalRequest(m_interceptor->portal(), url))
            return true;
        // A frame of the portal's page from elsewhere is refused anyway (RouteNewsRequest).
        if (isMainFrame && ++m_redirectsAway <= MaxRedirectsAway)
            m_interceptor->loadAfresh(url);
        return false;
    }

private:
    NewsRequestInterceptor *m_interceptor;
    int m_redirectsAway = 0;
};

} // namespace

NewsPage::NewsPage(NewsRequestInterceptor::ValuesProvider values, QWidget *parent)
    : QWebEngineView(parent), m_interceptor(new NewsRequestInterceptor(std::move(values), this))
{
    setObjectName(QStringLiteral("Chromium"));
    setPage(new NewsWebPage(m_interceptor, this));
    page()->setUrlRequestInterceptor(m_interceptor);
    m_interceptor->setLoadAfresh([this](const QUrl &url) {
        if (!m_closing)
            load(url);
    });
    // A failed load shows our own page, not the engine's with its Reload buttons.
    page()->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    connect(page(), &QWebEnginePage::loadingChanged, this, &NewsPage::loadingChanged);
}

void NewsPage::LoadNews(const QUrl &url)
{
    m_interceptor->setPortal(url);
    m_showsUnavailable = false;
    load(url);
}

void NewsPage::SetServerReachable(bool reachable)
{
    if (m_closing || m_interceptor->portal().isEmpty())
        return;
    if (!reachable && !m_showsUnavailable)
        showUnavailable();
    else if (reachable && m_showsUnavailable)
        LoadNews(m_interceptor->portal());
}

void NewsPage::loadingChanged(const QWebEngineLoadingInfo &info)
{
    if (m_closing || info.status() != QWebEngineLoadingInfo::LoadFailedStatus)
        return;
    if (IsNewsPortalRequest(m_interceptor->portal(), info.url()))
        showUnavailable();
}

void NewsPage::showUnavailable()
{
    m_showsUnavailable = true;
    setHtml(QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>News</title></head>"
                           "<body style=\"font-family: sans-serif; margin: 2em; color: #333;\">"
                           "<p>%1</p></body></html>")
                .arg(UnavailableText().toHtmlEscaped()));
}

void NewsPage::ParentFormClosing()
{
    // Nothing more is fetched for a window that goes away.
    m_closing = true;
    stop();
    page()->setUrlRequestInterceptor(nullptr);
}
