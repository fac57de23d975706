/*
 * Lists, adds, fetches and deletes a sample's attachments on the central server's file-upload
 * service. All three remote tables work through m_adapter, which sends over m_channel, so the
 * constructor sets up the channel before any call. Uploads are checked locally first (code, field
 * lengths, size) and then streamed. Calls that may carry a whole attachment run under
 * LongCallTimeout, and downloads go through AtomicFileWriter so that the target only changes once
 * the answer is complete.
 */
#include "samples/SampleAttachment_DM.h"

#include "base/AtomicFile.h"
#include "base/VarnexError.h"
#include "remote/RemoteError.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

namespace {

const QString Service = QStringLiteral("FileUploadService");

// Lengths count QString characters: a 31-character sample code against MaxCodeLength 30 throws
// before anything is sent.
void requireLength(const QString &field, const QString &value, int limit)
{
    if (value.size() > limit)
        throw VarnexError(QStringLiteral("The attachment's %1 is %2 characters long; at most %3 are kept.")
                              .arg(field)
                              .arg(value.size())
                              .arg(limit));
}

// The adapter's time-out for one call that may carry an attachment's content, as large as an
// upload may be; the usual one again afterwards.
class LongCallTimeout
{
public:
    // The wider time-out is sized for the largest allowed file. The destructor sets CallTimeoutMs
    // back even when the call throws, and it restores that fixed value, not whatever was set
    // before.
    explicit LongCallTimeout(RemoteDataAdapter &adapter) : m_adapter(adapter)
    {
        m_adapter.setTimeoutMs(TDADataDm::UploadTimeoutMs(TSampleAttachmentDm::MaxFileBytes));
    }
    ~LongCallTimeout() { m_adapter.setTimeoutMs(TDADataDm::CallTimeoutMs); }
    LongCallTimeout(const LongCallTimeout &) = delete;
    LongCallTimeout &operator=(const LongCallTimeout &) = delete;

private:
    RemoteDataAdapter &m_adapter;
};

} // namespace

TSampleAttachmentDm::TSampleAttachmentDm(const CentralServerSettings &settings, const QString &authorityCode)
    : m_adapter(m_channel, Service),
      tblAttachment(m_adapter, QStringLiteral("ATTACHMENT")),
      tblAttachmentForSampleCode(m_adapter, QStringLiteral("ATTACHMENT_FOR_SAMPLE_CODE")),
      tblAttachmentForID(m_adapter, QStringLiteral("ATTACHMENT_FOR_ID")),
      m_authorityCode(authorityCode)
{
    m_channel.setTargetUrl(settings.serverAddress);
    m_channel.setConnectTimeoutMs(TDADataDm::CallTimeoutMs);
    m_channel.setTimeoutMs(TDADataDm::CallTimeoutMs);
    m_channel.setKeepAlive(settings.keepAlive);
    // Attachments are photographs and documents, compressed already: compressing them again on
    // the way down costs more time than it saves.
    m_channel.setAcceptCompressed(false);
    if (settings.useInternetProxy)
        m_channel.setProxyLogin(settings.proxyUserName, settings.proxyPassword);
    // The adapter's time-out is separate from the channel's; LongCallTimeout changes only the
    // adapter's.
    m_adapter.setTimeoutMs(TDADataDm::CallTimeoutMs);
}

void TSampleAttachmentDm::RequireAttachableCode(const QString &sampleCode)
{
    if (sampleCode.trimmed().isEmpty())
        throw VarnexError(QStringLiteral("Attachments can be added once the sample has a sample code: save the sample first."));
    // An exact, case-sensitive match, so a code of "duplicate" passes.
    if (sampleCode == QLatin1String("DUPLICATE"))
        throw VarnexError(QStringLiteral("Attachments can be added once the duplicated sample has its own sample code: "
                                         "save the sample first."));
}

DataTable TSampleAttachmentDm::GetAttachments(const QString &sampleCode)
{
    RequireAttachableCode(sampleCode);
    // Closed before the parameter changes so that open fetches the new sample's rows;
    // RefreshAttachments reuses this parameter.
    tblAttachmentForSampleCode.close();
    tblAttachmentForSampleCode.setParam(QStringLiteral("sampleCode"), sampleCode);
    tblAttachmentForSampleCode.open();
    return tblAttachmentForSampleCode.data();
}

DataTable TSampleAttachmentDm::RefreshAttachments()
{
    tblAttachmentForSampleCode.close();
    tblAttachmentForSampleCode.open();
    return tblAttachmentForSampleCode.data();
}

DataTable TSampleAttachmentDm::GetAttachment(qint64 id)
{
    tblAttachmentForID.close();
    tblAttachmentForID.setParam(QStringLiteral("Id"), id);
    // The guard covers only the open, the call whose answer carries FILE_CONTENT.
    const LongCallTimeout timeout(m_adapter);
    tblAttachmentForID.open();
    return tblAttachmentForID.data();
}

qint64 TSampleAttachmentDm::UploadStream(QIODevice &content, const QString &fileName, const QString &description,
                                          const QString &sampleCode, const QString &fileType)
{
    RequireAttachableCode(sampleCode);
    requireLength(QStringLiteral("file name"), fileName, MaxFileNameLength);
    requireLength(QStringLiteral("file type"), fileType, MaxFileTypeLength);
    requireLength(QStringLiteral("description"), description, MaxDescriptionLength);
    requireLength(QStringLiteral("sample code"), sampleCode, MaxCodeLength);
    requireLength(QStringLiteral("authority code"), m_authorityCode, MaxCodeLength);
    if (!content.isOpen() && !content.open(QIODevice::ReadOnly))
        throw VarnexError(QStringLiteral("The attachment \"%1\" cannot be read: %2").arg(fileName, content.errorString()));
    // A random-access device is rewound, so content that was already read from is still sent from
    // its first byte.
    if (!content.isSequential() && !content.seek(0))
        throw VarnexError(QStringLiteral("The attachment \"%1\" cannot be read: %2").arg(fileName, content.errorString()));
    // The content goes to the server as it is read. A stream whose length is not known ahead is
    // read first, up to one byte past the limit, since the message names the length before it.
    QBuffer held;
    QIODevice *source = &content;
    qint64 size = content.size();
    if (content.isSequential()) {
        // Reading one byte past the limit tells an over-long stream from one exactly at it: a
        // stream of 52428801 bytes gives that size and is refused below, without the rest being
        // read.
        held.setData(content.read(MaxFileBytes + 1));
        held.open(QIODevice::ReadOnly);
        source = &held;
        size = held.size();
    }
    if (size > MaxFileBytes)
        throw VarnexError(QStringLiteral("The file \"%1\" is %2; attachments may be at most %3.")
                              .arg(fileName, SizeText(size), SizeText(MaxFileBytes)));

    QVariantMap row;
    row.insert(QStringLiteral("FILE_TYPE"), fileType);
    row.insert(QStringLiteral("LOCAL_AUTHORITY__CODE"), m_authorityCode);
    row.insert(QStringLiteral("SAMPLE__CODE"), sampleCode);
    row.insert(QStringLiteral("FILE_NAME"), fileName);
    row.insert(QStringLiteral("FILE_DESCRIPTION"), description);
    tblAttachment.close();
    tblAttachment.open();
    int at = -1;
    try {
        // The row and its content go in one call, under a time-out for this file's actual size; at
        // is the table row the ID is read from below.
        at = tblAttachment.appendAndPost(row, {QStringLiteral("FILE_CONTENT"), source, size},
                                         TDADataDm::UploadTimeoutMs(size));
    } catch (const RemoteError &) {
        throw;
    } catch (const VarnexError &e) {
        // A file that cannot be read whole sends no whole message: the server stores nothing.
        throw VarnexError(QStringLiteral("The attachment \"%1\" cannot be read whole: %2").arg(fileName, e.message()));
    }
    return tblAttachment.value(at, QStringLiteral("ID")).toLongLong();
}

void TSampleAttachmentDm::RequireUploadableFile(const QString &path)
{
    const QFileInfo info(path);
    // A folder fails here with the same "cannot be found" message as a missing path.
    if (!info.exists() || !info.isFile())
        throw VarnexError(QStringLiteral("The file \"%1\" cannot be found.").arg(path));
    if (info.size() > MaxFileBytes)
        throw VarnexError(QStringLiteral("The file \"%1\" is %2; attachments may be at most %3.")
                              .arg(info.fileName(), SizeText(info.size()), SizeText(MaxFileBytes)));
}

qint64 TSampleAttachmentDm::UploadFile(const QString &path, const QString &description, const QString &sampleCode)
{
    RequireUploadableFile(path);
    const QFileInfo info(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw VarnexError(QStringLiteral("The file \"%1\" cannot be read: %2").arg(path, file.errorString()));
    const QString suffix = info.suffix();
    // FILE_TYPE is the last suffix with its dot: "scan.tar.gz" gives ".gz", and "README" gives an
    // empty type.
    return UploadStream(file, info.fileName(), description, sampleCode,
                        suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

bool TSampleAttachmentDm::SaveAttachmentToFile(qint64 id, const QString &target)
{
    // The content goes to the save file as it arrives; the file is replaced only once the whole
    // answer has come and checked out.
    const auto failed = [&target](const QString &why) {
        return VarnexError(QStringLiteral("The attachment could not be saved to \"%1\": %2").arg(target, why));
    };
    AtomicFileWriter file(target);
    QString why;
    // The save file is opened before the request, so a target that cannot be written fails without
    // asking the server.
    if (!file.open(&why))
        throw failed(why);
    DataTable attachment;
    try {
        const LongCallTimeout timeout(m_adapter);
        attachment = m_adapter.OpenInto(QStringLiteral("ATTACHMENT_FOR_ID"), QStringLiteral("FILE_CONTENT"), file,
                                        {{QStringLiteral("Id"), id}});
    } catch (const RemoteError &) {
        throw;
    } catch (const VarnexError &e) {
        throw failed(e.message());
    }
    // No row means no attachment with that ID: the save file is never committed, so the target is
    // left as it was.
    if (attachment.rowCount() == 0)
        return false;
    if (!file.commit(&why))
        throw failed(why);
    return true;
}

void TSampleAttachmentDm::DeleteAttachment(qint64 id)
{
    m_adapter.ExecuteCommand(QStringLiteral("attachment_delete"), {{QStringLiteral("ID"), id}});
}

QString TSampleAttachmentDm::CleanFileName(const QString &name)
{
    QString base = name;
    // Whichever separator comes last wins, so both kinds of path are cut to the bare name;
    // lastIndexOf gives -1 when there is none.
    const qsizetype slash = std::max(base.lastIndexOf(QLatin1Char('/')), base.lastIndexOf(QLatin1Char('\\')));
    if (slash >= 0)
        base = base.mid(slash + 1);
    QString out;
    for (const QChar c : std::as_const(base)) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || QStringLiteral("<>:\"|?*").contains(c))
            continue;
        out += c;
    }
    out = out.trimmed();
    // Trimming comes first, so " .profile" becomes "profile", while a name of only dots such as
    // ".." ends empty and becomes "attachment".
    while (out.startsWith(QLatin1Char('.')))
        out.remove(0, 1);
    return out.isEmpty() ? QStringLiteral("attachment") : out;
}

QString TSampleAttachmentDm::SizeText(qint64 bytes)
{
    // 1023 gives "1023 bytes", 1536 gives "1.5 KiB", and MaxFileBytes gives "50.0 MiB".
    if (bytes < 1024)
        return QStringLiteral("%1 bytes").arg(bytes);
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KiB").arg(double(bytes) / 1024, 0, 'f', 1);
    return QStringLiteral("%1 MiB").arg(double(bytes) / (1024 * 1024), 0, 'f', 1);
}
