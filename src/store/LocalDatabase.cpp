/*
 * Opens QIBASE connections on local database files through the embedded engine, changes a file's
 * stored page cache through a direct attachment of its own, and closes and removes connections by
 * name. ScopedConnection opens a connection when made and closes and removes it when it ends, and
 * it throws when the open fails.
 */
#include "store/LocalDatabase.h"

#include "base/VarnexError.h"
#include "store/FbStatus.h"

#include <QSqlError>

namespace {
void prepare(QSqlDatabase &db, const QString &path, const QString &user, const QString &password)
{
    db.setDatabaseName(path);
    db.setHostName(QString()); // local protocol: embedded, no server
    // An empty user falls back to the local database user, while the password is taken as given.
    db.setUserName(user.isEmpty() ? localDatabaseUser() : user);
    db.setPassword(password);
    db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
}
} // namespace

QSqlDatabase openLocalDatabaseAs(const QString &path, const QString &connectionName, const QString &user,
                                 const QString &password, QString *errorMessage)
{
    if (errorMessage)
        errorMessage->clear();
    // A connection already registered under the name is reused without opening it. It is then
    // closed so that the settings below apply to the next open.
    QSqlDatabase db = QSqlDatabase::contains(connectionName)
        ? QSqlDatabase::database(connectionName, false)
        : QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), connectionName);
    db.close();
    if (!db.isValid()) {
        if (errorMessage)
            *errorMessage = QStringLiteral("The Firebird database driver (QIBASE) is not available");
        return db;
    }
    if (path.isEmpty()) {
        if (errorMessage)
            *errorMessage = QStringLiteral("No database file was given");
        return db;
    }
    prepare(db, path, user, password);
    // The driver's error text can be blank, so the path is reported instead.
    if (!db.open() && errorMessage) {
        *errorMessage = db.lastError().text();
        if (errorMessage->trimmed().isEmpty())
            *errorMessage = QStringLiteral("Cannot open database '%1'").arg(path);
    }
    return db;
}

QSqlDatabase openLocalDatabase(const QString &path, const QString &connectionName, QString *errorMessage)
{
    return openLocalDatabaseAs(path, connectionName, localDatabaseUser(), localDatabasePassword(), errorMessage);
}

void setStoredPageCache(const QString &path, int pages)
{
    const QByteArray file = path.toUtf8(), user = localDatabaseUser().toUtf8(), password = localDatabasePassword().toUtf8();
    QByteArray dpb;
    dpb += char(isc_dpb_version1);
    // Each item is its tag, a one-byte length, then the value.
    const auto add = [&dpb](char item, const QByteArray &value) {
        dpb += item;
        dpb += char(value.size());
        dpb += value;
    };
    add(char(isc_dpb_user_name), user);
    add(char(isc_dpb_password), password);
    // For example, 2048 pages give the bytes 00 08 00 00.
    QByteArray count(4, Qt::Uninitialized);
    for (int i = 0; i < 4; ++i)
        count[i] = char((unsigned(pages) >> (8 * i)) & 0xff); // little-endian, as the library reads it
    add(char(isc_dpb_set_page_buffers), count);
    FbStatus status;
    isc_db_handle db = 0;
    isc_attach_database(status.vector(), short(file.size()), file.constData(), &db, short(dpb.size()), dpb.constData());
    // On failure this throws before detaching, since no attachment was made.
    status.throwIfFailed(QStringLiteral("Cannot set the page cache of %1").arg(path));
    FbStatus ignored;
    isc_detach_database(ignored.vector(), &db);
}

void closeDatabaseConnection(const QString &connectionName)
{
    if (!QSqlDatabase::contains(connectionName))
        return;
    {
        // The copy of the connection lives in its own block so that it is gone before
        // removeDatabase, which Qt otherwise warns about as still in use.
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        if (db.isOpen()) {
            db.rollback();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connectionName);
}

ScopedConnection::ScopedConnection(const QString &path, const QString &connectionName, const QString &what)
    : m_name(connectionName)
{
    QString error;
    const QSqlDatabase db = openLocalDatabase(path, connectionName, &error);
    if (!db.isOpen()) {
        // The failed connection is removed so that its name is not left registered.
        closeDatabaseConnection(connectionName);
        throw VarnexError(what + error);
    }
}

ScopedConnection::~ScopedConnection()
{
    closeDatabaseConnection(m_name);
}

QSqlDatabase ScopedConnection::database() const
{
    return QSqlDatabase::database(m_name, false);
}
