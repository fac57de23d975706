// The client outcomes dialog and "Set prosecution" against the stand-in server, with its fault
// switches: whatever call fails, the server holds the old outcomes or the new, never a mix, and a
// failure is never reported as done.
#include "samples/ui/browser/SampleClientOutcomes_Frm.h"

#include "base/Prompter.h"
#include "samples/ui/browser/SampleRowActions.h"
#include "support/MainStore.h"
#include "support/ServerProcess.h"

#include <QListWidget>
#include <QTest>
#include <QTreeWidget>
#include <QUuid>

// Tests of the client outcomes dialog and of SetProsecution against a server process whose faults
// are switched by JSON control messages. Each test gets a fresh local store, but the server
// process and the outcomes it holds live for the whole run.
class TestSampleClientOutcomesFrm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void prosecutionSetOnServerThenLocally();
    void prosecutionRefused_data();
    void prosecutionRefused();
    void pickSaveAndReopen();
    void savedRowsCarryEveryColumn_data();
    void savedRowsCarryEveryColumn();
    void failedSaveLeavesTheOldOutcomes_data();
    void failedSaveLeavesTheOldOutcomes();
    void lostAnswerIsCheckedAgainstTheServer();
    void refusedLoginOpensNothing();

private:
    // Points only the server address at the running process. The dialogs, SampleRowActions and the
    // tests' own reads all use these settings.
    CentralServerSettings settings() const;
    // The form is parented to m_owner and is not deleted here. Earlier forms stay under the owner
    // until cleanup, so a reopen makes a second form rather than reusing the first.
    TSampleClientOutcomesFrm *open(const QString &sampleCode, const QString &heading);
    // The server's outcome rows of the sample under the heading.
    DataTable serverRows(const QString &sampleCode, const QString &heading);
    // The server's outcomes of the sample under the heading as "category code/outcome code".
    QStringList savedOnServer(const QString &sampleCode, const QString &heading);
    // Gives "(none)" when the server has no sample with the code. That keeps a missing sample
    // apart from a cleared flag.
    QString serverProsecution(const QString &code);
    // Selects the category, refills the outcome list for it, then sets the check state of the
    // outcome. Each name must match exactly one item, so a duplicate or missing name fails the
    // test instead of checking the wrong row.
    static void check(TSampleClientOutcomesFrm *form, const QString &category, const QString &outcome, bool on);

    // Started once in initTestCase. init switches off its faults but does not clear the outcomes
    // it holds, so tests that save use their own sample codes.
    ServerProcess m_server;
    std::unique_ptr<MainStore> m_store;
    std::unique_ptr<QWidget> m_owner;
    // Records each message and question and answers questions from its queue. m_prompterScope
    // installs it only while a test runs.
    RecordingPrompter m_prompter;
    std::unique_ptr<ScopedPrompter> m_prompterScope;
};

void TestSampleClientOutcomesFrm::initTestCase()
{
    // Without the server every test would fail, so the whole run stops here with the process's
    // error text.
    QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
}

void TestSampleClientOutcomesFrm::init()
{
    // Switches off every fault first, because an earlier failing test can leave one on in the
    // long-lived server process.
    QVERIFY(m_server.control(R"({"refuseServiceLogin":false,"failCall":null,"dropReply":null,"stallMs":0})"));
    m_store = std::make_unique<MainStore>();
    m_store->useSettings("LA1", "OF1");
    // Inserts the one local sample, DEMO-0001, with an upper-case, brace-less UUID and
    // FLAG_PROSECUTION 'F'. The prosecution tests compare against that starting value.
    m_store->db.exec("INSERT INTO SAMPLE (UNIQUE_UUID, CODE, RECORD_TYPE, FLAG_PROSECUTION) VALUES (?, 'DEMO-0001', "
                     "'ANIMAL FEED', 'F')",
                     {QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()});
    m_owner = std::make_unique<QWidget>();
    m_prompter.clear();
    // Installed only after clear(), so the recorded texts of each test start empty.
    m_prompterScope = std::make_unique<ScopedPrompter>(&m_prompter);
    const CentralServerSettings server = settings();
    // SampleRowActions reads its server settings through this source. The lambda holds its own
    // copy of the settings, and cleanup puts back an empty source.
    SampleRowActions::SetServerSettingsSource([server]() { return server; });
}

void TestSampleClientOutcomesFrm::cleanup()
{
    // The owner goes before the prompter scope and the store. Any dialogs it holds are then
    // destroyed while the prompter and store they may use still exist.
    SampleRowActions::SetServerSettingsSource({});
    m_owner.reset();
    m_prompterScope.reset();
    m_store.reset();
}

CentralServerSettings TestSampleClientOutcomesFrm::settings() const
{
    CentralServerSettings s;
    s.serverAddress = m_server.url();
    return s;
}

TSampleClientOutcomesFrm *TestSampleClientOutcomesFrm::open(const QString &sampleCode, const QString &heading)
{
    // Persist is set so that a save writes through to the server, which is what the tests read
    // back.
    auto defaults = std::make_unique<TsampleClientOutcomesFrmDefaults>();
    defaults->SampleCode = sampleCode;
    defaults->HeadingCode = heading;
    defaults->Server = settings();
    defaults->Persist = true;
    TSampleClientOutcomesFrm *form = TBasefrm::Create<TSampleClientOutcomesFrm>(m_owner.get());
    form->InitialiseDefaults(std::move(defaults));
    form->show();
    return form;
}

DataTable TestSampleClientOutcomesFrm::serverRows(const QString &sampleCode, const QString &heading)
{
    // Logs in separately from the dialog, so what it returns is what the server committed, not
    // what the dialog still holds.
    TDADataDm server(settings());
    server.Login({}, "vrxuser", "kite3");
    return server.ClientAdapterAdapter.Open("CLIENT_OUTCOME_RESULT", {{"SampleCode", sampleCode}, {"HeadingCode", heading}});
}

QStringList TestSampleClientOutcomesFrm::savedOnServer(const QString &sampleCode, const QString &heading)
{
    const DataTable rows = serverRows(sampleCode, heading);
    QStringList saved;
    // The tests compare these lists in order, so each expected list pins down the row order as
    // well as the pairs.
    for (int r = 0; r < rows.rowCount(); ++r)
        saved << rows.value(r, "OUTCOME_CATEGORY__CODE").toString() + "/" + rows.value(r, "OUTCOME_RESULT_TEXT__CODE").toString();
    return saved;
}

QString TestSampleClientOutcomesFrm::serverProsecution(const QString &code)
{
    TDADataDm server(settings());
    server.Login({}, "vrxuser", "kite3");
    server.tblFinalSampleForCode.setParam("Sample_Code", code);
    server.tblFinalSampleForCode.open();
    return server.tblFinalSampleForCode.rowCount() ? server.tblFinalSampleForCode.value(0, "FLAG_PROSECUTION").toString()
                                                   : QString("(none)");
}

void TestSampleClientOutcomesFrm::check(TSampleClientOutcomesFrm *form, const QString &category, const QString &outcome,
                                        bool on)
{
    const QList<QListWidgetItem *> categories = form->lstCategories->findItems(category, Qt::MatchExactly);
    QCOMPARE(categories.size(), 1);
    form->lstCategories->setCurrentItem(categories.first());
    // Called directly so lstOutcomes is refilled for the category just made current, as a click
    // would do.
    form->lstCategoriesClick();
    const QList<QListWidgetItem *> outcomes = form->lstOutcomes->findItems(outcome, Qt::MatchExactly);
    QCOMPARE(outcomes.size(), 1);
    outcomes.first()->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

void TestSampleClientOutcomesFrm::prosecutionSetOnServerThenLocally()
{
    // Answers "yes" to the confirmation question.
    m_prompter.queueAnswer(true);
    QVERIFY(SampleRowActions::SetProsecution(m_owner.get(), "DEMO-0001"));
    // Exactly two prompts: the question, then the success message. After that, both the server
    // flag and the local flag must read "T".
    QCOMPARE(m_prompter.texts(), (QStringList{SampleRowActions::ProsecutionQuestion, SampleRowActions::UpdateSucceeded}));
    QCOMPARE(serverProsecution("DEMO-0001"), QString("T"));
    QCOMPARE(m_store->db.scalar("SELECT FLAG_PROSECUTION FROM SAMPLE WHERE CODE = 'DEMO-0001'").toString(), QString("T"));
}

void TestSampleClientOutcomesFrm::prosecutionRefused_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<QString>("message");
    QTest::newRow("refused login") << "DEMO-0001" << QByteArray(R"({"refuseServiceLogin":true})")
                                   << "The central server refused the service account";
    QTest::newRow("unknown code") << "NOWHERE-1" << QByteArray() << "No sample found on server with code: NOWHERE-1";
    // The message is empty, and any text starts with "", so this row checks only that a second
    // prompt came and that it is not the success message.
    QTest::newRow("update fails") << "DEMO-0001" << QByteArray(R"({"failCall":"VRXMaint.UpdateData"})") << "";
}

void TestSampleClientOutcomesFrm::prosecutionRefused()
{
    QFETCH(QString, code);
    QFETCH(QByteArray, fault);
    QFETCH(QString, message);
    // The server's flag starts clear for each case.
    {
        TDADataDm server(settings());
        // Puts the server flag back to false, because an earlier test may have set it to "T". The
        // scope ends this login before any fault is switched on.
        server.SetProsecutionForSample("DEMO-0001", false);
    }
    // Renames the local sample to the row's code. For the DEMO-0001 rows the rename changes
    // nothing; for "NOWHERE-1" the server has no such sample.
    m_store->db.exec("UPDATE SAMPLE SET CODE = ? WHERE CODE = 'DEMO-0001'", {code});
    if (!fault.isEmpty())
        QVERIFY(m_server.control(fault));
    m_prompter.queueAnswer(true);
    QVERIFY(!SampleRowActions::SetProsecution(m_owner.get(), code));
    const QStringList texts = m_prompter.texts();
    QCOMPARE(texts.size(), 2);
    QVERIFY2(texts.last().startsWith(message), qPrintable(texts.last()));
    QVERIFY(!texts.contains(SampleRowActions::UpdateSucceeded));
    // A refused call must not touch the local flag either; it stays 'F'.
    QCOMPARE(m_store->db.scalar("SELECT FLAG_PROSECUTION FROM SAMPLE WHERE CODE = ?", {code}).toString(), QString("F"));
    // Faults go off so the server can be read. Its flag must still be 'F'.
    QVERIFY(m_server.control(R"({"refuseServiceLogin":false,"failCall":null})"));
    QCOMPARE(serverProsecution("DEMO-0001"), QString("F"));

    // "No" asks nothing of the server.
    m_prompter.clear();
    m_prompter.queueAnswer(false);
    QVERIFY(!SampleRowActions::SetProsecution(m_owner.get(), "DEMO-0001"));
    QCOMPARE(m_prompter.texts(), QStringList{SampleRowActions::ProsecutionQuestion});
}

void TestSampleClientOutcomesFrm::pickSaveAndReopen()
{
    TSampleClientOutcomesFrm *form = open("FEED-OUT-1", "L");
    QCOMPARE(form->HeadingDescription(), QString("Labelling"));
    QCOMPARE(form->lstCategories->count(), 3);
    QCOMPARE(form->lstOutcomes->count(), 3);
    QCOMPARE(form->lstPicked->topLevelItemCount(), 0);

    // The same outcome under two categories is two pairs; unchecking takes only the selected one's.
    check(form, "Allergen labelling", "Product relabelled", true);
    check(form, "Nutrition labelling", "Product relabelled", true);
    check(form, "Nutrition labelling", "Advice given to the business", true);
    check(form, "Nutrition labelling", "Advice given to the business", false);
    // Two pairs remain: the Nutrition "Advice" pair was added and then taken away again.
    QCOMPARE(form->lstPicked->topLevelItemCount(), 2);
    // A successful save closes the dialog.
    QVERIFY(form->actSaveExecute());
    QVERIFY(!form->isVisible());
    QCOMPARE(savedOnServer("FEED-OUT-1", "L"), (QStringList{"LABEL_ALLERGEN/RELABELLED", "LABEL_NUTRITION/RELABELLED"}));

    // Saved outcomes come back checked under their category.
    form = open("FEED-OUT-1", "L");
    QCOMPARE(form->lstPicked->topLevelItemCount(), 2);
    form->lstCategories->setCurrentRow(form->lstCategories->row(
        form->lstCategories->findItems("Allergen labelling", Qt::MatchExactly).first()));
    form->lstCategoriesClick();
    QCOMPARE(form->lstOutcomes->findItems("Product relabelled", Qt::MatchExactly).first()->checkState(), Qt::Checked);
    QCOMPARE(form->lstOutcomes->findItems("Product withdrawn from sale", Qt::MatchExactly).first()->checkState(),
             Qt::Unchecked);
    // A double click picks the first outcome; an empty list saved deletes every outcome.
    form->lstCategoriesDblClick();
    // Three picked: the two saved pairs plus the first outcome of the current category.
    QCOMPARE(form->lstPicked->topLevelItemCount(), 3);
    // Clears lstPicked directly. Saving the empty list must remove both rows from the server.
    form->lstPicked->clear();
    QVERIFY(form->actSaveExecute());
    QCOMPARE(savedOnServer("FEED-OUT-1", "L"), QStringList());
    // The other heading's lists are its own.
    form = open("FEED-OUT-1", "X");
    // Heading X has its own lists: 2 categories, and 4 outcomes under the current one.
    QCOMPARE(form->lstCategories->count(), 2);
    QCOMPARE(form->lstOutcomes->count(), 4);
}

// Each column of the row a picked pair is saved as, under each heading, and the two columns of the
// picked list it comes back in.
void TestSampleClientOutcomesFrm::savedRowsCarryEveryColumn_data()
{
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QVariantMap>("row");
    QTest::newRow("labelling") << "L" << "Nutrition labelling" << "Product withdrawn from sale"
                               << QVariantMap{{"SAMPLE__CODE", "OUT-COLUMNS-L"},
                                              {"OUTCOME_HEADING__CODE", "L"},
                                              {"OUTCOME_HEADING_DESC", "Labelling"},
                                              {"OUTCOME_CATEGORY__CODE", "LABEL_NUTRITION"},
                                              {"OUTCOME_CATEGORY_DESC", "Nutrition labelling"},
                                              {"OUTCOME_RESULT_TEXT__CODE", "WITHDRAWN"},
                                              {"OUTCOME_RESULT_TEXT_DESC", "Product withdrawn from sale"}};
    QTest::newRow("enforcement") << "X" << "Formal action" << "Simple caution"
                                 << QVariantMap{{"SAMPLE__CODE", "OUT-COLUMNS-X"},
                                                {"OUTCOME_HEADING__CODE", "X"},
                                                {"OUTCOME_HEADING_DESC", "Enforcement"},
                                                {"OUTCOME_CATEGORY__CODE", "ENF_FORMAL"},
                                                {"OUTCOME_CATEGORY_DESC", "Formal action"},
                                                {"OUTCOME_RESULT_TEXT__CODE", "CAUTION"},
                                                {"OUTCOME_RESULT_TEXT_DESC", "Simple caution"}};
}

void TestSampleClientOutcomesFrm::savedRowsCarryEveryColumn()
{
    QFETCH(QString, heading);
    QFETCH(QString, category);
    QFETCH(QString, outcome);
    QFETCH(QVariantMap, row);
    // The sample code comes from the expected row, so each data row saves to its own sample and
    // starts with no outcomes on the server.
    const QString sampleCode = row.value("SAMPLE__CODE").toString();
    TSampleClientOutcomesFrm *form = open(sampleCode, heading);
    check(form, category, outcome, true);
    QVERIFY(form->actSaveExecute());

    const DataTable saved = serverRows(sampleCode, heading);
    QCOMPARE(saved.rowCount(), 1);
    // Compares each expected column as a string. A failure names the column and shows the value
    // the server actually held.
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        QVERIFY2(saved.value(0, it.key()).toString() == it.value().toString(),
                 qPrintable(QStringLiteral("%1 is \"%2\"").arg(it.key(), saved.value(0, it.key()).toString())));

    form = open(sampleCode, heading);
    QCOMPARE(form->lstPicked->headerItem()->text(0), QString("Category"));
    QCOMPARE(form->lstPicked->headerItem()->text(1), QString("Outcome"));
    QCOMPARE(form->lstPicked->topLevelItemCount(), 1);
    QCOMPARE(form->lstPicked->topLevelItem(0)->text(0), category);
    QCOMPARE(form->lstPicked->topLevelItem(0)->text(1), outcome);
}

void TestSampleClientOutcomesFrm::failedSaveLeavesTheOldOutcomes_data()
{
    QTest::addColumn<QByteArray>("fault");
    QTest::newRow("refused login") << QByteArray(R"({"refuseServiceLogin":true})");
    QTest::newRow("reading the saved rows fails") << QByteArray(R"({"failCall":"VRXMaint.GetData"})");
    QTest::newRow("the change set fails") << QByteArray(R"({"failCall":"VRXMaint.UpdateData"})");
}

void TestSampleClientOutcomesFrm::failedSaveLeavesTheOldOutcomes()
{
    QFETCH(QByteArray, fault);
    // The data tag goes into the code, for example "FEED-OUT-refused login", so each row starts
    // with no outcomes on the shared server.
    const QString sample = QString("FEED-OUT-%1").arg(QTest::currentDataTag());
    TSampleClientOutcomesFrm *form = open(sample, "X");
    check(form, "Informal action", "Warning letter", true);
    check(form, "Formal action", "Simple caution", true);
    // The first save runs with no fault and sets up the outcomes that a failed save must leave in
    // place.
    QVERIFY(form->actSaveExecute());
    const QStringList old = {"ENF_INFORMAL/WARNING", "ENF_FORMAL/CAUTION"};
    QCOMPARE(savedOnServer(sample, "X"), old);

    form = open(sample, "X");
    check(form, "Formal action", "Simple caution", false);
    check(form, "Formal action", "Prosecution", true);
    check(form, "Formal action", "No further action", true);
    // The fault goes on only after the reopen and the picks, so loading the dialog still reads the
    // server normally.
    QVERIFY(m_server.control(fault));
    m_prompter.clear();
    // The failed save returns false and gives one prompt, the failure message. The dialog stays
    // open and keeps its three picks: Warning, Prosecution and No further action.
    QVERIFY(!form->actSaveExecute());
    QCOMPARE(m_prompter.texts().size(), 1);
    QVERIFY(m_prompter.texts().first().startsWith("The outcomes were not saved: "));
    QVERIFY2(form->isVisible(), "the dialog stays open with what was picked");
    QCOMPARE(form->lstPicked->topLevelItemCount(), 3);
    // Switches off every fault, dropReply included, before the server is read.
    QVERIFY(m_server.control(R"({"refuseServiceLogin":false,"failCall":null,"dropReply":null})"));
    const QStringList now = {"ENF_INFORMAL/WARNING", "ENF_FORMAL/PROSECUTION", "ENF_FORMAL/NO_FURTHER"};
    // The old pairs are still there: no partial write from the failed save.
    QCOMPARE(savedOnServer(sample, "X"), old);
    // Saving again once the server answers gives the new outcomes.
    QVERIFY(form->actSaveExecute());
    QCOMPARE(savedOnServer(sample, "X"), now);
}

// The server saves the outcomes and its answer is lost on the way: what it holds is read again,
// and the save counts as done; it is never reported as failed.
void TestSampleClientOutcomesFrm::lostAnswerIsCheckedAgainstTheServer()
{
    TSampleClientOutcomesFrm *form = open("FEED-OUT-LOST", "X");
    check(form, "Informal action", "Warning letter", true);
    check(form, "Formal action", "Prosecution", true);
    // The server applies the update but drops its answer.
    QVERIFY(m_server.control(R"({"dropReply":"VRXMaint.UpdateData"})"));
    m_prompter.clear();
    // The save counts as done with no prompt at all, and the dialog closes.
    QVERIFY(form->actSaveExecute());
    QVERIFY2(m_prompter.calls().isEmpty(), qPrintable(m_prompter.texts().join('\n')));
    QVERIFY(!form->isVisible());
    QCOMPARE(savedOnServer("FEED-OUT-LOST", "X"), (QStringList{"ENF_INFORMAL/WARNING", "ENF_FORMAL/PROSECUTION"}));
}

void TestSampleClientOutcomesFrm::refusedLoginOpensNothing()
{
    QVERIFY(m_server.control(R"({"refuseServiceLogin":true})"));
    // With the login refused, the only trace is the error prompt. No form is created under the
    // owner.
    SampleRowActions::ShowClientOutcomes(m_owner.get(), "FEED-OUT-1", "L");
    QCOMPARE(m_prompter.texts().size(), 1);
    QVERIFY(m_prompter.texts().first().startsWith("The central server refused the service account"));
    QCOMPARE(TBasefrm::FindForm(m_owner.get(), "Labels"), nullptr);
}

QTEST_MAIN(TestSampleClientOutcomesFrm)
#include "tst_sampleclientoutcomesfrm.moc"
