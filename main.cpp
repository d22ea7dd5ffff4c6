#include "app/main_window.h"
#include "grading/file_name_codec.h"
#include "startup/self_check.h"
#include "storage/database_manager.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    use_lossless_file_names();  // before any file name is decoded
    // Before the application object exists, the data location has no executable name appended.
    DatabaseManager::resolve_db_path();

    if (!facilities_ready())
        return 1;

    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));

    MainWindow window;
    window.show();
    return app.exec();
}
