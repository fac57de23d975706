// The main window's actions that open a form: each is offered only once its part of the program
// is installed (and, where that part owns an engine, only while it lives), opens its form under
// its key, modal or not, one form however often it is asked for, with what the form needs.
#include "MainWindowFakes.h"

#include "app/AdminActions.h"
#include "app/BrowserActions.h"
#include "app/ExchangeActions.h"
#include "app/ImportActions.h"
#include "app/ReferenceActions.h"
#include "app/SampleActions.h"
#include "app/TemplateActions.h"
#include "app/XmlExportActions.h"
#include "base/Prompter.h"
#include "core/ui/Setup_FRM.h"
#include "exchange/SampleExport_DM.h"
#include "exchange/ui/ImportPremisesData_FRM.h"
#include "exchange/ui/ImportSamplesXML_FRM.h"
#include "exchange/ui/SampleBatches_FRM.h"
#include "exchange/ui/SampleExportToXML_FRM.h"
#include "exchange/VRXSampleXML_DM.h"
#include "layouts/GridViewStorage_DM.h"
#include "reference/ui/AFPremisesDetailMaintV5_FRM.h"
#include "reference/ui/LocalAuthDepartmentMaint_FRM.h"
#include "reference/ui/LocalAuthOfficeMaint_FRM.h"
#include "reference/ui/PremisesDetailMaintV5_FRM.h"
#include "reference/ui/SampleOfficerMaint_FRM.h"
#include "samples/ui/browser/SampleBrowser_FRM.h"
#include "samples/ui/browser/SampleBrowserAnimalFeed_FRM.h"
#include "samples/ui/editor/SampleEdit_FRM.h"
#include "samples/ui/editor/SampleEditAnimalFeeds_FRM.h"
#include "samples/ui/templates/SampleTemplateAnimalFeedsBrowser_FRM.h"
#include "samples/ui/templates/SampleTemplateBrowser_FRM.h"
#include "support/MainStore.h"
#include "sync/ui/UpdateRemoteLookupData_FRM.h"

#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>

namespace {

// The window of one case and what it works with: a store with settings and one feed template
// (which only the feed template list shows), a settings folder and the login's context.
struct Scene
{
    // Members initialise in declaration order: settings needs store, and registry needs the path
    // of program. Because window is declared last it is destroyed first, before the context and
    // store it uses.
    MainStore store;
    TMaindm &settings;
    QTemporaryDir program;
    TRegistryDM registry;
    FakeContext context;
    std::unique_ptr<TMainfrm> window;

    Scene(const QString &personality, bool admin)
        : settings(store.useSettings("LA1", "OF1")), registry(program.path())
    {
        settings.Personality = personality;
        context.personality = personality;
        context.admin = admin;
        // The one template is an animal feed record. That is why the food template list expects 0
        // rows and the feed list expects 1.
        store.db.exec("INSERT INTO SAMPLE_TEMPLATE (UNIQUE_UUID, RECORD_TYPE, TEMPLATE_DESCRIPTION) "
                      "VALUES ('11111111-2222-3333-4444-555555555555', 'ANIMAL FEED', 'Mill')");
        // The window is built after the data exists and goes through FormCreate, just as at
        // start-up.
        window = std::make_unique<TMainfrm>(nullptr, &context);
        window->FormCreate();
    }
    QAction *action(const QString &name) const { return window->FindAction(name); }
    int samples() { return store.db.scalar("SELECT COUNT(*) FROM SAMPLE").toInt(); }
};

// What holds the installed actions; nothing when they stay for the window's life.
using Installed = std::shared_ptr<void>;
using FormCheck = std::function<void(Scene &, TBasefrm &)>;

struct ActionCase
{
    QString personality = QStringLiteral("FOOD"); // the login's and the settings'
    bool admin = false;
    // A returned pointer owns the installed actions, and resetting it must remove them. A null
    // return means they stay for the window's life, and the test skips the removal checks.
    std::function<Installed(Scene &)> install;
    // The engine its part of the program makes: there exactly while the actions are.
    std::function<bool()> engineLives;
    // An action whose form is opened and closed first, under the same key.
    QString openedBefore;
    QString action;
    QString formKey;
    QString formClass;
    bool modal = false;
    // Modeless: the form stays, hidden, when closed, and comes back when asked for again.
    bool keptWhenClosed = false;
    // Further checks on the open form.
    FormCheck check;
    // How the user closes a modal form.
    std::function<void(TBasefrm &)> close;
    // Checks once the form is closed and the actions are gone.
    std::function<void(Scene &)> afterwards;
};

// Closes a form by triggering one of its actions.
template <class Form>
std::function<void(TBasefrm &)> triggers(QAction *Form::*act)
{
    // A form of another type is closed with close() instead of the action.
    return [act](TBasefrm &f) {
        if (auto *form = dynamic_cast<Form *>(&f))
            (form->*act)->trigger();
        else
            f.close();
    };
}

template <class Form>
Form &as(TBasefrm &form)
{
    auto *typed = dynamic_cast<Form *>(&form);
    // qFatal stops the whole test run, not only the current row, so a wrong form type is reported
    // at once.
    if (!typed)
        qFatal("the form is not a %s", typeid(Form).name());
    return *typed;
}

void inMaintenance(Scene &, TBasefrm &form)
{
    QCOMPARE(as<TIBCompatibleBaseMaintfrm>(form).Mode(), mmoMaint);
}

int formsOfClass(const QObject &owner, const QString &className)
{
    int n = 0;
    // findChildren searches all descendants, and the class name must match exactly, not through
    // inheritance.
    for (const TBasefrm *form : owner.findChildren<TBasefrm *>())
        n += className == QLatin1String(form->metaObject()->className()) ? 1 : 0;
    return n;
}

Installed admin(Scene &s)
{
    return std::make_shared<AdminActions>(*s.window, s.settings, s.registry, ProxyLogin());
}
Installed browsers(Scene &s)
{
    // The settings object fills both settings parameters, and the server settings come from a
    // lambda returning a default-built CentralServerSettings.
    return std::make_shared<BrowserActions>(*s.window, s.settings, s.settings, []() { return CentralServerSettings(); });
}
Installed reference(Scene &s)
{
    ReferenceActions::install(*s.window, s.settings);
    return nullptr;
}
Installed imports(Scene &s)
{
    InstallImportActions(*s.window, s.settings);
    return nullptr;
}
Installed templates(Scene &s)
{
    TemplateActions::install(*s.window);
    return nullptr;
}
Installed samples(Scene &s)
{
    SampleActions::install(*s.window, s.settings);
    return nullptr;
}

} // namespace

// Needed so addColumn and QFETCH can carry ActionCase as a row value.
Q_DECLARE_METATYPE(ActionCase)

class TestAppActions : public QObject
{
    Q_OBJECT

private slots:
    void actionOpensItsForm_data();
    void actionOpensItsForm();
    void editorOpensAStoredSampleUnderItsKey();
};

void TestAppActions::actionOpensItsForm_data()
{
    QTest::addColumn<ActionCase>("c");
    const QString feed = QStringLiteral("ANIMAL FEED");

    // One ActionCase is reused across rows. Fields not set again carry over until c = ActionCase()
    // resets them: the setup and officers rows keep admin, the admin install and its engine check.
    ActionCase c;
    c.admin = true;
    c.install = admin;
    c.engineLives = []() { return GridViewStorageDm != nullptr; };
    c.action = "actUpdateLookupDataTables";
    c.formKey = "LookupUpdate";
    c.formClass = "TUpdateRemoteLookupDataFrm";
    c.modal = true;
    c.close = triggers(&TUpdateRemoteLookupDataFrm::actClose);
    QTest::newRow("lookup refresh") << c;

    // A modeless row has no modal close step, so close is cleared.
    c.modal = false;
    c.close = {};
    c.action = "actShowSetupFrm";
    c.formKey = "Setup";
    c.formClass = "TSetupFrm";
    c.keptWhenClosed = true;
    c.check = [](Scene &s, TBasefrm &form) {
        QCOMPARE(as<TSetupFrm>(form).lblServerAddress->text(), s.registry.ServerAddress());
    };
    QTest::newRow("setup") << c;

    // Cleared so the officers form must be deleted when closed, unlike the kept setup form.
    c.keptWhenClosed = false;
    c.action = "actShowSampleOfficers";
    c.formKey = "SampleOfficers";
    c.formClass = "TSampleOfficerMaintFrm";
    c.check = [](Scene &s, TBasefrm &form) {
        inMaintenance(s, form);
        QVERIFY(as<TSampleOfficerMaintFrm>(form).actStoreGridLayout->isEnabled());
    };
    QTest::newRow("sample officers") << c;

    c = ActionCase();
    c.install = browsers;
    c.action = "actShowActiveSamples";
    c.formKey = "SampleBrowser";
    c.formClass = "TSampleBrowserFrm";
    c.check = [](Scene &, TBasefrm &form) {
        auto &browser = as<TSampleBrowserFrm>(form);
        QVERIFY(browser.Persist());
        QCOMPARE(browser.TabCodes().last(), QStringLiteral("ALL"));
        // The sample editor, the office picker and the export engine are there.
        QVERIFY(browser.actShowNewSample->isEnabled());
        QVERIFY(browser.actUpdateSampleOffice->isEnabled());
        QVERIFY(browser.actExportRecords->isEnabled());
        QVERIFY(browser.actExportToFile->isEnabled());
    };
    c.afterwards = [](Scene &s) {
        // A browser made once the actions are gone has none of them.
        std::unique_ptr<TSampleBrowserFrm> later(
            TBasefrm::CreateAndShow<TSampleBrowserFrm>(QStringLiteral("SampleBrowser"), s.window.get(), false));
        QVERIFY(!later->actShowNewSample->isEnabled());
        QVERIFY(!later->actUpdateSampleOffice->isEnabled());
        QVERIFY(!later->actExportRecords->isEnabled());
    };
    QTest::newRow("food samples browser") << c;

    // Cleared so the feed browser row does not repeat the food browser's after-removal check.
    c.afterwards = {};
    c.personality = feed;
    c.action = "actShowActiveAFSamples";
    c.formKey = TSampleBrowserAnimalFeedFrm::FormKey();
    c.formClass = "TSampleBrowserAnimalFeedFrm";
    c.check = [](Scene &, TBasefrm &form) {
        // The feed browser form is viewed through TSampleBrowserFrm to read its configured
        // personality.
        auto &browser = as<TSampleBrowserFrm>(form);
        QCOMPARE(browser.Config().personality, QStringLiteral("ANIMAL FEED"));
        QVERIFY(browser.actShowNewSample->isEnabled());
    };
    QTest::newRow("feed samples browser") << c;

    c = ActionCase();
    c.install = [](Scene &s) -> Installed {
        return std::make_shared<ExchangeActions>(*s.window, s.settings, s.registry, ProxyLogin{});
    };
    c.engineLives = []() { return SampleExportDM != nullptr; };
    c.action = "actShowSampleBatches";
    c.formKey = "SampleBatches";
    c.formClass = "TSampleBatchesFrm";
    c.check = [](Scene &, TBasefrm &) {
        // The engine opens its wizards only with a personality.
        QVERIFY_THROWS_EXCEPTION(VarnexError, SampleExportDM->RunExport(QString()));
    };
    QTest::newRow("exported batches") << c;

    c = ActionCase();
    c.install = [](Scene &s) -> Installed { return std::make_shared<XmlExportActions>(*s.window, s.settings); };
    c.engineLives = []() { return VRXSampleXMLDM != nullptr; };
    c.action = "actExportSamplesToXML";
    c.formKey = "SampleExportFrm";
    c.formClass = "TSampleExportToXMLFrm";
    QTest::newRow("sample XML export") << c;

    c = ActionCase();
    c.install = imports;
    c.personality = feed;
    c.action = "actSampleImportXML";
    c.formKey = "ImportSamplesData";
    c.formClass = "TImportSamplesInfoFrm";
    c.check = [](Scene &, TBasefrm &form) {
        QCOMPARE(as<TImportSamplesInfoFrm>(form).Personality(), QStringLiteral("ANIMAL FEED"));
        QCOMPARE(form.windowTitle(), QStringLiteral("Import Samples Data"));
    };
    QTest::newRow("sample import: the personality of the settings") << c;

    // Each premises import takes the personality of its action, not the settings'.
    c.action = "actShowLoadPremisesDataFrm";
    c.formKey = "ImportPremisesData";
    c.formClass = "TImportPremisesInfoFrm";
    c.check = [](Scene &, TBasefrm &form) {
        QCOMPARE(as<TImportPremisesInfoFrm>(form).Personality(), QStringLiteral("FOOD"));
        QCOMPARE(form.windowTitle(), QStringLiteral("Import Premises Data"));
    };
    QTest::newRow("food premises import") << c;

    // Switched to FOOD while the expected personality is ANIMAL FEED, which shows the same rule
    // the other way round.
    c.personality = QStringLiteral("FOOD");
    c.action = "actSHowLoadAFPremisesFrm";
    c.check = [](Scene &, TBasefrm &form) {
        QCOMPARE(as<TImportPremisesInfoFrm>(form).Personality(), QStringLiteral("ANIMAL FEED"));
        QCOMPARE(form.windowTitle(), QStringLiteral("Import Premises Data"));
    };
    QTest::newRow("feed premises import") << c;

    c = ActionCase();
    c.admin = true;
    c.install = reference;
    c.check = inMaintenance;
    c.modal = true;
    c.action = "actShowLocalAuthOffices";
    c.formKey = "LocalAuthOfficeMaintFrm";
    c.formClass = "TLocalAuthOfficeMaintFrm";
    c.close = triggers(&TLocalAuthOfficeMaintFrm::actClose);
    QTest::newRow("offices") << c;

    c.action = "actShowLocalAuthDepartments";
    c.formKey = "LocalAuthDepartmenteMaintFrm";
    c.formClass = "TLocalAuthDepartmentMaintFrm";
    c.close = triggers(&TLocalAuthDepartmentMaintFrm::actClose);
    QTest::newRow("departments") << c;

    c.modal = false;
    c.close = {};
    c.action = "actShowPremisesMaintFrm";
    c.formKey = "PremisesMaint";
    c.formClass = "TPremisesDetailMaintV5Frm";
    QTest::newRow("food premises register") << c;

    // The feed register takes the key once the food one is closed, as a switch of personality does.
    c.openedBefore = c.action;
    c.action = "actShowAFPremisesMaint";
    c.formClass = "TAFPremisesDetailMaintV5Frm";
    QTest::newRow("feed premises register after the food one") << c;

    c = ActionCase();
    c.install = templates;
    c.action = "actShowSampleTemplates";
    c.formKey = "SampleTemplates";
    c.formClass = "TSampleTemplateBrowserFrm";
    c.check = [](Scene &, TBasefrm &form) {
        auto &list = as<TSampleTemplateBrowserFrm>(form);
        QCOMPARE(list.Personality(), QStringLiteral("FOOD"));
        QCOMPARE(list.qryIBOSample->rowCount(), 0);
    };
    QTest::newRow("food templates") << c;

    c.action = "actShowSampleTemplatesAF";
    c.formKey = "SampleTemplatesAnimalFeeds";
    c.formClass = "TSampleTemplateAnimalFeedsBrowserFrm";
    c.check = [](Scene &, TBasefrm &form) {
        QCOMPARE(as<TSampleTemplateBrowserFrm>(form).qryIBOSample->rowCount(), 1);
    };
    QTest::newRow("feed templates") << c;

    // "New sample": the editor, modal under its key, on a new sample; abandoned, nothing is kept.
    c = ActionCase();
    c.install = samples;
    c.modal = true;
    c.action = "actNewSample";
    c.formKey = TSampleEditFrm::FormKey();
    c.formClass = "TSampleEditFrm";
    c.check = [](Scene &, TBasefrm &form) {
        auto &editor = as<TSampleEditFrm>(form);
        QCOMPARE(editor.qryData_->state(), SqlDataSet::dsInsert);
        QVERIFY2(editor.windowTitle().startsWith("New Sample."), qPrintable(editor.windowTitle()));
    };
    c.close = triggers(&TSampleEditFrm::actCancel);
    // Cancelling must leave the SAMPLE table empty. The feed row keeps this check.
    c.afterwards = [](Scene &s) { QCOMPARE(s.samples(), 0); };
    QTest::newRow("new food sample") << c;

    c.personality = feed;
    c.action = "actNewSampleAF";
    c.formKey = TSampleEditAnimalFeedsFrm::FormKey();
    c.formClass = "TSampleEditAnimalFeedsFrm";
    c.check = [](Scene &, TBasefrm &form) {
        auto &editor = as<TSampleEditAnimalFeedsFrm>(form);
        QCOMPARE(editor.qryData_->state(), SqlDataSet::dsInsert);
        QCOMPARE(editor.qryData_->text("RECORD_TYPE"), QStringLiteral("ANIMAL FEED"));
    };
    c.close = triggers(&TSampleEditAnimalFeedsFrm::actCancel);
    QTest::newRow("new feed sample") << c;
}

void TestAppActions::actionOpensItsForm()
{
    QFETCH(ActionCase, c);
    // Any prompt the code shows is recorded instead of blocking. The last check of each row
    // requires that none appeared.
    RecordingPrompter prompter;
    ScopedPrompter scope(&prompter);
    Scene s(c.personality, c.admin);
    TMainfrm &window = *s.window;
    QAction *action = s.action(c.action);
    QVERIFY2(action, qPrintable(c.action));
    // The action exists from FormCreate, but it is not available until its part of the program is
    // installed.
    QVERIFY(!window.IsActionAvailable(action));

    Installed installed = c.install(s);
    // Availability is checked only after the window is activated and security applied, the order a
    // login follows.
    window.ToggleActive(); // as after a login
    window.ApplySecurity();
    QVERIFY(window.IsActionAvailable(action) && action->isEnabled());
    if (c.engineLives)
        QVERIFY(c.engineLives());

    if (!c.openedBefore.isEmpty()) {
        s.action(c.openedBefore)->trigger();
        QPointer<TBasefrm> first = TBasefrm::FindForm(&window, c.formKey);
        QVERIFY(first && first->isVisible());
        first->close();
        // Runs the pending deleteLater calls now, so the QPointer becomes null if the form was
        // deleted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);
    }

    if (c.modal) {
        bool seen = false;
        // A modal form blocks inside trigger(), so the checks are queued to run inside its event
        // loop. The scope guard closes the form even when a QCOMPARE returns early; without it,
        // trigger() would never return.
        QTimer::singleShot(0, [&]() {
            TBasefrm *form = TBasefrm::FindForm(&window, c.formKey);
            if (!form)
                return;
            seen = true;
            const auto closeIt = qScopeGuard([&]() { c.close(*form); });
            QCOMPARE(QString(form->metaObject()->className()), c.formClass);
            QVERIFY(form->ShowingModal());
            if (c.check)
                c.check(s, *form);
        });
        action->trigger();
        // seen proves the queued checks found the form under its key while it was modal.
        QVERIFY2(seen, qPrintable(c.formKey));
        QCOMPARE(TBasefrm::FindForm(&window, c.formKey), nullptr);
    } else {
        action->trigger();
        QPointer<TBasefrm> form = TBasefrm::FindForm(&window, c.formKey);
        QVERIFY2(form, qPrintable(c.formKey));
        QCOMPARE(QString(form->metaObject()->className()), c.formClass);
        QVERIFY(form->isVisible() && !form->isModal() && !form->ShowingModal());
        // Asked for again: the same form.
        action->trigger();
        // Triggering again must bring back the same form, and the window must hold only one form
        // of that class.
        QCOMPARE(TBasefrm::FindForm(&window, c.formKey), form.data());
        QCOMPARE(formsOfClass(window, c.formClass), 1);
        if (c.check) {
            c.check(s, *form);
            // QCOMPARE inside the check returns only from the lambda, so the test asks whether it
            // failed and stops here.
            if (QTest::currentTestFailed())
                return;
        }
        form->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (c.keptWhenClosed) {
            QVERIFY(form && !form->isVisible());
            action->trigger();
            QCOMPARE(TBasefrm::FindForm(&window, c.formKey), form.data());
            QVERIFY(form->isVisible());
            form->close();
        } else {
            // QTRY_VERIFY keeps running the event loop until the closed form is deleted or the
            // time-out ends.
            QTRY_VERIFY(!form);
        }
    }

    if (installed) {
        // Dropping the owner must withdraw the action and, where a check is given, destroy its
        // engine.
        installed.reset();
        QVERIFY(!window.IsActionAvailable(action));
        if (c.engineLives)
            QVERIFY(!c.engineLives());
    }
    if (c.afterwards)
        c.afterwards(s);
    QVERIFY2(prompter.calls().isEmpty(), qPrintable(prompter.texts().join('\n')));
}

// A browser opens an existing sample by its identity under the key of "New sample".
void TestAppActions::editorOpensAStoredSampleUnderItsKey()
{
    MainStore store;
    TMaindm &settings = store.useSettings("LA1", "OF1");
    FakeContext context;
    TMainfrm window(nullptr, &context);
    window.FormCreate();
    SampleActions::install(window, settings);
    window.ToggleActive();
    // A random upper-case identity without braces, so the editor must find this exact row.
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    store.db.exec("INSERT INTO SAMPLE (UNIQUE_UUID, CODE, RECORD_TYPE) VALUES (?, 'LA1000042', 'FOOD')", {uuid});
    QString opened;
    // ShowEditor runs modally, so the code is read and the form closed from inside its event loop.
    QTimer::singleShot(0, [&]() {
        if (auto *form = dynamic_cast<TSampleEditFrm *>(TBasefrm::FindForm(&window, TSampleEditFrm::FormKey()))) {
            opened = form->edtCode->text();
            form->actClose->trigger();
        }
    });
    auto defaults = std::make_unique<TSampleEditFrmDefaults>();
    defaults->uuid = uuid;
    TSampleEditFrm::ShowEditor(&window, std::move(defaults));
    QCOMPARE(opened, QString("LA1000042"));
    // After closing, no form may stay registered under the editor's key.
    QCOMPARE(TBasefrm::FindForm(&window, TSampleEditFrm::FormKey()), nullptr);
}

QTEST_MAIN(TestAppActions)
#include "tst_appactions.moc"
