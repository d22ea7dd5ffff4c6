#include "pages/results_page.h"

#include "pages/results_delegate.h"
#include "pages/results_model.h"
#include "ui/page_parts.h"
#include "ui/style_sheet.h"

#include <QAbstractItemView>
#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>
#include <vector>

namespace {

using Col = ResultsModel::Column;

const QString SUBTITLE = QStringLiteral("Review grades and generate official receipts");

// The view's own options for an item, which the delegate's size hints are measured with: the run's
// row, filtered out or not, is measured as the view would measure it.
class ResultsView : public QTableView
{
public:
    using QTableView::QTableView;
    // The delegate watches the viewport, which is destroyed before it: it stops watching while the
    // view is whole.
    ~ResultsView() override
    {
        if (QAbstractItemDelegate* delegate = itemDelegate())
            viewport()->removeEventFilter(delegate);
    }
    QStyleOptionViewItem item_options() const { return viewOptions(); }
};

// The export buttons appear when a run ends; their room is kept from the start, so the page (and
// the window's minimum size, which its layout sets) does not grow under the lecturer then.
void keep_room_when_hidden(QWidget* widget)
{
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

// What the filter offers, as the combo box keeps it in each entry's data.
struct Choice {
    ResultsFilter::Show show;
    QString criterion;
};

QVariant choice_data(ResultsFilter::Show show, const QString& criterion = QString())
{
    return QStringList{QString::number(int(show)), criterion};
}

Choice choice_of(const QVariant& data)
{
    const QStringList parts = data.toStringList();
    if (parts.size() != 2)
        return {ResultsFilter::Show::All, QString()};
    return {static_cast<ResultsFilter::Show>(parts.at(0).toInt()), parts.at(1)};
}

// The sum of the characters' advances in `font`, each measured once: no less than the text's own
// advance, as kerning only narrows it. -1 for text with characters beyond the Basic Multilingual
// Plane, whose advance is not one character's.
qreal summed_advance(const QFont& font, const QString& text)
{
    struct Table {
        QFont font;
        QFontMetricsF metrics;
        QHash<ushort, qreal> advances;
    };
    static std::vector<Table> tables;
    auto table = std::find_if(tables.begin(), tables.end(), [&](const Table& t) { return t.font == font; });
    if (table == tables.end()) {
        if (tables.size() > 8)
            tables.clear();
        tables.push_back({font, QFontMetricsF(font), {}});
        table = tables.end() - 1;
    }
    qreal sum = 0;
    for (const QChar c : text) {
        if (c.isSurrogate())
            return -1;
        auto known = table->advances.constFind(c.unicode());
        if (known == table->advances.constEnd())
            known = table->advances.insert(c.unicode(), table->metrics.horizontalAdvance(c));
        sum += known.value();
    }
    return sum;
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

    // Above the table: the search and the filter, and how many rows they let through.
    auto* filter_bar = new QWidget(this);
    filter_bar->setObjectName(QStringLiteral("filter_bar"));
    auto* filters = new QHBoxLayout(filter_bar);
    filters->setContentsMargins(0, 0, 0, 12);
    txt_search = new QLineEdit(filter_bar);
    txt_search->setObjectName(QStringLiteral("txt_search"));
    txt_search->setPlaceholderText(QStringLiteral("Search by name or identifier"));
    txt_search->setAccessibleName(QStringLiteral("Search results by name or identifier"));
    txt_search->setClearButtonEnabled(true);
    txt_search->setMaximumWidth(360);
    filters->addWidget(txt_search, 1);
    combo_filter = new QComboBox(filter_bar);
    combo_filter->setObjectName(QStringLiteral("combo_filter"));
    combo_filter->setAccessibleName(QStringLiteral("Show results"));
    combo_filter->view()->setAccessibleName(QStringLiteral("Show results"));
    // A long criterion's name must not widen the page.
    combo_filter->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo_filter->setMinimumContentsLength(22);
    filters->addWidget(combo_filter);
    lbl_shown = new QLabel(filter_bar);
    lbl_shown->setObjectName(QStringLiteral("lbl_shown"));
    lbl_shown->setStyleSheet(QStringLiteral("color: #78909c;"));
    filters->addWidget(lbl_shown);
    filters->addStretch();
    layout->addWidget(filter_bar);

    model_ = new ResultsModel(this);
    filter_ = new ResultsFilter(this);
    auto* view = new ResultsView(this);
    results_table = view;
    results_table->setObjectName(QStringLiteral("results_table"));
    results_table->setAccessibleName(QStringLiteral("Assessment results"));
    results_table->setModel(model_);
    delegate_ = new ResultsDelegate(results_table);
    results_table->setItemDelegate(delegate_);
    QHeaderView* header = results_table->horizontalHeader();
    header->setSectionResizeMode(Col::COL_FEEDBACK, QHeaderView::Stretch);
    header->setSectionResizeMode(Col::COL_ACTIONS, QHeaderView::Fixed);
    header->resizeSection(Col::COL_ACTIONS, 160);
    header->setSectionResizeMode(Col::COL_STATE, QHeaderView::Fixed);
    header->resizeSection(Col::COL_STATE, 110);
    header->moveSection(header->visualIndex(Col::COL_STATE), header->visualIndex(Col::COL_GRADE) + 1);
    reset_columns();
    results_table->setColumnHidden(Col::COL_STATE, true);  // until the assessment uses the workflow
    results_table->verticalHeader()->setDefaultSectionSize(70);
    results_table->setAlternatingRowColors(true);
    results_table->setStyleSheet(QStringLiteral("alternate-background-color: #f1f8e9;"));
    results_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    results_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    results_table->setShowGrid(false);
    results_table->setWordWrap(true);
    results_table->setTextElideMode(Qt::ElideRight);
    // The rows show the run's results; an edited cell would not change what receipts and the CSV say.
    results_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Sorted by a header's click; until then, and after a new run, in the run's order.
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    connect(header, &QHeaderView::sortIndicatorChanged, this, &ResultsPage::apply_filter);
    add_card_shadow(results_table);
    layout->addWidget(results_table);
    layout->addWidget(review_bar);
    // Reading order: the export buttons in the top bar, the search and the filter, then the table.
    setTabOrder(btn_class_summary, btn_lms_export);
    setTabOrder(btn_lms_export, btn_csv);
    setTabOrder(btn_csv, btn_batch);
    setTabOrder(btn_batch, txt_search);
    setTabOrder(txt_search, combo_filter);
    setTabOrder(combo_filter, results_table);
    setTabOrder(results_table, chk_workflow);
    setTabOrder(chk_workflow, btn_adjust);
    setTabOrder(btn_adjust, btn_comment);
    setTabOrder(btn_comment, btn_mark_reviewed);
    setTabOrder(btn_mark_reviewed, btn_withdraw);
    setTabOrder(btn_withdraw, btn_release);

    connect(results_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ResultsPage::update_review_buttons);
    connect(model_, &QAbstractItemModel::modelReset, this, &ResultsPage::update_shown_count);
    connect(results_table, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (const int row = result_row(index); row >= 0)
            emit evidence_requested(row);
    });
    connect(delegate_, &ResultsDelegate::receipt_clicked, this, [this](const QModelIndex& index) {
        if (const int row = result_row(index); row >= 0 && receipts_enabled_)
            emit receipt_requested(row);
    });
    results_table->installEventFilter(this);
    results_table->viewport()->installEventFilter(this);  // its width sets the name column's share
    connect(model_, &ResultsModel::choices_changed, this, &ResultsPage::update_filter_choices);
    connect(txt_search, &QLineEdit::textChanged, this, &ResultsPage::apply_filter);
    connect(combo_filter, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &ResultsPage::apply_filter);
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(filter_, signal, this, &ResultsPage::update_shown_count);
    connect(filter_, &QAbstractItemModel::modelReset, this, &ResultsPage::update_shown_count);
    connect(filter_, &QAbstractItemModel::layoutChanged, this, &ResultsPage::update_shown_count);

    // A row's menu: its receipt, which of a student's several files counts, the review's steps.
    act_receipt = new QAction(QStringLiteral("PDF Receipt"), this);
    act_receipt->setObjectName(QStringLiteral("act_receipt"));
    act_receipt->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    act_receipt->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(act_receipt);
    connect(act_receipt, &QAction::triggered, this, [this] {
        if (const int row = single_selected_row(); row >= 0 && receipts_enabled_)
            emit receipt_requested(row);
    });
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
    menu_row->addAction(act_receipt);
    menu_row->addSeparator();
    menu_row->addAction(act_use_file);
    menu_row->addSeparator();
    menu_row->addAction(act_adjust);
    menu_row->addAction(act_comment);
    results_table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(results_table, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        open_row_menu(results_table->indexAt(pos), results_table->viewport()->mapToGlobal(pos));
    });
    update_filter_choices();
    update_review_buttons();
    arrange_top_bar();
}

void ResultsPage::open_row_menu(const QModelIndex& shown, const QPoint& at)
{
    const int row = result_row(shown);
    if (row < 0)
        return;
    menu_for_row_ = row;
    results_table->selectRow(shown.row());
    results_table->setCurrentIndex(shown.sibling(shown.row(), Col::COL_STUDENT));
    // Only a file that does not count yet can be chosen.
    act_use_file->setEnabled(model_->index(row, Col::COL_STUDENT).data(Qt::UserRole).toString() ==
                             QLatin1String("other"));
    // The review is for a finished run's results, as the receipts are.
    act_adjust->setEnabled(receipts_enabled_);
    act_comment->setEnabled(receipts_enabled_);
    update_review_buttons();
    menu_row->popup(at);
}

int ResultsPage::result_row(const QModelIndex& shown) const
{
    if (!shown.isValid())
        return -1;
    if (shown.model() == model_)
        return shown.row();
    const QModelIndex source = filter_->mapToSource(shown);
    return source.isValid() ? source.row() : -1;
}

QModelIndex ResultsPage::shown_index(int row, int column) const
{
    const QModelIndex source = model_->index(row, column);
    return results_table->model() == model_ ? source : filter_->mapFromSource(source);
}

void ResultsPage::show_through_filter(bool on)
{
    // The filter maps every row, and in Qt's proxy each row added costs a walk over all of them:
    // a run of thousands spends seconds there. The table shows the rows as they are until the
    // lecturer sorts or filters them, and from the next run on again.
    QAbstractItemModel* wanted = on ? static_cast<QAbstractItemModel*>(filter_) : model_;
    if (results_table->model() == wanted)
        return;
    const QVector<int> selected = selected_rows();
    const int current = result_row(results_table->currentIndex());
    if (on)
        filter_->setSourceModel(model_);
    QItemSelectionModel* replaced = results_table->selectionModel();
    results_table->setModel(wanted);
    delete replaced;
    if (!on)
        filter_->setSourceModel(nullptr);
    connect(results_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ResultsPage::update_review_buttons);
    QItemSelection keep;
    for (const int row : selected) {
        const QModelIndex index = shown_index(row, Col::COL_STUDENT);
        if (index.isValid())
            keep.select(index, index);
    }
    results_table->selectionModel()->select(keep, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (const QModelIndex index = shown_index(current, Col::COL_STUDENT); index.isValid()) {
        results_table->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        results_table->scrollTo(index);
    }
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
    if (watched == results_table->viewport() && event->type() == QEvent::Resize)
        fit_name_column();
    if (watched != results_table)
        return QWidget::eventFilter(watched, event);
    // Not the view's activated(): some styles activate on a single click, which is for selecting.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const QModelIndex current = results_table->currentIndex();
        // Enter on the keypad carries the keypad modifier; Ctrl+Return is the window's Start.
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (enter && plain && current.isValid() &&
            results_table->selectionModel()->isRowSelected(current.row(), QModelIndex())) {
            if (const int row = result_row(current); row >= 0)
                emit evidence_requested(row);
            return true;
        }
    }
    // The menu key (or Shift+F10) opens the current row's menu beside it, not at the corner.
    if (event->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
        const QModelIndex current = results_table->currentIndex();
        if (current.isValid()) {
            const QRect cell = results_table->visualRect(current.sibling(current.row(), Col::COL_STUDENT));
            open_row_menu(current, results_table->viewport()->mapToGlobal(cell.center()));
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

int ResultsPage::append_result_row()
{
    return model_->append_row();
}

void ResultsPage::mark_several_files(int row, bool several, bool counts)
{
    model_->mark_several_files(row, several, counts);
    fit_content_columns(row);  // in italics a name may be wider
}

void ResultsPage::mark_similar(int row, const QString& partners)
{
    model_->mark_similar(row, partners);
    fit_content_columns(row);
}

void ResultsPage::fill_result_row(int row, const QString& student, const GradingResult& result)
{
    model_->fill_row(row, student, result);
    fit_content_columns(row);
    update_subtitle(result.assessment.isEmpty()
                        ? result.course_code
                        : result.course_code + QStringLiteral("\u00a0\u00b7\u00a0") +
                              QString(result.assessment).replace(QLatin1Char(' '), QChar(0xa0)));
}

void ResultsPage::show_review(int row, const MarkedSubmission& marked)
{
    model_->show_review(row, marked);
    fit_content_columns(row, marked.input.origin.late);
}

void ResultsPage::reset_columns()
{
    // An empty table fits the headers; with rows the columns grow as each row is filled (Qt's
    // ResizeToContents re-measures every row whenever one changes: about 17 ms per result at 1,000
    // rows), and the lecturer may widen the name's.
    QHeaderView* header = results_table->horizontalHeader();
    header->setSectionResizeMode(Col::COL_STUDENT, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(Col::COL_GRADE, QHeaderView::ResizeToContents);
    widest_name_ = 0;
    text_overhead_[0] = text_overhead_[1] = -1;
}

int ResultsPage::name_column_cap() const
{
    // The feedback takes the remaining width: a long name (an LMS's "1234567 · name") is cut
    // short, its whole text in the tooltip, rather than squeezing the feedback to nothing.
    const QHeaderView* header = results_table->horizontalHeader();
    int others = FEEDBACK_MIN_WIDTH;
    for (int col = 0; col < header->count(); ++col) {
        if (col != Col::COL_STUDENT && col != Col::COL_FEEDBACK && !header->isSectionHidden(col))
            others += header->sectionSize(col);
    }
    const int room = results_table->viewport()->width() - others;
    return qMax(NAME_MIN_WIDTH, qMin(qBound(140, results_table->viewport()->width() / 4, 320), room));
}

void ResultsPage::fit_table_minimum()
{
    // Narrower than this the feedback could not be read; the page scrolls instead (the window
    // puts its pages in a scroll area).
    const QHeaderView* header = results_table->horizontalHeader();
    int width = 2 * results_table->frameWidth() + results_table->verticalHeader()->sizeHint().width() +
                results_table->verticalScrollBar()->sizeHint().width() + NAME_MIN_WIDTH + FEEDBACK_MIN_WIDTH;
    for (int col = 0; col < header->count(); ++col) {
        if (col != Col::COL_STUDENT && col != Col::COL_FEEDBACK && !header->isSectionHidden(col))
            width += header->sectionSize(col);
    }
    if (results_table->minimumWidth() != width)
        results_table->setMinimumWidth(width);
}

void ResultsPage::fit_name_column()
{
    fit_table_minimum();
    if (widest_name_ == 0)
        return;
    QHeaderView* header = results_table->horizontalHeader();
    header->resizeSection(Col::COL_STUDENT,
                          qMax(header->sectionSizeHint(Col::COL_STUDENT), qMin(widest_name_, name_column_cap())));
}

int ResultsPage::needed_width(int row, int col, int fits)
{
    const QModelIndex index = model_->index(row, col);
    // Measuring a cell as the view does costs a text layout under the style sheet, and shaping the
    // names of a class of thousands was most of filling it. What the style adds around the text is
    // measured once; with it, the characters' advances tell which cells cannot be wider than
    // `fits`, and only the others are measured. A name with markers or in italics always is.
    int& overhead = text_overhead_[col == Col::COL_STUDENT ? 0 : 1];
    const bool plain = col != Col::COL_STUDENT || (index.data(Qt::UserRole).toString() != QLatin1String("other") &&
                                                   ResultsDelegate::markers(index).isEmpty());
    const QString text = index.data(Qt::DisplayRole).toString();
    const QFont font = qvariant_cast<QFont>(index.data(Qt::FontRole));
    if (plain && overhead >= 0) {
        const qreal bound = summed_advance(font, text);
        if (bound >= 0 && qCeil(bound) + overhead <= fits)
            return fits;
    }
    const QStyleOptionViewItem options = static_cast<const ResultsView*>(results_table)->item_options();
    const int width = delegate_->sizeHint(options, index).width();
    if (plain && overhead < 0)
        overhead = qMax(0, width - qCeil(QFontMetricsF(font).horizontalAdvance(text)));
    return qMax(width, fits);
}

void ResultsPage::fit_content_columns(int row, bool name_too)
{
    if (row < 0 || row >= model_->rowCount())
        return;
    QHeaderView* header = results_table->horizontalHeader();
    if (header->sectionResizeMode(Col::COL_STUDENT) != QHeaderView::Interactive) {
        header->setSectionResizeMode(Col::COL_STUDENT, QHeaderView::Interactive);
        header->setSectionResizeMode(Col::COL_GRADE, QHeaderView::Fixed);
        widest_name_ = header->sectionSizeHint(Col::COL_STUDENT);
        header->resizeSection(Col::COL_STUDENT, widest_name_);
        header->resizeSection(Col::COL_GRADE, header->sectionSizeHint(Col::COL_GRADE));
    }
    if (name_too) {
        const int name = needed_width(row, Col::COL_STUDENT, widest_name_);
        if (name > widest_name_) {
            widest_name_ = name;
            fit_name_column();
        }
    }
    const int current = header->sectionSize(Col::COL_GRADE);
    const int grade = needed_width(row, Col::COL_GRADE, current);
    if (grade > current) {
        header->resizeSection(Col::COL_GRADE, grade);
        fit_table_minimum();
    }
}

void ResultsPage::update_filter_choices()
{
    // Rebuilt as the rows bring new criteria; the lecturer's choice stays while it is offered.
    const QVariant chosen = combo_filter->currentData();
    const QSignalBlocker quiet(combo_filter);
    combo_filter->clear();
    combo_filter->addItem(QStringLiteral("All results"), choice_data(ResultsFilter::Show::All));
    combo_filter->addItem(QStringLiteral("Not marked"), choice_data(ResultsFilter::Show::NotMarked));
    for (const QString& criterion : model_->lost_criteria())
        combo_filter->addItem(QStringLiteral("Lost marks on ") + criterion,
                              choice_data(ResultsFilter::Show::LostMarksOn, criterion));
    if (model_->any_similar())
        combo_filter->addItem(QStringLiteral("Shares text"), choice_data(ResultsFilter::Show::SharesText));
    if (model_->any_late())
        combo_filter->addItem(QStringLiteral("Handed in late"), choice_data(ResultsFilter::Show::Late));
    const int again = combo_filter->findData(chosen);
    combo_filter->setCurrentIndex(again >= 0 ? again : 0);
    if (again < 0)
        apply_filter();
}

void ResultsPage::apply_filter()
{
    const Choice choice = choice_of(combo_filter->currentData());
    QHeaderView* header = results_table->horizontalHeader();
    filter_->set_search(txt_search->text());
    filter_->set_show(choice.show, choice.criterion);
    show_through_filter(filter_->filtering() || header->sortIndicatorSection() >= 0);
    if (results_table->model() == filter_)
        filter_->sort(header->sortIndicatorSection(), header->sortIndicatorOrder());
    update_shown_count();
    update_review_buttons();
}

void ResultsPage::update_shown_count()
{
    const int all = model_->rowCount();
    const int shown = results_table->model()->rowCount();
    lbl_shown->setText(results_table->model() == filter_ && filter_->filtering()
                           ? QString::number(shown) + QStringLiteral(" of ") + QString::number(all) +
                                 (all == 1 ? QStringLiteral(" result shown") : QStringLiteral(" results shown"))
                           : QString());
}

void ResultsPage::update_subtitle(const QString& course)
{
    const int count = model_->rowCount();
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
    // A new set of results: in their own order, everything shown, the columns from the headers.
    results_table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    txt_search->clear();
    combo_filter->setCurrentIndex(0);
    model_->clear();
    reset_columns();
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
    set_receipts_enabled(!receipts_busy_);
    update_review_buttons();
}

void ResultsPage::set_receipts_busy(bool busy)
{
    receipts_busy_ = busy;
    btn_batch->setEnabled(!busy);
    set_receipts_enabled(exports_shown_ && !busy);
    update_review_buttons();
}

void ResultsPage::set_grade_sheet_busy(bool busy)
{
    btn_csv->setEnabled(!busy);
}

void ResultsPage::set_lms_export_busy(bool busy)
{
    btn_lms_export->setEnabled(!busy);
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
    model_->set_receipts_enabled(enabled);
}

void ResultsPage::set_workflow(bool on)
{
    workflow_ = on;
    chk_workflow->setChecked(on);
    chk_workflow->setEnabled(true);
    results_table->setColumnHidden(Col::COL_STATE, !on);
    fit_name_column();
    update_review_buttons();
}

QVector<int> ResultsPage::selected_rows() const
{
    QVector<int> rows;
    for (const QModelIndex& index : results_table->selectionModel()->selectedRows()) {
        if (const int row = result_row(index); row >= 0)
            rows.append(row);
    }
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
    const bool usable = receipts_enabled_ && model_->rowCount() > 0;
    const int selected = selected_rows().size();
    btn_adjust->setEnabled(usable && selected == 1);
    btn_comment->setEnabled(usable && selected == 1);
    btn_mark_reviewed->setEnabled(usable && selected > 0);
    btn_withdraw->setEnabled(usable && selected == 1);
    btn_release->setEnabled(usable);
    act_receipt->setEnabled(usable && selected == 1);
    for (QPushButton* button : {btn_mark_reviewed, btn_withdraw, btn_release})
        button->setVisible(workflow_);
}
