// The graded assessments page over a large results database: 50,000 records in 300 courses, one
// of which holds 2,000 students. Each figure includes the event processing that lays out and
// paints the result, as the user would wait for it.
#include "app/main_window.h"
#include "pages/graded_assessments_page.h"
#include "storage/database_manager.h"
#include "stored_rows.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr int TOTAL_RECORDS = 50000;
constexpr int COURSES = 300;
constexpr int BIG_COURSE_ROWS = 2000;
const QString BIG_COURSE = QStringLiteral("BIG2000");

MainWindow* window = nullptr;

GradedAssessmentsPage* graded()
{
    return window->findChild<GradedAssessmentsPage*>(QStringLiteral("page_graded"));
}

QLineEdit* search_field()
{
    return window->findChild<QLineEdit*>(QStringLiteral("txt_search_student"));
}

// As the sidebar button does: show the page and rebuild its cards.
void show_graded_page()
{
    window->findChild<QPushButton*>(QStringLiteral("btn_nav_graded"))->click();
}

// Written in one transaction: a commit per record would take minutes and is not what is measured.
bool fill_database()
{
    DatabaseManager::init_db();
    const QString name = QStringLiteral("bench-fill");
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(DatabaseManager::DB_PATH);
        if (db.open() && db.transaction()) {
            StoredRowWriter rows(db);
            const Breakdown breakdown{
                BreakdownEntry::criterion(category::FONT_SIZE, 15, 15, QStringLiteral("Correct")),
                BreakdownEntry::criterion(category::SPACING, 10, 10, QStringLiteral("Correct (1.5 lines)"))};
            // The big course first, then the remaining records spread over the other courses.
            const int others = COURSES - 1;
            const int rest = TOTAL_RECORDS - BIG_COURSE_ROWS;
            for (int course = 0; rows.ok() && course < COURSES; ++course) {
                const bool big = course == 0;
                const QString code = big ? BIG_COURSE : QStringLiteral("CS%1").arg(course, 4, 10, QLatin1Char('0'));
                const int count = big ? BIG_COURSE_ROWS : rest / others + (course <= rest % others ? 1 : 0);
                for (int student = 0; rows.ok() && student < count; ++student) {
                    rows.add(code,
                             typical_marked(QStringLiteral("S%1").arg(100000 + student * 7), (student * 37) % 101,
                                            breakdown, QStringLiteral("Formatting good; content could be longer.")),
                             QStringLiteral("2024-03-05 14:07:09"));
                }
            }
            ok = rows.ok();
            ok = ok && db.commit();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// The page reads on a thread of its own: wait for what it asked for, then for what that causes.
void settle()
{
    const QLabel* loading = window->findChild<QLabel*>(QStringLiteral("lbl_loading"));
    while (loading && !loading->isHidden())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_get_all_courses(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(DatabaseManager::get_all_courses());
}
BENCHMARK(BM_get_all_courses)->Unit(benchmark::kMillisecond);

void BM_get_students_by_course(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(DatabaseManager::get_students_by_course(BIG_COURSE));
}
BENCHMARK(BM_get_students_by_course)->Unit(benchmark::kMillisecond);

// 300 cards rebuilt, laid out and painted.
void BM_refresh_course_list(benchmark::State& state)
{
    show_graded_page();
    window->findChild<QStackedWidget*>(QStringLiteral("inner_stack"))->setCurrentIndex(0);
    settle();
    for (auto _ : state) {
        graded()->refresh_course_list();
        settle();
    }
}
BENCHMARK(BM_refresh_course_list)->Unit(benchmark::kMillisecond);

// 2,000 rows read, filled, laid out and painted.
void BM_show_course_details(benchmark::State& state)
{
    show_graded_page();
    settle();
    for (auto _ : state) {
        graded()->show_course_details(BIG_COURSE);
        settle();
    }
}
BENCHMARK(BM_show_course_details)->Unit(benchmark::kMillisecond);

// One key typed into the search over 2,000 rows, alternating so every keystroke changes which
// rows show ("9" keeps about a third of them, "99" a few dozen).
void BM_filter_keystroke(benchmark::State& state)
{
    show_graded_page();
    graded()->show_course_details(BIG_COURSE);
    search_field()->setText(QStringLiteral("9"));
    settle();
    bool longer = true;
    for (auto _ : state) {
        search_field()->setText(longer ? QStringLiteral("99") : QStringLiteral("9"));
        settle();
        longer = !longer;
    }
}
BENCHMARK(BM_filter_keystroke)->Unit(benchmark::kMicrosecond);

// Erasing the whole search at once: every hidden row comes back.
void BM_filter_clear(benchmark::State& state)
{
    show_graded_page();
    graded()->show_course_details(BIG_COURSE);
    settle();
    for (auto _ : state) {
        state.PauseTiming();
        search_field()->setText(QStringLiteral("99"));
        settle();
        state.ResumeTiming();
        search_field()->clear();
        settle();
    }
}
BENCHMARK(BM_filter_clear)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    DatabaseManager::DB_PATH = QDir(dir.path()).filePath(QStringLiteral("brinmoor_grading.db"));
    if (!fill_database())
        return 1;

    auto main_window = std::make_unique<MainWindow>();
    main_window->show();
    window = main_window.get();
    settle();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
