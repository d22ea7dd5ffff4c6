#pragma once

#include "submission/marked_submission.h"

#include <QString>
#include <QVector>

// What a lecturer may do to a result and what each step records, and what marking a stored
// student again does to the lecturer's part. The database applies these inside the transaction
// that writes the result and its history, so a front end only asks and shows.

// The mark as tables show it: "68 (marked 60)" when adjusted, "60" when not; empty for a result
// that is not marked.
QString mark_text(const MarkedSubmission& marked);

// One step the lecturer asks for.
struct ReviewRequest {
    enum class Kind {
        Adjust,    // final mark `mark` for `text`; the machine's own mark takes the adjustment away
        Comment,   // `text` as the comment to the student; empty takes it away
        Review,    // the lecturer has looked at it and accepts it as it is
        Release,   // it may go to the student
        Withdraw,  // a released result goes back to Reviewed, for `text`
    };
    Kind kind = Kind::Review;
    int mark = 0;
    QString text;

    static ReviewRequest adjust(int mark, const QString& reason) { return {Kind::Adjust, mark, reason}; }
    static ReviewRequest comment(const QString& comment) { return {Kind::Comment, 0, comment}; }
    static ReviewRequest reviewed() { return {Kind::Review, 0, QString()}; }
    static ReviewRequest release() { return {Kind::Release, 0, QString()}; }
    static ReviewRequest withdraw(const QString& reason) { return {Kind::Withdraw, 0, reason}; }
};

// What a step does: refused (nothing changes), or the review after it and the history's rows. A
// step that changes nothing (the same comment again, releasing a released result) is allowed and
// records nothing.
struct ReviewStep {
    enum class Refusal {
        None,
        InvalidMark,  // not from 0 to 100
        NoReason,     // an adjustment or a withdrawal without a reason
        NotMarked,    // an adjustment of a result that has no mark
        Released,     // a released result changes only after its release is withdrawn
        NotReleased,  // withdrawing a release that is not there
        TooLong,      // a comment over COMMENT_MAX
    };
    Refusal refusal = Refusal::None;
    QString refused;  // why, as the end of "{student}: ..."; empty when allowed
    Review review;    // after the step; as before when refused
    QVector<ReviewChange> changes;

    bool allowed() const { return refusal == Refusal::None; }
};

ReviewStep review_step(const MarkedSubmission& current, const ReviewRequest& request);

// What storing a newly marked file does to what is stored for its student.
struct Remark {
    enum class Kind {
        New,              // nothing was stored: the result is stored as the program marked it
        Unchanged,        // the same file marked by the same scheme: everything stored is kept
        Changed,          // the machine's result is replaced; the lecturer had nothing to undo
        ChangedAndReset,  // replaced, and the lecturer's adjustment or state went back to Marked
    };
    Kind kind = Kind::New;
    Review review;  // the lecturer's part as stored afterwards (the comment is always kept)
    QVector<ReviewChange> changes;
    QString why;  // Changed*: "the file changed", "the marking scheme changed", "the marks changed"
};

// The rule of marking again. The stored result is kept whole when the file is the one it was marked
// from (same SHA-256 and size, both known) and the scheme is the same and gives the same result
// (outcome, mark, breakdown and feedback);
// otherwise the new machine result replaces it and whatever the lecturer decided about the old one
// goes back: an adjusted final mark becomes the new machine mark (the adjustment stays in the
// history, never sent for a file it was not made for), a Reviewed or Released result becomes
// Marked, so that it is looked at again; the comment stays. `stored` is null when nothing is stored.
Remark remark(const MarkedSubmission* stored, const QString& stored_scheme_sha256, const MarkedSubmission& now,
              const QString& scheme_sha256);

// The kind in a word, for messages: "new", "unchanged", "changed", "changed and reset".
QString remark_name(Remark::Kind kind);

// Whether the assessment uses review and release, and whether an export takes its results that are
// not released all the same (their receipts then say "Provisional").
struct ExportWorkflow {
    bool on = false;
    bool include_unreleased = false;
};

// Whether a result may leave the program: always with the workflow off; with it on, only a
// released result, unless unreleased ones are asked for too.
bool leaves_program(const MarkedSubmission& marked, const ExportWorkflow& workflow);
// The results of `batch` that may leave the program, in their order: each student's files when
// the file that counts may leave (submission/several_files.h), none of them otherwise.
MarkedBatch exportable(const MarkedBatch& batch, bool workflow, bool include_unreleased);
MarkedBatch exportable(const MarkedBatch& batch, const ExportWorkflow& workflow);
// With the workflow on, a result that is not released goes out only as provisional.
bool is_provisional(const MarkedSubmission& marked, bool workflow);
