#pragma once

#include "lms/blackboard_pack.h"
#include "lms/brightspace_pack.h"
#include "lms/canvas_pack.h"
#include "lms/moodle_pack.h"
#include "submission/marked_submission.h"
#include "submission/review_rules.h"

#include <QString>
#include <QStringList>

// A return pack: what an LMS imports back, written into a folder. Both front ends ask for the same
// things and hand them over here; only the LMS's own fill differs.
struct ReturnPackRequest {
    LmsKind kind = LmsKind::None;
    QString folder;    // made when missing, and taken away again when the pack fails
    QString receipts;  // a folder already holding the batch's receipts; empty: written for the pack alone
    QString lecturer;  // on receipts written for the pack
    moodle::PackOptions moodle;
    canvas::PackOptions canvas;
    blackboard::PackOptions blackboard;
    brightspace::PackOptions brightspace;
    // With the workflow on, only released results go back, unless unreleased ones are asked for
    // too (their receipts then say "Provisional").
    ExportWorkflow workflow{};
};

struct ReturnPackReport {
    QStringList notes;  // what the lecturer should know before uploading
    QStringList files;  // the files written
    // The students whose file could not be marked, so that no grade goes back for them, one line
    // each ("Participant 1234567 (Anna Müller), “essay.docx”: why"); the pack's not-marked.txt too.
    QStringList not_marked;
    // The students left out because their results are not released, by key.
    QStringList not_released;
    QString error;  // empty when the pack was written; nothing is written otherwise
};

// The LMS of the first input that came from an LMS's download; LmsKind::None when none did.
LmsKind first_lms(const QVector<SubmissionInput>& inputs);
LmsKind first_lms(const MarkedBatch& batch);

// The pack of the batch's submissions from `request.kind`'s download; the others have nowhere to go
// back to and are left out, and so are those not released when the workflow is on. Each student
// gets the final mark (final_grade) and, as the feedback comment, the lecturer's comment followed
// by what lost marks, in plain sentences (student_feedback); their receipts carry the adjustment
// and the comment, and class positions are those among all the batch's students of that download.
// Nothing is written when none is left, or none could be marked.
ReturnPackReport write_return_pack(const ReturnPackRequest& request, const MarkedBatch& batch);
