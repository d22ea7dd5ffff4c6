#pragma once

#include "batch/grading_worker.h"
#include "batch/intake.h"
#include "grading/grading_result.h"
#include "grading/marking_scheme.h"
#include "submission/marked_submission.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>

class BackgroundQueue;
class RunSimilarity;
class DashboardPage;
class GradedAssessmentsPage;
class GradingRun;
class QPushButton;
class QStackedWidget;
class ResultsPage;
class ReviewActions;

// The one top-level window: sidebar with navigation on the left, the three pages on the right.
// It owns the grading run and wires the pages to it and to the exports.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // `run_pause_ms`: the pause after each marked file, so that rows visibly arrive one at a time.
    explicit MainWindow(int run_pause_ms = GradingWorker::DEFAULT_PAUSE_MS, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Files, folders and zips given from outside (the command line), queued as a drop queues them.
    void queue_paths(const QStringList& paths);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setup_ui();
    void setup_shortcuts();
    QPushButton* create_nav_btn(const QString& text, int index, QWidget* sidebar);
    void switch_page(int index);
    void update_title();

    void start_grading(const QVector<SubmissionInput>& queue, const QString& course_code, const QString& assessment,
                       const MarkingScheme& scheme);
    // "Edit Scheme…": the dashboard's scheme in the scheme dialog; once saved, the dashboard's. When
    // it marks differently and the assessment has results stored by another scheme, asks whether to
    // mark the files again.
    void edit_scheme();
    void ask_to_mark_again(const QString& course_code, const QString& assessment, const MarkingScheme& scheme,
                           int results, const QStringList& marked_by);
    void mark_again(const QString& assessment_name, const MarkingScheme& scheme);
    void add_result_row(int index);
    void grading_finished();

    void show_row_evidence(int row);
    void show_run_summary();
    // Results not stored while the window closes: "Retry", "Save results to a file", "Discard" or
    // "Cancel". True when the window may close now.
    bool ask_about_unsaved_results();

    SubmissionIntake intake_;  // before the pages and the run, which refer to its files
    GradingRun* run_ = nullptr;
    ReviewActions* review_ = nullptr;      // the results page's review steps
    RunSimilarity* similarity_ = nullptr;  // the shared text of the results shown
    DashboardPage* page_dashboard = nullptr;
    ResultsPage* page_results = nullptr;
    GradedAssessmentsPage* page_graded = nullptr;
    QStackedWidget* stacked_widget = nullptr;
    QPushButton* btn_nav_dash = nullptr;
    QPushButton* btn_nav_results = nullptr;
    QPushButton* btn_nav_graded = nullptr;
    bool close_waits_ = false;           // a close waits for the saves under way
    BackgroundQueue* reader_ = nullptr;  // what the window reads of the database itself
    int schemes_asked_ = 0;              // only the latest edit's read of the stored results counts

    // An assessment's stored results, opened from the graded assessments page: on the results page
    // as after their run, unless a run goes on (then the lecturer is told, and its results stay).
    void show_stored_results(const MarkedBatch& results, bool workflow);
};
