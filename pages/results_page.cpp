#include "pages/results_page.h"

#include "pages/review_dialogs.h"
#include "reports/result_summary.h"
#include "ui/page_parts.h"
#include "ui/style_sheet.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QColor>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The state is the last column added, and is shown after the grade.
enum Column { COL_STUDENT = 0, COL_GRADE = 1, COL_FEEDBACK = 2, COL_ACTIONS = 3, COL_STATE = 4 };

QString state_colour(Review::State state)
{
    switch (state) {
    case Review::State::Marked:
        return QStringLiteral("#616161");
    case Review::State::Reviewed:
        return StyleConfig::NAV_BG;
    case Review::State::Released:
        return StyleConfig::SUCCESS;
    }
    return QString();
}

const QString SUBTITLE = QStringLiteral("Review grades and generate official receipts");

QString grade_colour(int grade)
{
    if (grade >= 80)
        return StyleConfig::SUCCESS;
    if (grade >= 60)
        return StyleConfig::WARNING;
    return StyleConfig::ERROR;
}

// Built once: every row's button carries the same sheet, and parsing it per row is not free.
const QString& receipt_button_style()
{
    static const QString style = QStringLiteral("QPushButton { background-color: white; border: 2px solid %1; "
                                                "color: %1; border-radius: 6px; font-weight: bold; padding: 6px; }"
                                                "QPushButton:hover { background-color: %2; }")
                                     .arg(StyleConfig::NAV_BG, StyleConfig::NAV_BG + QStringLiteral("10"));
    return style;
}

// Columns 0 and 1 fit their contents. Qt's ResizeToContents re-measures every row whenever one
// changes (about 17 ms per result at 1,000 rows), so an empty table uses it for the headers alone,
// and with rows the columns grow as each row is filled: the same widths at the cost of one row.
void fit_content_columns(QTableWidget* table, int row)
{
    QHeaderView* header = table->horizontalHeader();
    for (const int col : {COL_STUDENT, COL_GRADE}) {
        const int content = table->sizeHintForIndex(table->model()->index(row, col)).width();
        const int needed = qMax(content, header->sectionSizeHint(col));
        const int current = header->sectionSize(col);
        if (header->sectionResizeMode(col) != QHeaderView::Fixed)
            header->setSectionResizeMode(col, QHeaderView::Fixed);
        header->resizeSection(col, qMax(needed, current));
    }
}

// The export buttons appear when a run ends; their room is kept from the start, so the page (and
// the window's minimum size, which its layout sets) does not grow under the lecturer then.
void keep_room_when_hidden(QWidget* widget)
{
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

void fit_content_columns_to_headers(QTableWidget* table)
{
    table->horizontalHeader()->setSectionResizeMode(COL_STUDENT, QHeaderView::ResizeToContents);
    table->horizontalHeader()->setSectionResizeMode(COL_GRADE, QHeaderView::ResizeToContents);
}

}  // namespace

ResultsPage::ResultsPage(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 40, 40, 40);

    top_bar_ = new QBoxLayout(QBoxLayout::LeftToRight);
    auto* titles = new QVBoxLayout();
    lbl_title = page_title(QStringLiteral("Assessment Results"), QStringLiteral("lbl_results_title"), this);
    titles->addWidget(lbl_title);
    lbl_subtitle = page_subtitle(SUBTITLE, QStringLiteral("lbl_results_subtitle"), this);
    lbl_subtitle->setTextFormat(Qt::PlainText);  // it carries the course code
    // It grows with the course code and the count; wrapping, not the window's minimum width, makes
    // room for them beside the buttons. The titles take the bar's spare width, so the line wraps
    // only when the window is too narrow for it.
    lbl_subtitle->setWordWrap(true);
    titles->addWidget(lbl_subtitle);
    titles_ = titles;
    top_bar_->addLayout(titles, 1);

    export_bar = new QWidget(this);
    export_bar->setObjectName(QStringLiteral("export_bar"));
    auto* exports = new QHBoxLayout(export_bar);
    exports->setContentsMargins(0, 0, 0, 0);
    exports->addStretch();  // right-aligned when below the titles

    btn_class_summary = themed_button(QStringLiteral("Class Summary"), QStringLiteral("btn_class_summary"),
                                      ButtonLook::Secondary, export_bar);
    btn_class_summary->setAccessibleName(QStringLiteral("Class Summary"));
    btn_class_summary->setAccessibleDescription(
        QStringLiteral("The grade distribution, the criteria that cost marks and the files not marked"));
    btn_class_summary->hide();
    keep_room_when_hidden(btn_class_summary);
    connect(btn_class_summary, &QPushButton::clicked, this, &ResultsPage::class_summary_requested);
    exports->addWidget(btn_class_summary);

    // Its room is kept only once it has a text (set_lms_export): without an LMS there is no gap.
    btn_lms_export = themed_button(QString(), QStringLiteral("btn_lms_export"), ButtonLook::Secondary, export_bar);
    btn_lms_export->setAccessibleName(QStringLiteral("LMS export"));
    btn_lms_export->hide();
    connect(btn_lms_export, &QPushButton::clicked, this, &ResultsPage::lms_export_requested);
    exports->addWidget(btn_lms_export);

    btn_csv = themed_button(QStringLiteral("Export CSV"), QStringLiteral("btn_csv"), ButtonLook::Secondary, export_bar);
    btn_csv->setAccessibleName(QStringLiteral("Export CSV"));
    btn_csv->setAccessibleDescription(QStringLiteral("Save every result's grade as a CSV grade sheet"));
    btn_csv->hide();
    keep_room_when_hidden(btn_csv);
    connect(btn_csv, &QPushButton::clicked, this, &ResultsPage::export_csv_requested);
    exports->addWidget(btn_csv);

    btn_batch = themed_button(QStringLiteral("Generate All Receipts"), QStringLiteral("btn_batch"), ButtonLook::Action,
                              export_bar);
    btn_batch->setStyleSheet(QStringLiteral("background-color: %1; border-bottom: 3px solid #000051; color: white;")
                                 .arg(StyleConfig::NAV_BG));
    btn_batch->setAccessibleName(QStringLiteral("Generate All Receipts"));
    btn_batch->setAccessibleDescription(QStringLiteral("Write one PDF receipt per result into a folder"));
    btn_batch->hide();
    keep_room_when_hidden(btn_batch);
    connect(btn_batch, &QPushButton::clicked, this, &ResultsPage::batch_receipts_requested);
    exports->addWidget(btn_batch);
    top_bar_->addWidget(export_bar);
    layout->addLayout(top_bar_);

    // The review's bar under the table: the assessment's workflow switch on the left, the lecturer's
    // steps on the selected rows on the right. Shown with the export buttons, its room kept meanwhile.
    review_bar = new QWidget(this);
    review_bar->setObjectName(QStringLiteral("review_bar"));
    auto* review = new QHBoxLayout(review_bar);
    review->setContentsMargins(0, 12, 0, 0);
    chk_workflow = new QCheckBox(QStringLiteral("Review and release marks"), review_bar);
    chk_workflow->setObjectName(QStringLiteral("chk_workflow"));
    chk_workflow->setToolTip(QStringLiteral("With this on, each result is Marked, Reviewed or Released, and receipts, "
                                            "the grade sheet and the LMS packs take only the released results "
                                            "unless asked to include the others."));
    connect(chk_workflow, &QCheckBox::clicked, this, [this](bool on) {
        chk_workflow->setEnabled(false);  // until the database has it
        emit workflow_change_requested(on);
    });
    review->addWidget(chk_workflow);
    review->addStretch();
    btn_adjust =
        themed_button(QStringLiteral("Adjust\u2026"), QStringLiteral("btn_adjust"), ButtonLook::Secondary, review_bar);
    btn_adjust->setAccessibleName(QStringLiteral("Adjust the selected result's mark"));
    connect(btn_adjust, &QPushButton::clicked, this, [this] {
        if (const int row = single_selected_row(); row >= 0)
            emit adjust_requested(row);
    });
    btn_comment = themed_button(QStringLiteral("Comment\u2026"), QStringLiteral("btn_comment"), ButtonLook::Secondary,
                                review_bar);
    btn_comment->setAccessibleName(QStringLiteral("Comment to the selected result's student"));
    connect(btn_comment, &QPushButton::clicked, this, [this] {
        if (const int row = single_selected_row(); row >= 0)
            emit comment_requested(row);
    });
    btn_mark_reviewed = themed_button(QStringLiteral("Mark Reviewed"), QStringLiteral("btn_mark_reviewed"),
                                      ButtonLook::Secondary, review_bar);
    btn_mark_reviewed->setAccessibleName(QStringLiteral("Mark Reviewed"));
    btn_mark_reviewed->setAccessibleDescription(QStringLiteral("Accept the selected results as they are"));
    connect(btn_mark_reviewed, &QPushButton::clicked, this, [this] {
        const QVector<int> rows = selected_rows();
        if (!rows.isEmpty())
            emit mark_reviewed_requested(rows);
    });
    btn_withdraw = themed_button(QStringLiteral("Withdraw Release\u2026"), QStringLiteral("btn_withdraw"),
                                 ButtonLook::Secondary, review_bar);
    btn_withdraw->setAccessibleName(QStringLiteral("Withdraw the selected result's release"));
    connect(btn_withdraw, &QPushButton::clicked, this, [this] {
        if (const int row = single_selected_row(); row >= 0)
            emit withdraw_requested(row);
    });
    btn_release =
        themed_button(QStringLiteral("Release\u2026"), QStringLiteral("btn_release"), ButtonLook::Action, review_bar);
    btn_release->setAccessibleName(QStringLiteral("Release"));
    btn_release->setAccessibleDescription(QStringLiteral("Release the selected or all reviewed results"));
    connect(btn_release, &QPushButton::clicked, this, [this] { emit release_requested(selected_rows()); });
    for (QPushButton* button : {btn_adjust, btn_comment, btn_mark_reviewed, btn_withdraw, btn_release})
        review->addWidget(button);
    keep_room_when_hidden(review_bar);
    review_bar->hide();

    results_table = new QTableWidget(0, 5, this);
    results_table->setObjectName(QStringLiteral("results_table"));
    results_table->setAccessibleName(QStringLiteral("Assessment results"));
    results_table->setHorizontalHeaderLabels({QStringLiteral("Student / File"), QStringLiteral("Grade"),
                                              QStringLiteral("Detailed Feedback"), QStringLiteral("Actions"),
                                              QStringLiteral("State")});
    QHeaderView* header = results_table->horizontalHeader();
    fit_content_columns_to_headers(results_table);
    header->setSectionResizeMode(COL_FEEDBACK, QHeaderView::Stretch);
    header->setSectionResizeMode(COL_ACTIONS, QHeaderView::Fixed);
    header->resizeSection(COL_ACTIONS, 160);
    header->setSectionResizeMode(COL_STATE, QHeaderView::Fixed);
    header->resizeSection(COL_STATE, 110);
    header->moveSection(header->visualIndex(COL_STATE), header->visualIndex(COL_GRADE) + 1);
    results_table->setColumnHidden(COL_STATE, true);  // until the assessment uses the workflow
    results_table->verticalHeader()->setDefaultSectionSize(70);
    results_table->setAlternatingRowColors(true);
    results_table->setStyleSheet(QStringLiteral("alternate-background-color: #f1f8e9;"));
    results_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    results_table->setShowGrid(false);
    // The rows show the run's results; an edited cell would not change what receipts and the CSV say.
    results_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    add_card_shadow(results_table);
    layout->addWidget(results_table);
    layout->addWidget(review_bar);
    // Reading order: the export buttons in the top bar, then the table.
    setTabOrder(btn_class_summary, btn_lms_export);
    setTabOrder(btn_lms_export, btn_csv);
    setTabOrder(btn_csv, btn_batch);
    setTabOrder(btn_batch, results_table);
    setTabOrder(results_table, chk_workflow);
    setTabOrder(chk_workflow, btn_adjust);
    setTabOrder(btn_adjust, btn_comment);
    setTabOrder(btn_comment, btn_mark_reviewed);
    setTabOrder(btn_mark_reviewed, btn_withdraw);
    setTabOrder(btn_withdraw, btn_release);
    connect(results_table->model(), &QAbstractItemModel::rowsRemoved, results_table, [table = results_table] {
        if (table->rowCount() == 0)
            fit_content_columns_to_headers(table);
    });
    connect(results_table, &QTableWidget::itemSelectionChanged, this, &ResultsPage::update_review_buttons);
    connect(results_table, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            emit evidence_requested(index.row());
    });
    results_table->installEventFilter(this);

    // A row's menu: for a student with several files, which of them counts.
    act_use_file = new QAction(QStringLiteral("Use this file"), this);
    act_use_file->setObjectName(QStringLiteral("act_use_file"));
    connect(act_use_file, &QAction::triggered, this, [this] {
        if (menu_for_row_ >= 0)
            emit use_file_requested(menu_for_row_);
    });
    act_adjust = new QAction(QStringLiteral("Adjust\u2026"), this);
    act_adjust->setObjectName(QStringLiteral("act_adjust"));
    connect(act_adjust, &QAction::triggered, this, [this] {
        if (menu_for_row_ >= 0)
            emit adjust_requested(menu_for_row_);
    });
    act_comment = new QAction(QStringLiteral("Comment\u2026"), this);
    act_comment->setObjectName(QStringLiteral("act_comment"));
    connect(act_comment, &QAction::triggered, this, [this] {
        if (menu_for_row_ >= 0)
            emit comment_requested(menu_for_row_);
    });
    menu_row = new QMenu(this);
    menu_row->setObjectName(QStringLiteral("menu_row"));
    menu_row->addAction(act_use_file);
    menu_row->addSeparator();
    menu_row->addAction(act_adjust);
    menu_row->addAction(act_comment);
    results_table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(results_table, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex under = results_table->indexAt(pos);
        if (!under.isValid())
            return;
        menu_for_row_ = under.row();
        results_table->selectRow(menu_for_row_);
        const QTableWidgetItem* item = results_table->item(menu_for_row_, COL_STUDENT);
        // Only a file that does not count yet can be chosen.
        act_use_file->setEnabled(item && item->data(Qt::UserRole).toString() == QLatin1String("other"));
        // The review is for a finished run's results, as the receipts are.
        act_adjust->setEnabled(receipts_enabled_);
        act_comment->setEnabled(receipts_enabled_);
        menu_row->popup(results_table->viewport()->mapToGlobal(pos));
    });
    update_review_buttons();
    arrange_top_bar();
}

void ResultsPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange_top_bar();
}

void ResultsPage::arrange_top_bar()
{
    // The buttons go under the titles when the window is too narrow for both side by side: with
    // every button shown, one row would make the window wider than many screens. The bar's minimum
    // width is the titles' beside them, so the window can still shrink until they move.
    const QMargins margins = layout()->contentsMargins();
    const int room = width() - margins.left() - margins.right();
    const int needed = lbl_title->sizeHint().width() + top_bar_->spacing() + export_bar->sizeHint().width();
    const bool one_row = needed <= room;
    export_bar->setMinimumWidth(one_row ? 1 : export_bar->sizeHint().width());
    top_bar_->setDirection(one_row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Beside the buttons the titles take the spare width; above them, no spare height.
    top_bar_->setStretchFactor(titles_, one_row ? 1 : 0);
}

bool ResultsPage::eventFilter(QObject* watched, QEvent* event)
{
    // Not the view's activated(): some styles activate on a single click, which is for selecting.
    if (watched == results_table && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const QModelIndex current = results_table->currentIndex();
        // Enter on the keypad carries the keypad modifier; Ctrl+Return is the window's Start.
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (enter && plain && current.isValid() &&
            results_table->selectionModel()->isRowSelected(current.row(), QModelIndex())) {
            emit evidence_requested(current.row());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

int ResultsPage::append_result_row()
{
    const int row = results_table->rowCount();
    results_table->insertRow(row);
    return row;
}

void ResultsPage::mark_several_files(int row, bool several, bool counts)
{
    QTableWidgetItem* item = results_table->item(row, COL_STUDENT);
    if (!item)
        return;
    QFont font = item->font();
    font.setItalic(several && !counts);
    item->setFont(font);
    item->setForeground(several && !counts ? QColor(0x78, 0x90, 0x9c) : QColor(Qt::black));
    item->setData(Qt::UserRole, several ? (counts ? QStringLiteral("counts") : QStringLiteral("other")) : QString());
    item->setToolTip(!several ? QString()
                     : counts ? QStringLiteral("One of this student's files: this one counts.")
                              : QStringLiteral("One of this student's files: another one counts. Right-click and "
                                               "choose \u201CUse this file\u201D to use this one."));
}

void ResultsPage::fill_result_row(int row, const QString& student, const GradingResult& result)
{
    auto* student_item = new QTableWidgetItem(student);
    student_item->setFont(QFont(StyleConfig::FONT_FAMILY, 10, QFont::Bold));
    results_table->setItem(row, COL_STUDENT, student_item);

    // A file not marked has no grade to show, not even a 0.
    auto* grade_item = new QTableWidgetItem(result.marked() ? QString::number(result.grade) : QStringLiteral("\u2014"));
    if (!result.marked())
        grade_item->setToolTip(QStringLiteral("Not marked"));
    grade_item->setTextAlignment(Qt::AlignCenter);
    QFont grade_font;
    grade_font.setPointSize(12);
    grade_font.setBold(true);
    grade_item->setFont(grade_font);
    grade_item->setForeground(QColor(result.marked() ? grade_colour(result.grade) : StyleConfig::ERROR));
    results_table->setItem(row, COL_GRADE, grade_item);

    // The row's height shows three lines; the tooltip shows them all. Escaped, as a tooltip that
    // merely looks like markup (a reason quoting "<b>") would be read as such.
    const QString summary = result_summary_lines(result).join(QLatin1Char('\n'));
    auto* summary_item = new QTableWidgetItem(summary);
    summary_item->setToolTip(QStringLiteral("<p style=\"white-space: pre\">") + summary.toHtmlEscaped() +
                             QStringLiteral("</p>"));
    results_table->setItem(row, COL_FEEDBACK, summary_item);

    auto* cell = new QWidget();
    auto* cell_layout = new QHBoxLayout(cell);
    cell_layout->setContentsMargins(5, 5, 5, 5);
    auto* button = new QPushButton(QStringLiteral("PDF Receipt"), cell);
    button->setObjectName(QStringLiteral("btn_receipt"));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(receipt_button_style());
    button->setEnabled(receipts_enabled_);
    button->setAccessibleName(QStringLiteral("PDF Receipt for ") + student);
    connect(button, &QPushButton::clicked, this, [this, row] { emit receipt_requested(row); });
    cell_layout->addWidget(button);
    results_table->setCellWidget(row, COL_ACTIONS, cell);
    auto* state_item = new QTableWidgetItem(state_name(Review::State::Marked));
    state_item->setTextAlignment(Qt::AlignCenter);
    state_item->setForeground(QColor(state_colour(Review::State::Marked)));
    results_table->setItem(row, COL_STATE, state_item);
    fit_content_columns(results_table, row);
    update_subtitle(result.assessment.isEmpty()
                        ? result.course_code
                        : result.course_code + QStringLiteral("\u00a0\u00b7\u00a0") +
                              QString(result.assessment).replace(QLatin1Char(' '), QChar(0xa0)));
}

void ResultsPage::show_review(int row, const MarkedSubmission& marked)
{
    QTableWidgetItem* grade_item = results_table->item(row, COL_GRADE);
    QTableWidgetItem* state_item = results_table->item(row, COL_STATE);
    if (!grade_item || !state_item)
        return;
    if (marked.result.marked()) {
        grade_item->setText(review_cells::mark_text(marked));
        grade_item->setForeground(QColor(grade_colour(final_grade(marked))));
        grade_item->setData(Qt::UserRole, is_adjusted(marked) ? QStringLiteral("adjusted") : QString());
    }
    const QString tooltip = review_cells::mark_tooltip(marked);
    grade_item->setToolTip(!marked.result.marked()
                               ? QStringLiteral("Not marked") +
                                     (tooltip.isEmpty() ? QString() : QStringLiteral("<br>") + tooltip)
                               : tooltip);
    state_item->setText(review_cells::state_text(marked));
    state_item->setForeground(QColor(state_colour(marked.review.state)));
    QFont state_font = state_item->font();
    state_font.setBold(marked.review.state == Review::State::Released);
    state_item->setFont(state_font);
    fit_content_columns(results_table, row);
}

void ResultsPage::update_subtitle(const QString& course)
{
    const int count = results_table->rowCount();
    if (count == 0) {
        lbl_subtitle->setText(SUBTITLE);
        return;
    }
    // The course and the count wrap as one, never "50" on one line and "results" on the next.
    QString text = SUBTITLE + QStringLiteral(" \u00b7 ");
    if (!course.isEmpty())
        text += course + QStringLiteral("\u00a0\u00b7\u00a0");
    text += QString::number(count) + (count == 1 ? QStringLiteral("\u00a0result") : QStringLiteral("\u00a0results"));
    lbl_subtitle->setText(text);
}

void ResultsPage::clear_results()
{
    results_table->setRowCount(0);
    update_subtitle(QString());
    exports_shown_ = false;
    btn_batch->hide();
    btn_csv->hide();
    btn_class_summary->hide();
    review_bar->hide();
    update_lms_export_button();
    set_receipts_enabled(false);
    update_review_buttons();
}

void ResultsPage::show_export_buttons()
{
    exports_shown_ = true;
    btn_batch->show();
    btn_csv->show();
    btn_class_summary->show();
    review_bar->show();
    update_lms_export_button();
    set_receipts_enabled(true);
    update_review_buttons();
}

void ResultsPage::set_lms_export(const QString& text)
{
    btn_lms_export->setText(text);
    if (!text.isEmpty())
        btn_lms_export->setAccessibleName(text);
    QSizePolicy policy = btn_lms_export->sizePolicy();
    policy.setRetainSizeWhenHidden(!text.isEmpty());
    btn_lms_export->setSizePolicy(policy);
    update_lms_export_button();
    arrange_top_bar();
}

void ResultsPage::update_lms_export_button()
{
    btn_lms_export->setVisible(exports_shown_ && !btn_lms_export->text().isEmpty());
}

void ResultsPage::set_receipts_enabled(bool enabled)
{
    receipts_enabled_ = enabled;
    for (QPushButton* button : results_table->findChildren<QPushButton*>(QStringLiteral("btn_receipt")))
        button->setEnabled(enabled);
}

void ResultsPage::set_workflow(bool on)
{
    workflow_ = on;
    chk_workflow->setChecked(on);
    chk_workflow->setEnabled(true);
    results_table->setColumnHidden(COL_STATE, !on);
    update_review_buttons();
}

QVector<int> ResultsPage::selected_rows() const
{
    QVector<int> rows;
    for (const QModelIndex& index : results_table->selectionModel()->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

int ResultsPage::single_selected_row() const
{
    const QVector<int> rows = selected_rows();
    return rows.size() == 1 ? rows.constFirst() : -1;
}

void ResultsPage::update_review_buttons()
{
    // Like the receipts: only once the run has ended, when the results are stored.
    const bool usable = receipts_enabled_ && results_table->rowCount() > 0;
    const int selected = selected_rows().size();
    btn_adjust->setEnabled(usable && selected == 1);
    btn_comment->setEnabled(usable && selected == 1);
    btn_mark_reviewed->setEnabled(usable && selected > 0);
    btn_withdraw->setEnabled(usable && selected == 1);
    btn_release->setEnabled(usable);
    for (QPushButton* button : {btn_mark_reviewed, btn_withdraw, btn_release})
        button->setVisible(workflow_);
}
