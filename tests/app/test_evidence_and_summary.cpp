/*
 * Opens the evidence dialog and the class summary from the results page and compares what they
 * show and save with results whose figures are known. Most tests skip marking: ready-made results
 * are handed to the window's GradingRun, the export buttons are shown as at a run's end, and the
 * page is opened. An observer acts on each dialog while it is open and copies its contents into
 * locals, which are compared once it has closed. Saving runs on another thread, so those tests
 * wait for a message, and a gate can hold the writer while the dialog is examined or closed.
 */
#include "app/class_summary_dialog.h"
#include "app/evidence_dialog.h"
#include "app/grading_run.h"
#include "app/main_window.h"
#include "app/widget_lookup.h"
#include "grading/evidence.h"
#include "pages/results_page.h"
#include "support/breakdown_entries.h"
#include "support/dialog_observer.h"
#include "support/message_capture.h"
#include "support/temp_database.h"
#include "support/write_gate.h"
#include "ui/file_dialogs.h"
#include "ui/grade_distribution_chart.h"
#include "ui/style_sheet.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QThread>
#include <QtTest>

#include <memory>

// The evidence view and the class summary as the lecturer opens them from the results page.
namespace {

// Bounds the wait for the one real run below; the wait ends as soon as the message arrives.
constexpr int RUN_TIMEOUT_MS = 60000;

// A file that cannot be opened reads as empty, so a missing file fails the caller's check of its
// first bytes or its row count.
QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One group of runs that share the same wrong value. `count` is the full number, while a single
// example place is listed whatever the count, so the two need not match.
EvidenceGroup group(const char* shown, DocxStyles::Source source, const char* style, qint64 count)
{
    EvidenceGroup g;
    g.shown = QString::fromUtf8(shown);
    g.source = source;
    g.style_name = QString::fromUtf8(style);
    g.count = count;
    g.places = {{3, QStringLiteral("The third paragraph opens here")}};
    return g;
}

// A marked DOCX: Font Name lost through `font` when given, Font Size always kept.
GradingResult docx_result(int grade, const char* font = nullptr)
{
    // `font` decides the breakdown line, the share of correct text and the list of misses
    // together, so these parts agree with one another. The grade is the caller's own number and is
    // not derived from them.
    GradingResult r;
    r.grade = grade;
    r.feedback = QStringLiteral("Grading Complete. See breakdown for details.");
    r.course_code = QStringLiteral("CS101");
    r.breakdown = {entry(QStringLiteral("Font Name"), font ? QStringLiteral("0/15") : QStringLiteral("15/15"),
                         font ? QStringLiteral("Lost 15 pts: Incorrect font detected.")
                              : QStringLiteral("Correct (Times New Roman)")),
                   entry(QStringLiteral("Font Size"), QStringLiteral("15/15"), QStringLiteral("Correct (12pt)"))};
    r.evidence.kind = Evidence::Kind::Docx;
    r.evidence.paragraphs = 12;
    // Agrees with the group of 24 below: 24 of 30 runs in the wrong font leave 6, the 0.2 given as
    // the share that is right.
    r.evidence.runs = 30;
    r.evidence.p_font = font ? 0.2 : 1.0;
    r.evidence.p_size = 1.0;
    if (font)
        r.evidence.font_name_misses = {group(font, DocxStyles::Source::Own, "", 24)};
    return r;
}

// A file that could not be marked. Its grade is 0 like that of a very poor paper, so `outcome` is
// what keeps it out of the mean and the bands. The reason appears in the feedback, the breakdown
// and the evidence alike.
GradingResult unmarked_result(const QString& reason)
{
    GradingResult r;
    r.grade = 0;
    r.outcome = GradingResult::Outcome::NotMarked;
    r.feedback = QStringLiteral("Error: ") + reason;
    r.course_code = QStringLiteral("CS101");
    r.breakdown = {entry(QStringLiteral("Error"), QStringLiteral("0"), reason)};
    r.evidence.kind = Evidence::Kind::Failure;
    r.evidence.reason = reason;
    return r;
}

// Holds what was read from an evidence dialog while it was open. The comparisons are made after it
// has closed, because a failed QCOMPARE inside the observer's lambda would return from the lambda
// and not from the test.
struct Shown {
    QString title;
    QString text;
    QWidget* parent = nullptr;
    bool read_only = false;
    QString close_text;
};

// A double-click as the window system delivers it: press, release, double-click, release. The view
// opens only the row the first press was on.
void double_click(QWidget* viewport, const QPoint& at)
{
    // `at` is in the viewport's coordinates, the ones visualRect() gives; a table receives its
    // mouse events there and not on its frame.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
}

}  // namespace

// Each data row gets its own window and database from init(), while the output folder is shared by
// all of them. Tests that write there therefore deal with files left by earlier rows themselves.
class TestEvidenceAndSummary : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void evidence_of_the_row_data();
    void evidence_of_the_row();
    void evidence_close_button_closes();

    void summary_button_appears_when_the_run_ends();
    void summary_shows_the_class();
    void summary_of_nothing_marked();
    void summary_saves_data();
    void summary_saves();
    void summary_save_failure_is_said_data();
    void summary_save_failure_is_said();
    void summary_save_cancelled_writes_nothing();
    void summary_writes_off_the_window_thread_data();
    void summary_writes_off_the_window_thread();
    void summary_closed_mid_write_data();
    void summary_closed_mid_write();

private:
    // Looked up on each call, because init() replaces the window and with it the run.
    GradingRun* run() const { return widget<GradingRun>(window_.get(), "grading_run"); }
    // Results as the worker hands them over; the export buttons show as at the end of a run.
    void add(const QString& filename, const GradingResult& result)
    {
        // No such file is made: the path supplies the names. The student is its base name, so
        // s2.docx and s2.pdf belong to the same student s2.
        run()->add_result({SubmissionInput::of_file(QStringLiteral("/submissions/") + filename), result});
    }
    // Without this the "Class Summary" button stays hidden and open_summary() returns false.
    void end_run() { widget<ResultsPage>(window_.get(), "page_results")->show_export_buttons(); }
    void show_results();
    // Clicks "Class Summary"; `act` runs on the dialog it opens. False when none opened.
    bool open_summary(const std::function<void(ClassSummaryDialog*)>& act);
    // A class of four files: three marked (DOCX), one that could not be, s2 twice.
    void add_class();

    QTemporaryDir xdg_;
    // Kept across the tests, so a file of the same name from an earlier row may still be there.
    QTemporaryDir out_;
    // Declared before window_, so that it outlives the window in destruction as it does in
    // cleanup().
    std::unique_ptr<TempDatabase> db_;
    std::unique_ptr<MainWindow> window_;
};

void TestEvidenceAndSummary::initTestCase()
{
    // Set before the first window, so that data paths taken from this variable lie in the
    // temporary folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(xdg_.path()));
}

void TestEvidenceAndSummary::init()
{
    // Set up first, so that the window finds the temporary database when it starts.
    db_ = std::make_unique<TempDatabase>();
    window_ = std::make_unique<MainWindow>(0);  // no pause after each file: rows need not arrive one by one here
}

void TestEvidenceAndSummary::cleanup()
{
    // Answers are static; one that was not used up would otherwise go to the next test's file
    // dialog.
    FileDialogs::clear_answers();
    // The window goes before the database it has open.
    window_.reset();
    db_.reset();
}

void TestEvidenceAndSummary::show_results()
{
    // The cells' positions are needed for the clicks, so the window must be visible and its
    // results page the current one.
    window_->show();
    QTest::mouseClick(widget<QPushButton>(window_.get(), "btn_nav_results"), Qt::LeftButton);
    // Page 1 is the results page. A failure here returns from this helper alone: the test is
    // marked as failed but carries on.
    QCOMPARE(widget<QStackedWidget>(window_.get(), "stacked_widget")->currentIndex(), 1);
    // Lets pending layout events run, so that visualRect() gives the final place of a row.
    QCoreApplication::processEvents();
}

bool TestEvidenceAndSummary::open_summary(const std::function<void(ClassSummaryDialog*)>& act)
{
    bool opened = false;
    // `act` runs inside the click below, while the dialog is open. By the time the click returns
    // the dialog is done with, so `opened` is settled and the captured references are still valid.
    const DialogObserver<ClassSummaryDialog> observer([&](ClassSummaryDialog* dialog) {
        opened = true;
        act(dialog);
    });
    auto* button = widget<QPushButton>(window_.get(), "btn_class_summary");
    // Checked first because a synthetic click needs a visible target; false makes the caller's
    // QVERIFY report the missing button.
    if (!button->isVisible())
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return opened;
}

// The grades 91, 64 and 48 fall into three different bands, and two of the three marked files lost
// the font points. The order matters too, as the CSV lists the files in the order they were added.
void TestEvidenceAndSummary::add_class()
{
    add(QStringLiteral("s1.docx"), docx_result(91));
    add(QStringLiteral("s2.docx"), docx_result(64, "Calibri"));
    add(QStringLiteral("s3.pdf"), unmarked_result(QStringLiteral("The PDF file is password-protected")));
    add(QStringLiteral("s2.pdf"), docx_result(48, "Arial"));
    end_run();
}

// Covers the first, middle and last of three rows. Return and Enter are separate keys in Qt, the
// main one and the keypad's, so each has its own row.
void TestEvidenceAndSummary::evidence_of_the_row_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("row");
    QTest::addRow("double-click row 1") << QStringLiteral("double-click") << 1;
    QTest::addRow("double-click row 2") << QStringLiteral("double-click") << 2;
    QTest::addRow("double-click row 0") << QStringLiteral("double-click") << 0;
    QTest::addRow("Return on row 2") << QStringLiteral("Return") << 2;
    QTest::addRow("Enter on row 1") << QStringLiteral("Enter") << 1;
}

void TestEvidenceAndSummary::evidence_of_the_row()
{
    QFETCH(QString, how);
    QFETCH(int, row);
    // Three results with different evidence, everything right, font lost and not marked, so text
    // from the wrong row cannot pass for the right one.
    const QVector<GradingResult> results{docx_result(91), docx_result(64, "Calibri"),
                                         unmarked_result(QStringLiteral("Not a zip archive"))};
    const QStringList files{QStringLiteral("ann.docx"), QStringLiteral("bob.docx"), QStringLiteral("cy.docx")};
    for (int i = 0; i < results.size(); ++i)
        add(files.at(i), results.at(i));
    show_results();

    QVector<Shown> shown;
    const DialogObserver<EvidenceDialog> observer([&](EvidenceDialog* dialog) {
        auto* text = dialog->findChild<QTextEdit*>(QStringLiteral("txt_evidence"));
        auto* close = dialog->findChild<QPushButton*>(QStringLiteral("btn_close"));
        // A missing child leaves a telltale text or an empty string here, so the test fails in a
        // comparison instead of crashing on a null pointer.
        shown.append({dialog->windowTitle(), text ? text->toPlainText() : QStringLiteral("(no txt_evidence)"),
                      dialog->parentWidget(), text && text->isReadOnly(), close ? close->text() : QString()});
    });
    QTableView* t = widget<QTableView>(window_.get(), "results_table");
    const QRect cell = t->visualRect(t->model()->index(row, 0));
    if (how == QLatin1String("double-click")) {
        double_click(t->viewport(), cell.center());
    } else {
        // Makes the row the current one, which the key press then acts on. The click goes to the
        // viewport, the key to the table itself.
        QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        QVERIFY(shown.isEmpty());  // selecting is not opening
        QTest::keyClick(t, how == QLatin1String("Return") ? Qt::Key_Return : Qt::Key_Enter);
    }

    // One dialog, although a double-click sends two presses' worth of events.
    QCOMPARE(shown.size(), 1);
    const QString student = QFileInfo(files.at(row)).completeBaseName();
    QCOMPARE(shown.first().title, student + QStringLiteral(" \u2014 ") + files.at(row));
    QCOMPARE(shown.first().text, evidence_text(results.at(row)));
    // Row 0 is the one a fixed index would show, so the other rows must differ from it as well as
    // match their own text.
    if (row != 0)
        QVERIFY(shown.first().text != evidence_text(results.at(0)));
    // A child of the window, so the window's style sheet styles it.
    QCOMPARE(shown.first().parent, static_cast<QWidget*>(window_.get()));
    QVERIFY(shown.first().read_only);
    QCOMPARE(shown.first().close_text, QStringLiteral("Close"));
}

void TestEvidenceAndSummary::evidence_close_button_closes()
{
    add(QStringLiteral("bob.docx"), docx_result(64, "Calibri"));
    show_results();
    // Both flags start at the value that fails, so a dialog that does not open cannot pass.
    bool was_visible = false;
    bool still_visible = true;
    QString border;
    const DialogObserver<EvidenceDialog> observer([&](EvidenceDialog* dialog) {
        // Shown explicitly, since the text view's picture and the change made by the button mean
        // something only for a visible dialog.
        dialog->show();
        was_visible = dialog->isVisible();
        // The window's sheet reaches it: the text view wears the sheet's field border colour.
        const QImage image = dialog->txt_evidence->grab().toImage();
        // The middle of the top pixel row lies on the border and away from the corners, where the
        // colour could be blended.
        border = image.pixelColor(image.width() / 2, 0).name();
        QTest::mouseClick(dialog->btn_close, Qt::LeftButton);
        still_visible = dialog->isVisible();
    });
    QTableView* t = widget<QTableView>(window_.get(), "results_table");
    // A cell of the third column this time, so opening does not hang on the first one.
    double_click(t->viewport(), t->visualRect(t->model()->index(0, 2)).center());
    QVERIFY(was_visible);
    QVERIFY(!still_visible);
    QCOMPARE(border, QStringLiteral("#cfd8dc"));
}

void TestEvidenceAndSummary::summary_button_appears_when_the_run_ends()
{
    // A real run: files the grader does not read are marked at once, so the run is quick.
    QTemporaryDir files;
    QStringList paths;
    // Three extensions the grader does not read, so the results are failures and the summary at
    // the end has no grade to show.
    for (const char* name : {"a1.txt", "b2.odt", "c3.doc"}) {
        QFile file(files.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a document\n");
        paths.append(file.fileName());
    }
    MainWindow& w = *window_;
    w.show();
    FileDialogs::queue_answer(paths.join(QLatin1Char('\n')));
    QTest::mouseClick(widget<QPushButton>(&w, "btn_add"), Qt::LeftButton);
    widget<QLineEdit>(&w, "txt_course_code")->setText(QStringLiteral("CS11"));
    widget<QLineEdit>(&w, "txt_lecturer")->setText(QStringLiteral("Dr. M"));
    auto* summary = widget<QPushButton>(&w, "btn_class_summary");
    // isHidden() asks about the button itself. isVisible() would also be false just because its
    // page is not the current one, and so would prove nothing here.
    QVERIFY(summary->isHidden());

    QStringList during;
    // Connected before the run starts, so no row is missed. Sender and receiver share a thread, so
    // the lambda runs within the insertion and records the button's state at that moment.
    connect(widget<QTableView>(&w, "results_table")->model(), &QAbstractItemModel::rowsInserted, this,
            [&] { during.append(summary->isHidden() ? QStringLiteral("hidden") : QStringLiteral("shown")); });
    QString at_end;
    // Records the state while the end message is up: the button must already be visible by then.
    MessageCapture capture([&](ModernDialog*) { at_end = summary->isVisible() ? QStringLiteral("shown") : QString(); });
    QTest::mouseClick(widget<QPushButton>(&w, "btn_run"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(capture.messages.size(), 1, RUN_TIMEOUT_MS);
    // Three entries for three files: the rows arrive one at a time, and the button is hidden at
    // each.
    QCOMPARE(during, (QStringList{QStringLiteral("hidden"), QStringLiteral("hidden"), QStringLiteral("hidden")}));
    QCOMPARE(at_end, QStringLiteral("shown"));

    // It summarises that run: three files, none marked, under the run's course.
    QString title;
    QString figures;
    QVERIFY(open_summary([&](ClassSummaryDialog* dialog) {
        title = dialog->windowTitle();
        figures = dialog->lbl_figures->text();
    }));
    QCOMPARE(title, QStringLiteral("Class Summary \u2014 CS11"));
    // All three files failed, so the summary says so instead of giving a mean of 0.
    QCOMPARE(figures, QStringLiteral("No file could be marked."));
}

void TestEvidenceAndSummary::summary_shows_the_class()
{
    add_class();
    show_results();
    QString title;
    QString figures;
    QVector<int> bands;
    QString text;
    QWidget* parent = nullptr;
    QStringList buttons;
    QVERIFY(open_summary([&](ClassSummaryDialog* dialog) {
        title = dialog->windowTitle();
        figures = dialog->findChild<QLabel*>(QStringLiteral("lbl_figures"))->text();
        bands = dialog->findChild<GradeDistributionChart*>()->bands();
        auto* view = dialog->findChild<QTextEdit*>(QStringLiteral("txt_audit"));
        // Inside a lambda QVERIFY returns from the lambda alone. The text would then stay empty
        // and the comparisons below would fail as well.
        QVERIFY(view->isReadOnly());
        text = view->toPlainText();
        parent = dialog->parentWidget();
        for (const char* name : {"btn_save_pdf", "btn_save_csv", "btn_close"})
            buttons.append(dialog->findChild<QPushButton*>(QLatin1String(name))->text());
    }));
    QCOMPARE(title, QStringLiteral("Class Summary \u2014 CS101"));
    QCOMPARE(parent, static_cast<QWidget*>(window_.get()));
    // (91 + 64 + 48) / 3 is 67.67, shown as 67.7; the median is the middle grade, 64. The unmarked
    // file does not count: as a 0 it would bring the mean down to 50.75.
    QCOMPARE(figures, QStringLiteral("Grades of 3 marked files: mean 67.7, median 64.0, highest 91, lowest 48."));
    // Ten bands of ten points: 48 falls into index 4, 64 into index 6 and 91 into index 9, which
    // takes 90 to 100.
    QCOMPARE(bands, (QVector<int>{0, 0, 0, 0, 1, 0, 1, 0, 0, 1}));
    QCOMPARE(buttons, (QStringList{QStringLiteral("Save PDF"), QStringLiteral("Save CSV"), QStringLiteral("Close")}));

    // The rest of the audit's text, as class_audit_text words it, without what the chart shows.
    const QString audit = class_audit_text(class_audit(run()->results()));
    QVERIFY(audit.startsWith(QStringLiteral("Class Summary\n") + figures + QLatin1Char('\n')));
    QVERIFY(text.startsWith(QStringLiteral("Font Name: 2 of 3 lost 15 pts.")));
    // The view's text is the audit's tail word for word, except for the final newline.
    QVERIFY(audit.endsWith(text + QLatin1Char('\n')));
    // The line of the top band stands for the band list, which belongs to the chart and must not
    // appear again as text.
    QVERIFY(!text.contains(QStringLiteral("90-100: ")));
    QVERIFY(
        text.contains(QStringLiteral("Could not be marked (1):\n  s3 (s3.pdf): The PDF file is password-protected")));
    QVERIFY(text.contains(QStringLiteral("Students with more than one file (1):\n  s2: s2.docx, s2.pdf")));
}

void TestEvidenceAndSummary::summary_of_nothing_marked()
{
    add(QStringLiteral("s3.pdf"), unmarked_result(QStringLiteral("Not a PDF")));
    end_run();
    show_results();
    QString figures;
    QString text;
    QVector<int> bands;
    QVERIFY(open_summary([&](ClassSummaryDialog* dialog) {
        figures = dialog->lbl_figures->text();
        text = dialog->txt_audit->toPlainText();
        bands = dialog->chart->bands();
    }));
    QCOMPARE(figures, QStringLiteral("No file could be marked."));
    // Ten zeros and not an empty list: the chart keeps its bands when there is nothing to count.
    QCOMPARE(bands, QVector<int>(10, 0));
    // The parts about lost points and repeated students are left out altogether when they have
    // nothing to list.
    QCOMPARE(text, QStringLiteral("Could not be marked (1):\n  s3 (s3.pdf): Not a PDF"));
}

void TestEvidenceAndSummary::summary_saves_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("name");
    QTest::addRow("Save PDF") << QStringLiteral("btn_save_pdf") << QStringLiteral("audit.pdf");
    QTest::addRow("Save CSV") << QStringLiteral("btn_save_csv") << QStringLiteral("audit.csv");
    // The name has no extension, so the file expected is audit.csv.
    QTest::addRow("Save CSV, extension added") << QStringLiteral("btn_save_csv") << QStringLiteral("audit");
}

void TestEvidenceAndSummary::summary_saves()
{
    QFETCH(QString, button);
    QFETCH(QString, name);
    add_class();
    show_results();
    const QString answer = out_.filePath(name);
    // Works out the file that should appear: "audit" becomes "audit.csv", while a name that has a
    // dot stays as it is.
    const QString path = name.contains(QLatin1Char('.')) ? answer : answer + QStringLiteral(".csv");
    // Two of the rows write audit.csv into the shared folder. Without this the later one could
    // pass on the earlier one's file.
    QFile::remove(path);
    FileDialogs::queue_answer(answer);
    MessageCapture capture;
    QVERIFY(open_summary([&](ClassSummaryDialog* dialog) {
        QTest::mouseClick(dialog->findChild<QPushButton*>(button), Qt::LeftButton);
        // Waited for inside the lambda, while the dialog is still open, because the write ends on
        // another thread and its outcome is reported through the dialog.
        QTRY_COMPARE(capture.messages.size(), 1);
    }));
    QCOMPARE(capture.messages.size(), 1);
    QCOMPARE(capture.messages.first().type, QStringLiteral("info"));
    QCOMPARE(capture.messages.first().text, QStringLiteral("Class summary saved to ") + path);

    const QByteArray bytes = read_file(path);
    if (button == QLatin1String("btn_save_pdf")) {
        QCOMPARE(FileDialogs::last_request().filter, QStringLiteral("PDF Files (*.pdf)"));
        // The signature at the start is enough to tell that a PDF was written; its contents are
        // not compared here.
        QVERIFY(bytes.startsWith("%PDF-"));
        return;
    }
    QCOMPARE(FileDialogs::last_request().filter, QStringLiteral("CSV Files (*.csv)"));
    const QStringList rows = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(rows.size(), 5);  // the header, then one row per file in the run's order
    QVERIFY(rows.at(0).startsWith(QStringLiteral("Student,File,Grade,Font Name,Font Name cause")));
    QStringList firsts;
    // Takes the first three fields, student, file and grade. Cutting at commas works because none
    // of these values contains one.
    for (const QString& row : rows.mid(1))
        firsts.append(row.section(QLatin1Char(','), 0, 2));
    // s3's file could not be marked: no grade, not a 0.
    QCOMPARE(firsts, (QStringList{QStringLiteral("s1,s1.docx,91"), QStringLiteral("s2,s2.docx,64"),
                                  QStringLiteral("s3,s3.pdf,"), QStringLiteral("s2,s2.pdf,48")}));
}

void TestEvidenceAndSummary::summary_save_failure_is_said_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("where");
    QTest::addRow("PDF into a missing folder") << QStringLiteral("btn_save_pdf") << QStringLiteral("missing/a.pdf");
    QTest::addRow("CSV into a missing folder") << QStringLiteral("btn_save_csv") << QStringLiteral("missing/a.csv");
    // Refused even to root: the folder is a file.
    QTest::addRow("PDF under a file") << QStringLiteral("btn_save_pdf") << QStringLiteral("plain.txt/a.pdf");
    QTest::addRow("CSV under a file") << QStringLiteral("btn_save_csv") << QStringLiteral("plain.txt/a.csv");
}

void TestEvidenceAndSummary::summary_save_failure_is_said()
{
    QFETCH(QString, button);
    QFETCH(QString, where);
    // Makes plain.txt an ordinary file, so that a path below it cannot be created. The rows with
    // the missing folder do not use it.
    QFile plain(out_.filePath(QStringLiteral("plain.txt")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    add_class();
    show_results();
    const QString path = out_.filePath(where);
    FileDialogs::queue_answer(path);
    MessageCapture capture;
    QVERIFY(open_summary([&](ClassSummaryDialog* dialog) {
        QTest::mouseClick(dialog->findChild<QPushButton*>(button), Qt::LeftButton);
        QTRY_COMPARE(capture.messages.size(), 1);
    }));
    QCOMPARE(capture.messages.size(), 1);
    QCOMPARE(capture.messages.first().type, QStringLiteral("error"));
    QCOMPARE(capture.messages.first().title, QStringLiteral("Error"));
    // The path must be named in the message; the system's reason that follows it varies and is
    // shown only when the check fails.
    QVERIFY2(
        capture.messages.first().text.startsWith(QStringLiteral("Could not write '") + path + QStringLiteral("': ")),
        qPrintable(capture.messages.first().text));
    // A failed save leaves nothing under the name that was asked for.
    QVERIFY(!QFile::exists(path));
}

void TestEvidenceAndSummary::summary_save_cancelled_writes_nothing()
{
    add_class();
    show_results();
    // One empty answer for each of the two buttons; an empty path is how a cancelled dialog
    // replies.
    FileDialogs::queue_answer(QString());
    FileDialogs::queue_answer(QString());
    MessageCapture capture;
    QVERIFY(open_summary([&](ClassSummaryDialog* dialog) {
        QTest::mouseClick(dialog->btn_save_pdf, Qt::LeftButton);
        // Clicked second, so a last request with the CSV filter shows that this button also got as
        // far as asking.
        QTest::mouseClick(dialog->btn_save_csv, Qt::LeftButton);
    }));
    QVERIFY(capture.messages.isEmpty());
    // Both asked; neither went on to write or to say it had.
    QCOMPARE(FileDialogs::last_request().filter, QStringLiteral("CSV Files (*.csv)"));
}

void TestEvidenceAndSummary::summary_writes_off_the_window_thread_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("name");
    QTest::addRow("Save PDF") << QStringLiteral("btn_save_pdf") << QStringLiteral("audit.pdf");
    QTest::addRow("Save CSV") << QStringLiteral("btn_save_csv") << QStringLiteral("audit.csv");
}

// The summary is written on a thread other than the window's; meanwhile its button waits, reading
// "Saving…", and nothing is said until the file is there.
void TestEvidenceAndSummary::summary_writes_off_the_window_thread()
{
    QFETCH(QString, button);
    QFETCH(QString, name);
    add_class();
    show_results();
    const QString path = out_.filePath(name);
    QFile::remove(path);
    FileDialogs::queue_answer(path);
    MessageCapture capture;
    // Set up before the click, so that it catches the writer. It holds the writing thread until
    // open() is called, which gives the test a steady moment to look at the dialog.
    WriteGate gate;
    QString label;
    QString label_while;
    // These three start at the value that fails, so they pass only if the lambda really got as far
    // as reading them.
    bool enabled_while = true;
    bool said_while = true;
    bool there_while = true;
    QVERIFY(open_summary([&](ClassSummaryDialog* dialog) {
        auto* target = dialog->findChild<QPushButton*>(button);
        label = target->text();
        QTest::mouseClick(target, Qt::LeftButton);
        // From here the write is under way and held. That this wait goes on processing events also
        // shows that the window's thread is not blocked by it.
        QTRY_VERIFY(gate.entered());
        label_while = target->text();
        enabled_while = target->isEnabled();
        said_while = !capture.messages.isEmpty();
        there_while = QFile::exists(path);
        // Must come before the wait for the message: a writer still held could not finish, and the
        // wait would run out.
        gate.open();
        QTRY_COMPARE(capture.messages.size(), 1);
        // Once the outcome is told the button is back as it was, label and all, ready for another
        // save.
        QCOMPARE(target->text(), label);
        QVERIFY(target->isEnabled());
    }));
    // Checked on its own because a null pointer would also differ from the current thread and let
    // the next check pass.
    QVERIFY(gate.writer());
    QVERIFY(gate.writer() != QThread::currentThread());
    QCOMPARE(label_while, QStringLiteral("Saving\u2026"));
    QVERIFY(!enabled_while);
    QVERIFY(!said_while);
    QVERIFY(!there_while);
    QCOMPARE(capture.messages.size(), 1);
    QCOMPARE(capture.messages.first().text, QStringLiteral("Class summary saved to ") + path);
    QVERIFY(QFile::exists(path));
}

void TestEvidenceAndSummary::summary_closed_mid_write_data()
{
    // The same two rows, button and file name, serve both tests.
    summary_writes_off_the_window_thread_data();
}

// The dialog closed while its summary is written: the file is written whole, nothing is said to the
// dialog that has gone, and no temporary file is left.
void TestEvidenceAndSummary::summary_closed_mid_write()
{
    QFETCH(QString, button);
    QFETCH(QString, name);
    add_class();
    show_results();
    const QString path = out_.filePath(name);
    QFile::remove(path);
    FileDialogs::queue_answer(path);
    MessageCapture capture;
    // Turns null when the dialog is destroyed, which lets the test wait for that without touching
    // a dead object.
    QPointer<ClassSummaryDialog> gone;
    {
        // Lives in a block of its own, so it outlasts the dialog, whose destruction opens it, and
        // is gone before the file is read.
        WriteGate gate;
        QVERIFY(open_summary([&](ClassSummaryDialog* dialog) {
            gone = dialog;
            QTest::mouseClick(dialog->findChild<QPushButton*>(button), Qt::LeftButton);
            // The dialog may go only after the writer has begun; otherwise it could close before
            // there was a write to interrupt.
            QTRY_VERIFY(gate.entered());
            // The write goes on only once the dialog is being deleted: its outcome comes to nothing.
            QObject::connect(dialog->btn_close, &QObject::destroyed, [&gate] { gate.open(); });
        }));
        QTRY_VERIFY(!gone);
    }
    QVERIFY(capture.messages.isEmpty());
    // Read without a further wait: the file has to be complete by the time the block above has
    // ended.
    const QByteArray bytes = read_file(path);
    if (button == QLatin1String("btn_save_pdf")) {
        QVERIFY(bytes.startsWith("%PDF-"));
        // "%%EOF" is the marker that closes a PDF, so with the signature at the start it shows the
        // file was not cut short. Trimming allows for a line end after it.
        QVERIFY(bytes.trimmed().endsWith("%%EOF"));
    } else {
        // A header and four files give five rows, so a CSV cut off early would come up short.
        QCOMPARE(QString::fromUtf8(bytes).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).size(), 5);
    }
    // Names that begin with a dot count as hidden on Unix, so QDir::Hidden is needed; without it
    // the list would be empty even with a file left behind.
    QCOMPARE(QDir(out_.path()).entryList({QStringLiteral(".brinmoor-*")}, QDir::Files | QDir::Hidden), QStringList());
}

// Supplies main() with a QApplication, which widgets need. The moc output is included after it
// because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestEvidenceAndSummary)
#include "test_evidence_and_summary.moc"
