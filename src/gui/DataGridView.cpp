/*
 * Implements the read-only, page-reading grid, its check-box delegate and the navigator bar.
 * Column setup runs from setColumns or setCheckColumn through applyColumns (captions, visibility,
 * order, widths, delegates) and ends in applyArrangement, which lays the user's or a stored
 * arrangement on top. The current row survives model resets: rememberKey saves the key and
 * arrangement before a reset, and restoreKey reapplies the columns and finds the key again, unless
 * a seek is under way (m_seeking), in which case selectSought makes the found row current.
 * m_awaitingMove holds off any automatic current row until the user moves, and announce emits
 * currentKeyChanged only when the key changes.
 */
#include "gui/DataGridView.h"

#include "base/VarnexError.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

DataGridView::DataGridView(QWidget *parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The lists are read, not edited cell by cell: Tab leaves the list for the form's next control
    // instead of walking its columns, so the buttons beside a list stay within the keyboard's reach.
    setTabKeyNavigation(false);
    setShowGrid(true);
    setAlternatingRowColors(false);
    setWordWrap(false);
    verticalHeader()->setVisible(false);
    // Rows are the font's height plus 6 pixels.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSortIndicatorShown(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(horizontalHeader(), &QWidget::customContextMenuRequested, this, &DataGridView::showHeaderMenu);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &DataGridView::headerClicked);
    // The user scrolling up against the first row read: the rows above are read once the scroll
    // has been applied.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) {
        // Only upward moves and drags can reach the top. The check runs from a zero-delay timer
        // because actionTriggered fires before the scroll bar's value takes the new position.
        if (action == QAbstractSlider::SliderSingleStepSub || action == QAbstractSlider::SliderPageStepSub
            || action == QAbstractSlider::SliderMove || action == QAbstractSlider::SliderToMinimum)
            QTimer::singleShot(0, this, [this]() { scrolled(verticalScrollBar()->value()); });
    });
}

void DataGridView::setGridModel(GridModel *model)
{
    // Drops every connection from the old model to this grid, so a replaced model's resets no
    // longer drive rememberKey and restoreKey.
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    setModel(model);
    if (model) {
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &DataGridView::rememberKey);
        connect(model, &QAbstractItemModel::modelReset, this, &DataGridView::restoreKey);
    }
    applyColumns();
}

void DataGridView::setColumns(const QList<GridColumn> &columns)
{
    m_columns = columns;
    m_arrangement.clear();
    applyColumns();
}

QList<GridColumnState> DataGridView::columnStates() const
{
    QList<std::pair<int, GridColumnState>> placed;
    if (!m_model)
        return {};
    const QHeaderView *header = horizontalHeader();
    for (const GridColumn &c : m_columns) {
        const int logical = m_model->columnIndex(c.field);
        // Columns the model does not have are left out.
        if (logical < 0)
            continue;
        placed.append({header->visualIndex(logical), {c.field, !isColumnHidden(logical), header->sectionSize(logical)}});
    }
    // Sorting by visual index gives display order; hidden columns keep their visual index, so they
    // are listed where they sit.
    std::stable_sort(placed.begin(), placed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<GridColumnState> out;
    for (const auto &p : std::as_const(placed))
        out.append(p.second);
    return out;
}

void DataGridView::setColumnStates(const QList<GridColumnState> &states)
{
    // Stored as well as applied, so that applyColumns and later resets can lay it down again.
    m_arrangement = states;
    applyArrangement();
}

void DataGridView::applyArrangement()
{
    if (!m_model || m_arrangement.isEmpty())
        return;
    QHeaderView *header = horizontalHeader();
    int position = 0;
    for (const GridColumnState &s : std::as_const(m_arrangement)) {
        const int logical = m_model->columnIndex(s.field);
        if (logical < 0)
            continue;
        setColumnHidden(logical, !s.visible);
        if (s.width > 0)
            header->resizeSection(logical, s.width);
        // Each column named, in the list's order, moves to the next visual position: states B, A
        // put B at 0 and A at 1, and unnamed columns shift after them. A width of 0 keeps the
        // current width.
        header->moveSection(header->visualIndex(logical), position++);
    }
}

void DataGridView::showHeaderMenu(const QPoint &at)
{
    if (!m_model)
        return;
    QMenu menu(this);
    const QList<GridColumnState> states = columnStates();
    // Counts the visible columns, so that the last visible one cannot be unchecked; hidden columns
    // can always be shown again.
    int shown = 0;
    for (const GridColumnState &s : states)
        shown += s.visible ? 1 : 0;
    for (const GridColumn &c : std::as_const(m_columns)) {
        const int logical = m_model->columnIndex(c.field);
        if (logical < 0)
            continue;
        QAction *item = menu.addAction(c.caption.isEmpty() ? c.field : c.caption);
        item->setCheckable(true);
        item->setChecked(!isColumnHidden(logical));
        // The last column shown stays.
        item->setEnabled(isColumnHidden(logical) || shown > 1);
        // The lambda captures the logical index, so it still hides the right column after the
        // columns have been moved.
        connect(item, &QAction::toggled, this, [this, logical](bool on) { setColumnHidden(logical, !on); });
    }
    menu.exec(horizontalHeader()->viewport()->mapToGlobal(at));
}

void DataGridView::setCheckColumn(const QString &field, const QString &checkedValue)
{
    // Keys are case-folded, so "Active" and "ACTIVE" name the same column; applyColumns looks them
    // up the same way.
    m_checkColumns.insert(field.toCaseFolded(), checkedValue);
    applyColumns();
}

void DataGridView::applyColumns()
{
    if (!m_model)
        return;
    for (const GridColumn &c : std::as_const(m_columns))
        m_model->setHeaderCaption(c.field, c.caption);
    QHeaderView *header = horizontalHeader();
    const int count = m_model->columnCount();
    for (int i = 0; i < count; ++i) {
        // With no columns given, every model column stays visible; otherwise all are hidden, and
        // only those named are shown again below. Delegates are cleared so that a column no longer
        // marked as a check column draws as text.
        setColumnHidden(i, !m_columns.isEmpty());
        setItemDelegateForColumn(i, nullptr);
    }
    int position = 0;
    for (const GridColumn &c : std::as_const(m_columns)) {
        const int logical = m_model->columnIndex(c.field);
        if (logical < 0)
            continue;
        setColumnHidden(logical, false);
        header->moveSection(header->visualIndex(logical), position++);
        const auto check = m_checkColumns.constFind(c.field.toCaseFolded());
        if (check != m_checkColumns.constEnd())
            setItemDelegateForColumn(logical, new CheckColumnDelegate(*check, this));
    }
    // Width from the caption and the column's size, within reason.
    for (int i = 0; i < count; ++i) {
        if (isColumnHidden(i))
            continue;
        const QString caption = m_model->headerData(i, Qt::Horizontal).toString();
        // For example, a field of size 50 counts as 30 characters; with an average character width
        // of 7 that gives 222 pixels, unless the caption plus 24 is wider; no column gets more
        // than 320.
        const int chars = qBound(4, m_model->field(i).size, 30);
        const int width = qMax(fontMetrics().horizontalAdvance(caption) + 24,
                               fontMetrics().averageCharWidth() * chars + 12);
        header->resizeSection(i, qMin(width, 320));
    }
    // Comes last, so the user's or a stored order and widths override the computed ones.
    applyArrangement();
}

int DataGridView::currentRow() const
{
    const QModelIndex index = currentIndex();
    return index.isValid() ? index.row() : -1;
}

QVariant DataGridView::currentKey() const
{
    const int row = currentRow();
    if (!m_model || row < 0 || row >= m_model->rowCount())
        return QVariant();
    return m_model->keyOf(row);
}

void DataGridView::setCurrentRow(int row)
{
    if (!m_model || row < 0)
        return;
    // Reads pages until the row exists or the model has no more; a row past the end of the list
    // leaves the current row unchanged.
    while (row >= m_model->rowCount() && m_model->canFetchMore(QModelIndex()))
        m_model->fetchMore(QModelIndex());
    if (row >= m_model->rowCount())
        return;
    // Keeps the current column when it is visible; otherwise it walks the visual positions from
    // the left to the first visible column, and gives up when every column is hidden.
    int column = currentIndex().isValid() ? currentIndex().column() : -1;
    if (column < 0 || isColumnHidden(column))
        column = horizontalHeader()->logicalIndex(0);
    for (int visual = 0; column < 0 || isColumnHidden(column); ++visual) {
        if (visual >= m_model->columnCount())
            return;
        column = horizontalHeader()->logicalIndex(visual);
    }
    const QModelIndex index = m_model->index(row, column);
    setCurrentIndex(index);
    scrollTo(index);
}

bool DataGridView::selectKey(const QVariant &key)
{
    if (!m_model || !m_model->isOpen() || !key.isValid())
        return false;
    bool found = false;
    // found comes from the seek itself, because selectSought returns nothing.
    selectSought([&]() {
        const int row = m_model->seekKey(key);
        found = row >= 0;
        return row;
    });
    return found;
}

void DataGridView::openAt(const QVariant &key, MissingKey missing)
{
    if (!m_model)
        return;
    // Set before the seek, so that neither selectSought nor restoreKey falls back to the first row
    // when the key is missing.
    m_awaitingMove = missing == NoRowWhenMissing;
    selectSought([&]() { return m_model->openAt(key); });
    if (m_awaitingMove && currentIndex().isValid()) {
        // Opened on a row the user did not choose (a list open already): nothing is current.
        m_awaitingMove = false;
        setCurrentIndex(QModelIndex());
        m_awaitingMove = true;
        // Reports the invalid key, since no row is current.
        announce();
    }
}

void DataGridView::selectFirst()
{
    if (m_model && m_model->isOpen())
        selectSought([this]() { return m_model->toFirst(); });
}

void DataGridView::selectLast()
{
    if (m_model && m_model->isOpen())
        selectSought([this]() { return m_model->toLast(); });
}

void DataGridView::selectSought(const std::function<int()> &seek)
{
    int row = -1;
    // Tells restoreKey that the coming reset belongs to this seek; it is cleared on a throw as
    // well, so that later resets are not ignored.
    m_seeking = true;
    try {
        row = seek();
    } catch (...) {
        m_seeking = false;
        throw;
    }
    m_seeking = false;
    if (row >= 0) {
        setCurrentRow(row);
        scrollTo(currentIndex(), QAbstractItemView::PositionAtCenter);
        announce();
    } else if (!currentIndex().isValid() && m_model->rowCount() > 0 && !m_awaitingMove) {
        setCurrentRow(0);
    }
}

void DataGridView::scrolled(int value)
{
    // Reads only when the view is at the very top.
    if (value == verticalScrollBar()->minimum())
        readAbove();
}

void DataGridView::readAbove()
{
    if (!m_model || !m_model->canFetchBefore())
        return;
    // The rows read above go in before the ones shown, which stay where they are on the screen.
    const int before = m_model->rowCount();
    const int value = verticalScrollBar()->value();
    m_model->fetchBefore(m_model->pageSize());
    const int added = m_model->rowCount() - before;
    // In ScrollPerItem mode the scroll value counts rows, so shifting it by the number added keeps
    // the same rows on screen: at value 0, with 50 rows put in above, the value becomes 50. Pixel
    // scrolling is not adjusted.
    if (added > 0 && verticalScrollMode() == QAbstractItemView::ScrollPerItem)
        verticalScrollBar()->setValue(value + added);
}

QModelIndex DataGridView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    if (m_model && m_model->isOpen()) {
        const bool control = modifiers & Qt::ControlModifier;
        // Ctrl+Home and Ctrl+End jump through the model only when there are unread rows in that
        // direction; otherwise the base class moves within the rows read.
        if (cursorAction == MoveHome && control && m_model->canFetchBefore()) {
            selectFirst();
            return currentIndex();
        }
        if (cursorAction == MoveEnd && control && m_model->canFetchMore(QModelIndex())) {
            selectLast();
            return currentIndex();
        }
        // Up or Page Up on the first row, or with no current row, first reads the page above, so
        // that the base move has a row to go to.
        if ((cursorAction == MoveUp || cursorAction == MovePageUp) && currentRow() <= 0)
            readAbove();
    }
    return QTableView::moveCursor(cursorAction, modifiers);
}

void DataGridView::rememberKey()
{
    m_keyBeforeReset = currentKey();
    // A reset clears the header; the arrangement of the moment comes back afterwards.
    const QList<GridColumnState> states = columnStates();
    // An empty result (no model, or no column found) keeps the arrangement that was stored before.
    if (!states.isEmpty())
        m_arrangement = states;
}

void DataGridView::restoreKey()
{
    // Lays down the captions, visibility, widths and remembered arrangement that the reset
    // cleared.
    applyColumns();
    // A seek makes the row it found current itself.
    if (m_seeking)
        return;
    int row = -1;
    if (m_keyBeforeReset.isValid()) {
        // Searches only the rows read; a key found only in unread pages is not found, and the
        // first row is taken unless the grid is waiting.
        for (int r = 0; r < m_model->rowCount() && row < 0; ++r) {
            if (m_model->keyOf(r) == m_keyBeforeReset)
                row = r;
        }
    }
    if (row < 0 && m_model->rowCount() > 0 && !m_awaitingMove)
        row = 0;
    if (row >= 0)
        setCurrentRow(row);
    announce();
}

void DataGridView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // Only the user's own move makes a row current while the grid waits for one.
    if (current.isValid())
        m_awaitingMove = false;
    QTableView::currentChanged(current, previous);
    // Inside a reset the rows are not there yet; the reset announces the row it ends on.
    if (m_model && current.row() == previous.row() && current.isValid() == previous.isValid() && m_announced)
        return;
    announce();
}

void DataGridView::focusInEvent(QFocusEvent *event)
{
    // The item view makes its first row current when it gets the focus without one; a grid that
    // waits for the user's move keeps none.
    if (m_awaitingMove && !currentIndex().isValid()) {
        // Calls QAbstractScrollArea's handler and skips QAbstractItemView's, which would make a
        // row current; the viewport is repainted for the change of focus.
        QAbstractScrollArea::focusInEvent(event);
        viewport()->update();
        return;
    }
    QTableView::focusInEvent(event);
}

void DataGridView::announce()
{
    const QVariant key = currentKey();
    // The first call always emits (m_announced is false); after that, only a different key or a
    // change between a valid and an invalid key emits.
    if (m_announced && key == m_announcedKey && key.isValid() == m_announcedKey.isValid())
        return;
    m_announced = true;
    m_announcedKey = key;
    emit currentKeyChanged(key);
}

void DataGridView::headerClicked(int section)
{
    if (!m_model || !m_model->isOpen())
        return;
    QHeaderView *header = horizontalHeader();
    Qt::SortOrder order = Qt::AscendingOrder;
    // A second click on the sorted column flips the order; any other column starts ascending.
    if (header->isSortIndicatorShown() && header->sortIndicatorSection() == section)
        order = header->sortIndicatorOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    const QString before = m_model->lastError();
    m_model->sort(section, order);
    // A column the list cannot be sorted by keeps the order it had.
    if (m_model->lastError() != before)
        return;
    header->setSortIndicatorShown(true);
    header->setSortIndicator(section, order);
}

int DataGridView::searchColumn() const
{
    const QModelIndex index = currentIndex();
    if (index.isValid() && !isColumnHidden(index.column()))
        return index.column();
    // Without a visible current cell, the search uses the leftmost column on screen.
    return horizontalHeader()->logicalIndex(0);
}

void DataGridView::keyboardSearch(const QString &search)
{
    if (!m_model || !m_model->isOpen() || search.isEmpty())
        return;
    // The text starts afresh after a pause longer than the platform's keyboard input interval: "S"
    // then "M" typed quickly searches for "SM".
    if (!m_searchTimer.isValid() || m_searchTimer.elapsed() > QApplication::keyboardInputInterval())
        m_search.clear();
    m_searchTimer.start();
    const int column = searchColumn();
    if (column < 0)
        return;
    const QString wanted = m_search + search;
    const QString field = m_model->columnName(column);
    int row = -1;
    try {
        // A VarnexError from the seek counts as not found.
        selectSought([&]() {
            row = m_model->seek({{field, GridCondition::StartsWith, wanted}});
            return row;
        });
    } catch (const VarnexError &) {
        row = -1;
    }
    // A miss beeps and leaves m_search as it was, so that keystroke is dropped.
    if (row < 0) {
        QApplication::beep();
        return;
    }
    m_search = wanted;
    // Moves the current cell to the search column, so the next keystroke searches the same column.
    setCurrentIndex(m_model->index(currentRow(), column));
}

void CheckColumnDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Compares the EditRole text exactly with the checked value ("T" by default); anything else,
    // empty included, draws unchecked. The text is cleared, so only the box is drawn.
    const bool checked = index.data(Qt::EditRole).toString() == m_checked;
    option->features |= QStyleOptionViewItem::HasCheckIndicator;
    option->checkState = checked ? Qt::Checked : Qt::Unchecked;
    option->text.clear();
}

DataNavigator::DataNavigator(const QList<Button> &buttons, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    // The enum values are not consecutive, so buttons are kept in a hash by value; button()
    // returns null for a kind that was not made.
    for (Button b : buttons) {
        auto *button = new QToolButton(this);
        QStyle::StandardPixmap icon = QStyle::SP_MediaSkipBackward;
        QString tip;
        switch (b) {
        case First: icon = QStyle::SP_MediaSkipBackward; tip = QStringLiteral("First record"); break;
        case Prior: icon = QStyle::SP_MediaSeekBackward; tip = QStringLiteral("Prior record"); break;
        case Next: icon = QStyle::SP_MediaSeekForward; tip = QStringLiteral("Next record"); break;
        case Last: icon = QStyle::SP_MediaSkipForward; tip = QStringLiteral("Last record"); break;
        case Refresh: icon = QStyle::SP_BrowserReload; tip = QStringLiteral("Refresh"); break;
        }
        button->setIcon(style()->standardIcon(icon));
        button->setToolTip(tip);
        button->setAutoRaise(true);
        // NoFocus keeps the keyboard focus on the grid when a button is clicked.
        button->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(button);
        m_buttons.insert(b, button);
        // Emits the enum's number, so Refresh reports 12 and Last reports 5.
        connect(button, &QToolButton::clicked, this, [this, b]() { emit buttonClick(int(b)); });
    }
    layout->addStretch(1);
}

QToolButton *DataNavigator::button(Button b) const
{
    return m_buttons.value(b);
}
