// A page of the server's rows as the synchronisation checks it before applying anything: the
// first line "after ceiling", then one row a line, "id stamp text" ("-" for a null id or stamp).
// A page taken has every stamp above the mark and the row's before it and at most the ceiling, no
// id twice and no text longer than its column; the mark it reaches is its last stamp. A page
// refused lacks one of those.
#include "FuzzCheck.h"
#include "remote/RemoteError.h"
#include "sync/SyncPageCheck.h"

#include <QSet>

#include <cstdint>
#include <optional>

namespace {

std::optional<qint64> number(const QString &text)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QStringList lines = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)).split(QLatin1Char('\n'));
    const QStringList head = lines.value(0).split(QLatin1Char(' '));
    const std::optional<qint64> after = number(head.value(0)), ceiling = number(head.value(1));
    if (!after || !ceiling)
        return 0;
    constexpr int CodeLength = 8;
    constexpr qint64 RowBytes = 64;
    DataTable page({FieldDef{QStringLiteral("ID"), FieldType::Int64}, FieldDef{QStringLiteral("UPDATE_ID"), FieldType::Int64},
                    FieldDef{QStringLiteral("CODE"), FieldType::String}});
    const QList<FieldDef> local{FieldDef{QStringLiteral("ID"), FieldType::Int64}, FieldDef{QStringLiteral("UPDATE_ID"), FieldType::Int64},
                                FieldDef{QStringLiteral("CODE"), FieldType::String, CodeLength}};
    for (qsizetype i = 1; i < lines.size() && i <= 1000; ++i) {
        if (lines.at(i).isEmpty())
            continue;
        const QStringList parts = lines.at(i).split(QLatin1Char(' '));
        const std::optional<qint64> id = number(parts.value(0)), stamp = number(parts.value(1));
        page.appendRow({id ? QVariant(*id) : QVariant(), stamp ? QVariant(*stamp) : QVariant(), parts.mid(2).join(QLatin1Char(' '))});
    }

    // What the check must decide, worked out plainly.
    bool sound = true;
    qint64 before = *after;
    QSet<qint64> ids;
    for (int r = 0; r < page.rowCount() && sound; ++r) {
        const QVariant id = page.value(r, 0), stamp = page.value(r, 1);
        sound = !id.isNull() && !stamp.isNull() && stamp.toLongLong() > before && stamp.toLongLong() <= *ceiling
            && !ids.contains(id.toLongLong());
        ids.insert(id.toLongLong());
        before = stamp.toLongLong();
    }
    try {
        const qint64 mark = SyncPageCheck::checkStamps(page, QStringLiteral("t"), *after, *ceiling);
        FUZZ_CHECK(sound);
        FUZZ_CHECK(mark == (page.rowCount() ? page.value(page.rowCount() - 1, 1).toLongLong() : *after));
        FUZZ_CHECK(page.rowCount() == 0 || SyncPageCheck::highestStamp(page) == mark);
    } catch (const ProtocolError &e) {
        FUZZ_CHECK(!sound);
        FUZZ_CHECK(!e.message().isEmpty());
    }

    bool fits = true;
    for (int r = 0; r < page.rowCount(); ++r) {
        const QString code = page.value(r, 2).toString();
        fits = fits && code.toUcs4().size() <= CodeLength && 8 + 8 + 2 * code.size() <= RowBytes;
    }
    try {
        SyncPageCheck::checkValues(page, QStringLiteral("t"), local, RowBytes);
        FUZZ_CHECK(fits);
    } catch (const ProtocolError &e) {
        FUZZ_CHECK(!fits);
        FUZZ_CHECK(e.message().size() < 1000);
    }
    return 0;
}
