#pragma once

#include "reports/class_audit.h"

#include <QDialog>
#include <QString>
#include <QVector>

#include <functional>

class RunSimilarity;
class GradeDistributionChart;
class QCloseEvent;
class QLabel;
class QPushButton;
class QTextEdit;

// "Class Summary": the class audit of a run as the lecturer reads it before releasing marks: the
// grade distribution, its figures, the criteria that cost marks and why, what could not be marked
// and who handed in more than one file; the marks the lecturer adjusted and, for an assessment that
// uses the marking workflow, how many results stand at each state; saved as the PDF or the per-file
// CSV on request. With the run's similarity check, a "Similar submissions" section: how many pairs
// share text above the threshold, the strongest of them, and the button to the whole list.
class ClassSummaryDialog : public QDialog
{
    Q_OBJECT

public:
    ClassSummaryDialog(QWidget* parent, const MarkedBatch& batch, const QString& course_code, bool workflow = false,
                       RunSimilarity* similarity = nullptr);

    QLabel* lbl_title = nullptr;
    QLabel* lbl_figures = nullptr;
    QLabel* lbl_review = nullptr;  // hidden when there is nothing of the lecturer's to count
    GradeDistributionChart* chart = nullptr;
    QLabel* lbl_similarity = nullptr;  // the section's text; hidden with its button without a check
    QPushButton* btn_similar = nullptr;
    QTextEdit* txt_audit = nullptr;
    QPushButton* btn_save_pdf = nullptr;
    QPushButton* btn_save_csv = nullptr;
    QPushButton* btn_close = nullptr;

    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void save_pdf();
    void save_csv();
    // Runs `save` on the dialog's writing thread, `button` disabled and reading "Saving…" until it
    // has finished; then says how it went.
    void write(QPushButton* button, const QString& path, std::function<void()> save);
    void show_similarity();
    // The section's lines once the check has run: the count, then the strongest pairs; empty before.
    QStringList similarity_lines() const;

    MarkedBatch batch_;
    ClassAudit audit_;
    QString course_code_;
    RunSimilarity* similarity_ = nullptr;
    bool closed_ = false;  // a write finishing after the close says nothing
};

void show_class_summary(QWidget* parent, const MarkedBatch& batch, const QString& course_code, bool workflow = false,
                        RunSimilarity* similarity = nullptr);
