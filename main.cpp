#include "app/main_window.h"
#include "startup/self_check.h"
#include "storage/database_manager.h"

#include <QApplication>

int main(int argc, char* argv[])
{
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
