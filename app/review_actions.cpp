#include "app/review_actions.h"

#include "app/evidence_dialog.h"
#include "app/grading_run.h"
#include "pages/results_page.h"
#include "pages/review_dialogs.h"
#include "submission/several_files.h"
#include "ui/dialog_driver.h"
#include "ui/message_dialog.h"

#include <QStringList>

namespace {

QString who(const MarkedSubmission& marked)
{
    return marked.input.display.isEmpty() ? marked.input.student : marked.input.display;
}

QString results_text(int count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" result") : QStringLiteral(" results"));
}

// "Essay 1 of CS101"; the unnamed assessment is the course's own: "CS101".
QString assessment_name(const GradingResult& result)
{
    return result.assessment.isEmpty() ? result.course_code
                                       : result.assessment + QStringLiteral(" of ") + result.course_code;
}

// What the rows given hold for a release: the reviewed results (by student), those not reviewed
// yet, and those released already; each student once, by the file that counts.
struct ReleaseCounts {
    QStringList reviewed;
    int unreviewed = 0;
    int released = 0;
};

ReleaseCounts release_counts(const MarkedBatch& results, const QVector<int>& counting, const QVector<int>& rows)
{
    ReleaseCounts counts;
    for (const int index : counting) {
        if (!rows.contains(index))
            continue;
        switch (results.at(index).review.state) {
        case Review::State::Marked:
            ++counts.unreviewed;
            break;
        case Review::State::Reviewed:
            counts.reviewed.append(results.at(index).input.student);
            break;
        case Review::State::Released:
            ++counts.released;
            break;
        }
    }
    return counts;
}

QString counts_line(const QString& label, const ReleaseCounts& counts)
{
    QString line = label + QString::number(counts.reviewed.size()) + QStringLiteral(" reviewed to release, ") +
                   QString::number(counts.unreviewed) + QStringLiteral(" not yet reviewed");
    if (counts.released > 0)
        line += QStringLiteral(", ") + QString::number(counts.released) + QStringLiteral(" released already");
    return line + QLatin1Char('.');
}

}  // namespace

ReviewActions::ReviewActions(QWidget* window, GradingRun* run, ResultsPage* page)
    : QObject(window)
    , window_(window)
    , run_(run)
    , page_(page)
{
    connect(page_, &ResultsPage::adjust_requested, this, [this](int row) { adjust(row); });
    connect(page_, &ResultsPage::comment_requested, this, [this](int row) { comment(row); });
    connect(page_, &ResultsPage::mark_reviewed_requested, this, &ReviewActions::mark_reviewed);
    connect(page_, &ResultsPage::withdraw_requested, this, &ReviewActions::withdraw);
    connect(page_, &ResultsPage::release_requested, this, &ReviewActions::release);
    connect(page_, &ResultsPage::workflow_change_requested, this, &ReviewActions::change_workflow);
    connect(run_, &GradingRun::review_changed, this, [this](int index) {
        const MarkedSubmission& marked = run_->results().at(index);
        page_->show_review(index, marked);
        if (evidence_ && index == evidence_row_)
            refresh_evidence(index);
        emit review_stored(marked.result.course_code, marked.result.assessment, marked);
    });
    connect(run_, &GradingRun::workflow_changed, page_, &ResultsPage::set_workflow);
}

QWidget* ReviewActions::parent_or_window(QWidget* parent) const
{
    return parent ? parent : window_;
}

void ReviewActions::report_database(const QString& error, QWidget* parent)
{
    show_message(parent_or_window(parent), QStringLiteral("Database Error"),
                 QStringLiteral("The change was not stored: ") + error +
                     QStringLiteral(".\n\nThe results show what is stored; try again once the database is free."),
                 QStringLiteral("error"));
}

void ReviewActions::report_refusal(const QString& title, const QString& refused, QWidget* parent)
{
    show_message(parent_or_window(parent), title, refused, QStringLiteral("warning"));
}

bool ReviewActions::may_ask(int row, ReviewRequest::Kind kind, const QString& title, QWidget* parent)
{
    QString refused = run_->review_refusal(row);
    if (refused.isEmpty()) {
        const MarkedSubmission& marked = run_->results().at(row);
        refused = review_refusal(marked, kind, who(marked));
    }
    if (refused.isEmpty())
        return true;
    report_refusal(title, refused, parent);
    return false;
}

void ReviewActions::send(int row, const ReviewRequest& request, const QString& title, QWidget* parent)
{
    // The dialog that asked may be gone when the answer comes: its message then goes to the window.
    const QPointer<QWidget> guard(parent);
    run_->review(row, request,
                 [this, guard, title, had_parent = parent != nullptr](const GradingRun::ReviewDone& done) {
                     QWidget* shown = had_parent ? guard.data() : nullptr;
                     if (!done.error.isEmpty())
                         report_database(done.error, shown);
                     else if (!done.outcome.done())
                         report_refusal(title, done.outcome.refused, shown);
                 });
}

void ReviewActions::adjust(int row, QWidget* parent)
{
    if (!may_ask(row, ReviewRequest::Kind::Adjust, QStringLiteral("Adjust Mark"), parent))
        return;
    AdjustDialog dialog(parent_or_window(parent), run_->results().at(row));
    if (!dialog.ask())
        return;
    send(row, dialog.request(), QStringLiteral("Adjust Mark"), parent);
}

void ReviewActions::comment(int row, QWidget* parent)
{
    if (!may_ask(row, ReviewRequest::Kind::Comment, QStringLiteral("Comment"), parent))
        return;
    CommentDialog dialog(parent_or_window(parent), run_->results().at(row));
    if (!dialog.ask())
        return;
    send(row, dialog.request(), QStringLiteral("Comment"), parent);
}

void ReviewActions::mark_reviewed(const QVector<int>& rows)
{
    QVector<int> targets;
    QStringList refused;
    for (const int row : rows) {
        QString why = run_->review_refusal(row);
        if (why.isEmpty()) {
            const MarkedSubmission& marked = run_->results().at(row);
            if (marked.review.state != Review::State::Marked)
                continue;  // looked at already
            why = review_refusal(marked, ReviewRequest::Kind::Review, who(marked));
        }
        if (why.isEmpty())
            targets.append(row);
        else
            refused.append(why);
    }
    if (!refused.isEmpty())
        report_refusal(QStringLiteral("Mark Reviewed"), refused.join(QLatin1Char('\n')), nullptr);
    if (targets.isEmpty()) {
        if (refused.isEmpty())
            show_message(window_, QStringLiteral("Mark Reviewed"),
                         rows.size() == 1 ? QStringLiteral("The selected result is reviewed already.")
                                          : QStringLiteral("The selected results are reviewed already."));
        return;
    }
    run_->review_each(targets, ReviewRequest::reviewed(), [this](const QVector<GradingRun::ReviewDone>& done) {
        QStringList not_changed;
        for (const GradingRun::ReviewDone& one : done) {
            if (!one.error.isEmpty()) {
                report_database(one.error, nullptr);
                return;
            }
            if (!one.outcome.done())
                not_changed.append(one.outcome.refused);
        }
        if (!not_changed.isEmpty())
            report_refusal(QStringLiteral("Mark Reviewed"), not_changed.join(QLatin1Char('\n')), nullptr);
    });
}

void ReviewActions::withdraw(int row)
{
    if (!may_ask(row, ReviewRequest::Kind::Withdraw, QStringLiteral("Withdraw Release"), nullptr))
        return;
    WithdrawDialog dialog(window_, run_->results().at(row));
    if (!dialog.ask())
        return;
    run_->review(row, dialog.request(), [this](const GradingRun::ReviewDone& done) {
        if (!done.error.isEmpty())
            report_database(done.error, nullptr);
        else if (!done.outcome.done())
            report_refusal(QStringLiteral("Withdraw Release"), done.outcome.refused, nullptr);
    });
}

void ReviewActions::release(const QVector<int>& selected)
{
    const MarkedBatch& results = run_->results();
    if (results.isEmpty())
        return;
    if (run_->is_running()) {
        report_refusal(QStringLiteral("Release"), run_->review_refusal(0), nullptr);
        return;
    }
    // Only stored results that count can be released: a row the run could not store is left out.
    QVector<int> counting;
    for (const int index : counting_files(results)) {
        if (run_->review_refusal(index).isEmpty())
            counting.append(index);
    }
    QVector<int> all;
    for (int i = 0; i < results.size(); ++i)
        all.append(i);
    const ReleaseCounts whole = release_counts(results, counting, all);
    const ReleaseCounts chosen = release_counts(results, counting, selected);
    const QString name = assessment_name(results.constFirst().result);
    if (whole.reviewed.isEmpty()) {
        QString text =
            QStringLiteral("No result of ") + name + QStringLiteral(" is reviewed and waiting to be released");
        if (whole.unreviewed > 0)
            text += QStringLiteral(": ") + results_text(whole.unreviewed) +
                    (whole.unreviewed == 1 ? QStringLiteral(" is") : QStringLiteral(" are")) +
                    QStringLiteral(" not yet reviewed. Adjust, comment or mark them reviewed first");
        show_message(window_, QStringLiteral("Release"), text + QLatin1Char('.'));
        return;
    }
    QString text = QStringLiteral("Release the reviewed results of ") + name + QStringLiteral("?\n\n");
    if (!chosen.reviewed.isEmpty())
        text += counts_line(QStringLiteral("Selected: "), chosen) + QLatin1Char('\n');
    text += counts_line(QStringLiteral("All: "), whole) +
            QStringLiteral("\n\nResults not yet reviewed stay unreleased. Released results go to the students with the "
                           "receipts, the grade sheet and the LMS packs, and change only after their release is "
                           "withdrawn.");
    const QString release_selected =
        QStringLiteral("Release Selected (") + QString::number(chosen.reviewed.size()) + QLatin1Char(')');
    const QString release_all =
        QStringLiteral("Release All (") + QString::number(whole.reviewed.size()) + QLatin1Char(')');
    QStringList choices;
    // Offered when the selection is not the whole of it.
    if (!chosen.reviewed.isEmpty() && chosen.reviewed.size() < whole.reviewed.size())
        choices.append(release_selected);
    choices.append({release_all, QStringLiteral("Cancel")});
    const QString answer = ask_choice(window_, QStringLiteral("Release Results"), text, choices);
    QStringList students;
    if (answer == release_selected)
        students = chosen.reviewed;
    else if (answer == release_all)
        students = whole.reviewed;
    else
        return;
    run_->release(students, [this](const GradingRun::ReleaseDone& done) {
        if (!done.error.isEmpty())
            report_database(done.error, nullptr);
        else if (!done.outcome.done())
            report_refusal(QStringLiteral("Release"), done.outcome.refused, nullptr);
    });
}

void ReviewActions::change_workflow(bool on)
{
    run_->set_workflow(on, [this, on](const QString& error) {
        if (error.isEmpty())
            return;
        show_message(window_, QStringLiteral("Database Error"),
                     QStringLiteral("The marking workflow was not turned ") +
                         (on ? QStringLiteral("on") : QStringLiteral("off")) + QStringLiteral(": ") + error +
                         QLatin1Char('.'),
                     QStringLiteral("error"));
    });
}

void ReviewActions::show_evidence(int row)
{
    const MarkedBatch& results = run_->results();
    if (row < 0 || row >= results.size())
        return;
    const MarkedSubmission& entry = results.at(row);
    // A result the run has not stored has no review and no history yet: the evidence alone.
    if (!run_->review_refusal(row).isEmpty()) {
        ::show_evidence(window_, entry.input.display, entry.input.file_name, entry.result);
        return;
    }
    auto* dialog = new EvidenceDialog(window_, entry, run_->workflow());
    connect(dialog, &EvidenceDialog::adjust_requested, this, [this, dialog, row] { adjust(row, dialog); });
    connect(dialog, &EvidenceDialog::comment_requested, this, [this, dialog, row] { comment(row, dialog); });
    evidence_ = dialog;
    evidence_row_ = row;
    refresh_evidence(row);
    DialogDriver::run(dialog);  // it deletes itself on close
}

void ReviewActions::refresh_evidence(int row)
{
    if (!evidence_)
        return;
    evidence_->set_review(run_->results().at(row), run_->workflow());
    const QPointer<EvidenceDialog> dialog = evidence_;
    run_->read_history(row, [dialog](const GradingRun::HistoryRead& read) {
        if (!dialog)
            return;
        if (read.error.isEmpty())
            dialog->set_history(read.entries);
        else
            dialog->set_history_error(read.error);
    });
}
