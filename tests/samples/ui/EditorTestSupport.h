#pragma once

// What the sample editor tests share: lookup lists to store, choosing in a list as a click does.
#include "data/DataTable.h"
#include "gui/IBCompatibleBaseMaint_FRM.h"
#include "gui/ZQCXDBEditControls.h"

#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>

namespace EditorTestSupport {

inline DataTable codeList(const QList<QPair<QString, QString>> &rows)
{
    DataTable t({{"Code", FieldType::String, 20}, {"Description", FieldType::String, 100}});
    for (const auto &r : rows)
        t.appendRow({r.first, r.second});
    return t;
}

// A code list with one more column, as the laboratories and the ministry codes have.
inline DataTable codeListWith(const QString &extra, const QList<QPair<QString, QString>> &rows)
{
    DataTable t({{"Code", FieldType::String, 20}, {"Description", FieldType::String, 100}, {extra, FieldType::String, 30}});
    for (const auto &r : rows)
        t.appendRow({r.first, r.second, QString()});
    return t;
}

inline DataTable names(const QStringList &rows)
{
    DataTable t({{"Name", FieldType::String, 100}});
    for (const QString &r : rows)
        t.appendRow({r});
    return t;
}

// Chooses the item that stores the value, as a click in the list does.
inline void choose(QComboBox *combo, const QString &value)
{
    const int index = combo->findData(value);
    QVERIFY2(index >= 0, qPrintable(value));
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

// Every value of the dataset's current row, in column order: what a test compares before and after.
inline QVariantList rowValues(const SqlDataSet &data)
{
    QVariantList values;
    for (const QString &field : data.fieldNames())
        values << data.value(field);
    return values;
}

// Tries every data-aware editor of a form, page by page, as an officer typing and clicking into
// it would: a few characters, the keys that change a choice, a paste, a click.
inline void tryEveryEditor(QTabWidget *pages)
{
    for (int page = 0; page < pages->count(); ++page) {
        pages->setCurrentIndex(page);
        const auto widgets = pages->widget(page)->findChildren<QWidget *>();
        for (QWidget *w : widgets) {
            if (!dynamic_cast<TzqcxDBEditorBase *>(w) || !w->isVisible() || !w->isEnabled())
                continue;
            QList<QWidget *> targets = {w};
            if (auto *group = qobject_cast<TzqcxDBRadioGroup *>(w)) {
                targets.clear();
                for (int i = 0; group->Button(i); ++i)
                    targets << group->Button(i);
            }
            for (QWidget *target : std::as_const(targets)) {
                target->setFocus(Qt::OtherFocusReason);
                QTest::keyClicks(target, "7x");
                for (Qt::Key key : {Qt::Key_Space, Qt::Key_Down, Qt::Key_Delete, Qt::Key_F4})
                    QTest::keyClick(target, key);
                QTest::keyClick(target, Qt::Key_V, Qt::ControlModifier);
                QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(8, target->height() / 2)); // a box's mark

            }
        }
    }
    pages->setCurrentIndex(0);
}

// Presses Tab where the focus is until it reaches the control (or a part of it, as a radio group's
// buttons): the control is within the keyboard's reach. False when it is not reached.
inline bool tabTo(QWidget *control, int limit = 200)
{
    for (int i = 0; i < limit; ++i) {
        QWidget *focused = QApplication::focusWidget();
        if (!focused)
            return false;
        if (focused == control || control->isAncestorOf(focused))
            return true;
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    return false;
}

// Turns the pages with F10 until the control's page is shown; false when no page holds it.
inline bool turnTo(QTabWidget *pages, QWidget *control)
{
    for (int i = 0; i <= pages->count(); ++i) {
        if (pages->currentWidget()->isAncestorOf(control))
            return true;
        QWidget *focused = QApplication::focusWidget();
        if (!focused)
            return false;
        QTest::keyClick(focused, Qt::Key_F10);
    }
    return false;
}

// Presses a key where the focus is, as the keyboard does.
inline void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    if (key == Qt::Key_Enter)
        modifiers |= Qt::KeypadModifier;
    QWidget *focused = QApplication::focusWidget();
    QVERIFY2(focused, "no control has the focus");
    QTest::keyClick(focused, Qt::Key(key), modifiers);
}

// Runs the work on the modal window the next key or click opens, once it is active.
inline void onNextModal(const std::function<void(QWidget *)> &work)
{
    QTimer::singleShot(0, [work]() {
        QWidget *dialog = QApplication::activeModalWidget();
        QVERIFY(dialog);
        QApplication::setActiveWindow(dialog);
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        work(dialog);
    });
}

// After a modal window closed: its opener is active again, as the window system makes it (the
// offscreen platform does not), with the focus where it was.
inline bool backTo(QWidget *window)
{
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window) && QApplication::focusWidget();
}

// F4 in the business ID opens the premises list on no row, where Enter (and keypad Enter) takes
// nothing; Down moves to the first row and Enter takes it. The editor is active again after.
inline void takeFirstPremisesByKeys(QWidget *editor, QWidget *businessId)
{
    QVERIFY(tabTo(businessId));
    bool shown = false;
    onNextModal([&shown](QWidget *dialog) {
        auto *picker = qobject_cast<TIBCompatibleBaseMaintfrm *>(dialog);
        QVERIFY(picker);
        shown = true;
        QVERIFY(!picker->CurrentKey().isValid());
        press(Qt::Key_Return);
        press(Qt::Key_Enter);
        QVERIFY2(picker->isVisible(), "Enter on a list the officer has not moved in takes nothing");
        press(Qt::Key_Down);
        press(Qt::Key_Return);
    });
    press(Qt::Key_F4);
    QVERIFY(shown);
    QVERIFY(backTo(editor));
}

// The category tree from its button (Tab to it, Space): the search, Enter to the results and Enter
// to take the first found. The editor is active again after.
inline void chooseCategoryByKeys(QWidget *editor, QTabWidget *pages, QWidget *button, const QString &search)
{
    QVERIFY(turnTo(pages, button));
    QVERIFY(tabTo(button));
    onNextModal([search](QWidget *) {
        QTest::keyClicks(QApplication::focusWidget(), search);
        press(Qt::Key_Return);
        press(Qt::Key_Return);
    });
    press(Qt::Key_Space);
    QVERIFY(backTo(editor));
}

// Routine analysis answered NO by typing N in its list, reached with Tab on its page.
inline void answerRoutineAnalysisNo(QTabWidget *pages, QWidget *routine)
{
    QVERIFY(turnTo(pages, routine));
    QVERIFY(tabTo(routine));
    QTest::keyClicks(QApplication::focusWidget(), "N");
}

// Every memo of the form that takes input, page by page: Tab moves the focus on and puts no tab
// character into the text; Shift+Tab moves it back. The texts are left as they were. A sample
// editor with its analysis text shown has it and one memo more at least.
inline void tabLeavesEveryMemo(QTabWidget *pages)
{
    QStringList tried;
    for (int page = 0; page < pages->count(); ++page) {
        pages->setCurrentIndex(page);
        const auto memos = pages->widget(page)->findChildren<QPlainTextEdit *>();
        for (QPlainTextEdit *memo : memos) {
            if (!memo->isVisible() || !memo->isEnabled() || memo->isReadOnly())
                continue;
            tried << memo->objectName();
            const QString before = memo->toPlainText();
            memo->setFocus(Qt::TabFocusReason);
            QTest::keyClick(memo, Qt::Key_Tab);
            QVERIFY2(QApplication::focusWidget() != memo, qPrintable(memo->objectName()));
            QCOMPARE(memo->toPlainText(), before);
            memo->setFocus(Qt::TabFocusReason);
            QTest::keyClick(memo, Qt::Key_Backtab, Qt::ShiftModifier);
            QVERIFY2(QApplication::focusWidget() != memo, qPrintable(memo->objectName()));
            QCOMPARE(memo->toPlainText(), before);
        }
    }
    QVERIFY2(tried.contains("memAnalysisText") && tried.size() > 1, qPrintable(tried.join(", ")));
    pages->setCurrentIndex(0);
}

} // namespace EditorTestSupport
