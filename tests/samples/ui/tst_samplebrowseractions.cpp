// The food sample browser's actions, offscreen on a test store: the row's actions and captions,
// and the actions on the selected samples.
#include "SampleBrowserFixture.h"

// Opens the food sample browser through the fixture and checks its actions. It covers each
// action's caption and enabled state for the current row and tab, cancel and delete against the
// store, template creation, selections that include rows not yet read, report printing and office
// moves. It also checks the static hooks (editor opener, XML exporter, office chooser, export
// factory) that the browser calls in place of real dialogs. init and cleanup run initFixture and
// cleanupFixture around every test. Answers are queued on m_prompter before an action is
// triggered, and the prompts it recorded are compared afterwards.
class TestSampleBrowserActions : public QObject, protected SampleBrowserFixture
{
    Q_OBJECT

private slots:
    void init() { initFixture(); }
    void cleanup() { cleanupFixture(); }

    void rowActionsFollowTheCurrentRow();
    void cancelDeleteAndTheProcedureDecides();
    void createTemplateAsksThenOpensTheNewTemplate();
    void selectAllReadsNothingAndActionsReadTheSelection();
    void printReportRefusesAMixedSelection();
    void paneAndResultReportShowTheSameOutcomes_data();
    void paneAndResultReportShowTheSameOutcomes();
    void officeUpdateMovesEverySelectedSample();
    void editorAndExportGoThroughTheirOpeners();
    void tabRulesDecideTheRecordActions();
};

void TestSampleBrowserActions::rowActionsFollowTheCurrentRow()
{
    TSampleBrowserFrm *b = openBrowser();
    // A FOOD editor opener that does nothing is enough to enable actShowNewSample; without any
    // opener that action stays disabled.
    TSampleBrowserFrm::SetSampleEditorOpener(QStringLiteral("FOOD"), [](QWidget *, const QString &) {});
    b->SelectTab(QStringLiteral("ENTERED"));
    // An empty list: nothing to view or delete.
    QVERIFY(!b->grdSampleView->currentKey().isValid());
    QCOMPARE(b->actDeleteSelected->text(), QStringLiteral("Delete"));
    QVERIFY(!b->actDeleteSelected->isEnabled());
    QCOMPARE(b->actShowEditSample->text(), QStringLiteral("View"));
    QVERIFY(!b->actShowEditSample->isEnabled());
    QVERIFY(b->actShowNewSample->isEnabled());
    // QAction::trigger does nothing on a disabled action, so no prompt is recorded.
    b->actDeleteSelected->trigger();
    QVERIFY(m_prompter.calls().isEmpty());

    addSample({QStringLiteral("E1")});
    addSample({QStringLiteral("X1"), QStringLiteral("EXPORTED")});
    addSample({QStringLiteral("C1"), QStringLiteral("COMPLETE")});
    addSample({QStringLiteral("I1"), QStringLiteral("IMPORTED")});
    b->SelectTab(QStringLiteral("ALL"));
    // The returned codes are not checked; the tab's list is read before makeCurrent picks a row,
    // as in the other tests.
    listedCodes(*b);
    struct Case
    {
        const char *code, *edit, *del;
        bool canDelete;
    };
    // ENTERED and IMPORTED rows read Edit/Delete. EXPORTED reads View/Cancel. COMPLETE reads View,
    // with Delete shown but disabled.
    for (const Case &c : {Case{"E1", "Edit", "Delete", true}, Case{"X1", "View", "Cancel", true},
                          Case{"C1", "View", "Delete", false}, Case{"I1", "Edit", "Delete", true}}) {
        makeCurrent(*b, QLatin1String(c.code));
        QCOMPARE(b->actShowEditSample->text(), QLatin1String(c.edit));
        QVERIFY(b->actShowEditSample->isEnabled());
        QCOMPARE(b->actDeleteSelected->text(), QLatin1String(c.del));
        QCOMPARE(b->actDeleteSelected->isEnabled(), c.canDelete);
    }

    // A row hidden in a collapsed group is not acted on; the selection stays as it was.
    for (bool all : {false, true}) {
        // Each pass first expands every group and makes E1 current again, so the second pass
        // starts from the same state as the first.
        b->actFullExpandGroups->trigger();
        makeCurrent(*b, QStringLiteral("E1"));
        QVERIFY(b->actDeleteSelected->isEnabled());
        if (all)
            b->actFullCollapseGroups->trigger();
        else
            b->grdSampleView->collapse(b->qrySample->groupIndex(b->qrySample->groupOf(rowOf(*b, QStringLiteral("E1")))));
        QVERIFY(!b->grdSampleView->currentKey().isValid());
        QVERIFY(!b->actDeleteSelected->isEnabled());
        QVERIFY(!b->actShowEditSample->isEnabled());
        // The pick made before the collapse is still held, even though no row is current.
        QCOMPARE(b->grdSampleView->selection().picked.size(), 1);
    }
}

void TestSampleBrowserActions::cancelDeleteAndTheProcedureDecides()
{
    const QString exported = addSample({QStringLiteral("X1"), QStringLiteral("EXPORTED")});
    const QString entered = addSample({QStringLiteral("E1"), QStringLiteral("ENTERED")});
    // X2 is later completed directly in the store, behind the browser's back, to test a status
    // that changed after the list was read.
    const QString racing = addSample({QStringLiteral("X2"), QStringLiteral("EXPORTED")});
    TSampleBrowserFrm *b = openBrowser();
    // Reads the status from the store, not from the grid, so the check sees what the action
    // actually wrote.
    const auto status = [this](const QString &uuid) {
        return m_store->db.scalar(QStringLiteral("SELECT SAMPLE_STATUS__CODE FROM SAMPLE WHERE UNIQUE_UUID = ?"), {uuid}).toString();
    };
    b->SelectTab(QStringLiteral("EXPORTED"));
    listedCodes(*b);
    makeCurrent(*b, QStringLiteral("X1"));
    QCOMPARE(b->actDeleteSelected->text(), QStringLiteral("Cancel"));
    // No: nothing changes.
    b->actDeleteSelected->trigger();
    QCOMPARE(m_prompter.texts(Prompter::Kind::Question), QStringList{TSampleBrowserFrm::CancelQuestion()});
    QCOMPARE(status(exported), QStringLiteral("EXPORTED"));
    // Yes: cancelled, its code queued for the laboratory, gone from the tab.
    m_prompter.queueAnswer(true);
    // Both exported rows are selected, yet only the current row X1 is cancelled; X2 stays listed.
    b->grdSampleView->selectAll();
    b->actDeleteSelected->trigger();
    QCOMPARE(status(exported), QStringLiteral("CANCELLED"));
    // LIST aggregates every code in CANCELLED_SAMPLE, so a single "X1" means exactly one code was
    // queued.
    QCOMPARE(m_store->db.scalar(QStringLiteral("SELECT LIST(SAMPLE__CODE) FROM CANCELLED_SAMPLE")).toString(), QStringLiteral("X1"));
    QCOMPARE(listedCodes(*b), QStringList{"X2"});
    QVERIFY(b->grdSampleView->selection().isEmpty());

    // A sample completed since the list was read is refused, and stays as it is.
    m_store->db.exec(QStringLiteral("UPDATE SAMPLE SET SAMPLE_STATUS__CODE = 'COMPLETE' WHERE UNIQUE_UUID = ?"), {racing});
    makeCurrent(*b, QStringLiteral("X2"));
    QCOMPARE(b->actDeleteSelected->text(), QStringLiteral("Cancel"));
    // Clearing the earlier prompts lets the comparison below see only this trigger's prompts.
    m_prompter.clear();
    m_prompter.queueAnswer(true);
    b->actDeleteSelected->trigger();
    // A Yes answer is queued, but the action re-reads the status, refuses with an error prompt and
    // leaves the row COMPLETE.
    QCOMPARE(m_prompter.texts(Prompter::Kind::Error), QStringList{"Cannot delete a sample that has been completed."});
    QCOMPARE(status(racing), QStringLiteral("COMPLETE"));

    // An entered sample is deleted and leaves the list.
    b->SelectTab(QStringLiteral("ENTERED"));
    makeCurrent(*b, QStringLiteral("E1"));
    m_prompter.clear();
    m_prompter.queueAnswer(true);
    b->actDeleteSelected->trigger();
    QCOMPARE(m_prompter.texts(Prompter::Kind::Question), QStringList{TSampleBrowserFrm::DeleteQuestion()});
    QCOMPARE(status(entered), QStringLiteral("DELETED"));
    QCOMPARE(listedCodes(*b), QStringList{});
    // The footer count is updated along with the list after the delete.
    QCOMPARE(b->pnlFooter->text(), QStringLiteral("Samples: 0"));
}

void TestSampleBrowserActions::createTemplateAsksThenOpensTheNewTemplate()
{
    addSample({QStringLiteral("T1"), QStringLiteral("ENTERED")});
    TSampleBrowserFrm *b = openBrowser();
    b->SelectTab(QStringLiteral("ENTERED"));
    listedCodes(*b);
    makeCurrent(*b, QStringLiteral("T1"));
    const auto templates = [this]() { return m_store->db.scalar(QStringLiteral("SELECT COUNT(*) FROM SAMPLE_TEMPLATE")).toInt(); };
    const int before = templates();
    // No: nothing is made.
    b->actCreateTemplate->trigger();
    QCOMPARE(m_prompter.texts(Prompter::Kind::Question), QStringList{TSampleBrowserFrm::CreateTemplateQuestion()});
    QCOMPARE(templates(), before);
    // Yes: the template is made and opened in the template editor, which is closed here.
    QString opened;
    // The trigger blocks while the modal editor runs. This zero-delay timer fires inside that
    // nested event loop, records the editor's class name and closes it, so the trigger can return.
    // It must be armed before the trigger.
    QTimer::singleShot(0, [&opened]() {
        if (QWidget *editor = QApplication::activeModalWidget()) {
            opened = QString::fromLatin1(editor->metaObject()->className());
            editor->close();
        }
    });
    // One Yes answers the question; the template is then created and the editor opened.
    m_prompter.queueAnswer(true);
    b->actCreateTemplate->trigger();
    QCOMPARE(templates(), before + 1);
    QCOMPARE(opened, QStringLiteral("TSampleTemplateEditFrm"));
}

void TestSampleBrowserActions::selectAllReadsNothingAndActionsReadTheSelection()
{
    // Samples made here are numbered down from -1: the newest comes first.
    QStringList inOrder;
    // arg pads the number to three digits, so i = 7 gives "S007". Prepending makes inOrder run
    // from S230 down to S001.
    for (int i = 1; i <= 230; ++i)
        inOrder.prepend(addSample({QStringLiteral("S%1").arg(i, 3, 10, QLatin1Char('0'))}));
    // Although ZZ is added last, it is expected after every S row in the select-all order.
    const QString other = addSample({QStringLiteral("ZZ"), QStringLiteral("ENTERED"), QStringLiteral("Zed")});
    TSampleBrowserFrm *b = openBrowser();
    GroupedGridModel *m = b->qrySample;
    // Rows are read in batches, so the test waits until the group counts are known before reading
    // the footer.
    QTRY_VERIFY(m->countsKnown());
    QCOMPARE(b->pnlFooter->text(), QStringLiteral("Samples: 231"));
    const int read = m->rowsRead(0);
    // Fewer than 230 rows of group 0 have been read, so the selection below has to cover rows the
    // grid has not loaded.
    QVERIFY(read < 230);
    // The first row is current and selected.
    QCOMPARE(uuids(b->SelectedSamples()), QStringList{inOrder.first()});

    b->btnSelectAll->click();
    // Select All reads no further rows, yet SelectedSamples still returns all 231 samples with
    // their statuses.
    QCOMPARE(m->rowsRead(0), read);
    QList<TSampleBrowserFrm::SelectedSample> all = b->SelectedSamples();
    QCOMPARE(all.size(), 231);
    QCOMPARE(uuids(all), inOrder + QStringList{other});
    QCOMPARE(all.first().status, QStringLiteral("ENTERED"));

    // Ctrl+click takes one out; rows read later come selected.
    const int code = m->columnIndex(QStringLiteral("CODE"));
    // The second row of group 0 in the CODE column; it is scrolled into view so that visualRect
    // gives a clickable point.
    const QModelIndex second = m->index(1, code, m->groupIndex(0));
    b->grdSampleView->scrollTo(second);
    QTest::mouseClick(b->grdSampleView->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      b->grdSampleView->visualRect(second).center());
    all = b->SelectedSamples();
    QCOMPARE(all.size(), 230);
    QVERIFY(!uuids(all).contains(inOrder.at(1)));
    // Reading more of group 0 brings in row number `read`, the first new row, and it arrives
    // already selected.
    m->fetchGroup(0);
    QVERIFY(b->grdSampleView->selectionModel()->isRowSelected(read, m->groupIndex(0)));

    // A plain click picks one row only.
    QTest::mouseClick(b->grdSampleView->viewport(), Qt::LeftButton, Qt::NoModifier,
                      b->grdSampleView->visualRect(second).center());
    // A click without a modifier replaces the whole selection, including the select-all state.
    QCOMPARE(uuids(b->SelectedSamples()), QStringList{inOrder.at(1)});
    // Picks keep their order.
    const QModelIndex fifth = m->index(4, code, m->groupIndex(0));
    QTest::mouseClick(b->grdSampleView->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      b->grdSampleView->visualRect(fifth).center());
    QTest::mouseClick(b->grdSampleView->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      b->grdSampleView->visualRect(m->index(0, code, m->groupIndex(0))).center());
    // The picks come back in click order (second, fifth, first), not in row order.
    QCOMPARE(uuids(b->SelectedSamples()), (QStringList{inOrder.at(1), inOrder.at(4), inOrder.at(0)}));

    // Export to XML takes the selection as it is, and nothing without one.
    QVERIFY(!b->actExportToXML->isEnabled());
    QCOMPARE(b->actExportToXML->toolTip(), TSampleBrowserFrm::NotAvailableText());
    QList<QStringList> exported;
    TSampleBrowserFrm::SetXmlRangeExporter([&](QWidget *, const QStringList &range) { exported << range; });
    // Refreshing re-reads the list but keeps the three picks in their click order.
    b->RefreshData();
    QCOMPARE(uuids(b->SelectedSamples()), (QStringList{inOrder.at(1), inOrder.at(4), inOrder.at(0)}));
    b->btnClearSelection->click();
    QVERIFY(b->actExportToXML->isEnabled());
    QVERIFY(b->SelectedSamples().isEmpty());
    b->actExportToXML->trigger();
    // With nothing selected, the exporter is not called at all.
    QVERIFY(exported.isEmpty());
    b->btnSelectAll->click();
    b->actExportToXML->trigger();
    // The exporter is reset because the lambda refers to the local `exported`, which goes out of
    // scope when this test ends.
    TSampleBrowserFrm::SetXmlRangeExporter({});
    QCOMPARE(exported, QList<QStringList>{inOrder + QStringList{other}});
}

void TestSampleBrowserActions::printReportRefusesAMixedSelection()
{
    const QString done1 = addSample({QStringLiteral("C1"), QStringLiteral("COMPLETE")});
    const QString done2 = addSample({QStringLiteral("C2"), QStringLiteral("COMPLETE")});
    const QString open = addSample({QStringLiteral("X1"), QStringLiteral("EXPORTED")});
    QTemporaryDir pdfs;
    // Reports are written as PDF files into the temporary directory while `scope` is alive, so the
    // test can count and read them.
    PdfFileOutput output(pdfs.path());
    const ScopedReportOutput scope(&output);
    TSampleBrowserFrm *b = openBrowser();
    b->dteStart->setDate(QDate(2000, 1, 1));
    b->SelectTab(QStringLiteral("ALL"));
    listedCodes(*b);

    // The current row is complete, one of the selected is not: nothing is printed.
    makeCurrent(*b, QStringLiteral("C1"));
    // Selecting all includes X1, which is still EXPORTED, while the current row C1 is complete.
    b->grdSampleView->selectAll();
    b->actPrintReport->trigger();
    QCOMPARE(m_prompter.texts(), QStringList{"Sample report can only be run on complete samples!"});
    QVERIFY(output.files().isEmpty());

    // A sample completed since the list was read counts as it is now.
    m_store->db.exec(QStringLiteral("UPDATE SAMPLE SET SAMPLE_STATUS__CODE = 'COMPLETE' WHERE UNIQUE_UUID = ?"), {open});
    m_prompter.clear();
    b->actPrintReport->trigger();
    // On failure the message shows every prompt text that was recorded.
    QVERIFY2(m_prompter.calls().isEmpty(), qPrintable(m_prompter.texts().join(QLatin1Char('\n'))));
    QCOMPARE(output.files().size(), 1);
    const QString text = ReportTools::pdfText(output.files().first());
    for (const QString &code : {QStringLiteral("C1"), QStringLiteral("C2"), QStringLiteral("X1")})
        QVERIFY2(text.contains(QStringLiteral("Food of ") + code), qPrintable(code));
    // done1 and done2 are only set up as data; these macros silence the unused-variable warnings.
    Q_UNUSED(done1)
    Q_UNUSED(done2)
}

void TestSampleBrowserActions::paneAndResultReportShowTheSameOutcomes_data()
{
    QTest::addColumn<QString>("personality");
    QTest::addColumn<bool>("sent");  // the server's outcome, as a demo sample carries it
    QTest::addColumn<bool>("local"); // a row of the local outcome table
    QTest::addColumn<QStringList>("rows");
    // Both personalities get three rows: outcome only in the sample's CDS_OUTCOMES blob, only in
    // the local OUTCOME table, or in both. Each expected row reads as FAIL_CODE_2, a space, then
    // DETAILS.
    for (const char *personality : {"FOOD", "ANIMAL FEED"}) {
        const QString p = QLatin1String(personality);
        QTest::addRow("%s, sent", personality) << p << true << false << QStringList{"S Satisfactory"};
        QTest::addRow("%s, local", personality) << p << false << true << QStringList{"L2 Label lacks the allergen"};
        QTest::addRow("%s, both", personality)
            << p << true << true << QStringList{"S Satisfactory", "L2 Label lacks the allergen"};
    }
}

// Whatever the sample's outcomes were handed over in, the pane lists what its result report prints.
void TestSampleBrowserActions::paneAndResultReportShowTheSameOutcomes()
{
    QFETCH(QString, personality);
    QFETCH(bool, sent);
    QFETCH(bool, local);
    QFETCH(QStringList, rows);
    // A one-row outcome table with the fields ResultBlobs expects; it is written into the sample
    // only when `sent` is true.
    DataTable outcomes(ResultBlobs::outcomeFields());
    outcomes.appendRow({QStringLiteral("1"), QStringLiteral("S"), QStringLiteral("Satisfactory")});
    Sample sample{QStringLiteral("C1"), QStringLiteral("COMPLETE")};
    sample.recordType = personality;
    // When `sent` is false, CDS_OUTCOMES is stored as a null QVariant.
    addSample(sample, {{"CDS_OUTCOMES", sent ? QVariant(ResultBlobs::writeOutcomes(outcomes)) : QVariant()}});
    if (local)
        m_store->db.exec(QStringLiteral("INSERT INTO OUTCOME (SAMPLE__CODE, FAIL_GROUP, FAIL_CODE_2, DETAILS) "
                                        "VALUES ('C1', 'Labelling', 'L2', 'Label lacks the allergen')"));
    QTemporaryDir pdfs;
    PdfFileOutput output(pdfs.path());
    const ScopedReportOutput scope(&output);
    // The browser is built here with the configuration matching the row's personality. FormCreate
    // runs before InitialiseDefaults.
    auto b = std::make_unique<ProfiledBrowser>(&m_owner, personality == QLatin1String("FOOD")
                                                             ? SampleBrowserConfig::food()
                                                             : SampleBrowserConfig::animalFeed());
    b->FormCreate();
    b->InitialiseDefaults(std::make_unique<TDefaultInfo>());
    b->SelectTab(QStringLiteral("COMPLETE"));
    listedCodes(*b);
    makeCurrent(*b, QStringLiteral("C1"));
    // QTRY_COMPARE retries until the pane holds the expected number of rows, so a pane filled only
    // after the current row changes is waited for.
    QTRY_COMPARE(b->memOutcomes->rowCount(), rows.size());
    QStringList shown;
    const DataTable &pane = b->memOutcomes->table();
    // Each pane row is turned into "code details" so it can be compared with the data row's
    // `rows`.
    for (int r = 0; r < pane.rowCount(); ++r)
        shown << pane.value(r, QStringLiteral("FAIL_CODE_2")).toString() + QLatin1Char(' ') +
                     pane.value(r, QStringLiteral("DETAILS")).toString();
    QCOMPARE(shown, rows);
    QVERIFY(!b->grdOutcomes->isColumnHidden(pane.indexOf(QStringLiteral("FAIL_CODE_2"))));
    QVERIFY(!b->grdOutcomes->isColumnHidden(pane.indexOf(QStringLiteral("DETAILS"))));

    b->grdSampleView->selectAll();
    b->actPrintReport->trigger();
    QVERIFY2(m_prompter.calls().isEmpty(), qPrintable(m_prompter.texts().join(QLatin1Char('\n'))));
    QCOMPARE(output.files().size(), 1);
    // simplified collapses the PDF text's whitespace, so a row split across spaces or line breaks
    // still matches.
    const QString printed = ReportTools::pdfText(output.files().first()).simplified();
    for (const QString &row : rows)
        QVERIFY2(printed.contains(row), qPrintable(row + QStringLiteral(" not printed in: ") + printed));
    // Each source must also be absent when it was not given, so neither the pane nor the report
    // invents an outcome.
    if (!local)
        QVERIFY(!printed.contains(QStringLiteral("Label lacks")));
    if (!sent)
        QVERIFY(!printed.contains(QStringLiteral("Satisfactory")));
}

void TestSampleBrowserActions::officeUpdateMovesEverySelectedSample()
{
    // A second office, ABC02 "South Office", under authority ABC; V1 is expected to keep ABC01.
    m_store->db.exec(QStringLiteral("INSERT INTO LOCAL_AUTH_OFFICE (UNIQUE_UUID, CODE, OFFICE_CODE, DESCRIPTION, "
                                    "LOCAL_AUTHORITY__CODE, FLAG_DELETED) VALUES ('00000000-0000-0000-0000-0000000000B1', "
                                    "'ABC02', '02', 'South Office', 'ABC', 'F')"));
    for (int i = 1; i <= 300; ++i)
        addSample({QStringLiteral("S%1").arg(i, 3, 10, QLatin1Char('0'))});
    const QString other = addSample({QStringLiteral("V1"), QStringLiteral("VALIDATED")});
    QStringList asked;
    // The chooser counts its calls and always picks ABC02.
    TSampleBrowserFrm::SetOfficeChooser([&asked](QWidget *) {
        asked << QStringLiteral("asked");
        return QStringLiteral("ABC02");
    });
    TSampleBrowserFrm *b = openBrowser();
    QVERIFY(b->actUpdateSampleOffice->isEnabled());
    QTRY_VERIFY(b->qrySample->countsKnown());
    // Fewer than 300 rows have been read, yet all 300 S samples are moved below.
    QVERIFY(b->qrySample->rowsRead(0) < 300);
    b->grdSampleView->selectAll();
    m_prompter.queueAnswer(true);
    b->actUpdateSampleOffice->trigger();
    QCOMPARE(asked.size(), 1);
    // The question names the chosen office by its description, and a confirmation follows the
    // update.
    QCOMPARE(m_prompter.texts(), (QStringList{"Update selected Samples office to: South Office?", "Samples updated"}));
    QCOMPARE(m_store->db.scalar(QStringLiteral("SELECT COUNT(*) FROM SAMPLE WHERE LOCAL_AUTH_OFFICE__CODE = 'ABC02' "
                                               "AND LOCAL_AUTH_OFFICE_DESCRIPTION = 'South Office'"))
                 .toInt(),
             300);
    QCOMPARE(m_store->db.scalar(QStringLiteral("SELECT LOCAL_AUTH_OFFICE__CODE FROM SAMPLE WHERE UNIQUE_UUID = ?"), {other})
                 .toString(),
             QStringLiteral("ABC01"));
    // The list shows the moved samples.
    QCOMPARE(b->qrySample->value(b->grdSampleView->currentIndex(), QStringLiteral("LOCAL_AUTH_OFFICE__CODE")).toString(),
             QStringLiteral("ABC02"));

    // A cancelled pick changes nothing and asks nothing.
    TSampleBrowserFrm::SetOfficeChooser([](QWidget *) { return QStringLiteral("CANCELLED"); });
    m_prompter.clear();
    b->actUpdateSampleOffice->trigger();
    QVERIFY(m_prompter.calls().isEmpty());
}

void TestSampleBrowserActions::editorAndExportGoThroughTheirOpeners()
{
    const QString uuid = addSample({QStringLiteral("E1")});
    TSampleBrowserFrm *b = openBrowser();
    // Without the editor and the export engine their actions cannot be used.
    QVERIFY(!b->actShowNewSample->isEnabled());
    QVERIFY(!b->actExportRecords->isEnabled());
    QCOMPARE(b->actShowNewSample->toolTip(), TSampleBrowserFrm::NotAvailableText());

    QStringList opened;
    // Another personality's editor is not this browser's.
    TSampleBrowserFrm::SetSampleEditorOpener(QStringLiteral("ANIMAL FEED"), [&](QWidget *, const QString &u) {
        opened << QStringLiteral("ANIMAL FEED|") + u;
    });
    QVERIFY(!b->actShowNewSample->isEnabled());
    // The opener checks that it is handed the browser as owner, then stands in for an editor that
    // saves a change.
    TSampleBrowserFrm::SetSampleEditorOpener(QStringLiteral("FOOD"), [&](QWidget *owner, const QString &u) {
        QCOMPARE(owner, b);
        opened << QStringLiteral("FOOD|") + u;
        // The editor saves a change the browser shows once it is back.
        m_store->db.exec(QStringLiteral("UPDATE SAMPLE SET FOOD_DESCRIPTION = 'Edited' WHERE UNIQUE_UUID = ?"), {uuid});
    });
    QStringList wizards;
    // Records the personality and whether the wizard exports to a file or to the laboratory.
    TSampleExportDM::SetWizardOpener([&](TSampleExportDM &, const QString &personality, bool toFile) {
        wizards << personality + (toFile ? QStringLiteral("|file") : QStringLiteral("|lab"));
    });
    // Each call builds a fresh export module over Maindm with default central-server settings.
    TSampleBrowserFrm::SetExportModuleFactory([this]() {
        return std::make_unique<TSampleExportDM>(*Maindm, []() { return CentralServerSettings(); });
    });
    b->SelectTab(QStringLiteral("ENTERED"));
    QVERIFY(b->actShowNewSample->isEnabled());
    // A new sample is opened with an empty uuid; activating a row opens that row's uuid.
    b->actShowNewSample->trigger();
    b->grdSampleView->rowActivated(b->grdSampleView->currentKey());
    QCOMPARE(opened, (QStringList{"FOOD|", "FOOD|" + uuid}));
    // The grid re-reads the current row after the editor returns, so the edit made in the store is
    // shown.
    QCOMPARE(b->qrySample->value(b->grdSampleView->currentIndex(), QStringLiteral("FOOD_DESCRIPTION")).toString(),
             QStringLiteral("Edited"));
    b->actExportRecords->trigger();
    b->actExportToFile->trigger();
    // actExportRecords opens the laboratory wizard and actExportToFile opens the file wizard, both
    // for FOOD.
    QCOMPARE(wizards, (QStringList{"FOOD|lab", "FOOD|file"}));
    // Both hooks are cleared because their lambdas refer to this test's local lists.
    TSampleExportDM::SetWizardOpener({});
    TSampleBrowserFrm::SetSampleEditorOpener(QStringLiteral("ANIMAL FEED"), {});

    // Ctrl+Alt+D switches the report designer on and off.
    QVERIFY(!Maindm->ReportDesignEnabled);
    QCOMPARE(b->actDesignReport->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+D")));
    // Each trigger flips Maindm->ReportDesignEnabled.
    b->actDesignReport->trigger();
    QVERIFY(Maindm->ReportDesignEnabled);
    b->actDesignReport->trigger();
    QVERIFY(!Maindm->ReportDesignEnabled);
}

void TestSampleBrowserActions::tabRulesDecideTheRecordActions()
{
    TSampleBrowserFrm *b = openBrowser();
    struct Case
    {
        const char *tab;
        bool prosecution, outcomes;
    };
    // Prosecution updates are allowed only on COMPLETE. Both outcome actions are allowed on
    // COMPLETE, EXPORTED and CANCELLED. Neither is allowed on ENTERED or ALL.
    for (const Case &c : {Case{"COMPLETE", true, true}, Case{"EXPORTED", false, true}, Case{"CANCELLED", false, true},
                          Case{"ENTERED", false, false}, Case{"ALL", false, false}}) {
        b->SelectTab(QLatin1String(c.tab));
        // The static rule check and the action's enabled state must agree for every tab.
        QCOMPARE(TSampleBrowserFrm::RuleAllows(b->actUpdateProsecution), c.prosecution);
        QCOMPARE(TSampleBrowserFrm::RuleAllows(b->actLabellingOutcomes), c.outcomes);
        QCOMPARE(TSampleBrowserFrm::RuleAllows(b->actLAEnforcementOutcomes), c.outcomes);
        // Duplication, templates and the server's records follow the tabs.
        QVERIFY(b->actDuplicateSample->isEnabled());
        QVERIFY(b->actMailMergeSamples->isEnabled());
        QCOMPARE(b->actUpdateProsecution->isEnabled(), c.prosecution);
        QCOMPARE(b->actLabellingOutcomes->isEnabled(), c.outcomes);
        QCOMPARE(b->actLAEnforcementOutcomes->isEnabled(), c.outcomes);
        QVERIFY(b->actCreateTemplate->isEnabled());
        QVERIFY(b->actViewTemplates->isEnabled());
    }
    // These two stay enabled after the last tab, ALL.
    QVERIFY(b->actFullCollapseGroups->isEnabled());
    QVERIFY(b->actPrintSample->isEnabled());
}

QTEST_MAIN(TestSampleBrowserActions)
#include "tst_samplebrowseractions.moc"
