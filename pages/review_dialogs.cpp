#include "pages/review_dialogs.h"

#include "ui/dialog_driver.h"
#include "ui/dialog_header.h"
#include "ui/style_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

constexpr int DIALOG_WIDTH = 520;

QString who(const MarkedSubmission& marked)
{
    return marked.input.display.isEmpty() ? marked.input.student : marked.input.display;
}

// The rules' refusals read as the end of "{student}: ..."; alone in a dialog they are a sentence.
QString sentence(const QString& text)
{
    if (text.isEmpty())
        return text;
    return text.left(1).toUpper() + text.mid(1) + QLatin1Char('.');
}

QLabel* plain_label(const QString& text, QWidget* parent, const char* name = nullptr)
{
    auto* label = new QLabel(text, parent);
    if (name)
        label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);  // students' names and the lecturer's words
    label->setWordWrap(true);
    return label;
}

QLabel* hint(const QString& text, QWidget* parent)
{
    QLabel* label = plain_label(text, parent);
    label->setStyleSheet(QStringLiteral("font-size: 12px; color: #616161;"));
    return label;
}

QString escaped_lines(const QString& text)
{
    return text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

}  // namespace

ReviewDialog::ReviewDialog(QWidget* parent, const MarkedSubmission& current, const QString& title, const QString& intro,
                           const QString& confirm)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , current_(current)
{
    setWindowTitle(title + QStringLiteral(" \u2014 ") + who(current));
    setFixedWidth(DIALOG_WIDTH);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    lbl_title = add_dialog_header(layout, this, windowTitle(), StyleConfig::NAV_BG);

    auto* body = new QWidget(this);
    body_ = new QVBoxLayout(body);
    body_->setContentsMargins(20, 15, 20, 20);
    body_->setSpacing(10);
    lbl_intro = plain_label(intro, body, "lbl_intro");
    body_->addWidget(lbl_intro);
    fields_ = new QVBoxLayout();
    fields_->setSpacing(6);
    body_->addLayout(fields_);

    lbl_error = plain_label(QString(), body, "lbl_error");
    lbl_error->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(StyleConfig::ERROR));
    lbl_error->hide();

    btn_cancel = themed_button(QStringLiteral("Cancel"), QStringLiteral("btn_cancel"), ButtonLook::Secondary, body);
    btn_ok = themed_button(confirm, QStringLiteral("btn_ok"), ButtonLook::Action, body);
    connect(btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn_ok, &QPushButton::clicked, this, &ReviewDialog::try_accept);
    layout->addWidget(body);
}

void ReviewDialog::finish()
{
    body_->addWidget(lbl_error);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(btn_cancel);
    buttons->addWidget(btn_ok);
    body_->addLayout(buttons);
    adjustSize();
}

bool ReviewDialog::ask()
{
    return DialogDriver::run(this) == QDialog::Accepted;
}

QString ReviewDialog::problem() const
{
    const ReviewStep step = review_step(current_, request());
    return step.allowed() ? QString() : sentence(step.refused);
}

void ReviewDialog::try_accept()
{
    const QString error = problem();
    lbl_error->setText(error);
    lbl_error->setVisible(!error.isEmpty());
    adjustSize();
    if (error.isEmpty())
        accept();
}

AdjustDialog::AdjustDialog(QWidget* parent, const MarkedSubmission& current)
    : ReviewDialog(parent, current, QStringLiteral("Adjust Mark"),
                   QStringLiteral("The program marked ") +
                       (current.input.file_name.isEmpty() ? QStringLiteral("this file") : current.input.file_name) +
                       QStringLiteral(" ") + QString::number(current.result.grade) +
                       QStringLiteral(". The final mark goes on the receipt, the grade sheet and the LMS packs; the "
                                      "program's mark, breakdown and evidence stay as they are."),
                   QStringLiteral("Adjust"))
{
    setObjectName(QStringLiteral("adjust_dialog"));
    auto* row = new QHBoxLayout();
    auto* mark_label = new QLabel(QStringLiteral("Final mark (0\u2013100)"), this);
    row->addWidget(mark_label);
    txt_mark = new QLineEdit(QString::number(final_grade(current)), this);
    txt_mark->setObjectName(QStringLiteral("txt_mark"));
    txt_mark->setAccessibleName(QStringLiteral("Final mark"));
    txt_mark->setFixedWidth(90);
    mark_label->setBuddy(txt_mark);
    row->addWidget(txt_mark);
    row->addStretch();
    fields()->addLayout(row);

    auto* reason_label = new QLabel(QStringLiteral("Reason (required)"), this);
    fields()->addWidget(reason_label);
    txt_reason = new QLineEdit(current.review.reason, this);
    txt_reason->setObjectName(QStringLiteral("txt_reason"));
    txt_reason->setAccessibleName(QStringLiteral("Reason for the adjustment"));
    txt_reason->setPlaceholderText(QStringLiteral("Why the final mark differs from the program's"));
    reason_label->setBuddy(txt_reason);
    fields()->addWidget(txt_reason);
    fields()->addWidget(hint(QStringLiteral("Giving the program's own mark (") + QString::number(current.result.grade) +
                                 QStringLiteral(") takes the adjustment away. Every change is kept in the result's "
                                                "history."),
                             this));
    finish();
    txt_mark->setFocus();
    txt_mark->selectAll();
}

ReviewRequest AdjustDialog::request() const
{
    bool number = false;
    const int mark = txt_mark->text().trimmed().toInt(&number);
    return ReviewRequest::adjust(number ? mark : -1, txt_reason->text());
}

QString AdjustDialog::problem() const
{
    bool number = false;
    txt_mark->text().trimmed().toInt(&number);
    if (!number)
        return QStringLiteral("The final mark is a whole number from 0 to 100.");
    return ReviewDialog::problem();
}

CommentDialog::CommentDialog(QWidget* parent, const MarkedSubmission& current)
    : ReviewDialog(parent, current, QStringLiteral("Comment"),
                   QStringLiteral("Your comment to the student goes on the receipt under the marks and, with the "
                                  "LMS packs, before what lost marks. Plain text; an empty line between paragraphs. "
                                  "Leave it empty to take the comment away."),
                   QStringLiteral("Save Comment"))
{
    setObjectName(QStringLiteral("comment_dialog"));
    txt_comment = new QTextEdit(this);
    txt_comment->setObjectName(QStringLiteral("txt_comment"));
    txt_comment->setAccessibleName(QStringLiteral("Comment to the student"));
    txt_comment->setAcceptRichText(false);
    txt_comment->setTabChangesFocus(true);
    txt_comment->setPlainText(current.review.comment);
    txt_comment->setMinimumHeight(180);
    fields()->addWidget(txt_comment);
    lbl_count = hint(QString(), this);
    lbl_count->setObjectName(QStringLiteral("lbl_count"));
    lbl_count->setAlignment(Qt::AlignRight);
    fields()->addWidget(lbl_count);
    connect(txt_comment, &QTextEdit::textChanged, this, &CommentDialog::update_count);
    update_count();
    finish();
    txt_comment->setFocus();
}

ReviewRequest CommentDialog::request() const
{
    return ReviewRequest::comment(txt_comment->toPlainText());
}

void CommentDialog::update_count()
{
    const int count = plain_comment(txt_comment->toPlainText()).toUcs4().size();
    lbl_count->setText(QString::number(count) + QStringLiteral(" of ") + QString::number(COMMENT_MAX) +
                       QStringLiteral(" characters"));
}

WithdrawDialog::WithdrawDialog(QWidget* parent, const MarkedSubmission& current)
    : ReviewDialog(parent, current, QStringLiteral("Withdraw Release"),
                   QStringLiteral("The result goes back to Reviewed, so that it can be changed, and leaves with the "
                                  "released results no more until it is released again. The student may have seen "
                                  "it already: the reason is kept in its history."),
                   QStringLiteral("Withdraw Release"))
{
    setObjectName(QStringLiteral("withdraw_dialog"));
    auto* reason_label = new QLabel(QStringLiteral("Reason (required)"), this);
    fields()->addWidget(reason_label);
    txt_reason = new QLineEdit(this);
    txt_reason->setObjectName(QStringLiteral("txt_reason"));
    txt_reason->setAccessibleName(QStringLiteral("Reason for withdrawing the release"));
    reason_label->setBuddy(txt_reason);
    fields()->addWidget(txt_reason);
    finish();
    txt_reason->setFocus();
}

ReviewRequest WithdrawDialog::request() const
{
    return ReviewRequest::withdraw(txt_reason->text());
}

namespace review_cells {

QString mark_text(const MarkedSubmission& marked)
{
    const QString text = ::mark_text(marked);
    return is_adjusted(marked) ? text + ADJUSTED_MARKER : text;
}

QString mark_tooltip(const MarkedSubmission& marked)
{
    QStringList parts;
    if (is_adjusted(marked))
        parts.append(QStringLiteral("Adjusted from ") + QString::number(marked.result.grade) + QStringLiteral(" to ") +
                     QString::number(final_grade(marked)) + QStringLiteral(": ") +
                     marked.review.reason.toHtmlEscaped());
    if (!marked.review.comment.isEmpty())
        parts.append(QStringLiteral("Comment to the student:<br>") + escaped_lines(marked.review.comment));
    if (parts.isEmpty())
        return QString();
    return QStringLiteral("<p>") + parts.join(QStringLiteral("</p><p>")) + QStringLiteral("</p>");
}

QString state_text(const MarkedSubmission& marked)
{
    return state_name(marked.review.state);
}

}  // namespace review_cells

QString review_refusal(const MarkedSubmission& marked, ReviewRequest::Kind kind, const QString& who)
{
    // The step with everything else in order: what is left to refuse is the result's own state.
    ReviewRequest probe;
    switch (kind) {
    case ReviewRequest::Kind::Adjust:
        probe = ReviewRequest::adjust(marked.result.grade, QStringLiteral("probe"));
        break;
    case ReviewRequest::Kind::Comment:
        probe = ReviewRequest::comment(marked.review.comment);
        break;
    case ReviewRequest::Kind::Review:
        probe = ReviewRequest::reviewed();
        break;
    case ReviewRequest::Kind::Release:
        probe = ReviewRequest::release();
        break;
    case ReviewRequest::Kind::Withdraw:
        probe = ReviewRequest::withdraw(QStringLiteral("probe"));
        break;
    }
    const ReviewStep step = review_step(marked, probe);
    return step.allowed() ? QString() : who + QStringLiteral(": ") + step.refused + QLatin1Char('.');
}
