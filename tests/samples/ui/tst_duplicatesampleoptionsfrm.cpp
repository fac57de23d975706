// The duplicate options dialog offscreen: what it starts with, and "Open duplicate once created"
// meaning something only for one copy.
#include "samples/ui/browser/DuplicateSampleOptions_FRM.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

class TestDuplicateSampleOptionsFrm : public QObject
{
    Q_OBJECT

private slots:
    void openOnlyForOneCopy()
    {
        // Checks the defaults: nothing ticked, one copy, and a range of 0 to 50.
        TDuplicateSampleOptionsFrm form;
        QCOMPARE(form.windowTitle(), QString("Duplicate options"));
        QVERIFY(!form.UseSampleOfficer() && !form.UseDateTime() && !form.OpenAfterCreate());
        QCOMPARE(form.NumberToCreate(), 1);
        QCOMPARE(form.spnNumberToCreate->maximum(), 50);
        QCOMPARE(form.spnNumberToCreate->minimum(), 0);
        form.chkOpenAfterCreate->setChecked(true);
        QVERIFY(form.OpenAfterCreate());
        // With more than one copy the open box is disabled, and Options() reports false even
        // though the box stays ticked.
        form.spnNumberToCreate->setValue(2);
        QVERIFY(!form.chkOpenAfterCreate->isEnabled());
        QVERIFY2(!form.Options().OpenAfterCreate, "a copy of several is never opened");
        // Back at one copy the box is enabled again and its tick counts once more.
        form.spnNumberToCreate->setValue(1);
        QVERIFY(form.chkOpenAfterCreate->isEnabled() && form.OpenAfterCreate());
    }

    void askAnswersOnlyOk()
    {
        for (const bool ok : {true, false}) {
            // The zero timer fires inside Ask's modal loop. It sets three copies, then presses OK
            // or Cancel on the active dialog.
            QTimer::singleShot(0, [ok]() {
                auto *dialog = qobject_cast<TDuplicateSampleOptionsFrm *>(QApplication::activeModalWidget());
                QVERIFY(dialog);
                dialog->spnNumberToCreate->setValue(3);
                dialog->btnButtons->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
            });
            const std::optional<DuplicateSampleOptions> options = TDuplicateSampleOptionsFrm::Ask(nullptr);
            // OK gives options holding the spin box's value; Cancel gives an empty optional.
            QCOMPARE(options.has_value(), ok);
            if (ok)
                QCOMPARE(options->NumberToCreate, 3);
        }
    }
};

QTEST_MAIN(TestDuplicateSampleOptionsFrm)
#include "tst_duplicatesampleoptionsfrm.moc"
