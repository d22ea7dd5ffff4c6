#include "batch/intake.h"

#include "lms/lms_error.h"
#include "reports/program_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace {

bool is_document(const QFileInfo& file)
{
    const QString suffix = file.suffix().toLower();
    return suffix == QLatin1String("docx") || suffix == QLatin1String("pdf");
}

// The DOCX and PDF files under `folder`, each folder's files before its sub-folders. A folder
// reached twice through a link is walked once.
void collect_documents(const QString& folder, QSet<QString>& walked, QStringList& found)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty() || walked.contains(canonical))
        return;
    walked.insert(canonical);

    QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    std::stable_sort(entries.begin(), entries.end(), [](const QFileInfo& a, const QFileInfo& b) {
        if (a.isDir() != b.isDir())
            return !a.isDir();
        return natural_compare(a.fileName(), b.fileName()) < 0;
    });
    for (const QFileInfo& entry : entries) {
        if (entry.isDir())
            collect_documents(entry.filePath(), walked, found);
        else if (is_document(entry) && !entry.fileName().startsWith(QLatin1String("~$")))
            found.append(entry.filePath());
    }
}

QString quoted(const QString& s)
{
    return QStringLiteral("\u201C") + s + QStringLiteral("\u201D");
}

QByteArray sha256(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QByteArray();
    return hash.result();
}

// The receipts among `found` go to `notes`; the rest is returned.
QVector<SubmissionInput> without_receipts(const QVector<SubmissionInput>& found, QStringList& notes)
{
    QVector<SubmissionInput> kept;
    for (const SubmissionInput& input : found) {
        if (input.file_type().compare(QLatin1String(".pdf"), Qt::CaseInsensitive) == 0 && is_receipt_file(input.path))
            notes.append(input.file_name +
                         QStringLiteral(" is a receipt this program wrote, not a submission: skipped"));
        else
            kept.append(input);
    }
    return kept;
}

SubmissionInput from_zip(const QString& zip, const Submission& submission)
{
    SubmissionInput input;
    input.path = submission.path;
    input.given = zip + QLatin1Char('/') + submission.origin.entry_name;
    input.student = submission.identifier;
    input.display = display_text(submission.origin);
    input.file_name = QFileInfo(submission.origin.original_name).fileName();
    input.zip = zip;
    input.origin = submission.origin;
    input.submitted = submission.modified;
    return input;
}

}  // namespace

bool is_zip_path(const QString& path)
{
    return QFileInfo(path).suffix().compare(QLatin1String("zip"), Qt::CaseInsensitive) == 0;
}

int natural_compare(const QString& a, const QString& b)
{
    int i = 0;
    int j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            int end_a = i;
            int end_b = j;
            while (end_a < a.size() && a.at(end_a).isDigit())
                ++end_a;
            while (end_b < b.size() && b.at(end_b).isDigit())
                ++end_b;
            // Leading zeros do not make a number larger.
            while (i < end_a - 1 && a.at(i) == QLatin1Char('0'))
                ++i;
            while (j < end_b - 1 && b.at(j) == QLatin1Char('0'))
                ++j;
            if (end_a - i != end_b - j)
                return (end_a - i) - (end_b - j);
            const int digits = QStringView(a).mid(i, end_a - i).compare(QStringView(b).mid(j, end_b - j));
            if (digits != 0)
                return digits;
            i = end_a;
            j = end_b;
            continue;
        }
        const int letter = QString::compare(QString(a.at(i)), QString(b.at(j)), Qt::CaseInsensitive);
        if (letter != 0)
            return letter;
        ++i;
        ++j;
    }
    if ((a.size() - i) != (b.size() - j))
        return (a.size() - i) - (b.size() - j);
    return QString::compare(a, b);  // equal but for case or zeros: still one order
}

OpenedInput open_input(const QString& path, const QString& extraction_folder)
{
    OpenedInput opened;
    opened.path = path;
    IntakeResult& result = opened.result;
    QVector<SubmissionInput> found;
    const QFileInfo info(path);
    if (info.isDir()) {
        QSet<QString> walked;
        QStringList files;
        collect_documents(path, walked, files);
        for (const QString& file : files)
            found.append(SubmissionInput::of_file(file));
    } else if (!info.exists()) {
        result.problem = IntakeResult::Problem::NotFound;
        result.error = QStringLiteral("there is no file or folder ") + path;
        return opened;
    } else if (!is_zip_path(path)) {
        found.append(SubmissionInput::of_file(path));
    } else {
        result.zip = true;
        if (extraction_folder.isEmpty()) {
            result.problem = IntakeResult::Problem::Unreadable;
            result.error =
                QStringLiteral("There is no folder to take the files of ") + quoted(path) + QStringLiteral(" out into");
            return opened;
        }
        try {
            opened.zip.emplace(SubmissionsZip::open(path, SubmissionsZip::Limits(), extraction_folder));
        } catch (const LmsError& error) {
            result.problem = IntakeResult::Problem::Unreadable;
            result.error = error.text;
            return opened;
        }
        opened.zip_digest = sha256(path);
        result.zip_kind = opened.zip->kind();
        result.zip_description = opened.zip->kind_description();
        result.skipped = opened.zip->skipped();
        for (const Submission& submission : opened.zip->submissions())
            found.append(from_zip(path, submission));
    }

    result.inputs = without_receipts(found, result.notes);
    if (result.inputs.isEmpty() && (info.isDir() || result.zip)) {
        result.problem = IntakeResult::Problem::Empty;
        result.error = path + QStringLiteral(" holds no DOCX or PDF file to mark");
        if (!result.notes.isEmpty())
            result.error += QStringLiteral(", only receipts this program wrote");
        opened.zip.reset();  // nothing to keep of a zip: its folder goes with it
    }
    return opened;
}

SubmissionIntake::SubmissionIntake(const QString& extraction_root)
    : root_(extraction_root.isEmpty() ? ::extraction_root() : extraction_root)
{
}

SubmissionIntake::~SubmissionIntake() = default;

QString SubmissionIntake::extraction_folder() const
{
    return run_ ? run_->path() : QString();
}

QString SubmissionIntake::prepare_extraction(QString& error)
{
    if (!run_)
        run_ = ExtractionRun::create(root_, error);
    return run_ ? run_->path() : QString();
}

void SubmissionIntake::clear()
{
    zips_.clear();
    run_.reset();
    held_zips_.clear();
    students_.clear();
    refused_.clear();
    given_.clear();
}

void SubmissionIntake::forget(const QString& input_path)
{
    for (int i = given_.size() - 1; i >= 0; --i) {
        if (given_.at(i).path != input_path)
            continue;
        const auto student = students_.find(given_.at(i).student);
        if (student != students_.end()) {
            student->paths.removeAll(input_path);
            if (student->paths.isEmpty())
                students_.erase(student);
        }
        given_.removeAt(i);
    }
}

void SubmissionIntake::admit(IntakeResult& result, const QVector<SubmissionInput>& candidates)
{
    const auto refuse = [&result](const QString& key, const QString& held, const QString& refused) {
        result.conflicts.append({key, held, refused,
                                 QStringLiteral("Refused ") + quoted(key) + QStringLiteral(": ") + quoted(held) +
                                     QStringLiteral(" and ") + quoted(refused) +
                                     QStringLiteral(" are two students' files under this one key; neither is marked "
                                                    "until it is sorted out whose each one is")});
    };
    for (const SubmissionInput& input : candidates) {
        const QString& key = input.student;
        const auto refused = refused_.constFind(key);
        if (refused != refused_.constEnd()) {
            refuse(key, refused.value(), input.given);
            continue;
        }
        const QString identity = student_identity(input.origin);
        const auto student = students_.find(key);
        if (student == students_.end()) {
            students_.insert(key, {identity, input.given, {input.path}});
            result.inputs.append(input);
            continue;
        }
        if (student->identity == identity) {  // one student's several files
            student->paths.append(input.path);
            result.inputs.append(input);
            continue;
        }
        refuse(key, student->first_given, input.given);
        refused_.insert(key, student->first_given);
        students_.erase(student);
        const auto under_key = [&key](const SubmissionInput& i) { return i.student == key; };
        result.inputs.erase(std::remove_if(result.inputs.begin(), result.inputs.end(), under_key), result.inputs.end());
        for (const SubmissionInput& earlier : given_) {
            if (under_key(earlier))
                result.withdrawn.append(earlier);
        }
        given_.erase(std::remove_if(given_.begin(), given_.end(), under_key), given_.end());
    }
    given_ += result.inputs;
}

IntakeResult SubmissionIntake::expand_inputs(const QString& path)
{
    QString folder;
    if (is_zip_path(path) && QFileInfo(path).isFile()) {
        QString error;
        folder = prepare_extraction(error);
        if (folder.isEmpty()) {
            IntakeResult result;
            result.zip = true;
            result.problem = IntakeResult::Problem::Unreadable;
            result.error = error;
            return result;
        }
    }
    return adopt(open_input(path, folder));
}

IntakeResult SubmissionIntake::adopt(OpenedInput&& opened)
{
    IntakeResult result = std::move(opened.result);
    if (opened.zip) {
        const QString path = QFileInfo(opened.path).absoluteFilePath();
        for (const HeldZip& held : held_zips_) {
            if (opened.zip_digest.isEmpty() || held.digest != opened.zip_digest)
                continue;
            result.problem = IntakeResult::Problem::AlreadyAdded;
            result.error = held.path == path
                               ? quoted(path) + QStringLiteral(" is already added: its files are not added again")
                               : quoted(path) + QStringLiteral(" is the same download as ") + quoted(held.path) +
                                     QStringLiteral(", already added: its files are not added again");
            result.inputs.clear();
            result.skipped.clear();
            result.notes.clear();
            return result;  // its extracted copy goes with `opened`
        }
        zips_.push_back(std::move(*opened.zip));
        held_zips_.push_back({path, opened.zip_digest});
        opened.zip.reset();
    }
    if (result.problem != IntakeResult::Problem::None)
        return result;
    const QVector<SubmissionInput> candidates = result.inputs;
    result.inputs.clear();
    admit(result, candidates);
    return result;
}
