/*
 * The postbox variant of the laboratory export wizard. It puts a comment box on the send page and
 * supplies the officers query. Each entry to the send page refills the comment with the engine's
 * cover text for the chosen laboratory and officers, and Send hands the delivery to the engine.
 * The delivery's outcome comes back through a callback that reaches SendFinished only while the
 * wizard still exists.
 */
#include "exchange/ui/ExportLab_FRM.h"

#include "base/ProductNames.h"
#include "base/Prompter.h"
#include "exchange/SampleExport_DM.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

TExportLabFrm::TExportLabFrm(QObject *AOwner) : TExportLabWizard(AOwner)
{
    SetSendTitles(QStringLiteral("Send to laboratory"),
                  QStringLiteral("Enter a comment or special instruction if required, then click the 'Send samples' "
                                 "button to transmit the samples to the designated lab."));
    memComment = new QPlainTextEdit(JvwSend);
    memComment->setObjectName(QStringLiteral("memComment"));
    // Tab moves on, as in every other entry, and puts no tab character into the text.
    memComment->setTabChangesFocus(true);
    SendContent()->addWidget(memComment, 1);
    // FinishSendPage appends btnSend and the busy bar below whatever is already in SendContent(),
    // so the comment box must be added first.
    FinishSendPage();
    // btnSend exists only once FinishSendPage has run, so its caption is set afterwards.
    btnSend->setText(QStringLiteral("Send file"));
    lblBusy->setText(QStringLiteral("Sending the samples to the laboratory's postbox..."));
}

QString TExportLabFrm::OfficersSql() const
{
    // GROUP BY lists each officer name once, however many matching samples that officer has.
    return QStringLiteral("SELECT SO.NAME FROM SAMPLE_OFFICER SO "
                          "JOIN SAMPLE S ON S.SAMPLE_OFFICER__CODE = SO.CODE "
                          "WHERE S.SAMPLE_STATUS__CODE = :STATUS AND S.RECORD_TYPE = :PERSONALITY "
                          "AND SO.NAME IS NOT NULL GROUP BY SO.NAME");
}

void TExportLabFrm::EnterSendPage()
{
    // Every entry takes a new batch number, and the comment starts again from the cover text.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // With no laboratory selected this is -1, and QList::value then yields an empty code
        // rather than failing.
        const int lab = SelectedLab();
        memComment->setPlainText(
            Engine()->GetTextToSendToLab(FPersonality, FLabCodes.value(lab).first, LabName(lab), FOfficerList));
    } catch (const VarnexError &e) {
        // The box is emptied so that no cover text from an earlier entry is left to be sent.
        memComment->clear();
        QApplication::restoreOverrideCursor();
        Prompter::current().error(Varnex::ProgramName, e.message());
        return;
    }
    QApplication::restoreOverrideCursor();
}

void TExportLabFrm::Send()
{
    const int lab = SelectedLab();
    const QStringList officers = FOfficerList;
    // The QPointer turns null if the wizard is destroyed before the engine calls back, and the
    // callback then skips SendFinished.
    QPointer<TExportLabFrm> self(this);
    try {
        Engine()->DeliverToLab(FPersonality, FLabCodes.value(lab).first, LabName(lab), memComment->toPlainText(),
                               officers, [self](const BackgroundOutcome<void> &outcome) {
                                   if (self)
                                       self->SendFinished(outcome.ok(), outcome.error);
                               });
    } catch (const VarnexError &e) {
        Prompter::current().error(Varnex::ProgramName, e.message());
        return;
    }
    // The busy state is raised only after DeliverToLab returned, because a thrown error has
    // already returned and left the buttons usable.
    setBusy(true);
}
