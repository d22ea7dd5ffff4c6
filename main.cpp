#include "app/main_window.h"
#include "grading/file_name_codec.h"
#include "grading/self_check.h"
#include "storage/database_manager.h"
#include "storage/log_line.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    use_lossless_file_names();  // before any file name is decoded
    // Before the application object exists, the data location has no executable name appended.
    DatabaseManager::resolve_db_path();

    const QString missing = check_facilities();
    if (!missing.isEmpty()) {
        log_line(QStringLiteral("Missing dependencies needed for offline grading and PDF generation."));
        log_line(QStringLiteral("Error: %1").arg(missing));
        log_line(QStringLiteral("Install them with: apt-get install %1").arg(facility_packages()));
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));

    MainWindow window;
    window.show();
    return app.exec();
}
