/*
 * Shows one report in a print preview. preparePrinter picks and sets up the printer before the
 * base dialog exists, the private constructor hands it to QPrintPreviewDialog and keeps it in
 * m_printer, and each paint request renders the report onto the printer the preview passes. A
 * toolbar action saves the report as PDF through a file chooser that can be replaced. A notice
 * made by preparePrinter is shown as a banner above the pages.
 */
#include "reports/ui/ReportPreview.h"

#include "base/AtomicFile.h"
#include "base/ProductNames.h"
#include "base/Prompter.h"
#include "base/VarnexError.h"
#include "reports/ReportDocument.h"

#include <QBoxLayout>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QToolBar>

namespace {

// Formats a size with at most four significant digits and no trailing zeros, so 62.0 gives "62"
// and 101.6 gives "101.6".
QString millimetres(double value)
{
    return QString::number(value, 'g', 4);
}

} // namespace

// Static and run before the base class is built, because QPrintPreviewDialog needs its printer at
// construction; the public constructor delegates through it for that reason. A named printer that
// is not installed leaves the default printer in place, but only a custom-size page gets a notice,
// and an empty name gives none.
ReportPreviewDialog::Prepared ReportPreviewDialog::preparePrinter(const ReportDocument &document)
{
    auto *printer = new QPrinter(QPrinter::HighResolution);
    QString notice;
    const ReportPageSetup &page = document.definition().page;
    if (!page.printer.isEmpty()) {
        if (QPrinterInfo::availablePrinterNames().contains(page.printer)) {
            printer->setPrinterName(page.printer);
        } else if (page.customSize) {
            // Label stock: the default printer prints it at the label's own size, which is worth
            // knowing before the labels come out on a sheet of paper. A report on a paper size
            // (the labels on A4 sheets) simply goes to the default printer, like any form.
            const QString fallback = QPrinterInfo::defaultPrinterName();
            // With no default printer either, %2 is empty and the message names no fallback.
            notice = QStringLiteral("The label printer \"%1\" is not installed: the labels print on the default printer%2 "
                                    "at label size, %3 x %4 mm.")
                         .arg(page.printer,
                              fallback.isEmpty() ? QString() : QStringLiteral(" (\"%1\")").arg(fallback),
                              millimetres(page.size().width()), millimetres(page.size().height()));
        }
    }
    // The report places everything itself, margins included.
    printer->setFullPage(true);
    printer->setPageLayout(document.pageLayout());
    printer->setDocName(document.title());
    printer->setCreator(Varnex::ProgramName);
    return {printer, notice};
}

ReportPreviewDialog::ReportPreviewDialog(const ReportDocument &document, QWidget *parent)
    : ReportPreviewDialog(document, preparePrinter(document), parent)
{
}

ReportPreviewDialog::ReportPreviewDialog(const ReportDocument &document, Prepared prepared, QWidget *parent)
    : QPrintPreviewDialog(prepared.printer, parent), m_document(document), m_printer(prepared.printer),
      m_notice(prepared.notice)
{
    setWindowTitle(QStringLiteral("%1 - %2").arg(document.title(), Varnex::ProgramName));
    // VarnexError is caught inside the slot so that a failed render shows a message and does not
    // leave through Qt's signal delivery.
    connect(this, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *printer) {
        try {
            m_document.render(*printer);
        } catch (const VarnexError &e) {
            Prompter::current().error(Varnex::ProgramName, e.message());
        }
    });
    if (auto *toolBar = findChild<QToolBar *>()) {
        toolBar->addSeparator();
        QAction *save = toolBar->addAction(QIcon::fromTheme(QStringLiteral("document-save-as")), QStringLiteral("Save as PDF..."));
        save->setObjectName(QStringLiteral("actSaveAsPdf"));
        save->setToolTip(QStringLiteral("Save the report as a PDF file"));
        connect(save, &QAction::triggered, this, [this] { saveAsPdf(); });
    }
    if (!m_notice.isEmpty()) {
        m_noticeLabel = new QLabel(m_notice, this);
        m_noticeLabel->setObjectName(QStringLiteral("lblPrinterNotice"));
        m_noticeLabel->setWordWrap(true);
        m_noticeLabel->setStyleSheet(QStringLiteral("QLabel { background: #fff4c2; border: 1px solid #d8b600; padding: 6px; }"));
        if (auto *box = qobject_cast<QBoxLayout *>(layout()))
            box->insertWidget(0, m_noticeLabel); // a banner across the top
    }
    m_chooseFile = [this](const QString &suggested) {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Save as PDF"), suggested, QStringLiteral("PDF files (*.pdf)"));
    };
    resize(900, 800);
}

ReportPreviewDialog::~ReportPreviewDialog() = default;

QString ReportPreviewDialog::notice() const
{
    return m_notice;
}

bool ReportPreviewDialog::saveAsPdf()
{
    QString name = m_document.title();
    // Characters that file systems refuse, and control characters, become underscores in the
    // suggested name: the title "Q1/Q2: sales" is offered as "Q1_Q2_ sales.pdf" in the home
    // folder.
    name.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f]")), QStringLiteral("_"));
    const QString path = m_chooseFile(QDir::home().filePath(name + QStringLiteral(".pdf")));
    if (path.isEmpty())
        return false;
    try {
        QString error;
        // A write failure is turned into a VarnexError so that it and a failure inside toPdf reach
        // the same message and the same false result.
        if (!saveFileAtomically(path, m_document.toPdf(), &error))
            throw VarnexError(error);
    } catch (const VarnexError &e) {
        Prompter::current().error(Varnex::ProgramName, e.message());
        return false;
    }
    return true;
}

void ReportPreviewOutput::show(const ReportDocument &document)
{
    // The dialog lives on the stack only for the modal exec, so the document reference just has to
    // outlive this call.
    ReportPreviewDialog dialog(document, m_parent);
    dialog.exec();
}
