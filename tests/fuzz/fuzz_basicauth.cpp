// The Authorization header's value as the server's news page reads it: a user name read is one
// that Basic credentials of its own give back the same, and holds no colon and no control character.
#include "FuzzCheck.h"
#include "ServerNews.h"

#include <QByteArray>

#include <algorithm>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString user = basicAuthUser(std::string(reinterpret_cast<const char *>(data), size));
    if (user.isEmpty())
        return 0;
    FUZZ_CHECK(!user.contains(QLatin1Char(':')));
    FUZZ_CHECK(std::none_of(user.begin(), user.end(), [](QChar ch) { return ch.category() == QChar::Other_Control; }));
    const QByteArray credentials = (user.toUtf8() + ":password").toBase64();
    FUZZ_CHECK(basicAuthUser("Basic " + credentials.toStdString()) == user);
    return 0;
}
