/*
 * Turns a batch of marked submissions into the folder of files that one LMS imports back. The
 * batch is narrowed to the requested LMS and given its feedback text, then narrowed again to what
 * the workflow lets out. Two lists therefore run side by side: the whole download, from which
 * receipts are worked out, and the exportable part, which goes into the pack. Receipts must exist
 * before the LMS's own format object writes the files. The failures handled here come back as text
 * in the report.
 */
#include "batch/return_pack.h"

#include "grading/student_feedback.h"
#include "lms/lms_error.h"
#include "reports/class_exports.h"
#include "submission/several_files.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

namespace {

// Null for LmsKind::None, so the result must be checked before it is dereferenced.
std::unique_ptr<ReturnPackFormat> format_of(const ReturnPackRequest& request)
{
    switch (request.kind) {
    case LmsKind::Moodle:
        return std::make_unique<moodle::PackFormat>(request.moodle);
    case LmsKind::Canvas:
        return std::make_unique<canvas::PackFormat>(request.canvas);
    case LmsKind::Blackboard:
        return std::make_unique<blackboard::PackFormat>(request.blackboard);
    case LmsKind::Brightspace:
        return std::make_unique<brightspace::PackFormat>(request.brightspace);
    case LmsKind::None:
        break;
    }
    return nullptr;
}

// The feedback comment of a pack: the lecturer's comment first, then what lost marks.
QString pack_feedback(const MarkedSubmission& marked)
{
    const QString lost = student_feedback(marked.result);
    if (marked.review.comment.isEmpty())
        return lost;
    return marked.review.comment + QStringLiteral("\n\n") + lost;
}

}  // namespace

LmsKind first_lms(const QVector<SubmissionInput>& inputs)
{
    for (const SubmissionInput& input : inputs) {
        if (input.origin.kind != LmsKind::None)
            return input.origin.kind;
    }
    return LmsKind::None;
}

LmsKind first_lms(const MarkedBatch& batch)
{
    for (const MarkedSubmission& marked : batch) {
        if (marked.input.origin.kind != LmsKind::None)
            return marked.input.origin.kind;
    }
    return LmsKind::None;
}

ReturnPackReport write_return_pack(const ReturnPackRequest& request, const MarkedBatch& batch)
{
    ReturnPackReport report;
    const std::unique_ptr<ReturnPackFormat> format = format_of(request);
    MarkedBatch from_lms;
    for (const MarkedSubmission& m : batch) {
        if (m.input.origin.kind != request.kind)
            continue;
        // The feedback is replaced in this copy; the caller's batch keeps its own.
        from_lms.append(m);
        // What the LMS shows the student as feedback: the lecturer's comment, then why each mark
        // was lost in plain sentences, not the program's own note on the result.
        from_lms.last().result.feedback = pack_feedback(m);
    }
    const MarkedBatch marked = exportable(from_lms, request.workflow);
    // Filled before the error returns below, so the names are reported even when no pack is made.
    for (const int i : counting_files(from_lms)) {
        if (!leaves_program(from_lms.at(i), request.workflow))
            report.not_released.append(from_lms.at(i).input.student);
    }
    // Three submissions from the download with none released end here; no submission from it at
    // all ends in the next check. A null format also falls through to that one.
    if (format && !from_lms.isEmpty() && marked.isEmpty()) {
        report.error = QStringLiteral("None of the results from the ") + lms_label(request.kind) +
                       QStringLiteral(" download is released: release them first, or include those not released");
        return report;
    }
    if (!format || marked.isEmpty()) {
        report.error =
            QStringLiteral("No marked submission came from a ") + lms_label(request.kind) + QStringLiteral(" download");
        return report;
    }

    // Receipts written for the pack alone live only until they are zipped.
    QTemporaryDir private_receipts;
    QString folder = request.receipts;
    if (folder.isEmpty()) {
        if (!private_receipts.isValid()) {
            report.error = QStringLiteral("Cannot make a temporary folder for the receipts (") +
                           private_receipts.errorString() + QLatin1Char(')');
            return report;
        }
        // The temporary folder belongs to the function's scope, not to this block, so the receipts
        // are still on disk when the pack is written.
        folder = private_receipts.path();
        // One receipt per student that goes back, placed in the class of the students of the download.
        try {
            // Takes from_lms rather than marked: positions in the class would shift if unreleased
            // students were dropped first.
            const QVector<ReceiptFailure> failures =
                write_class_receipts(folder, request.lecturer, from_lms, request.workflow);
            if (!failures.isEmpty()) {
                report.error = QStringLiteral("The receipt of ") + failures.first().student +
                               QStringLiteral(" was not written: ") + failures.first().reason;
                return report;
            }
        } catch (const ReceiptFolderError& error) {
            report.error = error.text;
            return report;
        }
    }
    // One path per entry of marked, in the same order, named by student key as "<key>.pdf".
    QStringList receipts;
    const QDir dir(folder);
    for (const MarkedSubmission& m : marked)
        receipts.append(dir.filePath(m.input.student + QLatin1String(".pdf")));

    // True just when this call made the folder, so that a failure never removes one that was there
    // before.
    const bool made = !QFileInfo::exists(request.folder) && QDir().mkpath(request.folder);
    try {
        // The four-argument overload, which does the LMS's own fill; not a recursive call.
        const PackOutcome outcome = write_return_pack(*format, marked, receipts, request.folder);
        report.notes = outcome.notes;
        report.files = outcome.files;
        report.not_marked = outcome.not_marked;
    } catch (const LmsError& error) {
        report.error = error.text;
        if (made)
            QDir().rmdir(request.folder);
    }
    return report;
}
