#include "app/class_summary_dialog.h"

#include "app/evidence_dialog.h"
#include "app/export_actions.h"
#include "app/similar_submissions_dialog.h"
#include "app/similarity_run.h"
#include "ui/background_queue.h"
#include "ui/dialog_driver.h"
#include "ui/dialog_header.h"
#include "ui/file_dialogs.h"
#include "ui/grade_distribution_chart.h"
#include "ui/message_dialog.h"
#include "ui/style_sheet.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// class_audit_text opens with its title, the figures, the lecturer's part (review_line) when there is
// one and, when anything was marked, the bands; the dialog shows those as its title, two lines and
// the chart, and the rest as text.
struct AuditTextParts {
    QString figures;
    QString review;
    QString rest;
};

AuditTextParts split_audit_text(const ClassAudit& audit)
{
    QStringList lines = class_audit_text(audit).split(QLatin1Char('\n'));
    AuditTextParts parts;
    parts.figures = lines.value(1);
    parts.review = review_line(audit);
    const int head = 2 + (parts.review.isEmpty() ? 0 : 1) + (audit.marked > 0 ? 1 : 0);
    parts.rest = lines.mid(head).join(QLatin1Char('\n')).trimmed();
    return parts;
}

}  // namespace

ClassSummaryDialog::ClassSummaryDialog(QWidget* parent, const MarkedBatch& batch, const QString& course_code,
                                       bool workflow, RunSimilarity* similarity)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , batch_(batch)
    , audit_(class_audit(batch, AuditFileNames::AsHandedIn, workflow))
    , course_code_(course_code)
    , similarity_(similarity)
{
    const QString title =
        course_code.isEmpty() ? QStringLiteral("Class Summary") : QStringLiteral("Class Summary \u2014 ") + course_code;
    setWindowTitle(title);
    setObjectName(QStringLiteral("class_summary_dialog"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    lbl_title = add_dialog_header(layout, this, title.toUpper(), StyleConfig::NAV_BG);

    auto* body = new QWidget(this);
    auto* body_layout = new QVBoxLayout(body);
    body_layout->setContentsMargins(20, 15, 20, 20);
    body_layout->setSpacing(12);

    const AuditTextParts parts = split_audit_text(audit_);
    lbl_figures = new QLabel(parts.figures, body);
    lbl_figures->setObjectName(QStringLiteral("lbl_figures"));
    lbl_figures->setTextFormat(Qt::PlainText);
    lbl_figures->setWordWrap(true);
    lbl_figures->setStyleSheet(QStringLiteral("font-weight: bold; color: %1;").arg(StyleConfig::NAV_BG));
    body_layout->addWidget(lbl_figures);
    lbl_review = new QLabel(parts.review, body);
    lbl_review->setObjectName(QStringLiteral("lbl_review"));
    lbl_review->setTextFormat(Qt::PlainText);
    lbl_review->setWordWrap(true);
    lbl_review->setStyleSheet(QStringLiteral("color: %1;").arg(StyleConfig::NAV_BG));
    lbl_review->setVisible(!parts.review.isEmpty());
    body_layout->addWidget(lbl_review);

    chart = new GradeDistributionChart(body);
    chart->set_bands(audit_.bands);
    chart->setMinimumHeight(220);
    body_layout->addWidget(chart);

    // Shared text, under its own heading: the pairs are for the lecturer to read, apart from the marks.
    auto* similarity_section = new QWidget(body);
    similarity_section->setObjectName(QStringLiteral("similarity_section"));
    auto* similarity_layout = new QHBoxLayout(similarity_section);
    similarity_layout->setContentsMargins(0, 0, 0, 0);
    auto* similarity_text = new QVBoxLayout();
    auto* lbl_similarity_heading = new QLabel(QStringLiteral("Similar submissions"), similarity_section);
    lbl_similarity_heading->setStyleSheet(QStringLiteral("font-weight: bold; color: %1;").arg(StyleConfig::NAV_BG));
    lbl_similarity = new QLabel(similarity_section);
    lbl_similarity->setObjectName(QStringLiteral("lbl_similarity"));
    lbl_similarity->setTextFormat(Qt::PlainText);
    lbl_similarity->setWordWrap(true);
    similarity_text->addWidget(lbl_similarity_heading);
    similarity_text->addWidget(lbl_similarity);
    btn_similar = themed_button(QStringLiteral("Similar Submissions\u2026"), QStringLiteral("btn_similar"),
                                ButtonLook::Secondary, similarity_section);
    btn_similar->setAccessibleDescription(QStringLiteral("List every pair of submissions that share text"));
    similarity_layout->addLayout(similarity_text, 1);
    similarity_layout->addWidget(btn_similar, 0, Qt::AlignTop);
    similarity_section->setVisible(similarity_ != nullptr);
    body_layout->addWidget(similarity_section);

    txt_audit = new QTextEdit(body);
    txt_audit->setObjectName(QStringLiteral("txt_audit"));
    txt_audit->setAccessibleName(QStringLiteral("Criteria and files"));
    txt_audit->setReadOnly(true);
    txt_audit->setAcceptRichText(false);
    txt_audit->setPlainText(parts.rest);
    hang_wrapped_lines(txt_audit);
    body_layout->addWidget(txt_audit, 1);

    auto* buttons = new QHBoxLayout();
    btn_save_pdf =
        themed_button(QStringLiteral("Save PDF"), QStringLiteral("btn_save_pdf"), ButtonLook::Secondary, body);
    btn_save_pdf->setAccessibleDescription(QStringLiteral("Save the class summary as a one-page PDF"));
    btn_save_csv =
        themed_button(QStringLiteral("Save CSV"), QStringLiteral("btn_save_csv"), ButtonLook::Secondary, body);
    btn_save_csv->setAccessibleDescription(QStringLiteral("Save every file's marks and causes as a CSV"));
    btn_close = themed_button(QStringLiteral("Close"), QStringLiteral("btn_close"), ButtonLook::Secondary, body);
    buttons->addWidget(btn_save_pdf);
    buttons->addWidget(btn_save_csv);
    buttons->addStretch();
    buttons->addWidget(btn_close);
    body_layout->addLayout(buttons);
    layout->addWidget(body, 1);

    connect(btn_save_pdf, &QPushButton::clicked, this, &ClassSummaryDialog::save_pdf);
    connect(btn_save_csv, &QPushButton::clicked, this, &ClassSummaryDialog::save_csv);
    connect(btn_close, &QPushButton::clicked, this, &QDialog::accept);
    connect(btn_similar, &QPushButton::clicked, this, [this] {
        if (similarity_)
            show_similar_submissions(this, *similarity_);
    });
    if (similarity_) {
        connect(similarity_, &RunSimilarity::checked, this, &ClassSummaryDialog::show_similarity);
        show_similarity();
    }

    resize(760, 760);
}

void ClassSummaryDialog::show_similarity()
{
    if (!similarity_->checked_once()) {
        lbl_similarity->setText(similarity_->checking() ? QStringLiteral("Checking the submissions\u2026")
                                                        : QStringLiteral("Not checked."));
        return;
    }
    lbl_similarity->setText(similarity_lines().join(QLatin1Char('\n')));
}

QStringList ClassSummaryDialog::similarity_lines() const
{
    // The strongest few; the list has them all.
    constexpr int SHOWN = 3;
    QStringList lines;
    if (!similarity_ || !similarity_->checked_once())
        return lines;
    const int pairs = static_cast<int>(similarity_->pairs().size());
    const QString percent = QString::number(std::lround(similarity_->threshold() * 100));
    if (pairs == 0) {
        lines.append(QStringLiteral("No pair of the ") + QString::number(similarity_->compared()) +
                     QStringLiteral(" submissions shares ") + percent + QStringLiteral(" % of its text or more."));
    } else {
        lines.append(QString::number(pairs) +
                     (pairs == 1 ? QStringLiteral(" pair shares ") : QStringLiteral(" pairs share ")) + percent +
                     QStringLiteral(" % of one side's text or more") +
                     (pairs > SHOWN ? QStringLiteral("; the strongest:") : QStringLiteral(":")));
        for (int i = 0; i < std::min(pairs, SHOWN); ++i)
            lines.append(QStringLiteral("\u2022 ") + similarity_->pair_sentence(i));
    }
    return lines;
}

void ClassSummaryDialog::save_pdf()
{
    const QString path =
        FileDialogs::get_save_file_name(this, QStringLiteral("Save Class Summary"), QStringLiteral("class-summary.pdf"),
                                        QStringLiteral("PDF Files (*.pdf)"));
    if (path.isEmpty() || !may_write_to(this, batch_, path))
        return;
    // The section as the dialog shows it now; a check still running is left out.
    ClassAudit audit = audit_;
    audit.similarity = similarity_lines();
    const QString course = course_code_;
    write(btn_save_pdf, path, [path, audit, course] { save_class_audit_pdf(path, audit, course); });
}

void ClassSummaryDialog::save_csv()
{
    const QString path =
        FileDialogs::get_save_file_name(this, QStringLiteral("Save Class Summary"), QStringLiteral("class-summary.csv"),
                                        QStringLiteral("CSV Files (*.csv)"));
    if (path.isEmpty() || !may_write_to(this, batch_, path))
        return;
    const MarkedBatch batch = batch_;
    write(btn_save_csv, path, [path, batch] { save_class_audit_csv(path, batch); });
}

void ClassSummaryDialog::write(QPushButton* button, const QString& path, std::function<void()> save)
{
    // Written on the dialog's writer; the button waits for the outcome, so success is said only once
    // the file is there. A dialog closed meanwhile waits for the write, and says nothing.
    const QString label = button->text();
    button->setEnabled(false);
    button->setText(QStringLiteral("Saving\u2026"));
    export_writer(this)->post(
        [save = std::move(save)]() -> QString {
            run_export_write_hook();
            try {
                save();
            } catch (const ClassAuditError& error) {
                return error.text;
            }
            return QString();
        },
        [this, button, label, path](const QString& error) {
            button->setText(label);
            button->setEnabled(true);
            if (closed_)
                return;
            if (!error.isEmpty())
                show_message(this, QStringLiteral("Error"), error, QStringLiteral("error"));
            else
                show_message(this, QStringLiteral("Success"), QStringLiteral("Class summary saved to ") + path);
        });
}

void ClassSummaryDialog::done(int result)
{
    closed_ = true;
    QDialog::done(result);
}

void ClassSummaryDialog::closeEvent(QCloseEvent* event)
{
    QDialog::closeEvent(event);
    closed_ = closed_ || event->isAccepted();
}

void show_class_summary(QWidget* parent, const MarkedBatch& batch, const QString& course_code, bool workflow,
                        RunSimilarity* similarity)
{
    DialogDriver::run(
        new ClassSummaryDialog(parent, batch, course_code, workflow, similarity));  // it deletes itself on close
}
