#include "app/main_window.h"
#include "batch/extraction_folders.h"
#include "io/file_name_codec.h"
#include "startup/self_check.h"
#include "storage/database_manager.h"

#include <QApplication>
#include <QStyle>

#include <cstdio>

// Two diagnostics for support and for the start-up test (docs/ARCHITECTURE.md, "Start-up"):
// BRINMOOR_SELF_CHECK_FAIL=REASON reports REASON as a missing facility, as a broken library would;
// BRINMOOR_STARTUP_REPORT=1 prints the style and the database path, then quits without a window.
int main(int argc, char* argv[])
{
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

    if (qEnvironmentVariableIsSet("BRINMOOR_STARTUP_REPORT")) {
        const QByteArray report = (QStringLiteral("style: ") + QApplication::style()->objectName() +
                                   QStringLiteral("\ndatabase: ") + DatabaseManager::DB_PATH + QLatin1Char('\n'))
                                      .toUtf8();
        std::fwrite(report.constData(), 1, size_t(report.size()), stdout);
        return 0;
    }

    MainWindow window;
    window.show();
    return app.exec();
}
