// The grouped grid as the layout store sees it: its layout by field name, its groups, and every
// row of its list for an export.
#include "gui/GroupedGridView.h"

#include "base/VarnexError.h"
#include "gui/DataGridLayoutView.h"

#include <memory>

namespace {

// Returns the model only when the grid still exists, has a model, and that model is open. Each
// failure throws a VarnexError with a message for the user, so callers never work on a missing or
// closed model.
GroupedGridModel &openModelOf(const QPointer<GroupedGridView> &grid)
{
    if (!grid || !grid->gridModel())
        throw VarnexError(QStringLiteral("The grid is no longer there."));
    if (!grid->gridModel()->isOpen())
        throw VarnexError(QStringLiteral("The grid's list is not open."));
    return *grid->gridModel();
}

// Every row of the grid's list, group by group in the grid's order, read one row at a time.
class GroupedGridExportSource : public IGridExportSource
{
public:
    // The read list is built in a fixed order: the group column first, when the model has one,
    // then each visible, exported layout column in layout order. NextRecord depends on that order
    // when it splits each row into group values and cells.
    explicit GroupedGridExportSource(GroupedGridView *grid)
    {
        GroupedGridModel &model = openModelOf(grid);
        QStringList read;
        if (!model.groupColumn().isEmpty()) {
            const int logical = model.columnIndex(model.groupColumn());
            m_groupCaptions << model.headerData(logical, Qt::Horizontal).toString();
            read << model.groupColumn();
        }
        // The columns the user sees, each under its caption; a swatch the grid paints has no
        // value a reader of the file could use.
        QHash<QString, GridColumnDef> defs;
        // Definitions are keyed by case-folded field name, so a layout column naming "Amount"
        // still finds the definition stored under "AMOUNT".
        for (const GridColumnDef &c : grid->columns())
            defs.insert(c.field.toCaseFolded(), c);
        for (const GridLayoutColumn &c : grid->layout().columns) {
            const int logical = model.columnIndex(c.field);
            const GridColumnDef def = defs.value(c.field.toCaseFolded());
            // Skips hidden columns, columns the model does not have (columnIndex gives a negative
            // index), and columns whose definition is not marked exported.
            if (!c.visible || logical < 0 || !def.exported)
                continue;
            const FieldDef &field = model.field(logical);
            m_columns.append({def.caption.isEmpty() ? def.field : def.caption, field.type, field.scale, c.width});
            read << c.field;
        }
        // The total is only passed on as a hint; the rows themselves come from a separate query
        // over just the columns in the read list.
        m_count = model.totalCount();
        m_rows = std::make_unique<GridStatementRows>(model.queryColumns(read));
    }
    QList<GridExportColumn> Columns() const override { return m_columns; }
    QStringList GroupCaptions() const override { return m_groupCaptions; }
    qint64 RecordCountHint() const override { return m_count; }
    // Example: with one group column and two exported columns, each row holds three values. Value
    // 0 goes to groupValues and values 1 and 2 go to cells. Returns false once the rows run out,
    // leaving both lists untouched.
    bool NextRecord(QVariantList &groupValues, QVariantList &cells) override
    {
        if (!m_rows->next())
            return false;
        groupValues.clear();
        cells.clear();
        const int groups = int(m_groupCaptions.size());
        for (int i = 0; i < groups; ++i)
            groupValues.append(m_rows->value(i));
        for (int i = 0; i < m_columns.size(); ++i)
            cells.append(m_rows->value(groups + i));
        return true;
    }

private:
    QList<GridExportColumn> m_columns;
    QStringList m_groupCaptions;
    qint64 m_count = -1;
    std::unique_ptr<GridStatementRows> m_rows;
};

} // namespace

GroupedGridLayoutView::GroupedGridLayoutView(QWidget *form, GroupedGridView *grid, const QString &viewName)
    : m_form(form), m_grid(grid), m_viewName(viewName)
{
}

QString GroupedGridLayoutView::FormName() const
{
    return DataGridLayoutView::ComponentName(m_form);
}

QStringList GroupedGridLayoutView::LayoutFields() const
{
    QStringList fields;
    if (m_grid)
        for (const GridColumnDef &c : m_grid->columns())
            fields << c.field;
    return fields;
}

GridViewLayout GroupedGridLayoutView::CurrentLayout() const
{
    return m_grid ? m_grid->layout() : GridViewLayout();
}

void GroupedGridLayoutView::ApplyLayout(const GridViewLayout &layout)
{
    if (!m_grid)
        throw VarnexError(QStringLiteral("The grid is no longer there."));
    m_grid->applyLayout(layout);
}

void GroupedGridLayoutView::ExpandGroups()
{
    if (m_grid)
        m_grid->expandGroups();
}

void GroupedGridLayoutView::CollapseGroups()
{
    if (m_grid)
        m_grid->collapseGroups();
}

// Building the source throws when the grid is gone or its list is not open, so that error reaches
// the caller of ExportSource.
std::unique_ptr<IGridExportSource> GroupedGridLayoutView::ExportSource()
{
    return std::make_unique<GroupedGridExportSource>(m_grid);
}
