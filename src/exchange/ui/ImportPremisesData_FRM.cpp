/*
 * Loads a premises file into the local store for the screen's personality, which is food unless
 * the defaults name another. The constructor builds a file row, a "remove current records" box,
 * five counters and a bar. updateActions enables each control only while no load runs, and enables
 * loading only when the name points at an existing file. actLoadFromFIleExecute runs the importer
 * on this thread, and its Progress callback refreshes the counters and pumps events so the screen
 * repaints. During a load, closing is refused and the controls are locked. A failed load resets
 * every counter except the record count, and a successful one warns about codes that were not
 * listed.
 */
#include "exchange/ui/ImportPremisesData_FRM.h"

#include "base/ProductNames.h"
#include "base/Prompter.h"
#include "core/Main_DM.h"
#include "exchange/PremisesImporter.h"
#include "exchange/ui/ImportScreenParts.h"
#include "exchange/ui/PersonalityBand.h"
#include "exchange/ui/TranslationTerms_FRM.h"
#include "reference/LookupData_DM.h"
#include "samples/SampleLookups.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QVBoxLayout>

#include <optional>

TImportPremisesInfoFrm::TImportPremisesInfoFrm(QObject *AOwner) : TIBBaseAdvancedfrm(AOwner)
{
    setWindowTitle(QStringLiteral("Import Premises Data"));
    buildWidgets();
}

void TImportPremisesInfoFrm::buildWidgets()
{
    // The caption is placed in RzPanel2 here; InitialiseDefaults fills it in once the personality
    // is known.
    lblHeader = PersonalityBand::makeCaption(RzPanel2);

    auto *layout = new QVBoxLayout(ClientArea);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);

    actOpenFileDialog = new QAction(QStringLiteral("Open File"), this);
    actOpenFileDialog->setObjectName(QStringLiteral("actOpenFileDialog"));
    edtDataFileName = ImportScreenParts::addFileRow(ClientArea, layout, actOpenFileDialog);

    chkEmptyFile = new QCheckBox(QStringLiteral("Remove current records"), ClientArea);
    chkEmptyFile->setObjectName(QStringLiteral("chkEmptyFile"));
    layout->addWidget(chkEmptyFile);

    auto *counts = new QGridLayout;
    counts->setHorizontalSpacing(12);
    using ImportScreenParts::addCount;
    lblRecordCount = addCount(ClientArea, counts, QStringLiteral("Records In File:"), "lblRecordCount");
    lblInserted = addCount(ClientArea, counts, QStringLiteral("Records Inserted:"), "lblInserted");
    lblUpdated = addCount(ClientArea, counts, QStringLiteral("Records Updated:"), "lblUpdated");
    lblSkipped = addCount(ClientArea, counts, QStringLiteral("Records Skipped:"), "lblSkipped");
    lblProcessed = addCount(ClientArea, counts, QStringLiteral("Records Processed:"), "lblProcessed");
    counts->setColumnStretch(2, 1);
    layout->addLayout(counts);

    RzMeter1 = new QProgressBar(ClientArea);
    RzMeter1->setObjectName(QStringLiteral("RzMeter1"));
    // A range of 0..1 at value 0 shows an empty bar until the first counts arrive; showCounts then
    // sets the real range.
    RzMeter1->setRange(0, 1);
    RzMeter1->setValue(0);
    layout->addWidget(RzMeter1);
    layout->addStretch();

    ImportScreenParts::connectImportActions(this);
    // Runs last, so the load action starts disabled while the file name is still empty.
    updateActions();
    resize(640, 380);
}

void TImportPremisesInfoFrm::InitialiseDefaults(std::unique_ptr<TDefaultInfo> DefaultInfo)
{
    // Opened again from the other personality's action while a load runs, the screen keeps the
    // register it is writing to.
    if (!fLoadingInProgress) {
        FPersonality = Varnex::PersonalityFood;
        // A missing defaults object or an empty Personality leaves the food default in place.
        if (auto *defaults = dynamic_cast<TImportPremisesInfoFrmDefaults *>(DefaultInfo.get()))
            if (!defaults->Personality.isEmpty())
                FPersonality = defaults->Personality;
    }
    // The base initialisation runs after the personality is settled, and the band is shown only
    // after that.
    TIBBaseAdvancedfrm::InitialiseDefaults(std::move(DefaultInfo));
    PersonalityBand::show(RzPanel2, lblHeader, FPersonality, QStringLiteral("  Import Food premises"),
                          QStringLiteral("  Import Animal feed premises"));
}

void TImportPremisesInfoFrm::updateActions()
{
    const bool idle = !fLoadingInProgress;
    actOpenFileDialog->setEnabled(idle);
    actClose->setEnabled(idle);
    actTranslations->setEnabled(idle);
    chkEmptyFile->setEnabled(idle);
    // The field is made read-only rather than disabled, so its name can still be selected during a
    // load.
    edtDataFileName->setReadOnly(!idle);
    const QString file = edtDataFileName->text().trimmed();
    // QFileInfo::isFile is false for missing paths and for directories, so either keeps loading
    // disabled.
    actLoadFromFIle->setEnabled(idle && !file.isEmpty() && QFileInfo(file).isFile());
}

bool TImportPremisesInfoFrm::FormCloseQuery()
{
    // Progress pumps events during a load, so a close request can arrive mid-import; it is refused
    // until the load ends.
    if (fLoadingInProgress)
        return false;
    return TIBBaseAdvancedfrm::FormCloseQuery();
}

void TImportPremisesInfoFrm::actOpenFileDialogExecute()
{
    const std::optional<QString> chosen = Prompter::current().openFileName(
        QStringLiteral("Open File"), QDir::homePath(),
        QStringLiteral("Premises files (*.csv *.txt *.xml *.CSV *.TXT *.XML);;All files (*)"));
    // A cancelled dialog gives no value, and the field keeps its text.
    if (chosen)
        edtDataFileName->setText(*chosen);
    updateActions();
}

void TImportPremisesInfoFrm::actTranslationsExecute()
{
    auto defaults = std::make_unique<TTranslationTermsFrmDefaults>();
    // Any personality other than food is treated as feed premises.
    defaults->TranslationType = FPersonality == Varnex::PersonalityFood ? TTranslationType::trnTypeFoodPremises
                                                                         : TTranslationType::trnTypeFeedPremises;
    TBasefrm::CreateAndShow<TTranslationTermsFrm>(QStringLiteral("Translations"), this, true, std::move(defaults));
}

void TImportPremisesInfoFrm::showCounts(const PremisesImportCounts &counts)
{
    lblRecordCount->setText(QString::number(counts.records));
    lblInserted->setText(QString::number(counts.inserted));
    lblUpdated->setText(QString::number(counts.updated));
    lblSkipped->setText(QString::number(counts.skipped));
    lblProcessed->setText(QString::number(counts.processed));
    // qMax keeps the range from collapsing to 0..0 on a file with no records. For example, 0
    // records gives a range of 0..1 at value 0.
    RzMeter1->setRange(0, qMax(counts.records, 1));
    RzMeter1->setValue(counts.processed);
}

void TImportPremisesInfoFrm::actLoadFromFIleExecute()
{
    // Guards against a second start, which the events pumped by Progress could otherwise trigger.
    if (fLoadingInProgress)
        return;
    if (!Maindm)
        throw VarnexError(QStringLiteral("The local store is not open, so nothing can be imported."));
    PremisesImportSettings settings;
    settings.personality = FPersonality;
    settings.LocalAuthorityCode = Maindm->LocalAuthorityCode();
    settings.LocalAuthorityOfficeCode = Maindm->LocalAuthorityOfficeCode();
    settings.removeCurrentRecords = chkEmptyFile->isChecked();
    // The lookup lists must outlive the import because settings.lookups points into them. Without
    // LookupDataDm, neither the lookups nor the LAEMS code setting is passed on.
    std::optional<LookupDataSampleLookups> lists;
    if (LookupDataDm) {
        lists.emplace(*LookupDataDm);
        settings.lookups = &*lists;
        settings.UseLAEMSPremisesCodes = Maindm->UseLAEMSPremisesCodes();
    }
    PremisesImporter importer(LocalDatabase(), settings);
    PremisesImportCounts shown;
    // shown keeps the latest progress so the failure path can still report how many records the
    // file held.
    importer.Progress = [this, &shown](const PremisesImportCounts &counts) {
        shown = counts;
        showCounts(counts);
        QCoreApplication::processEvents();
    };

    fLoadingInProgress = true;
    // All-zero counts are shown before the load starts, clearing any figures from an earlier run.
    showCounts(shown);
    updateActions();
    QString failure;
    PremisesImportCounts loaded;
    try {
        loaded = importer.Load(edtDataFileName->text().trimmed());
    } catch (const VarnexError &e) {
        failure = e.message();
    }
    // The lock is released before any message is shown, so the screen is usable again behind the
    // prompt.
    fLoadingInProgress = false;
    updateActions();
    if (failure.isEmpty()) {
        // The warning appears only when UnlistedCodesText returns some text.
        if (const QString unlisted = UnlistedCodesText(loaded); !unlisted.isEmpty())
            Prompter::current().warning(Varnex::ProgramName, unlisted);
    } else {
        // Nothing of the file was kept: only the number of records stays on show.
        PremisesImportCounts none;
        none.records = shown.records;
        showCounts(none);
        Prompter::current().error(Varnex::ProgramName, failure);
    }
}
