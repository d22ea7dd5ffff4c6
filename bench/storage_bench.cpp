// The results database at the size of a long-used installation: 50,000 records in 300 courses.
#include "smoke.h"
#include "storage/database_manager.h"
#include "stored_rows.h"
#include "support/breakdown_entries.h"
#include "support/stdout_capture.h"
#include "support/temp_database.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int COURSES = 300;
constexpr int RECORDS = 50000;

QString course_name(int i)
{
    return QStringLiteral("CS%1").arg(i, 3, 10, QLatin1Char('0'));
}

QString student_name(int i)
{
    return QStringLiteral("S%1").arg(i, 6, 10, QLatin1Char('0'));
}

const Breakdown& typical_breakdown()
{
    static const Breakdown breakdown{
        entry(QStringLiteral("Font Name"), QStringLiteral("15/15"), QStringLiteral("Correct (Times New Roman)")),
        entry(QStringLiteral("Font Size"), QStringLiteral("0/15"),
              QStringLiteral("Lost 15 pts: Incorrect size detected.")),
        entry(QStringLiteral("Spacing"), QStringLiteral("10/10"), QStringLiteral("Correct (1.5 lines)")),
        entry(QStringLiteral("Length"), QStringLiteral("20/20"), QStringLiteral("Met requirement (612 words)")),
        entry(QStringLiteral("Content"), QStringLiteral("32/40"), QStringLiteral("Rubric match: 80%")),
    };
    return breakdown;
}

MarkedSubmission saved(const QString& student, int grade)
{
    return typical_marked(student, grade, typical_breakdown(),
                          QStringLiteral("Grading Complete. See breakdown for details."));
}

// Filled once, in one transaction, straight through SQL: 50,000 separate saves would only time the disk.
TempDatabase& big_database()
{
    static std::unique_ptr<TempDatabase> db;
    if (db)
        return *db;
    db = std::make_unique<TempDatabase>();
    {
        QSqlDatabase sql = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        sql.setDatabaseName(db->path());
        sql.open();
        sql.transaction();
        StoredRowWriter rows(sql);
        for (int i = 0; i < RECORDS && rows.ok(); ++i)
            rows.add(course_name(i % COURSES), saved(student_name(i), i % 101), QStringLiteral("2024-03-05 14:07:09"));
        if (!rows.ok())
            qFatal("cannot fill the database");
        sql.commit();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    return *db;
}

// A lecturer marking a course again: every save replaces an existing record.
void BM_save_result_replace(benchmark::State& state)
{
    big_database();
    const MarkingScheme scheme = default_scheme();
    int i = 0;
    for (auto _ : state) {
        const int record = (i++ * 7919) % RECORDS;
        DatabaseManager::save_result(course_name(record % COURSES), QString(), saved(student_name(record), 77), scheme);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_save_result_replace)->Unit(benchmark::kMillisecond);

// A new class: every save adds a record.
void BM_save_result_insert(benchmark::State& state)
{
    big_database();
    const MarkingScheme scheme = default_scheme();
    static int next = 0;
    for (auto _ : state) {
        DatabaseManager::save_result(QStringLiteral("NEW01"), QString(), saved(QStringLiteral("N%1").arg(next++), 77),
                                     scheme);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_save_result_insert)->Unit(benchmark::kMillisecond);

void BM_get_students_by_course(benchmark::State& state)
{
    big_database();
    int i = 0;
    size_t rows = 0;
    for (auto _ : state) {
        const QVector<StudentRecord> records = DatabaseManager::get_students_by_course(course_name(i++ % COURSES));
        rows += static_cast<size_t>(records.size());
        benchmark::DoNotOptimize(records.data());
    }
    state.counters["records"] = static_cast<double>(rows) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_get_students_by_course)->Unit(benchmark::kMillisecond);

// A course's results read back whole, as the window brings back a results page: 167 records with
// their input and evidence.
void BM_get_results(benchmark::State& state)
{
    big_database();
    int i = 0;
    size_t rows = 0;
    for (auto _ : state) {
        const QVector<StoredResult> results = DatabaseManager::get_results(course_name(i++ % COURSES), QString());
        rows += static_cast<size_t>(results.size());
        benchmark::DoNotOptimize(results.data());
    }
    state.counters["records"] = static_cast<double>(rows) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_get_results)->Unit(benchmark::kMillisecond);

void BM_get_all_courses(benchmark::State& state)
{
    big_database();
    for (auto _ : state) {
        const QStringList courses = DatabaseManager::get_all_courses();
        benchmark::DoNotOptimize(courses.size());
    }
}
BENCHMARK(BM_get_all_courses)->Unit(benchmark::kMillisecond);

// A long-used database of the layout before assessments upgraded on first open: the copy kept
// beside it, every record rewritten with its typed breakdown. The window's first open waits this long.
void BM_upgrade_version_0(benchmark::State& state)
{
    const int records = full_or_smoke(RECORDS, 500);
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        DatabaseManager::DB_PATH = QDir(dir.path()).filePath(QStringLiteral("brinmoor_grading.db"));
        {
            QSqlDatabase sql = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("version-0"));
            sql.setDatabaseName(DatabaseManager::DB_PATH);
            sql.open();
            QSqlQuery query(sql);
            query.exec(QStringLiteral("CREATE TABLE results (id INTEGER PRIMARY KEY AUTOINCREMENT, course_code TEXT "
                                      "NOT NULL, student_identifier TEXT NOT NULL, grade INTEGER NOT NULL, feedback "
                                      "TEXT, breakdown_json TEXT, date_graded TEXT)"));
            sql.transaction();
            query.prepare(QStringLiteral("INSERT INTO results (course_code, student_identifier, grade, feedback, "
                                         "breakdown_json, date_graded) VALUES (?, ?, ?, ?, ?, ?)"));
            const QString breakdown = breakdown_json(typical_breakdown());
            for (int i = 0; i < records; ++i) {
                query.addBindValue(course_name(i % COURSES));
                query.addBindValue(student_name(i));
                query.addBindValue(i % 101);
                query.addBindValue(QStringLiteral("Grading Complete. See breakdown for details."));
                query.addBindValue(breakdown);
                query.addBindValue(QStringLiteral("2024-03-05 14:07:09"));
                if (!query.exec())
                    qFatal("cannot fill the database of version 0");
            }
            sql.commit();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("version-0"));
        StdoutCapture quiet;  // the upgrade's log line
        state.ResumeTiming();
        DatabaseManager::create_table();
    }
    state.counters["records"] = records;
}
BENCHMARK(BM_upgrade_version_0)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
