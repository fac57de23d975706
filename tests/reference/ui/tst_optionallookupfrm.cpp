// The pick list editors offscreen: what marks a list as changed, what a tab change and closing do
// with a changed list, and a save the store refuses.
#include "reference/ui/OptionalLookupListMaint_FRM.h"

#include "base/Prompter.h"
#include "support/MainStore.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTest>

// Records as its base does, and first runs what a test gives it when a question is asked.
class WatchingPrompter : public RecordingPrompter
{
public:
    // Set by a test to look at the form at the moment a question is asked; init sets it back to
    // nullptr, so a hook from one test never fires in the next.
    std::function<void()> onQuestion;

    // Runs the hook before the base records the question and returns the queued answer, so the
    // hook sees the form as it stands while the question is still open.
    Answer questionWithCancel(const QString &title, const QString &text) override
    {
        if (onQuestion)
            onQuestion();
        return RecordingPrompter::questionWithCancel(title, text);
    }
};

class TestOptionalLookupFrm : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void everyKindOfChangeMarksTheList_data();
    void everyKindOfChangeMarksTheList();
    void changedTabAsksBeforeLeaving();
    void closingIsRefusedWhileChanged();
    void failedSaveKeepsTextAndFlag();
    void feedFormShowsFeedLists();

private:
    // Creates a form of the given kind under m_owner, gives it the list store built in init and
    // applies fresh defaults; after this the editor holds the BrandName list, "ACME\nZENITH".
    template <class TForm>
    TForm *open();

    std::unique_ptr<MainStore> m_store;
    std::unique_ptr<TOptionalLookupDataDM> m_lists;
    std::unique_ptr<QWidget> m_owner;
    // Lives for the whole run, so init clears its recorded calls and hook before each test.
    WatchingPrompter m_prompter;
    std::unique_ptr<ScopedPrompter> m_scope;
    // When true, the connection function handed to m_lists returns a default QSqlDatabase instead
    // of the open one, which makes the next save fail; init clears it.
    bool m_storeBroken = false;
};

void TestOptionalLookupFrm::init()
{
    m_store = std::make_unique<MainStore>();
    QVERIFY(m_store->main.isOpen());
    m_storeBroken = false;
    const QSqlDatabase db = m_store->main;
    // The lambda reads m_storeBroken on each call, so a test can break or mend the store between
    // two saves without rebuilding m_lists.
    m_lists = std::make_unique<TOptionalLookupDataDM>([this, db] { return m_storeBroken ? QSqlDatabase() : db; });
    // Items are given with "\n", but reading them back from the store gives "\r\n" between items,
    // e.g. "ACME\r\nZENITH", as the comparisons below expect.
    m_lists->SetLookupData("BrandName", "ACME\nZENITH");
    m_lists->SetLookupData("FoodDescription", "PIE");
    m_owner = std::make_unique<QWidget>();
    m_prompter.clear();
    m_prompter.onQuestion = nullptr;
    // Installed last, once the prompter is cleared, so no prompt from a form can reach a recorder
    // still holding the last test's answers.
    m_scope = std::make_unique<ScopedPrompter>(&m_prompter);
}

void TestOptionalLookupFrm::cleanup()
{
    // Forms are children of m_owner, so they go first, while the prompter scope, the lists and the
    // store they use still exist.
    m_owner.reset();
    m_scope.reset();
    m_lists.reset();
    m_store.reset();
}

template <class TForm>
TForm *TestOptionalLookupFrm::open()
{
    auto *form = TBasefrm::Create<TForm>(m_owner.get());
    form->SetLookupModule(m_lists.get());
    form->InitialiseDefaults(std::make_unique<TOptionalLookupListMaintFrmDefaults>());
    return form;
}

void TestOptionalLookupFrm::everyKindOfChangeMarksTheList_data()
{
    // 0 types a new item, 1 inserts text as a paste would, 2 sorts the list.
    QTest::addColumn<int>("kind");
    QTest::newRow("typed") << 0;
    QTest::newRow("pasted") << 1;
    // ACME and ZENITH are already in order, yet sorting still has to mark the list as changed.
    QTest::newRow("sorted, order unchanged") << 2;
}

void TestOptionalLookupFrm::everyKindOfChangeMarksTheList()
{
    QFETCH(int, kind);
    auto *form = open<TOptionalLookupListMaintFrm>();
    QCOMPARE(form->memList->toPlainText(), QString("ACME\nZENITH"));
    QVERIFY(!form->Changed());
    QVERIFY(!form->actSaveChanges->isEnabled());
    if (kind == 0) {
        form->memList->moveCursor(QTextCursor::End);
        QTest::keyClick(form->memList, Qt::Key_Return);
        QTest::keyClicks(form->memList, "new");
        // Tab moves on: a tab character would become part of the item.
        QTest::keyClick(form->memList, Qt::Key_Tab);
    } else if (kind == 1) {
        form->memList->moveCursor(QTextCursor::End);
        form->memList->insertPlainText("\nPasted");
    } else {
        form->actSortList->trigger();
    }
    // Each of the three kinds must set the flag and enable both Save and Cancel.
    QVERIFY(form->Changed());
    QVERIFY(form->actSaveChanges->isEnabled() && form->actCancelChanges->isEnabled());
    form->actSaveChanges->trigger();
    QVERIFY(!form->Changed());
    // Typed "new" is kept as "NEW" while inserted "Pasted" keeps its case; the sorted list stores
    // the same two items.
    const QString stored[] = {"ACME\r\nZENITH\r\nNEW", "ACME\r\nZENITH\r\nPasted", "ACME\r\nZENITH"};
    QCOMPARE(m_lists->GetLookupData("BrandName"), stored[kind]);
}

void TestOptionalLookupFrm::changedTabAsksBeforeLeaving()
{
    auto *form = open<TOptionalLookupListMaintFrm>();
    // Setting the text counts as a change, so leaving the tab must ask first.
    form->memList->setPlainText("CHANGED");
    // While the question is open the changed list is still the one in front.
    int tabWhileAsked = -1;
    QString textWhileAsked;
    // Records what the form shows while the question is open, before the answer is acted on.
    m_prompter.onQuestion = [&]() {
        tabWhileAsked = form->tbTextLists->currentIndex();
        textWhileAsked = form->memList->toPlainText();
    };
    // Cancel: the tab stays, with the officer's text, still changed and not stored.
    m_prompter.queueAnswer(Prompter::Answer::Cancel);
    // Asking for tab 1 with a changed list raises the question; the queued Cancel keeps tab 0.
    form->tbTextLists->setCurrentIndex(1);
    // The question uses the shown name 'Brand name', not the list key BrandName.
    QCOMPARE(m_prompter.texts(Prompter::Kind::Question), QStringList({"'Brand name' has been changed, save changes?"}));
    QCOMPARE(tabWhileAsked, 0);
    QCOMPARE(textWhileAsked, QString("CHANGED"));
    QCOMPARE(form->tbTextLists->currentIndex(), 0);
    QCOMPARE(form->CurrentListName(), QString("BrandName"));
    QCOMPARE(form->memList->toPlainText(), QString("CHANGED"));
    QVERIFY(form->Changed());
    QCOMPARE(m_lists->GetLookupData("BrandName"), QString("ACME\r\nZENITH"));

    // No: the changes are dropped and the other list shown.
    form->memList->setPlainText("DROPPED");
    // Only the recorded calls are cleared; the hook stays set and records again.
    m_prompter.clear();
    m_prompter.queueAnswer(false);
    form->tbTextLists->setCurrentIndex(1);
    // Still 0: the question was asked again from the BrandName tab.
    QCOMPARE(tabWhileAsked, 0);
    QCOMPARE(m_prompter.texts(Prompter::Kind::Question), QStringList({"'Brand name' has been changed, save changes?"}));
    QCOMPARE(form->CurrentListName(), QString("FoodDescription"));
    QCOMPARE(form->memList->toPlainText(), QString("PIE"));
    QVERIFY(!form->Changed());
    QCOMPARE(m_lists->GetLookupData("BrandName"), QString("ACME\r\nZENITH"));

    // Third round: Yes stores the FoodDescription text before the switch back, so the hook now saw
    // tab 1.
    form->memList->setPlainText("PIE\nTART");
    m_prompter.queueAnswer(true);
    form->tbTextLists->setCurrentIndex(0);
    QCOMPARE(tabWhileAsked, 1);
    QCOMPARE(form->tbTextLists->currentIndex(), 0);
    QCOMPARE(m_lists->GetLookupData("FoodDescription"), QString("PIE\r\nTART"));
    QCOMPARE(form->memList->toPlainText(), QString("ACME\nZENITH"));
    // Cancel reloads the stored text.
    form->memList->setPlainText("X");
    form->actCancelChanges->trigger();
    QCOMPARE(form->memList->toPlainText(), QString("ACME\nZENITH"));
    QVERIFY(!form->Changed());
}

void TestOptionalLookupFrm::closingIsRefusedWhileChanged()
{
    auto *form = open<TOptionalLookupListMaintFrm>();
    // Shown so that close() and isVisible() say whether the form really stayed open.
    form->show();
    form->memList->setPlainText("UNSAVED");
    // The refused close gives an error, not a question, and the form stays visible.
    form->close();
    QVERIFY(form->isVisible());
    QCOMPARE(m_prompter.texts(Prompter::Kind::Error), QStringList({"Save or cancel changed before exiting."}));
    // Opened again meanwhile: the text stays.
    form->InitialiseDefaults(std::make_unique<TOptionalLookupListMaintFrmDefaults>());
    QCOMPARE(form->memList->toPlainText(), QString("UNSAVED"));
    QVERIFY(form->Changed());
    // Once the text is stored the same close goes through.
    form->actSaveChanges->trigger();
    form->close();
    QVERIFY(!form->isVisible());
}

void TestOptionalLookupFrm::failedSaveKeepsTextAndFlag()
{
    auto *form = open<TOptionalLookupListMaintFrm>();
    form->memList->setPlainText("KEEP ME");
    // Broken only after the text is set, so just the save meets the failing connection.
    m_storeBroken = true;
    form->actSaveChanges->trigger();
    QCOMPARE(m_prompter.texts(Prompter::Kind::Error).size(), 1);
    QVERIFY(form->Changed());
    QCOMPARE(form->memList->toPlainText(), QString("KEEP ME"));
    // Saving on leaving the tab fails too: the form stays on the list with the text.
    m_prompter.queueAnswer(true);
    // The Yes answer tries a save, which fails, so the switch to tab 2 does not happen.
    form->tbTextLists->setCurrentIndex(2);
    QCOMPARE(form->tbTextLists->currentIndex(), 0);
    QCOMPARE(form->memList->toPlainText(), QString("KEEP ME"));
    QVERIFY(form->Changed());
    m_storeBroken = false;
    form->actSaveChanges->trigger();
    // A single item is stored as it is, with no "\r\n".
    QCOMPARE(m_lists->GetLookupData("BrandName"), QString("KEEP ME"));
}

void TestOptionalLookupFrm::feedFormShowsFeedLists()
{
    // The animal feed form shows four lists and starts on FeedName; the heading keeps its two
    // leading spaces.
    auto *form = open<TOptionalLookupListAFMaintFrm>();
    QCOMPARE(form->tbTextLists->count(), 4);
    QCOMPARE(form->tbTextLists->tabText(3), QString("Feed survey reference"));
    QCOMPARE(form->CurrentListName(), QString("FeedName"));
    QCOMPARE(form->lblHeading->text(), QString("  Animal feed - Optional lookup lists"));
}

QTEST_MAIN(TestOptionalLookupFrm)
#include "tst_optionallookupfrm.moc"
