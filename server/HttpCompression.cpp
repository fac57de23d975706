#include "HttpCompression.h"

#include "base/VarnexError.h"

#include <QHash>
#include <QList>

#include <zlib.h>

#include <algorithm>
#include <deque>
#include <limits>

namespace HttpCompression {

namespace {

constexpr qsizetype SmallAnswer = 64 * 1024;

// The answers of at most RecentSize compressed last on this thread, with what they became: the
// pages of a pass that find nothing are the same few answers again and again (a table's field
// definitions and no rows), and compressing them cost more than all the rest of answering them.
struct Compressed
{
    QByteArray body, coding, out;
};
constexpr qsizetype RecentSize = 32 * 1024;
constexpr size_t RecentAnswers = 8;
thread_local std::deque<Compressed> t_recent; // the most recent first

QByteArray deflateBody(const QByteArray &body, const QByteArray &coding);

} // namespace

QByteArray chooseCoding(const QByteArray &acceptEncoding)
{
    QHash<QByteArray, double> weights;
    for (const QByteArray &item : acceptEncoding.split(',')) {
        const QList<QByteArray> parts = item.split(';');
        const QByteArray name = parts.first().trimmed().toLower();
        if (name.isEmpty())
            continue;
        double q = 1.0;
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const QByteArray parameter = parts.at(i).trimmed().toLower();
            if (parameter.startsWith("q=")) {
                bool ok = false;
                q = parameter.mid(2).toDouble(&ok);
                if (!ok)
                    q = 0.0;
            }
        }
        weights.insert(name, q);
    }
    const auto accepts = [&](const QByteArray &coding) {
        return weights.value(coding, weights.value("*", 0.0)) > 0.0;
    };
    if (accepts("gzip"))
        return "gzip";
    if (accepts("deflate"))
        return "deflate";
    return {};
}

QByteArray compress(const QByteArray &body, const QByteArray &coding)
{
    if (body.size() > RecentSize)
        return deflateBody(body, coding);
    const auto same = [&](const Compressed &c) { return c.coding == coding && c.body == body; };
    if (const auto it = std::find_if(t_recent.begin(), t_recent.end(), same); it != t_recent.end()) {
        Compressed found = std::move(*it);
        t_recent.erase(it);
        t_recent.push_front(std::move(found));
        return t_recent.front().out;
    }
    t_recent.push_front({body, coding, deflateBody(body, coding)});
    if (t_recent.size() > RecentAnswers)
        t_recent.pop_back();
    return t_recent.front().out;
}

namespace {

QByteArray deflateBody(const QByteArray &body, const QByteArray &coding)
{
    z_stream stream{};
    // A hash table of matches as large as the body: most answers are a few KiB, and zlib's
    // default table (32 Ki entries, cleared for every answer, and as large a buffer of symbols)
    // cost more than compressing them. The window stays the largest, which the header of the
    // zlib format names.
    int hashBits = 8;
    while (hashBits < 15 && (qsizetype(1) << hashBits) < body.size())
        ++hashBits;
    const int memLevel = hashBits - 7;
    const int windowBits = coding == "gzip" ? 15 + 16 : 15;
    // A small answer is mostly a table's field definitions: the fastest level makes them about a
    // sixth larger than the default level, in a fifth of its time.
    const int level = body.size() < SmallAnswer ? Z_BEST_SPEED : Z_DEFAULT_COMPRESSION;
    if (deflateInit2(&stream, level, Z_DEFLATED, windowBits, memLevel, Z_DEFAULT_STRATEGY) != Z_OK)
        throw VarnexError(QStringLiteral("Cannot start compressing the answer"));
    QByteArray out;
    qsizetype done = 0;
    char buffer[64 * 1024];
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        if (stream.avail_in == 0 && done < body.size()) {
            const qsizetype take = std::min<qsizetype>(body.size() - done, std::numeric_limits<uInt>::max() / 2);
            stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(body.constData() + done));
            stream.avail_in = uInt(take);
            done += take;
        }
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = sizeof buffer;
        rc = deflate(&stream, done == body.size() ? Z_FINISH : Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
            deflateEnd(&stream);
            throw VarnexError(QStringLiteral("Cannot compress the answer"));
        }
        out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
    }
    deflateEnd(&stream);
    return out;
}

} // namespace

} // namespace HttpCompression
