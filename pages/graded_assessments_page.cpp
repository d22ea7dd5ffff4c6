#include "pages/graded_assessments_page.h"

#include "storage/database_manager.h"
#include "ui/background_queue.h"
#include "ui/message_dialog.h"
#include "ui/page_parts.h"
#include "ui/style_sheet.h"

#include <QEvent>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

constexpr int MAX_CARDS_PER_ROW = 4;
constexpr int CARD_WIDTH = 200;
constexpr int CARD_HEIGHT = 120;
constexpr int CARD_SPACING = 20;
constexpr int PASS_GRADE = 50;

// A button reads "&" as a mnemonic marker; a course code is shown as typed.
QString button_text(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return escaped;
}

// Holds back repaints of a widget while it is refilled, so it is drawn once at the end.
class UpdatesPaused
{
public:
    explicit UpdatesPaused(QWidget* widget)
        : widget_(widget)
        , was_enabled_(widget->updatesEnabled())
    {
        widget_->setUpdatesEnabled(false);
    }
    ~UpdatesPaused() { widget_->setUpdatesEnabled(was_enabled_); }
    UpdatesPaused(const UpdatesPaused&) = delete;
    UpdatesPaused& operator=(const UpdatesPaused&) = delete;

private:
    QWidget* widget_;
    bool was_enabled_;
};

// Each card shown into a visible grid would lay the whole grid out again, quadratic in the number
// of courses; shown again as a whole, the grid lays out and polishes its cards once.
class HiddenWhileRebuilt
{
public:
    explicit HiddenWhileRebuilt(QWidget* widget)
        : widget_(widget)
    {
        widget_->hide();
    }
    ~HiddenWhileRebuilt() { widget_->show(); }
    HiddenWhileRebuilt(const HiddenWhileRebuilt&) = delete;
    HiddenWhileRebuilt& operator=(const HiddenWhileRebuilt&) = delete;

private:
    QWidget* widget_;
};

}  // namespace

GradedAssessmentsPage::GradedAssessmentsPage(QWidget* parent)
    : QWidget(parent)
    , reader_(new BackgroundQueue(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 40, 40, 40);

    layout->addWidget(
        page_title(QStringLiteral("Graded Assessments Database"), QStringLiteral("lbl_graded_title"), this));
    layout->addWidget(page_subtitle(QStringLiteral("Browse historical records by course code"),
                                    QStringLiteral("lbl_graded_subtitle"), this));
    lbl_loading = new QLabel(QStringLiteral("Loading\u2026"), this);
    lbl_loading->setObjectName(QStringLiteral("lbl_loading"));
    lbl_loading->setStyleSheet(QStringLiteral("color: #78909c; font-style: italic;"));
    // Its room is kept while hidden, so the page does not jump each time a read starts and ends.
    QSizePolicy keep_room = lbl_loading->sizePolicy();
    keep_room.setRetainSizeWhenHidden(true);
    lbl_loading->setSizePolicy(keep_room);
    lbl_loading->hide();
    layout->addWidget(lbl_loading);
    layout->addSpacing(20);

    inner_stack = new QStackedWidget(this);
    inner_stack->setObjectName(QStringLiteral("inner_stack"));
    layout->addWidget(inner_stack);

    // Course view: a grid of cards in a scroll area.
    view_courses = new QWidget(inner_stack);
    view_courses->setObjectName(QStringLiteral("view_courses"));
    auto* courses_layout = new QVBoxLayout(view_courses);
    courses_layout->setContentsMargins(0, 0, 0, 0);
    scroll_courses = new QScrollArea(view_courses);
    scroll_courses->setObjectName(QStringLiteral("scroll_courses"));
    scroll_courses->setAccessibleName(QStringLiteral("Courses"));
    scroll_courses->setWidgetResizable(true);
    // Scoped by name: as a bare declaration list it would cascade to the cards and strip their look.
    scroll_courses->setStyleSheet(QStringLiteral("QScrollArea#scroll_courses, QWidget#qt_scrollarea_viewport, "
                                                 "QWidget#courses_container "
                                                 "{ background-color: transparent; border: none; }"));
    courses_container = new QWidget();
    courses_container->setObjectName(QStringLiteral("courses_container"));
    courses_grid = new QGridLayout(courses_container);
    courses_grid->setObjectName(QStringLiteral("courses_grid"));
    courses_grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    courses_grid->setSpacing(CARD_SPACING);
    scroll_courses->setWidget(courses_container);
    // The cards re-flow to the width instead: a card is never cut off behind a scroll bar.
    scroll_courses->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_courses->viewport()->installEventFilter(this);
    courses_layout->addWidget(scroll_courses);

    // Student view: controls, the course heading and the course's records.
    view_students = new QWidget(inner_stack);
    view_students->setObjectName(QStringLiteral("view_students"));
    auto* students_layout = new QVBoxLayout(view_students);
    students_layout->setContentsMargins(0, 0, 0, 0);

    auto* controls = new QHBoxLayout();
    auto* btn_back = themed_button(QStringLiteral("← Back to Courses"), QStringLiteral("btn_back_courses"),
                                   ButtonLook::Secondary, view_students);
    btn_back->setAccessibleName(QStringLiteral("Back to Courses"));
    connect(btn_back, &QPushButton::clicked, this, [this] {
        // Records still on their way are for the view being left.
        records_awaited_ = false;
        update_loading();
        inner_stack->setCurrentIndex(0);
    });
    controls->addWidget(btn_back);
    controls->addStretch();
    auto* lbl_search_icon = new QLabel(QStringLiteral("🔍"), view_students);
    lbl_search_icon->setObjectName(QStringLiteral("lbl_search_icon"));
    controls->addWidget(lbl_search_icon);
    txt_search_student = new QLineEdit(view_students);
    txt_search_student->setObjectName(QStringLiteral("txt_search_student"));
    txt_search_student->setPlaceholderText(QStringLiteral("Search student ID..."));
    txt_search_student->setFixedWidth(300);
    txt_search_student->setAccessibleName(QStringLiteral("Search student ID"));
    connect(txt_search_student, &QLineEdit::textChanged, this, &GradedAssessmentsPage::filter_student_table);
    controls->addWidget(txt_search_student);
    students_layout->addLayout(controls);

    lbl_current_course = new QLabel(QStringLiteral("Course: CS101"), view_students);
    lbl_current_course->setObjectName(QStringLiteral("lbl_current_course"));
    lbl_current_course->setTextFormat(Qt::PlainText);
    lbl_current_course->setStyleSheet(
        QStringLiteral("font-size: 20px; font-weight: bold; color: %1; margin-top: 10px;").arg(StyleConfig::NAV_BG));
    students_layout->addWidget(lbl_current_course);

    table_history = new QTableWidget(0, 3, view_students);
    table_history->setObjectName(QStringLiteral("table_history"));
    table_history->setAccessibleName(QStringLiteral("Student records"));
    table_history->setHorizontalHeaderLabels(
        {QStringLiteral("Student ID"), QStringLiteral("Grade"), QStringLiteral("Date Graded")});
    table_history->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // A stored date is wider than a default column: fit it, measuring only the rows in view.
    table_history->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    table_history->horizontalHeader()->setResizeContentsPrecision(0);
    table_history->setAlternatingRowColors(true);
    table_history->setStyleSheet(QStringLiteral("alternate-background-color: #E8EAF6;"));
    // The stored records are shown, not edited: a change here would never reach the database.
    table_history->setEditTriggers(QAbstractItemView::NoEditTriggers);
    students_layout->addWidget(table_history);

    // Reading order of the student view: back, search, then the records.
    setTabOrder(btn_back, txt_search_student);
    setTabOrder(txt_search_student, table_history);

    inner_stack->addWidget(view_courses);
    inner_stack->addWidget(view_students);
    inner_stack->setCurrentIndex(0);
}

GradedAssessmentsPage::~GradedAssessmentsPage()
{
    // Before the widgets go: a read in progress ends first, and nothing it brings is shown.
    reader_->drop_waiting();
    delete reader_;
}

void GradedAssessmentsPage::refresh_course_list()
{
    const int asked = ++courses_asked_;
    courses_awaited_ = true;
    update_loading();
    reader_->post(
        [] {
            CoursesRead read;
            try {
                read.courses = DatabaseManager::get_all_courses(DatabaseManager::WINDOW_BUSY_TIMEOUT_MS);
            } catch (const DatabaseError& error) {
                read.error = error.text;
            }
            return read;
        },
        [this, asked](const CoursesRead& read) {
            if (asked != courses_asked_ || !courses_awaited_)
                return;
            courses_awaited_ = false;
            update_loading();
            show_courses(read);
        });
}

void GradedAssessmentsPage::clear_cards()
{
    cards_.clear();
    for (int i = courses_grid->count() - 1; i >= 0; --i) {
        QLayoutItem* item = courses_grid->takeAt(i);
        delete item->widget();
        delete item;
    }
}

void GradedAssessmentsPage::show_courses(const CoursesRead& read)
{
    if (!read.error.isEmpty()) {
        // No stale cards to click, and no claim that the database is empty.
        clear_cards();
        retry_courses_ = true;
        report_failure(QStringLiteral("The graded assessments cannot be read: ") + read.error);
        return;
    }

    const HiddenWhileRebuilt hidden(courses_container);
    clear_cards();
    const QStringList& courses = read.courses;
    if (courses.isEmpty()) {
        auto* empty = new QLabel(QStringLiteral("No graded assessments found in database."), courses_container);
        empty->setObjectName(QStringLiteral("lbl_no_courses"));
        empty->setStyleSheet(QStringLiteral("color: grey; font-size: 16px; font-style: italic;"));
        courses_grid->addWidget(empty, 0, 0);
        return;
    }

    for (int i = 0; i < courses.size(); ++i) {
        const QString& course = courses.at(i);
        auto* card = themed_button(button_text(course), QString(), ButtonLook::CourseCard, courses_container);
        card->setProperty("course_code", course);
        card->setFixedSize(CARD_WIDTH, CARD_HEIGHT);
        card->setAccessibleName(QStringLiteral("Course ") + course);
        connect(card, &QPushButton::clicked, this, [this, course] { show_course_details(course); });
        cards_.append(card);
    }
    cards_per_row_ = 0;  // lay them all out
    reflow_cards();
}

void GradedAssessmentsPage::forget_reads()
{
    reader_->drop_waiting();
    courses_awaited_ = false;
    records_awaited_ = false;
    update_loading();
}

void GradedAssessmentsPage::update_loading()
{
    const bool loading = courses_awaited_ || records_awaited_;
    lbl_loading->setVisible(loading);
    if (loading)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void GradedAssessmentsPage::report_failure(const QString& text)
{
    if (message_open_)
        return;
    message_open_ = true;
    const QString answer = ask_choice(window(), QStringLiteral("Database Error"), text,
                                      {QStringLiteral("Retry"), QStringLiteral("OK")}, QStringLiteral("error"));
    message_open_ = false;
    const bool courses = std::exchange(retry_courses_, false);
    const QString course = std::exchange(retry_course_, QString());
    if (answer != QLatin1String("Retry"))
        return;
    if (courses)
        refresh_course_list();
    if (!course.isEmpty())
        show_course_details(course);
}

void GradedAssessmentsPage::hideEvent(QHideEvent* event)
{
    // Another page was chosen (a minimised window keeps its reads).
    if (!event->spontaneous())
        forget_reads();
    QWidget::hideEvent(event);
}

int GradedAssessmentsPage::cards_per_row() const
{
    // A window never shown has no width yet; its first resize lays the cards out again.
    if (!window()->isVisible())
        return MAX_CARDS_PER_ROW;
    const QMargins margins = courses_grid->contentsMargins();
    const int room = scroll_courses->viewport()->width() - margins.left() - margins.right();
    return std::clamp((room + CARD_SPACING) / (CARD_WIDTH + CARD_SPACING), 1, MAX_CARDS_PER_ROW);
}

void GradedAssessmentsPage::reflow_cards()
{
    const int per_row = cards_per_row();
    if (per_row == cards_per_row_ || cards_.isEmpty())
        return;
    cards_per_row_ = per_row;
    for (QPushButton* card : cards_)
        courses_grid->removeWidget(card);
    for (int i = 0; i < cards_.size(); ++i)
        courses_grid->addWidget(cards_.at(i), i / per_row, i % per_row);
}

bool GradedAssessmentsPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == scroll_courses->viewport() && event->type() == QEvent::Resize)
        reflow_cards();
    return QWidget::eventFilter(watched, event);
}

void GradedAssessmentsPage::show_course_details(const QString& course_code)
{
    const int asked = ++records_asked_;
    records_awaited_ = true;
    update_loading();
    reader_->post(
        [course_code] {
            RecordsRead read;
            try {
                read.records = DatabaseManager::get_students_by_course(course_code, QString(),
                                                                       DatabaseManager::WINDOW_BUSY_TIMEOUT_MS);
            } catch (const DatabaseError& error) {
                read.error = error.text;
            }
            return read;
        },
        [this, asked, course_code](const RecordsRead& read) {
            if (asked != records_asked_ || !records_awaited_)
                return;
            records_awaited_ = false;
            update_loading();
            show_records(course_code, read);
        });
}

void GradedAssessmentsPage::show_records(const QString& course_code, const RecordsRead& read)
{
    if (!read.error.isEmpty()) {
        // The page stays as it was: the view, the course and its records.
        retry_course_ = course_code;
        report_failure(QStringLiteral("The records of ") + course_code + QStringLiteral(" cannot be read: ") +
                       read.error);
        return;
    }
    const QVector<StudentRecord>& records = read.records;

    lbl_current_course->setText(QStringLiteral("Course: ") + course_code);

    const UpdatesPaused paused(table_history);
    // Emptied before the search, so the search's own refilter has no old rows to walk; new rows
    // start visible.
    table_history->setRowCount(0);
    txt_search_student->clear();

    QFont grade_font(StyleConfig::FONT_FAMILY, 10);
    grade_font.setBold(true);
    const QColor pass(StyleConfig::SUCCESS);
    const QColor fail(StyleConfig::ERROR);

    table_history->setRowCount(records.size());
    for (int row = 0; row < records.size(); ++row) {
        const StudentRecord& record = records.at(row);
        table_history->setItem(row, 0, new QTableWidgetItem(record.student_identifier));
        auto* grade = new QTableWidgetItem(QString::number(record.grade));
        grade->setTextAlignment(Qt::AlignCenter);
        grade->setFont(grade_font);
        grade->setForeground(record.grade >= PASS_GRADE ? pass : fail);
        table_history->setItem(row, 1, grade);
        table_history->setItem(row, 2, new QTableWidgetItem(record.date_graded));
    }

    inner_stack->setCurrentIndex(1);
}

void GradedAssessmentsPage::filter_student_table(const QString& text)
{
    const QString needle = text.toLower();
    const UpdatesPaused paused(table_history);
    for (int row = 0; row < table_history->rowCount(); ++row) {
        const QTableWidgetItem* item = table_history->item(row, 0);
        const bool match = needle.isEmpty() || (item && item->text().toLower().contains(needle));
        if (table_history->isRowHidden(row) == match)
            table_history->setRowHidden(row, !match);
    }
}
