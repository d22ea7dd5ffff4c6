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

QStringList blackboard_options(const CliOptions& options)
{
    QStringList given;
    if (!options.blackboard_grades.isEmpty())
        given.append(QStringLiteral("--blackboard-grades"));
    if (!options.blackboard_column_id.isEmpty())
        given.append(QStringLiteral("--blackboard-column"));
    return given;
}

QStringList brightspace_options(const CliOptions& options)
{
    QStringList given;
    if (!options.brightspace_grades.isEmpty())
        given.append(QStringLiteral("--brightspace-grades"));
    if (!options.brightspace_item.isEmpty())
        given.append(QStringLiteral("--brightspace-item"));
    return given;
}

// The options of the LMSs other than `kind`, with the LMS of the first.
QStringList other_options(const CliOptions& options, LmsKind kind, LmsKind& of)
{
    const std::pair<LmsKind, QStringList> all[] = {{LmsKind::Moodle, moodle_options(options)},
                                                   {LmsKind::Canvas, canvas_options(options)},
                                                   {LmsKind::Blackboard, blackboard_options(options)},
                                                   {LmsKind::Brightspace, brightspace_options(options)}};
    for (const auto& lms : all) {
        if (lms.first != kind && !lms.second.isEmpty()) {
            of = lms.first;
            return lms.second;
        }
    }
    return {};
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
            error = QStringLiteral("--lms-out takes the download of one LMS, not both a ") + lms_label(kind) +
                    QStringLiteral(" and a ") + lms_label(zip.kind) + QStringLiteral(" one");
            return LmsKind::None;
        }
    }
    if (kind == LmsKind::None) {
        error = QStringLiteral("--lms-out needs a Moodle, Canvas, Blackboard or Brightspace submissions download "
                               "(.zip) among the files");
        return kind;
    }
    for (const SubmissionInput& input : inputs) {
        if (input.origin.kind != kind) {
            error = QStringLiteral("--lms-out cannot send ") + (input.from_zip() ? input.zip : input.given) +
                    QStringLiteral(" back: it is not part of the ") + lms_label(kind) + QStringLiteral(" download");
            return LmsKind::None;
        }
    }
    LmsKind of = LmsKind::None;
    const QStringList other = other_options(options, kind, of);
    if (!other.isEmpty()) {
        error = other.first() + QStringLiteral(" is for ") + lms_label(of) +
                QStringLiteral(" downloads, and the files are ") + first;
        return LmsKind::None;
    }
    if (kind == LmsKind::Canvas && options.canvas_assignment_id.isEmpty()) {
        error = QStringLiteral("--lms-out for a Canvas download needs --canvas-assignment \"TITLE (ID)\"");
        return LmsKind::None;
    }
    if (kind == LmsKind::Blackboard && options.blackboard_grades.isEmpty() &&
        (options.blackboard_column_id.isEmpty() || options.blackboard_column_name.isEmpty())) {
        error = QStringLiteral("--lms-out for a Blackboard download needs --blackboard-grades FILE (the Grade Center "
                               "download), or --blackboard-column \"NAME |ID\" for a minimal file");
        return LmsKind::None;
    }
    // Its download names students only by name; the export holds the ids the import needs.
    if (kind == LmsKind::Brightspace && options.brightspace_grades.isEmpty()) {
        error = QStringLiteral("--lms-out for a Brightspace download needs --brightspace-grades FILE, the course's "
                               "grades export (with OrgDefinedId and the first and last names): the download names "
                               "the students only by name");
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
    request.blackboard.grades_path = options.blackboard_grades;
    request.blackboard.column_id = options.blackboard_column_id;
    request.blackboard.column_name = options.blackboard_column_name;
    request.brightspace.export_path = options.brightspace_grades;
    request.brightspace.item = options.brightspace_item;
    request.moodle.scale_to_maximum = options.scale_to_maximum;
    request.blackboard.scale_to_maximum = options.scale_to_maximum;
    request.brightspace.scale_to_maximum = options.scale_to_maximum;
    request.canvas.scale_to_maximum = options.scale_to_maximum;
    return request;
}
