#include "paths/path_manager.h"

#include "logging/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <filesystem>
#include <system_error>

namespace {

QString& asset_dir_override()
{
    static QString dir;
    return dir;
}

QString executable_dir()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
}

}  // namespace

QString PathManager::get_app_data_path()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString path = QDir(base).filePath(QStringLiteral("BrinmoorUniversity"));
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
    if (error) {
        log_line(QStringLiteral("Error creating data directory: %1: '%2'")
                     .arg(QString::fromLocal8Bit(error.message().c_str()), path));
        return QStringLiteral(".");
    }
    return path;
}

QString PathManager::get_asset_path(const QString& name)
{
    const QString dir = asset_dir_override().isEmpty() ? executable_dir() : asset_dir_override();
    return QDir(dir).filePath(name);
}

void PathManager::set_asset_dir(const QString& dir)
{
    asset_dir_override() = dir;
}
