#pragma once

#include <QString>
#include <QStringList>

// What `brinmoor-grading` is asked for on its command line. The toolkit's own options (-style,
// -platform, ...) are the application object's and are never seen here.
struct WindowCommandLine {
    enum class Action {
        Open,     // the window, with `paths` queued
        Help,     // --help: print help_text() and exit
        Version,  // --version: print version_text() and exit
        Refused,  // an option it does not know: `error`, then exit with status 2
    };
    Action action = Action::Open;
    QStringList paths;  // files, folders and zips, as given (relative to the working folder)
    QString error;      // one line
};

// Reads the arguments after the program's name; everything after "--" is a path.
WindowCommandLine parse_window_command_line(const QStringList& arguments);

// Whether the arguments ask for --help or --version, which are answered before anything else,
// without a display.
bool answers_without_window(int argc, const char* const* argv);

QString window_help_text();
QString window_version_text();
