#pragma once

#include "storage/database_manager.h"

#include <QDir>
#include <QTemporaryDir>

// A fresh results database in a temporary folder, pointed to by DatabaseManager::DB_PATH while it
// lives. init_db() has run unless `initialise` is false.
class TempDatabase
{
public:
    explicit TempDatabase(bool initialise = true)
        : previous_(DatabaseManager::DB_PATH)
    {
        DatabaseManager::DB_PATH = QDir(dir_.path()).filePath(QStringLiteral("brinmoor_grading.db"));
        if (initialise)
            DatabaseManager::init_db();
    }
    ~TempDatabase() { DatabaseManager::DB_PATH = previous_; }
    TempDatabase(const TempDatabase&) = delete;
    TempDatabase& operator=(const TempDatabase&) = delete;

    QString path() const { return DatabaseManager::DB_PATH; }
    QString dir() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QString previous_;
};
