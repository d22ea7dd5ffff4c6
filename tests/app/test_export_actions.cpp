/*
 * Drives a real main window through its exports (one receipt as PDF, receipts for the whole class,
 * a CSV grade sheet) and checks the files, dialogs and messages that result. A typical test puts
 * results into the window's run, queues the answer its file dialog will give, starts a
 * MessageCapture and then clicks; the answer has to be queued first, because the dialog is asked
 * during the click. Files are written on another thread, so a test that expects a write waits for
 * the closing message before it reads the disk, while cancellations and refusals are checked at
 * once. What was written is read back as PDF text through PdfProbe, as raw bytes or as a folder
 * listing. Window, database and dialog answers are set up anew around each test function and each
 * of its data rows.
 */
#include "app/export_actions.h"
#include "app/grading_run.h"
#include "app/main_window.h"
#include "app/widget_lookup.h"
#include "pages/results_page.h"
#include "paths/path_manager.h"
#include "reports/pdf_probe.h"
#include "reports/receipt.h"
#include "support/breakdown_entries.h"
#include "support/message_capture.h"
#include "support/results_table.h"
#include "support/temp_database.h"
#include "support/write_gate.h"
#include "ui/file_dialogs.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

// A file that cannot be opened gives the same empty array as an empty file. The callers compare
// with text that is not empty, so a missing file still fails their checks.
QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList files_in(const QString& dir)
{
    // Hidden ones too: a temporary file left behind shows.
    return QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The text of the receipt's run that starts with `prefix`, or a note that there is none.
QString receipt_line(const QString& path, const QString& prefix)
{
    const PdfProbe pdf(path);
    // The two notes differ, and neither looks like a receipt line, so a failed QCOMPARE shows in
    // its output whether the PDF could not be read or only the line was absent.
    if (!pdf.loaded())
        return QStringLiteral("(no PDF at %1)").arg(path);
    const PdfProbe::Run* run = pdf.find(prefix);
    // The text goes back as a QString of its own, so the caller does not depend on the probe,
    // which ends with this function.
    return run ? run->text : QStringLiteral("(no line %1)").arg(prefix);
}

// A test answer that no export may take: if a dialog was shown, it is gone from the queue.
const QString UNTOUCHED = QStringLiteral("/untouched/answer");

}  // namespace

// Qt Test calls the private slots by name: a slot ending in _data fills the table for the slot
// without that ending, which then runs once per row. The helpers above the slots act on the
// current window_, so they work only between init and cleanup.
class TestExportActions : public QObject
{
    Q_OBJECT

    QTemporaryDir assets_;
    // Declared before window_, so that even without cleanup the window would be destroyed first
    // and the database after it.
    std::unique_ptr<TempDatabase> database_;
    std::unique_ptr<MainWindow> window_;
    QList<QUrl> opened_;  // what "Open Folder" opened

    // Looked up by object name at each call and not kept, since every test has a new window and a
    // stored pointer would dangle.
    GradingRun* run() const { return widget<GradingRun>(window_.get(), "grading_run"); }

    // A result as the worker hands it over: kept, stored, given its row; the export buttons show as
    // at the end of a run.
    void add(const QString& filename, int grade, const Breakdown& breakdown = {},
             const QString& course = QStringLiteral("CS101"))
    {
        GradingResult result;
        result.grade = grade;
        result.feedback = QStringLiteral("Grading Complete. See breakdown for details.");
        result.breakdown = breakdown;
        result.course_code = course;
        // The path need not exist: these exports take the student's name from the file name and
        // the submission itself is not read. Rows follow the order of the calls, so the first
        // result added is row 0.
        run()->add_result({SubmissionInput::of_file(QStringLiteral("/submissions/") + filename), result});
        // No grading run takes place here, so the step that shows the buttons at its end has to be
        // made by hand.
        widget<ResultsPage>(window_.get(), "page_results")->show_export_buttons();
    }

    void click_receipt(int row)
    {
        auto* table = widget<QTableView>(window_.get(), "results_table");
        // A failed QVERIFY returns from this helper only, not from the test. The click is then
        // left out, and the test goes on to fail where it waits for its message or compares the
        // dialog's request.
        QVERIFY(receipt_enabled(table, row));
        ::click_receipt(table, row);
    }
    // QPushButton::click() does nothing on a disabled button but does not need the window to be
    // shown, so these tests can run with a window that was never made visible.
    void click_batch() { widget<QPushButton>(window_.get(), "btn_batch")->click(); }
    void click_csv() { widget<QPushButton>(window_.get(), "btn_csv")->click(); }

    // Grades 90, 85, 85, 70, one of them with a dotted name.
    void add_class()
    {
        // The four become rows 0 to 3, with the positions 1, 2, 2 and 4 of 4. Many tests below
        // rely on this order and on s2 being the one with a breakdown entry.
        add(QStringLiteral("s1.docx"), 90);
        add(QStringLiteral("s2.docx"), 85,
            {entry(QStringLiteral("Font Size"), QStringLiteral("0/15"),
                   QStringLiteral("Lost 15 pts: Incorrect size detected."))});
        // Only the last suffix is to be dropped: the student is "s3.final", and the receipt
        // "s3.final.pdf".
        add(QStringLiteral("s3.final.docx"), 85);
        add(QStringLiteral("s4.pdf"), 70);
    }

    QLineEdit* lecturer_field() const { return widget<QLineEdit>(window_.get(), "txt_lecturer"); }
    void set_lecturer(const QString& name)
    {
        // Typed keys add to what the field holds, so without this a second name would be joined to
        // the first.
        lecturer_field()->clear();
        // Typed key by key; each key carries its character, so text beyond ASCII is typed too.
        for (const QChar c : name)
            QTest::sendKeyEvent(QTest::Click, lecturer_field(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }

private slots:
    // The asset folder is an empty one of the test's own, set before the first window is made, so
    // the results do not depend on files installed on the machine.
    void initTestCase() { PathManager::set_asset_dir(assets_.path()); }
    // Undoes the program-wide setting before assets_ deletes its folder, so that no path to a
    // deleted folder stays behind.
    void cleanupTestCase() { PathManager::set_asset_dir(QString()); }

    // Qt Test runs this before every test function and every data row. The database comes before
    // the window, in the reverse of the order in which cleanup takes them down.
    void init()
    {
        FileDialogs::clear_answers();
        opened_.clear();
        // Records the request instead of starting a file manager. The lambda holds this object's
        // pointer, so cleanup takes it out again.
        set_folder_opener([this](const QUrl& url) { opened_.append(url); });
        database_ = std::make_unique<TempDatabase>();
        window_ = std::make_unique<MainWindow>();
        // The default lecturer that the receipt tests expect to find printed; a test that needs
        // another name types over it.
        set_lecturer(QStringLiteral("Dr. Ada Lovelace"));
    }
    // Runs after a failed test as well, so an answer left in the queue cannot reach the next
    // test's dialog. The window may already be gone, as in window_closed_mid_write; resetting an
    // empty unique_ptr does nothing.
    void cleanup()
    {
        window_.reset();
        database_.reset();
        FileDialogs::clear_answers();
        set_folder_opener({});
    }

    // An expected position is one more than the number of higher grades. In 90, 85, 85, 70 only
    // the 90 is above 85, so both 85s are "2 of 4"; three grades are above 70, so it is "4 of 4"
    // and place 3 stays empty.
    void calculate_stats_data()
    {
        QTest::addColumn<QVector<int>>("grades");
        QTest::addColumn<int>("grade");
        QTest::addColumn<QString>("position");
        QTest::addColumn<QString>("level");
        const QVector<int> tied{90, 85, 85, 70};
        QTest::addRow("90 of a tie list")
            << tied << 90 << QStringLiteral("1 of 4") << QStringLiteral("Level 1 (Distinction)");
        QTest::addRow("85 shares second")
            << tied << 85 << QStringLiteral("2 of 4") << QStringLiteral("Level 1 (Distinction)");
        QTest::addRow("70 is fourth") << tied << 70 << QStringLiteral("4 of 4")
                                      << QStringLiteral("Level 2 (Credit/Pass)");
        // 50 and the 49 in the next row sit on either side of the border between Level 2 and Level
        // 3, so a shift of one mark in either direction fails one of the two rows.
        QTest::addRow("50 alone") << QVector<int>{50} << 50 << QStringLiteral("1 of 1")
                                  << QStringLiteral("Level 2 (Credit/Pass)");
        QTest::addRow("49 below a 71") << QVector<int>{71, 49} << 49 << QStringLiteral("2 of 2")
                                       << QStringLiteral("Level 3 (Below Standard)");
    }
    void calculate_stats()
    {
        QFETCH(QVector<int>, grades);
        QFETCH(int, grade);
        QFETCH(QString, position);
        QFETCH(QString, level);
        MarkedBatch results;
        for (const int g : grades) {
            GradingResult result;
            result.grade = g;
            // The number is the batch's size before the append, giving s0, s1 and so on. The names
            // have to differ, because a student with two files counts only once.
            const QString name = QStringLiteral("s%1").arg(results.size());
            results.append({SubmissionInput::of_file(name + QStringLiteral(".docx")), result});
        }
        // The leading :: is needed, since this slot has the same name as the function under test
        // and would hide it.
        QCOMPARE(::calculate_stats(results, grade), qMakePair(position, level));
    }

    // The receipt's dialog proposes a folder of its own beside the submissions, never a
    // submission; a submission or any other document chosen in it is refused and left as it is.
    void single_receipt_never_over_a_document_data()
    {
        QTest::addColumn<QString>("chosen");  // in the class folder
        QTest::addRow("the student's own PDF") << QStringLiteral("S1004.pdf");
        QTest::addRow("another student's DOCX") << QStringLiteral("S1001.docx");
        QTest::addRow("a PDF that was not queued") << QStringLiteral("notes.pdf");
    }
    void single_receipt_never_over_a_document()
    {
        QFETCH(QString, chosen);
        QTemporaryDir folder;
        const QDir dir(folder.path());
        // Three documents lie in the folder, but only S1004.pdf is added to the run below. The
        // other two rows therefore show that a file is refused even when it is not among the
        // results.
        for (const char* name : {"S1004.pdf", "S1001.docx", "notes.pdf"}) {
            QFile file(dir.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The QFile closes at the end of each pass, so the content is on disk before the
            // export looks at it.
            file.write("the student's work");
        }
        // With a start folder set, the proposed path is absolute and lies inside it; without one,
        // as in single_receipt, only the bare file name is proposed.
        FileDialogs::set_start_folder(folder.path());
        GradingResult result;
        result.grade = 21;
        result.course_code = QStringLiteral("CS101");
        run()->add_result({SubmissionInput::of_file(dir.filePath(QStringLiteral("S1004.pdf"))), result});
        widget<ResultsPage>(window_.get(), "page_results")->show_export_buttons();

        // The answer ignores the proposal, as a user would who picks an existing document in the
        // dialog.
        FileDialogs::queue_answer(dir.filePath(chosen));
        MessageCapture capture;
        click_receipt(0);
        // Put back before the first comparison: a failing QCOMPARE returns from the test at once,
        // and the setting would otherwise stay for the tests that follow.
        FileDialogs::set_start_folder(QString());
        // The proposal is built from the start folder, a "receipts-" folder with the course code,
        // and the student's name with ".pdf".
        QCOMPARE(FileDialogs::last_request().dir, dir.filePath(QStringLiteral("receipts-CS101/S1004.pdf")));
        // Compared without waiting: the refusal has to come during the click, before any write is
        // started.
        QCOMPARE(capture.messages.size(), 1);
        QCOMPARE(capture.messages.first().type, QStringLiteral("error"));
        QCOMPARE(read_file(dir.filePath(chosen)), QByteArray("the student's work"));
    }

    void single_receipt()
    {
        add_class();
        QTemporaryDir out;
        // Neither the student's name nor the proposed one, so the test shows that the file goes to
        // the path the dialog returned. The blank in it must survive too.
        const QString path = QDir(out.path()).filePath(QStringLiteral("chosen name.pdf"));
        FileDialogs::queue_answer(path);
        MessageCapture capture;
        click_receipt(2);
        // The write ends on another thread and its message arrives through the event loop, which
        // QTRY_COMPARE keeps running while it waits. Before this point the file may not be
        // complete.
        QTRY_COMPARE(capture.messages.size(), 1);

        const FileDialogs::Request request = FileDialogs::last_request();
        QCOMPARE(request.caption, QStringLiteral("Save Receipt"));
        QCOMPARE(request.dir, QStringLiteral("s3.final.pdf"));
        QCOMPARE(request.filter, QStringLiteral("PDF Files (*.pdf)"));

        // The listing includes hidden files, so this also shows that the write left no temporary
        // file next to the receipt.
        QCOMPARE(files_in(out.path()), QStringList{QStringLiteral("chosen name.pdf")});
        const QStringList expected{
            QStringLiteral("Student Number: s3.final"), QStringLiteral("Class Position: 2 of 4"),
            QStringLiteral("Overall Grade: 85 / 100"),  QStringLiteral("Achievement: Level 1 (Distinction)"),
            QStringLiteral("Course Code: CS101"),       QStringLiteral("Lecturer: Dr. Ada Lovelace"),
        };
        // The whole line serves both as the prefix to find and as the text to match, so a run that
        // goes on after the expected words fails as well.
        for (const QString& line : expected)
            QCOMPARE(receipt_line(path, line), line);

        QCOMPARE(capture.messages.size(), 1);
        QCOMPARE(capture.messages.first().title, QStringLiteral("Success"));
        QCOMPARE(capture.messages.first().text, QStringLiteral("Receipt saved to ") + path);
        QCOMPARE(capture.messages.first().type, QStringLiteral("info"));
    }

    // The receipt prints the run's course code, which the run attaches to each result.
    void single_receipt_prints_the_run_course()
    {
        // Calls the export with a batch built by hand instead of the run's own, so the course code
        // can only come from the results passed in.
        MarkedBatch results;
        for (const int grade : {90, 85}) {
            GradingResult result;
            result.grade = grade;
            result.course_code = QStringLiteral("CS101");
            const QString name = QStringLiteral("s%1").arg(grade);
            // Both results share one path and get their student names by hand. The receipt must
            // therefore take the number from the input's student field: row 1 prints "s85", not
            // the "s" of the file name.
            MarkedSubmission marked{SubmissionInput::of_file(QStringLiteral("/submissions/s.docx")), result};
            marked.input.student = name;
            marked.input.display = name;
            results.append(marked);
        }
        QTemporaryDir out;
        const QString path = QDir(out.path()).filePath(QStringLiteral("r.pdf"));
        FileDialogs::queue_answer(path);
        MessageCapture capture;
        ::save_single_receipt(window_.get(), results, 1, QStringLiteral("Dr. Who"));
        QTRY_COMPARE(capture.messages.size(), 1);
        QCOMPARE(receipt_line(path, QStringLiteral("Course Code:")), QStringLiteral("Course Code: CS101"));
        QCOMPARE(receipt_line(path, QStringLiteral("Student Number:")), QStringLiteral("Student Number: s85"));
    }

    // Each button reaches its own export: the dialog it opens, and for a row's receipt, that row's
    // student. Cancelled, so nothing is written.
    void buttons_reach_their_export_data()
    {
        // The proposed name is left empty for the folder dialog, where the test then checks the
        // caption alone.
        QTest::addColumn<int>("row");  // -1: a button of the page, not of a row
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("proposed");
        QTest::addRow("Export CSV") << -1 << QStringLiteral("btn_csv") << QStringLiteral("Export CSV")
                                    << QStringLiteral("grades.csv");
        QTest::addRow("Generate All Receipts")
            << -1 << QStringLiteral("btn_batch") << QStringLiteral("Select Folder for All Receipts") << QString();
        QTest::addRow("row 0's receipt") << 0 << QString() << QStringLiteral("Save Receipt")
                                         << QStringLiteral("s1.pdf");
        QTest::addRow("row 1's receipt") << 1 << QString() << QStringLiteral("Save Receipt")
                                         << QStringLiteral("s2.pdf");
        QTest::addRow("row 3's receipt") << 3 << QString() << QStringLiteral("Save Receipt")
                                         << QStringLiteral("s4.pdf");
    }
    // Uses real mouse events, unlike the click helpers, so a button that is hidden, or a cell that
    // lies outside the visible part of the table, does not pass.
    void buttons_reach_their_export()
    {
        QFETCH(int, row);
        QFETCH(QString, button);
        QFETCH(QString, caption);
        QFETCH(QString, proposed);
        add_class();
        window_->show();
        widget<QPushButton>(window_.get(), "btn_nav_results")->click();
        // Positions and visibility are reliable only once the window is on screen and laid out, so
        // the geometry checks below have to wait for this.
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        auto* table = widget<QTableView>(window_.get(), "results_table");
        // A null target stands for a row's receipt, and both branches below depend on it.
        QPushButton* target = row < 0 ? widget<QPushButton>(window_.get(), qPrintable(button)) : nullptr;
        if (target)
            QVERIFY(target->isVisible());
        else
            QVERIFY(table->viewport()->rect().contains(receipt_rect(table, row)));
        // An empty answer is what a cancelled dialog gives.
        FileDialogs::queue_answer(QString());
        MessageCapture capture;
        if (target)
            QTest::mouseClick(target, Qt::LeftButton);
        else
            ::click_receipt(table, row);
        QCOMPARE(FileDialogs::last_request().caption, caption);
        if (!proposed.isEmpty())
            QCOMPARE(FileDialogs::last_request().dir, proposed);
        QVERIFY(capture.messages.isEmpty());
    }

    // Row 1 is s2, the one result of the class with a breakdown entry; its receipt has to show
    // both the name of the criterion and the reason for the lost marks.
    void single_receipt_highlights_its_own_breakdown()
    {
        add_class();
        QTemporaryDir out;
        const QString path = QDir(out.path()).filePath(QStringLiteral("s2.pdf"));
        FileDialogs::queue_answer(path);
        MessageCapture capture;
        click_receipt(1);
        QTRY_COMPARE(capture.messages.size(), 1);
        // The short prefix finds the run, and the comparison then demands the full sentence, so a
        // text that was cut or split over several runs fails.
        QCOMPARE(receipt_line(path, QStringLiteral("Lost 15")),
                 QStringLiteral("Lost 15 pts: Incorrect size detected."));
        QCOMPARE(receipt_line(path, QStringLiteral("Font Size")), QStringLiteral("Font Size"));
    }

    void single_receipt_cancelled()
    {
        add_class();
        FileDialogs::queue_answer(QString());
        MessageCapture capture;
        click_receipt(0);
        QCOMPARE(capture.messages.size(), 0);
        // Proves that the dialog was opened and cancelled; without it, a click that reached
        // nothing would pass as well.
        QCOMPARE(FileDialogs::last_request().caption, QStringLiteral("Save Receipt"));
    }

    // The class fills rows 0 to 3, so -1 and 4 are the nearest values outside either end.
    void single_receipt_unknown_row_data()
    {
        QTest::addColumn<int>("row");
        QTest::addRow("negative") << -1;
        QTest::addRow("past the end") << 4;
    }
    void single_receipt_unknown_row()
    {
        QFETCH(int, row);
        add_class();
        FileDialogs::queue_answer(UNTOUCHED);
        MessageCapture capture;
        // No row has such a button; the export itself must refuse the row.
        ::save_single_receipt(window_.get(), run()->results(), row, lecturer_field()->text());
        QCOMPARE(capture.messages.size(), 0);
        // Asking for a folder takes the next queued answer. Getting UNTOUCHED back means that the
        // export opened no dialog, which would have used it up.
        QCOMPARE(FileDialogs::get_existing_directory(nullptr, QString()), UNTOUCHED);
    }

    // Two ways for a write to fail: the parent folder does not exist, or the target name already
    // belongs to a folder.
    void single_receipt_write_failure_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addRow("missing folder") << QStringLiteral("missing/s1.pdf");
        QTest::addRow("path is a folder") << QStringLiteral("folder");
    }
    void single_receipt_write_failure()
    {
        QFETCH(QString, relative);
        add_class();
        QTemporaryDir out;
        // Made for both rows, although only one uses it as its target, so the same listing is
        // expected at the end of each.
        QVERIFY(QDir(out.path()).mkdir(QStringLiteral("folder")));
        const QString path = QDir(out.path()).filePath(relative);
        FileDialogs::queue_answer(path);
        MessageCapture capture;
        click_receipt(0);

        QTRY_COMPARE(capture.messages.size(), 1);
        QCOMPARE(capture.messages.first().title, QStringLiteral("Error"));
        QCOMPARE(capture.messages.first().type, QStringLiteral("error"));
        // Only the path is looked for, because the reason the system gives differs between
        // platforms. The second argument prints the whole message if the check fails.
        QVERIFY2(capture.messages.first().text.contains(path), qPrintable(capture.messages.first().text));
        // The missing parent folder was not created, and no partly written file was left.
        QCOMPARE(files_in(out.path()), QStringList{QStringLiteral("folder")});
    }

    // The field is read as typed, untrimmed. The line is rebuilt from the words' positions, each gap
    // of a space's width (0.278 of the 10-point size) being a blank, trailing blanks measured from the
    // right margin at 582.
    void lecturer_as_typed_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("printed");
        QTest::addRow("plain") << QStringLiteral("Dr. Who") << QStringLiteral("Lecturer: Dr. Who");
        // The blank after "Lecturer:" and the typed leading one add up to two, and the two typed
        // at the end must stay, although they show only as a distance from the margin.
        QTest::addRow("blanks kept") << QStringLiteral(" Dr.  Who  ") << QStringLiteral("Lecturer:  Dr.  Who  ");
        QTest::addRow("empty") << QString() << QStringLiteral("Lecturer: ");
        // U+E000 is for private use: no font has it, so the text stays in Helvetica with "?".
        QTest::addRow("beyond the fonts")
            << QStringLiteral("Prof. Loj\uE000") << QStringLiteral("Lecturer: Prof. Loj?");
    }
    void lecturer_as_typed()
    {
        QFETCH(QString, typed);
        QFETCH(QString, printed);
        add_class();
        set_lecturer(typed);
        QTemporaryDir out;
        const QString path = QDir(out.path()).filePath(QStringLiteral("r.pdf"));
        FileDialogs::queue_answer(path);
        MessageCapture capture;
        click_receipt(0);
        QTRY_COMPARE(capture.messages.size(), 1);

        const PdfProbe pdf(path);
        // 2.78 points: a gap of 5.56 between two words counts as two blanks.
        const double space = 10 * 0.278;
        QString line;
        double right = 0;
        // Keeps the words on the baseline at 732 that start at 400 or further right, which leaves
        // out whatever else stands on that line to the left. The tolerance of 0.05 allows for
        // rounding in the PDF's numbers.
        for (const PdfProbe::Run& word : pdf.words) {
            if (std::abs(word.baseline - 732) > 0.05 || word.left < 400)
                continue;
            // The first word has nothing before it to measure from, so its distance from the left
            // is not turned into blanks.
            if (!line.isEmpty())
                line += QString(qRound((word.left - right) / space), QLatin1Char(' '));
            line += word.text;
            right = word.right;
        }
        // The line is set against the right margin, so trailing blanks push the last word to the
        // left: one that ends at 576.44 is 5.56 short of 582 and gets two blanks. With an empty
        // name, the one blank after the label is found this way.
        line += QString(qRound((582 - right) / space), QLatin1Char(' '));
        QCOMPARE(line, printed);
        // Printing must not change the field: what was typed, blanks included, is still there
        // afterwards.
        QCOMPARE(lecturer_field()->text(), typed);
    }

    void lecturer_change_applies_to_later_receipts()
    {
        add_class();
        QTemporaryDir out;
        const QString single = QDir(out.path()).filePath(QStringLiteral("single.pdf"));
        MessageCapture capture;
        FileDialogs::queue_answer(single);
        click_receipt(0);
        // The first receipt has to be finished before the name changes, so that the two exports do
        // not overlap.
        QTRY_COMPARE(capture.messages.size(), 1);
        set_lecturer(QStringLiteral("Prof. Grace Hopper"));
        // The batch goes into the same folder. No student is called "single", so the earlier
        // receipt is not overwritten and can still be checked for the old name.
        FileDialogs::queue_answer(out.path());
        click_batch();
        // The capture goes on counting across both exports, hence two.
        QTRY_COMPARE(capture.messages.size(), 2);
        QCOMPARE(receipt_line(single, QStringLiteral("Lecturer:")), QStringLiteral("Lecturer: Dr. Ada Lovelace"));
        QCOMPARE(receipt_line(QDir(out.path()).filePath(QStringLiteral("s1.pdf")), QStringLiteral("Lecturer:")),
                 QStringLiteral("Lecturer: Prof. Grace Hopper"));
    }

    void batch()
    {
        add_class();
        QTemporaryDir out;
        FileDialogs::queue_answer(out.path());
        MessageCapture capture;
        click_batch();
        QTRY_COMPARE(capture.messages.size(), 1);

        QCOMPARE(FileDialogs::last_request().caption, QStringLiteral("Select Folder for All Receipts"));
        // files_in sorts by name, so the order here says nothing about the order of writing.
        QCOMPARE(files_in(out.path()), (QStringList{QStringLiteral("s1.pdf"), QStringLiteral("s2.pdf"),
                                                    QStringLiteral("s3.final.pdf"), QStringLiteral("s4.pdf")}));
        // The two 85s share place 2, and the next is place 4. Each receipt is compared with its
        // own row, so a mix-up of students within the batch would show.
        const struct {
            QString file;
            QString position;
            QString level;
        } expected[] = {
            {QStringLiteral("s1.pdf"), QStringLiteral("1 of 4"), QStringLiteral("Level 1 (Distinction)")},
            {QStringLiteral("s2.pdf"), QStringLiteral("2 of 4"), QStringLiteral("Level 1 (Distinction)")},
            {QStringLiteral("s3.final.pdf"), QStringLiteral("2 of 4"), QStringLiteral("Level 1 (Distinction)")},
            {QStringLiteral("s4.pdf"), QStringLiteral("4 of 4"), QStringLiteral("Level 2 (Credit/Pass)")},
        };
        for (const auto& receipt : expected) {
            const QString path = QDir(out.path()).filePath(receipt.file);
            // chopped(4) removes ".pdf", so "s3.final.pdf" has to contain the student number
            // "s3.final".
            QCOMPARE(receipt_line(path, QStringLiteral("Student Number:")),
                     QStringLiteral("Student Number: ") + receipt.file.chopped(4));
            QCOMPARE(receipt_line(path, QStringLiteral("Class Position:")),
                     QStringLiteral("Class Position: ") + receipt.position);
            QCOMPARE(receipt_line(path, QStringLiteral("Achievement:")),
                     QStringLiteral("Achievement: ") + receipt.level);
            QCOMPARE(receipt_line(path, QStringLiteral("Lecturer:")), QStringLiteral("Lecturer: Dr. Ada Lovelace"));
        }

        QCOMPARE(capture.messages.size(), 1);
        QCOMPARE(capture.messages.first().title, QStringLiteral("Batch Complete"));
        QCOMPARE(capture.messages.first().text, QStringLiteral("Generated 4 receipts in:\n") + out.path());
        QCOMPARE(capture.messages.first().type, QStringLiteral("info"));
    }

    // Two files with the same base name belong to one student, s1. The later one counts even
    // though its grade is lower: 40 is printed, not 90.
    void batch_same_identifier_twice()
    {
        add(QStringLiteral("s1.docx"), 90);
        add(QStringLiteral("s1.pdf"), 40);
        QTemporaryDir out;
        FileDialogs::queue_answer(out.path());
        MessageCapture capture;
        click_batch();
        QTRY_COMPARE(capture.messages.size(), 1);
        QCOMPARE(files_in(out.path()), QStringList{QStringLiteral("s1.pdf")});
        QCOMPARE(receipt_line(QDir(out.path()).filePath(QStringLiteral("s1.pdf")), QStringLiteral("Overall Grade:")),
                 QStringLiteral("Overall Grade: 40 / 100"));
        QCOMPARE(capture.messages.size(), 1);
        // One receipt per student: the counting file's, written once.
        QCOMPARE(capture.messages.first().text, QStringLiteral("Generated 1 receipt in:\n") + out.path());
    }

    // An earlier receipt is replaced; a PDF the program did not write never is.
    void batch_replaces_earlier_receipts()
    {
        add_class();
        QTemporaryDir out;
        // The two old files differ in origin: s1.pdf is a receipt made by the program's own
        // renderer, s2.pdf is some other document that merely begins like a PDF.
        const QString old_path = QDir(out.path()).filePath(QStringLiteral("s1.pdf"));
        const QString document = QDir(out.path()).filePath(QStringLiteral("s2.pdf"));
        {
            // The block closes both files before the export runs, so their content is complete on
            // disk when it is examined.
            QFile old(old_path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            // A grade of 10 is not in the class, so the 90 read afterwards can only come from the
            // new receipt.
            old.write(render_receipt(QStringLiteral("s1"), 10, {}, QString(), QString(), QString(), QString()));
            QFile work(document);
            QVERIFY(work.open(QIODevice::WriteOnly));
            work.write("%PDF-1.4 someone's work");
        }
        FileDialogs::queue_answer(out.path());
        MessageCapture capture;
        click_batch();
        QTRY_COMPARE(capture.messages.size(), 1);
        QCOMPARE(receipt_line(old_path, QStringLiteral("Overall Grade:")), QStringLiteral("Overall Grade: 90 / 100"));
        // Compared byte for byte: a PDF header is not enough for a file to pass as an earlier
        // receipt.
        QCOMPARE(read_file(document), QByteArray("%PDF-1.4 someone's work"));
        // The other three receipts were written, so the refusal appears inside the batch's closing
        // message, with the full path of the document that was kept.
        QVERIFY2(capture.messages.first().text.contains(QStringLiteral("s2.pdf: it would replace the submission '") +
                                                        document + QLatin1Char('\'')),
                 qPrintable(capture.messages.first().text));
    }

    void batch_counts_only_what_was_written()
    {
        add_class();
        QTemporaryDir out;
        // A folder cannot be overwritten by a file, so the write of s2's receipt fails while the
        // other three succeed.
        QVERIFY(QDir(out.path()).mkdir(QStringLiteral("s2.pdf")));  // a folder where a receipt should go
        FileDialogs::queue_answer(out.path());
        MessageCapture capture;
        click_batch();
        QTRY_COMPARE(capture.messages.size(), 1);

        QCOMPARE(files_in(out.path()), (QStringList{QStringLiteral("s1.pdf"), QStringLiteral("s2.pdf"),
                                                    QStringLiteral("s3.final.pdf"), QStringLiteral("s4.pdf")}));
        QVERIFY(QFileInfo(QDir(out.path()).filePath(QStringLiteral("s2.pdf"))).isDir());
        // Positions are worked out over the whole class, not over the receipts that could be
        // written: s4 remains 4 of 4 although only three were produced.
        QCOMPARE(receipt_line(QDir(out.path()).filePath(QStringLiteral("s4.pdf")), QStringLiteral("Class Position:")),
                 QStringLiteral("Class Position: 4 of 4"));
        QCOMPARE(capture.messages.size(), 1);
        QCOMPARE(capture.messages.first().title, QStringLiteral("Batch Complete"));
        // The receipt that was not written is named with the reason.
        const QString text = capture.messages.first().text;
        const QString head =
            QStringLiteral("Generated 3 receipts in:\n") + out.path() + QStringLiteral("\n\nNot written:\ns2.pdf: ");
        // The reason itself depends on the system, so the check asks only that there is one and
        // that it stays on a single line. A further line would mean that another receipt was
        // listed as not written.
        QVERIFY2(text.startsWith(head) && text.size() > head.size() &&
                     !text.mid(head.size()).contains(QLatin1Char('\n')),
                 qPrintable(text));
    }

    // The chosen folder is gone by the time the export looks for it. The message comes during the
    // click, so it is compared without waiting, and the export neither creates the folder nor
    // tries to open it.
    void batch_into_missing_folder()
    {
        add_class();
        QTemporaryDir out;
        const QString folder = QDir(out.path()).filePath(QStringLiteral("gone"));
        FileDialogs::queue_answer(folder);
        MessageCapture capture;
        click_batch();
        QCOMPARE(capture.messages.size(), 1);
        QCOMPARE(capture.messages.first().text, QStringLiteral("Generated 0 receipts in:\n") + folder +
                                                    QStringLiteral("\n\nThe folder no longer exists."));
        QVERIFY(!QFileInfo::exists(folder));
        QVERIFY(opened_.isEmpty());
    }

    // The class's submissions sit in the chosen folder: a PDF submission is never replaced by its
    // own receipt, and the dialog says which was left alone.
    void batch_never_replaces_a_submission()
    {
        QTemporaryDir out;
        const QString submission = QDir(out.path()).filePath(QStringLiteral("s4.pdf"));
        {
            // Closed at the end of the block, so the student's text is on disk before the batch
            // starts.
            QFile file(submission);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("the student's own work");
        }
        add(QStringLiteral("s1.docx"), 90);
        // Built by hand, because add() places its files under "/submissions/", and this submission
        // must lie in the folder that is chosen for the receipts.
        GradingResult result;
        result.grade = 70;
        result.course_code = QStringLiteral("CS101");
        // The same file by another spelling of its path.
        run()->add_result({SubmissionInput::of_file(out.path() + QStringLiteral("/./s4.pdf")), result});
        widget<ResultsPage>(window_.get(), "page_results")->show_export_buttons();
        FileDialogs::queue_answer(out.path());
        MessageCapture capture;
        click_batch();
        QTRY_COMPARE(capture.messages.size(), 1);
        QCOMPARE(read_file(submission), QByteArray("the student's own work"));
        // s1's receipt is written as usual: one refused file does not stop the rest of the batch.
        QCOMPARE(files_in(out.path()), (QStringList{QStringLiteral("s1.pdf"), QStringLiteral("s4.pdf")}));
        QCOMPARE(capture.messages.size(), 1);
        // The path in the message is the plain one, although the submission was added with "/./"
        // in it, so the two spellings were recognised as one file. The count of 1 also asks for
        // "receipt" in the singular.
        QCOMPARE(capture.messages.first().text, QStringLiteral("Generated 1 receipt in:\n") + out.path() +
                                                    QStringLiteral("\n\nNot written:\ns4.pdf: it would replace the "
                                                                   "submission '") +
                                                    submission + QStringLiteral("'"));
    }

    // Both files of S7 sit in the folder: neither is replaced, the receipt is named once, and it is
    // not said to be written twice, since it was not written at all.
    void batch_two_submissions_of_one_student_in_the_folder()
    {
        QTemporaryDir out;
        GradingResult result;
        result.course_code = QStringLiteral("CS101");
        for (const char* name : {"S7.pdf", "S7.pdf"}) {
            const QString path = QDir(out.path()).filePath(QString::fromLatin1(name));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("work");
            // Closed before the result is added, so the export finds the finished file.
            file.close();
            run()->add_result({SubmissionInput::of_file(path), result});
        }
        widget<ResultsPage>(window_.get(), "page_results")->show_export_buttons();
        FileDialogs::queue_answer(out.path());
        MessageCapture capture;
        click_batch();
        QTRY_COMPARE(capture.messages.size(), 1);
        QCOMPARE(capture.messages.size(), 1);
        // Zero takes the plural "receipts", and S7.pdf stands once in the list although the run
        // holds two results for that student.
        QCOMPARE(capture.messages.first().text, QStringLiteral("Generated 0 receipts in:\n") + out.path() +
                                                    QStringLiteral("\n\nNot written:\nS7.pdf: it would replace the "
                                                                   "submission '") +
                                                    QDir(out.path()).filePath(QStringLiteral("S7.pdf")) +
                                                    QStringLiteral("'"));
    }

    // Folder names that contain what QString::arg treats as placeholders. If the path were put
    // into a text and arg called on it again, "%1" or "%2" inside the path would be replaced and
    // the message would show a folder that does not exist.
    void batch_folder_with_placeholders_data()
    {
        QTest::addColumn<QString>("name");
        // newRow and not addRow, which reads its name as a printf format and would take the
        // percent signs for conversions.
        QTest::newRow("marks%2") << QStringLiteral("marks%2");
        QTest::newRow("rec%1%3") << QStringLiteral("rec%1%3");
        QTest::newRow("100%") << QStringLiteral("100%");
    }
    void batch_folder_with_placeholders()
    {
        QFETCH(QString, name);
        add_class();
        QTemporaryDir out;
        const QString folder = QDir(out.path()).filePath(name);
        QVERIFY(QDir().mkpath(folder));
        FileDialogs::queue_answer(folder);
        MessageCapture capture;
        click_batch();
        QTRY_COMPARE(capture.messages.size(), 1);
        QCOMPARE(files_in(folder).size(), 4);
        QCOMPARE(capture.messages.size(), 1);
        QCOMPARE(capture.messages.first().text, QStringLiteral("Generated 4 receipts in:\n") + folder);
    }

    void batch_offers_to_open_the_folder_data()
    {
        QTest::addColumn<bool>("open");
        QTest::addRow("Open Folder") << true;
        QTest::addRow("OK") << false;
    }
    void batch_offers_to_open_the_folder()
    {
        QFETCH(bool, open);
        add_class();
        QTemporaryDir out;
        FileDialogs::queue_answer(out.path());
        QString choices;
        // The handler stands in for the user: it notes both button texts and then clicks one. It
        // uses locals by reference, so choices is declared before the capture and outlives it.
        MessageCapture capture([&](ModernDialog* dialog) {
            QPushButton* first = dialog->findChild<QPushButton*>(QStringLiteral("btn_choice_0"));
            // A failure here leaves only the handler; choices then stays empty, and the comparison
            // after the click fails the test.
            QVERIFY(first);
            choices = first->text() + QLatin1Char('|') + dialog->btn_ok->text();
            QTest::mouseClick(open ? first : dialog->btn_ok, Qt::LeftButton);
        });
        click_batch();
        // The dialog appears only after the background write, so the text is waited for. Its order
        // also fixes that the extra button is the first choice and OK the last.
        QTRY_COMPARE(choices, QStringLiteral("Open Folder|OK"));
        // The folder has to arrive as a local file URL, and OK must close the dialog without
        // opening anything.
        QCOMPARE(opened_, open ? QList<QUrl>{QUrl::fromLocalFile(out.path())} : QList<QUrl>{});
    }

    // A cancelled folder dialog ends the export without a word, so there is no message to wait
    // for.
    void batch_cancelled()
    {
        add_class();
        FileDialogs::queue_answer(QString());
        MessageCapture capture;
        click_batch();
        QCOMPARE(capture.messages.size(), 0);
    }

    void nothing_to_export_data()
    {
        QTest::addColumn<int>("action");
        QTest::addRow("single receipt") << 0;
        QTest::addRow("all receipts") << 1;
        QTest::addRow("grade sheet") << 2;
    }
    // Nothing is added to the run, so there are no rows and no grades. The receipt export is
    // called directly with row 0, as an empty table has no receipt to click.
    void nothing_to_export()
    {
        QFETCH(int, action);
        FileDialogs::queue_answer(UNTOUCHED);
        MessageCapture capture;
        if (action == 0)
            ::save_single_receipt(window_.get(), run()->results(), 0, lecturer_field()->text());
        else if (action == 1)
            click_batch();
        else
            click_csv();
        QCOMPARE(capture.messages.size(), 0);
        // The queued answer is still there, so the export stopped before opening its dialog and
        // did not ask for a place to save nothing.
        QCOMPARE(FileDialogs::get_existing_directory(nullptr, QString()), UNTOUCHED);
    }

    void csv()
    {
        add(QStringLiteral("s1.docx"), 90);
        // The names cover the cases of CSV quoting: a comma puts the field in quotes, and a quote
        // mark in the next name is doubled as well, giving "O""Neil" inside its own pair.
        add(QStringLiteral("Smith, J.docx"), 85);
        add(QStringLiteral("O\"Neil.pdf"), 70);
        // Letters beyond ASCII must come out as UTF-8, only the last suffix is cut so that ".v2"
        // stays, and a grade of 0 is written as a mark, not left blank.
        add(QStringLiteral("Zo\u00EB \u0141.v2.docx"), 0);
        // The second file of s1 replaces the grade of 90 by 100 but keeps the student's first
        // place in the sheet.
        add(QStringLiteral("s1.pdf"), 100);
        QTemporaryDir out;
        const QString path = QDir(out.path()).filePath(QStringLiteral("grades.csv"));
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            // Far longer than the new sheet, so if the file were overwritten without being cut to
            // its new length, a tail of x would remain and the comparison would fail.
            old.write(QByteArray(5000, 'x'));
        }
        FileDialogs::queue_answer(path);
        MessageCapture capture;
        click_csv();
        QTRY_COMPARE(capture.messages.size(), 1);

        const FileDialogs::Request request = FileDialogs::last_request();
        QCOMPARE(request.caption, QStringLiteral("Export CSV"));
        QCOMPARE(request.dir, QStringLiteral("grades.csv"));
        QCOMPARE(request.filter, QStringLiteral("CSV Files (*.csv)"));
        // One row per student: s1's second file is the one that counts.
        QCOMPARE(read_file(path), QByteArray("Student,Marks\r\n"
                                             "s1,100\r\n"
                                             "\"Smith, J\",85\r\n"
                                             "\"O\"\"Neil\",70\r\n"
                                             "Zo\xC3\xAB \xC5\x81.v2,0\r\n"));
        QCOMPARE(files_in(out.path()), QStringList{QStringLiteral("grades.csv")});
        QCOMPARE(capture.messages.size(), 1);
        QCOMPARE(capture.messages.first().title, QStringLiteral("Success"));
        // The path on a line of its own under the sentence.
        QCOMPARE(capture.messages.first().text, QStringLiteral("CSV exported successfully.\n") + path);
        QCOMPARE(capture.messages.first().type, QStringLiteral("info"));
    }

    // The caption shows that the dialog did open, so the silence comes from cancelling and not
    // from a click that went nowhere.
    void csv_cancelled()
    {
        add_class();
        FileDialogs::queue_answer(QString());
        MessageCapture capture;
        click_csv();
        QCOMPARE(capture.messages.size(), 0);
        QCOMPARE(FileDialogs::last_request().caption, QStringLiteral("Export CSV"));
    }

    void csv_write_failure_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addRow("missing folder") << QStringLiteral("missing/grades.csv");
        QTest::addRow("path is a folder") << QStringLiteral("folder");
    }
    void csv_write_failure()
    {
        QFETCH(QString, relative);
        add_class();
        QTemporaryDir out;
        // Serves as the target in one row and as a bystander in the other, so both end with the
        // same listing.
        QVERIFY(QDir(out.path()).mkdir(QStringLiteral("folder")));
        const QString path = QDir(out.path()).filePath(relative);
        FileDialogs::queue_answer(path);
        MessageCapture capture;
        click_csv();
        QTRY_COMPARE(capture.messages.size(), 1);
        QCOMPARE(capture.messages.first().title, QStringLiteral("Error"));
        QCOMPARE(capture.messages.first().type, QStringLiteral("error"));
        // Only the part before the reason is fixed, since the system's wording for the failure
        // varies.
        QVERIFY2(capture.messages.first().text.startsWith(QStringLiteral("Could not write '%1': ").arg(path)),
                 qPrintable(capture.messages.first().text));
        QCOMPARE(files_in(out.path()), QStringList{QStringLiteral("folder")});
    }

    // Each export writes on a thread other than the window's; while it does, its button (for the
    // receipts, "Generate All Receipts" and the rows' receipts) waits, and nothing is said yet.
    void exports_write_off_the_window_thread_data()
    {
        QTest::addColumn<int>("action");  // 0 a row's receipt, 1 all receipts, 2 the grade sheet
        QTest::addColumn<QString>("title");
        QTest::addRow("row receipt") << 0 << QStringLiteral("Success");
        QTest::addRow("all receipts") << 1 << QStringLiteral("Batch Complete");
        QTest::addRow("grade sheet") << 2 << QStringLiteral("Success");
    }
    void exports_write_off_the_window_thread()
    {
        QFETCH(int, action);
        QFETCH(QString, title);
        add_class();
        QTemporaryDir out;
        // The batch is given a folder and the other two a file path, to match the dialog each
        // action opens.
        const QString target = action == 1
                                   ? out.path()
                                   : out.filePath(action == 0 ? QStringLiteral("r.pdf") : QStringLiteral("grades.csv"));
        auto* table = widget<QTableView>(window_.get(), "results_table");
        auto* batch_button = widget<QPushButton>(window_.get(), "btn_batch");
        auto* csv_button = widget<QPushButton>(window_.get(), "btn_csv");
        // Set up before the click, so that it is already in place when the writing thread starts
        // and can hold it there.
        WriteGate gate;
        FileDialogs::queue_answer(target);
        MessageCapture capture;
        if (action == 0)
            click_receipt(0);
        else if (action == 1)
            click_batch();
        else
            click_csv();
        // The window's event loop goes on running while this waits. Once it passes, the writer is
        // held at the gate and the state in mid-write can be examined without a race.
        QTRY_VERIFY(gate.entered());
        QVERIFY(gate.writer() != QThread::currentThread());
        QVERIFY(capture.messages.isEmpty());
        // Both receipt exports block each other, and the grade sheet stands apart: with action 0
        // or 1 the batch button and the rows are disabled while CSV stays enabled, and with action
        // 2 it is the other way round.
        const bool receipts = action < 2;
        QCOMPARE(batch_button->isEnabled(), !receipts);
        QCOMPARE(receipt_enabled(table, 0), !receipts);
        QCOMPARE(csv_button->isEnabled(), receipts);
        gate.open();
        QTRY_COMPARE(capture.messages.size(), 1);
        QCOMPARE(capture.messages.first().title, title);
        // By the time the message is there, the buttons must be usable again, so a user who closes
        // it can export at once.
        QVERIFY(batch_button->isEnabled());
        QVERIFY(receipt_enabled(table, 0));
        QVERIFY(csv_button->isEnabled());
        QVERIFY(!files_in(out.path()).isEmpty());
    }

    // The window closed while an export writes: the write is finished, whole, and its outcome goes
    // nowhere; no temporary file is left beside it.
    void window_closed_mid_write_data() { exports_write_off_the_window_thread_data(); }
    void window_closed_mid_write()
    {
        QFETCH(int, action);
        add_class();
        QTemporaryDir out;
        const QString target = action == 1
                                   ? out.path()
                                   : out.filePath(action == 0 ? QStringLiteral("r.pdf") : QStringLiteral("grades.csv"));
        // Outlives the inner block, so a message sent while the window is torn down would still be
        // caught.
        MessageCapture capture;
        {
            // Declared before the window is reset and still alive while that happens, since the
            // handler below calls it by reference.
            WriteGate gate;
            FileDialogs::queue_answer(target);
            if (action == 0)
                click_receipt(3);
            else if (action == 1)
                click_batch();
            else
                click_csv();
            QTRY_VERIFY(gate.entered());
            // The write goes on only once the window is being deleted: its outcome comes to nothing.
            QObject::connect(widget<ResultsPage>(window_.get(), "page_results"), &QObject::destroyed,
                             [&gate] { gate.open(); });
            // Deleting the window deletes its results page, whose destroyed signal opens the gate.
            // The files are checked right after this block without waiting, so the write must be
            // complete by the time it ends.
            window_.reset();
        }
        QVERIFY(capture.messages.isEmpty());
        if (action == 0) {
            QCOMPARE(files_in(out.path()), QStringList{QStringLiteral("r.pdf")});
            // Row 3 is s4, the last of the class; a readable line from its receipt shows that the
            // PDF is complete and not cut short.
            QCOMPARE(receipt_line(target, QStringLiteral("Class Position:")), QStringLiteral("Class Position: 4 of 4"));
        } else if (action == 1) {
            QCOMPARE(files_in(out.path()), (QStringList{QStringLiteral("s1.pdf"), QStringLiteral("s2.pdf"),
                                                        QStringLiteral("s3.final.pdf"), QStringLiteral("s4.pdf")}));
            QCOMPARE(receipt_line(out.filePath(QStringLiteral("s4.pdf")), QStringLiteral("Class Position:")),
                     QStringLiteral("Class Position: 4 of 4"));
        } else {
            QCOMPARE(files_in(out.path()), QStringList{QStringLiteral("grades.csv")});
            // The whole sheet in the order in which the results were added, so a write broken off
            // half way would show here.
            QCOMPARE(read_file(target), QByteArray("Student,Marks\r\ns1,90\r\ns2,85\r\ns3.final,85\r\ns4,70\r\n"));
        }
    }
};

// QTEST_MAIN supplies the main function with the application object the widgets need. The moc file
// is included below because the class with Q_OBJECT is defined in a .cpp file, not in a header.
QTEST_MAIN(TestExportActions)
#include "test_export_actions.moc"
