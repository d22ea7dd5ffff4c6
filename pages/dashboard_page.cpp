#include "pages/dashboard_page.h"

#include "batch/intake.h"
#include "submission/several_files.h"
#include "ui/background_queue.h"
#include "ui/file_dialogs.h"
#include "ui/message_dialog.h"
#include "ui/page_parts.h"
#include "ui/style_sheet.h"

#include <QAction>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyleOptionComboBox>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <optional>

namespace {

const QString DROP_HINT = QStringLiteral("Drop DOCX or PDF files here");

bool is_document(const QFileInfo& file)
{
    const QString suffix = file.suffix().toLower();
    return suffix == QLatin1String("docx") || suffix == QLatin1String("pdf");
}

// The local folders, documents and zips of a drag; anything else it carries is not for the queue.
QStringList droppable_paths(const QMimeData& data)
{
    QStringList paths;
    for (const QUrl& url : data.urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = QDir::cleanPath(url.toLocalFile());
        const QFileInfo info(path);
        if (info.isDir() || is_document(info) || is_zip_path(path))
            paths.append(path);
    }
    return paths;
}

// Whether the pointer says the drag can be dropped.
bool worth_dropping(const QMimeData* data)
{
    return data && !droppable_paths(*data).isEmpty();
}

// The queue's table: takes dropped files and folders, and says so while it is empty.
class QueueTable : public QTableWidget
{
public:
    QueueTable(std::function<void(const QMimeData&)> on_drop, QWidget* parent)
        : QTableWidget(0, 2, parent)
        , on_drop_(std::move(on_drop))
    {
        // Drops land on the viewport, the widget under the pointer.
        setAcceptDrops(true);
        viewport()->setAcceptDrops(true);
        setDragDropMode(QAbstractItemView::DropOnly);
    }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override { accept_if_droppable(event); }
    void dragMoveEvent(QDragMoveEvent* event) override { accept_if_droppable(event); }
    void dropEvent(QDropEvent* event) override
    {
        if (!worth_dropping(event->mimeData())) {
            event->ignore();
            return;
        }
        event->acceptProposedAction();
        on_drop_(*event->mimeData());
    }

    void paintEvent(QPaintEvent* event) override
    {
        QTableWidget::paintEvent(event);
        if (rowCount() > 0)
            return;
        QPainter painter(viewport());
        painter.setPen(QColor(0x78, 0x90, 0x9c));
        painter.drawText(viewport()->rect().adjusted(10, 10, -10, -10), Qt::AlignCenter | Qt::TextWordWrap, DROP_HINT);
    }

private:
    void accept_if_droppable(QDropEvent* event)
    {
        if (worth_dropping(event->mimeData()))
            event->acceptProposedAction();
        else
            event->ignore();
    }

    std::function<void(const QMimeData&)> on_drop_;
};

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

// How long a course code is left alone before its assessments are read.
constexpr int COURSE_IDLE_MS = 500;
// The fields' column and the rules box at their narrowest: the window's minimum width is theirs.
constexpr int FIELD_MIN_WIDTH = 180;
constexpr int RULES_MIN_WIDTH = 180;
// The rules box never asks for less; at the window's minimum size its words scroll.
constexpr int RULES_MIN_HEIGHT = 100;
// On a short screen the keyword box gives up height down to two lines.
constexpr int RUBRIC_MIN_HEIGHT = 60;

// The rules box: as tall as its wrapped words at the width it is given, so that the card gives it
// all they need when it can; in a window too short for that, they scroll rather than being cut off.
class RulesArea : public QScrollArea
{
public:
    explicit RulesArea(QWidget* parent)
        : QScrollArea(parent)
    {
    }

    QSize minimumSizeHint() const override { return QSize(RULES_MIN_WIDTH, RULES_MIN_HEIGHT); }
    QSize sizeHint() const override
    {
        return QSize(RULES_MIN_WIDTH, std::max(RULES_MIN_HEIGHT, words_height(std::max(RULES_MIN_WIDTH, width()))));
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QScrollArea::resizeEvent(event);
        if (event->size().width() != event->oldSize().width())
            updateGeometry();
    }

private:
    // Measured as if the scroll bar were shown: given that height, the words need none, whereas
    // measured without it, a scroll bar once shown would narrow them into needing it still.
    int words_height(int width) const
    {
        if (!widget())
            return 0;
        const int inner = width - 2 * frameWidth() - verticalScrollBar()->sizeHint().width();
        return widget()->heightForWidth(inner) + 2 * frameWidth();
    }
};

// The assessment field: styled as the line edits are, which leaves the drop-down without the
// style's arrow; it draws its own, so the field still says it has a list.
class AssessmentBox : public QComboBox
{
public:
    explicit AssessmentBox(QWidget* parent)
        : QComboBox(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QComboBox::paintEvent(event);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        const QRect button = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
        const QPointF centre = QRectF(button).center();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x45, 0x5a, 0x64));
        const QPointF arrow[] = {centre + QPointF(-5, -2.5), centre + QPointF(5, -2.5), centre + QPointF(0, 3.5)};
        painter.drawPolygon(arrow, 3);
    }
};

}  // namespace

DashboardPage::DashboardPage(SubmissionIntake& intake, QWidget* parent)
    : QWidget(parent)
    , intake_(intake)
    , opener_(new BackgroundQueue(this))
    , reader_(new BackgroundQueue(this))
    , course_idle_(new QTimer(this))
{
    reader_->setObjectName(QStringLiteral("assessments_reader"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 40, 40, 40);

    layout->addWidget(page_title(QStringLiteral("System Configuration"), QStringLiteral("lbl_dashboard_title"), this));

    auto* subtitle =
        new QLabel(QStringLiteral("Brinmoor University | Automated Formatting & Content Analysis Engine"), this);
    subtitle->setObjectName(QStringLiteral("lbl_dashboard_subtitle"));
    subtitle->setTextFormat(Qt::PlainText);  // the "&" is text, not markup
    subtitle->setWordWrap(true);             // on a narrow screen it takes two lines, not the width
    subtitle->setStyleSheet(QStringLiteral("color: #F57F17; font-size: 16px; margin-bottom: 20px;"));
    layout->addWidget(subtitle);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("splitter_dashboard"));
    splitter->setHandleWidth(15);

    // Grading criteria
    QGroupBox* criteria = card(QStringLiteral("Grading Criteria"), splitter);
    criteria->setObjectName(QStringLiteral("box_criteria"));
    auto* criteria_layout = static_cast<QVBoxLayout*>(criteria->layout());
    // The assessment's fields on the left, how it is marked on the right: the scheme's words stand
    // in a column of their own, the card's whole height, so they are read whole on a laptop screen.
    auto* top = new QHBoxLayout();
    top->setSpacing(15);
    auto* fields = new QVBoxLayout();
    fields->setSpacing(4);  // a label sits on its field
    QLabel* course_label = bold_label(QStringLiteral("Course Code:"), criteria);
    fields->addWidget(course_label);
    txt_course_code = new QLineEdit(criteria);
    txt_course_code->setObjectName(QStringLiteral("txt_course_code"));
    txt_course_code->setPlaceholderText(QStringLiteral("e.g. CS11"));
    txt_course_code->setAccessibleName(QStringLiteral("Course code"));
    txt_course_code->setMinimumWidth(FIELD_MIN_WIDTH);
    course_label->setBuddy(txt_course_code);
    fields->addWidget(txt_course_code);
    fields->addSpacing(8);
    QLabel* assessment_label = bold_label(QStringLiteral("Assessment:"), criteria);
    fields->addWidget(assessment_label);
    cmb_assessment = new AssessmentBox(criteria);
    cmb_assessment->setObjectName(QStringLiteral("cmb_assessment"));
    cmb_assessment->setEditable(true);
    // A title typed is the run's; the list holds only what the database has.
    cmb_assessment->setInsertPolicy(QComboBox::NoInsert);
    // A long stored title must not widen the card, and with it the window's minimum size.
    cmb_assessment->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cmb_assessment->setMinimumContentsLength(8);
    cmb_assessment->setMinimumWidth(FIELD_MIN_WIDTH);
    cmb_assessment->completer()->setCaseSensitivity(Qt::CaseSensitive);  // "essay 1" is not "Essay 1"
    cmb_assessment->lineEdit()->setPlaceholderText(QStringLiteral("Unnamed (the course's own)"));
    cmb_assessment->setAccessibleName(QStringLiteral("Assessment"));
    cmb_assessment->lineEdit()->setAccessibleName(QStringLiteral("Assessment"));
    cmb_assessment->view()->setAccessibleName(QStringLiteral("Stored assessments of the course"));
    // The fields' look; the line edit inside is the field's text, not a second field.
    cmb_assessment->setStyleSheet(
        QStringLiteral("QComboBox { border: 2px solid #cfd8dc; border-radius: 6px; padding: 6px 8px; "
                       "background-color: #fafafa; }"
                       "QComboBox:focus { border: 2px solid ") +
        StyleConfig::NAV_BG +
        QStringLiteral("; background-color: white; }"
                       "QComboBox QLineEdit { border: none; padding: 0px; background: transparent; }"
                       "QComboBox::drop-down { border: none; width: 24px; }"
                       "QComboBox::down-arrow { image: none; }"));
    assessment_label->setBuddy(cmb_assessment->lineEdit());
    fields->addWidget(cmb_assessment);
    fields->addSpacing(8);
    QLabel* lecturer_label = bold_label(QStringLiteral("Lecturer Name:"), criteria);
    fields->addWidget(lecturer_label);
    txt_lecturer = new QLineEdit(criteria);
    txt_lecturer->setObjectName(QStringLiteral("txt_lecturer"));
    txt_lecturer->setPlaceholderText(QStringLiteral("e.g. Dr. M. Teskaro"));
    txt_lecturer->setAccessibleName(QStringLiteral("Lecturer name"));
    txt_lecturer->setMinimumWidth(FIELD_MIN_WIDTH);
    lecturer_label->setBuddy(txt_lecturer);
    fields->addWidget(txt_lecturer);
    fields->addSpacing(12);
    // Beside the rules box it changes, before the keywords it fills.
    btn_edit_scheme = themed_button(QStringLiteral("Edit Scheme\u2026"), QStringLiteral("btn_edit_scheme"),
                                    ButtonLook::Secondary, criteria);
    btn_edit_scheme->setAccessibleName(QStringLiteral("Edit marking scheme"));
    connect(btn_edit_scheme, &QPushButton::clicked, this, &DashboardPage::edit_scheme_requested);
    fields->addWidget(btn_edit_scheme, 0, Qt::AlignLeft);
    fields->addSpacing(12);
    QLabel* rubric_label = bold_label(QStringLiteral("Content Rubric Keywords:"), criteria);
    fields->addWidget(rubric_label);
    txt_rubric = new QTextEdit(criteria);
    txt_rubric->setObjectName(QStringLiteral("txt_rubric"));
    txt_rubric->setAcceptRichText(false);  // the rubric is read as plain text
    txt_rubric->setPlaceholderText(QStringLiteral("Enter keywords..."));
    txt_rubric->setMaximumHeight(100);
    txt_rubric->setMinimumHeight(RUBRIC_MIN_HEIGHT);
    txt_rubric->setTabChangesFocus(true);  // keywords need no tabs; Tab leaves the field
    txt_rubric->setAccessibleName(QStringLiteral("Content rubric keywords"));
    rubric_label->setBuddy(txt_rubric);
    fields->addWidget(txt_rubric);
    fields->addStretch();
    top->addLayout(fields, 1);

    lbl_rules = new QLabel(criteria);
    lbl_rules->setObjectName(QStringLiteral("lbl_rules"));
    lbl_rules->setTextFormat(Qt::RichText);
    lbl_rules->setWordWrap(true);
    lbl_rules->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbl_rules->setStyleSheet(QStringLiteral(
        "color: #455a64; background: #e0f2f1; padding: 5px; border-radius: 8px; border: 1px solid #b2dfdb;"));
    scroll_rules = new RulesArea(criteria);
    scroll_rules->setObjectName(QStringLiteral("scroll_rules"));
    scroll_rules->setWidgetResizable(true);
    scroll_rules->setFrameShape(QFrame::NoFrame);
    scroll_rules->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_rules->setFocusPolicy(Qt::NoFocus);  // read, not worked in: Tab goes on to the fields
    scroll_rules->setStyleSheet(QStringLiteral("QScrollArea#scroll_rules, QScrollArea#scroll_rules > QWidget "
                                               "{ background: transparent; border: none; }"));
    scroll_rules->setWidget(lbl_rules);
    // As tall as its words where the card has the room, not taller.
    top->addWidget(scroll_rules, 1, Qt::AlignTop);
    criteria_layout->addLayout(top);
    criteria_layout->addStretch();
    connect(txt_rubric, &QTextEdit::textChanged, this, &DashboardPage::update_rules);

    // A course's assessments are read once its code is left alone or its editing finishes.
    course_idle_->setSingleShot(true);
    course_idle_->setInterval(COURSE_IDLE_MS);
    connect(txt_course_code, &QLineEdit::textChanged, course_idle_, qOverload<>(&QTimer::start));
    connect(txt_course_code, &QLineEdit::editingFinished, this, [this] {
        course_idle_->stop();
        read_assessments();
    });
    connect(course_idle_, &QTimer::timeout, this, [this] { read_assessments(); });
    connect(cmb_assessment, &QComboBox::currentTextChanged, this, [this] {
        // Another title: choosing the stored one again takes its scheme again.
        if (course_code() + QLatin1Char('\n') + assessment() != taken_)
            taken_.clear();
    });
    connect(cmb_assessment, qOverload<int>(&QComboBox::activated), this, &DashboardPage::take_chosen_assessment);
    connect(cmb_assessment->lineEdit(), &QLineEdit::editingFinished, this, &DashboardPage::take_chosen_assessment);

    // Submission queue
    QGroupBox* queue = card(QStringLiteral("Assignment Submission Queue"), splitter);
    queue->setObjectName(QStringLiteral("box_queue"));
    auto* queue_layout = static_cast<QVBoxLayout*>(queue->layout());
    file_table = new QueueTable([this](const QMimeData& data) { drop_paths(data); }, queue);
    file_table->setObjectName(QStringLiteral("file_table"));
    file_table->setAccessibleName(QStringLiteral("Submission queue"));
    file_table->setAccessibleDescription(DROP_HINT);
    file_table->setHorizontalHeaderLabels({QStringLiteral("Student / File"), QStringLiteral("Type")});
    file_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    file_table->setShowGrid(false);
    file_table->setAlternatingRowColors(true);
    // A view of the queue: an edited cell would change nothing that is marked.
    file_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    file_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    file_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    file_table->setTabKeyNavigation(false);  // Tab moves on to the buttons; arrows move between rows
    queue_layout->addWidget(file_table);

    act_remove = new QAction(QStringLiteral("Remove"), this);
    act_remove->setObjectName(QStringLiteral("act_remove"));
    act_remove->setShortcut(QKeySequence::Delete);
    act_remove->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    act_remove->setEnabled(false);
    file_table->addAction(act_remove);
    connect(act_remove, &QAction::triggered, this, &DashboardPage::remove_selected_files);
    connect(file_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { act_remove->setEnabled(file_table->selectionModel()->hasSelection()); });
    menu_queue = new QMenu(this);
    menu_queue->setObjectName(QStringLiteral("menu_queue"));
    menu_queue->addAction(act_remove);
    file_table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(file_table, &QWidget::customContextMenuRequested, this, &DashboardPage::show_queue_menu);

    lbl_queue_count = new QLabel(queue);
    lbl_queue_count->setObjectName(QStringLiteral("lbl_queue_count"));
    lbl_queue_count->setTextFormat(Qt::PlainText);
    lbl_queue_count->setStyleSheet(QStringLiteral("color: #78909c;"));
    queue_layout->addWidget(lbl_queue_count);

    auto* queue_buttons = new QHBoxLayout();
    QPushButton* btn_add =
        themed_button(QStringLiteral("+ Add Student Files"), QStringLiteral("btn_add"), ButtonLook::Secondary, queue);
    btn_add->setAccessibleName(QStringLiteral("Add student files"));
    QPushButton* btn_clear =
        themed_button(QStringLiteral("Clear List"), QStringLiteral("btn_clear"), ButtonLook::Secondary, queue);
    btn_clear->setAccessibleName(QStringLiteral("Clear list"));
    connect(btn_add, &QPushButton::clicked, this, &DashboardPage::load_files);
    connect(btn_clear, &QPushButton::clicked, this, &DashboardPage::clear_files);
    queue_buttons->addWidget(btn_add);
    queue_buttons->addWidget(btn_clear);
    queue_layout->addLayout(queue_buttons);

    splitter->addWidget(criteria);
    splitter->addWidget(queue);
    splitter->setSizes({640, 460});
    layout->addWidget(splitter, 1);  // the room a taller window has goes to the cards, not between the headings
    splitter_dashboard = splitter;
    box_criteria = criteria;
    box_queue = queue;
    layout_criteria = top;
    layout_fields = fields;

    // Action bar
    auto* actions = new QHBoxLayout();
    progress_bar = new QProgressBar(this);
    progress_bar->setObjectName(QStringLiteral("progress_bar"));
    progress_bar->setStyleSheet(QStringLiteral("QProgressBar { height: 25px; border-radius: 12px; "
                                               "background-color: #eceff1; border: 1px solid #cfd8dc; "
                                               "text-align: center; }"
                                               "QProgressBar::chunk { background-color: %1; border-radius: 12px; }")
                                    .arg(StyleConfig::ACCENT));
    progress_bar->setAccessibleName(QStringLiteral("Grading progress"));
    progress_bar->hide();
    actions->addWidget(progress_bar);
    btn_run =
        themed_button(QStringLiteral("START GRADING PROCESS"), QStringLiteral("btn_run"), ButtonLook::Action, this);
    btn_run->setMinimumHeight(50);
    btn_run->setAccessibleName(QStringLiteral("Start grading process"));
    connect(btn_run, &QPushButton::clicked, this, &DashboardPage::request_start);
    actions->addWidget(btn_run);
    layout->addLayout(actions);

    // Reading order: the criteria top to bottom, then the queue, then Start.
    setTabOrder(txt_course_code, cmb_assessment);
    setTabOrder(cmb_assessment, txt_lecturer);
    setTabOrder(txt_lecturer, btn_edit_scheme);
    setTabOrder(btn_edit_scheme, txt_rubric);
    setTabOrder(txt_rubric, file_table);
    setTabOrder(file_table, btn_add);
    setTabOrder(btn_add, btn_clear);
    setTabOrder(btn_clear, btn_run);

    update_queue_count();
    update_rules();
}

int DashboardPage::width_needed(bool side_by_side) const
{
    const QMargins page = layout()->contentsMargins();
    const QMargins card = box_criteria->layout()->contentsMargins();
    const int field_width = layout_fields->minimumSize().width();
    const int rules_width = scroll_rules->minimumSizeHint().width();
    const int criteria_width =
        card.left() + card.right() +
        (side_by_side ? field_width + layout_criteria->spacing() + rules_width : std::max(field_width, rules_width));
    const int queue_width = box_queue->minimumSizeHint().width();
    int width = side_by_side ? criteria_width + splitter_dashboard->handleWidth() + queue_width
                             : std::max(criteria_width, queue_width);
    for (int i = 0; i < layout()->count(); ++i) {
        if (layout()->itemAt(i)->widget() != splitter_dashboard)
            width = std::max(width, layout()->itemAt(i)->minimumSize().width());
    }
    return page.left() + page.right() + width;
}

void DashboardPage::lay_out_for(int width)
{
    const bool side_by_side = width >= width_needed(true);
    const Qt::Orientation orientation = side_by_side ? Qt::Horizontal : Qt::Vertical;
    if (splitter_dashboard->orientation() == orientation)
        return;
    splitter_dashboard->setOrientation(orientation);
    layout_criteria->setDirection(side_by_side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    updateGeometry();
}

QSize DashboardPage::minimumSizeHint() const
{
    // Narrower than the cards side by side, the page lays them out one above the other.
    return QSize(width_needed(false), QWidget::minimumSizeHint().height());
}

void DashboardPage::resizeEvent(QResizeEvent* event)
{
    lay_out_for(event->size().width());
    QWidget::resizeEvent(event);
}

void DashboardPage::load_files()
{
    add_paths(FileDialogs::get_open_file_names(this, QStringLiteral("Select Assignments"), QString(),
                                               QStringLiteral("Documents (*.docx *.pdf *.zip)")));
}

QStringList DashboardPage::queued_files() const
{
    QStringList paths;
    for (const SubmissionInput& input : files_to_process)
        paths.append(input.path);
    return paths;
}

DashboardPage::~DashboardPage()
{
    // A zip being opened is finished first (its files then go with it); the paths waiting are not.
    opener_->drop_waiting();
    delete opener_;
    reader_->drop_waiting();
    delete reader_;
}

void DashboardPage::add_paths(const QStringList& paths)
{
    for (const QString& path : paths) {
        if (path.isEmpty())
            continue;
        const QFileInfo info(path);
        // A file is queued at once, unless an earlier path is still being opened.
        if (!adding() && !info.isDir() && !is_zip_path(path)) {
            take(path, open_input(path));
            continue;
        }
        // A zip is taken out into the intake's folder, made here: the intake is the GUI thread's.
        QString folder;
        if (is_zip_path(path) && info.isFile()) {
            QString error;
            folder = intake_.prepare_extraction(error);
            if (folder.isEmpty()) {
                show_message(this, QStringLiteral("Error"), error, QStringLiteral("error"));
                continue;
            }
        }
        opening_.append(path);
        opener_->post([path, folder] { return open_input(path, folder); },
                      [this, path, clears = clears_](OpenedInput&& opened) {
                          if (clears != clears_)
                              return;
                          opening_.removeFirst();
                          take_arrived(path, std::move(opened));
                      });
    }
    update_queue_count();
    update_start();
}

void DashboardPage::take_arrived(const QString& path, OpenedInput&& opened)
{
    arrived_.emplace_back(path, std::move(opened));
    if (taking_)
        return;
    taking_ = true;
    while (!arrived_.empty()) {
        std::pair<QString, OpenedInput> next = std::move(arrived_.front());
        arrived_.pop_front();
        update_queue_count();
        take(next.first, std::move(next.second));
    }
    taking_ = false;
    update_queue_count();
    update_start();
}

void DashboardPage::take(const QString& path, OpenedInput&& opened)
{
    const IntakeResult taken = intake_.adopt(std::move(opened));
    report_refusals(taken);
    if (taken.zip) {
        report_zip(path, taken);
        for (const SubmissionInput& input : taken.inputs)
            queue_file(input);
        update_queue_count();
        return;
    }
    const QFileInfo info(path);
    bool added = false;
    if (taken.problem == IntakeResult::Problem::NotFound) {
        // Gone since it was chosen: queued as it is, its result then says it cannot be read.
        added = queue_file(SubmissionInput::of_file(path));
    } else {
        for (const SubmissionInput& input : taken.inputs)
            added = queue_file(input) || added;
    }
    // Saved files go beside the class's folder, not into the last student's sub-folder.
    if (added)
        FileDialogs::set_start_folder(info.isDir() ? path : info.absolutePath());
    update_queue_count();
}

void DashboardPage::update_start()
{
    btn_run->setEnabled(!running_ && !adding());
    if (adding())
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

bool DashboardPage::queue_file(const SubmissionInput& input)
{
    for (const SubmissionInput& queued : files_to_process) {
        if (queued.path == input.path)
            return false;
    }
    files_to_process.append(input);
    const int row = file_table->rowCount();
    file_table->insertRow(row);
    file_table->setItem(row, 0, new QTableWidgetItem(input.display));
    file_table->setItem(row, 1, new QTableWidgetItem(input.file_type()));
    return true;
}

void DashboardPage::report_refusals(const IntakeResult& taken)
{
    // Inputs queued before that now meet another student's file under their key leave the queue.
    for (const SubmissionInput& withdrawn : taken.withdrawn) {
        for (int row = files_to_process.size() - 1; row >= 0; --row) {
            if (files_to_process.at(row).path == withdrawn.path) {
                files_to_process.removeAt(row);
                file_table->removeRow(row);
            }
        }
    }
    QStringList warnings;
    for (const KeyConflict& conflict : taken.conflicts)
        warnings.append(conflict.message);
    if (!warnings.isEmpty())
        show_message(this, QStringLiteral("Two Students, One Key"), warnings.join(QStringLiteral("\n\n")),
                     QStringLiteral("warning"));
    if (!taken.notes.isEmpty())
        show_message(this, QStringLiteral("Skipped"), taken.notes.join(QLatin1Char('\n')));
}

void DashboardPage::report_zip(const QString& path, const IntakeResult& taken)
{
    if (taken.problem == IntakeResult::Problem::Unreadable) {
        show_message(this, QStringLiteral("Error"), taken.error, QStringLiteral("error"));
        return;
    }
    if (taken.problem == IntakeResult::Problem::AlreadyAdded) {
        show_message(this, QStringLiteral("Submissions"), taken.error);
        return;
    }
    QStringList lines{QFileInfo(path).fileName() + QStringLiteral(", ") + taken.zip_description + QStringLiteral(": ") +
                      QString::number(taken.inputs.size()) +
                      (taken.inputs.size() == 1 ? QStringLiteral(" file queued.") : QStringLiteral(" files queued."))};
    static constexpr int SHOWN = 5;
    const auto list = [&lines](const QStringList& items) {
        for (int i = 0; i < std::min(int(items.size()), SHOWN); ++i)
            lines.append(items.at(i));
        if (items.size() > SHOWN)
            lines.append(QStringLiteral("and ") + QString::number(items.size() - SHOWN) + QStringLiteral(" more"));
    };
    QStringList skipped;
    for (const SkippedEntry& entry : taken.skipped)
        skipped.append(QStringLiteral("Skipped ") + entry.entry_name + QStringLiteral(": ") + entry.reason);
    list(skipped);
    QStringList several;
    for (const SeveralFiles& student : students_with_several_files(taken.inputs))
        several.append(student.student + QStringLiteral(" handed in more than one file"));
    list(several);
    if (lines.size() > 1 || taken.inputs.isEmpty())
        show_message(this, QStringLiteral("Submissions"), lines.join(QLatin1Char('\n')),
                     taken.inputs.isEmpty() ? QStringLiteral("warning") : QStringLiteral("info"));
}

void DashboardPage::drop_paths(const QMimeData& data)
{
    add_paths(droppable_paths(data));
}

void DashboardPage::show_queue_menu(const QPoint& pos)
{
    // As in a file manager: the row under the pointer is what the menu acts on, unless it is
    // already part of the selection.
    const QModelIndex under = file_table->indexAt(pos);
    if (under.isValid() && !file_table->selectionModel()->isRowSelected(under.row(), QModelIndex()))
        file_table->selectRow(under.row());
    act_remove->setEnabled(file_table->selectionModel()->hasSelection());
    menu_queue->popup(file_table->viewport()->mapToGlobal(pos));
}

void DashboardPage::remove_selected_files()
{
    QList<int> rows;
    for (const QModelIndex& index : file_table->selectionModel()->selectedRows())
        rows.append(index.row());
    // From the bottom up, so the rows still to go keep their numbers.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (const int row : rows) {
        intake_.forget(files_to_process.at(row).path);
        files_to_process.removeAt(row);
        file_table->removeRow(row);
    }
    update_queue_count();
}

void DashboardPage::clear_files()
{
    // What is still being opened was asked for before the clear: it is not queued afterwards.
    opener_->drop_waiting();
    opening_.clear();
    ++clears_;
    files_to_process.clear();
    file_table->setRowCount(0);
    // The zips' extracted files go with the list, once no run is marking them.
    if (running_)
        clear_intake_after_run_ = true;
    else
        intake_.clear();
    update_queue_count();
    update_start();
}

void DashboardPage::update_queue_count()
{
    const int count = files_to_process.size();
    if (!opening_.isEmpty()) {
        const QString name = QFileInfo(QDir::cleanPath(opening_.first())).fileName();
        QString text =
            QStringLiteral("Opening ") + (name.isEmpty() ? opening_.first() : name) + QStringLiteral("\u2026");
        if (opening_.size() > 1)
            text += QStringLiteral(" (") + QString::number(opening_.size() - 1) + QStringLiteral(" more waiting)");
        lbl_queue_count->setText(text);
    } else if (count == 0) {
        lbl_queue_count->setText(QStringLiteral("No files queued"));
    } else if (count == 1) {
        lbl_queue_count->setText(QStringLiteral("1 file queued"));
    } else {
        lbl_queue_count->setText(QStringLiteral("%1 files queued").arg(count));
    }
    file_table->viewport()->update();  // the drop hint comes and goes with the rows
}

QString DashboardPage::lecturer() const
{
    return txt_lecturer->text();
}

void DashboardPage::set_running(bool running, int total)
{
    running_ = running;
    if (!running && clear_intake_after_run_ && files_to_process.isEmpty() && !adding()) {
        clear_intake_after_run_ = false;
        intake_.clear();
    }
    update_start();
    if (running) {
        progress_bar->setFormat(QStringLiteral("0 of %1").arg(total));
        progress_bar->setValue(0);
        progress_bar->show();
    } else {
        progress_bar->hide();
    }
}

void DashboardPage::set_progress(int percent, int done, int total)
{
    // The text first: whoever watches the value sees the count that goes with it.
    progress_bar->setFormat(QString::number(done) + QStringLiteral(" of ") + QString::number(total));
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
    // The run saves the scheme shown as the assessment's: the list's copy of it, once read again,
    // has nothing to take.
    taken_ = course_code + QLatin1Char('\n') + assessment();
    emit start_requested(files_to_process, course_code, assessment(), scheme());
}

QString DashboardPage::course_code() const
{
    return txt_course_code->text().trimmed();
}

QString DashboardPage::assessment() const
{
    return cmb_assessment->currentText().trimmed();
}

MarkingScheme DashboardPage::scheme() const
{
    MarkingScheme scheme = scheme_;
    scheme.content.keywords = rubric_keywords(txt_rubric->toPlainText());
    return scheme;
}

void DashboardPage::set_scheme(const MarkingScheme& scheme)
{
    scheme_ = scheme;
    // The box keeps what the lecturer typed when it gives the same keywords.
    if (rubric_keywords(txt_rubric->toPlainText()) != scheme.content.keywords)
        txt_rubric->setPlainText(scheme.content.keywords.join(QLatin1Char(' ')));
    update_rules();
}

void DashboardPage::update_rules()
{
    const MarkingScheme shown = scheme();
    // A size smaller than the fields': ten rules and more stand in a narrow column.
    QString text = QStringLiteral("<div style=\"font-size: 13px;\"><b>Marking scheme: ") + shown.name.toHtmlEscaped() +
                   QStringLiteral("</b>");
    for (const QString& line : scheme_in_words(shown))
        text += QStringLiteral("<br>\u2022 ") + line.toHtmlEscaped();
    lbl_rules->setText(text + QStringLiteral("</div>"));
    scroll_rules->updateGeometry();
}

void DashboardPage::set_database_ready(bool ready)
{
    database_ready_ = ready;
    if (ready && read_waiting_) {
        read_waiting_ = false;
        read_assessments(true);
    }
}

void DashboardPage::refresh_assessments()
{
    read_assessments(true);
}

void DashboardPage::read_assessments(bool force)
{
    const QString course = course_code();
    if (!force && course == asked_course_)
        return;
    asked_course_ = course;
    const int asked = ++reads_asked_;
    if (course.isEmpty()) {
        list_assessments(course, {}, QString());
        return;
    }
    if (!database_ready_) {
        read_waiting_ = true;
        return;
    }
    struct AssessmentsRead {
        QVector<Assessment> assessments;
        QString error;  // DatabaseError::reason, empty when read
    };
    reader_->post(
        [course] {
            AssessmentsRead read;
            try {
                read.assessments = DatabaseManager::get_assessments(course, DatabaseManager::WINDOW_BUSY_TIMEOUT_MS);
            } catch (const DatabaseError& error) {
                read.error = error.reason;
            }
            return read;
        },
        [this, asked, course](const AssessmentsRead& read) {
            // The lecturer has moved on to another course meanwhile.
            if (asked != reads_asked_ || course != course_code())
                return;
            list_assessments(course, read.assessments, read.error);
        });
}

void DashboardPage::list_assessments(const QString& course, const QVector<Assessment>& assessments,
                                     const QString& error)
{
    listed_course_ = course;
    listed_.clear();
    for (const Assessment& stored : assessments) {
        if (!stored.title.isEmpty())  // the unnamed one is the empty field, not an entry
            listed_.append(stored);
    }
    // Refilled under the lecturer's typing: the text and the cursor stay as they are.
    QLineEdit* edit = cmb_assessment->lineEdit();
    const QString text = edit->text();
    const int cursor = edit->cursorPosition();
    {
        const QSignalBlocker blocker(cmb_assessment);
        cmb_assessment->clear();
        for (const Assessment& stored : std::as_const(listed_))
            cmb_assessment->addItem(stored.title);
        cmb_assessment->setCurrentIndex(-1);
        if (edit->text() != text)
            edit->setText(text);
        edit->setCursorPosition(cursor);
    }
    // No message box for a list that is only a help: the title typed still works.
    cmb_assessment->setToolTip(error.isEmpty() ? QString()
                                               : QStringLiteral("The course's assessments cannot be read: ") + error);
    // A title typed before the list arrived is taken now, unless the lecturer is still typing it.
    if (!cmb_assessment->hasFocus())
        take_chosen_assessment();
}

void DashboardPage::take_chosen_assessment()
{
    const QString course = course_code();
    const QString title = assessment();
    if (title.isEmpty() || course != listed_course_)
        return;
    const QString key = course + QLatin1Char('\n') + title;
    if (key == taken_)
        return;
    for (const Assessment& stored : std::as_const(listed_)) {
        if (stored.title == title) {
            taken_ = key;
            set_scheme(stored.scheme);
            return;
        }
    }
}
