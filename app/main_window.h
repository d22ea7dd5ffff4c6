#pragma once

#include "app/submission_identities.h"
#include "grading/grading_result.h"
#include "reports/class_audit.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>

class DashboardPage;
class GradedAssessmentsPage;
class GradingRun;
class QPushButton;
class QStackedWidget;
class ResultsPage;
struct ResultEntry;

// The one top-level window: sidebar with navigation on the left, the three pages on the right.
// It owns the grading run and wires the pages to it and to the exports.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setup_ui();
    void setup_shortcuts();
    QPushButton* create_nav_btn(const QString& text, int index, QWidget* sidebar);
    void switch_page(int index);
    void update_title();

    void start_grading(const QStringList& files, const QString& rubric, const QString& course_code);
    void add_result_row(const QString& student, const GradingResult& result);
    void grading_finished();

    // Who a result belongs to in the evidence view and the class summary: the one place that
    // names a student for them.
    AuditEntry audit_entry(const ResultEntry& entry) const;
    void show_row_evidence(int row);
    void show_run_summary();

    SubmissionIdentities identities_;  // before the pages and the run, which refer to it
    GradingRun* run_ = nullptr;
    DashboardPage* page_dashboard = nullptr;
    ResultsPage* page_results = nullptr;
    GradedAssessmentsPage* page_graded = nullptr;
    QStackedWidget* stacked_widget = nullptr;
    QPushButton* btn_nav_dash = nullptr;
    QPushButton* btn_nav_results = nullptr;
    QPushButton* btn_nav_graded = nullptr;
};
