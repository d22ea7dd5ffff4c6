#pragma once

#include <QString>
#include <QVector>

// Where a grade stands in its class: "{rank} of {total}", rank being one more than the number of
// grades above it, so equal grades share the better position (90, 85, 85, 70 rank 1, 2, 2, 4).
QString class_position(int grade, const QVector<int>& class_grades);

// "Level 1 (Distinction)" above 70, "Level 2 (Credit/Pass)" from 50 to 70, "Level 3 (Below Standard)" below 50.
QString achievement_level(int grade);

// The colours the receipts, the class summary and its chart give the levels, as 0xRRGGBB.
constexpr unsigned LEVEL_1_COLOUR = 0x2E7D32;  // green
constexpr unsigned LEVEL_2_COLOUR = 0xF9A825;  // amber
constexpr unsigned LEVEL_3_COLOUR = 0xC62828;  // red

// The colour of a level as achievement_level words it; Level 3's for any other text.
unsigned level_colour(const QString& level);
