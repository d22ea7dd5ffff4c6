#pragma once

#include <QStringList>
#include <QTableWidget>

// The texts of one column, top to bottom; "<none>" where a cell has no item.
inline QStringList column(const QTableWidget* table, int col)
{
    QStringList cells;
    for (int row = 0; row < table->rowCount(); ++row)
        cells.append(table->item(row, col) ? table->item(row, col)->text() : QStringLiteral("<none>"));
    return cells;
}
