#pragma once

#include <QString>
#include <QVector>

// Where a grade stands in its class: "{rank} of {total}", rank being one more than the number of
// grades above it, so equal grades share the better position (90, 85, 85, 70 rank 1, 2, 2, 4).
QString class_position(int grade, const QVector<int>& class_grades);

// "Level 1 (Distinction)" above 70, "Level 2 (Credit/Pass)" from 50 to 70, "Level 3 (Below Standard)" below 50.
QString achievement_level(int grade);
