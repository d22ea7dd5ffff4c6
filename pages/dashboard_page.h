#pragma once

#include "batch/intake.h"
#include "submission/submission_input.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <deque>
#include <utility>

class BackgroundQueue;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QMimeData;
class QPoint;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTextEdit;

// "System Configuration": the course code, lecturer and rubric fields, the submission queue and
// the start button. Asks for a run once its fields are complete; shows the run's progress.
class DashboardPage : public QWidget
{
    Q_OBJECT

public:
    // `intake` keeps what is added (the zips' files); it outlives the page.
    explicit DashboardPage(SubmissionIntake& intake, QWidget* parent = nullptr);
    ~DashboardPage() override;

    // The submission queue, in the order added, and the files it marks.
    const QVector<SubmissionInput>& queue() const { return files_to_process; }
    QStringList queued_files() const;
    // The lecturer's name as typed, untrimmed.
    QString lecturer() const;

    // Everything handed to the queue, chosen in the dialog or dropped, in order: a folder adds the
    // DOCX and PDF files under it, a .zip is opened as a submissions download (Moodle, Canvas or
    // plain) and its DOCX and PDF files queued, any other path is queued as
    // it is. Paths already queued are skipped. Folders and zips are opened on a thread of the
    // page's own, the count saying which one; meanwhile the window answers, Start waits, and the
    // paths given later wait their turn.
    void add_paths(const QStringList& paths);

    // While a run of `total` files goes on, Start is disabled and the progress bar shows.
    void set_running(bool running, int total = 0);
    void set_progress(int percent, int done, int total);

signals:
    // The queue in the order added, the rubric as typed, the course code trimmed.
    void start_requested(const QVector<SubmissionInput>& queue, const QString& rubric, const QString& course_code);

private:
    void load_files();
    void clear_files();
    void remove_selected_files();
    void request_start();

    bool queue_file(const SubmissionInput& input);
    // What a path held, into the queue as the lecturer is told of it.
    void take(const QString& path, OpenedInput&& opened);
    // The opened paths in the order given, one at a time: a message shown for one lets the
    // next arrive, but not overtake it.
    void take_arrived(const QString& path, OpenedInput&& opened);
    bool adding() const { return !opening_.isEmpty() || taking_; }
    void update_start();
    // Says what a zip was recognised as, what of it is not marked and who handed in several files.
    void report_zip(const QString& path, const struct IntakeResult& taken);
    // Says which files two students' keys kept out, and which receipts were skipped.
    void report_refusals(const struct IntakeResult& taken);
    void drop_paths(const QMimeData& data);
    void show_queue_menu(const QPoint& pos);
    void update_queue_count();

    SubmissionIntake& intake_;
    QVector<SubmissionInput> files_to_process;
    BackgroundQueue* opener_ = nullptr;
    QStringList opening_;  // given to opener_, not yet arrived, in order
    std::deque<std::pair<QString, OpenedInput>> arrived_;
    bool taking_ = false;
    int clears_ = 0;  // a path given before the latest "Clear List" is not queued
    bool running_ = false;
    bool clear_intake_after_run_ = false;  // "Clear List" during a run: the intake is cleared at its end

    QLineEdit* txt_course_code = nullptr;
    QLineEdit* txt_lecturer = nullptr;
    QTextEdit* txt_rubric = nullptr;
    QTableWidget* file_table = nullptr;
    QLabel* lbl_queue_count = nullptr;
    QMenu* menu_queue = nullptr;
    QAction* act_remove = nullptr;
    QProgressBar* progress_bar = nullptr;
    QPushButton* btn_run = nullptr;
};
