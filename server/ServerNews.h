#pragma once

#include <QString>

#include <string>

namespace httplib {
class Server;
}

// The news page that the desktop program shows in its main window: GET on any path ending in
// "/varnexwebapp/news/index" answers a small HTML page listing the news items.
void registerNewsPage(httplib::Server &server);

// The officer named by the Basic credentials of an Authorization header's value (RFC 7617): the
// user name before the first colon of the decoded credentials. Empty when the header carries none,
// or a name that is empty, not Base64 or holds a control character.
QString basicAuthUser(const std::string &header);
