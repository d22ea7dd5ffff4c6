#include "pages/dashboard_page.h"

#include "app/file_dialogs.h"
#include "app/message_dialog.h"
#include "app/style_sheet.h"
#include "grading/file_naming.h"
#include "pages/page_parts.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

QGroupBox* card(const QString& title, QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    add_card_shadow(box);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(20, 30, 20, 20);
    return box;
}

QLabel* bold_label(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(QStringLiteral("<b>%1</b>").arg(text), parent);
    label->setTextFormat(Qt::RichText);
    return label;
}

QPushButton* secondary_button(const QString& text, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setProperty("class", QStringLiteral("secondary-btn"));
    return button;
}

}  // namespace

DashboardPage::DashboardPage(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 40, 40, 40);

    layout->addWidget(page_title(QStringLiteral("System Configuration"), QStringLiteral("lbl_dashboard_title"), this));

    auto* subtitle =
        new QLabel(QStringLiteral("Brinmoor University | Automated Formatting & Content Analysis Engine"), this);
    subtitle->setObjectName(QStringLiteral("lbl_dashboard_subtitle"));
    subtitle->setTextFormat(Qt::PlainText);  // the "&" is text, not markup
    subtitle->setStyleSheet(QStringLiteral("color: #F57F17; font-size: 16px; margin-bottom: 20px;"));
    layout->addWidget(subtitle);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("splitter_dashboard"));
    splitter->setHandleWidth(15);

    // Grading criteria
    QGroupBox* criteria = card(QStringLiteral("Grading Criteria"), splitter);
    criteria->setObjectName(QStringLiteral("box_criteria"));
    auto* criteria_layout = static_cast<QVBoxLayout*>(criteria->layout());
    criteria_layout->addWidget(bold_label(QStringLiteral("Course Code:"), criteria));
    txt_course_code = new QLineEdit(criteria);
    txt_course_code->setObjectName(QStringLiteral("txt_course_code"));
    txt_course_code->setPlaceholderText(QStringLiteral("e.g. CS11"));
    criteria_layout->addWidget(txt_course_code);
    criteria_layout->addSpacing(10);
    criteria_layout->addWidget(bold_label(QStringLiteral("Lecturer Name:"), criteria));
    txt_lecturer = new QLineEdit(criteria);
    txt_lecturer->setObjectName(QStringLiteral("txt_lecturer"));
    txt_lecturer->setPlaceholderText(QStringLiteral("e.g. Dr. M. Teskaro"));
    criteria_layout->addWidget(txt_lecturer);
    criteria_layout->addSpacing(15);
    auto* rules = new QLabel(QStringLiteral("<b>Strict Formatting Rules:</b><br>\u2022 Font: Times New Roman<br>"
                                            "\u2022 Size: 12pt<br>\u2022 Spacing: 1.5 lines"),
                             criteria);
    rules->setObjectName(QStringLiteral("lbl_rules"));
    rules->setTextFormat(Qt::RichText);
    rules->setStyleSheet(QStringLiteral(
        "color: #455a64; background: #e0f2f1; padding: 5px; border-radius: 8px; border: 1px solid #b2dfdb;"));
    rules->setFixedHeight(100);
    criteria_layout->addWidget(rules);
    criteria_layout->addSpacing(30);
    criteria_layout->addWidget(bold_label(QStringLiteral("Content Rubric Keywords:"), criteria));
    txt_rubric = new QTextEdit(criteria);
    txt_rubric->setObjectName(QStringLiteral("txt_rubric"));
    txt_rubric->setAcceptRichText(false);  // the rubric is read as plain text
    txt_rubric->setPlaceholderText(QStringLiteral("Enter keywords..."));
    txt_rubric->setMaximumHeight(100);
    criteria_layout->addWidget(txt_rubric);
    criteria_layout->addStretch();

    // Submission queue
    QGroupBox* queue = card(QStringLiteral("Assignment Submission Queue"), splitter);
    queue->setObjectName(QStringLiteral("box_queue"));
    auto* queue_layout = static_cast<QVBoxLayout*>(queue->layout());
    file_table = new QTableWidget(0, 2, queue);
    file_table->setObjectName(QStringLiteral("file_table"));
    file_table->setHorizontalHeaderLabels({QStringLiteral("Student / File"), QStringLiteral("Type")});
    file_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    file_table->setShowGrid(false);
    file_table->setAlternatingRowColors(true);
    // A view of the queue: an edited cell would change nothing that is marked.
    file_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    queue_layout->addWidget(file_table);
    auto* queue_buttons = new QHBoxLayout();
    QPushButton* btn_add = secondary_button(QStringLiteral("+ Add Student Files"), QStringLiteral("btn_add"), queue);
    QPushButton* btn_clear = secondary_button(QStringLiteral("Clear List"), QStringLiteral("btn_clear"), queue);
    connect(btn_add, &QPushButton::clicked, this, &DashboardPage::load_files);
    connect(btn_clear, &QPushButton::clicked, this, &DashboardPage::clear_files);
    queue_buttons->addWidget(btn_add);
    queue_buttons->addWidget(btn_clear);
    queue_layout->addLayout(queue_buttons);

    splitter->addWidget(criteria);
    splitter->addWidget(queue);
    splitter->setSizes({400, 700});
    layout->addWidget(splitter);

    // Action bar
    auto* actions = new QHBoxLayout();
    progress_bar = new QProgressBar(this);
    progress_bar->setObjectName(QStringLiteral("progress_bar"));
    progress_bar->setStyleSheet(QStringLiteral("QProgressBar { height: 25px; border-radius: 12px; "
                                               "background-color: #eceff1; border: 1px solid #cfd8dc; "
                                               "text-align: center; }"
                                               "QProgressBar::chunk { background-color: %1; border-radius: 12px; }")
                                    .arg(StyleConfig::ACCENT));
    progress_bar->hide();
    actions->addWidget(progress_bar);
    btn_run = new QPushButton(QStringLiteral("START GRADING PROCESS"), this);
    btn_run->setObjectName(QStringLiteral("btn_run"));
    btn_run->setProperty("class", QStringLiteral("action-btn"));
    btn_run->setCursor(Qt::PointingHandCursor);
    btn_run->setMinimumHeight(50);
    connect(btn_run, &QPushButton::clicked, this, &DashboardPage::request_start);
    actions->addWidget(btn_run);
    layout->addLayout(actions);
}

void DashboardPage::load_files()
{
    const QStringList chosen = FileDialogs::get_open_file_names(this, QStringLiteral("Select Assignments"), QString(),
                                                                QStringLiteral("Documents (*.docx *.pdf)"));
    for (const QString& path : chosen) {
        if (path.isEmpty() || files_to_process.contains(path))
            continue;
        files_to_process.append(path);
        const int row = file_table->rowCount();
        file_table->insertRow(row);
        file_table->setItem(row, 0, new QTableWidgetItem(student_identifier(path)));
        file_table->setItem(row, 1, new QTableWidgetItem(file_extension(path)));
    }
}

void DashboardPage::clear_files()
{
    files_to_process.clear();
    file_table->setRowCount(0);
}

QString DashboardPage::lecturer() const
{
    return txt_lecturer->text();
}

void DashboardPage::set_running(bool running)
{
    btn_run->setEnabled(!running);
    if (running) {
        progress_bar->setValue(0);
        progress_bar->show();
    } else {
        progress_bar->hide();
    }
}

void DashboardPage::set_progress(int percent)
{
    progress_bar->setValue(percent);
}

void DashboardPage::request_start()
{
    if (files_to_process.isEmpty()) {
        show_message(window(), QStringLiteral("No Files"), QStringLiteral("Please add files to grade first."),
                     QStringLiteral("warning"));
        return;
    }
    const QString course_code = txt_course_code->text().trimmed();
    const QString lecturer = txt_lecturer->text().trimmed();
    if (course_code.isEmpty()) {
        show_message(window(), QStringLiteral("Input Required"), QStringLiteral("Please enter a Course Code."),
                     QStringLiteral("warning"));
        return;
    }
    if (lecturer.isEmpty()) {
        show_message(window(), QStringLiteral("Input Required"), QStringLiteral("Please enter a Lecturer Name."),
                     QStringLiteral("warning"));
        return;
    }
    emit start_requested(files_to_process, txt_rubric->toPlainText(), course_code);
}
