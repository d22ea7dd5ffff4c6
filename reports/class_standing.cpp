#include "reports/class_standing.h"

#include <algorithm>

QString class_position(int grade, const QVector<int>& class_grades)
{
    const auto above = std::count_if(class_grades.cbegin(), class_grades.cend(), [grade](int g) { return g > grade; });
    return QStringLiteral("%1 of %2").arg(above + 1).arg(class_grades.size());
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
