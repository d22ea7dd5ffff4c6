// The results page with a large class: adding its results, sorting and filtering them, and how
// long the page takes to be usable next to a bare table of the same rows (a QTableWidget with the
// same texts, under the same style sheet, at the same size). Each figure includes the event
// processing that lays out and paints the outcome, as the lecturer would wait for it.
#include "pages/results_page.h"
#include "smoke.h"
#include "support/breakdown_entries.h"
#include "ui/page_parts.h"
#include "ui/style_sheet.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTableWidget>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

const QSize WINDOW_SIZE(1366, 720);

// A class of `count` results: grades spread over the bands, every seventh file not marked.
std::vector<MarkedSubmission> make_class(int count)
{
    const Breakdown lost = {
        entry(QStringLiteral("Font Name"), QStringLiteral("15/15"), QStringLiteral("Correct (Times New Roman)")),
        entry(QStringLiteral("Font Size"), QStringLiteral("0/15"),
              QStringLiteral("Lost 15 pts: Incorrect size detected.")),
        entry(QStringLiteral("Spacing"), QStringLiteral("10/10"), QStringLiteral("Correct (1.5 lines)")),
        entry(QStringLiteral("Length"), QStringLiteral("20/20"), QStringLiteral("Met requirement (612 words)")),
        entry(QStringLiteral("Content"), QStringLiteral("40/40"), QStringLiteral("Rubric match: 100%")),
        entry(QStringLiteral("Cap Rule"), QStringLiteral("-5"),
              QStringLiteral("Score capped at 80 due to minor formatting imperfections.")),
    };
    std::vector<MarkedSubmission> results;
    results.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("S%1.docx").arg((i * 7919) % 100000, 6, 10, QLatin1Char('0'));
        MarkedSubmission marked;
        marked.input = SubmissionInput::of_file(QStringLiteral("/submissions/") + name);
        GradingResult& result = marked.result;
        result.course_code = QStringLiteral("CS11");
        if (i % 7 == 6) {
            result.outcome = GradingResult::Outcome::NotMarked;
            result.feedback = QStringLiteral("Error: Not a zip archive");
            result.breakdown = {BreakdownEntry::failure(QStringLiteral("Not a zip archive"))};
        } else {
            result.grade = (i * 37) % 101;
            result.feedback = QStringLiteral("Grading Complete. See breakdown for details.");
            result.breakdown = lost;
            take_outcome_from_shape(result);
        }
        results.push_back(marked);
    }
    return results;
}

void settle(QWidget* widget)
{
    QApplication::processEvents();
    widget->repaint();
}

std::unique_ptr<ResultsPage> shown_page()
{
    auto page = std::make_unique<ResultsPage>();
    page->setStyleSheet(app_style_sheet());
    page->resize(WINDOW_SIZE);
    page->show();
    settle(page.get());
    return page;
}

// A run's end as the window has it: every row added, then the exports shown.
void fill(ResultsPage& page, const std::vector<MarkedSubmission>& results)
{
    page.clear_results();
    for (const MarkedSubmission& marked : results) {
        const int row = page.append_result_row();
        page.fill_result_row(row, marked.input.display, marked.result);
        page.show_review(row, marked);
    }
    page.show_export_buttons();
}

void BM_add_results(benchmark::State& state)
{
    const auto results = make_class(int(state.range(0)));
    const auto page = shown_page();
    for (auto _ : state) {
        fill(*page, results);
        settle(page.get());
    }
    state.counters["rows"] = double(results.size());
}

// A click on a header: the grade, then the name, then the grade the other way.
void BM_sort_results(benchmark::State& state)
{
    const auto results = make_class(int(state.range(0)));
    const auto page = shown_page();
    fill(*page, results);
    settle(page.get());
    QHeaderView* header = page->findChild<QTableView*>(QStringLiteral("results_table"))->horizontalHeader();
    const std::vector<std::pair<int, Qt::SortOrder>> orders = {
        {1, Qt::AscendingOrder}, {0, Qt::AscendingOrder}, {1, Qt::DescendingOrder}, {0, Qt::DescendingOrder}};
    size_t next = 0;
    for (auto _ : state) {
        const auto& [column, order] = orders.at(next++ % orders.size());
        header->setSortIndicator(column, order);
        settle(page.get());
    }
}

// Typing a search and choosing a filter, each undone in the next round.
void BM_filter_results(benchmark::State& state)
{
    const auto results = make_class(int(state.range(0)));
    const auto page = shown_page();
    fill(*page, results);
    settle(page.get());
    auto* search = page->findChild<QLineEdit*>(QStringLiteral("txt_search"));
    auto* filter = page->findChild<QComboBox*>(QStringLiteral("combo_filter"));
    int round = 0;
    for (auto _ : state) {
        switch (round++ % 4) {
        case 0:
            search->setText(QStringLiteral("s01"));
            break;
        case 1:
            search->clear();
            break;
        case 2:
            filter->setCurrentIndex(filter->findText(QStringLiteral("Not marked")));
            break;
        default:
            filter->setCurrentIndex(0);
            break;
        }
        settle(page.get());
    }
}

// After the run: the page, shown as the window has it, filled with every result, the exports
// shown, painted. The page's own making is not counted, as it is made once with the window.
void BM_page_usable(benchmark::State& state)
{
    const auto results = make_class(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto page = shown_page();
        state.ResumeTiming();
        fill(*page, results);
        settle(page.get());
        state.PauseTiming();
        page.reset();
        state.ResumeTiming();
    }
}

// The floor: a table widget, shown, filled with the same five texts a row, and nothing else; and
// the same in the page's card shadow, which every paint of the table blurs.
void bare_table(benchmark::State& state, bool shadow)
{
    const auto results = make_class(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto table = std::make_unique<QTableWidget>(0, 5);
        table->setStyleSheet(app_style_sheet());
        if (shadow)
            add_card_shadow(table.get());
        table->resize(WINDOW_SIZE);
        table->show();
        settle(table.get());
        state.ResumeTiming();
        table->setRowCount(int(results.size()));
        for (int row = 0; row < int(results.size()); ++row) {
            const MarkedSubmission& marked = results.at(size_t(row));
            table->setItem(row, 0, new QTableWidgetItem(marked.input.display));
            table->setItem(row, 1, new QTableWidgetItem(QString::number(marked.result.grade)));
            table->setItem(row, 2, new QTableWidgetItem(marked.result.feedback));
            table->setItem(row, 3, new QTableWidgetItem(QStringLiteral("PDF Receipt")));
            table->setItem(row, 4, new QTableWidgetItem(QStringLiteral("Marked")));
        }
        settle(table.get());
        state.PauseTiming();
        table.reset();
        state.ResumeTiming();
    }
}

void BM_bare_table(benchmark::State& state)
{
    bare_table(state, false);
}

void BM_bare_table_shadowed(benchmark::State& state)
{
    bare_table(state, true);
}

void class_sizes(benchmark::internal::Benchmark* b)
{
    const std::vector<int> sizes = bench_smoke() ? std::vector<int>{20} : std::vector<int>{20, 2000, 10000};
    for (const int rows : sizes)
        b->Arg(rows);
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_add_results)->Arg(full_or_smoke(2000, 20))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sort_results)->Arg(full_or_smoke(2000, 20))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_filter_results)->Arg(full_or_smoke(2000, 20))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_page_usable)->Apply(class_sizes);
BENCHMARK(BM_bare_table)->Apply(class_sizes);
BENCHMARK(BM_bare_table_shadowed)->Apply(class_sizes);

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
