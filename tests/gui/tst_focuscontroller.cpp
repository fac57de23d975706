/*
 * Checks how TzqcxFocusController colours, marks and focuses the editors linked to it, and how the
 * data-aware editors turn keys and clicks into dataset changes. Fixture puts two text editors
 * bound to NAME and CODE of a one-row SqlDataSet in a window, links both to a controller, and
 * gives the controller the dataset. Each test then drives the dataset's state with open, edit,
 * append, post, cancel or close. It moves focus and compares Background(), tooltips, the invalid
 * list or stored values against the controller's colour fields or the expected data. Focus changes
 * arrive as events, so tests wait for them rather than assume them.
 */
#include "data/SqlDataSet.h"
#include "base/Prompter.h"
#include "support/TestDatabase.h"
#include "gui/ZQCXController.h"
#include "gui/ZQCXDBEditControls.h"
#include "gui/ZQCXEditControls.h"

#include <QApplication>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTextCursor>
#include <QUuid>
#include <QVBoxLayout>

#include <memory>

// Lets SqlDataSet::State be a test data column that QFETCH can read.
Q_DECLARE_METATYPE(SqlDataSet::State)

// A window with two linked editors over the officers of a test database.
class Fixture
{
public:
    // Leaves the dataset closed, so each test opens it or moves it into the state it needs. The
    // window is made active so that setFocus takes effect.
    Fixture()
    {
        // The single row, with CODE 'A' and NAME 'Al'; typingEditsTheRow relies on 'Al'. A fresh
        // UUID is made for every fixture.
        db.exec("INSERT INTO SAMPLE_OFFICER (UNIQUE_UUID, CODE, NAME) VALUES (?, 'A', 'Al')",
                {QUuid::createUuid().toString(QUuid::WithoutBraces)});
        data = std::make_unique<SqlDataSet>(db.db(), "SELECT ID, UNIQUE_UUID, CODE, NAME FROM SAMPLE_OFFICER");
        // Names the table and key column that edits are written back through, so that post()
        // reaches SAMPLE_OFFICER.
        data->setUpdateTable("SAMPLE_OFFICER", {"ID"});
        controller = new TzqcxFocusController(&window);
        auto *layout = new QVBoxLayout(&window);
        name = new TzqcxDBTextEdit(&window);
        code = new TzqcxDBTextEdit(&window);
        layout->addWidget(name);
        layout->addWidget(code);
        name->SetDataBinding(data.get(), "NAME");
        code->SetDataBinding(data.get(), "CODE");
        name->SetFocusController(controller);
        code->SetFocusController(controller);
        controller->SetDatasource(data.get());
        window.show();
        QApplication::setActiveWindow(&window);
    }

    // Returns whether the widget got focus within 2 seconds; callers wrap it in QVERIFY.
    bool focus(QWidget *w)
    {
        w->setFocus(Qt::OtherFocusReason);
        return QTest::qWaitFor([w]() { return w->hasFocus(); }, 2000);
    }

    // Opens first for edit and insert, because those steps start from an open dataset.
    void enter(SqlDataSet::State state)
    {
        switch (state) {
        case SqlDataSet::dsInactive:
            data->close();
            break;
        case SqlDataSet::dsBrowse:
            data->open();
            break;
        case SqlDataSet::dsEdit:
            data->open();
            data->edit();
            break;
        case SqlDataSet::dsInsert:
            data->open();
            data->append();
            break;
        }
    }

    // Members are destroyed in reverse order: the dataset goes first, then the window together
    // with its child editors and controller, and the database last.
    TestDatabase db;
    QWidget window;
    std::unique_ptr<SqlDataSet> data;
    // These three are children of the window and are freed with it; lifetimes deletes two of them
    // early on purpose.
    TzqcxFocusController *controller;
    TzqcxDBTextEdit *name;
    TzqcxDBTextEdit *code;
};

class TestFocusController : public QObject
{
    Q_OBJECT

private slots:
    // Slots ending in _data supply the rows for the slot of the same name.
    void defaultColours();
    void coloursByState_data();
    void coloursByState();
    void insertThenPostShowsBrowseColour();
    void invalidEntries_data();
    void invalidEntries();
    void registeringTwiceKeepsFirstEntry();
    void clearInvalidEntryList();
    void raiseOnEmptyListMovesNothing();
    void raiseShowsNestedTabs();
    void otherStatesCountAsBrowse();
    void controllerWithoutDataSourceKeepsLinkColours();
    void typingEditsTheRow();
    void rowThatTypingMayNotEditTakesNoInput();
    void radioGroupKeys_data();
    void radioGroupKeys();
    void memoLimitStopsTypingKeepsLongerText();
    void dateEditKeepsTimeOfDay_data();
    void dateEditKeepsTimeOfDay();
    void lifetimes();
    void plainEditors();
};

// The default colours, with UnfocusColor taken from WindowColor(), and an empty invalid list.
void TestFocusController::defaultColours()
{
    TzqcxFocusController c;
    QCOMPARE(c.FocusColor, QColor(0xA6, 0xCA, 0xF0));
    QCOMPARE(c.UnfocusColor, TzqcxFocusController::WindowColor());
    QCOMPARE(c.EditFocusColor, QColor(0xFF, 0xFF, 0x00));
    QCOMPARE(c.EditColor, QColor(0xC0, 0xDC, 0xC0));
    QCOMPARE(c.InsertFocusColor, QColor(0x00, 0x80, 0x00));
    QCOMPARE(c.InsertColor, QColor(0xA6, 0xCA, 0xF0));
    QCOMPARE(c.InvalidFocusColor, QColor(Qt::black));
    QCOMPARE(c.InvalidValueColor, QColor(Qt::black));
    QCOMPARE(c.InvalidListCount(), 0);
}

// Inactive uses the browse colours, FocusColor and UnfocusColor; edit and insert each have a
// focused and an unfocused colour of their own.
void TestFocusController::coloursByState_data()
{
    QTest::addColumn<SqlDataSet::State>("state");
    QTest::addColumn<bool>("focused");
    QTest::addColumn<QColor>("expected");

    // Distinct colours so that a mix-up shows.
    QTest::newRow("inactive focused") << SqlDataSet::dsInactive << true << QColor("#000001");
    QTest::newRow("inactive unfocused") << SqlDataSet::dsInactive << false << QColor("#000002");
    QTest::newRow("browse focused") << SqlDataSet::dsBrowse << true << QColor("#000001");
    QTest::newRow("browse unfocused") << SqlDataSet::dsBrowse << false << QColor("#000002");
    QTest::newRow("edit focused") << SqlDataSet::dsEdit << true << QColor("#000003");
    QTest::newRow("edit unfocused") << SqlDataSet::dsEdit << false << QColor("#000004");
    QTest::newRow("insert focused") << SqlDataSet::dsInsert << true << QColor("#000005");
    QTest::newRow("insert unfocused") << SqlDataSet::dsInsert << false << QColor("#000006");
}

void TestFocusController::coloursByState()
{
    QFETCH(SqlDataSet::State, state);
    QFETCH(bool, focused);
    QFETCH(QColor, expected);

    Fixture f;
    f.controller->FocusColor = QColor("#000001");
    f.controller->UnfocusColor = QColor("#000002");
    f.controller->EditFocusColor = QColor("#000003");
    f.controller->EditColor = QColor("#000004");
    f.controller->InsertFocusColor = QColor("#000005");
    f.controller->InsertColor = QColor("#000006");
    // Putting focus on code leaves name unfocused for the unfocused rows.
    QVERIFY(f.focus(focused ? static_cast<QWidget *>(f.name) : f.code));
    // Through a state change, so that the controller recolours its editors.
    f.enter(SqlDataSet::dsBrowse);
    f.data->close();
    f.enter(state);
    QCOMPARE(f.name->Background(), expected);
}

// Follows one inserted row from the insert colours to the browse colour.
void TestFocusController::insertThenPostShowsBrowseColour()
{
    Fixture f;
    f.data->open();
    f.data->append();
    QVERIFY(f.focus(f.name));
    QCOMPARE(f.name->Background(), f.controller->InsertFocusColor);
    QVERIFY(f.focus(f.code));
    QCOMPARE(f.name->Background(), f.controller->InsertColor);
    // Gives the new row a UUID, as the fixture's own insert does, before posting it.
    f.data->setValue("UNIQUE_UUID", QUuid::createUuid().toString(QUuid::WithoutBraces));
    f.data->post();
    // Once posted, the dataset is browsing and name no longer has focus, so it shows UnfocusColor.
    QCOMPARE(f.name->Background(), f.controller->UnfocusColor);
}

// The inactive state is left out here.
void TestFocusController::invalidEntries_data()
{
    QTest::addColumn<SqlDataSet::State>("state");
    QTest::newRow("browse") << SqlDataSet::dsBrowse;
    QTest::newRow("edit") << SqlDataSet::dsEdit;
    QTest::newRow("insert") << SqlDataSet::dsInsert;
}

// Marking a control sets its tooltip to the message. It shows InvalidValueColor while unfocused
// and InvalidFocusColor while focused. Unmarking clears the tooltip and brings back the colours
// that StateOf picks for the dataset's state.
void TestFocusController::invalidEntries()
{
    QFETCH(SqlDataSet::State, state);
    Fixture f;
    f.controller->InvalidFocusColor = QColor("#E68E8E");
    f.controller->InvalidValueColor = QColor("#F88F8F");
    f.enter(state);
    // Focus goes to code so that name starts unfocused.
    QVERIFY(f.focus(f.code));

    f.controller->AddControlToInvalidList(f.name, "Name is required");
    QVERIFY(f.controller->IsControlInvalid(f.name));
    QCOMPARE(f.name->toolTip(), QString("Name is required"));
    QCOMPARE(f.name->Background(), QColor("#F88F8F"));
    QVERIFY(f.focus(f.name));
    QCOMPARE(f.name->Background(), QColor("#E68E8E"));

    f.controller->RemoveControlFromInvalidList(f.name);
    QVERIFY(!f.controller->IsControlInvalid(f.name));
    QVERIFY(f.name->toolTip().isEmpty());
    const TzqcxControlState cs = TzqcxFocusController::StateOf(state);
    // Name still has the focus it got above, so the focused colour applies.
    QCOMPARE(f.name->Background(), f.controller->GetFocusColorForControl(f.name, cs));
    QVERIFY(f.focus(f.code));
    QCOMPARE(f.name->Background(), f.controller->GetColorForControl(f.name, cs));
}

// A second mark of the same control adds no entry and keeps the first message, but its tooltip
// takes the newer text.
void TestFocusController::registeringTwiceKeepsFirstEntry()
{
    Fixture f;
    f.controller->AddControlToInvalidList(f.name, "first");
    f.controller->AddControlToInvalidList(f.code, "other");
    f.controller->AddControlToInvalidList(f.name, "second");
    QCOMPARE(f.controller->InvalidListCount(), 2);
    QCOMPARE(f.controller->InvalidEntryMessage(f.name), QString("first"));
    QCOMPARE(f.name->toolTip(), QString("second"));
}

// Clearing the list removes every tooltip, on a linked editor and an unlinked widget alike. It
// also recolours name for browsing while unfocused.
void TestFocusController::clearInvalidEntryList()
{
    Fixture f;
    f.data->open();
    QVERIFY(f.focus(f.code));
    QLabel plain(&f.window); // any widget can be marked, linked or not
    f.controller->AddControlToInvalidList(f.name, "a");
    f.controller->AddControlToInvalidList(&plain, "b");
    f.controller->ClearInvalidEntryList();
    QCOMPARE(f.controller->InvalidListCount(), 0);
    QVERIFY(plain.toolTip().isEmpty());
    QVERIFY(f.name->toolTip().isEmpty());
    QCOMPARE(f.name->Background(), f.controller->UnfocusColor);
}

// With nothing marked, RaiseValidatationErrors reports false and focus stays where it was.
void TestFocusController::raiseOnEmptyListMovesNothing()
{
    Fixture f;
    QVERIFY(f.focus(f.code));
    QVERIFY(!f.controller->RaiseValidatationErrors());
    QVERIFY(f.code->hasFocus());
}

// The first marked editor sits on tab "b" of an inner tab widget, which is itself the "second" tab
// of an outer one. Raising selects both tabs and focuses that editor rather than code, which was
// marked after it. The editor "later" shares the page but is never marked.
void TestFocusController::raiseShowsNestedTabs()
{
    Fixture f;
    auto *outer = new QTabWidget(&f.window);
    f.window.layout()->addWidget(outer);
    outer->addTab(new QWidget, "first");
    auto *inner = new QTabWidget;
    outer->addTab(inner, "second");
    inner->addTab(new QWidget, "a");
    auto *page = new QWidget;
    inner->addTab(page, "b");
    auto *editor = new TzqcxDBTextEdit(page);
    editor->SetFocusController(f.controller);
    auto *later = new TzqcxDBTextEdit(page);
    later->SetFocusController(f.controller);
    f.window.show();

    f.controller->ClearInvalidEntryList();
    f.controller->AddControlToInvalidList(editor, "first failure");
    f.controller->AddControlToInvalidList(f.code, "second failure");
    QVERIFY(f.controller->RaiseValidatationErrors());
    QCOMPARE(outer->currentWidget(), static_cast<QWidget *>(inner));
    QCOMPARE(inner->currentWidget(), page);
    QVERIFY(QTest::qWaitFor([editor]() { return editor->hasFocus(); }, 2000));
}

// StateOf passes edit, insert and inactive through and maps any other value, such as 42, to
// browse. An out-of-range control state, such as 9, gets InvalidFocusColor from both colour
// getters.
void TestFocusController::otherStatesCountAsBrowse()
{
    QCOMPARE(TzqcxFocusController::StateOf(SqlDataSet::dsEdit), csEdit);
    QCOMPARE(TzqcxFocusController::StateOf(SqlDataSet::dsInsert), csInsert);
    QCOMPARE(TzqcxFocusController::StateOf(SqlDataSet::dsInactive), csInactive);
    QCOMPARE(TzqcxFocusController::StateOf(42), csBrowse);
    TzqcxFocusController c;
    QWidget w;
    QCOMPARE(c.GetColorForControl(&w, TzqcxControlState(9)), c.InvalidFocusColor);
    QCOMPARE(c.GetFocusColorForControl(&w, TzqcxControlState(9)), c.InvalidFocusColor);
}

// Without a dataset the linked editor stays at UnfocusColor, even after NotifyControlLinks and a
// changed EditColor. Linking also copies the controller's FocusColor into the editor.
void TestFocusController::controllerWithoutDataSourceKeepsLinkColours()
{
    QWidget window;
    TzqcxFocusController c;
    c.EditColor = QColor("#123456");
    TzqcxDBTextEdit editor(&window);
    editor.SetFocusController(&c);
    QCOMPARE(editor.Background(), c.UnfocusColor);
    QCOMPARE(editor.FocusColor, c.FocusColor);
    c.NotifyControlLinks();
    QCOMPARE(editor.Background(), c.UnfocusColor);
    // Unlinking gives the editor its own style's colour back.
    editor.SetFocusController(nullptr);
    QVERIFY(c.LinkedControls().isEmpty());
    QCOMPARE(editor.Background(), QApplication::palette(&editor).color(QPalette::Base));
}

// With the row open, typing puts the dataset into edit and writes each change to the field
// straight away, before any post.
void TestFocusController::typingEditsTheRow()
{
    Fixture f;
    f.data->open();
    QCOMPARE(f.name->text(), QString("Al"));
    QVERIFY(f.focus(f.name));
    f.name->selectAll();
    QTest::keyClicks(f.name, "Bo");
    QCOMPARE(f.data->state(), SqlDataSet::dsEdit);
    QCOMPARE(f.data->text("NAME"), QString("Bo"));
    QCOMPARE(f.name->Background(), f.controller->EditFocusColor);
    // Emptying the editor writes NULL; cancelling shows the stored value again.
    f.name->selectAll();
    QTest::keyClick(f.name, Qt::Key_Delete);
    QVERIFY(f.data->isNull("NAME"));
    f.data->cancel();
    QCOMPARE(f.name->text(), QString("Al"));
}

// The keys of a radio group, the same whether or not a button was chosen before: Tab enters on a
// button and chooses nothing, Space chooses the button with the focus, an arrow moves round the
// group and chooses the button it moves to, a key letter chooses its button.
void TestFocusController::radioGroupKeys_data()
{
    // An empty string here is stored as NULL; an empty expected value means the stored value must
    // stay.
    QTest::addColumn<QString>("stored"); // before the keys
    QTest::addColumn<QList<int>>("keys"); // a negative key: with Alt
    QTest::addColumn<QString>("expected");
    // Focus enters on the first button, M, so Down or Right gives C and Up or Left wraps round to
    // S.
    QTest::newRow("Tab in") << "" << QList<int>{} << "";
    QTest::newRow("Space") << "" << QList<int>{Qt::Key_Space} << "M";
    QTest::newRow("Down, none chosen") << "" << QList<int>{Qt::Key_Down} << "C";
    QTest::newRow("Right, none chosen") << "" << QList<int>{Qt::Key_Right} << "C";
    QTest::newRow("Up, round the group") << "" << QList<int>{Qt::Key_Up} << "S";
    QTest::newRow("Left, round the group") << "" << QList<int>{Qt::Key_Left} << "S";
    QTest::newRow("Down, Down") << "" << QList<int>{Qt::Key_Down, Qt::Key_Down} << "S";
    QTest::newRow("Down, Up") << "" << QList<int>{Qt::Key_Down, Qt::Key_Up} << "M";
    QTest::newRow("Down, one chosen") << "M" << QList<int>{Qt::Key_Down} << "C";
    QTest::newRow("Alt+S") << "" << QList<int>{-Qt::Key_S} << "S";
    QTest::newRow("Alt+C, one chosen") << "M" << QList<int>{-Qt::Key_C} << "C";
    QTest::newRow("Enter chooses nothing") << "" << QList<int>{Qt::Key_Return} << "";
}

// The group is created after the fixture's editors and so follows code in the tab order; Tab from
// code moves into it.
void TestFocusController::radioGroupKeys()
{
    QFETCH(QString, stored);
    QFETCH(QList<int>, keys);
    QFETCH(QString, expected);
    Fixture f;
    // The stored value is written before the dataset is opened, so the group starts from it.
    f.db.exec("UPDATE SAMPLE_OFFICER SET CODE = ?", {stored.isEmpty() ? QVariant() : QVariant(stored)});
    f.data->open();
    auto *group = new TzqcxDBRadioGroup(&f.window);
    group->SetItems({"&Micro", "&Chemical", "&Swab"}, {"M", "C", "S"});
    group->SetDataBinding(f.data.get(), "CODE");
    f.window.layout()->addWidget(group);
    group->show();
    // Keys reach only the focus widget of an active window.
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    QVERIFY(f.focus(f.code));
    QTest::keyClick(f.code, Qt::Key_Tab);
    QVERIFY(group->isAncestorOf(QApplication::focusWidget()));
    // Keys go to whichever button holds focus at the time, since arrows move focus between
    // buttons.
    for (int key : std::as_const(keys))
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(qAbs(key)), key < 0 ? Qt::AltModifier : Qt::NoModifier);
    // A key letter's click comes a moment later, as a click of the mouse would.
    QTRY_COMPARE(f.data->text("CODE"), expected.isEmpty() ? stored : expected);
    const QString shown = expected.isEmpty() ? stored : expected;
    // With nothing shown, indexOf gives -1, which is what ItemIndex must report.
    QCOMPARE(group->ItemIndex(), QStringList({"M", "C", "S"}).indexOf(shown));
    if (!expected.isEmpty())
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(group->Button(group->ItemIndex())));
}

// With a limit of 5, typing "abcdefg" stores "abcde".
void TestFocusController::memoLimitStopsTypingKeepsLongerText()
{
    Fixture f;
    f.data->open();
    auto *memo = new TzqcxDBMemo(&f.window);
    memo->SetDataBinding(f.data.get(), "NAME");
    memo->SetMaxLength(5);
    memo->show();
    QVERIFY(f.focus(memo));
    memo->selectAll();
    QTest::keyClicks(memo, "abcdefg");
    QCOMPARE(f.data->text("NAME"), QString("abcde"));
    // Pasting in the middle keeps the text whole and drops what does not fit.
    QTextCursor c = memo->textCursor();
    c.setPosition(2);
    memo->setTextCursor(c);
    // Inserting "XY" would make 7 characters, so nothing of it is taken.
    memo->insertPlainText("XY");
    QCOMPARE(f.data->text("NAME"), QString("abcde"));
    // Drops the typed change before the table is updated underneath and reloaded.
    f.data->cancel();

    // A longer stored text is shown and kept whole; it can be shortened, but typing adds nothing
    // until it is within the limit.
    const QString longer = "A stored text longer than the limit";
    // The stored text is 35 characters. "!" adds nothing, Backspace leaves 34, and "?" still adds
    // nothing, since 34 is above 5.
    f.db.exec("UPDATE SAMPLE_OFFICER SET NAME = ?", {longer});
    f.data->refresh();
    QCOMPARE(memo->toPlainText(), longer);
    memo->moveCursor(QTextCursor::End);
    QTest::keyClicks(memo, "!");
    QCOMPARE(memo->toPlainText(), longer);
    QTest::keyClick(memo, Qt::Key_Backspace);
    QTest::keyClicks(memo, "?");
    QCOMPARE(f.data->text("NAME"), longer.chopped(1));
}

// A timestamp keeps its time of day when its date changes, an empty one gets midnight, and a date
// column stays a QDate.
void TestFocusController::dateEditKeepsTimeOfDay_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QVariant>("expected");

    // Matches the day set on the editor below.
    const QDate newDate(2024, 3, 5);
    QTest::newRow("timestamp with a time") << "SAMPLE_TIMESTAMP"
                                           << QVariant(QDateTime(QDate(2024, 1, 2), QTime(14, 25, 36)))
                                           << QVariant(QDateTime(newDate, QTime(14, 25, 36)));
    QTest::newRow("timestamp empty") << "SAMPLE_TIMESTAMP" << QVariant() << QVariant(QDateTime(newDate, QTime(0, 0)));
    QTest::newRow("date") << "RECORDED_DATE" << QVariant(QDate(2024, 1, 2)) << QVariant(newDate);
}

// Uses its own database and a dataset holding only the inserted row.
void TestFocusController::dateEditKeepsTimeOfDay()
{
    QFETCH(QString, column);
    QFETCH(QVariant, stored);
    QFETCH(QVariant, expected);

    TestDatabase db;
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    db.exec(QStringLiteral("INSERT INTO SAMPLE (UNIQUE_UUID, CODE, %1) VALUES (?, 'S', ?)").arg(column), {uuid, stored});
    // Turns the positional placeholder into the named parameter that setParam fills.
    SqlDataSet data(db.db(), QStringLiteral("SELECT ID, UNIQUE_UUID, %1 FROM SAMPLE WHERE UNIQUE_UUID = ?").arg(column).replace("?", ":uuid"));
    data.setUpdateTable("SAMPLE", {"ID"});
    data.setParam("uuid", uuid);
    data.open();
    TzqcxDBDateEdit edit;
    edit.SetDataBinding(&data, column);
    // The user picks another day.
    edit.setDate(QDate(2024, 3, 5));
    // Setting the date is enough to put the dataset into edit.
    QCOMPARE(data.state(), SqlDataSet::dsEdit);
    data.post();
    QCOMPARE(data.value(column), expected);
    // Compares the dataset's value and also the value read back from the table.
    QCOMPARE(db.scalar(QStringLiteral("SELECT %1 FROM SAMPLE WHERE UNIQUE_UUID = ?").arg(column), {uuid}), expected);
}

// Every kind of data-aware editor over a row that typing may not put into edit state (a sent
// sample): keys and clicks change nothing and raise nothing. Once the row is being edited they take
// input again, and an editor the form made read-only stays so; a read-only dataset takes none.
void TestFocusController::rowThatTypingMayNotEditTakesNoInput()
{
    // Any prompt raised during the input is recorded; the test demands none.
    RecordingPrompter prompter;
    ScopedPrompter scope(&prompter);
    TestDatabase db;
    db.exec("INSERT INTO SAMPLE (UNIQUE_UUID, CODE, HEALTH_MARK, SAMPLE_COMMENTS, FLAG_FOLLOW_UP, ROUTINE_ANALYSIS, "
            "ANALYSIS_TYPE, BATCH_NUMBER, QUANTITY, SAMPLE_DATE, SAMPLE_TIME) "
            "VALUES (?, 'S1', 'UK 1', 'Note', 'F', 'T', 'M', 'L1', 5, ?, ?)",
            {QUuid::createUuid().toString(QUuid::WithoutBraces), QDate(2026, 3, 4), QTime(10, 30)});
    const QStringList columns = {"CODE", "HEALTH_MARK", "SAMPLE_COMMENTS", "FLAG_FOLLOW_UP", "ROUTINE_ANALYSIS",
                                 "ANALYSIS_TYPE", "BATCH_NUMBER", "QUANTITY", "SAMPLE_DATE", "SAMPLE_TIME"};
    SqlDataSet data(db.db(), QStringLiteral("SELECT ID, %1 FROM SAMPLE").arg(columns.join(", ")));
    data.setUpdateTable("SAMPLE", {"ID"});
    // Typing may not start editing this row; edit() must be called.
    data.setAutoEdit(false);
    data.open();

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    // Binds and lays out an editor and returns it with its own type, so type-specific calls can
    // follow.
    const auto add = [&](auto *editor, const char *column) {
        editor->SetDataBinding(&data, column);
        layout->addWidget(editor);
        return editor;
    };
    auto *code = add(new TzqcxDBTextEdit(&window), "CODE");
    // This editor stays read-only even while the row is being edited.
    code->SetAlwaysReadOnly(true);
    auto *mark = add(new TzqcxDBTextEdit(&window), "HEALTH_MARK");
    auto *memo = add(new TzqcxDBMemo(&window), "SAMPLE_COMMENTS");
    auto *check = add(new TzqcxDBCheckBox(&window), "FLAG_FOLLOW_UP");
    check->setText("Follow up");
    auto *routine = add(new TzqcxDBImageComboBox(&window), "ROUTINE_ANALYSIS");
    routine->AddItem("YES", "T");
    routine->AddItem("NO", "F");
    auto *type = new TzqcxDBRadioGroup(&window);
    type->SetItems({"&Micro", "&Chemical"}, {"M", "C"});
    add(type, "ANALYSIS_TYPE");
    auto *batch = add(new TzqcxDBComboBox(&window), "BATCH_NUMBER");
    batch->addItems({"L1", "Not provided on packaging"});
    auto *quantity = add(new TzqcxDBSpinEdit(&window), "QUANTITY");
    auto *date = add(new TzqcxDBDateEdit(&window), "SAMPLE_DATE");
    auto *time = add(new TzqcxDBTimeEdit(&window), "SAMPLE_TIME");
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // Snapshots every bound column so the row before and after the input can be compared.
    const auto row = [&]() {
        QVariantList values;
        for (const QString &c : columns)
            values << data.value(c);
        return values;
    };
    const QVariantList before = row();
    // The radio group takes part through its second button, "&Chemical".
    const QList<QWidget *> inputs = {code, mark, memo, check, routine, type->Button(1), batch, quantity, date, time};
    for (QWidget *w : inputs) {
        w->setFocus(Qt::OtherFocusReason);
        QTest::keyClicks(w, "7x");
        // Keys that would toggle, step, delete or open a list, depending on the editor. F4 opens a
        // combo box's list, which the check for popups below covers.
        for (Qt::Key key : {Qt::Key_Space, Qt::Key_Down, Qt::Key_Up, Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_F4})
            QTest::keyClick(w, key);
        QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
        // A radio button's key letter: it would press the button (and click it a moment later).
        QTest::keyClick(w, Qt::Key_C, Qt::AltModifier);
        // Checked straight after Alt+C, before any delayed click could come.
        QVERIFY(!type->Button(1)->isDown());
        // At x=8, halfway down: on a box's mark or a list's text.
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, w->height() / 2)); // on a box's mark, a list's text
        QTest::keyClick(w, Qt::Key_Tab);
    }
    QVERIFY2(prompter.calls().isEmpty(), qPrintable(prompter.texts().join("\n")));
    QCOMPARE(data.state(), SqlDataSet::dsBrowse);
    QCOMPARE(row(), before);
    QCOMPARE(mark->text(), QString("UK 1"));
    // The stored date, the 4th of March, shown day first.
    QCOMPARE(date->text(), QString("04/03/2026"));
    QCOMPARE(time->text(), QString("10:30"));
    // The stored values: 'F' leaves the box clear, 'M' is index 0 and 'T' is the first combo item.
    QVERIFY(!check->isChecked() && type->ItemIndex() == 0 && routine->currentIndex() == 0);
    QVERIFY(QApplication::activePopupWidget() == nullptr);

    // Editing on purpose: the editors take input, the one made read-only does not.
    data.edit();
    QVERIFY(code->isReadOnly());
    QVERIFY(!mark->isReadOnly() && !memo->isReadOnly() && !quantity->isReadOnly() && !date->isReadOnly());
    mark->setFocus(Qt::OtherFocusReason);
    // Moves the cursor to the end without selecting, so "2" is appended: "UK 1" becomes "UK 12".
    mark->end(false);
    QTest::keyClicks(mark, "2");
    QCOMPARE(data.text("HEALTH_MARK"), QString("UK 12"));
    // A click on the mark turns 'F' into 'T'.
    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(8, check->height() / 2));
    QCOMPARE(data.text("FLAG_FOLLOW_UP"), QString("T"));
    QTest::mouseClick(type->Button(1), Qt::LeftButton, {}, QPoint(8, type->Button(1)->height() / 2));
    QCOMPARE(data.text("ANALYSIS_TYPE"), QString("C"));
    // Discards the changes and returns to browse.
    data.cancel();

    // Typing may start editing again, unless the data is read-only.
    data.setAutoEdit(true);
    QVERIFY(!mark->isReadOnly());
    data.setReadOnly(true);
    QVERIFY(mark->isReadOnly() && memo->isReadOnly());
    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(8, check->height() / 2));
    QCOMPARE(data.state(), SqlDataSet::dsBrowse);
    QVERIFY(prompter.calls().isEmpty());
}

void TestFocusController::lifetimes()
{
    // An editor destroyed while linked and marked invalid leaves both lists.
    {
        Fixture f;
        f.controller->AddControlToInvalidList(f.name, "bad");
        // f.name is not used after this within the block.
        delete f.name;
        QCOMPARE(f.controller->InvalidListCount(), 0);
        QCOMPARE(f.controller->LinkedControls(), QList<QWidget *>{f.code});
        // The only marked editor is gone, so there is nothing to raise.
        QVERIFY(!f.controller->RaiseValidatationErrors());
    }
    // A controller destroyed first unlinks its editors; a later state change reaches no one.
    {
        Fixture f;
        QVERIFY(f.focus(f.code));
        delete f.controller;
        QVERIFY(f.name->FocusController() == nullptr);
        const QColor after = f.name->Background();
        f.data->open();
        f.data->edit();
        // The background stays as it was before the controller went.
        QCOMPARE(f.name->Background(), after);
    }
}

// Plain, unbound editors show their own FocusColor while focused and their palette's Base colour
// otherwise.
void TestFocusController::plainEditors()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *search = new TzqcxTextEdit(&window);
    auto *other = new TzqcxTextEdit(&window);
    layout->addWidget(search);
    layout->addWidget(other);
    search->FocusColor = QColor("#FFFFE1");
    QPalette p = search->palette();
    p.setColor(QPalette::Base, QColor("#010203"));
    search->setPalette(p);
    window.show();
    QApplication::setActiveWindow(&window);
    search->setFocus();
    QVERIFY(QTest::qWaitFor([search]() { return search->hasFocus(); }, 2000));
    QCOMPARE(search->Background(), QColor("#FFFFE1"));
    other->setFocus();
    QVERIFY(QTest::qWaitFor([other]() { return other->hasFocus(); }, 2000));
    QCOMPARE(search->Background(), QColor("#010203"));

    // With a controller: its focus and unfocus colours, without linking.
    TzqcxFocusController c;
    // Assigned as a field, unlike SetFocusController on the bound editors; the editor takes the
    // controller's colours, but LinkedControls stays empty.
    other->FocusController = &c;
    search->setFocus();
    QVERIFY(QTest::qWaitFor([search]() { return search->hasFocus(); }, 2000));
    QCOMPARE(other->Background(), c.UnfocusColor);
    QVERIFY(c.LinkedControls().isEmpty());
}

// Runs every private slot under an application object; the moc include is needed because the
// Q_OBJECT class is declared in this file.
QTEST_MAIN(TestFocusController)
#include "tst_focuscontroller.moc"
