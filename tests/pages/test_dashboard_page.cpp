/*
 * Drives the dashboard page through a real main window: clicks, drops, keys and typed text go in,
 * and the queue, the labels, the marking scheme and the captured messages are checked. Widgets are
 * found by object name, so those names are part of what the tests hold fixed. A new database and
 * window are built for each test and taken down in the opposite order. Opening a folder or a zip
 * may end after the click or drop that began it, so tests that need its files wait with added()
 * before they look at the queue. File dialogs get their answers in advance through FileDialogs,
 * whose state the tests share.
 */
#include "app/grading_run.h"
#include "app/main_window.h"
#include "app/scheme_dialog.h"
#include "app/widget_lookup.h"
#include "pages/dashboard_page.h"
#include "pages/results_page.h"
#include "support/dialog_observer.h"
#include "support/message_capture.h"
#include "support/table_cells.h"
#include "support/temp_database.h"
#include "ui/background_queue.h"
#include "ui/file_dialogs.h"
#include "zip_fixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGraphicsDropShadowEffect>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

#include <functional>

#include <memory>

// QtTest calls initTestCase once, then init and cleanup around each test function, and around each
// row of one that has a matching _data function. What init builds is therefore new for each row,
// and rows may not rely on each other.
class TestDashboardPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void widgets_and_texts();
    void bold_labels_data();
    void bold_labels();
    void queue_additions_data();
    void queue_additions();
    void buttons_run_their_actions();
    void clear_empties_queue_only();

    void drops_data();
    void drops();
    void submissions_zip_queues_its_files_data();
    void submissions_zip_queues_its_files();
    void damaged_submissions_zip_is_refused();
    void opening_a_zip_keeps_the_window_answering();
    void clear_during_opening_queues_nothing_of_it();
    void drop_hint_only_while_empty();
    void queue_count_data();
    void queue_count();
    void remove_rows_data();
    void remove_rows();
    void dialogs_open_beside_the_submissions();
    void tab_follows_reading_order();
    void accessible_names_data();
    void accessible_names();
    void progress_counts_files();

    void assessments_of_the_course_are_listed();
    void choosing_an_assessment_takes_its_scheme_data();
    void choosing_an_assessment_takes_its_scheme();
    void edit_scheme_shows_the_saved_scheme_data();
    void edit_scheme_shows_the_saved_scheme();
    void rules_box_shows_the_scheme_whole_data();
    void rules_box_shows_the_scheme_whole();

private:
    // The window shown and active, as keys and shortcuts need it.
    void show_active();
    void add_by_dialog(const QStringList& paths);
    // What was handed to the queue has been opened and queued, as the count says.
    [[nodiscard]] bool added() const;

    // Has to live as long as the test object, because XDG_DATA_HOME names this folder from
    // initTestCase on; the folder is removed with it.
    QTemporaryDir xdg_;
    // Declared before window_, so that the window would still be destroyed first if cleanup had
    // not run: members go in reverse order.
    std::unique_ptr<TempDatabase> db_;
    std::unique_ptr<MainWindow> window_;
};

void TestDashboardPage::initTestCase()
{
    // Set before init builds the first window, so that whatever asks for the user's data folder by
    // the XDG rules gets the temporary one and not the developer's own.
    qputenv("XDG_DATA_HOME", QFile::encodeName(xdg_.path()));
}

void TestDashboardPage::init()
{
    // The window's dashboard reads assessments from the database, so the database is there before
    // the window and, in cleanup, goes after it.
    db_ = std::make_unique<TempDatabase>();
    window_ = std::make_unique<MainWindow>(0);  // no pause after each file: rows need not arrive one by one here
    // The answers belong to no window. Clearing them here and in cleanup keeps one that a stopped
    // test left unused from reaching another test's dialog.
    FileDialogs::clear_answers();
}

void TestDashboardPage::cleanup()
{
    FileDialogs::clear_answers();
    window_.reset();
    db_.reset();
}

void TestDashboardPage::widgets_and_texts()
{
    MainWindow& w = *window_;
    QCOMPARE(widget<QStackedWidget>(&w, "stacked_widget")->indexOf(widget<QWidget>(&w, "page_dashboard")), 0);
    // Searched for from the page and not from the window, so a label of the same name on another
    // page could not satisfy the check.
    auto* title = widget<QWidget>(&w, "page_dashboard")->findChild<QLabel*>(QStringLiteral("lbl_dashboard_title"));
    QVERIFY(title);
    QCOMPARE(title->text(), QStringLiteral("System Configuration"));
    QCOMPARE(title->styleSheet(), QStringLiteral("font-size: 28px; font-weight: bold; color: #1A237E;"));
    auto* subtitle =
        widget<QWidget>(&w, "page_dashboard")->findChild<QLabel*>(QStringLiteral("lbl_dashboard_subtitle"));
    QVERIFY(subtitle);
    QCOMPARE(subtitle->text(), QStringLiteral("Brinmoor University | Automated Formatting & Content Analysis Engine"));
    QCOMPARE(subtitle->styleSheet(), QStringLiteral("color: #F57F17; font-size: 16px; margin-bottom: 20px;"));
    QCOMPARE(widget<QWidget>(&w, "page_dashboard")->layout()->contentsMargins(), QMargins(40, 40, 40, 40));

    // Found by its type alone: a second splitter anywhere in the page would make it unclear which
    // one is checked here.
    auto* splitter = widget<QWidget>(&w, "page_dashboard")->findChild<QSplitter*>();
    QVERIFY(splitter);
    QCOMPARE(splitter->orientation(), Qt::Horizontal);
    QCOMPARE(splitter->handleWidth(), 15);
    QCOMPARE(splitter->count(), 2);
    const QStringList box_titles{QStringLiteral("Grading Criteria"), QStringLiteral("Assignment Submission Queue")};
    for (int i = 0; i < 2; ++i) {
        // The cast gives null for a widget of any other type, so each pane has to be the group box
        // itself and not a container around one.
        auto* box = qobject_cast<QGroupBox*>(splitter->widget(i));
        QVERIFY(box);
        QCOMPARE(box->title(), box_titles.at(i));
        QCOMPARE(box->layout()->contentsMargins(), QMargins(20, 30, 20, 20));
        auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(box->graphicsEffect());
        QVERIFY(shadow);
        // blurRadius() is a qreal and QCOMPARE wants both sides to be of one type, hence 15.0 and
        // not 15.
        QCOMPARE(shadow->blurRadius(), 15.0);
        QCOMPARE(shadow->color(), QColor(0, 0, 0, 30));
    }

    QCOMPARE(widget<QLineEdit>(&w, "txt_course_code")->placeholderText(), QStringLiteral("e.g. CS11"));
    QCOMPARE(widget<QLineEdit>(&w, "txt_lecturer")->placeholderText(), QStringLiteral("e.g. Dr. M. Teskaro"));
    QCOMPARE(widget<QTextEdit>(&w, "txt_rubric")->placeholderText(), QStringLiteral("Enter keywords..."));
    QCOMPARE(widget<QTextEdit>(&w, "txt_rubric")->maximumHeight(), 100);
    QVERIFY(!widget<QTextEdit>(&w, "txt_rubric")->acceptRichText());

    auto* rules = widget<QWidget>(&w, "page_dashboard")->findChild<QLabel*>(QStringLiteral("lbl_rules"));
    QVERIFY(rules);
    QCOMPARE(rules->textFormat(), Qt::RichText);
    // The rules box is never squeezed below its old height; how much of the words it shows is
    // rules_box_shows_the_scheme_whole's.
    QCOMPARE(widget<QWidget>(&w, "scroll_rules")->minimumSizeHint().height(), 100);
    // The label holds HTML. Rendering it yields the words and line breaks a reader sees, so the
    // tags may change without failing the check as long as the wording stays.
    QTextDocument rendered;
    rendered.setHtml(rules->text());
    // The program's own rules, as it has always marked without a scheme of the lecturer's.
    QCOMPARE(rendered.toPlainText(),
             QStringLiteral("Marking scheme: Brinmoor standard\n"
                            "\u2022 Typeface: Times New Roman (15 points)\n"
                            "\u2022 Size: 12pt (15 points)\n"
                            "\u2022 Spacing: 1.5 lines (10 points)\n"
                            "\u2022 Length: at least 500 words (20 points)\n"
                            "\u2022 Content: the rubric's keywords (40 points), 80% without keywords\n"
                            "\u2022 Lists: more than 20% of the paragraphs as a list costs 40 points\n"
                            "\u2022 Cap: 80 unless typeface, size and spacing each pass on more than 90%\n"
                            "\u2022 A criterion passes on more than 85% of the text\n"
                            "\u2022 Judged by what the text sets itself\n"
                            "\u2022 PDF: 1 point per 10 words, at most 75"));
    QCOMPARE(rules->styleSheet(), QStringLiteral("color: #455a64; background: #e0f2f1; padding: 5px; "
                                                 "border-radius: 8px; border: 1px solid #b2dfdb;"));
    QCOMPARE(widget<QPushButton>(&w, "btn_edit_scheme")->text(), QStringLiteral("Edit Scheme\u2026"));
    QCOMPARE(widget<QPushButton>(&w, "btn_edit_scheme")->property("class").toString(), QStringLiteral("secondary-btn"));
    QVERIFY(widget<QComboBox>(&w, "cmb_assessment")->isEditable());
    QCOMPARE(widget<QComboBox>(&w, "cmb_assessment")->lineEdit()->placeholderText(),
             QStringLiteral("Unnamed (the course's own)"));
    QCOMPARE(widget<QComboBox>(&w, "cmb_assessment")->count(), 0);

    QCOMPARE(widget<QTableWidget>(&w, "file_table")->columnCount(), 2);
    QCOMPARE(widget<QTableWidget>(&w, "file_table")->horizontalHeaderItem(0)->text(), QStringLiteral("Student / File"));
    QCOMPARE(widget<QTableWidget>(&w, "file_table")->horizontalHeaderItem(1)->text(), QStringLiteral("Type"));
    QCOMPARE(widget<QTableWidget>(&w, "file_table")->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
    QVERIFY(!widget<QTableWidget>(&w, "file_table")->showGrid());
    QVERIFY(widget<QTableWidget>(&w, "file_table")->alternatingRowColors());
    QCOMPARE(widget<QTableWidget>(&w, "file_table")->rowCount(), 0);

    for (const QString& name : {QStringLiteral("btn_add"), QStringLiteral("btn_clear")}) {
        auto* button = widget<QWidget>(&w, "page_dashboard")->findChild<QPushButton*>(name);
        QVERIFY2(button, qPrintable(name));
        QCOMPARE(button->property("class").toString(), QStringLiteral("secondary-btn"));
    }
    QCOMPARE(widget<QWidget>(&w, "page_dashboard")->findChild<QPushButton*>(QStringLiteral("btn_add"))->text(),
             QStringLiteral("+ Add Student Files"));
    QCOMPARE(widget<QWidget>(&w, "page_dashboard")->findChild<QPushButton*>(QStringLiteral("btn_clear"))->text(),
             QStringLiteral("Clear List"));

    // Asked with isHidden because this test does not show the window: a child of an unshown window
    // is not visible anyway, so a check with isVisible would pass even for a bar that nobody had
    // hidden.
    QVERIFY(widget<QProgressBar>(&w, "progress_bar")->isHidden());
    const QString bar_style = widget<QProgressBar>(&w, "progress_bar")->styleSheet();
    // Looked for piece by piece, so the style may gain other properties or change their order
    // without failing here.
    for (const char* part :
         {"height: 25px", "border-radius: 12px", "background-color: #eceff1", "border: 1px solid #cfd8dc",
          "text-align: center", "QProgressBar::chunk { background-color: #FFD700; border-radius: 12px; }"})
        QVERIFY2(bar_style.contains(QLatin1String(part)), part);

    QCOMPARE(widget<QPushButton>(&w, "btn_run")->text(), QStringLiteral("START GRADING PROCESS"));
    QCOMPARE(widget<QPushButton>(&w, "btn_run")->property("class").toString(), QStringLiteral("action-btn"));
    QCOMPARE(widget<QPushButton>(&w, "btn_run")->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(widget<QPushButton>(&w, "btn_run")->minimumHeight(), 50);
    QVERIFY(widget<QPushButton>(&w, "btn_run")->isEnabled());
}

void TestDashboardPage::bold_labels_data()
{
    QTest::addColumn<QString>("text");
    QTest::addRow("course") << QStringLiteral("Course Code:");
    QTest::addRow("assessment") << QStringLiteral("Assessment:");
    QTest::addRow("lecturer") << QStringLiteral("Lecturer Name:");
    QTest::addRow("rubric") << QStringLiteral("Content Rubric Keywords:");
}

// Finds the label by the words it shows, not by its name: each label's HTML is rendered, the bold
// tags drop out, and the plain words are compared with the row's. All labels are gone through and
// the matches counted, so the final check fails when the label is missing and also when the same
// words appear twice.
void TestDashboardPage::bold_labels()
{
    QFETCH(QString, text);
    int found = 0;
    for (QLabel* label : widget<QWidget>(window_.get(), "page_dashboard")->findChildren<QLabel*>()) {
        QTextDocument rendered;
        rendered.setHtml(label->text());
        if (rendered.toPlainText() != text)
            continue;
        ++found;
        // textFormat() returns what was set, so a label left on Qt's default, where the format is
        // guessed from the text, fails here even if it looks bold.
        QCOMPARE(label->textFormat(), Qt::RichText);
        QVERIFY2(label->text().contains(QLatin1String("<b>")), qPrintable(label->text()));
    }
    QCOMPARE(found, 1);
}

void TestDashboardPage::queue_additions_data()
{
    // Each answer is one use of "+ Add Student Files"; paths within an answer are split at '\n'.
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("queue");
    QTest::addColumn<QStringList>("students");
    QTest::addColumn<QStringList>("types");

    QTest::addRow("several in one go") << QStringList{QStringLiteral("/c/s1.docx\n/c/s2.pdf\n/c/s3.docx")}
                                       << QStringList{QStringLiteral("/c/s1.docx"), QStringLiteral("/c/s2.pdf"),
                                                      QStringLiteral("/c/s3.docx")}
                                       << QStringList{QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("s3")}
                                       << QStringList{QStringLiteral(".docx"), QStringLiteral(".pdf"),
                                                      QStringLiteral(".docx")};
    QTest::addRow("same file in two additions")
        << QStringList{QStringLiteral("/c/s1.docx"), QStringLiteral("/c/s1.docx\n/c/s2.docx")}
        << QStringList{QStringLiteral("/c/s1.docx"), QStringLiteral("/c/s2.docx")}
        << QStringList{QStringLiteral("s1"), QStringLiteral("s2")}
        << QStringList{QStringLiteral(".docx"), QStringLiteral(".docx")};
    QTest::addRow("same file twice in one addition")
        << QStringList{QStringLiteral("/c/s1.docx\n/c/s1.docx")} << QStringList{QStringLiteral("/c/s1.docx")}
        << QStringList{QStringLiteral("s1")} << QStringList{QStringLiteral(".docx")};
    // Duplicates are told by the whole path and not by the file name. Otherwise the second of two
    // students who both handed in s1.docx would be lost.
    QTest::addRow("same name in two folders is two files")
        << QStringList{QStringLiteral("/a/s1.docx\n/b/s1.docx")}
        << QStringList{QStringLiteral("/a/s1.docx"), QStringLiteral("/b/s1.docx")}
        << QStringList{QStringLiteral("s1"), QStringLiteral("s1")}
        << QStringList{QStringLiteral(".docx"), QStringLiteral(".docx")};
    // Cut at the last dot, the name gives ABC123.final and .docx; cut at the first it would give
    // ABC123 and .final.docx.
    QTest::addRow("last dot starts the extension")
        << QStringList{QStringLiteral("/c/ABC123.final.docx")} << QStringList{QStringLiteral("/c/ABC123.final.docx")}
        << QStringList{QStringLiteral("ABC123.final")} << QStringList{QStringLiteral(".docx")};
    QTest::addRow("extension as written")
        << QStringList{QStringLiteral("/c/Essay.PDF")} << QStringList{QStringLiteral("/c/Essay.PDF")}
        << QStringList{QStringLiteral("Essay")} << QStringList{QStringLiteral(".PDF")};
    // The dialog queues a file of any kind, whereas the same notes.txt is refused when it is
    // dropped, as drops_data expects.
    QTest::addRow("other extension is queued")
        << QStringList{QStringLiteral("/c/notes.txt")} << QStringList{QStringLiteral("/c/notes.txt")}
        << QStringList{QStringLiteral("notes")} << QStringList{QStringLiteral(".txt")};
    // The whole name goes into the student column and the type stays empty. Treating .docx as an
    // extension would leave a row without a student.
    QTest::addRow("leading dot is no extension")
        << QStringList{QStringLiteral("/c/.docx")} << QStringList{QStringLiteral("/c/.docx")}
        << QStringList{QStringLiteral(".docx")} << QStringList{QString()};
    QTest::addRow("markup in a name is text")
        << QStringList{QStringLiteral("/c/<b>s9&amp;.docx")} << QStringList{QStringLiteral("/c/<b>s9&amp;.docx")}
        << QStringList{QStringLiteral("<b>s9&amp;")} << QStringList{QStringLiteral(".docx")};
    // An empty answer is a cancelled dialog. The button is still clicked for it, and what the
    // first answer queued has to survive.
    QTest::addRow("cancel changes nothing")
        << QStringList{QStringLiteral("/c/s1.docx"), QString()} << QStringList{QStringLiteral("/c/s1.docx")}
        << QStringList{QStringLiteral("s1")} << QStringList{QStringLiteral(".docx")};
    QTest::addRow("cancel on an empty queue")
        << QStringList{QString()} << QStringList() << QStringList() << QStringList();
}

// Gives the answers one by one and looks at the queue only after the last. The paths need not
// exist, and there is no wait: plain files named in the dialog are expected in the queue as soon
// as the click returns.
void TestDashboardPage::queue_additions()
{
    QFETCH(QStringList, answers);
    QFETCH(QStringList, queue);
    QFETCH(QStringList, students);
    QFETCH(QStringList, types);
    MainWindow& w = *window_;
    for (const QString& answer : answers) {
        // Queued before the click, because the click itself opens the dialog that takes the
        // answer.
        FileDialogs::queue_answer(answer);
        QTest::mouseClick(widget<QPushButton>(&w, "btn_add"), Qt::LeftButton);
    }
    QCOMPARE(widget<DashboardPage>(&w, "page_dashboard")->queued_files(), queue);
    QCOMPARE(column(widget<QTableWidget>(&w, "file_table"), 0), students);
    QCOMPARE(column(widget<QTableWidget>(&w, "file_table"), 1), types);
    // Adding files must not mark them: results come only from a run.
    QVERIFY(widget<GradingRun>(&w, "grading_run")->results().isEmpty());
}

void TestDashboardPage::buttons_run_their_actions()
{
    MainWindow& w = *window_;
    // Created before the first click, so that a message raised by Add or Clear would be recorded
    // too.
    MessageCapture capture;
    FileDialogs::queue_answer(QStringLiteral("/c/s1.docx\n/c/s2.pdf"));
    QTest::mouseClick(widget<QWidget>(&w, "page_dashboard")->findChild<QPushButton*>(QStringLiteral("btn_add")),
                      Qt::LeftButton);
    QCOMPARE(widget<QTableWidget>(&w, "file_table")->rowCount(), 2);
    QTest::mouseClick(widget<QWidget>(&w, "page_dashboard")->findChild<QPushButton*>(QStringLiteral("btn_clear")),
                      Qt::LeftButton);
    QCOMPARE(widget<QTableWidget>(&w, "file_table")->rowCount(), 0);
    QVERIFY(widget<DashboardPage>(&w, "page_dashboard")->queued_files().isEmpty());
    // Start on an empty queue reaches the run's first check.
    QTest::mouseClick(widget<QPushButton>(&w, "btn_run"), Qt::LeftButton);
    // Exactly one message: the one from Start, with nothing said by the Add and Clear clicks
    // before it.
    QCOMPARE(capture.messages.size(), 1);
    QCOMPARE(capture.messages.at(0).title, QStringLiteral("No Files"));
}

void TestDashboardPage::clear_empties_queue_only()
{
    MainWindow& w = *window_;
    FileDialogs::queue_answer(QStringLiteral("/c/s1.docx\n/c/s2.pdf"));
    QTest::mouseClick(widget<QPushButton>(&w, "btn_add"), Qt::LeftButton);
    // Built by hand, so that there is a result to lose without a run having taken place. Its file,
    // old.txt, is not in the queue.
    GradingResult result;
    result.grade = 50;
    result.course_code = QStringLiteral("CS11");
    widget<GradingRun>(&w, "grading_run")->add_result({SubmissionInput::of_file(QStringLiteral("/c/old.txt")), result});

    QTest::mouseClick(widget<QPushButton>(&w, "btn_clear"), Qt::LeftButton);
    QVERIFY(widget<DashboardPage>(&w, "page_dashboard")->queued_files().isEmpty());
    QCOMPARE(widget<QTableWidget>(&w, "file_table")->rowCount(), 0);
    // Checked in the table and in the run's own list, since either could be emptied while the
    // other kept its entry.
    QCOMPARE(widget<QTableView>(&w, "results_table")->model()->rowCount(), 1);
    QCOMPARE(widget<GradingRun>(&w, "grading_run")->results().size(), 1);

    // The queue starts again from nothing: a path cleared away can be added anew.
    FileDialogs::queue_answer(QStringLiteral("/c/s2.pdf"));
    QTest::mouseClick(widget<QPushButton>(&w, "btn_add"), Qt::LeftButton);
    QCOMPARE(widget<DashboardPage>(&w, "page_dashboard")->queued_files(), QStringList{QStringLiteral("/c/s2.pdf")});
    QCOMPARE(column(widget<QTableWidget>(&w, "file_table"), 0), QStringList{QStringLiteral("s2")});
}

void TestDashboardPage::show_active()
{
    window_->show();
    QApplication::setActiveWindow(window_.get());
    // A failure here returns from this function only. It is recorded, but the calling test goes on
    // with its next line.
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
}

// The paths are joined with line feeds, the form in which one answer carries several files. An
// empty list becomes an empty answer and so a cancelled dialog. The function returns when the
// click does: plain files given alone are queued by then, but a folder or a zip may still be
// opening, so a caller that needs its files waits with added().
void TestDashboardPage::add_by_dialog(const QStringList& paths)
{
    FileDialogs::queue_answer(paths.join(QLatin1Char('\n')));
    QTest::mouseClick(widget<QPushButton>(window_.get(), "btn_add"), Qt::LeftButton);
}

bool TestDashboardPage::added() const
{
    // The count label starts with "Opening" while something handed over is still being opened.
    // qWaitFor keeps the event loop running between looks, so the outcome can arrive. It returns
    // true at once when nothing is being opened, and false after 60 seconds, which is why callers
    // put the result in a QVERIFY.
    return QTest::qWaitFor(
        [this] {
            return !widget<QLabel>(window_.get(), "lbl_queue_count")->text().startsWith(QLatin1String("Opening"));
        },
        60000);
}

namespace {

// A class folder as an unpacked download leaves it: a sub-folder per group, and what a desktop
// leaves beside the documents.
const QStringList CLASS_FILES{
    QStringLiteral("class/a.docx"),          QStringLiteral("class/B.PDF"),      QStringLiteral("class/notes.txt"),
    QStringLiteral("class/.a.docx"),         QStringLiteral("class/~$a.docx"),   QStringLiteral("class/.git/c.docx"),
    QStringLiteral("class/g1/s10.pdf"),      QStringLiteral("class/g1/s2.docx"), QStringLiteral("class/g1/deep/d.pdf"),
    QStringLiteral("class/submissions.zip"), QStringLiteral("other/x.docx"),
};

void write_files(const QString& root, const QStringList& relative)
{
    for (const QString& name : relative) {
        const QString path = QDir(root).filePath(name);
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("content");
    }
}

// The three answers are kept apart because a target could welcome a drag and still refuse the
// drop; the drops test wants all three to agree.
struct DropOutcome {
    bool entered = false;
    bool moved = false;
    bool dropped = false;
};

// A whole drag over `target` and its drop, as the toolkit delivers them: it passes a drop on only
// after the drag entered, and the sequence is always finished so no drag stays open.
DropOutcome drag_and_drop(QWidget* target, const QMimeData& data)
{
    const QPoint at = target->rect().center();
    DropOutcome outcome;
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    outcome.entered = enter.isAccepted();
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    outcome.moved = move.isAccepted();
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    outcome.dropped = drop.isAccepted();
    return outcome;
}

// Relative names, or URLs as they are when they hold "://".
QList<QUrl> urls_of(const QString& root, const QStringList& names)
{
    QList<QUrl> urls;
    // A bare path needs fromLocalFile to get its file scheme. Given to QUrl as it is, it would
    // have no scheme and would not count as a local file.
    for (const QString& name : names)
        urls.append(name.contains(QLatin1String("://")) ? QUrl(name) : QUrl::fromLocalFile(QDir(root).filePath(name)));
    return urls;
}

}  // namespace

void TestDashboardPage::drops_data()
{
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QStringList>("queue");  // relative to the fixture

    QTest::addRow("one document") << QStringList{QStringLiteral("class/a.docx")} << true
                                  << QStringList{QStringLiteral("class/a.docx")};
    QTest::addRow("extension in capitals")
        << QStringList{QStringLiteral("class/B.PDF")} << true << QStringList{QStringLiteral("class/B.PDF")};
    // The order expected of a folder: its own files first, without regard to case (a.docx before
    // B.PDF), then its sub-folder in the same way, with numbers by value (s2 before s10) and g1's
    // files before those in deep. The text file, the names that begin with a dot or with ~$, the
    // .git folder and the zip inside the folder are not in it.
    const QStringList whole_class{QStringLiteral("class/a.docx"), QStringLiteral("class/B.PDF"),
                                  QStringLiteral("class/g1/s2.docx"), QStringLiteral("class/g1/s10.pdf"),
                                  QStringLiteral("class/g1/deep/d.pdf")};
    QTest::addRow("folder: documents, sub-folders, nothing hidden")
        << QStringList{QStringLiteral("class")} << true << whole_class;
    // The single file was dropped first, so it keeps the first place and is passed over when the
    // folder is read after it.
    QTest::addRow("folder and a file in it, once each")
        << QStringList{QStringLiteral("class/g1/s2.docx"), QStringLiteral("class")} << true
        << QStringList{QStringLiteral("class/g1/s2.docx"), QStringLiteral("class/a.docx"),
                       QStringLiteral("class/B.PDF"), QStringLiteral("class/g1/s10.pdf"),
                       QStringLiteral("class/g1/deep/d.pdf")};
    QTest::addRow("two folders in the order dropped")
        << QStringList{QStringLiteral("other"), QStringLiteral("class/g1")} << true
        << QStringList{QStringLiteral("other/x.docx"), QStringLiteral("class/g1/s2.docx"),
                       QStringLiteral("class/g1/s10.pdf"), QStringLiteral("class/g1/deep/d.pdf")};
    // Hidden entries are left out only below what was dropped. Dropping the hidden folder itself
    // is a clear choice, so its c.docx is queued.
    QTest::addRow("hidden folder dropped itself is read")
        << QStringList{QStringLiteral("class/.git")} << true << QStringList{QStringLiteral("class/.git/c.docx")};
    // One usable file is enough for the whole drop to be accepted; the rest is dropped from the
    // list without refusing it.
    QTest::addRow("other kinds among documents are left out")
        << QStringList{QStringLiteral("class/notes.txt"), QStringLiteral("class/a.docx")} << true
        << QStringList{QStringLiteral("class/a.docx")};
    QTest::addRow("only another kind is refused")
        << QStringList{QStringLiteral("class/notes.txt")} << false << QStringList();
    QTest::addRow("a file on the web is refused")
        << QStringList{QStringLiteral("https://example.org/a.docx")} << false << QStringList();
    QTest::addRow("a missing file is refused")
        << QStringList{QStringLiteral("class/gone.docx.bak")} << false << QStringList();
}

// Runs each row's drop twice on real files in a temporary folder. The first drop has to give the
// row's queue in its order, and the second has to leave that queue as it is.
void TestDashboardPage::drops()
{
    QFETCH(QStringList, dropped);
    QFETCH(bool, accepted);
    QFETCH(QStringList, queue);
    QTemporaryDir root;
    write_files(root.path(), CLASS_FILES);
    window_->show();
    QWidget* target = widget<QTableWidget>(window_.get(), "file_table")->viewport();
    // The toolkit hands a drop to the widget under the pointer that takes drops: the viewport.
    QVERIFY(target->acceptDrops());

    QMimeData data;
    data.setUrls(urls_of(root.path(), dropped));
    const DropOutcome first = drag_and_drop(target, data);
    QCOMPARE(first.entered, accepted);
    QCOMPARE(first.moved, accepted);
    QCOMPARE(first.dropped, accepted);
    // For a refused drop nothing is being opened, so this returns at once and the queue is then
    // compared with an empty list.
    QVERIFY(added());

    QStringList expected;
    QStringList students;
    for (const QString& name : queue) {
        expected.append(QDir(root.path()).filePath(name));
        // completeBaseName cuts at the last dot only, as the student column does.
        students.append(QFileInfo(name).completeBaseName());
    }
    QCOMPARE(widget<DashboardPage>(window_.get(), "page_dashboard")->queued_files(), expected);
    QCOMPARE(column(widget<QTableWidget>(window_.get(), "file_table"), 0), students);

    // A second drop of the same adds nothing: the button's rule.
    QCOMPARE(drag_and_drop(target, data).dropped, accepted);
    // The second drop was accepted although all its files are queued already: acceptance depends
    // on what is dropped and not on whether it is new. The wait is needed again, because the
    // folder is read a second time before its files are found to be duplicates.
    QVERIFY(added());
    QCOMPARE(widget<DashboardPage>(window_.get(), "page_dashboard")->queued_files(), expected);
}

void TestDashboardPage::submissions_zip_queues_its_files_data()
{
    QTest::addColumn<bool>("dropped");
    QTest::addRow("chosen in the dialog") << false;
    QTest::addRow("dropped") << true;
}

// A Moodle download queues its documents under the students' names and says what it left out.
void TestDashboardPage::submissions_zip_queues_its_files()
{
    QFETCH(bool, dropped);
    QTemporaryDir root;
    const QString zip_path = QDir(root.path()).filePath(QStringLiteral("CS101-Essay-1.zip"));
    // Moodle's layout has one folder per student, made of the full name, a number and a fixed
    // ending. From "Anna Müller_1234567_assignsubmission_file" the queue has to show "1234567 ·
    // Anna Müller", not the file name essay, which many students may share.
    QVERIFY(ZipFixture()
                .add(QStringLiteral("Anna Müller_1234567_assignsubmission_file/essay.docx"), "anna")
                .add(QStringLiteral("Anna Müller_1234567_assignsubmission_file/photo.jpg"), "jpeg")
                .add(QStringLiteral("Ben Okafor_1234568_assignsubmission_file/Report.PDF"), "ben")
                .write(zip_path));
    window_->show();
    MessageCapture capture;
    // Both ways in have to end in the same queue and the same message, so everything after this
    // branch is shared.
    if (dropped) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(zip_path)});
        QVERIFY(drag_and_drop(widget<QTableWidget>(window_.get(), "file_table")->viewport(), data).dropped);
    } else {
        add_by_dialog({zip_path});
    }
    QVERIFY(added());
    QTableWidget* table = widget<QTableWidget>(window_.get(), "file_table");
    QCOMPARE(column(table, 0),
             (QStringList{QStringLiteral("1234567 · Anna Müller"), QStringLiteral("1234568 · Ben Okafor")}));
    QCOMPARE(column(table, 1), (QStringList{QStringLiteral(".docx"), QStringLiteral(".PDF")}));
    const QStringList queued = widget<DashboardPage>(window_.get(), "page_dashboard")->queued_files();
    QCOMPARE(queued.size(), 2);
    // The queue holds paths, and these have to name files on disk, so the entries must have been
    // extracted by the time they are queued.
    for (const QString& file : queued)
        QVERIFY2(QFileInfo::exists(file), qPrintable(file));
    // One message for the zip, naming the picture that was left out. A second one would mean that
    // documents or students were reported separately.
    QCOMPARE(capture.messages.size(), 1);
    QCOMPARE(capture.messages.first().title, QStringLiteral("Submissions"));
    QVERIFY2(capture.messages.first().text.contains(QStringLiteral("photo.jpg")),
             qPrintable(capture.messages.first().text));
}

void TestDashboardPage::damaged_submissions_zip_is_refused()
{
    QTemporaryDir root;
    // write_files puts plain text under the .zip name, so the file is there and can be read but is
    // no zip.
    write_files(root.path(), {QStringLiteral("submissions.zip")});
    MessageCapture capture;
    add_by_dialog({QDir(root.path()).filePath(QStringLiteral("submissions.zip"))});
    // Passing this shows that a failed opening also ends the "Opening" state; otherwise the label
    // would stay as it was until the wait ran out.
    QVERIFY(added());
    QCOMPARE(capture.messages.size(), 1);
    QCOMPARE(capture.messages.first().title, QStringLiteral("Error"));
    QVERIFY(widget<DashboardPage>(window_.get(), "page_dashboard")->queued_files().isEmpty());
}

// A big zip is opened while the window goes on answering (a timer keeps ticking); Start waits for
// it, and its files, then those of the paths given after it, are queued in the order given.
void TestDashboardPage::opening_a_zip_keeps_the_window_answering()
{
    constexpr int ESSAYS = 120;
    QTemporaryDir root;
    write_files(root.path(), {QStringLiteral("class/a.docx"), QStringLiteral("class/b.pdf")});
    const QString zip_path = QDir(root.path()).filePath(QStringLiteral("class.zip"));
    ZipFixture zip;
    QStringList from_zip;
    for (int i = 1; i <= ESSAYS; ++i) {
        // Padded to three digits, s001 to s120, so the order of the names and the order in the zip
        // are the same.
        const QString name = QStringLiteral("s%1").arg(i, 3, 10, QLatin1Char('0'));
        // Small in the zip, big once extracted: the opening takes a while.
        zip.add(name + QStringLiteral(".docx"), QByteArray(256 * 1024, 'x'));
        from_zip.append(name);
    }
    QVERIFY(zip.write(zip_path));
    window_->show();

    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, this, [&ticks] { ++ticks; });
    // A timer of interval zero fires whenever the event loop has nothing else to handle, so ticks
    // grows only while the window's thread keeps returning to its loop.
    timer.start(0);
    // Stays -1 until the table first holds more than two rows. The folder's a.docx and b.pdf take
    // the first two, so the third is the first file from the zip, and the ticks counted up to then
    // are noted once.
    int ticks_at_zip_files = -1;
    QTableWidget* table = widget<QTableWidget>(window_.get(), "file_table");
    connect(table->model(), &QAbstractItemModel::rowsInserted, this, [&] {
        if (ticks_at_zip_files < 0 && table->rowCount() > 2)
            ticks_at_zip_files = ticks;
    });
    MessageCapture capture;

    // Three things in one answer. late.docx is a plain path that could be queued at once, yet it
    // has to wait its turn behind the folder and the zip.
    add_by_dialog({QDir(root.path()).filePath(QStringLiteral("class")), zip_path, QStringLiteral("/c/late.docx")});
    // The click has returned with the folder and the zip still being opened.
    QCOMPARE(table->rowCount(), 0);
    // The folder class is being opened, and the zip and late.docx are the two that wait.
    QCOMPARE(widget<QLabel>(window_.get(), "lbl_queue_count")->text(),
             QStringLiteral("Opening class\u2026 (2 more waiting)"));
    QVERIFY(!widget<QPushButton>(window_.get(), "btn_run")->isEnabled());
    QCOMPARE(widget<QWidget>(window_.get(), "page_dashboard")->cursor().shape(), Qt::BusyCursor);
    // Still zero: the timer has not had its turn since it was started, so the state just checked
    // is the one the click itself left behind.
    QCOMPARE(ticks, 0);

    QVERIFY(added());
    // A value of -1 would mean that no file of the zip arrived, and 0 that the window's thread did
    // not get back to its loop before the first one did.
    QVERIFY2(ticks_at_zip_files > 0, qPrintable(QString::number(ticks_at_zip_files)));
    const QStringList in_order =
        QStringList{QStringLiteral("a"), QStringLiteral("b")} + from_zip + QStringList{QStringLiteral("late")};
    QCOMPARE(column(table, 0), in_order);
    // 123 files: the zip's 120, the folder's two and late.docx.
    QCOMPARE(widget<QLabel>(window_.get(), "lbl_queue_count")->text(),
             QString::number(ESSAYS + 3) + QStringLiteral(" files queued"));
    QVERIFY(widget<QPushButton>(window_.get(), "btn_run")->isEnabled());
    QCOMPARE(widget<QWidget>(window_.get(), "page_dashboard")->cursor().shape(), Qt::ArrowCursor);
    QVERIFY(capture.messages.isEmpty());  // a plain zip of documents needs no word
}

// "Clear List" while a zip is being opened: the zip's files do not turn up in the queue afterwards.
void TestDashboardPage::clear_during_opening_queues_nothing_of_it()
{
    QTemporaryDir root;
    write_files(root.path(), {QStringLiteral("later/c.docx")});
    const QString zip_path = QDir(root.path()).filePath(QStringLiteral("class.zip"));
    QVERIFY(ZipFixture()
                .add(QStringLiteral("s1.docx"), QByteArray(1024 * 1024, 'x'))
                .add(QStringLiteral("s2.docx"), "s2")
                .write(zip_path));
    add_by_dialog({zip_path});
    // Clicked with no wait after the zip was handed over, so that it is still being opened. The
    // first entry's megabyte of content gives the opening something to do.
    QTest::mouseClick(widget<QPushButton>(window_.get(), "btn_clear"), Qt::LeftButton);
    // The label and the Start button are free at once; they do not wait for the abandoned opening
    // to end.
    QCOMPARE(widget<QLabel>(window_.get(), "lbl_queue_count")->text(), QStringLiteral("No files queued"));
    QVERIFY(widget<QPushButton>(window_.get(), "btn_run")->isEnabled());
    // Opened after the zip, so the zip's outcome has arrived by the time this one is queued.
    add_by_dialog({QDir(root.path()).filePath(QStringLiteral("later"))});
    QVERIFY(added());
    // An s1 or s2 here would be the cleared zip's files turning up late.
    QCOMPARE(column(widget<QTableWidget>(window_.get(), "file_table"), 0), QStringList{QStringLiteral("c")});
}

void TestDashboardPage::drop_hint_only_while_empty()
{
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QWidget* viewport = widget<QTableWidget>(window_.get(), "file_table")->viewport();
    // The hint is the only thing drawn in the middle of the empty queue.
    const auto has_ink = [viewport] {
        // Looks at a band of 30 pixel rows around the middle: in an image 400 high, rows 185 to
        // 214. qGray runs from 0 for black to 255 for white, and anything below 200 counts as ink,
        // so the table's background has to stay lighter than that for this to tell a hint from an
        // empty table.
        const QImage image = viewport->grab().toImage();
        const int y0 = image.height() / 2 - 15;
        for (int y = y0; y < y0 + 30; ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 200)
                    return true;
        return false;
    };
    QVERIFY(has_ink());
    add_by_dialog({QStringLiteral("/c/s1.docx")});
    // The one queued row has to lie above the band, or its own text would count as ink and the
    // check would fail although the hint is gone.
    QVERIFY(!has_ink());
    QTest::mouseClick(widget<QPushButton>(window_.get(), "btn_clear"), Qt::LeftButton);
    QVERIFY(has_ink());
    // The hint is only painted, so a screen reader can't find it in the table; the description
    // carries words for it.
    QCOMPARE(widget<QTableWidget>(window_.get(), "file_table")->accessibleDescription(),
             QStringLiteral("Drop DOCX or PDF files here"));
}

void TestDashboardPage::queue_count_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<QString>("text");
    QTest::addRow("none") << 0 << QStringLiteral("No files queued");
    QTest::addRow("one") << 1 << QStringLiteral("1 file queued");
    QTest::addRow("two") << 2 << QStringLiteral("2 files queued");
    QTest::addRow("twelve") << 12 << QStringLiteral("12 files queued");
}

void TestDashboardPage::queue_count()
{
    QFETCH(int, files);
    QFETCH(QString, text);
    QStringList paths;
    for (int i = 0; i < files; ++i)
        paths.append(QStringLiteral("/c/s%1.docx").arg(i));
    if (files > 0)
        add_by_dialog(paths);
    // Duplicates are not counted twice.
    add_by_dialog(paths.mid(0, 1));
    // The first path was given twice, so with twelve files the label has to say 12 and not 13. In
    // the row with none, mid(0, 1) is an empty list, the second call is a cancelled dialog, and
    // the count stays at nothing.
    QCOMPARE(widget<QLabel>(window_.get(), "lbl_queue_count")->text(), text);
    QTest::mouseClick(widget<QPushButton>(window_.get(), "btn_clear"), Qt::LeftButton);
    QCOMPARE(widget<QLabel>(window_.get(), "lbl_queue_count")->text(), QStringLiteral("No files queued"));
}

void TestDashboardPage::remove_rows_data()
{
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<QString>("how");  // "delete", or "menu N": the context menu on row N
    QTest::addColumn<QStringList>("left");
    const QStringList none;
    QTest::addRow("Delete: one in the middle")
        << QList<int>{1} << QStringLiteral("delete")
        << QStringList{QStringLiteral("s0"), QStringLiteral("s2"), QStringLiteral("s3")};
    QTest::addRow("Delete: first and last")
        << QList<int>{0, 3} << QStringLiteral("delete") << QStringList{QStringLiteral("s1"), QStringLiteral("s2")};
    QTest::addRow("Delete: all") << QList<int>{0, 1, 2, 3} << QStringLiteral("delete") << none;
    // The key does nothing without a selection: the row that merely holds the keyboard's place
    // must not be removed in its stead.
    QTest::addRow("Delete: nothing selected")
        << QList<int>{} << QStringLiteral("delete")
        << QStringList{QStringLiteral("s0"), QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("s3")};
    // The menu is opened on row 2, but row 1 is selected with it, so both go.
    QTest::addRow("menu on a selected row: the selection")
        << QList<int>{1, 2} << QStringLiteral("menu 2") << QStringList{QStringLiteral("s0"), QStringLiteral("s3")};
    // The click falls outside the selection, so it acts on row 3 alone, and the selected row 0
    // stays queued.
    QTest::addRow("menu on another row: that row")
        << QList<int>{0} << QStringLiteral("menu 3")
        << QStringList{QStringLiteral("s0"), QStringLiteral("s1"), QStringLiteral("s2")};
}

void TestDashboardPage::remove_rows()
{
    QFETCH(QList<int>, selected);
    QFETCH(QString, how);
    QFETCH(QStringList, left);
    // The Delete key is meant for the widget with the focus, and a widget gets the focus only in
    // an active window.
    show_active();
    add_by_dialog({QStringLiteral("/c/s0.docx"), QStringLiteral("/c/s1.pdf"), QStringLiteral("/c/s2.docx"),
                   QStringLiteral("/c/s3.docx")});
    auto* table = widget<QTableWidget>(window_.get(), "file_table");
    table->setFocus();
    // Select adds to what is selected already, so the rows 0 and 3 both stay selected, and Rows
    // widens the index in column 0 to the whole row.
    for (const int row : selected)
        table->selectionModel()->select(table->model()->index(row, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);

    if (how == QLatin1String("delete")) {
        QTest::keyClick(table, Qt::Key_Delete);
    } else {
        // In "menu 2" the part after the space is the row the menu is opened on.
        const int row = how.section(QLatin1Char(' '), 1).toInt();
        const QPoint at = table->visualRect(table->model()->index(row, 0)).center();
        // The event carries its position twice: within the viewport, which tells the row, and on
        // the screen, which is where a menu opens.
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, table->viewport()->mapToGlobal(at));
        QApplication::sendEvent(table->viewport(), &request);
        auto* menu = widget<QMenu>(window_.get(), "menu_queue");
        // The menu has to open without blocking: if it ran its own loop, sendEvent would return
        // only after the menu had closed, and this line would wait in vain.
        QTRY_VERIFY(menu->isVisible());
        QAction* remove = nullptr;
        // Found by the text the user reads. With no such entry, remove stays null and the check
        // below stops the test before it is used.
        for (QAction* action : menu->actions())
            if (action->text() == QLatin1String("Remove"))
                remove = action;
        QVERIFY(remove);
        QVERIFY(remove->isEnabled());
        // Clicked at the entry's place in the menu instead of triggering the action, so that the
        // entry has to be within reach of the mouse as well as connected.
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(remove).center());
        QTRY_VERIFY(!menu->isVisible());
    }

    QStringList paths;
    // Rebuilds the full paths from the student names: s1 was added as a PDF, the other three as
    // DOCX.
    for (const QString& student : left)
        paths.append(QStringLiteral("/c/") + student +
                     (student == QLatin1String("s1") ? QStringLiteral(".pdf") : QStringLiteral(".docx")));
    QCOMPARE(widget<DashboardPage>(window_.get(), "page_dashboard")->queued_files(), paths);
    QCOMPARE(column(table, 0), left);
    QCOMPARE(widget<QLabel>(window_.get(), "lbl_queue_count")->text(),
             left.isEmpty()     ? QStringLiteral("No files queued")
             : left.size() == 1 ? QStringLiteral("1 file queued")
                                : QStringLiteral("%1 files queued").arg(left.size()));
    // A removed file can be added again.
    add_by_dialog({QStringLiteral("/c/s1.pdf")});
    QVERIFY(
        widget<DashboardPage>(window_.get(), "page_dashboard")->queued_files().contains(QStringLiteral("/c/s1.pdf")));
}

void TestDashboardPage::dialogs_open_beside_the_submissions()
{
    MainWindow& w = *window_;
    w.show();
    // The start folder is shared by all dialogs and outlives the window, so earlier tests may have
    // moved it. It is emptied here and again at the end, so that the order of the tests does not
    // matter.
    FileDialogs::set_start_folder(QString());
    QTemporaryDir root;
    write_files(root.path(), CLASS_FILES);

    add_by_dialog({QStringLiteral("/first/s1.docx")});
    QCOMPARE(FileDialogs::start_folder(), QStringLiteral("/first"));
    add_by_dialog({QStringLiteral("/first/s1.docx")});  // nothing new: the folder stays
    // Tells where the second dialog opened, which the first addition decided; the second brought
    // only a duplicate.
    QCOMPARE(FileDialogs::last_request().opened_at, QStringLiteral("/first"));

    // A dropped folder is where the class is, even when its last document is in a sub-folder.
    QMimeData data;
    data.setUrls(urls_of(root.path(), {QStringLiteral("class")}));
    QWidget* target = widget<QTableWidget>(&w, "file_table")->viewport();
    QVERIFY(drag_and_drop(target, data).dropped);
    QVERIFY(added());
    const QString class_folder = QDir(root.path()).filePath(QStringLiteral("class"));
    // The last document queued from the folder is class/g1/deep/d.pdf. Taking the folder from that
    // file would open the next dialog two levels too deep.
    QCOMPARE(FileDialogs::start_folder(), class_folder);

    GradingResult result;
    result.grade = 70;
    // This code ends up in the name of the folder expected below, receipts-CS11.
    result.course_code = QStringLiteral("CS11");
    widget<GradingRun>(&w, "grading_run")
        ->add_result({SubmissionInput::of_file(class_folder + QStringLiteral("/a.docx")), result});
    widget<QPushButton>(&w, "btn_nav_results")->click();
    widget<ResultsPage>(&w, "page_results")->show_export_buttons();
    MessageCapture capture;
    // The export is cancelled: only the place the dialog proposes is of interest, and grades.csv
    // need not be written.
    FileDialogs::queue_answer(QString());
    QTest::mouseClick(widget<QPushButton>(&w, "btn_csv"), Qt::LeftButton);
    // What the run writes goes into a folder of its own beside the class, made when proposed.
    const QString outputs = class_folder + QStringLiteral("/receipts-CS11");
    QCOMPARE(FileDialogs::last_request().opened_at, outputs + QStringLiteral("/grades.csv"));
    QVERIFY(QFileInfo(outputs).isDir());
    FileDialogs::queue_answer(QString());
    QTest::mouseClick(widget<QPushButton>(&w, "btn_batch"), Qt::LeftButton);
    // This export proposes the folder itself and not a file in it, and it is the same folder as
    // for the grades.
    QCOMPARE(FileDialogs::last_request().opened_at, outputs);
    QVERIFY(capture.messages.isEmpty());
    FileDialogs::set_start_folder(QString());
}

void TestDashboardPage::tab_follows_reading_order()
{
    show_active();
    add_by_dialog({QStringLiteral("/c/s1.docx"), QStringLiteral("/c/s2.docx")});  // rows must not trap Tab
    // Starts from the navigation button, so that the first Tab has to land on the page's first
    // field.
    widget<QPushButton>(window_.get(), "btn_nav_dash")->setFocus();
    QStringList order;
    // Ten steps for nine controls: the tenth has to come back to the navigation button, which
    // shows that the round is closed and nothing was left out.
    for (int i = 0; i < 10; ++i) {
        // Sent to whatever has the focus at that moment, as a keyboard does. A widget that kept
        // Tab for itself would show up as its own name repeated in the list.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order.append(QApplication::focusWidget()->objectName());
    }
    // The navigation is one stop, as a row of tabs is: Tab passes the pages not shown. The rules box
    // is read, not a stop.
    QCOMPARE(order,
             (QStringList{QStringLiteral("txt_course_code"), QStringLiteral("cmb_assessment"),
                          QStringLiteral("txt_lecturer"), QStringLiteral("btn_edit_scheme"),
                          QStringLiteral("txt_rubric"), QStringLiteral("file_table"), QStringLiteral("btn_add"),
                          QStringLiteral("btn_clear"), QStringLiteral("btn_run"), QStringLiteral("btn_nav_dash")}));
    // Tab left the rubric without typing into it.
    QVERIFY(widget<QTextEdit>(window_.get(), "txt_rubric")->toPlainText().isEmpty());
}

void TestDashboardPage::accessible_names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("accessible");
    QTest::addRow("course") << QStringLiteral("txt_course_code") << QStringLiteral("Course code");
    QTest::addRow("assessment") << QStringLiteral("cmb_assessment") << QStringLiteral("Assessment");
    QTest::addRow("lecturer") << QStringLiteral("txt_lecturer") << QStringLiteral("Lecturer name");
    QTest::addRow("edit scheme, without its dots")
        << QStringLiteral("btn_edit_scheme") << QStringLiteral("Edit marking scheme");
    QTest::addRow("rubric") << QStringLiteral("txt_rubric") << QStringLiteral("Content rubric keywords");
    QTest::addRow("queue") << QStringLiteral("file_table") << QStringLiteral("Submission queue");
    QTest::addRow("add, without its plus") << QStringLiteral("btn_add") << QStringLiteral("Add student files");
    QTest::addRow("clear") << QStringLiteral("btn_clear") << QStringLiteral("Clear list");
    QTest::addRow("start, not shouted") << QStringLiteral("btn_run") << QStringLiteral("Start grading process");
    QTest::addRow("progress") << QStringLiteral("progress_bar") << QStringLiteral("Grading progress");
}

void TestDashboardPage::accessible_names()
{
    QFETCH(QString, name);
    QFETCH(QString, accessible);
    auto* page = widget<QWidget>(window_.get(), "page_dashboard");
    auto* target = page->findChild<QWidget*>(name);
    QVERIFY(target);
    QCOMPARE(target->accessibleName(), accessible);

    // Every control of the page has a name, not only those listed; a table's headers and corner
    // are the table's own parts.
    const auto part_of_a_view = [](const QWidget* w) {
        // Starts at the parent, so a table is not taken for a part of itself. A header is an item
        // view too, and the corner is a button, so without this both would be asked for a name.
        for (const QWidget* up = w->parentWidget(); up; up = up->parentWidget())
            if (qobject_cast<const QAbstractItemView*>(up))
                return true;
        return false;
    };
    for (QWidget* control : page->findChildren<QWidget*>()) {
        if (part_of_a_view(control))
            continue;
        // findChildren also returns the line edit inside the editable combo box, so that inner
        // field needs a name of its own besides the combo box's.
        if (qobject_cast<QAbstractButton*>(control) || qobject_cast<QLineEdit*>(control) ||
            qobject_cast<QTextEdit*>(control) || qobject_cast<QAbstractItemView*>(control) ||
            qobject_cast<QProgressBar*>(control))
            QVERIFY2(!control->accessibleName().isEmpty(), control->metaObject()->className());
    }
    // Each field's label points at it.
    for (QLabel* label : page->findChildren<QLabel*>()) {
        // Labels without a buddy are passed over. A combo box is neither of the two types, so a
        // label that belongs to one has to point at its inner line edit.
        if (label->buddy())
            QVERIFY(qobject_cast<QLineEdit*>(label->buddy()) || qobject_cast<QTextEdit*>(label->buddy()));
    }
}

void TestDashboardPage::progress_counts_files()
{
    MainWindow& w = *window_;
    QTemporaryDir root;
    // The files exist this time, because the run has to get through them. Their text files are
    // queued since they come by the dialog.
    write_files(root.path(), {QStringLiteral("x1.txt"), QStringLiteral("x2.txt"), QStringLiteral("x3.txt")});
    add_by_dialog({root.filePath(QStringLiteral("x1.txt")), root.filePath(QStringLiteral("x2.txt")),
                   root.filePath(QStringLiteral("x3.txt"))});
    // The spaces are deliberate: the title checked below has to show the code without them.
    widget<QLineEdit>(&w, "txt_course_code")->setText(QStringLiteral(" CS11 "));
    widget<QLineEdit>(&w, "txt_lecturer")->setText(QStringLiteral("Dr. M"));
    auto* bar = widget<QProgressBar>(&w, "progress_bar");
    QStringList texts;
    QStringList titles;
    // The signal comes only when the value differs from the one before, so each step is noted
    // once. The text is read at that moment, which shows that it already fits the new value.
    connect(bar, &QProgressBar::valueChanged, this, [&] { texts.append(bar->text()); });
    // The title is taken while the message is up and not after the run, so it is the one the
    // lecturer sees at the end of grading.
    MessageCapture capture([&](ModernDialog*) { titles.append(w.windowTitle()); });
    w.show();
    QTest::mouseClick(widget<QPushButton>(&w, "btn_run"), Qt::LeftButton);
    // The run goes on after the click has returned. Its single message marks the end, and the wait
    // keeps the event loop running until then, for at most 60 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(capture.messages.size(), 1, 60000);
    QCOMPARE(texts, (QStringList{QStringLiteral("0 of 3"), QStringLiteral("1 of 3"), QStringLiteral("2 of 3"),
                                 QStringLiteral("3 of 3")}));
    // The run ends on its results: the title names the course, trimmed as the run has it.
    QCOMPARE(titles, QStringList{QStringLiteral("Brinmoor University Grading System \u2014 CS11")});
    // Back on the dashboard the course leaves the title again.
    widget<QPushButton>(&w, "btn_nav_dash")->click();
    QCOMPARE(w.windowTitle(), QStringLiteral("Brinmoor University Grading System"));
}

namespace {

// The schemes the stored assessments of these tests were saved with.
MarkingScheme essay_scheme()
{
    // Taken by its place in the list, so a new order of the presets would change what is stored
    // here and the rows that expect its name would fail.
    MarkingScheme scheme = scheme_presets().at(1);  // APA 7 student paper
    scheme.content.keywords = QStringList{QStringLiteral("empire"), QStringLiteral("trade")};
    return scheme;
}

MarkingScheme lab_scheme()
{
    // Renamed, so that the stored scheme can be told from the preset it started as.
    MarkingScheme scheme = scheme_presets().at(2);  // MLA 9
    scheme.name = QStringLiteral("Lab reports");
    return scheme;
}

// CS101 has a saved unnamed assessment, "Essay 1" and "Lab report" with schemes of their own, and
// "Quiz" with results only; CS102 has "Other".
void store_assessments()
{
    DatabaseManager::save_assessment({QStringLiteral("CS101"), QString(), lab_scheme()});
    // Saved before "Essay 1" although it is expected after it in the list, so the list can't
    // simply follow the order of saving.
    DatabaseManager::save_assessment({QStringLiteral("CS101"), QStringLiteral("Lab report"), lab_scheme()});
    DatabaseManager::save_assessment({QStringLiteral("CS101"), QStringLiteral("Essay 1"), essay_scheme()});
    // There is no save_assessment for "Quiz": its title is known only from this result. Choosing
    // it is expected to show the default scheme.
    MarkedSubmission quiz;
    quiz.input.student = QStringLiteral("s1");
    quiz.result.course_code = QStringLiteral("CS101");
    DatabaseManager::save_result(QStringLiteral("CS101"), QStringLiteral("Quiz"), quiz, default_scheme());
    DatabaseManager::save_assessment({QStringLiteral("CS102"), QStringLiteral("Other"), default_scheme()});
}

QStringList items_of(const QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items.append(combo->itemText(i));
    return items;
}

QString rules_text(const QWidget* window)
{
    QTextDocument rendered;
    rendered.setHtml(widget<QLabel>(window, "lbl_rules")->text());
    return rendered.toPlainText();
}

// What the dashboard's reads of the database have brought has been shown.
bool reads_answered(const QWidget* window)
{
    // Runs the event loop until no read is pending, and gives up after qWaitFor's default of five
    // seconds with false.
    return QTest::qWaitFor([window] { return widget<BackgroundQueue>(window, "assessments_reader")->pending() == 0; });
}

}  // namespace

// Once a course code is typed, its stored assessments are offered, the unnamed one being the empty
// field; another course brings its own.
void TestDashboardPage::assessments_of_the_course_are_listed()
{
    // Stored before the course code is typed, since it is the change of the code that has the list
    // read.
    store_assessments();
    MainWindow& w = *window_;
    auto* course = widget<QLineEdit>(&w, "txt_course_code");
    auto* combo = widget<QComboBox>(&w, "cmb_assessment");
    // A title typed before the list arrives stays as typed.
    combo->setEditText(QStringLiteral("Draft"));
    course->setText(QStringLiteral("CS101"));
    // Four assessments are stored for CS101 but three are listed, as the unnamed one is no entry.
    // The list comes from a read in the background, hence the repeated comparison.
    QTRY_COMPARE(items_of(combo),
                 (QStringList{QStringLiteral("Essay 1"), QStringLiteral("Lab report"), QStringLiteral("Quiz")}));
    QCOMPARE(combo->currentText(), QStringLiteral("Draft"));
    // A new title keeps the scheme shown.
    QVERIFY(widget<DashboardPage>(&w, "page_dashboard")->scheme() == default_scheme());

    // The spaces around the code must not keep the course's assessments from being found.
    course->setText(QStringLiteral(" CS102 "));
    QTRY_COMPARE(items_of(combo), QStringList{QStringLiteral("Other")});
    course->setText(QStringLiteral("CS999"));
    QTRY_COMPARE(combo->count(), 0);
    // The list may be empty before the read for CS999 has been answered. Waiting for that answer
    // makes the next two checks see the state that stays.
    QVERIFY(reads_answered(&w));
    QCOMPARE(combo->toolTip(), QString());
    QCOMPARE(combo->currentText(), QStringLiteral("Draft"));
}

void TestDashboardPage::choosing_an_assessment_takes_its_scheme_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("name");  // of the scheme then shown
    QTest::addColumn<QString>("keywords");
    // From the empty field, which is the unnamed assessment, Down goes to the first entry.
    QTest::addRow("arrow key") << QStringLiteral("arrow") << QStringLiteral("Essay 1")
                               << QStringLiteral("APA 7 student paper") << QStringLiteral("empire trade");
    QTest::addRow("typed, Return") << QStringLiteral("typed") << QStringLiteral("Lab report")
                                   << QStringLiteral("Lab reports") << QString();
    QTest::addRow("typed before the list arrived")
        << QStringLiteral("before") << QStringLiteral("Lab report") << QStringLiteral("Lab reports") << QString();
    // "essay 1" is not the stored "Essay 1", so it counts as a new title: the scheme shown stays,
    // and so does the typed keyword history.
    QTest::addRow("another case is another title") << QStringLiteral("typed") << QStringLiteral("essay 1")
                                                   << QStringLiteral("Brinmoor standard") << QStringLiteral("history");
    // Unlike the new title above, "Quiz" is stored, so choosing it does replace what is shown: the
    // default scheme comes in and the typed history goes.
    QTest::addRow("results only: the default")
        << QStringLiteral("typed") << QStringLiteral("Quiz") << QStringLiteral("Brinmoor standard") << QString();
    // "Essay 2" is not stored, so it keeps what "Essay 1" brought just before and does not fall
    // back to the default.
    QTest::addRow("a new title after a stored one keeps its scheme")
        << QStringLiteral("then new") << QStringLiteral("Essay 2") << QStringLiteral("APA 7 student paper")
        << QStringLiteral("empire trade");
}

void TestDashboardPage::choosing_an_assessment_takes_its_scheme()
{
    QFETCH(QString, how);
    QFETCH(QString, title);
    QFETCH(QString, name);
    QFETCH(QString, keywords);
    store_assessments();
    show_active();
    MainWindow& w = *window_;
    auto* course = widget<QLineEdit>(&w, "txt_course_code");
    auto* combo = widget<QComboBox>(&w, "cmb_assessment");
    // Typed first, so that afterwards the box tells whether a choice replaced the keywords or left
    // them alone.
    widget<QTextEdit>(&w, "txt_rubric")->setPlainText(QStringLiteral("history"));

    if (how == QLatin1String("before")) {
        // The title is in the field before there is a list to find it in. No key is pressed after
        // the list arrives, so its arrival alone has to bring the scheme.
        combo->setEditText(title);
        course->setText(QStringLiteral("CS101"));
        QTRY_COMPARE(combo->count(), 3);
    } else {
        course->setText(QStringLiteral("CS101"));
        QTRY_COMPARE(combo->count(), 3);
        combo->setFocus();
        if (how == QLatin1String("arrow")) {
            QTest::keyClick(combo, Qt::Key_Down);
        } else if (how == QLatin1String("then new")) {
            QTest::keyClicks(combo, QStringLiteral("Essay 1"));
            QTest::keyClick(combo, Qt::Key_Return);
            // Selected, so that the typing replaces "Essay 1" and is not added to its end.
            combo->lineEdit()->selectAll();
            QTest::keyClicks(combo, title);
            QTest::keyClick(combo, Qt::Key_Return);
        } else {
            QTest::keyClicks(combo, title);
            QTest::keyClick(combo, Qt::Key_Return);
        }
    }
    // A combo box's own completer ignores case unless told otherwise, so it could turn a typed
    // "essay 1" into the stored "Essay 1". The title has to stay as typed.
    QCOMPARE(combo->currentText(), title);
    const MarkingScheme shown = widget<DashboardPage>(&w, "page_dashboard")->scheme();
    QCOMPARE(shown.name, name);
    QCOMPARE(widget<QTextEdit>(&w, "txt_rubric")->toPlainText(), keywords);
    // The line feed after the name makes this fail for a longer name that only begins the same
    // way.
    QVERIFY2(rules_text(&w).startsWith(QStringLiteral("Marking scheme: ") + name + QLatin1Char('\n')),
             qPrintable(rules_text(&w)));
    // The two stored schemes are compared whole, which shows that they came back from the database
    // unchanged. Rows that show the default are judged by its name and keywords.
    if (name == essay_scheme().name)
        QVERIFY(shown == essay_scheme());
    else if (name == lab_scheme().name)
        QVERIFY(shown == lab_scheme());
    // Chosen again without a change, it changes nothing the lecturer has typed since.
    widget<QTextEdit>(&w, "txt_rubric")->setPlainText(QStringLiteral("later words"));
    QTest::keyClick(combo, Qt::Key_Return);
    QCOMPARE(widget<QTextEdit>(&w, "txt_rubric")->toPlainText(), QStringLiteral("later words"));
}

void TestDashboardPage::edit_scheme_shows_the_saved_scheme_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("keywords");
    // The name holds angle brackets and an ampersand, and the rules box holds HTML. Unless they
    // are escaped on the way, the rendered text would lack the word draft with its brackets.
    QTest::addRow("renamed and saved") << QStringLiteral("rename") << true << QStringLiteral("Hist 2 <draft> & co")
                                       << QStringLiteral("Empire trade");
    QTest::addRow("preset saved") << QStringLiteral("MLA") << true << QStringLiteral("MLA 9")
                                  << QStringLiteral("Empire trade");  // a preset keeps the keywords
    QTest::addRow("keywords edited") << QStringLiteral("keywords") << true << QStringLiteral("Brinmoor standard")
                                     << QStringLiteral("routes");
    // The preset is picked in the dialog as in the row above, so only the Cancel button keeps it
    // from the dashboard.
    QTest::addRow("cancelled") << QStringLiteral("MLA") << false << QStringLiteral("Brinmoor standard")
                               << QStringLiteral("Empire trade");
}

// "Edit Scheme…" opens the dialog on the dashboard's scheme, keywords included; once saved, the
// rules box says the new scheme in words and the keyword box holds its keywords.
void TestDashboardPage::edit_scheme_shows_the_saved_scheme()
{
    QFETCH(QString, edit);
    QFETCH(bool, save);
    QFETCH(QString, name);
    QFETCH(QString, keywords);
    MainWindow& w = *window_;
    w.show();
    widget<QTextEdit>(&w, "txt_rubric")->setPlainText(QStringLiteral("Empire trade"));
    MarkingScheme opened_with;
    MarkingScheme saved;
    {
        // The steps are handed over before the click that opens the dialog. They have been carried
        // out by the end of this block, which the checks after it need, as they read opened_with
        // and saved.
        const DialogObserver<SchemeDialog> observer([&](SchemeDialog* d) {
            d->show();
            opened_with = d->scheme();
            if (edit == QLatin1String("rename")) {
                widget<QLineEdit>(d, "txt_name")->selectAll();
                QTest::keyClicks(widget<QLineEdit>(d, "txt_name"), name);
            } else if (edit == QLatin1String("keywords")) {
                widget<QLineEdit>(d, "txt_keywords")->selectAll();
                QTest::keyClicks(widget<QLineEdit>(d, "txt_keywords"), QStringLiteral("routes"));
            } else {
                widget<QComboBox>(d, "cmb_scheme_preset")->setFocus();
                // One letter typed at a closed combo box picks the next entry that begins with it;
                // the rows expect that to be MLA 9.
                QTest::keyClicks(widget<QComboBox>(d, "cmb_scheme_preset"), QStringLiteral("M"));
            }
            // Read while the dialog is still open, before Save or Cancel is clicked, so it holds
            // what was edited even when the dashboard is not to take it.
            saved = d->scheme();
            QTest::mouseClick(widget<QPushButton>(d, save ? "btn_save_scheme" : "btn_cancel_scheme"), Qt::LeftButton);
        });
        QTest::mouseClick(widget<QPushButton>(&w, "btn_edit_scheme"), Qt::LeftButton);
    }
    // The words in the keyword box have to reach the dialog as the scheme's keywords, in the same
    // way that default_scheme_with_rubric puts them in.
    QVERIFY(opened_with == default_scheme_with_rubric(QStringLiteral("Empire trade")));
    const MarkingScheme shown = widget<DashboardPage>(&w, "page_dashboard")->scheme();
    QCOMPARE(shown.name, name);
    QCOMPARE(widget<QTextEdit>(&w, "txt_rubric")->toPlainText(), keywords);
    // After a cancel, saved holds the edit that was given up, so there is nothing to compare it
    // with; the name and keywords above show that the old scheme stayed.
    if (save)
        QVERIFY(shown == saved);
    // The expected lines come from scheme_in_words itself, so this checks that the box shows all
    // of them, in order and escaped. The wording is held fixed in widgets_and_texts, for the
    // default scheme.
    QStringList lines{QStringLiteral("Marking scheme: ") + name};
    for (const QString& line : scheme_in_words(shown))
        lines.append(QStringLiteral("\u2022 ") + line);
    QCOMPARE(rules_text(&w), lines.join(QLatin1Char('\n')));
}

void TestDashboardPage::rules_box_shows_the_scheme_whole_data()
{
    QTest::addColumn<QSize>("size");  // empty: the window's minimum size
    QTest::addColumn<bool>("whole");  // every line in view without scrolling
    QTest::addRow("laptop screen") << QSize(1366, 768) << true;
    // A default QSize is -1 by -1, which isEmpty() counts as empty, so the test takes the window's
    // own minimum instead.
    QTest::addRow("minimum size") << QSize() << false;
}

// The scheme's words are never cut off: on a laptop screen all of them are in view; in a window at its
// minimum size, the box keeps its height and the rest scrolls into view.
void TestDashboardPage::rules_box_shows_the_scheme_whole()
{
    QFETCH(QSize, size);
    QFETCH(bool, whole);
    MainWindow& w = *window_;
    // The longest of the presets' words.
    widget<DashboardPage>(&w, "page_dashboard")->set_scheme(essay_scheme());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.resize(size.isEmpty() ? w.minimumSize() : size);
    auto* area = widget<QScrollArea>(&w, "scroll_rules");
    auto* rules = widget<QLabel>(&w, "lbl_rules");
    // A window system may carry out a resize later than it was asked for, so the size is compared
    // until it fits.
    QTRY_COMPARE(w.size(), size.isEmpty() ? w.minimumSize() : size);
    // Lets layout events still waiting be handled, so that the heights read below belong to the
    // new size.
    QCoreApplication::processEvents();
    // Holds for both rows: the layout must not push the window above 768, and its minimum has to
    // fit a laptop screen as well.
    QVERIFY2(w.height() <= 768, qPrintable(QString::number(w.height())));
    // heightForWidth gives the height the wrapped words need at the label's present width; a lower
    // label would cut off its last lines.
    QVERIFY(rules->height() >= rules->heightForWidth(rules->width()));
    QVERIFY(area->height() >= 100);
    if (whole) {
        QVERIFY(!area->verticalScrollBar()->isVisible());
        QVERIFY2(area->viewport()->height() >= rules->height(),
                 qPrintable(QString::number(area->viewport()->height()) + QStringLiteral(" for ") +
                            QString::number(rules->height())));
    } else {
        // A scroll bar's maximum is the part of the content that does not fit in the view, so
        // together with the view it has to make up the label's whole height. A label 260 high in a
        // view of 100 needs a maximum of 160; with less, its last lines could not be reached.
        QCOMPARE(area->verticalScrollBar()->maximum() + area->viewport()->height(), rules->height());
    }
}

// Creates the QApplication that widgets need before it runs the tests.
QTEST_MAIN(TestDashboardPage)
#include "test_dashboard_page.moc"
