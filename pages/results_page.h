#pragma once

#include "grading/grading_result.h"
#include "submission/marked_submission.h"

#include <QString>
#include <QVector>
#include <QWidget>

class QAction;
class QBoxLayout;
class QCheckBox;
class QMenu;
class QLabel;
class QLayout;
class QPushButton;
class QTableWidget;

// "Assessment Results": one row per result of the latest run, with its receipt button, and the
// run's export buttons. The page only shows; it asks for the exports through its signals.
class ResultsPage : public QWidget
{
    Q_OBJECT

public:
    explicit ResultsPage(QWidget* parent = nullptr);

    // A new, empty row at the bottom, and its filling; rows are numbered as the run's results.
    int append_result_row();
    void fill_result_row(int row, const QString& student, const GradingResult& result);
    // The row's mark as the lecturer left it ("68 (marked 60) ✎", the reason in the tooltip) and its
    // state in the marking workflow, from what is stored.
    void show_review(int row, const MarkedSubmission& marked);
    // Marks a row as one of its student's several files: the one that counts, or one that does not
    // (greyed, in italics). `several` false takes the marker away.
    void mark_several_files(int row, bool several, bool counts);

    // Empties the table for a new run and hides the export buttons until it ends. The rows'
    // receipt buttons stay disabled until then too: a receipt made mid-run would rank the student
    // against only the files marked so far.
    void clear_results();
    void show_export_buttons();

    // The LMS export's button, after "Class Summary": shown with the other export buttons, never
    // when `text` is empty.
    void set_lms_export(const QString& text);

    // Whether the assessment shown uses the marking workflow: the switch, the state column and the
    // workflow's buttons. Enables the switch again after the lecturer has changed it.
    void set_workflow(bool on);
    bool workflow() const { return workflow_; }
    // The rows selected, top to bottom.
    QVector<int> selected_rows() const;

signals:
    void receipt_requested(int row);
    void export_csv_requested();
    void batch_receipts_requested();
    void class_summary_requested();
    void lms_export_requested();
    // A row was double-clicked, or Return or Enter pressed on it.
    void evidence_requested(int row);
    // "Use this file" in a row's menu: the row's file is the one of its student's that counts.
    void use_file_requested(int row);
    // The review's buttons, on the selected row or rows.
    void adjust_requested(int row);
    void comment_requested(int row);
    void mark_reviewed_requested(const QVector<int>& rows);
    void withdraw_requested(int row);
    // "Release…": the rows selected; what to release is asked then.
    void release_requested(const QVector<int>& selected);
    // The lecturer turned the assessment's workflow on or off; the switch waits for set_workflow.
    void workflow_change_requested(bool on);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void set_receipts_enabled(bool enabled);
    void update_review_buttons();
    // The one selected row; -1 when none or several are.
    int single_selected_row() const;
    // The subtitle, followed by the course (and the assessment, when named) and the number of results
    // once there are any.
    void update_subtitle(const QString& course);

    void update_lms_export_button();
    void arrange_top_bar();

    bool receipts_enabled_ = true;
    bool exports_shown_ = false;
    QBoxLayout* top_bar_ = nullptr;
    QLayout* titles_ = nullptr;
    QLabel* lbl_title = nullptr;
    QLabel* lbl_subtitle = nullptr;
    QWidget* export_bar = nullptr;
    QTableWidget* results_table = nullptr;
    QPushButton* btn_csv = nullptr;
    QPushButton* btn_batch = nullptr;
    QPushButton* btn_class_summary = nullptr;
    QPushButton* btn_lms_export = nullptr;
    QWidget* review_bar = nullptr;
    QCheckBox* chk_workflow = nullptr;
    QPushButton* btn_adjust = nullptr;
    QPushButton* btn_comment = nullptr;
    QPushButton* btn_mark_reviewed = nullptr;
    QPushButton* btn_withdraw = nullptr;
    QPushButton* btn_release = nullptr;
    bool workflow_ = false;
    QMenu* menu_row = nullptr;
    QAction* act_use_file = nullptr;
    QAction* act_adjust = nullptr;
    QAction* act_comment = nullptr;
    int menu_for_row_ = -1;
};
