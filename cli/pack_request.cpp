#include "cli/pack_request.h"

namespace {

// "--moodle-worksheet" when that option was given, and so on: the options that name one LMS.
QStringList moodle_options(const CliOptions& options)
{
    QStringList given;
    if (!options.moodle_worksheet.isEmpty())
        given.append(QStringLiteral("--moodle-worksheet"));
    if (options.moodle_feedback)
        given.append(QStringLiteral("--moodle-feedback"));
    return given;
}

QStringList canvas_options(const CliOptions& options)
{
    QStringList given;
    if (!options.canvas_gradebook.isEmpty())
        given.append(QStringLiteral("--canvas-gradebook"));
    if (!options.canvas_assignment_id.isEmpty())
        given.append(QStringLiteral("--canvas-assignment"));
    return given;
}

}  // namespace

LmsKind lms_pack_kind(const CliOptions& options, const QVector<ZipKind>& zip_kinds,
                      const QVector<SubmissionInput>& inputs, QString& error)
{
    error.clear();
    LmsKind kind = LmsKind::None;
    QString first;
    for (const ZipKind& zip : zip_kinds) {
        if (zip.kind == LmsKind::None)
            continue;
        if (kind == LmsKind::None) {
            kind = zip.kind;
            first = zip.description;
        } else if (zip.kind != kind) {
            error = QStringLiteral("--lms-out takes the download of one LMS, not both a Moodle and a Canvas one");
            return LmsKind::None;
        }
    }
    if (kind == LmsKind::None) {
        error = QStringLiteral("--lms-out needs a Moodle or Canvas submissions download (.zip) among the files");
        return kind;
    }
    for (const SubmissionInput& input : inputs) {
        if (input.origin.kind != kind) {
            error = QStringLiteral("--lms-out cannot send ") + (input.from_zip() ? input.zip : input.given) +
                    QStringLiteral(" back: it is not part of the ") + lms_label(kind) + QStringLiteral(" download");
            return LmsKind::None;
        }
    }
    const QStringList other = kind == LmsKind::Moodle ? canvas_options(options) : moodle_options(options);
    if (!other.isEmpty()) {
        error = other.first() + QStringLiteral(" is for ") +
                lms_label(kind == LmsKind::Moodle ? LmsKind::Canvas : LmsKind::Moodle) +
                QStringLiteral(" downloads, and the files are ") + first;
        return LmsKind::None;
    }
    if (kind == LmsKind::Canvas && options.canvas_assignment_id.isEmpty()) {
        error = QStringLiteral("--lms-out for a Canvas download needs --canvas-assignment \"TITLE (ID)\"");
        return LmsKind::None;
    }
    return kind;
}

ReturnPackRequest pack_request(const CliOptions& options, LmsKind kind)
{
    ReturnPackRequest request;
    request.kind = kind;
    request.folder = options.lms_out;
    request.receipts = options.receipts;
    request.lecturer = options.lecturer;
    request.moodle.worksheet_path = options.moodle_worksheet;
    request.moodle.include_feedback = options.moodle_feedback;
    request.canvas.gradebook_path = options.canvas_gradebook;
    request.canvas.assignment_name = options.canvas_assignment_name;
    request.canvas.assignment_id = options.canvas_assignment_id;
    request.moodle.scale_to_maximum = options.scale_to_maximum;
    request.canvas.scale_to_maximum = options.scale_to_maximum;
    return request;
}
