#pragma once

#include "grading/grading_result.h"
#include "storage/database_manager.h"
#include "submission/marked_submission.h"

#include <QDialog>
#include <QString>
#include <QVector>

class QLabel;
class QPushButton;
class QTableWidget;
class QTextEdit;

// One student's evidence: why each lost entry lost its marks, as plain text the lecturer can read
// and copy, but not change. For a stored result, also the lecturer's part (final mark, comment,
// state) with "Adjust…" and "Comment…", and the result's history, which arrives from the database
// after the dialog opens.
class EvidenceDialog : public QDialog
{
    Q_OBJECT

public:
    EvidenceDialog(QWidget* parent, const QString& student, const QString& file_name, const GradingResult& result);
    // With the review: `workflow` whether the assessment uses it (the state is shown then).
    EvidenceDialog(QWidget* parent, const MarkedSubmission& marked, bool workflow);

    // The lecturer's part as stored now.
    void set_review(const MarkedSubmission& marked, bool workflow);
    // The history, oldest first; or why it cannot be read.
    void set_history(const QVector<HistoryEntry>& entries);
    void set_history_error(const QString& error);

    QLabel* lbl_title = nullptr;
    QTextEdit* txt_evidence = nullptr;
    QPushButton* btn_close = nullptr;
    // With the review only.
    QLabel* lbl_review = nullptr;
    QLabel* lbl_history = nullptr;
    QTableWidget* table_changes = nullptr;
    QPushButton* btn_adjust = nullptr;
    QPushButton* btn_comment = nullptr;

signals:
    void adjust_requested();
    void comment_requested();

private:
    void build(const QString& student, const QString& file_name, const GradingResult& result, bool review);
};

// Lines of `view` that wrap continue under their own text, not at the margin: under the words after
// a line's leading spaces and "- ", or, for a line without them, a little in. The text stays as given.
void hang_wrapped_lines(QTextEdit* view);

// Shows the evidence of `result` modally, titled with the student and the file.
void show_evidence(QWidget* parent, const QString& student, const QString& file_name, const GradingResult& result);

// One change of the history as its table shows it: when (local time, to the minute), what, before,
// after, why, who.
QStringList history_cells(const HistoryEntry& entry);
