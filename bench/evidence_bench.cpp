// What evidence costs: the collector's work per counted run, with each run's typeface and size
// resolved through a typical styles model, and the memory that the evidence of a class of 1,000
// results holds. Its share of marking whole files is evidence_marking_bench's.
#include "grading/evidence.h"
#include "grading/grading_result.h"
#include "support/breakdown_entries.h"

#include <QFile>
#include <QVector>

#include <benchmark/benchmark.h>

#include <unistd.h>

namespace {

constexpr int PARAGRAPHS = 40;
constexpr int RUNS_PER_PARAGRAPH = 8;

// Word's usual document: Normal by default, Times New Roman 12 pt only through the style, the
// defaults by the theme, and a character style.
DocxStyles typical_styles()
{
    DocxStyles s;
    s.set_theme_fonts(QStringLiteral("Calibri"), QStringLiteral("Calibri Light"));
    s.begin_defaults();
    s.set_run_theme_font(DocxStyles::Theme::Minor);
    s.set_run_size_half_points(22);
    s.set_paragraph_spacing({259, DocxStyles::Rule::Auto});
    s.begin_style(QStringLiteral("Normal"), DocxStyles::Type::Paragraph, true);
    s.set_name(QStringLiteral("Normal"));
    s.set_run_typeface(QStringLiteral("Times New Roman"));
    s.set_run_size_half_points(24);
    for (int i = 0; i < 200; ++i) {  // a real styles.xml has a few hundred
        s.begin_style(QStringLiteral("Style%1").arg(i), DocxStyles::Type::Paragraph, false);
        s.set_name(QStringLiteral("Style %1").arg(i));
        s.set_based_on(QStringLiteral("Normal"));
    }
    s.begin_style(QStringLiteral("Emphasis"), DocxStyles::Type::Character, false);
    s.set_name(QStringLiteral("Emphasis"));
    return s;
}

const QString PARAGRAPH_TEXT = QStringLiteral("The essay opens its argument here and carries it on for a while.");

// One essay through the collector: half the runs set their own typeface, one in eight a character style.
Evidence collect_essay(const DocxStyles& styles, const Breakdown& breakdown)
{
    EvidenceCollector collector;
    DocxStyles::RunOwn own_set;
    own_set.typeface = QStringLiteral("Times New Roman");
    own_set.size_half_points = 24;
    DocxStyles::RunOwn inherited;
    DocxStyles::RunOwn styled;
    styled.character_style = QStringLiteral("Emphasis");
    const QString style_id = QStringLiteral("Style7");
    for (int p = 0; p < PARAGRAPHS; ++p) {
        collector.begin_paragraph();
        const DocxStyles::ParagraphView view = styles.paragraph(style_id);
        for (int r = 0; r < RUNS_PER_PARAGRAPH; ++r) {
            const DocxStyles::RunOwn& own = r % 8 == 7 ? styled : r % 2 ? inherited : own_set;
            // Right when set on the text itself, as the default scheme judges.
            const bool right = own.typeface.has_value();
            collector.add_run(right, right, styles.typeface(own, view), styles.size_half_points(own, view));
        }
        collector.end_paragraph(PARAGRAPH_TEXT, view.style_name, false, styles.line_spacing(std::nullopt, view));
    }
    DocxFigures figures;
    figures.words = 480;
    figures.keywords_missing = QStringList{QStringLiteral("method")};
    return collector.finish(breakdown, figures);
}

Breakdown lost_breakdown()
{
    return {entry(QStringLiteral("Font Name"), QStringLiteral("0/15"), QStringLiteral("Lost 15 pts")),
            entry(QStringLiteral("Font Size"), QStringLiteral("0/15"), QStringLiteral("Lost 15 pts")),
            entry(QStringLiteral("Spacing"), QStringLiteral("0/10"), QStringLiteral("Lost 10 pts")),
            entry(QStringLiteral("Length"), QStringLiteral("19/20"), QStringLiteral("Lost 1 pts")),
            entry(QStringLiteral("Content"), QStringLiteral("30/40"), QStringLiteral("Rubric match: 75%"))};
}

void BM_CollectorPerRun(benchmark::State& state)
{
    const DocxStyles styles = typical_styles();
    const Breakdown breakdown = lost_breakdown();
    for (auto _ : state)
        benchmark::DoNotOptimize(collect_essay(styles, breakdown));
    state.SetItemsProcessed(state.iterations() * PARAGRAPHS * RUNS_PER_PARAGRAPH);
}
BENCHMARK(BM_CollectorPerRun);

qint64 resident_bytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// Each result's evidence comes from its own collector, so nothing is shared between them.
void BM_ClassOf1000Memory(benchmark::State& state)
{
    const DocxStyles styles = typical_styles();
    const Breakdown breakdown = lost_breakdown();
    double bytes = 0;
    for (auto _ : state) {
        const qint64 before = resident_bytes();
        QVector<GradingResult> results(1000);
        for (GradingResult& result : results)
            result.evidence = collect_essay(styles, breakdown);
        bytes = double(resident_bytes() - before);
        benchmark::DoNotOptimize(results.data());
    }
    state.counters["MB_for_1000"] = bytes / 1e6;
    state.counters["bytes_per_result"] = bytes / 1000;
}
BENCHMARK(BM_ClassOf1000Memory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
