#include "app/class_summary_dialog.h"
#include "app/evidence_dialog.h"
#include "app/grading_run.h"
#include "app/lms_export_dialog.h"
#include "app/main_window.h"
#include "app/widget_lookup.h"
#include "grading/evidence.h"
#include "lms/submission_name.h"
#include "pages/graded_assessments_page.h"
#include "reports/pdf_probe.h"
#include "reports/result_summary.h"
#include "storage/database_manager.h"
#include "support/breakdown_entries.h"
#include "support/dialog_observer.h"
#include "support/message_capture.h"
#include "support/raw_database.h"
#include "support/results_table.h"
#include "support/temp_database.h"
#include "ui/file_dialogs.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <memory>

// Results brought back from the database: an assessment's stored results opened from the graded
// assessments page in a window started after they were marked, and everything the results page
// does with them.
namespace {

constexpr int WAIT_MS = 60000;

const QString COURSE = QStringLiteral("CS101");
const QString ESSAY = QStringLiteral("Essay 1");

QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file of a Canvas download, extracted where a run long over put it.
SubmissionInput canvas_input(const QString& entry)
{
    SubmissionInput input;
    input.origin = *parse_canvas_entry(entry);
    input.path = QStringLiteral("/gone/extracted/") + entry;
    input.given = QStringLiteral("/gone/submissions.zip/") + entry;
    input.zip = QStringLiteral("/gone/submissions.zip");
    input.student = student_key(input.origin);
    input.display = display_text(input.origin);
    input.file_name = input.origin.original_name;
    return input;
}

// A marked DOCX whose font lost its marks, with the evidence of where.
GradingResult docx_result(int grade, const char* font)
{
    GradingResult r;
    r.grade = grade;
    r.feedback = QStringLiteral("Grading Complete. See breakdown for details.");
    r.course_code = COURSE;
    r.breakdown = {entry(QStringLiteral("Font Name"), QStringLiteral("0/15"),
                         QStringLiteral("Lost 15 pts: Incorrect font detected.")),
                   entry(QStringLiteral("Font Size"), QStringLiteral("15/15"), QStringLiteral("Correct (12pt)"))};
    r.evidence.kind = Evidence::Kind::Docx;
    r.evidence.paragraphs = 12;
    r.evidence.runs = 30;
    r.evidence.p_font = 0.2;
    r.evidence.p_size = 1.0;
    EvidenceGroup group;
    group.shown = QString::fromUtf8(font);
    group.source = DocxStyles::Source::Own;
    group.count = 24;
    group.places = {{3, QStringLiteral("The third paragraph opens here")}};
    r.evidence.font_name_misses = {group};
    return r;
}

GradingResult unmarked_result(const QString& reason)
{
    GradingResult r;
    r.outcome = GradingResult::Outcome::NotMarked;
    r.feedback = QStringLiteral("Error: ") + reason;
    r.course_code = COURSE;
    r.breakdown = {entry(QStringLiteral("Error"), QStringLiteral("0"), reason)};
    r.evidence.kind = Evidence::Kind::Failure;
    r.evidence.reason = reason;
    return r;
}

// "Essay 1" of CS101 as an earlier session stored it, by student key: two marked DOCX files and
// a PDF that could not be marked, all from a Canvas download.
MarkedBatch essay_results()
{
    MarkedBatch batch{
        {canvas_input(QStringLiteral("smithjohn_4321_98765_Essay 1.docx")), docx_result(81, "Calibri")},
        {canvas_input(QStringLiteral("obrien12pat_LATE_4323_98767_x.docx")), docx_result(47, "Arial")},
        {canvas_input(QStringLiteral("leepat_4330_98770_essay.pdf")),
         unmarked_result(QStringLiteral("The PDF file is password-protected"))},
    };
    for (MarkedSubmission& marked : batch)
        marked.result.assessment = ESSAY;
    return batch;
}

// A double-click as the window system delivers it.
void double_click(QWidget* viewport, const QPoint& at)
{
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
}

QPoint row_centre(const QTableView* table, int row)
{
    return table->visualRect(table->model()->index(row, 0)).center();
}

[[nodiscard]] bool loaded(const MainWindow& window)
{
    return QTest::qWaitFor([&window] { return widget<QLabel>(&window, "lbl_loading")->isHidden(); }, WAIT_MS);
}

GradingRun* run_of(const MainWindow& window)
{
    return widget<GradingRun>(&window, "grading_run");
}

QString pdf_text(const QString& path)
{
    const PdfProbe probe(path);
    return probe.loaded() ? probe.texts().join(QLatin1Char(' ')) : QString();
}

}  // namespace

class TestStoredResults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void every_row_comes_back_data();
    void every_row_comes_back();
    void evidence_is_the_stored_one_data();
    void evidence_is_the_stored_one();
    void receipts_name_the_assessment();
    void grade_sheet_and_class_summary();
    void canvas_export_proposes_the_title();
    void gradebook_column_of_the_title_data();
    void gradebook_column_of_the_title();
    void refused_while_a_run_goes_on();

private:
    // The window of the session after, on the same database file.
    MainWindow& restart(int run_pause_ms = 0);
    // The course's assessments on the graded page, row `row` selected.
    void choose_assessment(int row);
    // Essay 1 on the results page, through "Open Results".
    void open_essay();

    QTemporaryDir xdg_;
    QTemporaryDir out_;
    std::unique_ptr<TempDatabase> db_;
    std::unique_ptr<MainWindow> window_;
    // What the first session's own run stored in the unnamed assessment, in the order it came.
    MarkedBatch first_run_;
};

void TestStoredResults::initTestCase()
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(xdg_.path()));
}

void TestStoredResults::init()
{
    db_ = std::make_unique<TempDatabase>();
    // An earlier session: its own run stored two results in the course's unnamed assessment, and
    // Essay 1 was marked by its scheme.
    first_run_ = {{SubmissionInput::of_file(QStringLiteral("/gone/class/zoe.docx")), docx_result(72, "Arial")},
                  {SubmissionInput::of_file(QStringLiteral("/gone/class/adam.docx")), docx_result(58, "Calibri")}};
    {
        MainWindow earlier(0);
        for (const MarkedSubmission& marked : first_run_)
            run_of(earlier)->add_result(marked);
        QVERIFY(
            QTest::qWaitFor([&] { return !run_of(earlier)->saving() && !run_of(earlier)->has_unsaved(); }, WAIT_MS));
    }
    MarkingScheme scheme = default_scheme();
    scheme.name = QStringLiteral("APA 7");
    DatabaseManager::save_assessment({COURSE, ESSAY, scheme});
    for (const MarkedSubmission& marked : essay_results())
        DatabaseManager::save_result(COURSE, ESSAY, marked, scheme);
}

void TestStoredResults::cleanup()
{
    FileDialogs::clear_answers();
    window_.reset();
    db_.reset();
}

MainWindow& TestStoredResults::restart(int run_pause_ms)
{
    window_ = std::make_unique<MainWindow>(run_pause_ms);
    window_->show();
    return *window_;
}

void TestStoredResults::choose_assessment(int row)
{
    MainWindow& window = *window_;
    QTest::mouseClick(widget<QPushButton>(&window, "btn_nav_graded"), Qt::LeftButton);
    QVERIFY(loaded(window));
    QPushButton* card = nullptr;
    for (QPushButton* button : widget<QWidget>(&window, "courses_container")->findChildren<QPushButton*>()) {
        if (button->property("course_code").toString() == COURSE)
            card = button;
    }
    QVERIFY(card);
    QTest::mouseClick(card, Qt::LeftButton);
    QVERIFY(loaded(window));
    auto* table = widget<QTableWidget>(&window, "table_assessments");
    QCOMPARE(table->rowCount(), 2);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, row_centre(table, row));
}

void TestStoredResults::open_essay()
{
    choose_assessment(1);
    QTest::mouseClick(widget<QPushButton>(window_.get(), "btn_open_results"), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor(
        [this] { return widget<QStackedWidget>(window_.get(), "stacked_widget")->currentIndex() == 1; }, WAIT_MS));
    QCoreApplication::processEvents();
}

void TestStoredResults::every_row_comes_back_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("assessment");  // its row: the unnamed one, then Essay 1
    QTest::addRow("Essay 1 by Open Results") << QStringLiteral("button") << 1;
    QTest::addRow("Essay 1 by a double-click") << QStringLiteral("double-click") << 1;
    QTest::addRow("Essay 1 by Return") << QStringLiteral("Return") << 1;
    QTest::addRow("Essay 1 from its records") << QStringLiteral("records") << 1;
    QTest::addRow("the earlier run's own, by Open Results") << QStringLiteral("button") << 0;
}

void TestStoredResults::every_row_comes_back()
{
    QFETCH(QString, how);
    QFETCH(int, assessment);
    const QString dates_sql = QStringLiteral("SELECT student_identifier, date_graded FROM results ORDER BY 1, 2");
    const QVector<QVariantList> dates = raw_query(db_->path(), dates_sql);
    MainWindow& window = restart();
    choose_assessment(assessment);
    auto* assessments = widget<QTableWidget>(&window, "table_assessments");
    if (how == QLatin1String("button")) {
        QTest::mouseClick(widget<QPushButton>(&window, "btn_open_results"), Qt::LeftButton);
    } else if (how == QLatin1String("double-click")) {
        double_click(assessments->viewport(), row_centre(assessments, assessment));
    } else if (how == QLatin1String("Return")) {
        QTest::keyClick(assessments, Qt::Key_Return);
    } else {
        QTest::mouseClick(widget<QPushButton>(&window, "btn_show_records"), Qt::LeftButton);
        QVERIFY(loaded(window));
        QTest::mouseClick(widget<QPushButton>(&window, "btn_open_assessment_results"), Qt::LeftButton);
    }
    QVERIFY(QTest::qWaitFor([&] { return widget<QStackedWidget>(&window, "stacked_widget")->currentIndex() == 1; },
                            WAIT_MS));

    // The stored results in key order, each with its assessment's title, as a run would hold them.
    MarkedBatch expected = assessment == 1 ? essay_results() : MarkedBatch{first_run_.at(1), first_run_.at(0)};
    const MarkedBatch& results = run_of(window)->results();
    QCOMPARE(results.size(), expected.size());
    QVERIFY(!run_of(window)->is_running());
    QVERIFY(widget<QPushButton>(&window, "btn_nav_results")->isChecked());
    auto* table = widget<QTableView>(&window, "results_table");
    QCOMPARE(shown_rows(table), expected.size());
    for (int row = 0; row < expected.size(); ++row) {
        const GradingResult& result = expected.at(row).result;
        QCOMPARE(results.at(row).input.student, expected.at(row).input.student);
        QCOMPARE(results.at(row).result.assessment, assessment == 1 ? ESSAY : QString());
        QCOMPARE(results.at(row).result.course_code, COURSE);
        QCOMPARE(shown_cell(table, row, 0).text(), expected.at(row).input.display);
        QCOMPARE(shown_cell(table, row, 1).text(),
                 result.marked() ? QString::number(result.grade) : QStringLiteral("\u2014"));
        QCOMPARE(shown_cell(table, row, 2).text(), result_summary_lines(result).join(QLatin1Char('\n')));
        QVERIFY(receipt_enabled(table, row));
    }
    // The exports, as at the end of a run; the LMS's from the stored origin.
    for (const char* name : {"btn_csv", "btn_batch", "btn_class_summary"})
        QVERIFY2(widget<QPushButton>(&window, name)->isVisible(), name);
    QCOMPARE(widget<QPushButton>(&window, "btn_lms_export")->isVisible(), assessment == 1);
    if (assessment == 1)
        QCOMPARE(widget<QPushButton>(&window, "btn_lms_export")->text(), QStringLiteral("Export for Canvas"));
    const QString heading = assessment == 1 ? COURSE + QStringLiteral(" \u00b7 ") + ESSAY : COURSE;
    QVERIFY2(window.windowTitle().endsWith(QStringLiteral(" \u2014 ") + heading), qPrintable(window.windowTitle()));
    // The subtitle names the assessment too, wrapping as one: " · CS101 · Essay 1 · 3 results".
    const QString subtitle = widget<QLabel>(&window, "lbl_results_subtitle")->text();
    const QString dot = QStringLiteral("\u00a0\u00b7\u00a0");
    QVERIFY2(subtitle.contains(
                 QStringLiteral(" \u00b7 ") +
                 (assessment == 1 ? COURSE + dot + QString(ESSAY).replace(QLatin1Char(' '), QChar(0xa0)) : COURSE) +
                 dot),
             qPrintable(subtitle));
    // Shown, not stored again.
    QCoreApplication::processEvents();
    QVERIFY(!run_of(window)->saving());
    QCOMPARE(raw_query(db_->path(), dates_sql), dates);
}

void TestStoredResults::evidence_is_the_stored_one_data()
{
    QTest::addColumn<int>("row");
    QTest::addRow("a marked DOCX") << 0;
    QTest::addRow("another") << 1;
    QTest::addRow("a PDF not marked") << 2;
}

void TestStoredResults::evidence_is_the_stored_one()
{
    QFETCH(int, row);
    restart();
    open_essay();
    QStringList shown;
    const DialogObserver<EvidenceDialog> observer([&](EvidenceDialog* dialog) {
        shown.append(dialog->windowTitle());
        shown.append(dialog->txt_evidence->toPlainText());
    });
    auto* table = widget<QTableView>(window_.get(), "results_table");
    double_click(table->viewport(), row_centre(table, row));

    const MarkedSubmission expected = essay_results().at(row);
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown.at(0), expected.input.display + QStringLiteral(" \u2014 ") + expected.input.file_name);
    QCOMPARE(shown.at(1), evidence_text(expected.result));
    QVERIFY(shown.at(1) != evidence_text(essay_results().at((row + 1) % 3).result));
}

void TestStoredResults::receipts_name_the_assessment()
{
    restart();
    open_essay();
    MessageCapture messages;

    const QString one = QDir(out_.path()).filePath(QStringLiteral("smith.pdf"));
    FileDialogs::queue_answer(one);
    auto* table = widget<QTableView>(window_.get(), "results_table");
    click_receipt(table, 0);
    QTRY_COMPARE(messages.messages.size(), 1);
    QCOMPARE(messages.messages.at(0).title, QStringLiteral("Success"));
    QVERIFY2(pdf_text(one).contains(ESSAY), qPrintable(pdf_text(one)));
    QVERIFY(pdf_text(one).contains(QStringLiteral("81")));

    const QString folder = QDir(out_.path()).filePath(QStringLiteral("all"));
    QVERIFY(QDir().mkpath(folder));
    FileDialogs::queue_answer(folder);
    QTest::mouseClick(widget<QPushButton>(window_.get(), "btn_batch"), Qt::LeftButton);
    QTRY_COMPARE(messages.messages.size(), 2);
    const QStringList written = QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
    QCOMPARE(written,
             (QStringList{QStringLiteral("4321.pdf"), QStringLiteral("4323.pdf"), QStringLiteral("4330.pdf")}));
    for (const QString& file : written)
        QVERIFY2(pdf_text(QDir(folder).filePath(file)).contains(ESSAY), qPrintable(file));
    // Class position among the stored marked results; the PDF not marked has none.
    QVERIFY(pdf_text(QDir(folder).filePath(QStringLiteral("4323.pdf"))).contains(QStringLiteral("2 of 2")));
    QVERIFY(pdf_text(QDir(folder).filePath(QStringLiteral("4330.pdf"))).contains(QStringLiteral("Not marked")));
}

void TestStoredResults::grade_sheet_and_class_summary()
{
    restart();
    open_essay();
    MessageCapture messages;
    const QString sheet = QDir(out_.path()).filePath(QStringLiteral("grades.csv"));
    FileDialogs::queue_answer(sheet);
    QTest::mouseClick(widget<QPushButton>(window_.get(), "btn_csv"), Qt::LeftButton);
    QTRY_COMPARE(messages.messages.size(), 1);
    QCOMPARE(read_file(sheet), QByteArray("Student,Marks\r\n4321,81\r\n4323,47\r\n4330,\r\n"));

    QString figures;
    QString audit;
    const DialogObserver<ClassSummaryDialog> observer([&](ClassSummaryDialog* dialog) {
        figures = dialog->lbl_figures->text();
        audit = dialog->txt_audit->toPlainText();
    });
    QTest::mouseClick(widget<QPushButton>(window_.get(), "btn_class_summary"), Qt::LeftButton);
    QCOMPARE(figures, QStringLiteral("Grades of 2 marked files: mean 64.0, median 64.0, highest 81, lowest 47."));
    // Made of the stored evidence and the stored file names.
    QVERIFY2(audit.contains(QStringLiteral("1 of them uses Calibri; 1 uses Arial.")), qPrintable(audit));
    QVERIFY2(audit.contains(QStringLiteral("4330 (essay.pdf): The PDF file is password-protected")), qPrintable(audit));
}

void TestStoredResults::canvas_export_proposes_the_title()
{
    restart();
    open_essay();
    const QString folder = QDir(out_.path()).filePath(QStringLiteral("canvas"));
    QVERIFY(QDir().mkpath(folder));
    QString proposed;
    const DialogObserver<LmsExportDialog> observer([&](LmsExportDialog* dialog) {
        proposed = dialog->txt_assignment_name->text();
        dialog->txt_assignment_id->setText(QStringLiteral("5678"));
        dialog->txt_folder->setText(folder);
        QTest::mouseClick(dialog->btn_export, Qt::LeftButton);
    });
    MessageCapture messages;
    QTest::mouseClick(widget<QPushButton>(window_.get(), "btn_lms_export"), Qt::LeftButton);
    QCOMPARE(proposed, ESSAY);
    QTRY_COMPARE(messages.messages.size(), 1);
    QCOMPARE(messages.messages.at(0).title, QStringLiteral("Export Complete"));
    const QByteArray grades = read_file(QDir(folder).filePath(QStringLiteral("canvas-grades.csv")));
    QVERIFY2(grades.startsWith("Student,ID,Section,Essay 1 (5678)\r\n"), grades.constData());
    QVERIFY(QFile::exists(QDir(folder).filePath(QStringLiteral("reupload.zip"))));
    QVERIFY(messages.messages.at(0).text.contains(QStringLiteral("4330")));  // not marked: no grade sent
}

void TestStoredResults::gradebook_column_of_the_title_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("downs");  // the lecturer's own choice, before the gradebook is read again
    QTest::addColumn<QString>("column");
    QTest::addRow("the title's column, not the first")
        << QStringLiteral("Essay 1") << 0 << QStringLiteral("Essay 1 (5678)");
    QTest::addRow("the title in other case") << QStringLiteral("essay 1") << 0 << QStringLiteral("Essay 1 (5678)");
    QTest::addRow("no column of that title: the first")
        << QStringLiteral("Essay 2") << 0 << QStringLiteral("Quiz (777)");
    QTest::addRow("no title: the first") << QString() << 0 << QStringLiteral("Quiz (777)");
    QTest::addRow("the lecturer's choice wins") << QStringLiteral("Essay 1") << 1 << QStringLiteral("Final (9)");
}

void TestStoredResults::gradebook_column_of_the_title()
{
    QFETCH(QString, title);
    QFETCH(int, downs);
    QFETCH(QString, column);
    const QString gradebook = QDir(out_.path()).filePath(QStringLiteral("gradebook.csv"));
    QVERIFY(write_file(gradebook, "Student,ID,SIS Login ID,Section,Quiz (777),Essay 1 (5678),Final (9)\n"
                                  "    Points Possible,,,,10,100,100\n"
                                  "\"Smith, John\",4321,jsmith,A,7,,\n"));
    LmsExportDialog dialog(nullptr, LmsKind::Canvas);
    dialog.propose_assignment(title);
    dialog.show();
    QCOMPARE(dialog.txt_assignment_name->text(), title);
    FileDialogs::queue_answer(gradebook);
    QTest::mouseClick(dialog.btn_gradebook, Qt::LeftButton);
    for (int i = 0; i < downs; ++i)
        QTest::keyClick(dialog.cmb_assignment, Qt::Key_Down);
    // Read again, as leaving the field does: the choice stays.
    dialog.txt_gradebook->setFocus();
    emit dialog.txt_gradebook->editingFinished();
    QCOMPARE(dialog.cmb_assignment->count(), 3);
    QCOMPARE(dialog.cmb_assignment->currentText(), column);
    QCOMPARE(dialog.canvas_options().assignment_name + QStringLiteral(" (") + dialog.canvas_options().assignment_id +
                 QLatin1Char(')'),
             column);
}

void TestStoredResults::refused_while_a_run_goes_on()
{
    // Each file is followed by a long pause: the run goes on until the window closes.
    MainWindow& window = restart(600000);
    const QVector<SubmissionInput> inputs{
        SubmissionInput::of_file(QDir(out_.path()).filePath(QStringLiteral("a.txt"))),
        SubmissionInput::of_file(QDir(out_.path()).filePath(QStringLiteral("b.txt")))};
    QVERIFY(run_of(window)->start(inputs, default_scheme(), QStringLiteral("CS999")));
    QSignalSpy added(run_of(window), &GradingRun::result_added);
    QVERIFY(added.wait(WAIT_MS));
    QCOMPARE(shown_rows(widget<QTableView>(&window, "results_table")), 1);

    choose_assessment(1);
    MessageCapture messages;
    QTest::mouseClick(widget<QPushButton>(&window, "btn_open_results"), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return !messages.messages.isEmpty(); }, WAIT_MS));
    QCOMPARE(messages.messages.size(), 1);
    QCOMPARE(messages.messages.at(0).title, QStringLiteral("Open Results"));
    QCOMPARE(messages.messages.at(0).type, QStringLiteral("warning"));
    QVERIFY(messages.messages.at(0).text.contains(QStringLiteral("in progress")));
    // The run's results stay, and the lecturer stays where they were.
    QCOMPARE(widget<QStackedWidget>(&window, "stacked_widget")->currentIndex(), 2);
    QCOMPARE(shown_rows(widget<QTableView>(&window, "results_table")), 1);
    QCOMPARE(run_of(window)->results().size(), 1);
    QCOMPARE(run_of(window)->results().constFirst().input.path, inputs.constFirst().path);
    QVERIFY(run_of(window)->is_running());
    // Asked directly, the run refuses too.
    QVERIFY(!run_of(window)->show_stored(essay_results()));
    QCOMPARE(run_of(window)->results().size(), 1);
    QCOMPARE(added.size(), 1);
}

QTEST_MAIN(TestStoredResults)
#include "test_stored_results.moc"
