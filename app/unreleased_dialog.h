#pragma once

#include "submission/marked_submission.h"
#include "submission/review_rules.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QPushButton;

// Asked before a receipt, the receipts or the grade sheet is written while the assessment uses the
// marking workflow and some of its results are not released: only the released ones go, unless
// "Include results not released" is ticked (their receipts then say "Provisional").
class UnreleasedDialog : public QDialog
{
    Q_OBJECT

public:
    // `released` of the `total` students' results are released; `what` names the export ("Export
    // CSV"), `who` the one student of a single receipt (empty otherwise); `receipts` whether it
    // writes receipts, which then say "Provisional".
    UnreleasedDialog(QWidget* parent, const QString& what, int released, int total, const QString& who, bool receipts);

    bool include_unreleased() const;
    // Runs the dialog (through DialogDriver); true when the lecturer goes on.
    bool ask();

    QLabel* lbl_title = nullptr;
    QLabel* lbl_message = nullptr;
    QCheckBox* chk_include_unreleased = nullptr;
    QPushButton* btn_continue = nullptr;
    QPushButton* btn_cancel = nullptr;

private:
    void update_continue();

    int released_;
};

// What an export of `results` takes: everything with the workflow off or every result released;
// otherwise the lecturer is asked (UnreleasedDialog). False when the lecturer cancelled.
bool ask_export_workflow(QWidget* parent, const QString& what, const MarkedBatch& results, bool workflow, bool receipts,
                         ExportWorkflow& chosen);
