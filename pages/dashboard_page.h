#pragma once

#include "batch/intake.h"
#include "grading/marking_scheme.h"
#include "storage/database_manager.h"
#include "submission/submission_input.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <deque>
#include <utility>

class BackgroundQueue;
class QAction;
class QBoxLayout;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMimeData;
class QPoint;
class QProgressBar;
class QPushButton;
class QResizeEvent;
class QScrollArea;
class QSplitter;
class QTableWidget;
class QTextEdit;
class QTimer;
class QVBoxLayout;

// "System Configuration": the course code, the assessment, the lecturer, the marking scheme with its
// keywords, the submission queue and the start button. Asks for a run once its fields are complete;
// shows the run's progress. A course's stored assessments are read on a thread of the page's own
// once its code is typed; choosing one takes its scheme.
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
    // The course code and the assessment's title, trimmed; an empty title is the course's unnamed
    // assessment.
    QString course_code() const;
    QString assessment() const;

    // The scheme the next run marks by: the one shown, its keywords exactly the keyword box's
    // lower-cased words.
    MarkingScheme scheme() const;
    // Shows `scheme` and puts its keywords into the keyword box.
    void set_scheme(const MarkingScheme& scheme);

    // While the database is not ready (being opened or upgraded at start-up), the course's
    // assessments are not read; once it is, the latest course asked for is.
    void set_database_ready(bool ready);
    // Reads the course's assessments again (a run has saved one).
    void refresh_assessments();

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

    // What Start does: checks the queue and the fields, then asks for the run.
    void request_start();

    // As narrow as the cards one above the other (the criteria's fields over their rules); given
    // the width, they stand side by side.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

signals:
    // The queue in the order added, the course code and the assessment's title trimmed, and the
    // scheme (keywords from the keyword box).
    void start_requested(const QVector<SubmissionInput>& queue, const QString& course_code, const QString& assessment,
                         const MarkingScheme& scheme);
    // "Edit Scheme…" was clicked.
    void edit_scheme_requested();

private:
    // The width the page needs with its cards side by side, or one above the other.
    int width_needed(bool side_by_side) const;
    void lay_out_for(int width);

    void load_files();
    void clear_files();
    void remove_selected_files();

    // The course's assessments, read off the GUI thread; `force` reads a course listed already.
    void read_assessments(bool force = false);
    void list_assessments(const QString& course, const QVector<Assessment>& assessments, const QString& error);
    // The title typed or chosen is a stored assessment of the course: its scheme is taken, once
    // for each time it is chosen. A new title keeps the scheme shown.
    void take_chosen_assessment();
    void update_rules();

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

    MarkingScheme scheme_ = default_scheme();  // its keywords are the box's, not these
    BackgroundQueue* reader_ = nullptr;        // the assessments; never behind a zip being opened
    QTimer* course_idle_ = nullptr;            // a course code left alone this long is read
    bool database_ready_ = true;
    bool read_waiting_ = false;  // asked for while the database was not ready
    int reads_asked_ = 0;        // only the latest read is shown
    QString asked_course_;       // the course of the latest read
    QString listed_course_;      // whose assessments `listed_` holds
    QVector<Assessment> listed_;
    QString taken_;  // course and title whose scheme was taken, while the title stays

    QSplitter* splitter_dashboard = nullptr;
    QGroupBox* box_criteria = nullptr;
    QGroupBox* box_queue = nullptr;
    QBoxLayout* layout_criteria = nullptr;  // the criteria's fields beside (or over) the rules
    QVBoxLayout* layout_fields = nullptr;
    QLineEdit* txt_course_code = nullptr;
    QComboBox* cmb_assessment = nullptr;
    QLineEdit* txt_lecturer = nullptr;
    QLabel* lbl_rules = nullptr;
    QScrollArea* scroll_rules = nullptr;
    QPushButton* btn_edit_scheme = nullptr;
    QTextEdit* txt_rubric = nullptr;
    QTableWidget* file_table = nullptr;
    QLabel* lbl_queue_count = nullptr;
    QMenu* menu_queue = nullptr;
    QAction* act_remove = nullptr;
    QProgressBar* progress_bar = nullptr;
    QPushButton* btn_run = nullptr;
};
