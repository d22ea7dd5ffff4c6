#pragma once

#include "grading/evidence.h"

#include <QMetaType>
#include <QString>
#include <QVector>

// One line of a result's itemised marks. `marks` is always text ("15/15", "-40", "N/A", "75"):
// the results page and the receipt look for "Lost", "-", "Penalty" and "Cap" in these texts.
struct BreakdownEntry {
    QString category;
    QString marks;
    QString comment;

    friend bool operator==(const BreakdownEntry& a, const BreakdownEntry& b)
    {
        return a.category == b.category && a.marks == b.marks && a.comment == b.comment;
    }
};

using Breakdown = QVector<BreakdownEntry>;

// The outcome of marking one file. `course_code` is attached by the grading run, not the grader.
struct GradingResult {
    int grade = 0;
    QString feedback;
    Breakdown breakdown;
    QString course_code;
    // Why marks were lost; beside the marks, never part of them (nor of comparing breakdowns).
    Evidence evidence;
};

Q_DECLARE_METATYPE(BreakdownEntry)
Q_DECLARE_METATYPE(GradingResult)
