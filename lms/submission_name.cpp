#include "lms/submission_name.h"

#include "io/file_name_codec.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

const QChar UNDERSCORE = QLatin1Char('_');
const QChar SLASH = QLatin1Char('/');

bool all_digits(const QString& s)
{
    if (s.isEmpty())
        return false;
    for (const QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// Ruby's [[:word:]], which is all Canvas keeps of a name: letters, marks, numbers, connectors.
bool is_word_text(const QString& s)
{
    for (const QChar c : s) {
        if (!c.isLetterOrNumber() && !c.isMark() && c.category() != QChar::Punctuation_Connector)
            return false;
    }
    return true;
}

// Moodle's plugin pair in a name, "assignsubmission" + "file" (or another submission plugin).
bool is_submission_plugin(const QString& subtype, const QString& type)
{
    if (subtype != QLatin1String("assignsubmission") || type.isEmpty())
        return false;
    for (const QChar c : type) {
        if (!(c >= QLatin1Char('a') && c <= QLatin1Char('z')) && !(c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            return false;
    }
    return true;
}

// Canvas's anonymous ids are 5 characters of base58; older ones may differ in length.
bool is_anonymous_id(const QString& s)
{
    if (s.isEmpty() || s.size() > 16)
        return false;
    for (const QChar c : s) {
        if (c.unicode() > 127 || !c.isLetterOrNumber())
            return false;
    }
    return true;
}

// Online text and URL submissions: "{name}_{user id}_text.html", with no attachment id.
bool is_text_entry(const QString& s)
{
    return s == QLatin1String("text.html") || s == QLatin1String("link.html");
}

bool is_late_token(const QString& s)
{
    return s == QLatin1String("LATE") || s == QLatin1String("late");  // older Canvas lower-cased it
}

}  // namespace

std::optional<SubmissionOrigin> parse_moodle_entry(const QString& entry_name)
{
    const int slash = entry_name.indexOf(SLASH);
    const QString top = slash < 0 ? entry_name : entry_name.left(slash);
    const QStringList pieces = top.split(UNDERSCORE);
    // The name never holds "_" (Moodle turns each into a space), so the id is the second piece.
    int plugin = -1;
    if (pieces.size() >= 4 && all_digits(pieces.at(1)) && is_submission_plugin(pieces.at(2), pieces.at(3)))
        plugin = 2;
    else if (pieces.size() >= 3 && !pieces.at(0).isEmpty() && is_submission_plugin(pieces.at(1), pieces.at(2)))
        plugin = 1;
    else
        return std::nullopt;

    SubmissionOrigin origin;
    origin.kind = LmsKind::Moodle;
    origin.entry_name = entry_name;
    origin.name = pieces.at(0);
    if (plugin == 2)
        origin.participant_id = pieces.at(1);
    else
        origin.default_group = true;
    const QStringList rest = pieces.mid(plugin + 2);
    if (slash < 0) {
        // Flat: the file name follows the plugin pair.
        origin.original_name = rest.join(UNDERSCORE);
        if (rest.isEmpty() || origin.original_name.isEmpty())
            return std::nullopt;
    } else {
        // A folder, "..._file" since 4.1 or "..._file_" before.
        if (!(rest.isEmpty() || (rest.size() == 1 && rest.at(0).isEmpty())))
            return std::nullopt;
        origin.original_name = entry_name.mid(slash + 1);
    }
    return origin;
}

std::optional<SubmissionOrigin> parse_canvas_entry(const QString& entry_name)
{
    if (entry_name.contains(SLASH))
        return std::nullopt;  // Canvas's zip is flat
    const QStringList tokens = entry_name.split(UNDERSCORE);
    SubmissionOrigin origin;
    origin.kind = LmsKind::Canvas;
    origin.entry_name = entry_name;

    int next = 0;
    if (!tokens.isEmpty() && is_late_token(tokens.at(0)) && tokens.size() > 1 && tokens.at(1) == QLatin1String("anon"))
        next = 1;
    if (tokens.size() == next + 3 && tokens.at(next) == QLatin1String("anon") && is_anonymous_id(tokens.at(next + 1)) &&
        is_text_entry(tokens.at(next + 2))) {
        origin.late = next == 1;
        origin.anonymous_id = tokens.at(next + 1);
        origin.original_name = tokens.at(next + 2);
        return origin;
    }
    if (tokens.size() >= next + 4 && tokens.at(next) == QLatin1String("anon") && is_anonymous_id(tokens.at(next + 1)) &&
        all_digits(tokens.at(next + 2))) {
        origin.late = next == 1;
        origin.anonymous_id = tokens.at(next + 1);
        origin.attachment_id = tokens.at(next + 2);
        origin.original_name = tokens.mid(next + 3).join(UNDERSCORE);
        if (origin.original_name.isEmpty())
            return std::nullopt;
        origin.download_prefix = tokens.mid(0, next + 3).join(UNDERSCORE) + UNDERSCORE;
        return origin;
    }

    // The name never holds a "_digits_" run (Canvas collapses them so the ids can be found), so
    // the first all-digit token is the user id and the next one the attachment id.
    int user = -1;
    for (int i = 1; i < tokens.size(); ++i) {
        if (all_digits(tokens.at(i))) {
            user = i;
            break;
        }
    }
    if (user < 0 || user + 1 >= tokens.size())
        return std::nullopt;
    const bool text_entry = user + 2 == tokens.size() && is_text_entry(tokens.at(user + 1));
    if (!text_entry && (user + 2 >= tokens.size() || !all_digits(tokens.at(user + 1))))
        return std::nullopt;
    QStringList name = tokens.mid(0, user);
    if (is_late_token(name.last())) {
        origin.late = true;
        name.removeLast();
    }
    origin.name = name.join(UNDERSCORE);
    if (!is_word_text(origin.name))
        return std::nullopt;
    origin.user_id = tokens.at(user);
    if (text_entry) {
        origin.original_name = tokens.at(user + 1);
        return origin;
    }
    origin.attachment_id = tokens.at(user + 1);
    origin.original_name = tokens.mid(user + 2).join(UNDERSCORE);
    if (origin.original_name.isEmpty())
        return std::nullopt;
    origin.download_prefix = tokens.mid(0, user + 2).join(UNDERSCORE) + UNDERSCORE;
    return origin;
}

namespace {

const QString STAMP = QStringLiteral("(\\d{4}-\\d\\d-\\d\\d-\\d\\d-\\d\\d-\\d\\d)");

std::optional<BlackboardAttemptName> blackboard_name(const QString& entry_name, bool txt)
{
    if (entry_name.contains(SLASH))
        return std::nullopt;  // Blackboard's zip is flat
    // The last token: an assignment name may itself hold "_attempt_", a file name after it may too
    // (then the stamp is what tells), so the first token followed by a stamp counts for files.
    static const QRegularExpression txt_form(QStringLiteral("\\A(.+_(?:attempt|poging)_") + STAMP +
                                             QStringLiteral(")\\.txt\\z"));
    static const QRegularExpression file_form(QStringLiteral("\\A(.+?_(?:attempt|poging)_") + STAMP +
                                              QStringLiteral(")_(.+)\\z"));
    const QRegularExpressionMatch match = (txt ? txt_form : file_form).match(entry_name);
    if (!match.hasMatch())
        return std::nullopt;
    BlackboardAttemptName name;
    name.attempt = match.captured(1);
    name.stamp = match.captured(2);
    if (!txt)
        name.file = match.captured(3);
    return name;
}

// "Label: value" with one of `labels`, TABs and spaces before it allowed; nothing otherwise.
std::optional<QString> labelled(const QString& line, std::initializer_list<const char*> labels)
{
    const QString text = line.trimmed();
    for (const char* label : labels) {
        const QString prefix = QLatin1String(label) + QLatin1Char(':');
        if (text.startsWith(prefix, Qt::CaseInsensitive))
            return text.mid(prefix.size()).trimmed();
    }
    return std::nullopt;
}

const char* const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

std::optional<BlackboardAttemptName> parse_blackboard_txt_name(const QString& entry_name)
{
    return blackboard_name(entry_name, true);
}

std::optional<BlackboardAttemptName> parse_blackboard_file_name(const QString& entry_name)
{
    return blackboard_name(entry_name, false);
}

BlackboardAttemptText parse_blackboard_txt(const QByteArray& bytes)
{
    QByteArray body = bytes;
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    const QString text = decode_lossless_utf8(body);
    BlackboardAttemptText out;
    QString original;
    bool have_name = false;
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!have_name) {
            if (const auto name = labelled(line, {"Name", "Naam"})) {
                have_name = true;
                // The last bracketed group: a full name may hold brackets of its own.
                const int open = name->lastIndexOf(QLatin1Char('('));
                if (open < 0 || !name->endsWith(QLatin1Char(')')) || name->size() - open < 3) {
                    out.problem = QStringLiteral("its name line, “") + line.trimmed() +
                                  QStringLiteral("”, gives no username in brackets");
                    continue;
                }
                out.username = name->mid(open + 1, name->size() - open - 2).trimmed();
                out.full_name = name->left(open).trimmed();
                if (out.username.isEmpty() || out.username.contains(QLatin1Char('(')) ||
                    out.username.contains(QLatin1Char(')')))
                    out.problem = QStringLiteral("its name line, “") + line.trimmed() +
                                  QStringLiteral("”, gives no username in brackets");
                continue;
            }
        }
        if (out.submitted.isEmpty()) {
            if (const auto date = labelled(line, {"Date Submitted", "Datum ingediend", "Ingediend op"})) {
                out.submitted = *date;
                continue;
            }
        }
        if (const auto o = labelled(line, {"Original filename", "Oorspronkelijke bestandsnaam"})) {
            original = *o;
            continue;
        }
        if (const auto f = labelled(line, {"Filename", "Bestandsnaam"})) {
            out.files.append({*f, original.isEmpty() ? *f : original});
            original.clear();
        }
    }
    if (!have_name)
        out.problem = QStringLiteral("it has no “Name:” line");
    if (!out.problem.isEmpty()) {
        out.username.clear();
        out.full_name.clear();
    }
    return out;
}

std::optional<BrightspaceEntry> parse_brightspace_entry(const QString& entry_name)
{
    static const QRegularExpression english(
        QStringLiteral("\\A(\\d+-\\d+) - (.+) - ([A-Z][a-z]{2}) (\\d{1,2}), (\\d{4}) (\\d{1,2})[:_](\\d\\d) ([AP]M)"
                       "(?:/(.+)| - (.+))\\z"));
    static const QRegularExpression any_date(QStringLiteral("\\A(\\d+-\\d+) - (.+) - ([^/]+)/(.+)\\z"));
    BrightspaceEntry entry;
    QRegularExpressionMatch match = english.match(entry_name);
    if (match.hasMatch()) {
        entry.numbers = match.captured(1);
        entry.name = match.captured(2);
        entry.file = match.captured(9).isEmpty() ? match.captured(10) : match.captured(9);
        const int date_start = match.capturedStart(3);
        const int date_end = match.capturedEnd(8);
        entry.date = entry_name.mid(date_start, date_end - date_start);
        entry.folder = entry_name.left(date_end);
        int month = 0;
        for (int m = 0; m < 12; ++m) {
            if (match.captured(3) == QLatin1String(MONTHS[m]))
                month = m + 1;
        }
        int hour = match.captured(6).toInt() % 12;
        if (match.captured(8) == QLatin1String("PM"))
            hour += 12;
        const QDate day(match.captured(5).toInt(), month, match.captured(4).toInt());
        const QTime time(hour, match.captured(7).toInt());
        if (month > 0 && day.isValid() && time.isValid())
            entry.submitted = QDateTime(day, time);
    } else {
        match = any_date.match(entry_name);
        if (!match.hasMatch())
            return std::nullopt;
        entry.numbers = match.captured(1);
        entry.name = match.captured(2);
        entry.date = match.captured(3);
        entry.file = match.captured(4);
        entry.folder = entry_name.left(match.capturedEnd(3));
        if (entry.date.contains(QLatin1String(" - ")))
            return std::nullopt;
    }
    entry.name = entry.name.trimmed();
    if (entry.name.isEmpty() || entry.file.isEmpty() || entry.name.contains(SLASH))
        return std::nullopt;
    return entry;
}
