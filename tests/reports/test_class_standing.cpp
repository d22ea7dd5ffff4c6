#include "reports/class_standing.h"

#include <QtTest>

class TestClassStanding : public QObject
{
    Q_OBJECT

private slots:
    void position_data()
    {
        QTest::addColumn<QVector<int>>("grades");
        QTest::addColumn<int>("grade");
        QTest::addColumn<QString>("position");

        const QVector<int> tied{90, 85, 85, 70};
        QTest::addRow("top of a tie list") << tied << 90 << QStringLiteral("1 of 4");
        QTest::addRow("tie shares the better place") << tied << 85 << QStringLiteral("2 of 4");
        QTest::addRow("place after a tie is skipped") << tied << 70 << QStringLiteral("4 of 4");
        QTest::addRow("order of the class does not matter")
            << QVector<int>{70, 85, 90, 85} << 70 << QStringLiteral("4 of 4");
        QTest::addRow("whole class tied") << QVector<int>{60, 60, 60} << 60 << QStringLiteral("1 of 3");
        QTest::addRow("alone") << QVector<int>{0} << 0 << QStringLiteral("1 of 1");
        QTest::addRow("0 below a 100") << QVector<int>{100, 0} << 0 << QStringLiteral("2 of 2");
    }
    void position()
    {
        QFETCH(QVector<int>, grades);
        QFETCH(int, grade);
        QFETCH(QString, position);
        QCOMPARE(class_position(grade, grades), position);
    }

    void level_data()
    {
        QTest::addColumn<int>("grade");
        QTest::addColumn<QString>("level");
        QTest::addRow("100") << 100 << QStringLiteral("Level 1 (Distinction)");
        QTest::addRow("71") << 71 << QStringLiteral("Level 1 (Distinction)");
        QTest::addRow("70") << 70 << QStringLiteral("Level 2 (Credit/Pass)");
        QTest::addRow("50") << 50 << QStringLiteral("Level 2 (Credit/Pass)");
        QTest::addRow("49") << 49 << QStringLiteral("Level 3 (Below Standard)");
        QTest::addRow("0") << 0 << QStringLiteral("Level 3 (Below Standard)");
    }
    void level()
    {
        QFETCH(int, grade);
        QFETCH(QString, level);
        QCOMPARE(achievement_level(grade), level);
    }
};

QTEST_GUILESS_MAIN(TestClassStanding)
#include "test_class_standing.moc"
