#include "app/similar_submissions_dialog.h"

#include "app/similarity_pair_dialog.h"
#include "app/similarity_run.h"
#include "ui/dialog_driver.h"
#include "ui/dialog_header.h"
#include "ui/file_dialogs.h"
#include "ui/message_dialog.h"
#include "ui/style_sheet.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

SimilarSubmissionsDialog::SimilarSubmissionsDialog(QWidget* parent, RunSimilarity& similarity)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , similarity_(similarity)
{
    setWindowTitle(QStringLiteral("Similar Submissions"));
    setObjectName(QStringLiteral("similar_submissions_dialog"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    add_dialog_header(layout, this, QStringLiteral("SIMILAR SUBMISSIONS"), StyleConfig::NAV_BG);

    auto* body = new QWidget(this);
    auto* body_layout = new QVBoxLayout(body);
    body_layout->setContentsMargins(20, 15, 20, 20);
    body_layout->setSpacing(10);

    auto* threshold_row = new QHBoxLayout();
    auto* lbl_threshold = new QLabel(QStringLiteral("List pairs sharing at least"), body);
    spin_threshold = new QDoubleSpinBox(body);
    spin_threshold->setObjectName(QStringLiteral("spin_threshold"));
    spin_threshold->setAccessibleName(QStringLiteral("Threshold"));
    spin_threshold->setRange(1, 100);
    spin_threshold->setDecimals(0);
    spin_threshold->setSuffix(QStringLiteral(" %"));
    spin_threshold->setValue(std::round(similarity.threshold() * 100));
    // Typing "30" checks once, not at "3" and then at "30".
    spin_threshold->setKeyboardTracking(false);
    lbl_threshold->setBuddy(spin_threshold);
    auto* lbl_of = new QLabel(QStringLiteral("of one side's text"), body);
    threshold_row->addWidget(lbl_threshold);
    threshold_row->addWidget(spin_threshold);
    threshold_row->addWidget(lbl_of);
    threshold_row->addStretch();
    chk_all_courses = new QCheckBox(QStringLiteral("Compare with every course"), body);
    chk_all_courses->setObjectName(QStringLiteral("chk_all_courses"));
    chk_all_courses->setToolTip(
        QStringLiteral("Compare with the stored essays of every course, not only this course's other assessments"));
    chk_all_courses->setChecked(similarity.earlier() == EarlierWork::AllCourses);
    threshold_row->addWidget(chk_all_courses);
    body_layout->addLayout(threshold_row);

    lbl_status = new QLabel(body);
    lbl_status->setObjectName(QStringLiteral("lbl_status"));
    lbl_status->setWordWrap(true);
    lbl_status->setStyleSheet(QStringLiteral("color: %1;").arg(StyleConfig::NAV_BG));
    body_layout->addWidget(lbl_status);
    lbl_notes = new QLabel(body);
    lbl_notes->setObjectName(QStringLiteral("lbl_notes"));
    lbl_notes->setTextFormat(Qt::PlainText);
    lbl_notes->setWordWrap(true);
    lbl_notes->setStyleSheet(QStringLiteral("color: #555555;"));
    body_layout->addWidget(lbl_notes);

    list_pairs = new QListWidget(body);
    list_pairs->setObjectName(QStringLiteral("list_pairs"));
    list_pairs->setAccessibleName(QStringLiteral("Pairs sharing text, strongest first"));
    body_layout->addWidget(list_pairs, 1);

    auto* lbl_given = new QLabel(QStringLiteral("Given texts left out of every submission:"), body);
    body_layout->addWidget(lbl_given);
    auto* given_row = new QHBoxLayout();
    list_given = new QListWidget(body);
    list_given->setObjectName(QStringLiteral("list_given"));
    list_given->setAccessibleName(QStringLiteral("Given texts kept with the assessment"));
    list_given->setMaximumHeight(80);
    lbl_given->setBuddy(list_given);
    btn_remove_given = themed_button(QStringLiteral("Remove Given Text"), QStringLiteral("btn_remove_given"),
                                     ButtonLook::Secondary, body);
    btn_remove_given->setAccessibleDescription(
        QStringLiteral("Stop leaving the selected given text out, and check again"));
    given_row->addWidget(list_given, 1);
    given_row->addWidget(btn_remove_given, 0, Qt::AlignTop);
    body_layout->addLayout(given_row);

    auto* note =
        new QLabel(QStringLiteral("Shared text is not proof of copying: open a pair to read the passages."), body);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: #555555; font-size: 11px;"));
    body_layout->addWidget(note);

    auto* buttons = new QHBoxLayout();
    btn_open_pair =
        themed_button(QStringLiteral("Side by Side\u2026"), QStringLiteral("btn_open_pair"), ButtonLook::Action, body);
    btn_open_pair->setAccessibleDescription(QStringLiteral("Show the selected pair's texts side by side"));
    btn_close = themed_button(QStringLiteral("Close"), QStringLiteral("btn_close"), ButtonLook::Secondary, body);
    btn_given_text = themed_button(QStringLiteral("Add Given Text\u2026"), QStringLiteral("btn_given_text"),
                                   ButtonLook::Secondary, body);
    btn_given_text->setAccessibleDescription(
        QStringLiteral("Add a text every student was given, such as the question, to be left out of the check"));
    buttons->addWidget(btn_open_pair);
    buttons->addWidget(btn_given_text);
    buttons->addStretch();
    buttons->addWidget(btn_close);
    body_layout->addLayout(buttons);
    layout->addWidget(body, 1);

    connect(spin_threshold, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            [this](double percent) { similarity_.set_threshold(percent / 100); });
    connect(&similarity_, &RunSimilarity::checked, this, &SimilarSubmissionsDialog::refresh);
    connect(list_pairs, &QListWidget::currentRowChanged, this,
            [this](int row) { btn_open_pair->setEnabled(row >= 0 && !similarity_.checking()); });
    connect(list_pairs, &QListWidget::itemActivated, this, &SimilarSubmissionsDialog::open_pair);
    connect(btn_open_pair, &QPushButton::clicked, this, &SimilarSubmissionsDialog::open_pair);
    connect(btn_given_text, &QPushButton::clicked, this, &SimilarSubmissionsDialog::add_given_text);
    connect(list_given, &QListWidget::currentRowChanged, this,
            [this](int row) { btn_remove_given->setEnabled(row >= 0 && similarity_.checked_once()); });
    connect(btn_remove_given, &QPushButton::clicked, this, &SimilarSubmissionsDialog::remove_given_text);
    connect(chk_all_courses, &QCheckBox::toggled, this, [this](bool all) {
        lbl_status->setText(QStringLiteral("Checking the submissions again\u2026"));
        similarity_.set_earlier(all ? EarlierWork::AllCourses : EarlierWork::SameCourse);
    });
    connect(btn_close, &QPushButton::clicked, this, &QDialog::accept);

    refresh();
    resize(720, 520);
}

void SimilarSubmissionsDialog::refresh()
{
    list_pairs->clear();
    lbl_notes->setText(similarity_.notes().join(QLatin1Char('\n')));
    lbl_notes->setVisible(!lbl_notes->text().isEmpty());
    btn_given_text->setEnabled(similarity_.checked_once());
    chk_all_courses->setEnabled(similarity_.checked_once());
    list_given->clear();
    list_given->addItems(similarity_.given_texts());
    btn_remove_given->setEnabled(false);
    if (similarity_.checking() && !similarity_.checked_once()) {
        lbl_status->setText(QStringLiteral("Checking the submissions\u2026"));
        btn_open_pair->setEnabled(false);
        return;
    }
    const int pairs = static_cast<int>(similarity_.pairs().size());
    const int compared = similarity_.compared();
    const QString percent = QString::number(std::lround(similarity_.threshold() * 100));
    lbl_status->setText(pairs == 0 ? QStringLiteral("No pair of the ") + QString::number(compared) +
                                         QStringLiteral(" submissions compared shares ") + percent +
                                         QStringLiteral(" % of its text or more.")
                                   : QString::number(pairs) +
                                         (pairs == 1 ? QStringLiteral(" pair") : QStringLiteral(" pairs")) +
                                         QStringLiteral(" of the ") + QString::number(compared) +
                                         QStringLiteral(" submissions compared share ") + percent +
                                         QStringLiteral(" % of one side's text or more, strongest first."));
    for (int i = 0; i < pairs; ++i)
        list_pairs->addItem(similarity_.pair_sentence(i));
    if (pairs > 0)
        list_pairs->setCurrentRow(0);
    btn_open_pair->setEnabled(pairs > 0);
}

void SimilarSubmissionsDialog::open_pair()
{
    const int row = list_pairs->currentRow();
    if (row < 0 || row >= static_cast<int>(similarity_.pairs().size()))
        return;
    const SimilarPair& pair = similarity_.pairs().at(static_cast<std::size_t>(row));
    show_similarity_pair(this, similarity_.sides().at(static_cast<std::size_t>(pair.a)),
                         similarity_.sides().at(static_cast<std::size_t>(pair.b)), pair, similarity_.options());
}

void SimilarSubmissionsDialog::add_given_text()
{
    const QStringList paths =
        FileDialogs::get_open_file_names(this, QStringLiteral("Add Given Text"), QString(),
                                         QStringLiteral("Documents (*.docx *.pdf *.txt);;All Files (*)"));
    for (const QString& path : paths) {
        lbl_status->setText(QStringLiteral("Checking the submissions again\u2026"));
        similarity_.add_given_text(path, [shown = QPointer<SimilarSubmissionsDialog>(this)](const QString& error) {
            if (shown && !error.isEmpty())
                show_message(shown, QStringLiteral("Given Text"), error, QStringLiteral("error"));
        });
    }
}

void SimilarSubmissionsDialog::remove_given_text()
{
    const QListWidgetItem* item = list_given->currentItem();
    if (!item)
        return;
    btn_remove_given->setEnabled(false);
    lbl_status->setText(QStringLiteral("Checking the submissions again\u2026"));
    similarity_.remove_given_text(
        item->text(), [shown = QPointer<SimilarSubmissionsDialog>(this)](const QString& error) {
            if (shown && !error.isEmpty())
                show_message(shown, QStringLiteral("Given Text"), error, QStringLiteral("error"));
        });
}

void show_similar_submissions(QWidget* parent, RunSimilarity& similarity)
{
    auto* dialog = new SimilarSubmissionsDialog(parent, similarity);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    DialogDriver::run(dialog);
}
