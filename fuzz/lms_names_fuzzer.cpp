// libFuzzer target: any entry name, decoded as a zip's UTF-8 name (invalid sequences become
// U+FFFD) and as UTF-16 (unpaired surrogates and all), is read as a Moodle, Canvas, Blackboard and
// Brightspace name (and its bytes as a Blackboard attempt's .txt). What parses keeps the whole name,
// has a key, and is shown under that key.
#include "lms/submission_name.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what, const QString& name)
{
    std::fprintf(stderr, "lms_names_fuzzer: %s: %s\n", what, name.toUtf8().toHex().constData());
    std::abort();
}

bool all_digits(const QString& s)
{
    for (const QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return !s.isEmpty();
}

void check_shown(const SubmissionOrigin& origin, const QString& name)
{
    const QString key = student_key(origin);
    // The key is in NFC; what is shown keeps the name as the LMS wrote it.
    const QString shown = display_text(origin).normalized(QString::NormalizationForm_C);
    if (!shown.startsWith(key))
        fail("shown without its key first", name);
    if (origin.kind != LmsKind::None && key.isEmpty())
        fail("an LMS name without a key", name);
}

void exercise(const QString& name)
{
    if (const std::optional<SubmissionOrigin> moodle = parse_moodle_entry(name)) {
        if (moodle->kind != LmsKind::Moodle || moodle->entry_name != name)
            fail("a Moodle origin that lost its name", name);
        if (!moodle->default_group && !all_digits(moodle->participant_id))
            fail("a Moodle participant id that is not a number", name);
        if (moodle->name.contains(QLatin1Char('_')) || moodle->name.contains(QLatin1Char('/')))
            fail("a Moodle name holding a separator", name);
        check_shown(*moodle, name);
    }
    if (const std::optional<SubmissionOrigin> canvas = parse_canvas_entry(name)) {
        if (canvas->kind != LmsKind::Canvas || canvas->entry_name != name || name.contains(QLatin1Char('/')))
            fail("a Canvas origin that lost its name", name);
        if (canvas->anonymous_id.isEmpty() && !all_digits(canvas->user_id))
            fail("a Canvas user id that is not a number", name);
        if (!canvas->attachment_id.isEmpty() && !all_digits(canvas->attachment_id))
            fail("a Canvas attachment id that is not a number", name);
        if (!canvas->download_prefix.isEmpty() && canvas->download_prefix + canvas->original_name != name)
            fail("a Canvas prefix and file name that do not make the entry", name);
        check_shown(*canvas, name);
    }
    if (const auto board = parse_blackboard_file_name(name)) {
        if (board->attempt + QLatin1Char('_') + board->file != name || board->stamp.size() != 19)
            fail("a Blackboard attempt and file name that do not make the entry", name);
    }
    if (const auto board = parse_blackboard_txt_name(name)) {
        if (board->attempt + QStringLiteral(".txt") != name)
            fail("a Blackboard attempt that is not its .txt's name", name);
    }
    // The same bytes as an attempt's .txt: a username, when one is read, is bracket-free.
    const BlackboardAttemptText text = parse_blackboard_txt(name.toUtf8());
    if (text.username.contains(QLatin1Char('(')) || text.username.contains(QLatin1Char(')')) ||
        (text.problem.isEmpty() == text.username.isEmpty()))
        fail("a Blackboard .txt read to a username with brackets, or to none without a reason", name);
    if (const auto space = parse_brightspace_entry(name)) {
        if (!name.startsWith(space->folder) || space->file.isEmpty() || space->name.isEmpty() ||
            !space->folder.contains(space->name))
            fail("a Brightspace folder that is not the entry's start", name);
    }
    SubmissionOrigin plain;
    plain.entry_name = name;
    plain.original_name = name;
    check_shown(plain, name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    exercise(QString::fromUtf8(bytes, int(size)));
    exercise(
        QString::fromUtf16(reinterpret_cast<const char16_t*>(QByteArray(bytes, int(size)).constData()), int(size / 2)));
    return 0;
}
