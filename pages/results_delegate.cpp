#include "pages/results_delegate.h"

#include "pages/results_model.h"
#include "ui/style_sheet.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleOptionButton>

namespace {

// The buttons' sheet, as each row's button widget had it, and a look for when it cannot act.
QString receipt_button_style()
{
    return QStringLiteral("QPushButton { background-color: white; border: 2px solid %1; "
                          "color: %1; border-radius: 6px; font-weight: bold; padding: 6px; }"
                          "QPushButton:hover { background-color: %2; }"
                          "QPushButton:disabled { background-color: #FAFAFA; border-color: #CFD8DC; color: #B0BEC5; }")
        .arg(StyleConfig::NAV_BG, StyleConfig::NAV_BG + QStringLiteral("10"));
}

struct Marker {
    QString text;
    QColor colour;
};

QVector<Marker> markers_of(const QModelIndex& index)
{
    QVector<Marker> found;
    if (index.column() != ResultsModel::COL_STUDENT)
        return found;
    if (index.data(ResultsModel::LateRole).toBool())
        found.append({QStringLiteral("LATE"), QColor(StyleConfig::WARNING)});
    if (!index.data(ResultsModel::SimilarRole).toString().isEmpty())
        found.append({QStringLiteral("\u2248"), QColor(StyleConfig::NAV_HOVER)});
    return found;
}

const QFont& marker_font()
{
    static const QFont font = [] {
        QFont made;
        made.setPixelSize(11);
        made.setBold(true);
        return made;
    }();
    return font;
}

constexpr int MARKER_PADDING = 5;  // each side of a marker's text
constexpr int MARKER_GAP = 4;      // between markers, and before the first

int marker_width(const QFontMetrics& metrics, const Marker& marker)
{
    return metrics.horizontalAdvance(marker.text) + 2 * MARKER_PADDING;
}

int markers_width(const QVector<Marker>& markers)
{
    if (markers.isEmpty())
        return 0;
    const QFontMetrics metrics(marker_font());
    int width = MARKER_GAP;
    for (const Marker& marker : markers)
        width += marker_width(metrics, marker) + MARKER_GAP;
    return width;
}

}  // namespace

ResultsDelegate::ResultsDelegate(QAbstractItemView* view)
    : QStyledItemDelegate(view)
    , view_(view)
    , viewport_(view->viewport())
    , look_(new QPushButton(QStringLiteral("PDF Receipt"), view))
{
    look_->setObjectName(QStringLiteral("receipt_look"));
    look_->setAccessibleName(QStringLiteral("PDF Receipt"));
    look_->setStyleSheet(receipt_button_style());
    look_->setCursor(Qt::PointingHandCursor);
    look_->hide();
    viewport_->setMouseTracking(true);
    viewport_->installEventFilter(this);
}

QRect ResultsDelegate::receipt_rect(const QRect& cell)
{
    return cell.adjusted(5, 5, -5, -5);
}

QStringList ResultsDelegate::markers(const QModelIndex& index)
{
    QStringList texts;
    for (const Marker& marker : markers_of(index))
        texts.append(marker.text);
    return texts;
}

QSize ResultsDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.column() != ResultsModel::COL_STUDENT)
        return QStyledItemDelegate::sizeHint(option, index);
    QStyleOptionViewItem one_line(option);
    one_line.features &= ~QStyleOptionViewItem::WrapText;
    QSize size = QStyledItemDelegate::sizeHint(one_line, index);
    size.rwidth() += markers_width(markers_of(index));
    return size;
}

void ResultsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    switch (index.column()) {
    case ResultsModel::COL_ACTIONS:
        paint_receipt(painter, option, index);
        return;
    case ResultsModel::COL_STUDENT:
        paint_name(painter, option, index);
        return;
    default:
        QStyledItemDelegate::paint(painter, option, index);
    }
}

void ResultsDelegate::paint_name(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QVector<Marker> markers = markers_of(index);
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    // A name is one line, cut short when the column is narrower; only the feedback wraps.
    opt.features &= ~QStyleOptionViewItem::WrapText;
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    if (markers.isEmpty()) {
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        return;
    }
    // The name is cut short before the markers, never under them.
    const QRect text_rect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const int room = text_rect.width() - 2 * margin - markers_width(markers);
    opt.text = QFontMetrics(opt.font).elidedText(opt.text, opt.textElideMode, qMax(0, room));
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setFont(marker_font());
    const QFontMetrics metrics(marker_font());
    const int height = metrics.height() + 2;
    int right = qMin(option.rect.right(), text_rect.right()) - MARKER_GAP;
    for (auto marker = markers.crbegin(); marker != markers.crend(); ++marker) {
        const int width = marker_width(metrics, *marker);
        const QRect box(right - width + 1, option.rect.center().y() - height / 2, width, height);
        QPainterPath path;
        path.addRoundedRect(box, 4, 4);
        painter->fillPath(path, marker->colour);
        painter->setPen(Qt::white);
        painter->drawText(box, Qt::AlignCenter, marker->text);
        right -= width + MARKER_GAP;
    }
    painter->restore();
}

void ResultsDelegate::paint_receipt(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    // The cell as any other (the row's background and selection), without its text.
    QStyleOptionViewItem cell(option);
    initStyleOption(&cell, index);
    cell.text.clear();
    const QWidget* widget = cell.widget;
    (widget ? widget->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
    if (!index.data(ResultsModel::FilledRole).toBool())
        return;

    look_->ensurePolished();
    QStyleOptionButton button;
    button.initFrom(look_);
    button.rect = receipt_rect(option.rect);
    button.text = index.data(Qt::DisplayRole).toString();
    const bool enabled = index.data(ResultsModel::ReceiptEnabledRole).toBool();
    button.state = (button.state & QStyle::State_Active) | QStyle::State_Raised;
    if (enabled) {
        button.state |= QStyle::State_Enabled;
        if (index == QModelIndex(hovered_))
            button.state |= QStyle::State_MouseOver;
        if (index == QModelIndex(pressed_))
            button.state = (button.state & ~QStyle::State_Raised) | QStyle::State_Sunken;
    } else {
        button.palette.setCurrentColorGroup(QPalette::Disabled);
    }
    look_->style()->drawControl(QStyle::CE_PushButton, &button, painter, look_);
}

QModelIndex ResultsDelegate::button_at(const QPoint& pos) const
{
    const QModelIndex index = view_->indexAt(pos);
    if (!index.isValid() || index.column() != ResultsModel::COL_ACTIONS ||
        !index.data(ResultsModel::FilledRole).toBool())
        return QModelIndex();
    return receipt_rect(view_->visualRect(index)).contains(pos) ? index : QModelIndex();
}

void ResultsDelegate::set_hovered(const QModelIndex& index)
{
    if (QModelIndex(hovered_) != index) {
        if (hovered_.isValid())
            viewport_->update(view_->visualRect(hovered_));
        hovered_ = index;
        if (index.isValid())
            viewport_->update(view_->visualRect(index));
    }
    // The pointing hand only where a click makes a receipt.
    if (index.isValid() && index.data(ResultsModel::ReceiptEnabledRole).toBool())
        viewport_->setCursor(look_->cursor());
    else
        viewport_->unsetCursor();
}

bool ResultsDelegate::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != viewport_)
        return QStyledItemDelegate::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove:
        set_hovered(button_at(static_cast<QMouseEvent*>(event)->pos()));
        break;
    case QEvent::Leave:
        set_hovered(QModelIndex());
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // The button takes its clicks: they neither select the row nor open its evidence. A second
        // click of a double-click is a click, as on a button widget.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex index = button_at(mouse->pos());
        if (!index.isValid())
            break;
        if (mouse->button() == Qt::LeftButton && index.data(ResultsModel::ReceiptEnabledRole).toBool()) {
            pressed_ = index;
            viewport_->update(view_->visualRect(index));
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex index = button_at(mouse->pos());
        if (!pressed_.isValid())
            return index.isValid();
        const QModelIndex pressed = pressed_;
        pressed_ = QPersistentModelIndex();
        viewport_->update(view_->visualRect(pressed));
        if (mouse->button() == Qt::LeftButton && index == pressed &&
            index.data(ResultsModel::ReceiptEnabledRole).toBool())
            emit receipt_clicked(index);
        return true;
    }
    default:
        break;
    }
    return false;  // the viewport is no editor: the base class's filter is for editors
}
