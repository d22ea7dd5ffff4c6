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

QString PathManager::make_app_data_path(QString* error)
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString path = QDir(base).filePath(QStringLiteral("BrinmoorUniversity"));
    std::error_code failure;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(path).toStdString()), failure);
    if (!failure && !QFileInfo(path).isDir())
        failure = std::make_error_code(std::errc::not_a_directory);
    if (failure) {
        if (error)
            *error = QStringLiteral("cannot create the data folder '%1': %2")
                         .arg(path, QString::fromLocal8Bit(failure.message().c_str()));
        return QString();
    }
    return path;
}

QString PathManager::get_app_data_path()
{
    QString error;
    const QString path = make_app_data_path(&error);
    if (path.isEmpty()) {
        log_line(QStringLiteral("Error creating data directory: ") + error);
        return QStringLiteral(".");
    }
    return path;
}

QString PathManager::get_asset_path(const QString& name)
{
    if (!asset_dir_override().isEmpty())
        return QDir(asset_dir_override()).filePath(name);
    return find_asset(executable_dir(), name);
}

QString PathManager::find_asset(const QString& executable_dir, const QString& name)
{
    const QDir beside(executable_dir);
    if (beside.exists(name))
        return beside.filePath(name);
    // An installed program: bin/ and share/brinmoor-grading/ under one prefix.
    const QString installed = beside.filePath(QStringLiteral("../share/brinmoor-grading/") + name);
    if (QFileInfo::exists(installed))
        return QDir::cleanPath(installed);
    return beside.filePath(name);
}

void PathManager::set_asset_dir(const QString& dir)
{
    asset_dir_override() = dir;
}
