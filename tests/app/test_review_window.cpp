/*
 * Drives a MainWindow with simulated clicks and keystrokes and compares what the results table
 * shows, what the database holds and what the GradingRun keeps in memory. init() gives a test a
 * new temporary database with the same four results; most tests then set up review states straight
 * through DatabaseManager and call open_essay(), which loads them into a window. Dialog observers
 * and message captures are installed before the click, because the dialogs are answered while they
 * are open. A change can finish after the click has returned, so outcomes are awaited with the
 * QTRY macros before plain comparisons follow.
 */
#include "app/class_summary_dialog.h"
#include "app/evidence_dialog.h"
#include "app/grading_run.h"
#include "app/lms_export_dialog.h"
#include "app/main_window.h"
#include "app/unreleased_dialog.h"
#include "app/widget_lookup.h"
#include "batch/result_store.h"
#include "docx_builder.h"
#include "io/user_name.h"
#include "lms/submission_name.h"
#include "pages/graded_assessments_page.h"
#include "pages/review_dialogs.h"
#include "reports/pdf_probe.h"
#include "storage/database_manager.h"
#include "support/breakdown_entries.h"
#include "support/dialog_observer.h"
#include "support/message_capture.h"
#include "support/results_table.h"
#include "support/temp_database.h"
#include "ui/file_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <memory>
#include <optional>

// The lecturer's review in the window: adjusting and commenting a result, the marking workflow's
// states, releasing and withdrawing a release, the history, and what the exports then take, all
// through the window's buttons and dialogs, over results stored as an earlier session left them.
namespace {

// The ceiling, one minute, for the slow waits. A QTRY wait ends as soon as its condition holds, so
// a large value costs time only when a test fails.
constexpr int WAIT_MS = 60000;

const QString COURSE = QStringLiteral("CS101");
const QString ESSAY = QStringLiteral("Essay 1");
// The leading space belongs to the marker: an adjusted cell is compared as "68 (marked 60)" with
// this appended.
const QString MARKER = QStringLiteral(" \u270E");

// Results rows by student key: 4321 (60), 4323 (75), 4330 (not marked), 4340 (82).
enum Row { SMITH = 0, OBRIEN = 1, LEE = 2, WONG = 3 };

// A stored submission as it would come from an entry of a Canvas zip. The key, the display text
// and the file name are derived from the parsed name, so the rows differ only by `entry`:
// "smithjohn_4321_98765_Essay 1.docx" gives key 4321 and file name "Essay 1.docx", which the
// history test expects to read.
SubmissionInput canvas_input(const QString& entry)
{
    SubmissionInput input;
    // The parse result is dereferenced without a check, so `entry` has to be a name that
    // parse_canvas_entry accepts.
    input.origin = *parse_canvas_entry(entry);
    // These paths are made up and no test creates them: the tests on this essay work from the
    // stored results, not from the submitted files.
    input.path = QStringLiteral("/gone/extracted/") + entry;
    input.given = QStringLiteral("/gone/submissions.zip/") + entry;
    input.zip = QStringLiteral("/gone/submissions.zip");
    input.student = student_key(input.origin);
    input.display = display_text(input.origin);
    input.file_name = input.origin.original_name;
    return input;
}

// A marked result in which only the grade varies. The breakdown is the same for 60, 75 and 82 and
// does not add up to them; the class summary test relies on "Font Name" coming first in its text.
GradingResult docx_result(int grade)
{
    GradingResult r;
    r.grade = grade;
    r.feedback = QStringLiteral("Grading Complete. See breakdown for details.");
    r.course_code = COURSE;
    r.assessment = ESSAY;
    r.breakdown = {entry(QStringLiteral("Font Name"), QStringLiteral("0/15"),
                         QStringLiteral("Lost 15 pts: Incorrect font detected.")),
                   entry(QStringLiteral("Font Size"), QStringLiteral("15/15"), QStringLiteral("Correct (12pt)"))};
    return r;
}

// The result of a file that could not be marked. Its outcome, not its grade, sets it apart, so the
// grade is left at its default.
GradingResult unmarked_result()
{
    GradingResult r;
    r.outcome = GradingResult::Outcome::NotMarked;
    r.feedback = QStringLiteral("Error: The PDF file is password-protected");
    r.course_code = COURSE;
    r.assessment = ESSAY;
    r.breakdown = {
        entry(QStringLiteral("Error"), QStringLiteral("0"), QStringLiteral("The PDF file is password-protected"))};
    return r;
}

// The list has to stay in the order of Row: key() and display() index it by that enum, and the
// tests use the same numbers for the table's rows and for run()->results().
MarkedBatch essay_results()
{
    return {
        {canvas_input(QStringLiteral("smithjohn_4321_98765_Essay 1.docx")), docx_result(60)},
        {canvas_input(QStringLiteral("obrienpat_4323_98767_essay.docx")), docx_result(75)},
        {canvas_input(QStringLiteral("leepat_4330_98770_essay.pdf")), unmarked_result()},
        {canvas_input(QStringLiteral("wongamy_4340_98771_essay.docx")), docx_result(82)},
    };
}

// Goes through essay_results() so that a key used in a test cannot drift from the one saved by
// init().
QString key(Row row)
{
    return essay_results().at(row).input.student;
}

QString display(Row row)
{
    return essay_results().at(row).input.display;
}

// Reads the database anew on each call and matches by student key, not by position. A comparison
// with it therefore tells what was really stored, independent of the window's own copy.
StoredResult stored(Row row)
{
    for (const StoredResult& result : DatabaseManager::get_results(COURSE, ESSAY)) {
        if (result.marked.input.student == key(row))
            return result;
    }
    // Ends the whole test program, which is why no value is returned after it.
    qFatal("no stored result");
}

// A file that cannot be opened reads as empty, the same as an empty one. A check that something is
// absent therefore needs another that something is present.
QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The texts of the PDF joined by blanks, for searching; empty when the PDF could not be loaded.
QString pdf_text(const QString& path)
{
    const PdfProbe probe(path);
    return probe.loaded() ? probe.texts().join(QLatin1Char(' ')) : QString();
}

// Qt does not deliver mouse clicks to a disabled widget, so tests wait for a button to be enabled
// where it may not be yet. Several tests read what an observer recorded straight after this
// returns, and so count on the dialog having been answered by then.
void click(const QObject* root, const char* name)
{
    QTest::mouseClick(widget<QPushButton>(root, name), Qt::LeftButton);
}

// Replaces the old text through key events, as a user would, instead of setting it. With an empty
// `text` the field is left empty, which is how "no reason" is entered.
void type_into(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    edit->del();
    QTest::keyClicks(edit, text);
}

// Clicks the middle of the row's first cell. visualRect() is in viewport coordinates, so the click
// has to go to the viewport and not to the table itself. Without a modifier the click starts a new
// selection; Ctrl adds the row to the existing one.
void select_row(QTableView* table, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QPoint at = table->visualRect(table->model()->index(row, 0)).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, modifiers, at);
}

// Typed as the lecturer would, Return between the lines.
void type_lines(QWidget* edit, const QString& text)
{
    // Empty parts are kept by the split: "a\n\nb" gives "a", "" and "b", so Return is pressed
    // twice and the blank line between paragraphs survives.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClicks(edit, lines.at(i));
    }
}

// An AdjustDialog answered with `mark` and `reason`.
void answer_adjust(AdjustDialog* dialog, const QString& mark, const QString& reason)
{
    type_into(dialog->txt_mark, mark);
    type_into(dialog->txt_reason, reason);
    // OK may be refused, in which case the dialog stays open. A caller that enters something
    // invalid has to close it itself.
    QTest::mouseClick(dialog->btn_ok, Qt::LeftButton);
}

// The button of a question whose text is `text`.
QPushButton* button_named(QDialog* dialog, const QString& text)
{
    // The whole text has to match, counts included: "Release All (2)" is not found when the button
    // says "Release All (3)".
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    // The caller checks for null before clicking, so a missing choice is reported by its text.
    return nullptr;
}

}  // namespace

// Qt Test runs the private slots in the order declared here. A slot whose name ends in _data fills
// the table for the slot of the same name without the suffix, which then runs once per row; the
// two names have to be changed together.
class TestReviewWindow : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the tests, while init() and cleanup() surround every test function and
    // every row of its data.
    void initTestCase();
    void init();
    void cleanup();

    void adjust_refused_in_the_dialog_data();
    void adjust_refused_in_the_dialog();
    void adjust_shows_and_stores_the_final_mark();
    void refused_before_any_dialog_data();
    void refused_before_any_dialog();
    void comment_to_the_student();
    void a_change_the_database_refuses_is_not_shown();
    void workflow_switch();
    void mark_reviewed_the_selected_rows();
    void release_confirmation_data();
    void release_confirmation();
    void release_with_nothing_reviewed();
    void withdraw_release_then_change();
    void history_in_the_evidence_view();
    void exports_take_released_results_data();
    void exports_take_released_results();
    void single_receipt_data();
    void single_receipt();
    void class_summary_counts_by_state_data();
    void class_summary_counts_by_state();
    void graded_record_adjust_and_comment();
    void marking_again_data();
    void marking_again();

private:
    // The stored essay on the results page, as "Open Results" brings it back.
    void open_essay();
    // Looked up at each call and not kept, because window_ is replaced between tests and once
    // within workflow_switch(). It needs a window, so it is for use after open_essay() or after a
    // test has made its own.
    QTableView* table() const { return widget<QTableView>(window_.get(), "results_table"); }
    QString grade_cell(Row row) const { return shown_cell(table(), row, 1).text(); }
    // Column 4 holds the workflow state and is hidden while the workflow is off; column 1, above,
    // holds the mark.
    QString state_cell(Row row) const { return shown_cell(table(), row, 4).text(); }
    // The run's results are the in-memory copy which the tests compare with stored().
    GradingRun* run() const { return widget<GradingRun>(window_.get(), "grading_run"); }

    // Kept for the life of the test object, since XDG_DATA_HOME points at it throughout.
    QTemporaryDir xdg_;
    // Where a test writes its exports and essays; replaced before each test so that no file of an
    // earlier one is found.
    std::unique_ptr<QTemporaryDir> out_;
    std::unique_ptr<TempDatabase> db_;
    // Declared last and so destroyed first, before the database it reads from; cleanup() keeps the
    // same order explicitly.
    std::unique_ptr<MainWindow> window_;
};

void TestReviewWindow::initTestCase()
{
    // Set before a window or a database is made, so that application data located through the XDG
    // directories goes into the temporary folder and not into the user's own.
    qputenv("XDG_DATA_HOME", QFile::encodeName(xdg_.path()));
    // Windows and dialogs come and go between tests. By default Qt quits the application once the
    // last one closes, which would disturb the event loops of the tests that follow.
    QApplication::setQuitOnLastWindowClosed(false);
}

// The temporary database has to exist before save_result(), because DatabaseManager's calls are
// static and name no database themselves.
void TestReviewWindow::init()
{
    out_ = std::make_unique<QTemporaryDir>();
    db_ = std::make_unique<TempDatabase>();
    // Each result is saved as freshly marked: its review equals Review() and its history has one
    // entry, the marking. Tests count history entries from there.
    for (const MarkedSubmission& marked : essay_results())
        DatabaseManager::save_result(COURSE, ESSAY, marked, default_scheme());
    // The queued answers are shared by the whole program, so one left by an earlier test would be
    // taken by the next file dialog.
    FileDialogs::clear_answers();
}

void TestReviewWindow::cleanup()
{
    // The window goes first, so that it does not outlive the database and the folder it works on.
    window_.reset();
    db_.reset();
    out_.reset();
    // A cancelled dialog or a test that failed midway can leave its queued answer behind.
    FileDialogs::clear_answers();
}

// Review states set through DatabaseManager before this call are read in with the results. The
// usual order is therefore: change the database, open, install observers, click.
void TestReviewWindow::open_essay()
{
    window_ = std::make_unique<MainWindow>(0);
    // A locked database is given up on after 100 ms, which keeps the test with the held lock
    // short.
    run()->set_busy_timeout_ms(100);
    window_->show();
    widget<GradedAssessmentsPage>(window_.get(), "page_graded")->open_results(COURSE, ESSAY);
    // The results may arrive after open_results() has returned. The four rows are those of init();
    // the button's visibility then shows that the results page is the one in front.
    QTRY_COMPARE_WITH_TIMEOUT(shown_rows(table()), 4, WAIT_MS);
    QTRY_VERIFY(widget<QPushButton>(window_.get(), "btn_adjust")->isVisible());
}

// Two wordings are covered for a bad mark. "150" and "-1" are whole numbers outside the range and
// are quoted back; "sixty" and "67.5" are not whole numbers and get the general text.
void TestReviewWindow::adjust_refused_in_the_dialog_data()
{
    QTest::addColumn<QString>("mark");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("error");
    const QString reason = QStringLiteral("Late penalty waived");
    QTest::addRow("above 100") << QStringLiteral("150") << reason
                               << QStringLiteral("A mark is a whole number from 0 to 100, not 150.");
    QTest::addRow("below 0") << QStringLiteral("-1") << reason
                             << QStringLiteral("A mark is a whole number from 0 to 100, not -1.");
    QTest::addRow("not a number") << QStringLiteral("sixty") << reason
                                  << QStringLiteral("The final mark is a whole number from 0 to 100.");
    QTest::addRow("a fraction") << QStringLiteral("67.5") << reason
                                << QStringLiteral("The final mark is a whole number from 0 to 100.");
    // The mark, 68, is valid in this row and the next, so the reason alone is at fault. Blanks
    // count as no reason.
    QTest::addRow("no reason") << QStringLiteral("68") << QString() << QStringLiteral("A reason is needed.");
    QTest::addRow("a reason of blanks") << QStringLiteral("68") << QStringLiteral("  \t ")
                                        << QStringLiteral("A reason is needed.");
}

// The dialog says why and stays open; cancelled, nothing is stored and the row is as it was.
void TestReviewWindow::adjust_refused_in_the_dialog()
{
    QFETCH(QString, mark);
    QFETCH(QString, reason);
    QFETCH(QString, error);
    open_essay();
    int asked = 0;
    // The callback runs while the dialog is open, inside the click on btn_adjust further down.
    // `asked` shows that it ran at all; without it a dialog that did not open would let the checks
    // inside pass unnoticed.
    const DialogObserver<AdjustDialog> observer([&](AdjustDialog* dialog) {
        ++asked;
        // The field starts from the current mark, here the program's 60.
        QCOMPARE(dialog->txt_mark->text(), QStringLiteral("60"));
        answer_adjust(dialog, mark, reason);
        // isHidden() tells whether the label itself was hidden, whatever the state of the window
        // around it.
        QVERIFY(!dialog->lbl_error->isHidden());
        QCOMPARE(dialog->lbl_error->text(), error);
        // An accepted dialog would have the result Accepted. Rejected is the value a dialog starts
        // with, so this shows that OK did not close it.
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        // Closes the dialog that the refusal left open; the click that opened it can then return.
        QTest::mouseClick(dialog->btn_cancel, Qt::LeftButton);
    });
    MessageCapture messages;
    select_row(table(), SMITH);
    click(window_.get(), "btn_adjust");
    QCOMPARE(asked, 1);
    // The refusal is said inside the dialog and not in a message box on top of it.
    QVERIFY(messages.messages.isEmpty());
    QTRY_VERIFY(!run()->saving());
    QCOMPARE(grade_cell(SMITH), QStringLiteral("60"));
    // A default Review is one without an adjustment, a comment or a change of state.
    QCOMPARE(stored(SMITH).marked.review, Review());
    QCOMPARE(DatabaseManager::history(COURSE, ESSAY, key(SMITH)).size(), 1);  // its marking alone
}

// "68 (marked 60)" with the marker and the reason, stored beside the machine's result, which stays
// whole; the run's results, which the exports take, carry it too.
void TestReviewWindow::adjust_shows_and_stores_the_final_mark()
{
    open_essay();
    // Kept to show further down that the adjustment leaves the program's breakdown and feedback as
    // they were.
    const StoredResult before = stored(SMITH);
    // The angle brackets test two things at once: the tooltip has to show them escaped, while the
    // database has to keep them as typed.
    const QString reason = QStringLiteral("Extension granted: <late> penalty waived");
    // The blanks around 68 are accepted and dropped, since the stored mark is the number 68.
    const DialogObserver<AdjustDialog> observer(
        [&](AdjustDialog* dialog) { answer_adjust(dialog, QStringLiteral(" 68 "), reason); });
    select_row(table(), SMITH);
    click(window_.get(), "btn_adjust");
    QTRY_COMPARE(grade_cell(SMITH), QStringLiteral("68 (marked 60)") + MARKER);
    const ShownCell cell = shown_cell(table(), SMITH, 1);
    // The cell also carries the adjustment as data, not only in its text.
    QCOMPARE(cell.data(Qt::UserRole).toString(), QStringLiteral("adjusted"));
    // The reason as written, never read as markup.
    QVERIFY2(cell.toolTip().contains(QStringLiteral("Adjusted from 60 to 68: Extension granted: &lt;late&gt; "
                                                    "penalty waived")),
             qPrintable(cell.toolTip()));
    QCOMPARE(grade_cell(OBRIEN), QStringLiteral("75"));

    const StoredResult after = stored(SMITH);
    QCOMPARE(after.marked.review.final_mark, std::optional<int>(68));
    QCOMPARE(after.marked.review.reason, reason);
    // The final mark is kept beside the grade, not in its place. "68 (marked 60)" can be shown
    // because both are stored.
    QCOMPARE(after.marked.result.grade, 60);
    QCOMPARE(after.marked.result.breakdown, before.marked.result.breakdown);
    QCOMPARE(after.marked.result.feedback, before.marked.result.feedback);
    QCOMPARE(run()->results().at(SMITH).review.final_mark, std::optional<int>(68));

    const QString csv = QDir(out_->path()).filePath(QStringLiteral("grades.csv"));
    // The answer is queued before the click, because the file dialog asks for it during the
    // export.
    FileDialogs::queue_answer(csv);
    MessageCapture messages;
    // The workflow is off in this test, so the sheet takes results of whatever state and no
    // question about unreleased ones comes first.
    click(window_.get(), "btn_csv");
    // The message is the sign that the sheet has been written; reading the file earlier could find
    // it missing or incomplete.
    QTRY_COMPARE(messages.messages.size(), 1);
    const QByteArray sheet = read_file(csv);
    // The line break in front ties the key to the start of a line, so 4321 cannot match the end of
    // a longer key. The adjusted result exports 68; the one below, without an adjustment, falls
    // back on its grade of 75.
    QVERIFY2(sheet.contains("\r\n4321,68\r\n"), sheet.constData());
    QVERIFY2(sheet.contains("\r\n4323,75\r\n"), sheet.constData());
}

// `released` says whether Smith's result is released beforehand, whichever row is then clicked.
// O'Brien's case sets it too: releasing turns the workflow on, which brings up the Withdraw
// button, while his own result stays unreleased.
void TestReviewWindow::refused_before_any_dialog_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("released");
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addRow("adjusting a file not marked")
        << int(LEE) << false << QByteArray("btn_adjust") << QStringLiteral("Adjust Mark")
        << display(LEE) + QStringLiteral(": its file could not be marked, so it has no mark to adjust.");
    QTest::addRow("adjusting a released result")
        << int(SMITH) << true << QByteArray("btn_adjust") << QStringLiteral("Adjust Mark")
        << display(SMITH) + QStringLiteral(": its result is released: withdraw the release first.");
    QTest::addRow("commenting a released result")
        << int(SMITH) << true << QByteArray("btn_comment") << QStringLiteral("Comment")
        << display(SMITH) + QStringLiteral(": its result is released: withdraw the release first.");
    QTest::addRow("withdrawing a release that is not there")
        << int(OBRIEN) << true << QByteArray("btn_withdraw") << QStringLiteral("Withdraw Release")
        << display(OBRIEN) + QStringLiteral(": its result is not released.");
}

// What the rules refuse whatever the lecturer would type is said before any dialog opens.
void TestReviewWindow::refused_before_any_dialog()
{
    QFETCH(int, row);
    QFETCH(bool, released);
    QFETCH(QByteArray, button);
    QFETCH(QString, title);
    QFETCH(QString, text);
    if (released) {
        // Adjusting also makes the result Reviewed, the state from which it is released on the
        // next line.
        DatabaseManager::adjust(COURSE, ESSAY, key(SMITH), 68, QStringLiteral("moderated"));
        DatabaseManager::release(COURSE, ESSAY, {key(SMITH)});
    }
    open_essay();
    int dialogs = 0;
    // Observes ReviewDialog and not one particular dialog, because the rows of data press three
    // different buttons.
    const DialogObserver<ReviewDialog> observer([&](ReviewDialog*) { ++dialogs; });
    MessageCapture messages;
    select_row(table(), row);
    click(window_.get(), button.constData());
    QCOMPARE(dialogs, 0);
    QCOMPARE(messages.messages.size(), 1);
    QCOMPARE(messages.messages.at(0).title, title);
    QCOMPARE(messages.messages.at(0).text, text);
    QCOMPARE(messages.messages.at(0).type, QStringLiteral("warning"));
    // Nothing may have changed. Released is expected just for Smith in the released cases; with
    // O'Brien's row `released` is true as well, yet his state is still Marked.
    QCOMPARE(stored(static_cast<Row>(row)).marked.review.state,
             released && row == SMITH ? Review::State::Released : Review::State::Marked);
}

// A comment of a few paragraphs is stored as plain text and shown in the mark's tooltip; one over
// the limit is refused in the dialog. A comment is a look at the result: it is Reviewed.
void TestReviewWindow::comment_to_the_student()
{
    // Set before the window opens, so that the state column is shown and state_cell() can be read.
    DatabaseManager::set_workflow(COURSE, ESSAY, true);
    open_essay();
    const QString comment = QStringLiteral("A clear argument.\n\nCite your sources in the second part.");
    QString count;
    const DialogObserver<CommentDialog> observer([&](CommentDialog* dialog) {
        // One character over the limit, 5001. It is set in one go because typing it would take
        // thousands of key events; the comment that is to be accepted is typed.
        dialog->txt_comment->setPlainText(QString(COMMENT_MAX + 1, QLatin1Char('x')));
        QTest::mouseClick(dialog->btn_ok, Qt::LeftButton);
        QCOMPARE(dialog->lbl_error->text(), QStringLiteral("A comment is at most 5000 characters."));
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        // The refused dialog is still open, so the second attempt is made in the same one, from an
        // empty field.
        dialog->txt_comment->clear();
        type_lines(dialog->txt_comment, comment);
        // Read before OK closes the dialog. Line breaks count as characters: 17 for the first
        // line, 2 breaks and 37 for the last line give "56 of 5000 characters".
        count = dialog->lbl_count->text();
        QTest::mouseClick(dialog->btn_ok, Qt::LeftButton);
    });
    select_row(table(), OBRIEN);
    click(window_.get(), "btn_comment");
    QCOMPARE(count, QString::number(comment.size()) + QStringLiteral(" of 5000 characters"));
    QTRY_COMPARE(state_cell(OBRIEN), QStringLiteral("Reviewed"));
    QCOMPARE(stored(OBRIEN).marked.review.comment, comment);
    QCOMPARE(stored(OBRIEN).marked.review.state, Review::State::Reviewed);
    // Each line break becomes a <br> in the tooltip, so the blank line between the paragraphs
    // shows as two.
    QVERIFY2(shown_cell(table(), OBRIEN, 1)
                 .toolTip()
                 .contains(QStringLiteral("A clear argument.<br><br>Cite your sources in the second part.")),
             qPrintable(shown_cell(table(), OBRIEN, 1).toolTip()));
    QCOMPARE(grade_cell(OBRIEN), QStringLiteral("75"));  // no adjustment
    QCOMPARE(run()->results().at(OBRIEN).review.comment, comment);
}

// A change the database cannot take (another program holds its lock) is said, and the row and the
// run's results keep what is stored.
void TestReviewWindow::a_change_the_database_refuses_is_not_shown()
{
    open_essay();
    QProcess holder;
    // The lock is held by a separate process, as another program would hold it. It starts after
    // open_essay(), so that loading the results does not meet the lock and just the change does.
    holder.start(QStringLiteral(BRINMOOR_DB_WRITER), {QStringLiteral("hold"), db_->path(), QStringLiteral("600")});
    QVERIFY(holder.waitForReadyRead(WAIT_MS));
    // The helper prints "locked" once it holds the lock. Clicking before that could let the change
    // through.
    QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));
    const DialogObserver<AdjustDialog> observer(
        [&](AdjustDialog* dialog) { answer_adjust(dialog, QStringLiteral("68"), QStringLiteral("moderated")); });
    MessageCapture messages;
    select_row(table(), SMITH);
    click(window_.get(), "btn_adjust");
    // The failure is reported after the database call has given up waiting, hence a wait and not a
    // plain comparison.
    QTRY_COMPARE_WITH_TIMEOUT(messages.messages.size(), 1, WAIT_MS);
    QCOMPARE(messages.messages.at(0).title, QStringLiteral("Database Error"));
    QVERIFY2(messages.messages.at(0).text.startsWith(QStringLiteral("The change was not stored: database is locked")),
             qPrintable(messages.messages.at(0).text));
    QCOMPARE(grade_cell(SMITH), QStringLiteral("60"));
    // The in-memory results are checked as well, since the exports take their marks from them and
    // would otherwise carry a mark that was not stored.
    QCOMPARE(run()->results().at(SMITH).review, Review());
    // The helper has to be gone before the database is read again: its lock ends with the process,
    // and kill() alone does not wait for that.
    holder.kill();
    holder.waitForFinished(WAIT_MS);
    QCOMPARE(stored(SMITH).marked.review, Review());
}

// Off by default, as the results page shows it; on, the states and the workflow's buttons appear,
// and the database has it.
void TestReviewWindow::workflow_switch()
{
    open_essay();
    auto* workflow = widget<QCheckBox>(window_.get(), "chk_workflow");
    QVERIFY(workflow->isVisible());
    QVERIFY(!workflow->isChecked());
    // The column exists in both modes and is merely hidden, so the column numbers used by
    // grade_cell() and state_cell() do not shift with the workflow.
    QVERIFY(table()->isColumnHidden(4));
    QVERIFY(!widget<QPushButton>(window_.get(), "btn_release")->isVisible());

    workflow->click();
    // The box being enabled again is taken as the end of the change; the database is read straight
    // after it.
    QTRY_VERIFY(workflow->isEnabled());
    QVERIFY(workflow->isChecked());
    QVERIFY(DatabaseManager::uses_workflow(COURSE, ESSAY));
    QVERIFY(!table()->isColumnHidden(4));
    QCOMPARE(state_cell(SMITH), QStringLiteral("Marked"));
    for (const char* name : {"btn_release", "btn_mark_reviewed", "btn_withdraw"})
        QVERIFY2(widget<QPushButton>(window_.get(), name)->isVisible(), name);
    QVERIFY(run()->workflow());

    // The same way back: switching off hides the column again and is stored too.
    workflow->click();
    QTRY_VERIFY(workflow->isEnabled());
    QVERIFY(!workflow->isChecked());
    QVERIFY(!DatabaseManager::uses_workflow(COURSE, ESSAY));
    QVERIFY(table()->isColumnHidden(4));

    // Reopened, the stored assessment brings its workflow with it.
    DatabaseManager::set_workflow(COURSE, ESSAY, true);
    // The old window is destroyed before open_essay() makes the next. Without this the new one
    // would be constructed while the old one still existed, because assigning to window_ frees the
    // old value last.
    window_.reset();
    open_essay();
    // The setting was written to the database alone, so a new window can have it from nowhere
    // else.
    QTRY_VERIFY(widget<QCheckBox>(window_.get(), "chk_workflow")->isChecked());
    QVERIFY(!table()->isColumnHidden(4));
}

void TestReviewWindow::mark_reviewed_the_selected_rows()
{
    DatabaseManager::set_workflow(COURSE, ESSAY, true);
    open_essay();
    // Rows 1 and 3 are chosen with a gap between them, so a change applied to a range instead of
    // to the selection would show in the results.
    select_row(table(), OBRIEN);
    select_row(table(), WONG, Qt::ControlModifier);
    click(window_.get(), "btn_mark_reviewed");
    // Waits on one of the two selected rows; the other and the untouched one are then compared at
    // once.
    QTRY_COMPARE(state_cell(WONG), QStringLiteral("Reviewed"));
    QCOMPARE(state_cell(OBRIEN), QStringLiteral("Reviewed"));
    QCOMPARE(state_cell(SMITH), QStringLiteral("Marked"));
    QCOMPARE(stored(OBRIEN).marked.review.state, Review::State::Reviewed);
    QCOMPARE(stored(WONG).marked.review.state, Review::State::Reviewed);
    QCOMPARE(stored(SMITH).marked.review.state, Review::State::Marked);
}

// The test starts with Smith and O'Brien reviewed and Lee and Wong not, hence "All: 2 reviewed to
// release, 2 not yet reviewed." in each row. The counts on the buttons are of results that would
// be released, not of rows selected.
void TestReviewWindow::release_confirmation_data()
{
    QTest::addColumn<QVector<int>>("selected");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("lines");    // of the question
    QTest::addColumn<QStringList>("choices");  // its buttons, left to right
    QTest::addColumn<QVector<int>>("released");
    const QString all = QStringLiteral("All: 2 reviewed to release, 2 not yet reviewed.");
    const QString cancel = QStringLiteral("Cancel");
    QTest::addRow("the selected one")
        << QVector<int>{SMITH} << QStringLiteral("Release Selected (1)")
        << QStringList{QStringLiteral("Selected: 1 reviewed to release, 0 not yet reviewed."), all}
        << QStringList{QStringLiteral("Release Selected (1)"), QStringLiteral("Release All (2)"), cancel}
        << QVector<int>{SMITH};
    // A selection does not limit "Release All": O'Brien is released though just Smith's row is
    // selected.
    QTest::addRow("all, with one selected")
        << QVector<int>{SMITH} << QStringLiteral("Release All (2)")
        << QStringList{QStringLiteral("Selected: 1 reviewed to release, 0 not yet reviewed."), all}
        << QStringList{QStringLiteral("Release Selected (1)"), QStringLiteral("Release All (2)"), cancel}
        << QVector<int>{SMITH, OBRIEN};
    // Two rows are selected but the button says 1, because Wong is not reviewed and stays as he
    // is.
    QTest::addRow("a selection with one not yet reviewed")
        << QVector<int>{SMITH, WONG} << QStringLiteral("Release Selected (1)")
        << QStringList{QStringLiteral("Selected: 1 reviewed to release, 1 not yet reviewed."), all}
        << QStringList{QStringLiteral("Release Selected (1)"), QStringLiteral("Release All (2)"), cancel}
        << QVector<int>{SMITH};
    // With nothing to release in the selection, both its line and its button are left out.
    QTest::addRow("a selection of nothing reviewed: all")
        << QVector<int>{WONG} << QStringLiteral("Release All (2)") << QStringList{all}
        << QStringList{QStringLiteral("Release All (2)"), cancel} << QVector<int>{SMITH, OBRIEN};
    // The selection covers the same two results as "Release All (2)", so its line is shown but it
    // gets no button of its own.
    QTest::addRow("every reviewed one selected: all")
        << QVector<int>{SMITH, OBRIEN} << QStringLiteral("Release All (2)")
        << QStringList{QStringLiteral("Selected: 2 reviewed to release, 0 not yet reviewed."), all}
        << QStringList{QStringLiteral("Release All (2)"), cancel} << QVector<int>{SMITH, OBRIEN};
    QTest::addRow("cancelled") << QVector<int>{SMITH} << cancel
                               << QStringList{QStringLiteral("Selected: 1 reviewed to release, 0 not yet reviewed."),
                                              all}
                               << QStringList{QStringLiteral("Release Selected (1)"), QStringLiteral("Release All (2)"),
                                              cancel}
                               << QVector<int>{};
}

// "Release…" says how many it releases and how many are not yet reviewed, for the selected rows
// and for all; the results not reviewed stay as they are.
void TestReviewWindow::release_confirmation()
{
    QFETCH(QVector<int>, selected);
    QFETCH(QString, answer);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, choices);
    QFETCH(QVector<int>, released);
    // These three calls make the starting point that the data counts on: adjusting makes Smith
    // Reviewed, and O'Brien is marked so directly.
    DatabaseManager::set_workflow(COURSE, ESSAY, true);
    DatabaseManager::adjust(COURSE, ESSAY, key(SMITH), 68, QStringLiteral("moderated"));
    DatabaseManager::mark_reviewed(COURSE, ESSAY, key(OBRIEN));
    open_essay();
    QString question;
    QStringList buttons;
    // The callback answers the question while it is open; its text and buttons are copied out and
    // compared afterwards.
    MessageCapture messages([&](ModernDialog* dialog) {
        question = dialog->lbl_message->text();
        for (int i = 0; i < dialog->button_row->count(); ++i) {
            // Layout items that are not widgets, such as stretches, give a null widget here;
            // qobject_cast passes the null on and they are skipped.
            if (auto* button = qobject_cast<QPushButton*>(dialog->button_row->itemAt(i)->widget()))
                buttons.append(button->text());
        }
        QPushButton* chosen = button_named(dialog, answer);
        QVERIFY2(chosen, qPrintable(answer));
        QTest::mouseClick(chosen, Qt::LeftButton);
    });
    // The first click starts the selection and the others add to it with Ctrl; a plain click each
    // time would leave the last row alone selected.
    for (int i = 0; i < selected.size(); ++i)
        select_row(table(), selected.at(i), i == 0 ? Qt::NoModifier : Qt::ControlModifier);
    click(window_.get(), "btn_release");
    QCOMPARE(messages.messages.size(), 1);
    QCOMPARE(messages.messages.at(0).title, QStringLiteral("Release Results"));
    QVERIFY2(question.startsWith(QStringLiteral("Release the reviewed results of Essay 1 of CS101?")),
             qPrintable(question));
    // The line break at the end makes sure that the whole line matches and not just its beginning.
    for (const QString& line : lines)
        QVERIFY2(question.contains(line + QLatin1Char('\n')), qPrintable(question));
    // One expected line means the "All" line by itself, so "Selected:" must then be absent.
    QCOMPARE(question.contains(QStringLiteral("Selected:")), lines.size() > 1);
    QCOMPARE(buttons, choices);

    // Once nothing is being saved, the states are final. When the question was cancelled, this
    // holds at once.
    QTRY_VERIFY(!run()->saving());
    for (const Row row : {SMITH, OBRIEN, LEE, WONG}) {
        // What a result keeps when it is not released, as set up at the start of the test.
        const Review::State before = row == SMITH || row == OBRIEN ? Review::State::Reviewed : Review::State::Marked;
        const Review::State state = released.contains(row) ? Review::State::Released : before;
        QTRY_COMPARE(state_cell(row), state_name(state));
        QCOMPARE(stored(row).marked.review.state, state);
        QCOMPARE(run()->results().at(row).review.state, state);
    }
}

// With nothing to release, the button leads to a message instead of the question. Its 4 includes
// Lee, whose file could not be marked: the states are counted, not the marks.
void TestReviewWindow::release_with_nothing_reviewed()
{
    DatabaseManager::set_workflow(COURSE, ESSAY, true);
    open_essay();
    MessageCapture messages;
    click(window_.get(), "btn_release");
    QCOMPARE(messages.messages.size(), 1);
    QCOMPARE(messages.messages.at(0).title, QStringLiteral("Release"));
    QCOMPARE(
        messages.messages.at(0).text,
        QStringLiteral("No result of Essay 1 of CS101 is reviewed and waiting to be released: 4 results are not yet "
                       "reviewed. Adjust, comment or mark them reviewed first."));
    QTRY_VERIFY(!run()->saving());
    QCOMPARE(stored(SMITH).marked.review.state, Review::State::Marked);
}

// A released result is changed only after its release is withdrawn, for a reason the history keeps.
void TestReviewWindow::withdraw_release_then_change()
{
    DatabaseManager::adjust(COURSE, ESSAY, key(SMITH), 68, QStringLiteral("moderated"));
    DatabaseManager::release(COURSE, ESSAY, {key(SMITH)});
    open_essay();
    QVERIFY(widget<QCheckBox>(window_.get(), "chk_workflow")->isChecked());  // releasing turned it on
    QCOMPARE(state_cell(SMITH), QStringLiteral("Released"));
    const QString reason = QStringLiteral("Second marker disagrees");
    // OK is pressed twice: first without a reason, which the dialog refuses and stays open, then
    // with one.
    const DialogObserver<WithdrawDialog> withdraw([&](WithdrawDialog* dialog) {
        QTest::mouseClick(dialog->btn_ok, Qt::LeftButton);
        QCOMPARE(dialog->lbl_error->text(), QStringLiteral("A reason is needed."));
        QTest::keyClicks(dialog->txt_reason, reason);
        QTest::mouseClick(dialog->btn_ok, Qt::LeftButton);
    });
    select_row(table(), SMITH);
    click(window_.get(), "btn_withdraw");
    // Withdrawing goes back one step, to Reviewed and not to Marked, and the mark of 68 stays in
    // place.
    QTRY_COMPARE(state_cell(SMITH), QStringLiteral("Reviewed"));
    QCOMPARE(stored(SMITH).marked.review.state, Review::State::Reviewed);
    const HistoryEntry last = DatabaseManager::history(COURSE, ESSAY, key(SMITH)).constLast();
    // The parentheses are needed: the commas inside the braces would otherwise split the value
    // into several arguments of the QCOMPARE macro.
    QCOMPARE(last.change, (ReviewChange{ReviewChange::What::State, QStringLiteral("Released"),
                                        QStringLiteral("Reviewed"), QStringLiteral("release withdrawn: ") + reason}));
    QCOMPARE(last.user, system_user_name());

    const DialogObserver<AdjustDialog> adjust(
        [&](AdjustDialog* dialog) { answer_adjust(dialog, QStringLiteral("64"), QStringLiteral("agreed at 64")); });
    // The row is still selected from the withdrawal, so it is not clicked again.
    click(window_.get(), "btn_adjust");
    // The bracket shows the program's 60 and not the earlier adjustment to 68, which is found in
    // the history.
    QTRY_COMPARE(grade_cell(SMITH), QStringLiteral("64 (marked 60)") + MARKER);
    QCOMPARE(stored(SMITH).marked.review.final_mark, std::optional<int>(64));
}

// The evidence view shows every change of the result: when, what, before, after, why and who; an
// adjustment made from there is in it at once.
void TestReviewWindow::history_in_the_evidence_view()
{
    // Adjusting adds two history entries, one for the mark and one for the state going from Marked
    // to Reviewed. The comment adds one, as the state is already Reviewed. With the original
    // marking that makes the 4 rows expected below.
    DatabaseManager::adjust(COURSE, ESSAY, key(SMITH), 68, QStringLiteral("moderated"));
    DatabaseManager::comment(COURSE, ESSAY, key(SMITH), QStringLiteral("Well argued.\nMore sources."));
    open_essay();
    const QString user = system_user_name();
    // The dash shown where there was no value before, as for a first mark or a first comment.
    const QString none = QStringLiteral("\u2014");
    QVector<QStringList> shown;
    QVector<QStringList> after_adjusting;
    QString review_after;
    QString evidence;
    const DialogObserver<AdjustDialog> adjust(
        [&](AdjustDialog* dialog) { answer_adjust(dialog, QStringLiteral("70"), QStringLiteral("second look")); });
    // Turns the table into comparable lines. The time in column 0 cannot be predicted, so its form
    // is checked and it is left out; a malformed one is put in front of the line, where it makes
    // the comparison fail and shows what was there.
    const auto rows = [](const QTableWidget* changes) {
        QVector<QStringList> cells;
        for (int row = 0; row < changes->rowCount(); ++row) {
            QStringList line;
            for (int column = 1; column < changes->columnCount(); ++column)
                line.append(changes->item(row, column)->text());
            // When, to the minute in local time.
            if (!QRegularExpression(QStringLiteral("\\A\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d\\z"))
                     .match(changes->item(row, 0)->text())
                     .hasMatch())
                line.prepend(QStringLiteral("bad time: ") + changes->item(row, 0)->text());
            cells.append(line);
        }
        return cells;
    };
    // Runs while the evidence view is open. The click on its adjust button opens a second dialog
    // on top, which the `adjust` observer above answers before this callback goes on.
    const DialogObserver<EvidenceDialog> observer([&](EvidenceDialog* dialog) {
        QVERIFY(dialog->table_changes);
        QTRY_COMPARE(dialog->table_changes->rowCount(), 4);
        shown = rows(dialog->table_changes);
        evidence = dialog->txt_evidence->toPlainText();
        QTest::mouseClick(dialog->btn_adjust, Qt::LeftButton);
        // One entry more and not two: the result was Reviewed already, so just the mark changes.
        QTRY_COMPARE(dialog->table_changes->rowCount(), 5);
        after_adjusting = rows(dialog->table_changes);
        review_after = dialog->lbl_review->text();
    });
    select_row(table(), SMITH);
    // Return on the selected row opens the evidence view, which the observer above then works
    // through.
    QTest::keyClick(table(), Qt::Key_Return);
    QCOMPARE(shown.size(), 4);
    QCOMPARE(shown.at(0), (QStringList{QStringLiteral("Mark"), none, QStringLiteral("60"),
                                       QStringLiteral("marked from Essay 1.docx"), user}));
    QCOMPARE(shown.at(1), (QStringList{QStringLiteral("Mark"), QStringLiteral("60"), QStringLiteral("68 (marked 60)"),
                                       QStringLiteral("moderated"), user}));
    QCOMPARE(shown.at(2), (QStringList{QStringLiteral("State"), QStringLiteral("Marked"), QStringLiteral("Reviewed"),
                                       QStringLiteral("moderated"), user}));
    // The table keeps a comment on one line by showing its line break as a paragraph sign; the
    // label checked further down shows it as <br>.
    QCOMPARE(shown.at(3), (QStringList{QStringLiteral("Comment"), none,
                                       QStringLiteral("Well argued. \u00B6 More sources."), QString(), user}));
    // The history states both marks in full, so the value before is the earlier adjustment, "68
    // (marked 60)".
    QCOMPARE(after_adjusting.constLast(),
             (QStringList{QStringLiteral("Mark"), QStringLiteral("68 (marked 60)"), QStringLiteral("70 (marked 60)"),
                          QStringLiteral("second look"), user}));
    QVERIFY2(review_after.contains(QStringLiteral("Final mark 70 (marked 60)")), qPrintable(review_after));
    QVERIFY2(review_after.contains(QStringLiteral("Well argued.<br>More sources.")), qPrintable(review_after));
    // The machine's evidence is as it was marked.
    QVERIFY2(evidence.startsWith(QStringLiteral("Grade: 60/100")), qPrintable(evidence));
    QCOMPARE(grade_cell(SMITH), QStringLiteral("70 (marked 60)") + MARKER);
}

void TestReviewWindow::exports_take_released_results_data()
{
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<bool>("include");
    QTest::addColumn<QVector<int>>("exported");
    const QVector<int> everyone{SMITH, OBRIEN, LEE, WONG};
    // Three exports, once with the switch off and once with it on, make six rows. Smith's is the
    // single released result.
    for (const char* button : {"btn_csv", "btn_batch", "btn_lms_export"}) {
        QTest::addRow("%s, released only", button) << QByteArray(button) << false << QVector<int>{SMITH};
        QTest::addRow("%s, including those not released", button) << QByteArray(button) << true << everyone;
    }
}

// With the workflow on, the grade sheet, the receipts and the Canvas pack take the released results
// unless the dialog's switch includes the others, whose receipts then say "Provisional".
void TestReviewWindow::exports_take_released_results()
{
    QFETCH(QByteArray, button);
    QFETCH(bool, include);
    QFETCH(QVector<int>, exported);
    DatabaseManager::adjust(COURSE, ESSAY, key(SMITH), 68, QStringLiteral("moderated"));
    DatabaseManager::release(COURSE, ESSAY, {key(SMITH)});
    // Reviewed but not released: this result has to be left out like the untouched ones, and the
    // dialogs still say "1 of 4".
    DatabaseManager::mark_reviewed(COURSE, ESSAY, key(OBRIEN));
    open_essay();
    const QString folder = QDir(out_->path()).filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(folder));
    const bool lms = button == "btn_lms_export";
    QString said;
    int asked = 0;
    // The grade sheet and the receipts ask through this dialog, while the Canvas pack has the same
    // switch in its own. `asked` counts both, so that exactly one of them must have opened.
    const DialogObserver<UnreleasedDialog> unreleased([&](UnreleasedDialog* dialog) {
        ++asked;
        said = dialog->lbl_message->text();
        // Unreleased results are left out unless the lecturer decides otherwise.
        QVERIFY(!dialog->chk_include_unreleased->isChecked());
        dialog->chk_include_unreleased->setChecked(include);
        QTest::mouseClick(dialog->btn_continue, Qt::LeftButton);
    });
    const DialogObserver<LmsExportDialog> pack([&](LmsExportDialog* dialog) {
        ++asked;
        said = dialog->lbl_released->text();
        // isVisibleTo() asks whether the box would be seen once its dialog is, so the answer does
        // not depend on the dialog being on screen yet.
        QVERIFY(dialog->box_workflow->isVisibleTo(dialog));
        dialog->chk_include_unreleased->setChecked(include);
        dialog->txt_assignment_id->setText(QStringLiteral("5678"));
        dialog->txt_folder->setText(folder);
        QTest::mouseClick(dialog->btn_export, Qt::LeftButton);
    });
    MessageCapture messages;
    // The grade sheet asks for a file and the receipts for a folder. The Canvas pack has its
    // folder put in its own dialog.
    FileDialogs::queue_answer(button == "btn_csv" ? QDir(folder).filePath(QStringLiteral("grades.csv")) : folder);
    click(window_.get(), button.constData());
    // The receipts and the grade sheet are written on the window's writing thread: done once said.
    QTRY_VERIFY(!messages.messages.isEmpty());
    QCOMPARE(asked, 1);
    QVERIFY2(said.startsWith(lms ? QStringLiteral("1 of 4 results is released. With the marking workflow on, only "
                                                  "released results go back to Canvas.")
                                 : QStringLiteral("1 of 4 results is released. With the marking workflow on, only "
                                                  "released results leave the program; the others are left out.")),
             qPrintable(said));

    for (const Row row : {SMITH, OBRIEN, LEE, WONG}) {
        const QString student = key(row);
        const bool out = exported.contains(row);
        if (button == "btn_csv") {
            const QByteArray sheet = read_file(QDir(folder).filePath(QStringLiteral("grades.csv")));
            // Lee appears here when everyone is included, although his file was not marked; in the
            // Canvas file he is left out. Smith's line is expected in both cases, so a missing
            // sheet cannot pass.
            QCOMPARE(sheet.contains("\r\n" + student.toUtf8() + ","), out);
        } else if (button == "btn_batch") {
            // Receipts are named by student key, such as 4321.pdf.
            const QString receipt = QDir(folder).filePath(student + QStringLiteral(".pdf"));
            QCOMPARE(QFile::exists(receipt), out);
            if (out)
                QCOMPARE(pdf_text(receipt).contains(QStringLiteral("Provisional")), row != SMITH);
        } else {
            const QByteArray grades = read_file(QDir(folder).filePath(QStringLiteral("canvas-grades.csv")));
            // Makes a missing or empty file fail here, where an expected absence below would
            // otherwise pass on it.
            QVERIFY2(!grades.isEmpty(), qPrintable(messages.messages.value(0).text));
            // A student left out has no row, and nor has one whose file was not marked.
            QCOMPARE(grades.contains("," + student.toUtf8() + ","), out && row != LEE);
            if (row == SMITH)
                QVERIFY2(grades.contains(",4321,,68\r\n"), grades.constData());
        }
    }
    if (lms && !include)
        QVERIFY2(messages.messages.value(0).text.contains(QStringLiteral("Not released, so left out: ")),
                 qPrintable(messages.messages.value(0).text));
}

void TestReviewWindow::single_receipt_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("asked");  // whether the lecturer is asked to include it
    QTest::addColumn<bool>("include");
    QTest::addColumn<bool>("written");
    // A released result raises no question, so `include` has no effect in this row.
    QTest::addRow("released: written as it is") << int(SMITH) << false << false << true;
    QTest::addRow("not released: left") << int(OBRIEN) << true << false << false;
    QTest::addRow("not released, included: provisional") << int(OBRIEN) << true << true << true;
}

// With the workflow on, a result's own receipt is written when it is released, or as "Provisional"
// when the lecturer includes it.
void TestReviewWindow::single_receipt()
{
    QFETCH(int, row);
    QFETCH(bool, asked);
    QFETCH(bool, include);
    QFETCH(bool, written);
    DatabaseManager::adjust(COURSE, ESSAY, key(SMITH), 68, QStringLiteral("moderated"));
    DatabaseManager::release(COURSE, ESSAY, {key(SMITH)});
    DatabaseManager::mark_reviewed(COURSE, ESSAY, key(OBRIEN));
    open_essay();
    const QString path = QDir(out_->path()).filePath(QStringLiteral("receipt.pdf"));
    // When the lecturer cancels, this answer may be left unused; cleanup() clears it.
    FileDialogs::queue_answer(path);
    QString said;
    bool could_continue = true;
    int dialogs = 0;
    const DialogObserver<UnreleasedDialog> observer([&](UnreleasedDialog* dialog) {
        ++dialogs;
        said = dialog->lbl_message->text();
        // Read before the switch is changed, to see the button as the lecturer first finds it.
        could_continue = dialog->btn_continue->isEnabled();
        dialog->chk_include_unreleased->setChecked(include);
        // Without the switch Continue is disabled and a click on it would do nothing, so the
        // dialog is left through Cancel.
        QTest::mouseClick(include ? dialog->btn_continue : dialog->btn_cancel, Qt::LeftButton);
    });
    MessageCapture messages;
    click_receipt(table(), row);
    QCOMPARE(dialogs, asked ? 1 : 0);
    if (asked) {
        QCOMPARE(said, QStringLiteral("The result of ") + display(static_cast<Row>(row)) +
                           QStringLiteral(" is not released. With the marking workflow on, only released results "
                                          "leave the program."));
        QVERIFY(!could_continue);  // nothing to write unless it is included
    }
    // A message is expected just when a receipt is written; after a cancel the absence of the file
    // is checked without waiting.
    if (written)
        QTRY_COMPARE(messages.messages.size(), 1);
    QCOMPARE(QFile::exists(path), written);
    if (written) {
        const QString text = pdf_text(path);
        // "Provisional" goes with having included an unreleased result; the released one comes
        // without it and shows the final mark, 68, not the 60 it was marked with.
        QCOMPARE(text.contains(QStringLiteral("Provisional")), include);
        QCOMPARE(text.contains(QStringLiteral("68 / 100")), row == SMITH);
    }
}

// Smith is released, O'Brien reviewed, and Lee and Wong are untouched, which gives 2, 1 and 1. Lee
// counts as marked in this line although his file could not be: it is his workflow state that is
// counted. The adjusted mark is reported in both modes.
void TestReviewWindow::class_summary_counts_by_state_data()
{
    QTest::addColumn<bool>("workflow");
    QTest::addColumn<QString>("line");
    QTest::addRow("workflow on") << true
                                 << QStringLiteral(
                                        "Marking workflow: 2 marked, 1 reviewed, 1 released. 1 mark adjusted "
                                        "by the lecturer.");
    QTest::addRow("workflow off") << false << QStringLiteral("1 mark adjusted by the lecturer.");
}

void TestReviewWindow::class_summary_counts_by_state()
{
    QFETCH(bool, workflow);
    QFETCH(QString, line);
    DatabaseManager::adjust(COURSE, ESSAY, key(SMITH), 68, QStringLiteral("moderated"));
    DatabaseManager::release(COURSE, ESSAY, {key(SMITH)});
    DatabaseManager::mark_reviewed(COURSE, ESSAY, key(OBRIEN));
    // Has to come after release(), which turns the workflow on by itself; earlier, the "workflow
    // off" row would run with it on.
    DatabaseManager::set_workflow(COURSE, ESSAY, workflow);
    open_essay();
    QString shown;
    QString rest;
    QString figures;
    const DialogObserver<ClassSummaryDialog> observer([&](ClassSummaryDialog* dialog) {
        // A hidden label counts as an empty line, so leftover text in it cannot pass for text that
        // is shown.
        shown = dialog->lbl_review->isHidden() ? QString() : dialog->lbl_review->text();
        // The mean expected below is (68 + 75 + 82) / 3 = 75.0. The program's own 60 in place of
        // 68 would give 72.3, and the file not marked is not counted as a 0.
        figures = dialog->lbl_figures->text();
        rest = dialog->txt_audit->toPlainText();
    });
    click(window_.get(), "btn_class_summary");
    QCOMPARE(shown, line);
    // By the final marks: 68, 75 and 82.
    QVERIFY2(figures.contains(QStringLiteral("mean 75.0")), qPrintable(figures));
    // The bands are the chart's, not the text's.
    QVERIFY2(!rest.contains(QStringLiteral("0-9:")), qPrintable(rest));
    // The text starts with the breakdown's first entry, so the review line and the figures are not
    // repeated in it.
    QVERIFY2(rest.startsWith(QStringLiteral("Font Name:")), qPrintable(rest));
}

// A record of the graded assessments page is adjusted and commented where it is listed; the results
// page showing the same assessment follows.
void TestReviewWindow::graded_record_adjust_and_comment()
{
    // Opens the results page first, so that there is a second view of the same assessment which
    // has to follow the changes made to the records.
    open_essay();
    auto* graded = widget<GradedAssessmentsPage>(window_.get(), "page_graded");
    QTest::mouseClick(widget<QPushButton>(window_.get(), "btn_nav_graded"), Qt::LeftButton);
    graded->show_assessment_records(COURSE, ESSAY);
    auto* records = widget<QTableWidget>(window_.get(), "table_history");
    QTRY_COMPARE(records->rowCount(), 4);
    // The rows may be there while the page still says it is loading; waiting for the label to go
    // keeps the clicks from coming too early.
    QTRY_VERIFY(widget<QLabel>(window_.get(), "lbl_loading")->isHidden());
    // No record is selected yet, so there is nothing to adjust.
    QVERIFY(!widget<QPushButton>(window_.get(), "btn_record_adjust")->isEnabled());

    const DialogObserver<AdjustDialog> adjust(
        [&](AdjustDialog* dialog) { answer_adjust(dialog, QStringLiteral("68"), QStringLiteral("moderated")); });
    select_row(records, SMITH);
    click(window_.get(), "btn_record_adjust");
    QTRY_COMPARE(records->item(SMITH, 1)->text(), QStringLiteral("68 (marked 60)") + MARKER);
    QVERIFY(records->item(SMITH, 1)->toolTip().contains(QStringLiteral("Adjusted from 60 to 68: moderated")));
    QCOMPARE(stored(SMITH).marked.review.final_mark, std::optional<int>(68));
    // The results page and the run are compared without a wait: by the time the record shows the
    // new mark they have to show it too.
    QCOMPARE(grade_cell(SMITH), QStringLiteral("68 (marked 60)") + MARKER);
    QCOMPARE(run()->results().at(SMITH).review.final_mark, std::optional<int>(68));

    const QString comment = QStringLiteral("See me about the sources.");
    const DialogObserver<CommentDialog> commenting([&](CommentDialog* dialog) {
        QTest::keyClicks(dialog->txt_comment, comment);
        QTest::mouseClick(dialog->btn_ok, Qt::LeftButton);
    });
    // The button has to be enabled again after the adjustment, because a click on a disabled one
    // is lost. The record is still selected, so it is not clicked anew.
    QTRY_VERIFY(widget<QPushButton>(window_.get(), "btn_record_comment")->isEnabled());
    click(window_.get(), "btn_record_comment");
    // Polls the database itself until the comment is stored; the record's tooltip and the run's
    // results are checked after that.
    QTRY_COMPARE(stored(SMITH).marked.review.comment, comment);
    QTRY_VERIFY(records->item(SMITH, 1)->toolTip().contains(comment));
    QCOMPARE(run()->results().at(SMITH).review.comment, comment);

    // A record not marked has no mark to adjust.
    MessageCapture messages;
    QTRY_VERIFY(widget<QPushButton>(window_.get(), "btn_record_adjust")->isEnabled());
    // The button is enabled for this record as well; the refusal comes as a message after the
    // click, in the same words as on the results page.
    select_row(records, LEE);
    click(window_.get(), "btn_record_adjust");
    QTRY_COMPARE(messages.messages.size(), 1);
    QCOMPARE(messages.messages.at(0).text,
             display(LEE) + QStringLiteral(": its file could not be marked, so it has no mark to adjust."));
    QCOMPARE(records->item(LEE, 1)->text(), QStringLiteral("Not marked"));
}

namespace {

// An essay of `words` words in Times New Roman 12, one and a half spaced.
bool write_essay(const QString& path, int words)
{
    using B = DocxBuilder;
    // WordprocessingML gives font sizes in half-points and line spacing in 240ths of a line: 24 is
    // 12 pt and 360 is 1.5 lines. Writing to the same path with another word count gives the
    // changed file that marking_again() needs.
    const QString text = B::paragraph(B::run(B::words(words), QStringLiteral("Times New Roman"), 24), QString(), 360);
    return DocxBuilder().set_document(B::document(text)).write(path);
}

}  // namespace

// The test adjusts s1 and s2 and leaves s3 alone. A changed file is therefore listed for the first
// two, whereas s3 can change without being named, as in the third row.
void TestReviewWindow::marking_again_data()
{
    QTest::addColumn<QStringList>("changed");  // the files handed in again changed
    QTest::addColumn<QString>("listed");       // what the Complete dialog says of them; empty: nothing
    QTest::addRow("nothing changed") << QStringList() << QString();
    QTest::addRow("an adjusted student's file changed")
        << QStringList{QStringLiteral("s1")}
        << QStringLiteral("1 student handed in a changed file; their adjusted or released mark needs a new look: s1.");
    QTest::addRow("two changed, one of them adjusted")
        << QStringList{QStringLiteral("s1"), QStringLiteral("s3")}
        << QStringLiteral("1 student handed in a changed file; their adjusted or released mark needs a new look: s1.");
    QTest::addRow("both adjusted students' files changed")
        << QStringList{QStringLiteral("s1"), QStringLiteral("s2")}
        << QStringLiteral("2 students handed in a changed file; their adjusted or released marks need a new look: "
                          "s1, s2.");
}

// Marking the class again keeps what the lecturer decided about an unchanged file, and lists the
// students whose changed file put their adjusted mark back to the program's.
void TestReviewWindow::marking_again()
{
    QFETCH(QStringList, changed);
    QFETCH(QString, listed);
    // An assessment of its own, apart from the results that init() stored. Real files are marked
    // here, so the test makes its window itself and does not use open_essay().
    const QString assessment = QStringLiteral("Essay 2");
    const QStringList students{QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("s3")};
    QStringList paths;
    for (const QString& student : students) {
        paths.append(QDir(out_->path()).filePath(student + QStringLiteral(".docx")));
        QVERIFY(write_essay(paths.last(), 600));
    }
    window_ = std::make_unique<MainWindow>(0);
    window_->show();
    MessageCapture messages;
    // Several files are given as one answer, with a line break between the paths.
    FileDialogs::queue_answer(paths.join(QLatin1Char('\n')));
    click(window_.get(), "btn_add");
    widget<QLineEdit>(window_.get(), "txt_course_code")->setText(COURSE);
    widget<QLineEdit>(window_.get(), "txt_lecturer")->setText(QStringLiteral("Dr. M"));
    auto* combo = widget<QComboBox>(window_.get(), "cmb_assessment");
    // The name is new to the list, so it is typed over the selected text and confirmed with
    // Return.
    combo->setFocus();
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo, assessment);
    QTest::keyClick(combo, Qt::Key_Return);
    click(window_.get(), "btn_run");
    QTRY_COMPARE_WITH_TIMEOUT(messages.messages.size(), 1, WAIT_MS);
    QCOMPARE(messages.messages.at(0).title, QStringLiteral("Complete"));
    // In a first run there is no earlier result for a file to differ from.
    QVERIFY2(!messages.messages.at(0).text.contains(QStringLiteral("changed file")),
             qPrintable(messages.messages.at(0).text));

    // The lecturer adjusted s1 and s2; then some files came in again, changed.
    QMap<QString, int> machine;
    for (const StoredResult& result : DatabaseManager::get_results(COURSE, assessment))
        machine.insert(result.marked.input.student, result.marked.result.grade);
    QCOMPARE(machine.size(), 3);
    // The program's marks are not fixed by this test, so the adjustment is chosen to differ from
    // whatever was given: 50 becomes 51 and any other mark becomes 50.
    const auto other_mark = [](int grade) { return grade == 50 ? 51 : 50; };
    // Adjusted straight in the database while the window is open, so the second run has to take
    // the lecturer's decisions from what is stored and not from its own earlier results.
    for (const QString& student : {QStringLiteral("s1"), QStringLiteral("s2")})
        QVERIFY(DatabaseManager::adjust(COURSE, assessment, student, other_mark(machine.value(student)),
                                        QStringLiteral("moderated"))
                    .done());
    // The same path with 650 words instead of 600: the file keeps its place in the list and
    // differs in content.
    for (const QString& student : changed)
        QVERIFY(write_essay(QDir(out_->path()).filePath(student + QStringLiteral(".docx")), 650));

    // The files, course and assessment are still entered from the first run, so running again is
    // enough.
    click(window_.get(), "btn_run");
    // The capture keeps the first run's message, so the second one is at index 1.
    QTRY_COMPARE_WITH_TIMEOUT(messages.messages.size(), 2, WAIT_MS);
    const QString complete = messages.messages.at(1).text;
    QCOMPARE(messages.messages.at(1).title, QStringLiteral("Complete"));
    // The plain case is told by the absence of the phrase; otherwise the list has to be the last
    // paragraph of the message, after a blank line.
    if (listed.isEmpty())
        QVERIFY2(!complete.contains(QStringLiteral("changed file")), qPrintable(complete));
    else
        QVERIFY2(complete.endsWith(QStringLiteral("\n\n") + listed), qPrintable(complete));

    QMap<QString, StoredResult> after;
    for (const StoredResult& result : DatabaseManager::get_results(COURSE, assessment))
        after.insert(result.marked.input.student, result);
    // The table and the run hold the students in the order in which they were added, so one index
    // serves both lists.
    for (int row = 0; row < students.size(); ++row) {
        const QString& student = students.at(row);
        const MarkedSubmission& now = after.value(student).marked;
        // With s1 and s3 changed, this is false for s1, whose adjustment is gone, true for s2,
        // whose file is the same, and false for s3, which had no adjustment.
        const bool adjusted = student != QLatin1String("s3") && !changed.contains(student);
        QCOMPARE(now.review.final_mark.has_value(), adjusted);
        // The row shows what is stored: the adjustment kept for an unchanged file, gone for a changed one.
        QTRY_COMPARE(shown_cell(table(), row, 1).text(), review_cells::mark_text(now));
        QCOMPARE(shown_cell(table(), row, 1).text().endsWith(MARKER), adjusted);
        // The run's in-memory review has to match the database as a whole, not just in its final
        // mark.
        QCOMPARE(run()->results().at(row).review, now.review);
        if (!adjusted)
            QCOMPARE(shown_cell(table(), row, 1).text(), QString::number(now.result.grade));
    }
}

// Supplies main() with an application object and runs the slots. The .moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestReviewWindow)
#include "test_review_window.moc"
