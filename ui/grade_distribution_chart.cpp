#include "ui/grade_distribution_chart.h"

#include "reports/class_audit.h"
#include "reports/class_standing.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {

// The class summary PDF's colours: the window shows the same chart it prints.
QColor colour_of(unsigned hex)
{
    return QColor(QRgb(0xFF000000u | hex));
}

const QColor SLATE(0x45, 0x5A, 0x64);
const QColor INK(0x21, 0x21, 0x21);

constexpr int MARGIN = 12;
constexpr int LEGEND_BOX = 10;

}  // namespace

GradeDistributionChart::GradeDistributionChart(QWidget* parent)
    : QWidget(parent)
    , bands_(ClassAudit::BANDS, 0)
{
    setObjectName(QStringLiteral("chart_distribution"));
    setAccessibleName(QStringLiteral("Grade distribution"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void GradeDistributionChart::set_bands(const QVector<int>& bands)
{
    bands_ = bands.mid(0, ClassAudit::BANDS);
    bands_.resize(ClassAudit::BANDS);
    QStringList described;
    for (int band = 0; band < ClassAudit::BANDS; ++band)
        described.append(band_label(band) + QStringLiteral(": ") + QString::number(bands_.at(band)));
    setAccessibleDescription(described.join(QStringLiteral(", ")));
    update();
}

QColor GradeDistributionChart::band_colour(int band)
{
    return colour_of(grade_band_colour(band));
}

QString GradeDistributionChart::band_label(int band)
{
    return grade_band_label(band);
}

QSize GradeDistributionChart::sizeHint() const
{
    return {620, 240};
}

QSize GradeDistributionChart::minimumSizeHint() const
{
    const QFontMetrics fm(font());
    return {ClassAudit::BANDS * (fm.horizontalAdvance(band_label(ClassAudit::BANDS - 1)) + 8) + 2 * MARGIN,
            fm.height() * 4 + 80};
}

int GradeDistributionChart::plot_left() const
{
    return MARGIN;
}

int GradeDistributionChart::plot_top() const
{
    // Room for the count above the tallest bar.
    return MARGIN + fontMetrics().height() + 4;
}

int GradeDistributionChart::baseline() const
{
    // Below it: the band labels, then the legend.
    const int line = fontMetrics().height();
    return height() - MARGIN - line - 8 - line - 6;
}

int GradeDistributionChart::slot_width() const
{
    return std::max(1, (width() - 2 * MARGIN) / ClassAudit::BANDS);
}

QRect GradeDistributionChart::bar_rect(int band) const
{
    const int count = bands_.value(band);
    if (count <= 0)
        return QRect();
    const int most = *std::max_element(bands_.cbegin(), bands_.cend());
    const int room = std::max(1, baseline() - plot_top());
    const int bar = std::max(1, static_cast<int>(static_cast<qint64>(room) * count / most));
    const int slot = slot_width();
    const int x = plot_left() + band * slot + slot * 15 / 100;
    return QRect(x, baseline() - bar, std::max(1, slot * 70 / 100), bar);
}

void GradeDistributionChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const QFontMetrics fm(font());
    const int slot = slot_width();
    const int bottom = baseline();

    painter.setPen(SLATE);
    painter.drawLine(plot_left(), bottom, plot_left() + slot * ClassAudit::BANDS, bottom);
    for (int band = 0; band < ClassAudit::BANDS; ++band) {
        const QRect bar = bar_rect(band);
        if (!bar.isEmpty())
            painter.fillRect(bar, band_colour(band));
        const QRect column(plot_left() + band * slot, 0, slot, height());
        const int top = bar.isEmpty() ? bottom : bar.top();
        painter.setPen(INK);
        painter.drawText(QRect(column.left(), top - fm.height() - 2, slot, fm.height()), Qt::AlignCenter,
                         QString::number(bands_.at(band)));
        painter.setPen(SLATE);
        painter.drawText(QRect(column.left(), bottom + 4, slot, fm.height()), Qt::AlignCenter, band_label(band));
    }

    // The legend names the levels the colours stand for.
    const struct {
        QColor colour;
        QString text;
    } legend[] = {{colour_of(LEVEL_1_COLOUR), achievement_level(100)},
                  {colour_of(LEVEL_2_COLOUR), achievement_level(60)},
                  {colour_of(LEVEL_3_COLOUR), achievement_level(0)}};
    int x = plot_left();
    const int y = bottom + 4 + fm.height() + 8;
    for (const auto& entry : legend) {
        painter.fillRect(QRect(x, y + (fm.height() - LEGEND_BOX) / 2, LEGEND_BOX, LEGEND_BOX), entry.colour);
        painter.setPen(INK);
        const int text_width = fm.horizontalAdvance(entry.text);
        painter.drawText(QRect(x + LEGEND_BOX + 6, y, text_width + 1, fm.height()), Qt::AlignVCenter, entry.text);
        x += LEGEND_BOX + 6 + text_width + 20;
    }
}
