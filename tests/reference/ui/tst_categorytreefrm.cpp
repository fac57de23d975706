// The category tree picker offscreen: which tree an opener gets, the viewer and the picker, the
// search, the keys, and the two pictures it cannot be made without.
#include "reference/ui/CategoryTree_FRM.h"

#include "../CategoryTreeFixture.h"
#include "base/Prompter.h"
#include "gui/ZQCXEditControls.h"
#include "reference/LookupData_DM.h"

#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>

namespace {

// Stand-ins for the openers the picker tells apart by their class.
class TSampleEditFrm : public TBasefrm
{
    Q_OBJECT
public:
    using TBasefrm::TBasefrm;
};
class TSampleTemplateEditFrm : public TBasefrm
{
    Q_OBJECT
public:
    using TBasefrm::TBasefrm;
};
class OtherFrm : public TBasefrm
{
    Q_OBJECT
public:
    using TBasefrm::TBasefrm;
};

// Keeps the column layout of the food fixture but holds a single row, F1, so a picker on the feed
// tree opens on F1.
DataTable feedTree()
{
    DataTable t = CategoryFixture::tree();
    t.removeRows();
    t.appendRow({QString(), QStringLiteral("F1"), QStringLiteral("Compound feeds"), QStringLiteral("CATEGORY"), 100, -1,
                 QStringLiteral("LIVE")});
    return t;
}

// The three values map onto Personality, AllowUseSelected and SelectedRecord. Called with no
// arguments, it gives a viewer with no personality and nothing selected.
std::unique_ptr<TCategoryTreeFrmDefaults> defaults(const QString &personality = {}, bool useSelected = false,
                                                   const QString &selected = {})
{
    auto d = std::make_unique<TCategoryTreeFrmDefaults>();
    d->Personality = personality;
    d->AllowUseSelected = useSelected;
    d->SelectedRecord = selected;
    return d;
}

// Runs the check on the modal form of the key once its loop runs.
template <class Check>
void whileShown(QObject *owner, Check check)
{
    // A zero-delay shot, queued before the modal call, runs once the form's own loop handles
    // events. The form is found by its owner and its name. A failing QVERIFY here leaves only the
    // lambda.
    QTimer::singleShot(0, [owner, check]() {
        auto *form = qobject_cast<TCategoryTreeFrm *>(TBasefrm::FindForm(owner, QStringLiteral("CategoryTree")));
        QVERIFY(form && form->isVisible());
        check(form);
    });
}

} // namespace

class TestCategoryTreeFrm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void openerDecidesTheTree_data();
    void openerDecidesTheTree();
    void viewerClosesOnEnterWithoutAnswer();
    void pickerRefusesRetiredAndHandsBackThePath();
    void answerWithoutOwnerStaysInTheFormsSocket();
    void treeSortedWithEveryEntryOnce();
    void searchAndKeys();
    void resultChosenByKeyboardIsReturned_data();
    void resultChosenByKeyboardIsReturned();
    void enterInTheSearchBoxTakesNothing_data();
    void enterInTheSearchBoxTakesNothing();
    void pickerForAnEmptyEntryTakesNothingUnmoved_data();
    void pickerForAnEmptyEntryTakesNothingUnmoved();
    void missingPictureRefusesTheForm_data();
    void missingPictureRefusesTheForm();

private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TLookupDataDm> m_lookups;
    RecordingPrompter m_prompter;
    std::unique_ptr<ScopedPrompter> m_scope;
};

void TestCategoryTreeFrm::initTestCase()
{
    // The pictures the form cannot be made without are read from the build folder.
    // missingPictureRefusesTheForm points this elsewhere and restores it.
    TCategoryTreeFrm::PictureFolder = QStringLiteral(VARNEX_BIN_DIR);
    m_db = std::make_unique<TestDatabase>();
    QVERIFY2(m_db->isValid(), qPrintable(m_db->errorText()));
    CategoryFixture::addList(*m_db, "mdCategoryTree", CategoryFixture::tree(), 1);
    CategoryFixture::addList(*m_db, "mdFeedCategoryTree", feedTree(), 2);
    CategoryFixture::addList(*m_db, "mdMAFF", CategoryFixture::maff(), 3);
    const QSqlDatabase connection = m_db->db();
    m_lookups = std::make_unique<TLookupDataDm>([connection] { return connection; }, [] { return QString(); });
    QVERIFY(m_lookups->RefreshDatasetsFromDatabase().isEmpty());
    // Forms read their lists through this global, so they see the fixture trees loaded above.
    LookupDataDm = m_lookups.get();
}

void TestCategoryTreeFrm::cleanupTestCase()
{
    // The lookups go before the database they read from.
    m_lookups.reset();
    m_db.reset();
}

void TestCategoryTreeFrm::init()
{
    m_prompter.clear();
    // The prompter is cleared and installed for each test, so prompt checks only see that test's
    // prompts.
    m_scope = std::make_unique<ScopedPrompter>(&m_prompter);
}

void TestCategoryTreeFrm::cleanup()
{
    m_scope.reset();
}

void TestCategoryTreeFrm::openerDecidesTheTree_data()
{
    QTest::addColumn<QString>("opener");
    QTest::addColumn<QString>("personality");
    QTest::addColumn<QString>("table");
    // Taken together, the rows show the opener's class overruling the personality. Sample and
    // template editors always get the food tree, and other openers get the feed tree unless the
    // personality is FOOD.
    QTest::newRow("main window, no personality") << "other" << "" << "mdFeedCategoryTree";
    QTest::newRow("food personality") << "other" << "FOOD" << "mdCategoryTree";
    QTest::newRow("feed personality") << "other" << "ANIMAL FEED" << "mdFeedCategoryTree";
    QTest::newRow("food sample editor") << "sample" << "" << "mdCategoryTree";
    QTest::newRow("food template editor") << "template" << "ANIMAL FEED" << "mdCategoryTree";
}

void TestCategoryTreeFrm::openerDecidesTheTree()
{
    QFETCH(QString, opener);
    QFETCH(QString, personality);
    QFETCH(QString, table);
    std::unique_ptr<TBasefrm> owner;
    if (opener == "sample")
        owner = std::make_unique<TSampleEditFrm>(nullptr);
    else if (opener == "template")
        owner = std::make_unique<TSampleTemplateEditFrm>(nullptr);
    else
        owner = std::make_unique<OtherFrm>(nullptr);
    // The form is created but not shown. InitialiseDefaults alone is enough to settle which tree
    // it uses.
    TCategoryTreeFrm *form = TBasefrm::Create<TCategoryTreeFrm>(owner.get());
    form->InitialiseDefaults(defaults(personality));
    QCOMPARE(form->TreeTable(), table);
    // The help belongs to the food tree.
    QCOMPARE(form->HelpShown(), table == "mdCategoryTree");
}

void TestCategoryTreeFrm::viewerClosesOnEnterWithoutAnswer()
{
    OtherFrm owner(nullptr);
    auto d = defaults();
    // AllowEdits enables Delete. AllowUseSelected stays false, so Use Selected is disabled and the
    // form is a viewer.
    d->AllowEdits = true;
    bool checked = false;
    whileShown(&owner, [&checked](TCategoryTreeFrm *form) {
        QVERIFY(!form->actUseSelected->isEnabled());
        QVERIFY(form->actDelete->isEnabled());
        QCOMPARE(form->windowTitle(), QString("Category tree"));
        QCOMPARE(form->CurrentItemCode(), QString("F1"));
        QTest::keyClick(form->edtSearchBox, Qt::Key_Return);
        checked = true;
    });
    // The viewer closes on Enter in the search box. The call returns nothing and leaves no answer
    // with the owner.
    QVERIFY(!TBasefrm::CreateAndShow<TCategoryTreeFrm>("CategoryTree", &owner, true, std::move(d)));
    QVERIFY(checked);
    QVERIFY(!owner.ReturnInfoSocket());
    QVERIFY(!TBasefrm::FindForm(&owner, "CategoryTree"));
    QVERIFY(m_prompter.calls().isEmpty());
}

void TestCategoryTreeFrm::pickerRefusesRetiredAndHandsBackThePath()
{
    TSampleEditFrm owner(nullptr);
    bool checked = false;
    whileShown(&owner, [&](TCategoryTreeFrm *form) {
        // "1.01.01.03" is read as "01.01.01.03": a retired entry, which Enter cannot return.
        QCOMPARE(form->CurrentItemCode(), QString("01.01.01.03"));
        // The help box follows the current entry, so it shows that entry's help from the lookups.
        QCOMPARE(form->memCategoryHelp->toPlainText(), LookupDataDm->HelpForCategory("01.01.01.03"));
        QTest::keyClick(form->treCategories, Qt::Key_Return);
        QCOMPARE(m_prompter.texts(Prompter::Kind::Error), QStringList{CategoryTree::RetiredMessage()});
        QVERIFY(form->isVisible());
        QVERIFY(!owner.ReturnInfoSocket());
        // MakeCurrent returns true only when the code is found in the tree.
        QVERIFY(form->MakeCurrent("01.01.01.01"));
        QTest::keyClick(form->treCategories, Qt::Key_Enter);
        checked = true;
    });
    QVERIFY(!TBasefrm::CreateAndShow<TCategoryTreeFrm>("CategoryTree", &owner, true, defaults({}, true, "1.01.01.03")));
    QVERIFY(checked);
    const std::unique_ptr<TCategoryTreeFrmReturnInfo> answer = TakeReturnInfo<TCategoryTreeFrmReturnInfo>(owner);
    QVERIFY(answer);
    QCOMPARE(answer->SubCategory3, QString("01.01.01.01"));
    QCOMPARE(answer->SubCategory2Description, QString("Liquid milk"));
    QCOMPARE(answer->Category, QString("01"));
    QCOMPARE(answer->MaffCode, QString("M0101"));
    // The single prompt is the retired-entry error. The accepted Enter raised none.
    QCOMPARE(m_prompter.calls().size(), 1);
}

// Opened by code without an owner and never shown, the picker keeps its answer for the caller.
void TestCategoryTreeFrm::answerWithoutOwnerStaysInTheFormsSocket()
{
    // With no owner, the answer is kept in the form's own socket, and TakeReturnInfo empties it,
    // as the last check shows.
    std::unique_ptr<TCategoryTreeFrm> form(TBasefrm::Create<TCategoryTreeFrm>(nullptr));
    form->InitialiseDefaults(defaults("FOOD", false, "9.01"));
    form->actUseSelectedExecute();
    const std::unique_ptr<TCategoryTreeFrmReturnInfo> answer = TakeReturnInfo<TCategoryTreeFrmReturnInfo>(*form);
    QVERIFY(answer);
    // The selected "9.01" comes back padded as "09.01".
    QCOMPARE(answer->SubCategory, QString("09.01"));
    QCOMPARE(answer->MaffCode, QString("M0901"));
    QVERIFY(!form->ReturnInfoSocket());
}

void TestCategoryTreeFrm::treeSortedWithEveryEntryOnce()
{
    std::unique_ptr<TCategoryTreeFrm> form(TBasefrm::Create<TCategoryTreeFrm>(nullptr));
    form->InitialiseDefaults(defaults("FOOD"));
    const QAbstractItemModel *model = form->treCategories->model();
    QStringList shown;
    // The walk is depth-first over every level. Its count matching the fixture's rows shows that
    // no entry is dropped or repeated, including "Loop one", "Loop two" and "Parent gone", which
    // show at top level.
    std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
        for (int r = 0; r < model->rowCount(parent); ++r) {
            const QModelIndex index = model->index(r, 0, parent);
            shown << index.data().toString();
            walk(index);
        }
    };
    walk({});
    QCOMPARE(shown.size(), CategoryFixture::tree().rowCount());
    // Top level and one family of siblings, letter case ignored.
    QStringList top;
    for (int r = 0; r < model->rowCount(); ++r)
        top << model->index(r, 0).data().toString();
    QCOMPARE(top, (QStringList{"Dairy products", "Fish", "Loop one", "Loop two", "Meat", "Parent gone", "Test categories"}));
    QVERIFY(form->MakeCurrent("01.01.01.01"));
    const QModelIndex milk = form->treCategories->currentIndex().parent();
    QStringList siblings;
    for (int r = 0; r < model->rowCount(milk); ++r)
        siblings << model->index(r, 0, milk).data().toString();
    // The sort ignores case, so "buttermilk" comes before "Goat milk".
    QCOMPARE(siblings, (QStringList{"buttermilk", "Goat milk (retired 2019 code)", "Retired: skimmed milk", "Semi-skimmed milk"}));
}

void TestCategoryTreeFrm::searchAndKeys()
{
    std::unique_ptr<TCategoryTreeFrm> form(TBasefrm::Create<TCategoryTreeFrm>(nullptr));
    form->InitialiseDefaults(defaults("FOOD"));
    // The lower-case "(l2)" matches the "(L2)" results. There are four, and Fresh fish is the
    // third.
    QTest::keyClicks(form->edtSearchBox, "(l2)");
    QListWidget *results = form->lstSearchResults;
    QCOMPARE(results->count(), 4);
    QCOMPARE(results->item(2)->text(), QString("(L2) Fresh fish"));
    results->setCurrentRow(2);
    // The click signal is emitted directly, so the tree moves to the result without a mouse event.
    emit results->itemClicked(results->item(2));
    QCOMPARE(form->CurrentItemCode(), QString("09.01"));
    QCOMPARE(form->memCategoryHelp->toPlainText(), QString("No help for this category."));
    form->edtSearchBox->clear();
    // Emptying the search box empties the results.
    QCOMPARE(results->count(), 0);

    QTreeView *tree = form->treCategories;
    QVERIFY(form->MakeCurrent("01"));
    // Right expands the current entry without moving it, and Left collapses it again. The expand
    // and collapse actions do the same on the current entry.
    QVERIFY(!tree->isExpanded(tree->currentIndex()));
    QTest::keyClick(tree, Qt::Key_Right);
    QVERIFY(tree->isExpanded(tree->currentIndex()));
    QCOMPARE(form->CurrentItemCode(), QString("01"));
    QTest::keyClick(tree, Qt::Key_Left);
    QVERIFY(!tree->isExpanded(tree->currentIndex()));
    form->actExpandTree->trigger();
    QVERIFY(tree->isExpanded(tree->currentIndex()));
    form->actCollapseTree->trigger();
    QVERIFY(!tree->isExpanded(tree->currentIndex()));
}

void TestCategoryTreeFrm::missingPictureRefusesTheForm_data()
{
    QTest::addColumn<QString>("missing");
    QTest::newRow("tool bar") << TCategoryTreeFrm::ToolbarPictureName();
    QTest::newRow("tree images") << TCategoryTreeFrm::NodePictureName();
}

void TestCategoryTreeFrm::missingPictureRefusesTheForm()
{
    QFETCH(QString, missing);
    // The temporary folder gets copies of every picture except the one this row leaves out.
    QTemporaryDir folder;
    for (const QString &name : {TCategoryTreeFrm::ToolbarPictureName(), TCategoryTreeFrm::NodePictureName()})
        if (name != missing)
            QVERIFY(QFile::copy(QStringLiteral(VARNEX_BIN_DIR "/") + name, folder.filePath(name)));
    TCategoryTreeFrm::PictureFolder = folder.path();
    // The guard puts the build folder back even when a check below returns early.
    const auto restore = qScopeGuard([] { TCategoryTreeFrm::PictureFolder = QStringLiteral(VARNEX_BIN_DIR); });
    OtherFrm owner(nullptr);
    try {
        // Making the form is expected to throw VarnexError naming the file it could not open.
        TBasefrm::CreateAndShow<TCategoryTreeFrm>("CategoryTree", &owner, true, defaults());
        QFAIL("the form was made without its picture");
    } catch (const VarnexError &e) {
        QVERIFY2(e.message().startsWith("Cannot open file") && e.message().contains(missing), qPrintable(e.message()));
    }
    // Nothing half-built is left under the owner.
    QVERIFY(owner.findChildren<TCategoryTreeFrm *>().isEmpty());
}

// Enter in the search box of a picker goes to the results, the first one highlighted, and takes
// nothing: neither the entry the tree opened on nor a result. A second Enter takes the result.
void TestCategoryTreeFrm::enterInTheSearchBoxTakesNothing_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("highlighted"); // the result highlighted after Enter; empty: the focus stays
    QTest::addColumn<QString>("taken");       // the item code the second Enter returns; empty: none
    QTest::newRow("one result") << "fresh fish" << "(L2) Fresh fish" << "09.01";
    QTest::newRow("several results") << "(l2)" << "(L2) Milk and cream" << "01.01";
    QTest::newRow("no result") << "no such food" << "" << "";
    QTest::newRow("nothing typed") << "" << "" << "";
}

void TestCategoryTreeFrm::enterInTheSearchBoxTakesNothing()
{
    QFETCH(QString, search);
    QFETCH(QString, highlighted);
    QFETCH(QString, taken);
    TSampleEditFrm owner(nullptr);
    bool checked = false;
    whileShown(&owner, [&](TCategoryTreeFrm *form) {
        // The test waits for the window to be active, so the focus checks below are reliable.
        QVERIFY(QTest::qWaitForWindowActive(form));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(form->edtSearchBox));
        QTest::keyClicks(form->edtSearchBox, search);
        QTest::keyClick(form->edtSearchBox, Qt::Key_Return);
        QVERIFY(form->isVisible());
        QVERIFY(!owner.ReturnInfoSocket());
        // The tree stays on "01", the entry it opened on, whatever the search found.
        QCOMPARE(form->CurrentItemCode(), QString("01"));
        QWidget *focused = QApplication::focusWidget();
        if (highlighted.isEmpty()) {
            QCOMPARE(focused, static_cast<QWidget *>(form->edtSearchBox));
        } else {
            QCOMPARE(focused, static_cast<QWidget *>(form->lstSearchResults));
            QCOMPARE(form->lstSearchResults->currentItem()->text(), highlighted);
        }
        // The second Enter goes to whichever widget holds focus. When nothing is to be taken, the
        // form stays open and Escape closes it.
        QTest::keyClick(focused, Qt::Key_Return);
        QCOMPARE(form->isVisible(), taken.isEmpty());
        if (form->isVisible())
            QTest::keyClick(focused, Qt::Key_Escape);
        checked = true;
    });
    QVERIFY(!TBasefrm::CreateAndShow<TCategoryTreeFrm>("CategoryTree", &owner, true, defaults({}, true, "01")));
    QVERIFY(checked);
    const std::unique_ptr<TCategoryTreeFrmReturnInfo> answer = TakeReturnInfo<TCategoryTreeFrmReturnInfo>(owner);
    // A missing answer reads as an empty code, which matches the rows that take nothing.
    QCOMPARE(answer ? answer->SubCategory : QString(), taken);
    QVERIFY(m_prompter.calls().isEmpty());
}

// A picker opened for an empty entry, or one the tree no longer holds, has no current entry, and
// the tree taking the focus makes none current: Enter takes nothing, Accept Selected says that
// nothing is selected. The first Down goes to the first entry, which Enter takes.
void TestCategoryTreeFrm::pickerForAnEmptyEntryTakesNothingUnmoved_data()
{
    QTest::addColumn<QString>("selected");
    QTest::newRow("empty entry") << "";
    QTest::newRow("entry no longer in the tree") << "77.77";
}

void TestCategoryTreeFrm::pickerForAnEmptyEntryTakesNothingUnmoved()
{
    QFETCH(QString, selected);
    TSampleEditFrm owner(nullptr);
    bool checked = false;
    whileShown(&owner, [&](TCategoryTreeFrm *form) {
        QVERIFY(QTest::qWaitForWindowActive(form));
        QCOMPARE(form->CurrentItemCode(), QString());
        // Two Tabs and then a tab-reason focus bring the tree focus the way a user tabbing in
        // would. Focus alone must not make an entry current.
        QTest::keyClick(form->edtSearchBox, Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        form->treCategories->setFocus(Qt::TabFocusReason);
        QCOMPARE(form->CurrentItemCode(), QString());
        // Keypad Enter carries KeypadModifier. None of the three keys takes anything while no
        // entry is current.
        for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter), int(Qt::Key_Space)})
            QTest::keyClick(form->treCategories, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QVERIFY(form->isVisible());
        QVERIFY(m_prompter.calls().isEmpty());
        form->actUseSelected->trigger();
        QCOMPARE(m_prompter.texts(Prompter::Kind::Error), QStringList{CategoryTree::NoSelectionMessage()});
        QVERIFY(form->isVisible());
        QVERIFY(!owner.ReturnInfoSocket());
        // The first Down lands on the first top-level entry, "01".
        QTest::keyClick(form->treCategories, Qt::Key_Down);
        QCOMPARE(form->CurrentItemCode(), QString("01"));
        QTest::keyClick(form->treCategories, Qt::Key_Return);
        checked = true;
    });
    QVERIFY(!TBasefrm::CreateAndShow<TCategoryTreeFrm>("CategoryTree", &owner, true, defaults({}, true, selected)));
    QVERIFY(checked);
    const std::unique_ptr<TCategoryTreeFrmReturnInfo> answer = TakeReturnInfo<TCategoryTreeFrmReturnInfo>(owner);
    QVERIFY(answer);
    QCOMPARE(answer->Category, QString("01"));
}

QTEST_MAIN(TestCategoryTreeFrm)
#include "tst_categorytreefrm.moc"

// A result picked with the keyboard is what comes back, never the entry current before the search.
void TestCategoryTreeFrm::resultChosenByKeyboardIsReturned_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::newRow("Space, then Enter") << QList<int>{Qt::Key_Space, Qt::Key_Return};
    QTest::newRow("Enter") << QList<int>{Qt::Key_Return};
    QTest::newRow("keypad Enter") << QList<int>{Qt::Key_Enter};
}

void TestCategoryTreeFrm::resultChosenByKeyboardIsReturned()
{
    QFETCH(QList<int>, keys);
    TSampleEditFrm owner(nullptr);
    bool checked = false;
    whileShown(&owner, [&](TCategoryTreeFrm *form) {
        QCOMPARE(form->CurrentItemCode(), QString("01"));
        QTest::keyClicks(form->edtSearchBox, "fresh fish");
        QCOMPARE(form->lstSearchResults->count(), 1);
        // Tab from the search box reaches the results with no row picked yet.
        form->lstSearchResults->setFocus(Qt::TabFocusReason);
        for (int key : keys) {
            // Falls back to the results list when no widget holds focus, so every key is still
            // delivered somewhere.
            QWidget *focused = QApplication::focusWidget() ? QApplication::focusWidget() : form->lstSearchResults;
            QTest::keyClick(focused, Qt::Key(key));
        }
        checked = true;
    });
    QVERIFY(!TBasefrm::CreateAndShow<TCategoryTreeFrm>("CategoryTree", &owner, true, defaults({}, true, "01")));
    QVERIFY(checked);
    const std::unique_ptr<TCategoryTreeFrmReturnInfo> answer = TakeReturnInfo<TCategoryTreeFrmReturnInfo>(owner);
    QVERIFY(answer);
    // The returned entry is the search result 09.01, not "01", the entry that was current before
    // the search.
    QCOMPARE(answer->SubCategory, QString("09.01"));
    QCOMPARE(answer->Category, QString("09"));
    QVERIFY(m_prompter.calls().isEmpty());
}
