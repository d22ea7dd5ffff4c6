/*
 * Drives a real MainWindow by mouse and keyboard, with queued answers standing in for its file
 * dialogs, then reads the database through DatabaseManager to see what a run left there. A test
 * first prepares the database file, empty, seeded, refused or locked, and then opens the window,
 * because the window opens that file on its own thread as soon as it starts. Fields, files and
 * scheme are set next, the run is started, and its end shows as a captured message. Results are
 * looked up by course and assessment title, and their scheme is checked by its SHA-256. Window,
 * database and files are torn down in that order after every test row.
 */
#include "app/grading_run.h"
#include "app/main_window.h"
#include "app/scheme_dialog.h"
#include "app/widget_lookup.h"
#include "docx_builder.h"
#include "pages/dashboard_page.h"
#include "storage/database_manager.h"
#include "support/dialog_observer.h"
#include "support/lock_holder.h"
#include "support/message_capture.h"
#include "support/raw_database.h"
#include "support/results_table.h"
#include "support/temp_database.h"
#include "ui/background_queue.h"
#include "ui/file_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <functional>
#include <memory>

// The window's runs by assessment: each result stored under its run's assessment and scheme, the
// question whether to mark again once the scheme changes, and the database opened off the GUI
// thread. Files with extensions the grader does not mark give a fixed result, stored like any other.
namespace {

// An upper bound and not a delay: the waits that use it return as soon as their condition holds.
constexpr int RUN_TIMEOUT_MS = 60000;
// Typed into the window and used as the key of the database queries, so both sides must share this
// one value.
const QString COURSE = QStringLiteral("CS101");

// Looks a preset up by its exact name and returns a copy the caller may change. A name not in the
// list aborts the whole program through qFatal, so a renamed preset cannot end in a comparison
// with some other scheme.
MarkingScheme preset(const QString& name)
{
    for (const MarkingScheme& scheme : scheme_presets()) {
        if (scheme.name == name)
            return scheme;
    }
    qFatal("no preset %s", qPrintable(name));
}

// These are the lookup keys for preset() as well as the names expected in the database, and their
// first letters matter: choose_preset() types "A" to reach this one and "M" to reach the next.
const QString APA = QStringLiteral("APA 7 student paper");
const QString MLA = QStringLiteral("MLA 9");

// Sends a press and a release to the middle of the named button, so the slot runs through the same
// path as a lecturer's click.
void click(const QWidget* root, const char* name)
{
    QTest::mouseClick(widget<QPushButton>(root, name), Qt::LeftButton);
}

// "Edit Scheme…" answered: `edit` is done to the dialog, then Save.
void edit_scheme(const MainWindow& w, const std::function<void(SchemeDialog*)>& edit)
{
    // Must exist before the button is clicked, because the dialog is opened and dealt with inside
    // that click.
    const DialogObserver<SchemeDialog> observer([&edit](SchemeDialog* d) {
        // Focus asked for in a hidden window takes effect only when the window is shown, and the
        // edits below depend on the keyboard.
        d->show();
        edit(d);
        click(d, "btn_save_scheme");
    });
    click(&w, "btn_edit_scheme");
}

// Chosen from the keyboard by its first letter, as with the list open.
void choose_preset(SchemeDialog* d, const QString& first_letter)
{
    // The letter must select the intended entry: "A" gives "APA 7 student paper", "M" gives "MLA
    // 9" and "B" gives "Brinmoor standard". A new preset with one of these initials can change
    // which entry the key reaches.
    auto* presets = widget<QComboBox>(d, "cmb_scheme_preset");
    presets->setFocus();
    QTest::keyClicks(presets, first_letter);
}

// Replaces the field's text by keystrokes. Unlike setText(), typing also emits textEdited, so code
// that listens for the user's own edits takes part.
void type_into(QLineEdit* field, const QString& text)
{
    field->selectAll();
    QTest::keyClicks(field, text);
}

// The least a stored row needs here: a student, a course and a fixed grade of 70. What the tests
// compare is the scheme stored beside it, so the grade need not agree with any scheme.
MarkedSubmission stored_result(const QString& student)
{
    MarkedSubmission marked;
    marked.input.student = student;
    marked.input.display = student;
    marked.result.grade = 70;
    marked.result.course_code = COURSE;
    return marked;
}

// What the window itself has asked of the database has been answered and shown.
bool window_reads_answered(const QWidget* window)
{
    // Waiting this way keeps the event loop turning, which lets answers from the other thread be
    // delivered meanwhile. It gives up and returns false after QTest's default timeout, so callers
    // wrap it in QVERIFY.
    return QTest::qWaitFor([window] { return widget<BackgroundQueue>(window, "window_reader")->pending() == 0; });
}

// The database is open: the saves' thread, which opened it, has nothing more to hand over.
bool database_opened(const QWidget* window)
{
    // Needed before a test locks the file itself: otherwise the lock could meet the opening of the
    // database instead of the save that the test is about.
    return QTest::qWaitFor([window] { return widget<BackgroundQueue>(window, "saver")->pending() == 0; });
}

}  // namespace

// QtTest calls init() and cleanup() around each data row, so no row sees another's window,
// database or files. Opening the window is left to the tests, since several must first write to
// the database file or lock it.
class TestAssessmentRuns : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void runs_store_under_their_assessments();
    void unsaved_results_keep_their_own_assessment();
    void mark_again_question_data();
    void mark_again_question();
    void database_refused_at_start_up_data();
    void database_refused_at_start_up();
    void window_marks_while_the_database_is_upgraded();
    void a_scheme_from_the_dialog_marks_as_the_command_line_does();

private:
    void open_window();
    QStringList make_files(const QStringList& names);
    void fill_fields(const QString& assessment);
    void queue(const QStringList& paths);
    // Start, and the run's end message.
    MessageCapture::Message run(MessageCapture& capture);

    // Lives as long as the test object, because the environment variable set from it has to name
    // an existing folder for the whole program.
    QTemporaryDir xdg_;
    std::unique_ptr<QTemporaryDir> files_;
    // Declared before window_, so it is destroyed after it even where cleanup() does not get to
    // run.
    std::unique_ptr<TempDatabase> db_;
    std::unique_ptr<MainWindow> window_;
};

void TestAssessmentRuns::initTestCase()
{
    // Set before a window exists, so that data paths Qt derives from this variable fall into the
    // temporary folder and not into the user's own.
    qputenv("XDG_DATA_HOME", QFile::encodeName(xdg_.path()));
    // Windows and dialogs close throughout the tests. The last one closed would otherwise ask the
    // application to quit while later tests still need its event loop.
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestAssessmentRuns::init()
{
    files_ = std::make_unique<QTemporaryDir>();
    // The answers are static and outlive a test. One left over from a test that failed early would
    // be given to the next test's file dialog.
    FileDialogs::clear_answers();
}

void TestAssessmentRuns::cleanup()
{
    // The window goes first, while the database and the files it works with still exist.
    window_.reset();
    db_.reset();
    files_.reset();
    FileDialogs::clear_answers();
}

void TestAssessmentRuns::open_window()
{
    // No pause after each file: these tests watch what is stored, not how fast rows appear.
    window_ = std::make_unique<MainWindow>(0);
    // How long a save waits for a locked database before it is refused. A tenth of a second lets
    // the test with a held lock reach its error message quickly.
    widget<GradingRun>(window_.get(), "grading_run")->set_busy_timeout_ms(100);
    window_->show();
}

// Writes one small file per name into the test's folder and returns the full paths in the same
// order. Failure ends in qFatal because QVERIFY returns without a value, which a function
// returning a list cannot do.
QStringList TestAssessmentRuns::make_files(const QStringList& names)
{
    QStringList paths;
    for (const QString& name : names) {
        const QString path = files_->filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        // The text has no bearing on the result, as these tests use extensions the grader does not
        // mark. The file is flushed and closed when `file` leaves the loop body.
        file.write("not a real document\n");
        paths.append(path);
    }
    return paths;
}

// Fills the three fields a run needs. An empty assessment types nothing and so leaves the box's
// text as it was; the tests pass it just after opening a window, where that means the course's
// unnamed assessment.
void TestAssessmentRuns::fill_fields(const QString& assessment)
{
    MainWindow& w = *window_;
    widget<QLineEdit>(&w, "txt_course_code")->setText(COURSE);
    widget<QLineEdit>(&w, "txt_lecturer")->setText(QStringLiteral("Dr. M"));
    auto* combo = widget<QComboBox>(&w, "cmb_assessment");
    combo->setFocus();
    // Selects the previous title so that the typed one replaces it; a second call in the same
    // window would otherwise add to it.
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo, assessment);
    // Return ends the edit explicitly, so the title does not depend on when the box next loses
    // focus.
    QTest::keyClick(combo, Qt::Key_Return);
}

void TestAssessmentRuns::queue(const QStringList& paths)
{
    // One answer stands for the whole selection, its paths separated by newlines. It must be
    // queued before the click, because the dialog takes its answer as it opens.
    FileDialogs::queue_answer(paths.join(QLatin1Char('\n')));
    click(window_.get(), "btn_add");
}

// Clicks Start and returns the message that follows. On a timeout it returns an empty message, so
// the caller's comparison of the title fails instead of reading an older message as the run's end.
MessageCapture::Message TestAssessmentRuns::run(MessageCapture& capture)
{
    // The capture may already hold messages. After a refused database it holds one, so the run's
    // own message is recognised when the count reaches two.
    const int before = capture.messages.size();
    click(window_.get(), "btn_run");
    if (!QTest::qWaitFor([&] { return capture.messages.size() > before; }, RUN_TIMEOUT_MS))
        return {};
    return capture.messages.last();
}

// A run with a title stores its results under it, marked by the run's scheme, and the assessment
// with that scheme; a second run under another title leaves the first one's results alone.
void TestAssessmentRuns::runs_store_under_their_assessments()
{
    db_ = std::make_unique<TempDatabase>();
    open_window();
    MainWindow& w = *window_;
    MessageCapture capture;
    queue(make_files({QStringLiteral("s1.txt"), QStringLiteral("s2.txt")}));
    // The blanks around the title are deliberate: the window title and the stored rows below must
    // both say "Essay 1" without them.
    fill_fields(QStringLiteral("  Essay 1 "));
    widget<QTextEdit>(&w, "txt_rubric")->setPlainText(QStringLiteral("Empire trade"));
    edit_scheme(w, [](SchemeDialog* d) { choose_preset(d, QStringLiteral("A")); });
    // A preset keeps the assessment's keywords; the box is the run's keywords.
    QCOMPARE(widget<QTextEdit>(&w, "txt_rubric")->toPlainText(), QStringLiteral("Empire trade"));
    QCOMPARE(run(capture).title, QStringLiteral("Complete"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Brinmoor University Grading System \u2014 CS101 \u00b7 Essay 1"));

    // The expected scheme is built by hand: the APA preset with the box's "Empire trade" as the
    // keywords "empire" and "trade", split at the blank and in lower case. Preset and keywords
    // both have to arrive for the hashes to match.
    MarkingScheme essay = preset(APA);
    essay.content.keywords = QStringList{QStringLiteral("empire"), QStringLiteral("trade")};
    // Reading waits until the run has no saves under way, so that the count below is that of the
    // finished run.
    QTRY_VERIFY(!widget<GradingRun>(&w, "grading_run")->saving());
    QVector<StoredResult> first = DatabaseManager::get_results(COURSE, QStringLiteral("Essay 1"));
    QCOMPARE(first.size(), 2);
    for (const StoredResult& stored : first) {
        QCOMPARE(stored.assessment, QStringLiteral("Essay 1"));
        QCOMPARE(stored.scheme_name, APA);
        QCOMPARE(stored.scheme_sha256, scheme_sha256(essay));
    }
    std::optional<Assessment> saved = DatabaseManager::get_assessment(COURSE, QStringLiteral("Essay 1"));
    QVERIFY(saved);
    QVERIFY(saved->scheme == essay);
    // An empty title is a key of its own, the course's unnamed assessment. Nothing may be stored
    // there when the run had a title.
    QVERIFY(DatabaseManager::get_results(COURSE, QString()).isEmpty());
    // The title run is offered from now on.
    QTRY_COMPARE(widget<QComboBox>(&w, "cmb_assessment")->findText(QStringLiteral("Essay 1")), 0);

    // The same students under another title, by the program's own rules.
    click(&w, "btn_nav_dash");
    fill_fields(QStringLiteral("Essay 2"));
    edit_scheme(w, [](SchemeDialog* d) { choose_preset(d, QStringLiteral("B")); });
    QCOMPARE(run(capture).title, QStringLiteral("Complete"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Brinmoor University Grading System \u2014 CS101 \u00b7 Essay 2"));
    QTRY_VERIFY(!widget<GradingRun>(&w, "grading_run")->saving());
    const QVector<StoredResult> second = DatabaseManager::get_results(COURSE, QStringLiteral("Essay 2"));
    QCOMPARE(second.size(), 2);
    for (const StoredResult& stored : second) {
        QCOMPARE(stored.scheme_name, QStringLiteral("Brinmoor standard"));
        // The rubric box still holds "Empire trade" from the first run, so the expected scheme is
        // the program's own with that rubric and not the bare default.
        QCOMPARE(stored.scheme_sha256, scheme_sha256(default_scheme_with_rubric(QStringLiteral("Empire trade"))));
    }
    // Both runs marked students s1 and s2. Rows stored by course and student alone would have been
    // replaced by the second run, so the first title is read again: still two rows, still with the
    // APA hash.
    first = DatabaseManager::get_results(COURSE, QStringLiteral("Essay 1"));
    QCOMPARE(first.size(), 2);
    QCOMPARE(first.at(0).scheme_sha256, scheme_sha256(essay));
    saved = DatabaseManager::get_assessment(COURSE, QStringLiteral("Essay 1"));
    QVERIFY(saved && saved->scheme == essay);
    // Exactly two: the title typed with blanks made no extra entry, and saving "Essay 2" replaced
    // nothing.
    QCOMPARE(DatabaseManager::get_assessments(COURSE).size(), 2);
}

// Results a locked database refused are stored by a later run with their own run's assessment and
// scheme, not the later run's.
void TestAssessmentRuns::unsaved_results_keep_their_own_assessment()
{
    db_ = std::make_unique<TempDatabase>();
    open_window();
    MainWindow& w = *window_;
    MessageCapture capture;
    queue(make_files({QStringLiteral("s1.txt")}));
    fill_fields(QStringLiteral("Essay 1"));
    edit_scheme(w, [](SchemeDialog* d) { choose_preset(d, QStringLiteral("A")); });
    // With the file already open, the lock taken next can hinder the run's save and not the
    // start-up.
    QVERIFY(database_opened(&w));
    {
        // Holds the lock for this block alone. Its destructor at the closing brace frees the
        // database, so the second run can store.
        LockHolder holder(db_->path(), RUN_TIMEOUT_MS, true);
        QVERIFY(holder.locked());
        // Marking succeeds and the save is refused, which leaves s1's result unstored until a
        // later run.
        QCOMPARE(run(capture).title, QStringLiteral("Database Error"));
    }
    click(&w, "btn_nav_dash");
    // Takes s1.txt off the list, so the second run marks s2 alone. A row for s1 found afterwards
    // can then come only from the first run's unsaved result.
    click(&w, "btn_clear");
    queue(make_files({QStringLiteral("s2.txt")}));
    fill_fields(QStringLiteral("Essay 2"));
    // A scheme other than the first run's, so that storing s1 with the wrong run's scheme would
    // show in its hash.
    edit_scheme(w, [](SchemeDialog* d) { choose_preset(d, QStringLiteral("M")); });
    QCOMPARE(run(capture).title, QStringLiteral("Complete"));

    const QVector<StoredResult> first = DatabaseManager::get_results(COURSE, QStringLiteral("Essay 1"));
    QCOMPARE(first.size(), 1);
    QCOMPARE(first.at(0).marked.input.student, QStringLiteral("s1"));
    // The rubric box was left empty in this test, so the preset is expected without added
    // keywords.
    QCOMPARE(first.at(0).scheme_sha256, scheme_sha256(preset(APA)));
    const QVector<StoredResult> second = DatabaseManager::get_results(COURSE, QStringLiteral("Essay 2"));
    QCOMPARE(second.size(), 1);
    QCOMPARE(second.at(0).marked.input.student, QStringLiteral("s2"));
    QCOMPARE(second.at(0).scheme_sha256, scheme_sha256(preset(MLA)));
    QVERIFY(DatabaseManager::get_assessment(COURSE, QStringLiteral("Essay 1"))->scheme == preset(APA));
    QVERIFY(DatabaseManager::get_assessment(COURSE, QStringLiteral("Essay 2"))->scheme == preset(MLA));
}

// The first four rows expect no question, each for a different reason; the last four expect one
// and differ in the answer and what follows. An empty `question` or `then` is itself an
// expectation: no message at that point.
void TestAssessmentRuns::mark_again_question_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("stored");         // results of the assessment, s1, s2, ...
    QTest::addColumn<QString>("stored_by");  // the scheme they were marked by
    QTest::addColumn<QString>("edit");       // "MLA", "rename", "keywords"
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("question");  // empty: none is asked
    QTest::addColumn<QString>("then");      // the title of the message after it

    const QString standard = QStringLiteral("Brinmoor standard");
    const QString essay = QStringLiteral("Essay 1");
    // The wording for a titled assessment with several results. The unnamed assessment has its own
    // text in the last row: no title, and "1 result" in the singular.
    const QString mla_question = QStringLiteral(
        "Essay 1 of CS101 has 3 results marked by \u201CBrinmoor standard\u201D. Mark the files again by "
        "\u201CMLA 9\u201D?\n\nLater: the files marked from now on are marked by \u201CMLA 9\u201D; the stored "
        "results keep the scheme they were marked by.");
    QTest::addRow("no results: nothing to ask")
        << essay << 0 << standard << QStringLiteral("MLA") << QString() << QStringList() << QString() << QString();
    QTest::addRow("renamed only: the marks are the same")
        << essay << 3 << standard << QStringLiteral("rename") << QString() << QStringList() << QString() << QString();
    QTest::addRow("keywords only: the box's to change")
        << essay << 3 << standard << QStringLiteral("keywords") << QString() << QStringList() << QString() << QString();
    // The assessment itself is saved with the default scheme, so choosing MLA does change the
    // scheme. No question follows because the stored results already carry MLA's marks.
    QTest::addRow("already marked by the new scheme")
        << essay << 3 << MLA << QStringLiteral("MLA") << QString() << QStringList() << QString() << QString();
    QTest::addRow("Later") << essay << 3 << standard << QStringLiteral("MLA") << QStringLiteral("Later")
                           << QStringList{QStringLiteral("s1.txt")} << mla_question << QString();
    // Two of the three students have a file in the list, which leaves s3 to show that results
    // without a file are not touched.
    QTest::addRow("Mark Again marks the queued files")
        << essay << 3 << standard << QStringLiteral("MLA") << QStringLiteral("Mark Again")
        << QStringList{QStringLiteral("s1.txt"), QStringLiteral("s2.txt")} << mla_question
        << QStringLiteral("Complete");
    QTest::addRow("Mark Again with no files says what to do")
        << essay << 3 << standard << QStringLiteral("MLA") << QStringLiteral("Mark Again") << QStringList()
        << mla_question << QStringLiteral("Mark Again");
    QTest::addRow("the course's unnamed assessment, one result")
        << QString() << 1 << APA << QStringLiteral("MLA") << QStringLiteral("Later") << QStringList()
        << QStringLiteral("CS101 has 1 result marked by \u201CAPA 7 student paper\u201D. Mark the files again by "
                          "\u201CMLA 9\u201D?\n\nLater: the files marked from now on are marked by \u201CMLA 9\u201D; "
                          "the stored results keep the scheme they were marked by.")
        << QString();
}

// Once the scheme marks differently and the assessment has results another scheme marked, the
// window asks whether to mark the files again; "Mark Again" starts the run of the queued files.
void TestAssessmentRuns::mark_again_question()
{
    QFETCH(QString, title);
    QFETCH(int, stored);
    QFETCH(QString, stored_by);
    QFETCH(QString, edit);
    QFETCH(QString, answer);
    QFETCH(QStringList, files);
    QFETCH(QString, question);
    QFETCH(QString, then);
    db_ = std::make_unique<TempDatabase>();
    // The unnamed assessment gets no entry of its own, which is why the wait for the title list
    // further down is skipped for it too.
    if (!title.isEmpty())
        DatabaseManager::save_assessment({COURSE, title, default_scheme()});
    const MarkingScheme by = stored_by == QLatin1String("Brinmoor standard") ? default_scheme() : preset(stored_by);
    // Gives students s1 to s3 for a count of 3. The names match the base names of s1.txt and
    // s2.txt, so marking those files again meets these rows.
    for (int i = 1; i <= stored; ++i)
        DatabaseManager::save_result(COURSE, title, stored_result(QStringLiteral("s%1").arg(i)), by);

    // Opened after the rows are in place, so that the window's first reads already find them.
    open_window();
    MainWindow& w = *window_;
    // Presses the button whose label is `answer`, in the question alone; other messages are
    // recorded without a press from here. `answer` is held by reference and outlives the capture.
    MessageCapture capture([&answer](ModernDialog* dialog) {
        if (dialog->windowTitle() != QLatin1String("Marking Scheme Changed"))
            return;
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->text() == answer)
                QTest::mouseClick(button, Qt::LeftButton);
        }
    });
    if (!files.isEmpty())
        queue(make_files(files));
    fill_fields(title);
    // The saved assessment has to be in the window's list before the scheme is edited, or the edit
    // would race with the read that brings it.
    if (!title.isEmpty())
        QTRY_COMPARE(widget<QComboBox>(&w, "cmb_assessment")->count(), 1);
    edit_scheme(w, [&edit](SchemeDialog* d) {
        if (edit == QLatin1String("rename"))
            type_into(widget<QLineEdit>(d, "txt_name"), QStringLiteral("Essays"));
        else if (edit == QLatin1String("keywords"))
            type_into(widget<QLineEdit>(d, "txt_keywords"), QStringLiteral("empire"));
        else
            choose_preset(d, QStringLiteral("M"));
    });
    // Whether to ask depends on a database read on another thread. Without this wait the rows that
    // expect silence would pass before the window had decided.
    QVERIFY(window_reads_answered(&w));

    // Collected for the failure text, to name the messages that should not have come.
    QStringList titles;
    for (const MessageCapture::Message& message : capture.messages)
        titles.append(message.title);
    if (question.isEmpty()) {
        QVERIFY2(capture.messages.isEmpty(), qPrintable(titles.join(QStringLiteral(", "))));
        // No worker means that no run was started behind the silence.
        QVERIFY(!widget<GradingRun>(&w, "grading_run")->worker());
        return;
    }
    QVERIFY(!capture.messages.isEmpty());
    QCOMPARE(capture.messages.at(0).title, QStringLiteral("Marking Scheme Changed"));
    QCOMPARE(capture.messages.at(0).text, question);
    // Whatever the answer, the new scheme is the dashboard's.
    QCOMPARE(widget<DashboardPage>(&w, "page_dashboard")->scheme().name, MLA);
    // The "Later" rows: the question stays the only message, no run starts and the stored result
    // keeps the hash it was seeded with.
    if (then.isEmpty()) {
        QCOMPARE(capture.messages.size(), 1);
        QVERIFY(!widget<GradingRun>(&w, "grading_run")->worker());
        QCOMPARE(DatabaseManager::get_results(COURSE, title).at(0).scheme_sha256, scheme_sha256(by));
        return;
    }
    if (then == QLatin1String("Complete")) {
        // The first message was the question, the second is the end of the run that "Mark Again"
        // started by itself; Start is not clicked here.
        QTRY_COMPARE_WITH_TIMEOUT(capture.messages.size(), 2, RUN_TIMEOUT_MS);
        QCOMPARE(capture.messages.at(1).title, then);
        QTRY_VERIFY(!widget<GradingRun>(&w, "grading_run")->saving());
        // The files marked again replace their students' results; the others keep theirs.
        const QVector<StoredResult> results = DatabaseManager::get_results(COURSE, title);
        // Still three rows and not five: the two new results took the place of s1's and s2's, and
        // s3 keeps the old scheme's hash.
        QCOMPARE(results.size(), 3);
        QCOMPARE(results.at(0).scheme_sha256, scheme_sha256(preset(MLA)));
        QCOMPARE(results.at(1).scheme_sha256, scheme_sha256(preset(MLA)));
        QCOMPARE(results.at(2).scheme_sha256, scheme_sha256(by));
        return;
    }
    // What remains is "Mark Again" with an empty file list: a second message with advice, and no
    // run.
    QCOMPARE(capture.messages.size(), 2);
    QCOMPARE(capture.messages.at(1).title, then);
    QCOMPARE(capture.messages.at(1).text,
             QStringLiteral("Add the class's files for Essay 1 of CS101 and press Start: each student's result is "
                            "then replaced by one marked by \u201CMLA 9\u201D."));
    QVERIFY(!widget<GradingRun>(&w, "grading_run")->worker());
}

void TestAssessmentRuns::database_refused_at_start_up_data()
{
    QTest::addColumn<bool>("newer");
    QTest::addRow("written by a newer program") << true;
    QTest::addRow("not a database file") << false;
}

// A database the window cannot use is said once, in its own message, and the window still marks: the
// results then not stored are reported at the run's end.
void TestAssessmentRuns::database_refused_at_start_up()
{
    QFETCH(bool, newer);
    // The file is left for the test to make: by raw SQL in one row, as a folder in the other.
    db_ = std::make_unique<TempDatabase>(false);
    if (newer) {
        // Written past DatabaseManager, so the file holds one foreign table and version 99 and
        // none of the program's own tables.
        raw_query(db_->path(), QStringLiteral("CREATE TABLE later (id INTEGER)"));
        raw_query(db_->path(), QStringLiteral("PRAGMA user_version = 99"));
    } else {
        QVERIFY(QDir().mkpath(db_->path()));  // a folder where the file should be
    }
    // Set up before the window, because the refusal is reported soon after the window opens. It
    // arrives from another thread, hence the wait for it below.
    MessageCapture capture;
    open_window();
    QTRY_COMPARE(capture.messages.size(), 1);
    if (newer) {
        QCOMPARE(capture.messages.at(0).title, QStringLiteral("Newer results database"));
        QCOMPARE(capture.messages.at(0).text,
                 NewerDatabaseError(db_->path(), 99, DatabaseManager::SCHEMA_VERSION).text);
    } else {
        QCOMPARE(capture.messages.at(0).title, QStringLiteral("Database Error"));
        // Only the opening words are compared; the reason after them depends on why the opening
        // failed.
        QVERIFY2(capture.messages.at(0).text.startsWith(QLatin1String("Results cannot be stored: ")),
                 qPrintable(capture.messages.at(0).text));
    }
    QCOMPARE(capture.messages.at(0).type, QStringLiteral("error"));

    queue(make_files({QStringLiteral("x1.txt"), QStringLiteral("x2.txt")}));
    fill_fields(QStringLiteral("Essay 1"));
    const MessageCapture::Message end = run(capture);
    QCOMPARE(shown_rows(widget<QTableView>(window_.get(), "results_table")), 2);
    QCOMPARE(end.title, QStringLiteral("Database Error"));
    if (newer) {
        // Counts the results and names their students, x1 and x2 from x1.txt and x2.txt, then
        // gives the reason found at start-up.
        QCOMPARE(end.text, QStringLiteral("Grading finished, but 2 results were not saved (x1, x2): it was written "
                                          "by a newer version of this program (database version 99; this program "
                                          "reads version ") +
                               QString::number(DatabaseManager::SCHEMA_VERSION) + QStringLiteral(" and older)."));
        // Nothing was written to it.
        QCOMPARE(raw_query(db_->path(), QStringLiteral("PRAGMA user_version")).at(0).at(0).toInt(), 99);
        // One entry in the schema is the table `later` made above; a table added by the window
        // would make it two.
        QCOMPARE(raw_query(db_->path(), QStringLiteral("SELECT name FROM sqlite_master")).size(), 1);
    }
    // One message at start-up and one at the run's end: the refusal is not repeated in between.
    QCOMPARE(capture.messages.size(), 2);
}

// Start-up upgrades a file of the layout before assessments while another program holds its lock:
// meanwhile the window answers and marks, and the run's saves wait behind the upgrade.
void TestAssessmentRuns::window_marks_while_the_database_is_upgraded()
{
    db_ = std::make_unique<TempDatabase>(false);
    // A results table with no column for an assessment or a scheme, holding one row. That row has
    // to come through the upgrade along with the new ones.
    raw_query(db_->path(), QStringLiteral("CREATE TABLE results (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                          "course_code TEXT NOT NULL, student_identifier TEXT NOT NULL, "
                                          "grade INTEGER NOT NULL, feedback TEXT, breakdown_json TEXT, "
                                          "date_graded TEXT)"));
    raw_query(db_->path(), QStringLiteral("INSERT INTO results (course_code, student_identifier, grade, feedback, "
                                          "breakdown_json, date_graded) VALUES ('CS101', 'old', 64, 'kept', "
                                          "'[]', '2025-01-01 10:00:00')"));
    MessageCapture capture;
    // Locked before the window opens, so the upgrade is held up from the start. A pointer lets the
    // test release the lock midway.
    auto holder = std::make_unique<LockHolder>(db_->path(), RUN_TIMEOUT_MS, true);
    QVERIFY(holder->locked());
    open_window();
    MainWindow& w = *window_;
    queue(make_files({QStringLiteral("s1.txt"), QStringLiteral("s2.txt")}));
    // With no title the run stores into the unnamed assessment, where the old row is expected too,
    // so one query at the end finds all three.
    fill_fields(QString());
    // Not run(), which would wait for the end message; that cannot come until this test has
    // released the lock.
    click(&w, "btn_run");
    // Both files are marked and shown while the upgrade still waits for the lock.
    QTRY_COMPARE_WITH_TIMEOUT(shown_rows(widget<QTableView>(&w, "results_table")), 2, RUN_TIMEOUT_MS);
    // Both rows are shown, yet the run counts as running and says nothing, because its results are
    // not stored.
    QVERIFY(widget<GradingRun>(&w, "grading_run")->is_running());
    QVERIFY(capture.messages.isEmpty());
    // Frees the database: the upgrade goes through first, then the saves queued behind it.
    holder.reset();

    QTRY_COMPARE_WITH_TIMEOUT(capture.messages.size(), 1, RUN_TIMEOUT_MS);
    QCOMPARE(capture.messages.at(0).title, QStringLiteral("Complete"));
    QStringList students;
    for (const StoredResult& stored : DatabaseManager::get_results(COURSE, QString()))
        students.append(stored.marked.input.student);
    QCOMPARE(students, (QStringList{QStringLiteral("old"), QStringLiteral("s1"), QStringLiteral("s2")}));
}

// The class with Q_OBJECT is declared in this .cpp, so its moc output has to be included here as
// well. The slot defined below belongs to the same translation unit and is linked as usual.
QTEST_MAIN(TestAssessmentRuns)
#include "test_assessment_runs.moc"

// A scheme made in the dialog and saved as a file marks a document in the window exactly as
// brinmoor-grade --scheme marks it with that file.
void TestAssessmentRuns::a_scheme_from_the_dialog_marks_as_the_command_line_does()
{
    db_ = std::make_unique<TempDatabase>();
    open_window();
    MainWindow& w = *window_;
    MessageCapture capture;
    // 600 words in Arial 11, double spaced: 52 by the program's own rules, 92 by a scheme that
    // accepts them (only the keyword share short).
    using B = DocxBuilder;
    const QString essay = files_->filePath(QStringLiteral("S2001.docx"));
    // Word sizes are in half-points, so 22 is 11 pt, and line spacing counts 240 to a line, so 480
    // is double. Ten paragraphs of 60 words give the 600.
    const QString text = B::run(B::words(60), QStringLiteral("Arial"), 22);
    QVERIFY(DocxBuilder().set_document(B::document(B::paragraph(text, QString(), 480).repeated(10))).write(essay));
    queue({essay});
    fill_fields(QStringLiteral("Essay 1"));
    const QString file = files_->filePath(QStringLiteral("cs101.json"));
    // The copy is saved to the file after the last edit, and edit_scheme() presses Save straight
    // afterwards. File and window therefore hold the same scheme, name included.
    edit_scheme(w, [&file](SchemeDialog* d) {
        choose_preset(d, QStringLiteral("A"));
        type_into(widget<QLineEdit>(d, "txt_name"), QStringLiteral("CS101 Essay 1"));
        FileDialogs::queue_answer(file);
        click(d, "btn_save_scheme_as");
    });
    QVERIFY(QFile::exists(file));
    QCOMPARE(run(capture).title, QStringLiteral("Complete"));
    QTRY_VERIFY(!widget<GradingRun>(&w, "grading_run")->saving());
    const QVector<StoredResult> stored = DatabaseManager::get_results(COURSE, QStringLiteral("Essay 1"));
    QCOMPARE(stored.size(), 1);
    // A reference into `stored`, which must stay alive and unchanged up to the last comparison.
    const GradingResult& in_window = stored.first().marked.result;
    QCOMPARE(stored.first().scheme_name, QStringLiteral("CS101 Essay 1"));

    QProcess tool;
    tool.start(QStringLiteral(BRINMOOR_GRADE_EXE), {QStringLiteral("--json"), QStringLiteral("--scheme"), file, essay});
    QVERIFY(tool.waitForFinished(RUN_TIMEOUT_MS));
    QCOMPARE(tool.exitCode(), 0);
    // One file marked gives one JSON object. Output that does not parse becomes an empty object,
    // whose grade reads as 0 and fails the comparison.
    const QJsonObject line = QJsonDocument::fromJson(tool.readAllStandardOutput()).object();
    // The fixed number matters beside the comparison: if both sides ignored the scheme they would
    // still agree, at 52.
    QCOMPARE(in_window.grade, 92);
    QCOMPARE(line.value(QStringLiteral("grade")).toInt(), in_window.grade);
    QCOMPARE(line.value(QStringLiteral("feedback")).toString(), in_window.feedback);
}
