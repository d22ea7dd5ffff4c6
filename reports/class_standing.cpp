#include "reports/class_standing.h"

#include <algorithm>

QString class_position(int grade, const QVector<int>& class_grades)
{
    const auto above = std::count_if(class_grades.cbegin(), class_grades.cend(), [grade](int g) { return g > grade; });
    return QString::number(above + 1) + QLatin1String(" of ") + QString::number(class_grades.size());
}

QString achievement_level(int grade)
{
    if (grade > 70)
        return QStringLiteral("Level 1 (Distinction)");
    if (grade >= 50)
        return QStringLiteral("Level 2 (Credit/Pass)");
    return QStringLiteral("Level 3 (Below Standard)");
}

unsigned level_colour(const QString& level)
{
    if (level.contains(QLatin1String("Level 1")))
        return LEVEL_1_COLOUR;
    if (level.contains(QLatin1String("Level 2")))
        return LEVEL_2_COLOUR;
    return LEVEL_3_COLOUR;
}
