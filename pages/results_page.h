#pragma once

#include "grading/grading_result.h"
#include "submission/marked_submission.h"

#include <QString>
#include <QVector>
#include <QWidget>

class QAction;
class QBoxLayout;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QLabel;
class QLayout;
class QModelIndex;
class QPushButton;
class QTableView;
class ResultsDelegate;
class ResultsFilter;
class ResultsModel;

// "Assessment Results": one row per result of the latest run, with its receipt button, and the
// run's export buttons. The page only shows; it asks for the exports through its signals. The
// lecturer sorts the rows by a header, and narrows them by a search for a name or identifier and
// by a filter (not marked, lost marks on a criterion, shares text, late); the rows keep the run's
// numbers whatever is shown, and every row number the page takes or gives is one of those.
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
    // Marks a row whose text is much like others': "≈" after the name, "Shares text with
    // {partners}" in its tooltip, and the filter's "Shares text". Empty `partners` takes it away.
    void mark_similar(int row, const QString& partners);

    // Empties the table for a new run and hides the export buttons until it ends. The rows'
    // receipt buttons stay disabled until then too: a receipt made mid-run would rank the student
    // against only the files marked so far.
    void clear_results();
    void show_export_buttons();
    // While receipts are being written: "Generate All Receipts" and the rows' receipts are disabled
    // until the write has finished, so that no second write into the same folder starts meanwhile.
    void set_receipts_busy(bool busy);
    // While the grade sheet is being written, "Export CSV" is disabled; while a return pack is, the
    // LMS export's button.
    void set_grade_sheet_busy(bool busy);
    void set_lms_export_busy(bool busy);

    // The LMS export's button, after "Class Summary": shown with the other export buttons, never
    // when `text` is empty.
    void set_lms_export(const QString& text);

    // Whether the assessment shown uses the marking workflow: the switch, the state column and the
    // workflow's buttons. Enables the switch again after the lecturer has changed it.
    void set_workflow(bool on);
    bool workflow() const { return workflow_; }
    // The rows selected, in the run's order.
    QVector<int> selected_rows() const;

signals:
    // The row's "PDF Receipt": its button, its menu's entry or Ctrl+R on the one row selected.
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

    // The run's row number of a row of the view, and back; -1 when there is none.
    int result_row(const QModelIndex& shown) const;
    QModelIndex shown_index(int row, int column) const;
    // The table shows the rows through the search, the filter and the sort, or as they are.
    void show_through_filter(bool on);
    // Columns 0 and 1 grow to fit `row`'s contents; the name no wider than its share of the table.
    void fit_content_columns(int row, bool name_too = true);
    // The width the cell needs, or `fits` when it needs no more.
    int needed_width(int row, int col, int fits);
    void fit_name_column();
    void fit_table_minimum();
    int name_column_cap() const;
    // The narrowest the feedback and the name columns get before the page scrolls sideways.
    static constexpr int FEEDBACK_MIN_WIDTH = 240;
    static constexpr int NAME_MIN_WIDTH = 100;
    void reset_columns();
    void update_filter_choices();
    void apply_filter();
    void update_shown_count();
    void open_row_menu(const QModelIndex& shown, const QPoint& at);

    bool receipts_enabled_ = true;
    bool receipts_busy_ = false;
    bool exports_shown_ = false;
    QBoxLayout* top_bar_ = nullptr;
    QLayout* titles_ = nullptr;
    QLabel* lbl_title = nullptr;
    QLabel* lbl_subtitle = nullptr;
    QWidget* export_bar = nullptr;
    ResultsModel* model_ = nullptr;
    ResultsFilter* filter_ = nullptr;
    ResultsDelegate* delegate_ = nullptr;
    QTableView* results_table = nullptr;
    QLineEdit* txt_search = nullptr;
    QComboBox* combo_filter = nullptr;
    QLabel* lbl_shown = nullptr;
    int widest_name_ = 0;
    int text_overhead_[2] = {-1, -1};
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
    QAction* act_receipt = nullptr;
    int menu_for_row_ = -1;
};
