#pragma once

#include "grading/breakdown.h"
#include "grading/evidence.h"

#include <QMetaType>
#include <QString>

// The outcome of marking one file. `course_code` and `assessment` are attached by the grading run,
// not the grader.
struct GradingResult {
    // Whether the rules were applied. Anything but Marked is no mark at all, whatever `grade` holds:
    // the breakdown then holds one Error entry with the reason.
    enum class Outcome {
        Marked,
        NotMarked,     // the file could not be read: damaged, password-protected, empty, too complex
        Unsupported,   // not a type of file the rules mark
        NotInstalled,  // the program could not read it: a part of its installation is missing or broken
    };

    Outcome outcome = Outcome::Marked;
    int grade = 0;
    QString feedback;
    Breakdown breakdown;
    QString course_code;
    // Why marks were lost; beside the marks, never part of them (nor of comparing breakdowns).
    Evidence evidence;
    // Its title; empty: the course's unnamed assessment. Brace-initialised results may leave it out.
    QString assessment{};

    bool marked() const { return outcome == Outcome::Marked; }
};

Q_DECLARE_METATYPE(GradingResult)
