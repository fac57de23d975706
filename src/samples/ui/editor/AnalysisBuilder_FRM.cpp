/*
 * Builds the analysis builder dialog: a plain-text editor for the analysis text, above a wrapping
 * check list of the names from the "AnalysisCode" pick list. InitialiseDefaults loads the text
 * through TextLines::forEditor, reads and sorts the names, and shows either the list or the
 * empty-list label. actInsertCheckedExecute puts the checked names into the text through
 * AnalysisText::InsertChecked. actSaveExecute converts the text with TextLines::forStore and hands
 * it back. The spin box's column count becomes a grid cell width, which layoutColumns works out
 * again whenever the list's viewport is resized.
 */
#include "samples/ui/editor/AnalysisBuilder_FRM.h"

#include "base/Prompter.h"
#include "reference/OptionalLookupData_DM.h"
#include "reference/TextLines.h"
#include "samples/AnalysisText.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QTextCursor>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

std::optional<QString> TAnalysisBuilderFrm::Edit(TBasefrm *opener, const QString &text, TabSelectionTypes type)
{
    auto defaults = std::make_unique<TAnalysisBuilderFrmDefaults>();
    defaults->InitialText = text;
    defaults->SelectionType = type;
    TBasefrm::CreateAndShow<TAnalysisBuilderFrm>(FormKey(), opener, true, std::move(defaults));
    // The return info is handed back by actSaveExecute; when none of this type is there, the
    // caller gets nullopt.
    if (auto info = TakeReturnInfo<TAnalysisBuilderFrmReturnInfo>(*opener))
        return info->ReturnText;
    return std::nullopt;
}

TAnalysisBuilderFrm::TAnalysisBuilderFrm(QObject *AOwner) : TAdvancedFrm(AOwner)
{
    setWindowTitle(QStringLiteral("Analysis builder"));
    resize(760, 560);
    auto *band = new QLabel(QStringLiteral("  Analysis builder"), RzPanel2);
    QFont bold = band->font();
    bold.setBold(true);
    band->setFont(bold);
    RzPanel2->layout()->addWidget(band);

    auto *layout = new QVBoxLayout(ClientArea);
    auto *textBox = new QGroupBox(QStringLiteral("Analysis text"), ClientArea);
    auto *textLayout = new QVBoxLayout(textBox);
    memAnalysisText = new QPlainTextEdit(textBox);
    memAnalysisText->setObjectName(QStringLiteral("memAnalysisText"));
    // Tab moves on, as in every other entry, and puts no tab character into the text.
    memAnalysisText->setTabChangesFocus(true);
    textLayout->addWidget(memAnalysisText);
    layout->addWidget(textBox, 2);

    auto *typesBox = new QGroupBox(QStringLiteral("Analysis types"), ClientArea);
    auto *typesLayout = new QVBoxLayout(typesBox);
    auto *columnsRow = new QHBoxLayout;
    auto *columnsLabel = new QLabel(QStringLiteral("Display columns"), typesBox);
    spnColumns = new QSpinBox(typesBox);
    spnColumns->setObjectName(QStringLiteral("spnColumns"));
    // From one to three columns, starting at two; layoutColumns clamps to the same range.
    spnColumns->setRange(1, 3);
    spnColumns->setValue(2);
    columnsLabel->setBuddy(spnColumns);
    columnsRow->addWidget(columnsLabel);
    columnsRow->addWidget(spnColumns);
    columnsRow->addStretch(1);
    typesLayout->addLayout(columnsRow);
    lstAnalysisTypes = new QListWidget(typesBox);
    lstAnalysisTypes->setObjectName(QStringLiteral("lstAnalysisTypes"));
    lstAnalysisTypes->setFlow(QListView::LeftToRight);
    lstAnalysisTypes->setWrapping(true);
    lstAnalysisTypes->setResizeMode(QListView::Adjust);
    // The filter is on the viewport because its Resize events carry the width the items can
    // actually use.
    lstAnalysisTypes->viewport()->installEventFilter(this);
    typesLayout->addWidget(lstAnalysisTypes, 1);
    pnlNoItems = new QLabel(EmptyListText(), typesBox);
    pnlNoItems->setObjectName(QStringLiteral("pnlNoItems"));
    pnlNoItems->setAlignment(Qt::AlignCenter);
    pnlNoItems->setFrameShape(QFrame::StyledPanel);
    pnlNoItems->hide();
    typesLayout->addWidget(pnlNoItems, 1);
    layout->addWidget(typesBox, 3);

    // make creates each action, adds it to the dialog and gives it a side-panel button through
    // AddButton.
    const auto make = [this](QAction *&action, const char *name, const QString &text) {
        action = new QAction(text, this);
        action->setObjectName(QString::fromLatin1(name));
        addAction(action);
        AddButton(action)->setMinimumHeight(30);
    };
    make(actInsertChecked, "actInsertChecked", QStringLiteral("Insert checked types"));
    make(actCheckAll, "actCheckAll", QStringLiteral("Check all"));
    make(actUncheckAll, "actUncheckAll", QStringLiteral("Uncheck all"));
    make(actSave, "actSave", QStringLiteral("Save"));
    RzPanel1->setMinimumWidth(170);

    connect(actInsertChecked, &QAction::triggered, this, [this]() { actInsertCheckedExecute(); });
    connect(actCheckAll, &QAction::triggered, this, [this]() { setAllChecked(true); });
    connect(actUncheckAll, &QAction::triggered, this, [this]() { setAllChecked(false); });
    connect(actSave, &QAction::triggered, this, [this]() { actSaveExecute(); });
    // Changes in the spin box go through SetColumns, which lays the grid out again.
    connect(spnColumns, &QSpinBox::valueChanged, this, [this](int columns) { SetColumns(columns); });
}

void TAnalysisBuilderFrm::InitialiseDefaults(std::unique_ptr<TDefaultInfo> DefaultInfo)
{
    // The global OptionalLookupDataDM is the default source of names; the defaults can replace it.
    TOptionalLookupDataDM *lists = OptionalLookupDataDM;
    if (auto *defaults = dynamic_cast<TAnalysisBuilderFrmDefaults *>(DefaultInfo.get())) {
        memAnalysisText->setPlainText(TextLines::forEditor(defaults->InitialText));
        if (defaults->Lists)
            lists = defaults->Lists;
    }
    // The text and lists are read before this call because DefaultInfo is moved into the base
    // here.
    TAdvancedFrm::InitialiseDefaults(std::move(DefaultInfo));

    QStringList names;
    try {
        if (lists)
            names = lists->GetLookupLines(QStringLiteral("AnalysisCode"));
    } catch (const VarnexError &e) {
        Prompter::current().error(windowTitle(), e.message());
    }
    // The sort is case-insensitive and stable, so names that differ only in case, such as "Ash"
    // and "ash", keep their pick-list order.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    lstAnalysisTypes->clear();
    for (const QString &name : std::as_const(names)) {
        auto *item = new QListWidgetItem(name, lstAnalysisTypes);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // With no names, pnlNoItems replaces the list and the insert and check actions are disabled;
    // Save stays enabled.
    const bool empty = names.isEmpty();
    lstAnalysisTypes->setVisible(!empty);
    pnlNoItems->setVisible(empty);
    for (QAction *a : {actInsertChecked, actCheckAll, actUncheckAll})
        a->setEnabled(!empty);
    layoutColumns();
    // Typing right after the builder opens goes into the text, at its end.
    memAnalysisText->moveCursor(QTextCursor::End);
    memAnalysisText->setFocus(Qt::OtherFocusReason);
}

void TAnalysisBuilderFrm::SetColumns(int columns)
{
    // The else branch runs on that second call, or when the value was already set, so
    // layoutColumns runs once either way.
    if (spnColumns->value() != columns)
        spnColumns->setValue(columns); // comes back here through valueChanged
    else
        layoutColumns();
}

void TAnalysisBuilderFrm::layoutColumns()
{
    const int columns = std::clamp(spnColumns->value(), 1, 3);
    // Room for a vertical scroll bar is kept, or the last column would wrap under the others.
    const int width = std::max(60, (lstAnalysisTypes->viewport()->width() - 24) / columns);
    // The cell height is the font height, at least 16, plus 8 pixels.
    const int height = std::max(lstAnalysisTypes->fontMetrics().height(), 16) + 8;
    if (lstAnalysisTypes->gridSize() != QSize(width, height)) {
        lstAnalysisTypes->setGridSize(QSize(width, height));
        // A new grid is set only when it differs, and the list then scrolls back to the top
        // because the items have moved.
        lstAnalysisTypes->scrollToTop();
    }
}

bool TAnalysisBuilderFrm::eventFilter(QObject *watched, QEvent *event)
{
    // The columns share the list's width, whatever it becomes.
    if (watched == lstAnalysisTypes->viewport() && event->type() == QEvent::Resize)
        QMetaObject::invokeMethod(this, [this]() { layoutColumns(); }, Qt::QueuedConnection);
    return TAdvancedFrm::eventFilter(watched, event);
}

void TAnalysisBuilderFrm::setAllChecked(bool checked)
{
    for (int i = 0; i < lstAnalysisTypes->count(); ++i)
        lstAnalysisTypes->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void TAnalysisBuilderFrm::actInsertCheckedExecute()
{
    QStringList checked;
    for (int i = 0; i < lstAnalysisTypes->count(); ++i) {
        if (lstAnalysisTypes->item(i)->checkState() == Qt::Checked)
            checked.append(lstAnalysisTypes->item(i)->text());
    }
    QTextCursor cursor = memAnalysisText->textCursor();
    int caret = 0;
    // InsertChecked gets the selection's start and end and the checked names joined by ", "
    // (checked "Ash" and "Fibre" give "Ash, Fibre"). It returns the new text and sets caret to the
    // position the cursor should take.
    const QString text = AnalysisText::InsertChecked(memAnalysisText->toPlainText(), cursor.selectionStart(),
                                                     cursor.selectionEnd(), checked.join(QStringLiteral(", ")), &caret);
    // setPlainText resets the cursor, so the caret from InsertChecked is applied afterwards.
    memAnalysisText->setPlainText(text);
    cursor = memAnalysisText->textCursor();
    cursor.setPosition(caret);
    memAnalysisText->setTextCursor(cursor);
    memAnalysisText->setFocus();
}

void TAnalysisBuilderFrm::actSaveExecute()
{
    auto info = std::make_unique<TAnalysisBuilderFrmReturnInfo>();
    // forStore turns the editor's text back into the stored form that InitialiseDefaults read
    // through forEditor.
    info->ReturnText = TextLines::forStore(memAnalysisText->toPlainText());
    info->ResultType = QDialog::Accepted;
    HandBack(std::move(info));
    done(QDialog::Accepted);
}
