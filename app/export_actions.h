#pragma once

#include "submission/marked_submission.h"

#include <QPair>
#include <QString>
#include <QVector>

#include <functional>

class BackgroundQueue;
class QObject;
class QUrl;
class QWidget;

// The results page's exports: each asks where to write through FileDialogs and reports through
// show_message, parented to `parent`. `results` is read when it is needed, so results a running
// grading adds while a dialog is open are taken as they would be by a later click. Each goes by the
// final marks and carries the lecturer's adjustment and comment; with `workflow` (the assessment
// uses the marking workflow) only released results leave, unless the lecturer asks for the others
// too (UnreleasedDialog, or the LMS dialog's own switch).

// Class position ("2 of 4") and achievement level of `grade` among the results' grades.
QPair<QString, QString> calculate_stats(const MarkedBatch& results, int grade);

// Whether something the program writes may go to `path`: never over one of the results' own
// submissions, nor over any DOCX or PDF file that is not one of its receipts. Says so when not.
bool may_write_to(QWidget* parent, const MarkedBatch& results, const QString& path);

// The exports below write on a thread of the window's own (one after another, in the order asked),
// so the window never waits on the disk: each returns once its write is posted, and says how it went
// when the write has finished. `busy(true)` is called before the write is posted and `busy(false)`
// once it has finished, before its message (the receipts and the grade sheet: neither when nothing
// is written). A window closed meanwhile waits for the write, and its message is never shown.
using ExportBusy = std::function<void(bool)>;

// The receipt of results[row]; nothing when there is no such row.
void save_single_receipt(QWidget* parent, const MarkedBatch& results, int row, const QString& lecturer,
                         bool workflow = false, const ExportBusy& busy = {});

// One receipt per student, named after the student, into a chosen folder (proposed: one of its own
// beside the submissions); never over a submission or any other document it did not write. The closing dialog names
// what was not written and why, and the receipt files written more than once, and offers "Open Folder".
void batch_export_receipts(QWidget* parent, const MarkedBatch& results, const QString& lecturer, bool workflow = false,
                           const ExportBusy& busy = {});

// What "Open Folder" does with the folder (QDesktopServices::openUrl); tests set their own. An
// empty function restores the default.
void set_folder_opener(std::function<void(const QUrl&)> opener);

// The grade sheet of every result.
void export_csv(QWidget* parent, const MarkedBatch& results, bool workflow = false, const ExportBusy& busy = {});

// For tests: run on the writing thread at the start of each write of the exports above, of the
// class summary's and of the LMS return pack; an empty function removes it. Set it while nothing is being written.
void set_export_write_hook(std::function<void()> hook);

// The thread the window's exports write on, made with the first write; owned by `owner` (the
// application without one), which waits for its writes when it goes.
BackgroundQueue* export_writer(QObject* owner);
// Runs the hook set by set_export_write_hook, if any; on the writing thread.
void run_export_write_hook();

// "Export for Moodle" / "Export for Canvas"; empty for LmsKind::None.
QString lms_export_label(LmsKind kind);

// The return pack of the results that came from `kind`'s download (the others have nowhere to go
// back to), through run_lms_export's dialog. Nothing when there are none.
void export_for_lms(QWidget* parent, const MarkedBatch& results, LmsKind kind, const QString& lecturer,
                    bool workflow = false, const ExportBusy& busy = {});
