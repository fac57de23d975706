#include "ServerFailure.h"

#include "base/VarnexError.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace {

// What the failed call was doing, by operation; any other: "carry out the request".
struct Lead
{
    const char *operation;
    const char *words;
};
constexpr Lead Leads[] = {
    {"UpdateData", "the central server could not store the change"},
    {"ExecuteCommand", "the central server could not store the change"},
    {"GetData", "the central server could not read the data"},
    {"GetSchema", "the central server could not read the data"},
};

// Why, found in the failure's own text; the first row that matches tells. `refused`: the database
// refused the values of the request, which another request may not meet (it is not the server
// failing as a whole).
struct Cause
{
    const char *pattern;
    const char *words;
    bool refused;
};
constexpr Cause Causes[] = {
    {"No space left on device|File too large|Disk quota exceeded", "its disk is full", false},
    {"operation was cancelled", "it was stopping, and kept nothing of the request", false},
    // A column's own rules (NOT NULL, a domain), a key, a foreign key and a CHECK constraint,
    // whose words differ ("violation of ... constraint", "violates CHECK constraint").
    {"validation error|violation of .*constraint|violation of PRIMARY or UNIQUE KEY|violates CHECK constraint",
     "its database refused a value sent", true},
};
constexpr const char *UnknownCause = "it failed";

QString textOf(const std::exception &e)
{
    if (const auto *v = dynamic_cast<const VarnexError *>(&e))
        return v->message();
    return QString::fromLocal8Bit(e.what());
}

} // namespace

ServerFailure ServerFailure::describe(const QString &operation, const std::exception &e)
{
    QString lead = QStringLiteral("the central server could not carry out the request");
    for (const Lead &l : Leads)
        if (operation == QLatin1String(l.operation))
            lead = QString::fromLatin1(l.words);
    const QString text = textOf(e);
    QString why = QString::fromLatin1(UnknownCause);
    bool refused = false;
    for (const Cause &c : Causes) {
        if (QRegularExpression(QString::fromLatin1(c.pattern), QRegularExpression::CaseInsensitiveOption).match(text).hasMatch()) {
            why = QString::fromLatin1(c.words);
            refused = c.refused;
            break;
        }
    }
    ServerFailure f;
    f.reference = QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')).toUpper();
    f.errorClass = refused ? QStringLiteral("ServerError") : QStringLiteral("ServerFailure");
    f.message = QStringLiteral("%1: %2 (server reference %3)").arg(lead, why, f.reference);
    return f;
}

QString ServerFailure::logLine(const QString &service, const QString &operation, const std::exception &e) const
{
    // One line per failure: the detail may span lines, the log keeps it on one.
    QString text = textOf(e);
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QStringLiteral("varnex-server: %1 reference %2: %3.%4 failed: %5")
        .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODate), reference, service, operation, text);
}
