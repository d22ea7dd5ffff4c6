#pragma once

#include "grading/grading_result.h"
#include "io/file_digest.h"
#include "submission/review.h"
#include "submission/submission_input.h"

#include <QMetaType>
#include <QVector>

#include <optional>

// One file of a batch with its result: what the run shows and stores, and what the receipts, the
// grade sheet, the class audit and the LMS packs are made from.
struct MarkedSubmission {
    SubmissionInput input;
    GradingResult result;
    // The lecturer chose this file as the one of its student's several files that counts.
    bool chosen = false;
    // The lecturer's final mark, comment and state, beside the machine's result. What a front end
    // passes in for storing is never stored: the database keeps the lecturer's own (review_rules.h).
    Review review{};
    // The file `result` was marked from; unknown when nobody digested it.
    FileDigest file{};
};

using MarkedBatch = QVector<MarkedSubmission>;

// The mark that goes to the student: the lecturer's final mark, else the machine's. Only for a
// marked result (result.marked()); one that is not marked has no mark at all.
inline int final_grade(const MarkedSubmission& marked)
{
    return marked.review.final_mark.value_or(marked.result.grade);
}

// Whether the lecturer's final mark differs from the machine's.
inline bool is_adjusted(const MarkedSubmission& marked)
{
    return marked.result.marked() && marked.review.final_mark && *marked.review.final_mark != marked.result.grade;
}

// The final mark less the machine's ("+8" on the receipt); none when not adjusted.
inline std::optional<int> adjustment(const MarkedSubmission& marked)
{
    if (!is_adjusted(marked))
        return std::nullopt;
    return *marked.review.final_mark - marked.result.grade;
}

Q_DECLARE_METATYPE(SubmissionInput)
Q_DECLARE_METATYPE(MarkedSubmission)
