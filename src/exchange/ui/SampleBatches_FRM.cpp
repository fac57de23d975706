/*
 * Lists the sample batches exported earlier in an upper grid, and shows the selected batch's
 * samples, comments and sampling officers in tabs below it. InitialiseDefaults opens the batch
 * list and prepares the sample list. From then on, each change of current batch row goes through
 * showBatch, which reloads the samples and recomputes the actions. A batch can be re-exported to a
 * chosen folder or re-sent to the laboratory in the background; while the send runs, m_busy keeps
 * the re-export actions disabled and the form open. View Sample works only once a process-wide
 * opener callback has been registered through SetSampleEditorOpener.
 */
#include "exchange/ui/SampleBatches_FRM.h"

#include "base/ProductNames.h"
#include "base/Prompter.h"
#include "core/Main_DM.h"
#include "data/GridModel.h"
#include "exchange/ExportBatches.h"
#include "exchange/SampleExport_DM.h"
#include "exchange/ui/PersonalityBand.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// A function-local static, so one opener is shared by every batches form. It stays empty until
// SetSampleEditorOpener fills it, and while it is empty View Sample is disabled.
TSampleBatchesFrm::SampleEditorOpener &sampleEditorOpener()
{
    static TSampleBatchesFrm::SampleEditorOpener opener;
    return opener;
}

// One grid column: name is the column in the list's query, caption is its header text, and shown
// says whether it starts visible.
struct Column
{
    const char *name;
    const char *caption;
    bool shown;
};

// setUpColumns matches these by name, so their order need not follow the query, and names the
// query lacks are skipped.
const Column BatchColumns[] = {
    {"UNIQUE_ID", "Batch Id", true},
    {"DATE_EXPORTED", "Date exported", true},
    {"TIME_EXPORTED", "Time exported", true},
    {"LABORATORY_NAME", "Laboratory", true},
    {"SAMPLING_OFFICER_NAMES", "Sampling Officer", false},
    {"COMMENT", "Comment", false},
    {"DELIVERY_METHOD", "Delivery method", true},
    {"NUMBER_OF_SAMPLES", "Sample count", true},
};

// Columns marked false are still loaded, only hidden. COLOUR has no caption because it shows only
// a swatch.
const Column SampleColumns[] = {
    {"COLOUR", "", true},
    {"STATUS_DESC", "Current Status", true},
    {"CODE", "Code", true},
    {"SAMPLE_OFFICER_NAME", "Officer", true},
    {"LA_SAMPLENO", "Local Authority Sample Number", true},
    {"LOCAL_AUTH_OFFICE__CODE", "Office code", true},
    {"SAMPLE_DATE", "Date sample taken", true},
    {"SAMPLE_TIME", "Time sample taken", true},
    {"SAMPLE_TIMESTAMP", "Sample taken", true},
    {"PREMISES_TYPE__CODE", "Premises type", true},
    {"PREMISES_NAME", "Premises name", true},
    {"BUSINESS_ID", "Business ID", true},
    {"BUSINESS_ADDR_1", "Address 1", true},
    {"REASON_DESCRIPTION", "Reason taken", true},
    {"SURVEY_NUMBER", "Survey reference", true},
    {"FOOD_DESCRIPTION", "Food description", true},
    {"CATEGORY_DESCRIPTION", "Category", true},
    {"SUB_CATEGORY_DESCRIPTION", "Sub category", true},
    {"PRODUCT_DESCRIPTION", "Product", true},
    {"LABORATORY_DESCRIPTION", "Testling lab", true},
    {"FLAG_SATISFACTORY", "Satisfactory", true},
    {"BUSINESS_ADDR_2", "Address 2", false},
    {"BUSINESS_POSTCODE", "Postcode", false},
    {"SAMPLE_TYPE_DESCRIPTION", "Sample type", false},
    {"RISK_CATEGORY_DESCRIPTION", "Risk category", false},
    {"SURVEY_BODY_DESCRIPTION", "Survey body", false},
    {"SUB_CATEGORY_2_DESCRIPTION", "Sub category 2", false},
    {"SUB_CATEGORY_3_DESCRIPTION", "Sub category 3", false},
    {"MANUFACTURER", "Manufacturer", false},
    {"DISTRIBUTER", "Distributor", false},
    {"IMPORTER", "Importer", false},
    {"COUNTRY", "Country", false},
    {"PACKAGING_DESCRIPTION", "Packaging", false},
    {"ANALYSIS_TEXT", "Analysis", false},
    {"SAMPLE_COMMENTS", "Comments", false},
    {"OFFICE_CODE", "OFFICE_CODE", false},
    {"UNIQUE_UUID", "UNIQUE_UUID", false},
};

// The status colour as a swatch and the satisfactory flag as a tick box.
class BatchSampleDisplay : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // The column is found by name through the source model, so the source must be a GridModel, as
    // buildWidgets sets it. Other columns and roles pass through unchanged.
    QVariant data(const QModelIndex &index, int role) const override
    {
        const auto *grid = static_cast<const GridModel *>(sourceModel());
        const QString column = grid->columnName(index.column());
        if (column == QLatin1String("COLOUR")) {
            if (role == Qt::DisplayRole)
                return QVariant();
            if (role == Qt::BackgroundRole) {
                const QVariant value = QIdentityProxyModel::data(index, Qt::EditRole);
                if (!value.isValid())
                    return QVariant();
                // A colour as the status list stores it: red in the lowest byte, then green, then blue.
                const qint64 c = value.toLongLong();
                // For example, 33023 (0x0080FF) gives red 255, green 128 and blue 0, an orange.
                return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
            }
        } else if (column == QLatin1String("FLAG_SATISFACTORY")) {
            if (role == Qt::DisplayRole)
                return QVariant();
            // Only the text "T" ticks the box. Any other value, null included, shows unticked, and
            // the grid's edit triggers are off, so the box cannot be changed.
            if (role == Qt::CheckStateRole)
                return QIdentityProxyModel::data(index, Qt::EditRole).toString() == QLatin1String("T") ? Qt::Checked
                                                                                                       : Qt::Unchecked;
        }
        return QIdentityProxyModel::data(index, role);
    }
};

// Captions are set for every entry first, and then hiding is applied only to names the model
// reports (a columnIndex below 0 is skipped). N is deduced from the array passed in.
template<std::size_t N>
void setUpColumns(GridModel *model, QTableView *view, const Column (&columns)[N])
{
    for (const Column &c : columns)
        model->setHeaderCaption(QLatin1String(c.name), QString::fromUtf8(c.caption));
    for (const Column &c : columns) {
        const int index = model->columnIndex(QLatin1String(c.name));
        if (index >= 0)
            view->setColumnHidden(index, !c.shown);
    }
}

// Read-only grid selecting one whole row at a time; each row is the font height plus 8 pixels
// tall.
QTableView *makeGrid(QWidget *parent, const char *name)
{
    auto *grid = new QTableView(parent);
    grid->setObjectName(QLatin1String(name));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setAlternatingRowColors(true);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 8);
    grid->horizontalHeader()->setStretchLastSection(false);
    return grid;
}

} // namespace

void TSampleBatchesFrm::SetSampleEditorOpener(SampleEditorOpener opener)
{
    // Replaces the shared opener for all forms. A form already open takes it up at its next
    // updateActions.
    sampleEditorOpener() = std::move(opener);
}

TSampleBatchesFrm::TSampleBatchesFrm(QObject *AOwner) : TIBBaseAdvancedfrm(AOwner)
{
    setWindowTitle(QStringLiteral("Sample batches previously exported"));
    // The default asks for a folder with a directory dialog. actReExportToFileExecute treats an
    // empty result as a cancel.
    ChooseFolder = [](QWidget *parent) {
        return QFileDialog::getExistingDirectory(parent, QStringLiteral("Choose the folder to save the batch to"));
    };
    buildWidgets();
}

TSampleBatchesFrm::~TSampleBatchesFrm()
{
    // The lists let go of the form's connection before the form's transaction closes it.
    for (GridModel *list : {qryExportBatch, qrySampleExport}) {
        list->close();
        list->setDatabase(QSqlDatabase());
    }
}

// The batch grid shows its GridModel directly, while the sample grid shows qrySampleExport through
// BatchSampleDisplay. That proxy is an identity proxy, so view row numbers still match model rows
// for keyOf.
void TSampleBatchesFrm::buildWidgets()
{
    lblHeader = PersonalityBand::makeCaption(RzPanel2);

    auto *layout = new QVBoxLayout(ClientArea);
    layout->setContentsMargins(4, 4, 4, 4);
    splBatches = new QSplitter(Qt::Vertical, ClientArea);
    splBatches->setObjectName(QStringLiteral("splBatches"));
    layout->addWidget(splBatches);

    grdBatches = makeGrid(splBatches, "grdBatches");
    qryExportBatch = new GridModel(this);
    qryExportBatch->setObjectName(QStringLiteral("qryExportBatch"));
    grdBatches->setModel(qryExportBatch);
    splBatches->addWidget(grdBatches);

    pgcDetails = new QTabWidget(splBatches);
    pgcDetails->setObjectName(QStringLiteral("pgcDetails"));
    grdSamples = makeGrid(pgcDetails, "grdSamples");
    qrySampleExport = new GridModel(this);
    qrySampleExport->setObjectName(QStringLiteral("qrySampleExport"));
    auto *display = new BatchSampleDisplay(this);
    display->setSourceModel(qrySampleExport);
    grdSamples->setModel(display);
    pgcDetails->addTab(grdSamples, QStringLiteral("Samples in batch"));

    auto *details = new QWidget(pgcDetails);
    auto *detailsLayout = new QHBoxLayout(details);
    // Builds a captioned read-only text box and stores the new editor in the member passed by
    // reference.
    const auto memo = [&](const QString &heading, QPlainTextEdit *&edit, const char *name) {
        auto *box = new QWidget(details);
        auto *boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(0, 0, 0, 0);
        boxLayout->addWidget(new QLabel(heading, box));
        edit = new QPlainTextEdit(box);
        edit->setObjectName(QLatin1String(name));
        edit->setReadOnly(true);
        boxLayout->addWidget(edit, 1);
        return box;
    };
    // The comments box takes about two thirds of the width, the officers box one third.
    detailsLayout->addWidget(memo(QStringLiteral("Comments"), memComments, "memComments"), 67);
    detailsLayout->addWidget(memo(QStringLiteral("Sampling officers"), memOfficers, "memOfficers"), 33);
    pgcDetails->addTab(details, QStringLiteral("Export batch details"));
    splBatches->addWidget(pgcDetails);
    // The batch grid gets about 56 percent of the height, the tabs 44.
    splBatches->setStretchFactor(0, 56);
    splBatches->setStretchFactor(1, 44);

    pbBusy = new QProgressBar(StatusBar);
    pbBusy->setObjectName(QStringLiteral("pbBusy"));
    // A range of 0 to 0 makes Qt draw a busy indicator rather than a percentage.
    pbBusy->setRange(0, 0);
    pbBusy->setTextVisible(false);
    pbBusy->setMaximumWidth(160);
    StatusBar->addPermanentWidget(pbBusy);
    pbBusy->hide();

    actViewSample = new QAction(QStringLiteral("View Sample"), this);
    actViewSample->setObjectName(QStringLiteral("actViewSample"));
    actReExportToFile = new QAction(QStringLiteral("Re-export to file"), this);
    actReExportToFile->setObjectName(QStringLiteral("actReExportToFile"));
    actResendToLab = new QAction(QStringLiteral("Re-send to Lab"), this);
    actResendToLab->setObjectName(QStringLiteral("actResendToLab"));
    // Wraps a handler so that a VarnexError is shown as an error prompt instead of leaving the
    // slot. Other exception types are not caught here.
    const auto guarded = [this](void (TSampleBatchesFrm::*handler)()) {
        return [this, handler]() {
            try {
                (this->*handler)();
            } catch (const VarnexError &e) {
                Prompter::current().error(Varnex::ProgramName, e.message());
            }
        };
    };
    connect(actViewSample, &QAction::triggered, this, guarded(&TSampleBatchesFrm::actViewSampleExecute));
    connect(actReExportToFile, &QAction::triggered, this, guarded(&TSampleBatchesFrm::actReExportToFileExecute));
    connect(actResendToLab, &QAction::triggered, this, guarded(&TSampleBatchesFrm::actResendToLabExecute));
    for (QAction *a : {actViewSample, actReExportToFile, actResendToLab}) {
        addAction(a);
        AddButton(a)->setMinimumWidth(130);
    }
    connect(grdSamples, &QTableView::doubleClicked, actViewSample, &QAction::trigger);
    // These connections come after setModel because setModel gives each view its selection model.
    // Connecting earlier would bind to a model the view no longer uses.
    connect(grdBatches->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this]() { showBatch(); });
    connect(grdSamples->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this]() { updateActions(); });
    resize(1000, 640);
}

void TSampleBatchesFrm::InitialiseDefaults(std::unique_ptr<TDefaultInfo> DefaultInfo)
{
    TIBBaseAdvancedfrm::InitialiseDefaults(std::move(DefaultInfo));
    // Without Maindm the personality is empty.
    m_personality = Maindm ? Maindm->Personality : QString();
    PersonalityBand::show(RzPanel2, lblHeader, m_personality, QStringLiteral("  Food"), QStringLiteral("  Animal feed"));

    // The batch list is opened and its columns are set up before SelectBatch(0), so row 0 can
    // exist. The sample list is prepared first too, because showBatch loads it.
    ExportBatches::openBatchList(*qryExportBatch, LocalDatabase(), m_personality);
    setUpColumns(qryExportBatch, grdBatches, BatchColumns);
    grdBatches->resizeColumnsToContents();

    ExportBatches::prepareSampleList(*qrySampleExport, LocalDatabase());
    SelectBatch(0);
    updateActions();
}

// Returns 0 when there is no valid current row; updateActions and the re-export actions read 0 as
// no batch.
qint64 TSampleBatchesFrm::CurrentBatchId() const
{
    const QModelIndex current = grdBatches->currentIndex();
    if (!current.isValid() || current.row() >= qryExportBatch->rowCount())
        return 0;
    return qryExportBatch->keyOf(current.row()).toLongLong();
}

// Moving to a different row fires currentRowChanged, which calls showBatch. When the row is
// unchanged or out of range, showBatch is called directly, so a refresh still reloads the samples.
void TSampleBatchesFrm::SelectBatch(int row)
{
    const QModelIndex target = row >= 0 && row < qryExportBatch->rowCount() ? qryExportBatch->index(row, 0) : QModelIndex();
    if (target.isValid() && target.row() != grdBatches->currentIndex().row())
        grdBatches->setCurrentIndex(target); // shows the batch
    else
        showBatch();
}

void TSampleBatchesFrm::showBatch()
{
    const QModelIndex current = grdBatches->currentIndex();
    const bool any = current.isValid() && current.row() < qryExportBatch->rowCount();
    memComments->setPlainText(any ? qryExportBatch->value(current.row(), QStringLiteral("COMMENT")).toString() : QString());
    memOfficers->setPlainText(
        any ? qryExportBatch->value(current.row(), QStringLiteral("SAMPLING_OFFICER_NAMES")).toString() : QString());
    // Checked before loading: the sample columns are captioned, hidden and sized only on the first
    // load, when the list was not yet open.
    const bool first = !qrySampleExport->isOpen();
    // With no current batch, id 0 is passed.
    ExportBatches::showBatch(*qrySampleExport, any ? qryExportBatch->keyOf(current.row()).toLongLong() : 0);
    if (first) {
        setUpColumns(qrySampleExport, grdSamples, SampleColumns);
        grdSamples->resizeColumnsToContents();
        // The first view column is narrowed to 18 pixels for the colour swatch.
        grdSamples->setColumnWidth(0, 18);
    }
    updateActions();
}

void TSampleBatchesFrm::actRefreshDataExecute()
{
    TIBBaseAdvancedfrm::actRefreshDataExecute();
    if (!qryExportBatch->isOpen())
        return;
    const qint64 batch = CurrentBatchId();
    // Re-reads while keeping the current batch. For example, batch 42 moved to row 5 returns 5 and
    // is reselected; a negative result falls back to row 0.
    const int row = qryExportBatch->refresh(batch ? QVariant(batch) : QVariant());
    SelectBatch(row >= 0 ? row : 0);
}

void TSampleBatchesFrm::FormActivate()
{
    // On activation, errors go only to the status bar, with no prompt.
    try {
        RefreshData();
    } catch (const VarnexError &e) {
        StatusBar->showMessage(e.message());
    }
}

bool TSampleBatchesFrm::FormCloseQuery()
{
    // The form cannot close while a re-send to the laboratory is running.
    if (m_busy)
        return false;
    return TIBBaseAdvancedfrm::FormCloseQuery();
}

void TSampleBatchesFrm::updateActions()
{
    const bool batch = CurrentBatchId() != 0;
    actReExportToFile->setEnabled(batch && !m_busy);
    actResendToLab->setEnabled(batch && !m_busy);
    // View Sample needs both a registered opener and a current sample row. Without an opener, the
    // tooltip explains why the action is disabled.
    const bool viewable = bool(sampleEditorOpener());
    actViewSample->setEnabled(viewable && grdSamples->currentIndex().isValid());
    actViewSample->setToolTip(viewable ? QString() : QStringLiteral("Not available in this version"));
}

void TSampleBatchesFrm::setBusy(bool busy)
{
    // The re-export actions stay disabled while busy, since updateActions reads m_busy.
    m_busy = busy;
    pbBusy->setVisible(busy);
    if (busy)
        StatusBar->showMessage(QStringLiteral("Sending the batch to the laboratory's postbox..."));
    else
        StatusBar->clearMessage();
    updateActions();
}

qint64 TSampleBatchesFrm::checkBatchSamples()
{
    const qint64 batch = CurrentBatchId();
    // ExportBatches::requireSamples checks the batch against the loaded sample list before its id
    // is returned. A VarnexError from here reaches the user through the guarded wrapper.
    ExportBatches::requireSamples(*qrySampleExport, batch);
    return batch;
}

namespace {
TSampleExportDM &engine()
{
    // With no SampleExportDM, this throws a VarnexError, which the guarded action shows as an
    // error.
    if (!SampleExportDM)
        throw VarnexError(QStringLiteral("The laboratory export is not available."));
    return *SampleExportDM;
}
} // namespace

void TSampleBatchesFrm::actReExportToFileExecute()
{
    const qint64 batch = checkBatchSamples();
    QString folder = ChooseFolder ? ChooseFolder(this) : QString();
    // An empty folder means the choice was cancelled, and nothing is exported.
    if (folder.isEmpty())
        return;
    engine().ReExportToFile(batch, folder);
    Prompter::current().information(Varnex::ProgramName, QStringLiteral("Batch saved to file '") + folder + QLatin1Char('\''));
}

void TSampleBatchesFrm::actResendToLabExecute()
{
    const qint64 batch = checkBatchSamples();
    if (!Prompter::current().question(Varnex::ProgramName, QStringLiteral("Re-export selected batch to lab?")))
        return;
    // The completion holds only a QPointer, so if the form has been destroyed the result is
    // dropped instead of touching a deleted form.
    QPointer<TSampleBatchesFrm> self(this);
    engine().ReExportToLab(batch, [self](const BackgroundOutcome<void> &outcome) {
        if (!self)
            return;
        self->setBusy(false);
        if (outcome.ok())
            Prompter::current().information(Varnex::ProgramName, QStringLiteral("Batch sent to lab"));
        else
            Prompter::current().error(Varnex::ProgramName, outcome.error);
    });
    // Marked busy only after ReExportToLab has returned. If starting the send throws, the form is
    // not left busy.
    setBusy(true);
}

void TSampleBatchesFrm::actViewSampleExecute()
{
    const QModelIndex current = grdSamples->currentIndex();
    if (!current.isValid() || !sampleEditorOpener())
        return;
    // The sample's key is passed as text. RefreshData runs once the opener returns, so the lists
    // can show what the editor may have changed.
    sampleEditorOpener()(this, qrySampleExport->keyOf(current.row()).toString());
    RefreshData();
}
