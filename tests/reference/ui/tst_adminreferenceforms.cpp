// The sample officers form and the chooser of kept grid layouts, offscreen on a copy of the
// template store.
#include "reference/ui/GridChooseView_FRM.h"
#include "reference/ui/SampleOfficerMaint_FRM.h"

#include "base/Prompter.h"
#include "gui/QtPrompter.h"
#include "support/MainStore.h"

#include <QApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

namespace {

// Says No to (or closes) the next message box as soon as it shows; the window it belonged to.
QWidget *parentOfBox(const std::function<void()> &ask)
{
    QPointer<QWidget> parent;
    bool seen = false;
    QTimer poll;
    // ask() shows its box modally and blocks inside the box's own event loop, so this timer keeps
    // firing during that loop, and that is how the lambda gets to see the box and answer it.
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&]() {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // There is no modal widget yet, or it is not a message box, so the next tick tries again.
        if (!box)
            return;
        seen = true;
        parent = box->parentWidget();
        // The timer stops before the box is answered, so a second box opened later by the same
        // call is left alone.
        poll.stop();
        // A question box gets No. An information or error box has no No button and is accepted
        // instead.
        if (QAbstractButton *no = box->button(QMessageBox::No))
            no->click();
        else
            box->accept();
    });
    poll.start();
    ask();
    // The result is nullptr when no box showed during ask(), so a comparison with an expected
    // window fails instead of passing on a null parent.
    return seen ? parent.data() : nullptr;
}

} // namespace

class TestAdminReferenceForms : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void newOfficerIsCheckedAndRefusedOnItsEditor();
    void namesAreMappedToSavedOfficers();
    void chooserAppliesLayoutsOfItsViewAndGoesWithIt();
    void boxesOpenAboveTheChooser();

private:
    TSampleOfficerMaintFrm *openOfficers();
    void officer(const char *code, const char *email, const char *deleted = "F");

    // init recreates the store for each test function, so officers and layouts written by one test
    // never reach the next.
    std::unique_ptr<MainStore> m_store;
    std::unique_ptr<QWidget> m_owner;
    RecordingPrompter m_prompter;
    // While this scope lives, m_prompter is the current prompter, and every question or message is
    // recorded instead of shown.
    std::unique_ptr<ScopedPrompter> m_scope;
};

void TestAdminReferenceForms::init()
{
    m_store = std::make_unique<MainStore>();
    QVERIFY(m_store->main.isOpen());
    // The office row inserted next carries the same two codes given here, LA1 and LA1N.
    m_store->useSettings("LA1", "LA1N");
    m_store->db.exec("INSERT INTO LOCAL_AUTH_OFFICE (ID, UPDATE_ID, IS_SYNCING, UNIQUE_UUID, CODE, OFFICE_CODE, "
                     "LOCAL_AUTHORITY__CODE, DESCRIPTION, FLAG_DELETED) VALUES (1, 1, 'T', 'O-1', 'LA1N', 'N', 'LA1', "
                     "'North office', 'F')");
    m_owner = std::make_unique<QWidget>();
    // Cleared before each test, so checks such as texts().last() only see prompts raised by that
    // test.
    m_prompter.clear();
    m_scope = std::make_unique<ScopedPrompter>(&m_prompter);
}

void TestAdminReferenceForms::cleanup()
{
    // The owner goes first, taking the forms opened under it, while the prompter scope and the
    // store still exist.
    m_owner.reset();
    m_scope.reset();
    m_store.reset();
}

void TestAdminReferenceForms::officer(const char *code, const char *email, const char *deleted)
{
    // The email is stored exactly as given, with no lowering, so tests can show the form compares
    // addresses without regard to letter case. The deleted flag defaults to "F".
    m_store->db.exec("INSERT INTO SAMPLE_OFFICER (UNIQUE_UUID, CODE, NAME, EMAIL_ADDRESS, LOGIN_PASSWORD, FLAG_DELETED) "
                     "VALUES (?, ?, ?, ?, 'pw', ?)",
                     {QStringLiteral("U-") + code, QString(code), QStringLiteral("Officer ") + code, QString(email),
                      QString(deleted)});
}

TSampleOfficerMaintFrm *TestAdminReferenceForms::openOfficers()
{
    // The form opens in maintenance mode, non-modal, under m_owner, and the shown form is
    // returned.
    auto defaults = std::make_unique<TSampleOfficerMaintFrmDefaults>();
    defaults->OpenMode = mmoMaint;
    return TBasefrm::CreateAndShow<TSampleOfficerMaintFrm>(QStringLiteral("SampleOfficers"), m_owner.get(), false,
                                                           std::move(defaults));
}

void TestAdminReferenceForms::newOfficerIsCheckedAndRefusedOnItsEditor()
{
    // GONE is deleted, so it is not listed, but it still holds its code.
    officer("GONE", "gone@demo.example", "T");
    officer("PAT", "Pat@Demo.example");
    TSampleOfficerMaintFrm *form = openOfficers();
    QVERIFY(QTest::qWaitForWindowActive(form));
    QCOMPARE(form->qryList->rowCount(), 1); // the deleted officer is not listed

    form->actNew->trigger();
    QCOMPARE(QApplication::focusWidget(), form->edtCode);
    // A new officer starts with both flags set to T and the scope "office", which is the second
    // radio button (index 1).
    QCOMPARE(form->qryIBOData->text("FLAG_FOOD"), QString("T"));
    QCOMPARE(form->qryIBOData->text("FLAG_FEED"), QString("T"));
    QCOMPARE(form->qryIBOData->text("DATA_SCOPE"), QString("office"));
    QVERIFY(form->rgDataScope->Button(1)->isChecked());
    QVERIFY(!form->actAddToMapping->isEnabled()); // not saved yet

    QTest::keyClicks(form->edtCode, "gone");
    // The code is typed in lower case and held in upper case, which is why "gone" clashes with
    // GONE.
    QCOMPARE(form->qryIBOData->text("CODE"), QString("GONE"));
    QTest::keyClicks(form->edtName, "New One");
    QTest::keyClicks(form->edtEmail, "PAT@demo.example");
    QTest::keyClicks(form->edtPassword, "secret");
    form->actSaveChanges->trigger();
    // The save is refused on the code. Focus returns to the code box, and the dataset stays in
    // insert, so nothing was written.
    QVERIFY(m_prompter.texts().last().startsWith("The Code \"GONE\""));
    QCOMPARE(QApplication::focusWidget(), form->edtCode);
    QCOMPARE(form->qryIBOData->state(), SqlDataSet::dsInsert);

    form->edtCode->clear();
    QTest::keyClicks(form->edtCode, "NEW");
    form->actSaveChanges->trigger();
    QVERIFY(m_prompter.texts().last().startsWith("The email address \"pat@demo.example\""));
    QCOMPARE(QApplication::focusWidget(), form->edtEmail);

    form->edtEmail->clear();
    QTest::keyClicks(form->edtEmail, "New@Demo.example");
    // The prompter is cleared so the empty-calls check below covers only this last save.
    m_prompter.clear();
    form->actSaveChanges->trigger();
    QVERIFY2(m_prompter.calls().isEmpty(), qPrintable(m_prompter.texts().join('\n')));
    QCOMPARE(m_store->db.scalar("SELECT EMAIL_ADDRESS FROM SAMPLE_OFFICER WHERE CODE = 'NEW'").toString(),
             QString("new@demo.example"));
    QCOMPARE(m_store->db.scalar("SELECT DATA_SCOPE FROM SAMPLE_OFFICER WHERE CODE = 'NEW'").toString(), QString("office"));
}

void TestAdminReferenceForms::namesAreMappedToSavedOfficers()
{
    officer("PAT", "pat@demo.example");
    // This sample's officer name, P. Plain, matches no officer. It is the only name offered for
    // mapping.
    m_store->db.exec("INSERT INTO SAMPLE (ID, UPDATE_ID, IS_SYNCING, UNIQUE_UUID, CODE, SAMPLE_STATUS__CODE, "
                     "SAMPLE_OFFICER_NAME, FLAG_UPDATED_SINCE_EXPORT) VALUES (1, 5, 'T', 'S-1', 'C1', 'COMPLETE', 'P. Plain', 'F')");
    TSampleOfficerMaintFrm *form = openOfficers();
    form->PageControl->setCurrentWidget(form->tabMappings);
    // PAT is the only officer, so the mapping tab shows its code.
    QCOMPARE(form->lblMappingCode->text(), QString("PAT"));
    QCOMPARE(form->lstAvailableNames->count(), 1);
    form->lstAvailableNames->setCurrentRow(0);
    form->actAddToMapping->trigger();
    QCOMPARE(form->lstOfficerNames->count(), 1);
    QCOMPARE(form->lstAvailableNames->count(), 0);
    // Applying the mapping writes PAT's code onto the sample that carried the mapped name.
    form->actApplyMappings->trigger();
    QCOMPARE(m_store->db.scalar("SELECT SAMPLE_OFFICER__CODE FROM SAMPLE WHERE CODE = 'C1'").toString(), QString("PAT"));
    QVERIFY2(m_prompter.calls().isEmpty(), qPrintable(m_prompter.texts().join('\n')));
}

void TestAdminReferenceForms::chooserAppliesLayoutsOfItsViewAndGoesWithIt()
{
    // With the admin flag set, the test expects the chooser to show its Delete button.
    m_store->db.exec("UPDATE SYS_LOCAL_SETTINGS SET USER_IS_LOCAL_AUTHORITY_ADMIN = 'T'");
    officer("ALF", "alf@demo.example");
    officer("BEA", "bea@demo.example");
    const QSqlDatabase main = m_store->main;
    TGridViewStorageDm storage([main]() { return main; });
    TGridChooseViewFrm::InstallInto(storage);
    // Forms find the layout store through this global, which is reset at the end of the test.
    GridViewStorageDm = &storage;

    TSampleOfficerMaintFrm *form = openOfficers();
    form->grdData->setColumnStates({{"EMAIL_ADDRESS", true, 220}, {"CODE", true, 90}});
    storage.StoreLayout(form->GridLayoutView(), "Addresses first");
    form->grdData->setColumnStates({{"NAME", true, 0}, {"CODE", true, 0}});
    storage.StoreLayout(form->GridLayoutView(), "Names first");
    // A third arrangement is left on the grid, so using a stored layout shows in which column
    // comes first.
    form->grdData->setColumnStates({{"CODE", true, 0}});

    form->actRestoreSavedLayout->trigger();
    auto *chooser = dynamic_cast<TGridChooseViewFrm *>(TBasefrm::FindForm(&storage, "ChooseView"));
    // The chooser is non-modal and stays on top, so the officers form behind it stays usable.
    QVERIFY(chooser && chooser->isVisible() && !chooser->ShowingModal());
    QVERIFY(chooser->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(chooser->btnDelete->isVisible());
    QCOMPARE(chooser->qryViewSettings->rowCount(), 2);
    // No layout is highlighted until the officer moves to one: "Use view" and "Delete" do nothing.
    QVERIFY(!chooser->grdViews->currentKey().isValid());
    chooser->UseView();
    chooser->DeleteView();
    // CODE is still first, so neither call touched the grid.
    QCOMPARE(form->grdData->columnStates().first().field, QString("CODE"));
    QVERIFY(m_prompter.texts().isEmpty());
    chooser->grdViews->setCurrentRow(0); // "Addresses first", in name order
    chooser->UseView();
    QCOMPARE(form->grdData->columnStates().first().field, QString("EMAIL_ADDRESS"));
    QVERIFY(chooser->isVisible()); // stays open for another try

    // The queued yes answers the Delete question asked by the next call.
    m_prompter.queueAnswer(true);
    chooser->DeleteView();
    QCOMPARE(m_prompter.texts(), QStringList{TGridChooseViewFrm::DeleteQuestion()});
    QCOMPARE(chooser->qryViewSettings->rowCount(), 1);

    // The chooser goes with its view's form.
    QPointer<TGridChooseViewFrm> watched(chooser);
    form->close();
    // QTRY_VERIFY waits on events, because the chooser closes after the form does. The QPointer
    // reads null if the chooser was deleted.
    QTRY_VERIFY(!watched || !watched->isVisible());
    GridViewStorageDm = nullptr;
}

// The chooser stays on top of the other windows: a question or message that belonged to the main
// window would open beneath it, and the program would look frozen.
void TestAdminReferenceForms::boxesOpenAboveTheChooser()
{
    m_store->db.exec("UPDATE SYS_LOCAL_SETTINGS SET USER_IS_LOCAL_AUTHORITY_ADMIN = 'T'");
    const QSqlDatabase main = m_store->main;
    TGridViewStorageDm storage([main]() { return main; });
    TGridChooseViewFrm::InstallInto(storage);
    GridViewStorageDm = &storage;
    // Real message boxes are used from here on, with m_owner as the window given when no program
    // window is in front.
    QtPrompter boxes(m_owner.get());
    const ScopedPrompter real(&boxes);
    // No window of the program in front: the window given.
    QCOMPARE(parentOfBox([]() { Prompter::current().information("Title", "Before any window"); }), m_owner.get());
    TSampleOfficerMaintFrm *form = openOfficers();
    storage.StoreLayout(form->GridLayoutView(), "Kept");

    form->actRestoreSavedLayout->trigger();
    auto *chooser = dynamic_cast<TGridChooseViewFrm *>(TBasefrm::FindForm(&storage, "ChooseView"));
    QVERIFY(chooser && chooser->isVisible());
    chooser->grdViews->setCurrentRow(0);
    // Its own Delete question, and a message of the form behind it.
    QCOMPARE(parentOfBox([chooser]() { chooser->DeleteView(); }), chooser);
    QCOMPARE(chooser->qryViewSettings->rowCount(), 1); // answered No
    // A message raised through the current prompter while the chooser is showing opens over the
    // chooser, not beneath it.
    QCOMPARE(parentOfBox([]() { Prompter::current().error("Title", "From the form"); }), chooser);
    chooser->close();
    GridViewStorageDm = nullptr;
}

QTEST_MAIN(TestAdminReferenceForms)
#include "tst_adminreferenceforms.moc"
