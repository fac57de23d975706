/*
 * Serves the three update operations from a release list in the data folder. autoUpdateService
 * refuses an unknown operation first, then loadRelease reads releases.json afresh on each call. A
 * missing file gives a Release with exists false. readReleaseList checks the list's ID, names,
 * time stamps, sizes and content paths, and contentPathOf keeps each path inside the data folder.
 * Each operation handler then reads its parameters from the request and builds a reply, and
 * sameFileName matches a client's file names to the release's regardless of separator kind and
 * letter case.
 */
#include "ServerAutoUpdate.h"
#include "JsonText.h"

#include "remote/HydraAutoUpdate_Intf.h"
#include "remote/RemoteError.h"
#include "base/VarnexError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

using namespace Wire;

namespace {

// The largest chunk of a file one GetFileData call may ask for.
constexpr qint32 MaxChunk = 4 * 1024 * 1024;
// The largest size a release may give a file: 2^53 bytes, the last whole number JSON's doubles
// all hold.
constexpr double MaxExactSize = 9007199254740992.0;

QString releaseFileName(const QString &dataDir)
{
    return QDir(dataDir).filePath(QStringLiteral("releases.json"));
}

// A content path must name a file inside the data folder ("x/.." names the folder itself).
QString contentPathOf(const QString &dataDir, const QString &relative, const QString &fileName)
{
    // A NUL ends the name where the system reads it, not where the list does.
    if (std::any_of(relative.begin(), relative.end(), [](QChar ch) { return ch.category() == QChar::Other_Control; }))
        throw VarnexError(QStringLiteral("releases.json: the path of %1 holds a control character").arg(fileName));
    // cleanPath collapses "." and ".." segments, so "a/../../b" becomes "../b" and is caught
    // below, while "a/.." becomes "." and is refused as the folder itself.
    const QString clean = QDir::cleanPath(relative);
    if (QDir::isAbsolutePath(clean) || clean == QLatin1String(".") || clean == QLatin1String("..")
        || clean.startsWith(QLatin1String("../")))
        throw VarnexError(QStringLiteral("releases.json: the path of %1 must lie inside the data folder").arg(fileName));
    // The cleaned relative path is joined to dataDir, so the result always starts with the data
    // folder's path.
    return QDir(dataDir).filePath(clean);
}

Release loadRelease(const QString &dataDir)
{
    QFile file(releaseFileName(dataDir));
    // A missing file is no error: the default Release has exists false, which verifyUpdateStatus
    // reads as no update and getUpdatesInfo as no files.
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw VarnexError(QStringLiteral("releases.json cannot be read: %1").arg(file.errorString()));
    // Parse errors from the whole text come back prefixed with "releases.json".
    return readReleaseList(file.readAll(), dataDir);
}

// File names are compared as the client lists them: separators of either kind, any letter case.
bool sameFileName(const QString &a, const QString &b)
{
    // Copies are needed because replace changes the string in place; e.g. "Bin\App.exe" and
    // "bin/app.EXE" compare equal.
    QString x = a, y = b;
    x.replace(QLatin1Char('\\'), QLatin1Char('/'));
    y.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return x.compare(y, Qt::CaseInsensitive) == 0;
}

Reply verifyUpdateStatus(const Release &release, const Request &request)
{
    const QString last = requiredParam(request, QStringLiteral("LastUpdateID"), Type::String).toString();
    // With no release, or with the client already at its ID, there is no update. E.g. release "r7"
    // and LastUpdateID "r6" give usNeedsUpdate with CurrentUpdateID "r7". Without a release, the
    // client's own ID is echoed back.
    const bool current = !release.exists || last == release.updateId;
    Reply reply;
    reply.results << Param::string(QStringLiteral("Result"), enumName(current ? usNoUpdates : usNeedsUpdate))
                  << Param::string(QStringLiteral("CurrentUpdateID"), release.exists ? release.updateId : last)
                  << Param::string(QStringLiteral("UserData"), release.userData);
    return reply;
}

Reply getUpdatesInfo(const Release &release, const Request &request)
{
    const QString updateId = requiredParam(request, QStringLiteral("UpdateID"), Type::String).toString();
    const THYFileUpdateInfoArray client = readFileUpdateInfoArray(requiredParam(request, QStringLiteral("ClientFiles"), Type::Array));
    THYFileUpdateInfoArray answer;
    if (release.exists) {
        // An installation that names another release gets every file; one that names none, or
        // this release, gets the files that it lacks or that differ in size or version.
        const bool everything = !updateId.isEmpty() && updateId != release.updateId;
        for (const ReleaseFile &rf : release.files) {
            bool wanted = everything;
            if (!wanted) {
                const auto it = std::find_if(client.begin(), client.end(),
                                             [&](const THYFileUpdateInfo &c) { return sameFileName(c.FileName, rf.info.FileName); });
                // A file is sent when the client does not list it or lists another size. A version
                // mismatch also counts, but only when the release gives a version. E.g. the client
                // lists app.exe at 100 bytes and the release at 120, so app.exe is sent.
                wanted = it == client.end() || it->Size != rf.info.Size
                    || (!rf.info.Version.isEmpty() && it->Version != rf.info.Version);
            }
            if (wanted)
                answer.append(rf.info);
        }
    }
    Reply reply;
    reply.results << Param{QStringLiteral("Result"), Type::Array, writeFileUpdateInfoArray(answer)};
    return reply;
}

Reply getFileData(const Release &release, const Request &request)
{
    const THYFileUpdateInfo wanted = THYFileUpdateInfo::read(requiredParam(request, QStringLiteral("UpdateInfo"), Type::Struct));
    // Both values arrive as Int32, so they fit qint64 with room to spare; only the sign and the
    // chunk cap need checking.
    const qint64 offset = requiredParam(request, QStringLiteral("Offset"), Type::Int32).toInteger();
    const qint64 count = requiredParam(request, QStringLiteral("Count"), Type::Int32).toInteger();
    if (offset < 0 || count < 0)
        throw VarnexError(QStringLiteral("Offset and Count must not be negative"));
    if (count > MaxChunk)
        throw VarnexError(QStringLiteral("Count may be at most %1 bytes (%2 was asked for)").arg(MaxChunk).arg(count));
    const auto it = std::find_if(release.files.begin(), release.files.end(),
                                 [&](const ReleaseFile &rf) { return sameFileName(rf.info.FileName, wanted.FileName); });
    // Without a release the file list is empty, so any name lands here.
    if (!release.exists || it == release.files.end())
        throw VarnexError(QStringLiteral("No file %1 in the current release").arg(wanted.FileName));
    if (it->contentPath.isEmpty())
        throw VarnexError(QStringLiteral("The server holds no content for %1").arg(wanted.FileName));
    QFile file(it->contentPath);
    if (!file.open(QIODevice::ReadOnly))
        throw VarnexError(QStringLiteral("The content of %1 cannot be read: %2").arg(wanted.FileName, file.errorString()));
    QByteArray data;
    // An offset at or past the end gives empty Data and Result 0, not an error.
    if (offset < file.size()) {
        if (!file.seek(offset))
            throw VarnexError(QStringLiteral("The content of %1 cannot be read: %2").arg(wanted.FileName, file.errorString()));
        // read returns at most count bytes, and fewer near the end. E.g. a 10 MiB file read at
        // offset 9 MiB with count 4 MiB yields 1 MiB.
        data = file.read(count);
        if (file.error() != QFileDevice::NoError)
            throw VarnexError(QStringLiteral("The content of %1 cannot be read: %2").arg(wanted.FileName, file.errorString()));
    }
    Reply reply;
    // data.size() is at most MaxChunk, so it fits qint32.
    reply.results << Param::int32(QStringLiteral("Result"), qint32(data.size())) << Param::binary(QStringLiteral("Data"), data);
    return reply;
}

} // namespace

Release readReleaseList(const QByteArray &json, const QString &dataDir)
{
    QJsonObject root;
    try {
        // The error is rethrown so that its message names the file.
        root = readJsonObject(json);
    } catch (const VarnexError &e) {
        throw VarnexError(QStringLiteral("releases.json: %1").arg(e.message()));
    }
    Release release;
    release.exists = true;
    release.updateId = root.value(QLatin1String("updateId")).toString();
    // A missing or non-string "updateId" reads as an empty string and is refused.
    if (release.updateId.isEmpty())
        throw VarnexError(QStringLiteral("releases.json needs a non-empty \"updateId\""));
    release.userData = root.value(QLatin1String("userData")).toString();
    // A missing "files" reads as an empty array, giving a release with no files. A non-object
    // entry reads as an empty object and fails on its name.
    const QJsonArray files = root.value(QLatin1String("files")).toArray();
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QJsonObject f = files.at(i).toObject();
        ReleaseFile rf;
        // Every listed file is offered as added or replaced and pending; the list has no other
        // operation.
        rf.info.Operation = uoAddOrReplace;
        rf.info.Status = fusPending;
        rf.info.FileName = f.value(QLatin1String("name")).toString();
        if (rf.info.FileName.isEmpty())
            throw VarnexError(QStringLiteral("releases.json: file %1 has no \"name\"").arg(i));
        rf.info.Version = f.value(QLatin1String("version")).toString();
        rf.info.UserData = f.value(QLatin1String("userData")).toString();
        const QString ts = f.value(QLatin1String("timeStamp")).toString();
        if (!ts.isEmpty()) {
            // Only ISO 8601 text is accepted, e.g. "2020-01-31T12:00:00".
            rf.info.TimeStamp = QDateTime::fromString(ts, Qt::ISODate);
            if (!rf.info.TimeStamp.isValid())
                throw VarnexError(QStringLiteral("releases.json: the timeStamp of %1 is not a date and time").arg(rf.info.FileName));
        }
        const QString path = f.value(QLatin1String("path")).toString();
        if (!path.isEmpty())
            rf.contentPath = contentPathOf(dataDir, path, rf.info.FileName);
        if (f.contains(QLatin1String("size"))) {
            // A whole number that a double holds exactly; beyond, its conversion is undefined.
            const double size = f.value(QLatin1String("size")).toDouble(-1);
            if (!(size >= 0 && size <= MaxExactSize && size == std::floor(size)))
                throw VarnexError(QStringLiteral("releases.json: the size of %1 must be a number of bytes").arg(rf.info.FileName));
            rf.info.Size = qint64(size);
        } else if (!rf.contentPath.isEmpty()) {
            // Without a "size", the size comes from the content file on disk; QFileInfo gives 0
            // for a file that does not exist.
            rf.info.Size = QFileInfo(rf.contentPath).size();
        }
        release.files.append(rf);
    }
    return release;
}

bool isAutoUpdateService(const QString &serviceName)
{
    return serviceName == HYAutoUpdateService_ServiceName;
}

Reply autoUpdateService(const QString &dataDir, const Request &request)
{
    const QString &op = request.operation;
    // Unknown operations are refused before releases.json is read, so they cost no file access.
    if (op != QLatin1String("VerifyUpdateStatus") && op != QLatin1String("GetUpdatesInfo") && op != QLatin1String("GetFileData"))
        throw ProtocolError(QStringLiteral("%1 has no operation \"%2\"").arg(request.service, op));
    const Release release = loadRelease(dataDir);
    if (op == QLatin1String("VerifyUpdateStatus"))
        return verifyUpdateStatus(release, request);
    if (op == QLatin1String("GetUpdatesInfo"))
        return getUpdatesInfo(release, request);
    return getFileData(release, request);
}
