#pragma once

#include "grading/grading_result.h"

#include <QMainWindow>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

class GradingWorker;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTableWidget;
class QTextEdit;

// The one top-level window: sidebar with navigation on the left, the three pages on the right.
// It owns the submission queue, the latest run's results and that run's worker. The pages'
// members are defined with their pages in pages/.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Shell
    void setup_ui();
    QPushButton* create_nav_btn(const QString& text, int index);
    void switch_page(int index);

    // Dashboard page
    QWidget* create_dashboard_page();
    void load_files();
    void clear_files();

    // Results page
    QWidget* create_results_page();
    int append_result_row();
    void fill_result_row(int row, const QString& student, const GradingResult& result);

    // Grading run
    void start_grading();
    void update_progress(int current, int total);
    void add_result(const QString& filename, const GradingResult& result, const QString& filepath);
    void grading_finished();

    // Receipts and the grade sheet
    QPair<QString, QString> calculate_stats(int current_grade) const;
    void save_single_receipt(int row);
    void batch_export_receipts();
    void export_csv();

    // Graded assessments page
    QWidget* create_graded_assessments_page();
    void refresh_course_list();
    void show_course_details(const QString& course_code);
    void filter_student_table(const QString& text);

    QStringList files_to_process;         // the submission queue, in the order added
    QMap<int, ResultEntry> results_data;  // results-table row -> the latest run's entry
    GradingWorker* worker = nullptr;      // the latest run's worker

    QFrame* sidebar = nullptr;
    QPushButton* btn_nav_dash = nullptr;
    QPushButton* btn_nav_results = nullptr;
    QPushButton* btn_nav_graded = nullptr;
    QStackedWidget* stacked_widget = nullptr;
    QWidget* page_dashboard = nullptr;
    QWidget* page_results = nullptr;
    QWidget* page_graded = nullptr;

    QLineEdit* txt_course_code = nullptr;
    QLineEdit* txt_lecturer = nullptr;
    QTextEdit* txt_rubric = nullptr;
    QTableWidget* file_table = nullptr;
    QProgressBar* progress_bar = nullptr;
    QPushButton* btn_run = nullptr;

    QTableWidget* results_table = nullptr;
    QPushButton* btn_csv = nullptr;
    QPushButton* btn_batch = nullptr;

    QStackedWidget* inner_stack = nullptr;
    QWidget* view_courses = nullptr;
    QWidget* view_students = nullptr;
    QScrollArea* scroll_courses = nullptr;
    QWidget* courses_container = nullptr;
    QGridLayout* courses_grid = nullptr;
    QLineEdit* txt_search_student = nullptr;
    QLabel* lbl_current_course = nullptr;
    QTableWidget* table_history = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void stop_worker();
    QString unsaved_results_message() const;

    // Results of the current run that the database refused: student identifier and reason. They are
    // reported once, when the run ends, so a failing database cannot stack dialogs over the run.
    QVector<QPair<QString, QString>> unsaved_results;
    bool closing = false;  // the window is going: deliver what the worker sent, show nothing
};
