#include "app/class_summary_dialog.h"
#include "app/main_window.h"
#include "app/similar_submissions_dialog.h"
#include "app/similarity_pair_dialog.h"
#include "app/widget_lookup.h"
#include "docx_builder.h"
#include "pages/results_page.h"
#include "planted_class.h"
#include "reports/pdf_probe.h"
#include "reports/program_files.h"
#include "similarity/fingerprints.h"
#include "support/dialog_observer.h"
#include "support/message_capture.h"
#include "support/results_table.h"
#include "support/temp_database.h"
#include "ui/file_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <functional>
#include <memory>

// The similarity check as the lecturer meets it after a run: the Class Summary's section, the list
// of pairs and one pair side by side, over a small generated class with its copying planted.
namespace {

constexpr int RUN_TIMEOUT_MS = 60000;
const QString COURSE = QStringLiteral("EN210");

using B = DocxBuilder;

void click(const QWidget* root, const char* name)
{
    auto* button = widget<QPushButton>(root, name);
    if (!button->isEnabled())
        qWarning("%s is not enabled", name);
    QTest::mouseClick(button, Qt::LeftButton);
}

// A DOCX of `text`, one paragraph per line.
bool write_docx(const QString& path, const QString& text)
{
    QString body;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        body += B::paragraph(B::run(line.toHtmlEscaped()));
    return DocxBuilder().set_document(B::document(body)).write(path);
}

// The passage marked as the one in view among a text's highlights; empty when none is.
QString current_passage(const QTextEdit* edit)
{
    for (const QTextEdit::ExtraSelection& selection : edit->extraSelections())
        if (selection.format.property(SimilarityPairDialog::CURRENT_PASSAGE_PROPERTY).toBool())
            return selection.cursor.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return QString();
}

// The words as the check compares them: a passage runs from its first word to its last, without
// the paragraph's closing full stop.
QStringList words_of(const QString& text)
{
    return normalized_words(text);
}

}  // namespace

class TestSimilarityWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void summary_lists_the_planted_pairs();
    void given_text_unpairs_the_question();
    void threshold_narrows_the_list();
    void pair_steps_through_its_passages();
    void pairs_with_an_earlier_assessment();
    void every_course_is_compared_when_asked();
    void stored_results_are_checked_by_their_fingerprints();

private:
    // Marks the class through the dashboard, as the lecturer does, up to its "Complete".
    void run_class();
    // Marks `texts` (one DOCX each, named by `students`) under `assessment` of the course.
    void run_files(const QStringList& students, const QStringList& texts, const QString& assessment,
                   const QString& course = COURSE);
    // Opens the Class Summary, then the list from its section; `act` runs on the list.
    void open_list(const std::function<void(SimilarSubmissionsDialog*)>& act);
    // The list's row of the pair of students `a` and `b`; -1 when not listed.
    static int row_of(const QListWidget* list, const QString& a, const QString& b);

    QTemporaryDir xdg_;
    std::unique_ptr<QTemporaryDir> files_;
    std::unique_ptr<TempDatabase> db_;
    std::unique_ptr<MainWindow> window_;
    PlantedClass class_;
};

void TestSimilarityWindow::initTestCase()
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(xdg_.path()));
    QApplication::setQuitOnLastWindowClosed(false);
    PlantedClassOptions options;
    options.essays = 14;
    options.min_words = 400;
    options.max_words = 600;
    class_ = make_planted_class(options);
}

void TestSimilarityWindow::init()
{
    files_ = std::make_unique<QTemporaryDir>();
    db_ = std::make_unique<TempDatabase>();
    FileDialogs::clear_answers();
    window_ = std::make_unique<MainWindow>(0);
    window_->show();
}

void TestSimilarityWindow::cleanup()
{
    window_.reset();
    db_.reset();
    files_.reset();
    FileDialogs::clear_answers();
}

void TestSimilarityWindow::run_class()
{
    run_files(class_.students, class_.texts, QString());
}

void TestSimilarityWindow::run_files(const QStringList& students, const QStringList& texts, const QString& assessment,
                                     const QString& course)
{
    QStringList paths;
    for (int i = 0; i < students.size(); ++i) {
        const QString path = files_->filePath(students.at(i) + QStringLiteral(".docx"));
        QVERIFY(write_docx(path, texts.at(i)));
        paths.append(path);
    }
    MainWindow& w = *window_;
    click(&w, "btn_nav_dash");
    click(&w, "btn_clear");
    widget<QLineEdit>(&w, "txt_course_code")->setText(course);
    widget<QLineEdit>(&w, "txt_lecturer")->setText(QStringLiteral("Dr. M"));
    auto* combo = widget<QComboBox>(&w, "cmb_assessment");
    combo->setFocus();
    combo->lineEdit()->selectAll();
    if (assessment.isEmpty())
        QTest::keyClick(combo, Qt::Key_Delete);
    else
        QTest::keyClicks(combo, assessment);
    QTest::keyClick(combo, Qt::Key_Return);
    FileDialogs::queue_answer(paths.join(QLatin1Char('\n')));
    click(&w, "btn_add");
    QTRY_VERIFY(widget<QPushButton>(&w, "btn_run")->isEnabled());
    MessageCapture capture;
    click(&w, "btn_run");
    QTRY_VERIFY_WITH_TIMEOUT(!capture.messages.isEmpty(), RUN_TIMEOUT_MS);
    QCOMPARE(capture.messages.last().title, QStringLiteral("Complete"));
}

void TestSimilarityWindow::open_list(const std::function<void(SimilarSubmissionsDialog*)>& act)
{
    bool summary_opened = false;
    bool list_opened = false;
    const DialogObserver<ClassSummaryDialog> summary([&](ClassSummaryDialog* dialog) {
        summary_opened = true;
        // The check runs after the run; the section says so once its pairs are in.
        auto* text = widget<QLabel>(dialog, "lbl_similarity");
        QTRY_VERIFY_WITH_TIMEOUT(text->text().contains(QStringLiteral("share")), RUN_TIMEOUT_MS);
        const DialogObserver<SimilarSubmissionsDialog> list([&](SimilarSubmissionsDialog* list_dialog) {
            list_opened = true;
            act(list_dialog);
        });
        click(dialog, "btn_similar");
    });
    click(window_.get(), "btn_class_summary");
    QVERIFY(summary_opened);
    QVERIFY(list_opened);
}

int TestSimilarityWindow::row_of(const QListWidget* list, const QString& a, const QString& b)
{
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->text().startsWith(a + QStringLiteral(" and ") + b + QStringLiteral(" share ")))
            return row;
    return -1;
}

// Every planted copy is listed, the whole-essay copy first; the two essays that begin with the
// assignment question pair too, as nobody named the question as given text; nobody else pairs.
// Each result is stored with its fingerprints, for the checks of later years.
void TestSimilarityWindow::summary_lists_the_planted_pairs()
{
    run_class();
    QTRY_COMPARE(DatabaseManager::get_fingerprints(COURSE, QString()).size(), class_.students.size());
    for (const FingerprintRecord& record : DatabaseManager::get_fingerprints(COURSE, QString()))
        QVERIFY2(record.prints.hashes.size() > 50, qPrintable(record.student));
    QStringList section;
    open_list([&](SimilarSubmissionsDialog* dialog) {
        auto* list = widget<QListWidget>(dialog, "list_pairs");
        QCOMPARE(list->count(), static_cast<int>(class_.planted.size()) + 1);
        QCOMPARE(list->item(0)->text(),
                 QStringLiteral("S2001 and S2002 share 100 % / 100 % of their text, in 1 passage"));
        for (const auto& [a, b] : class_.planted)
            QVERIFY2(row_of(list, class_.students.at(a), class_.students.at(b)) >= 0,
                     qPrintable(class_.students.at(a) + QStringLiteral(" and ") + class_.students.at(b)));
        QVERIFY(row_of(list, QStringLiteral("S2011"), QStringLiteral("S2012")) >= 0);
    });
    // The section names the count and the strongest pair, and so does the summary's PDF.
    const QString pdf = files_->filePath(QStringLiteral("class-summary.pdf"));
    const DialogObserver<ClassSummaryDialog> summary([&](ClassSummaryDialog* dialog) {
        section = widget<QLabel>(dialog, "lbl_similarity")->text().split(QLatin1Char('\n'));
        MessageCapture capture;
        FileDialogs::queue_answer(pdf);
        click(dialog, "btn_save_pdf");
        QTRY_COMPARE(capture.messages.size(), 1);
        QCOMPARE(capture.messages.constFirst().text, QStringLiteral("Class summary saved to ") + pdf);
    });
    click(window_.get(), "btn_class_summary");
    QCOMPARE(section.size(), 4);
    QCOMPARE(section.at(0), QStringLiteral("6 pairs share 5 % of one side's text or more; the strongest:"));
    QCOMPARE(section.at(1), QStringLiteral("\u2022 S2001 and S2002 share 100 % / 100 % of their text, in 1 passage"));
    const PdfProbe probe(pdf);
    QVERIFY(probe.find(QStringLiteral("Shared text")));
    for (const QString& line : section)
        QVERIFY2(probe.find(line), qPrintable(line + QStringLiteral(" | ") + probe.texts().join(QLatin1Char('|'))));
}

// Once the question is added as given text, the two essays that only share it no longer pair, and
// the list holds exactly the planted copies; the database keeps the text with the assessment.
void TestSimilarityWindow::given_text_unpairs_the_question()
{
    run_class();
    const QString question = files_->filePath(QStringLiteral("question.txt"));
    QFile file(question);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(class_.question.toUtf8());
    file.close();
    open_list([&](SimilarSubmissionsDialog* dialog) {
        auto* list = widget<QListWidget>(dialog, "list_pairs");
        QVERIFY(row_of(list, QStringLiteral("S2011"), QStringLiteral("S2012")) >= 0);
        QVERIFY(!widget<QLabel>(dialog, "lbl_notes")->text().contains(QStringLiteral("given text")));
        FileDialogs::queue_answer(question);
        click(dialog, "btn_given_text");
        QTRY_VERIFY(widget<QLabel>(dialog, "lbl_notes")
                        ->text()
                        .contains(QStringLiteral("Left out as given text, as kept for the assessment: question.txt.")));
        QCOMPARE(list->count(), static_cast<int>(class_.planted.size()));
        QCOMPARE(row_of(list, QStringLiteral("S2011"), QStringLiteral("S2012")), -1);
        for (const auto& [a, b] : class_.planted)
            QVERIFY(row_of(list, class_.students.at(a), class_.students.at(b)) >= 0);
        auto* given = widget<QListWidget>(dialog, "list_given");
        QCOMPARE(given->count(), 1);
        QCOMPARE(given->item(0)->text(), QStringLiteral("question.txt"));
        const QVector<GivenText> stored = DatabaseManager::given_texts(COURSE, QString());
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.constFirst().text, class_.question);

        // Removed again: the question counts, and the two essays that open with it pair once more.
        QVERIFY(!widget<QPushButton>(dialog, "btn_remove_given")->isEnabled());
        given->setCurrentRow(0);
        click(dialog, "btn_remove_given");
        QTRY_VERIFY(row_of(list, QStringLiteral("S2011"), QStringLiteral("S2012")) >= 0);
        QCOMPARE(list->count(), static_cast<int>(class_.planted.size()) + 1);
        QCOMPARE(given->count(), 0);
        QVERIFY(!widget<QLabel>(dialog, "lbl_notes")->text().contains(QStringLiteral("given text")));
    });
    QVERIFY(DatabaseManager::given_texts(COURSE, QString()).isEmpty());
}

void TestSimilarityWindow::threshold_narrows_the_list()
{
    run_class();
    open_list([&](SimilarSubmissionsDialog* dialog) {
        auto* list = widget<QListWidget>(dialog, "list_pairs");
        const int all = list->count();
        auto* spin = widget<QDoubleSpinBox>(dialog, "spin_threshold");
        spin->setFocus();
        spin->selectAll();
        QTest::keyClicks(spin, QStringLiteral("90"));
        QTest::keyClick(spin, Qt::Key_Return);
        // Only the whole-essay copy and the reformatted one share (nearly) all their text.
        QTRY_VERIFY(list->count() < all);
        QCOMPARE(row_of(list, QStringLiteral("S2001"), QStringLiteral("S2002")), 0);
        QVERIFY(row_of(list, QStringLiteral("S2003"), QStringLiteral("S2004")) < 0);
        QVERIFY(widget<QLabel>(dialog, "lbl_status")->text().contains(QStringLiteral("90 %")));
    });
}

// S2004 holds S2003's second and fourth paragraphs: two passages, each highlighted in both texts
// in turn.
void TestSimilarityWindow::pair_steps_through_its_passages()
{
    run_class();
    const QStringList paragraphs = class_.texts.at(2).split(QStringLiteral("\n\n"));
    bool pair_opened = false;
    open_list([&](SimilarSubmissionsDialog* dialog) {
        auto* list = widget<QListWidget>(dialog, "list_pairs");
        const int row = row_of(list, QStringLiteral("S2003"), QStringLiteral("S2004"));
        QVERIFY(row >= 0);
        list->setCurrentRow(row);
        const DialogObserver<SimilarityPairDialog> pair([&](SimilarityPairDialog* view) {
            pair_opened = true;
            auto* passage = widget<QLabel>(view, "lbl_passage");
            QTRY_COMPARE_WITH_TIMEOUT(passage->text(), QStringLiteral("Passage 1 of 2"), RUN_TIMEOUT_MS);
            auto* a = widget<QTextEdit>(view, "txt_a");
            auto* b = widget<QTextEdit>(view, "txt_b");
            QCOMPARE(words_of(current_passage(a)), words_of(paragraphs.at(1)));
            QCOMPARE(words_of(current_passage(b)), words_of(paragraphs.at(1)));
            QVERIFY(!widget<QPushButton>(view, "btn_prev_passage")->isEnabled());

            click(view, "btn_next_passage");
            QCOMPARE(passage->text(), QStringLiteral("Passage 2 of 2"));
            QCOMPARE(words_of(current_passage(a)), words_of(paragraphs.at(3)));
            QCOMPARE(words_of(current_passage(b)), words_of(paragraphs.at(3)));
            QVERIFY(!widget<QPushButton>(view, "btn_next_passage")->isEnabled());
            // Both sides show the passage in view.
            QVERIFY(a->cursorRect().top() >= 0 && a->cursorRect().bottom() <= a->viewport()->height());
            QVERIFY(b->cursorRect().top() >= 0 && b->cursorRect().bottom() <= b->viewport()->height());

            // The keys step as the buttons do, in the window the lecturer has in front.
            view->show();
            QApplication::setActiveWindow(view);
            QTRY_COMPARE(QApplication::activeWindow(), view);
            QTest::keyClick(view, Qt::Key_F3, Qt::ShiftModifier);
            QCOMPARE(passage->text(), QStringLiteral("Passage 1 of 2"));
            QCOMPARE(words_of(current_passage(a)), words_of(paragraphs.at(1)));

            // A folder that cannot be written to: said so, and never a success.
            MessageCapture capture;
            QSignalSpy saved(view, &SimilarityPairDialog::report_saved);
            const QString blocked = files_->filePath(QStringLiteral("S2003.docx/S2003-S2004.pdf"));
            FileDialogs::queue_answer(blocked);
            click(view, "btn_save_report");
            QVERIFY(!widget<QPushButton>(view, "btn_save_report")->isEnabled());
            QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 1, RUN_TIMEOUT_MS);
            QCOMPARE(saved.constFirst().constFirst().toBool(), false);
            QCOMPARE(capture.messages.size(), 1);
            QCOMPARE(capture.messages.constFirst().title, QStringLiteral("Error"));
            QVERIFY2(capture.messages.constFirst().text.startsWith(QStringLiteral("The report cannot be written to ") +
                                                                   blocked + QStringLiteral(": ")),
                     qPrintable(capture.messages.constFirst().text));
            QVERIFY(!QFileInfo::exists(blocked));
            QVERIFY(widget<QPushButton>(view, "btn_save_report")->isEnabled());

            // The report for the case file, where the lecturer says.
            capture.messages.clear();
            const QString report = files_->filePath(QStringLiteral("reports/S2003-S2004.pdf"));
            QVERIFY(QDir().mkpath(QFileInfo(report).path()));
            FileDialogs::queue_answer(report);
            click(view, "btn_save_report");
            QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 2, RUN_TIMEOUT_MS);
            QCOMPARE(saved.at(1).constFirst().toBool(), true);
            QCOMPARE(capture.messages.size(), 1);
            QCOMPARE(capture.messages.constFirst().text, QStringLiteral("Report saved to ") + report);
            QVERIFY(is_program_pdf(report));
            QCOMPARE(FileDialogs::last_request().dir, QStringLiteral("S2003 and S2004.pdf"));
        });
        click(dialog, "btn_open_pair");
    });
    QVERIFY(pair_opened);
}

// A later assessment of the course: a copy of an essay stored with an earlier one pairs with it,
// named with its assessment, and shows side by side with the earlier file.
void TestSimilarityWindow::pairs_with_an_earlier_assessment()
{
    run_class();
    QTRY_COMPARE(DatabaseManager::get_fingerprints(COURSE, QString()).size(), class_.students.size());
    const QString copied = class_.texts.at(13);
    run_files({QStringLiteral("S3001"), QStringLiteral("S3002"), QStringLiteral("S3003")},
              {copied, make_similarity_essay(500, 71), make_similarity_essay(500, 72)}, QStringLiteral("Essay 2027"));
    bool pair_opened = false;
    open_list([&](SimilarSubmissionsDialog* dialog) {
        auto* list = widget<QListWidget>(dialog, "list_pairs");
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(),
                 QStringLiteral("S3001 and S2014 (EN210) share 100 % / 100 % of their text, in 1 passage"));
        QVERIFY(widget<QLabel>(dialog, "lbl_notes")->text().contains(QStringLiteral("Compared with 14 stored essays")));
        const DialogObserver<SimilarityPairDialog> pair([&](SimilarityPairDialog* view) {
            pair_opened = true;
            QTRY_COMPARE_WITH_TIMEOUT(widget<QLabel>(view, "lbl_passage")->text(), QStringLiteral("Passage 1 of 1"),
                                      RUN_TIMEOUT_MS);
            QVERIFY(widget<QLabel>(view, "lbl_name_b")->text().contains(QStringLiteral("EN210")));
            QCOMPARE(words_of(current_passage(widget<QTextEdit>(view, "txt_b"))), words_of(copied));
        });
        click(dialog, "btn_open_pair");
    });
    QVERIFY(pair_opened);
    auto* table = widget<QTableView>(window_.get(), "results_table");
    QVERIFY(shown_cell(table, 0, ResultsModel::COL_STUDENT)
                .toolTip()
                .contains(QStringLiteral("Shares text with S2014 (EN210)")));
}

// Another course's stored essays are compared only when the lecturer asks for every course.
void TestSimilarityWindow::every_course_is_compared_when_asked()
{
    run_class();
    QTRY_COMPARE(DatabaseManager::get_fingerprints(COURSE, QString()).size(), class_.students.size());
    const QString copied = class_.texts.at(13);
    run_files({QStringLiteral("S4001"), QStringLiteral("S4002")}, {copied, make_similarity_essay(500, 81)}, QString(),
              QStringLiteral("HI110"));
    open_list([&](SimilarSubmissionsDialog* dialog) {
        auto* list = widget<QListWidget>(dialog, "list_pairs");
        auto* all = widget<QCheckBox>(dialog, "chk_all_courses");
        QVERIFY(!all->isChecked());
        QCOMPARE(list->count(), 0);
        QTest::mouseClick(all, Qt::LeftButton);
        QVERIFY(all->isChecked());
        QTRY_COMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(),
                 QStringLiteral("S4001 and S2014 (EN210) share 100 % / 100 % of their text, in 1 passage"));
        QTest::mouseClick(all, Qt::LeftButton);
        QTRY_COMPARE(list->count(), 0);
    });
}

// Stored results opened from the graded assessments page, in a window started afresh, are checked
// by the fingerprints stored with them: a pair whose files are gone since is still listed, with what
// cannot be shown said.
void TestSimilarityWindow::stored_results_are_checked_by_their_fingerprints()
{
    run_class();
    QTRY_COMPARE(DatabaseManager::get_fingerprints(COURSE, QString()).size(), class_.students.size());
    for (const char* gone : {"S2001.docx", "S2002.docx"})
        QVERIFY(QFile::remove(files_->filePath(QString::fromLatin1(gone))));
    window_ = std::make_unique<MainWindow>(0);
    window_->show();
    MainWindow& w = *window_;
    const auto loaded = [&w] { return widget<QLabel>(&w, "lbl_loading")->isHidden(); };
    click(&w, "btn_nav_graded");
    QTRY_VERIFY(loaded());
    QPushButton* card = nullptr;
    for (QPushButton* button : widget<QWidget>(&w, "courses_container")->findChildren<QPushButton*>())
        if (button->property("course_code").toString() == COURSE)
            card = button;
    QVERIFY(card);
    QTest::mouseClick(card, Qt::LeftButton);
    QTRY_VERIFY(loaded());
    // The course has its unnamed assessment only: its records show at once.
    QTRY_VERIFY(widget<QPushButton>(&w, "btn_open_assessment_results")->isVisible());
    click(&w, "btn_open_assessment_results");
    QTRY_COMPARE(widget<QStackedWidget>(&w, "stacked_widget")->currentIndex(), 1);

    bool pair_opened = false;
    open_list([&](SimilarSubmissionsDialog* dialog) {
        auto* list = widget<QListWidget>(dialog, "list_pairs");
        QCOMPARE(row_of(list, QStringLiteral("S2001"), QStringLiteral("S2002")), 0);
        for (const auto& [a, b] : class_.planted)
            QVERIFY(row_of(list, class_.students.at(a), class_.students.at(b)) >= 0);
        QVERIFY(widget<QLabel>(dialog, "lbl_notes")->text().contains(QStringLiteral("2 files of the class are")));
        const DialogObserver<SimilarityPairDialog> pair([&](SimilarityPairDialog* view) {
            pair_opened = true;
            QTRY_VERIFY(view->loaded());
            QVERIFY(widget<QTextEdit>(view, "txt_a")
                        ->toPlainText()
                        .contains(QStringLiteral("the passages cannot be shown")));
            QVERIFY(!widget<QPushButton>(view, "btn_next_passage")->isEnabled());
        });
        click(dialog, "btn_open_pair");
    });
    QVERIFY(pair_opened);
}

QTEST_MAIN(TestSimilarityWindow)
#include "test_similarity_window.moc"
