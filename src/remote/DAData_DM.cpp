/*
 * Implements the central-server client. The constructor caps the shared channel and both adapters
 * at CallTimeoutMs. Login points the channel at a server and records who logged in. Each operation
 * logs in with the service account before it touches its remote table. Postbox uploads get a
 * time-out that grows with the content's size. The prosecution flag is set by fetching the sample
 * by its code and editing the first row returned.
 */
#include "remote/DAData_DM.h"

#include "remote/LoginService.h"
#include "remote/RemoteError.h"

TDADataDm::TDADataDm(const CentralServerSettings &settings) : m_settings(settings)
{
    ROChannel.setUserAgent(QStringLiteral("Varnex Desktop"));
    ROChannel.setConnectTimeoutMs(CallTimeoutMs);
    ROChannel.setTimeoutMs(CallTimeoutMs);
    PostboxAdapter.setTimeoutMs(CallTimeoutMs);
    ClientAdapterAdapter.setTimeoutMs(CallTimeoutMs);
}

void TDADataDm::SetHttpLogin(const QString &userName, const QString &password)
{
    ROChannel.setHttpLogin(userName, password);
}

int TDADataDm::UploadTimeoutMs(qint64 bytes)
{
    // For example, a 1 MiB upload gets 5000 + 1048576 * 1000 / 32768 = 5000 + 32000 = 37000 ms.
    // The sum is clamped so that a huge size cannot overflow the int returned.
    const qint64 ms = CallTimeoutMs + bytes * 1000 / MinUploadBytesPerSecond;
    return int(std::min<qint64>(ms, INT32_MAX));
}

bool TDADataDm::Login(const QString &aURL, const QString &aUserID, const QString &aPassword)
{
    // The channel keeps whatever proxy credentials an earlier login set, so they are cleared
    // explicitly when no proxy is used.
    if (m_settings.useInternetProxy)
        ROChannel.setProxyLogin(m_settings.proxyUserName, m_settings.proxyPassword);
    else
        ROChannel.setProxyLogin({}, {});
    // Dropping the connection first makes the keep-alive and target URL set below apply to the
    // login call itself.
    ROChannel.disconnect();
    ROChannel.setKeepAlive(m_settings.keepAlive);
    // An empty aURL falls back to the configured server address; the service-account login always
    // passes an empty one.
    ROChannel.setTargetUrl(!aURL.isEmpty() ? aURL : m_settings.serverAddress);

    VRXLoginInfo info;
    const bool accepted = LoginService(ROChannel, &ROAESEncryptionEnvelope1, CallTimeoutMs)
                              .Login(aUserID.toLatin1(), aPassword.toLatin1(), info);
    if (!accepted)
        return false;
    // Convert first, so that a failed conversion leaves the module as it was.
    bool ok = false;
    // The text is trimmed before it is converted, so " 42 " gives 42, while "4a" sets ok to false
    // and throws below.
    const qint32 userId = QString::fromLatin1(info.UserId).trimmed().toInt(&ok, 10);
    if (!ok)
        throw RemoteError(QStringLiteral("'%1' is not a valid integer value").arg(QString::fromLatin1(info.UserId)));
    m_loggedIn = true;
    m_realName = QString::fromLatin1(info.RealName);
    m_userId = userId;
    return true;
}

void TDADataDm::loginWithServiceAccount()
{
    // A refusal becomes an exception, so no operation continues without an accepted login.
    if (!Login({}, QString::fromLatin1(ServiceUserName()), QString::fromLatin1(ServicePassword())))
        throw RemoteError(QStringLiteral("The central server refused the service account \"%1\"; nothing was sent to it.")
                              .arg(QString::fromLatin1(ServiceUserName())));
}

void TDADataDm::AddFileToPostBox(const PostboxFile &AFile, QIODevice &AContent)
{
    // The login is repeated before every upload, whatever an earlier call on this instance left
    // behind.
    loginWithServiceAccount();
    // The whole content from its first byte, whatever the position the caller left it at.
    if (!AContent.isOpen() && !AContent.open(QIODevice::ReadOnly))
        throw RemoteError(QStringLiteral("The postbox content cannot be read: %1").arg(AContent.errorString()));
    if (!AContent.isSequential() && !AContent.seek(0))
        throw RemoteError(QStringLiteral("The postbox content cannot be read: %1").arg(AContent.errorString()));
    const QByteArray content = AContent.readAll();

    tblInsertFile.close();
    tblInsertFile.open();
    QVariantMap row;
    row.insert(QStringLiteral("SENDER_CODE"), AFile.senderCode);
    row.insert(QStringLiteral("SENDER_DESCRIPTION"), AFile.senderDescription);
    row.insert(QStringLiteral("SITE_CODE"), AFile.siteCode);
    row.insert(QStringLiteral("SITE_DESCRIPTION"), AFile.siteDescription);
    row.insert(QStringLiteral("RECIPIENT_CODE"), AFile.recipientCode);
    row.insert(QStringLiteral("RECIPIENT_DESCRIPTION"), AFile.recipientDescription);
    row.insert(QStringLiteral("USER_NAME"), AFile.userName);
    row.insert(QStringLiteral("USER_EMAIL_ADDRESS"), AFile.userEmail);
    row.insert(QStringLiteral("USER_TELEPHONE_NO"), AFile.userTelephoneNo);
    row.insert(QStringLiteral("COMMENT"), QString(QLatin1String("")));
    row.insert(QStringLiteral("SENDER_NOTES"), AFile.comment);
    row.insert(QStringLiteral("CONTENT_TYPE"), AFile.contentType);
    row.insert(QStringLiteral("CANCELLED_SAMPLE_LIST"),
               AFile.cancelledSampleList.isNull() ? QString(QLatin1String("")) : AFile.cancelledSampleList);
    row.insert(QStringLiteral("CONTENT"), content);
    // The time-out is computed from the bytes actually read, not from any size the device reports.
    tblInsertFile.appendAndPost(row, UploadTimeoutMs(content.size()));
}

void TDADataDm::SetProsecutionForSample(const QString &ASampleCode, bool AValue)
{
    loginWithServiceAccount();
    // The parameter is cleared and set while the table is closed, so the open below fetches only
    // the rows for this sample code.
    tblFinalSampleForCode.close();
    tblFinalSampleForCode.clearParams();
    tblFinalSampleForCode.setParam(QStringLiteral("Sample_Code"), ASampleCode);
    tblFinalSampleForCode.open();
    if (tblFinalSampleForCode.rowCount() == 0)
        throw RemoteError(QStringLiteral("No sample found on server with code: ") + ASampleCode);
    // Only the first row returned is edited; the flag is stored as the text "T" or "F".
    tblFinalSampleForCode.editAndPost(0, {{QStringLiteral("FLAG_PROSECUTION"), AValue ? QStringLiteral("T") : QStringLiteral("F")}});
}
