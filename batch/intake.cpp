#include "batch/intake.h"

#include "lms/lms_error.h"

#include <QDir>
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

OpenedInput open_input(const QString& path)
{
    OpenedInput opened;
    IntakeResult& result = opened.result;
    const QFileInfo info(path);
    if (info.isDir()) {
        QSet<QString> walked;
        QStringList found;
        collect_documents(path, walked, found);
        for (const QString& file : found)
            result.inputs.append(SubmissionInput::of_file(file));
        if (found.isEmpty()) {
            result.problem = IntakeResult::Problem::Empty;
            result.error = path + QStringLiteral(" holds no DOCX or PDF file to mark");
        }
        return opened;
    }
    if (!info.exists()) {
        result.problem = IntakeResult::Problem::NotFound;
        result.error = QStringLiteral("there is no file or folder ") + path;
        return opened;
    }
    if (!is_zip_path(path)) {
        result.inputs.append(SubmissionInput::of_file(path));
        return opened;
    }

    result.zip = true;
    try {
        opened.zip.emplace(SubmissionsZip::open(path));
    } catch (const LmsError& error) {
        result.problem = IntakeResult::Problem::Unreadable;
        result.error = error.text;
        return opened;
    }
    const SubmissionsZip& zip = *opened.zip;
    result.zip_description = zip.kind_description();
    result.skipped = zip.skipped();
    for (const Submission& submission : zip.submissions())
        result.inputs.append(from_zip(path, submission));
    if (result.inputs.isEmpty()) {
        result.problem = IntakeResult::Problem::Empty;
        result.error = path + QStringLiteral(" holds no DOCX or PDF file to mark");
    }
    return opened;
}

IntakeResult SubmissionIntake::expand_inputs(const QString& path)
{
    return adopt(open_input(path));
}

IntakeResult SubmissionIntake::adopt(OpenedInput&& opened)
{
    if (opened.zip)
        zips_.push_back(std::move(*opened.zip));
    opened.zip.reset();
    return std::move(opened.result);
}
