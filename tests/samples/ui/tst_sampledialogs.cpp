// The analysis builders and the label declarations offscreen: what each hands back to its opener.
#include "samples/ui/editor/AFAnalysisBuilderV2_FRM.h"
#include "samples/ui/editor/AnalysisBuilder_FRM.h"
#include "samples/ui/labels/LabelAllergenNotice_FRM.h"
#include "samples/ui/labels/SampleLabelInfo_FRM.h"

#include "base/Prompter.h"
#include "reference/OptionalLookupData_DM.h"
#include "support/TestDatabase.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>

namespace {
// Tab in the memo moves on and puts no tab character into its text (the window is active).
void tabMovesOn(QPlainTextEdit *memo)
{
    const QString before = memo->toPlainText();
    // Focuses the memo as Tab would, then presses Tab. If the memo took the Tab as text, its text
    // would change and it would keep focus.
    memo->setFocus(Qt::TabFocusReason);
    QTest::keyClick(memo, Qt::Key_Tab);
    QVERIFY2(!memo->hasFocus(), qPrintable(memo->objectName()));
    QCOMPARE(memo->toPlainText(), before);
}
} // namespace

// Tests of the analysis builders and the label dialogs. Each one is opened under m_owner, and what
// it hands back on close is taken from the owner with TakeReturnInfo.
class TestSampleDialogs : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void analysisBuilderInsertsCheckedNames();
    void analysisBuilderWithoutNames();
    void analysisBuilderTakesTypingAtOnce();
    void feedBuilderTicksAndReturnsLines();
    void feedBuilderKeys_data();
    void feedBuilderKeys();
    void labelDialogHandsBackWhatWasEntered();
    void unreadableStoredLabelIsSaidSo();
    void noticeHelperAddsCheckedLines();

private:
    // Made a TBasefrm in init, so that it can hold the return info of the forms it opens.
    std::unique_ptr<QWidget> m_owner;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TOptionalLookupDataDM> m_lists;
    RecordingPrompter m_prompter;
    std::unique_ptr<ScopedPrompter> m_scope;
};

void TestSampleDialogs::init()
{
    m_owner = std::make_unique<TBasefrm>(nullptr);
    m_db = std::make_unique<TestDatabase>();
    QVERIFY2(m_db->isValid(), qPrintable(m_db->errorText()));
    const QSqlDatabase db = m_db->db();
    // The lambda holds its own copy of the connection handle and gives it to m_lists on each call.
    m_lists = std::make_unique<TOptionalLookupDataDM>([db] { return db; });
    m_prompter.clear();
    m_scope = std::make_unique<ScopedPrompter>(&m_prompter);
}

void TestSampleDialogs::cleanup()
{
    // The prompter scope goes first, then the dialogs under the owner. m_lists goes before the
    // database it reads through.
    m_scope.reset();
    m_owner.reset();
    m_lists.reset();
    m_db.reset();
}

void TestSampleDialogs::analysisBuilderInsertsCheckedNames()
{
    // Three names in mixed case, separated by CRLF.
    m_lists->SetLookupData("AnalysisCode", "Zinc\r\nlead\r\nArsenic");
    auto *form = TBasefrm::Create<TAnalysisBuilderFrm>(m_owner.get());
    auto defaults = std::make_unique<TAnalysisBuilderFrmDefaults>();
    defaults->InitialText = "Metals:\r\nend";
    defaults->Lists = m_lists.get();
    form->InitialiseDefaults(std::move(defaults));
    // The memo shows CRLF as LF.
    QCOMPARE(form->memAnalysisText->toPlainText(), QString("Metals:\nend"));
    QCOMPARE(form->lstAnalysisTypes->count(), 3);
    QCOMPARE(form->lstAnalysisTypes->item(0)->text(), QString("Arsenic")); // sorted, case ignored
    QCOMPARE(form->lstAnalysisTypes->item(1)->text(), QString("lead"));
    // pnlNoItems stays hidden while there are names to list.
    QVERIFY(form->pnlNoItems->isHidden());

    // Check all, then uncheck "lead" (row 1), which leaves Arsenic and Zinc checked.
    form->actCheckAll->trigger();
    form->lstAnalysisTypes->item(1)->setCheckState(Qt::Unchecked);
    QTextCursor caret = form->memAnalysisText->textCursor();
    caret.setPosition(7); // after "Metals:", before the line break
    form->memAnalysisText->setTextCursor(caret);
    form->actInsertChecked->trigger();
    // The checked names go in at the caret, joined by ", " with a space on each side: "Metals:" +
    // " Arsenic, Zinc " + "\nend".
    QCOMPARE(form->memAnalysisText->toPlainText(), QString("Metals: Arsenic, Zinc \nend"));
    form->SetColumns(3);
    QCOMPARE(form->spnColumns->value(), 3);

    // Save puts the return info on the opener, with the line breaks turned back into CRLF.
    form->actSave->trigger();
    auto info = TakeReturnInfo<TAnalysisBuilderFrmReturnInfo>(*qobject_cast<TBasefrm *>(m_owner.get()));
    QVERIFY(info);
    QCOMPARE(info->ReturnText, QString("Metals: Arsenic, Zinc \r\nend"));
}

void TestSampleDialogs::analysisBuilderWithoutNames()
{
    auto *form = TBasefrm::Create<TAnalysisBuilderFrm>(m_owner.get());
    auto defaults = std::make_unique<TAnalysisBuilderFrmDefaults>();
    defaults->Lists = m_lists.get();
    form->InitialiseDefaults(std::move(defaults));
    // No lookup names were set, so the list is hidden and the panel explains why. The three list
    // actions are disabled.
    QVERIFY(form->lstAnalysisTypes->isHidden());
    QVERIFY(!form->pnlNoItems->isHidden());
    QCOMPARE(form->pnlNoItems->text(), QString("There are no items in the 'Analysis' Optional list."));
    QVERIFY(!form->actInsertChecked->isEnabled() && !form->actCheckAll->isEnabled() && !form->actUncheckAll->isEnabled());
    // The memo can still be written and saved; closing without saving hands back nothing.
    form->memAnalysisText->setPlainText("by hand");
    // Rejecting after an edit hands back nothing.
    form->reject();
    QVERIFY(!TakeReturnInfo<TAnalysisBuilderFrmReturnInfo>(*qobject_cast<TBasefrm *>(m_owner.get())));
}

// Opened from an editor, the builder takes what is typed at once, at the end of the text; Tab moves
// on and puts no tab character into it.
void TestSampleDialogs::analysisBuilderTakesTypingAtOnce()
{
    auto *opener = qobject_cast<TBasefrm *>(m_owner.get());
    bool shown = false;
    // CreateAndShow blocks until the builder closes, so the builder is driven from this zero-delay
    // timer, which runs once the modal loop has started.
    QTimer::singleShot(0, [&]() {
        auto *builder = qobject_cast<TAnalysisBuilderFrm *>(QApplication::activeModalWidget());
        QVERIFY(builder);
        shown = true;
        // The window must be active before typed keys reach the focus widget.
        QApplication::setActiveWindow(builder);
        QVERIFY(QTest::qWaitForWindowActive(builder));
        // The text is typed into whatever has focus, which must be the memo with its caret at the
        // end, giving "zinc lead".
        QTest::keyClicks(QApplication::focusWidget(), " lead");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != builder->memAnalysisText);
        builder->actSave->trigger();
    });
    auto defaults = std::make_unique<TAnalysisBuilderFrmDefaults>();
    defaults->InitialText = "Metals:\r\nzinc";
    defaults->Lists = m_lists.get();
    TBasefrm::CreateAndShow<TAnalysisBuilderFrm>(TAnalysisBuilderFrm::FormKey(), opener, true, std::move(defaults));
    // A failed QVERIFY inside the lambda leaves only the lambda, so shown also proves the timer
    // ran and found the builder.
    QVERIFY(shown);
    auto info = TakeReturnInfo<TAnalysisBuilderFrmReturnInfo>(*opener);
    QVERIFY(info);
    QCOMPARE(info->ReturnText, QString("Metals:\r\nzinc lead"));
}

void TestSampleDialogs::feedBuilderTicksAndReturnsLines()
{
    // UNIQUE_ID, PARENT_ID (-1 for a root) and DESCRIPTION. Nodes 4 and 5 are each other's parent,
    // a cycle with no root.
    DataTable tree({{"UNIQUE_ID", FieldType::Int64, 0}, {"PARENT_ID", FieldType::Int64, 0},
                    {"DESCRIPTION", FieldType::String, 100}});
    for (const QVariantList &row : {QVariantList{1, -1, "Minerals"}, QVariantList{2, 1, "Lead"},
                                    QVariantList{3, 1, "Arsenic"}, QVariantList{4, 5, "Loop A"},
                                    QVariantList{5, 4, "Loop B"}})
        QVERIFY(tree.appendRow(row));
    auto *form = TBasefrm::Create<TAFAnalysisBuilderV2frm>(m_owner.get());
    auto defaults = std::make_unique<TAFAnalysisBuilderV2Defaults>();
    // "minerals: lead;" matches Minerals and Lead regardless of case, so node 2 starts ticked.
    // "Zinc by hand" matches no node.
    defaults->AnalysisText = "Zinc by hand\r\nminerals: lead;\r\n";
    defaults->Tree = &tree;
    form->InitialiseDefaults(std::move(defaults));
    QVERIFY(form->NodeChecked(2));
    QVERIFY(!form->NodeChecked(3));
    QCOMPARE(form->mdFeedAnalysisType->rowCount(), 3); // Minerals and the two nodes of the cycle

    form->SetNodeChecked(3, true);
    // Three lines: the new "Minerals: Arsenic;" first, then the two lines from the starting text.
    QCOMPARE(form->lstAnalysis->count(), 3);
    QCOMPARE(form->lstAnalysis->item(0)->text(), QString("Minerals: Arsenic;"));
    form->SetNodeChecked(3, false);
    // Unticking Arsenic removes its line. Ticking node 4 gives "Loop B: Loop A;", because its
    // parent is node 5.
    form->SetNodeChecked(4, true);

    // Searching "ARS" ignores case and finds only Arsenic.
    form->edtSearch->setText("ARS");
    QCOMPARE(form->lstSearchResults->count(), 1);
    emit form->lstSearchResults->itemClicked(form->lstSearchResults->item(0));
    QCOMPARE(form->CurrentNodeId(), qint64(3));

    form->actUseSelected->trigger();
    auto info = TakeReturnInfo<TAFAnalysisBuilderV2ReturnInfo>(*qobject_cast<TBasefrm *>(m_owner.get()));
    QVERIFY(info);
    // The new line comes first, then the kept "minerals: lead;" line as it was written, then the
    // free-text line; each line ends in CRLF.
    QCOMPARE(info->AnalysisText, QString("Loop B: Loop A;\r\nminerals: lead;\r\nZinc by hand\r\n"));
}

namespace {
// One root, Minerals, with Lead and Arsenic under it.
DataTable mineralsTree()
{
    DataTable tree({{"UNIQUE_ID", FieldType::Int64, 0}, {"PARENT_ID", FieldType::Int64, 0},
                    {"DESCRIPTION", FieldType::String, 100}});
    for (const QVariantList &row : {QVariantList{1, -1, "Minerals"}, QVariantList{2, 1, "Lead"}, QVariantList{3, 1, "Arsenic"}})
        tree.appendRow(row);
    return tree;
}
} // namespace

// The feed builder from the keyboard, as it is opened from an editor: typing right after it opens
// goes into "Search"; Enter there searches (the first result highlighted) and neither closes the
// builder nor changes the text; Enter or Space on a result goes to its analysis, Space ticks it,
// and Enter on the tree uses the selection. Escape anywhere closes it with nothing.
void TestSampleDialogs::feedBuilderKeys_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QString>("result"); // "<none>": closed without "Use Selected"
    const QString none = QStringLiteral("<none>");
    QTest::newRow("Enter in the search") << "ars" << QList<int>{Qt::Key_Return} << false << none;
    QTest::newRow("keypad Enter in the search") << "ars" << QList<int>{Qt::Key_Enter} << false << none;
    // "zinc" matches no node in mineralsTree.
    QTest::newRow("Enter in a search that finds nothing") << "zinc" << QList<int>{Qt::Key_Return} << false << none;
    QTest::newRow("Escape in the search") << "ars" << QList<int>{Qt::Key_Escape} << true << none;
    QTest::newRow("Enter, Enter: on the analysis, nothing ticked")
        << "ars" << QList<int>{Qt::Key_Return, Qt::Key_Return} << false << none;
    QTest::newRow("Enter, Space on the result, Space ticks, Enter uses")
        << "ars" << QList<int>{Qt::Key_Return, Qt::Key_Space, Qt::Key_Space, Qt::Key_Return} << true
        << "Minerals: Arsenic;\r\n";
    QTest::newRow("Enter, Enter, Space ticks, keypad Enter uses")
        << "ars" << QList<int>{Qt::Key_Return, Qt::Key_Return, Qt::Key_Space, Qt::Key_Enter} << true
        << "Minerals: Arsenic;\r\n";
    QTest::newRow("ticked, then Escape") << "ars" << QList<int>{Qt::Key_Return, Qt::Key_Return, Qt::Key_Space, Qt::Key_Escape}
                                         << true << none;
}

void TestSampleDialogs::feedBuilderKeys()
{
    QFETCH(QString, typed);
    QFETCH(QList<int>, keys);
    QFETCH(bool, closes);
    QFETCH(QString, result);
    const DataTable tree = mineralsTree();
    auto *opener = qobject_cast<TBasefrm *>(m_owner.get());
    bool shown = false;
    bool open = false;
    QTimer::singleShot(0, [&]() {
        auto *builder = qobject_cast<TAFAnalysisBuilderV2frm *>(QApplication::activeModalWidget());
        QVERIFY(builder);
        shown = true;
        QApplication::setActiveWindow(builder);
        QVERIFY(QTest::qWaitForWindowActive(builder));
        // The focus starts in the search box, so typing goes there.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(builder->edtSearch));
        // Typed where the focus is, as the keyboard does.
        QTest::keyClicks(QApplication::focusWidget(), typed);
        QCOMPARE(builder->edtSearch->text(), typed);
        // Stops once the builder has closed, since the focus widget then belongs to another
        // window.
        for (int key : std::as_const(keys)) {
            if (!builder->isVisible())
                break;
            // Key_Enter is sent with KeypadModifier, as the keypad Enter key produces it.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        }
        open = builder->isVisible();
        if (open) {
            // Still open: searching has not changed the lines or the search.
            QCOMPARE(builder->edtSearch->text(), typed);
            // Rows that leave the builder open close it here, so CreateAndShow returns and no
            // return info is left.
            builder->reject();
        }
    });
    // The tree the builder reads is the one the lookup module holds.
    auto defaults = std::make_unique<TAFAnalysisBuilderV2Defaults>();
    // The tree is a local, and it outlives the builder because CreateAndShow returns only after
    // the builder closes.
    defaults->Tree = &tree;
    TBasefrm::CreateAndShow<TAFAnalysisBuilderV2frm>(TAFAnalysisBuilderV2frm::FormKey(), opener, true, std::move(defaults));
    QVERIFY(shown);
    QCOMPARE(open, !closes);
    auto info = TakeReturnInfo<TAFAnalysisBuilderV2ReturnInfo>(*opener);
    QCOMPARE(info ? info->AnalysisText : QStringLiteral("<none>"), result);
}

void TestSampleDialogs::labelDialogHandsBackWhatWasEntered()
{
    TFoodLabel stored;
    stored.AlergenNoticeDeclared = "Yes";
    stored.AlergenNoticeDeclaration = "Eggs";
    stored.NotSuitableForVegetarians = "kept as it was";
    stored.ExpiryDate = QDateTime(QDate(2030, 5, 6), QTime(0, 0));
    auto *form = TBasefrm::Create<TSampleLabelInfoFrm>(m_owner.get());
    auto defaults = std::make_unique<TSampleLabelInfoFrmDefaults>();
    // The stored label goes in as its XML.
    defaults->InitialText = stored.AsXML();
    form->InitialiseDefaults(std::move(defaults));
    QCOMPARE(form->cmbAllergenNotice->currentText(), QString("Yes"));
    // A field left unset in the stored label shows "N/A".
    QCOMPARE(form->cmbMeatContent->currentText(), QString("N/A"));
    QCOMPARE(form->memAllergenNotice->toPlainText(), QString("Eggs"));
    form->show();
    QApplication::setActiveWindow(form);
    QVERIFY(QTest::qWaitForWindowActive(form));
    for (QPlainTextEdit *memo : {form->memOtherAdditives, form->memAllergenNotice, form->memOtherDeclarations})
        tabMovesOn(memo);

    // "Choose..." carries the helper's text back after "Save", and nothing after "Close".
    QString shownToHelper;
    form->ChooseAllergens = [&shownToHelper](QObject *, const QString &text) {
        shownToHelper = text;
        return std::optional<QString>(text + "\r\nMilk");
    };
    form->actChooseAllergens->trigger();
    QCOMPARE(shownToHelper, QString("Eggs"));
    // An empty optional acts as Close, so the memo must keep "Colour".
    form->ChooseOtherAdditives = [](QObject *, const QString &) { return std::optional<QString>(); };
    form->memOtherAdditives->setPlainText("Colour");
    form->actChooseOtherAdditives->trigger();
    QCOMPARE(form->memOtherAdditives->toPlainText(), QString("Colour"));

    form->cmbMeatContent->setCurrentText("No");
    form->cmbVegetarian->setCurrentText("Suitable for vegans");
    form->actSave->trigger();
    auto info = TakeReturnInfo<TSampleLabelInfoFrmReturnInfo>(*qobject_cast<TBasefrm *>(m_owner.get()));
    QVERIFY(info);
    TFoodLabel back;
    back.SetAsXML(info->ReturnXML);
    QCOMPARE(back.AlergenNoticeDeclaration, QString("Eggs\r\nMilk"));
    QCOMPARE(back.MeatContentDeclared, QString("No"));
    // A combo left untouched saves "N/A".
    QCOMPARE(back.PresevativesDeclared, QString("N/A"));
    QCOMPARE(back.OtherAdditivesDeclaration, QString("Colour"));
    QCOMPARE(back.SuitableForVegetarians, QString("Suitable for vegans"));
    // A field that does not appear on the form comes back as it was stored.
    QCOMPARE(back.NotSuitableForVegetarians, QString("kept as it was"));
    QCOMPARE(back.ExpiryDate, stored.ExpiryDate);
    // ReturnText is the formatted text of the same label that ReturnXML holds.
    QCOMPARE(info->ReturnText, back.AsFormattedText());
}

void TestSampleDialogs::unreadableStoredLabelIsSaidSo()
{
    auto *form = TBasefrm::Create<TSampleLabelInfoFrm>(m_owner.get());
    auto defaults = std::make_unique<TSampleLabelInfoFrmDefaults>();
    // Cut-off XML: one error prompt, and the fields keep their defaults.
    defaults->InitialText = "<FoodLabel version=\"1\"><MeatContentDeclared>Yes";
    form->InitialiseDefaults(std::move(defaults));
    QCOMPARE(m_prompter.texts(Prompter::Kind::Error).size(), 1);
    QVERIFY(m_prompter.texts(Prompter::Kind::Error).first().startsWith("The label details cannot be read"));
    QCOMPARE(form->cmbMeatContent->currentText(), QString("N/A"));
    form->reject();
    QVERIFY(!TakeReturnInfo<TSampleLabelInfoFrmReturnInfo>(*qobject_cast<TBasefrm *>(m_owner.get())));
}

void TestSampleDialogs::noticeHelperAddsCheckedLines()
{
    QTimer::singleShot(0, []() {
        auto *helper = qobject_cast<TLabelAllergenNoticeFrm *>(QApplication::activeModalWidget());
        QVERIFY(helper);
        // The helper lists 14 items. Checking rows 2 and 13 adds "Eggs" and "Lupin" after the
        // notice text already shown.
        QCOMPARE(helper->lstItems->count(), 14);
        QVERIFY(QTest::qWaitForWindowActive(helper));
        tabMovesOn(helper->memNotice);
        helper->lstItems->item(2)->setCheckState(Qt::Checked);
        helper->lstItems->item(13)->setCheckState(Qt::Checked);
        helper->actAddSelected->trigger();
        helper->actSave->trigger();
    });
    // Returns after the helper closes. An empty optional (no save) would turn into "<closed>"
    // below.
    const std::optional<QString> text = TLabelNoticeListFrm::Choose<TLabelAllergenNoticeFrm>(m_owner.get(), "Fish");
    QCOMPARE(text.value_or("<closed>"), QString("Fish\r\nEggs\r\nLupin"));
}

QTEST_MAIN(TestSampleDialogs)
#include "tst_sampledialogs.moc"
