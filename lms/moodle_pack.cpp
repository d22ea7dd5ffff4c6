#include "lms/moodle_pack.h"

#include "lms/csv_table.h"
#include "lms/lms_error.h"
#include "lms/pack_output.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace moodle {
namespace {

// The importer compares header cells with the importing user's language strings; these are the
// English ones, and the worksheet's own cells are never rewritten.
const QString IDENTIFIER = QStringLiteral("Identifier");
const QString GRADE = QStringLiteral("Grade");
const QString LAST_MODIFIED = QStringLiteral("Last modified (grade)");
const QString FEEDBACK = QStringLiteral("Feedback comments");
const QString MAXIMUM = QStringLiteral("Maximum Grade");
const QString SCALE = QStringLiteral("Scale");
const QString GROUP = QStringLiteral("Group");
const QString CAN_CHANGE = QStringLiteral("Grade can be changed");
const QString PARTICIPANT = QStringLiteral("Participant ");  // the importer drops this many characters
const QString OVERRIDE_BOX =
    QStringLiteral("Allow updating records that have been modified more recently in Moodle than in the spreadsheet.");

QString quoted(const QString& s)
{
    return QStringLiteral("\u201C") + s + QStringLiteral("\u201D");
}

// What Moodle does to a name before it goes into a download's file name.
QString clean_like_moodle(const QString& name)
{
    QString out;
    for (const QChar c : name) {
        if (c == QLatin1Char('_'))
            out.append(QLatin1Char(' '));
        else if (c == QLatin1Char('?') || c == QLatin1Char('*'))
            out.append(QLatin1Char('_'));
        else if (c.category() == QChar::Other_Control || QStringLiteral("&<>\"`|':\\/").contains(c))
            continue;
        else
            out.append(c);
    }
    return out;
}

// The decimals and separator Moodle used for this assignment's numbers ("100.00", "20,0", "10").
struct NumberFormat {
    int decimals = 2;
    QChar separator = QLatin1Char('.');

    static NumberFormat of(const QString& sample)
    {
        NumberFormat f;
        const QString s = sample.trimmed();
        const int sep = std::max(s.lastIndexOf(QLatin1Char('.')), s.lastIndexOf(QLatin1Char(',')));
        f.decimals = sep < 0 ? 0 : s.size() - sep - 1;
        if (sep >= 0)
            f.separator = s.at(sep);
        return f;
    }
    QString format(int grade) const
    {
        QString out = QString::number(grade);
        if (decimals > 0)
            out += separator + QString(decimals, QLatin1Char('0'));
        return out;
    }
    // Moodle's unformat_float: spaces out, the separator becomes a point.
    double parse(const QString& text) const
    {
        QString s = text;
        s.remove(QLatin1Char(' '));
        s.replace(separator, QLatin1Char('.'));
        return s.toDouble();
    }
};

QString describe(const SubmissionOrigin& origin)
{
    if (origin.default_group)
        return QStringLiteral("the default group");
    const bool named = !origin.name.isEmpty() && origin.name != QLatin1String("Participant");
    return PARTICIPANT + origin.participant_id +
           (named ? QStringLiteral(" (") + origin.name + QLatin1Char(')') : QString());
}

void require_moodle(const std::vector<MarkedSubmission>& marked)
{
    if (marked.empty())
        throw LmsError(QStringLiteral("No marked submissions to send back to Moodle"));
    for (const MarkedSubmission& m : marked) {
        if (m.origin.kind != LmsKind::Moodle)
            throw LmsError(QStringLiteral("%1 did not come from a Moodle submissions download, so Moodle cannot "
                                          "match it to a participant")
                               .arg(quoted(m.origin.entry_name)));
    }
}

// One result per student: the last marked file's, as the program's own records keep it.
struct Latest {
    QStringList order;
    QHash<QString, const MarkedSubmission*> by_key;
    QHash<QString, int> files;
};

Latest latest_results(const std::vector<MarkedSubmission>& marked, QStringList& notes)
{
    Latest latest;
    for (const MarkedSubmission& m : marked) {
        const QString key = student_key(m.origin);
        if (!latest.by_key.contains(key))
            latest.order.append(key);
        latest.by_key[key] = &m;
        ++latest.files[key];
    }
    for (const QString& key : latest.order) {
        const int n = latest.files.value(key);
        if (n > 1)
            notes.append(QStringLiteral("%1 has %2 marked files; the worksheet holds the grade of the last, %3.")
                             .arg(describe(latest.by_key.value(key)->origin), QString::number(n),
                                  quoted(latest.by_key.value(key)->origin.original_name)));
    }
    return latest;
}

int column(const QStringList& header, const QString& name)
{
    return int(header.indexOf(name));
}

bool has_required(const QStringList& header)
{
    return header.contains(IDENTIFIER) && header.contains(GRADE) && header.contains(LAST_MODIFIED);
}

QString delimiter_name(char d)
{
    switch (d) {
    case ';':
        return QStringLiteral("semicolons");
    case '\t':
        return QStringLiteral("tabs");
    case ':':
        return QStringLiteral("colons");
    default:
        return QStringLiteral("commas");
    }
}

[[noreturn]] void reject_header(const QByteArray& worksheet, const QStringList& header)
{
    if (!header.isEmpty() && header.at(0).contains(QLatin1String("Student")) && header.size() > 1 &&
        header.at(1).contains(QLatin1String("ID")))
        throw LmsError(QStringLiteral("This is a Canvas gradebook, not a Moodle grading worksheet"));
    for (const char d : {';', '\t', ':'}) {
        const CsvTable other = CsvTable::parse(worksheet, d, QStringLiteral("The worksheet"));
        if (other.row_count() > 0 && has_required(other.row(0)))
            throw LmsError(QStringLiteral("The worksheet's fields are separated by %1; Moodle writes them with commas. "
                                          "Use the worksheet as Moodle's \u201CDownload grading worksheet\u201D gives "
                                          "it, not a copy saved by a spreadsheet program.")
                               .arg(delimiter_name(d)));
    }
    QStringList missing;
    for (const QString& name : {IDENTIFIER, GRADE, LAST_MODIFIED}) {
        if (!header.contains(name))
            missing.append(quoted(name));
    }
    QStringList shown = header.mid(0, 6);
    for (QString& s : shown)
        s = quoted(s);
    throw LmsError(QStringLiteral("The worksheet has no %1 column (its header reads %2%3). It must be the file "
                                  "Moodle's \u201CDownload grading worksheet\u201D gives with Moodle set to English.")
                       .arg(missing.join(QStringLiteral(" or ")), shown.join(QStringLiteral(", ")),
                            header.size() > 6 ? QStringLiteral(", \u2026") : QString()));
}

}  // namespace

QString feedback_html(const QString& feedback)
{
    QString html = feedback.toHtmlEscaped();
    html.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return html;
}

QString feedback_entry_name(const SubmissionOrigin& origin)
{
    if (origin.kind != LmsKind::Moodle || origin.default_group || origin.participant_id.isEmpty())
        return QString();
    // The importer never reads the name, but skips a file starting with "." or "~" and splits on "_".
    QString name = clean_like_moodle(origin.name);
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.startsWith(QLatin1Char('~')))
        name = QStringLiteral("Participant");
    return name + QLatin1Char('_') + origin.participant_id + QStringLiteral("_assignsubmission_file_") +
           origin.participant_id + QStringLiteral(" receipt.pdf");
}

QByteArray fill_worksheet(const QByteArray& worksheet, const std::vector<MarkedSubmission>& marked,
                          bool include_feedback, QStringList& notes)
{
    require_moodle(marked);
    CsvTable table = CsvTable::parse(worksheet, ',', QStringLiteral("The worksheet"));
    if (table.row_count() == 0)
        throw LmsError(QStringLiteral("The worksheet is empty"));
    const QStringList header = table.row(0);
    if (!has_required(header))
        reject_header(worksheet, header);
    const int id_col = column(header, IDENTIFIER);
    const int grade_col = column(header, GRADE);
    const int feedback_col = column(header, FEEDBACK);
    const int max_col = column(header, MAXIMUM);
    const int group_col = column(header, GROUP);
    const int change_col = column(header, CAN_CHANGE);
    if (max_col < 0 && header.contains(SCALE))
        throw LmsError(QStringLiteral("This assignment is graded on a scale in Moodle; the worksheet can only take "
                                      "points. Change the assignment's grade type to Point first."));
    if (include_feedback && feedback_col < 0)
        throw LmsError(QStringLiteral("The worksheet has no %1 column: turn on feedback comments in the assignment's "
                                      "settings and download it again, or leave the feedback out")
                           .arg(quoted(FEEDBACK)));

    // Moodle refuses the whole file when any row's field count differs from the header's.
    const int fields = table.field_count(0);
    NumberFormat number;
    bool number_known = false;
    for (int r = 1; r < table.row_count(); ++r) {
        if (table.is_blank(r))
            continue;
        if (table.field_count(r) != fields)
            throw LmsError(
                QStringLiteral("Row %1 of the worksheet has %2 fields where the header has %3; Moodle would "
                               "refuse the whole file")
                    .arg(QString::number(r + 1), QString::number(table.field_count(r)), QString::number(fields)));
        const QString id = table.cell(r, id_col);
        if (!id.startsWith(PARTICIPANT))
            throw LmsError(QStringLiteral("Row %1 of the worksheet has the identifier %2, which does not start with %3 "
                                          "as Moodle in English writes it")
                               .arg(QString::number(r + 1), quoted(id), quoted(PARTICIPANT.trimmed())));
        if (!number_known && max_col >= 0 && !table.cell(r, max_col).trimmed().isEmpty()) {
            number = NumberFormat::of(table.cell(r, max_col));
            number_known = true;
        }
    }

    const Latest latest = latest_results(marked, notes);
    bool team = group_col >= 0;
    for (const MarkedSubmission& m : marked)
        team = team || m.origin.default_group;
    if (team && group_col < 0)
        throw LmsError(QStringLiteral("The zip holds team submissions, but the worksheet has no %1 column to find "
                                      "each team's members by")
                           .arg(quoted(GROUP)));

    QSet<int> filled;
    QStringList locked;
    for (const QString& key : latest.order) {
        const MarkedSubmission& m = *latest.by_key.value(key);
        QVector<int> rows;
        for (int r = 1; r < table.row_count(); ++r) {
            if (table.is_blank(r))
                continue;
            const bool match = team ? clean_like_moodle(table.cell(r, group_col)) == m.origin.name
                                    : table.cell(r, id_col).mid(PARTICIPANT.size()) == m.origin.participant_id;
            if (match)
                rows.append(r);
        }
        if (rows.isEmpty())
            throw LmsError(team
                               ? QStringLiteral("No student of the team %1 is in the worksheet: was it downloaded from "
                                                "the same assignment as the submissions?")
                                     .arg(quoted(m.origin.name))
                               : QStringLiteral("%1 is not in the worksheet: was it downloaded from the same "
                                                "assignment as the submissions?")
                                     .arg(describe(m.origin)));
        const int grade = m.result.grade;
        for (const int r : rows) {
            if (grade < 0)
                throw LmsError(QStringLiteral("The grade %1 of %2 is negative; Moodle would ignore it")
                                   .arg(QString::number(grade), describe(m.origin)));
            if (max_col >= 0 && !table.cell(r, max_col).trimmed().isEmpty() &&
                grade > number.parse(table.cell(r, max_col)))
                throw LmsError(QStringLiteral("The grade %1 of %2 is above the assignment's maximum grade %3; Moodle "
                                              "would ignore it. Set the maximum grade to 100 in Moodle first.")
                                   .arg(QString::number(grade), describe(m.origin), table.cell(r, max_col)));
            table.set_cell(r, grade_col, number.format(grade), CsvTable::Quoting::Php);
            if (include_feedback)
                table.set_cell(r, feedback_col, feedback_html(m.result.feedback), CsvTable::Quoting::Php);
            if (change_col >= 0 && table.cell(r, change_col) == QLatin1String("No"))
                locked.append(table.cell(r, id_col));
            filled.insert(r);
        }
    }
    if (!locked.isEmpty())
        notes.append(QStringLiteral("Grading is locked in Moodle for %1; Moodle will leave those grades unchanged.")
                         .arg(locked.join(QStringLiteral(", "))));
    int others = 0;
    for (int r = 1; r < table.row_count(); ++r)
        others += !table.is_blank(r) && !filled.contains(r);
    if (others > 0)
        notes.append(QStringLiteral("%1 of the worksheet's students have no marked submission; their rows are left as "
                                    "they were.")
                         .arg(others));
    if (team)
        notes.append(QStringLiteral("Team submissions: Moodle 4.3 or later gives each team's receipt to all its "
                                    "members; earlier releases do not match receipts by team."));
    return table.bytes();
}

QByteArray minimal_worksheet(const std::vector<MarkedSubmission>& marked, bool include_feedback, QStringList& notes)
{
    require_moodle(marked);
    for (const MarkedSubmission& m : marked) {
        if (m.origin.default_group)
            throw LmsError(
                QStringLiteral("The zip holds team submissions; Moodle's grading worksheet is needed to find "
                               "each team's members"));
    }
    const Latest latest = latest_results(marked, notes);
    const auto php = CsvTable::Quoting::Php;
    QStringList header{IDENTIFIER, GRADE, LAST_MODIFIED};
    if (include_feedback)
        header.append(FEEDBACK);
    QByteArray out("\xEF\xBB\xBF");  // Moodle writes a BOM and its reader removes it
    const auto append_row = [&](const QStringList& cells) {
        for (int i = 0; i < cells.size(); ++i) {
            if (i > 0)
                out.append(',');
            out.append(CsvTable::encode(cells.at(i), ',', php));
        }
        out.append('\n');
    };
    append_row(header);
    const NumberFormat number;
    for (const QString& key : latest.order) {
        const MarkedSubmission& m = *latest.by_key.value(key);
        // No date: Moodle then counts every grade it already holds as newer than this file.
        QStringList row{PARTICIPANT + m.origin.participant_id, number.format(m.result.grade), QString()};
        if (include_feedback)
            row.append(feedback_html(m.result.feedback));
        append_row(row);
    }
    notes.append(QStringLiteral("This worksheet was not downloaded from Moodle: Moodle skips the rows of students who "
                                "already have a grade there unless \u201C%1\u201D is ticked when uploading it.")
                     .arg(OVERRIDE_BOX));
    return out;
}

PackOutcome write_pack(const std::vector<MarkedSubmission>& marked, const PackOptions& options, const QString& folder)
{
    PackOutcome outcome;
    PackOutput output(folder);
    QByteArray worksheet;
    if (options.worksheet_path.isEmpty()) {
        worksheet = minimal_worksheet(marked, options.include_feedback, outcome.notes);
    } else {
        const QString target = output.path(WORKSHEET_FILE);
        if (QFileInfo(options.worksheet_path).canonicalFilePath() == QFileInfo(target).canonicalFilePath())
            throw LmsError(QStringLiteral("The filled worksheet would replace the one downloaded from Moodle, %1: "
                                          "choose another folder")
                               .arg(options.worksheet_path));
        QFile file(options.worksheet_path);
        if (!file.open(QIODevice::ReadOnly))
            throw LmsError(
                QStringLiteral("Cannot read the worksheet %1 (%2)").arg(options.worksheet_path, file.errorString()));
        worksheet = fill_worksheet(file.readAll(), marked, options.include_feedback, outcome.notes);
    }

    std::vector<PackOutput::ZipMember> members;
    QSet<QString> used;
    bool default_group = false;
    for (const MarkedSubmission& m : marked) {
        QString name = feedback_entry_name(m.origin);
        if (name.isEmpty()) {
            default_group = true;
            continue;
        }
        if (m.receipt_path.isEmpty())
            throw LmsError(QStringLiteral("There is no receipt for %1").arg(describe(m.origin)));
        // A second receipt for the same participant: "... receipt 2.pdf".
        const QString stem = name.chopped(4);
        for (int n = 2; used.contains(name); ++n)
            name = stem + QLatin1Char(' ') + QString::number(n) + QStringLiteral(".pdf");
        used.insert(name);
        members.push_back({name, m.receipt_path});
    }
    if (default_group)
        outcome.notes.append(QStringLiteral("The default group's receipt is not in %1: Moodle gives that group no id "
                                            "to match a feedback file by.")
                                 .arg(FEEDBACK_ZIP_FILE));
    output.add_file(WORKSHEET_FILE, worksheet);
    if (!members.empty())
        output.add_zip(FEEDBACK_ZIP_FILE, members);
    outcome.files = output.commit();
    return outcome;
}

}  // namespace moodle
