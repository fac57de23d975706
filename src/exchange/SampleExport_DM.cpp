/*
 * Sends the validated samples of one laboratory and set of officers to that laboratory, either as
 * a packet posted to its postbox or as a file, and records each delivery as a batch. setSelection
 * holds the personality, laboratory and officers in members; openSelection reads the matching
 * rows, and makePacket turns them into a packet with the officers' passwords emptied. A postbox
 * delivery needs the batch id taken by GetTextToSendToLab and posts in the background while m_busy
 * refuses a second delivery. It then records the batch in one transaction; a delivery that was
 * posted but not recorded is kept, so a retry only records it. A file delivery writes the file and
 * records the batch together, and re-exports send a recorded batch again without recording
 * anything.
 */
#include "exchange/SampleExport_DM.h"

#include "base/AtomicFile.h"
#include "base/VarnexError.h"
#include "core/Main_DM.h"
#include "data/DataTable.h"
#include "data/PacketCipher.h"
#include "exchange/LabDelivery.h"
#include "store/LocalTransaction.h"
#include "store/SqlUtil.h"

#include <QBuffer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

TSampleExportDM *SampleExportDM = nullptr;

namespace {

// A function-local static, so the opener exists from first use whichever caller comes first. It
// stays empty until SetWizardOpener, and openWizard refuses while it is.
TSampleExportDM::WizardOpener &wizardOpener()
{
    static TSampleExportDM::WizardOpener opener;
    return opener;
}

// The only sample status openSelection selects.
const QString Validated = QStringLiteral("VALIDATED");

// The selection row: every column of the sample, then every column of its officer. An officer
// code may be held by more than one SAMPLE_OFFICER row (a deleted one and its successor): the
// sample is joined to one of them, a live one first, so that it is never sent twice.
const QString SelectionSql = QStringLiteral(
    "SELECT S.*, SO.* FROM SAMPLE S "
    "LEFT OUTER JOIN SAMPLE_OFFICER SO ON SO.ID = ("
    "SELECT FIRST 1 O.ID FROM SAMPLE_OFFICER O WHERE O.CODE = S.SAMPLE_OFFICER__CODE "
    "ORDER BY CASE WHEN O.FLAG_DELETED = 'T' THEN 1 ELSE 0 END, O.ID) ");

// An outcome that is not marked succeeded and carries the message that done shows.
BackgroundOutcome<void> failed(const QString &message)
{
    BackgroundOutcome<void> outcome;
    outcome.error = message;
    return outcome;
}

BackgroundOutcome<void> succeeded()
{
    BackgroundOutcome<void> outcome;
    outcome.succeeded = true;
    return outcome;
}

// The packet's copy of the selection. The officer's login password has no business at a
// laboratory: its column stays, empty, so the packet keeps the layout its receivers read.
DataTable packetRows(DataTable rows)
{
    // rows is a copy, so the caller's table keeps its values; the column is found by name and set
    // null in every row.
    const int password = rows.indexOf(QStringLiteral("LOGIN_PASSWORD"));
    if (password >= 0) {
        for (int r = 0; r < rows.rowCount(); ++r)
            rows.setValue(r, password, QVariant());
    }
    return rows;
}

QByteArray makePacket(const DataTable &rows)
{
    QByteArray packet;
    QString error;
    if (!PacketCipher::makePacket(packetRows(rows), &packet, &error))
        throw VarnexError(QStringLiteral("The laboratory packet could not be made: ") + error);
    return packet;
}

// A table without the column gives an empty list, since c >= 0 stops the loop before the first
// row.
QStringList columnTexts(const DataTable &rows, const QString &column)
{
    QStringList texts;
    const int c = rows.indexOf(column);
    texts.reserve(rows.rowCount());
    for (int r = 0; c >= 0 && r < rows.rowCount(); ++r)
        texts << rows.value(r, c).toString();
    return texts;
}

// Each name is followed by CRLF, the last one too: A and B give "A\r\nB\r\n". openBatch splits
// with SkipEmptyParts, so the trailing separator yields no empty name.
QString officerNamesText(const QStringList &officers)
{
    QString text;
    for (const QString &name : officers)
        text += name + QStringLiteral("\r\n");
    return text;
}

// The samples of a selection with every digit of their decimals; a failure is told after the
// words given.
DataTable readSamples(const QSqlDatabase &db, const QString &sql, const QVariantList &values, const QString &failure)
{
    try {
        return DataTable::read(db, sql, values);
    } catch (const VarnexError &e) {
        throw VarnexError(failure + e.message());
    }
}

} // namespace

void TSampleExportDM::SetWizardOpener(WizardOpener opener)
{
    wizardOpener() = std::move(opener);
}

TSampleExportDM::TSampleExportDM(TMaindm &maindm, ServerSettingsSource serverSettings, QObject *parent)
    : QObject(parent), m_maindm(maindm), m_serverSettings(std::move(serverSettings))
{
    // A child of the module, so it is freed with it; database() checks its connection on every
    // use.
    trnLocal = new LocalTransaction(maindm.ibConnection(), this);
    trnLocal->setObjectName(QStringLiteral("trnLocal"));
}

TSampleExportDM::~TSampleExportDM() = default;

// Passing the pointer already held does nothing, so reset never frees the object it still holds.
// Any other non-null pointer frees the previous object and is owned from then on.
void TSampleExportDM::SetReturnInfoSocket(TReturnInfo *info)
{
    if (info == m_returnInfo.get())
        return;
    if (!info) {
        (void)m_returnInfo.release(); // cleared, not freed: whoever took it out owns it now
        return;
    }
    m_returnInfo.reset(info);
}

QSqlDatabase TSampleExportDM::database() const
{
    if (!trnLocal->isConnected())
        throw VarnexError(QStringLiteral("The laboratory export cannot reach the local database: ")
                          + trnLocal->connectError());
    return trnLocal->database();
}

// m_busy is set from the start of a posting until its recording ends, and it is cleared on every
// outcome before done is called.
void TSampleExportDM::requireIdle() const
{
    if (m_busy)
        throw VarnexError(QStringLiteral("A delivery to the laboratory's postbox is under way; wait until it has "
                                         "finished."));
}

void TSampleExportDM::setBusy(bool busy)
{
    m_busy = busy;
}

// ---------------------------------------------------------------------------------------------
// Wizards

void TSampleExportDM::openWizard(const QString &personality, bool toFile)
{
    if (personality.isEmpty())
        throw VarnexError(NoPersonalityText());
    if (!wizardOpener())
        throw VarnexError(QStringLiteral("The laboratory export wizard is not available."));
    // The opener receives the module itself, the personality, and whether the wizard delivers to a
    // file.
    wizardOpener()(*this, personality, toFile);
}

void TSampleExportDM::RunExport(const QString &Personality)
{
    openWizard(Personality, false);
}

void TSampleExportDM::RunExportToDisk(const QString &Personality)
{
    openWizard(Personality, true);
}

// ---------------------------------------------------------------------------------------------
// Reading

void TSampleExportDM::setSelection(const QString &personality, const QString &labCode, const QStringList &officers,
                                   const QString &labName)
{
    m_officerList = officers;
    m_personality = personality;
    m_labCode = labCode;
    m_labName = labName;
}

// Binds, in placeholder order, VALIDATED, the personality, each officer name and the laboratory
// code. Rows come ordered by officer name, then LA_SAMPLENO, then UUID. Only a delivery
// (toDeliver) treats an empty selection as an error; the cover text may list no sample.
DataTable TSampleExportDM::openSelection(bool toDeliver) const
{
    QVariantList names;
    for (const QString &name : m_officerList)
        names << name;
    const SqlUtil::SqlCondition officers = SqlUtil::sqlInCondition(QStringLiteral("S.SAMPLE_OFFICER_NAME"), names);
    QVariantList values{Validated, m_personality};
    values += officers.values;
    values << m_labCode;
    const DataTable rows = readSamples(database(),
                                       SelectionSql + QStringLiteral("WHERE S.SAMPLE_STATUS__CODE = ? AND S.RECORD_TYPE = ? AND ")
                                           + officers.text
                                           + QStringLiteral(" AND S.LABORATORY__CODE = ? "
                                                            "ORDER BY SO.NAME, S.LA_SAMPLENO, S.UNIQUE_UUID"),
                                       values, QStringLiteral("The samples to export could not be read: "));
    if (toDeliver && rows.rowCount() == 0)
        throw VarnexError(NoSamplesText());
    return rows;
}

DataTable TSampleExportDM::openBatchSamples(qint64 batchId) const
{
    // Selects by batch alone, whatever the samples' status is now, ordered by laboratory sample
    // number.
    return readSamples(database(),
                       SelectionSql + QStringLiteral("WHERE S.EXPORT_BATCH__UNIQUE_ID = ? ORDER BY S.LA_SAMPLENO, S.UNIQUE_UUID"),
                       {batchId}, QStringLiteral("The samples of batch %1 could not be read: ").arg(batchId));
}

DataTable TSampleExportDM::openBatch(qint64 batchId, QString *comment)
{
    QSqlQuery batch = SqlUtil::exec(database(),
                                    QStringLiteral("SELECT SAMPLING_OFFICER_NAMES, PERSONALITY, LABORATORY__CODE, COMMENT "
                                                   "FROM EXPORT_BATCH WHERE UNIQUE_ID = ?"),
                                    {batchId});
    if (!batch.next())
        throw VarnexError(QStringLiteral("No batch number with id = ") + QString::number(batchId));
    // Restores the personality, laboratory code and officers from the batch row, splitting the
    // officer names on the CRLF that officerNamesText wrote. finish releases the statement before
    // the samples are read.
    setSelection(batch.value(1).toString(), batch.value(2).toString(),
                 batch.value(0).toString().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts));
    if (comment)
        *comment = batch.value(3).toString();
    batch.finish();

    const DataTable rows = openBatchSamples(batchId);
    if (rows.rowCount() == 0)
        throw VarnexError(NoSamplesText());
    return rows;
}

qint64 TSampleExportDM::newExportId() const
{
    // Each call takes a fresh id from NEW_EXPORT_ID; no row or a NULL value throws instead of
    // returning an id.
    QSqlQuery q = SqlUtil::exec(database(), QStringLiteral("EXECUTE PROCEDURE NEW_EXPORT_ID"));
    if (!q.next() || q.isNull(0))
        throw VarnexError(QStringLiteral("NEW_EXPORT_ID gave no export id."));
    return q.value(0).toLongLong();
}

void TSampleExportDM::SetExportId()
{
    m_exportBatchId = newExportId();
}

// True once EXPORT_BATCH holds a row with this id; DeliverToLab uses it to refuse a second posting
// under the same number.
bool TSampleExportDM::batchRecorded(qint64 exportId) const
{
    return SqlUtil::scalar(database(), QStringLiteral("SELECT COUNT(*) FROM EXPORT_BATCH WHERE UNIQUE_ID = ?"),
                           {exportId})
               .toLongLong()
           > 0;
}

QString TSampleExportDM::GetTextToSendToLab(const QString &Personality, const QString &ALabCode,
                                            const QString &ALabName, const QStringList &OfficerList)
{
    // Every cover text takes a new batch number, and the next DeliverToLab posts under that
    // number; asking for the text again moves to another number.
    SetExportId();
    setSelection(Personality, ALabCode, OfficerList, ALabName);
    const DataTable rows = openSelection();
    LabDelivery::CoverHeader header;
    header.authorityCode = m_maindm.LocalAuthorityCode();
    header.authorityName = m_maindm.LocalAuthorityDescription();
    header.officeDescription = m_maindm.LocalAuthorityOfficeDescription();
    header.batchId = m_exportBatchId;
    return LabDelivery::coverText(header, rows);
}

// ---------------------------------------------------------------------------------------------
// Recording

TSampleExportDM::Delivery TSampleExportDM::newDelivery(qint64 exportId, const QString &comment, const QString &method,
                                                       const DataTable &rows) const
{
    Delivery delivery;
    delivery.exportId = exportId;
    delivery.personality = m_personality;
    delivery.labCode = m_labCode;
    // The name is both the postbox row's recipient and the batch's laboratory: the shorter of the
    // two columns takes it.
    delivery.labName = LabDelivery::fitLaboratoryName(
        m_labName, std::min(LabDelivery::RecipientDescriptionSize, LabDelivery::LaboratoryNameSize));
    delivery.comment = comment;
    delivery.deliveryMethod = method;
    delivery.officers = m_officerList;
    // In selection order; these are what recordDelivery writes to EXPORT_PACKET_SAMPLE.
    delivery.sampleUuids = columnTexts(rows, QStringLiteral("UNIQUE_UUID"));
    return delivery;
}

// Runs on the connection it is given, so it joins the caller's transaction. Each officer gets one
// procedure call with the same batch id and the whole names text: two officers make two calls,
// each passing "A\r\nB\r\n". The delete runs only when cancelled codes were sent, and it removes
// just the rows whose codes went into the postbox row.
void TSampleExportDM::recordDelivery(QSqlDatabase &db, const Delivery &delivery) const
{
    // One statement prepared once: a packet may carry thousands of samples.
    QSqlQuery packet(db);
    if (!packet.prepare(QStringLiteral("INSERT INTO EXPORT_PACKET_SAMPLE (SAMPLE_UUID) VALUES (?)")))
        throw VarnexError(packet.lastError().text());
    for (const QString &uuid : delivery.sampleUuids) {
        packet.bindValue(0, uuid);
        if (!packet.exec())
            throw VarnexError(packet.lastError().text());
    }
    const QString names = officerNamesText(delivery.officers);
    for (const QString &officer : delivery.officers) {
        SqlUtil::exec(db, QStringLiteral("EXECUTE PROCEDURE SAMPLE_RUN_EXPORT_R1 (?, ?, ?, ?, ?, ?, ?, ?)"),
                      {delivery.comment, delivery.labCode, delivery.labName, officer, delivery.exportId, names,
                       delivery.personality, delivery.deliveryMethod});
    }
    if (!delivery.cancelledRowIds.isEmpty()) {
        const SqlUtil::SqlCondition sent = SqlUtil::sqlInCondition(QStringLiteral("ID"), delivery.cancelledRowIds);
        SqlUtil::exec(db, QStringLiteral("DELETE FROM CANCELLED_SAMPLE WHERE ") + sent.text, sent.values);
    }
}

// On failure the delivery is kept in m_unrecorded, so the next DeliverToLab for the same batch
// records it without posting again. Busy is cleared before done in both branches, so done may
// start another delivery.
void TSampleExportDM::recordPosted(const Delivery &delivery, const Done &done)
{
    try {
        SqlUtil::inTransaction(database(), [&](QSqlDatabase &db) { recordDelivery(db, delivery); });
    } catch (const VarnexError &e) {
        m_unrecorded = delivery;
        setBusy(false);
        done(failed(QStringLiteral("The samples were posted to the laboratory's postbox as batch %1, but the batch "
                                   "could not be recorded: %2\r\nSend again to record it; the samples are not posted "
                                   "a second time.")
                        .arg(delivery.exportId)
                        .arg(e.message())));
        return;
    }
    m_unrecorded.reset();
    setBusy(false);
    done(succeeded());
}

// ---------------------------------------------------------------------------------------------
// Postbox

void TSampleExportDM::postInBackground(const DataTable &rows, const PostboxRow &row, std::function<void()> posted,
                                       const Done &done)
{
    PostboxFile file;
    file.senderCode = m_maindm.LocalAuthorityCode();
    file.senderDescription = m_maindm.LocalAuthorityDescription();
    file.siteCode = m_maindm.LocalAuthorityOfficeCode();
    file.siteDescription = m_maindm.LocalAuthorityOfficeDescription();
    file.recipientCode = row.recipientCode;
    file.recipientDescription = row.recipientDescription;
    // The sender is the local authority and its office; the user fields are fixed texts.
    file.userName = QStringLiteral("usr");
    file.userEmail = QStringLiteral("usremail");
    file.userTelephoneNo = QStringLiteral("usertel");
    file.comment = row.comment;
    file.contentType = QStringLiteral("BINARY");
    file.cancelledSampleList = row.cancelledSampleList;
    // Read on the calling thread; without a settings source, default settings are used.
    const CentralServerSettings settings = m_serverSettings ? m_serverSettings() : CentralServerSettings();
    // Set before the work starts. The failure branch below clears it, and on success both callers'
    // posted callbacks clear it, directly or through recordPosted.
    setBusy(true);
    // The work owns copies of everything it touches: it may outlive the module.
    runInBackground(
        this,
        [rows, file, settings]() {
            // The packet is made on the background thread from the captured copy of the rows, and
            // sent from memory through a read-only buffer.
            QByteArray packet = makePacket(rows);
            QBuffer content(&packet);
            content.open(QIODevice::ReadOnly);
            TDADataDm server(settings);
            server.AddFileToPostBox(file, content);
        },
        [this, posted = std::move(posted), done](const BackgroundOutcome<void> &outcome) {
            // A failed posting records nothing, so the same batch can be sent again whole.
            if (!outcome.ok()) {
                setBusy(false);
                done(failed(QStringLiteral("The samples did not reach the laboratory's postbox: %1\r\nNothing has been "
                                           "recorded; the samples stay ready to send.")
                                .arg(outcome.error)));
                return;
            }
            posted();
        });
}

void TSampleExportDM::DeliverToLab(const QString &Personality, const QString &ALabCode, const QString &ALabName,
                                   const QString &AComment, const QStringList &OfficerList, Done done)
{
    requireIdle();
    // The id comes from GetTextToSendToLab; a value of 0 or less means no cover text was made
    // through this module.
    if (m_exportBatchId <= 0)
        throw VarnexError(QStringLiteral("No batch number has been taken for this delivery: its cover text takes "
                                         "one."));
    if (m_unrecorded && m_unrecorded->exportId == m_exportBatchId) {
        // Already in the postbox: only the record is missing.
        const Delivery delivery = *m_unrecorded;
        setBusy(true);
        // Queued, so done is called after DeliverToLab has returned, as it is when posting.
        QMetaObject::invokeMethod(this, [this, delivery, done]() { recordPosted(delivery, done); },
                                  Qt::QueuedConnection);
        return;
    }
    // Checked after the retry case, because a batch that was posted but not recorded has no
    // EXPORT_BATCH row yet.
    if (batchRecorded(m_exportBatchId))
        throw VarnexError(QStringLiteral("Batch %1 has been delivered and recorded already; a new delivery needs a "
                                         "new cover text with a new batch number.")
                              .arg(m_exportBatchId));
    if (AComment.size() > LabDelivery::SenderNotesSize)
        throw VarnexError(QStringLiteral("The comment is %1 characters long; the laboratory's postbox takes at most "
                                         "%2. Shorten it and send again.")
                              .arg(AComment.size())
                              .arg(LabDelivery::SenderNotesSize));

    setSelection(Personality, ALabCode, OfficerList, ALabName);
    // The codes waiting now; those that do not fit into the postbox row wait for the next delivery.
    QStringList codes;
    QVariantList rowIds;
    // Ordered by ID, so the oldest codes are sent first. The row ids are kept beside the codes so
    // that recording deletes only the rows that were sent.
    QSqlQuery cancelled = SqlUtil::exec(database(), QStringLiteral("SELECT ID, SAMPLE__CODE FROM CANCELLED_SAMPLE ORDER BY ID"));
    while (cancelled.next()) {
        rowIds << cancelled.value(0);
        codes << cancelled.value(1).toString();
    }
    cancelled.finish();
    // itemsThatFit gives how many codes, counted from the front, fit, and both lists are cut to
    // that count. With 30 codes of which 25 fit, the first 25 by ID go now and the other 5 wait
    // for the next delivery.
    const int fitting = LabDelivery::itemsThatFit(codes);
    codes = codes.mid(0, fitting);
    rowIds = rowIds.mid(0, fitting);

    // Read after the cancelled codes; it throws when no sample matches, before anything is posted.
    const DataTable rows = openSelection(true);
    Delivery delivery = newDelivery(m_exportBatchId, AComment, RemoteTransfer(), rows);
    delivery.cancelledRowIds = rowIds;

    PostboxRow row;
    row.recipientCode = ALabCode;
    row.recipientDescription = delivery.labName;
    row.comment = AComment;
    row.cancelledSampleList = LabDelivery::commaText(codes);
    // Recording runs only after the posting has succeeded.
    postInBackground(rows, row, [this, delivery, done]() { recordPosted(delivery, done); }, done);
}

// Sends a recorded batch again under its own number; nothing is recorded and no cancelled code is
// sent.
void TSampleExportDM::ReExportToLab(qint64 BatchId, Done done)
{
    requireIdle();
    QString comment;
    const DataTable rows = openBatch(BatchId, &comment);
    newExportId(); // taken and left unused, as every re-send does
    if (comment.isEmpty())
        comment = QStringLiteral("No notes provided");

    PostboxRow row;
    row.recipientCode = m_labCode;
    // openBatch refused an empty batch, so row 0 exists.
    row.recipientDescription = LabDelivery::fitLaboratoryName(
        rows.value(0, QStringLiteral("LABORATORY_DESCRIPTION")).toString());
    // An empty batch comment is replaced by the fixed notes text, and the text is cut to the
    // length the postbox takes.
    row.comment = comment.left(LabDelivery::SenderNotesSize);
    postInBackground(rows, row,
                     [this, done]() {
                         setBusy(false);
                         done(succeeded());
                     },
                     done);
}

// ---------------------------------------------------------------------------------------------
// Files

void TSampleExportDM::writePacketFile(const DataTable &rows, const QString &fileName,
                                      const std::function<void()> &beforeCommit)
{
    // The packet is made before the file is opened, so a packet that cannot be made leaves any old
    // file untouched. beforeCommit runs once every byte is written; if it throws, the writer is
    // never committed and the old file stays.
    const QByteArray packet = makePacket(rows);
    AtomicFileWriter file(fileName);
    QString error;
    if (!file.open(&error))
        throw VarnexError(error);
    if (file.write(packet) != packet.size())
        throw VarnexError(file.errorString());
    if (beforeCommit)
        beforeCommit();
    if (!file.commit(&error))
        throw VarnexError(error);
}

QString TSampleExportDM::DeliverToFile(const QString &Personality, const QString &ALabCode, const QString &ALabName,
                                       const QString &AFolderName, const QString &AComment,
                                       const QStringList &OfficerList)
{
    setSelection(Personality, ALabCode, OfficerList, ALabName);
    const DataTable rows = openSelection(true);
    // A new id of its own, not the cover text's; the file name is built from it.
    const qint64 exportId = newExportId();
    const QString fileName =
        LabDelivery::exportFileName(AFolderName, m_maindm.LocalAuthorityCode(), m_maindm.InstallationId(), exportId);

    const Delivery delivery = newDelivery(exportId, AComment, FileTransfer(), rows);

    // The batch is recorded in a transaction that commits only once the file is in place; when
    // that commit fails, the file goes again: the file and the batch exist both or neither.
    const bool existedBefore = QFile::exists(fileName);
    bool fileWritten = false;
    try {
        SqlUtil::inTransaction(database(), [&](QSqlDatabase &db) {
            writePacketFile(rows, fileName, [&]() { recordDelivery(db, delivery); });
            fileWritten = true;
        });
    } catch (...) {
        if (fileWritten && !existedBefore)
            QFile::remove(fileName);
        throw;
    }
    return fileName;
}

void TSampleExportDM::ReExportToFile(qint64 BatchId, QString &AFolderName)
{
    const DataTable rows = openBatch(BatchId, nullptr);
    // The file is named by the batch's own id. Nothing is recorded, and AFolderName is replaced by
    // the full path that was written.
    const QString fileName =
        LabDelivery::exportFileName(AFolderName, m_maindm.LocalAuthorityCode(), m_maindm.InstallationId(), BatchId);
    writePacketFile(rows, fileName, {});
    AFolderName = fileName;
}
