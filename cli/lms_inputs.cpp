/*
 * Turns the command line's arguments into one flat list of files to mark, decides whether that
 * list can go back to a single LMS, and formats each file's result as JSON or a table row.
 * expand_inputs fills an ExpandedInputs, whose zips must outlive the marking because the extracted
 * files live with them. lms_pack_kind then reads the zips' kinds and each file's origin. The two
 * formatters depend on from_zip: a plain file goes to json_line or table_row unchanged, while a
 * zip's file is written here with its LMS details. Failures come back as error text, so callers
 * check that before using the rest.
 */
#include "cli/lms_inputs.h"

#include "cli/result_format.h"
#include "grading/file_naming.h"
#include "lms/lms_error.h"
#include "storage/breakdown_json.h"

namespace {

// Goes by the name's ending alone, in either case: "Week1.ZIP" is opened as a zip, and a zip under
// another ending is treated as a file to mark.
bool is_zip(const QString& argument)
{
    return argument.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive);
}

QString lms_name(LmsKind kind)
{
    // There is no default label, so a compiler that warns about unhandled enumerators points here
    // when LmsKind grows.
    switch (kind) {
    case LmsKind::Moodle:
        return QStringLiteral("moodle");
    case LmsKind::Canvas:
        return QStringLiteral("canvas");
    case LmsKind::None:
        break;
    }
    return QStringLiteral("none");
}

// Starts with a comma, so it can only follow an object's first member. The key is written
// unescaped and must be a plain literal; the value goes through json_string.
QString member(const char* key, const QString& value)
{
    return QStringLiteral(", \"") + QLatin1String(key) + QStringLiteral("\": ") + json_string(value);
}

QString origin_json(const InputFile& input)
{
    const SubmissionOrigin& o = input.origin;
    QString json = QStringLiteral("{\"lms\": ") + json_string(lms_name(o.kind)) + member("zip", input.zip) +
                   member("entry", o.entry_name) + member("original_name", o.original_name);
    // With LmsKind::None neither branch runs, and the object ends after the four members above.
    if (o.kind == LmsKind::Moodle) {
        if (o.default_group)
            json += QStringLiteral(", \"default_group\": true");
        else
            json += member("participant_id", o.participant_id);
    } else if (o.kind == LmsKind::Canvas) {
        // Exactly one of the two keys is written, so a reader can tell an anonymous submission by
        // which key is present.
        json += o.anonymous_id.isEmpty() ? member("user_id", o.user_id) : member("anonymous_id", o.anonymous_id);
        json += member("attachment_id", o.attachment_id);
        json += o.late ? QStringLiteral(", \"late\": true") : QStringLiteral(", \"late\": false");
    }
    return json + QLatin1Char('}');
}

// "--moodle-worksheet" when that option was given, and so on: the options that name one LMS.
QStringList moodle_options(const CliOptions& options)
{
    QStringList given;
    // The order matters: lms_pack_kind names only the first entry in its message.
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

// An entry's name on one line of standard error, whatever bytes the zip gave it.
QString one_line(const QString& name)
{
    QString out = name;
    for (QChar& c : out) {
        // A line break counts as a control character, so it cannot split the message. Each one is
        // replaced one for one, and the length stays the same.
        if (c.category() == QChar::Other_Control)
            c = QChar::ReplacementCharacter;
    }
    return out;
}

}  // namespace

ExpandedInputs expand_inputs(const QStringList& arguments)
{
    ExpandedInputs inputs;
    for (const QString& argument : arguments) {
        if (!is_zip(argument)) {
            InputFile file;
            file.path = argument;
            file.shown = argument;
            file.student = student_identifier(argument);
            file.display = file.student;
            inputs.files.push_back(file);
            continue;
        }
        try {
            inputs.zips.push_back(SubmissionsZip::open(argument));
        } catch (const LmsError& error) {
            // The files, zips and messages gathered from earlier arguments stay in the returned
            // object, so a filled list does not mean success.
            inputs.error = error.text;
            return inputs;
        }
        // This reference holds only until the next push_back may move the vector's elements, so it
        // must not be kept beyond this argument.
        const SubmissionsZip& zip = inputs.zips.back();
        // Reported before the check for an empty zip, so the reasons for skipping are still there
        // when nothing is left to mark.
        for (const SkippedEntry& skipped : zip.skipped()) {
            // Folder-mode downloads hold a folder entry per participant: nothing worth a line.
            if (!skipped.entry_name.endsWith(QLatin1Char('/')))
                inputs.messages.append(
                    QStringLiteral("skipped %1: %2").arg(one_line(skipped.entry_name), skipped.reason));
        }
        if (zip.submissions().empty()) {
            inputs.error = QStringLiteral("%1 holds no DOCX or PDF file to mark").arg(argument);
            return inputs;
        }
        for (const Submission& submission : zip.submissions()) {
            InputFile file;
            file.path = submission.path;
            file.shown = argument + QLatin1Char('/') + submission.origin.entry_name;
            file.student = submission.identifier;
            file.display = display_text(submission.origin);
            file.from_zip = true;
            file.zip = argument;
            file.origin = submission.origin;
            inputs.files.push_back(file);
        }
        // Looks within this one zip only. The identifier is swapped for the display text of its
        // first submission, or shown as it is if none matches.
        for (const QString& several : zip.identifiers_with_several_files()) {
            QString shown = several;
            for (const Submission& submission : zip.submissions()) {
                if (submission.identifier == several) {
                    shown = display_text(submission.origin);
                    break;
                }
            }
            inputs.messages.append(QStringLiteral("%1 has more than one file in %2; each is marked, and the last "
                                                  "one's result is the one kept")
                                       .arg(shown, argument));
        }
    }
    return inputs;
}

LmsKind lms_pack_kind(const CliOptions& options, const ExpandedInputs& inputs, QString& error)
{
    error.clear();
    LmsKind kind = LmsKind::None;
    QString first;
    for (size_t i = 0; i < inputs.zips.size(); ++i) {
        const LmsKind k = inputs.zips[i].kind();
        // A zip of no known LMS does not settle the kind, but its files are still refused by the
        // loop over the files below.
        if (k == LmsKind::None)
            continue;
        if (kind == LmsKind::None) {
            kind = k;
            first = inputs.zips[i].kind_description();
        } else if (k != kind) {
            error = QStringLiteral("--lms-out takes the download of one LMS, not both a Moodle and a Canvas one");
            return LmsKind::None;
        }
    }
    if (kind == LmsKind::None) {
        error = QStringLiteral("--lms-out needs a Moodle or Canvas submissions download (.zip) among the files");
        return kind;
    }
    for (const InputFile& file : inputs.files) {
        // Every file must come from the chosen LMS. With a Moodle zip and a separate essay.docx
        // whose origin is not Moodle, the run is refused and the message names essay.docx; for a
        // file out of another zip it names that zip.
        if (file.origin.kind != kind) {
            error = QStringLiteral("--lms-out cannot send %1 back: it is not part of the %2 download")
                        .arg(file.from_zip ? file.zip : file.shown,
                             kind == LmsKind::Moodle ? QStringLiteral("Moodle") : QStringLiteral("Canvas"));
            return LmsKind::None;
        }
    }
    const QStringList other = kind == LmsKind::Moodle ? canvas_options(options) : moodle_options(options);
    if (!other.isEmpty()) {
        error = QStringLiteral("%1 is for %2 downloads, and the files are %3")
                    .arg(other.first(), kind == LmsKind::Moodle ? QStringLiteral("Canvas") : QStringLiteral("Moodle"),
                         first);
        return LmsKind::None;
    }
    if (kind == LmsKind::Canvas && options.canvas_assignment_id.isEmpty()) {
        error = QStringLiteral("--lms-out for a Canvas download needs --canvas-assignment \"TITLE (ID)\"");
        return LmsKind::None;
    }
    return kind;
}

QString input_json_line(const InputFile& input, const GradingResult& result)
{
    if (!input.from_zip)
        return json_line(input.shown, result);
    // When the table shows nothing beyond the identifier, "name" is written as an empty string, so
    // the member is present for every file from a zip.
    const QString name = input.display == input.student ? QString() : input.origin.name;
    // One arg call fills all seven places in a single pass, so feedback containing "%2" stays as
    // written. Chained calls would replace it.
    return QStringLiteral("{\"file\": %1, \"student\": %2, \"grade\": %3, \"feedback\": %4, \"breakdown\": %5, "
                          "\"name\": %6, \"origin\": %7}")
        .arg(json_string(input.shown), json_string(input.student), QString::number(result.grade),
             json_string(result.feedback), breakdown_json(result.breakdown), json_string(name), origin_json(input));
}

QString input_table_row(const InputFile& input, const GradingResult& result, int student_width)
{
    if (!input.from_zip)
        return table_row(input.shown, result, student_width);
    // The negative width pads on the right: with a width of 7, "S1" is followed by five blanks
    // before the two of the template. A longer display is not cut.
    const QString row =
        QStringLiteral("%1  %2  ").arg(input.display, -student_width).arg(result.grade, 5) + lost_marks(result);
    // An empty last column leaves no trailing blanks.
    int end = row.size();
    while (end > 0 && row.at(end - 1) == QLatin1Char(' '))
        --end;
    return row.left(end);
}
