#include "grading/breakdown.h"
#include "grading/docx_styles.h"

#include <QTest>

// The numbers of an entry decide its marks text and whether it lost marks; and a size in points
// becomes the half-points the styles model and the evidence compare.
class TestBreakdown : public QObject
{
    Q_OBJECT

private slots:
    void entries_data()
    {
        QTest::addColumn<BreakdownEntry>("entry");
        QTest::addColumn<QString>("marks");
        QTest::addColumn<int>("points_lost");
        QTest::addColumn<bool>("lost_mark");
        const QString c = QStringLiteral("x");
        QTest::addRow("criterion met") << BreakdownEntry::criterion(category::FONT_NAME, 15, 15, c)
                                       << QStringLiteral("15/15") << 0 << false;
        QTest::addRow("criterion missed")
            << BreakdownEntry::criterion(category::FONT_NAME, 0, 15, c) << QStringLiteral("0/15") << 15 << true;
        QTest::addRow("criterion in part")
            << BreakdownEntry::criterion(category::LENGTH, 19, 20, c) << QStringLiteral("19/20") << 1 << true;
        QTest::addRow("share in part") << BreakdownEntry::share(category::CONTENT, 32, 40, c) << QStringLiteral("32/40")
                                       << 8 << false;
        QTest::addRow("share in full") << BreakdownEntry::share(category::CONTENT, 40, 40, c) << QStringLiteral("40/40")
                                       << 0 << false;
        QTest::addRow("score") << BreakdownEntry::score(category::CONTENT, 75, c) << QStringLiteral("75") << 0 << false;
        QTest::addRow("deduction") << BreakdownEntry::deducted(category::FORMAT_PENALTY, 40, c) << QStringLiteral("-40")
                                   << 40 << true;
        QTest::addRow("cap") << BreakdownEntry::deducted(category::CAP_RULE, 12, c) << QStringLiteral("-12") << 12
                             << true;
        QTest::addRow("not assessed") << BreakdownEntry::not_assessed(category::FORMAT, c) << QStringLiteral("N/A") << 0
                                      << false;
        QTest::addRow("failure") << BreakdownEntry::failure(c) << QStringLiteral("Not marked") << 0 << false;
        QTest::addRow("unsupported") << BreakdownEntry::failure(c, 100) << QStringLiteral("Not marked") << 0 << false;
    }
    void entries()
    {
        QFETCH(BreakdownEntry, entry);
        QFETCH(QString, marks);
        QFETCH(int, points_lost);
        QFETCH(bool, lost_mark);
        QCOMPARE(entry.marks(), marks);
        QCOMPARE(entry.points_lost(), points_lost);
        QCOMPARE(entry.is_lost_mark(), lost_mark);
    }

    void failure_is_an_error_entry()
    {
        const BreakdownEntry e = BreakdownEntry::failure(QStringLiteral("Not a zip archive"));
        QCOMPARE(e.category, category::ERROR);
        QCOMPARE(e.comment, QStringLiteral("Not a zip archive"));
        QCOMPARE(e.kind, BreakdownEntry::Kind::Failure);
    }

    void half_points_data()
    {
        QTest::addColumn<double>("points");
        QTest::addColumn<int>("half_points");
        QTest::addRow("12") << 12.0 << 24;
        QTest::addRow("11.9 is not 12") << 11.9 << 23;
        QTest::addRow("12.1 is not 12") << 12.1 << 25;
        QTest::addRow("11.75 rounds up, but not onto 12") << 11.75 << 23;
        QTest::addRow("12.25 rounds up") << 12.25 << 25;
        QTest::addRow("10.5") << 10.5 << 21;
        QTest::addRow("11.2 rounds down") << 11.2 << 22;
        QTest::addRow("huge is held") << 1.0e9 << 1000000;
        QTest::addRow("negative is held") << -1.0e9 << -1000000;
    }
    void half_points()
    {
        QFETCH(double, points);
        QFETCH(int, half_points);
        QCOMPARE(DocxStyles::half_points(points), half_points);
    }
};

QTEST_GUILESS_MAIN(TestBreakdown)
#include "test_breakdown.moc"
