#include "app/evidence_dialog.h"

#include "grading/evidence.h"
#include "pages/review_dialogs.h"
#include "ui/dialog_driver.h"
#include "ui/dialog_header.h"
#include "ui/style_sheet.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

void hang_wrapped_lines(QTextEdit* view)
{
    view->ensurePolished();  // measured in the font the window's style sheet gives it
    const QFontMetricsF metrics(view->font());
    QTextCursor cursor(view->document());
    cursor.beginEditBlock();
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
        const QString line = block.text();
        int prefix = 0;
        while (prefix < line.size() && line.at(prefix) == QLatin1Char(' '))
            ++prefix;
        if (line.midRef(prefix).startsWith(QLatin1String("- ")))
            prefix += 2;
        const qreal hang = metrics.horizontalAdvance(prefix > 0 ? line.left(prefix) : QStringLiteral("  "));
        QTextBlockFormat format = block.blockFormat();
        format.setLeftMargin(hang);
        format.setTextIndent(-hang);
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
    }
    cursor.endEditBlock();
}

namespace {

// The most of a value a history cell shows.
constexpr int CELL_MAX = 160;

QString one_line(const QString& text)
{
    QString line = text;
    line.replace(QLatin1Char('\n'), QStringLiteral(" \u00B6 "));
    return line;
}

QString what_text(ReviewChange::What what)
{
    switch (what) {
    case ReviewChange::What::Mark:
        return QStringLiteral("Mark");
    case ReviewChange::What::Comment:
        return QStringLiteral("Comment");
    case ReviewChange::What::State:
        return QStringLiteral("State");
    }
    return QString();
}

}  // namespace

QStringList history_cells(const HistoryEntry& entry)
{
    const QDateTime when = QDateTime::fromString(entry.when, Qt::ISODate);
    const ReviewChange& change = entry.change;
    const QString none = QStringLiteral("\u2014");
    return {when.isValid() ? when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : entry.when,
            what_text(change.what),
            change.previous.isEmpty() ? none : one_line(change.previous),
            change.next.isEmpty() ? none : one_line(change.next),
            change.reason,
            entry.user};
}

EvidenceDialog::EvidenceDialog(QWidget* parent, const QString& student, const QString& file_name,
                               const GradingResult& result)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    build(student, file_name, result, false);
    resize(720, 560);
}

EvidenceDialog::EvidenceDialog(QWidget* parent, const MarkedSubmission& marked, bool workflow)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    build(marked.input.display, marked.input.file_name, marked.result, true);
    set_review(marked, workflow);
    resize(880, 700);
}

void EvidenceDialog::build(const QString& student, const QString& file_name, const GradingResult& result, bool review)
{
    const QString title = student + QStringLiteral(" \u2014 ") + file_name;
    setWindowTitle(title);
    setObjectName(QStringLiteral("evidence_dialog"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    lbl_title = add_dialog_header(layout, this, title, StyleConfig::NAV_BG);

    auto* body = new QWidget(this);
    auto* body_layout = new QVBoxLayout(body);
    body_layout->setContentsMargins(20, 15, 20, 20);
    if (review) {
        lbl_review = new QLabel(body);
        lbl_review->setObjectName(QStringLiteral("lbl_review"));
        lbl_review->setTextFormat(Qt::RichText);  // set_review escapes what it is given
        lbl_review->setWordWrap(true);
        lbl_review->setStyleSheet(QStringLiteral("color: %1;").arg(StyleConfig::NAV_BG));
        body_layout->addWidget(lbl_review);
    }
    txt_evidence = new QTextEdit(body);
    txt_evidence->setObjectName(QStringLiteral("txt_evidence"));
    txt_evidence->setAccessibleName(QStringLiteral("Evidence for ") + student);
    txt_evidence->setReadOnly(true);
    txt_evidence->setAcceptRichText(false);
    txt_evidence->setLineWrapMode(QTextEdit::WidgetWidth);
    txt_evidence->setPlainText(evidence_text(result));
    hang_wrapped_lines(txt_evidence);
    body_layout->addWidget(txt_evidence, review ? 1 : 3);

    if (review) {
        auto* heading = new QLabel(QStringLiteral("History"), body);
        heading->setStyleSheet(
            QStringLiteral("font-weight: bold; color: %1; margin-top: 6px;").arg(StyleConfig::NAV_BG));
        body_layout->addWidget(heading);
        lbl_history = new QLabel(QStringLiteral("Loading the history\u2026"), body);
        lbl_history->setObjectName(QStringLiteral("lbl_history"));
        lbl_history->setTextFormat(Qt::PlainText);
        lbl_history->setWordWrap(true);
        lbl_history->setStyleSheet(QStringLiteral("color: #616161; font-style: italic;"));
        body_layout->addWidget(lbl_history);
        table_changes = new QTableWidget(0, 6, body);
        table_changes->setObjectName(QStringLiteral("table_changes"));
        table_changes->setAccessibleName(QStringLiteral("History of ") + student + QStringLiteral("'s result"));
        table_changes->setHorizontalHeaderLabels({QStringLiteral("When"), QStringLiteral("Change"),
                                                  QStringLiteral("Before"), QStringLiteral("After"),
                                                  QStringLiteral("Reason"), QStringLiteral("User")});
        table_changes->verticalHeader()->hide();
        table_changes->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table_changes->setSelectionBehavior(QAbstractItemView::SelectRows);
        table_changes->setWordWrap(false);
        // Four changes in view at least; the evidence above takes what is left.
        table_changes->verticalHeader()->setDefaultSectionSize(30);
        table_changes->setMinimumHeight(190);
        QHeaderView* header = table_changes->horizontalHeader();
        for (const int column : {0, 1, 5})
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        for (const int column : {2, 3, 4})
            header->setSectionResizeMode(column, QHeaderView::Stretch);
        table_changes->hide();
        body_layout->addWidget(table_changes, 1);
    }

    auto* buttons = new QHBoxLayout();
    if (review) {
        btn_adjust =
            themed_button(QStringLiteral("Adjust\u2026"), QStringLiteral("btn_adjust"), ButtonLook::Secondary, body);
        btn_comment =
            themed_button(QStringLiteral("Comment\u2026"), QStringLiteral("btn_comment"), ButtonLook::Secondary, body);
        connect(btn_adjust, &QPushButton::clicked, this, &EvidenceDialog::adjust_requested);
        connect(btn_comment, &QPushButton::clicked, this, &EvidenceDialog::comment_requested);
        buttons->addWidget(btn_adjust);
        buttons->addWidget(btn_comment);
    }
    buttons->addStretch();
    btn_close = themed_button(QStringLiteral("Close"), QStringLiteral("btn_close"), ButtonLook::Secondary, body);
    btn_close->setDefault(true);
    connect(btn_close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(btn_close);
    body_layout->addLayout(buttons);
    layout->addWidget(body, 1);
}

void EvidenceDialog::set_review(const MarkedSubmission& marked, bool workflow)
{
    if (!lbl_review)
        return;
    // Rich text for the layout; everything of the lecturer's and the student's escaped.
    QString head;
    if (!marked.result.marked())
        head = QStringLiteral("Not marked");
    else if (is_adjusted(marked))
        head = QStringLiteral("Final mark ") + mark_text(marked).toHtmlEscaped();
    else
        head = QStringLiteral("Mark ") + mark_text(marked) + QStringLiteral(", as the program marked it");
    QString text = QStringLiteral("<b>") + head + QStringLiteral("</b>");
    if (workflow)
        text += QStringLiteral(" \u00B7 ") + state_name(marked.review.state);
    if (is_adjusted(marked))
        text += QStringLiteral("<br>Adjusted: ") + marked.review.reason.toHtmlEscaped();
    text += marked.review.comment.isEmpty()
                ? QStringLiteral("<br>No comment to the student.")
                : QStringLiteral("<br>Comment to the student: ") +
                      marked.review.comment.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    lbl_review->setText(text);
}

void EvidenceDialog::set_history(const QVector<HistoryEntry>& entries)
{
    if (!table_changes)
        return;
    table_changes->setRowCount(entries.size());
    for (int row = 0; row < entries.size(); ++row) {
        const QStringList cells = history_cells(entries.at(row));
        for (int column = 0; column < cells.size(); ++column) {
            const QString& cell = cells.at(column);
            // A long comment is cut in its cell; the tooltip has the whole of it.
            auto* item =
                new QTableWidgetItem(cell.size() > CELL_MAX ? cell.left(CELL_MAX) + QStringLiteral("\u2026") : cell);
            item->setToolTip(QStringLiteral("<p>") + cell.toHtmlEscaped() + QStringLiteral("</p>"));
            table_changes->setItem(row, column, item);
        }
    }
    table_changes->setVisible(!entries.isEmpty());
    lbl_history->setText(entries.isEmpty() ? QStringLiteral("No changes recorded.")
                                           : QString::number(entries.size()) +
                                                 (entries.size() == 1 ? QStringLiteral(" change, oldest first")
                                                                      : QStringLiteral(" changes, oldest first")));
    if (!entries.isEmpty())
        table_changes->scrollToBottom();
}

void EvidenceDialog::set_history_error(const QString& error)
{
    if (!lbl_history)
        return;
    lbl_history->setText(QStringLiteral("The history cannot be read: ") + error);
}

void show_evidence(QWidget* parent, const QString& student, const QString& file_name, const GradingResult& result)
{
    DialogDriver::run(new EvidenceDialog(parent, student, file_name, result));  // it deletes itself on close
}
