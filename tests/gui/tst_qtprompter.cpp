// The program's message boxes on a screen: a long text stays within the screen and scrolls, with
// the box's buttons in reach; a short one is shown as it stands.
#include "gui/QtPrompter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <functional>

class TestQtPrompter : public QObject
{
    Q_OBJECT

private:
    // Runs `ask`, and looks at the box it shows before pressing its first button.
    static void inspectBox(const std::function<void()> &ask, const std::function<void(QMessageBox &)> &look)
    {
        bool seen = false;
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            poll.stop();
            seen = true;
            look(*box);
            box->buttons().constFirst()->click();
        });
        poll.start();
        ask();
        QVERIFY(seen);
    }

private slots:
    void boxFitsTheScreen_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("a few lines") << 3 << false;
        QTest::newRow("a line for each of many rows") << 1667 << true;
    }
    void boxFitsTheScreen()
    {
        QFETCH(int, lines);
        QFETCH(bool, scrolls);
        QStringList text;
        for (int i = 0; i < lines; ++i)
            text << QStringLiteral("sample: the central server could not store the change: its disk is full");
        QtPrompter prompter;
        const std::function<void(QMessageBox &)> look = [&](QMessageBox &box) {
            const QRect screen = box.screen()->availableGeometry();
            QVERIFY2(screen.contains(box.frameGeometry()), qPrintable(QStringLiteral("%1 x %2").arg(box.width()).arg(box.height())));
            for (QAbstractButton *button : box.buttons())
                QVERIFY(screen.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())));
            QCOMPARE(box.text(), Prompter::boxText(text.join(QLatin1Char('\n'))));
            auto *pane = box.findChild<QPlainTextEdit *>(QStringLiteral("messageText"));
            QCOMPARE(pane != nullptr, scrolls);
            if (pane) {
                QCOMPARE(pane->toPlainText(), box.text());
                QVERIFY(pane->verticalScrollBar()->maximum() > 0);
            }
        };
        inspectBox([&] { prompter.error(QStringLiteral("Synchronisation"), text.join(QLatin1Char('\n'))); }, look);
        inspectBox([&] { prompter.question(QStringLiteral("Synchronisation"), text.join(QLatin1Char('\n'))); }, look);
    }

    // A box shows a bounded part of a text of millions of characters (which kept the window busy
    // for a minute), says how much more there is, and never cuts a character in two.
    void aLongTextIsCutForTheBox_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shownStart");
        QTest::addColumn<int>("more"); // -1: shown whole
        const QString limit(Prompter::BoxTextLimit, u'x');
        const QString pair = QStringLiteral("\U0001F600");
        QTest::newRow("at the limit") << limit << limit << -1;
        QTest::newRow("one beyond") << limit + u'y' << limit << 1;
        QTest::newRow("five million") << QString(5'000'000, u'e') << QString(Prompter::BoxTextLimit, u'e') << 5'000'000 - int(Prompter::BoxTextLimit);
        QTest::newRow("a pair across the cut") << limit.left(Prompter::BoxTextLimit - 1) + pair + u'z'
                                               << limit.left(Prompter::BoxTextLimit - 1) << 3;
    }
    void aLongTextIsCutForTheBox()
    {
        QFETCH(QString, text);
        QFETCH(QString, shownStart);
        QFETCH(int, more);
        const QString expected = more < 0 ? text
                                          : shownStart + QStringLiteral("\n\n(The message goes on for %1 more characters; the whole of it is in the program's log.)").arg(more);
        QCOMPARE(Prompter::boxText(text), expected);
        QtPrompter prompter;
        inspectBox([&] { prompter.error(QStringLiteral("Synchronisation"), text); },
                   [&](QMessageBox &box) { QCOMPARE(box.text(), expected); });
    }
};

QTEST_MAIN(TestQtPrompter)
#include "tst_qtprompter.moc"
