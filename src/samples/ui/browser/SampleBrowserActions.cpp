/*
 * Implements the sample browser's action handlers and decides which actions are enabled. Editor
 * openers, the office chooser, the export factory and the XML exporter live in function-local
 * statics that every TSampleBrowserFrm shares; the window layer fills them through the Set
 * functions. updateAvailability disables an action whose needed part is missing, and the handlers
 * that use these parts check them again before calling. guarded shows a VarnexError's text to the
 * user, with procedureMessage stripping the database's frame. Most handlers that change data end
 * with afterListChange so the grid reflects the change.
 */
#include "samples/ui/browser/SampleBrowser_FRM.h"

#include "samples/ui/browser/SampleRowActions.h"

#include "base/ProductNames.h"
#include "base/Prompter.h"
#include "base/VarnexError.h"
#include "core/Main_DM.h"
#include "exchange/SampleExport_DM.h"
#include "layouts/GridViewStorage_DM.h"
#include "reports/SamplePrint_DM.h"
#include "samples/SampleRecordRules.h"
#include "samples/SampleTemplates.h"
#include "samples/ui/templates/SampleTemplateAnimalFeedsBrowser_FRM.h"
#include "samples/ui/templates/SampleTemplateBrowser_FRM.h"
#include "samples/ui/templates/SampleTemplateEditAnimalFeeds_FRM.h"
#include "samples/ui/templates/SampleTemplateEdit_FRM.h"
#include "store/SqlUtil.h"

#include <QRegularExpression>

// The sample browser's actions: what each one does, and whether the parts of the program it needs
// are there. Making them and wiring them to the widgets is the form's.

namespace {

using namespace SampleStatus;

// An untitled window falls back to the program name, so every prompt has a caption.
QString TitleOf(const QWidget *w)
{
    return w->windowTitle().isEmpty() ? Varnex::ProgramName : w->windowTitle();
}

// What a database procedure refused, as its own text: the exception's message without the
// database's frame around it ("exception 1 - E_PROCEDURE_INPUT - ... - At procedure ...").
QString procedureMessage(const QString &databaseText)
{
    // The pattern is compiled once. The lazy capture stops at the first "- At
    // procedure/trigger/block", so "exception 1 - E_PROCEDURE_INPUT - Batch is required - At
    // procedure P" gives "Batch is required". Text that does not match is returned whole, and the
    // dot option lets a message span lines.
    static const QRegularExpression raised(
        QStringLiteral("exception\\s+\\d+\\s*-\\s*E_PROCEDURE_INPUT\\s*-\\s*(.*?)\\s*-\\s*At (?:procedure|trigger|block)"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = raised.match(databaseText);
    return m.hasMatch() ? m.captured(1) : databaseText;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// What the window layer registers

namespace {

// Keyed by personality. A personality with no opener gets New and Edit disabled by
// updateAvailability.
QHash<QString, TSampleBrowserFrm::SampleEditorOpener> &editorOpeners()
{
    static QHash<QString, TSampleBrowserFrm::SampleEditorOpener> openers;
    return openers;
}

TSampleBrowserFrm::OfficeChooser &officeChooser()
{
    static TSampleBrowserFrm::OfficeChooser chooser;
    return chooser;
}

TSampleBrowserFrm::ExportModuleFactory &exportFactory()
{
    static TSampleBrowserFrm::ExportModuleFactory factory;
    return factory;
}

TSampleBrowserFrm::XmlRangeExporter &xmlExporter()
{
    static TSampleBrowserFrm::XmlRangeExporter exporter;
    return exporter;
}

} // namespace

void TSampleBrowserFrm::SetSampleEditorOpener(const QString &personality, SampleEditorOpener opener)
{
    // An empty opener removes the personality's entry instead of storing a function that cannot be
    // called.
    if (opener)
        editorOpeners().insert(personality, std::move(opener));
    else
        editorOpeners().remove(personality);
}

void TSampleBrowserFrm::SetOfficeChooser(OfficeChooser chooser)
{
    officeChooser() = std::move(chooser);
}

void TSampleBrowserFrm::SetExportModuleFactory(ExportModuleFactory factory)
{
    exportFactory() = std::move(factory);
}

void TSampleBrowserFrm::SetXmlRangeExporter(XmlRangeExporter exporter)
{
    xmlExporter() = std::move(exporter);
}

// ---------------------------------------------------------------------------------------------
// Availability

bool TSampleBrowserFrm::RuleAllows(const QAction *action)
{
    // An action without a ruleAllows property counts as allowed; only a property that converts to
    // false blocks it.
    const QVariant rule = action->property("ruleAllows");
    return !rule.isValid() || rule.toBool();
}

void TSampleBrowserFrm::updateAvailability()
{
    // Says whether the part an action needs is registered. Actions in m_unavailable are out
    // regardless of what is registered.
    const auto available = [this](QAction *a) {
        if (m_unavailable.contains(a))
            return false;
        if (a == actShowNewSample || a == actShowEditSample)
            return editorOpeners().contains(m_config.personality);
        if (a == actStoreGridLayout || a == actRestoreSavedLayout || a == actSaveToExcel)
            return GridViewStorageDm != nullptr;
        if (a == actExportRecords || a == actExportToFile)
            return bool(exportFactory());
        if (a == actExportToXML)
            return bool(xmlExporter());
        if (a == actUpdateSampleOffice)
            return bool(officeChooser());
        return true;
    };
    for (QAction *a : actions()) {
        const bool ok = available(a);
        // Enabling needs both the part and the rule, but the tooltip below speaks only of a
        // missing part.
        a->setEnabled(ok && RuleAllows(a));
        if (!ok)
            a->setToolTip(NotAvailableText());
        else if (a->toolTip() == NotAvailableText())
            a->setToolTip(QString());
    }
}

// ---------------------------------------------------------------------------------------------
// Actions

QString TSampleBrowserFrm::title() const
{
    return TitleOf(this);
}

void TSampleBrowserFrm::guarded(const std::function<void()> &work)
{
    // Only VarnexError is caught here; any other exception passes on to the caller.
    try {
        work();
    } catch (const VarnexError &e) {
        Prompter::current().error(title(), procedureMessage(e.message()));
    }
}

void TSampleBrowserFrm::actShowNewSampleExecute()
{
    const SampleEditorOpener open = editorOpeners().value(m_config.personality);
    if (!open)
        return;
    open(this, QString());
    // The list is refreshed after every opener call, whatever the editor did.
    afterListChange();
}

void TSampleBrowserFrm::actShowEditSampleExecute()
{
    const QString uuid = CurrentUuid();
    const SampleEditorOpener open = editorOpeners().value(m_config.personality);
    if (!open || uuid.isEmpty())
        return;
    open(this, uuid);
    afterListChange();
}

void TSampleBrowserFrm::actDuplicateSampleExecute()
{
    const QString uuid = CurrentUuid();
    if (uuid.isEmpty())
        return;
    // An empty result means there is no copy to open, but the list is still refreshed.
    const QString copy = SampleRowActions::DuplicateSample(this, uuid);
    const SampleEditorOpener open = editorOpeners().value(m_config.personality);
    if (!copy.isEmpty() && open)
        open(this, copy);
    afterListChange();
}

void TSampleBrowserFrm::actUpdateProsecutionExecute()
{
    const QString code = CurrentCode();
    if (code.isEmpty())
        return;
    if (SampleRowActions::SetProsecution(this, code))
        afterListChange();
}

void TSampleBrowserFrm::showClientOutcomes(const QString &headingCode)
{
    const QString code = CurrentCode();
    if (!code.isEmpty())
        SampleRowActions::ShowClientOutcomes(this, code, headingCode);
}

void TSampleBrowserFrm::actDeleteSelectedExecute()
{
    const QString uuid = CurrentUuid();
    if (uuid.isEmpty())
        return;
    // An exported sample is asked about as a cancellation, others as a deletion; both answers run
    // the same deleteSampleSql.
    const QString question = CurrentStatus() == Exported ? CancelQuestion() : DeleteQuestion();
    if (!Prompter::current().question(title(), question))
        return;
    SqlUtil::exec(LocalDatabase(), SampleBrowserConfig::deleteSampleSql(), {uuid});
    afterListChange();
    if (m_config.clearsSelectionAfterDelete)
        grdSampleView->clearSelectedRows();
}

void TSampleBrowserFrm::actCreateTemplateExecute()
{
    const QString uuid = CurrentUuid();
    if (uuid.isEmpty() || !Prompter::current().question(title(), CreateTemplateQuestion()))
        return;
    const QString templateUuid = SampleTemplateStore::createTemplateFromSample(LocalDatabase(), uuid);
    // The list shows samples, not templates: it stays as it is.
    if (m_config.personality == Varnex::PersonalityAnimalFeed)
        TSampleTemplateEditAnimalFeedsFrm::ShowEditor(this, templateUuid, TSampleTemplateEditAnimalFeedsFrm::FormKey());
    else
        TSampleTemplateEditFrm::ShowEditor(this, templateUuid);
}

void TSampleBrowserFrm::actViewTemplatesExecute()
{
    if (m_config.personality == Varnex::PersonalityAnimalFeed)
        TSampleTemplateAnimalFeedsBrowserFrm::ShowTemplates(this);
    else
        TSampleTemplateBrowserFrm::ShowTemplates(this);
}

void TSampleBrowserFrm::runExport(bool toFile)
{
    // With no factory registered this does nothing, which matches the action being disabled.
    if (!exportFactory())
        return;
    // An engine for this one export, gone with it, also when it fails.
    const std::unique_ptr<TSampleExportDM> engine = exportFactory()();
    // A factory that yields no engine is reported as an error to the caller, not skipped silently.
    if (!engine)
        throw VarnexError(QStringLiteral("The laboratory export is not available."));
    // Because it is declared after engine, this is destroyed first. The list is refreshed while
    // the engine still exists, and also when the export throws.
    struct AfterExport
    {
        TSampleBrowserFrm *form;
        ~AfterExport() { form->afterListChange(); }
    } after{this};
    if (toFile)
        engine->RunExportToDisk(m_config.personality);
    else
        engine->RunExport(m_config.personality);
}

void TSampleBrowserFrm::actExportRecordsExecute()
{
    runExport(false);
}

void TSampleBrowserFrm::actExportToFileExecute()
{
    runExport(true);
}

void TSampleBrowserFrm::actExportToXMLExecute()
{
    if (!xmlExporter())
        return;
    const QStringList uuids = selectedUuids();
    if (!uuids.isEmpty())
        xmlExporter()(this, uuids);
}

void TSampleBrowserFrm::actPrintSampleExecute()
{
    const std::unique_ptr<TSamplePrintDM> module = printModuleForSelection();
    (module.get()->*m_config.printForm)();
}

void TSampleBrowserFrm::actPrintLabelExecute(QObject *sender)
{
    const std::unique_ptr<TSamplePrintDM> module = printModuleForSelection();
    // Both label actions share this handler; the sender chooses between the A4 label and the
    // standard one.
    if (sender == actPrintA4Label)
        module->PrintA4Label();
    else
        module->PrintLabel();
}

void TSampleBrowserFrm::actPrintReportExecute()
{
    // Every selected sample must have its results: a report of one without them would print as if
    // the laboratory had found nothing.
    const QList<SelectedSample> samples = SelectedSamples();
    for (const SelectedSample &s : samples) {
        // One incomplete sample stops the whole report before any print module is made.
        if (s.status != Complete) {
            Prompter::current().information(title(), CompleteOnlyMessage());
            return;
        }
    }
    auto module = std::make_unique<TSamplePrintDM>();
    // Samples are added in the order SelectedSamples returns them.
    for (const SelectedSample &s : samples)
        module->AddSampleToReport(s.uuid);
    (module.get()->*m_config.printResults)();
}

void TSampleBrowserFrm::actUpdateSampleOfficeExecute()
{
    if (!officeChooser())
        return;
    // The chosen code is passed to the update unchecked, including when it is empty.
    const QString code = officeChooser()(this);
    const std::unique_ptr<TSamplePrintDM> module = printModuleForSelection();
    // Declared after module, so the list is refreshed before the print module is destroyed, and
    // also when the update throws.
    struct AfterUpdate
    {
        TSampleBrowserFrm *form;
        ~AfterUpdate() { form->afterListChange(); }
    } after{this};
    module->DoSampleOfficeUpdate(code);
}

void TSampleBrowserFrm::actDesignReportExecute()
{
    // Toggles a program-wide flag on the main data module; with no main data module the action
    // does nothing.
    if (Maindm)
        Maindm->ReportDesignEnabled = !Maindm->ReportDesignEnabled;
}
