/*
 * Serves a fixed HTML news page for any GET whose path ends in "/varnexwebapp/news/index", naming
 * the signed-in officer when the request carries readable Basic credentials. The handler takes the
 * user name from the Authorization header with basicAuthUser, and newsPage builds the page from
 * the built-in items, HTML-escaping the name and each item's title and text, and returns it as
 * UTF-8 bytes.
 */
#include "ServerNews.h"

#include <httplib.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace {

struct NewsItem
{
    const char *date;
    const char *title;
    const char *text;
};

// The items are shown in the order of this array.
const NewsItem DemoNews[] = {
    {"2026-11-30", "New laboratory codes for feed micro analysis",
     "The regional laboratory has new codes for micro-biological feed analyses. They arrive with the next "
     "synchronisation; templates that use the old codes should be reviewed."},
    {"2026-10-14", "Winter sampling programme",
     "The winter programme concentrates on imported spices and on compound feed for poultry. The guidance "
     "document in the Help menu has the details."},
    {"2026-09-02", "Planned server maintenance",
     "The central server is unavailable on Saturday from 06:00 to 09:00. Samples can be recorded as usual; "
     "they are sent at the next synchronisation."},
};

QByteArray newsPage(const QString &user)
{
    QStringList html;
    html << QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Varnex news</title>"
                           "<style>body{font-family:sans-serif;margin:2em;color:#222}"
                           "h1{font-size:1.4em}h2{font-size:1.1em;margin-bottom:0.2em}"
                           ".date{color:#777;font-size:0.9em}.user{color:#555}</style></head><body>")
         << QStringLiteral("<h1>Varnex news</h1>");
    // An empty name, meaning no readable credentials, leaves out the "Signed in as" line.
    if (!user.isEmpty())
        html << QStringLiteral("<p class=\"user\">Signed in as %1</p>").arg(user.toHtmlEscaped());
    html << QStringLiteral("<ul>");
    for (const NewsItem &item : DemoNews) {
        html << QStringLiteral("<li><h2>%1</h2><div class=\"date\">%2</div><p>%3</p></li>")
                    .arg(QString::fromUtf8(item.title).toHtmlEscaped(), QString::fromUtf8(item.date),
                         QString::fromUtf8(item.text).toHtmlEscaped());
    }
    html << QStringLiteral("</ul></body></html>");
    return html.join(QLatin1Char('\n')).toUtf8();
}

} // namespace

QString basicAuthUser(const std::string &header)
{
    // The scheme's name is taken in any letter case, and blanks may follow it.
    const QByteArray value = QByteArray::fromStdString(header).trimmed();
    // Scheme is the length of "Basic"; the value must reach past it, so a trimmed "Basic " of size
    // 5 is rejected.
    constexpr qsizetype Scheme = 5;
    // The character after the scheme must be a blank: "Basic dXNlcjpwdw==" passes, "Basicx..."
    // does not.
    if (value.size() <= Scheme || qstrnicmp(value.constData(), Scheme, "Basic", Scheme) != 0 || (value[Scheme] != ' ' && value[Scheme] != '\t'))
        return {};
    // With AbortOnBase64DecodingErrors, any invalid Base64 makes the result false and the name
    // empty.
    const auto decoded = QByteArray::fromBase64Encoding(value.mid(Scheme).trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    const qsizetype colon = decoded.decoded.indexOf(':');
    // No colon gives -1 and a leading colon gives 0, both returning empty; "user:pw" has its colon
    // at 4 and yields "user".
    if (colon <= 0)
        return {};
    const QString user = QString::fromUtf8(decoded.decoded.left(colon));
    // A name with a control character in it (a line end, a NUL) is no name to show.
    const bool control = std::any_of(user.begin(), user.end(), [](QChar ch) { return ch.category() == QChar::Other_Control; });
    return control ? QString() : user;
}

void registerNewsPage(httplib::Server &server)
{
    // The leading ".*" lets any path prefix match.
    server.Get(R"(.*/varnexwebapp/news/index)", [](const httplib::Request &req, httplib::Response &res) {
        const QByteArray body = newsPage(basicAuthUser(req.get_header_value("Authorization")));
        res.set_content(body.constData(), size_t(body.size()), "text/html; charset=utf-8");
    });
}
