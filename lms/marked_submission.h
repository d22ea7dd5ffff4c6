#pragma once

#include "grading/grading_result.h"
#include "lms/submission_name.h"

#include <QString>
#include <QStringList>

// One marked file of the run, as the return packs need it.
struct MarkedSubmission {
    SubmissionOrigin origin;
    GradingResult result;
    QString receipt_path;  // the student's receipt PDF
};

// What a pack writer wrote, and what the dialog should tell the lecturer about it.
struct PackOutcome {
    QStringList files;  // full paths, in the order written
    QStringList notes;
};
