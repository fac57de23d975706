/*
 * Builds preview dialogs over the built-in report definitions and checks what they tell the user
 * and what they write. builtIn reads a definition from the compiled-in resources. It fills a
 * one-row sample table with a string column for every name the report's items use, so each report
 * has something to print. The printer tests look only at the notice text and the notice label, and
 * skip when the label printer the report names is installed, because the notice then has nothing
 * to report. The PDF test replaces the dialog's file chooser with a lambda, so saving runs without
 * a file dialog.
 */
#include "reports/ui/ReportPreview.h"

#include "../ReportTools.h"
#include "reports/ReportDocument.h"
#include "support/TestFiles.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <QTest>

// Q_INIT_RESOURCE declares a function at global scope, so the call sits in a plain function
// outside the anonymous namespace below.
static void initReportResources()
{
    Q_INIT_RESOURCE(reports);
}

namespace {

// Returns a document over the named built-in report, or throws std::runtime_error when the
// resource cannot be opened.
ReportDocument builtIn(const QString &name)
{
    initReportResources();
    QFile file(QStringLiteral(":/reports/%1.xml").arg(name));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("no built-in report");
    ReportData data;
    // CODE is present for every report, whatever its items name.
    data.samples = DataTable({{QStringLiteral("CODE"), FieldType::String, 0, 0, true}});
    const ReportDefinition definition = ReportDefinition::read(file.readAll(), file.fileName());
    // Every name an item uses, in its parts or as its own name, becomes a string column unless it
    // is empty or already present, or the item is of kind Value.
    for (const ReportBand &band : definition.bands)
        for (const ReportItem &item : band.items)
            for (const QString &column : item.parts + QStringList{item.name})
                if (item.kind != ItemKind::Value && !column.isEmpty() && data.samples.indexOf(column) < 0)
                    data.samples.addField({column, FieldType::String, 0, 0, false});
    QVariantList row;
    // Builds one row of readable values: CODE gets a fixed sample code and every other column gets
    // 'Demo ' plus its lower-cased name, so PREMISES_NAME reads 'Demo premises_name'.
    for (const FieldDef &f : data.samples.fields())
        row << (f.name == QLatin1String("CODE") ? QStringLiteral("DEMO0990001") : QStringLiteral("Demo ") + f.name.toLower());
    data.samples.appendRow(row);
    // Results and outcomes each get one empty table with the sample columns.
    data.results.append(DataTable(data.samples.fields()));
    data.outcomes.append(DataTable(data.samples.fields()));
    return ReportDocument(definition, data);
}

} // namespace

class TestReportPreview : public QObject
{
    Q_OBJECT
private slots:
    void missingLabelPrinterIsNamed();
    void formsNameNoPrinter();
    void a4LabelsGoToTheDefaultPrinterUnannounced();
    void saveAsPdfWritesTheReport();
};

void TestReportPreview::missingLabelPrinterIsNamed()
{
    if (QPrinterInfo::availablePrinterNames().contains(QStringLiteral("Smart Label Printer 200 & 420")))
        QSKIP("the label printer is installed here");
    const ReportDocument label = builtIn(QStringLiteral("Label"));
    ReportPreviewDialog dialog(label);
    QVERIFY2(dialog.notice().startsWith(QStringLiteral("The label printer \"Smart Label Printer 200 & 420\" is not installed: "
                                                       "the labels print on the default printer")),
             qPrintable(dialog.notice()));
    // The notice ends with the label size the report declares.
    QVERIFY(dialog.notice().endsWith(QLatin1String("at label size, 102 x 54 mm.")));
    // The notice is shown in a label found by its object name, and its text must match the notice
    // exactly.
    auto *shown = dialog.findChild<QLabel *>(QStringLiteral("lblPrinterNotice"));
    QVERIFY(shown);
    QCOMPARE(shown->text(), dialog.notice());
    dialog.show();
    // isVisible only means something once the dialog is on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(shown->isVisible());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Sample label - Varnex Desktop"));
}

void TestReportPreview::formsNameNoPrinter()
{
    const ReportDocument form = builtIn(QStringLiteral("FoodForm"));
    ReportPreviewDialog dialog(form);
    QVERIFY(dialog.notice().isEmpty());
    // A report that names no printer gets no notice label at all, not merely a hidden one.
    QVERIFY(!dialog.findChild<QLabel *>(QStringLiteral("lblPrinterNotice")));
}

void TestReportPreview::a4LabelsGoToTheDefaultPrinterUnannounced()
{
    if (QPrinterInfo::availablePrinterNames().contains(QStringLiteral("Smart Label Printer 200 & 420")))
        QSKIP("the label printer is installed here");
    // A4 sheets of labels print on an ordinary printer: no word of a missing label printer, nor of
    // an A4 page called a label size.
    const ReportDocument sheet = builtIn(QStringLiteral("A4Label"));
    ReportPreviewDialog dialog(sheet);
    QVERIFY2(dialog.notice().isEmpty(), qPrintable(dialog.notice()));
    // As with forms, the notice label is not created.
    QVERIFY(!dialog.findChild<QLabel *>(QStringLiteral("lblPrinterNotice")));
}

void TestReportPreview::saveAsPdfWritesTheReport()
{
    const ReportDocument form = builtIn(QStringLiteral("FoodForm"));
    ReportPreviewDialog dialog(form);
    QAction *save = dialog.findChild<QAction *>(QStringLiteral("actSaveAsPdf"));
    QVERIFY(save);
    QTemporaryDir dir;
    QString suggested;
    QString chosen;
    // The chooser receives the suggested path and returns the path to write, where an empty return
    // means cancelled. Both strings are captured by reference, so setting chosen later changes
    // what the next save gets.
    dialog.setFileChooser([&](const QString &s) {
        suggested = s;
        return chosen;
    });
    QVERIFY(!dialog.saveAsPdf()); // cancelled
    // Even a cancelled save offered a suggestion: the report's title with .pdf.
    QVERIFY(suggested.endsWith(QLatin1String("/Food sample submission form.pdf")));
    chosen = dir.filePath(QStringLiteral("form.pdf"));
    // Triggering the action goes through the same chooser, which now returns a path in the
    // temporary directory.
    save->trigger();
    // A PDF file begins with the %PDF- header.
    QVERIFY(readAll(chosen).startsWith("%PDF-"));
    // The form itself, not only a valid file: its title and the sample's values read back.
    const QString text = ReportTools::pdfText(chosen);
    QVERIFY2(text.contains(QLatin1String("DEMO0990001")), qPrintable(text));
    QVERIFY2(text.contains(QLatin1String("Demo premises_name")), qPrintable(text));
}

QTEST_MAIN(TestReportPreview)
#include "tst_reportpreview.moc"
