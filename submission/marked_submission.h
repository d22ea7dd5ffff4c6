#pragma once

#include "grading/grading_result.h"
#include "submission/submission_input.h"

#include <QMetaType>
#include <QVector>

// One file of a batch with its result: what the run shows and stores, and what the receipts, the
// grade sheet, the class audit and the LMS packs are made from.
struct MarkedSubmission {
    SubmissionInput input;
    GradingResult result;
    // The lecturer chose this file as the one of its student's several files that counts.
    bool chosen = false;
};

using MarkedBatch = QVector<MarkedSubmission>;

Q_DECLARE_METATYPE(SubmissionInput)
