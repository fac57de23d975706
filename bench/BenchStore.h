#pragma once

// A fresh copy of the template store for a benchmark, as a new user's store starts.

#include "store/LocalDatabase.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

// Copies the template store into dir under name; its path.
inline QString copyTemplate(const QTemporaryDir &dir, const QString &name)
{
    const QString path = dir.filePath(name);
    QFile::copy(QStringLiteral(VARNEX_BIN_DIR "/database_template.fdb"), path);
    QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}

// The connection text of the store at path, as the synchronisation takes it.
inline QString connectionText(const QString &path)
{
    return QStringLiteral("DataBase=%1\nUser_Name=%2\nPassword=%3").arg(path, localDatabaseUser(), localDatabasePassword());
}
