#include "app/export_actions.h"

#include "app/lms_export_dialog.h"
#include "app/unreleased_dialog.h"
#include "reports/class_exports.h"
#include "reports/class_standing.h"
#include "reports/program_files.h"
#include "reports/receipt.h"
#include "submission/several_files.h"
#include "ui/background_queue.h"
#include "ui/file_dialogs.h"
#include "ui/message_dialog.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>
#include <QVector>

#include <algorithm>

namespace {

// A name of the course fit for a folder's name: no separators, no control characters.
QString folder_safe(const QString& text)
{
    QString out;
    for (const QChar c : text.trimmed())
        out += c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control
                   ? QLatin1Char('_')
                   : c;
    return out;
}

// Where the batch's outputs go unless the lecturer says otherwise: a folder of their own beside
// the submissions ("{submissions}/receipts-{course}"), made when it is proposed, so that no
// receipt lands among the students' files. Empty when there is nowhere to put it.
QString outputs_folder(const MarkedBatch& results)
{
    QString beside = FileDialogs::start_folder();
    if (beside.isEmpty() && !results.isEmpty()) {
        const SubmissionInput& first = results.constFirst().input;
        beside = QFileInfo(first.from_zip() ? first.zip : first.path).absolutePath();
    }
    if (beside.isEmpty() || !QFileInfo(beside).isDir())
        return QString();
    const QString course = results.isEmpty() ? QString() : folder_safe(results.constFirst().result.course_code);
    const QString name = course.isEmpty() ? QStringLiteral("receipts") : QStringLiteral("receipts-") + course;
    const QDir dir(beside);
    return dir.exists(name) || dir.mkdir(name) ? dir.filePath(name) : QString();
}

// Whether `path` is one of the batch's own submissions.
bool is_submission(const MarkedBatch& results, const QString& path)
{
    const QString target = QFileInfo(path).absoluteFilePath();
    for (const MarkedSubmission& entry : results) {
        if (QFileInfo(entry.input.path).absoluteFilePath() == target)
            return true;
    }
    return false;
}

// How many receipts that were not written the dialog names before it only counts.
constexpr int MAX_LISTED = 5;

std::function<void(const QUrl&)> default_folder_opener()
{
    return [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

std::function<void(const QUrl&)>& folder_opener()
{
    static std::function<void(const QUrl&)> opener = default_folder_opener();
    return opener;
}

std::function<void()>& write_hook()
{
    static std::function<void()> hook;
    return hook;
}

// What a class's receipts came to: how many were written, those that were not, or why none were.
struct BatchOutcome {
    int count = 0;
    QVector<ReceiptFailure> failures;
    QString folder_problem;
};

// The closing dialog of the class's receipts.
void report_batch(QWidget* parent, const QString& folder, int count, const QVector<ReceiptFailure>& failures,
                  const QString& folder_problem)
{
    // Built by joining, not QString::arg: folder and student names are user text.
    QString text = QStringLiteral("Generated ") + QString::number(count) +
                   (count == 1 ? QStringLiteral(" receipt in:\n") : QStringLiteral(" receipts in:\n")) + folder;
    if (!folder_problem.isEmpty())
        text += QStringLiteral("\n\n") + folder_problem;
    // A student with two files refused twice for the same reason is named once.
    QStringList not_written;
    for (const ReceiptFailure& failure : failures) {
        const QString line = failure.student + QStringLiteral(".pdf: ") + failure.reason;
        if (!not_written.contains(line))
            not_written.append(line);
    }
    if (!not_written.isEmpty()) {
        text += QStringLiteral("\n\nNot written:");
        for (int i = 0; i < not_written.size() && i < MAX_LISTED; ++i)
            text += QLatin1Char('\n') + not_written.at(i);
        if (not_written.size() > MAX_LISTED)
            text +=
                QStringLiteral("\nand ") + QString::number(not_written.size() - MAX_LISTED) + QStringLiteral(" more");
    }
    if (!folder_problem.isEmpty()) {
        show_message(parent, QStringLiteral("Batch Complete"), text);
        return;
    }
    const QString open = QStringLiteral("Open Folder");
    if (ask_choice(parent, QStringLiteral("Batch Complete"), text, {open, QStringLiteral("OK")}) == open)
        folder_opener()(QUrl::fromLocalFile(folder));
}

void set_busy(const ExportBusy& busy, bool on)
{
    if (busy)
        busy(on);
}

}  // namespace

QPair<QString, QString> calculate_stats(const MarkedBatch& results, int grade)
{
    return {class_position(grade, class_grades(results)), achievement_level(grade)};
}

bool may_write_to(QWidget* parent, const MarkedBatch& results, const QString& path)
{
    if (!is_submission(results, path) && !would_replace_a_document(path))
        return true;
    show_message(parent, QStringLiteral("Error"),
                 path + QStringLiteral(" is a student's document and is left as it is; nothing was written. Choose "
                                       "another name."),
                 QStringLiteral("error"));
    return false;
}

void set_export_write_hook(std::function<void()> hook)
{
    write_hook() = std::move(hook);
}

void run_export_write_hook()
{
    if (write_hook())
        write_hook()();
}

BackgroundQueue* export_writer(QObject* owner)
{
    if (!owner)
        owner = QCoreApplication::instance();
    const QString name = QStringLiteral("export_writer");
    // BackgroundQueue has no meta-object of its own: found by its name among the owner's children.
    for (QObject* child : owner->children()) {
        if (child->objectName() == name)
            return static_cast<BackgroundQueue*>(child);
    }
    auto* queue = new BackgroundQueue(owner);
    queue->setObjectName(name);
    return queue;
}

void save_single_receipt(QWidget* parent, const MarkedBatch& results, int row, const QString& lecturer, bool workflow,
                         const ExportBusy& busy)
{
    if (row < 0 || row >= results.size())
        return;
    // Copies: the dialog below runs an event loop, in which a running grading can add results.
    const MarkedSubmission entry = results.at(row);
    const QVector<int> grades = class_grades(results);
    const QString student = entry.input.student;
    ExportWorkflow chosen;
    if (!ask_export_workflow(parent, QStringLiteral("PDF Receipt"), {entry}, workflow, true, chosen))
        return;

    const QString folder = outputs_folder(results);
    const QString proposed =
        (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) + student + QLatin1String(".pdf");
    const QString path = FileDialogs::get_save_file_name(parent, QStringLiteral("Save Receipt"), proposed,
                                                         QStringLiteral("PDF Files (*.pdf)"));
    if (path.isEmpty())
        return;
    if (!may_write_to(parent, results, path))
        return;
    set_busy(busy, true);
    const QPointer<QWidget> guard(parent);
    export_writer(parent)->post(
        [path, entry, lecturer, grades, workflow]() -> QString {
            run_export_write_hook();
            try {
                write_receipt(path, entry, lecturer, grades, workflow);
            } catch (const ReceiptError& error) {
                return error.text;
            }
            return QString();
        },
        [guard, path, busy](const QString& error) {
            set_busy(busy, false);
            if (!error.isEmpty())
                show_message(guard, QStringLiteral("Error"), error, QStringLiteral("error"));
            else
                show_message(guard, QStringLiteral("Success"), QStringLiteral("Receipt saved to ") + path);
        });
}

void batch_export_receipts(QWidget* parent, const MarkedBatch& results, const QString& lecturer, bool workflow,
                           const ExportBusy& busy)
{
    if (results.isEmpty())
        return;
    ExportWorkflow chosen;
    if (!ask_export_workflow(parent, QStringLiteral("Generate All Receipts"), results, workflow, true, chosen))
        return;
    const QString folder = FileDialogs::get_existing_directory(parent, QStringLiteral("Select Folder for All Receipts"),
                                                               outputs_folder(results));
    if (folder.isEmpty())
        return;

    // A copy: the dialogs below run an event loop, in which a running grading can add results.
    const MarkedBatch batch = results;
    // The folder was chosen in the dialog: one that has gone since is not made again.
    if (!QFileInfo(folder).isDir()) {
        report_batch(parent, folder, 0, {}, QStringLiteral("The folder no longer exists."));
        return;
    }
    set_busy(busy, true);
    const QPointer<QWidget> guard(parent);
    export_writer(parent)->post(
        [folder, lecturer, batch, chosen]() -> BatchOutcome {
            run_export_write_hook();
            BatchOutcome outcome;
            try {
                outcome.failures = write_class_receipts(folder, lecturer, batch, chosen);
            } catch (const ReceiptFolderError& error) {
                outcome.folder_problem = error.text;
            }
            outcome.count = outcome.folder_problem.isEmpty()
                                ? counting_files(exportable(batch, chosen)).size() - outcome.failures.size()
                                : 0;
            return outcome;
        },
        [guard, folder, busy](const BatchOutcome& outcome) {
            set_busy(busy, false);
            report_batch(guard, folder, outcome.count, outcome.failures, outcome.folder_problem);
        });
}

void set_folder_opener(std::function<void(const QUrl&)> opener)
{
    folder_opener() = opener ? std::move(opener) : default_folder_opener();
}

void export_csv(QWidget* parent, const MarkedBatch& results, bool workflow, const ExportBusy& busy)
{
    if (results.isEmpty())
        return;
    ExportWorkflow chosen;
    if (!ask_export_workflow(parent, QStringLiteral("Export CSV"), results, workflow, false, chosen))
        return;
    const QString folder = outputs_folder(results);
    const QString path = FileDialogs::get_save_file_name(
        parent, QStringLiteral("Export CSV"),
        folder.isEmpty() ? QStringLiteral("grades.csv") : QDir(folder).filePath(QStringLiteral("grades.csv")),
        QStringLiteral("CSV Files (*.csv)"));
    if (path.isEmpty() || !may_write_to(parent, results, path))
        return;

    // A copy: the dialogs above ran an event loop, and the write runs after this returns.
    const MarkedBatch batch = results;
    set_busy(busy, true);
    const QPointer<QWidget> guard(parent);
    export_writer(parent)->post(
        [path, batch, chosen]() -> QString {
            run_export_write_hook();
            try {
                save_class_grade_sheet(path, batch, chosen);
            } catch (const GradeSheetError& error) {
                return error.text;
            }
            return QString();
        },
        [guard, path, busy](const QString& error) {
            set_busy(busy, false);
            if (!error.isEmpty())
                show_message(guard, QStringLiteral("Error"), error, QStringLiteral("error"));
            else
                show_message(guard, QStringLiteral("Success"), QStringLiteral("CSV exported successfully.\n") + path);
        });
}

QString lms_export_label(LmsKind kind)
{
    return kind == LmsKind::None ? QString() : QStringLiteral("Export for ") + lms_label(kind);
}

void export_for_lms(QWidget* parent, const MarkedBatch& results, LmsKind kind, const QString& lecturer, bool workflow,
                    const ExportBusy& busy)
{
    // A copy: the dialog runs an event loop.
    const MarkedBatch batch = results;
    const bool any = std::any_of(batch.cbegin(), batch.cend(),
                                 [kind](const MarkedSubmission& m) { return m.input.origin.kind == kind; });
    if (!any)
        return;
    set_busy(busy, true);
    if (!run_lms_export(parent, kind, batch, lecturer, workflow, [busy](bool) { set_busy(busy, false); }))
        set_busy(busy, false);
}
