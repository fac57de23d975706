/*
 * Adapts a DataGridView to the grid layout store: it reads and applies column states, sort keys
 * and the filter through the grid and its GridModel, and feeds an export by walking the model's
 * rows. The grid is held by QPointer, and every use of the model goes through modelOf, which
 * throws a VarnexError once the grid or its model is gone. ApplyLayout sets the model's filter and
 * sort before it touches the columns, so a list that cannot be read leaves the columns as they
 * were. RunGridLayoutOperation runs a store operation under a wait cursor that a destructor
 * restores, even when the operation throws.
 */
#include "gui/DataGridLayoutView.h"

#include "base/VarnexError.h"
#include "layouts/GridViewStorage_DM.h"

#include <QApplication>
#include <QHeaderView>

namespace {

// Turns a grid that has been destroyed (the QPointer went null), or one without a model, into a
// VarnexError instead of a null dereference.
GridModel &modelOf(const QPointer<DataGridView> &grid)
{
    if (!grid || !grid->gridModel())
        throw VarnexError(QStringLiteral("The grid is no longer there."));
    return *grid->gridModel();
}

// Every record of the grid's list, in its order and with its filter, for an export.
class DataGridExportSource : public IGridExportSource
{
public:
    explicit DataGridExportSource(DataGridView *grid) : m_grid(grid)
    {
        GridModel &model = modelOf(m_grid);
        // Only visible columns go in, in display order; m_logical keeps each one's model column,
        // so NextRecord reads the cells in the same order that Columns lists them.
        for (const GridColumnState &s : grid->columnStates()) {
            if (!s.visible)
                continue;
            const int logical = model.columnIndex(s.field);
            const FieldDef &field = model.field(logical);
            m_logical.append(logical);
            m_columns.append({model.headerData(logical, Qt::Horizontal).toString(), field.type, field.scale, s.width});
        }
    }
    QList<GridExportColumn> Columns() const override { return m_columns; }
    QStringList GroupCaptions() const override { return {}; }
    qint64 RecordCountHint() const override { return modelOf(m_grid).totalCount(); }
    bool NextRecord(QVariantList &groupValues, QVariantList &cells) override
    {
        GridModel &model = modelOf(m_grid);
        // The first call fetches the whole list, so rowCount covers every record and not just the
        // pages read so far.
        if (m_row == 0)
            model.fetchAll();
        if (m_row >= model.rowCount())
            return false;
        // groupValues stays empty, to match the empty GroupCaptions.
        groupValues.clear();
        cells.clear();
        for (int logical : std::as_const(m_logical))
            cells.append(model.value(m_row, logical));
        ++m_row;
        return true;
    }

private:
    QPointer<DataGridView> m_grid;
    QList<GridExportColumn> m_columns;
    QList<int> m_logical;
    int m_row = 0;
};

} // namespace

void RunGridLayoutOperation(void (TGridViewStorageDm::*operation)(IGridLayoutView &), IGridLayoutView &view)
{
    if (!GridViewStorageDm)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The destructor restores the cursor on both a normal return and an exception out of the
    // operation.
    struct Restore
    {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    (GridViewStorageDm->*operation)(view);
}

DataGridLayoutView::DataGridLayoutView(QWidget *form, DataGridView *grid, const QString &viewName)
    : m_form(form), m_grid(grid), m_viewName(viewName)
{
}

QString DataGridLayoutView::ComponentName(const QObject *form)
{
    if (!form)
        return {};
    // An object name wins; otherwise only a single leading 'T' is dropped, so a class named
    // "GridFrm" keeps its name unchanged.
    if (!form->objectName().isEmpty())
        return form->objectName();
    QString name = QString::fromLatin1(form->metaObject()->className());
    if (name.startsWith(QLatin1Char('T')))
        name.remove(0, 1);
    return name;
}

QString DataGridLayoutView::FormName() const
{
    return ComponentName(m_form);
}

QStringList DataGridLayoutView::LayoutFields() const
{
    QStringList fields;
    if (m_grid)
        for (const GridColumn &c : m_grid->columns())
            fields << c.field;
    return fields;
}

GridViewLayout DataGridLayoutView::CurrentLayout() const
{
    GridViewLayout layout;
    // With no grid, the layout is empty; without a model, it has columns but no sort or filter.
    if (!m_grid)
        return layout;
    for (const GridColumnState &s : m_grid->columnStates())
        layout.columns.append({s.field, s.visible, s.width});
    if (const GridModel *model = m_grid->gridModel()) {
        layout.sort = model->sortKeys();
        layout.filter = model->filter();
    }
    return layout;
}

void DataGridLayoutView::ApplyLayout(const GridViewLayout &layout)
{
    GridModel &model = modelOf(m_grid);
    // The list's order and filter first: when the list cannot be read that way, it goes back to
    // what it was and the columns stay as they are.
    const QList<GridSortKey> sort = model.sortKeys();
    const QList<GridCondition> filter = model.filter();
    try {
        model.setFilter(layout.filter);
        model.setSort(layout.sort);
    } catch (const VarnexError &) {
        // The earlier filter and sort are put back, and a failure while doing so is swallowed, so
        // the caller gets the original error.
        try {
            model.setFilter(filter);
            model.setSort(sort);
        } catch (const VarnexError &) {
        }
        throw;
    }
    QHeaderView *header = m_grid->horizontalHeader();
    // Only the first sort key drives the header's indicator; a key whose column the model does not
    // know gives -1 and hides the indicator.
    const int sorted = layout.sort.isEmpty() ? -1 : model.columnIndex(layout.sort.first().column);
    header->setSortIndicatorShown(sorted >= 0);
    if (sorted >= 0)
        header->setSortIndicator(sorted, layout.sort.first().order);
    QList<GridColumnState> states;
    for (const GridLayoutColumn &c : layout.columns)
        states.append({c.field, c.visible, c.width});
    m_grid->setColumnStates(states);
}

std::unique_ptr<IGridExportSource> DataGridLayoutView::ExportSource()
{
    // Fails with the VarnexError before any export source is made.
    modelOf(m_grid);
    return std::make_unique<DataGridExportSource>(m_grid);
}
