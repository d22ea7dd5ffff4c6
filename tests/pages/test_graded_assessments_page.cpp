/*
 * Drives the graded assessments page through a complete MainWindow and checks what the lecturer
 * would see: course cards, a course's assessments, and student records. A typical test fills a
 * temporary database, builds the window, opens the page, and then looks widgets up by object name.
 * The page reads its data asynchronously, so a click or visit that asks for data is followed by a
 * wait for the loading label to go before the result is checked. Later tests make the database
 * unreadable, hold it locked from another process, or move on before a read has arrived, and check
 * both the message shown and what stays on screen. The tests share no records: each one that
 * touches the page has its own database and window.
 */
#include "app/main_window.h"
#include "app/widget_lookup.h"
#include "pages/graded_assessments_page.h"
#include "storage/database_manager.h"
#include "support/message_capture.h"
#include "support/raw_database.h"
#include "support/saved_results.h"
#include "support/temp_database.h"
#include "ui/style_sheet.h"

#include <QFile>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

#include <algorithm>

namespace {

// One course card and the grid cell it occupies. The button belongs to the window, and the page
// replaces its cards on every visit, so a Card must not be kept across a refresh. Row and column
// start at -1, which is no valid cell.
struct Card {
    QPushButton* button = nullptr;
    int row = -1;
    int column = -1;
};

// The cards in layout order, with their grid cells.
QVector<Card> cards_of(const MainWindow& window)
{
    // The grid is looked up afresh on each use, so the list reflects the layout at the time of the
    // call and has to be taken again after a refresh or a resize.
    QVector<Card> cards;
    for (int i = 0; i < widget<QGridLayout>(&window, "courses_grid")->count(); ++i) {
        auto* button = qobject_cast<QPushButton*>(widget<QGridLayout>(&window, "courses_grid")->itemAt(i)->widget());
        // The grid can hold a label instead of a card, as it does for an empty database. The cast
        // then gives null and the entry is skipped, so an empty list means no cards, not an empty
        // grid.
        if (!button)
            continue;
        // getItemPosition reports through four pointers. The spans have to be received even though
        // nothing here uses them.
        int row = 0, column = 0, row_span = 0, column_span = 0;
        widget<QGridLayout>(&window, "courses_grid")->getItemPosition(i, &row, &column, &row_span, &column_span);
        cards.append({button, row, column});
    }
    return cards;
}

// Reads the course_code property rather than the button's text, because the text doubles
// ampersands and is shortened for long codes. The order is that of the grid, so comparing the list
// also checks the sorting.
QStringList card_courses(const MainWindow& window)
{
    QStringList courses;
    for (const Card& card : cards_of(window))
        courses.append(card.button->property("course_code").toString());
    return courses;
}

// Finds a card by exact, case-sensitive course code and gives null when there is none. Callers
// that click the result at once rely on the course having been saved and the page having loaded.
QPushButton* card_for(const MainWindow& window, const QString& course)
{
    for (const Card& card : cards_of(window)) {
        if (card.button->property("course_code").toString() == course)
            return card.button;
    }
    return nullptr;
}

// The page has read what it was asked for, as the lecturer sees "Loading…" go.
[[nodiscard]] bool loaded(const MainWindow& window)
{
    // Runs the event loop until the label is hidden or 60 seconds have passed. It returns at once
    // if the label is already hidden, so it has to follow the action that starts the read.
    // isHidden looks at the label's own state, so it also works in tests that never show the
    // window, where isVisible would be false all the time.
    return QTest::qWaitFor([&window] { return widget<QLabel>(&window, "lbl_loading")->isHidden(); }, 60000);
}

// The sidebar's button for a page, clicked.
void go_to(MainWindow& window, int page)
{
    // The order matches the page indices of stacked_widget: 0 is the dashboard, 1 the results, 2
    // the graded assessments. The page argument has to be one of these three.
    const char* names[] = {"btn_nav_dash", "btn_nav_results", "btn_nav_graded"};
    widget<QPushButton>(&window, names[page])->click();
}

QStringList table_headers(const QTableWidget& table)
{
    // Each column needs a header item, since horizontalHeaderItem gives null for a column that was
    // never given one.
    QStringList headers;
    for (int column = 0; column < table.columnCount(); ++column)
        headers.append(table.horizontalHeaderItem(column)->text());
    return headers;
}

QStringList visible_identifiers(const QTableWidget& table)
{
    // The search hides rows and leaves them in the table, so rowCount alone cannot show its
    // effect. The rows are taken from top to bottom, so a comparison also checks their order.
    QStringList identifiers;
    for (int row = 0; row < table.rowCount(); ++row) {
        if (!table.isRowHidden(row))
            identifiers.append(table.item(row, 0)->text());
    }
    return identifiers;
}

// One key press per character, as a user types; keyClicks takes Latin-1 keys only.
void type_text(QWidget* widget, const QString& text)
{
    // The key code is unknown on purpose: a line edit inserts the event's text, so a letter such
    // as é arrives without needing a key of its own.
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// For tests where the course and the identifier matter more than the mark. The default of 70 is a
// passing grade; grade_colours passes its own.
void save(const QString& course, const QString& student, int grade = 70)
{
    save_marked(course, student, grade, QStringLiteral("feedback"), {});
}

// A record written as another program might have left it: the key, the grade and the date alone.
void insert_raw(const QString& course, const QString& student, int grade, const QString& date)
{
    // A named connection leaves the default one alone. The same name can serve every call because
    // the connection is removed again at the end.
    const QString name = QStringLiteral("test-raw-insert");
    {
        // The inner block ends the lifetimes of the database handle and the query before
        // removeDatabase runs. Qt warns that a connection is still in use if either object
        // outlives it.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(DatabaseManager::DB_PATH);
        // A failing QVERIFY in a helper marks the test as failed but returns from the helper only;
        // the calling test goes on.
        QVERIFY(db.open());
        QSqlQuery query(db);
        // The empty assessment title stands for the unnamed assessment. Feedback is left empty and
        // the breakdown is an empty JSON list, so the row carries nothing beyond what a foreign
        // writer would need to supply.
        QVERIFY(query.prepare(QStringLiteral("INSERT INTO results (course_code, assessment, student_identifier, "
                                             "outcome, grade, feedback, breakdown_json, date_graded) "
                                             "VALUES (?, '', ?, 'marked', ?, '', '[]', ?)")));
        query.addBindValue(course);
        query.addBindValue(student);
        query.addBindValue(grade);
        // A null QString is bound as SQL NULL. The records test uses this for a row without a
        // date, which the page must show as an empty cell.
        query.addBindValue(date);
        QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// A result of `student` in the course's assessment `title` (empty: the unnamed one), graded on
// `date` when one is given, with `display` as the name shown when one is given.
void save_in(const QString& course, const QString& title, const QString& student, int grade,
             const QString& date = QString(), const QString& display = QString())
{
    // Builds the result first and then overrides only what differs. Without a display name, the
    // one set by marked_result stays.
    MarkedSubmission marked = marked_result(student, grade, QStringLiteral("feedback"), {});
    if (!display.isEmpty())
        marked.input.display = display;
    // The course and title are written into the result as well as passed to save_result, so the
    // two agree.
    marked.result.course_code = course;
    marked.result.assessment = title;
    // The result is saved with the default rules even when the assessment was given another scheme
    // beforehand.
    DatabaseManager::save_result(course, title, marked, default_scheme());
    // save_result takes no date, so a fixed one is written over the stored row afterwards. The
    // update matches course, title and student together, which keeps it off the same student's
    // result in another assessment.
    if (!date.isEmpty())
        raw_query(DatabaseManager::DB_PATH,
                  QStringLiteral("UPDATE results SET date_graded = '") + date +
                      QStringLiteral("' WHERE course_code = '") + course + QStringLiteral("' AND assessment = '") +
                      title + QStringLiteral("' AND student_identifier = '") + student + QStringLiteral("'"));
}

// The default rules under another name, saved as the scheme of the course's assessment `title`.
void save_scheme(const QString& course, const QString& title, const QString& name)
{
    // Only the name differs from the default rules. That is enough to tell, in the assessments
    // table and in headings, which scheme the page has picked up.
    MarkingScheme scheme = default_scheme();
    scheme.name = name;
    DatabaseManager::save_assessment({course, title, scheme});
}

// CS101 with its unnamed assessment (a1, a2) and "Essay 1" (b1, b2, b3) marked by "APA 7"; CS202
// with "Essay 1" alone; CS404 with "Quiz" and "Essay 2" and no unnamed one.
void save_assessments()
{
    save_in(QStringLiteral("CS101"), QString(), QStringLiteral("a1"), 70, QStringLiteral("2025-01-05 10:00:00"));
    save_in(QStringLiteral("CS101"), QString(), QStringLiteral("a2"), 40, QStringLiteral("2025-02-01 09:00:00"));
    // The scheme is saved before any result of Essay 1. The results that follow are saved with the
    // default rules, yet the tests expect "APA 7", so the name shown has to come from the
    // assessment and not from its results.
    save_scheme(QStringLiteral("CS101"), QStringLiteral("Essay 1"), QStringLiteral("APA 7"));
    save_in(QStringLiteral("CS101"), QStringLiteral("Essay 1"), QStringLiteral("b1"), 81,
            QStringLiteral("2025-03-04 10:00:00"));
    save_in(QStringLiteral("CS101"), QStringLiteral("Essay 1"), QStringLiteral("b2"), 62,
            QStringLiteral("2025-03-04 11:30:00"));
    // Saved last but dated first. The latest result of Essay 1 must therefore be b2's 2025-03-04
    // 11:30:00, which is neither the first nor the last row saved.
    save_in(QStringLiteral("CS101"), QStringLiteral("Essay 1"), QStringLiteral("b3"), 55,
            QStringLiteral("2025-03-03 08:00:00"));
    // Shares its title with an assessment of CS101. If results were gathered by title alone, CS101
    // would count four for Essay 1 instead of three.
    save_in(QStringLiteral("CS202"), QStringLiteral("Essay 1"), QStringLiteral("c1"), 90,
            QStringLiteral("2025-04-01 12:00:00"));
    // Quiz is saved before Essay 2 although it sorts after it, so the expected listing cannot come
    // from the order of saving. Student d1 appears in both assessments and must be counted in
    // each.
    save_in(QStringLiteral("CS404"), QStringLiteral("Quiz"), QStringLiteral("d1"), 30,
            QStringLiteral("2025-05-01 12:00:00"));
    save_in(QStringLiteral("CS404"), QStringLiteral("Essay 2"), QStringLiteral("d1"), 75,
            QStringLiteral("2025-05-02 12:00:00"));
    save_in(QStringLiteral("CS404"), QStringLiteral("Essay 2"), QStringLiteral("d2"), 65,
            QStringLiteral("2025-05-03 12:00:00"));
}

// The column of the assessments table, row by row.
QStringList column_texts(const QTableWidget& table, int column)
{
    // Hidden rows are included, unlike in visible_identifiers. Each cell of the column must hold
    // an item.
    QStringList texts;
    for (int row = 0; row < table.rowCount(); ++row)
        texts.append(table.item(row, column)->text());
    return texts;
}

// A click on the row, as the lecturer selects it.
void click_row(QTableWidget* table, int row)
{
    // Mouse events for cells go to the table's viewport, and visualRect gives its rectangle in
    // that viewport's coordinates. The tests that use this show the window first, so that the rows
    // are laid out.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                      table->visualRect(table->model()->index(row, 0)).center());
}

}  // namespace

// Qt Test runs each private slot as a test, in the order declared. A slot ending in _data is not a
// test of its own: it fills the table from which the slot of the same name runs once per row, and
// the QFETCH names there must match the column names. initTestCase runs once, before the others.
class TestGradedAssessmentsPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void builds_both_views();
    void empty_database_shows_only_the_label();
    void cards_four_to_a_row_data();
    void cards_four_to_a_row();
    void cards_reflow_to_the_width_data();
    void cards_reflow_to_the_width();
    void accessible_names_and_tab_order();
    void cards_are_rebuilt_on_every_visit();
    void refresh_keeps_the_student_view();
    void course_codes_are_plain_text_data();
    void course_codes_are_plain_text();
    void long_codes_are_elided_in_the_middle_data();
    void long_codes_are_elided_in_the_middle();
    void records_in_identifier_order_with_dates_as_stored();
    void grade_colours_data();
    void grade_colours();
    void filter_by_identifier_data();
    void filter_by_identifier();
    void choosing_a_course_shows_every_record_data();
    void choosing_a_course_shows_every_record();
    void back_button_returns_to_the_courses();
    void unreadable_database_data();
    void unreadable_database();
    void locked_database_offers_one_retry_data();
    void locked_database_offers_one_retry();
    void late_records_are_not_shown_data();
    void late_records_are_not_shown();

    // From here on the tests concern the level between courses and records, where a course lists
    // its assessments.
    void assessments_of_a_course_data();
    void assessments_of_a_course();
    void only_the_unnamed_assessment_opens_at_its_records();
    void opening_an_assessment_shows_only_its_records_data();
    void opening_an_assessment_shows_only_its_records();
    void names_beside_keys_data();
    void names_beside_keys();
    void failed_read_leaves_the_assessments_usable_data();
    void failed_read_leaves_the_assessments_usable();

private:
    // Lives as long as the test object, so the folder exists throughout the run and is deleted
    // with it.
    QTemporaryDir data_home_;
};

// If a check fails here, Qt Test runs none of the tests, so none can start without the redirected
// folder.
void TestGradedAssessmentsPage::initTestCase()
{
    // Nothing here may reach the user's own data folder.
    QVERIFY(data_home_.isValid());
    // On Linux, QStandardPaths takes the data folder from this variable, so it has to be set
    // before the first window is built. encodeName turns the path into the bytes that the file
    // system uses.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data_home_.path()));
}

// Checks the page as it is built, before any visit: nothing here navigates or waits, so the values
// are the initial ones.
void TestGradedAssessmentsPage::builds_both_views()
{
    // Declared before the window so that it is destroyed after it. Locals go in reverse order, and
    // the window must not outlive the database it reads. The other tests keep the same order.
    TempDatabase db;
    MainWindow window;

    // Searching from the page rather than the window also proves that the title sits inside this
    // page.
    const auto* title = widget<QWidget>(&window, "page_graded")->findChild<QLabel*>(QStringLiteral("lbl_graded_title"));
    QVERIFY(title);
    QCOMPARE(title->text(), QStringLiteral("Graded Assessments Database"));
    const auto* subtitle =
        widget<QWidget>(&window, "page_graded")->findChild<QLabel*>(QStringLiteral("lbl_graded_subtitle"));
    QVERIFY(subtitle);
    QCOMPARE(subtitle->text(), QStringLiteral("Browse historical records by course code"));

    // These positions are a contract for the rest of the tests, which refer to them by number: 0
    // for the courses, 1 for the records, 2 for the assessments.
    QCOMPARE(widget<QStackedWidget>(&window, "inner_stack")->count(), 3);
    QCOMPARE(widget<QStackedWidget>(&window, "inner_stack")->widget(0), widget<QWidget>(&window, "view_courses"));
    QCOMPARE(widget<QStackedWidget>(&window, "inner_stack")->widget(1), widget<QWidget>(&window, "view_students"));
    QCOMPARE(widget<QStackedWidget>(&window, "inner_stack")->widget(2), widget<QWidget>(&window, "view_assessments"));
    QCOMPARE(widget<QStackedWidget>(&window, "inner_stack")->currentIndex(), 0);

    // A resizable scroll area stretches its container to the viewport instead of leaving it at its
    // own size, so the space for cards follows the window.
    QVERIFY(widget<QScrollArea>(&window, "scroll_courses")->widgetResizable());
    QCOMPARE(widget<QScrollArea>(&window, "scroll_courses")->widget(), widget<QWidget>(&window, "courses_container"));
    QCOMPARE(widget<QGridLayout>(&window, "courses_grid")->spacing(), 20);
    QCOMPARE(widget<QGridLayout>(&window, "courses_grid")->alignment(), Qt::AlignTop | Qt::AlignLeft);

    const auto* back =
        widget<QWidget>(&window, "view_students")->findChild<QPushButton*>(QStringLiteral("btn_back_courses"));
    QVERIFY(back);
    QCOMPARE(back->text(), QStringLiteral("← Back to Courses"));
    QCOMPARE(back->property("class").toString(), QStringLiteral("secondary-btn"));
    const auto* icon = widget<QWidget>(&window, "view_students")->findChild<QLabel*>(QStringLiteral("lbl_search_icon"));
    QVERIFY(icon);
    QCOMPARE(icon->text(), QStringLiteral("🔍"));
    QCOMPARE(widget<QLineEdit>(&window, "txt_search_student")->placeholderText(),
             QStringLiteral("Search student ID..."));
    // Equal minimum and maximum widths fix the field at 300 pixels.
    QCOMPARE(widget<QLineEdit>(&window, "txt_search_student")->minimumWidth(), 300);
    QCOMPARE(widget<QLineEdit>(&window, "txt_search_student")->maximumWidth(), 300);

    // No course has been opened yet, so this is only the text the label is built with. Seeing
    // CS101 here is no sign that anything was read, which matters in late_records_are_not_shown.
    QCOMPARE(widget<QLabel>(&window, "lbl_current_course")->text(), QStringLiteral("Course: CS101"));
    // With its default format a QLabel guesses whether its text is markup, and a course code that
    // looks like a tag would be rendered instead of shown.
    QCOMPARE(widget<QLabel>(&window, "lbl_current_course")->textFormat(), Qt::PlainText);

    // The state, last, is shown only for an assessment that uses the marking workflow.
    QCOMPARE(widget<QTableWidget>(&window, "table_history")->columnCount(), 4);
    QVERIFY(widget<QTableWidget>(&window, "table_history")->isColumnHidden(3));
    QCOMPARE(widget<QTableWidget>(&window, "table_history")->rowCount(), 0);
    const QStringList headers = {QStringLiteral("Student ID"), QStringLiteral("Grade"), QStringLiteral("Date Graded"),
                                 QStringLiteral("State")};
    for (int column = 0; column < 4; ++column)
        QCOMPARE(widget<QTableWidget>(&window, "table_history")->horizontalHeaderItem(column)->text(),
                 headers.at(column));
    // The identifier column takes the spare width, as identifiers may carry a name after the key.
    QCOMPARE(widget<QTableWidget>(&window, "table_history")->horizontalHeader()->sectionResizeMode(0),
             QHeaderView::Stretch);
    QVERIFY(widget<QTableWidget>(&window, "table_history")->alternatingRowColors());
    QCOMPARE(widget<QTableWidget>(&window, "table_history")->editTriggers(), QAbstractItemView::NoEditTriggers);

    // The assessments view: back a level, the assessments, and what to do with the one chosen.
    auto* assessments = widget<QWidget>(&window, "view_assessments");
    const auto* back_from = assessments->findChild<QPushButton*>(QStringLiteral("btn_back_from_assessments"));
    QVERIFY(back_from);
    QCOMPARE(back_from->text(), QStringLiteral("← Back to Courses"));
    QCOMPARE(assessments->findChild<QPushButton*>(QStringLiteral("btn_open_results"))->text(),
             QStringLiteral("Open Results"));
    QCOMPARE(assessments->findChild<QPushButton*>(QStringLiteral("btn_show_records"))->text(),
             QStringLiteral("View Records"));
    auto* table = assessments->findChild<QTableWidget*>(QStringLiteral("table_assessments"));
    QVERIFY(table);
    QCOMPARE(table_headers(*table), (QStringList{QStringLiteral("Assessment"), QStringLiteral("Marking Scheme"),
                                                 QStringLiteral("Results"), QStringLiteral("Latest Result")}));
    QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
    // The records view has two back buttons. Which one is visible depends on how the records were
    // reached: straight from a course, or through its assessments.
    QCOMPARE(widget<QWidget>(&window, "view_students")
                 ->findChild<QPushButton*>(QStringLiteral("btn_back_to_assessments"))
                 ->text(),
             QStringLiteral("← Back to Assessments"));
}

void TestGradedAssessmentsPage::empty_database_shows_only_the_label()
{
    TempDatabase db;
    MainWindow window;
    go_to(window, 2);
    QVERIFY(loaded(window));

    QCOMPARE(widget<QStackedWidget>(&window, "stacked_widget")->currentIndex(), 2);
    // The label is the grid's one item, so no card and no leftover from an earlier visit stands
    // beside it.
    QCOMPARE(widget<QGridLayout>(&window, "courses_grid")->count(), 1);
    auto* label = qobject_cast<QLabel*>(widget<QGridLayout>(&window, "courses_grid")->itemAt(0)->widget());
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("No graded assessments found in database."));
    QCOMPARE(label->styleSheet(), QStringLiteral("color: grey; font-size: 16px; font-style: italic;"));
    // Starting at -1 makes the checks for cell 0, 0 fail if the position is never filled in.
    int row = -1, column = -1, row_span = 0, column_span = 0;
    widget<QGridLayout>(&window, "courses_grid")->getItemPosition(0, &row, &column, &row_span, &column_span);
    QCOMPARE(row, 0);
    QCOMPARE(column, 0);
    QVERIFY(widget<QWidget>(&window, "courses_container")->findChildren<QPushButton*>().isEmpty());
}

void TestGradedAssessmentsPage::cards_four_to_a_row_data()
{
    QTest::addColumn<QStringList>("saved");
    QTest::addColumn<QStringList>("expected");

    // Pads the number to two digits, so codes(5) gives C01 to C05. Padding keeps text order equal
    // to number order, which lets the same list serve as input and as expected result.
    const auto codes = [](int count) {
        QStringList list;
        for (int i = 1; i <= count; ++i)
            list.append(QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0')));
        return list;
    };
    QTest::addRow("one course") << codes(1) << codes(1);
    QTest::addRow("four fill the first row") << codes(4) << codes(4);
    QTest::addRow("five wrap to a second row") << codes(5) << codes(5);
    QTest::addRow("nine make three rows") << codes(9) << codes(9);
    // Upper-case letters come before lower-case ones in binary order, so Z9 precedes b2. CS11 and
    // cs11 differ only in case and must remain two courses.
    QTest::addRow("binary order, upper case first")
        << QStringList{QStringLiteral("cs11"), QStringLiteral("CS11"), QStringLiteral("b2"), QStringLiteral("Z9"),
                       QStringLiteral("A1")}
        << QStringList{QStringLiteral("A1"), QStringLiteral("CS11"), QStringLiteral("Z9"), QStringLiteral("b2"),
                       QStringLiteral("cs11")};
    // Four records in two courses: the three for MA1 belong to different students and must still
    // give a single card.
    QTest::addRow("one card per course, not per record")
        << QStringList{QStringLiteral("MA1"), QStringLiteral("MA1"), QStringLiteral("MA1"), QStringLiteral("EE2")}
        << QStringList{QStringLiteral("EE2"), QStringLiteral("MA1")};
}

void TestGradedAssessmentsPage::cards_four_to_a_row()
{
    QFETCH(QStringList, saved);
    QFETCH(QStringList, expected);

    TempDatabase db;
    // Each record gets its own student, S0, S1 and so on, so a course listed several times really
    // has several records.
    for (int i = 0; i < saved.size(); ++i)
        save(saved.at(i), QStringLiteral("S%1").arg(i));
    // The window is never shown here, and the cards are expected four to a row. Once a window is
    // shown at its default width, cards_reflow_to_the_width expects three.
    MainWindow window;
    go_to(window, 2);
    QVERIFY(loaded(window));

    const QVector<Card> cards = cards_of(window);
    QCOMPARE(widget<QGridLayout>(&window, "courses_grid")->count(), expected.size());
    QCOMPARE(card_courses(window), expected);
    for (int i = 0; i < cards.size(); ++i) {
        const Card& card = cards.at(i);
        QCOMPARE(card.button->text(), expected.at(i));
        // Cards fill a row before starting the next. The fifth has index 4, so it lands in row 4 /
        // 4 = 1, column 4 % 4 = 0.
        QCOMPARE(card.row, i / 4);
        QCOMPARE(card.column, i % 4);
        QCOMPARE(card.button->property("class").toString(), QStringLiteral("course-card"));
        QCOMPARE(card.button->minimumSize(), QSize(200, 120));
        QCOMPARE(card.button->maximumSize(), QSize(200, 120));
        QCOMPARE(card.button->cursor().shape(), Qt::PointingHandCursor);
    }
    // The "no assessments" label must not appear beside real cards.
    QVERIFY(!widget<QWidget>(&window, "courses_container")->findChild<QLabel*>());
}

void TestGradedAssessmentsPage::cards_reflow_to_the_width_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("per_row");
    // Three cards need 3 * 200 + 2 * 20 = 640 pixels and fit at this width.
    QTest::addRow("default width") << 1200 << 3;
    QTest::addRow("wide enough for four") << 1300 << 4;
    // There is room for more than four cards here, so this row checks the upper limit rather than
    // the fit.
    QTest::addRow("very wide, still four") << 1900 << 4;
    // Both zeros are markers. A width of 0 means the window's own minimum, and a per_row of 0
    // tells the test to work the number out from the layout, because that minimum is not fixed
    // here.
    QTest::addRow("window's minimum width: as many as fit") << 0 << 0;
}

// As many cards as fit, at most four, spacing and size kept; never a horizontal scroll bar.
void TestGradedAssessmentsPage::cards_reflow_to_the_width()
{
    QFETCH(int, width);
    QFETCH(int, per_row);
    TempDatabase db;
    for (int i = 1; i <= 9; ++i)
        save(QStringLiteral("C%1").arg(i), QStringLiteral("S1"));
    MainWindow window;
    window.show();
    go_to(window, 2);
    QVERIFY(loaded(window));
    // Shown first at another width, then resized: the grid follows.
    window.resize(width == 1200 ? 1900 : 1200, 800);
    // Delivers the pending resize and layout events, so that the grid settles at the first width
    // before the second resize.
    QCoreApplication::processEvents();
    window.resize(width > 0 ? width : window.minimumWidth(), 800);
    QCoreApplication::processEvents();

    const QVector<Card> cards = cards_of(window);
    QCOMPARE(cards.size(), 9);
    auto* scroll = widget<QScrollArea>(&window, "scroll_courses");
    // The number of cards per row is the highest column in use plus one, because columns count
    // from 0.
    if (per_row == 0) {
        for (const Card& card : cards)
            per_row = std::max(per_row, card.column + 1);
        // One more card would not have fitted.
        const QMargins margins = widget<QGridLayout>(&window, "courses_grid")->contentsMargins();
        // per_row is the divisor in the checks below, so it must not be 0.
        QVERIFY(per_row >= 1);
        // N cards side by side take N * 220 - 20 pixels, since the last one has no gap after it.
        // With three per row, a fourth would need 4 * 220 - 20 = 860 plus the margins, and that
        // must exceed the viewport. Four per row is the limit, so there the width proves nothing.
        QVERIFY(per_row == 4 ||
                margins.left() + (per_row + 1) * 220 - 20 + margins.right() > scroll->viewport()->width());
    }
    // Without a horizontal scroll bar, a card past the right edge could not be reached, which is
    // why each card's position is checked below.
    QCOMPARE(scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    for (int i = 0; i < cards.size(); ++i) {
        QCOMPARE(cards.at(i).row, i / per_row);
        QCOMPARE(cards.at(i).column, i % per_row);
        QCOMPARE(cards.at(i).button->size(), QSize(200, 120));
        // Whole inside the visible width.
        const QRect in_viewport(cards.at(i).button->mapTo(scroll->viewport(), QPoint(0, 0)),
                                cards.at(i).button->size());
        // QRect::right is the last pixel inside the rectangle, left + width - 1, so it must be
        // strictly less than the viewport's width.
        QVERIFY2(in_viewport.right() < scroll->viewport()->width(), qPrintable(QString::number(in_viewport.right())));
    }
    QCOMPARE(widget<QGridLayout>(&window, "courses_grid")->horizontalSpacing(), 20);
    // With a single column the second card lies below the first and there is no horizontal step to
    // measure. Otherwise the step is a 200 pixel card plus the 20 pixel gap.
    if (per_row > 1)
        QCOMPARE(cards.at(1).button->x() - cards.at(0).button->x(), 220);
}

namespace {

// The next widget Tab reaches after `from`: the focus chain without the widgets Tab skips.
QWidget* next_tab_stop(QWidget* from)
{
    // The focus chain is a ring, so the walk ends at the starting widget if nothing else accepts
    // Tab. Only the focus policy is looked at, not whether a widget is visible or enabled, which
    // lets the test check the order in views that are not on show.
    QWidget* next = from->nextInFocusChain();
    while (next != from && !(next->focusPolicy() & Qt::TabFocus))
        next = next->nextInFocusChain();
    return next;
}

}  // namespace

// A screen reader names every control of both views, and Tab walks them in reading order.
void TestGradedAssessmentsPage::accessible_names_and_tab_order()
{
    // Three courses are needed to follow Tab from one card to the next twice.
    TempDatabase db;
    for (const char* course : {"CS1", "CS2", "CS3"})
        save(QString::fromLatin1(course), QStringLiteral("S1"));
    MainWindow window;
    go_to(window, 2);
    QVERIFY(loaded(window));
    auto* page = widget<QWidget>(&window, "page_graded");
    // Covers the page's hidden views too, since findChildren goes through the whole tree whatever
    // is on show. The object name is printed on failure to identify the control.
    for (QWidget* control : page->findChildren<QWidget*>()) {
        // The table has to be named separately: it derives from QAbstractScrollArea, so the cast
        // to QScrollArea does not catch it.
        if (qobject_cast<QPushButton*>(control) || qobject_cast<QLineEdit*>(control) ||
            qobject_cast<QTableWidget*>(control) || qobject_cast<QScrollArea*>(control))
            QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
    }
    const QVector<Card> cards = cards_of(window);
    QCOMPARE(cards.at(0).button->accessibleName(), QStringLiteral("Course CS1"));
    QCOMPARE(next_tab_stop(cards.at(0).button), cards.at(1).button);
    QCOMPARE(next_tab_stop(cards.at(1).button), cards.at(2).button);
    // The records view is read from the back button to the search field, then the table, then the
    // button that opens the results.
    QCOMPARE(next_tab_stop(widget<QPushButton>(&window, "btn_back_courses")),
             widget<QLineEdit>(&window, "txt_search_student"));
    QCOMPARE(next_tab_stop(widget<QLineEdit>(&window, "txt_search_student")),
             widget<QTableWidget>(&window, "table_history"));
    QCOMPARE(next_tab_stop(widget<QTableWidget>(&window, "table_history")),
             widget<QPushButton>(&window, "btn_open_assessment_results"));
    // In the assessments view the buttons come before the table in the Tab order, unlike in the
    // records view.
    QCOMPARE(next_tab_stop(widget<QPushButton>(&window, "btn_back_from_assessments")),
             widget<QPushButton>(&window, "btn_show_records"));
    QCOMPARE(next_tab_stop(widget<QPushButton>(&window, "btn_show_records")),
             widget<QPushButton>(&window, "btn_open_results"));
    QCOMPARE(next_tab_stop(widget<QPushButton>(&window, "btn_open_results")),
             widget<QTableWidget>(&window, "table_assessments"));
}

void TestGradedAssessmentsPage::cards_are_rebuilt_on_every_visit()
{
    TempDatabase db;
    MainWindow window;
    // The window is shown because the checks at the end use isVisible and real positions, which
    // need a laid-out window.
    window.show();

    widget<QPushButton>(&window, "btn_nav_graded")->click();
    QVERIFY(loaded(window));
    // The database is still empty, so the label stands in the container; it has to vanish once
    // there are courses.
    QVERIFY(widget<QWidget>(&window, "courses_container")->findChild<QLabel*>());

    for (int i = 1; i <= 5; ++i)
        save(QStringLiteral("C%1").arg(i), QStringLiteral("S1"));
    widget<QPushButton>(&window, "btn_nav_graded")->click();  // already showing: rebuilt all the same
    QVERIFY(loaded(window));
    QCOMPARE(card_courses(window).size(), 5);
    QVERIFY(!widget<QWidget>(&window, "courses_container")->findChild<QLabel*>());

    save(QStringLiteral("C6"), QStringLiteral("S1"));
    QCOMPARE(card_courses(window).size(), 5);  // read on the next visit, not before

    // Leaving the page and coming back is the other way to trigger a read, besides clicking the
    // button of the page already showing.
    widget<QPushButton>(&window, "btn_nav_dash")->click();
    widget<QPushButton>(&window, "btn_nav_graded")->click();
    QVERIFY(loaded(window));
    const QVector<Card> cards = cards_of(window);
    QCOMPARE(cards.size(), 6);
    QCOMPARE(cards.last().button->text(), QStringLiteral("C6"));
    // At the default 1200 pixels three cards fit a row: four would need 860 of the page's 840.
    QCOMPARE(cards.last().row, 1);
    // The sixth card has index 5, and with three per row 5 % 3 = 2, the last column of the second
    // row.
    QCOMPARE(cards.last().column, 2);
    // The old cards are gone, not merely taken out of the grid.
    QCOMPARE(widget<QWidget>(&window, "courses_container")->findChildren<QPushButton*>().size(), 6);
    // And the new ones are on screen, laid out in their cells.
    QVERIFY(widget<QWidget>(&window, "courses_container")->isVisible());
    QVERIFY(cards.last().button->isVisible());
    QCOMPARE(cards.at(5).button->x(), cards.at(2).button->x());  // under the card above it
    QVERIFY(cards.at(5).button->y() > cards.at(2).button->y());
    QVERIFY(cards.at(1).button->x() > cards.at(0).button->x());
}

// Leaving the page with a course open and returning must not throw the lecturer back to the cards,
// although the cards behind that view are read again.
void TestGradedAssessmentsPage::refresh_keeps_the_student_view()
{
    TempDatabase db;
    save(QStringLiteral("CS101"), QStringLiteral("S1"));
    MainWindow window;
    go_to(window, 2);
    QVERIFY(loaded(window));
    cards_of(window).first().button->click();
    QVERIFY(loaded(window));
    // Index 1 is the records view: with nothing to choose between, the click goes past the list of
    // assessments.
    QCOMPARE(widget<QStackedWidget>(&window, "inner_stack")->currentIndex(), 1);

    // Added while the records view is open, so that the list of cards shows whether the hidden
    // view was refreshed as well.
    save(QStringLiteral("CS202"), QStringLiteral("S1"));
    go_to(window, 0);
    go_to(window, 2);
    QVERIFY(loaded(window));

    QCOMPARE(widget<QStackedWidget>(&window, "inner_stack")->currentIndex(), 1);
    // CS202 is there although the courses view was not the one on show.
    QCOMPARE(card_courses(window), (QStringList{QStringLiteral("CS101"), QStringLiteral("CS202")}));
}

void TestGradedAssessmentsPage::course_codes_are_plain_text_data()
{
    QTest::addColumn<QString>("course");
    QTest::addColumn<QString>("button_text");

    // A button does not interpret tags, so the markup needs no change.
    QTest::addRow("markup") << QStringLiteral("<b>x</b>") << QStringLiteral("<b>x</b>");
    QTest::addRow("ampersand") << QStringLiteral("R&D") << QStringLiteral("R&&D");
    QTest::addRow("double ampersand") << QStringLiteral("A&&B") << QStringLiteral("A&&&&B");
    // Both ampersands are doubled and the entity is not decoded: the code must read as the literal
    // characters &lt;CS&gt;.
    QTest::addRow("entity") << QStringLiteral("&lt;CS&gt;") << QStringLiteral("&&lt;CS&&gt;");
}

void TestGradedAssessmentsPage::course_codes_are_plain_text()
{
    QFETCH(QString, course);
    QFETCH(QString, button_text);

    TempDatabase db;
    // The identifier holds markup too, to check that the table shows it as text.
    save(course, QStringLiteral("<i>s1</i>"), 64);
    MainWindow window;
    go_to(window, 2);
    QVERIFY(loaded(window));

    // A button shows "&&" as one "&" and takes a lone "&" as a shortcut marker.
    QPushButton* card = card_for(window, course);
    // The lookup goes by the property, which holds the code as stored, so it succeeds even where
    // the text on the button differs.
    QVERIFY(card);
    QCOMPARE(card->text(), button_text);

    card->click();
    QVERIFY(loaded(window));
    // Here the ampersand stays single. A label treats it as a shortcut marker only when it has a
    // buddy widget, so doubling would show twice.
    QCOMPARE(widget<QLabel>(&window, "lbl_current_course")->text(), QStringLiteral("Course: %1").arg(course));
    QCOMPARE(widget<QLabel>(&window, "lbl_current_course")->textFormat(), Qt::PlainText);
    QCOMPARE(widget<QTableWidget>(&window, "table_history")->rowCount(), 1);
    QCOMPARE(widget<QTableWidget>(&window, "table_history")->item(0, 0)->text(), QStringLiteral("<i>s1</i>"));
}

void TestGradedAssessmentsPage::long_codes_are_elided_in_the_middle_data()
{
    QTest::addColumn<QString>("course");
    QTest::addColumn<bool>("elided");

    QTest::addRow("short") << QStringLiteral("CS101") << false;
    QTest::addRow("long") << QStringLiteral("COMPSCI-2026-SPRING-ADVANCED-SEMINAR-B") << true;
    // Shortening and the doubling of ampersands both apply to this code, and the result must still
    // match its start and end.
    QTest::addRow("long with ampersands") << QStringLiteral("R&D-2026-INNOVATION&ENTERPRISE-WORKSHOP") << true;
    QTest::addRow("long markup") << QStringLiteral("<b>LONG-MARKUP-COURSE-CODE-2026</b>") << true;
}

// A code longer than a card shows its start and its end around an ellipsis, within the card's
// text width; the tooltip shows it whole, as text.
void TestGradedAssessmentsPage::long_codes_are_elided_in_the_middle()
{
    QFETCH(QString, course);
    QFETCH(bool, elided);

    TempDatabase db;
    save(course, QStringLiteral("S1"), 64);
    MainWindow window;
    window.show();
    go_to(window, 2);
    QVERIFY(loaded(window));

    QPushButton* card = card_for(window, course);
    QVERIFY(card);
    // Undoes the doubling, so that the text compares with the stored code and its width is
    // measured as it is drawn.
    QString shown = card->text();
    shown.replace(QStringLiteral("&&"), QStringLiteral("&"));
    // Works both ways: a long code must be cut, and a short one must not be.
    QCOMPARE(shown.contains(QChar(0x2026)), elided);
    if (elided) {
        const int cut = shown.indexOf(QChar(0x2026));
        // At least three characters must remain on each side of the ellipsis. For a text like
        // "COM…R-B" the cut is at 3 and 7 - 3 - 1 = 3 characters follow, which just passes.
        QVERIFY2(cut >= 3 && shown.size() - cut - 1 >= 3, qPrintable(shown));
        QVERIFY(course.startsWith(shown.left(cut)));
        QVERIFY(course.endsWith(shown.mid(cut + 1)));
    } else {
        QCOMPARE(shown, course);
    }
    // Inside the 1px border and the 20px padding of the 200px card, in the card's own typeface.
    QVERIFY2(card->fontMetrics().horizontalAdvance(shown) <= 200 - 2 * 21,
             qPrintable(QString::number(card->fontMetrics().horizontalAdvance(shown))));
    QTextDocument tooltip;
    // Qt renders a tooltip as rich text when it looks like markup. In that case the text left
    // after rendering must equal the code, so a code with tags has to be escaped; otherwise the
    // tooltip is compared as it stands.
    tooltip.setHtml(card->toolTip());
    QCOMPARE(Qt::mightBeRichText(card->toolTip()) ? tooltip.toPlainText() : card->toolTip(), course);
}

void TestGradedAssessmentsPage::records_in_identifier_order_with_dates_as_stored()
{
    TempDatabase db;
    // The rows go in as s2, S10, S1, so the expected order cannot come from insertion. They are
    // written directly because the dates must be stored exactly as given, whatever their form.
    insert_raw(QStringLiteral("CS101"), QStringLiteral("s2"), 70, QStringLiteral("2024-03-05 14:07:09"));
    insert_raw(QStringLiteral("CS101"), QStringLiteral("S10"), 40, QStringLiteral("05/03/2024"));
    insert_raw(QStringLiteral("CS101"), QStringLiteral("S1"), 90, QString());
    // Differs from CS101 only in case, and the next row's course merely begins with it. Neither
    // may appear among the records of CS101.
    insert_raw(QStringLiteral("cs101"), QStringLiteral("OTHER"), 10, QStringLiteral("2024-01-01 00:00:00"));
    insert_raw(QStringLiteral("CS1011"), QStringLiteral("OTHER2"), 10, QStringLiteral("2024-01-01 00:00:00"));
    MainWindow window;

    // Opens the course directly, without visiting the page or its cards first.
    widget<GradedAssessmentsPage>(&window, "page_graded")->show_course_details(QStringLiteral("CS101"));
    QVERIFY(loaded(window));

    QCOMPARE(widget<QStackedWidget>(&window, "inner_stack")->currentIndex(), 1);
    QCOMPARE(widget<QLabel>(&window, "lbl_current_course")->text(), QStringLiteral("Course: CS101"));
    // Binary order: S1 is a prefix of S10 and comes first, and lower-case s2 follows both. Numeric
    // order would give S1, s2, S10.
    const QStringList identifiers = {QStringLiteral("S1"), QStringLiteral("S10"), QStringLiteral("s2")};
    const QStringList grades = {QStringLiteral("90"), QStringLiteral("40"), QStringLiteral("70")};
    // A date in another format is neither converted nor rejected, and a missing one gives an empty
    // cell.
    const QStringList dates = {QString(), QStringLiteral("05/03/2024"), QStringLiteral("2024-03-05 14:07:09")};
    QCOMPARE(widget<QTableWidget>(&window, "table_history")->rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(widget<QTableWidget>(&window, "table_history")->item(row, 0)->text(), identifiers.at(row));
        QCOMPARE(widget<QTableWidget>(&window, "table_history")->item(row, 1)->text(), grades.at(row));
        QCOMPARE(widget<QTableWidget>(&window, "table_history")->item(row, 2)->text(), dates.at(row));
    }
}

void TestGradedAssessmentsPage::grade_colours_data()
{
    QTest::addColumn<int>("grade");
    QTest::addColumn<bool>("marked");
    QTest::addColumn<QString>("colour");

    QTest::addRow("0 red") << 0 << true << StyleConfig::ERROR;
    QTest::addRow("49 red") << 49 << true << StyleConfig::ERROR;
    // 50 is the first passing grade, so this row and the one for 49 fix the boundary from both
    // sides.
    QTest::addRow("50 green") << 50 << true << StyleConfig::SUCCESS;
    QTest::addRow("79 green") << 79 << true << StyleConfig::SUCCESS;
    QTest::addRow("100 green") << 100 << true << StyleConfig::SUCCESS;
    // No mark: neither a 0 nor a fail, whatever grade the result held.
    QTest::addRow("not marked, grade 0") << 0 << false << QStringLiteral("#616161");
    QTest::addRow("not marked, grade 80") << 80 << false << QStringLiteral("#616161");
}

void TestGradedAssessmentsPage::grade_colours()
{
    QFETCH(int, grade);
    QFETCH(bool, marked);
    QFETCH(QString, colour);

    TempDatabase db;
    if (marked) {
        save(QStringLiteral("CS101"), QStringLiteral("S1"), grade);
    } else {
        // save always stores a marked result here, so the unmarked one is built by hand: a normal
        // result with a failure in its breakdown, whose outcome is then changed. The grade stays
        // in place, to show that the page ignores it.
        MarkedSubmission unmarked = marked_result(QStringLiteral("S1"), grade, QStringLiteral("Error: damaged"),
                                                  {BreakdownEntry::failure(QStringLiteral("damaged"))});
        unmarked.result.outcome = GradingResult::Outcome::NotMarked;
        unmarked.result.course_code = QStringLiteral("CS101");
        DatabaseManager::save_result(QStringLiteral("CS101"), QString(), unmarked, default_scheme());
    }
    MainWindow window;
    widget<GradedAssessmentsPage>(&window, "page_graded")->show_course_details(QStringLiteral("CS101"));
    QVERIFY(loaded(window));

    const QTableWidgetItem* item = widget<QTableWidget>(&window, "table_history")->item(0, 1);
    QVERIFY(item);
    // The outcome decides the text, so an unmarked result that holds 80 must not show that number.
    QCOMPARE(item->text(), marked ? QString::number(grade) : QStringLiteral("Not marked"));
    QCOMPARE(item->foreground().color(), QColor(colour));
    QCOMPARE(item->textAlignment(), int(Qt::AlignCenter));
    QCOMPARE(item->font().family(), StyleConfig::FONT_FAMILY);
    QCOMPARE(item->font().pointSize(), 10);
    // Bold is kept for real marks.
    QCOMPARE(item->font().bold(), marked);
}

void TestGradedAssessmentsPage::filter_by_identifier_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("visible");

    // The course holds A-B, XAB12, ab3, x and Étudiant (in binary order of identifier).
    QTest::addRow("ab keeps XAB12 and ab3, hides A-B")
        << QStringLiteral("ab") << QStringList{QStringLiteral("XAB12"), QStringLiteral("ab3")};
    QTest::addRow("upper-case search") << QStringLiteral("AB")
                                       << QStringList{QStringLiteral("XAB12"), QStringLiteral("ab3")};
    QTest::addRow("punctuation") << QStringLiteral("a-b") << QStringList{QStringLiteral("A-B")};
    // Ignoring case has to work beyond ASCII: é must find É.
    QTest::addRow("accented letter") << QStringLiteral("é") << QStringList{QStringLiteral("Étudiant")};
    QTest::addRow("whole identifier") << QStringLiteral("xab12") << QStringList{QStringLiteral("XAB12")};
    QTest::addRow("no match") << QStringLiteral("zz") << QStringList{};
    // Longer than the identifier it begins like. A filter that tested the wrong way round,
    // identifier within search text, would wrongly keep ab3 and x.
    QTest::addRow("substring past a match") << QStringLiteral("ab3x") << QStringList{};
}

void TestGradedAssessmentsPage::filter_by_identifier()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, visible);

    TempDatabase db;
    // Saved out of order on purpose; the expected lists follow the order of the table.
    for (const QString& student : {QStringLiteral("XAB12"), QStringLiteral("ab3"), QStringLiteral("A-B"),
                                   QStringLiteral("x"), QStringLiteral("Étudiant")})
        save(QStringLiteral("CS101"), student);
    MainWindow window;
    window.show();
    go_to(window, 2);
    QVERIFY(loaded(window));
    widget<GradedAssessmentsPage>(&window, "page_graded")->show_course_details(QStringLiteral("CS101"));
    QVERIFY(loaded(window));

    widget<QLineEdit>(&window, "txt_search_student")->setFocus();
    // The text arrives a character at a time, as in real use, so the filter has to be right after
    // a run of changes and not only after a single one.
    type_text(widget<QLineEdit>(&window, "txt_search_student"), typed);
    QCOMPARE(widget<QLineEdit>(&window, "txt_search_student")->text(), typed);
    QCOMPARE(visible_identifiers(*widget<QTableWidget>(&window, "table_history")), visible);

    // Erasing the search brings every row back.
    widget<QLineEdit>(&window, "txt_search_student")->selectAll();
    // One Backspace removes the whole selection.
    QTest::keyClick(widget<QLineEdit>(&window, "txt_search_student"), Qt::Key_Backspace);
    // All five rows were in the table throughout; the search had only hidden some.
    QCOMPARE(widget<QTableWidget>(&window, "table_history")->rowCount(), 5);
    QCOMPARE(visible_identifiers(*widget<QTableWidget>(&window, "table_history")).size(), 5);
}

void TestGradedAssessmentsPage::choosing_a_course_shows_every_record_data()
{
    QTest::addColumn<QString>("next");
    QTest::addColumn<QStringList>("expected");

    QTest::addRow("same course again") << QStringLiteral("BIG")
                                       << QStringList{QStringLiteral("ab1"), QStringLiteral("cd2"),
                                                      QStringLiteral("ef3"), QStringLiteral("gh4")};
    QTest::addRow("smaller course") << QStringLiteral("SMALL")
                                    << QStringList{QStringLiteral("p1"), QStringLiteral("q2")};
    // A course without records still opens, with an empty table, instead of leaving the previous
    // course on screen.
    QTest::addRow("course without records") << QStringLiteral("NONE") << QStringList{};
}

void TestGradedAssessmentsPage::choosing_a_course_shows_every_record()
{
    QFETCH(QString, next);
    QFETCH(QStringList, expected);

    TempDatabase db;
    for (const QString& student :
         {QStringLiteral("ab1"), QStringLiteral("cd2"), QStringLiteral("ef3"), QStringLiteral("gh4")})
        save(QStringLiteral("BIG"), student);
    save(QStringLiteral("SMALL"), QStringLiteral("p1"));
    save(QStringLiteral("SMALL"), QStringLiteral("q2"));
    MainWindow window;
    go_to(window, 2);
    QVERIFY(loaded(window));
    card_for(window, QStringLiteral("BIG"))->click();
    QVERIFY(loaded(window));
    // Leaves a search active that hides all but one row. If it survived the next choice of a
    // course, rows without "gh" would be missing below.
    widget<QLineEdit>(&window, "txt_search_student")->setText(QStringLiteral("gh"));
    QCOMPARE(visible_identifiers(*widget<QTableWidget>(&window, "table_history")), QStringList{QStringLiteral("gh4")});

    widget<GradedAssessmentsPage>(&window, "page_graded")->show_course_details(next);
    QVERIFY(loaded(window));

    // Choosing a course clears the search, even when it is the same course again.
    QCOMPARE(widget<QLineEdit>(&window, "txt_search_student")->text(), QString());
    QCOMPARE(widget<QLabel>(&window, "lbl_current_course")->text(), QStringLiteral("Course: %1").arg(next));
    QCOMPARE(widget<QTableWidget>(&window, "table_history")->rowCount(), expected.size());
    QCOMPARE(visible_identifiers(*widget<QTableWidget>(&window, "table_history")), expected);
    QCOMPARE(widget<QStackedWidget>(&window, "inner_stack")->currentIndex(), 1);
}

void TestGradedAssessmentsPage::back_button_returns_to_the_courses()
{
    TempDatabase db;
    save(QStringLiteral("CS101"), QStringLiteral("S1"));
    MainWindow window;
    go_to(window, 2);
    QVERIFY(loaded(window));
    cards_of(window).first().button->click();
    QVERIFY(loaded(window));
    QCOMPARE(widget<QStackedWidget>(&window, "inner_stack")->currentIndex(), 1);

    widget<QWidget>(&window, "view_students")->findChild<QPushButton*>(QStringLiteral("btn_back_courses"))->click();
    // Checked without a wait: going back only switches the view and takes effect within the click.
    QCOMPARE(widget<QStackedWidget>(&window, "inner_stack")->currentIndex(), 0);
    QCOMPARE(card_courses(window), QStringList{QStringLiteral("CS101")});
}

void TestGradedAssessmentsPage::unreadable_database_data()
{
    QTest::addColumn<QString>("fault");

    // The three faults fail at different points: a file that is not SQLite, a valid database
    // without the table, and a path that cannot be opened.
    QTest::addRow("not a database") << QStringLiteral("garbage");
    QTest::addRow("no results table") << QStringLiteral("no table");
    QTest::addRow("folder gone") << QStringLiteral("missing");
}

void TestGradedAssessmentsPage::unreadable_database()
{
    QFETCH(QString, fault);

    TempDatabase db;
    save(QStringLiteral("CS101"), QStringLiteral("S1"));
    save(QStringLiteral("CS202"), QStringLiteral("S2"));
    MainWindow window;
    go_to(window, 2);
    QVERIFY(loaded(window));
    // CS101 is opened first so that the records view holds known content, which the failed read at
    // the end must leave alone.
    card_for(window, QStringLiteral("CS101"))->click();
    QVERIFY(loaded(window));
    // Returns to the cards by switching the stack directly, with the records of CS101 still in the
    // table behind it.
    widget<QStackedWidget>(&window, "inner_stack")->setCurrentIndex(0);
    QCOMPARE(cards_of(window).size(), 2);

    const QString path = db.path();
    if (fault == QLatin1String("garbage")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Truncating first removes every trace of the old content, so the file no longer starts
        // with SQLite's header. It is flushed and closed when the block ends.
        file.write(QByteArray(4096, 'x'));
    } else if (fault == QLatin1String("no table")) {
        // The file is replaced by an empty one. SQLite accepts a file of zero bytes as an empty
        // database, so opening succeeds and the query fails for want of the table.
        QFile::remove(path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else {
        // The folder "gone" is never created, and SQLite creates a missing file but not a missing
        // folder.
        DatabaseManager::DB_PATH = db.dir() + QStringLiteral("/gone/brinmoor_grading.db");
    }

    // Set up before the visit so that it catches the message, and kept to the end so that its
    // count covers both failures.
    MessageCapture capture;
    go_to(window, 2);
    QVERIFY(loaded(window));
    QCOMPARE(capture.messages.size(), 1);
    QCOMPARE(capture.messages.at(0).type, QStringLiteral("error"));
    QCOMPARE(capture.messages.at(0).title, QStringLiteral("Database Error"));
    // No stale cards to click, and no claim that the database is empty.
    QCOMPARE(widget<QGridLayout>(&window, "courses_grid")->count(), 0);
    QVERIFY(widget<QWidget>(&window, "courses_container")->findChildren<QWidget*>().isEmpty());

    // Opening a course leaves the page as it was.
    widget<GradedAssessmentsPage>(&window, "page_graded")->show_course_details(QStringLiteral("CS202"));
    QVERIFY(loaded(window));
    QCOMPARE(capture.messages.size(), 2);
    QCOMPARE(capture.messages.at(1).type, QStringLiteral("error"));
    // The message names the course that was asked for, not the one still in the records view.
    QVERIFY(capture.messages.at(1).text.contains(QStringLiteral("CS202")));
    QCOMPARE(widget<QStackedWidget>(&window, "inner_stack")->currentIndex(), 0);
    // The heading and the rows still belong together, both from CS101, because a failed read
    // changes neither.
    QCOMPARE(widget<QLabel>(&window, "lbl_current_course")->text(), QStringLiteral("Course: CS101"));
    QCOMPARE(visible_identifiers(*widget<QTableWidget>(&window, "table_history")), QStringList{QStringLiteral("S1")});
}

void TestGradedAssessmentsPage::locked_database_offers_one_retry_data()
{
    QTest::addColumn<bool>("courses");
    QTest::addColumn<bool>("records");
    // The flags say which reads are started while the lock is held. The last row starts both
    // without waiting in between, and they must share one message.
    QTest::addRow("course list") << true << false;
    QTest::addRow("a course's records") << false << true;
    QTest::addRow("both at once: one message") << true << true;
}

// Another program keeps even readers out: the window answers while the page waits, one message
// offers "Retry", and after it, with the lock gone, the page shows what was asked for.
void TestGradedAssessmentsPage::locked_database_offers_one_retry()
{
    QFETCH(bool, courses);
    QFETCH(bool, records);
    TempDatabase db;
    // One student per course, so the rows shown at the end tell which course was read.
    save(QStringLiteral("CS101"), QStringLiteral("S1"));
    save(QStringLiteral("CS202"), QStringLiteral("S2"));
    MainWindow window;
    window.show();
    go_to(window, 2);
    QVERIFY(loaded(window));

    // The lock has to be held by a separate process, as another program would do, and ending that
    // process releases it.
    QProcess holder;
    holder.start(QStringLiteral(BRINMOOR_DB_WRITER),
                 {QStringLiteral("hold"), db.path(), QStringLiteral("600"), QStringLiteral("exclusive")});
    // The helper reports "locked" once it holds the lock. Going on before that would let the page
    // read successfully and no message would come.
    QVERIFY(holder.waitForReadyRead(60000));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));

    // Counts how often the event loop gets to run. A read that blocked the window's thread would
    // leave it at 0.
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, this, [&ticks] { ++ticks; });
    timer.start(1);
    // -1 means that no message has come yet; the handler uses it to tell the first message from a
    // second one.
    int ticks_at_message = -1;
    QString retry_text;
    MessageCapture capture([&](ModernDialog* dialog) {
        if (ticks_at_message >= 0)
            return;  // a second message: counted, not answered
        ticks_at_message = ticks;
        // As a modal dialog would, the event loop runs while the message is open: the other read
        // fails meanwhile too.
        QVERIFY(QTest::qWaitFor([&] { return widget<QLabel>(&window, "lbl_loading")->isHidden(); }, 60000));
        // Looked up with a null check, so a missing button shows up as an empty retry_text in the
        // comparison below instead of ending the run.
        auto* retry = dialog->findChild<QPushButton*>(QStringLiteral("btn_choice_0"));
        retry_text = retry ? retry->text() : QString();
        // The lock must be gone before "Retry" is pressed, or the second read would fail like the
        // first. Waiting for the process to finish ensures that.
        holder.kill();
        holder.waitForFinished(60000);
        if (retry)
            QTest::mouseClick(retry, Qt::LeftButton);
    });
    // Neither action is followed by a wait here, so in the last case the second read is requested
    // while the first is still pending.
    if (courses)
        go_to(window, 2);
    if (records)
        card_for(window, QStringLiteral("CS202"))->click();
    // Asked, not yet read: the page says so, and the clicks have returned.
    QVERIFY(!widget<QLabel>(&window, "lbl_loading")->isHidden());
    QCOMPARE(widget<QLabel>(&window, "lbl_loading")->text(), QStringLiteral("Loading\u2026"));
    QCOMPARE(widget<QWidget>(&window, "page_graded")->cursor().shape(), Qt::BusyCursor);
    // The event loop has not run since the timer started, so the count is still 0. A click that
    // waited for the database by turning the loop would have raised it.
    QCOMPARE(ticks, 0);

    // The message is awaited before the label, because the label is already hidden while the
    // message is open and is not by itself a sign that the retry has finished.
    QVERIFY(QTest::qWaitFor([&] { return !capture.messages.isEmpty(); }, 60000));
    QVERIFY(loaded(window));
    QCOMPARE(capture.messages.size(), 1);
    QCOMPARE(capture.messages.at(0).title, QStringLiteral("Database Error"));
    QCOMPARE(capture.messages.at(0).type, QStringLiteral("error"));
    // When both reads fail, the message speaks of the course list, the wider of the two. The
    // ending is SQLite's own error text.
    const QString expected = courses ? QStringLiteral("The graded assessments cannot be read: database is locked")
                                     : QStringLiteral("The records of CS202 cannot be read: database is locked");
    QVERIFY2(capture.messages.at(0).text.startsWith(expected), qPrintable(capture.messages.at(0).text));
    QCOMPARE(retry_text, QStringLiteral("Retry"));
    // The event loop turned while the page waited for the database.
    QVERIFY2(ticks_at_message > 0, qPrintable(QString::number(ticks_at_message)));

    // Both courses are listed in all three cases, including the one where only the records were
    // read again.
    QCOMPARE(card_courses(window), (QStringList{QStringLiteral("CS101"), QStringLiteral("CS202")}));
    QCOMPARE(widget<QWidget>(&window, "page_graded")->cursor().shape(), Qt::ArrowCursor);
    // With both reads requested, "Retry" has to repeat both: the cards are back and the records of
    // CS202 are open.
    if (records) {
        QCOMPARE(widget<QStackedWidget>(&window, "inner_stack")->currentIndex(), 1);
        QCOMPARE(widget<QLabel>(&window, "lbl_current_course")->text(), QStringLiteral("Course: CS202"));
        QCOMPARE(visible_identifiers(*widget<QTableWidget>(&window, "table_history")),
                 QStringList{QStringLiteral("S2")});
    } else {
        QCOMPARE(widget<QStackedWidget>(&window, "inner_stack")->currentIndex(), 0);
    }
}

void TestGradedAssessmentsPage::late_records_are_not_shown_data()
{
    QTest::addColumn<QString>("then");
    QTest::addRow("another course chosen") << QStringLiteral("course");
    QTest::addRow("another page chosen") << QStringLiteral("page");
}

// A course's records that arrive once the lecturer has moved on are never shown.
void TestGradedAssessmentsPage::late_records_are_not_shown()
{
    QFETCH(QString, then);
    TempDatabase db;
    save(QStringLiteral("CS101"), QStringLiteral("a1"));
    save(QStringLiteral("CS101"), QStringLiteral("a2"));
    save(QStringLiteral("CS202"), QStringLiteral("b1"));
    MainWindow window;
    window.show();
    go_to(window, 2);
    QVERIFY(loaded(window));
    // What the student view shows each time it is filled.
    QStringList shown;
    QTableWidget* table = widget<QTableWidget>(&window, "table_history");
    // Logs the heading at each insertion of rows. The final state alone would miss records that
    // appeared briefly and were then replaced. It also requires the heading to be set before the
    // rows, since the label is built saying CS101.
    connect(table->model(), &QAbstractItemModel::rowsInserted, this,
            [&] { shown.append(widget<QLabel>(&window, "lbl_current_course")->text()); });

    // The second click comes before the first course's records can arrive: they are delivered
    // only when the event loop turns.
    card_for(window, QStringLiteral("CS101"))->click();
    if (then == QLatin1String("course")) {
        card_for(window, QStringLiteral("CS202"))->click();
        QVERIFY(loaded(window));
        // Exactly one filling, under the second course's name: the records of CS101 never reached
        // the table.
        QCOMPARE(shown, QStringList{QStringLiteral("Course: CS202")});
        QCOMPARE(widget<QStackedWidget>(&window, "inner_stack")->currentIndex(), 1);
        QCOMPARE(visible_identifiers(*table), QStringList{QStringLiteral("b1")});
    } else {
        go_to(window, 0);
        // Leaving the page ends the loading state at once, without waiting for the read.
        QVERIFY(widget<QLabel>(&window, "lbl_loading")->isHidden());
        // Back on the page: its course list is read after the records, so they have arrived by then.
        go_to(window, 2);
        QVERIFY(loaded(window));
        QVERIFY(shown.isEmpty());
        QCOMPARE(widget<QStackedWidget>(&window, "inner_stack")->currentIndex(), 0);
        // The table was never filled, so nothing is kept from the abandoned read either.
        QCOMPARE(table->rowCount(), 0);
    }
}

void TestGradedAssessmentsPage::assessments_of_a_course_data()
{
    QTest::addColumn<QString>("course");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("schemes");
    QTest::addColumn<QStringList>("counts");
    QTest::addColumn<QStringList>("latest");

    // The columns are checked against save_assessments: CS101 has two unnamed results, the later
    // from 1 February, and three in Essay 1, the latest being b2's.
    QTest::addRow("the unnamed one first, then a named one")
        << QStringLiteral("CS101") << QStringList{QStringLiteral("Unnamed"), QStringLiteral("Essay 1")}
        << QStringList{QStringLiteral("Brinmoor standard"), QStringLiteral("APA 7")}
        << QStringList{QStringLiteral("2"), QStringLiteral("3")}
        << QStringList{QStringLiteral("2025-02-01 09:00:00"), QStringLiteral("2025-03-04 11:30:00")};
    // A named assessment is listed even alone: its title is worth seeing before its records.
    QTest::addRow("one named assessment")
        << QStringLiteral("CS202") << QStringList{QStringLiteral("Essay 1")}
        << QStringList{QStringLiteral("Brinmoor standard")} << QStringList{QStringLiteral("1")}
        << QStringList{QStringLiteral("2025-04-01 12:00:00")};
    // Sorted by title although Quiz was saved first. Essay 2 counts d1 and d2, and Quiz counts d1
    // again.
    QTest::addRow("two named, by title") << QStringLiteral("CS404")
                                         << QStringList{QStringLiteral("Essay 2"), QStringLiteral("Quiz")}
                                         << QStringList{QStringLiteral("Brinmoor standard"),
                                                        QStringLiteral("Brinmoor standard")}
                                         << QStringList{QStringLiteral("2"), QStringLiteral("1")}
                                         << QStringList{QStringLiteral("2025-05-03 12:00:00"),
                                                        QStringLiteral("2025-05-01 12:00:00")};
}

void TestGradedAssessmentsPage::assessments_of_a_course()
{
    QFETCH(QString, course);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, schemes);
    QFETCH(QStringList, counts);
    QFETCH(QStringList, latest);
    TempDatabase db;
    save_assessments();
    MainWindow window;
    window.show();
    go_to(window, 2);
    QVERIFY(loaded(window));
    card_for(window, course)->click();
    QVERIFY(loaded(window));

    // Even CS202, with a single assessment, stops at this view because that assessment has a name.
    QCOMPARE(widget<QStackedWidget>(&window, "inner_stack")->currentWidget(),
             widget<QWidget>(&window, "view_assessments"));
    auto* table = widget<QTableWidget>(&window, "table_assessments");
    QCOMPARE(column_texts(*table, 0), titles);
    QCOMPARE(column_texts(*table, 1), schemes);
    QCOMPARE(column_texts(*table, 2), counts);
    QCOMPARE(column_texts(*table, 3), latest);
    // The heading counts the assessments and uses the singular for one, as in "Course: CS202 · 1
    // assessment".
    QCOMPARE(widget<QLabel>(&window, "lbl_assessments_course")->text(),
             QStringLiteral("Course: ") + course + QStringLiteral(" \u00B7 ") + QString::number(titles.size()) +
                 (titles.size() == 1 ? QStringLiteral(" assessment") : QStringLiteral(" assessments")));
    // The first is chosen, so Return or a button acts at once.
    QCOMPARE(table->selectedItems().first()->row(), 0);
    QVERIFY(widget<QPushButton>(&window, "btn_open_results")->isEnabled());
    QVERIFY(widget<QPushButton>(&window, "btn_show_records")->isEnabled());

    // From the assessments the way back leads to the courses directly, again without a read.
    widget<QPushButton>(&window, "btn_back_from_assessments")->click();
    QCOMPARE(widget<QStackedWidget>(&window, "inner_stack")->currentWidget(), widget<QWidget>(&window, "view_courses"));
}

void TestGradedAssessmentsPage::only_the_unnamed_assessment_opens_at_its_records()
{
    TempDatabase db;
    // No date is passed, as nothing below looks at it; the rows keep the one they were saved with.
    save_in(QStringLiteral("CS303"), QString(), QStringLiteral("e1"), 70);
    save_in(QStringLiteral("CS303"), QString(), QStringLiteral("e2"), 20);
    MainWindow window;
    window.show();
    go_to(window, 2);
    QVERIFY(loaded(window));
    card_for(window, QStringLiteral("CS303"))->click();
    QVERIFY(loaded(window));

    // Nothing to choose between: the records at once, one level below the courses.
    QCOMPARE(widget<QStackedWidget>(&window, "inner_stack")->currentWidget(),
             widget<QWidget>(&window, "view_students"));
    // The heading names the assessment, its scheme and the number of results, so skipping the list
    // of assessments loses none of that.
    QCOMPARE(widget<QLabel>(&window, "lbl_current_assessment")->text(),
             QStringLiteral("Assessment: Unnamed \u00B7 marked by Brinmoor standard \u00B7 2 results"));
    QCOMPARE(visible_identifiers(*widget<QTableWidget>(&window, "table_history")),
             (QStringList{QStringLiteral("e1"), QStringLiteral("e2")}));
    // The list of assessments was never shown, so the way back must lead to the courses. isVisible
    // is meaningful here because the window is on show.
    QVERIFY(widget<QPushButton>(&window, "btn_back_courses")->isVisible());
    QVERIFY(!widget<QPushButton>(&window, "btn_back_to_assessments")->isVisible());
    QVERIFY(widget<QPushButton>(&window, "btn_open_assessment_results")->isEnabled());
}

void TestGradedAssessmentsPage::opening_an_assessment_shows_only_its_records_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QStringList>("students");
    QTest::addColumn<QStringList>("grades");

    // Row 0 is already selected when the view opens, so only the other case makes the click change
    // the selection.
    QTest::addRow("the unnamed one") << 0
                                     << QStringLiteral("Assessment: Unnamed \u00B7 marked by Brinmoor standard \u00B7 "
                                                       "2 results")
                                     << QStringList{QStringLiteral("a1"), QStringLiteral("a2")}
                                     << QStringList{QStringLiteral("70"), QStringLiteral("40")};
    QTest::addRow("Essay 1") << 1 << QStringLiteral("Assessment: Essay 1 \u00B7 marked by APA 7 \u00B7 3 results")
                             << QStringList{QStringLiteral("b1"), QStringLiteral("b2"), QStringLiteral("b3")}
                             << QStringList{QStringLiteral("81"), QStringLiteral("62"), QStringLiteral("55")};
}

void TestGradedAssessmentsPage::opening_an_assessment_shows_only_its_records()
{
    QFETCH(int, row);
    QFETCH(QString, heading);
    QFETCH(QStringList, students);
    QFETCH(QStringList, grades);
    TempDatabase db;
    save_assessments();
    MainWindow window;
    window.show();
    go_to(window, 2);
    QVERIFY(loaded(window));
    card_for(window, QStringLiteral("CS101"))->click();
    QVERIFY(loaded(window));
    auto* assessments = widget<QTableWidget>(&window, "table_assessments");
    // The row must be selected first: the button acts on the chosen assessment.
    click_row(assessments, row);
    QTest::mouseClick(widget<QPushButton>(&window, "btn_show_records"), Qt::LeftButton);
    QVERIFY(loaded(window));

    QCOMPARE(widget<QStackedWidget>(&window, "inner_stack")->currentWidget(),
             widget<QWidget>(&window, "view_students"));
    QCOMPARE(widget<QLabel>(&window, "lbl_current_course")->text(), QStringLiteral("Course: CS101"));
    QCOMPARE(widget<QLabel>(&window, "lbl_current_assessment")->text(), heading);
    auto* records = widget<QTableWidget>(&window, "table_history");
    QCOMPARE(visible_identifiers(*records), students);
    // The grades differ within and between the two assessments, so a row from the wrong one would
    // be noticed.
    QCOMPARE(column_texts(*records, 1), grades);
    // The search works within the assessment's records.
    widget<QLineEdit>(&window, "txt_search_student")->setText(students.last());
    QCOMPARE(visible_identifiers(*records), QStringList{students.last()});

    // Back goes one level up: to the assessments, as they were, then to the courses.
    QVERIFY(!widget<QPushButton>(&window, "btn_back_courses")->isVisible());
    QTest::mouseClick(widget<QPushButton>(&window, "btn_back_to_assessments"), Qt::LeftButton);
    QCOMPARE(widget<QStackedWidget>(&window, "inner_stack")->currentWidget(),
             widget<QWidget>(&window, "view_assessments"));
    // Checked without waiting for a read: both rows and the selection must have been kept while
    // the records were on show.
    QCOMPARE(assessments->rowCount(), 2);
    QCOMPARE(assessments->selectedItems().first()->row(), row);
    QTest::mouseClick(widget<QPushButton>(&window, "btn_back_from_assessments"), Qt::LeftButton);
    QCOMPARE(widget<QStackedWidget>(&window, "inner_stack")->currentWidget(), widget<QWidget>(&window, "view_courses"));
}

void TestGradedAssessmentsPage::names_beside_keys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("search");  // finds the row

    // The name equals the key and is shown once, not as "S1 · S1".
    QTest::addRow("the key alone") << QStringLiteral("S1") << QStringLiteral("S1") << QStringLiteral("S1")
                                   << QStringLiteral("s1");
    // The name already begins with the key, so the key is not put in front again. The search
    // matches a part that occurs only in the name.
    QTest::addRow("an LMS's student: the name after the key")
        << QStringLiteral("1234567") << QStringLiteral("1234567 \u00B7 Anna M\u00FCller")
        << QStringLiteral("1234567 \u00B7 Anna M\u00FCller") << QStringLiteral("m\u00FCller");
    // The name does not contain the key, so the two are joined with a middle dot.
    QTest::addRow("a name without the key: beside it")
        << QStringLiteral("4321") << QStringLiteral("Group 3") << QStringLiteral("4321 \u00B7 Group 3")
        << QStringLiteral("group");
    // The name has the replacement character U+FFFD where the key has %81, so it does not contain
    // the key and both are shown. The search for "%81" can match through the key alone.
    QTest::addRow("a byte written out in the key, as written in the name")
        << QStringLiteral("M%81ller") << QStringLiteral("M\uFFFDller") << QStringLiteral("M%81ller \u00B7 M\uFFFDller")
        << QStringLiteral("%81");
}

void TestGradedAssessmentsPage::names_beside_keys()
{
    QFETCH(QString, key);
    QFETCH(QString, display);
    QFETCH(QString, shown);
    QFETCH(QString, search);
    TempDatabase db;
    save_in(QStringLiteral("CS101"), QString(), key, 70, QString(), display);
    // A second row, so that the search has something to hide. It sorts after every key used here,
    // which keeps the tested record in row 0, and it contains none of the search texts.
    save_in(QStringLiteral("CS101"), QString(), QStringLiteral("zz-other"), 70);
    MainWindow window;
    widget<GradedAssessmentsPage>(&window, "page_graded")->show_course_details(QStringLiteral("CS101"));
    QVERIFY(loaded(window));

    auto* records = widget<QTableWidget>(&window, "table_history");
    QCOMPARE(records->rowCount(), 2);
    QCOMPARE(records->item(0, 0)->text(), shown);
    widget<QLineEdit>(&window, "txt_search_student")->setText(search);
    // The search must look at the whole text shown, key and name, and the comparison is with that
    // same text.
    QCOMPARE(visible_identifiers(*records), QStringList{shown});
}

void TestGradedAssessmentsPage::failed_read_leaves_the_assessments_usable_data()
{
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("fault");
    // Two reads, each with two faults. A missing folder fails at once and is repaired by the test
    // between two clicks; a lock is released while the message is open and goes through "Retry".
    QTest::addRow("records, folder gone") << QStringLiteral("records") << QStringLiteral("missing");
    QTest::addRow("records, locked, retried") << QStringLiteral("records") << QStringLiteral("locked");
    QTest::addRow("results, folder gone") << QStringLiteral("results") << QStringLiteral("missing");
    QTest::addRow("results, locked, retried") << QStringLiteral("results") << QStringLiteral("locked");
}

// One message, the assessments as they were, and the same click working once the database can be
// read again (or "Retry" reading it again after the lock has gone).
void TestGradedAssessmentsPage::failed_read_leaves_the_assessments_usable()
{
    QFETCH(QString, read);
    QFETCH(QString, fault);
    const bool records = read == QLatin1String("records");
    const bool locked = fault == QLatin1String("locked");
    TempDatabase db;
    save_assessments();
    MainWindow window;
    window.show();
    go_to(window, 2);
    QVERIFY(loaded(window));
    card_for(window, QStringLiteral("CS101"))->click();
    QVERIFY(loaded(window));
    auto* assessments = widget<QTableWidget>(&window, "table_assessments");
    // Chooses Essay 1 rather than the row selected at the start, so the message must name the
    // lecturer's choice.
    click_row(assessments, 1);
    // The two buttons start different reads but must fail and recover alike, so the rest of the
    // test works on whichever was picked.
    QPushButton* button = widget<QPushButton>(&window, records ? "btn_show_records" : "btn_open_results");

    // Kept because the missing-folder case overwrites DB_PATH and has to put it back before the
    // second click.
    const QString path = db.path();
    QProcess holder;
    if (locked) {
        holder.start(QStringLiteral(BRINMOOR_DB_WRITER),
                     {QStringLiteral("hold"), db.path(), QStringLiteral("600"), QStringLiteral("exclusive")});
        QVERIFY(holder.waitForReadyRead(60000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));
    } else {
        DatabaseManager::DB_PATH = db.dir() + QStringLiteral("/gone/brinmoor_grading.db");
    }
    // Set inside the handler, because what counts is the page while the message is open. It starts
    // false, so the check below also fails if the handler never ran.
    bool page_as_it_was = false;
    MessageCapture capture([&](ModernDialog* dialog) {
        // Four conditions: the assessments are still on show, the window is still on this page,
        // both rows are there, and the button can be pressed again.
        page_as_it_was = widget<QStackedWidget>(&window, "inner_stack")->currentWidget() ==
                             widget<QWidget>(&window, "view_assessments") &&
                         widget<QStackedWidget>(&window, "stacked_widget")->currentIndex() == 2 &&
                         assessments->rowCount() == 2 && button->isEnabled();
        if (!locked)
            return;  // answered "OK"
        // Released before "Retry" is pressed, so the repeated read finds the database free.
        holder.kill();
        holder.waitForFinished(60000);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btn_choice_0")), Qt::LeftButton);
    });
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return !capture.messages.isEmpty(); }, 60000));
    QVERIFY(loaded(window));
    QCOMPARE(capture.messages.size(), 1);
    QCOMPARE(capture.messages.at(0).title, QStringLiteral("Database Error"));
    // The message names the assessment as well as the course, since the course alone would not say
    // which read failed.
    const QString expected = (records ? QStringLiteral("The records of ") : QStringLiteral("The results of ")) +
                             QStringLiteral("\u201CEssay 1\u201D of CS101 cannot be read: ");
    QVERIFY2(capture.messages.at(0).text.startsWith(expected), qPrintable(capture.messages.at(0).text));
    QVERIFY(page_as_it_was);

    // Only the missing folder needs a second click. With the lock, "Retry" has already completed
    // the read, and the page has moved on by now.
    if (!locked) {
        QCOMPARE(widget<QStackedWidget>(&window, "inner_stack")->currentWidget(),
                 widget<QWidget>(&window, "view_assessments"));
        DatabaseManager::DB_PATH = path;
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(loaded(window));
        // Still the one message from before: the second click succeeded without another.
        QCOMPARE(capture.messages.size(), 1);
    }
    // Both faults end in the same place, the view the lecturer asked for in the first place.
    if (records) {
        QCOMPARE(widget<QStackedWidget>(&window, "inner_stack")->currentWidget(),
                 widget<QWidget>(&window, "view_students"));
        QCOMPARE(visible_identifiers(*widget<QTableWidget>(&window, "table_history")),
                 (QStringList{QStringLiteral("b1"), QStringLiteral("b2"), QStringLiteral("b3")}));
    } else {
        // Opening results leaves this page for the window's results page, index 1, which must hold
        // the three results of Essay 1 and no others from CS101.
        QCOMPARE(widget<QStackedWidget>(&window, "stacked_widget")->currentIndex(), 1);
        QCOMPARE(widget<QTableView>(&window, "results_table")->model()->rowCount(), 3);
    }
}

// Supplies a main function that creates the application object needed for widgets and runs the
// tests. The moc output is included below because the Q_OBJECT class is defined in a source file
// rather than a header.
QTEST_MAIN(TestGradedAssessmentsPage)
#include "test_graded_assessments_page.moc"
