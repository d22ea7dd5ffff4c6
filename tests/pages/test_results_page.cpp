/*
 * Drives the results page of a real MainWindow with simulated clicks, keys and context-menu
 * events, and compares what the table, buttons, tooltips and signals then show. Every test starts
 * from a fresh database and window, and puts rows in by append_result_row() and then
 * fill_result_row(), directly or through helpers that also pass on the review. Two page calls set
 * the phase: clear_results() begins a run, with exports hidden and receipts disabled, and
 * show_export_buttons() ends it. Rows have two numberings, the place shown after sorting or
 * filtering and the run's own number, and the page's signals carry the run's.
 */
#include "app/grading_run.h"
#include "app/main_window.h"
#include "app/widget_lookup.h"
#include "pages/results_page.h"
#include "support/breakdown_entries.h"
#include "support/results_table.h"
#include "support/temp_database.h"
#include "ui/file_dialogs.h"
#include "ui/style_sheet.h"

#include <QComboBox>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableView>
#include <QTextDocument>
#include <QtTest>

#include <memory>

namespace {

// Takes plain literals so that the data tables below stay short. They are read as UTF-8, and the
// leading :: hands the converted strings to the global entry(), which builds the value. A call
// with string literals picks this overload, because a const char* matches it without a conversion.
BreakdownEntry entry(const char* category, const char* marks, const char* comment)
{
    return ::entry(QString::fromUtf8(category), QString::fromUtf8(marks), QString::fromUtf8(comment));
}

// Looks the page up by its object name at each call instead of keeping a pointer, since init()
// builds a new window for every test and a kept pointer would dangle. The window goes on owning
// what is returned.
ResultsPage* page(const MainWindow& window)
{
    return widget<ResultsPage>(&window, "page_results");
}

// Builds a result that looks like a completed marking; it does not settle the outcome. A test that
// needs a failure replaces the feedback, or passes an Error entry, and then calls
// take_outcome_from_shape() itself. The course code matters too: the subtitle test expects CS11
// after its last rows.
GradingResult result_of(int grade, const Breakdown& breakdown = {})
{
    GradingResult result;
    result.grade = grade;
    result.feedback = QStringLiteral("Grading Complete. See breakdown for details.");
    result.breakdown = breakdown;
    result.course_code = QStringLiteral("CS11");
    return result;
}

// A double-click as the window system delivers it: press, release, double-click, release. The view
// opens only the row the first press was on.
void double_click(QWidget* viewport, const QPoint& at)
{
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
}

}  // namespace

// Qt Test calls the private slots in the order they are declared. A slot ending in _data fills the
// table for the slot of the same name without the suffix, which then runs once for each row of it.
// init() and cleanup() run around every one of those runs, so no data row sees what another left
// on the page.
class TestResultsPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void widgets_and_texts();
    void row_operations_append_in_order();
    void grade_colour_by_band_data();
    void grade_colour_by_band();
    void not_marked_has_no_grade();
    void lost_marks_summary_data();
    void lost_marks_summary();
    void content_columns_fit_data();
    void content_columns_fit();
    void receipt_button_per_row();
    void buttons_ask_for_their_export_data();
    void buttons_ask_for_their_export();
    void clear_results_for_a_new_run();
    void subtitle_names_course_and_count();
    void accessible_names_and_tab_order();
    void summary_tooltip_shows_it_all_data();
    void summary_tooltip_shows_it_all();
    void rows_ask_for_their_evidence_data();
    void rows_ask_for_their_evidence();
    void return_without_a_selected_row_opens_nothing();
    void class_summary_and_lms_buttons_follow_the_exports();
    void lms_export_button_asks_for_it();
    void top_bar_fits_the_window_data();
    void top_bar_fits_the_window();
    void sorted_by_a_header_click_data();
    void sorted_by_a_header_click();
    void narrowed_by_search_and_filter_data();
    void narrowed_by_search_and_filter();
    void receipt_by_keyboard_data();
    void receipt_by_keyboard();
    void receipt_looks_disabled_during_a_run();
    void exports_wait_while_written();
    void late_and_similar_rows_are_marked();
    void page_fits_a_small_screen();

private:
    // Belongs to the test object, not to a single test: the directory is there for every window
    // built and is removed with the object at the end.
    QTemporaryDir xdg_;
    // Declared before window_ because members are destroyed in reverse order: should cleanup() not
    // have run, the window would still go before its database.
    std::unique_ptr<TempDatabase> db_;
    std::unique_ptr<MainWindow> window_;
};

void TestResultsPage::initTestCase()
{
    // Set once, before init() builds the first window, so that data looked up through the XDG
    // location lands in the temporary directory and not in the home of whoever runs the tests.
    // encodeName() turns the path into the bytes the file system uses.
    qputenv("XDG_DATA_HOME", QFile::encodeName(xdg_.path()));
}

void TestResultsPage::init()
{
    // The database comes first, so that it is in place by the time the window's constructor runs.
    db_ = std::make_unique<TempDatabase>();
    window_ = std::make_unique<MainWindow>();
}

void TestResultsPage::cleanup()
{
    // The reverse of init(): the window goes while its database still exists, so nothing it does
    // on closing meets a database that is gone.
    window_.reset();
    db_.reset();
}

// Looks at the page as the window builds it, before a row is added or a run begins. The texts,
// style sheets and sizes are compared exactly, so a deliberate change of design has to be made
// here as well.
void TestResultsPage::widgets_and_texts()
{
    MainWindow& w = *window_;
    QCOMPARE(widget<QStackedWidget>(&w, "stacked_widget")->indexOf(widget<QWidget>(&w, "page_results")), 1);
    QCOMPARE(widget<QWidget>(&w, "page_results")->layout()->contentsMargins(), QMargins(40, 40, 40, 40));
    auto* title = widget<QWidget>(&w, "page_results")->findChild<QLabel*>(QStringLiteral("lbl_results_title"));
    // A failed QVERIFY returns from the test at once, which keeps the lines below from following a
    // null pointer.
    QVERIFY(title);
    QCOMPARE(title->text(), QStringLiteral("Assessment Results"));
    QCOMPARE(title->styleSheet(), QStringLiteral("font-size: 28px; font-weight: bold; color: #1A237E;"));
    auto* subtitle = widget<QWidget>(&w, "page_results")->findChild<QLabel*>(QStringLiteral("lbl_results_subtitle"));
    QVERIFY(subtitle);
    QCOMPARE(subtitle->text(), QStringLiteral("Review grades and generate official receipts"));
    QCOMPARE(subtitle->styleSheet(), QStringLiteral("color: #78909c; font-size: 14px;"));

    QCOMPARE(widget<QPushButton>(&w, "btn_csv")->text(), QStringLiteral("Export CSV"));
    QCOMPARE(widget<QPushButton>(&w, "btn_csv")->property("class").toString(), QStringLiteral("secondary-btn"));
    QCOMPARE(widget<QPushButton>(&w, "btn_csv")->cursor().shape(), Qt::PointingHandCursor);
    // isHidden() and not isVisible(): the window is never shown in this test, so isVisible() would
    // be false for every widget. isHidden() tells whether the button itself has been hidden.
    QVERIFY(widget<QPushButton>(&w, "btn_csv")->isHidden());
    QCOMPARE(widget<QPushButton>(&w, "btn_batch")->text(), QStringLiteral("Generate All Receipts"));
    QCOMPARE(widget<QPushButton>(&w, "btn_batch")->property("class").toString(), QStringLiteral("action-btn"));
    QCOMPARE(widget<QPushButton>(&w, "btn_batch")->styleSheet(),
             QStringLiteral("background-color: #1A237E; border-bottom: 3px solid #000051; color: white;"));
    QCOMPARE(widget<QPushButton>(&w, "btn_batch")->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(widget<QPushButton>(&w, "btn_batch")->isHidden());

    QTableView* t = widget<QTableView>(&w, "results_table");
    // The state is the fifth column, shown after the grade and only for an assessment that uses the
    // marking workflow.
    QCOMPARE(t->model()->columnCount(), 5);
    const QStringList headers{QStringLiteral("Student / File"), QStringLiteral("Grade"),
                              QStringLiteral("Detailed Feedback"), QStringLiteral("Actions"), QStringLiteral("State")};
    for (int c = 0; c < 5; ++c)
        QCOMPARE(t->model()->headerData(c, Qt::Horizontal).toString(), headers.at(c));
    QVERIFY(t->isColumnHidden(4));
    // Column 4 is drawn at place 2, right after the name (0) and the grade (1). Only the drawing
    // order moves: the model's numbers stay as they are, so feedback is still column 2 and actions
    // column 3 in the other tests.
    QCOMPARE(t->horizontalHeader()->visualIndex(4), 2);
    QCOMPARE(t->horizontalHeader()->sectionResizeMode(0), QHeaderView::ResizeToContents);
    QCOMPARE(t->horizontalHeader()->sectionResizeMode(1), QHeaderView::ResizeToContents);
    QCOMPARE(t->horizontalHeader()->sectionResizeMode(2), QHeaderView::Stretch);
    QCOMPARE(t->horizontalHeader()->sectionResizeMode(3), QHeaderView::Fixed);
    // Other tests lean on this width. receipt_button_per_row() looks 80 pixels in from the table's
    // right edge, which is the middle of a last column 160 pixels wide.
    QCOMPARE(t->horizontalHeader()->sectionSize(3), 160);
    QCOMPARE(t->verticalHeader()->defaultSectionSize(), 70);
    QVERIFY(t->alternatingRowColors());
    QCOMPARE(t->styleSheet(), QStringLiteral("alternate-background-color: #f1f8e9;"));
    QCOMPARE(t->selectionBehavior(), QAbstractItemView::SelectRows);
    QVERIFY(!t->showGrid());
    // The cast gives null both when the table has no effect and when it has one of another kind,
    // so the next line covers the two cases before the shadow is read.
    auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(t->graphicsEffect());
    QVERIFY(shadow);
    QCOMPARE(shadow->blurRadius(), 15.0);
    QCOMPARE(shadow->color(), QColor(0, 0, 0, 30));
    QCOMPARE(shown_rows(t), 0);
}

// Rows are reserved first and filled later, addressed by the number append_result_row() returned,
// which counts from 0.
void TestResultsPage::row_operations_append_in_order()
{
    MainWindow& w = *window_;
    QCOMPARE(page(w)->append_result_row(), 0);
    QCOMPARE(page(w)->append_result_row(), 1);
    QCOMPARE(shown_rows(widget<QTableView>(&w, "results_table")), 2);
    QVERIFY(!shown_cell(widget<QTableView>(&w, "results_table"), 1, 0).valid());  // empty until filled
    // Row 1 is filled before row 0 on purpose. If filling went by the order of the calls instead
    // of the number given, s2 would land in the first row and the comparisons below would fail.
    page(w)->fill_result_row(1, QStringLiteral("s2"), result_of(70));
    page(w)->fill_result_row(0, QStringLiteral("s1"), result_of(40));
    QCOMPARE(shown_cell(widget<QTableView>(&w, "results_table"), 0, 0).text(), QStringLiteral("s1"));
    QCOMPARE(shown_cell(widget<QTableView>(&w, "results_table"), 1, 0).text(), QStringLiteral("s2"));
    QCOMPARE(shown_cell(widget<QTableView>(&w, "results_table"), 1, 1).text(), QStringLiteral("70"));

    const QFont student_font = shown_cell(widget<QTableView>(&w, "results_table"), 0, 0).font();
    QCOMPARE(student_font.family(), QStringLiteral("Segoe UI"));
    QCOMPARE(student_font.pointSize(), 10);
    QVERIFY(student_font.bold());
}

// Both sides of each limit are listed: 80 and above is green, 60 to 79 orange, and anything lower
// red. 80 against 79 and 60 against 59 catch a comparison that is off by one; 100 and 0 are the
// ends of the scale.
void TestResultsPage::grade_colour_by_band_data()
{
    QTest::addColumn<int>("grade");
    QTest::addColumn<QString>("colour");
    QTest::addRow("100") << 100 << QStringLiteral("#2e7d32");
    QTest::addRow("80 is green") << 80 << QStringLiteral("#2e7d32");
    QTest::addRow("79 is orange") << 79 << QStringLiteral("#f57f17");
    QTest::addRow("60 is orange") << 60 << QStringLiteral("#f57f17");
    QTest::addRow("59 is red") << 59 << QStringLiteral("#c62828");
    QTest::addRow("0") << 0 << QStringLiteral("#c62828");
}

void TestResultsPage::grade_colour_by_band()
{
    QFETCH(int, grade);
    QFETCH(QString, colour);
    MainWindow& w = *window_;
    const int row = page(w)->append_result_row();
    page(w)->fill_result_row(row, QStringLiteral("s1"), result_of(grade));
    const ShownCell item = shown_cell(widget<QTableView>(&w, "results_table"), row, 1);
    QCOMPARE(item.text(), QString::number(grade));
    // QColor::name() writes #rrggbb in lower case, which is why the expected colours are in lower
    // case while the style sheets elsewhere use capitals.
    QCOMPARE(item.foreground().color().name(), colour);
    QCOMPARE(item.textAlignment(), int(Qt::AlignCenter));
    QVERIFY(item.font().bold());
    QCOMPARE(item.font().pointSize(), 12);
    // The grade keeps the application's default family; the name column is the one set in a family
    // of its own, as row_operations_append_in_order() checks.
    QCOMPARE(item.font().family(), QFont().family());
}

// A file that could not be marked and a real mark of zero both carry grade 0.
// grade_colour_by_band() expects a red "0" for the real one; here the same number has to appear as
// a dash, so the cell must go by the outcome and not by the grade.
void TestResultsPage::not_marked_has_no_grade()
{
    MainWindow& w = *window_;
    const int row = page(w)->append_result_row();
    GradingResult result = result_of(0, Breakdown{entry("Error", "0", "Not a zip archive")});
    result.feedback = QStringLiteral("Error: Not a zip archive");
    // Called after the breakdown and the feedback are complete and before the row is filled,
    // because the outcome is drawn from the finished result and the row shows what it is handed at
    // that moment.
    take_outcome_from_shape(result);
    page(w)->fill_result_row(row, QStringLiteral("s1"), result);
    const ShownCell item = shown_cell(widget<QTableView>(&w, "results_table"), row, 1);
    QCOMPARE(item.text(), QStringLiteral("\u2014"));
    QCOMPARE(item.toolTip(), QStringLiteral("Not marked"));
}

// Together the rows fix when an entry gets a line: its comment says "Lost" with a capital L, or
// its marks start with a minus. The fraction does not count, so Content at 3/40 stays out. With no
// such entry the summary is "Perfect formatting.", while a PDF and a failure have sentences of
// their own.
void TestResultsPage::lost_marks_summary_data()
{
    QTest::addColumn<Breakdown>("breakdown");
    QTest::addColumn<QString>("feedback");
    QTest::addColumn<QString>("summary");

    const QString complete = QStringLiteral("Grading Complete. See breakdown for details.");
    const BreakdownEntry font_ok = entry("Font Name", "15/15", "Correct (Times New Roman)");
    const BreakdownEntry size_lost = entry("Font Size", "0/15", "Lost 15 pts: Incorrect size detected.");
    const BreakdownEntry spacing_ok = entry("Spacing", "10/10", "Correct (1.5 lines)");
    const BreakdownEntry length_ok = entry("Length", "20/20", "Met requirement (612 words)");
    const BreakdownEntry content_low = entry("Content", "3/40", "Rubric match: 8%");
    const BreakdownEntry cap = entry("Cap Rule", "-12", "Score capped at 80 due to minor formatting imperfections.");

    QTest::addRow("size lost and capped")
        << Breakdown{font_ok, size_lost, spacing_ok, length_ok, entry("Content", "40/40", "Rubric match: 100%"), cap}
        << complete
        << QStringLiteral("\u2022 Font Size: Lost 15 pts: Incorrect size detected.\n"
                          "\u2022 Cap Rule: Score capped at 80 due to minor formatting imperfections.");
    QTest::addRow("failed length listed, content never")
        << Breakdown{font_ok, entry("Length", "19/20", "Lost 1 pts: Too short (499 words)."), content_low} << complete
        << QStringLiteral("\u2022 Length: Lost 1 pts: Too short (499 words).");
    QTest::addRow("format penalty by its minus")
        << Breakdown{entry("Format Penalty", "-40", "Deduction: Used bullet points instead of paragraphs.")} << complete
        << QStringLiteral("\u2022 Format Penalty: Deduction: Used bullet points instead of paragraphs.");
    QTest::addRow("all passed") << Breakdown{font_ok, spacing_ok, length_ok, content_low} << complete
                                << QStringLiteral("Perfect formatting.");
    // A PDF's formatting is never looked at: it is not "perfect".
    QTest::addRow("pdf result") << Breakdown{entry("Format", "N/A", "PDF used (Formatting skipped)"),
                                             entry("Content", "42", "Based on length")}
                                << QStringLiteral("PDF processed. Strict formatting checks skipped.")
                                << QStringLiteral("Formatting not checked (PDF)");
    // Files that could not be marked say so, with the failure's own reason.
    QTest::addRow("unsupported format") << Breakdown{entry("Error", "0/100", "File format not supported")}
                                        << QStringLiteral("Unsupported file format.")
                                        << QStringLiteral("Could not be marked: File format not supported");
    QTest::addRow("failed docx") << Breakdown{entry("Error", "0", "Not a zip archive")}
                                 << QStringLiteral("Error: Not a zip archive")
                                 << QStringLiteral("Could not be marked: Not a zip archive");
    // The same failure comes in two shapes, here with an Error entry and in the next row with an
    // empty breakdown. Both must give the same sentence, so the reason has to be found in the
    // feedback, after "Error: ", when there is no entry.
    QTest::addRow("failed pdf with its Error entry")
        << Breakdown{entry("Error", "0", "The PDF file is password-protected")}
        << QStringLiteral("Error: The PDF file is password-protected")
        << QStringLiteral("Could not be marked: The PDF file is password-protected");
    QTest::addRow("failed pdf, reason in the feedback alone")
        << Breakdown() << QStringLiteral("Error: The PDF file is password-protected")
        << QStringLiteral("Could not be marked: The PDF file is password-protected");
    // A failure is recognised before lost marks are looked for. Otherwise "Lost connection to
    // file" would be listed as a bullet, as though a criterion had lost marks.
    QTest::addRow("failure message saying Lost")
        << Breakdown{entry("Error", "0", "Lost connection to file")} << QStringLiteral("Error: Lost connection to file")
        << QStringLiteral("Could not be marked: Lost connection to file");
    // The minus in "-3" is enough by itself: the comment says "fine" and the category is unknown,
    // yet the entry is listed.
    QTest::addRow("deduction in any category")
        << Breakdown{entry("Odd", "-3", "fine")} << complete << QStringLiteral("\u2022 Odd: fine");
    QTest::addRow("lost in lower case is not Lost")
        << Breakdown{entry("Odd", "1/1", "nothing lost")} << complete << QStringLiteral("Perfect formatting.");
    QTest::addRow("empty breakdown") << Breakdown() << complete << QStringLiteral("Perfect formatting.");
    // Texts taken from a result may hold percent signs. Put together by chained QString::arg()
    // calls, the "%1" in the category would be replaced by the text that comes next; the summary
    // must show both the category and the comment exactly as given.
    QTest::newRow("placeholders in a comment stay as written")
        << Breakdown{entry("Font %1", "0/15", "Lost %2 %3 %")} << complete
        << QStringLiteral("\u2022 Font %1: Lost %2 %3 %");
}

void TestResultsPage::lost_marks_summary()
{
    QFETCH(Breakdown, breakdown);
    QFETCH(QString, feedback);
    QFETCH(QString, summary);
    MainWindow& w = *window_;
    const int row = page(w)->append_result_row();
    // The grade of 50 plays no part in what is compared. The order does: the row's feedback
    // replaces the default one before the outcome is taken, since some rows give the reason for a
    // failure in the feedback alone.
    GradingResult result = result_of(50, breakdown);
    result.feedback = feedback;
    take_outcome_from_shape(result);
    page(w)->fill_result_row(row, QStringLiteral("s1"), result);
    QCOMPARE(shown_cell(widget<QTableView>(&w, "results_table"), row, 2).text(), summary);
}

// The elided flag says which branch of the test applies: false when the name column can be as wide
// as its widest name, true when that would exceed its share. The second case has short names
// around the long one, so the column has to follow the widest row and not the first or the last.
void TestResultsPage::content_columns_fit_data()
{
    QTest::addColumn<QStringList>("students");
    QTest::addColumn<QList<int>>("grades");
    QTest::addColumn<bool>("elided");
    QTest::addRow("short names") << QStringList{QStringLiteral("s1"), QStringLiteral("s2")} << QList<int>{5, 100}
                                 << false;
    QTest::addRow("long name, then short")
        << QStringList{QStringLiteral("s1"), QStringLiteral("ABC123456789.final.resubmitted-version"),
                       QStringLiteral("s2")}
        << QList<int>{100, 7, 80} << true;
    QTest::addRow("LMS names") << QStringList{QStringLiteral(
                                                  "1234567 \u00b7 Anna M\u00fcller-L\u00fcdenscheidt-Oberhausen"),
                                              QStringLiteral("1234568 \u00b7 Jean Luc ONeil")}
                               << QList<int>{64, 71} << true;
}

// The grade fits every row; the name fits too, until it would take more than its share of the
// table: then it is cut short with its whole text in the tooltip, and the feedback keeps its room.
void TestResultsPage::content_columns_fit()
{
    QFETCH(QStringList, students);
    QFETCH(QList<int>, grades);
    QFETCH(bool, elided);
    MainWindow& w = *window_;
    // Shown, and with the results page opened, because the widths compared below exist only once
    // the window has been laid out.
    w.show();
    QTest::mouseClick(widget<QPushButton>(&w, "btn_nav_results"), Qt::LeftButton);
    QCOMPARE(widget<QStackedWidget>(&w, "stacked_widget")->currentIndex(), 1);
    QTableView* t = widget<QTableView>(&w, "results_table");
    QHeaderView* header = t->horizontalHeader();
    QCoreApplication::processEvents();
    // The width with nothing but headers, kept so that the last line can tell whether
    // clear_results() really gave up the width the names had claimed.
    const int empty_width = header->sectionSize(0);

    for (int i = 0; i < students.size(); ++i)
        page(w)->fill_result_row(page(w)->append_result_row(), students.at(i), result_of(grades.at(i)));
    QCoreApplication::processEvents();
    // Every cell of column 1, and the headers, fit: nothing is cut.
    for (int col = 0; col < 2; ++col)
        QVERIFY(header->sectionSize(col) >= header->sectionSizeHint(col));
    for (int row = 0; row < shown_rows(t); ++row) {
        // sizeHintForIndex() asks the delegate how much room this cell needs, so the column is
        // held against each row by itself. Grades such as 5 and 100 differ in width, and the
        // widest of them decides.
        const int needed = t->sizeHintForIndex(t->model()->index(row, 1)).width();
        QVERIFY2(header->sectionSize(1) >= needed,
                 qPrintable(QStringLiteral("row %1: %2 < %3").arg(row).arg(header->sectionSize(1)).arg(needed)));
    }
    // Works out the width the column would take with no limit: the larger of the header's own need
    // and that of the widest name. The two branches below compare the real width with it.
    int widest = header->sectionSizeHint(0);
    for (int row = 0; row < shown_rows(t); ++row)
        widest = qMax(widest, t->sizeHintForIndex(t->model()->index(row, 0)).width());
    if (!elided) {
        // No wider than the widest name needs.
        QCOMPARE(header->sectionSize(0), widest);
    } else {
        QVERIFY2(header->sectionSize(0) < widest, qPrintable(QString::number(header->sectionSize(0))));
        // The name's share is at most a quarter of the table and the feedback's at least four
        // tenths. In a viewport 1000 pixels wide that means no more than 250 for the name and no
        // less than 400 for the feedback. Multiplying before dividing below keeps the whole-number
        // arithmetic from losing more than a pixel.
        QVERIFY2(header->sectionSize(0) <= t->viewport()->width() / 4,
                 qPrintable(QStringLiteral("%1 of %2").arg(header->sectionSize(0)).arg(t->viewport()->width())));
        // The feedback takes the rest, which is most of the table.
        QCOMPARE(header->sectionResizeMode(2), QHeaderView::Stretch);
        QVERIFY2(header->sectionSize(2) >= t->viewport()->width() * 4 / 10,
                 qPrintable(QString::number(header->sectionSize(2))));
    }
    // Whatever the column shows of a name, the tooltip shows it whole.
    for (int row = 0; row < shown_rows(t); ++row) {
        // The tooltip is read as HTML, as a tooltip holding rich text is drawn, and turned back
        // into plain text. Characters escaped for HTML are thus compared as the reader sees them.
        QTextDocument tip;
        tip.setHtml(shown_cell(t, row, 0).toolTip());
        QCOMPARE(tip.toPlainText(), students.at(row));
    }
    // The lecturer may widen the name's column.
    QCOMPARE(header->sectionResizeMode(0), QHeaderView::Interactive);

    // A new run starts from the headers again.
    page(w)->clear_results();
    QCoreApplication::processEvents();
    QCOMPARE(header->sectionResizeMode(0), QHeaderView::ResizeToContents);
    QCOMPARE(header->sectionResizeMode(1), QHeaderView::ResizeToContents);
    QCOMPARE(header->sectionSize(0), empty_width);
}

// Each row's "PDF Receipt" is drawn in its cell, not a widget of its own: a class of thousands
// would otherwise cost a widget per row.
void TestResultsPage::receipt_button_per_row()
{
    MainWindow& w = *window_;
    w.show();
    QTest::mouseClick(widget<QPushButton>(&w, "btn_nav_results"), Qt::LeftButton);
    for (int i = 0; i < 3; ++i)
        page(w)->fill_result_row(page(w)->append_result_row(), QStringLiteral("s%1").arg(i), result_of(60 + i));
    page(w)->show_export_buttons();
    QCoreApplication::processEvents();
    QTableView* t = widget<QTableView>(&w, "results_table");
    // One hidden button hangs under the table and carries the style sheet. The receipts painted in
    // the cells are expected to have its look, as the pixels compared below show, so restyling
    // them starts with this sheet.
    auto* look = widget<QPushButton>(t, "receipt_look");
    QVERIFY(look->isHidden());
    const QString style = look->styleSheet();
    for (const char* part :
         {"background-color: white", "border: 2px solid #1A237E", "color: #1A237E", "border-radius: 6px",
          "font-weight: bold", "padding: 6px", "QPushButton:hover { background-color: #1A237E10; }"})
        QVERIFY2(style.contains(QLatin1String(part)), part);
    // Taken once, before the pointer is moved over any button, so the hover background is not in
    // the picture the pixels are read from.
    const QImage shown = t->viewport()->grab().toImage();
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(shown_cell(t, row, 3).text(), QStringLiteral("PDF Receipt"));
        // The button's navy border, 5 px inside its cell on every side.
        const QRect cell = t->visualRect(t->model()->index(row, 3));
        const QRect button = receipt_rect(t, row);
        QCOMPARE(button, cell.adjusted(5, 5, -5, -5));
        // Sampled in the middle, away from the rounded corners, and one pixel inside the edge,
        // which still lies in the 2-pixel border. QRect::bottom() is the last row of pixels
        // itself, so one less is inside the border too. The third sample, 2 pixels into the cell,
        // falls in the 5-pixel gap and must not be navy.
        QCOMPARE(shown.pixelColor(button.center().x(), button.top() + 1).name(), QStringLiteral("#1a237e"));
        QCOMPARE(shown.pixelColor(button.center().x(), button.bottom() - 1).name(), QStringLiteral("#1a237e"));
        QVERIFY(shown.pixelColor(button.center().x(), cell.top() + 2).name() != QStringLiteral("#1a237e"));
        // The pointing hand over the button, and only there.
        QTest::mouseMove(t->viewport(), button.center());
        QCOMPARE(t->viewport()->cursor().shape(), Qt::PointingHandCursor);
        // Moving on to the feedback cell shows that the hand is taken back on leaving the button;
        // a cursor that was only ever set would stay a hand over the whole table.
        QTest::mouseMove(t->viewport(), t->visualRect(t->model()->index(row, 2)).center());
        QCOMPARE(t->viewport()->cursor().shape(), Qt::ArrowCursor);
    }
    // No widget may sit in the viewport, which is where one button per row would have to live.
    QVERIFY(t->viewport()->findChildren<QWidget*>().isEmpty());
    // A new run empties the table, and no button is drawn where its rows were.
    page(w)->clear_results();
    QCoreApplication::processEvents();
    QCOMPARE(shown_rows(t), 0);
    const QImage empty = t->viewport()->grab().toImage();
    // The spot where the first row's button had its top border: 80 pixels from the right is the
    // middle of the 160-pixel column, and 6 pixels down is the 5-pixel gap plus one. White there
    // means that no border was left behind.
    QCOMPARE(empty.pixelColor(empty.width() - 80, 6).name(), QColor(Qt::white).name());
}

void TestResultsPage::buttons_ask_for_their_export_data()
{
    // Which button is clicked, and the signal counts it must cause: CSV, all receipts, one receipt.
    QTest::addColumn<QString>("button");
    // -1 stands for a button of the top bar, which belongs to no row. From 0 up it is the row
    // whose painted receipt is clicked, and the number the signal has to carry.
    QTest::addColumn<int>("row");
    QTest::addColumn<QList<int>>("counts");
    QTest::addRow("Export CSV") << QStringLiteral("btn_csv") << -1 << QList<int>{1, 0, 0};
    QTest::addRow("Generate All Receipts") << QStringLiteral("btn_batch") << -1 << QList<int>{0, 1, 0};
    QTest::addRow("first row's receipt") << QStringLiteral("receipt") << 0 << QList<int>{0, 0, 1};
    QTest::addRow("middle row's receipt") << QStringLiteral("receipt") << 1 << QList<int>{0, 0, 1};
    QTest::addRow("last row's receipt") << QStringLiteral("receipt") << 2 << QList<int>{0, 0, 1};
}

void TestResultsPage::buttons_ask_for_their_export()
{
    QFETCH(QString, button);
    QFETCH(int, row);
    QFETCH(QList<int>, counts);
    MainWindow& w = *window_;
    w.show();
    QTest::mouseClick(widget<QPushButton>(&w, "btn_nav_results"), Qt::LeftButton);
    for (int i = 0; i < 3; ++i)
        page(w)->fill_result_row(page(w)->append_result_row(), QStringLiteral("s%1").arg(i), result_of(60 + i));
    page(w)->show_export_buttons();
    QCoreApplication::processEvents();

    // All three signals are watched in every case, so a click that asks for the right export and
    // another one besides fails as well.
    QSignalSpy csv(page(w), &ResultsPage::export_csv_requested);
    QSignalSpy batch(page(w), &ResultsPage::batch_receipts_requested);
    QSignalSpy receipt(page(w), &ResultsPage::receipt_requested);
    if (row < 0) {
        auto* target = page(w)->findChild<QPushButton*>(button);
        QVERIFY(target);
        QVERIFY(target->isVisible());
        QTest::mouseClick(target, Qt::LeftButton);
    } else {
        QTableView* t = widget<QTableView>(&w, "results_table");
        // The receipt is clicked by position, so its rectangle has to lie inside the visible part
        // of the table; a click outside would miss it without any message.
        QVERIFY(t->viewport()->rect().contains(receipt_rect(t, row)));
        click_receipt(t, row);
    }

    // The inner brackets keep the macro from taking the commas between the braces as separators of
    // its own arguments.
    QCOMPARE((QList<int>{int(csv.count()), int(batch.count()), int(receipt.count())}), counts);
    if (row >= 0)
        QCOMPARE(receipt.first().at(0).toInt(), row);
}

// Shows the way there and back: a filled row and visible exports after a run, then no rows and
// hidden exports once the next one begins. isHidden() serves here because the window is not shown.
void TestResultsPage::clear_results_for_a_new_run()
{
    MainWindow& w = *window_;
    page(w)->fill_result_row(page(w)->append_result_row(), QStringLiteral("s1"), result_of(70));
    page(w)->show_export_buttons();
    QVERIFY(!widget<QPushButton>(&w, "btn_csv")->isHidden());
    QVERIFY(!widget<QPushButton>(&w, "btn_batch")->isHidden());
    page(w)->clear_results();
    QCOMPARE(shown_rows(widget<QTableView>(&w, "results_table")), 0);
    QVERIFY(widget<QPushButton>(&w, "btn_csv")->isHidden());
    QVERIFY(widget<QPushButton>(&w, "btn_batch")->isHidden());
}

void TestResultsPage::subtitle_names_course_and_count()
{
    MainWindow& w = *window_;
    QLabel* subtitle = widget<QLabel>(&w, "lbl_results_subtitle");
    GradingResult result = result_of(70);
    // A course code is free text. "%1" would be swallowed if more text were filled in after it,
    // and "<b>" would vanish if the label took the text for markup; the plain-text format checked
    // below guards against the second.
    result.course_code = QStringLiteral("CS%1 <b>");
    page(w)->fill_result_row(page(w)->append_result_row(), QStringLiteral("s1"), result);
    QCOMPARE(
        subtitle->text(),
        QStringLiteral("Review grades and generate official receipts \u00b7 CS%1 <b>\u00a0\u00b7\u00a01\u00a0result"));
    QCOMPARE(subtitle->textFormat(), Qt::PlainText);
    // 39 rows join the first, hence "40 results" with the plural where one row gave "1 result".
    // They also carry another course code, and the subtitle then names CS11, the course of the
    // rows added last. The non-breaking spaces hold the count together when the line wraps.
    for (int i = 0; i < 39; ++i)
        page(w)->fill_result_row(page(w)->append_result_row(), QStringLiteral("s"), result_of(70));
    QCOMPARE(
        subtitle->text(),
        QStringLiteral("Review grades and generate official receipts \u00b7 CS11\u00a0\u00b7\u00a040\u00a0results"));
    page(w)->clear_results();
    QCOMPARE(subtitle->text(), QStringLiteral("Review grades and generate official receipts"));
}

namespace {

// The next widget Tab reaches after `from`: the focus chain without the widgets Tab skips.
QWidget* next_tab_stop(QWidget* from)
{
    // Qt's focus chain is a ring, so the walk ends at the latest when it is back at its start, and
    // then returns the start itself. It looks at the focus policy and not at visibility, which is
    // why hidden buttons, such as the LMS export here, still have their place in the order.
    QWidget* next = from->nextInFocusChain();
    while (next != from && !(next->focusPolicy() & Qt::TabFocus))
        next = next->nextInFocusChain();
    return next;
}

}  // namespace

// A screen reader names every control of the page, and Tab walks it in reading order.
void TestResultsPage::accessible_names_and_tab_order()
{
    MainWindow& w = *window_;
    page(w)->fill_result_row(page(w)->append_result_row(), QStringLiteral("S7"), result_of(70));
    page(w)->show_export_buttons();
    // The search goes through all levels below the page, so a new button, table, line edit or
    // combo box is covered without being listed here. When one has no accessible name, the message
    // gives its object name and class.
    for (QWidget* control : page(w)->findChildren<QWidget*>()) {
        if (qobject_cast<QPushButton*>(control) || qobject_cast<QTableView*>(control) ||
            qobject_cast<QLineEdit*>(control) || qobject_cast<QComboBox*>(control))
            QVERIFY2(!control->accessibleName().isEmpty(),
                     qPrintable(control->objectName() + QLatin1Char(' ') +
                                QLatin1String(control->metaObject()->className())));
    }
    const ShownCell receipt = shown_cell(widget<QTableView>(&w, "results_table"), 0, 3);
    // The receipt is painted and has no widget a screen reader could name. Its name therefore
    // comes from the model's accessible-text role, with the student in it so that the rows can be
    // told apart.
    QCOMPARE(receipt.data(Qt::AccessibleTextRole).toString(), QStringLiteral("PDF Receipt for S7"));
    QCOMPARE(next_tab_stop(widget<QPushButton>(&w, "btn_csv")), widget<QPushButton>(&w, "btn_batch"));
    QCOMPARE(next_tab_stop(widget<QPushButton>(&w, "btn_class_summary")), widget<QPushButton>(&w, "btn_lms_export"));
    QCOMPARE(next_tab_stop(widget<QPushButton>(&w, "btn_lms_export")), widget<QPushButton>(&w, "btn_csv"));
    // Then the search and the filter above the table, then the table.
    QWidget* after_batch = next_tab_stop(widget<QPushButton>(&w, "btn_batch"));
    QCOMPARE(after_batch, widget<QWidget>(&w, "txt_search"));
    QCOMPARE(next_tab_stop(after_batch), widget<QWidget>(&w, "combo_filter"));
    QCOMPARE(next_tab_stop(widget<QWidget>(&w, "combo_filter")), widget<QTableView>(&w, "results_table"));
}

// The first case has four lost entries, and all of them are expected in the cell's text as well as
// in the tooltip: what a row has room to draw does not shorten the text behind it. The markup case
// needs escaping, or the tooltip would show "file" in bold without its tags.
void TestResultsPage::summary_tooltip_shows_it_all_data()
{
    QTest::addColumn<Breakdown>("breakdown");
    QTest::addColumn<QString>("summary");
    QTest::addRow("four lost entries, one more than a row shows")
        << Breakdown{entry("Font Name", "0/15", "Lost 15 pts: Incorrect."),
                     entry("Font Size", "0/15", "Lost 15 pts: Incorrect."),
                     entry("Spacing", "0/10", "Lost 10 pts: Incorrect."),
                     entry("Format Penalty", "-40", "Deduction: Used bullet points instead of paragraphs.")}
        << QStringLiteral("\u2022 Font Name: Lost 15 pts: Incorrect.\n\u2022 Font Size: Lost 15 pts: Incorrect.\n"
                          "\u2022 Spacing: Lost 10 pts: Incorrect.\n"
                          "\u2022 Format Penalty: Deduction: Used bullet points instead of paragraphs.");
    // Text that looks like markup is shown as written, not as bold.
    QTest::addRow("markup-like reason") << Breakdown{entry("Error", "0", "Bad <b>file</b> & more")}
                                        << QStringLiteral("Could not be marked: Bad <b>file</b> & more");
    QTest::addRow("nothing lost") << Breakdown() << QStringLiteral("Perfect formatting.");
}

void TestResultsPage::summary_tooltip_shows_it_all()
{
    QFETCH(Breakdown, breakdown);
    QFETCH(QString, summary);
    MainWindow& w = *window_;
    GradingResult result = result_of(20, breakdown);
    // value(0) gives a default entry when the breakdown is empty, as in the last data row, where
    // first() would be out of range. first() is reached only after the category matched, so there
    // is an entry to read. The feedback repeats the reason, as a failed file's does.
    if (breakdown.value(0).category == QLatin1String("Error"))
        result.feedback = QStringLiteral("Error: ") + breakdown.first().comment;
    take_outcome_from_shape(result);
    page(w)->fill_result_row(page(w)->append_result_row(), QStringLiteral("s1"), result);
    const ShownCell item = shown_cell(widget<QTableView>(&w, "results_table"), 0, 2);
    QCOMPARE(item.text(), summary);
    // What the tooltip shows, as a reader of it sees it.
    QTextDocument shown;
    shown.setHtml(item.toolTip());
    QCOMPARE(shown.toPlainText(), summary);
}

// The column says where in the row the mouse goes. The double-clicks fall on name, grade and
// summary, since any of these cells opens the row's evidence; the key cases only need the column
// for the click that selects the row.
void TestResultsPage::rows_ask_for_their_evidence_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addRow("double-click row 1 on its name") << QStringLiteral("double-click") << 1 << 0;
    QTest::addRow("double-click row 2 on its summary") << QStringLiteral("double-click") << 2 << 2;
    QTest::addRow("double-click row 0 on its grade") << QStringLiteral("double-click") << 0 << 1;
    QTest::addRow("Return on row 2") << QStringLiteral("Return") << 2 << 0;
    QTest::addRow("Enter on row 1") << QStringLiteral("Enter") << 1 << 0;
    QTest::addRow("keypad Enter on row 0") << QStringLiteral("keypad Enter") << 0 << 0;
}

void TestResultsPage::rows_ask_for_their_evidence()
{
    QFETCH(QString, how);
    QFETCH(int, row);
    QFETCH(int, column);
    MainWindow& w = *window_;
    w.show();
    QTest::mouseClick(widget<QPushButton>(&w, "btn_nav_results"), Qt::LeftButton);
    for (int i = 0; i < 3; ++i)
        page(w)->fill_result_row(page(w)->append_result_row(), QStringLiteral("s%1").arg(i), result_of(60 + i));
    QCoreApplication::processEvents();
    QTableView* t = widget<QTableView>(&w, "results_table");
    QSignalSpy evidence(page(w), &ResultsPage::evidence_requested);

    const QRect cell = t->visualRect(t->model()->index(row, column));
    // An empty rectangle would mean that the cell is not laid out, and the clicks below would then
    // land somewhere else.
    QVERIFY(!cell.isEmpty());
    if (how == QLatin1String("double-click")) {
        double_click(t->viewport(), cell.center());
    } else {
        // Selected as the lecturer does it, by a click; the click alone opens nothing.
        QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        QCOMPARE(t->currentIndex().row(), row);
        QCOMPARE(evidence.count(), 0);
        // The keypad's Enter arrives with a modifier of its own. It has to count as plain Enter,
        // while Ctrl makes the key do nothing here, so the page cannot simply refuse every key
        // that has a modifier.
        if (how == QLatin1String("keypad Enter"))
            QTest::keyClick(t, Qt::Key_Enter, Qt::KeypadModifier);
        else
            QTest::keyClick(t, how == QLatin1String("Return") ? Qt::Key_Return : Qt::Key_Enter);
    }
    // Exactly one request: the press that begins a double-click, or the click that selected the
    // row, must not add a second.
    QCOMPARE(evidence.count(), 1);
    QCOMPARE(evidence.first().at(0).toInt(), row);
}

// Nothing selected, or Return held with Ctrl (the window's Start): no evidence is asked for.
void TestResultsPage::return_without_a_selected_row_opens_nothing()
{
    MainWindow& w = *window_;
    w.show();
    QTest::mouseClick(widget<QPushButton>(&w, "btn_nav_results"), Qt::LeftButton);
    for (int i = 0; i < 2; ++i)
        page(w)->fill_result_row(page(w)->append_result_row(), QStringLiteral("s%1").arg(i), result_of(60 + i));
    QTableView* t = widget<QTableView>(&w, "results_table");
    t->setFocus();
    // clearSelection() leaves the view's current index alone, so whatever row may be current,
    // Return has to go by the selection, and there is none.
    t->clearSelection();
    QSignalSpy evidence(page(w), &ResultsPage::evidence_requested);
    QTest::keyClick(t, Qt::Key_Return);
    QCOMPARE(evidence.count(), 0);
    QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, t->visualRect(t->model()->index(1, 0)).center());
    QTest::keyClick(t, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(evidence.count(), 0);
    // The counter-check. With the same row still selected, plain Return does ask, so the two zeros
    // above come from the missing selection and from Ctrl, not from a key that never reached the
    // table.
    QTest::keyClick(t, Qt::Key_Return);
    QCOMPARE(evidence.count(), 1);
}

// Follows two conditions through their combinations: the LMS button shows when an export has been
// named and the run has ended, while the other two need the run's end alone. The name outlasts
// clear_results(), so the button returns by itself after the next run, and an empty name withdraws
// it.
void TestResultsPage::class_summary_and_lms_buttons_follow_the_exports()
{
    MainWindow& w = *window_;
    w.show();
    QTest::mouseClick(widget<QPushButton>(&w, "btn_nav_results"), Qt::LeftButton);
    auto* summary = widget<QPushButton>(&w, "btn_class_summary");
    auto* lms = widget<QPushButton>(&w, "btn_lms_export");
    QCOMPARE(summary->text(), QStringLiteral("Class Summary"));
    QCOMPARE(summary->property("class").toString(), QStringLiteral("secondary-btn"));
    QCOMPARE(summary->cursor().shape(), Qt::PointingHandCursor);
    // Puts the three visibilities into one string, so that a failure shows the whole state at
    // once; a bool becomes 0 or 1. isVisible() needs the window shown and this page in front,
    // which the first lines see to.
    const auto states = [&] {
        return QStringLiteral("summary %1, lms %2, csv %3")
            .arg(summary->isVisible())
            .arg(lms->isVisible())
            .arg(widget<QPushButton>(&w, "btn_csv")->isVisible());
    };
    QCOMPARE(states(), QStringLiteral("summary 0, lms 0, csv 0"));

    page(w)->fill_result_row(page(w)->append_result_row(), QStringLiteral("s1"), result_of(70));
    page(w)->show_export_buttons();
    QCOMPARE(states(), QStringLiteral("summary 1, lms 0, csv 1"));  // no LMS export offered
    page(w)->set_lms_export(QStringLiteral("Export for Moodle"));
    QCOMPARE(states(), QStringLiteral("summary 1, lms 1, csv 1"));
    QCOMPARE(lms->text(), QStringLiteral("Export for Moodle"));
    QCOMPARE(lms->accessibleName(), QStringLiteral("Export for Moodle"));
    // In the top bar, left to right: Class Summary, the LMS export, then the two exports.
    const int y = summary->geometry().center().y();
    QCOMPARE(lms->geometry().center().y(), y);
    QVERIFY(summary->geometry().right() < lms->geometry().left());
    QVERIFY(lms->geometry().right() < widget<QPushButton>(&w, "btn_csv")->geometry().left());

    page(w)->clear_results();  // a new run
    QCOMPARE(states(), QStringLiteral("summary 0, lms 0, csv 0"));
    page(w)->show_export_buttons();
    QCOMPARE(states(), QStringLiteral("summary 1, lms 1, csv 1"));
    page(w)->set_lms_export(QString());
    QCOMPARE(states(), QStringLiteral("summary 1, lms 0, csv 1"));
    // Set mid-run, it waits for the run's end too.
    page(w)->clear_results();
    page(w)->set_lms_export(QStringLiteral("Export for Canvas"));
    QCOMPARE(states(), QStringLiteral("summary 0, lms 0, csv 0"));
    page(w)->show_export_buttons();
    QCOMPARE(states(), QStringLiteral("summary 1, lms 1, csv 1"));
}

// The neighbouring buttons' signals are watched too: the three sit side by side, and a connection
// to the wrong signal would show up as a count in the wrong place.
void TestResultsPage::lms_export_button_asks_for_it()
{
    MainWindow& w = *window_;
    w.show();
    QTest::mouseClick(widget<QPushButton>(&w, "btn_nav_results"), Qt::LeftButton);
    page(w)->fill_result_row(page(w)->append_result_row(), QStringLiteral("s1"), result_of(70));
    page(w)->set_lms_export(QStringLiteral("Export for Moodle"));
    page(w)->show_export_buttons();
    QSignalSpy lms(page(w), &ResultsPage::lms_export_requested);
    QSignalSpy summary(page(w), &ResultsPage::class_summary_requested);
    QSignalSpy csv(page(w), &ResultsPage::export_csv_requested);
    QTest::mouseClick(widget<QPushButton>(&w, "btn_lms_export"), Qt::LeftButton);
    QCOMPARE((QList<int>{int(lms.count()), int(summary.count()), int(csv.count())}), (QList<int>{1, 0, 0}));
}

// The cases vary what competes for the width: the length of the subtitle, through the course code
// and a count of up to three digits, and the number of buttons. Without an LMS export there is one
// button fewer.
void TestResultsPage::top_bar_fits_the_window_data()
{
    QTest::addColumn<QString>("course");
    QTest::addColumn<int>("results");
    QTest::addColumn<QString>("lms");
    QTest::addRow("short course, all buttons") << QStringLiteral("CS101") << 17 << QStringLiteral("Export for Moodle");
    QTest::addRow("long course, many results")
        << QStringLiteral("BUS-PGT-2026-SPRING-COHORT-B") << 120 << QStringLiteral("Export for Canvas");
    QTest::addRow("no LMS") << QStringLiteral("CS101") << 3 << QString();
}

// Four buttons and a subtitle that grows with the course and the count share the top bar: the
// subtitle wraps rather than widening the window past its size, and nothing is cut or overlaps.
void TestResultsPage::top_bar_fits_the_window()
{
    QFETCH(QString, course);
    QFETCH(int, results);
    QFETCH(QString, lms);
    MainWindow& w = *window_;
    w.show();
    QTest::mouseClick(widget<QPushButton>(&w, "btn_nav_results"), Qt::LeftButton);
    page(w)->set_lms_export(lms);
    GradingResult result = result_of(70);
    result.course_code = course;
    for (int i = 0; i < results; ++i)
        page(w)->fill_result_row(page(w)->append_result_row(), QStringLiteral("s%1").arg(i), result);
    page(w)->show_export_buttons();
    QCoreApplication::processEvents();

    // A window is enlarged when its contents need more than it has, so an unchanged size after all
    // rows and buttons are in shows that the bar has not pushed it wider.
    QCOMPARE(w.size(), QSize(1200, 800));
    QVERIFY2(w.minimumSize().width() <= 1200, qPrintable(QString::number(w.minimumSize().width())));
    QLabel* subtitle = widget<QLabel>(&w, "lbl_results_subtitle");
    // heightForWidth() is the height the wrapped text needs at the label's present width; less
    // than that would cut off its last line.
    QVERIFY(subtitle->height() >= subtitle->heightForWidth(subtitle->width()));
    // The buttons in a row, left to right, whole; none over the titles.
    QVector<QWidget*> buttons{widget<QPushButton>(&w, "btn_class_summary")};
    if (!lms.isEmpty())
        buttons.append(widget<QPushButton>(&w, "btn_lms_export"));
    buttons << widget<QPushButton>(&w, "btn_csv") << widget<QPushButton>(&w, "btn_batch");
    // Buttons, labels and table may have different parents, and their geometry is relative to
    // those. Mapping every one to the page gives rectangles that can be compared with each other.
    const auto on_page = [&](QWidget* wgt) { return QRect(wgt->mapTo(page(w), QPoint(0, 0)), wgt->size()); };
    for (int i = 0; i < buttons.size(); ++i) {
        const QString name = buttons.at(i)->objectName();
        QVERIFY2(buttons.at(i)->isVisible(), qPrintable(name));
        QVERIFY2(buttons.at(i)->width() >= buttons.at(i)->sizeHint().width(), qPrintable(name));
        QVERIFY2(!on_page(buttons.at(i)).intersects(on_page(subtitle)), qPrintable(name));
        QVERIFY2(!on_page(buttons.at(i)).intersects(on_page(widget<QLabel>(&w, "lbl_results_title"))),
                 qPrintable(name));
        // 40 is the page's right margin. QRect::right() is the last column of pixels, so on a page
        // 1000 wide a button may end at 959 at the most.
        QVERIFY2(on_page(buttons.at(i)).right() < page(w)->width() - 40, qPrintable(name));
        if (i > 0)
            QVERIFY2(on_page(buttons.at(i - 1)).right() < on_page(buttons.at(i)).left(), qPrintable(name));
    }
    QVERIFY(on_page(widget<QTableView>(&w, "results_table")).top() > on_page(buttons.last()).bottom());
    QVERIFY(on_page(widget<QTableView>(&w, "results_table")).top() > on_page(subtitle).bottom());
    // The search and the filter between the bar and the table.
    QWidget* filters = widget<QWidget>(&w, "filter_bar");
    QVERIFY(on_page(filters).top() > on_page(buttons.last()).bottom());
    QVERIFY(on_page(filters).top() > on_page(subtitle).bottom());
    QVERIFY(on_page(widget<QTableView>(&w, "results_table")).top() >= on_page(filters).bottom());
    // The bar takes no more height than its rows need: titles over buttons at most, then the filters.
    QLabel* title = widget<QLabel>(&w, "lbl_results_title");
    // Measured from the top of the title to the top of the filters. The allowance is the title,
    // the wrapped subtitle and one row of buttons, with 40 pixels left for the spacing between
    // them; buttons spread over a second row would use that up.
    const int bar_height = on_page(filters).top() - on_page(title).top();
    const int needed =
        title->sizeHint().height() + subtitle->heightForWidth(subtitle->width()) + buttons.last()->sizeHint().height();
    QVERIFY2(bar_height <= needed + 40, qPrintable(QStringLiteral("%1 for %2").arg(bar_height).arg(needed)));
}

namespace {

// One row as a run gives it: the name shown, the key it is stored under, the grade (-1: not
// marked) with the criteria that lost marks, and where it came from.
struct Row {
    // The members are filled by position in CLASS and in the tests below, so their order is part
    // of how a row is written. The last ones may be left out and then mean no LMS and not late.
    QString display;
    QString key;
    int grade = 0;
    QStringList lost;
    LmsKind lms = LmsKind::None;
    bool late = false;
};

// Builds the whole submission for a row: where it came from and its result. A negative grade
// produces the shape of a failed file, and the grade keeps its default. Otherwise each name in
// `lost` becomes an entry of 0/15 whose comment begins with "Lost", the word that makes it count
// as lost marks.
MarkedSubmission marked_of(const Row& row)
{
    MarkedSubmission marked;
    marked.input = SubmissionInput::of_file(QStringLiteral("/c/") + row.key + QStringLiteral(".docx"));
    marked.input.display = row.display;
    marked.input.student = row.key;
    marked.input.origin.kind = row.lms;
    marked.input.origin.late = row.late;
    GradingResult& result = marked.result;
    result.course_code = QStringLiteral("CS11");
    if (row.grade < 0) {
        result.feedback = QStringLiteral("Error: Not a zip archive");
        result.breakdown = {entry("Error", "0", "Not a zip archive")};
    } else {
        result.grade = row.grade;
        result.feedback = QStringLiteral("Grading Complete. See breakdown for details.");
        for (const QString& category : row.lost)
            result.breakdown.append(::entry(category, QStringLiteral("0/15"), QStringLiteral("Lost 15 pts: wrong.")));
    }
    // Last, because it has to see the feedback and the breakdown that the branches above have just
    // written.
    take_outcome_from_shape(result);
    return marked;
}

// Goes through the page's calls in the order they need: the row must exist before it is filled.
// The number comes from append_result_row() and not from the loop, so rows can also be added to a
// table that already has some, as the search test does with a sixth.
void add_rows(ResultsPage* page, const QVector<Row>& rows)
{
    for (const Row& row : rows) {
        const MarkedSubmission marked = marked_of(row);
        const int index = page->append_result_row();
        page->fill_result_row(index, marked.input.display, marked.result);
        // fill_result_row() receives only the name and the result. The key, the LMS and the
        // lateness reach the page here; without this call a search for an identifier would find
        // nothing and no row would be marked late.
        page->show_review(index, marked);
    }
}

// The position in this list is the run's number for the row, and tests use it directly: 2 is s2
// and 4 is ben. The values are chosen to tell orders apart: s10 stands before s2, one name begins
// with a capital, one file is not marked, and only Anna's key differs from the name shown.
const QVector<Row> CLASS = {
    {QStringLiteral("s10"), QStringLiteral("s10"), 72, {QStringLiteral("Font Size")}},
    {QStringLiteral("Anna M\u00fcller"), QStringLiteral("1234567"), 91, {}},
    {QStringLiteral("s2"), QStringLiteral("s2"), 55, {QStringLiteral("Font Size"), QStringLiteral("Spacing")}},
    {QStringLiteral("broken"), QStringLiteral("broken"), -1, {}},
    {QStringLiteral("ben"), QStringLiteral("ben"), 64, {QStringLiteral("Spacing")}},
};

void click_header(QTableView* table, int column)
{
    QHeaderView* header = table->horizontalHeader();
    // The middle of the section, because a press near its edge would drag the column's width
    // instead of sorting. sectionViewportPosition() takes the model's column number and allows for
    // moved and scrolled columns, so the state column is hit although it is drawn third.
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// Chosen as the lecturer does: the list opened, the entry clicked.
void choose(QComboBox* combo, const QString& text)
{
    const int index = combo->findText(text);
    // A failed check returns from this helper only; the calling test goes on and fails again at
    // its next comparison, so the first message is the one to read.
    QVERIFY2(index >= 0, qPrintable(text));
    combo->showPopup();
    QAbstractItemView* list = combo->view();
    // The list may take a moment to open and to close, so both are waited for. Clicking too early
    // would miss the entry, and going on too early would send the next click to the list.
    QTRY_VERIFY(list->isVisible());
    const QRect item = list->visualRect(list->model()->index(index, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, item.center());
    QTRY_VERIFY(!list->isVisible());
    QCOMPARE(combo->currentText(), text);
}

// How many pixels of `colour` the rectangle of `image` holds.
int pixels_of(const QImage& image, const QRect& area, const QString& colour)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            count += image.pixelColor(x, y).name() == colour ? 1 : 0;
    }
    return count;
}

}  // namespace

void TestResultsPage::sorted_by_a_header_click_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QStringList>("names");
    // Names as a reader sorts them, "s2" before "s10"; grades as numbers, "not marked" always last.
    QTest::addRow("name") << 0 << 1
                          << QStringList{QStringLiteral("Anna M\u00fcller"), QStringLiteral("ben"),
                                         QStringLiteral("broken"), QStringLiteral("s2"), QStringLiteral("s10")};
    QTest::addRow("name, descending") << 0 << 2
                                      << QStringList{QStringLiteral("s10"), QStringLiteral("s2"),
                                                     QStringLiteral("broken"), QStringLiteral("ben"),
                                                     QStringLiteral("Anna M\u00fcller")};
    // Ascending, the grades run 55, 64, 72, 91 and then the file not marked; descending they run
    // 91, 72, 64, 55 and the same file again. The second list is thus not the first one reversed,
    // and reversing a sorted list would put "broken" on top.
    QTest::addRow("grade") << 1 << 1
                           << QStringList{QStringLiteral("s2"), QStringLiteral("ben"), QStringLiteral("s10"),
                                          QStringLiteral("Anna M\u00fcller"), QStringLiteral("broken")};
    QTest::addRow("grade, descending") << 1 << 2
                                       << QStringList{QStringLiteral("Anna M\u00fcller"), QStringLiteral("s10"),
                                                      QStringLiteral("ben"), QStringLiteral("s2"),
                                                      QStringLiteral("broken")};
    // Marked, then Reviewed (ben), then Released (s2); the run's order within each.
    QTest::addRow("state") << 4 << 1
                           << QStringList{QStringLiteral("s10"), QStringLiteral("Anna M\u00fcller"),
                                          QStringLiteral("broken"), QStringLiteral("ben"), QStringLiteral("s2")};
}

// A header's click sorts the rows; the rows keep their run's numbers for what is asked of them.
void TestResultsPage::sorted_by_a_header_click()
{
    QFETCH(int, column);
    QFETCH(int, clicks);
    QFETCH(QStringList, names);
    MainWindow& w = *window_;
    w.show();
    QTest::mouseClick(widget<QPushButton>(&w, "btn_nav_results"), Qt::LeftButton);
    add_rows(page(w), CLASS);
    page(w)->set_workflow(true);
    // Gives ben and s2 a state other than the default, so that sorting by state has something to
    // sort. show_review() takes a whole submission, so the row is built again from CLASS with just
    // its state changed. The column is visible only because the workflow was switched on above.
    for (const auto& [row, state] : {std::pair{4, Review::State::Reviewed}, std::pair{2, Review::State::Released}}) {
        MarkedSubmission marked = marked_of(CLASS.at(row));
        marked.review.state = state;
        page(w)->show_review(row, marked);
    }
    // Needed for the click on a receipt further down: until the run has ended, receipts ask for
    // nothing.
    page(w)->show_export_buttons();
    QTableView* t = widget<QTableView>(&w, "results_table");
    QCOMPARE(shown_column(t, 0).constFirst(), QStringLiteral("s10"));  // the run's order until then
    for (int i = 0; i < clicks; ++i)
        click_header(t, column);
    QCOMPARE(shown_column(t, 0), names);
    QCOMPARE(t->horizontalHeader()->sortIndicatorSection(), column);
    // The header says how the rows are sorted.
    QVERIFY(t->model()
                ->headerData(column, Qt::Horizontal)
                .toString()
                .endsWith(clicks == 1 ? QStringLiteral(" \u25B2") : QStringLiteral(" \u25BC")));

    // The top row is asked for by the run's number.
    QCoreApplication::processEvents();
    // Finds the run's number of the name expected on top. For grades in ascending order that is
    // s2, shown at 0 but number 2 of the run, and 2 is what both signals and the selection have to
    // report.
    const int top =
        int(std::find_if(CLASS.begin(), CLASS.end(), [&](const Row& r) { return r.display == names.at(0); }) -
            CLASS.begin());
    QSignalSpy evidence(page(w), &ResultsPage::evidence_requested);
    QSignalSpy receipt(page(w), &ResultsPage::receipt_requested);
    double_click(t->viewport(), t->visualRect(t->model()->index(0, 0)).center());
    click_receipt(t, 0);
    QCOMPARE(evidence.count(), 1);
    QCOMPARE(evidence.first().at(0).toInt(), top);
    QCOMPARE(receipt.count(), 1);
    QCOMPARE(receipt.first().at(0).toInt(), top);
    QCOMPARE(page(w)->selected_rows(), QVector<int>{top});

    // A new run is shown in its own order again.
    page(w)->clear_results();
    add_rows(page(w), CLASS);
    QCOMPARE(shown_column(t, 0).constFirst(), QStringLiteral("s10"));
    // -1 means that no column is marked as sorted, so the header's sign goes together with the
    // order.
    QCOMPARE(t->horizontalHeader()->sortIndicatorSection(), -1);
}

// Searching covers the name and the key in any case, letters beyond ASCII included: "34567" is
// found inside Anna's key, not in her name. Search and filter must both agree: "b" fits broken and
// ben, but of these only ben lost marks on Spacing. The count stays empty while nothing is held
// back.
void TestResultsPage::narrowed_by_search_and_filter_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("count");
    const QString all = QStringLiteral("All results");
    QTest::addRow("everything") << QString() << all
                                << QStringList{QStringLiteral("s10"), QStringLiteral("Anna M\u00fcller"),
                                               QStringLiteral("s2"), QStringLiteral("broken"), QStringLiteral("ben")}
                                << QString();
    QTest::addRow("name, any case") << QStringLiteral("M\u00dcLLER") << all
                                    << QStringList{QStringLiteral("Anna M\u00fcller")}
                                    << QStringLiteral("1 of 5 results shown");
    QTest::addRow("identifier") << QStringLiteral("34567") << all << QStringList{QStringLiteral("Anna M\u00fcller")}
                                << QStringLiteral("1 of 5 results shown");
    QTest::addRow("part of names") << QStringLiteral("s1") << all << QStringList{QStringLiteral("s10")}
                                   << QStringLiteral("1 of 5 results shown");
    QTest::addRow("no match") << QStringLiteral("zz") << all << QStringList() << QStringLiteral("0 of 5 results shown");
    QTest::addRow("not marked") << QString() << QStringLiteral("Not marked") << QStringList{QStringLiteral("broken")}
                                << QStringLiteral("1 of 5 results shown");
    QTest::addRow("lost marks on a criterion")
        << QString() << QStringLiteral("Lost marks on Font Size")
        << QStringList{QStringLiteral("s10"), QStringLiteral("s2")} << QStringLiteral("2 of 5 results shown");
    QTest::addRow("another criterion") << QString() << QStringLiteral("Lost marks on Spacing")
                                       << QStringList{QStringLiteral("s2"), QStringLiteral("ben")}
                                       << QStringLiteral("2 of 5 results shown");
    QTest::addRow("search within a filter")
        << QStringLiteral("b") << QStringLiteral("Lost marks on Spacing") << QStringList{QStringLiteral("ben")}
        << QStringLiteral("1 of 5 results shown");
}

void TestResultsPage::narrowed_by_search_and_filter()
{
    QFETCH(QString, search);
    QFETCH(QString, filter);
    QFETCH(QStringList, names);
    QFETCH(QString, count);
    MainWindow& w = *window_;
    w.show();
    QTest::mouseClick(widget<QPushButton>(&w, "btn_nav_results"), Qt::LeftButton);
    add_rows(page(w), CLASS);
    page(w)->show_export_buttons();
    auto* combo = widget<QComboBox>(&w, "combo_filter");
    QCOMPARE(combo->itemText(0), QStringLiteral("All results"));
    QCOMPARE(combo->itemText(1), QStringLiteral("Not marked"));
    // The criteria that lost marks, in the order the results brought them.
    QCOMPARE(combo->itemText(2), QStringLiteral("Lost marks on Font Size"));
    QCOMPARE(combo->itemText(3), QStringLiteral("Lost marks on Spacing"));
    // Two fixed entries and two criteria. Font Size and Spacing were each lost by two students but
    // are offered once.
    QCOMPARE(combo->count(), 4);

    QTableView* t = widget<QTableView>(&w, "results_table");
    QTest::keyClicks(widget<QLineEdit>(&w, "txt_search"), search);
    choose(combo, filter);
    QCOMPARE(shown_column(t, 0), names);
    QCOMPARE(widget<QLabel>(&w, "lbl_shown")->text(), count);
    // The subtitle goes on counting the whole run: 5 results, however few are shown. Only the
    // label beside the filter tells how many are left.
    QCOMPARE(widget<QLabel>(&w, "lbl_results_subtitle")->text().contains(QStringLiteral("5\u00a0results")), true);
    // What is shown is what the review takes: a click selects the run's row.
    if (!names.isEmpty()) {
        QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier,
                          t->visualRect(t->model()->index(names.size() - 1, 0)).center());
        // Turns the last name shown back into its run number. With the filter on Spacing the table
        // shows s2 and ben, so the click falls on shown row 1 and the selection has to be run row
        // 4.
        const int last =
            int(std::find_if(CLASS.begin(), CLASS.end(), [&](const Row& r) { return r.display == names.constLast(); }) -
                CLASS.begin());
        QCOMPARE(page(w)->selected_rows(), QVector<int>{last});
    }
    // Rows that arrive meanwhile are filtered as they come.
    add_rows(page(w), {{QStringLiteral("bee"), QStringLiteral("bee"), 40, {QStringLiteral("Spacing")}}});
    // Works out from the case itself whether the new row should appear. "bee" lost marks on
    // Spacing, so it shows under "b" with that filter, but not under "s1", "Not marked" or Font
    // Size.
    const bool shows_bee = (search.isEmpty() || QStringLiteral("bee").contains(search, Qt::CaseInsensitive)) &&
                           (filter == QStringLiteral("All results") || filter.endsWith(QStringLiteral("Spacing")));
    QCOMPARE(shown_column(t, 0).contains(QStringLiteral("bee")), shows_bee);

    // A new run shows everything again.
    page(w)->clear_results();
    QCOMPARE(widget<QLineEdit>(&w, "txt_search")->text(), QString());
    QCOMPARE(combo->currentText(), QStringLiteral("All results"));
    add_rows(page(w), CLASS);
    QCOMPARE(shown_rows(t), CLASS.size());
    QCOMPARE(widget<QLabel>(&w, "lbl_shown")->text(), QString());
}

void TestResultsPage::receipt_by_keyboard_data()
{
    QTest::addColumn<QString>("how");
    QTest::addRow("the row's menu, by the mouse") << QStringLiteral("right-click");
    QTest::addRow("the row's menu, by the menu key") << QStringLiteral("menu key");
    QTest::addRow("Ctrl+R") << QStringLiteral("Ctrl+R");
}

// The selected row's receipt without the mouse on its button: the row's menu or Ctrl+R. It asks for
// the receipt's file, for the row chosen even with the rows sorted; during a run it asks nothing.
void TestResultsPage::receipt_by_keyboard()
{
    QFETCH(QString, how);
    MainWindow& w = *window_;
    w.show();
    // Ctrl+R is a shortcut, and Qt passes shortcuts on only in the active window. Without this
    // wait the key could be sent too early and do nothing.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTest::mouseClick(widget<QPushButton>(&w, "btn_nav_results"), Qt::LeftButton);
    QTableView* t = widget<QTableView>(&w, "results_table");
    auto* menu = widget<QMenu>(&w, "menu_row");
    auto* act = widget<QAction>(&w, "act_receipt");
    QCOMPARE(act->text(), QStringLiteral("PDF Receipt"));
    QCOMPARE(act->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
    QCOMPARE(menu->actions().constFirst(), act);
    QSignalSpy receipt(page(w), &ResultsPage::receipt_requested);
    // Asks for the receipt of a row as shown, in the way the data row names. The click selects the
    // row, and the key or menu then works on that selection. A dialog answer is queued before
    // anything is asked, since the request leads on to a save dialog, and old answers are dropped
    // so that none is left from the call before.
    const auto ask = [&](int shown_row) {
        FileDialogs::clear_answers();
        FileDialogs::queue_answer(QString());
        const QRect cell = t->visualRect(t->model()->index(shown_row, 0));
        QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        if (how == QLatin1String("Ctrl+R")) {
            QTest::keyClick(t, Qt::Key_R, Qt::ControlModifier);
            return;
        }
        if (how == QLatin1String("right-click")) {
            QContextMenuEvent right_click(QContextMenuEvent::Mouse, cell.center(),
                                          t->viewport()->mapToGlobal(cell.center()));
            QApplication::sendEvent(t->viewport(), &right_click);
        } else {
            // The menu key has no pointer position: the event goes to the table itself, at a point
            // unrelated to the chosen row. The menu therefore has to take its row from the
            // selection.
            QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(5, 5), t->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(t, &key);
        }
        QTRY_VERIFY(menu->isVisible());
        // A click on a disabled action would leave the menu open, and an open popup takes the
        // clicks meant for the window. So it is closed by hand in that case.
        if (act->isEnabled()) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(act).center());
        } else {
            menu->hide();
        }
    };

    // During a run: nothing. The results as the run holds them, so the receipt has its result.
    page(w)->clear_results();
    // The results go in through the run object instead of add_rows(), because saving a receipt
    // needs the run's stored result and not merely a row on the page. The count checked next shows
    // that the rows reach the table this way too.
    auto* run = widget<GradingRun>(&w, "grading_run");
    for (const Row& row : CLASS)
        run->add_result(marked_of(row));
    QCOMPARE(shown_rows(t), CLASS.size());
    ask(1);
    QCOMPARE(receipt.count(), 0);
    QVERIFY(!act->isEnabled());

    // After it, sorted by grade: the second row shown is ben's, the run's row 4.
    page(w)->show_export_buttons();
    // One click sorts the grades upwards: 55 for s2, then 64 for ben. Shown row 1 is therefore not
    // run row 1, which is Anna, and a signal with the wrong numbering would be noticed.
    click_header(t, 1);
    QCOMPARE(shown_cell(t, 1, 0).text(), QStringLiteral("ben"));
    ask(1);
    QCOMPARE(receipt.count(), 1);
    QCOMPARE(receipt.first().at(0).toInt(), 4);
    QCOMPARE(FileDialogs::last_request().caption, QStringLiteral("Save Receipt"));
    FileDialogs::clear_answers();
}

// While a run goes on, the receipts cannot be made: the buttons look it (grey, no navy) and say why;
// a click asks for nothing. The run's end gives them their look and their click back.
void TestResultsPage::receipt_looks_disabled_during_a_run()
{
    MainWindow& w = *window_;
    w.show();
    QTest::mouseClick(widget<QPushButton>(&w, "btn_nav_results"), Qt::LeftButton);
    QTableView* t = widget<QTableView>(&w, "results_table");
    QSignalSpy receipt(page(w), &ResultsPage::receipt_requested);
    page(w)->clear_results();
    add_rows(page(w), CLASS);
    QCoreApplication::processEvents();
    const QString navy = QStringLiteral("#1a237e");
    // The two passes share one page, and the order matters: the run has to be still going in the
    // first, and show_export_buttons() then ends it for the second. Each check is written against
    // `ended`, so both states are held to the same list.
    for (const bool ended : {false, true}) {
        if (ended)
            page(w)->show_export_buttons();
        QCoreApplication::processEvents();
        const QImage shown = t->viewport()->grab().toImage();
        for (int row = 0; row < 2; ++row) {
            const QRect button = receipt_rect(t, row);
            const QString at = QStringLiteral("row %1, ended %2").arg(row).arg(ended);
            // The threshold tells a button drawn in navy, with border and text, from a grey one.
            // It is a minimum and not an exact count, because the number of navy pixels depends on
            // how the font is drawn.
            QVERIFY2((pixels_of(shown, button, navy) > 40) == ended, qPrintable(at));
            // Disabled, the border is the sheet's grey.
            QCOMPARE(shown.pixelColor(button.center().x(), button.top() + 1).name(),
                     ended ? navy : QStringLiteral("#cfd8dc"));
            QCOMPARE(shown_cell(t, row, 3).toolTip().isEmpty(), ended);
            QCOMPARE(receipt_enabled(t, row), ended);
        }
        // The pointer goes to the feedback cell first, so that it enters the button anew in the
        // second pass, when it would otherwise already be resting there from the first.
        QTest::mouseMove(t->viewport(), t->visualRect(t->model()->index(0, 2)).center());
        QTest::mouseMove(t->viewport(), receipt_rect(t, 0).center());
        QCOMPARE(t->viewport()->cursor().shape(), ended ? Qt::PointingHandCursor : Qt::ArrowCursor);
        click_receipt(t, 0);
        // The spy counts over both passes: nothing from the click during the run, then one from
        // the click after it.
        QCOMPARE(receipt.count(), ended ? 1 : 0);
    }
}

// While receipts are written neither the batch nor a row's receipt can start another; the grade
// sheet's and the LMS export's buttons wait for their own writes only. A new run begun meanwhile
// keeps the receipts disabled when the write ends.
void TestResultsPage::exports_wait_while_written()
{
    MainWindow& w = *window_;
    w.show();
    QTest::mouseClick(widget<QPushButton>(&w, "btn_nav_results"), Qt::LeftButton);
    QTableView* t = widget<QTableView>(&w, "results_table");
    auto* batch = widget<QPushButton>(&w, "btn_batch");
    auto* csv = widget<QPushButton>(&w, "btn_csv");
    auto* lms = widget<QPushButton>(&w, "btn_lms_export");
    QSignalSpy receipt(page(w), &ResultsPage::receipt_requested);
    page(w)->clear_results();
    add_rows(page(w), CLASS);
    page(w)->show_export_buttons();

    page(w)->set_receipts_busy(true);
    QVERIFY(!batch->isEnabled());
    QVERIFY(!receipt_enabled(t, 0));
    QVERIFY(csv->isEnabled());
    // The LMS button is hidden here, as no export was named, but being enabled does not depend on
    // being visible, so its state can be read all the same.
    QVERIFY(lms->isEnabled());
    click_receipt(t, 0);
    QCOMPARE(receipt.count(), 0);
    page(w)->set_receipts_busy(false);
    QVERIFY(batch->isEnabled());
    QVERIFY(receipt_enabled(t, 0));
    click_receipt(t, 0);
    QCOMPARE(receipt.count(), 1);

    // The other direction: the grade sheet and the LMS export being written hold back their own
    // buttons and leave the batch of receipts available.
    page(w)->set_grade_sheet_busy(true);
    page(w)->set_lms_export_busy(true);
    QVERIFY(!csv->isEnabled());
    QVERIFY(!lms->isEnabled());
    QVERIFY(batch->isEnabled());
    page(w)->set_grade_sheet_busy(false);
    page(w)->set_lms_export_busy(false);
    QVERIFY(csv->isEnabled());
    QVERIFY(lms->isEnabled());

    page(w)->set_receipts_busy(true);
    page(w)->clear_results();
    add_rows(page(w), CLASS);
    page(w)->set_receipts_busy(false);
    // A receipt needs both conditions, the run ended and no receipts being written. The end of the
    // write meets the second alone, as clear_results() has begun a new run; the lines below take
    // the two in the opposite order.
    QVERIFY(!receipt_enabled(t, 0));
    // The run's end enables them, and a write still under way keeps them waiting.
    page(w)->set_receipts_busy(true);
    page(w)->show_export_buttons();
    QVERIFY(!receipt_enabled(t, 0));
    page(w)->set_receipts_busy(false);
    QVERIFY(receipt_enabled(t, 0));
}

// A late Canvas file says so after its name; Moodle's download tells nothing of lateness. A row
// whose text is shared with others' shows "≈" until the marker is taken away; the filter offers
// both.
void TestResultsPage::late_and_similar_rows_are_marked()
{
    MainWindow& w = *window_;
    w.show();
    QTest::mouseClick(widget<QPushButton>(&w, "btn_nav_results"), Qt::LeftButton);
    // The third row carries the late flag together with Moodle, and the expectations below want no
    // marker for it: the flag counts only along with a source that reports lateness. The second
    // row is the plain case, with neither marker.
    add_rows(page(w), {{QStringLiteral("smithjohn"), QStringLiteral("4321"), 70, {}, LmsKind::Canvas, true},
                       {QStringLiteral("doejane"), QStringLiteral("4322"), 80, {}, LmsKind::Canvas, false},
                       {QStringLiteral("Anna"), QStringLiteral("1234567"), 75, {}, LmsKind::Moodle, true}});
    page(w)->show_export_buttons();
    QTableView* t = widget<QTableView>(&w, "results_table");
    auto* combo = widget<QComboBox>(&w, "combo_filter");
    // Takes the markers from the delegate as a list of texts, so their presence and order can be
    // compared exactly; the pixels further down only show that something is drawn.
    const auto markers = [&](int row) { return ResultsDelegate::markers(shown_cell(t, row, 0).index()); };
    QCOMPARE(markers(0), QStringList{QStringLiteral("LATE")});
    QVERIFY(shown_cell(t, 0, 0).toolTip().contains(QStringLiteral("Handed in late, as Canvas says.")));
    QCOMPARE(shown_cell(t, 0, 0).data(Qt::AccessibleTextRole).toString(), QStringLiteral("smithjohn, handed in late"));
    QCOMPARE(markers(1), QStringList());
    QCOMPARE(markers(2), QStringList());
    QVERIFY(!shown_cell(t, 2, 0).toolTip().contains(QStringLiteral("late")));
    // The filter offers "Shares text" only while some row has that marker: absent here, present
    // after mark_similar(), and gone again once the last marker is taken away at the end.
    QVERIFY(combo->findText(QStringLiteral("Shares text")) < 0);
    // The marker is drawn in the palette's orange, after the name.
    QCoreApplication::processEvents();
    const QImage shown = t->viewport()->grab().toImage();
    const QString orange = QColor(StyleConfig::WARNING).name();
    // The warning colour must appear in the late row's name cell and not at all in the row below,
    // so it comes from the marker and not from the row's ordinary drawing.
    QVERIFY(pixels_of(shown, t->visualRect(t->model()->index(0, 0)), orange) > 20);
    QCOMPARE(pixels_of(shown, t->visualRect(t->model()->index(1, 0)), orange), 0);

    page(w)->mark_similar(1, QStringLiteral("smithjohn, Anna"));
    QCOMPARE(markers(1), QStringList{QStringLiteral("\u2248")});
    QVERIFY(shown_cell(t, 1, 0).toolTip().contains(QStringLiteral("Shares text with smithjohn, Anna")));
    page(w)->mark_similar(0, QStringLiteral("doejane"));
    // The two markers can stand together, with lateness first whichever was set last.
    QCOMPARE(markers(0), (QStringList{QStringLiteral("LATE"), QStringLiteral("\u2248")}));
    choose(combo, QStringLiteral("Shares text"));
    QCOMPARE(shown_column(t, 0), (QStringList{QStringLiteral("smithjohn"), QStringLiteral("doejane")}));
    choose(combo, QStringLiteral("Handed in late"));
    QCOMPARE(shown_column(t, 0), QStringList{QStringLiteral("smithjohn")});
    // Brings every row back before the markers are removed. mark_similar() takes the run's numbers
    // and shown_cell() the places shown, and the two agree only while nothing is sorted or
    // filtered: under "Handed in late" there is just one row left.
    choose(combo, QStringLiteral("All results"));
    page(w)->mark_similar(1, QString());
    QCOMPARE(markers(1), QStringList());
    QVERIFY(!shown_cell(t, 1, 0).toolTip().contains(QStringLiteral("Shares text")));
    page(w)->mark_similar(0, QString());
    QVERIFY(combo->findText(QStringLiteral("Shares text")) < 0);
}

// The page never makes the window larger than a laptop's screen: with every button, the workflow's
// too, an LMS export, long names and many rows, it asks for no more than 1100 × 560.
void TestResultsPage::page_fits_a_small_screen()
{
    MainWindow& w = *window_;
    w.show();
    QTest::mouseClick(widget<QPushButton>(&w, "btn_nav_results"), Qt::LeftButton);
    QVector<Row> rows;
    // 200 rows with names too long for their column. The remainder by 101 keeps the grades within
    // 0 to 100, so none is negative and no row turns into a failed file.
    for (int i = 0; i < 200; ++i)
        rows.append({QStringLiteral("%1 \u00b7 Anna M\u00fcller-L\u00fcdenscheidt-Oberhausen").arg(1234500 + i),
                     QString::number(1234500 + i),
                     i % 101,
                     {QStringLiteral("Format Penalty")},
                     LmsKind::Moodle});
    add_rows(page(w), rows);
    page(w)->set_lms_export(QStringLiteral("Export for Moodle"));
    page(w)->set_workflow(true);
    page(w)->show_export_buttons();
    QCoreApplication::processEvents();
    // The smallest size the page's layout asks for. The window cannot be made smaller than its
    // contents allow, so this sets the limit on a small screen, whatever size the window has now.
    const QSize minimum = page(w)->minimumSizeHint();
    QVERIFY2(minimum.width() <= 1100 && minimum.height() <= 560,
             qPrintable(QStringLiteral("%1 x %2").arg(minimum.width()).arg(minimum.height())));
}

// Supplies main() with a QApplication, which widgets need before the first window is built. The
// moc file is included below because the class with Q_OBJECT is defined in a source file and not
// in a header.
QTEST_MAIN(TestResultsPage)
#include "test_results_page.moc"
