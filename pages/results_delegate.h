#pragma once

#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

class QAbstractItemView;
class QPushButton;

// Draws the results table's cells that are more than text: the row's "PDF Receipt" button, drawn
// rather than made a widget per row (thousands of widgets cost seconds), and the markers after a
// name (late, shares text). The button answers the mouse like a button: it lights up under the
// pointer, is pressed and released, and looks disabled while its row's receipt cannot be made.
class ResultsDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // Watches `view`'s viewport for the pointer over the buttons and for their clicks.
    explicit ResultsDelegate(QAbstractItemView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where the button is drawn in its cell.
    static QRect receipt_rect(const QRect& cell);
    // The markers drawn after a row's name: "LATE", "≈".
    static QStringList markers(const QModelIndex& index);

    // The widget the buttons are drawn as: it carries their style sheet and is never shown.
    QPushButton* look() const { return look_; }

signals:
    // The button of the row at `index` (the view's) was clicked while it could act.
    void receipt_clicked(const QModelIndex& index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QModelIndex button_at(const QPoint& pos) const;
    void set_hovered(const QModelIndex& index);
    void paint_receipt(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paint_name(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    QAbstractItemView* view_;
    QWidget* viewport_;  // the view's, which it watches
    QPushButton* look_;
    QPersistentModelIndex hovered_;
    QPersistentModelIndex pressed_;
};
