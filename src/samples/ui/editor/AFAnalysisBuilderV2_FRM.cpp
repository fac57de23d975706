/*
 * Builds the feed analysis dialog and keeps its tree, search results and line list in step with a
 * FeedAnalysisSelection, which holds the ticks and the text. InitialiseDefaults makes the
 * selection from the given table, or else the lookup module's mdFeedAnalysisType, or else an empty
 * table. It then fills the tree with one checkable item per node, and only after that sets
 * m_attached, so that later item changes count as the officer's ticks. A tick reaches the
 * selection through itemChanged, and the analysis lines are then redrawn from it. Edit opens the
 * dialog modally and takes back the text that actUseSelectedExecute handed to the opener.
 */
#include "samples/ui/editor/AFAnalysisBuilderV2_FRM.h"

#include "reference/LookupData_DM.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QStandardItemModel>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
// Item data role that holds a node's index in the selection's node list. Tree items and search
// results both carry it, so either one leads back to the same node.
constexpr int NodeRole = Qt::UserRole + 1;
}

std::optional<QString> TAFAnalysisBuilderV2frm::Edit(TBasefrm *opener, const QString &analysisText)
{
    auto defaults = std::make_unique<TAFAnalysisBuilderV2Defaults>();
    defaults->AnalysisText = analysisText;
    TBasefrm::CreateAndShow<TAFAnalysisBuilderV2frm>(FormKey(), opener, true, std::move(defaults));
    // The return info is handed back by actUseSelectedExecute; when none of this type is there,
    // the caller gets nullopt.
    if (auto info = TakeReturnInfo<TAFAnalysisBuilderV2ReturnInfo>(*opener))
        return info->AnalysisText;
    return std::nullopt;
}

TAFAnalysisBuilderV2frm::TAFAnalysisBuilderV2frm(QObject *AOwner) : TAdvancedFrm(AOwner)
{
    setWindowTitle(QStringLiteral("Animal Feed analysis builder"));
    resize(900, 640);
    auto *band = new QLabel(QStringLiteral("  Animal Feed analysis builder"), RzPanel2);
    QFont bold = band->font();
    bold.setBold(true);
    band->setFont(bold);
    RzPanel2->layout()->addWidget(band);

    auto *layout = new QVBoxLayout(ClientArea);
    auto *splitter = new QSplitter(Qt::Vertical, ClientArea);
    layout->addWidget(splitter, 1);

    auto *top = new QWidget(splitter);
    auto *topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    auto *searchPane = new QWidget(top);
    auto *searchLayout = new QVBoxLayout(searchPane);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    auto *searchLabel = new QLabel(QStringLiteral("Search:"), searchPane);
    edtSearch = new QLineEdit(searchPane);
    edtSearch->setObjectName(QStringLiteral("edtSearch"));
    searchLabel->setBuddy(edtSearch);
    lstSearchResults = new QListWidget(searchPane);
    lstSearchResults->setObjectName(QStringLiteral("lstSearchResults"));
    searchLayout->addWidget(searchLabel);
    searchLayout->addWidget(edtSearch);
    searchLayout->addWidget(lstSearchResults, 1);
    searchPane->setMinimumWidth(260);
    topLayout->addWidget(searchPane, 2);

    auto *treePane = new QWidget(top);
    auto *treeLayout = new QVBoxLayout(treePane);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    auto *tools = new QToolBar(treePane);
    actExpand = tools->addAction(QStringLiteral("Expand"));
    actExpand->setObjectName(QStringLiteral("actExpand"));
    actCollapse = tools->addAction(QStringLiteral("Collapse"));
    actCollapse->setObjectName(QStringLiteral("actCollapse"));
    treeLayout->addWidget(tools);
    mdFeedAnalysisType = new QStandardItemModel(this);
    mdFeedAnalysisType->setObjectName(QStringLiteral("mdFeedAnalysisType"));
    tvAnalysisTypes = new QTreeView(treePane);
    tvAnalysisTypes->setObjectName(QStringLiteral("tvAnalysisTypes"));
    tvAnalysisTypes->setModel(mdFeedAnalysisType);
    tvAnalysisTypes->setHeaderHidden(true);
    tvAnalysisTypes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    treeLayout->addWidget(tvAnalysisTypes, 1);
    topLayout->addWidget(treePane, 3);

    auto *bottom = new QWidget(splitter);
    auto *bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->addWidget(new QLabel(QStringLiteral("Analysis"), bottom));
    lstAnalysis = new QListWidget(bottom);
    lstAnalysis->setObjectName(QStringLiteral("lstAnalysis"));
    bottomLayout->addWidget(lstAnalysis, 1);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);

    actUseSelected = new QAction(QStringLiteral("Use Selected"), this);
    actUseSelected->setObjectName(QStringLiteral("actUseSelected"));
    addAction(actUseSelected);
    ActionButton *use = AddButton(actUseSelected);
    use->setMinimumHeight(30);
    // Enter closes the lookup with the selection (the setting that governs it is always on).
    use->setDefault(true);
    RzPanel1->setMinimumWidth(150);

    connect(actExpand, &QAction::triggered, tvAnalysisTypes, &QTreeView::expandAll);
    connect(actCollapse, &QAction::triggered, tvAnalysisTypes, &QTreeView::collapseAll);
    connect(actUseSelected, &QAction::triggered, this, [this]() { actUseSelectedExecute(); });
    connect(edtSearch, &QLineEdit::textChanged, this, [this](const QString &text) { edtSearchChange(text); });
    // A clicked result collapses the tree first, so that only the path that goToNode opens to the
    // chosen node stays expanded.
    connect(lstSearchResults, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        tvAnalysisTypes->collapseAll();
        goToNode(item->data(NodeRole).toInt());
    });
    // The filters let eventFilter take Enter and Space in the search box and the results before
    // the dialog's default button sees them.
    edtSearch->installEventFilter(this);
    lstSearchResults->installEventFilter(this);
    connect(lstAnalysis, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        // A line is mapped back to a node by its expanded text. An index with no item in m_items
        // is ignored by goToNode.
        if (m_selection)
            goToNode(m_selection->IndexOfExpanded(item->text()));
    });
    connect(mdFeedAnalysisType, &QStandardItemModel::itemChanged, this, [this](QStandardItem *item) {
        // m_attached is false while InitialiseDefaults builds the tree, so check states set during
        // building are not read back as ticks.
        if (m_attached)
            mdFeedAnalysisTypeAfterPost(item);
    });
}

TAFAnalysisBuilderV2frm::~TAFAnalysisBuilderV2frm() = default;

void TAFAnalysisBuilderV2frm::InitialiseDefaults(std::unique_ptr<TDefaultInfo> DefaultInfo)
{
    QString text;
    const DataTable *tree = nullptr;
    if (auto *defaults = dynamic_cast<TAFAnalysisBuilderV2Defaults *>(DefaultInfo.get())) {
        text = defaults->AnalysisText;
        tree = defaults->Tree;
    }
    // The text and tree are read before this call because DefaultInfo is moved into the base here.
    TAdvancedFrm::InitialiseDefaults(std::move(DefaultInfo));
    if (!tree && LookupDataDm)
        tree = &LookupDataDm->Table(QStringLiteral("mdFeedAnalysisType"));
    m_attached = false;
    // With neither a given tree nor a lookup module, the selection is built over an empty
    // DataTable.
    m_selection = std::make_unique<FeedAnalysisSelection>(tree ? *tree : DataTable());
    m_selection->SetText(text);
    buildTree();
    showLines();
    m_attached = true;
    // Whatever the selection, the tree starts collapsed with its first top-level row current.
    tvAnalysisTypes->collapseAll();
    if (mdFeedAnalysisType->rowCount() > 0)
        tvAnalysisTypes->setCurrentIndex(mdFeedAnalysisType->index(0, 0));
    edtSearch->setFocus();
}

void TAFAnalysisBuilderV2frm::buildTree()
{
    // clear() deletes the old items, so m_items is emptied as well to drop pointers to them.
    mdFeedAnalysisType->clear();
    m_items.clear();
    const auto &nodes = m_selection->Nodes();
    for (int i = 0; i < nodes.size(); ++i) {
        auto *item = new QStandardItem(nodes.at(i).Description);
        item->setData(i, NodeRole);
        item->setToolTip(nodes.at(i).Expanded);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // Item i stands for node i: both the NodeRole data and the m_items key use that index.
        item->setCheckState(m_selection->IsSelected(i) ? Qt::Checked : Qt::Unchecked);
        m_items.insert(i, item);
    }
    // A node goes under its parent unless the parent is missing or the walk up from the parent
    // comes back to the node (a cycle): then it is shown at the top, so every node can be reached.
    for (int i = 0; i < nodes.size(); ++i) {
        // A ParentId of -1 marks a root. An unknown ParentId leaves parent below zero, which is
        // then treated as a missing parent.
        const int parent = nodes.at(i).ParentId == -1 ? -1 : m_selection->IndexOfId(nodes.at(i).ParentId);
        bool underParent = parent >= 0 && parent != i;
        // The walk is capped at one step more than the node count, so a cycle that never passes
        // through i still ends (leaving underParent true). Example: node 2's parent is node 5,
        // whose parent is node 2. The walk from 5 reaches 2, so node 2 goes to the top; node 5's
        // walk from 2 reaches 5, so it goes to the top too.
        for (int up = parent, steps = 0; underParent && up >= 0 && steps <= nodes.size(); ++steps) {
            if (up == i)
                underParent = false;
            const qint64 next = nodes.at(up).ParentId;
            up = next == -1 ? -1 : m_selection->IndexOfId(next);
        }
        // Every item already exists from the first loop, so a parent can take children in any
        // order.
        if (underParent)
            m_items.value(parent)->appendRow(m_items.value(i));
        else
            mdFeedAnalysisType->appendRow(m_items.value(i));
    }
    // Sorting after the whole tree is built orders each level by description. The items themselves
    // are unchanged, so m_items and NodeRole still find them.
    mdFeedAnalysisType->sort(0, Qt::AscendingOrder);
}

void TAFAnalysisBuilderV2frm::mdFeedAnalysisTypeAfterPost(QStandardItem *item)
{
    const int node = item->data(NodeRole).toInt();
    const bool checked = item->checkState() == Qt::Checked;
    // Changes that leave the check state matching the selection (for example a text change) are
    // ignored, so the lines are redrawn only on a real tick.
    if (checked == m_selection->IsSelected(node))
        return;
    m_selection->SetSelected(node, checked);
    showLines();
}

void TAFAnalysisBuilderV2frm::showLines()
{
    lstAnalysis->clear();
    // The list is rebuilt wholly from the selection after each tick.
    lstAnalysis->addItems(m_selection->Lines());
}

void TAFAnalysisBuilderV2frm::edtSearchChange(const QString &text)
{
    lstSearchResults->clear();
    // Each change to the search text rebuilds the results from scratch; each result keeps its node
    // index under NodeRole.
    for (int node : m_selection->Search(text)) {
        auto *item = new QListWidgetItem(m_selection->Nodes().at(node).Expanded, lstSearchResults);
        item->setData(NodeRole, node);
    }
}

bool TAFAnalysisBuilderV2frm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        // Enter in a search box searches; it neither closes the builder nor reaches its default
        // button.
        if (watched == edtSearch && enter) {
            goToResults();
            // Returning true consumes the key, so the default button never sees it.
            return true;
        }
        // Space is taken here too, so it chooses the current result instead of acting on the list.
        if (watched == lstSearchResults && (enter || key == Qt::Key_Space)) {
            resultChosen(lstSearchResults->currentItem());
            return true;
        }
    }
    return TAdvancedFrm::eventFilter(watched, event);
}

void TAFAnalysisBuilderV2frm::goToResults()
{
    if (lstSearchResults->count() == 0) {
        // With no results there is a beep, and the focus stays in the search box.
        QApplication::beep();
        return;
    }
    lstSearchResults->setFocus(Qt::TabFocusReason);
    // An existing current row is kept, so coming back to the results keeps the officer's place.
    if (lstSearchResults->currentRow() < 0)
        lstSearchResults->setCurrentRow(0);
}

void TAFAnalysisBuilderV2frm::resultChosen(QListWidgetItem *item)
{
    // Enter or Space with no current result does nothing.
    if (!item)
        return;
    tvAnalysisTypes->collapseAll();
    goToNode(item->data(NodeRole).toInt());
    tvAnalysisTypes->setFocus(Qt::TabFocusReason);
}

void TAFAnalysisBuilderV2frm::goToNode(int node)
{
    QStandardItem *item = m_items.value(node);
    if (!item)
        return;
    const QModelIndex index = mdFeedAnalysisType->indexFromItem(item);
    // QTreeView::scrollTo expands the collapsed parents, which opens the path down to the node.
    tvAnalysisTypes->scrollTo(index);
    tvAnalysisTypes->setCurrentIndex(index);
}

void TAFAnalysisBuilderV2frm::SetNodeChecked(qint64 id, bool checked)
{
    // An id with no node finds no item and does nothing. setCheckState emits itemChanged, so the
    // selection follows just as it does for a click.
    if (QStandardItem *item = m_items.value(m_selection->IndexOfId(id)))
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

bool TAFAnalysisBuilderV2frm::NodeChecked(qint64 id) const
{
    const QStandardItem *item = m_items.value(m_selection->IndexOfId(id));
    return item && item->checkState() == Qt::Checked;
}

qint64 TAFAnalysisBuilderV2frm::CurrentNodeId() const
{
    const QStandardItem *item = mdFeedAnalysisType->itemFromIndex(tvAnalysisTypes->currentIndex());
    // The item's NodeRole index leads to the node, and from there to its Id.
    return item ? m_selection->Nodes().at(item->data(NodeRole).toInt()).Id : -1;
}

void TAFAnalysisBuilderV2frm::actUseSelectedExecute()
{
    auto info = std::make_unique<TAFAnalysisBuilderV2ReturnInfo>();
    info->AnalysisText = m_selection->Text();
    info->ResultType = QDialog::Accepted;
    // The text is handed back before done, so it is already with the opener when the modal call in
    // Edit returns.
    HandBack(std::move(info));
    done(QDialog::Accepted);
}
