/*
 * Drives grading runs through the real main window and checks the results table, the dialogs and
 * the database against each other. A typical test writes files into a temporary folder, queues
 * them with the window's own add button, fills in the fields, clicks the start button and waits
 * until a captured dialog reports the end. What was stored is then read back with plain SQL. Two
 * tests use a GradingRun of their own, without the window, to look at its signals, threads and
 * restart. Results arrive and are saved while the event loop turns, so the tests wait on a
 * condition before they read, and connect their observers before the run starts.
 */
#include "app/grading_run.h"
#include "app/lms_export_dialog.h"
#include "app/main_window.h"
#include "app/widget_lookup.h"
#include "batch/batch_marker.h"
#include "batch/grading_worker.h"
#include "docx_builder.h"
#include "grading/assignment_grader.h"
#include "importer_checker.h"
#include "io/file_digest.h"
#include "pages/dashboard_page.h"
#include "pages/results_page.h"
#include "pdf_builder.h"
#include "storage/breakdown_json.h"
#include "support/dialog_observer.h"
#include "support/lock_holder.h"
#include "support/message_capture.h"
#include "support/raw_database.h"
#include "support/results_table.h"
#include "support/saved_results.h"
#include "support/table_cells.h"
#include "support/temp_database.h"
#include "text/words.h"
#include "ui/file_dialogs.h"
#include "zip_fixture.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStackedWidget>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <mutex>
#include <numeric>

// Files with extensions the grader does not mark give a fixed result ("Unsupported file format.",
// no mark), so these tests know every result without depending on how DOCX and PDF are marked.
namespace {

// An upper limit for one wait, not a pause: the waits that use it return as soon as their
// condition holds, so a generous value costs time only when a test fails.
constexpr int RUN_TIMEOUT_MS = 60000;
// A locked database refuses a save after this wait instead of the window's second: several tests
// hold the lock on purpose.
constexpr int SHORT_BUSY_TIMEOUT_MS = 100;

// For the tests that call start() directly, which takes inputs rather than paths. The order of the
// paths is kept, because it is the order the results are checked in.
QVector<SubmissionInput> inputs_of(const QStringList& paths)
{
    QVector<SubmissionInput> inputs;
    for (const QString& path : paths)
        inputs.append(SubmissionInput::of_file(path));
    return inputs;
}

// The way back from inputs to paths, so that what the worker was given can be compared with the
// list that was queued.
QStringList paths_of(const QVector<SubmissionInput>& inputs)
{
    QStringList paths;
    for (const SubmissionInput& input : inputs)
        paths.append(input.path);
    return paths;
}

// One row of the results table as the database holds it. The grade is a plain int: a file that
// could not be marked is stored as 0, and its breakdown carries the reason, whereas the window
// shows a dash instead of a number.
struct Record {
    QString course;
    QString student;
    int grade;
    QString feedback;
    QString breakdown_json;
};

// Reads the stored results with a query of its own, so a test does not depend on the window's view
// of what was saved. Sorting by id gives the order of insertion, which several tests compare with
// the order of the queue.
QVector<Record> stored_records(const QString& path)
{
    QVector<Record> records;
    for (const QVariantList& row : raw_query(path, QStringLiteral("SELECT course_code, student_identifier, grade, "
                                                                  "feedback, breakdown_json FROM results ORDER BY id")))
        records.append({row.at(0).toString(), row.at(1).toString(), row.at(2).toInt(), row.at(3).toString(),
                        row.at(4).toString()});
    return records;
}

}  // namespace

// The fixture shared by the tests below. Members are destroyed in reverse order of declaration, so
// the window goes before the database it may still write to, and the database before the folders.
class TestGradingRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test pairs a slot whose name ends in _data with the slot of the same name: the first
    // fills a table, and the second runs once for each of its rows, with init() and cleanup()
    // around each row.
    void refused_start_data();
    void refused_start();
    void three_files_in_queue_order();
    void run_order_and_pacing_data();
    void run_order_and_pacing();
    void several_threads_in_queue_order_data();
    void several_threads_in_queue_order();
    void start_button_starts_the_run();
    void second_start_during_a_run_is_ignored();
    void new_run_replaces_results();
    void same_student_twice_data();
    void same_student_twice();
    void queue_changes_during_run();
    void database_failure_during_run_data();
    void database_failure_during_run();
    void closing_during_run_data();
    void closing_during_run();
    void run_without_a_window();
    void closing_refused_keeps_the_run();
    void closing_stops_a_pdf_that_never_finishes();
    void moodle_download_is_stored_under_its_keys();
    void locked_database_during_run();
    void closing_with_unsaved_results_data();
    void closing_with_unsaved_results();
    void next_run_stores_what_the_last_could_not();
    void unmarked_files_listed_data();
    void unmarked_files_listed();
    void receipt_buttons_wait_for_the_run_end();
    void incomplete_installation_is_not_stored();
    void several_files_the_lecturer_chooses();

private:
    // A window whose run pauses after each file, as the program's does.
    void use_paced_window()
    {
        // Replaces the window that init() made. The new window is built before the old one is
        // destroyed, so for a moment both exist.
        window_ = std::make_unique<MainWindow>();
        // The wait belongs to the run object inside the window, so the value init() set went with
        // the old window and has to be set again.
        widget<GradingRun>(window_.get(), "grading_run")->set_busy_timeout_ms(SHORT_BUSY_TIMEOUT_MS);
        window_->show();
    }
    QStringList make_files(const QStringList& names);
    // The defaults are a pair that lets a run start; the tests of refused starts pass blanks
    // instead.
    void fill_fields(const QString& course = QStringLiteral("CS11"), const QString& lecturer = QStringLiteral("Dr. M"));
    void queue(const QStringList& paths);

    // Lives as long as the test object, since the environment variable set in initTestCase()
    // points into it for the whole program.
    QTemporaryDir xdg_;
    // A fresh folder for each test row, so equal file names in different tests never meet.
    std::unique_ptr<QTemporaryDir> files_;
    std::unique_ptr<TempDatabase> db_;
    // Declared last so that it is destroyed first: a window that goes can still store results it
    // holds, and needs the database for that.
    std::unique_ptr<MainWindow> window_;
};

namespace {

// Looks the run up by its object name each time, so it stays correct after a test has replaced the
// window.
GradingRun* run_of(const MainWindow& window)
{
    return widget<GradingRun>(&window, "grading_run");
}

// Sends a real press and release to the button instead of calling its slot, so a disabled button
// ignores it just as it would for a user.
void click(const MainWindow& window, const char* button)
{
    QTest::mouseClick(widget<QPushButton>(&window, button), Qt::LeftButton);
}

}  // namespace

void TestGradingRun::initTestCase()
{
    // Has to happen before the first window is built, so that code asking for the data folder
    // through this variable gets the temporary one and leaves the user's own data alone.
    qputenv("XDG_DATA_HOME", QFile::encodeName(xdg_.path()));
    // Tests close the one window there is. By default Qt then asks the application to quit, which
    // would disturb the event loops that later waits rely on.
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestGradingRun::init()
{
    files_ = std::make_unique<QTemporaryDir>();
    // Made before the window, and taken down after it in cleanup(), so the window has this
    // database for its whole life.
    db_ = std::make_unique<TempDatabase>();
    // No pause after each file: these tests watch what a run does, not how fast rows appear.
    window_ = std::make_unique<MainWindow>(0);
    run_of(*window_)->set_busy_timeout_ms(SHORT_BUSY_TIMEOUT_MS);
    window_->show();
    // Queued dialog answers are shared by the whole program. One left over would be handed to the
    // first file dialog of the next test.
    FileDialogs::clear_answers();
}

void TestGradingRun::cleanup()
{
    // The reverse of init(). The window goes first because its destruction can still store
    // results; with the database already gone those saves would have nowhere to go.
    window_.reset();
    db_.reset();
    files_.reset();
    FileDialogs::clear_answers();
}

// Writes one small file for each name and returns the paths in the same order, which becomes the
// queue order and, for files of one student, the order in which they were written. A name used
// twice overwrites the first file.
QStringList TestGradingRun::make_files(const QStringList& names)
{
    QStringList paths;
    for (const QString& name : names) {
        const QString path = files_->filePath(name);
        // Declared inside the loop, so each file is flushed and closed at the end of its turn,
        // before anything tries to read it.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        // Damaged content for the kinds the grader reads: it must fail to open them.
        file.write("not a real document\n");
        paths.append(path);
    }
    return paths;
}

// Replaces both texts whole, so a second call leaves nothing of the first. A run does not clear
// the fields, and tests with two runs fill them once.
void TestGradingRun::fill_fields(const QString& course, const QString& lecturer)
{
    // Set rather than typed: some rows hold a tab, which would move the focus.
    widget<QLineEdit>(window_.get(), "txt_course_code")->setText(course);
    widget<QLineEdit>(window_.get(), "txt_lecturer")->setText(lecturer);
}

// Adds files the way a user does, through the add button, and returns once they are queued. It may
// run the event loop while it waits, so results of a run in progress can arrive during the call.
void TestGradingRun::queue(const QStringList& paths)
{
    // The answer has to be waiting before the click, because the click is what asks for it. One
    // dialog gives one answer, so several paths travel together, one on each line.
    FileDialogs::queue_answer(paths.join(QLatin1Char('\n')));
    click(*window_, "btn_add");
    // A zip is opened on the page's own thread; the count says when it is queued.
    QTRY_VERIFY_WITH_TIMEOUT(
        !widget<QLabel>(window_.get(), "lbl_queue_count")->text().startsWith(QLatin1String("Opening")), RUN_TIMEOUT_MS);
}

// Rows for starts the window must refuse. Together they also fix the order of the checks: the
// queue first, then the course, then the lecturer.
void TestGradingRun::refused_start_data()
{
    QTest::addColumn<bool>("with_files");
    QTest::addColumn<QString>("course");
    QTest::addColumn<QString>("lecturer");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    const QString no_files = QStringLiteral("Please add files to grade first.");
    const QString no_course = QStringLiteral("Please enter a Course Code.");
    const QString no_lecturer = QStringLiteral("Please enter a Lecturer Name.");
    QTest::addRow("empty queue") << false << QStringLiteral("CS11") << QStringLiteral("Dr. M")
                                 << QStringLiteral("No Files") << no_files;
    // The queue, the course and the lecturer are all missing here, yet the one message is about
    // the files.
    QTest::addRow("empty queue checked first")
        << false << QString() << QString() << QStringLiteral("No Files") << no_files;
    QTest::addRow("no course") << true << QString() << QStringLiteral("Dr. M") << QStringLiteral("Input Required")
                               << no_course;
    QTest::addRow("course of blanks") << true << QStringLiteral("   ") << QStringLiteral("Dr. M")
                                      << QStringLiteral("Input Required") << no_course;
    // A no-break space, a tab and a figure space look empty on screen, so a course made of them
    // counts as missing, like one of plain blanks.
    QTest::addRow("course of no-break spaces and tabs")
        << true << QStringLiteral("\u00a0\t\u2007") << QStringLiteral("Dr. M") << QStringLiteral("Input Required")
        << no_course;
    // Both fields are blank, and the course is the one reported. A lecturer message here would
    // mean the checks had changed places.
    QTest::addRow("course checked before lecturer")
        << true << QStringLiteral(" ") << QString() << QStringLiteral("Input Required") << no_course;
    QTest::addRow("no lecturer") << true << QStringLiteral("CS11") << QString() << QStringLiteral("Input Required")
                                 << no_lecturer;
    QTest::addRow("lecturer of blanks") << true << QStringLiteral("CS11") << QStringLiteral(" \u00a0 ")
                                        << QStringLiteral("Input Required") << no_lecturer;
}

// A refused start must change nothing: one warning appears, no worker is made, and the results of
// the run before stay in the table, in memory and in the database.
void TestGradingRun::refused_start()
{
    QFETCH(bool, with_files);
    QFETCH(QString, course);
    QFETCH(QString, lecturer);
    QFETCH(QString, title);
    QFETCH(QString, text);
    MainWindow& w = *window_;

    // What an earlier run left: one row, its entry, the export buttons shown.
    GradingResult earlier;
    // Any mark other than 0 will do. Were the entry lost, value(0) further down would return a
    // default one, and the comparison with 64 would show it.
    earlier.grade = 64;
    earlier.course_code = QStringLiteral("CS11");
    // Puts a result in without a worker, by the same call other tests use for single results. It
    // gets a table row and a save of its own, which is why the database is expected to hold one
    // record at the end.
    run_of(w)->add_result({SubmissionInput::of_file(QStringLiteral("/c/old.txt")), earlier});
    widget<ResultsPage>(&w, "page_results")->show_export_buttons();

    if (with_files)
        queue(make_files({QStringLiteral("s1.txt")}));
    fill_fields(course, lecturer);

    MessageCapture capture;
    click(w, "btn_run");
    QCOMPARE(capture.messages.size(), 1);
    QCOMPARE(capture.messages.at(0).title, title);
    QCOMPARE(capture.messages.at(0).text, text);
    QCOMPARE(capture.messages.at(0).type, QStringLiteral("warning"));

    // No worker means that the refusal came before anything was started, not that a run began and
    // ended early.
    QVERIFY(!run_of(w)->worker());
    QVERIFY(widget<QPushButton>(&w, "btn_run")->isEnabled());
    QVERIFY(widget<QProgressBar>(&w, "progress_bar")->isHidden());
    // The student is named after the file without its extension, so old.txt appears as "old".
    QCOMPARE(shown_column(widget<QTableView>(&w, "results_table"), 0), QStringList{QStringLiteral("old")});
    QCOMPARE(run_of(w)->results().size(), 1);
    QCOMPARE(run_of(w)->results().value(0).result.grade, 64);
    QVERIFY(!widget<QPushButton>(&w, "btn_csv")->isHidden());
    QVERIFY(!widget<QPushButton>(&w, "btn_batch")->isHidden());
    // Saving goes on in the background. Reading the database before it has finished could find no
    // record at all.
    QTRY_VERIFY(!run_of(w)->saving());
    QCOMPARE(stored_records(db_->path()).size(), 1);  // only the earlier result
}

// Follows one run from the click to the stored records, including the state of the controls while
// rows arrive and at the moment the closing dialog opens.
void TestGradingRun::three_files_in_queue_order()
{
    MainWindow& w = *window_;
    // These names are in order neither by name nor by extension, so sorting anywhere along the way
    // would show up as a wrong order.
    const QStringList paths =
        make_files({QStringLiteral("b2.txt"), QStringLiteral("a1.odt"), QStringLiteral("c3.doc")});
    queue(paths);
    // The blanks and the no-break space around the course must be gone by the time the worker gets
    // it: "CS11" is expected further down.
    fill_fields(QStringLiteral("  CS11 \u00a0"), QStringLiteral("Dr. M"));
    const QString rubric = QStringLiteral("  essay Structure\n");
    widget<QTextEdit>(&w, "txt_rubric")->setPlainText(rubric);

    // Connected before the start, so that the reset of the bar to 0 is recorded as well as the
    // steps after it.
    QSignalSpy progress(widget<QProgressBar>(&w, "progress_bar"), &QProgressBar::valueChanged);
    // The state each row meets as it arrives, and the state the closing dialog meets.
    QStringList during;
    connect(widget<QTableView>(&w, "results_table")->model(), &QAbstractItemModel::rowsInserted, this, [&] {
        // The booleans are written as 1 or 0, so one string holds the whole state, and a failed
        // comparison shows which part of it differs.
        during.append(QStringLiteral("start %1, progress %2, batch %3, csv %4")
                          .arg(widget<QPushButton>(&w, "btn_run")->isEnabled())
                          .arg(!widget<QProgressBar>(&w, "progress_bar")->isHidden())
                          .arg(!widget<QPushButton>(&w, "btn_batch")->isHidden())
                          .arg(!widget<QPushButton>(&w, "btn_csv")->isHidden()));
    });
    // Filled while the dialog is open. It proves that the page has changed and the buttons are
    // back before the user is told that the run is complete, not after the dialog is dismissed.
    QString at_dialog;
    MessageCapture capture([&](ModernDialog*) {
        at_dialog = QStringLiteral("page %1, results checked %2, start %3, progress %4, batch %5, csv %6, rows %7")
                        .arg(widget<QStackedWidget>(&w, "stacked_widget")->currentIndex())
                        .arg(widget<QPushButton>(&w, "btn_nav_results")->isChecked())
                        .arg(widget<QPushButton>(&w, "btn_run")->isEnabled())
                        .arg(!widget<QProgressBar>(&w, "progress_bar")->isHidden())
                        .arg(!widget<QPushButton>(&w, "btn_batch")->isHidden())
                        .arg(!widget<QPushButton>(&w, "btn_csv")->isHidden())
                        .arg(shown_rows(widget<QTableView>(&w, "results_table")));
    });

    click(w, "btn_run");
    // The worker exists as soon as the click has been handled, before the event loop has delivered
    // any result, so its settings can be checked at leisure.
    QVERIFY(run_of(w)->worker());
    QCOMPARE(paths_of(run_of(w)->worker()->inputs), paths);
    // The keywords as typed, not trimmed, on the program's own rules.
    QCOMPARE(run_of(w)->worker()->scheme, default_scheme_with_rubric(rubric));
    QCOMPARE(run_of(w)->worker()->course_code, QStringLiteral("CS11"));

    QTRY_COMPARE_WITH_TIMEOUT(capture.messages.size(), 1, RUN_TIMEOUT_MS);
    // The dialog can appear before the worker's thread has quite ended, so the thread's end is
    // waited for separately.
    QTRY_VERIFY(run_of(w)->worker()->isFinished());
    // Delivers what is still queued. A second closing message would arrive here, and the count
    // checked next would catch it.
    QCoreApplication::processEvents();

    QCOMPARE(capture.messages.size(), 1);
    QCOMPARE(capture.messages.at(0).title, QStringLiteral("Complete"));
    // The sentence stays; the files the grader does not read are named with the reason.
    QCOMPARE(capture.messages.at(0).text, QStringLiteral("Grading process finished. Results saved to database.\n\n"
                                                         "Could not be marked:\n"
                                                         "b2.txt: File format not supported\n"
                                                         "a1.odt: File format not supported\n"
                                                         "c3.doc: File format not supported"));
    QCOMPARE(capture.messages.at(0).type, QStringLiteral("info"));
    // Every control is back in its resting state by then: start enabled, progress hidden, both
    // export buttons shown and all three rows in place.
    QCOMPARE(at_dialog, QStringLiteral("page 1, results checked 1, start 1, progress 0, batch 1, csv 1, rows 3"));
    QCOMPARE(during, QStringList(QVector<QString>(3, QStringLiteral("start 0, progress 1, batch 0, csv 0")).toList()));

    QList<int> values;
    for (const QList<QVariant>& args : progress)
        values.append(args.at(0).toInt());
    // The 0 is the reset at the start. After that come whole percentages rounded down: 1 of 3
    // gives 33, 2 of 3 gives 66, and 3 of 3 gives exactly 100.
    QCOMPARE(values, (QList<int>{0, 33, 66, 100}));

    QCOMPARE(shown_column(widget<QTableView>(&w, "results_table"), 0),
             (QStringList{QStringLiteral("b2"), QStringLiteral("a1"), QStringLiteral("c3")}));
    QCOMPARE(shown_column(widget<QTableView>(&w, "results_table"), 1),
             QStringList(QVector<QString>(3, QStringLiteral("\u2014")).toList()));  // no grade, not a 0
    QCOMPARE(
        shown_column(widget<QTableView>(&w, "results_table"), 2),
        QStringList(QVector<QString>(3, QStringLiteral("Could not be marked: File format not supported")).toList()));
    QCOMPARE(run_of(w)->results().size(), 3);
    for (int row = 0; row < 3; ++row) {
        const MarkedSubmission entry = run_of(w)->results().value(row);
        QCOMPARE(entry.input.path, paths.at(row));
        // The entry keeps the full file name with its extension, while the table and the database
        // use the name without it.
        QCOMPARE(entry.input.file_name, QFileInfo(paths.at(row)).fileName());
        QCOMPARE(entry.result.course_code, QStringLiteral("CS11"));
        QCOMPARE(entry.result.feedback, QStringLiteral("Unsupported file format."));
        QCOMPARE(shown_cell(widget<QTableView>(&w, "results_table"), row, 3).text(), QStringLiteral("PDF Receipt"));
    }

    // The saves behind the window: one record for each file, in queue order.
    const QVector<Record> records = stored_records(db_->path());
    QCOMPARE(records.size(), 3);
    QStringList stored;
    for (const Record& r : records) {
        stored.append(r.student);
        QCOMPARE(r.course, QStringLiteral("CS11"));
        QCOMPARE(r.grade, 0);
        QCOMPARE(r.feedback, QStringLiteral("Unsupported file format."));
        // The breakdown is what tells an unmarked file from one that earned 0, as the stored grade
        // is the same for both.
        QCOMPARE(r.breakdown_json, QStringLiteral("[[\"Error\", \"Not marked\", \"File format not supported\"]]"));
    }
    QCOMPARE(stored, (QStringList{QStringLiteral("b2"), QStringLiteral("a1"), QStringLiteral("c3")}));
    QCOMPARE(widget<DashboardPage>(&w, "page_dashboard")->queued_files(), paths);  // the queue stays for another run
}

// The expected pace is the smaller of the window's pause and an equal share of one second, in
// whole milliseconds.
void TestGradingRun::run_order_and_pacing_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("pause_ms");  // the window's
    QTest::addColumn<int>("pace_ms");   // the pause the run keeps after each row
    // The share would be 1000 / 3 = 333 ms, which is more than the pause, so the pause of 200 ms
    // is kept.
    QTest::addRow("three files, a row every 200 ms") << 3 << int(GradingWorker::DEFAULT_PAUSE_MS) << 200;
    // The boundary: 5 times 200 ms is exactly the second allowed, so nothing is shortened yet.
    QTest::addRow("five files, a second of pauses") << 5 << int(GradingWorker::DEFAULT_PAUSE_MS) << 200;
    // 1000 / 6 is 166 once rounded down, and 6 times 166 is 996 ms. Rounding up would go past the
    // limit.
    QTest::addRow("six files, each pause shortened") << 6 << int(GradingWorker::DEFAULT_PAUSE_MS) << 166;
    // 1000 / 300 gives 3 ms, so a large class spends 900 ms on pauses in all, where the full pause
    // would take a minute.
    QTest::addRow("a class of 300") << 300 << int(GradingWorker::DEFAULT_PAUSE_MS) << 3;
    // A share of 250 ms would be allowed, but a shorter pause is never stretched to fill the
    // second.
    QTest::addRow("a short pause kept") << 4 << 50 << 50;
    QTest::addRow("no pause") << 4 << 0 << 0;
}

// Started from the window, a run of any size spends at most a second on its pauses, keeps the pause
// for a few files, and delivers every row once, in queue order, on the CPUs the process may use.
void TestGradingRun::run_order_and_pacing()
{
    QFETCH(int, files);
    QFETCH(int, pause_ms);
    QFETCH(int, pace_ms);
    // The pause is fixed when the window is built, so the one from init(), which has none, cannot
    // be used here.
    window_ = std::make_unique<MainWindow>(pause_ms);
    run_of(*window_)->set_busy_timeout_ms(SHORT_BUSY_TIMEOUT_MS);
    window_->show();
    MainWindow& w = *window_;
    QStringList names;
    // Numbers padded to four digits give a different student for each file, s0000 to s0299 for the
    // largest row, so none of the records replaces another.
    for (int i = 0; i < files; ++i)
        names.append(QStringLiteral("s%1.txt").arg(i, 4, 10, QLatin1Char('0')));
    const QStringList paths = make_files(names);
    queue(paths);
    fill_fields();

    // Both observers are connected before the click, since they must see the very first result.
    QVector<int> added;
    connect(run_of(w), &GradingRun::result_added, this, [&](int index) { added.append(index); });
    QList<int> percents;
    connect(run_of(w), &GradingRun::progress, this, [&](int percent) { percents.append(percent); });
    MessageCapture capture;
    click(w, "btn_run");
    const GradingWorker* worker = run_of(w)->worker();
    QVERIFY(worker);
    QCOMPARE(worker->pace_ms, pace_ms);
    // Checks the limit itself as well as the table's number, so a row with a pace that is too long
    // fails even if the worker agrees with it.
    QVERIFY2(qint64(worker->pace_ms) * files <= GradingWorker::MAX_PACING_MS, qPrintable(QString::number(pace_ms)));
    QCOMPARE(worker->jobs, usable_cpu_count());
    QTRY_COMPARE_WITH_TIMEOUT(capture.messages.size(), 1, RUN_TIMEOUT_MS);
    QCOMPARE(capture.messages.at(0).title, QStringLiteral("Complete"));

    // The numbers 0 to files - 1. Equality with this list proves at once that no result is
    // missing, repeated or out of order.
    QVector<int> in_order(files);
    std::iota(in_order.begin(), in_order.end(), 0);
    QCOMPARE(added, in_order);
    QCOMPARE(run_of(w)->results().size(), files);
    for (int i = 0; i < files; ++i)
        QCOMPARE(run_of(w)->results().at(i).input.path, paths.at(i));
    // One step of progress a row, the last at 100.
    QCOMPARE(percents.size(), files);
    // Sorted, but not strictly rising: with 300 files the first two results are both at 0 percent
    // and the third is at 1. There is still one signal for each row.
    QVERIFY(std::is_sorted(percents.begin(), percents.end()));
    QCOMPARE(percents.last(), 100);
    QCOMPARE(stored_records(db_->path()).size(), files);
}

// One job is the plain sequential case; four have to share twelve files; with 32 there are more
// threads than work.
void TestGradingRun::several_threads_in_queue_order_data()
{
    QTest::addColumn<int>("jobs");
    QTest::addRow("one thread") << 1;
    QTest::addRow("four threads") << 4;
    QTest::addRow("more threads than files") << 32;
}

// Essays of falling length between files that cannot be marked, so that later files often finish
// first: each row is still its own file's result, in queue order, with the digest of the bytes
// marked already at hand when it arrives; the text hook has each file's text on a marking thread.
void TestGradingRun::several_threads_in_queue_order()
{
    QFETCH(int, jobs);
    const int files = 12;
    // One scheme is used for the run and for the comparison marking below, so a difference between
    // them can come only from the run.
    const MarkingScheme scheme = default_scheme_with_rubric(QStringLiteral("word"));
    QStringList paths;
    QVector<int> words;  // -1: not a document
    for (int i = 0; i < files; ++i) {
        // Files 2, 5, 8 and 11 are plain text that cannot be marked. They finish quickly and so
        // tend to overtake the essays before them.
        if (i % 3 == 2) {
            paths.append(make_files({QStringLiteral("s%1.txt").arg(i)}));
            words.append(-1);
            continue;
        }
        paths.append(files_->filePath(QStringLiteral("s%1.docx").arg(i)));
        // The length falls with the index: file 0 has 3600 words, file 1 has 3300 and file 10 has
        // 600. The slowest work stands at the front of the queue, and each length is different, so
        // texts that were mixed up can be told apart.
        words.append((files - i) * 300);
        const QString body = DocxBuilder::paragraph(
            DocxBuilder::run(DocxBuilder::words(words.last()), QStringLiteral("Times New Roman"), 24), QString(), 360);
        QVERIFY(DocxBuilder().set_document(DocxBuilder::document(body)).write(paths.last()));
    }

    // A run of its own, because the number of jobs is given to the constructor. It has no pause,
    // so that nothing but the marking decides which file finishes first.
    GradingRun run(0, nullptr, jobs);
    run.set_busy_timeout_ms(SHORT_BUSY_TIMEOUT_MS);
    // A std::mutex, which ThreadSanitizer sees (Qt 5's QMutex works on futexes it does not).
    std::mutex texts_mutex;
    // Keyed by the file's place in the queue, as the texts come in whatever order the threads
    // finish.
    QHash<int, QString> texts;
    int texts_on_gui_thread = 0;
    // Called on the marking threads, several of which may be in it at once, so the hash and the
    // counter are touched only under the lock.
    run.set_read_text([&](int index, const QString& text) {
        const std::lock_guard<std::mutex> lock(texts_mutex);
        // Each file's text may be reported once. Inside a lambda QVERIFY leaves the lambda and not
        // the test, but the failure is recorded all the same.
        QVERIFY(!texts.contains(index));
        texts.insert(index, text);
        // Counted here and checked after the run: a text delivered on the main thread would mean
        // that reading had moved to where it can hold up the window.
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            ++texts_on_gui_thread;
    });
    QVector<int> added;
    QVector<FileDigest> digests_on_arrival;
    // Reads the entry from inside the signal. This shows that the digest is there when the result
    // arrives, which a look after the run could not prove.
    connect(&run, &GradingRun::result_added, this, [&](int index) {
        added.append(index);
        digests_on_arrival.append(run.results().at(index).file);
    });
    // Created before the start so that the end of the run cannot be missed.
    QSignalSpy finished(&run, &GradingRun::finished);
    QVERIFY(run.start(inputs_of(paths), scheme, QStringLiteral("CS11")));
    QCOMPARE(run.worker()->jobs, jobs);
    // Runs the event loop until the run ends. The results are delivered during this wait.
    QVERIFY(finished.wait(RUN_TIMEOUT_MS));

    QVector<int> in_order(files);
    std::iota(in_order.begin(), in_order.end(), 0);
    QCOMPARE(added, in_order);
    QCOMPARE(texts_on_gui_thread, 0);
    // Files that cannot be marked are reported too, with an empty text, so there are as many texts
    // as files. The lock is no longer needed, as the run has ended.
    QCOMPARE(texts.size(), files);
    for (int i = 0; i < files; ++i) {
        const MarkedSubmission& marked = run.results().at(i);
        // Marks the same file again, alone and on this thread, so the expected values do not
        // depend on how the run shared out its work.
        const GradingResult expected = AssignmentGrader(paths.at(i), scheme).analyze();
        QCOMPARE(marked.input.path, paths.at(i));
        QCOMPARE(marked.result.grade, expected.grade);
        QCOMPARE(marked.result.feedback, expected.feedback);
        QCOMPARE(marked.result.breakdown, expected.breakdown);
        QCOMPARE(marked.result.course_code, QStringLiteral("CS11"));
        // The digest seen on arrival must match the file at the same place in the queue; a mix-up
        // between threads would pair it with another file.
        QCOMPARE(digests_on_arrival.at(i), digest_file(paths.at(i)));
        // Entries of -1 are the plain text files, which have no text to report. For the essays,
        // the number of words tells which file the text came from.
        if (words.at(i) < 0)
            QCOMPARE(texts.value(i), QString());
        else
            QCOMPARE(count_words(texts.value(i)), words.at(i));
    }
    QCOMPARE(stored_records(db_->path()).size(), files);
}

// The shortest complete run: one file, the button off while it is marked, one message and one row
// at the end.
void TestGradingRun::start_button_starts_the_run()
{
    MainWindow& w = *window_;
    queue(make_files({QStringLiteral("s1.txt")}));
    fill_fields();
    MessageCapture capture;
    QTest::mouseClick(widget<QPushButton>(&w, "btn_run"), Qt::LeftButton);
    QVERIFY(run_of(w)->worker());
    QVERIFY(!widget<QPushButton>(&w, "btn_run")->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(capture.messages.size(), 1, RUN_TIMEOUT_MS);
    QCOMPARE(capture.messages.at(0).title, QStringLiteral("Complete"));
    QCOMPARE(shown_rows(widget<QTableView>(&w, "results_table")), 1);
}

// Tries to start a second run in two ways, by the button and by calling the run directly; neither
// may disturb the first.
void TestGradingRun::second_start_during_a_run_is_ignored()
{
    MainWindow& w = *window_;
    queue(make_files({QStringLiteral("s1.txt"), QStringLiteral("s2.txt")}));
    fill_fields();
    MessageCapture capture;
    click(w, "btn_run");
    GradingWorker* first = run_of(w)->worker();
    QVERIFY(first);
    click(w, "btn_run");  // disabled: the click does nothing
    // Asked directly, the run refuses too, and its results and worker stay.
    QVERIFY(run_of(w)->is_running());
    // The refusal is reported by the return value alone. The other files, scheme and course must
    // leave no trace in the run in progress.
    QVERIFY(!run_of(w)->start(inputs_of({QStringLiteral("/c/other.txt")}), default_scheme(), QStringLiteral("XX")));
    QCOMPARE(run_of(w)->worker(), first);
    // Still the two files of the first start, not the single file of the refused one.
    QCOMPARE(first->inputs.size(), 2);
    QVERIFY(capture.messages.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(capture.messages.size(), 1, RUN_TIMEOUT_MS);
    QCOMPARE(shown_rows(widget<QTableView>(&w, "results_table")), 2);
    QCOMPARE(run_of(w)->results().size(), 2);
}

// Two runs in the same window. The second starts with an empty table and empty results, while the
// database goes on holding the records of the first.
void TestGradingRun::new_run_replaces_results()
{
    MainWindow& w = *window_;
    const QStringList first = make_files({QStringLiteral("s1.txt"), QStringLiteral("s2.txt")});
    queue(first);
    fill_fields();
    MessageCapture capture;
    click(w, "btn_run");
    QTRY_COMPARE_WITH_TIMEOUT(capture.messages.size(), 1, RUN_TIMEOUT_MS);
    QCOMPARE(shown_rows(widget<QTableView>(&w, "results_table")), 2);
    // The old rows go, their receipt buttons with them.
    const QPersistentModelIndex old_button = widget<QTableView>(&w, "results_table")->model()->index(0, 3);
    // A persistent index follows its row and turns invalid when that row is removed. It must be
    // valid now, or the check after the second run would prove nothing.
    QVERIFY(old_button.isValid());

    // Clears the queue only: the rows of the first run stay on screen until the next start. The
    // course and the lecturer stay filled in as well.
    click(w, "btn_clear");
    const QStringList second = make_files({QStringLiteral("s9.txt")});
    queue(second);
    click(w, "btn_run");
    // Emptied at once, before any result of the new run.
    QCOMPARE(shown_rows(widget<QTableView>(&w, "results_table")), 0);
    // Checked straight after the click, before the event loop has had a chance to deliver a result
    // of the new run.
    QVERIFY(run_of(w)->results().isEmpty());
    QVERIFY(widget<QPushButton>(&w, "btn_csv")->isHidden());
    QVERIFY(widget<QPushButton>(&w, "btn_batch")->isHidden());
    QVERIFY(!widget<QPushButton>(&w, "btn_run")->isEnabled());
    QVERIFY(!widget<QProgressBar>(&w, "progress_bar")->isHidden());
    QCOMPARE(widget<QProgressBar>(&w, "progress_bar")->value(), 0);

    QTRY_COMPARE_WITH_TIMEOUT(capture.messages.size(), 2, RUN_TIMEOUT_MS);
    // Proves that the old rows were removed, not overwritten with new contents, so their receipt
    // buttons cannot act on a student of the new run.
    QVERIFY(!old_button.isValid());
    QCOMPARE(shown_column(widget<QTableView>(&w, "results_table"), 0), QStringList{QStringLiteral("s9")});
    QCOMPARE(run_of(w)->results().size(), 1);
    QCOMPARE(run_of(w)->results().value(0).input.path, second.at(0));
    // Two records from the first run and one from the second: starting anew clears what the window
    // shows, not what is stored.
    QCOMPARE(stored_records(db_->path()).size(), 3);
}

// Each pair shares the base name s1 and so belongs to one student. Both orders are tried, so that
// a preference for one kind of file cannot pass as the rule that the later one counts.
void TestGradingRun::same_student_twice_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addRow("docx then txt") << QStringList{QStringLiteral("s1.docx"), QStringLiteral("s1.txt")};
    QTest::addRow("txt then docx") << QStringList{QStringLiteral("s1.txt"), QStringLiteral("s1.docx")};
    QTest::addRow("pdf then docx") << QStringList{QStringLiteral("s1.pdf"), QStringLiteral("s1.docx")};
    QTest::addRow("docx then pdf") << QStringList{QStringLiteral("s1.docx"), QStringLiteral("s1.pdf")};
}

// Two files of one student give two rows and two results in the window but a single record, which
// holds the result of the file that counts.
void TestGradingRun::same_student_twice()
{
    QFETCH(QStringList, names);
    MainWindow& w = *window_;
    queue(make_files(names));
    fill_fields();
    MessageCapture capture;
    click(w, "btn_run");
    QTRY_COMPARE_WITH_TIMEOUT(capture.messages.size(), 1, RUN_TIMEOUT_MS);
    QCOMPARE(capture.messages.at(0).title, QStringLiteral("Complete"));
    // The dialog names the student and the file whose result the record holds.
    QVERIFY2(capture.messages.at(0).text.endsWith(
                 QStringLiteral("\n\nMore than one file for a student (the one handed in last counts; to use "
                                "another, right-click its row and choose \u201CUse this file\u201D):\ns1: ") +
                 names.join(QStringLiteral(", ")) + QStringLiteral("; the result of ") + names.last() +
                 QStringLiteral(" counts")),
             qPrintable(capture.messages.at(0).text));

    // The table hides neither file: the student appears once for each.
    QCOMPARE(shown_column(widget<QTableView>(&w, "results_table"), 0),
             (QStringList{QStringLiteral("s1"), QStringLiteral("s1")}));
    QCOMPARE(run_of(w)->results().size(), 2);
    const GradingResult earlier = run_of(w)->results().value(0).result;
    const GradingResult later = run_of(w)->results().value(1).result;
    // The two kinds of file fail differently, so the record shows which one was saved last.
    QVERIFY(earlier.feedback != later.feedback || breakdown_json(earlier.breakdown) != breakdown_json(later.breakdown));

    // One record for the student. Its grade, feedback and breakdown are all compared, so a record
    // put together from both files would fail.
    const QVector<Record> records = stored_records(db_->path());
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.at(0).student, QStringLiteral("s1"));
    QCOMPARE(records.at(0).grade, later.grade);
    QCOMPARE(records.at(0).feedback, later.feedback);
    QCOMPARE(records.at(0).breakdown_json, breakdown_json(later.breakdown));
}

// Empties and refills the queue while a run is going. The run must finish with the files it
// started with, and the new queue must be left for the next one.
void TestGradingRun::queue_changes_during_run()
{
    MainWindow& w = *window_;
    const QStringList original =
        make_files({QStringLiteral("s1.txt"), QStringLiteral("s2.txt"), QStringLiteral("s3.txt")});
    const QStringList added = make_files({QStringLiteral("n1.txt"), QStringLiteral("n2.txt")});
    queue(original);
    fill_fields();
    bool changed = false;
    connect(widget<QTableView>(&w, "results_table")->model(), &QAbstractItemModel::rowsInserted, this, [&] {
        if (changed)
            return;
        // Set before the queue is touched, because queue() can run the event loop. Another row may
        // then arrive and enter this handler again, and without the flag it would change the queue
        // a second time.
        changed = true;
        click(w, "btn_clear");
        queue(added);
    });
    QSignalSpy progress(widget<QProgressBar>(&w, "progress_bar"), &QProgressBar::valueChanged);
    MessageCapture capture;
    click(w, "btn_run");
    QTRY_COMPARE_WITH_TIMEOUT(capture.messages.size(), 1, RUN_TIMEOUT_MS);

    QVERIFY(changed);
    // The worker still has the three files queued at the start, although the page's own list has
    // long been different.
    QCOMPARE(paths_of(run_of(w)->worker()->inputs), original);
    QCOMPARE(shown_column(widget<QTableView>(&w, "results_table"), 0),
             (QStringList{QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("s3")}));
    QList<int> values;
    for (const QList<QVariant>& args : progress)
        values.append(args.at(0).toInt());
    // Still steps of a third. Counting against the new queue of two files would give other
    // percentages.
    QCOMPARE(values, (QList<int>{0, 33, 66, 100}));
    QCOMPARE(widget<DashboardPage>(&w, "page_dashboard")->queued_files(), added);
    QCOMPARE(column(widget<QTableWidget>(&w, "file_table"), 0),
             (QStringList{QStringLiteral("n1"), QStringLiteral("n2")}));
}

// The rows differ in how many saves succeed before the database turns read-only, and so in the
// wording: several results, a single one, or more than the three that are named.
void TestGradingRun::database_failure_during_run_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("saved_before_failure");
    QTest::addColumn<QString>("message");

    QTest::addRow("read-only from the start")
        << 3 << 0
        << QStringLiteral("Grading finished, but 3 results were not saved (x01, x02, x03): "
                          "attempt to write a readonly database.");
    // x01 was stored before the failure, so it is missing from both the count and the names.
    QTest::addRow("read-only after the first file")
        << 3 << 1
        << QStringLiteral("Grading finished, but 2 results were not saved (x02, x03): "
                          "attempt to write a readonly database.");
    // With a single result left over, the sentence changes to the singular and names the student
    // without brackets.
    QTest::addRow("read-only for the last file")
        << 3 << 2
        << QStringLiteral("Grading finished, but the result of x03 was not saved: "
                          "attempt to write a readonly database.");
    // Five failures name the first three and count the rest, 5 - 3 = 2.
    QTest::addRow("many failures, three named")
        << 5 << 0
        << QStringLiteral("Grading finished, but 5 results were not saved (x01, x02, x03 and 2 more): "
                          "attempt to write a readonly database.");
}

void TestGradingRun::database_failure_during_run()
{
    QFETCH(int, files);
    QFETCH(int, saved_before_failure);
    QFETCH(QString, message);
    MainWindow& w = *window_;

    // A record from an earlier day that must survive whatever happens.
    save_marked(QStringLiteral("CS11"), QStringLiteral("keep"), 77, QStringLiteral("kept"), {});
    QStringList names;
    // Counts from 1 with two digits, which gives the names x01, x02 and so on that the expected
    // messages use.
    for (int i = 1; i <= files; ++i)
        names.append(QStringLiteral("x%1.txt").arg(i, 2, 10, QLatin1Char('0')));
    queue(make_files(names));
    fill_fields();

    // With no save allowed to succeed, the database is closed to writing before the start.
    // Otherwise the change has to fall between two saves of the run.
    if (saved_before_failure == 0) {
        make_read_only(db_->path());
    } else {
        // Once the last result to be saved is stored, before the next save starts.
        connect(run_of(w), &GradingRun::result_stored, this, [this, saved_before_failure](int index) {
            // The index counts from 0: for two saved results, the signal for index 1 is the one
            // that makes the database read-only.
            if (index == saved_before_failure - 1)
                make_read_only(db_->path());
        });
    }
    MessageCapture capture;
    click(w, "btn_run");
    QTRY_VERIFY_WITH_TIMEOUT(!capture.messages.isEmpty(), RUN_TIMEOUT_MS);
    QTRY_VERIFY(run_of(w)->worker()->isFinished());
    // Delivers anything still queued, so that a message for each failed save would be counted
    // below.
    QCoreApplication::processEvents();

    // One message, at the end, instead of the claim that everything was saved.
    QCOMPARE(capture.messages.size(), 1);
    QCOMPARE(capture.messages.at(0).title, QStringLiteral("Database Error"));
    QCOMPARE(capture.messages.at(0).type, QStringLiteral("error"));
    QCOMPARE(capture.messages.at(0).text, message);

    // The run went on: every file has its row and its entry.
    QCOMPARE(shown_rows(widget<QTableView>(&w, "results_table")), files);
    QCOMPARE(run_of(w)->results().size(), files);
    for (int row = 0; row < files; ++row) {
        QCOMPARE(shown_cell(widget<QTableView>(&w, "results_table"), row, 0).text(),
                 QFileInfo(names.at(row)).completeBaseName());
        QCOMPARE(shown_cell(widget<QTableView>(&w, "results_table"), row, 3).text(), QStringLiteral("PDF Receipt"));
    }
    // A failed save does not leave the window stuck: it can start another run, it shows the
    // results page, and it offers the export, which does not need the database.
    QVERIFY(widget<QPushButton>(&w, "btn_run")->isEnabled());
    QCOMPARE(widget<QStackedWidget>(&w, "stacked_widget")->currentIndex(), 1);
    QVERIFY(!widget<QPushButton>(&w, "btn_csv")->isHidden());

    // Nothing stored before is lost or changed; what was saved before the failure stays.
    const QVector<Record> records = stored_records(db_->path());
    // The record saved at the top of the test plus those stored before the failure.
    QCOMPARE(records.size(), 1 + saved_before_failure);
    QCOMPARE(records.at(0).student, QStringLiteral("keep"));
    QCOMPARE(records.at(0).grade, 77);
    QCOMPARE(records.at(0).feedback, QStringLiteral("kept"));
    for (int i = 0; i < saved_before_failure; ++i)
        QCOMPARE(records.at(1 + i).student, QFileInfo(names.at(i)).completeBaseName());
}

// Two ways for a window to go in mid-run: closed by the user, who is asked first, or simply
// destroyed, where nobody can be asked.
void TestGradingRun::closing_during_run_data()
{
    QTest::addColumn<bool>("delete_window");
    QTest::addRow("window closed") << false;
    QTest::addRow("window deleted") << true;
}

void TestGradingRun::closing_during_run()
{
    QFETCH(bool, delete_window);
    use_paced_window();  // the run is still going when the window closes
    const QStringList paths = make_files(
        {QStringLiteral("s1.txt"), QStringLiteral("s2.txt"), QStringLiteral("s3.txt"), QStringLiteral("s4.txt")});
    queue(paths);
    fill_fields();
    // Closing asks first; the answer here is "Yes".
    MessageCapture capture([](ModernDialog* dialog) {
        if (auto* yes = dialog->findChild<QPushButton*>(QStringLiteral("btn_choice_0")))
            QTest::mouseClick(yes, Qt::LeftButton);
    });

    click(*window_, "btn_run");
    // A QPointer turns null when its object is deleted, which is how the deleted case can show
    // that the worker went with the window.
    QPointer<GradingWorker> worker = run_of(*window_)->worker();
    // Wait, without running the event loop, until the worker has sent a result: it is then
    // queued for the window but not yet delivered when the window goes.
    QSemaphore sent;
    // With a direct connection the lambda runs at once on the thread that sends the result. A
    // queued one would need the worker's own event loop to call it.
    connect(
        worker, &GradingWorker::result_ready, worker, [&sent] { sent.release(); }, Qt::DirectConnection);
    // Blocks this thread, and with it the delivery of results to the window, until the first
    // result has been sent. The run is then caught between sending and delivering.
    QVERIFY(sent.tryAcquire(1, RUN_TIMEOUT_MS));

    // -1 stands for not known: a deleted window cannot be asked how many results it had received.
    int delivered = -1;
    if (delete_window) {
        window_.reset();
        QVERIFY(worker.isNull());  // joined and deleted with the window
    } else {
        // The window closes once the saves of what was delivered are done.
        window_->close();
        // Closing waits for saves to finish and so may be completed later, from the event loop,
        // not inside close().
        QTRY_VERIFY(!window_->isVisible());
        QVERIFY(worker->isFinished());
        // Read after the thread has finished, so the number can no longer grow. It includes the
        // result that was still on its way when the question was asked.
        delivered = run_of(*window_)->results().size();
        QCOMPARE(shown_rows(widget<QTableView>(window_.get(), "results_table")), delivered);
    }
    QCoreApplication::processEvents();
    if (delete_window) {
        // Destroying the window asks nothing and reports nothing.
        QVERIFY(capture.messages.isEmpty());
    } else {
        QCOMPARE(capture.messages.size(), 1);
        QCOMPARE(capture.messages.at(0).title, QStringLiteral("Close"));
        // The result sent but not yet delivered is not counted until the run stops.
        QCOMPARE(capture.messages.at(0).text,
                 QStringLiteral("A grading run is in progress (0 of 4 marked). Stop it and close?"));
    }

    // Every result the worker sent is stored whole; the run stopped before the last file.
    const QVector<Record> records = stored_records(db_->path());
    // At least one record, because one result was known to be sent, and fewer than four, because
    // the pause after each file leaves time to stop.
    QVERIFY2(!records.isEmpty() && records.size() < paths.size(), qPrintable(QString::number(records.size())));
    // For the closed window the table, the results and the database must agree on the number.
    if (delivered >= 0)
        QCOMPARE(records.size(), delivered);
    // The records run from s1 upwards without a gap, so nothing in the middle was lost when the
    // run stopped.
    for (int i = 0; i < records.size(); ++i) {
        QCOMPARE(records.at(i).student, QStringLiteral("s%1").arg(i + 1));
        QCOMPARE(records.at(i).breakdown_json,
                 QStringLiteral("[[\"Error\", \"Not marked\", \"File format not supported\"]]"));
    }
}

// The run on its own: each result numbered as it arrives, the percentages, one end, and a second
// run that starts afresh.
void TestGradingRun::run_without_a_window()
{
    const QStringList paths = make_files({QStringLiteral("b1.txt"), QStringLiteral("a2.txt")});
    GradingRun run;
    QSignalSpy added(&run, &GradingRun::result_added);
    QSignalSpy percent(&run, &GradingRun::progress);
    QSignalSpy finished(&run, &GradingRun::finished);
    QVERIFY(!run.is_running());
    QVERIFY(run.start(inputs_of(paths), default_scheme_with_rubric(QStringLiteral("rubric")), QStringLiteral("CS11")));
    QVERIFY(run.is_running());
    QVERIFY(finished.wait(RUN_TIMEOUT_MS));
    QVERIFY(!run.is_running());
    QVERIFY(!run.stopped());

    QCOMPARE(added.count(), 2);
    for (int i = 0; i < 2; ++i) {
        // The signal carries the place in the queue, the student's name and the result, checked
        // here in that order.
        QCOMPARE(added.at(i).at(0).toInt(), i);
        QCOMPARE(added.at(i).at(1).toString(), QFileInfo(paths.at(i)).completeBaseName());
        QCOMPARE(added.at(i).at(2).value<GradingResult>().course_code, QStringLiteral("CS11"));
    }
    QList<int> values;
    for (const QList<QVariant>& args : percent)
        values.append(args.at(0).toInt());
    // Halves for two files, with no 0 in front: the 0 seen in the window's tests belongs to its
    // progress bar and not to the run.
    QCOMPARE(values, (QList<int>{50, 100}));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(run.results().size(), 2);
    QCOMPARE(run.results().at(1).input.path, paths.at(1));
    QCOMPARE(run.unsaved_results_message(), QString());
    QCOMPARE(stored_records(db_->path()).size(), 2);

    // Empties this spy alone, so that the second run's signals can be counted from the start.
    added.clear();
    // The second file alone, with another scheme and course, so that anything left from the first
    // run would be noticed.
    QVERIFY(run.start(inputs_of(paths.mid(1)), default_scheme(), QStringLiteral("CS12")));
    // start() itself empties the results; no event has been handled since.
    QVERIFY(run.results().isEmpty());
    // Waits for a further signal. The one recorded from the first run does not satisfy it.
    QVERIFY(finished.wait(RUN_TIMEOUT_MS));
    QCOMPARE(added.count(), 1);
    // Numbering begins again at 0 for each run, as the number is a place in that run's results.
    QCOMPARE(added.at(0).at(0).toInt(), 0);
    QCOMPARE(run.results().size(), 1);
    QCOMPARE(run.results().at(0).result.course_code, QStringLiteral("CS12"));
}

// A class marked straight from Moodle's download: the table names each student, the database, the
// receipts and the end message use the participant ids, and the files are named as handed in.
void TestGradingRun::moodle_download_is_stored_under_its_keys()
{
    const QString zip = files_->filePath(QStringLiteral("CS101-Essay.zip"));
    const QString essay = DocxBuilder::paragraph(
        DocxBuilder::run(DocxBuilder::words(600), QStringLiteral("Times New Roman"), 24), QString(), 360);
    // Three files from two students: one with two documents, the second of them in a subfolder,
    // and one whose file is not a real document in spite of its name. The folder names carry each
    // student's name and participant id.
    QVERIFY(ZipFixture()
                .add(QStringLiteral("Anna Müller_1234567_assignsubmission_file/essay.docx"),
                     DocxBuilder().set_document(DocxBuilder::document(essay)).bytes())
                .add(QStringLiteral("Anna Müller_1234567_assignsubmission_file/drafts/v2.pdf"),
                     build_pdf({DocxBuilder::words(300)}))
                .add(QStringLiteral("Ben Okafor_1234568_assignsubmission_file/report.docx"), "not a document")
                .write(zip));
    // In place before the files are queued, because opening the download already brings up a
    // message of its own.
    MessageCapture capture;
    queue({zip});
    fill_fields();
    click(*window_, "btn_run");
    QTRY_VERIFY_WITH_TIMEOUT(!run_of(*window_)->is_running(), RUN_TIMEOUT_MS);

    QCOMPARE(shown_column(widget<QTableView>(window_.get(), "results_table"), 0),
             (QStringList{QStringLiteral("1234567 · Anna Müller"), QStringLiteral("1234567 · Anna Müller"),
                          QStringLiteral("1234568 · Ben Okafor")}));
    QStringList students;
    for (const Record& record : stored_records(db_->path()))
        students.append(record.student);
    // Three files but two records: the id is the key, so both files of the first student share
    // one.
    QCOMPARE(students, (QStringList{QStringLiteral("1234567"), QStringLiteral("1234568")}));
    const MarkedBatch& results = run_of(*window_)->results();
    QCOMPARE(results.size(), 3);
    QCOMPARE(results.at(2).input.origin.kind, LmsKind::Moodle);
    QCOMPARE(results.at(2).input.origin.participant_id, QStringLiteral("1234568"));

    // One message from opening the download and one from the end of the run.
    QCOMPARE(capture.messages.size(), 2);
    QCOMPARE(capture.messages.at(0).title, QStringLiteral("Submissions"));
    const QString complete = capture.messages.at(1).text;
    QVERIFY2(complete.contains(QStringLiteral("\n\nCould not be marked:\nreport.docx: ")), qPrintable(complete));
    // The student appears under the id, and the files under their own names, without the folders
    // of the archive.
    QVERIFY2(complete.contains(QStringLiteral("1234567: essay.docx, v2.pdf; the result of v2.pdf counts")),
             qPrintable(complete));

    QTemporaryDir out;
    FileDialogs::queue_answer(out.path());
    const int said = capture.messages.size();
    click(*window_, "btn_batch");
    QTRY_COMPARE(capture.messages.size(), said + 1);
    // One receipt for each student, not for each file, and the student whose file could not be
    // marked gets one too.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files, QDir::Name),
             (QStringList{QStringLiteral("1234567.pdf"), QStringLiteral("1234568.pdf")}));

    // Back to Moodle: the page offers its export, and the pack holds every student marked under
    // its id, with the grade of the file that was kept; the one whose file could not be marked gets
    // no grade (Moodle keeps what it holds) but a line in not-marked.txt, and a receipt saying why.
    QPushButton* lms = widget<QPushButton>(window_.get(), "btn_lms_export");
    QVERIFY(lms->isVisible());
    QCOMPARE(lms->text(), QStringLiteral("Export for Moodle"));
    const QString pack = files_->filePath(QStringLiteral("pack"));
    QVERIFY(QDir().mkpath(pack));
    {
        // Acts on the export dialog while it is open. The block around it ends the observer's
        // life, so it does not touch a later dialog.
        const DialogObserver<LmsExportDialog> export_dialog([&pack](LmsExportDialog* dialog) {
            // Has to be queued before the folder button is clicked, since that click asks for it.
            FileDialogs::queue_answer(pack);
            QTest::mouseClick(widget<QPushButton>(dialog, "btn_folder"), Qt::LeftButton);
            QTest::mouseClick(widget<QPushButton>(dialog, "btn_export"), Qt::LeftButton);
        });
        const int said = capture.messages.size();
        click(*window_, "btn_lms_export");
        QTRY_COMPARE(capture.messages.size(), said + 1);
    }
    QCOMPARE(capture.messages.last().title, QStringLiteral("Export Complete"));
    QVERIFY2(
        capture.messages.last().text.contains(QStringLiteral(
            "Not marked, so no grade was sent:\n\u2022 Participant 1234568 (Ben Okafor), \u201Creport.docx\u201D: ")),
        qPrintable(capture.messages.last().text));
    QFile written(QDir(pack).filePath(QStringLiteral("moodle-grades.csv")));
    QVERIFY(written.open(QIODevice::ReadOnly));
    const MoodleImport sheet = moodle_import(written.readAll());
    QCOMPARE(sheet.error, QString());
    // Only the student with a mark has a row. An empty or zero grade for the other one could
    // overwrite what Moodle holds.
    QCOMPARE(sheet.rows.keys(), QStringList{QStringLiteral("1234567")});
    // Result 1 is v2.pdf, the file that counts. The mark of essay.docx, result 0, must not be
    // sent.
    QCOMPARE(sheet.cell(QStringLiteral("1234567"), sheet.grade).toDouble(), double(results.at(1).result.grade));
    QFile not_marked(QDir(pack).filePath(QStringLiteral("not-marked.txt")));
    QVERIFY(not_marked.open(QIODevice::ReadOnly));
    const QString list = QString::fromUtf8(not_marked.readAll());
    QVERIFY2(list.contains(QStringLiteral("Participant 1234568 (Ben Okafor)\nYour file \u201Creport.docx\u201D could "
                                          "not be marked: ")),
             qPrintable(list));
    // The list is for files without a mark, so the student who has one must not appear in it.
    QVERIFY(!list.contains(QLatin1String("1234567")));
    // Two files for two students, so the one without a grade is still told why.
    QCOMPARE(read_zip(QDir(pack).filePath(QStringLiteral("feedback-files.zip"))).names.size(), 2);
}

// The first file is a PDF whose text poppler would walk for ever (its helper's own limit is 5 s):
// closing does not wait for it, stores nothing for it, and never starts the next file.
void TestGradingRun::closing_stops_a_pdf_that_never_finishes()
{
    const QString pdf = files_->filePath(QStringLiteral("p1.pdf"));
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(xobject_fan_out(8, 10));
    // Flushes the contents to disk before the run opens the file.
    file.close();
    // The second file would be marked at once if the run went on after the first, and its record
    // would give that away.
    queue({pdf, make_files({QStringLiteral("s2.txt")}).first()});
    fill_fields();
    MessageCapture capture([](ModernDialog* dialog) {
        if (auto* yes = dialog->findChild<QPushButton*>(QStringLiteral("btn_choice_0")))
            QTest::mouseClick(yes, Qt::LeftButton);
    });
    click(*window_, "btn_run");
    QTest::qWait(500);  // the helper is well into the page by now
    // A PDF that had already been given up would make the rest of the test pointless, as closing
    // would have nothing to interrupt.
    QVERIFY(run_of(*window_)->is_running());

    QElapsedTimer closing;
    closing.start();
    // Closing is complete when the call returns, so the time measured covers stopping the run as
    // well.
    QVERIFY(window_->close());
    // Generous against a shared machine; waiting for the helper's own limit would take over 4 s.
    QVERIFY2(closing.elapsed() < 2500, qPrintable(QString::number(closing.elapsed())));
    // The question alone: a run that was stopped does not announce that it is complete.
    QCOMPARE(capture.messages.size(), 1);
    QCOMPARE(capture.messages.at(0).title, QStringLiteral("Close"));
    QVERIFY(stored_records(db_->path()).isEmpty());
    QCOMPARE(shown_rows(widget<QTableView>(window_.get(), "results_table")), 0);
}

void TestGradingRun::closing_refused_keeps_the_run()
{
    const QStringList paths =
        make_files({QStringLiteral("s1.txt"), QStringLiteral("s2.txt"), QStringLiteral("s3.txt")});
    queue(paths);
    fill_fields();
    MessageCapture capture;  // no click: the dialog's own answer, "No"
    bool asked_once = false;
    connect(run_of(*window_), &GradingRun::result_added, this, [&](int index) {
        // Asks on the first result only. Without this each of the three results would bring up the
        // question, and the message count below would not be 2.
        if (index != 0)
            return;
        asked_once = true;
        // close() returns false when the window refuses, which here is the effect of the answer
        // "No". The run must carry on from inside this very signal.
        QVERIFY(!window_->close());
    });
    click(*window_, "btn_run");
    QTRY_COMPARE_WITH_TIMEOUT(capture.messages.size(), 2, RUN_TIMEOUT_MS);
    QVERIFY(asked_once);
    QCOMPARE(capture.messages.at(0).title, QStringLiteral("Close"));
    // The first result already counts as marked when its signal is sent, hence 1 of 3.
    QCOMPARE(capture.messages.at(0).text,
             QStringLiteral("A grading run is in progress (1 of 3 marked). Stop it and close?"));
    QVERIFY(window_->isVisible());
    QCOMPARE(capture.messages.at(1).title, QStringLiteral("Complete"));
    // Stopped would mean that the run had been cut short; the refused question must not leave that
    // mark behind.
    QVERIFY(!run_of(*window_)->stopped());
    QCOMPARE(stored_records(db_->path()).size(), 3);
    // No run, no question.
    QVERIFY(window_->close());
    QCOMPARE(capture.messages.size(), 2);
}

// Another program holds the database's write lock through the whole run: the window keeps
// answering, keeps every result, and stores them all once the lock is gone and "Retry" is chosen.
void TestGradingRun::locked_database_during_run()
{
    use_paced_window();  // the window must answer between results
    const QStringList paths =
        make_files({QStringLiteral("k1.txt"), QStringLiteral("k2.txt"), QStringLiteral("k3.txt")});
    queue(paths);
    fill_fields();

    // A separate process, so the lock is held by a real stranger to the window's own connection
    // and can be dropped by ending the process.
    QProcess holder;
    holder.start(QStringLiteral(BRINMOOR_DB_WRITER), {QStringLiteral("hold"), db_->path(), QStringLiteral("600")});
    QVERIFY(holder.waitForReadyRead(RUN_TIMEOUT_MS));
    // The helper prints this line once it has the lock. Starting the run earlier could let the
    // first saves slip through.
    QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));

    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, this, [&ticks] { ++ticks; });
    // Ticks come only while the event loop turns, so their number shows whether the window could
    // answer in the meantime.
    timer.start(5);
    // The timer's count when the first result arrives and when the run's end is reported: the
    // event loop turned in between although every save met the lock.
    int ticks_at_first_result = -1;
    connect(run_of(*window_), &GradingRun::result_added, this, [&](int index) {
        if (index == 0)
            ticks_at_first_result = ticks;
    });
    // -1 until the first refusal is reported.
    int ticks_at_end = -1;

    QStringList locked_texts;
    MessageCapture capture([&](ModernDialog* dialog) {
        // The closing "Complete" message also passes through here and is left to its own default
        // answer.
        if (dialog->windowTitle() != QLatin1String("Database Error"))
            return;
        locked_texts.append(dialog->lbl_message->text());
        // Taken at the first refusal only. The later one comes after a retry and would say nothing
        // about the run itself.
        if (ticks_at_end < 0)
            ticks_at_end = ticks;
        // Were the helper gone already, the refusal would have some other cause than the lock.
        QCOMPARE(holder.state(), QProcess::Running);
        // Still locked at the first refusal; the holder lets go before the second "Retry".
        if (locked_texts.size() == 2) {
            // The operating system drops the locks of a process that ends, so waiting for its end
            // makes sure that the retry clicked below finds the database free.
            holder.kill();
            QVERIFY(holder.waitForFinished(RUN_TIMEOUT_MS));
        }
        QPushButton* retry = dialog->findChild<QPushButton*>(QStringLiteral("btn_choice_0"));
        QVERIFY(retry);
        QCOMPARE(retry->text(), QStringLiteral("Retry"));
        QTest::mouseClick(retry, Qt::LeftButton);
    });
    click(*window_, "btn_run");
    QTRY_VERIFY_WITH_TIMEOUT(!capture.messages.isEmpty() && capture.messages.last().title == QLatin1String("Complete"),
                             RUN_TIMEOUT_MS);

    QVERIFY(ticks_at_first_result >= 0);
    // More ticks at the end than at the first result: the loop kept turning between them, so no
    // save held it up for the whole run.
    QVERIFY2(ticks_at_end > ticks_at_first_result, qPrintable(QString::number(ticks_at_end)));
    const QString named = QStringLiteral("Grading finished, but 3 results were not saved (k1, k2, k3): "
                                         "database is locked.");
    // The same sentence twice: the failed retry lost none of the three results and stored none of
    // them.
    QCOMPARE(locked_texts, (QStringList{named, named}));
    // Two refusals and the closing message that follows the successful retry.
    QCOMPARE(capture.messages.size(), 3);
    QVERIFY(!run_of(*window_)->has_unsaved());

    QStringList stored;
    for (const Record& record : stored_records(db_->path()))
        stored.append(record.student);
    QCOMPARE(stored, (QStringList{QStringLiteral("k1"), QStringLiteral("k2"), QStringLiteral("k3")}));
}

void TestGradingRun::closing_with_unsaved_results_data()
{
    // Each answer is given to one "Unsaved Results" question, in order.
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<bool>("file_written");
    const QStringList both{QStringLiteral("u1"), QStringLiteral("u2")};
    // The answers are small scripts read by the dialog handler below: "unlock" lets go of the lock
    // first, and the other words choose the button and the file.
    QTest::addRow("Retry once the lock is gone")
        << QStringList{QStringLiteral("unlock, retry")} << true << both << false;
    // The first answer fails because the lock is still held, so the question has to come back; the
    // second one then ends it.
    QTest::addRow("Retry while locked asks again")
        << QStringList{QStringLiteral("retry"), QStringLiteral("discard")} << true << QStringList() << false;
    // Writing the file counts as having dealt with the results: the window closes and the database
    // stays empty.
    QTest::addRow("Save results to a file") << QStringList{QStringLiteral("save")} << true << QStringList() << true;
    // Kept open, the window still holds them: once it goes, with the lock gone, they are stored.
    QTest::addRow("Save, the file dialog cancelled")
        << QStringList{QStringLiteral("save, cancel the file")} << false << both << false;
    // The folder does not exist, so the file cannot be written. The window must stay open, or the
    // results would be lost.
    QTest::addRow("Save into a folder that is gone")
        << QStringList{QStringLiteral("save, folder gone")} << false << both << false;
    QTest::addRow("Discard") << QStringList{QStringLiteral("discard")} << true << QStringList() << false;
    QTest::addRow("Cancel") << QStringList{QStringLiteral("cancel")} << false << both << false;
    // Escape means the same as Cancel. It must never be taken for Discard.
    QTest::addRow("Escape") << QStringList{QStringLiteral("escape")} << false << both << false;
}

// The run ends while another program holds the lock and the lecturer answers "OK" to "Database
// Error": closing the window then asks what to do with the results not stored, and does it.
void TestGradingRun::closing_with_unsaved_results()
{
    QFETCH(QStringList, answers);
    QFETCH(bool, closed);
    QFETCH(QStringList, stored);
    QFETCH(bool, file_written);
    queue(make_files({QStringLiteral("u1.txt"), QStringLiteral("u2.txt")}));
    fill_fields();
    // Holds the lock from before the start, so neither result can be stored during the run.
    LockHolder holder(db_->path(), RUN_TIMEOUT_MS);
    QVERIFY(holder.locked());
    const QString file = files_->filePath(QStringLiteral("kept.csv"));

    QStringList questions;
    QStringList errors;
    MessageCapture capture([&](ModernDialog* dialog) {
        if (dialog->windowTitle() == QLatin1String("Error"))
            errors.append(dialog->lbl_message->text());
        if (dialog->windowTitle() != QLatin1String("Unsaved Results"))
            return;  // "Database Error" at the end of the run: its own answer, "OK"
        questions.append(dialog->lbl_message->text());
        QStringList buttons;
        for (const char* name : {"btn_choice_0", "btn_choice_1", "btn_choice_2", "btn_ok"})
            buttons.append(widget<QPushButton>(dialog, name)->text());
        QCOMPARE(buttons, (QStringList{QStringLiteral("Retry"), QStringLiteral("Save results to a file"),
                                       QStringLiteral("Discard"), QStringLiteral("Cancel")}));
        // The answer for this question by its number. If more questions come than the row has
        // answers, value() gives an empty string, nothing is clicked, and the comparison of the
        // counts fails later.
        const QString answer = answers.value(questions.size() - 1);
        // Let go before the button is clicked further down, since the click is what starts the
        // next attempt.
        if (answer.startsWith(QLatin1String("unlock")))
            holder.release();
        if (answer.contains(QLatin1String("retry")))
            QTest::mouseClick(widget<QPushButton>(dialog, "btn_choice_0"), Qt::LeftButton);
        // The file dialog opens from the click on the save button below, so its answer has to be
        // queued first. An empty answer is a cancelled dialog.
        if (answer == QLatin1String("save"))
            FileDialogs::queue_answer(file);
        else if (answer == QLatin1String("save, cancel the file"))
            FileDialogs::queue_answer(QString());
        else if (answer == QLatin1String("save, folder gone"))
            FileDialogs::queue_answer(files_->filePath(QStringLiteral("gone/kept.csv")));
        // The three variants of saving press the same button and differ only in the answer queued
        // above.
        if (answer.startsWith(QLatin1String("save")))
            QTest::mouseClick(widget<QPushButton>(dialog, "btn_choice_1"), Qt::LeftButton);
        if (answer == QLatin1String("discard"))
            QTest::mouseClick(widget<QPushButton>(dialog, "btn_choice_2"), Qt::LeftButton);
        if (answer == QLatin1String("cancel"))
            QTest::mouseClick(widget<QPushButton>(dialog, "btn_ok"), Qt::LeftButton);
        if (answer == QLatin1String("escape"))
            QTest::keyClick(dialog, Qt::Key_Escape);
    });
    click(*window_, "btn_run");
    QTRY_VERIFY_WITH_TIMEOUT(!run_of(*window_)->is_running(), RUN_TIMEOUT_MS);
    QCOMPARE(capture.messages.size(), 1);
    QCOMPARE(capture.messages.at(0).title, QStringLiteral("Database Error"));

    window_->close();
    // Closing may go through several questions and a background save, so the test waits for both
    // to settle before it looks at the window.
    QTRY_VERIFY_WITH_TIMEOUT(questions.size() == answers.size() && !run_of(*window_)->saving(), RUN_TIMEOUT_MS);
    QCOMPARE(questions.size(), answers.size());
    QCOMPARE(questions.first(), QStringLiteral("2 results are not stored in the database (u1, u2): database is "
                                               "locked.\n\nTry to store them again, save them to a file, or close "
                                               "without them?"));
    QCOMPARE(!window_->isVisible(), closed);
    // The two go together: a window that has closed holds nothing unsaved, and one that stayed
    // open still holds it.
    QCOMPARE(run_of(*window_)->has_unsaved(), !closed);

    QCOMPARE(QFile::exists(file), file_written);
    if (file_written) {
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // Neither file could be marked: no mark, not a 0.
        QCOMPARE(written.readAll(), QByteArray("Student,Marks,Course,Feedback\r\n"
                                               "u1,,CS11,Unsupported file format.\r\n"
                                               "u2,,CS11,Unsupported file format.\r\n"));
    }
    // Only the missing folder brings up an error. A cancelled file dialog is the user's own choice
    // and is not reported as one.
    if (answers.first() == QLatin1String("save, folder gone")) {
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().startsWith(QStringLiteral("Could not write '") +
                                           files_->filePath(QStringLiteral("gone/kept.csv"))),
                 qPrintable(errors.first()));
    } else {
        QVERIFY(errors.isEmpty());
    }

    // Once the window has gone, what it was told to let go stays out of the database.
    holder.release();
    // A window that still holds unsaved results stores them as it goes, which it can do now that
    // the lock is gone. Results that were discarded or written to a file must not come back this
    // way.
    window_.reset();
    QStringList students;
    for (const Record& record : stored_records(db_->path()))
        students.append(record.student);
    QCOMPARE(students, stored);
}

// "OK" at the end of a run keeps what was not stored: the next run stores it first.
void TestGradingRun::next_run_stores_what_the_last_could_not()
{
    queue(make_files({QStringLiteral("s1.txt"), QStringLiteral("s2.txt")}));
    fill_fields();
    MessageCapture capture;
    {
        LockHolder holder(db_->path(), RUN_TIMEOUT_MS);
        QVERIFY(holder.locked());
        click(*window_, "btn_run");
        QTRY_VERIFY_WITH_TIMEOUT(!run_of(*window_)->is_running(), RUN_TIMEOUT_MS);
        QCOMPARE(capture.messages.last().title, QStringLiteral("Database Error"));
        // Released before the second run, which therefore finds the database writable.
        holder.release();
    }
    // Takes s1 and s2 out of the queue, so if their records appear later they can come only from
    // the results kept in memory, not from marking them again.
    click(*window_, "btn_clear");
    queue(make_files({QStringLiteral("s3.txt")}));
    // The end of the first run left the results page in front; this goes back to the dashboard
    // before starting again.
    widget<QPushButton>(window_.get(), "btn_nav_dash")->click();
    click(*window_, "btn_run");
    QTRY_VERIFY_WITH_TIMEOUT(!run_of(*window_)->is_running(), RUN_TIMEOUT_MS);
    QCOMPARE(capture.messages.last().title, QStringLiteral("Complete"));
    QStringList students;
    for (const Record& record : stored_records(db_->path()))
        students.append(record.student);
    // The records are in order of insertion, so s1 and s2 standing before s3 proves that the
    // leftovers were stored first.
    QCOMPARE(students, (QStringList{QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("s3")}));
    // The leftovers are stored without joining the new run's results, which hold s3 alone.
    QCOMPARE(run_of(*window_)->results().size(), 1);
}

void TestGradingRun::unmarked_files_listed_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("listed");
    const QString reason = QStringLiteral(": File format not supported");
    // Five is the most that are listed by name, so no count follows here.
    QTest::addRow("five listed") << QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt"),
                                                QStringLiteral("c.txt"), QStringLiteral("d.txt"),
                                                QStringLiteral("e.txt")}
                                 << QStringLiteral("a.txt%1\nb.txt%1\nc.txt%1\nd.txt%1\ne.txt%1").arg(reason);
    // Two files more than the limit: 7 - 5 = 2 are only counted.
    QTest::addRow("seven: five and a count")
        << QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt"),
                       QStringLiteral("d.txt"), QStringLiteral("e.txt"), QStringLiteral("f.txt"),
                       QStringLiteral("g.txt")}
        << QStringLiteral("a.txt%1\nb.txt%1\nc.txt%1\nd.txt%1\ne.txt%1\nand 2 more").arg(reason);
    // The expected text is written out in full here. Building it with arg(), as in the rows above,
    // would replace the %1 that belongs to the file name, which is the very mistake this row looks
    // for.
    QTest::newRow("names with placeholders stay as they are")
        << QStringList{QStringLiteral("S%1.txt"), QStringLiteral("%2%3%.txt")}
        << QStringLiteral("S%1.txt: File format not supported\n%2%3%.txt: File format not supported");
}

void TestGradingRun::unmarked_files_listed()
{
    QFETCH(QStringList, names);
    QFETCH(QString, listed);
    queue(make_files(names));
    fill_fields();
    MessageCapture capture;
    click(*window_, "btn_run");
    QTRY_COMPARE_WITH_TIMEOUT(capture.messages.size(), 1, RUN_TIMEOUT_MS);
    QCOMPARE(capture.messages.at(0).title, QStringLiteral("Complete"));
    // The whole message is compared, so an extra line or a missing one fails as well.
    QCOMPARE(capture.messages.at(0).text,
             QStringLiteral("Grading process finished. Results saved to database.\n\nCould not be marked:\n") + listed);
}

// A receipt made mid-run would rank the student among the files marked so far.
void TestGradingRun::receipt_buttons_wait_for_the_run_end()
{
    MainWindow& w = *window_;
    queue(make_files({QStringLiteral("s1.txt"), QStringLiteral("s2.txt")}));
    fill_fields();
    QTableView* table = widget<QTableView>(&w, "results_table");
    // One letter for each row, E for a button that is enabled and d for one that is not, so "dd"
    // means two rows with neither ready.
    auto receipt_states = [table] {
        QString states;
        for (int row = 0; row < shown_rows(table); ++row)
            states += receipt_enabled(table, row) ? QLatin1Char('E') : QLatin1Char('d');
        return states;
    };
    QStringList during;
    connect(run_of(w), &GradingRun::result_added, this, [&] {
        during.append(receipt_states());
        // A click on a row's receipt button now asks for no file.
        FileDialogs::queue_answer(QString());
        // A cancelled dialog was queued first, so the test would not hang even if the click did
        // open one. The answer normally goes unused and is cleared again below.
        click_receipt(table, 0);
        QVERIFY(FileDialogs::last_request().caption != QLatin1String("Save Receipt"));
        FileDialogs::clear_answers();
    });
    QString at_end;
    // Read while the closing dialog is open, so the buttons are known to be ready by the time the
    // user is told about the end.
    MessageCapture capture([&](ModernDialog*) { at_end = receipt_states(); });
    click(w, "btn_run");
    QTRY_COMPARE_WITH_TIMEOUT(capture.messages.size(), 1, RUN_TIMEOUT_MS);
    // One row at the first result and two at the second. The earlier row does not become ready
    // when the next one arrives.
    QCOMPARE(during, (QStringList{QStringLiteral("d"), QStringLiteral("dd")}));
    QCOMPARE(at_end, QStringLiteral("EE"));

    // Once the run has ended the button works again.
    FileDialogs::queue_answer(QString());
    click_receipt(table, 1);
    QCOMPARE(FileDialogs::last_request().caption, QStringLiteral("Save Receipt"));
}

// A file the program could not read for want of a part of itself is no mark for the student: its
// row says so, nothing is stored for it (what was stored stays), and no save is said to have failed.
void TestGradingRun::incomplete_installation_is_not_stored()
{
    MainWindow& w = *window_;
    GradingResult earlier;
    earlier.grade = 64;
    earlier.course_code = QStringLiteral("CS11");
    // A proper mark for s1, stored first. The second result below is for the same path and so for
    // the same student, and would replace it if it were saved.
    run_of(w)->add_result({SubmissionInput::of_file(QStringLiteral("/c/s1.pdf")), earlier});

    const QString reason = QStringLiteral("the program is not installed completely: its PDF reader is missing");
    GradingResult broken;
    // This outcome sets the result apart from a file that is itself at fault: the latter is stored
    // with grade 0, as the other tests show, and this one is not stored at all.
    broken.outcome = GradingResult::Outcome::NotInstalled;
    broken.course_code = QStringLiteral("CS11");
    broken.feedback = QStringLiteral("Error: ") + reason;
    broken.breakdown = {BreakdownEntry::failure(reason)};
    run_of(w)->add_result({SubmissionInput::of_file(QStringLiteral("/c/s1.pdf")), broken});

    QCOMPARE(shown_cell(widget<QTableView>(&w, "results_table"), 1, 2).text(),
             QStringLiteral("Could not be marked: ") + reason);
    // Waits for the first result's save, and for any that the second might wrongly have started,
    // before the record is read.
    QTRY_VERIFY(!run_of(w)->saving());
    const QVector<Record> records = stored_records(db_->path());
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().grade, 64);
    // Not counted as unsaved either, so closing the window would not ask the user about a result
    // that was never meant to be stored.
    QVERIFY(!run_of(w)->has_unsaved());
    QCOMPARE(run_of(w)->unsaved_results_message(), QString());
}

// A student with two files: the one handed in last counts, whatever the queue's order, and is what
// the database, the grade sheet and the receipts get; the other's row says it does not count, and
// "Use this file" on its row makes it the one.
void TestGradingRun::several_files_the_lecturer_chooses()
{
    MainWindow& w = *window_;
    const QString essay = DocxBuilder::paragraph(
        DocxBuilder::run(DocxBuilder::words(600), QStringLiteral("Times New Roman"), 24), QString(), 360);
    const QString docx = files_->filePath(QStringLiteral("S7.docx"));
    const QString pdf = files_->filePath(QStringLiteral("S7.pdf"));
    QVERIFY(DocxBuilder().set_document(DocxBuilder::document(essay)).write(docx));
    {
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(build_pdf({DocxBuilder::words(300)}));
    }
    // The DOCX, first in the queue, was handed in after the PDF.
    QFile later(docx);
    // Setting a file's time needs it open. Opening for reading and writing keeps the contents,
    // whereas writing alone would empty the document.
    QVERIFY(later.open(QIODevice::ReadWrite));
    // A full hour ahead, so the order does not hang on how fast the two files were written or how
    // finely the file system keeps time.
    QVERIFY(later.setFileTime(QDateTime::currentDateTime().addSecs(3600), QFileDevice::FileModificationTime));
    later.close();
    // The DOCX stands first in the queue but is the newer file, so the rule of the last in the
    // queue and the rule of the last handed in would pick different files.
    queue({docx, pdf});
    fill_fields();
    MessageCapture capture;
    click(w, "btn_run");
    QTRY_VERIFY_WITH_TIMEOUT(!run_of(w)->is_running(), RUN_TIMEOUT_MS);

    const int docx_grade = run_of(w)->results().at(0).result.grade;
    const int pdf_grade = run_of(w)->results().at(1).result.grade;
    // The checks below tell the two files apart by their grades, so equal grades would let a wrong
    // choice pass unseen.
    QVERIFY(docx_grade != pdf_grade);
    QTRY_COMPARE(stored_records(db_->path()).size(), 1);
    QCOMPARE(stored_records(db_->path()).first().grade, docx_grade);
    QVERIFY2(capture.messages.last().text.endsWith(QStringLiteral("S7: S7.docx, S7.pdf; the result of S7.docx counts")),
             qPrintable(capture.messages.last().text));
    auto* table = widget<QTableView>(&w, "results_table");
    // Both rows show their marks; the marker is on the name.
    QCOMPARE(shown_cell(table, 0, 1).text(), QString::number(docx_grade));
    QCOMPARE(shown_cell(table, 1, 1).text(), QString::number(pdf_grade));
    // Italics on the name mark the file that does not count; the one that counts is upright.
    QCOMPARE(shown_cell(table, 0, 0).font().italic(), false);
    QCOMPARE(shown_cell(table, 1, 0).font().italic(), true);
    QVERIFY(shown_cell(table, 1, 0).toolTip().contains(QStringLiteral("another one counts")));

    // Right-click the PDF's row and choose "Use this file".
    const QPoint at = table->visualRect(table->model()->index(1, 0)).center();
    // Sent to the viewport, because the rectangle of a table cell is measured there and not from
    // the corner of the table. The global point is for placing the menu.
    QContextMenuEvent right_click(QContextMenuEvent::Mouse, at, table->viewport()->mapToGlobal(at));
    QApplication::sendEvent(table->viewport(), &right_click);
    auto* menu = widget<QMenu>(&w, "menu_row");
    // The menu opens without blocking, so the test goes on and has to wait until it is on screen.
    QTRY_VERIFY(menu->isVisible());
    QAction* use = widget<QAction>(&w, "act_use_file");
    QVERIFY(use->isEnabled());
    // Clicks the place in the menu where the entry is drawn, as a user would, instead of
    // triggering the action in code.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(use).center());
    // Choosing a file saves its result in the background, so the change is waited for. The
    // student's record is replaced, and the number of records stays at 1.
    QTRY_COMPARE(stored_records(db_->path()).first().grade, pdf_grade);
    QCOMPARE(stored_records(db_->path()).size(), 1);
    // The marks have changed places: the DOCX is now the one that does not count.
    QCOMPARE(shown_cell(table, 0, 0).font().italic(), true);
    QCOMPARE(shown_cell(table, 1, 0).font().italic(), false);

    // The grade sheet has the one file that counts.
    QTemporaryDir out;
    const QString sheet = QDir(out.path()).filePath(QStringLiteral("grades.csv"));
    FileDialogs::queue_answer(sheet);
    // Messages so far, so that the wait below is for the one that reports the export.
    const int said = capture.messages.size();
    click(w, "btn_csv");
    QTRY_COMPARE(capture.messages.size(), said + 1);
    QFile written(sheet);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // One line for the student, with the grade of the file just chosen. The DOCX, though newer and
    // first in the table, leaves no line.
    QCOMPARE(written.readAll(), QByteArray("Student,Marks\r\nS7,") + QByteArray::number(pdf_grade) + "\r\n");
}

// Supplies main() with an application object and runs the slots above. The generated code is
// included after it because a class with Q_OBJECT that is declared in a source file needs its
// meta-object code in that same file.
QTEST_MAIN(TestGradingRun)
#include "test_grading_run.moc"
