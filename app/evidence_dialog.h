#pragma once

#include "grading/grading_result.h"

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QTextEdit;

// One student's evidence: why each lost entry lost its marks, as plain text the lecturer can read
// and copy, but not change.
class EvidenceDialog : public QDialog
{
    Q_OBJECT

public:
    EvidenceDialog(QWidget* parent, const QString& student, const QString& file_name, const GradingResult& result);

    QLabel* lbl_title = nullptr;
    QTextEdit* txt_evidence = nullptr;
    QPushButton* btn_close = nullptr;
};

// Lines of `view` that wrap continue under their own text, not at the margin: under the words after
// a line's leading spaces and "- ", or, for a line without them, a little in. The text stays as given.
void hang_wrapped_lines(QTextEdit* view);

// Shows the evidence of `result` modally, titled with the student and the file.
void show_evidence(QWidget* parent, const QString& student, const QString& file_name, const GradingResult& result);
