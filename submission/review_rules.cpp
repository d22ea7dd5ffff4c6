#include "submission/review_rules.h"

#include "submission/several_files.h"

#include <QSet>

namespace {

using State = Review::State;
using What = ReviewChange::What;

QString refused_text(ReviewStep::Refusal refusal, int mark)
{
    switch (refusal) {
    case ReviewStep::Refusal::None:
        break;
    case ReviewStep::Refusal::InvalidMark:
        return QStringLiteral("a mark is a whole number from 0 to 100, not ") + QString::number(mark);
    case ReviewStep::Refusal::NoReason:
        return QStringLiteral("a reason is needed");
    case ReviewStep::Refusal::NotMarked:
        return QStringLiteral("its file could not be marked, so it has no mark to adjust");
    case ReviewStep::Refusal::Released:
        return QStringLiteral("its result is released: withdraw the release first");
    case ReviewStep::Refusal::NotReleased:
        return QStringLiteral("its result is not released");
    case ReviewStep::Refusal::TooLong:
        return QStringLiteral("a comment is at most ") + QString::number(COMMENT_MAX) + QStringLiteral(" characters");
    }
    return QString();
}

ReviewStep refuse(const Review& review, ReviewStep::Refusal refusal, int mark = 0)
{
    ReviewStep step;
    step.refusal = refusal;
    step.refused = refused_text(refusal, mark);
    step.review = review;
    return step;
}

// Marked becomes Reviewed with a change of mark or comment: the lecturer has looked at it.
void looked_at(ReviewStep& step, State before, const QString& reason)
{
    if (before != State::Marked)
        return;
    step.review.state = State::Reviewed;
    step.changes.append({What::State, state_name(before), state_name(State::Reviewed), reason});
}

QString mark_or_none(const MarkedSubmission& marked)
{
    return marked.result.marked() ? mark_text(marked) : QStringLiteral("not marked");
}

}  // namespace

QString mark_text(const MarkedSubmission& marked)
{
    if (!marked.result.marked())
        return QString();
    if (!is_adjusted(marked))
        return QString::number(marked.result.grade);
    return QString::number(final_grade(marked)) + QStringLiteral(" (marked ") + QString::number(marked.result.grade) +
           QLatin1Char(')');
}

ReviewStep review_step(const MarkedSubmission& current, const ReviewRequest& request)
{
    const Review& before = current.review;
    ReviewStep step;
    step.review = before;
    switch (request.kind) {
    case ReviewRequest::Kind::Adjust: {
        const QString reason = plain_reason(request.text);
        if (before.state == State::Released)
            return refuse(before, ReviewStep::Refusal::Released);
        if (!current.result.marked())
            return refuse(before, ReviewStep::Refusal::NotMarked);
        if (request.mark < 0 || request.mark > 100)
            return refuse(before, ReviewStep::Refusal::InvalidMark, request.mark);
        if (reason.isEmpty())
            return refuse(before, ReviewStep::Refusal::NoReason);
        MarkedSubmission after = current;
        if (request.mark == current.result.grade) {
            after.review.final_mark.reset();
            after.review.reason.clear();
        } else {
            after.review.final_mark = request.mark;
            after.review.reason = reason;
        }
        step.review = after.review;
        if (after.review.final_mark != before.final_mark || after.review.reason != before.reason)
            step.changes.append({What::Mark, mark_text(current), mark_text(after), reason});
        looked_at(step, before.state, reason);
        return step;
    }
    case ReviewRequest::Kind::Comment: {
        const QString comment = plain_comment(request.text);
        if (before.state == State::Released)
            return refuse(before, ReviewStep::Refusal::Released);
        if (comment.toUcs4().size() > COMMENT_MAX)
            return refuse(before, ReviewStep::Refusal::TooLong);
        step.review.comment = comment;
        if (comment != before.comment)
            step.changes.append({What::Comment, before.comment, comment, QString()});
        looked_at(step, before.state,
                  comment.isEmpty() ? QStringLiteral("comment taken away") : QStringLiteral("commented"));
        return step;
    }
    case ReviewRequest::Kind::Review:
        if (before.state == State::Released)
            return refuse(before, ReviewStep::Refusal::Released);
        looked_at(step, before.state, QStringLiteral("looked at"));
        return step;
    case ReviewRequest::Kind::Release:
        if (before.state == State::Released)
            return step;
        step.review.state = State::Released;
        step.changes.append({What::State, state_name(before.state), state_name(State::Released), QString()});
        return step;
    case ReviewRequest::Kind::Withdraw: {
        const QString reason = plain_reason(request.text);
        if (before.state != State::Released)
            return refuse(before, ReviewStep::Refusal::NotReleased);
        if (reason.isEmpty())
            return refuse(before, ReviewStep::Refusal::NoReason);
        step.review.state = State::Reviewed;
        step.changes.append({What::State, state_name(State::Released), state_name(State::Reviewed),
                             QStringLiteral("release withdrawn: ") + reason});
        return step;
    }
    }
    return step;
}

Remark remark(const MarkedSubmission* stored, const QString& stored_scheme_sha256, const MarkedSubmission& now,
              const QString& scheme_sha256)
{
    Remark out;
    MarkedSubmission fresh = now;
    fresh.review = Review();
    if (!stored) {
        out.kind = Remark::Kind::New;
        const QString from = now.input.file_name.isEmpty() ? QString() : QStringLiteral(" from ") + now.input.file_name;
        out.changes.append({What::Mark, QString(), mark_or_none(fresh), QStringLiteral("marked") + from});
        return out;
    }
    const bool same_file = stored->file == now.file;
    const bool same_scheme = stored_scheme_sha256 == scheme_sha256;
    // The whole of the machine's result, not the mark alone: the same bytes under another name
    // (".pdf", ".docx") are marked, or fail, otherwise.
    const GradingResult& before_result = stored->result;
    const bool same_marks = before_result.outcome == now.result.outcome &&
                            (!now.result.marked() || before_result.grade == now.result.grade) &&
                            before_result.breakdown == now.result.breakdown &&
                            before_result.feedback == now.result.feedback;
    if (same_file && same_scheme && same_marks) {
        out.kind = Remark::Kind::Unchanged;
        out.review = stored->review;
        return out;
    }
    out.why = !same_file     ? QStringLiteral("the file changed")
              : !same_scheme ? QStringLiteral("the marking scheme changed")
                             : QStringLiteral("the marks changed");
    const Review& before = stored->review;
    const bool reset = before.final_mark.has_value() || before.state != State::Marked;
    out.kind = reset ? Remark::Kind::ChangedAndReset : Remark::Kind::Changed;
    out.review.comment = before.comment;  // what the lecturer wrote stays, whatever the file
    fresh.review = out.review;
    QString reason = QStringLiteral("marked again: ") + out.why;
    if (is_adjusted(*stored))
        reason += QStringLiteral("; the adjustment to ") + QString::number(final_grade(*stored)) +
                  QStringLiteral(" (") + before.reason + QStringLiteral(") was for the earlier file");
    out.changes.append({What::Mark, mark_or_none(*stored), mark_or_none(fresh), reason});
    if (before.state != State::Marked)
        out.changes.append({What::State, state_name(before.state), state_name(State::Marked),
                            QStringLiteral("marked again: ") + out.why});
    return out;
}

QString remark_name(Remark::Kind kind)
{
    switch (kind) {
    case Remark::Kind::New:
        return QStringLiteral("new");
    case Remark::Kind::Unchanged:
        return QStringLiteral("unchanged");
    case Remark::Kind::Changed:
        return QStringLiteral("changed");
    case Remark::Kind::ChangedAndReset:
        return QStringLiteral("changed and reset");
    }
    return QString();
}

bool leaves_program(const MarkedSubmission& marked, const ExportWorkflow& workflow)
{
    return !workflow.on || workflow.include_unreleased || marked.review.state == State::Released;
}

MarkedBatch exportable(const MarkedBatch& batch, bool workflow, bool include_unreleased)
{
    return exportable(batch, ExportWorkflow{workflow, include_unreleased});
}

MarkedBatch exportable(const MarkedBatch& batch, const ExportWorkflow& workflow)
{
    // Judged by each student's file that counts, and all of a student's files kept or left out
    // together: another of their files must never come to count instead.
    QSet<QString> leaving;
    for (const int i : counting_files(batch)) {
        if (leaves_program(batch.at(i), workflow))
            leaving.insert(batch.at(i).input.student);
    }
    MarkedBatch out;
    for (const MarkedSubmission& marked : batch) {
        if (leaving.contains(marked.input.student))
            out.append(marked);
    }
    return out;
}

bool is_provisional(const MarkedSubmission& marked, bool workflow)
{
    return workflow && marked.review.state != State::Released;
}
