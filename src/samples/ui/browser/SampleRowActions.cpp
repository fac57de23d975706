/*
 * Runs the row actions the sample browsers share: duplicating a sample through the
 * duplicate-sample module, setting the prosecution flag on the central server and then locally,
 * and opening the client outcomes dialog. The server settings come from a function registered
 * through SetServerSettingsSource and kept in a function-local static. Each action that needs the
 * server reads that function at call time, so a source registered later still takes effect. With
 * no source set, a default-constructed CentralServerSettings is used.
 */
#include "samples/ui/browser/SampleRowActions.h"

#include "base/Background.h"
#include "base/ProductNames.h"
#include "base/Prompter.h"
#include "base/VarnexError.h"
#include "core/Main_DM.h"
#include "samples/ClientOutcomes.h"
#include "samples/DuplicateSample_DM.h"
#include "samples/ui/browser/DuplicateSampleOptions_FRM.h"
#include "samples/ui/browser/SampleClientOutcomes_Frm.h"

#include <QWidget>

namespace {

std::function<CentralServerSettings()> &serverSettingsSource()
{
    // A function-local static, so the source exists before any registration and both
    // SetServerSettingsSource and serverSettings reach the same object.
    static std::function<CentralServerSettings()> source;
    return source;
}

CentralServerSettings serverSettings()
{
    // With an empty source this returns default settings instead of calling an empty
    // std::function, which would throw std::bad_function_call.
    return serverSettingsSource() ? serverSettingsSource()() : CentralServerSettings();
}

} // namespace

namespace SampleRowActions {

void SetServerSettingsSource(std::function<CentralServerSettings()> source)
{
    serverSettingsSource() = std::move(source);
}

QString DuplicateSample(QWidget *owner, const QString &uuid)
{
    TDuplicateSampleDm dm(
        Maindm->ibConnection(), [owner]() { return TDuplicateSampleOptionsFrm::Ask(owner); },
        []() { return Maindm->GetNewSampleCode(); });
    bool edit = false;
    // The module sets edit to say whether the copy is to be opened; the copy's UUID is returned
    // only then, otherwise an empty string.
    const QString copy = dm.DuplicateSample(uuid, edit);
    return edit ? copy : QString();
}

bool SetProsecution(QWidget *, const QString &sampleCode)
{
    Prompter &prompter = Prompter::current();
    if (!prompter.question(Varnex::ProgramName, ProsecutionQuestion))
        return false;
    try {
        const CentralServerSettings settings = serverSettings();
        // The settings are read once and captured by value, so the background work never calls the
        // registered source itself.
        waitInBackground([settings, sampleCode]() { SetProsecutionOnServer(settings, sampleCode); });
        // Only a flag the server took is set here.
        SetLocalProsecutionFlag(Maindm->ibConnection(), sampleCode);
    } catch (const VarnexError &e) {
        prompter.error(Varnex::ProgramName, e.message());
        return false;
    }
    prompter.information(Varnex::ProgramName, UpdateSucceeded);
    return true;
}

void ShowClientOutcomes(QWidget *owner, const QString &sampleCode, const QString &headingCode)
{
    // Any heading other than the labelling one gets the enforcement key; the key names the dialog,
    // so FindForm can find it again in the catch below.
    const QString key = headingCode == OutcomeHeading::Labelling ? QStringLiteral("Labels")
                                                                  : QStringLiteral("EnforcementOutcomes");
    auto defaults = std::make_unique<TsampleClientOutcomesFrmDefaults>();
    defaults->SampleCode = sampleCode;
    defaults->HeadingCode = headingCode;
    defaults->Server = serverSettings();
    defaults->Persist = false;
    try {
        TBasefrm::CreateAndShow<TSampleClientOutcomesFrm>(key, owner, true, std::move(defaults));
    } catch (const VarnexError &e) {
        // A dialog that could not load is not kept under its key.
        delete dynamic_cast<TSampleClientOutcomesFrm *>(TBasefrm::FindForm(owner, key));
        Prompter::current().error(Varnex::ProgramName, e.message());
    }
}

} // namespace SampleRowActions
