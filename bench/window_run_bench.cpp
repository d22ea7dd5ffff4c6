// A class marked in the window against the command line over the same files, in one run: 300
// generated essays (essay_generator.h) queued in the window (offscreen), timed from the click on
// Start to the "Complete" dialog, with the window's own pause after each row; and
// `brinmoor-grade --save` over the same files as a process, from its start to its exit. Each side
// stores into a fresh database of its own every round; the rounds alternate and the medians are
// compared. Goal: the window takes at most 2 x the command line + 1 s. The window with no pause
// after rows is shown beside, for what the pacing costs.
//   window_run_bench [ROUNDS]
#include "essay_generator.h"
#include "smoke.h"

#include "app/grading_run.h"
#include "app/main_window.h"
#include "support/message_capture.h"
#include "support/temp_database.h"
#include "ui/file_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const int ESSAYS = full_or_smoke(300, 3);
const QString COURSE = QStringLiteral("CS11");

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "window_run_bench: %s\n", what);
    std::exit(1);
}

template <typename T>
T* child(QObject* parent, const char* name)
{
    T* found = parent->findChild<T*>(QString::fromLatin1(name));
    if (!found)
        fail(name);
    return found;
}

QStringList write_essays(const QString& dir)
{
    QStringList paths;
    for (int i = 0; i < ESSAYS; ++i) {
        // As bench/essay_files writes them: 2,000 to 4,000 words, each its own seed.
        const QByteArray bytes = make_essay_docx({2000 + (i * 37) % 2000, unsigned(100 + i)});
        const QString path = QDir(dir).filePath(QStringLiteral("S%1.docx").arg(1000 + i));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            fail("cannot write an essay");
        paths.append(path);
    }
    return paths;
}

// Seconds from Start to "Complete" in a fresh window with its own fresh database, with the window's
// pause after each row, or `pause_ms`.
double window_seconds(const QStringList& essays, int pause_ms = GradingWorker::DEFAULT_PAUSE_MS)
{
    const TempDatabase db;
    MainWindow window(pause_ms);
    window.show();
    FileDialogs::queue_answer(essays.join(QLatin1Char('\n')));
    QTest::mouseClick(child<QPushButton>(&window, "btn_add"), Qt::LeftButton);
    QLabel* count = child<QLabel>(&window, "lbl_queue_count");
    if (!QTest::qWaitFor([&] { return !count->text().startsWith(QLatin1String("Opening")); }, 60000))
        fail("the queue did not open");
    child<QLineEdit>(&window, "txt_course_code")->setText(COURSE);
    child<QLineEdit>(&window, "txt_lecturer")->setText(QStringLiteral("Dr. M"));
    QApplication::processEvents();

    QElapsedTimer clock;
    double seconds = -1;
    // Waited for in an event loop of its own, which wakes as each event is posted (QTest::qWaitFor
    // sleeps between looks, which would cost each save's round trip through the GUI thread).
    QEventLoop loop;
    MessageCapture capture([&](ModernDialog*) {
        if (seconds < 0)
            seconds = clock.nsecsElapsed() / 1e9;
        loop.quit();
    });
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    clock.start();
    QTest::mouseClick(child<QPushButton>(&window, "btn_run"), Qt::LeftButton);

    loop.exec();
    if (capture.messages.isEmpty())
        fail("the run did not end");
    if (capture.messages.constFirst().title != QLatin1String("Complete"))
        fail("the run did not end with \"Complete\"");
    if (child<GradingRun>(&window, "grading_run")->results().size() != essays.size())
        fail("the run has not every essay's result");
    return seconds;
}

// Seconds `brinmoor-grade --save` takes over the essays, into a fresh database of its own.
double cli_seconds(const QStringList& essays)
{
    QTemporaryDir data;
    QProcess grade;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    grade.setProcessEnvironment(environment);
    grade.setStandardOutputFile(QProcess::nullDevice());
    grade.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    grade.start(QStringLiteral(BRINMOOR_GRADE_EXE),
                QStringList{QStringLiteral("--save"), QStringLiteral("--course"), COURSE} + essays);
    if (!grade.waitForFinished(600000))
        fail("brinmoor-grade did not finish");
    const double seconds = clock.nsecsElapsed() / 1e9;
    // Not marked is no failure of the run (status 1 when a file could not be marked).
    if (grade.exitStatus() != QProcess::NormalExit || grade.exitCode() > 1)
        fail("brinmoor-grade failed");
    return seconds;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const int rounds = bench_smoke() ? 1 : (argc > 1 ? std::max(1, std::atoi(argv[1])) : 5);
    QTemporaryDir dir;
    // The window's settings and anything else it keeps go to a folder of this run.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    const QStringList essays = write_essays(dir.path());

    std::vector<double> window;
    std::vector<double> unpaced;
    std::vector<double> cli;
    for (int r = 0; r < rounds; ++r) {
        cli.push_back(cli_seconds(essays));
        window.push_back(window_seconds(essays));
        unpaced.push_back(window_seconds(essays, 0));
    }
    const double w = median(window);
    const double c = median(cli);
    const double goal = 2 * c + 1;
    std::printf("A class of %d essays, medians of %d rounds\n", ESSAYS, rounds);
    std::printf("  the window, Start to \"Complete\":   %.3f s\n", w);
    std::printf("  the same with no pause after rows: %.3f s (what the pacing costs: %.3f s)\n", median(unpaced),
                w - median(unpaced));
    std::printf("  brinmoor-grade --save:             %.3f s\n", c);
    std::printf("  window %.3f s against 2 x %.3f + 1 = %.3f s: %s\n", w, c, goal,
                bench_smoke() ? "not judged (smoke run)" : (w <= goal ? "goal met" : "GOAL MISSED"));
    return 0;
}
