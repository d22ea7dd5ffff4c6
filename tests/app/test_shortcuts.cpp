#include "app/grading_run.h"
#include "app/main_window.h"
#include "app/widget_lookup.h"
#include "pages/dashboard_page.h"
#include "pages/results_page.h"
#include "support/message_capture.h"
#include "support/saved_results.h"
#include "support/temp_database.h"
#include "ui/file_dialogs.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <memory>

// The window's keys, its title and the names a screen reader reads in its shell.
class TestShortcuts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pages_by_number_data();
    void pages_by_number();
    void add_files_from_any_page_data();
    void add_files_from_any_page();
    void start_from_any_field_data();
    void start_from_any_field();
    void exports_on_the_results_page_data();
    void exports_on_the_results_page();
    void title_names_the_course_data();
    void title_names_the_course();
    void shell_accessible_names();

private:
    void show_active();
    void add_results(const QString& course);
    QPushButton* nav(int page) const;

    QTemporaryDir xdg_;
    std::unique_ptr<TempDatabase> db_;
    std::unique_ptr<MainWindow> window_;
};

namespace {

// Popped by the next dialog; still queued afterwards when no dialog came.
const QString UNTOUCHED = QStringLiteral("/untouched/answer");

const QString TITLE = QStringLiteral("Brinmoor University Grading System");

}  // namespace

void TestShortcuts::initTestCase()
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(xdg_.path()));
}

void TestShortcuts::init()
{
    db_ = std::make_unique<TempDatabase>();
    window_ = std::make_unique<MainWindow>();
    FileDialogs::clear_answers();
}

void TestShortcuts::cleanup()
{
    FileDialogs::clear_answers();
    FileDialogs::set_start_folder(QString());
    window_.reset();
    db_.reset();
}

void TestShortcuts::show_active()
{
    window_->show();
    QApplication::setActiveWindow(window_.get());
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
}

void TestShortcuts::add_results(const QString& course)
{
    for (const int grade : {80, 60}) {
        GradingResult result;
        result.grade = grade;
        result.course_code = course;
        widget<GradingRun>(window_.get(), "grading_run")
            ->add_result({SubmissionInput::of_file(QStringLiteral("/c/s%1.docx").arg(grade)), result});
    }
}

QPushButton* TestShortcuts::nav(int page) const
{
    const char* names[] = {"btn_nav_dash", "btn_nav_results", "btn_nav_graded"};
    return widget<QPushButton>(window_.get(), names[page]);
}

void TestShortcuts::pages_by_number_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("page");
    QTest::addRow("Ctrl+2 from the dashboard") << 0 << int(Qt::Key_2) << 1;
    QTest::addRow("Ctrl+3 from the dashboard") << 0 << int(Qt::Key_3) << 2;
    QTest::addRow("Ctrl+1 from the results") << 1 << int(Qt::Key_1) << 0;
    QTest::addRow("Ctrl+2 from the graded") << 2 << int(Qt::Key_2) << 1;
    QTest::addRow("Ctrl+3 on its own page") << 2 << int(Qt::Key_3) << 2;
}

void TestShortcuts::pages_by_number()
{
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, page);
    show_active();
    QTest::mouseClick(nav(from), Qt::LeftButton);
    // The course list is rebuilt on every visit, as a click on the button does.
    save_marked(QStringLiteral("PH202"), QStringLiteral("s1"), 70, QStringLiteral("ok"), {});
    QTest::keyClick(window_.get(), Qt::Key(key), Qt::ControlModifier);
    QCOMPARE(widget<QStackedWidget>(window_.get(), "stacked_widget")->currentIndex(), page);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(nav(i)->isChecked(), i == page);
    if (page == 2 && from != 2) {
        // Read on a thread of the page's own: listed once read.
        const auto listed = [this] {
            for (const QPushButton* card :
                 widget<QWidget>(window_.get(), "page_graded")->findChildren<QPushButton*>()) {
                if (card->property("course_code").toString() == QLatin1String("PH202"))
                    return true;
            }
            return false;
        };
        QTRY_VERIFY(listed());
    }
}

void TestShortcuts::add_files_from_any_page_data()
{
    QTest::addColumn<int>("from");
    QTest::addRow("dashboard") << 0;
    QTest::addRow("results") << 1;
    QTest::addRow("graded") << 2;
}

void TestShortcuts::add_files_from_any_page()
{
    QFETCH(int, from);
    show_active();
    QTest::mouseClick(nav(from), Qt::LeftButton);
    FileDialogs::queue_answer(QStringLiteral("/c/s1.docx\n/c/s2.pdf"));
    QTest::keyClick(window_.get(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(FileDialogs::last_request().caption, QStringLiteral("Select Assignments"));
    QCOMPARE(widget<DashboardPage>(window_.get(), "page_dashboard")->queued_files(),
             (QStringList{QStringLiteral("/c/s1.docx"), QStringLiteral("/c/s2.pdf")}));
    // The queue is where the files went: the dashboard shows.
    QCOMPARE(widget<QStackedWidget>(window_.get(), "stacked_widget")->currentIndex(), 0);
    QVERIFY(nav(0)->isChecked());
}

void TestShortcuts::start_from_any_field_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addRow("Ctrl+Return in the course field") << QStringLiteral("txt_course_code") << int(Qt::Key_Return);
    QTest::addRow("Ctrl+Return in the rubric") << QStringLiteral("txt_rubric") << int(Qt::Key_Return);
    QTest::addRow("Ctrl+Enter on the queue") << QStringLiteral("file_table") << int(Qt::Key_Enter);
    QTest::addRow("Ctrl+Return on the results page") << QStringLiteral("btn_nav_results") << int(Qt::Key_Return);
}

void TestShortcuts::start_from_any_field()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    show_active();
    if (focus == QLatin1String("btn_nav_results"))
        QTest::mouseClick(nav(1), Qt::LeftButton);
    auto* target = window_->findChild<QWidget*>(focus);
    QVERIFY(target);
    target->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), target);
    // The empty queue makes Start's first check answer, which shows the button ran.
    MessageCapture capture;
    QTest::keyClick(target, Qt::Key(key), Qt::ControlModifier);
    QCOMPARE(capture.messages.size(), 1);
    QCOMPARE(capture.messages.at(0).title, QStringLiteral("No Files"));
    QCOMPARE(widget<QStackedWidget>(window_.get(), "stacked_widget")->currentIndex(), 0);
    QVERIFY(widget<QTextEdit>(window_.get(), "txt_rubric")->toPlainText().isEmpty());
}

void TestShortcuts::exports_on_the_results_page_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("with_results");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<QString>("caption");  // empty: no dialog
    QTest::addRow("Ctrl+E: the CSV") << 1 << true << false << QStringLiteral("Export CSV");
    QTest::addRow("Ctrl+Shift+E: all receipts")
        << 1 << true << true << QStringLiteral("Select Folder for All Receipts");
    QTest::addRow("Ctrl+E before any run") << 1 << false << false << QString();
    QTest::addRow("Ctrl+Shift+E before any run") << 1 << false << true << QString();
    QTest::addRow("Ctrl+E on the dashboard") << 0 << true << false << QString();
    QTest::addRow("Ctrl+Shift+E on the graded page") << 2 << true << true << QString();
}

void TestShortcuts::exports_on_the_results_page()
{
    QFETCH(int, page);
    QFETCH(bool, with_results);
    QFETCH(bool, shift);
    QFETCH(QString, caption);
    show_active();
    if (with_results) {
        add_results(QStringLiteral("CS101"));
        widget<ResultsPage>(window_.get(), "page_results")->show_export_buttons();
    }
    QTest::mouseClick(nav(page), Qt::LeftButton);
    FileDialogs::queue_answer(QString());  // the dialog is cancelled
    FileDialogs::queue_answer(UNTOUCHED);
    MessageCapture capture;
    QTest::keyClick(window_.get(), Qt::Key_E, shift ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
    if (caption.isEmpty()) {
        QCOMPARE(FileDialogs::get_existing_directory(nullptr, QString()), QString());  // the cancel is still queued
    } else {
        QCOMPARE(FileDialogs::last_request().caption, caption);
        QCOMPARE(FileDialogs::get_existing_directory(nullptr, QString()), UNTOUCHED);
    }
    QVERIFY(capture.messages.isEmpty());
    QCOMPARE(widget<QStackedWidget>(window_.get(), "stacked_widget")->currentIndex(), page);
}

void TestShortcuts::title_names_the_course_data()
{
    QTest::addColumn<QString>("course");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("title");
    const QString named = TITLE + QStringLiteral(" \u2014 CS101");
    QTest::addRow("results shown") << QStringLiteral("CS101") << 1 << named;
    QTest::addRow("dashboard shown") << QStringLiteral("CS101") << 0 << TITLE;
    QTest::addRow("graded shown") << QStringLiteral("CS101") << 2 << TITLE;
    QTest::addRow("results page before any run") << QString() << 1 << TITLE;
    QTest::addRow("a course with a percent sign stays as typed")
        << QStringLiteral("CS%1") << 1 << TITLE + QStringLiteral(" \u2014 CS%1");
}

void TestShortcuts::title_names_the_course()
{
    QFETCH(QString, course);
    QFETCH(int, page);
    QFETCH(QString, title);
    window_->show();
    QCOMPARE(window_->windowTitle(), TITLE);
    QTest::mouseClick(nav(1), Qt::LeftButton);
    if (!course.isEmpty())
        add_results(course);
    QTest::mouseClick(nav(page), Qt::LeftButton);
    QCOMPARE(window_->windowTitle(), title);
    // Back on the results, the course is named again while they are shown.
    QTest::mouseClick(nav(1), Qt::LeftButton);
    QCOMPARE(window_->windowTitle(), course.isEmpty() ? TITLE : TITLE + QStringLiteral(" \u2014 ") + course);
}

void TestShortcuts::shell_accessible_names()
{
    // The buttons' texts begin with spaces for the look; the names do not.
    QCOMPARE(nav(0)->accessibleName(), QStringLiteral("Dashboard"));
    QCOMPARE(nav(1)->accessibleName(), QStringLiteral("Assessment Results"));
    QCOMPARE(nav(2)->accessibleName(), QStringLiteral("Graded Assessments"));
    for (QAbstractButton* button : widget<QFrame>(window_.get(), "Sidebar")->findChildren<QAbstractButton*>())
        QVERIFY2(!button->accessibleName().isEmpty(), qPrintable(button->objectName()));
}

QTEST_MAIN(TestShortcuts)
#include "test_shortcuts.moc"
