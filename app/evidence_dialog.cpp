#include "app/evidence_dialog.h"

#include "grading/evidence.h"
#include "ui/dialog_driver.h"
#include "ui/dialog_header.h"
#include "ui/style_sheet.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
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

EvidenceDialog::EvidenceDialog(QWidget* parent, const QString& student, const QString& file_name,
                               const GradingResult& result)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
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
    txt_evidence = new QTextEdit(body);
    txt_evidence->setObjectName(QStringLiteral("txt_evidence"));
    txt_evidence->setAccessibleName(QStringLiteral("Evidence for ") + student);
    txt_evidence->setReadOnly(true);
    txt_evidence->setAcceptRichText(false);
    txt_evidence->setLineWrapMode(QTextEdit::WidgetWidth);
    txt_evidence->setPlainText(evidence_text(result));
    hang_wrapped_lines(txt_evidence);
    body_layout->addWidget(txt_evidence, 1);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    btn_close = themed_button(QStringLiteral("Close"), QStringLiteral("btn_close"), ButtonLook::Secondary, body);
    btn_close->setDefault(true);
    connect(btn_close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(btn_close);
    body_layout->addLayout(buttons);
    layout->addWidget(body, 1);

    resize(720, 560);
}

void show_evidence(QWidget* parent, const QString& student, const QString& file_name, const GradingResult& result)
{
    DialogDriver::run(new EvidenceDialog(parent, student, file_name, result));  // it deletes itself on close
}
