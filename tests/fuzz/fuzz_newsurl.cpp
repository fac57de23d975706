// The news page's URL checks, which decide whether the officer's credentials go with a request:
// the input is a server address, a line feed, a request URL, a line feed and a text put into every
// header value. The news URL made of an address is a web URL the checks take for the portal, and
// made again of itself gives itself; a request passes only to the portal's scheme, host and port,
// and is judged the same once written out and read back (as the browser hands it on); no header
// value holds a control character.
#include "FuzzCheck.h"
#include "core/NewsHeaders.h"

#include <QByteArray>

#include <algorithm>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> parts = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)).split('\n');
    const QString address = QString::fromUtf8(parts.value(0));
    const QUrl request(QString::fromUtf8(parts.value(1)));
    const QString text = QString::fromUtf8(parts.mid(2).join('\n'));

    const QUrl portal = NewsUrlFromServerAddress(address);
    const NewsHeaderValues values{text, text, text, text, text, text, text};
    if (portal.isEmpty()) {
        FUZZ_CHECK(!IsNewsPortalRequest(portal, request));
        FUZZ_CHECK(NewsHeadersForRequest(portal, request, values).isEmpty());
        return 0;
    }
    FUZZ_CHECK(portal.scheme() == QLatin1String("http") || portal.scheme() == QLatin1String("https"));
    FUZZ_CHECK(IsNewsPortalRequest(portal, portal));
    FUZZ_CHECK(NewsUrlFromServerAddress(portal.toString()) == portal);

    const bool passes = IsNewsPortalRequest(portal, request);
    FUZZ_CHECK(IsNewsPortalRequest(portal, QUrl(request.toString(QUrl::FullyEncoded))) == passes);
    const NewsHeaderList headers = NewsHeadersForRequest(portal, request, values);
    FUZZ_CHECK(headers.isEmpty() != passes);
    if (!passes)
        return 0;
    FUZZ_CHECK(request.scheme() == portal.scheme());
    FUZZ_CHECK(request.host().compare(portal.host(), Qt::CaseInsensitive) == 0);
    for (const auto &[name, value] : headers)
        FUZZ_CHECK(std::none_of(value.begin(), value.end(),
                                [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }));
    FUZZ_CHECK(NewsHeadersForRequest(portal, request, std::nullopt).isEmpty());
    return 0;
}
