#pragma once

#include "submission/marked_submission.h"
#include "submission/review_rules.h"

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QVBoxLayout;

// The lecturer's steps on one result, asked in a themed dialog that the results page and the graded
// assessments page share. Each dialog only asks: it checks what it is given by the rules the
// database applies (review_rules.h `review_step`), so that what it accepts is what will be stored,
// and says in the dialog why it refuses; storing is the caller's.
class ReviewDialog : public QDialog
{
    Q_OBJECT

public:
    // Runs the dialog (through DialogDriver); true when the lecturer confirmed a step the rules allow.
    bool ask();
    // The step asked for; meaningful once ask() is true.
    virtual ReviewRequest request() const = 0;

    QLabel* lbl_title = nullptr;
    QLabel* lbl_intro = nullptr;
    QLabel* lbl_error = nullptr;
    QPushButton* btn_ok = nullptr;
    QPushButton* btn_cancel = nullptr;

protected:
    ReviewDialog(QWidget* parent, const MarkedSubmission& current, const QString& title, const QString& intro,
                 const QString& confirm);
    // Where the dialog's own fields go, between the introduction and the error line.
    QVBoxLayout* fields() const { return fields_; }
    // The refusal of what is typed, in a sentence; empty when it may be confirmed.
    virtual QString problem() const;
    // Finishes the layout once the fields are in: the error line, the buttons, the size.
    void finish();

    const MarkedSubmission current_;

private:
    void try_accept();

    QVBoxLayout* fields_ = nullptr;
    QVBoxLayout* body_ = nullptr;
};

// "Adjust…": the final mark (0 to 100) and the reason, required. The program's own mark takes the
// adjustment away. Only for a marked result.
class AdjustDialog : public ReviewDialog
{
    Q_OBJECT

public:
    AdjustDialog(QWidget* parent, const MarkedSubmission& current);
    ReviewRequest request() const override;

    QLineEdit* txt_mark = nullptr;
    QLineEdit* txt_reason = nullptr;

protected:
    QString problem() const override;
};

// "Comment…": the comment to the student, plain text of a few paragraphs; empty takes it away.
class CommentDialog : public ReviewDialog
{
    Q_OBJECT

public:
    CommentDialog(QWidget* parent, const MarkedSubmission& current);
    ReviewRequest request() const override;

    QTextEdit* txt_comment = nullptr;
    QLabel* lbl_count = nullptr;

private:
    void update_count();
};

// "Withdraw Release…": a released result back to Reviewed, with the reason, required.
class WithdrawDialog : public ReviewDialog
{
    Q_OBJECT

public:
    WithdrawDialog(QWidget* parent, const MarkedSubmission& current);
    ReviewRequest request() const override;

    QLineEdit* txt_reason = nullptr;
};

// How tables show a result's mark and the lecturer's part of it, on the results page and the graded
// assessments page alike.
namespace review_cells {

// After an adjusted mark: the marker that the lecturer changed it.
inline const QString ADJUSTED_MARKER = QStringLiteral(" \u270E");

// "68 (marked 60) ✎" for an adjusted mark, "60" for one that is not; empty when not marked.
QString mark_text(const MarkedSubmission& marked);
// The mark cell's tooltip: the adjustment and its reason, the comment; empty when there is neither.
// Rich text with everything of the lecturer's escaped.
QString mark_tooltip(const MarkedSubmission& marked);
// "Marked", "Reviewed", "Released".
QString state_text(const MarkedSubmission& marked);

}  // namespace review_cells

// Why a step cannot even be asked for `marked` (named `who`), as a sentence; empty when it can:
// an adjustment of a result not marked, any change of a released one.
QString review_refusal(const MarkedSubmission& marked, ReviewRequest::Kind kind, const QString& who);
