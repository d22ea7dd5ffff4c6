#pragma once

#include "submission/submission_input.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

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
class SubmissionIntake;

// "System Configuration": the course code, lecturer and rubric fields, the submission queue and
// the start button. Asks for a run once its fields are complete; shows the run's progress.
class DashboardPage : public QWidget
{
    Q_OBJECT

public:
    // `intake` opens what is added and keeps the zips' files; it outlives the page.
    explicit DashboardPage(SubmissionIntake& intake, QWidget* parent = nullptr);

    // The submission queue, in the order added, and the files it marks.
    const QVector<SubmissionInput>& queue() const { return files_to_process; }
    QStringList queued_files() const;
    // The lecturer's name as typed, untrimmed.
    QString lecturer() const;

    // Everything handed to the queue, chosen in the dialog or dropped, in order: a folder adds the
    // DOCX and PDF files under it, a .zip is opened as a submissions download (Moodle, Canvas or
    // plain) and its DOCX and PDF files queued, any other path is queued as
    // it is. Paths already queued are skipped.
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
    // Says what a zip was recognised as, what of it is not marked and who handed in several files.
    void report_zip(const QString& path, const struct IntakeResult& taken);
    void drop_paths(const QMimeData& data);
    void show_queue_menu(const QPoint& pos);
    void update_queue_count();

    SubmissionIntake& intake_;
    QVector<SubmissionInput> files_to_process;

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
