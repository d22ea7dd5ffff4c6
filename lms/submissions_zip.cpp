#include "lms/submissions_zip.h"

#include "grading/file_naming.h"
#include "io/file_descriptor.h"
#include "io/file_name_codec.h"
#include "io/zip_handles.h"
#include "lms/lms_error.h"
#include "reports/file_output.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <zip.h>

#include <cerrno>
#include <iterator>
#include <memory>
#include <optional>

namespace {

constexpr int CHUNK = 64 * 1024;

QString quoted(const QString& s)
{
    return QStringLiteral("\u201C") + s + QStringLiteral("\u201D");
}

QString mebibytes(qint64 bytes)
{
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
        return QString::number(bytes / (1024 * 1024)) + QStringLiteral(" MiB");
    return QString::number(bytes) + QStringLiteral(" bytes");
}

bool is_symlink(zip_t* zip, zip_uint64_t index)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(zip, index, 0, &opsys, &attributes) != 0)
        return false;
    return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// Absolute names, drive letters and ".." segments. The name never becomes a path here, but such
// an entry has no place in an LMS download and is refused rather than guessed at.
bool leads_outside(const QString& name)
{
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return true;
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':'))
        return true;
    for (const QString& segment : name.split(QRegularExpression(QStringLiteral("[/\\\\]")))) {
        if (segment == QLatin1String(".."))
            return true;
    }
    return false;
}

bool is_hidden(const QString& name)
{
    const QString base = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    return base.startsWith(QLatin1Char('.')) || name.startsWith(QLatin1String("__MACOSX/"));
}

struct Candidate {
    zip_uint64_t index;
    QString name;
    bool encrypted;
    QDateTime modified;
};

QString kind_name(LmsKind kind)
{
    return lms_label(kind);
}

// The .txt of an attempt is a few hundred bytes; far more is not one.
constexpr qint64 ATTEMPT_TEXT_CAP = 1024 * 1024;

// A small entry's bytes, for reading what the LMS wrote about the submissions.
QByteArray read_entry(zip_t* zip, const Candidate& c, const QString& shown)
{
    const ZipFile in(zip_fopen_index(zip, c.index, 0));
    if (!in)
        throw LmsError(QStringLiteral("Damaged zip file %1: cannot read %2 (%3)")
                           .arg(quoted(shown), quoted(c.name), QString::fromUtf8(zip_strerror(zip))));
    QByteArray bytes;
    QByteArray buffer(CHUNK, Qt::Uninitialized);
    for (;;) {
        const zip_int64_t n = zip_fread(in.get(), buffer.data(), zip_uint64_t(buffer.size()));
        if (n < 0)
            throw LmsError(QStringLiteral("Damaged zip file %1: cannot inflate %2 (%3)")
                               .arg(quoted(shown), quoted(c.name), QString::fromUtf8(zip_file_strerror(in.get()))));
        if (n == 0)
            break;
        bytes.append(buffer.constData(), int(n));
        if (bytes.size() > ATTEMPT_TEXT_CAP)
            throw LmsError(QStringLiteral("Refused zip file ") + quoted(shown) + QStringLiteral(": ") + quoted(c.name) +
                           QStringLiteral(" is too big to be an attempt's record"));
    }
    return bytes;
}

// What the download's own records say of each entry, for Blackboard and Brightspace, whose entry
// names alone do not key the students: the origin of each file to mark, and why the others are not.
struct Layout {
    QHash<QString, SubmissionOrigin> origins;
    QHash<QString, QString> skipped;
    // The LMS's own records (Blackboard's .txt per attempt, Brightspace's index.html): read, and
    // neither marked nor listed, as they are no one's submission.
    QSet<QString> records;
};

[[noreturn]] void throw_misfits(LmsKind kind, const QString& shown, int fitting, int total, const QStringList& misfits)
{
    const QString lms = kind_name(kind);
    throw LmsError(quoted(shown) + QStringLiteral(" looks like a ") + lms + QStringLiteral(" submissions download (") +
                   QString::number(fitting) + QStringLiteral(" of ") + QString::number(total) +
                   QStringLiteral(" files are named the ") + lms + QStringLiteral(" way), but these are not: ") +
                   misfits.join(QStringLiteral(", ")) + QStringLiteral(". Use the zip exactly as ") + lms +
                   QStringLiteral(" gave it."));
}

QString stamp_text(const QString& stamp)
{
    // "2024-03-04-23-59-00" as "2024-03-04 23:59:00"
    QString text = stamp;
    text[10] = QLatin1Char(' ');
    text[13] = QLatin1Char(':');
    text[16] = QLatin1Char(':');
    return text;
}

// Each attempt's .txt gives the username and the files; a student's latest attempt is marked and
// the earlier ones are listed, so that one attempt's files never count as another's.
Layout blackboard_layout(zip_t* zip, const std::vector<Candidate>& candidates, const QString& shown)
{
    struct Attempt {
        QString stamp;
        BlackboardAttemptText text;
    };
    QHash<QString, Attempt> attempts;
    for (const Candidate& c : candidates) {
        if (const auto name = parse_blackboard_txt_name(c.name))
            attempts.insert(name->attempt, {name->stamp, parse_blackboard_txt(read_entry(zip, c, shown))});
    }
    QHash<QString, QString> latest;  // username -> attempt
    for (auto it = attempts.cbegin(); it != attempts.cend(); ++it) {
        const QString& user = it->text.username;
        if (user.isEmpty())
            continue;
        const QString held = latest.value(user);
        if (held.isEmpty() || attempts.value(held).stamp < it->stamp ||
            (attempts.value(held).stamp == it->stamp && held < it.key()))
            latest.insert(user, it.key());
    }

    Layout layout;
    QStringList misfits;
    int fitting = 0;
    for (const Candidate& c : candidates) {
        if (const auto txt = parse_blackboard_txt_name(c.name)) {
            ++fitting;
            layout.records.insert(c.name);
            continue;
        }
        const auto name = parse_blackboard_file_name(c.name);
        if (!name || !attempts.contains(name->attempt)) {
            if (misfits.size() < 3)
                misfits.append(quoted(c.name));
            continue;
        }
        ++fitting;
        const Attempt& attempt = attempts[name->attempt];
        if (attempt.text.username.isEmpty()) {
            layout.skipped.insert(c.name, QStringLiteral("Refused: the attempt's .txt file cannot be read for a "
                                                         "username (") +
                                              attempt.text.problem +
                                              QStringLiteral("), so Blackboard could not match a grade to it"));
            continue;
        }
        const QString& user = attempt.text.username;
        const QString kept = latest.value(user);
        if (kept != name->attempt) {
            layout.skipped.insert(c.name, QStringLiteral("an earlier attempt of ") + user + QStringLiteral(" (") +
                                              stamp_text(name->stamp) + QStringLiteral("); the latest, ") +
                                              stamp_text(attempts.value(kept).stamp) +
                                              QStringLiteral(", is the one marked"));
            continue;
        }
        SubmissionOrigin origin;
        origin.kind = LmsKind::Blackboard;
        origin.entry_name = c.name;
        origin.user_id = user;
        origin.name = attempt.text.full_name;
        origin.download_prefix = name->attempt;
        origin.original_name = name->file;
        // The .txt has the name the student gave; the one in the entry may be altered.
        for (const auto& file : attempt.text.files) {
            if (file.first == c.name)
                origin.original_name = file.second;
        }
        layout.origins.insert(c.name, origin);
    }
    if (!misfits.isEmpty())
        throw_misfits(LmsKind::Blackboard, shown, fitting, int(candidates.size()), misfits);
    return layout;
}

bool is_brightspace_index(const QString& name)
{
    return name.compare(QLatin1String("index.html"), Qt::CaseInsensitive) == 0;
}

// A folder per submission, named after the student; a student with several submissions has
// several folders, and the latest is marked.
Layout brightspace_layout(const std::vector<Candidate>& candidates, const QString& shown)
{
    struct Folder {
        QDateTime submitted;  // from the folder's name, else the newest entry time in it
        bool from_name = true;
        QString date;
    };
    QHash<QString, Folder> folders;
    QHash<QString, QStringList> folders_of;  // NFC name -> folders, in order
    QStringList misfits;
    int fitting = 0;
    Layout layout;
    for (const Candidate& c : candidates) {
        if (is_brightspace_index(c.name)) {
            ++fitting;
            layout.records.insert(c.name);
            continue;
        }
        const auto entry = parse_brightspace_entry(c.name);
        if (!entry) {
            if (misfits.size() < 3)
                misfits.append(quoted(c.name));
            continue;
        }
        ++fitting;
        Folder& folder = folders[entry->folder];
        folder.date = entry->date;
        if (entry->submitted.isValid()) {
            folder.submitted = entry->submitted;
        } else {
            folder.from_name = false;
            if (!folder.submitted.isValid() || folder.submitted < c.modified)
                folder.submitted = c.modified;
        }
        const QString name = entry->name.normalized(QString::NormalizationForm_C);
        if (!folders_of[name].contains(entry->folder))
            folders_of[name].append(entry->folder);
    }
    if (!misfits.isEmpty())
        throw_misfits(LmsKind::Brightspace, shown, fitting, int(candidates.size()), misfits);

    QHash<QString, QString> latest;  // NFC name -> folder
    for (auto it = folders_of.cbegin(); it != folders_of.cend(); ++it) {
        QString best = it->first();
        for (const QString& f : *it) {
            if (folders.value(best).submitted < folders.value(f).submitted)
                best = f;
        }
        latest.insert(it.key(), best);
    }
    for (const Candidate& c : candidates) {
        const auto entry = parse_brightspace_entry(c.name);
        if (!entry || is_brightspace_index(c.name))
            continue;
        const QString name = entry->name.normalized(QString::NormalizationForm_C);
        const QString kept = latest.value(name);
        if (kept != entry->folder) {
            const Folder& held = folders.value(kept);
            QString why = QStringLiteral("an earlier submission of ") + entry->name + QStringLiteral(" (") +
                          entry->date + QStringLiteral("); the latest, ") + held.date +
                          QStringLiteral(", is the one marked");
            if (!held.from_name || !folders.value(entry->folder).from_name)
                why += QStringLiteral(" (told by the zip's file times: the date is not in a form read here)");
            why += QStringLiteral(". Two students of the same name are one to this download: check it in "
                                  "Brightspace if that may be so.");
            layout.skipped.insert(c.name, why);
            continue;
        }
        SubmissionOrigin origin;
        origin.kind = LmsKind::Brightspace;
        origin.entry_name = c.name;
        origin.name = entry->name;
        origin.download_prefix = entry->folder;
        origin.original_name = entry->file;
        layout.origins.insert(c.name, origin);
    }
    return layout;
}

// What the scan of the entries found: the files that may be submissions, and the entries left out.
struct Scan {
    std::vector<Candidate> candidates;
    std::vector<SkippedEntry> skipped;
};

// What was taken out of the zip, and the candidates left out.
struct Extracted {
    std::unique_ptr<QTemporaryDir> dir;
    bool moodle_folders = false;
    std::vector<Submission> submissions;
    std::vector<SkippedEntry> skipped;
};

// Every entry by its name and kind: folders, symbolic links, names that lead outside the zip and
// hidden files are left out, with why; the rest may be submissions.
Scan scan_entries(zip_t* zip, const QString& shown, const SubmissionsZip::Limits& limits)
{
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    if (count > limits.max_entries)
        throw LmsError(QStringLiteral("Refused zip file ") + quoted(shown) + QStringLiteral(": it holds ") +
                       QString::number(count) + QStringLiteral(" entries, more than ") +
                       QString::number(limits.max_entries));

    Scan scan;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = zip_uint64_t(i);
        const char* raw = zip_get_name(zip, index, ZIP_FL_ENC_GUESS);
        if (!raw)
            throw LmsError(QStringLiteral("Damaged zip file %1: entry %2 has no readable name")
                               .arg(quoted(shown), QString::number(i)));
        // libzip gives UTF-8 (it converts names of the old DOS code page); bytes that are not UTF-8
        // even so are kept, so two names that differ only in them stay two students.
        const QString name = decode_lossless_utf8(QByteArray(raw));
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(zip, index, 0, &st) != 0)
            throw LmsError(
                QStringLiteral("Damaged zip file %1: cannot read the entry %2").arg(quoted(shown), quoted(name)));
        if (name.endsWith(QLatin1Char('/')))
            scan.skipped.push_back({name, QStringLiteral("a folder")});
        else if (is_symlink(zip, index))
            scan.skipped.push_back({name, QStringLiteral("Refused: a symbolic link")});
        else if (leads_outside(name))
            scan.skipped.push_back({name, QStringLiteral("Refused: its name points outside the zip")});
        else if (is_hidden(name))
            scan.skipped.push_back({name, QStringLiteral("a hidden file")});
        else
            scan.candidates.push_back(
                {index, name, (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE,
                 (st.valid & ZIP_STAT_MTIME) ? QDateTime::fromSecsSinceEpoch(qint64(st.mtime)) : QDateTime()});
    }
    return scan;
}

// One naming for the whole zip: a file that fits neither LMS in a download means it was
// altered or is something else, and guessing per file would key students inconsistently.
LmsKind detect_naming(const std::vector<Candidate>& candidates, const QString& shown)
{
    int moodle = 0;
    int canvas = 0;
    for (const Candidate& c : candidates) {
        moodle += parse_moodle_entry(c.name).has_value();
        canvas += parse_canvas_entry(c.name).has_value();
    }
    const int total = int(candidates.size());
    if (total > 0 && moodle == total)
        return LmsKind::Moodle;
    else if (total > 0 && canvas == total)
        return LmsKind::Canvas;
    else if (moodle > 0 || canvas > 0) {
        const LmsKind likely = moodle >= canvas ? LmsKind::Moodle : LmsKind::Canvas;
        QStringList misfits;
        for (const Candidate& c : candidates) {
            const bool fits = likely == LmsKind::Moodle ? parse_moodle_entry(c.name).has_value()
                                                        : parse_canvas_entry(c.name).has_value();
            if (!fits && misfits.size() < 3)
                misfits.append(quoted(c.name));
        }
        const QString lms = kind_name(likely);
        throw LmsError(quoted(shown) + QStringLiteral(" looks like a ") + lms +
                       QStringLiteral(" submissions download (") +
                       QString::number(likely == LmsKind::Moodle ? moodle : canvas) + QStringLiteral(" of ") +
                       QString::number(total) + QStringLiteral(" files are named the ") + lms +
                       QStringLiteral(" way), but these are not: ") + misfits.join(QStringLiteral(", ")) +
                       QStringLiteral(". Use the zip exactly as ") + lms + QStringLiteral(" gave it."));
    }
    return LmsKind::None;
}

// Each DOCX and PDF file into a private folder under `temp_parent` (the system's temporary folder
// when empty), within the caps; every other candidate is left out, with why.
Extracted extract(zip_t* zip, const QString& shown, const std::vector<Candidate>& candidates, LmsKind kind,
                  const Layout& layout, const SubmissionsZip::Limits& limits, const QString& temp_parent)
{
    Extracted out;
    const QString parent = temp_parent.isEmpty() ? QDir::tempPath() : temp_parent;
    out.dir = std::make_unique<QTemporaryDir>(parent + QStringLiteral("/brinmoor-submissions-XXXXXX"));
    if (!out.dir->isValid())
        throw LmsError(QStringLiteral("Cannot make a temporary folder in %1 for the submissions (%2)")
                           .arg(parent, out.dir->errorString()));
    // QTemporaryDir makes it 0700; said again so the folder stays private whatever that does.
    QFile::setPermissions(out.dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    qint64 inflated = 0;
    QByteArray buffer(CHUNK, Qt::Uninitialized);
    for (const Candidate& c : candidates) {
        if (layout.records.contains(c.name))
            continue;
        if (layout.skipped.contains(c.name)) {
            out.skipped.push_back({c.name, layout.skipped.value(c.name)});
            continue;
        }
        std::optional<SubmissionOrigin> origin;
        if (layout.origins.contains(c.name))
            origin = layout.origins.value(c.name);
        else if (kind == LmsKind::Moodle)
            origin = parse_moodle_entry(c.name);
        else if (kind == LmsKind::Canvas)
            origin = parse_canvas_entry(c.name);
        if (!origin) {
            origin = SubmissionOrigin();
            origin->entry_name = c.name;
            origin->original_name = c.name;
        }
        if (kind == LmsKind::Moodle && c.name.contains(QLatin1Char('/')))
            out.moodle_folders = true;

        const QString extension = file_extension(c.name).toLower();
        if (extension != QLatin1String(".docx") && extension != QLatin1String(".pdf")) {
            out.skipped.push_back({c.name, QStringLiteral("not a DOCX or PDF file")});
            continue;
        }
        if (c.encrypted) {
            out.skipped.push_back({c.name, QStringLiteral("Refused: encrypted")});
            continue;
        }

        const ZipFile in(zip_fopen_index(zip, c.index, 0));
        if (!in)
            throw LmsError(QStringLiteral("Damaged zip file %1: cannot read %2 (%3)")
                               .arg(quoted(shown), quoted(c.name), QString::fromUtf8(zip_strerror(zip))));
        // A generated name: the entry's own name never becomes a path.
        const QString path = out.dir->filePath(QString::number(out.submissions.size() + 1) + extension);
        // Every write and the close are checked: a copy cut short by a full disk would be marked as
        // the student's work.
        const auto cannot_write = [&](const QString& reason) {
            return LmsError(QStringLiteral("Cannot extract ") + quoted(c.name) + QStringLiteral(" from ") +
                            quoted(shown) + QStringLiteral(" into ") + out.dir->path() + QStringLiteral(" (") + reason +
                            QLatin1Char(')'));
        };
        FileDescriptor file(
            ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!file)
            throw cannot_write(qt_error_string(errno));
        qint64 size = 0;
        bool too_big = false;
        for (;;) {
            const zip_int64_t n = zip_fread(in.get(), buffer.data(), zip_uint64_t(buffer.size()));
            if (n < 0)
                throw LmsError(QStringLiteral("Damaged zip file %1: cannot inflate %2 (%3)")
                                   .arg(quoted(shown), quoted(c.name), QString::fromUtf8(zip_file_strerror(in.get()))));
            if (n == 0)
                break;
            size += n;
            inflated += n;
            if (inflated > limits.total_cap)
                throw LmsError(QStringLiteral("Refused zip file %1: its files inflate to more than %2 in all")
                                   .arg(quoted(shown), mebibytes(limits.total_cap)));
            if (size > limits.entry_cap) {
                too_big = true;
                break;
            }
            const QString reason = write_all(file.get(), QByteArray::fromRawData(buffer.constData(), int(n)));
            if (!reason.isEmpty())
                throw cannot_write(reason);
        }
        // The last word on a write that did not reach the disk can come from close().
        if (!file.close())
            throw cannot_write(qt_error_string(errno));
        if (too_big) {
            QFile::remove(path);
            out.skipped.push_back(
                {c.name, QStringLiteral("Refused: inflates to more than %1").arg(mebibytes(limits.entry_cap))});
            continue;
        }
        Submission submission;
        submission.origin = *origin;
        submission.identifier = student_key(submission.origin);
        submission.path = path;
        submission.modified = c.modified;
        out.submissions.push_back(std::move(submission));
    }
    return out;
}

}  // namespace

SubmissionsZip::SubmissionsZip() = default;
SubmissionsZip::SubmissionsZip(SubmissionsZip&&) noexcept = default;
SubmissionsZip& SubmissionsZip::operator=(SubmissionsZip&&) noexcept = default;
SubmissionsZip::~SubmissionsZip() = default;

QString SubmissionsZip::folder() const
{
    return dir_ ? dir_->path() : QString();
}

QString SubmissionsZip::kind_description() const
{
    switch (kind_) {
    case LmsKind::Moodle:
        return moodle_folders_ ? QStringLiteral("a Moodle submissions download (a folder per participant)")
                               : QStringLiteral("a Moodle submissions download (one file per submitted file)");
    case LmsKind::Canvas:
        return QStringLiteral("a Canvas submissions download");
    case LmsKind::Blackboard:
        return QStringLiteral("a Blackboard submissions download (a .txt file per attempt)");
    case LmsKind::Brightspace:
        return QStringLiteral("a Brightspace submissions download (a folder per submission)");
    case LmsKind::None:
        break;
    }
    return QStringLiteral("a zip of files from no LMS (each file is named after its student)");
}

QStringList SubmissionsZip::identifiers_with_several_files() const
{
    QStringList order;
    QHash<QString, int> count;
    for (const Submission& s : submissions_) {
        if (count[s.identifier]++ == 0)
            order.append(s.identifier);
    }
    QStringList several;
    for (const QString& id : order) {
        if (count.value(id) > 1)
            several.append(id);
    }
    return several;
}

SubmissionsZip SubmissionsZip::open(const QString& zip_path, const Limits& limits, const QString& temp_parent)
{
    const QString shown = QFileInfo(zip_path).fileName();
    int error_code = 0;
    ZipArchive zip(zip_open(QFile::encodeName(zip_path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error_code));
    if (!zip) {
        ZipError error;
        zip_error_init_with_code(&error.error, error_code);
        switch (error_code) {
        case ZIP_ER_NOENT:
            throw LmsError(QStringLiteral("The zip file %1 does not exist").arg(zip_path));
        case ZIP_ER_NOZIP:
            throw LmsError(QStringLiteral("%1 is not a zip file, or it is cut short").arg(quoted(shown)));
        case ZIP_ER_INCONS:
            throw LmsError(QStringLiteral("Damaged zip file %1: its table of contents does not match its entries")
                               .arg(quoted(shown)));
        default:
            throw LmsError(QStringLiteral("Cannot open the zip file %1 (%2)")
                               .arg(quoted(shown), QString::fromUtf8(zip_error_strerror(&error.error))));
        }
    }
    Scan scan = scan_entries(zip.get(), shown, limits);
    // Blackboard and Brightspace are known by the records they add, before names are looked at.
    LmsKind kind = LmsKind::None;
    Layout layout;
    bool index = false;
    bool folders = false;
    for (const Candidate& c : scan.candidates) {
        if (parse_blackboard_txt_name(c.name))
            kind = LmsKind::Blackboard;
        index = index || is_brightspace_index(c.name);
        folders = folders || parse_brightspace_entry(c.name).has_value();
    }
    if (kind == LmsKind::Blackboard)
        layout = blackboard_layout(zip.get(), scan.candidates, shown);
    else if (index && folders) {
        kind = LmsKind::Brightspace;
        layout = brightspace_layout(scan.candidates, shown);
    } else
        kind = detect_naming(scan.candidates, shown);
    Extracted extracted = extract(zip.get(), shown, scan.candidates, kind, layout, limits, temp_parent);

    SubmissionsZip out;
    out.kind_ = kind;
    out.dir_ = std::move(extracted.dir);
    out.moodle_folders_ = extracted.moodle_folders;
    out.submissions_ = std::move(extracted.submissions);
    out.skipped_ = std::move(scan.skipped);
    out.skipped_.insert(out.skipped_.end(), std::make_move_iterator(extracted.skipped.begin()),
                        std::make_move_iterator(extracted.skipped.end()));
    return out;
}
