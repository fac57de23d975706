#pragma once

#include <QString>

#include <exception>

// What a caller is told when a call fails inside the server (its database, its disk, anything
// that is not a refusal worded for the caller), and what the server's log keeps of it. The
// caller gets the cause in words and a reference; the log gets the same reference with the
// failure's own text (file paths, statements), which never travels.
struct ServerFailure
{
    QString errorClass; // "ServerFailure", or "ServerError" when the database refused the values sent
    QString message;    // the words and the reference, as docs/wire.md says
    QString reference;

    // The failure of a call of `operation`, told in words, with a fresh reference.
    static ServerFailure describe(const QString &operation, const std::exception &e);
    // The line the server's log keeps of it.
    QString logLine(const QString &service, const QString &operation, const std::exception &e) const;
};
