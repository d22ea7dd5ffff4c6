#include "app/main_window.h"
#include "app/window_command_line.h"
#include "app/window_geometry.h"
#include "batch/extraction_folders.h"
#include "io/file_name_codec.h"
#include "startup/self_check.h"
#include "storage/database_manager.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStyle>

#include <cstdio>
#include <cstdlib>

// Two diagnostics for support and for the start-up test (docs/ARCHITECTURE.md, "Start-up"):
// BRINMOOR_SELF_CHECK_FAIL=REASON reports REASON as a missing facility, as a broken library would;
// BRINMOOR_STARTUP_REPORT=1 prints the style and the database path, then quits without a window.
namespace {

void print(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

}  // namespace

int main(int argc, char* argv[])
{
    // libzip turns every archive entry's time into local time, and with TZ unset the C library looks
    // at /etc/localtime again each time. Naming that same default zone (which Qt reads as unset too)
    // has it read once; a zone the user chose is left alone. Before any thread starts.
    ::setenv("TZ", ":/etc/localtime", 0);
    // Answered at once: no display, database or self-check is needed for them.
    if (answers_without_window(argc, argv)) {
        QStringList arguments;
        for (int i = 1; i < argc; ++i)
            arguments.append(QString::fromLocal8Bit(argv[i]));
        const WindowCommandLine line = parse_window_command_line(arguments);
        print(stdout, line.action == WindowCommandLine::Action::Version ? window_version_text() : window_help_text());
        return 0;
    }
    use_lossless_file_names();  // before any file name is decoded
    // What a session that was killed left of its zips' files; then this session's go with it, even
    // when it is ended by a signal.
    remove_abandoned_extractions();
    const RemoveExtractionsOnSignal remove_on_signal;
    // Before the application object exists, the data location has no executable name appended.
    DatabaseManager::resolve_db_path();

    const QString forced_failure = qEnvironmentVariable("BRINMOOR_SELF_CHECK_FAIL");
    if (!forced_failure.isEmpty()) {
        log_missing_facility(forced_failure);
        return 1;
    }
    if (!facilities_ready())
        return 1;

    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    // The desktop matches the running window with its menu entry by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("uk.ac.brinmoor.grading"));

    // The toolkit has taken its own options out of the arguments.
    const WindowCommandLine line = parse_window_command_line(QCoreApplication::arguments().mid(1));
    if (line.action == WindowCommandLine::Action::Refused) {
        print(stderr, QStringLiteral("brinmoor-grading: ") + line.error +
                          QStringLiteral("\nTry \"brinmoor-grading --help\".\n"));
        return 2;
    }

    if (qEnvironmentVariableIsSet("BRINMOOR_STARTUP_REPORT")) {
        const QByteArray report = (QStringLiteral("style: ") + QApplication::style()->objectName() +
                                   QStringLiteral("\ndatabase: ") + DatabaseManager::DB_PATH + QLatin1Char('\n'))
                                      .toUtf8();
        std::fwrite(report.constData(), 1, size_t(report.size()), stdout);
        return 0;
    }

    MainWindow window;
    QSettings settings(QStringLiteral("BrinmoorUniversity"), QStringLiteral("brinmoor-grading"));
    restore_window_place(window, settings, screen_rooms());
    window.show();
    QStringList paths;
    for (const QString& path : line.paths)
        paths.append(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (!paths.isEmpty())
        window.queue_paths(paths);
    const int status = app.exec();
    save_window_place(window, settings);
    return status;
}
