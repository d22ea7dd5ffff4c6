#include "app/unreleased_dialog.h"

#include "submission/several_files.h"
#include "ui/dialog_driver.h"
#include "ui/dialog_header.h"
#include "ui/style_sheet.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int DIALOG_WIDTH = 460;

QString results_text(int count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" result") : QStringLiteral(" results"));
}

}  // namespace

UnreleasedDialog::UnreleasedDialog(QWidget* parent, const QString& what, int released, int total, const QString& who,
                                   bool receipts)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , released_(released)
{
    setWindowTitle(what);
    setObjectName(QStringLiteral("unreleased_dialog"));
    setFixedWidth(DIALOG_WIDTH);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    lbl_title = add_dialog_header(layout, this, what.toUpper(), StyleConfig::NAV_BG);

    auto* body = new QWidget(this);
    auto* body_layout = new QVBoxLayout(body);
    body_layout->setContentsMargins(20, 15, 20, 20);
    body_layout->setSpacing(10);
    const QString message =
        !who.isEmpty()
            ? QStringLiteral("The result of ") + who +
                  QStringLiteral(" is not released. With the marking workflow on, only released results leave the "
                                 "program.")
            : QString::number(released) + QStringLiteral(" of ") + results_text(total) +
                  (released == 1 ? QStringLiteral(" is") : QStringLiteral(" are")) +
                  QStringLiteral(" released. With the marking workflow on, only released results leave the "
                                 "program; the others are left out.");
    lbl_message = new QLabel(message, body);
    lbl_message->setObjectName(QStringLiteral("lbl_message"));
    lbl_message->setTextFormat(Qt::PlainText);
    lbl_message->setWordWrap(true);
    body_layout->addWidget(lbl_message);
    chk_include_unreleased = new QCheckBox(QStringLiteral("Include results not released"), body);
    chk_include_unreleased->setObjectName(QStringLiteral("chk_include_unreleased"));
    body_layout->addWidget(chk_include_unreleased);
    auto* hint = new QLabel(receipts ? QStringLiteral("Their receipts say \u201CProvisional\u201D.")
                                     : QStringLiteral("Their marks go in as they stand now."),
                            body);
    hint->setObjectName(QStringLiteral("lbl_hint"));
    hint->setStyleSheet(QStringLiteral("font-size: 12px; color: #616161;"));
    body_layout->addWidget(hint);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    btn_cancel = themed_button(QStringLiteral("Cancel"), QStringLiteral("btn_cancel"), ButtonLook::Secondary, body);
    btn_continue = themed_button(QStringLiteral("Continue"), QStringLiteral("btn_continue"), ButtonLook::Action, body);
    btn_continue->setDefault(true);
    buttons->addWidget(btn_cancel);
    buttons->addWidget(btn_continue);
    body_layout->addLayout(buttons);
    layout->addWidget(body);
    connect(btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn_continue, &QPushButton::clicked, this, &QDialog::accept);
    connect(chk_include_unreleased, &QCheckBox::toggled, this, &UnreleasedDialog::update_continue);
    update_continue();
    adjustSize();
}

bool UnreleasedDialog::include_unreleased() const
{
    return chk_include_unreleased->isChecked();
}

bool UnreleasedDialog::ask()
{
    return DialogDriver::run(this) == QDialog::Accepted;
}

void UnreleasedDialog::update_continue()
{
    // With nothing released and nothing else asked for, there is nothing to write.
    btn_continue->setEnabled(released_ > 0 || include_unreleased());
}

bool ask_export_workflow(QWidget* parent, const QString& what, const MarkedBatch& results, bool workflow, bool receipts,
                         ExportWorkflow& chosen)
{
    chosen = ExportWorkflow{workflow, false};
    if (!workflow)
        return true;
    const QVector<int> counting = counting_files(results);
    int released = 0;
    for (const int index : counting)
        released += results.at(index).review.state == Review::State::Released ? 1 : 0;
    if (released == counting.size())
        return true;
    QString who;
    if (counting.size() == 1) {
        const SubmissionInput& input = results.at(counting.constFirst()).input;
        who = input.display.isEmpty() ? input.student : input.display;
    }
    UnreleasedDialog dialog(parent, what, released, counting.size(), who, receipts);
    if (!dialog.ask())
        return false;
    chosen.include_unreleased = dialog.include_unreleased();
    return true;
}
