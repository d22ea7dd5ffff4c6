// What switching pages costs while a grading run goes on, as a lecturer clicking the sidebar
// meets it: the time from a click being queued to the window having switched (the graded page's
// cards included when its read is done on the spot). A measuring program, not a test:
//   page_switch_probe [--no-lock] [FILES]
// runs the window with its usual pause after each file over FILES unmarkable files (40 unless
// given), another process holding the database's write lock unless --no-lock, and a click on the
// next sidebar button every 300 ms from a second thread, as the window system would queue them.
// Prints the median, 90th percentile and worst wait in milliseconds; where the graded page reads
// on a thread of its own, also the wait until its cards are shown after a click on it.
#include "app/grading_run.h"
#include "app/main_window.h"
#include "storage/database_manager.h"
#include "tests/support/saved_results.h"
#include "ui/dialog_driver.h"
#include "ui/file_dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int CLICK_INTERVAL_MS = 300;
constexpr int COURSES = 30;

template <class T>
T* find(const QObject* root, const char* name)
{
    T* found = root->findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no widget named %s", name);
    return found;
}

// Calls `on_hide` each time the watched widget is hidden.
class HideWatch : public QObject
{
public:
    explicit HideWatch(std::function<void()> on_hide)
        : on_hide_(std::move(on_hide))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide)
            on_hide_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> on_hide_;
};

double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(std::min(values.size() - 1, static_cast<size_t>(share * values.size())));
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    bool lock = true;
    int files = 40;
    for (const QString& arg : app.arguments().mid(1)) {
        if (arg == QLatin1String("--no-lock"))
            lock = false;
        else
            files = arg.toInt();
    }

    QTemporaryDir dir;
    DatabaseManager::DB_PATH = QDir(dir.path()).filePath(QStringLiteral("brinmoor_grading.db"));
    DatabaseManager::init_db();
    for (int i = 0; i < COURSES; ++i)
        save_marked(QStringLiteral("C%1").arg(i), QStringLiteral("S1"), 60, QString(), {});
    QStringList paths;
    for (int i = 0; i < files; ++i) {
        const QString path = QDir(dir.path()).filePath(QStringLiteral("s%1.txt").arg(i, 3, 10, QLatin1Char('0')));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write("not a document\n");
        paths.append(path);
    }

    QProcess holder;
    if (lock) {
        holder.start(QStringLiteral(BRINMOOR_DB_WRITER),
                     {QStringLiteral("hold"), DatabaseManager::DB_PATH, QStringLiteral("600")});
        if (!holder.waitForReadyRead(60000) || holder.readLine().trimmed() != "locked")
            return 1;
    }

    // Every dialog is answered with its default button at once.
    DialogDriver::set_observer([](QDialog*) {});

    MainWindow window;
    window.show();
    FileDialogs::queue_answer(paths.join(QLatin1Char('\n')));
    find<QPushButton>(&window, "btn_add")->click();
    find<QLineEdit>(&window, "txt_course_code")->setText(QStringLiteral("CS11"));
    find<QLineEdit>(&window, "txt_lecturer")->setText(QStringLiteral("Dr. M"));
    QCoreApplication::processEvents();

    QPushButton* const buttons[] = {find<QPushButton>(&window, "btn_nav_dash"),
                                    find<QPushButton>(&window, "btn_nav_results"),
                                    find<QPushButton>(&window, "btn_nav_graded")};
    QElapsedTimer clock;
    clock.start();
    std::mutex mutex;
    std::vector<qint64> queued_at;  // per click, when it was queued
    std::vector<int> queued_for;    // and the button it was queued for
    std::vector<double> waits;
    for (int b = 0; b < 3; ++b) {
        // After the window's own handler: the page has switched (and been filled) by now. The
        // window's own click at the end of the run is no queued click.
        QObject::connect(buttons[b], &QPushButton::clicked, &window, [&, b] {
            const std::lock_guard<std::mutex> guard(mutex);
            if (waits.size() < queued_at.size() && queued_for.at(waits.size()) == b)
                waits.push_back(double(clock.nsecsElapsed() - queued_at.at(waits.size())) / 1e6);
        });
    }

    // From a click on the graded page's button being queued to its "Loading…" going.
    std::vector<double> fills;
    qint64 graded_click_at = -1;
    QObject::connect(buttons[2], &QPushButton::clicked, &window, [&] {
        const std::lock_guard<std::mutex> guard(mutex);
        graded_click_at = queued_at.empty() ? -1 : queued_at.back();
    });
    HideWatch watch([&] {
        if (graded_click_at >= 0)
            fills.push_back(double(clock.nsecsElapsed() - graded_click_at) / 1e6);
        graded_click_at = -1;
    });
    if (auto* loading = window.findChild<QLabel*>(QStringLiteral("lbl_loading")))
        loading->installEventFilter(&watch);

    GradingRun* run = find<GradingRun>(&window, "grading_run");
    std::atomic<bool> running{true};
    QObject::connect(run, &GradingRun::finished, &window, [&] { running = false; });
    find<QPushButton>(&window, "btn_run")->click();

    std::thread clicker([&] {
        int next = 1;
        while (running) {
            std::this_thread::sleep_for(std::chrono::milliseconds(CLICK_INTERVAL_MS));
            if (!running)
                break;
            {
                const std::lock_guard<std::mutex> guard(mutex);
                queued_at.push_back(clock.nsecsElapsed());
                queued_for.push_back(next);
            }
            QMetaObject::invokeMethod(buttons[next], "click", Qt::QueuedConnection);
            next = (next + 1) % 3;
        }
    });
    while (running)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    clicker.join();
    QCoreApplication::processEvents();

    std::printf("%s, %d files, %zu clicks: median %.1f ms, 90th percentile %.1f ms, worst %.1f ms\n",
                lock ? "database locked" : "database free", files, waits.size(), percentile(waits, 0.5),
                percentile(waits, 0.9), percentile(waits, 1.0));
    if (!fills.empty()) {
        std::printf("graded page filled, %zu clicks: median %.1f ms, worst %.1f ms\n", fills.size(),
                    percentile(fills, 0.5), percentile(fills, 1.0));
    }
    if (lock) {
        holder.kill();
        holder.waitForFinished();
    }
    return 0;
}
