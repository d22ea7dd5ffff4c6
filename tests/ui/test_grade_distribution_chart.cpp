#include "ui/grade_distribution_chart.h"

#include <QImage>
#include <QtTest>

// The chart as drawn: found in its pixels, not in its geometry functions.
namespace {

struct Bar {
    int left = 0;
    int right = 0;
    QColor colour;
    int height = 0;
};

// The bars standing on the baseline, left to right: runs of one non-white colour on the row just
// above it, each measured upwards at its middle.
QVector<Bar> bars_in(const QImage& image, int baseline)
{
    QVector<Bar> bars;
    const int y = baseline - 1;
    int x = 0;
    while (x < image.width()) {
        const QColor c = image.pixelColor(x, y);
        if (c == QColor(Qt::white)) {
            ++x;
            continue;
        }
        Bar bar{x, x, c, 0};
        while (bar.right + 1 < image.width() && image.pixelColor(bar.right + 1, y) == c)
            ++bar.right;
        const int middle = (bar.left + bar.right) / 2;
        for (int up = y; up >= 0 && image.pixelColor(middle, up) == c; --up)
            ++bar.height;
        bars.append(bar);
        x = bar.right + 1;
    }
    return bars;
}

const QColor GREEN(0x2E, 0x7D, 0x32);
const QColor AMBER(0xF9, 0xA8, 0x25);
const QColor RED(0xC6, 0x28, 0x28);

}  // namespace

class TestGradeDistributionChart : public QObject
{
    Q_OBJECT

private slots:
    void bars_by_count_and_level_data();
    void bars_by_count_and_level();
    void empty_class_draws_no_bar();
    void band_colours_follow_the_levels();
};

void TestGradeDistributionChart::bars_by_count_and_level_data()
{
    QTest::addColumn<QVector<int>>("bands");
    QTest::addColumn<QSize>("size");
    QTest::addRow("spread over the levels") << QVector<int>{0, 1, 0, 2, 0, 3, 4, 0, 6, 2} << QSize(620, 260);
    QTest::addRow("one band only") << QVector<int>{0, 0, 0, 0, 0, 0, 0, 5, 0, 0} << QSize(620, 260);
    QTest::addRow("edges, small window") << QVector<int>{7, 0, 0, 0, 0, 0, 0, 0, 0, 1} << QSize(420, 200);
    QTest::addRow("a thousand and one") << QVector<int>{0, 0, 0, 0, 1000, 1, 0, 0, 0, 0} << QSize(620, 260);
}

void TestGradeDistributionChart::bars_by_count_and_level()
{
    QFETCH(QVector<int>, bands);
    QFETCH(QSize, size);
    GradeDistributionChart chart;
    chart.resize(size);
    chart.set_bands(bands);
    const QImage image = chart.grab().toImage();
    QCOMPARE(image.size(), size);

    const QVector<Bar> bars = bars_in(image, chart.baseline());
    QVector<int> expected_bands;
    for (int band = 0; band < bands.size(); ++band) {
        if (bands.at(band) > 0)
            expected_bands.append(band);
    }
    QCOMPARE(bars.size(), expected_bands.size());
    const int most = *std::max_element(bands.cbegin(), bands.cend());
    int tallest = 0;
    for (const Bar& bar : bars)
        tallest = std::max(tallest, bar.height);
    QVERIFY2(tallest > size.height() / 3, qPrintable(QString::number(tallest)));
    for (int i = 0; i < bars.size(); ++i) {
        const int band = expected_bands.at(i);
        const Bar& bar = bars.at(i);
        const QString where = QStringLiteral("band %1").arg(band);
        // In its tenth of the width, in its level's colour, as tall as its share of the tallest.
        const int middle = (bar.left + bar.right) / 2;
        QVERIFY2(middle * 10 / size.width() == band, qPrintable(where));
        QCOMPARE(bar.colour, GradeDistributionChart::band_colour(band));
        const double expected = double(tallest) * bands.at(band) / most;
        QVERIFY2(std::abs(bar.height - std::max(1.0, expected)) <= 1.0,
                 qPrintable(where + QStringLiteral(": %1 px, expected %2").arg(bar.height).arg(expected)));
    }
}

void TestGradeDistributionChart::empty_class_draws_no_bar()
{
    GradeDistributionChart chart;
    chart.resize(620, 260);
    chart.set_bands(QVector<int>(10, 0));
    const QImage image = chart.grab().toImage();
    QVERIFY(bars_in(image, chart.baseline()).isEmpty());
    for (int y = 0; y < chart.baseline(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            QVERIFY2(c != GREEN && c != AMBER && c != RED, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        }
    }
}

void TestGradeDistributionChart::band_colours_follow_the_levels()
{
    // As the class summary PDF colours them: 0-49 red, 50-69 amber, 70-100 green.
    const QVector<QColor> expected{RED, RED, RED, RED, RED, AMBER, AMBER, GREEN, GREEN, GREEN};
    for (int band = 0; band < 10; ++band)
        QCOMPARE(GradeDistributionChart::band_colour(band), expected.at(band));
    QCOMPARE(GradeDistributionChart::band_label(0), QStringLiteral("0-9"));
    QCOMPARE(GradeDistributionChart::band_label(9), QStringLiteral("90-100"));
}

QTEST_MAIN(TestGradeDistributionChart)
#include "test_grade_distribution_chart.moc"
