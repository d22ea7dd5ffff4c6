#pragma once

#include "pages/results_delegate.h"
#include "pages/results_model.h"

#include <QAbstractItemView>
#include <QBrush>
#include <QFont>
#include <QImage>
#include <QModelIndex>
#include <QPoint>
#include <QTableView>
#include <QTest>
#include <QVariant>

// The results page's table read as the lecturer sees it: rows as the view shows them (in the run's
// order until a header is clicked), each cell by what it shows.

// One cell of a view; `valid()` false where a row has no result yet.
class ShownCell
{
public:
    explicit ShownCell(const QModelIndex& index)
        : index_(index)
    {
    }
    bool valid() const { return index_.data(Qt::DisplayRole).isValid(); }
    QString text() const { return index_.data(Qt::DisplayRole).toString(); }
    QString toolTip() const { return index_.data(Qt::ToolTipRole).toString(); }
    QFont font() const { return qvariant_cast<QFont>(index_.data(Qt::FontRole)); }
    QBrush foreground() const { return qvariant_cast<QBrush>(index_.data(Qt::ForegroundRole)); }
    int textAlignment() const { return index_.data(Qt::TextAlignmentRole).toInt(); }
    QVariant data(int role) const { return index_.data(role); }
    const QModelIndex& index() const { return index_; }

private:
    QModelIndex index_;
};

inline ShownCell shown_cell(const QAbstractItemView* view, int row, int col)
{
    return ShownCell(view->model()->index(row, col));
}

inline int shown_rows(const QAbstractItemView* view)
{
    return view->model()->rowCount();
}

// The texts of one column, top to bottom; "<none>" where a row has no result yet.
inline QStringList shown_column(const QAbstractItemView* view, int col)
{
    QStringList cells;
    for (int row = 0; row < shown_rows(view); ++row) {
        const ShownCell cell = shown_cell(view, row, col);
        cells.append(cell.valid() ? cell.text() : QStringLiteral("<none>"));
    }
    return cells;
}

// Where the row's "PDF Receipt" button is drawn, in the viewport.
inline QRect receipt_rect(const QTableView* view, int row)
{
    return ResultsDelegate::receipt_rect(view->visualRect(view->model()->index(row, ResultsModel::COL_ACTIONS)));
}

// A click on the row's "PDF Receipt", as the mouse gives it.
inline void click_receipt(QTableView* view, int row)
{
    const QPoint at = receipt_rect(view, row).center();
    QTest::mouseMove(view->viewport(), at);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// Whether the row's receipt can be made now, as the button is drawn from it.
inline bool receipt_enabled(const QAbstractItemView* view, int row)
{
    return view->model()->index(row, ResultsModel::COL_ACTIONS).data(ResultsModel::ReceiptEnabledRole).toBool();
}
