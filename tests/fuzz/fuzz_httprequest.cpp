// A request as it arrives on a connection of the server: its head read, its body framed by its
// length or read as chunks (at once and in small pieces, to the same end), then the head as
// rewritten handed to httplib with that body, which must see exactly that body and nothing more.
#include "FuzzCheck.h"
#include "HttpFraming.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

namespace {

constexpr qint64 MaxBody = 64 * 1024;

struct Chunked
{
    HttpFraming::ChunkReader::Step step;
    std::string body;
    std::string after; // what is left of the input, for the next request
};

// The chunked body of `in`, handed to the reader `piece` bytes at a time.
Chunked readChunks(const std::string &in, size_t piece)
{
    HttpFraming::ChunkReader reader(MaxBody);
    Chunked out{HttpFraming::ChunkReader::Step::More, {}, {}};
    std::string pending;
    size_t at = 0;
    for (;;) {
        out.step = reader.take(pending, out.body);
        while (out.step == HttpFraming::ChunkReader::Step::Chunk) {
            FUZZ_CHECK(reader.total() <= MaxBody);
            out.step = reader.take(pending, out.body);
        }
        if (out.step != HttpFraming::ChunkReader::Step::More || at >= in.size())
            break;
        pending.append(in, at, piece);
        at += piece;
    }
    FUZZ_CHECK(qint64(out.body.size()) <= reader.total());
    if (out.step == HttpFraming::ChunkReader::Step::End)
        FUZZ_CHECK(qint64(out.body.size()) == reader.total());
    if (out.step == HttpFraming::ChunkReader::Step::Refused)
        FUZZ_CHECK(reader.status() == 400 || reader.status() == 413);
    out.after = pending + in.substr(std::min(at, in.size()));
    return out;
}

bool equalsIgnoringCase(const std::string &a, const char *b)
{
    return qstricmp(a.c_str(), b) == 0;
}

// The head as httplib is to read it: lines that end in CRLF and hold no other CR, LF or NUL, none
// of them framing the body, the first a method, a target and HTTP/1.x parted by single blanks.
void checkRewritten(const std::string &head)
{
    FUZZ_CHECK(head.size() >= 2 && head.compare(head.size() - 2, 2, "\r\n") == 0);
    const std::string requestLine = head.substr(0, head.find("\r\n"));
    const size_t first = requestLine.find(' '), last = requestLine.rfind(' ');
    FUZZ_CHECK(first != std::string::npos && first > 0 && last > first + 1 && requestLine.find(' ', first + 1) == last);
    FUZZ_CHECK(requestLine.compare(last + 1, std::string::npos, "HTTP/1.1") == 0 || requestLine.compare(last + 1, std::string::npos, "HTTP/1.0") == 0);
    for (size_t from = 0; from < head.size();) {
        const size_t end = head.find("\r\n", from);
        const std::string line = head.substr(from, end - from);
        FUZZ_CHECK(line.find_first_of(std::string("\r\n\0", 3)) == std::string::npos);
        if (from > 0) {
            const std::string name = line.substr(0, line.find(':'));
            FUZZ_CHECK(!equalsIgnoringCase(name, "Content-Length") && !equalsIgnoringCase(name, "Transfer-Encoding"));
        }
        from = end + 2;
    }
}

struct Seen
{
    std::string body;
    size_t lengths = 0;
    std::string length;
    bool transferEncoding = false;
};
std::optional<Seen> seen;

HttpFraming::Routes &routes()
{
    static HttpFraming::Routes *r = [] {
        auto *routes = new HttpFraming::Routes;
        routes->Post(".*", [](const httplib::Request &req, httplib::Response &) {
            seen = Seen{req.body, req.get_header_value_count("Content-Length"), req.get_header_value("Content-Length"),
                        req.has_header("Transfer-Encoding")};
        });
        return routes;
    }();
    return *r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string in(reinterpret_cast<const char *>(data), size);
    const HttpFraming::RequestHead head = HttpFraming::readHead(in, MaxBody);
    if (!head.complete || head.refusal)
        return 0;
    FUZZ_CHECK(head.bodyAt > 0 && size_t(head.bodyAt) <= in.size());
    FUZZ_CHECK(head.length <= MaxBody && !(head.chunked && head.hasLength));
    checkRewritten(head.rewritten);

    const std::string rest = in.substr(size_t(head.bodyAt));
    std::string body;
    if (head.chunked) {
        const Chunked whole = readChunks(rest, rest.size() + 1);
        const Chunked pieces = readChunks(rest, 1 + size % 7);
        FUZZ_CHECK(whole.step == pieces.step);
        if (whole.step != HttpFraming::ChunkReader::Step::End)
            return 0;
        FUZZ_CHECK(whole.body == pieces.body && whole.after == pieces.after);
        body = whole.body;
    } else {
        if (rest.size() < size_t(head.length))
            return 0;
        body = rest.substr(0, size_t(head.length));
    }

    const std::string framed = head.rewritten + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    std::string answer;
    bool closes = false;
    HttpFraming::BufferStream stream(framed, body, answer, "127.0.0.1", 1);
    seen.reset();
    routes().process_request(stream, true, closes, nullptr);
    if (seen) {
        FUZZ_CHECK(seen->body == body);
        FUZZ_CHECK(seen->lengths == 1 && seen->length == std::to_string(body.size()) && !seen->transferEncoding);
        FUZZ_CHECK(stream.unread() == 0);
    }
    return 0;
}
