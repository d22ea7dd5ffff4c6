#pragma once

#include <QString>

// Where the program keeps its data and finds its own files.
class PathManager
{
public:
    // "BrinmoorUniversity" in the per-user application-data location, created when missing.
    // Falls back to "." (logged) when it cannot be created. Call before the application object
    // exists: afterwards Qt appends the executable's name to the location.
    static QString get_app_data_path();
    // The same folder without the fallback: empty when it cannot be created, and `error` says
    // "cannot create the data folder '{path}': {reason}". For the command-line tool, which must
    // not store results anywhere unexpected.
    static QString make_app_data_path(QString* error);

    // `name` among the program's own files: beside the executable, else in the data folder of an
    // installed program. The file may be missing: callers check that it exists.
    static QString get_asset_path(const QString& name);
    static QString find_asset(const QString& executable_dir, const QString& name);

    // Lets tests point asset lookup at a folder of their own; empty restores the default.
    static void set_asset_dir(const QString& dir);
};
