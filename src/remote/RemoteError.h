#pragma once

#include "base/VarnexError.h"

#include <QRegularExpression>

// Failures of a remote call. Every one carries the text to show; className() names the kind of
// failure the way the field-reading message and the logs print it.
class RemoteError : public VarnexError
{
public:
    explicit RemoteError(const QString &message) : VarnexError(message) {}
    virtual QString className() const { return QStringLiteral("RemoteError"); }
};

// The server could not be reached or did not answer in time, or HTTP failed.
class TransportError : public RemoteError
{
public:
    using RemoteError::RemoteError;
    QString className() const override { return QStringLiteral("TransportError"); }
};

// A message that does not follow the wire format (garbage, truncated, wrong type).
class ProtocolError : public RemoteError
{
public:
    using RemoteError::RemoteError;
    QString className() const override { return QStringLiteral("ProtocolError"); }
};

// The server answered with an error; the message is the server's text.
class ServerError : public RemoteError
{
public:
    ServerError(const QString &serverClass, const QString &message)
        : RemoteError(message), m_serverClass(serverClass) {}
    QString className() const override { return QStringLiteral("ServerError"); }
    QString serverClass() const { return m_serverClass; }
    // The server failed in itself (its store, its disk), not over what this request asked:
    // other requests are likely to meet the same failure.
    bool isServerFailure() const { return m_serverClass == QLatin1String("ServerFailure"); }
    // The message without the reference the server may end it with (docs/wire.md, "Errors"):
    // two failures with the same cause have the same cause() and different references.
    QString cause() const { return QString(message()).remove(referencePattern()); }
    // The reference the message ends with; empty when it has none.
    QString reference() const { return referencePattern().match(message()).captured(1); }

private:
    static const QRegularExpression &referencePattern()
    {
        static const QRegularExpression pattern(QStringLiteral(" \\(server reference ([0-9A-F]+)\\)$"));
        return pattern;
    }

    QString m_serverClass;
};
