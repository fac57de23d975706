/*
 * Provides a modal helper that shows a declaration's text beside a check list of captions. The
 * constructor lays out the two boxes side by side and routes every button through an action or a
 * lambda. SetText and Text pass the text through TextLines in opposite directions, so a caller
 * should set the text, show the form, and read Text only when Result is true. "Add selected" never
 * clears the checks, so pressing it twice appends the same captions twice.
 */
#include "samples/ui/labels/LabelNoticeList_FRM.h"

#include "reference/TextLines.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TLabelNoticeListFrm::TLabelNoticeListFrm(QObject *AOwner, const QString &caption, const QString &listCaption,
                                         const QStringList &items)
    : TBasefrm(AOwner)
{
    setWindowTitle(caption);
    resize(760, 460);
    auto *layout = new QVBoxLayout(this);
    auto *columns = new QHBoxLayout;
    auto *textBox = new QGroupBox(caption, this);
    auto *textLayout = new QVBoxLayout(textBox);
    memNotice = new QPlainTextEdit(textBox);
    memNotice->setObjectName(QStringLiteral("memNotice"));
    // Tab moves on, as in every other entry, and puts no tab character into the text.
    memNotice->setTabChangesFocus(true);
    textLayout->addWidget(memNotice);
    columns->addWidget(textBox, 1);
    auto *listBox = new QGroupBox(listCaption, this);
    auto *listLayout = new QVBoxLayout(listBox);
    lstItems = new QListWidget(listBox);
    lstItems->setObjectName(QStringLiteral("lstItems"));
    lstItems->setWordWrap(true);
    for (const QString &text : items) {
        auto *item = new QListWidgetItem(text, lstItems);
        // Without ItemIsSelectable, rows can be checked but not selected. Only the check state is
        // read later.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    listLayout->addWidget(lstItems);
    columns->addWidget(listBox, 1);
    layout->addLayout(columns, 1);

    actAddSelected = new QAction(QStringLiteral("Add selected"), this);
    actSave = new QAction(QStringLiteral("Save"), this);
    auto *buttons = new QHBoxLayout;
    auto *add = new QPushButton(actAddSelected->text(), this);
    auto *save = new QPushButton(actSave->text(), this);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    buttons->addWidget(add);
    buttons->addStretch(1);
    buttons->addWidget(save);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    // The buttons trigger the actions instead of calling the handlers. Triggering an action any
    // other way therefore runs the same code.
    connect(add, &QPushButton::clicked, actAddSelected, &QAction::trigger);
    connect(save, &QPushButton::clicked, actSave, &QAction::trigger);
    connect(actAddSelected, &QAction::triggered, this, [this]() { actAddSelectedExecute(); });
    connect(actSave, &QAction::triggered, this, [this]() {
        // Result is set before done(), so whoever reads Result after the dialog ends sees true
        // only when Save was pressed.
        Result = true;
        done(QDialog::Accepted);
    });
    connect(close, &QPushButton::clicked, this, [this]() {
        Result = false;
        done(QDialog::Rejected);
    });
}

void TLabelNoticeListFrm::SetText(const QString &text)
{
    memNotice->setPlainText(TextLines::forEditor(text));
}

QString TLabelNoticeListFrm::Text() const
{
    // Mirrors SetText: the editor's text goes back through TextLines::forStore.
    return TextLines::forStore(memNotice->toPlainText());
}

void TLabelNoticeListFrm::actAddSelectedExecute()
{
    // Rows are walked in list order, so captions come out in list order, not click order. For
    // example, with "Milk" in row 3 and "Eggs" in row 1 both checked, "Eggs" is appended first and
    // then "Milk", each as a new paragraph after the existing text.
    for (int i = 0; i < lstItems->count(); ++i) {
        if (lstItems->item(i)->checkState() == Qt::Checked)
            memNotice->appendPlainText(lstItems->item(i)->text());
    }
}
