// Receipts per second: one receipt in memory and to a file, and a class of 1,000 written into a
// folder as "Generate All Receipts" does, with and without the logo (made once per process, so the
// first receipt with it is not what a batch pays).
#include "paths/path_manager.h"
#include "reports/class_standing.h"
#include "reports/receipt.h"
#include "reports/receipt_logo.h"
#include "smoke.h"
#include "support/breakdown_entries.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>
#include <QVector>

#include <memory>

namespace {

Breakdown capped_breakdown()
{
    return {
        entry(QStringLiteral("Font Name"), QStringLiteral("15/15"), QStringLiteral("Correct (Times New Roman)")),
        entry(QStringLiteral("Font Size"), QStringLiteral("0/15"),
              QStringLiteral("Lost 15 pts: Incorrect size detected.")),
        entry(QStringLiteral("Spacing"), QStringLiteral("10/10"), QStringLiteral("Correct (1.5 lines)")),
        entry(QStringLiteral("Length"), QStringLiteral("20/20"), QStringLiteral("Met requirement (812 words)")),
        entry(QStringLiteral("Content"), QStringLiteral("32/40"), QStringLiteral("Rubric match: 80%")),
        entry(QStringLiteral("Cap Rule"), QStringLiteral("-2"),
              QStringLiteral("Score capped at 80 due to minor formatting imperfections.")),
    };
}

// An empty folder stands for a program installed without its logo.
void use_logo(bool logo, const QTemporaryDir& empty)
{
    PathManager::set_asset_dir(logo ? QStringLiteral(BRINMOOR_ASSETS_DIR) : empty.path());
}

void BM_RenderReceipt(benchmark::State& state)
{
    const QTemporaryDir empty;
    use_logo(state.range(0) != 0, empty);
    const Breakdown breakdown = capped_breakdown();
    for (auto _ : state) {
        const QByteArray pdf =
            render_receipt(QStringLiteral("S1001"), 80, breakdown, QStringLiteral("CS101"),
                           QStringLiteral("Dr. Ada Lovelace"), QStringLiteral("2 of 120"), achievement_level(80));
        benchmark::DoNotOptimize(pdf.constData());
        state.counters["bytes"] = pdf.size();
    }
    state.SetItemsProcessed(state.iterations());
}
// The logo's cost is logo:1 against logo:0 (the floor); its size the two "bytes" apart.
BENCHMARK(BM_RenderReceipt)->ArgName("logo")->Arg(0)->Arg(1);

// What each receipt pays to find its logo made already: the file read and compared.
void BM_ReceiptLogoLookup(benchmark::State& state)
{
    const QString path = QStringLiteral(BRINMOOR_ASSETS_DIR "/logo.png");
    for (auto _ : state)
        benchmark::DoNotOptimize(receipt_logo(path).get());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReceiptLogoLookup);

// A lecturer and course that Windows-1252 cannot show: each receipt loads and embeds a face.
void BM_RenderReceiptNonLatin(benchmark::State& state)
{
    const QTemporaryDir empty;
    use_logo(state.range(0) != 0, empty);
    const Breakdown breakdown = capped_breakdown();
    for (auto _ : state) {
        const QByteArray pdf = render_receipt(QStringLiteral("S1001"), 80, breakdown,
                                              QStringLiteral("\u0424\u0438\u0437\u0438\u043A\u0430 101"),
                                              QStringLiteral("Dr. \u0141ukasz \u017B\u00F3\u0142\u0107"),
                                              QStringLiteral("2 of 120"), achievement_level(80));
        benchmark::DoNotOptimize(pdf.constData());
        state.counters["bytes"] = pdf.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RenderReceiptNonLatin)->ArgName("logo")->Arg(0)->Arg(1);

void BM_GenerateReceipt(benchmark::State& state)
{
    const QTemporaryDir empty;
    use_logo(state.range(0) != 0, empty);
    const QTemporaryDir out;
    const QString path = QDir(out.path()).filePath(QStringLiteral("S1001.pdf"));
    const Breakdown breakdown = capped_breakdown();
    for (auto _ : state)
        generate_receipt(path, QStringLiteral("S1001"), 80, breakdown, QStringLiteral("CS101"),
                         QStringLiteral("Dr. Ada Lovelace"), QStringLiteral("2 of 120"), achievement_level(80));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GenerateReceipt)->ArgName("logo")->Arg(0)->Arg(1);

// The batch export's loop: position and level over the class, one file per student.
void BM_Batch1000(benchmark::State& state)
{
    const QTemporaryDir empty;
    use_logo(state.range(0) != 0, empty);
    const int students = full_or_smoke(1000, 10);
    QVector<int> grades;
    for (int i = 0; i < students; ++i)
        grades.append((i * 37) % 101);
    const Breakdown breakdown = capped_breakdown();
    for (auto _ : state) {
        state.PauseTiming();  // making and emptying the folder is not the export's work
        auto out = std::make_unique<QTemporaryDir>();
        state.ResumeTiming();
        for (int i = 0; i < students; ++i) {
            const QString student = QStringLiteral("S%1").arg(100000 + i);
            const int grade = grades.at(i);
            generate_receipt(QDir(out->path()).filePath(student + QLatin1String(".pdf")), student, grade, breakdown,
                             QStringLiteral("CS101"), QStringLiteral("Dr. Ada Lovelace"), class_position(grade, grades),
                             achievement_level(grade));
        }
        state.PauseTiming();
        out.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * students);
}
BENCHMARK(BM_Batch1000)
    ->ArgName("logo")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(full_or_smoke(3, 1));

}  // namespace

BENCHMARK_MAIN();
