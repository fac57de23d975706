/*
 * Fills the wizard's send page with a folder chooser and saves the export into the chosen folder.
 * The folder tree and the path box feed each other. Choosing a row in the tree writes its native
 * path into the box. Typing into the box selects the matching folder in the tree with the
 * selection's signals blocked, so the typed text is never replaced. Every change to the box reruns
 * UpdateButtons, whose SendPossible asks whether a folder is given. Send hands the delivery to the
 * export engine and reports the outcome through SendFinished.
 */
#include "exchange/ui/ExportLabToFile_FRM.h"

#include "exchange/SampleExport_DM.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeView>
#include <QVBoxLayout>

TExportLabToFileFrm::TExportLabToFileFrm(QObject *AOwner) : TExportLabWizard(AOwner)
{
    // The base constructor has already built the send page, so its titles, content layout and send
    // button exist here.
    SetSendTitles(QStringLiteral("Save to file"),
                  QStringLiteral("Choose the location to save the file to, then click on ''Save'' to export the data to "
                                 "that location."));
    // The tree starts at, and stays within, the officer's own folder: other users' folders are
    // not theirs to browse. A folder elsewhere is typed into the path box.
    const QString home = QDir::homePath();
    ShellModel = new QFileSystemModel(this);
    // Only folders are listed, without "." and "..", since a folder is all that is chosen here.
    ShellModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    ShellModel->setRootPath(home);
    ShellView = new QTreeView(JvwSend);
    ShellView->setObjectName(QStringLiteral("ShellView"));
    ShellView->setModel(ShellModel);
    // The root index keeps the view within the home folder and its subfolders.
    ShellView->setRootIndex(ShellModel->index(home));
    // Column 0 holds the name; the size, type and date columns are hidden.
    for (int column = 1; column < ShellModel->columnCount(); ++column)
        ShellView->hideColumn(column);
    ShellView->header()->hide();
    ShellView->setSelectionMode(QAbstractItemView::SingleSelection);
    // Nothing is chosen until the officer chooses.
    connect(ShellView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this]() {
        const QModelIndexList chosen = ShellView->selectionModel()->selectedRows();
        if (!chosen.isEmpty())
            edtFolder->setText(QDir::toNativeSeparators(ShellModel->filePath(chosen.first())));
    });

    edtFolder = new QLineEdit(JvwSend);
    edtFolder->setObjectName(QStringLiteral("edtFolder"));
    auto *folderLabel = new QLabel(QStringLiteral("&Folder:"), JvwSend);
    folderLabel->setBuddy(edtFolder);
    // textEdited comes only from typing, not from setText, so a path written by the tree is not
    // fed back into it; textChanged comes from both and keeps Save in step.
    connect(edtFolder, &QLineEdit::textEdited, this, [this](const QString &text) { showFolderInTree(text); });
    connect(edtFolder, &QLineEdit::textChanged, this, [this]() { UpdateButtons(); });
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(folderLabel);
    folderRow->addWidget(edtFolder, 1);
    // The folder row and the tree go above the send button and busy rows, which FinishSendPage
    // adds afterwards.
    SendContent()->addLayout(folderRow);
    SendContent()->addWidget(ShellView, 1);
    FinishSendPage();
    btnSend->setText(QStringLiteral("Save"));
}

QString TExportLabToFileFrm::OfficersSql() const
{
    // Every officer with validated samples, whatever their personality.
    return QStringLiteral("SELECT SO.NAME FROM SAMPLE_OFFICER SO "
                          "JOIN SAMPLE S ON S.SAMPLE_OFFICER__CODE = SO.CODE "
                          "WHERE S.SAMPLE_STATUS__CODE = :STATUS AND SO.NAME IS NOT NULL GROUP BY SO.NAME");
}

QString TExportLabToFileFrm::SelectedFolder() const
{
    // Returned untrimmed; SendPossible trims it only to test for emptiness.
    return edtFolder->text();
}

void TExportLabToFileFrm::SelectFolder(const QString &path)
{
    // setText does not emit textEdited, so the tree is brought in line explicitly.
    edtFolder->setText(path);
    showFolderInTree(path);
}

// A typed folder that the tree holds is shown chosen there; any other leaves the tree unchosen.
void TExportLabToFileFrm::showFolderInTree(const QString &path)
{
    const QString home = QDir::homePath();
    // For example, with home "/home/ann", the typed " /home/ann/out/ " cleans to "/home/ann/out".
    // The check below counts it as in the tree, while "/home/anna" is not, because of the '/'
    // appended to home.
    const QString folder = QDir::cleanPath(QDir::fromNativeSeparators(path.trimmed()));
    const bool inTree = folder == home || folder.startsWith(home + QLatin1Char('/'));
    const QModelIndex index = inTree && QFileInfo(folder).isDir() ? ShellModel->index(folder) : QModelIndex();
    // The text stays as typed; with the selection's signals held back the view repaints by hand.
    const QSignalBlocker quiet(ShellView->selectionModel());
    if (!index.isValid()) {
        ShellView->clearSelection();
        ShellView->viewport()->update();
        return;
    }
    ShellView->scrollTo(index);
    // ClearAndSelect with Rows replaces any earlier choice with the whole row of the typed folder.
    ShellView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ShellView->viewport()->update();
}

void TExportLabToFileFrm::Send()
{
    // Next leaves the laboratory page only with a checked laboratory, so this index points into
    // FLabCodes.
    const int lab = SelectedLab();
    const QStringList officers = FOfficerList;
    // The wait cursor is restored on both paths before SendFinished, which shows a message box.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        Engine()->DeliverToFile(FPersonality, FLabCodes.value(lab).first, LabName(lab), SelectedFolder(), QString(),
                                officers);
    } catch (const VarnexError &e) {
        QApplication::restoreOverrideCursor();
        SendFinished(false, e.message());
        return;
    }
    QApplication::restoreOverrideCursor();
    SendFinished(true, QString());
}
