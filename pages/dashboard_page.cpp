#include "pages/dashboard_page.h"

#include "batch/intake.h"
#include "submission/several_files.h"
#include "ui/background_queue.h"
#include "ui/file_dialogs.h"
#include "ui/message_dialog.h"
#include "ui/page_parts.h"
#include "ui/style_sheet.h"

#include <QAction>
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
#include <QSet>
#include <QSplitter>
#include <QTableWidget>
#include <QTextEdit>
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

}  // namespace

DashboardPage::DashboardPage(SubmissionIntake& intake, QWidget* parent)
    : QWidget(parent)
    , intake_(intake)
    , opener_(new BackgroundQueue(this))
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
    QLabel* course_label = bold_label(QStringLiteral("Course Code:"), criteria);
    criteria_layout->addWidget(course_label);
    txt_course_code = new QLineEdit(criteria);
    txt_course_code->setObjectName(QStringLiteral("txt_course_code"));
    txt_course_code->setPlaceholderText(QStringLiteral("e.g. CS11"));
    txt_course_code->setAccessibleName(QStringLiteral("Course code"));
    course_label->setBuddy(txt_course_code);
    criteria_layout->addWidget(txt_course_code);
    criteria_layout->addSpacing(10);
    QLabel* lecturer_label = bold_label(QStringLiteral("Lecturer Name:"), criteria);
    criteria_layout->addWidget(lecturer_label);
    txt_lecturer = new QLineEdit(criteria);
    txt_lecturer->setObjectName(QStringLiteral("txt_lecturer"));
    txt_lecturer->setPlaceholderText(QStringLiteral("e.g. Dr. M. Teskaro"));
    txt_lecturer->setAccessibleName(QStringLiteral("Lecturer name"));
    lecturer_label->setBuddy(txt_lecturer);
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
    QLabel* rubric_label = bold_label(QStringLiteral("Content Rubric Keywords:"), criteria);
    criteria_layout->addWidget(rubric_label);
    txt_rubric = new QTextEdit(criteria);
    txt_rubric->setObjectName(QStringLiteral("txt_rubric"));
    txt_rubric->setAcceptRichText(false);  // the rubric is read as plain text
    txt_rubric->setPlaceholderText(QStringLiteral("Enter keywords..."));
    txt_rubric->setMaximumHeight(100);
    txt_rubric->setTabChangesFocus(true);  // keywords need no tabs; Tab leaves the field
    txt_rubric->setAccessibleName(QStringLiteral("Content rubric keywords"));
    rubric_label->setBuddy(txt_rubric);
    criteria_layout->addWidget(txt_rubric);
    criteria_layout->addStretch();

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
    setTabOrder(txt_course_code, txt_lecturer);
    setTabOrder(txt_lecturer, txt_rubric);
    setTabOrder(txt_rubric, file_table);
    setTabOrder(file_table, btn_add);
    setTabOrder(btn_add, btn_clear);
    setTabOrder(btn_clear, btn_run);

    update_queue_count();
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
                      QString::number(taken.inputs.size()) + QStringLiteral(" files queued.")};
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
    emit start_requested(files_to_process, txt_rubric->toPlainText(), course_code);
}
