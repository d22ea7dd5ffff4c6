// The GUI thread's share of a grading run: add_result for one row (run entry, database save,
// results-table row, then the event processing it causes), measured at several table sizes up to a
// class of 1,000 files.
#include "app/grading_run.h"
#include "app/main_window.h"
#include "pages/results_page.h"
#include "smoke.h"
#include "support/breakdown_entries.h"
#include "support/temp_database.h"

#include <QApplication>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

enum Page { DASHBOARD = 0, RESULTS = 1 };

GradingResult typical_result()
{
    GradingResult result;
    result.grade = 80;
    result.feedback = QStringLiteral("Grading Complete. See breakdown for details.");
    result.course_code = QStringLiteral("CS11");
    result.breakdown = {
        entry(QStringLiteral("Font Name"), QStringLiteral("15/15"), QStringLiteral("Correct (Times New Roman)")),
        entry(QStringLiteral("Font Size"), QStringLiteral("0/15"),
              QStringLiteral("Lost 15 pts: Incorrect size detected.")),
        entry(QStringLiteral("Spacing"), QStringLiteral("10/10"), QStringLiteral("Correct (1.5 lines)")),
        entry(QStringLiteral("Length"), QStringLiteral("20/20"), QStringLiteral("Met requirement (612 words)")),
        entry(QStringLiteral("Content"), QStringLiteral("40/40"), QStringLiteral("Rubric match: 100%")),
        entry(QStringLiteral("Cap Rule"), QStringLiteral("-5"),
              QStringLiteral("Score capped at 80 due to minor formatting imperfections.")),
    };
    return result;
}

// state.range(0) rows are already on the page (untimed); each timed iteration adds one more row
// and lets the event loop do what the row caused (column sizing, and painting when it shows).
void add_rows(benchmark::State& state, Page page, bool save)
{
    TempDatabase db;
    MainWindow window;
    window.show();
    window.findChild<QStackedWidget*>(QStringLiteral("stacked_widget"))->setCurrentIndex(page);
    GradingRun* run = window.findChild<GradingRun*>(QStringLiteral("grading_run"));
    ResultsPage* results = window.findChild<ResultsPage*>(QStringLiteral("page_results"));
    const GradingResult result = typical_result();
    int i = 0;
    auto add_one = [&] {
        const QString name = QStringLiteral("S%1.docx").arg(i++, 6, 10, QLatin1Char('0'));
        if (save)
            run->add_result({SubmissionInput::of_file(QStringLiteral("/submissions/") + name), result});
        else
            results->fill_result_row(results->append_result_row(), name, result);
    };
    for (int n = 0; n < state.range(0); ++n)
        add_one();
    QApplication::processEvents();

    for (auto _ : state) {
        add_one();
        QApplication::processEvents();
    }
    state.counters["rows"] = window.findChild<QTableView*>(QStringLiteral("results_table"))->model()->rowCount();
}

void BM_add_result_dashboard_showing(benchmark::State& state)
{
    add_rows(state, DASHBOARD, true);
}
void BM_add_result_results_showing(benchmark::State& state)
{
    add_rows(state, RESULTS, true);
}
// The same rows without the database save, to tell the two costs apart.
void BM_result_row_only_dashboard_showing(benchmark::State& state)
{
    add_rows(state, DASHBOARD, false);
}

void class_sizes(benchmark::internal::Benchmark* b)
{
    const std::vector<int> sizes = bench_smoke() ? std::vector<int>{0, 5} : std::vector<int>{0, 250, 500, 999};
    for (const int rows : sizes)
        b->Arg(rows);
    b->Iterations(full_or_smoke(20, 1))->Unit(benchmark::kMillisecond);
}

#define AT_CLASS_SIZES(bench) BENCHMARK(bench)->Apply(class_sizes)

AT_CLASS_SIZES(BM_add_result_dashboard_showing);
AT_CLASS_SIZES(BM_add_result_results_showing);
AT_CLASS_SIZES(BM_result_row_only_dashboard_showing);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
