#include "lms/submission_name.h"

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
