/*
 * Turns update-settings sections into search entries and configured objects, lists the program's
 * files that those entries select, and asks the update service which of them it would replace.
 * THYFileUpdateHelper splits a search mask into a folder and a file mask, lists the matching files
 * and records each collapsed name once, compared in any letter case. SetObjectProperties creates
 * an object by class name when none is given, then writes the other lines into its writable
 * meta-properties. THYAutoUpdateClient builds the file list from FileSearchInfo and checks the
 * types of Channel and Message before each service call. It marks updates whose temporary download
 * file already exists, so a caller can resume them.
 */
#include "update/HYAutoUpdateClient.h"

#include "update/UpdateComponents.h"
#include "remote/RemoteError.h"
#include "update/HYFileUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaProperty>

#include <algorithm>

// ---------------------------------------------------------------------------------------------
// File scan

int THYFileUpdateHelper::ScanForFiles(const THYFileSearchInfo &info, THYFileUpdateInfoArray &list, bool clearList) const
{
    // With clearList false, entries from earlier calls stay in the list and also count as
    // duplicates for this scan. The return value counts only the files added by this call.
    if (clearList)
        list.clear();
    // The folder split below searches only for '/', so after macro expansion the mask is converted
    // first; this lets either separator mark the folder part.
    const QString mask = toSlashes(ExpandPathMacros(info.SearchMask));
    const qsizetype slash = mask.lastIndexOf(QLatin1Char('/'));
    QString folder = slash < 0 ? QString() : mask.left(slash);
    const QString fileMask = slash < 0 ? mask : mask.mid(slash + 1);
    if (slash == 0)
        folder = QStringLiteral("/");
    // An empty folder also counts as relative, so a bare mask lists the program folder itself.
    if (QDir::isRelativePath(folder))
        folder = QDir(pathMacroFolders().application).filePath(folder);
    return AddDirectoryFiles(QDir::cleanPath(folder), fileMask, list, info.Recursive);
}

int THYFileUpdateHelper::AddDirectoryFiles(const QString &folder, const QString &mask, THYFileUpdateInfoArray &list,
                                           bool recursive) const
{
    int added = 0;
    for (const QFileInfo &file : ListFolderFiles(folder, mask, recursive)) {
        // The list stores the collapsed form, not the absolute path, so duplicate checks and
        // everything read from the list use that form.
        const QString name = CollapsePathMacros(file.filePath());
        // The first entry to record a name wins; a later match keeps the earlier entry's size and
        // time stamp.
        if (FindFileUpdate(name, list) >= 0)
            continue;
        THYFileUpdateInfo info;
        info.Operation = uoClient;
        info.FileName = name;
        info.Size = file.size();
        info.TimeStamp = file.lastModified().toLocalTime();
        // Files carry no version resource on this platform: the version text stays empty.
        list.append(info);
        ++added;
    }
    return added;
}

// Linear scan, so each added file costs one pass over the list. Building a large list is therefore
// quadratic in its length.
int THYFileUpdateHelper::FindFileUpdate(const QString &fileName, const THYFileUpdateInfoArray &list)
{
    for (int i = 0; i < list.size(); ++i)
        if (list.at(i).FileName.compare(fileName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Settings sections

namespace {

// The first line whose key matches in any letter case wins. A missing key gives an empty QString.
QString valueOf(const SettingsLines &lines, const QString &key)
{
    for (const auto &line : lines)
        if (line.first.compare(key, Qt::CaseInsensitive) == 0)
            return line.second;
    return {};
}

// Considers only writable properties, in meta-object index order, and matches names in any letter
// case. Returns an invalid QMetaProperty when nothing matches, which the caller checks with
// isValid().
QMetaProperty findProperty(const QObject *object, const QString &name)
{
    const QMetaObject *meta = object->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        if (p.isWritable() && QString::fromLatin1(p.name()).compare(name, Qt::CaseInsensitive) == 0)
            return p;
    }
    return {};
}

} // namespace

void SetObjectProperties(const SettingsLines &lines, QObject *&object, const QString &classKey, QObject *owner,
                         const TraceSink &trace)
{
    // Every ignored line goes through this sink, so a caller that passes a TraceSink receives the
    // messages instead of the Qt warning log.
    const auto report = [&trace](const QString &text) {
        if (trace)
            trace(text);
        else
            qWarning("%s", qPrintable(text));
    };
    // The object pointer is passed by reference, so the caller gets the newly created object. A
    // given object keeps its parent, and a new one gets a parent only when owner is non-null.
    if (!object) {
        object = ComponentRegistry::create(valueOf(lines, classKey));
        if (owner)
            object->setParent(owner);
    }
    const QString className = QString::fromLatin1(object->metaObject()->className());
    for (const auto &[name, value] : lines) {
        // The class line chose the type above and is not a property, so it is skipped here.
        if (name.compare(classKey, Qt::CaseInsensitive) == 0)
            continue;
        const QMetaProperty property = findProperty(object, name);
        if (!property.isValid()) {
            report(QStringLiteral("%1 has no property \"%2\"; the setting is ignored").arg(className, name));
            continue;
        }
        // Only Bool, QString and Int properties are written. For any other type set stays false
        // and the line is reported. For example, "Active=yes" on a Boolean is reported because
        // only TRUE or FALSE are accepted.
        const QMetaType::Type type = QMetaType::Type(property.metaType().id());
        const QString upper = value.toUpper();
        bool set = false;
        if (type == QMetaType::Bool) {
            if (upper == QLatin1String("TRUE") || upper == QLatin1String("FALSE"))
                set = property.write(object, upper == QLatin1String("TRUE"));
        } else if (type == QMetaType::QString) {
            set = property.write(object, value);
        } else if (type == QMetaType::Int) {
            bool ok = false;
            // Blanks are trimmed before parsing, so " 42 " writes 42 while "4x" fails. The &&
            // below skips the write when parsing fails.
            const int n = value.trimmed().toInt(&ok);
            set = ok && property.write(object, n);
        }
        // A write that the property itself refuses is reported the same way as a value of the
        // wrong form.
        if (!set)
            report(QStringLiteral("%1.%2 cannot take the value \"%3\"; the setting is ignored").arg(className, name, value));
    }
}

THYFileSearchInfo parseFileSearchInfo(const QString &value)
{
    THYFileSearchInfo info;
    const qsizetype comma = value.indexOf(QLatin1Char(','));
    const QString maskPart = comma < 0 ? value : value.left(comma);
    if (comma >= 0) {
        const QString flag = value.mid(comma + 1).trimmed().toUpper();
        info.Recursive = flag == QLatin1String("RECURSIVE") || flag == QLatin1String("TRUE");
    }
    const qsizetype bar = maskPart.indexOf(QLatin1Char('|'));
    info.SearchMask = bar < 0 ? maskPart : maskPart.left(bar);
    info.TargetClientDirectory = bar < 0 ? QString() : maskPart.mid(bar + 1);
    return info;
}

void LoadFileSearchInfo(THYFileSearchInfoCollection &collection, const SettingsLines &lines)
{
    // The collection is replaced, not appended to. Each line's value is parsed on its own, in file
    // order.
    collection.clear();
    for (const auto &line : lines)
        collection.append(parseFileSearchInfo(line.second));
}

// ---------------------------------------------------------------------------------------------
// Client

THYAutoUpdateClient::THYAutoUpdateClient(QObject *parent) : QObject(parent)
{
}

// Each call builds a new proxy. The checks run in a fixed order, channel type then message type
// then target URL, and throw VarnexError at the first failure. Message is only type-checked; it is
// not passed to Create.
std::unique_ptr<IHYAutoUpdateService> THYAutoUpdateClient::service() const
{
    auto *channel = qobject_cast<HttpChannelComponent *>(Channel);
    if (!channel)
        throw VarnexError(QStringLiteral("Invalid class typecast: the update check needs an HTTP channel (TROWinInetHTTPChannel), not %1")
                              .arg(Channel ? QString::fromLatin1(Channel->metaObject()->className()) : QStringLiteral("none")));
    if (!qobject_cast<WireMessageComponent *>(Message))
        throw VarnexError(QStringLiteral("Invalid class typecast: the update check needs a binary message (TROBinMessage), not %1")
                              .arg(Message ? QString::fromLatin1(Message->metaObject()->className()) : QStringLiteral("none")));
    if (channel->targetUrl().isEmpty())
        throw VarnexError(QStringLiteral("No address of the update server is set (TargetURL of the channel)"));
    return CoHYAutoUpdateService::Create(channel->channel(), m_serviceName, CallTimeoutMs);
}

THYFileUpdateInfoArray THYAutoUpdateClient::BuildClientFileList() const
{
    THYFileUpdateInfoArray list;
    // Entries are scanned in FileSearchInfo order into one list, so a later entry skips files an
    // earlier one already added.
    for (const THYFileSearchInfo &info : FileSearchInfo)
        FileHelper.ScanForFiles(info, list, false);
    return list;
}

THYAutoUpdateClient::UpdateTarget THYAutoUpdateClient::UpdateTargetOf(const QString &serverFileName) const
{
    // With no slash, lastIndexOf returns -1 and mid(0) keeps the whole name. Examples:
    // "bin/app.exe" gives "app.exe", while "bin/" gives an empty name and throws.
    const QString name = toSlashes(ExpandPathMacros(serverFileName));
    const QString fileName = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    // A character below 0x20, or DEL, anywhere in the name rejects it, not only in the final
    // component.
    const bool control = std::any_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
    if (fileName.isEmpty() || fileName == QLatin1String(".") || fileName == QLatin1String("..") || control)
        throw EHYException(QStringLiteral("The update server names no file: \"%1\"").arg(serverFileName));
    // A relative name is joined to the program folder; an absolute one is kept by QDir::filePath.
    // cleanPath then resolves any "..", so "bin/../app.exe" becomes "<program>/app.exe".
    const QString file = QDir::cleanPath(QDir(pathMacroFolders().application).filePath(name));
    // The temporary file sits in the target's own folder with the prefix before the file name.
    // With the default "$$", "bin/app.exe" goes to "<program>/bin/$$app.exe".
    return {file, QDir(QFileInfo(file).path()).filePath(m_tempPrefix + fileName)};
}

THYUpdateStatus THYAutoUpdateClient::VerifyUpdateStatus(const QString &lastUpdateID, QString &currentUpdateID, QString &userData)
{
    // The out parameters are cleared before the call, so a throwing proxy leaves them empty.
    currentUpdateID.clear();
    userData.clear();
    const THYUpdateStatus status = service()->VerifyUpdateStatus(lastUpdateID, currentUpdateID, userData);
    // The callback takes userData before currentUpdateID, the reverse of this method's parameter
    // order.
    if (OnVerityUpdateStatus)
        OnVerityUpdateStatus(status, userData, currentUpdateID);
    return status;
}

THYFileUpdateInfoArray THYAutoUpdateClient::GetUpdatesInfo(const QString &lastUpdateID, bool &canResume)
{
    canResume = false;
    // The proxy is built first, so a configuration error throws before any folder is listed.
    auto proxy = service();
    const THYFileUpdateInfoArray clientFiles = BuildClientFileList();
    THYFileUpdateInfoArray updates = proxy->GetUpdatesInfo(lastUpdateID, clientFiles);
    // A download that an earlier run began left a temporary file beside its target.
    for (THYFileUpdateInfo &update : updates) {
        qint64 size = 0;
        // UpdateTargetOf throws for a name that names no file; that abandons the whole call before
        // any callback. When GetFileSizeIfExists reports the temporary file, its size becomes
        // DownloadProgress.
        if (GetFileSizeIfExists(UpdateTargetOf(update.FileName).temporaryFile, size)) {
            update.DownloadProgress = size;
            // An existing but empty temporary file records progress 0 and does not enable
            // resuming.
            if (size > 0)
                canResume = true;
        }
    }
    // Exactly one of the two callbacks runs, chosen by whether the service returned any update.
    if (!updates.isEmpty()) {
        if (OnUpdatesFound)
            OnUpdatesFound(updates, canResume);
    } else if (OnUpdatesNotFound) {
        OnUpdatesNotFound();
    }
    return updates;
}
