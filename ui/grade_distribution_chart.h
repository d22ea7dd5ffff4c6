#pragma once

#include <QColor>
#include <QRect>
#include <QString>
#include <QVector>
#include <QWidget>

// The class's grades as ten bars, 0-9 ... 90-100, each coloured by the achievement level of its
// band, as the class summary PDF draws them; the count above each bar, the band below.
class GradeDistributionChart : public QWidget
{
    Q_OBJECT

public:
    explicit GradeDistributionChart(QWidget* parent = nullptr);

    // One count per band (ClassAudit::bands); a shorter vector leaves the rest at 0.
    void set_bands(const QVector<int>& bands);
    const QVector<int>& bands() const { return bands_; }

    // The colour of a band's bar: that of the level most of its grades have.
    static QColor band_colour(int band);
    static QString band_label(int band);

    // Where a band's bar is drawn at the current size; empty for a band of no grades.
    QRect bar_rect(int band) const;
    // The line the bars stand on.
    int baseline() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int slot_width() const;
    int plot_left() const;
    int plot_top() const;

    QVector<int> bands_;
};
