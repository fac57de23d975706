// The sample import screen and the translation terms screen, offscreen, with the recording
// prompter, on a store with the import fixture's lookup lists and the shipped field definitions.

#include "exchange/ImportFixture.h"

#include "base/Prompter.h"
#include "data/SqlDataSet.h"
#include "data/GridModel.h"
#include "exchange/ui/ImportPremisesData_FRM.h"
#include "exchange/ui/ImportSamplesXML_FRM.h"
#include "exchange/ui/TranslationTerms_FRM.h"
#include "gui/DataGridView.h"
#include "gui/ZQCXDBEditControls.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QTimer>
#include <QtTest>

using namespace ImportFixture;

namespace {

// The store, its settings and lookup lists as the program's globals, and a recording prompter.
struct Screens
{
    // Members are initialised in declaration order and destroyed in reverse, so the store is built
    // first and outlives the prompter, the scope and owner with its child forms; the destructor
    // body, which clears the globals, runs before any member goes.
    ImportStore s;
    RecordingPrompter prompter;
    // Takes the address of prompter, which is declared above it and so already constructed when
    // this initialiser runs.
    ScopedPrompter scope{&prompter};
    // Parent of every form the helpers create, so the forms are deleted with this Screens object
    // and none outlives a test.
    QWidget owner;

    // Publishes this fixture's data sets into the program's globals before any form exists, so a
    // form created later by the helpers works on this store and its lookup lists.
    Screens()
    {
        Maindm = s.maindm.get();
        LookupDataDm = s.lookups.get();
    }
    // Resets both globals to null so that no later code can reach a store that is about to be
    // destroyed.
    ~Screens()
    {
        LookupDataDm = nullptr;
        Maindm = nullptr;
    }

    // Builds the sample import screen under owner, hands it a defaults object whose ownership
    // moves into InitialiseDefaults, and shows it so that the visibility checks in the tests refer
    // to a shown form.
    TImportSamplesInfoFrm *importScreen(const QString &personality)
    {
        auto *form = TBasefrm::Create<TImportSamplesInfoFrm>(&owner);
        auto defaults = std::make_unique<TImportSamplesInfoFrmDefaults>();
        defaults->Personality = personality;
        defaults->ProgramFolder = programFolder();
        form->InitialiseDefaults(std::move(defaults));
        form->show();
        return form;
    }

    // Same as importScreen but sets no ProgramFolder; only the personality is given to the
    // premises screen.
    TImportPremisesInfoFrm *premisesScreen(const QString &personality)
    {
        auto *form = TBasefrm::Create<TImportPremisesInfoFrm>(&owner);
        auto defaults = std::make_unique<TImportPremisesInfoFrmDefaults>();
        defaults->Personality = personality;
        form->InitialiseDefaults(std::move(defaults));
        form->show();
        return form;
    }

    // The translation type is what chooses the group the screen lists; the tests below expect
    // "food samples" for trnTypeFoodSample and "feed samples" for the feed sample type.
    TTranslationTermsFrm *termsScreen(TTranslationType type)
    {
        auto *form = TBasefrm::Create<TTranslationTermsFrm>(&owner);
        auto defaults = std::make_unique<TTranslationTermsFrmDefaults>();
        defaults->TranslationType = type;
        defaults->ProgramFolder = programFolder();
        form->InitialiseDefaults(std::move(defaults));
        form->show();
        return form;
    }

    // Runs "Load Records" on the file; the prompter's texts afterwards.
    QStringList load(TImportSamplesInfoFrm *form, const QString &file)
    {
        // The queued name answers the next file dialog, so triggering "Open File" picks this file
        // without user input.
        prompter.queueFileName(file);
        form->actOpenFileDialog->trigger();
        // Drops the calls recorded while the file was chosen, so the returned texts are only what
        // the load itself said.
        prompter.clear();
        form->actLoadFromFIle->trigger();
        return prompter.texts();
    }

    // Counts only terms whose FLAG_DELETED is 'F'; a deleted term stays in the table marked 'T',
    // as termsAreAddedEditedAndDeleted checks.
    qint64 terms(const QString &group)
    {
        return s.count(QStringLiteral("SELECT COUNT(*) FROM SYS_TRANSLATION WHERE GROUP_NAME = ? AND FLAG_DELETED = 'F'"),
                       {group});
    }
};

void saveShot(QWidget *w, const QString &name)
{
    const QString folder = qEnvironmentVariable("VARNEX_SCREENSHOTS");
    // Screenshots are taken only when VARNEX_SCREENSHOTS names a folder; otherwise the call does
    // nothing, and the tests never depend on it.
    if (folder.isEmpty())
        return;
    // Lets pending layout and paint events run first, so the grab shows the labels and messages
    // just set.
    QApplication::processEvents();
    w->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace

class TestImportForms : public QObject
{
    Q_OBJECT
private slots:
    // Fixes the default locale to UK English, so any locale-formatted text in the compared
    // messages is the same on every machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }

    void screenImportsAndCountsRefusals();
    void screenSaysCompleteOnlyWhenAllWereInserted();
    void screenRunThatStopsImportsNothing_data();
    void screenRunThatStopsImportsNothing();
    void screenOpensTheTermsOfItsPersonality();

    void premisesScreenLoadsWithItsOwnTerms();
    void premisesScreenKeepsTheRegisterAfterAFault();

    void termsAreAddedEditedAndDeleted();
    void translateToEditorFollowsTheField();
    void csvSavedAndAppended();
    void termsScreenNeedsAType();
};

void TestImportForms::screenImportsAndCountsRefusals()
{
    Screens screens;
    ImportStore &s = screens.s;
    // LA-2 loses its record type and gets a durability day that is not an integer; it is still
    // expected to be imported, with a message.
    Sample withoutType = validFoodSample(QStringLiteral("LA-2"));
    withoutType.remove("RecordType");
    withoutType.insert("DurabilityDay", "soon");
    // The trigger raises this exception only for LA-3, so exactly one of the three records is
    // refused by the store itself.
    s.store.exec(QStringLiteral("CREATE EXCEPTION E_REFUSED 'the store refuses this sample'"));
    s.store.exec(QStringLiteral("CREATE TRIGGER T_REFUSE FOR SAMPLE BEFORE INSERT AS BEGIN "
                                "IF (NEW.LA_SAMPLENO = 'LA-3') THEN EXCEPTION E_REFUSED; END"));
    const QString file = s.writeFile(QStringLiteral("s.xml"), document({validFoodSample(), withoutType,
                                                                        validFoodSample(QStringLiteral("LA-3"))}));
    TImportSamplesInfoFrm *form = screens.importScreen(QStringLiteral("ANIMAL FEED"));
    // The header follows the personality passed in: "ANIMAL FEED" is shown as "Animal feed".
    QCOMPARE(form->lblHeader->text(), QStringLiteral("  Import Animal feed samples"));
    // The message box stays hidden until a load has something to report.
    QVERIFY(!form->Memo1->isVisible());
    const QStringList texts = screens.load(form, file);
    // Three records, two inserted (LA-1 and LA-2), one refused (LA-3): "1 of 3".
    QCOMPARE(texts, QStringList{QStringLiteral("1 of 3 records could not be imported; the messages say why.")});
    QCOMPARE(form->Inserted(), 2);
    QCOMPARE(form->lblInserted->text(), QStringLiteral("2"));
    QCOMPARE(form->lblRefused->text(), QStringLiteral("1"));
    QVERIFY(form->Memo1->isVisible());
    const QString trace = form->Memo1->toPlainText();
    QVERIFY2(trace.contains(QStringLiteral("Record 2:\nDURABILITY_DAY--Durability day: Could not convert 'soon'to an "
                                           "integer value")),
             qPrintable(trace));
    QVERIFY2(trace.contains(QStringLiteral("Record 3:\nThe record was not imported: ")), qPrintable(trace));
    QVERIFY2(trace.contains(QStringLiteral("the store refuses this sample")), qPrintable(trace));
    // The clean first record leaves no entry in the messages.
    QVERIFY(!trace.contains(QStringLiteral("Record 1:")));
    saveShot(form, QStringLiteral("import-screen-feed"));

    // Imported as they are (the screen does not validate), the one without a type in the screen's
    // personality.
    QCOMPARE(s.sampleValue("LA-1", "SAMPLE_STATUS__CODE").toString(), QStringLiteral("IMPORTED"));
    QCOMPARE(s.sampleValue("LA-1", "RECORD_TYPE").toString(), QStringLiteral("FOOD"));
    // LA-2 had no RecordType, so it takes the screen's personality, while LA-1 keeps the FOOD type
    // from its own record.
    QCOMPARE(s.sampleValue("LA-2", "RECORD_TYPE").toString(), QStringLiteral("ANIMAL FEED"));
    QCOMPARE(s.count(QStringLiteral("SELECT COUNT(*) FROM SAMPLE")), 2);
}

// Covers three runs on one form: a clean file, a file whose value is dropped, and a resent record
// with an existing sample number.
void TestImportForms::screenSaysCompleteOnlyWhenAllWereInserted()
{
    Screens screens;
    const QString file = screens.s.writeFile(QStringLiteral("s.xml"), document({validFoodSample()}));
    TImportSamplesInfoFrm *form = screens.importScreen(QStringLiteral("FOOD"));
    QCOMPARE(form->lblHeader->text(), QStringLiteral("  Import food samples"));
    QCOMPARE(screens.load(form, file), QStringList{QStringLiteral("Import Complete")});
    QCOMPARE(form->Inserted(), 1);
    QVERIFY(!form->Memo1->isVisible());
    QVERIFY(form->actLoadFromFIle->isEnabled());
    saveShot(form, QStringLiteral("import-screen-food"));
    // A value left out of its sample is no complete import.
    Sample rounded = validFoodSample(QStringLiteral("LA-2"));
    // 4.25 has two digits after the decimal point, one more than the TEMPERATURE rule allows, so
    // the value is dropped but the record is still inserted.
    rounded.insert("Temperature", "4.25");
    const QString second = screens.s.writeFile(QStringLiteral("t.xml"), document({rounded}));
    QCOMPARE(screens.load(form, second),
             QStringList{QStringLiteral("Every record was imported, but 1 value of the file was left out of its "
                                        "sample; the messages say which.")});
    QVERIFY(form->Memo1->toPlainText().contains(
        QStringLiteral("TEMPERATURE--'4.25' is left out of TEMPERATURE: it has more than 1 digit after the decimal point.")));
    // The dropped value leaves TEMPERATURE null rather than a rounded 4.2 or 4.3.
    QVERIFY(screens.s.sampleValue("LA-2", "TEMPERATURE").isNull());

    // A corrected record sent again is a second sample with the same number: said, naming both,
    // and no less complete an import.
    Sample corrected = validFoodSample(QStringLiteral("LA-2"));
    corrected.insert("Temperature", "4.2");
    QCOMPARE(screens.load(form, screens.s.writeFile(QStringLiteral("u.xml"), document({corrected}))),
             QStringList{QStringLiteral("Import Complete")});
    QStringList codes;
    // Ordered by ABS(ID), which the check takes as insertion order, so codes.at(0) is the earlier
    // LA-2 sample and codes.at(1) the one just added.
    QSqlQuery q = SqlUtil::exec(screens.s.store.db(),
                                QStringLiteral("SELECT CODE FROM SAMPLE WHERE LA_SAMPLENO = 'LA-2' ORDER BY ABS(ID)"));
    while (q.next())
        codes << q.value(0).toString();
    QCOMPARE(codes.size(), 2);
    QVERIFY2(form->Memo1->toPlainText().contains(
                 QStringLiteral("Record 1:\nThe sample number LA-2 already belongs to sample %1; the record is imported "
                                "all the same, as sample %2, a second sample with that number.")
                     .arg(codes.at(0), codes.at(1))),
             qPrintable(form->Memo1->toPlainText()));
}

void TestImportForms::screenRunThatStopsImportsNothing_data()
{
    // Each row is a file that must stop the run with one error: its name, its bytes, a field
    // definitions file name to store, and a part of the expected message.
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("definitions");
    QTest::addColumn<QString>("error");
    const QByteArray good = document({validFoodSample()});
    // Same good XML under a .txt name, so the run stops on the file type alone.
    QTest::newRow("not XML") << "s.txt" << good << "" << "s.txt is not an XML file";
    // The first 100 bytes of a good document end mid-element, so the XML reader reports a line
    // position.
    QTest::newRow("truncated") << "cut.xml" << good.left(100) << "" << "cut.xml: line ";
    QTest::newRow("no records") << "none.xml" << QByteArray("<QOVAData/>") << "" << "holds no record at the record path";
    // The only row with a definitions name; the file does not exist, and only this row gets the
    // second run below.
    QTest::newRow("definitions missing") << "s.xml" << good << "Gone.XML" << "The field definitions file ";
}

void TestImportForms::screenRunThatStopsImportsNothing()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(QString, definitions);
    QFETCH(QString, error);
    Screens screens;
    // Every row stores its definitions value, an empty one for the first three rows, before the
    // screen is created.
    screens.s.store.exec(QStringLiteral("UPDATE SYS_COMPANY SET XML_IMPORT_FIELD_DEFS_FILE = ?"), {definitions});
    TImportSamplesInfoFrm *form = screens.importScreen(QStringLiteral("FOOD"));
    const QStringList texts = screens.load(form, screens.s.writeFile(fileName, content));
    // A stopped run must say exactly one thing, as an error, import no sample, and leave the
    // loading flag clear so the form still closes.
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts.first().contains(error), qPrintable(texts.first()));
    QCOMPARE(screens.prompter.calls().first().kind, Prompter::Kind::Error);
    QCOMPARE(screens.s.count(QStringLiteral("SELECT COUNT(*) FROM SAMPLE")), 0);
    QVERIFY(!form->LoadingInProgress());
    form->close();
    QVERIFY(!form->isVisible());

    // A later run after a failed reading of the definitions reads them again.
    if (!definitions.isEmpty()) {
        // NULL replaces the missing file name, and a fresh screen on the same store then completes
        // an import, showing a failed read of the definitions is not kept for later runs.
        screens.s.store.exec(QStringLiteral("UPDATE SYS_COMPANY SET XML_IMPORT_FIELD_DEFS_FILE = NULL"));
        TImportSamplesInfoFrm *again = screens.importScreen(QStringLiteral("FOOD"));
        QCOMPARE(screens.load(again, screens.s.writeFile(QStringLiteral("ok.xml"), document({validFoodSample()}))),
                 QStringList{QStringLiteral("Import Complete")});
    }
}

void TestImportForms::screenOpensTheTermsOfItsPersonality()
{
    Screens screens;
    TImportSamplesInfoFrm *form = screens.importScreen(QStringLiteral("ANIMAL FEED"));
    QString group;
    // The timer is queued before the action fires; the action opens the terms screen as a modal
    // dialog whose event loop runs the timer, and the lambda records the group and closes the
    // dialog so trigger() returns.
    QTimer::singleShot(0, [&]() {
        auto *terms = qobject_cast<TTranslationTermsFrm *>(QApplication::activeModalWidget());
        if (terms) {
            group = terms->GroupName();
            terms->close();
        }
    });
    form->actTranslations->trigger();
    // The group comes from the personality: "ANIMAL FEED" gives "feed samples".
    QCOMPARE(group, QStringLiteral("feed samples"));
}

void TestImportForms::premisesScreenLoadsWithItsOwnTerms()
{
    Screens screens;
    ImportStore &s = screens.s;
    TImportPremisesInfoFrm *form = screens.premisesScreen(QStringLiteral("FOOD"));
    QCOMPARE(form->lblHeader->text(), QStringLiteral("  Import Food premises"));
    QVERIFY(!form->chkEmptyFile->isChecked());
    // Load stays disabled until an existing file has been chosen.
    QVERIFY(!form->actLoadFromFIle->isEnabled());

    // "Open File" starts in the home folder; a file that does not exist enables no load.
    screens.prompter.queueFileName(s.files.filePath(QStringLiteral("missing.csv")));
    form->actOpenFileDialog->trigger();
    QCOMPARE(screens.prompter.calls().last().kind, Prompter::Kind::OpenFile);
    // The open dialog is asked to start in the home folder, not in the program folder, which this
    // screen is never given.
    QCOMPARE(screens.prompter.calls().last().initialText, QDir::homePath());
    QVERIFY(!form->actLoadFromFIle->isEnabled());

    // A term added through the screen's own "Translations" counts at the next load.
    QString group;
    QTimer::singleShot(0, [&]() {
        if (auto *terms = qobject_cast<TTranslationTermsFrm *>(QApplication::activeModalWidget())) {
            group = terms->GroupName();
            // Written straight to the store in the group the dialog shows, so the load below must
            // read terms when it runs, not when the screen opened.
            s.addTerm(group, QStringLiteral("Premises type"), QStringLiteral("Takeaway"), QStringLiteral("T"));
            terms->close();
        }
    });
    form->actTranslations->trigger();
    QCOMPARE(group, QStringLiteral("food premises"));

    // While the load runs the screen neither closes nor starts another.
    bool closedWhileLoading = true;
    bool loadEnabledWhileLoading = true;
    // Fires only if the load processes events; inside it the screen must report loading, refuse to
    // close and keep Load disabled.
    QTimer::singleShot(0, [&]() {
        QVERIFY(form->LoadingInProgress());
        loadEnabledWhileLoading = form->actLoadFromFIle->isEnabled();
        form->close();
        closedWhileLoading = !form->isVisible();
    });
    // Three lines: P1 whose ninth value is "Takeaway", an empty line, and P2 whose quoted name
    // holds a doubled quote; expected counts are 3 records, 2 inserted, 1 skipped.
    const QString file = s.writeFile(QStringLiteral("p.csv"), "P1,Chip Shop,,,,,,A,Takeaway,B\r\n\r\nP2,\"a\"\"b\"\r\n");
    screens.prompter.queueFileName(file);
    form->actOpenFileDialog->trigger();
    screens.prompter.clear();
    form->actLoadFromFIle->trigger();
    QVERIFY2(screens.prompter.texts().isEmpty(), qPrintable(screens.prompter.texts().join(QLatin1Char('\n'))));
    QVERIFY(!closedWhileLoading);
    QVERIFY(!loadEnabledWhileLoading);
    QCOMPARE(form->lblRecordCount->text(), QStringLiteral("3"));
    QCOMPARE(form->lblInserted->text(), QStringLiteral("2"));
    QCOMPARE(form->lblUpdated->text(), QStringLiteral("0"));
    QCOMPARE(form->lblSkipped->text(), QStringLiteral("1"));
    QCOMPARE(form->lblProcessed->text(), QStringLiteral("3"));
    // "Takeaway" was stored as T through the term added above.
    QCOMPARE(s.count(QStringLiteral("SELECT COUNT(*) FROM PREMISES_DETAIL WHERE CODE = 'P1' AND PREMISES_TYPE__CODE = 'T'")), 1);
    // The doubled quote inside the quoted value is read as a single quote: a"b.
    QCOMPARE(s.store.scalar(QStringLiteral("SELECT PREMISES_NAME FROM PREMISES_DETAIL WHERE CODE = 'P2'")).toString(),
             QStringLiteral("a\"b"));
    saveShot(form, QStringLiteral("premises-import-food"));

    // The same file again inserts nothing.
    form->actLoadFromFIle->trigger();
    QCOMPARE(form->lblInserted->text(), QStringLiteral("0"));
    QCOMPARE(form->lblUpdated->text(), QStringLiteral("2"));
    QVERIFY(form->actLoadFromFIle->isEnabled());
    form->close();
    QVERIFY(!form->isVisible());
}

void TestImportForms::premisesScreenKeepsTheRegisterAfterAFault()
{
    Screens screens;
    ImportStore &s = screens.s;
    // An existing register row, S5, which the faulty load below must leave in place.
    s.store.exec(QStringLiteral("INSERT INTO PREMISES_DETAIL_ANIMAL_FEED (ID, UPDATE_ID, IS_SYNCING, UNIQUE_UUID, CODE, "
                                "FLAG_ANIMAL_FEEDS, FLAG_DELETED) VALUES (5, 50, 'T', 'S5', 'S5', 'T', 'F')"));
    TImportPremisesInfoFrm *form = screens.premisesScreen(QStringLiteral("ANIMAL FEED"));
    QCOMPARE(form->lblHeader->text(), QStringLiteral("  Import Animal feed premises"));
    // With the empty-file option ticked, the test checks that a fault still leaves S5 untouched.
    form->chkEmptyFile->setChecked(true);
    const QString file = s.writeFile(QStringLiteral("feed.csv"), "F1,Mill\nF2,\"open\n");
    screens.prompter.queueFileName(file);
    form->actOpenFileDialog->trigger();
    screens.prompter.clear();
    form->actLoadFromFIle->trigger();
    QCOMPARE(screens.prompter.texts(Prompter::Kind::Error),
             QStringList{QStringLiteral("Error Decoding String: line 2, column 4 (CODE \"F2\"): a value in double quotes "
                                        "is not closed. Nothing of the file was imported.")});
    QCOMPARE(form->lblInserted->text(), QStringLiteral("0"));
    QCOMPARE(form->lblProcessed->text(), QStringLiteral("0"));
    // S5 is still the only live row, and the counters stay at 0, so the fault left neither new
    // rows nor a half-applied load.
    QCOMPARE(s.count(QStringLiteral("SELECT COUNT(*) FROM PREMISES_DETAIL_ANIMAL_FEED WHERE FLAG_DELETED = 'F'")), 1);
    QVERIFY(!form->LoadingInProgress());
    saveShot(form, QStringLiteral("premises-import-feed"));
}

void TestImportForms::termsAreAddedEditedAndDeleted()
{
    Screens screens;
    TTranslationTermsFrm *form = screens.termsScreen(TTranslationType::trnTypeFoodSample);
    QCOMPARE(form->windowTitle(), QStringLiteral("Translation Terms"));
    QVERIFY(form->FieldNames().contains(QStringLiteral("Premises type")));
    QCOMPARE(form->FieldNames().first(), QStringLiteral("Record type"));
    QVERIFY(!form->pnlEdit->isEnabled());
    QVERIFY(!form->actSaveEdit->isVisible());
    // The panel shows the current row's term, and nothing while the list has none.
    const auto panel = [form]() {
        QComboBox *lookup = form->edtDataValueLookup;
        const QString to = !lookup->isVisible()        ? form->edtDataValueString->text()
                           : lookup->currentIndex() >= 0 ? lookup->currentData().toString()
                                                         : lookup->placeholderText();
        return QStringList{form->edtFieldName->currentText(), form->edtImportValue->text(), to};
    };
    const QStringList nothing = {QString(), QString(), QString()};
    QCOMPARE(panel(), nothing);

    form->actAppendTranslation->trigger();
    QVERIFY(form->pnlEdit->isEnabled());
    QVERIFY(form->btnSaveEdit->isVisible());
    form->edtFieldName->setFocus();
    QTest::keyClicks(form->edtFieldName, QStringLiteral("Premises type"));
    // Called after the field name is typed so the to-value editor matches Premises type, which
    // uses a lookup list.
    form->SetUpTranslateToEditor();
    form->edtImportValue->setFocus();
    QTest::keyClicks(form->edtImportValue, QStringLiteral("Takeaway"));
    form->edtDataValueLookup->setFocus();
    const int takeaway = form->edtDataValueLookup->findData(QStringLiteral("T"));
    QVERIFY(takeaway >= 0);
    form->edtDataValueLookup->setCurrentIndex(takeaway);
    // setCurrentIndex does not emit activated, which Qt sends only on user choice, so it is
    // emitted here as a user pick would.
    emit form->edtDataValueLookup->activated(takeaway);
    saveShot(form, QStringLiteral("terms-editing"));
    form->actSaveEdit->trigger();
    QVERIFY(!form->IsEditing());
    QCOMPARE(form->lblCount->text(), QStringLiteral("Count: 1"));
    // One row with exactly the entered field, from-value and code, in the screen's group and
    // office, and not deleted.
    QCOMPARE(screens.s.count(QStringLiteral("SELECT COUNT(*) FROM SYS_TRANSLATION WHERE GROUP_NAME = 'food samples' AND "
                                            "FIELD_NAME = 'Premises type' AND FROM_VALUE = 'Takeaway' AND TO_VALUE = 'T' "
                                            "AND LOCAL_AUTH_OFFICE__CODE = 'ABC01' AND FLAG_DELETED = 'F'")),
             1);
    saveShot(form, QStringLiteral("terms-list"));

    // Edit, then cancel: nothing changes.
    form->grdTranslations->selectFirst();
    form->actEditTranslation->trigger();
    QVERIFY(form->IsEditing());
    form->edtImportValue->setFocus();
    QTest::keyClicks(form->edtImportValue, QStringLiteral(" shop"));
    form->actCancelEdit->trigger();
    QCOMPARE(screens.s.count(QStringLiteral("SELECT COUNT(*) FROM SYS_TRANSLATION WHERE FROM_VALUE = 'Takeaway'")), 1);

    const QStringList takeawayTerm = {QStringLiteral("Premises type"), QStringLiteral("Takeaway"), QStringLiteral("T")};
    QCOMPARE(panel(), takeawayTerm);
    screens.s.addTerm(QStringLiteral("food samples"), QStringLiteral("Brand name"), QStringLiteral("Acme"),
                      QStringLiteral("ACME LTD"));
    // The term added behind the screen shows only after refresh; selecting the first row then
    // lands on Brand name, ahead of Premises type.
    form->qryTranslations->refresh();
    form->grdTranslations->selectFirst();
    QCOMPARE(panel(), (QStringList{QStringLiteral("Brand name"), QStringLiteral("Acme"), QStringLiteral("ACME LTD")}));
    // After the delete the count drops to 1 and the panel moves to the remaining term.
    form->actDeleteTranslation->trigger();
    QCOMPARE(form->lblCount->text(), QStringLiteral("Count: 1"));
    QCOMPARE(panel(), takeawayTerm);

    form->actDeleteTranslation->trigger();
    QCOMPARE(form->lblCount->text(), QStringLiteral("Count: 0"));
    QCOMPARE(panel(), nothing);
    QCOMPARE(screens.terms(QStringLiteral("food samples")), 0);
    // Both deleted terms are still in the table, marked 'T'.
    QCOMPARE(screens.s.count(QStringLiteral("SELECT COUNT(*) FROM SYS_TRANSLATION WHERE FLAG_DELETED = 'T'")), 2);

    // A term that went meanwhile cannot be deleted, and the screen says so.
    screens.s.addTerm(QStringLiteral("food samples"), QStringLiteral("Condition"), QStringLiteral("Cold"), QStringLiteral("C"));
    form->qryTranslations->refresh();
    form->grdTranslations->selectFirst();
    // Removes every row behind the screen while it still shows Condition, so the delete finds no
    // row to mark.
    screens.s.store.exec(QStringLiteral("DELETE FROM SYS_TRANSLATION"));
    screens.prompter.clear();
    form->actDeleteTranslation->trigger();
    QCOMPARE(screens.prompter.texts(Prompter::Kind::Error),
             QStringList{QStringLiteral("The translation term cannot be deleted: it is no longer in the list.")});
    QCOMPARE(form->lblCount->text(), QStringLiteral("Count: 0"));
    QCOMPARE(panel(), nothing);
}

void TestImportForms::translateToEditorFollowsTheField()
{
    Screens screens;
    TTranslationTermsFrm *form = screens.termsScreen(TTranslationType::trnTypeFoodSample);
    form->actAppendTranslation->trigger();
    const auto chooseField = [&](const QString &name) {
        form->edtFieldName->setEditText(name);
        form->SetUpTranslateToEditor();
    };
    chooseField(QStringLiteral("Premises type"));
    QVERIFY(form->edtDataValueLookup->isVisible());
    QVERIFY(!form->edtDataValueString->isVisible());
    // Two entries for Premises type, with the Takeaway code at index 1 shown as "T - Takeaway".
    QCOMPARE(form->edtDataValueLookup->count(), 2);
    QCOMPARE(form->edtDataValueLookup->itemText(1), QStringLiteral("T - Takeaway"));
    chooseField(QStringLiteral("Brand name"));
    QVERIFY(!form->edtDataValueLookup->isVisible());
    QVERIFY(form->edtDataValueString->isVisible());
    chooseField(QStringLiteral("Country"));
    QVERIFY(form->edtDataValueLookup->isVisible());
    QCOMPARE(form->edtDataValueLookup->itemText(0), QStringLiteral("UNITED KINGDOM"));
    // A name that is no field's: the list is emptied, the editors stay.
    chooseField(QStringLiteral("No such field"));
    QVERIFY(form->edtDataValueLookup->isVisible());
    QCOMPARE(form->edtDataValueLookup->count(), 0);
    form->actCancelEdit->trigger();

    // A premises group names its lists by the fixed field names.
    TTranslationTermsFrm *premises = screens.termsScreen(TTranslationType::trnTypeFeedPremises);
    // The premises group offers exactly these two field names.
    QCOMPARE(premises->FieldNames(),
             QStringList({QStringLiteral("Animal Feed Risk Category"), QStringLiteral("Premises type")}));
    premises->actAppendTranslation->trigger();
    // "Risk Category", not one of FieldNames, still gets a lookup whose first entry is A.
    premises->edtFieldName->setEditText(QStringLiteral("Risk Category"));
    premises->SetUpTranslateToEditor();
    QVERIFY(premises->edtDataValueLookup->isVisible());
    QCOMPARE(premises->edtDataValueLookup->itemText(0), QStringLiteral("A"));
    premises->actCancelEdit->trigger();
}

void TestImportForms::csvSavedAndAppended()
{
    Screens screens;
    ImportStore &s = screens.s;
    s.addTerm(QStringLiteral("food samples"), QStringLiteral("Premises type"), QStringLiteral("Takeaway"), QStringLiteral("T"));
    s.addTerm(QStringLiteral("food samples"), QStringLiteral("Brand name"), QStringLiteral("Acme, Ltd"),
              QStringLiteral("ACME \"the\" brand"));
    // The fifth value marks this term deleted, so it must not be saved to the file.
    s.addTerm(QStringLiteral("food samples"), QStringLiteral("Condition"), QStringLiteral("gone"), QStringLiteral("G"),
              QStringLiteral("T"));
    TTranslationTermsFrm *food = screens.termsScreen(TTranslationType::trnTypeFoodSample);
    const QString csv = s.files.filePath(QStringLiteral("terms.csv"));

    // Cancelled dialogs do nothing.
    food->actSaveToCSV->trigger();
    QVERIFY(!QFile::exists(csv));
    screens.prompter.queueFileName(csv);
    food->actSaveToCSV->trigger();
    // Two lines: the two live terms, the deleted one left out; the comma and quotes in the Brand
    // name term are written so they read back intact.
    QCOMPARE(readAll(csv).count('\n'), 2);

    TTranslationTermsFrm *feed = screens.termsScreen(TTranslationType::trnTypeFeedSample);
    // Again no queued name: the cancelled load appends nothing to the feed group.
    feed->actLoadFromCSV->trigger();
    QCOMPARE(screens.terms(QStringLiteral("feed samples")), 0);
    screens.prompter.queueFileName(csv);
    feed->actLoadFromCSV->trigger();
    QCOMPARE(feed->lblCount->text(), QStringLiteral("Count: 2"));
    // Pairs each live food term with a live feed term having the same field, from-value and
    // to-value; 2 means both saved terms came back unchanged.
    const QString same = QStringLiteral("SELECT COUNT(*) FROM SYS_TRANSLATION A JOIN SYS_TRANSLATION B ON "
                                        "B.FIELD_NAME = A.FIELD_NAME AND B.FROM_VALUE = A.FROM_VALUE AND "
                                        "B.TO_VALUE = A.TO_VALUE AND B.GROUP_NAME = 'feed samples' AND B.FLAG_DELETED = 'F' "
                                        "WHERE A.GROUP_NAME = 'food samples' AND A.FLAG_DELETED = 'F'");
    QCOMPARE(s.count(same), 2);

    // A file with a bad line appends nothing and says which line.
    writeAll(csv, "Condition,C,Cold\r\nCondition,F\r\n");
    screens.prompter.clear();
    screens.prompter.queueFileName(csv);
    feed->actLoadFromCSV->trigger();
    QCOMPARE(screens.prompter.texts(Prompter::Kind::Error).size(), 1);
    QVERIFY(screens.prompter.texts(Prompter::Kind::Error).first().contains(QStringLiteral("line 2")));
    QCOMPARE(screens.terms(QStringLiteral("feed samples")), 2);

    // So does a file with a term for a field the screen does not offer, or a code its list lacks.
    for (const QByteArray &bad : {QByteArray("Brand name,Acme,ACME\r\nNo such field,F,x\r\n"),
                                  QByteArray("Brand name,Acme,ACME\r\nPremises type,Takeaway,TA\r\n")}) {
        writeAll(csv, bad);
        screens.prompter.clear();
        screens.prompter.queueFileName(csv);
        feed->actLoadFromCSV->trigger();
        const QStringList errors = screens.prompter.texts(Prompter::Kind::Error);
        QVERIFY2(errors.size() == 1 && errors.first().contains(QStringLiteral("line 2: ")), qPrintable(errors.join(u'|')));
        QCOMPARE(screens.terms(QStringLiteral("feed samples")), 2);
    }
}

void TestImportForms::termsScreenNeedsAType()
{
    Screens screens;
    auto *form = TBasefrm::Create<TTranslationTermsFrm>(&screens.owner);
    QString error;
    try {
        // Defaults with no TranslationType set; InitialiseDefaults is expected to throw
        // VarnexError carrying NoTypeMessage.
        form->InitialiseDefaults(std::make_unique<TTranslationTermsFrmDefaults>());
    } catch (const VarnexError &e) {
        error = e.message();
    }
    QCOMPARE(error, TTranslationTermsFrm::NoTypeMessage());
}

// Creates the application and runs every private slot; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestImportForms)
#include "tst_importforms.moc"
