/*
 * Lists, uploads, downloads and deletes a sample's attachments on the central server, running each
 * server call in the background. The sample code is read from the constructor's function each time
 * OpenAttachments runs; the code last listed successfully, m_listedCode, is the one later adds and
 * deletes use. Only one call runs at a time: m_call holds it, Busy reports it, and the four
 * actions return early while it runs. The module that makes the server calls is created on first
 * use by MakeModule, from settings registered through SetServerSettings, or else from the registry
 * and main modules.
 */
#include "samples/ui/editor/SampleAttachmentsPanel.h"

#include "base/Background.h"
#include "base/FileOpener.h"
#include "base/Prompter.h"
#include "core/Main_DM.h"
#include "core/Registry_DM.h"
#include "samples/SampleAttachment_DM.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

std::function<CentralServerSettings()> &attachmentSettingsSource()
{
    // A function-local static, so settings can be registered before any panel exists, and every
    // panel reads the same source.
    static std::function<CentralServerSettings()> settings;
    return settings;
}

const QString Title = QStringLiteral("Attachments");

// Column order in the model. ColId is hidden and carries the numeric id under Qt::UserRole.
enum Column { ColName, ColType, ColUploaded, ColDescription, ColId };

} // namespace

void SampleAttachmentsPanel::SetServerSettings(std::function<CentralServerSettings()> settings)
{
    attachmentSettingsSource() = std::move(settings);
}

SampleAttachmentsPanel::SampleAttachmentsPanel(std::function<QString()> sampleCode, QWidget *parent)
    : QGroupBox(QStringLiteral("Attachments for this sample"), parent), m_sampleCode(std::move(sampleCode))
{
    setObjectName(QStringLiteral("pnlAttachments"));
    auto *layout = new QVBoxLayout(this);
    srcAttachments = new QStandardItemModel(0, 5, this);
    srcAttachments->setObjectName(QStringLiteral("srcAttachments"));
    srcAttachments->setHorizontalHeaderLabels({QStringLiteral("Attachment name"), QStringLiteral("File type"),
                                               QStringLiteral("Date uploaded"), QStringLiteral("Description"),
                                               QStringLiteral("Attachment id")});
    grdAttachments = new QTableView(this);
    grdAttachments->setObjectName(QStringLiteral("grdAttachments"));
    grdAttachments->setModel(srcAttachments);
    grdAttachments->setColumnHidden(ColId, true);
    grdAttachments->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdAttachments->setSelectionMode(QAbstractItemView::SingleSelection);
    grdAttachments->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdAttachments->horizontalHeader()->setStretchLastSection(true);
    grdAttachments->setColumnWidth(ColName, 260);
    grdAttachments->setColumnWidth(ColType, 90);
    grdAttachments->setColumnWidth(ColUploaded, 140);
    grdAttachments->verticalHeader()->hide();
    layout->addWidget(grdAttachments, 1);

    const auto make = [this](QAction *&action, const char *name, const QString &text) {
        action = new QAction(text, this);
        action->setObjectName(QString::fromLatin1(name));
        addAction(action);
    };
    make(actOpenAttachments, "actOpenAttachments", QStringLiteral("Open Attachments"));
    make(actAddAttachment, "actAddAttachment", QStringLiteral("Add Attachment"));
    make(actDeleteAttachment, "actDeleteAttachment", QStringLiteral("Delete selected"));
    make(actDownloadAttachment, "actDownloadAttachment", QStringLiteral("Download selected"));
    auto *buttons = new QHBoxLayout;
    // Each button triggers its action when clicked and follows the action's enabled state through
    // QAction::changed, so updateActions alone governs both.
    const auto button = [this, buttons](QAction *action, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setEnabled(action->isEnabled());
        connect(b, &QPushButton::clicked, action, &QAction::trigger);
        connect(action, &QAction::changed, b, [b, action]() { b->setEnabled(action->isEnabled()); });
        buttons->addWidget(b);
    };
    button(actAddAttachment, actAddAttachment->text());
    button(actDownloadAttachment, QStringLiteral("Save/Open selected"));
    button(actDeleteAttachment, actDeleteAttachment->text());
    buttons->addStretch(1);
    layout->addLayout(buttons);

    connect(actOpenAttachments, &QAction::triggered, this, [this]() { OpenAttachments(); });
    connect(actAddAttachment, &QAction::triggered, this, [this]() { AddAttachment(); });
    connect(actDownloadAttachment, &QAction::triggered, this, [this]() { DownloadSelected(); });
    connect(actDeleteAttachment, &QAction::triggered, this, [this]() { DeleteSelected(); });
    connect(grdAttachments->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this]() { updateActions(); });

    // The default ways to open a saved file and to make the server module.
    OpenFile = [this](const QString &path) { openWithAssociatedProgram(path, this); };
    MakeModule = []() {
        CentralServerSettings settings;
        // A registered source takes precedence. Otherwise the server address comes from the
        // registry module (or its default when there is none) and keep-alive from the main module.
        if (attachmentSettingsSource()) {
            settings = attachmentSettingsSource()();
        } else {
            settings.serverAddress = RegistryDM ? RegistryDM->ServerAddress() : TRegistryDM::defaultServerAddress();
            settings.keepAlive = Maindm && Maindm->KeepAlive();
        }
        // Without Maindm, the local authority code passed is empty.
        return std::make_shared<TSampleAttachmentDm>(settings, Maindm ? Maindm->LocalAuthorityCode() : QString());
    };
    updateActions();
}

SampleAttachmentsPanel::~SampleAttachmentsPanel()
{
    // A call still running ends by its own time-outs; its outcome is dropped.
    if (m_call)
        m_call->cancel();
}

bool SampleAttachmentsPanel::Busy() const
{
    // A call that has finished but has not yet been reset already counts as idle.
    return m_call && !m_call->isFinished();
}

std::shared_ptr<TSampleAttachmentDm> SampleAttachmentsPanel::module()
{
    // The module is made on first use and then reused; updateActions treats a missing module as
    // nothing listed.
    if (!m_module)
        m_module = MakeModule();
    return m_module;
}

template <typename Work, typename Done>
void SampleAttachmentsPanel::run(Work &&work, Done &&done)
{
    // The completion clears m_call before calling done, so done sees the panel idle and can start
    // the next call (refreshAfter does this) without that call being wiped.
    m_call = runInBackground(this, std::forward<Work>(work),
                             [this, done = std::forward<Done>(done)](auto outcome) {
                                 m_call.reset();
                                 done(outcome);
                                 updateActions();
                                 emit callFinished();
                             });
    // This runs after m_call is set, so the actions stay disabled for as long as the call runs.
    updateActions();
}

void SampleAttachmentsPanel::updateActions()
{
    const bool idle = !Busy();
    // Adding, downloading and deleting need a successfully listed code; opening needs only an idle
    // panel.
    const bool listed = m_module && !m_listedCode.isEmpty();
    actOpenAttachments->setEnabled(idle);
    actAddAttachment->setEnabled(idle && listed);
    actDownloadAttachment->setEnabled(idle && listed && SelectedId() != 0);
    actDeleteAttachment->setEnabled(idle && listed && SelectedId() != 0);
}

qint64 SampleAttachmentsPanel::SelectedId() const
{
    const QModelIndexList rows = grdAttachments->selectionModel()->selectedRows(ColId);
    // 0 means no row is selected; the id comes from the hidden column's UserRole data.
    return rows.isEmpty() ? 0 : rows.first().data(Qt::UserRole).toLongLong();
}

void SampleAttachmentsPanel::showList(const DataTable &list)
{
    srcAttachments->removeRows(0, srcAttachments->rowCount());
    for (int r = 0; r < list.rowCount(); ++r) {
        QList<QStandardItem *> row;
        row << new QStandardItem(list.value(r, QStringLiteral("FILE_NAME")).toString());
        row << new QStandardItem(list.value(r, QStringLiteral("FILE_TYPE")).toString());
        const QDateTime uploaded = list.value(r, QStringLiteral("UPLOAD_TIMESTAMP")).toDateTime();
        // A missing or invalid timestamp leaves the cell empty instead of showing an invalid date.
        row << new QStandardItem(uploaded.isValid() ? QLocale().toString(uploaded, QLocale::ShortFormat) : QString());
        row << new QStandardItem(list.value(r, QStringLiteral("FILE_DESCRIPTION")).toString());
        auto *id = new QStandardItem(list.value(r, QStringLiteral("ID")).toString());
        // The id is shown as text and also stored as a number under Qt::UserRole for SelectedId.
        id->setData(list.value(r, QStringLiteral("ID")).toLongLong(), Qt::UserRole);
        row << id;
        srcAttachments->appendRow(row);
    }
    // Selecting the first row fires selectionChanged, so download and delete are enabled at once.
    if (srcAttachments->rowCount() > 0)
        grdAttachments->selectRow(0);
}

void SampleAttachmentsPanel::OpenAttachments()
{
    if (Busy())
        return;
    // The code is read at call time, so it follows whatever sample the editor is on now.
    const QString code = m_sampleCode();
    try {
        TSampleAttachmentDm::RequireAttachableCode(code);
    } catch (const VarnexError &e) {
        // A code that cannot have attachments clears the grid and m_listedCode, which disables the
        // other actions. The reason goes into the tooltip rather than a message box.
        m_listedCode.clear();
        srcAttachments->removeRows(0, srcAttachments->rowCount());
        updateActions();
        setToolTip(e.message());
        return;
    }
    setToolTip(QString());
    std::shared_ptr<TSampleAttachmentDm> dm = module();
    run([dm, code]() { return dm->GetAttachments(code); },
        [this, code](const BackgroundOutcome<DataTable> &outcome) {
            // A failed list keeps the previous grid and m_listedCode.
            if (!outcome.ok()) {
                Prompter::current().error(Title, outcome.error);
                return;
            }
            // m_listedCode changes only after a successful list, so later changes go to the sample
            // the grid shows.
            m_listedCode = code;
            showList(*outcome.value);
        });
}

// Shows a change's failure, then lists the same code again so the grid matches what the server now
// holds. A failure of this second list is not shown.
void SampleAttachmentsPanel::refreshAfter(const QString &failure)
{
    Prompter::current().error(Title, failure);
    std::shared_ptr<TSampleAttachmentDm> dm = module();
    const QString code = m_listedCode;
    run([dm, code]() { return dm->GetAttachments(code); },
        [this](const BackgroundOutcome<DataTable> &outcome) {
            if (outcome.ok())
                showList(*outcome.value);
        });
}

void SampleAttachmentsPanel::AddAttachment()
{
    if (Busy() || m_listedCode.isEmpty())
        return;
    // A cancelled dialog gives an empty path, and nothing more happens.
    const QString path = Prompter::current().openFileName(QStringLiteral("Add Attachment"), QString()).value_or(QString());
    if (path.isEmpty())
        return;
    // A file that cannot go is refused before the officer describes it.
    try {
        TSampleAttachmentDm::RequireUploadableFile(path);
    } catch (const VarnexError &e) {
        Prompter::current().error(Title, e.message());
        return;
    }
    // A cancelled description goes ahead as an empty description.
    const QString description =
        Prompter::current().textInput(Title, QStringLiteral("Description of file")).value_or(QString());
    changeAndList([path, description](TSampleAttachmentDm &dm, const QString &code) { dm.UploadFile(path, description, code); });
}

// The change and the list after it run in one background call against the same module and code. A
// throw from either one goes to refreshAfter.
void SampleAttachmentsPanel::changeAndList(std::function<void(TSampleAttachmentDm &, const QString &)> change)
{
    std::shared_ptr<TSampleAttachmentDm> dm = module();
    // The code is copied now, so listing another sample meanwhile does not redirect this change.
    const QString code = m_listedCode;
    run(
        [dm, code, change = std::move(change)]() {
            change(*dm, code);
            return dm->GetAttachments(code);
        },
        [this](const BackgroundOutcome<DataTable> &outcome) {
            if (outcome.ok())
                showList(*outcome.value);
            else
                refreshAfter(outcome.error);
        });
}

void SampleAttachmentsPanel::DownloadSelected()
{
    const qint64 id = SelectedId();
    if (Busy() || id == 0)
        return;
    const QModelIndexList rows = grdAttachments->selectionModel()->selectedRows(ColName);
    // The proposed file name is the grid's attachment name passed through CleanFileName; with no
    // selected row it starts from an empty string.
    const QString proposed = TSampleAttachmentDm::CleanFileName(rows.isEmpty() ? QString() : rows.first().data().toString());
    const QString target =
        Prompter::current().saveFileName(QStringLiteral("Save Attachment"), proposed, QString()).value_or(QString());
    if (target.isEmpty())
        return;
    std::shared_ptr<TSampleAttachmentDm> dm = module();
    run([dm, id, target]() { return dm->SaveAttachmentToFile(id, target); },
        [this, target](const BackgroundOutcome<bool> &outcome) {
            if (!outcome.ok()) {
                Prompter::current().error(Title, outcome.error);
                return;
            }
            if (!*outcome.value)
                return; // gone from the server meanwhile
            // Opening is offered only after the file was saved.
            if (Prompter::current().question(Title, QStringLiteral("Open downloaded attachment?")))
                OpenFile(target);
        });
}

void SampleAttachmentsPanel::DeleteSelected()
{
    const qint64 id = SelectedId();
    if (Busy() || id == 0)
        return;
    if (!Prompter::current().question(Title, DeleteQuestion()))
        return;
    // The change ignores the code; the list that follows it still uses m_listedCode.
    changeAndList([id](TSampleAttachmentDm &dm, const QString &) { dm.DeleteAttachment(id); });
}
