#pragma once

#include "remote/HydraAutoUpdate_Intf.h"
#include "remote/WireCodec.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The update service "HYAutoUpdateService" (library "HydraAutoUpdate"). It answers from the
// release list DIR/releases.json of the server's data folder (docs/autoupdate.md), read afresh on
// every call, so that a release can be published while the server runs. Without that file there
// is no update.
bool isAutoUpdateService(const QString &serviceName);
Wire::Reply autoUpdateService(const QString &dataDir, const Wire::Request &request);

struct ReleaseFile
{
    THYFileUpdateInfo info;
    QString contentPath; // empty: the server lists the file but cannot hand it out
};

struct Release
{
    bool exists = false;
    QString updateId;
    QString userData;
    QList<ReleaseFile> files;
};

// Reads the text of a release list; every content path lies inside dataDir. Throws VarnexError
// naming what is wrong.
Release readReleaseList(const QByteArray &json, const QString &dataDir);
