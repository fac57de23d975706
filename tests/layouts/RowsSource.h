#pragma once

#include "layouts/GridViewLayout.h"

// Records from a list of rows; the first values of a row are its group values.
class RowsSource : public IGridExportSource
{
public:
    QList<GridExportColumn> columns;
    QStringList groups;
    QList<QVariantList> rows;
    qint64 hint = -1;
    qint64 generated = 0; // more empty records after the rows (a grid too long for a sheet)

    QList<GridExportColumn> Columns() const override { return columns; }
    QStringList GroupCaptions() const override { return groups; }
    qint64 RecordCountHint() const override { return hint; }
    bool NextRecord(QVariantList &groupValues, QVariantList &cells) override
    {
        if (m_next < rows.size()) {
            const QVariantList &row = rows.at(m_next++);
            groupValues = row.mid(0, groups.size());
            cells = row.mid(groups.size());
            return true;
        }
        if (m_generated < generated) {
            ++m_generated;
            groupValues.clear();
            cells.clear();
            return true;
        }
        return false;
    }

private:
    int m_next = 0;
    qint64 m_generated = 0;
};
