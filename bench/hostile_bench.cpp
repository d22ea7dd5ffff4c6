// Hostile DOCX files, generated here: each is marked in a child process of its own, which reports
// the time and the peak resident memory above its baseline, against the goal of a result within
// 5 s and 300 MB for any file.
#include "docx_builder.h"
#include "smoke.h"

#include "grading/assignment_grader.h"

#include <QByteArray>
#include <QFileInfo>
#include <QTemporaryDir>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr double GOAL_SECONDS = 5.0;
constexpr double GOAL_MB = 300.0;
const QByteArray W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

QByteArray document(const QByteArray& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document xmlns:w=\"" + W + "\"><w:body>" + body +
           "</w:body></w:document>";
}

QByteArray styles(const QByteArray& content)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:styles xmlns:w=\"" + W + "\">" + content + "</w:styles>";
}

QByteArray repeat(const QByteArray& piece, qint64 times)
{
    QByteArray out;
    out.reserve(int(piece.size() * times));
    for (qint64 i = 0; i < times; ++i)
        out += piece;
    return out;
}

struct Hostile {
    const char* name;
    std::function<DocxBuilder()> build;
};

// The sizes of the set; a thousandth in a smoke run.
qint64 big(qint64 full)
{
    return bench_smoke() ? std::max<qint64>(1, full / 1000) : full;
}

const std::vector<Hostile>& hostile_set()
{
    static const std::vector<Hostile> set = {
        {"10 million empty runs, default namespace",
         [] {
             DocxBuilder b;
             b.set_document("<document xmlns=\"" + W + "\"><body><p>" + repeat("<r/>", big(10'000'000)) +
                            "</p></body></document>");
             return b;
         }},
        {"1.6 million empty runs, within the work budget",
         [] {
             DocxBuilder b;
             b.set_document(document("<w:p>" + repeat("<w:r/>", big(1'600'000)) + "</w:p>"));
             return b;
         }},
        {"30 runs with distinct 8 MiB typeface names",
         [] {
             QByteArray runs;
             for (int i = 0; i < 30; ++i)
                 runs += "<w:r><w:rPr><w:rFonts w:ascii=\"" +
                         QByteArray(int(big(8 * 1024 * 1024)), char('A' + i % 26)) + "\"/></w:rPr><w:t>x</w:t></w:r>";
             DocxBuilder b;
             b.set_document(document("<w:p>" + runs + "</w:p>"));
             return b;
         }},
        {"2 million paragraph styles, paragraphs of empty runs",
         [] {
             QByteArray defs;
             defs.reserve(int(big(2'000'000) * 40));
             for (int i = 0; i < big(2'000'000); ++i)
                 defs += "<w:style w:styleId=\"s" + QByteArray::number(i) + "\"><w:name w:val=\"n\"/></w:style>";
             DocxBuilder b;
             b.set_styles(styles(defs));
             b.set_document(document(repeat("<w:p>" + repeat("<w:r/>", big(10'000)) + "</w:p>", 300)));
             return b;
         }},
        {"2 million character styles, paragraphs of empty runs",
         [] {
             QByteArray defs;
             defs.reserve(int(big(2'000'000) * 50));
             for (int i = 0; i < big(2'000'000); ++i)
                 defs += "<w:style w:type=\"character\" w:styleId=\"s" + QByteArray::number(i) + "\"/>";
             DocxBuilder b;
             b.set_styles(styles(defs));
             b.set_document(document(repeat("<w:p>" + repeat("<w:r/>", big(10'000)) + "</w:p>", 300)));
             return b;
         }},
        {"250 MiB of elements nested 997 deep",
         [] {
             const QByteArray tree = repeat("<w:sdt>", 997) + repeat("</w:sdt>", 997);
             DocxBuilder b;
             b.set_document(document(repeat(tree, std::max<qint64>(1, big(250 * 1024 * 1024) / tree.size()))));
             return b;
         }},
        {"250 MiB of white space in the styles and in the body",
         [] {
             DocxBuilder b;
             b.set_styles(styles(QByteArray(int(big(250 * 1024 * 1024)), ' ')));
             b.set_document(document(QByteArray(int(big(250 * 1024 * 1024)), ' ')));
             return b;
         }},
        {"250 MiB of white space in each of the four parts read",
         [] {
             const QByteArray rels_start =
                 "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/"
                 "package/2006/relationships\">";
             const QByteArray office = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
             DocxBuilder b;
             b.add(QStringLiteral("_rels/.rels"),
                   rels_start + QByteArray(int(big(250 * 1024 * 1024)), ' ') + "<Relationship Id=\"r1\" Type=\"" +
                       office + "officeDocument\" Target=\"word/document.xml\"/></Relationships>");
             b.add(QStringLiteral("word/_rels/document.xml.rels"),
                   rels_start + QByteArray(int(big(250 * 1024 * 1024)), ' ') + "<Relationship Id=\"r1\" Type=\"" +
                       office + "styles\" Target=\"styles.xml\"/></Relationships>");
             b.set_styles(styles(QByteArray(int(big(250 * 1024 * 1024)), ' ')));
             b.set_document(document(QByteArray(int(big(250 * 1024 * 1024)), ' ')));
             return b;
         }},
        {"250 MiB of text outside any run",
         [] {
             DocxBuilder b;
             b.set_document(document("<w:p><w:x>" + QByteArray(int(big(250 * 1024 * 1024)), 'a') + "</w:x></w:p>"));
             return b;
         }},
        {"27 tags of 9 MiB",
         [] {
             DocxBuilder b;
             b.set_document(
                 document(repeat("<w:p w:rsidR=\"" + QByteArray(int(big(9 * 1024 * 1024)), '0') + "\"/>", 27)));
             return b;
         }},
        {"16 MiB of text in one run",
         [] {
             DocxBuilder b;
             b.set_document(
                 document("<w:p><w:r><w:t>" + repeat("word ", big(16 * 1024 * 1024 / 5 - 10)) + "</w:t></w:r></w:p>"));
             return b;
         }},
    };
    return set;
}

long long status_kb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::stoll(line.substr(prefix.size()));
    }
    return -1;
}

struct Measure {
    double seconds = -1;
    double peak_mb = -1;  // above the child's baseline
    char feedback[160] = {};
};

// Marks `path` in a fresh child, so nothing this process holds hides or inflates the figures.
Measure measure(const QString& path)
{
    Measure m;
    int fds[2];
    if (pipe(fds) != 0)
        return m;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";  // resets the peak to the current size
        Measure out;
        const long long before = status_kb("VmRSS");
        const auto start = std::chrono::steady_clock::now();
        const GradingResult result = AssignmentGrader(path).analyze();
        out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        out.peak_mb = double(status_kb("VmHWM") - before) * 1024.0 / 1e6;
        std::snprintf(out.feedback, sizeof out.feedback, "%d: %s", result.grade, qPrintable(result.feedback));
        const bool written = write(fds[1], &out, sizeof out) == sizeof out;
        _exit(written ? 0 : 1);
    }
    close(fds[1]);
    if (read(fds[0], &m, sizeof m) != sizeof m)
        m = Measure();
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    return m;
}

}  // namespace

int main()
{
    QTemporaryDir dir;
    if (bench_smoke())
        std::printf("Smoke run: each file at a thousandth of the size its name says\n");
    std::printf("%-55s %9s %8s %10s  %s\n", "file", "size", "time", "peak", "result");
    bool all_within = true;
    int index = 0;
    for (const Hostile& hostile : hostile_set()) {
        const QString path = dir.filePath(QStringLiteral("S%1.docx").arg(++index));
        if (!hostile.build().write(path))
            return 1;
        const qint64 size = QFileInfo(path).size();
        const Measure m = measure(path);
        const bool within = m.seconds >= 0 && m.seconds <= GOAL_SECONDS && m.peak_mb <= GOAL_MB;
        all_within = all_within && within;
        std::printf("%-55s %6.0f KB %7.2fs %7.1f MB  %s%s\n", hostile.name, double(size) / 1024, m.seconds, m.peak_mb,
                    m.feedback, within ? "" : "  [OVER THE GOAL]");
        std::fflush(stdout);
    }
    std::printf("\nGoal: a result within %.0f s and %.0f MB above the baseline for every file: %s\n", GOAL_SECONDS,
                GOAL_MB, all_within ? "met" : "NOT MET");
    return all_within || bench_smoke() ? 0 : 1;
}
