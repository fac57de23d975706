/*
 * Shows a category tree, built from a lookup table chosen by personality, with a search list
 * beside it and a help pane below, and hands the chosen entry back to the caller.
 * InitialiseDefaults takes the caller's settings and then calls actOpenExecute, which builds a
 * CategoryTree from the lookup tables, fills the model through fillTree, reruns the search and
 * restores the current entry. Each tree item stores its table row under RowRole, and m_itemOfRow
 * maps rows back to items. m_categoryList, m_categoryCodeList and m_selectedCodeList are read at
 * matching indexes to link search text to codes. An event filter on the child controls decides
 * whether Enter goes to the results, takes the current entry or closes the form.
 */
#include "reference/ui/CategoryTree_FRM.h"

#include "base/ProductNames.h"
#include "base/Prompter.h"
#include "gui/ZQCXEditControls.h"
#include "reference/LookupData_DM.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

// When empty, pictures are read from the folder of the executable.
QString TCategoryTreeFrm::PictureFolder;

namespace {

// The item role that holds the entry's row in the CategoryTree table; currentRow reads it back to
// reach codes and help.
constexpr int RowRole = Qt::UserRole + 1;
// The pictures' images, in the order they are drawn.
enum NodeImage { ClosedFolder, OpenFolder, Entry };
// Indexes into the toolbar picture's images, counted from the left.
enum ToolbarImage { CollapseImage, ExpandImage };

// A picture of square images side by side, on magenta that shows through.
QList<QIcon> loadPictures(const QString &fileName)
{
    // An empty PictureFolder falls back to the application folder, so tests or installs can point
    // elsewhere by setting it.
    const QString folder = TCategoryTreeFrm::PictureFolder.isEmpty() ? QCoreApplication::applicationDirPath()
                                                                     : TCategoryTreeFrm::PictureFolder;
    const QString path = QDir(folder).filePath(fileName);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw VarnexError(QStringLiteral("Cannot open file \"%1\". %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    // The data is decoded as BMP whatever the file's extension. The height is the size of each
    // square image, so an image narrower than it is tall holds no images and is refused.
    QImage image = QImage::fromData(file.readAll(), "BMP");
    if (image.isNull() || image.height() == 0 || image.width() < image.height())
        throw VarnexError(QStringLiteral("The file \"%1\" is not a bitmap of images.").arg(QDir::toNativeSeparators(path)));
    // ARGB32 lets each scan line be read as QRgb pixels and lets alpha be written, which the
    // magenta pass needs.
    image = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb magenta = qRgb(255, 0, 255);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (line[x] == magenta)
                line[x] = qRgba(0, 0, 0, 0);
    }
    QList<QIcon> icons;
    const int size = image.height();
    // A partial square at the right edge is dropped: a picture 50 wide and 16 high gives three 16
    // by 16 icons and ignores the last two columns.
    for (int x = 0; x + size <= image.width(); x += size)
        icons << QIcon(QPixmap::fromImage(image.copy(x, 0, size, size)));
    return icons;
}

QIcon iconAt(const QList<QIcon> &icons, int index)
{
    // An index past the images gives an empty icon, so a picture with fewer images leaves an
    // action or item without an icon instead of failing.
    return index < icons.size() ? icons.at(index) : QIcon();
}

const TLookupDataDm &lookups()
{
    // Throws when the global module has not been made yet, that is, before login.
    if (!LookupDataDm)
        throw VarnexError(QStringLiteral("The lookup lists are not loaded."));
    return *LookupDataDm;
}

} // namespace

TCategoryTreeFrm::TCategoryTreeFrm(QObject *AOwner) : TIBBaseAdvancedfrm(AOwner)
{
    setWindowTitle(QStringLiteral("Category tree"));
    buildWidgets();
}

TCategoryTreeFrm::~TCategoryTreeFrm() = default;

void TCategoryTreeFrm::buildWidgets()
{
    actUseSelected = new QAction(QStringLiteral("Use Selected"), this);
    actUseSelected->setObjectName(QStringLiteral("actUseSelected"));
    actCollapseTree = new QAction(QStringLiteral("Collapse"), this);
    actCollapseTree->setObjectName(QStringLiteral("actCollapseTree"));
    actExpandTree = new QAction(QStringLiteral("Expand"), this);
    actExpandTree->setObjectName(QStringLiteral("actExpandTree"));
    actDelete = new QAction(QStringLiteral("Delete"), this);
    actDelete->setObjectName(QStringLiteral("actDelete"));
    // Starts disabled; InitialiseDefaults enables it according to AllowEdits.
    actDelete->setEnabled(false);
    actOpen = new QAction(QStringLiteral("Open"), this);
    actOpen->setObjectName(QStringLiteral("actOpen"));

    auto *layout = new QVBoxLayout(ClientArea);
    layout->setContentsMargins(6, 6, 6, 6);
    ToolBar = new QToolBar(ClientArea);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ToolBar->addActions({actCollapseTree, actExpandTree});
    layout->addWidget(ToolBar);

    Splitter = new QSplitter(Qt::Vertical, ClientArea);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->setChildrenCollapsible(false);
    auto *upper = new QSplitter(Qt::Horizontal, Splitter);

    treCategories = new QTreeView(upper);
    treCategories->setObjectName(QStringLiteral("treCategories"));
    treCategories->setHeaderHidden(true);
    treCategories->setEditTriggers(QAbstractItemView::NoEditTriggers);
    treCategories->setSelectionMode(QAbstractItemView::SingleSelection);
    treCategories->setUniformRowHeights(true);
    treCategories->addAction(actDelete);
    m_model = new QStandardItemModel(this);
    // The model's object name is the data source name by which other code can find it.
    m_model->setObjectName(QStringLiteral("srcCategoryTree"));
    treCategories->setModel(m_model);

    auto *searchPanel = new QWidget(upper);
    auto *searchLayout = new QVBoxLayout(searchPanel);
    searchLayout->setContentsMargins(6, 0, 0, 0);
    lblSearch = new QLabel(QStringLiteral("Category Tree Search:"), searchPanel);
    edtSearchBox = new TzqcxTextEdit(searchPanel);
    edtSearchBox->setObjectName(QStringLiteral("edtSearchBox"));
    edtSearchBox->FocusColor = palette().color(QPalette::ToolTipBase);
    lblSearch->setBuddy(edtSearchBox);
    lstSearchResults = new QListWidget(searchPanel);
    lstSearchResults->setObjectName(QStringLiteral("lstSearchResults"));
    searchLayout->addWidget(lblSearch);
    searchLayout->addWidget(edtSearchBox);
    searchLayout->addWidget(lstSearchResults, 1);
    upper->addWidget(treCategories);
    upper->addWidget(searchPanel);
    upper->setStretchFactor(0, 3);
    upper->setStretchFactor(1, 2);

    memCategoryHelp = new QPlainTextEdit(Splitter);
    memCategoryHelp->setObjectName(QStringLiteral("memCategoryHelp"));
    // The help pane is read-only and painted with the button colour, so it reads as information
    // rather than an input.
    memCategoryHelp->setReadOnly(true);
    QPalette helpPalette = memCategoryHelp->palette();
    helpPalette.setColor(QPalette::Base, palette().color(QPalette::Button));
    memCategoryHelp->setPalette(helpPalette);
    Splitter->addWidget(upper);
    Splitter->addWidget(memCategoryHelp);
    Splitter->setStretchFactor(0, 4);
    Splitter->setStretchFactor(1, 1);
    layout->addWidget(Splitter, 1);

    // The side panel's button reads "Accept Selected" and follows its action.
    auto *accept = new QPushButton(QStringLiteral("Accept Selected"), RzPanel1);
    accept->setObjectName(QStringLiteral("btnUseSelected"));
    accept->setAutoDefault(false);
    RzPanel1Layout->addWidget(accept);
    // Keeps the side button's enabled state in step with actUseSelected; it is called once at once
    // so the first state matches before any change signal arrives.
    const auto followAction = [accept, this]() { accept->setEnabled(actUseSelected->isEnabled()); };
    connect(actUseSelected, &QAction::changed, accept, followAction);
    connect(accept, &QPushButton::clicked, actUseSelected, &QAction::trigger);
    followAction();

    // Triggering goes through useSelectedShowingErrors, so a refusal from actUseSelectedExecute is
    // shown and the form stays open.
    connect(actUseSelected, &QAction::triggered, this, [this]() { useSelectedShowingErrors(); });
    connect(actCollapseTree, &QAction::triggered, treCategories, &QTreeView::collapseAll);
    connect(actExpandTree, &QAction::triggered, treCategories, &QTreeView::expandAll);
    connect(actOpen, &QAction::triggered, this, [this]() { actOpenExecute(); });
    connect(treCategories, &QTreeView::clicked, this, [this]() { ShowHelp(); });
    // currentChanged covers keyboard moves, which clicked does not, so the help follows either way
    // of moving.
    connect(treCategories->selectionModel(), &QItemSelectionModel::currentChanged, this, [this]() { ShowHelp(); });
    // Folder icons switch between open and closed as branches expand and collapse.
    connect(treCategories, &QTreeView::expanded, this, &TCategoryTreeFrm::updateFolderIcon);
    connect(treCategories, &QTreeView::collapsed, this, &TCategoryTreeFrm::updateFolderIcon);
    connect(edtSearchBox, &QLineEdit::textChanged, this, &TCategoryTreeFrm::searchChanged);
    connect(lstSearchResults, &QListWidget::itemClicked, this, [this]() { resultChosen(); });

    // The form sees the keys of its controls first.
    for (QWidget *w : std::initializer_list<QWidget *>{treCategories, edtSearchBox, lstSearchResults, memCategoryHelp})
        w->installEventFilter(this);
    resize(820, 600);
}

void TCategoryTreeFrm::FormCreate()
{
    TIBBaseAdvancedfrm::FormCreate();
    // loadPictures throws VarnexError when a picture file is missing or unusable, so the form
    // fails to create.
    const QList<QIcon> tools = loadPictures(ToolbarPictureName());
    m_nodeIcons = loadPictures(NodePictureName());
    actCollapseTree->setIcon(iconAt(tools, CollapseImage));
    actExpandTree->setIcon(iconAt(tools, ExpandImage));
}

void TCategoryTreeFrm::InitialiseDefaults(std::unique_ptr<TDefaultInfo> DefaultInfo)
{
    // When DefaultInfo is not a TCategoryTreeFrmDefaults, these settings keep their current
    // values. They are read before the pointer is moved to the base class.
    if (auto *d = dynamic_cast<TCategoryTreeFrmDefaults *>(DefaultInfo.get())) {
        AllowEdits = d->AllowEdits;
        AllowUseSelected = d->AllowUseSelected;
        SelectedRecord = d->SelectedRecord;
        Personality = d->Personality;
    }
    TIBBaseAdvancedfrm::InitialiseDefaults(std::move(DefaultInfo));
    // The code is normalised after the base call, so it matches what rowOfCode looks up.
    SelectedRecord = CategoryTree::NormalisedCode(SelectedRecord);
    actDelete->setEnabled(AllowEdits);
    actUseSelected->setEnabled(AllowUseSelected);
    // Runs after the actions are enabled, because actOpenExecute checks actUseSelected to choose
    // between no current entry and the first one.
    actOpenExecute();
    treCategories->setFocus();
    edtSearchBox->setFocus();
}

void TCategoryTreeFrm::actOpenExecute()
{
    QObject *owner = Owner();
    // An owner that is a sample or sample template editor forces the food tree whatever
    // Personality says.
    const bool foodEditor = owner && (owner->inherits("TSampleEditFrm") || owner->inherits("TSampleTemplateEditFrm"));
    const bool food = foodEditor || Personality == Varnex::PersonalityFood;
    m_treeTable = CategoryTree::TableForPersonality(food ? Varnex::PersonalityFood : QString());
    // The help pane is shown only for the food tree.
    memCategoryHelp->setVisible(food);

    const TLookupDataDm &lists = lookups();
    // Table throws VarnexError for an unknown table name.
    m_tree = std::make_unique<CategoryTree>(lists.Table(m_treeTable), lists.Table(QStringLiteral("mdMAFF")));
    m_categoryList = m_tree->SearchEntries();
    m_categoryCodeList.clear();
    // Codes are stored in row order. The indexes that Search returns into m_categoryList are also
    // used into this list.
    for (int row = 0; row < m_tree->rowCount(); ++row)
        m_categoryCodeList << m_tree->itemCode(row);
    fillTree();
    // Reruns the search with the box's current text, so the results match the new tree.
    searchChanged(edtSearchBox->text());

    // Collapsing first leaves open only the path MakeCurrent expands.
    treCategories->collapseAll();
    // A picker opened for an empty entry (or one the tree no longer holds) has no current entry, so
    // that nothing is taken before the officer moves to an entry; the viewer shows its first.
    if (!MakeCurrent(SelectedRecord) && !m_itemOfRow.isEmpty())
        treCategories->setCurrentIndex(actUseSelected->isEnabled() ? QModelIndex() : m_itemOfRow.first()->index());
    ShowHelp();
}

void TCategoryTreeFrm::fillTree()
{
    // clear deletes the old items, so m_itemOfRow must be emptied with it.
    m_model->clear();
    m_itemOfRow.clear();
    const int rows = m_tree->rowCount();
    for (int row = 0; row < rows; ++row) {
        // Every row gets its item before any parent is linked, so a parent can be found by row
        // whatever the table order.
        auto *item = new QStandardItem(m_tree->description(row));
        item->setData(row, RowRole);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        m_itemOfRow << item;
    }
    // Siblings by their description, letter case ignored; equal ones keep the table's order.
    QHash<int, QList<int>> children; // parent row (-1: top) -> rows
    for (int row = 0; row < rows; ++row)
        children[m_tree->displayParentRow(row)].append(row);
    for (auto it = children.begin(); it != children.end(); ++it) {
        QList<int> &list = it.value();
        // stable_sort keeps table order among equal names: "beef", "Apple", "apple" becomes
        // "Apple", "apple", "beef" with "Apple" still first.
        std::stable_sort(list.begin(), list.end(), [this](int a, int b) {
            return m_tree->description(a).compare(m_tree->description(b), Qt::CaseInsensitive) < 0;
        });
        QStandardItem *parent = it.key() < 0 ? m_model->invisibleRootItem() : m_itemOfRow.at(it.key());
        for (int row : std::as_const(list))
            parent->appendRow(m_itemOfRow.at(row));
    }
    for (QStandardItem *item : std::as_const(m_itemOfRow))
        item->setIcon(iconAt(m_nodeIcons, item->hasChildren() ? ClosedFolder : Entry));
}

void TCategoryTreeFrm::updateFolderIcon(const QModelIndex &index)
{
    // Leaves keep their Entry icon; only items with children switch between the folder images.
    if (QStandardItem *item = m_model->itemFromIndex(index); item && item->hasChildren())
        item->setIcon(iconAt(m_nodeIcons, treCategories->isExpanded(index) ? OpenFolder : ClosedFolder));
}

bool TCategoryTreeFrm::MakeCurrent(const QString &itemCode)
{
    // Without a tree, or for a code the tree lacks, nothing changes and false is returned.
    const int row = m_tree ? m_tree->rowOfCode(itemCode) : -1;
    if (row < 0)
        return false;
    const QModelIndex index = m_itemOfRow.at(row)->index();
    // Each ancestor is expanded so the entry is visible before it becomes current.
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
        treCategories->expand(up);
    treCategories->setCurrentIndex(index);
    treCategories->scrollTo(index);
    return true;
}

int TCategoryTreeFrm::currentRow() const
{
    const QModelIndex index = treCategories->currentIndex();
    const int row = index.isValid() && m_tree ? index.data(RowRole).toInt() : -1;
    // A row at or past rowCount, or any row when there is no tree, counts as no entry (-1).
    return row < (m_tree ? m_tree->rowCount() : 0) ? row : -1;
}

QString TCategoryTreeFrm::CurrentItemCode() const
{
    const int row = currentRow();
    return row >= 0 ? m_tree->itemCode(row) : QString();
}

bool TCategoryTreeFrm::HelpShown() const
{
    // isHidden reflects setVisible(false) even while the form itself is not shown yet, which
    // isVisible would not.
    return !memCategoryHelp->isHidden();
}

void TCategoryTreeFrm::ShowHelp()
{
    const int row = currentRow();
    // With no current entry or no lookup module the help is cleared.
    memCategoryHelp->setPlainText(row >= 0 && LookupDataDm ? LookupDataDm->HelpForCategory(m_tree->itemCode(row)) : QString());
}

void TCategoryTreeFrm::searchChanged(const QString &text)
{
    lstSearchResults->clear();
    m_selectedCodeList.clear();
    for (int i : CategoryTree::Search(m_categoryList, text)) {
        lstSearchResults->addItem(m_categoryList.at(i));
        m_selectedCodeList << m_categoryCodeList.at(i);
    }
}

void TCategoryTreeFrm::resultChosen()
{
    // The tree is collapsed first, so only the chosen result's path is left open.
    treCategories->collapseAll();
    const int result = lstSearchResults->currentRow();
    // Guards against a list row that has no code, such as no row chosen (-1).
    if (result >= 0 && result < m_selectedCodeList.size())
        MakeCurrent(m_selectedCodeList.at(result));
    ShowHelp();
}

void TCategoryTreeFrm::actUseSelectedExecute()
{
    auto info = std::make_unique<TCategoryTreeFrmReturnInfo>();
    // Without a tree there is nothing to hand back, so the selection error is raised.
    if (!m_tree)
        throw CategoryTreeError(CategoryTree::NoSelectionMessage());
    // Copies the current entry's path into the CategoryPath base of the return info; with no
    // current entry the row passed is -1.
    static_cast<CategoryPath &>(*info) = m_tree->PathOf(currentRow());
    info->ResultType = QDialog::Accepted;
    HandBack(std::move(info));
    // done is called only when the form is shown, so a hidden form hands back without closing a
    // dialog that never ran.
    if (isVisible())
        done(QDialog::Accepted);
}

void TCategoryTreeFrm::useSelectedShowingErrors()
{
    // A refused entry is told and the form stays open, as the program's standard handler would.
    try {
        actUseSelectedExecute();
    } catch (const VarnexError &e) {
        Prompter::current().error(Varnex::ProgramName, e.message());
    }
}

void TCategoryTreeFrm::goToResults()
{
    // With no results there is nothing to move to, and focus stays in the search box.
    if (lstSearchResults->count() == 0)
        return;
    if (lstSearchResults->currentRow() < 0)
        lstSearchResults->setCurrentRow(0);
    lstSearchResults->setFocus(Qt::OtherFocusReason);
}

void TCategoryTreeFrm::enterPressed()
{
    // Without an entry moved to, Enter takes nothing ("Accept Selected" says why).
    if (actUseSelected->isEnabled()) {
        // In a picker, Enter with no current entry does nothing. In a viewer, where actUseSelected
        // is disabled, Enter closes the form.
        if (currentRow() >= 0)
            actUseSelected->trigger();
    } else {
        close();
    }
}

bool TCategoryTreeFrm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // On the result list the keyboard chooses a result as a click does: Space moves the tree to
        // it, Enter moves the tree to it and then acts on it, so Enter never returns the entry that
        // was current before the result was picked.
        if (watched == lstSearchResults && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
            // If the list has focus but no row is chosen, the first result is taken, as
            // goToResults would highlight.
            if (lstSearchResults->currentRow() < 0 && lstSearchResults->count() > 0)
                lstSearchResults->setCurrentRow(0);
            if (lstSearchResults->currentRow() >= 0)
                resultChosen();
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // In the search box of a picker the tree's entry is not what the officer is looking
            // at: Enter goes to the results, with the first one highlighted, and takes nothing.
            if (watched == edtSearchBox && actUseSelected->isEnabled())
                goToResults();
            else
                enterPressed();
            // Enter is consumed in every watched control, so neither the control nor a default
            // button handles it a second time.
            return true;
        }
        // Right expands and Left collapses the current entry. The key is consumed even with no
        // current entry, so the view's own arrow handling never runs.
        if (watched == treCategories && (key == Qt::Key_Right || key == Qt::Key_Left)) {
            const QModelIndex current = treCategories->currentIndex();
            if (current.isValid())
                treCategories->setExpanded(current, key == Qt::Key_Right);
            return true;
        }
        // Space was already handled above; consuming it stops the list from acting on it too.
        if (watched == lstSearchResults && key == Qt::Key_Space)
            return true;
    }
    return TIBBaseAdvancedfrm::eventFilter(watched, event);
}

void TCategoryTreeFrm::keyPressEvent(QKeyEvent *e)
{
    // Enter pressed on the form itself, outside the watched controls, follows the same rule as in
    // them.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        enterPressed();
        return;
    }
    TIBBaseAdvancedfrm::keyPressEvent(e);
}
