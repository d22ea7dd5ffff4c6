/*
 * Shows the stored marking records in three stacked views: a grid of course cards, a table of one
 * course's assessments, and a table of one assessment's student records. Reads are posted to
 * reader_ as a pair of functions: the first fetches from the database and touches no widget, the
 * second fills the view. A reply counts while its request number is the latest and its awaited
 * flag is still set; leaving a view or hiding the page clears flags. Adjusting or commenting on a
 * record runs on a second queue, steps_, in the order read, ask, store. records_course_,
 * records_title_ and records_shown_ say what the records table holds, and the review steps check
 * them before acting on it.
 */
#include "pages/graded_assessments_page.h"

#include "pages/review_dialogs.h"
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
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// The upper end of the clamp in cards_per_row(), so a very wide window leaves room at the right
// instead of a fifth column. It is also the count used before the window is visible.
constexpr int MAX_CARDS_PER_ROW = 4;
constexpr int CARD_WIDTH = 200;
constexpr int CARD_HEIGHT = 120;
// The gap counts in cards_per_row() too: a change here changes how many cards fit, not just how
// they look.
constexpr int CARD_SPACING = 20;
// The width a card's text has inside the style sheet's border (1px) and padding (20px).
constexpr int CARD_TEXT_WIDTH = CARD_WIDTH - 2 * (1 + 20);
// The pass mark itself passes: fill_record() tests with "at least", so 50 gets the pass colour and
// 49 the fail colour.
constexpr int PASS_GRADE = 50;

// A window thread's read: enough for another program's save to finish, soon reported otherwise.
constexpr int READ_TIMEOUT_MS = DatabaseManager::WINDOW_BUSY_TIMEOUT_MS;

// Shown in place of an empty title. The stored title stays empty, so this word must not be passed
// to the database as a key; assessment_rows_ and records_title_ keep the real one.
const QString UNNAMED = QStringLiteral("Unnamed");

// The records table's columns; the state is shown only for an assessment that uses the workflow.
enum RecordColumn { REC_STUDENT = 0, REC_GRADE = 1, REC_DATE = 2, REC_STATE = 3 };

// The name used in a refusal message: the display name, or the student's key when there is none.
QString who(const MarkedSubmission& marked)
{
    return marked.input.display.isEmpty() ? marked.input.student : marked.input.display;
}

// A record as the results it stands for: what the review's cells and rules need of it.
MarkedSubmission record_result(const StudentRecord& record, const Review* stored)
{
    // With `stored` null the review keeps its defaults apart from the two fields set at the end,
    // which is enough for a record nobody has adjusted.
    MarkedSubmission marked;
    marked.input.student = record.student_identifier;
    marked.input.display = record.display;
    marked.result.outcome = record.outcome;
    marked.result.grade = record.grade;
    if (stored)
        marked.review = *stored;
    // After the copy above, which would overwrite them: the mark and state come from the record in
    // either case, and `stored` adds the rest of the review, such as the reason.
    marked.review.final_mark = record.final_mark;
    marked.review.state = record.state;
    return marked;
}

// The assessment as messages name it: "“Essay 1” of CS101", "the unnamed assessment of CS101".
QString assessment_in_text(const QString& course_code, const QString& title)
{
    return (title.isEmpty() ? QStringLiteral("the unnamed assessment")
                            : QStringLiteral("\u201C") + title + QStringLiteral("\u201D")) +
           QStringLiteral(" of ") + course_code;
}

// The key with the name shown beside it. A name that already begins with the key ("1234567 · Anna
// Müller", as an LMS's student is shown everywhere) or is the key as written (a file's base name
// typed on another system) is shown alone.
QString student_text(const StudentRecord& record)
{
    const QString& key = record.student_identifier;
    // The name is brought to composed form before the comparison, because an accented letter may
    // be stored as one character or as a letter plus a combining mark. Without this, equal names
    // would not match and the student would appear twice in the cell.
    if (record.display.isEmpty() || record.display.normalized(QString::NormalizationForm_C).startsWith(key))
        return record.display.isEmpty() ? key : record.display;
    // Key "1234567" with display "Anna" gives "1234567 · Anna". The search matches this text, so
    // both parts can be searched for.
    return key + QStringLiteral(" \u00B7 ") + record.display;
}

QString results_text(int count)
{
    // Singular for exactly one: "0 results", "1 result", "2 results".
    return QString::number(count) + (count == 1 ? QStringLiteral(" result") : QStringLiteral(" results"));
}

// A button reads "&" as a mnemonic marker; a course code is shown as typed.
QString button_text(const QString& text)
{
    // Escape last, after the text has been shortened to fit: a doubled ampersand would be measured
    // as two characters and could be cut in half. "R&D101" becomes "R&&D101" and is drawn as
    // typed.
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return escaped;
}

// A tooltip that shows `text` as it is: one that looks like markup would be drawn as markup.
QString plain_tooltip(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    // The wrapping element keeps the tooltip recognised as rich text, so the escapes are turned
    // back into the characters they stand for. Escaped text on its own might be taken as plain and
    // show the escapes themselves.
    return QStringLiteral("<span>") + text.toHtmlEscaped() + QStringLiteral("</span>");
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
    // Puts back the state found, not simply "enabled", so that pauses can nest. show_records()
    // pauses the table and then clears the search, which can run filter_student_table() with a
    // pause of its own; the inner one ends by restoring "disabled", and drawing waits for the
    // outer one.
    ~UpdatesPaused() { widget_->setUpdatesEnabled(was_enabled_); }
    // A copy would restore the widget's updates a second time, at the end of its own life.
    UpdatesPaused(const UpdatesPaused&) = delete;
    UpdatesPaused& operator=(const UpdatesPaused&) = delete;

private:
    // Borrowed, not owned: the widget has to outlive this object, as the page's tables do.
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
    // Runs on each way out of the scope, so an early return cannot leave the widget hidden. Unlike
    // UpdatesPaused it does not remember an earlier state: the widget is shown afterwards even if
    // it was hidden before.
    ~HiddenWhileRebuilt() { widget_->show(); }
    HiddenWhileRebuilt(const HiddenWhileRebuilt&) = delete;
    HiddenWhileRebuilt& operator=(const HiddenWhileRebuilt&) = delete;

private:
    QWidget* widget_;
};

}  // namespace

// Builds the fixed frame of the three views and connects their signals. No read starts here, so
// the grid stays empty until refresh_course_list() is called.
GradedAssessmentsPage::GradedAssessmentsPage(QWidget* parent)
    : QWidget(parent)
    , reader_(new BackgroundQueue(this))
    , steps_(new BackgroundQueue(this))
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

    const QString heading_style =
        QStringLiteral("font-size: 20px; font-weight: bold; color: %1; margin-top: 10px;").arg(StyleConfig::NAV_BG);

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
    // Created without a parent because setWidget() below hands it to the scroll area, which then
    // owns it. Its layout is put on it before that call.
    courses_container = new QWidget();
    courses_container->setObjectName(QStringLiteral("courses_container"));
    courses_grid = new QGridLayout(courses_container);
    courses_grid->setObjectName(QStringLiteral("courses_grid"));
    // Keeps a few cards packed in the top left corner; without an alignment the grid would spread
    // them over the whole area.
    courses_grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    courses_grid->setSpacing(CARD_SPACING);
    scroll_courses->setWidget(courses_container);
    // The cards re-flow to the width instead: a card is never cut off behind a scroll bar.
    scroll_courses->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Watches the viewport and not the page, since its width is what the cards have to fit into,
    // and it also changes when the vertical scroll bar comes or goes. eventFilter() answers with
    // reflow_cards().
    scroll_courses->viewport()->installEventFilter(this);
    courses_layout->addWidget(scroll_courses);

    // Student view: controls, the course and assessment headings and the assessment's records.
    view_students = new QWidget(inner_stack);
    view_students->setObjectName(QStringLiteral("view_students"));
    auto* students_layout = new QVBoxLayout(view_students);
    students_layout->setContentsMargins(0, 0, 0, 0);

    auto* controls = new QHBoxLayout();
    // One of the two is shown: the level the lecturer came from.
    btn_back_to_assessments =
        themed_button(QStringLiteral("← Back to Assessments"), QStringLiteral("btn_back_to_assessments"),
                      ButtonLook::Secondary, view_students);
    // Names the button for assistive technology without the arrow its label carries.
    btn_back_to_assessments->setAccessibleName(QStringLiteral("Back to Assessments"));
    btn_back_to_assessments->hide();
    // The view does not exist yet at this point. The lambda captures the page and reads
    // view_assessments when clicked, so connecting early does no harm; capturing the pointer
    // itself here would not work.
    connect(btn_back_to_assessments, &QPushButton::clicked, this, [this] { show_view(view_assessments); });
    controls->addWidget(btn_back_to_assessments);
    btn_back_courses = themed_button(QStringLiteral("← Back to Courses"), QStringLiteral("btn_back_courses"),
                                     ButtonLook::Secondary, view_students);
    btn_back_courses->setAccessibleName(QStringLiteral("Back to Courses"));
    connect(btn_back_courses, &QPushButton::clicked, this, [this] { show_view(view_courses); });
    controls->addWidget(btn_back_courses);
    controls->addStretch();
    auto* lbl_search_icon = new QLabel(QStringLiteral("🔍"), view_students);
    lbl_search_icon->setObjectName(QStringLiteral("lbl_search_icon"));
    controls->addWidget(lbl_search_icon);
    txt_search_student = new QLineEdit(view_students);
    txt_search_student->setObjectName(QStringLiteral("txt_search_student"));
    txt_search_student->setPlaceholderText(QStringLiteral("Search student ID..."));
    txt_search_student->setFixedWidth(300);
    txt_search_student->setAccessibleName(QStringLiteral("Search student ID"));
    // Emitted for changes made in code as well as for typing, so show_records() sets off the
    // filter when it clears a search that was left over.
    connect(txt_search_student, &QLineEdit::textChanged, this, &GradedAssessmentsPage::filter_student_table);
    controls->addWidget(txt_search_student);
    students_layout->addLayout(controls);

    auto* heading = new QHBoxLayout();
    auto* headings = new QVBoxLayout();
    // Replaced by show_records() before it brings this view to the front.
    lbl_current_course = new QLabel(QStringLiteral("Course: CS101"), view_students);
    lbl_current_course->setObjectName(QStringLiteral("lbl_current_course"));
    // Codes and titles are free text: with automatic format detection, one that looks like markup
    // would be drawn as markup. The other headings are set to plain text for the same reason.
    lbl_current_course->setTextFormat(Qt::PlainText);
    lbl_current_course->setStyleSheet(heading_style);
    headings->addWidget(lbl_current_course);
    lbl_current_assessment = new QLabel(view_students);
    lbl_current_assessment->setObjectName(QStringLiteral("lbl_current_assessment"));
    lbl_current_assessment->setTextFormat(Qt::PlainText);
    lbl_current_assessment->setStyleSheet(QStringLiteral("color: #616161; font-size: 14px;"));
    headings->addWidget(lbl_current_assessment);
    heading->addLayout(headings, 1);
    btn_open_assessment_results =
        themed_button(QStringLiteral("Open Results"), QStringLiteral("btn_open_assessment_results"), ButtonLook::Action,
                      view_students);
    btn_open_assessment_results->setAccessibleName(QStringLiteral("Open these results"));
    btn_open_assessment_results->setToolTip(
        QStringLiteral("Back on the results page, with receipts, the grade sheet and the exports"));
    // Off until show_records() has put at least one record on show.
    btn_open_assessment_results->setEnabled(false);
    // Opens the assessment on show, whichever record is selected: the two members are set together
    // by show_records().
    connect(btn_open_assessment_results, &QPushButton::clicked, this,
            [this] { open_results(records_course_, records_title_); });
    heading->addWidget(btn_open_assessment_results, 0, Qt::AlignBottom);
    students_layout->addLayout(heading);

    table_history = new QTableWidget(0, 4, view_students);
    table_history->setObjectName(QStringLiteral("table_history"));
    table_history->setAccessibleName(QStringLiteral("Student records"));
    // The order of the labels has to match RecordColumn, through which the cells are filled and
    // the state column is hidden.
    table_history->setHorizontalHeaderLabels({QStringLiteral("Student ID"), QStringLiteral("Grade"),
                                              QStringLiteral("Date Graded"), QStringLiteral("State")});
    table_history->setColumnHidden(REC_STATE, true);
    table_history->setSelectionBehavior(QAbstractItemView::SelectRows);
    // selected_student() and the review steps work on a single record, so no more than one row can
    // be selected.
    table_history->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(table_history, &QTableWidget::itemSelectionChanged, this, &GradedAssessmentsPage::update_record_buttons);
    table_history->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // A stored date and an adjusted mark ("68 (marked 60) ✎") are wider than a default column: fit
    // them, measuring only the rows in view.
    table_history->horizontalHeader()->setSectionResizeMode(REC_GRADE, QHeaderView::ResizeToContents);
    table_history->horizontalHeader()->setSectionResizeMode(REC_DATE, QHeaderView::ResizeToContents);
    table_history->horizontalHeader()->setResizeContentsPrecision(0);
    table_history->setAlternatingRowColors(true);
    table_history->setStyleSheet(QStringLiteral("alternate-background-color: #E8EAF6;"));
    // The stored records are shown, not edited: a change here would never reach the database.
    table_history->setEditTriggers(QAbstractItemView::NoEditTriggers);
    students_layout->addWidget(table_history);

    // The lecturer's steps on the selected record, under the records.
    auto* record_steps = new QHBoxLayout();
    record_steps->setContentsMargins(0, 8, 0, 0);
    auto* lbl_record_hint =
        new QLabel(QStringLiteral("Select a record to adjust its mark or comment to its student."), view_students);
    lbl_record_hint->setObjectName(QStringLiteral("lbl_record_hint"));
    lbl_record_hint->setStyleSheet(QStringLiteral("color: #616161; font-size: 12px;"));
    record_steps->addWidget(lbl_record_hint, 1);
    btn_record_adjust = themed_button(QStringLiteral("Adjust\u2026"), QStringLiteral("btn_record_adjust"),
                                      ButtonLook::Secondary, view_students);
    btn_record_adjust->setAccessibleName(QStringLiteral("Adjust the selected record's mark"));
    connect(btn_record_adjust, &QPushButton::clicked, this, &GradedAssessmentsPage::adjust_record);
    record_steps->addWidget(btn_record_adjust);
    btn_record_comment = themed_button(QStringLiteral("Comment\u2026"), QStringLiteral("btn_record_comment"),
                                       ButtonLook::Secondary, view_students);
    btn_record_comment->setAccessibleName(QStringLiteral("Comment to the selected record's student"));
    connect(btn_record_comment, &QPushButton::clicked, this, &GradedAssessmentsPage::comment_record);
    record_steps->addWidget(btn_record_comment);
    students_layout->addLayout(record_steps);

    // Reading order of the student view: back, search, the records, then what to do with them.
    setTabOrder(btn_back_to_assessments, btn_back_courses);
    setTabOrder(btn_back_courses, txt_search_student);
    setTabOrder(txt_search_student, table_history);
    setTabOrder(table_history, btn_open_assessment_results);
    setTabOrder(btn_open_assessment_results, btn_record_adjust);
    setTabOrder(btn_record_adjust, btn_record_comment);
    // Gives the two buttons their first state, disabled. It reads the table's selection and sets
    // both buttons, so it has to follow the creation of all three.
    update_record_buttons();

    // Assessment view: a course's assessments, each with its scheme, results and latest date.
    view_assessments = new QWidget(inner_stack);
    view_assessments->setObjectName(QStringLiteral("view_assessments"));
    auto* assessments_layout = new QVBoxLayout(view_assessments);
    assessments_layout->setContentsMargins(0, 0, 0, 0);
    auto* assessment_controls = new QHBoxLayout();
    auto* btn_back_from_assessments =
        themed_button(QStringLiteral("← Back to Courses"), QStringLiteral("btn_back_from_assessments"),
                      ButtonLook::Secondary, view_assessments);
    btn_back_from_assessments->setAccessibleName(QStringLiteral("Back to Courses"));
    connect(btn_back_from_assessments, &QPushButton::clicked, this, [this] { show_view(view_courses); });
    assessment_controls->addWidget(btn_back_from_assessments);
    assessment_controls->addStretch();
    btn_show_records = themed_button(QStringLiteral("View Records"), QStringLiteral("btn_show_records"),
                                     ButtonLook::Secondary, view_assessments);
    btn_show_records->setAccessibleName(QStringLiteral("View the assessment's records"));
    // The assessment is looked up at the moment of the click. The pointer leads into
    // assessment_rows_, which a later read replaces; the called method copies the title into its
    // posted functions, so nothing holds on to the row.
    connect(btn_show_records, &QPushButton::clicked, this, [this] {
        if (const AssessmentRow* row = selected_assessment())
            show_assessment_records(assessments_course_, row->title);
    });
    assessment_controls->addWidget(btn_show_records);
    btn_open_results = themed_button(QStringLiteral("Open Results"), QStringLiteral("btn_open_results"),
                                     ButtonLook::Action, view_assessments);
    btn_open_results->setAccessibleName(QStringLiteral("Open the assessment's results"));
    btn_open_results->setToolTip(
        QStringLiteral("Back on the results page, with receipts, the grade sheet and the exports"));
    connect(btn_open_results, &QPushButton::clicked, this, [this] {
        if (const AssessmentRow* row = selected_assessment())
            open_results(assessments_course_, row->title);
    });
    assessment_controls->addWidget(btn_open_results);
    assessments_layout->addLayout(assessment_controls);

    lbl_assessments_course = new QLabel(view_assessments);
    lbl_assessments_course->setObjectName(QStringLiteral("lbl_assessments_course"));
    lbl_assessments_course->setTextFormat(Qt::PlainText);
    lbl_assessments_course->setStyleSheet(heading_style);
    assessments_layout->addWidget(lbl_assessments_course);

    table_assessments = new QTableWidget(0, 4, view_assessments);
    table_assessments->setObjectName(QStringLiteral("table_assessments"));
    table_assessments->setAccessibleName(QStringLiteral("Assessments"));
    table_assessments->setHorizontalHeaderLabels({QStringLiteral("Assessment"), QStringLiteral("Marking Scheme"),
                                                  QStringLiteral("Results"), QStringLiteral("Latest Result")});
    table_assessments->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table_assessments->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    table_assessments->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    table_assessments->horizontalHeader()->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    table_assessments->verticalHeader()->hide();
    table_assessments->setAlternatingRowColors(true);
    table_assessments->setStyleSheet(QStringLiteral("alternate-background-color: #E8EAF6;"));
    table_assessments->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_assessments->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_assessments->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(table_assessments, &QTableWidget::itemSelectionChanged, this,
            &GradedAssessmentsPage::update_assessment_buttons);
    // Double-click or Return: the results, as "Open Results" (the button's conditions hold).
    connect(table_assessments, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && btn_open_results->isEnabled())
            btn_open_results->click();
    });
    // Lets eventFilter() see Return and Enter before the table handles them.
    table_assessments->installEventFilter(this);
    assessments_layout->addWidget(table_assessments);
    auto* lbl_assessments_hint = new QLabel(
        QStringLiteral("Open Results shows the assessment's stored results on the results page again, with their "
                       "evidence, receipts, grade sheet, class summary and LMS export."),
        view_assessments);
    lbl_assessments_hint->setObjectName(QStringLiteral("lbl_assessments_hint"));
    lbl_assessments_hint->setWordWrap(true);
    lbl_assessments_hint->setStyleSheet(QStringLiteral("color: #616161; font-size: 12px;"));
    assessments_layout->addWidget(lbl_assessments_hint);

    setTabOrder(btn_back_from_assessments, btn_show_records);
    setTabOrder(btn_show_records, btn_open_results);
    setTabOrder(btn_open_results, table_assessments);
    // As with the record buttons, this needs the table and both buttons to exist; with no rows yet
    // it disables both.
    update_assessment_buttons();

    // The indices of the first two views are those they have always had.
    inner_stack->addWidget(view_courses);
    inner_stack->addWidget(view_students);
    inner_stack->addWidget(view_assessments);
    inner_stack->setCurrentIndex(0);
}

// Both queues are children of the page, and Qt would delete them anyway, but in the base class's
// destructor, when this class's own members are already gone. The posted replies use those
// members, so the queues are ended here by hand.
GradedAssessmentsPage::~GradedAssessmentsPage()
{
    // Before the widgets go: a read in progress ends first, and nothing it brings is shown.
    reader_->drop_waiting();
    delete reader_;
    // A change the lecturer confirmed is stored still; nothing it brings is shown.
    delete steps_;
}

void GradedAssessmentsPage::refresh_course_list()
{
    // Numbers the request so that its reply can be recognised. Two quick calls get, say, 5 and 6:
    // when reply 5 arrives the counter stands at 6 and the reply is ignored, and reply 6 fills the
    // page.
    const int asked = ++courses_asked_;
    // Separate from the number because a request can also be given up without a newer one taking
    // its place: forget_reads() clears the flag and leaves the counter alone.
    courses_awaited_ = true;
    update_loading();
    reader_->post(
        [] {
            // This function captures nothing of the page: whatever it finds, a failure included,
            // travels back in the returned struct.
            CoursesRead read;
            try {
                read.courses = DatabaseManager::get_all_courses(READ_TIMEOUT_MS);
            } catch (const DatabaseError& error) {
                // An exception is turned into text here because the message has to come from the
                // reply, where widgets may be used. An empty text means that the read succeeded.
                read.error = error.text;
            }
            return read;
        },
        [this, asked](const CoursesRead& read) {
            if (asked != courses_asked_ || !courses_awaited_)
                return;
            // Settled before the result is shown: show_courses() may stop at a failure message,
            // and "Loading…" must not stay up behind it.
            courses_awaited_ = false;
            update_loading();
            show_courses(read);
        });
}

void GradedAssessmentsPage::clear_cards()
{
    // The list goes first, since the loop below deletes the buttons its pointers lead to. The loop
    // walks the grid and not the list because the grid may also hold the "No graded assessments"
    // label, which is not in cards_. Counting down keeps the remaining indices valid as items are
    // taken out, and an item taken out belongs to the caller, so it is deleted along with its
    // widget.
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
        // Set before the call, because report_failure() takes the retry members over once it has
        // been answered.
        retry_courses_ = true;
        report_failure(QStringLiteral("The graded assessments cannot be read: ") + read.error);
        return;
    }

    // Lives to the end of the function, so the cards are also placed while the container is
    // hidden. cards_per_row() measures the viewport, which is not hidden, so the count still comes
    // out right.
    const HiddenWhileRebuilt hidden(courses_container);
    clear_cards();
    const QStringList& courses = read.courses;
    if (courses.isEmpty()) {
        auto* empty = new QLabel(QStringLiteral("No graded assessments found in database."), courses_container);
        empty->setObjectName(QStringLiteral("lbl_no_courses"));
        empty->setStyleSheet(QStringLiteral("color: grey; font-size: 16px; font-style: italic;"));
        // Put into the grid like a card, so that the next clear_cards() removes it.
        courses_grid->addWidget(empty, 0, 0);
        return;
    }

    for (int i = 0; i < courses.size(); ++i) {
        const QString& course = courses.at(i);
        auto* card = themed_button(QString(), QString(), ButtonLook::CourseCard, courses_container);
        card->ensurePolished();  // the style sheet's typeface, which the code is measured in
        // A long code keeps its start and its end, which tell courses apart; the tooltip has it whole.
        card->setText(button_text(card->fontMetrics().elidedText(course, Qt::ElideMiddle, CARD_TEXT_WIDTH)));
        card->setToolTip(plain_tooltip(course));
        // The whole code as data: the text on the button may be shortened and has its ampersands
        // doubled, so it cannot serve as a key.
        card->setProperty("course_code", course);
        card->setFixedSize(CARD_WIDTH, CARD_HEIGHT);
        card->setAccessibleName(QStringLiteral("Course ") + course);
        // `course` refers into the list of this read, which does not outlive the reply; the lambda
        // keeps its own copy for later clicks.
        connect(card, &QPushButton::clicked, this, [this, course] { show_course_details(course); });
        cards_.append(card);
    }
    // reflow_cards() does nothing when the count is unchanged. cards_per_row() returns at least 1,
    // so 0 can never equal it and the new cards are sure to be placed.
    cards_per_row_ = 0;  // lay them all out
    reflow_cards();
}

// Goes back a level without reading anything: the view still has its last contents. A course list
// on its way stays awaited and fills the grid when it arrives, whichever view is in front.
void GradedAssessmentsPage::show_view(QWidget* view)
{
    // Whatever is on its way is for the view being left.
    details_awaited_ = false;
    results_awaited_ = false;
    update_loading();
    inner_stack->setCurrentWidget(view);
}

// Gives up the page's reads. A read that has already started may still reply; it finds its flag
// cleared and is ignored, so the counters need not move. Steps on steps_ are not touched: a
// confirmed change is stored even if the page is left.
void GradedAssessmentsPage::forget_reads()
{
    reader_->drop_waiting();
    courses_awaited_ = false;
    details_awaited_ = false;
    results_awaited_ = false;
    update_loading();
}

void GradedAssessmentsPage::update_loading()
{
    // One label and one cursor serve three kinds of read, so they stay until the last awaited one
    // is in. Each change of a flag has to be followed by a call of this method.
    const bool loading = courses_awaited_ || details_awaited_ || results_awaited_;
    lbl_loading->setVisible(loading);
    if (loading)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

// Callers set their retry_ member first and then call this. One message can stand for several
// failed reads: its Retry repeats whatever has been noted by the time it is answered.
void GradedAssessmentsPage::report_failure(const QString& text)
{
    // Replies can still arrive while the message is up. If the course list fails and then a
    // course's records fail too, the second call returns here, but its retry_details_ is already
    // set, and Retry on the open message runs both.
    if (message_open_)
        return;
    message_open_ = true;
    const QString answer = ask_choice(window(), QStringLiteral("Database Error"), text,
                                      {QStringLiteral("Retry"), QStringLiteral("OK")}, QStringLiteral("error"));
    message_open_ = false;
    // Taken out and cleared before anything is run: a repeated read that fails again notes itself
    // anew, and after "OK" nothing old is left to be repeated by a later message.
    const bool courses = std::exchange(retry_courses_, false);
    const std::function<void()> details = std::exchange(retry_details_, {});
    const std::function<void()> results = std::exchange(retry_results_, {});
    if (answer != QLatin1String("Retry"))
        return;
    if (courses)
        refresh_course_list();
    // An empty function tests false, which means that no read of this kind had failed.
    if (details)
        details();
    if (results)
        results();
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
    // n cards need n × 200 + (n − 1) × 20 pixels, so one more gap is added to the room before
    // dividing by 220. A room of 640 gives 660 / 220 = 3 cards, 639 gives 2. The clamp keeps one
    // column in a very narrow window, which also rules out a division by zero in reflow_cards().
    return std::clamp((room + CARD_SPACING) / (CARD_WIDTH + CARD_SPACING), 1, MAX_CARDS_PER_ROW);
}

void GradedAssessmentsPage::reflow_cards()
{
    const int per_row = cards_per_row();
    // Resizing sends many events, and most leave the count as it was; the grid is touched when a
    // column is gained or lost.
    if (per_row == cards_per_row_ || cards_.isEmpty())
        return;
    cards_per_row_ = per_row;
    // Taking a card out of the layout does not delete it: it stays a child of the container and is
    // placed again below.
    for (QPushButton* card : cards_)
        courses_grid->removeWidget(card);
    // Fills row by row in the order of the list. With 4 cards per row, card 5 (counted from 0)
    // goes to row 5 / 4 = 1 and column 5 % 4 = 1.
    for (int i = 0; i < cards_.size(); ++i)
        courses_grid->addWidget(cards_.at(i), i / per_row, i % per_row);
}

// Serves two watched objects: the courses' viewport, whose resize is observed and passed on, and
// the assessments table, whose plain Return or Enter is used up when a row is selected.
bool GradedAssessmentsPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == scroll_courses->viewport() && event->type() == QEvent::Resize)
        reflow_cards();
    // Not the view's activated(): some styles activate on a single click, which is for selecting.
    if (watched == table_assessments && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Enter on the keypad carries the keypad modifier; Ctrl+Return is the window's Start.
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (enter && plain && selected_assessment()) {
            if (btn_open_results->isEnabled())
                btn_open_results->click();
            // Used up even when the button is disabled, as for an assessment without results;
            // otherwise the table would go on to handle the key itself. With no row selected the
            // key is left to the table.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Called from inside the posted reads, which have no page at hand, so it works from its arguments
// alone. Without records the count is 0 and the latest date stays empty.
GradedAssessmentsPage::AssessmentRow GradedAssessmentsPage::assessment_row(const QString& title,
                                                                           const QString& scheme_name,
                                                                           const QVector<StudentRecord>& records)
{
    AssessmentRow row;
    row.title = title;
    row.scheme_name = scheme_name;
    row.results = records.size();
    // Stored as "yyyy-MM-dd HH:mm:ss": the greatest text is the latest.
    for (const StudentRecord& record : records)
        row.latest = std::max(row.latest, record.date_graded);
    return row;
}

// Reads a course and decides which view it leads to: straight to the records if the course has no
// more than one unnamed assessment, otherwise to the list of its assessments.
void GradedAssessmentsPage::show_course_details(const QString& course_code)
{
    // Shares its counter and flag with show_assessment_records(): both end by changing the view,
    // so a newer request of either kind replaces an older one.
    const int asked = ++details_asked_;
    details_awaited_ = true;
    update_loading();
    reader_->post(
        [course_code] {
            CourseRead read;
            try {
                const QVector<Assessment> assessments = DatabaseManager::get_assessments(course_code, READ_TIMEOUT_MS);
                // True for a course without assessments and for one whose sole assessment has no
                // title. A list with a single "Unnamed" row would offer no choice, so the step is
                // skipped.
                read.only_unnamed =
                    assessments.isEmpty() || (assessments.size() == 1 && assessments.constFirst().title.isEmpty());
                for (const Assessment& assessment : assessments) {
                    // The records are read for each assessment because the row's count and latest
                    // date come from them. They are handed on as a whole just when they are about
                    // to be shown.
                    const QVector<StudentRecord> records =
                        DatabaseManager::get_students_by_course(course_code, assessment.title, READ_TIMEOUT_MS);
                    read.assessments.append(assessment_row(assessment.title, assessment.scheme.name, records));
                    if (read.only_unnamed) {
                        read.records = records;
                        read.reviews = read_reviews(course_code, assessment.title, records);
                    }
                }
                // A course without assessments still gets one row, unnamed, with the default
                // scheme and no results: show_course() takes the first row without asking whether
                // there is one.
                if (assessments.isEmpty())
                    read.assessments.append(assessment_row(QString(), default_scheme().name, {}));
            } catch (const DatabaseError& error) {
                // A failure part way through may leave some rows in `read`; show_course() looks at
                // the error first and does not use them.
                read.error = error.text;
            }
            return read;
        },
        [this, asked, course_code](const CourseRead& read) {
            if (asked != details_asked_ || !details_awaited_)
                return;
            details_awaited_ = false;
            update_loading();
            show_course(course_code, read);
        });
}

void GradedAssessmentsPage::show_course(const QString& course_code, const CourseRead& read)
{
    if (!read.error.isEmpty()) {
        // The page stays as it was: the view, the course and its records.
        retry_details_ = [this, course_code] { show_course_details(course_code); };
        report_failure(QStringLiteral("The records of ") + course_code + QStringLiteral(" cannot be read: ") +
                       read.error);
        return;
    }
    if (read.only_unnamed) {
        // The last argument is false because no list of assessments was shown on the way: Back
        // then leads to the courses.
        show_records(course_code, read.assessments.constFirst(), read.records, read.reviews, false);
        return;
    }

    assessments_course_ = course_code;
    // Row n of the table stands for element n of this list. It is set before the table is touched,
    // since changes of the selection during the refill already look rows up in it through
    // selected_assessment().
    assessment_rows_ = read.assessments;
    lbl_assessments_course->setText(
        QStringLiteral("Course: ") + course_code + QStringLiteral(" \u00B7 ") +
        QString::number(assessment_rows_.size()) +
        (assessment_rows_.size() == 1 ? QStringLiteral(" assessment") : QStringLiteral(" assessments")));

    const UpdatesPaused paused(table_assessments);
    table_assessments->setRowCount(0);
    table_assessments->setRowCount(assessment_rows_.size());
    QFont unnamed_font = table_assessments->font();
    unnamed_font.setItalic(true);
    for (int row = 0; row < assessment_rows_.size(); ++row) {
        const AssessmentRow& assessment = assessment_rows_.at(row);
        auto* title = new QTableWidgetItem(assessment.title.isEmpty() ? UNNAMED : assessment.title);
        if (assessment.title.isEmpty())
            title->setFont(unnamed_font);
        // The title as stored: empty for the unnamed assessment, whose cell reads "Unnamed".
        title->setData(Qt::UserRole, assessment.title);
        table_assessments->setItem(row, 0, title);
        table_assessments->setItem(row, 1, new QTableWidgetItem(assessment.scheme_name));
        auto* count = new QTableWidgetItem(QString::number(assessment.results));
        count->setTextAlignment(Qt::AlignCenter);
        table_assessments->setItem(row, 2, count);
        table_assessments->setItem(row, 3, new QTableWidgetItem(assessment.latest));
    }
    // With the first row selected, the buttons and the Return key work without a click.
    if (!assessment_rows_.isEmpty())
        table_assessments->selectRow(0);
    // Also called directly, because the selection signal need not come when there is nothing to
    // select.
    update_assessment_buttons();
    inner_stack->setCurrentWidget(view_assessments);
}

// The pointer leads into assessment_rows_ and holds until the next show_course() replaces the
// list, so use it at once and do not store it. Null means that no row is selected.
const GradedAssessmentsPage::AssessmentRow* GradedAssessmentsPage::selected_assessment() const
{
    const QList<QTableWidgetItem*> selected = table_assessments->selectedItems();
    if (selected.isEmpty())
        return nullptr;
    // The selection holds one item per cell of the row, so the first is enough to find the row.
    const int row = selected.first()->row();
    // The list can be newer, and shorter, than the table while show_course() is refilling it; the
    // range check covers a selection signal sent in between.
    return row >= 0 && row < assessment_rows_.size() ? &assessment_rows_.at(row) : nullptr;
}

void GradedAssessmentsPage::update_assessment_buttons()
{
    const AssessmentRow* row = selected_assessment();
    btn_show_records->setEnabled(row != nullptr);
    // An assessment saved with its scheme but never run has nothing to bring back.
    btn_open_results->setEnabled(row != nullptr && row->results > 0);
}

void GradedAssessmentsPage::show_assessment_records(const QString& course_code, const QString& title)
{
    const int asked = ++details_asked_;
    details_awaited_ = true;
    update_loading();
    reader_->post(
        [course_code, title] {
            RecordsRead read;
            try {
                const std::optional<Assessment> assessment =
                    DatabaseManager::get_assessment(course_code, title, READ_TIMEOUT_MS);
                read.records = DatabaseManager::get_students_by_course(course_code, title, READ_TIMEOUT_MS);
                // Without a stored assessment there is no scheme to name, and the default scheme's
                // name is shown.
                read.assessment =
                    assessment_row(title, assessment ? assessment->scheme.name : default_scheme().name, read.records);
                read.reviews = read_reviews(course_code, title, read.records);
            } catch (const DatabaseError& error) {
                read.error = error.text;
            }
            return read;
        },
        [this, asked, course_code, title](const RecordsRead& read) {
            if (asked != details_asked_ || !details_awaited_)
                return;
            details_awaited_ = false;
            update_loading();
            if (!read.error.isEmpty()) {
                // Keeps copies of the course and title, because it is called later, when the
                // message has been answered.
                retry_details_ = [this, course_code, title] { show_assessment_records(course_code, title); };
                report_failure(QStringLiteral("The records of ") + assessment_in_text(course_code, title) +
                               QStringLiteral(" cannot be read: ") + read.error);
                return;
            }
            // Back goes to the course's assessments when they are what the lecturer came from.
            const bool from_assessments =
                inner_stack->currentWidget() == view_assessments && assessments_course_ == course_code;
            // With `from_assessments` set, Back returns to the list of assessments, which still
            // shows this course.
            show_records(course_code, read.assessment, read.records, read.reviews, from_assessments);
        });
}

// Runs inside the posted reads. It catches nothing itself: a DatabaseError goes up to the caller's
// handler and fails the read as a whole.
GradedAssessmentsPage::RecordReviews GradedAssessmentsPage::read_reviews(const QString& course_code,
                                                                         const QString& title,
                                                                         const QVector<StudentRecord>& records)
{
    RecordReviews reviews;
    reviews.workflow = DatabaseManager::uses_workflow(course_code, title, READ_TIMEOUT_MS);
    // The reasons are kept with the whole results: read only when a record was adjusted.
    const bool adjusted = std::any_of(records.cbegin(), records.cend(),
                                      [](const StudentRecord& record) { return record.final_mark.has_value(); });
    // Otherwise the map stays empty and record_result() gets a null review; the state shown in the
    // table comes from the record, so nothing is missing.
    if (adjusted) {
        for (const StoredResult& stored : DatabaseManager::get_results(course_code, title, READ_TIMEOUT_MS))
            reviews.reviews.insert(stored.marked.input.student, stored.marked.review);
    }
    return reviews;
}

void GradedAssessmentsPage::show_records(const QString& course_code, const AssessmentRow& assessment,
                                         const QVector<StudentRecord>& records, const RecordReviews& reviews,
                                         bool from_assessments)
{
    // The course and title name the assessment the table holds. Open Results, the review steps and
    // show_stored_review() go by them, so they change together with the rows.
    records_course_ = course_code;
    records_title_ = assessment.title;
    records_workflow_ = reviews.workflow;
    // Counts fillings of the table, the same assessment read again included. review_record()
    // compares it to find out whether the rows the lecturer clicked in are still those on show.
    ++records_shown_;
    table_history->setColumnHidden(REC_STATE, !reviews.workflow);
    lbl_current_course->setText(QStringLiteral("Course: ") + course_code);
    lbl_current_assessment->setText(QStringLiteral("Assessment: ") +
                                    (assessment.title.isEmpty() ? UNNAMED : assessment.title) +
                                    QStringLiteral(" \u00B7 marked by ") + assessment.scheme_name +
                                    QStringLiteral(" \u00B7 ") + results_text(records.size()));
    // Exactly one of the two Back buttons is visible, according to where the lecturer came from.
    btn_back_to_assessments->setVisible(from_assessments);
    btn_back_courses->setVisible(!from_assessments);
    btn_open_assessment_results->setEnabled(!records.isEmpty());

    const UpdatesPaused paused(table_history);
    // Emptied before the search, so the search's own refilter has no old rows to walk; new rows
    // start visible.
    table_history->setRowCount(0);
    txt_search_student->clear();

    table_history->setRowCount(records.size());
    for (int row = 0; row < records.size(); ++row) {
        const StudentRecord& record = records.at(row);
        auto* student = new QTableWidgetItem(student_text(record));
        // The key by itself, since the cell's text may have the name added. selected_student() and
        // show_stored_review() identify a row by this value.
        student->setData(Qt::UserRole, record.student_identifier);
        table_history->setItem(row, REC_STUDENT, student);
        table_history->setItem(row, REC_DATE, new QTableWidgetItem(record.date_graded));
        // The map holds reviews just for an assessment with an adjusted record; for the others the
        // lookup finds nothing and null is passed on.
        const auto stored = reviews.reviews.constFind(record.student_identifier);
        fill_record(row, record_result(record, stored == reviews.reviews.constEnd() ? nullptr : &stored.value()));
    }
    // Emptying the table has dropped the old selection, so the buttons are off until a record is
    // chosen.
    update_record_buttons();

    inner_stack->setCurrentWidget(view_students);
}

// Writes the grade and state cells of one row and leaves student and date alone. It therefore
// serves both the first filling and the refresh of a single row after a review.
void GradedAssessmentsPage::fill_record(int row, const MarkedSubmission& marked)
{
    QFont grade_font(StyleConfig::FONT_FAMILY, 10);
    grade_font.setBold(true);
    QFont not_marked_font(StyleConfig::FONT_FAMILY, 10);
    not_marked_font.setItalic(true);
    const QColor pass(StyleConfig::SUCCESS);
    const QColor fail(StyleConfig::ERROR);
    const QColor neutral(0x61, 0x61, 0x61);
    const bool is_marked = marked.result.marked();

    // A file that could not be marked has no grade: never a 0, and neither passed nor failed.
    auto* grade = new QTableWidgetItem(is_marked ? review_cells::mark_text(marked) : QStringLiteral("Not marked"));
    grade->setTextAlignment(Qt::AlignCenter);
    grade->setFont(is_marked ? grade_font : not_marked_font);
    // Read from left to right: an unmarked record is grey whatever its grade field says, and the
    // others are judged by final_grade(), not by the raw grade in the result.
    grade->setForeground(!is_marked ? neutral : final_grade(marked) >= PASS_GRADE ? pass : fail);
    grade->setToolTip(review_cells::mark_tooltip(marked));
    // The table owns the item and deletes the one it replaces, so a pointer to the old cell must
    // not be kept across this call.
    table_history->setItem(row, REC_GRADE, grade);
    // Filled even while the column is hidden; show_records() alone decides whether it is visible.
    auto* state = new QTableWidgetItem(review_cells::state_text(marked));
    state->setTextAlignment(Qt::AlignCenter);
    table_history->setItem(row, REC_STATE, state);
}

// Returns the key of the selected record, or an empty string when none is selected. It goes from
// the selected cell to the student cell of the same row, where the key is kept.
QString GradedAssessmentsPage::selected_student() const
{
    const QList<QTableWidgetItem*> selected = table_history->selectedItems();
    for (const QTableWidgetItem* item : selected) {
        if (const QTableWidgetItem* student = table_history->item(item->row(), REC_STUDENT))
            return student->data(Qt::UserRole).toString();
    }
    return QString();
}

void GradedAssessmentsPage::update_record_buttons()
{
    // Off while a step is under way as well, so that no second step starts before the first has
    // ended.
    const bool one = !selected_student().isEmpty() && !record_step_;
    btn_record_adjust->setEnabled(one);
    btn_record_comment->setEnabled(one);
}

void GradedAssessmentsPage::adjust_record()
{
    review_record(ReviewRequest::Kind::Adjust);
}

void GradedAssessmentsPage::comment_record()
{
    review_record(ReviewRequest::Kind::Comment);
}

// First half of a step on a record: reads its stored result afresh, checks whether the step is
// allowed, asks in a dialog, and passes the answer to store_record_step(), which ends the step.
void GradedAssessmentsPage::review_record(ReviewRequest::Kind kind)
{
    const QString student = selected_student();
    if (student.isEmpty() || record_step_)
        return;
    // Copies of what is on show at the click. The step goes on after this method has returned,
    // when the members may already name another assessment.
    const QString course_code = records_course_;
    const QString title = records_title_;
    const int shown = records_shown_;
    const QString what =
        kind == ReviewRequest::Kind::Adjust ? QStringLiteral("Adjust Mark") : QStringLiteral("Comment");
    struct Read {
        std::optional<MarkedSubmission> marked;
        QString error;
    };
    // Held from here to done(), the one place that clears it. Each way out of the reply has to
    // call done() or pass it on, as the last one does, or both buttons stay disabled.
    record_step_ = true;
    update_record_buttons();
    // One step at a time: the buttons come back once it is stored, refused or left.
    const auto done = [this] {
        record_step_ = false;
        update_record_buttons();
    };
    // Posted to steps_ and not to reader_, whose waiting reads are dropped when the page is
    // hidden: a dropped step would not reach done(), and the buttons would stay off.
    steps_->post(
        [course_code, title, student] {
            Read read;
            try {
                for (const StoredResult& stored : DatabaseManager::get_results(course_code, title, READ_TIMEOUT_MS)) {
                    if (stored.marked.input.student != student)
                        continue;
                    read.marked = stored.marked;
                    // The dialogs and the refusal check get the result with its course and title
                    // filled in from the stored record, as open_results() does for the results
                    // page.
                    read.marked->result.course_code = stored.course_code;
                    read.marked->result.assessment = stored.assessment;
                }
            } catch (const DatabaseError& error) {
                read.error = error.text;
            }
            return read;
        },
        [this, kind, what, course_code, title, student, shown, done](const Read& read) {
            // The lecturer has moved on: the step is not asked for any more.
            if (shown != records_shown_ || inner_stack->currentWidget() != view_students) {
                done();
                return;
            }
            // The order matters: a failed read and a missing result are ruled out first, so
            // `refused` still being empty proves that read.marked has a value, and it can be
            // dereferenced from here on.
            QString refused = !read.error.isEmpty() ? QStringLiteral("The record cannot be read: ") + read.error
                              : !read.marked        ? student + QStringLiteral(" has no stored result any more.")
                                                    : QString();
            if (refused.isEmpty())
                refused = review_refusal(*read.marked, kind, who(*read.marked));
            if (!refused.isEmpty()) {
                // Before the message, so the buttons do not wait for it to be closed. Nothing has
                // been stored at this point.
                done();
                show_message(window(), what, refused, QStringLiteral("warning"));
                return;
            }
            ReviewRequest request;
            if (kind == ReviewRequest::Kind::Adjust) {
                AdjustDialog dialog(window(), *read.marked);
                // The dialog was left without an answer: the step ends and nothing is written.
                if (!dialog.ask()) {
                    done();
                    return;
                }
                request = dialog.request();
            } else {
                CommentDialog dialog(window(), *read.marked);
                if (!dialog.ask()) {
                    done();
                    return;
                }
                request = dialog.request();
            }
            store_record_step(course_code, title, student, request, what, done);
        });
}

void GradedAssessmentsPage::open_results(const QString& course_code, const QString& title)
{
    // Has a counter of its own, apart from the one for records, so opening results and reading
    // records do not cancel each other by number. Going back a level still gives up both.
    const int asked = ++results_asked_;
    results_awaited_ = true;
    update_loading();
    reader_->post(
        [course_code, title] {
            ResultsRead read;
            try {
                for (const StoredResult& stored : DatabaseManager::get_results(course_code, title, READ_TIMEOUT_MS)) {
                    MarkedSubmission marked = stored.marked;
                    // The title is the record's, not the result's: a result carries it as a run's does.
                    marked.result.course_code = stored.course_code;
                    marked.result.assessment = stored.assessment;
                    read.results.append(marked);
                }
                // Belongs to the same read as the results: if it fails, the error is set and the
                // results already collected are not delivered.
                read.workflow = DatabaseManager::uses_workflow(course_code, title, READ_TIMEOUT_MS);
            } catch (const DatabaseError& error) {
                read.error = error.text;
            }
            return read;
        },
        [this, asked, course_code, title](const ResultsRead& read) {
            if (asked != results_asked_ || !results_awaited_)
                return;
            results_awaited_ = false;
            update_loading();
            deliver_results(course_code, title, read);
        });
}

void GradedAssessmentsPage::deliver_results(const QString& course_code, const QString& title, const ResultsRead& read)
{
    if (!read.error.isEmpty()) {
        retry_results_ = [this, course_code, title] { open_results(course_code, title); };
        report_failure(QStringLiteral("The results of ") + assessment_in_text(course_code, title) +
                       QStringLiteral(" cannot be read: ") + read.error);
        return;
    }
    if (read.results.isEmpty()) {
        // Taken away since the page was read (another program's doing).
        show_message(window(), QStringLiteral("Open Results"),
                     QStringLiteral("There are no stored results of ") + assessment_in_text(course_code, title) +
                         QStringLiteral(" any more."),
                     QStringLiteral("info"));
        return;
    }
    // The page itself does not change view; showing the results is left to whoever is connected to
    // the signal.
    emit results_opened(read.results, read.workflow);
}

void GradedAssessmentsPage::filter_student_table(const QString& text)
{
    // Both sides are put in lower case and the text may match anywhere in the cell, name included:
    // "ann" finds "1234567 · Anna Müller".
    const QString needle = text.toLower();
    const UpdatesPaused paused(table_history);
    for (int row = 0; row < table_history->rowCount(); ++row) {
        const QTableWidgetItem* item = table_history->item(row, 0);
        // An empty search shows all rows. With a search text, a row without a student cell cannot
        // match.
        const bool match = needle.isEmpty() || (item && item->text().toLower().contains(needle));
        // "Hidden" equal to "matches" means that the row is in the wrong state: hidden although it
        // matches, or visible although it does not. Just those rows are changed, which spares the
        // table needless layout work while typing.
        if (table_history->isRowHidden(row) == match)
            table_history->setRowHidden(row, !match);
    }
}

// Second half of a step: stores the confirmed request, calls `done`, brings the row up to date and
// reports. It has to call `done` whatever the outcome, since review_record() has handed the end of
// the step over to it.
void GradedAssessmentsPage::store_record_step(const QString& course_code, const QString& title, const QString& student,
                                              const ReviewRequest& request, const QString& what,
                                              std::function<void()> done)
{
    struct Stored {
        ReviewOutcome outcome;
        QString error;
    };
    steps_->post(
        [course_code, title, student, request] {
            Stored stored;
            try {
                stored.outcome = DatabaseManager::apply_review(course_code, title, student, request,
                                                               DatabaseManager::WINDOW_BUSY_TIMEOUT_MS);
            } catch (const DatabaseError& error) {
                // The bare reason, not the full text used for failed reads: it is set into a
                // sentence below that continues after it with a full stop.
                stored.error = error.reason;
            }
            return stored;
        },
        [this, course_code, title, what, done](const Stored& stored) {
            // First of all, so that the buttons are back before a message opens.
            done();
            if (!stored.error.isEmpty()) {
                show_message(window(), QStringLiteral("Database Error"),
                             QStringLiteral("The change was not stored: ") + stored.error +
                                 QStringLiteral(".\n\nThe records show what is stored; try again once the database "
                                                "is free."),
                             QStringLiteral("error"));
                return;
            }
            const ReviewOutcome& outcome = stored.outcome;
            // What is stored, refused or not: another program may have changed it meanwhile.
            if (outcome.done() || outcome.refusal == ReviewOutcome::Refusal::NotAllowed) {
                // A copy, because the outcome is constant here and the course and title still have
                // to be filled in for the row and the signal.
                MarkedSubmission marked = outcome.marked;
                marked.result.course_code = course_code;
                marked.result.assessment = title;
                // The row is refreshed after a refusal of the kind NotAllowed too, as the outcome
                // then carries what is stored now. The signal below goes out just for a change
                // that was really made.
                show_stored_review(course_code, title, marked);
                if (outcome.done())
                    emit review_stored(course_code, title, marked);
            }
            if (!outcome.done())
                show_message(window(), what, outcome.refused, QStringLiteral("warning"));
        });
}

void GradedAssessmentsPage::show_stored_review(const QString& course_code, const QString& assessment,
                                               const MarkedSubmission& marked)
{
    // The table may have moved on to another assessment since the change was asked for, and the
    // same student can have a record there too; without this test the wrong row would be
    // overwritten.
    if (course_code != records_course_ || assessment != records_title_)
        return;
    for (int row = 0; row < table_history->rowCount(); ++row) {
        const QTableWidgetItem* item = table_history->item(row, REC_STUDENT);
        // Found by key and not by a remembered row number, which a refill of the table in the
        // meantime could have changed. If the student is not in the table, nothing happens.
        if (item && item->data(Qt::UserRole).toString() == marked.input.student)
            fill_record(row, marked);
    }
}
