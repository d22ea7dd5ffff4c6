#include "app/window_command_line.h"

#include <cstring>

WindowCommandLine parse_window_command_line(const QStringList& arguments)
{
    WindowCommandLine line;
    bool only_paths = false;
    for (const QString& argument : arguments) {
        if (only_paths || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
            line.paths.append(argument);
        } else if (argument == QLatin1String("--")) {
            only_paths = true;
        } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            // The first of --help and --version given is answered, as the command-line tool does.
            if (line.action == WindowCommandLine::Action::Open)
                line.action = WindowCommandLine::Action::Help;
        } else if (argument == QLatin1String("--version")) {
            if (line.action == WindowCommandLine::Action::Open)
                line.action = WindowCommandLine::Action::Version;
        } else if (line.error.isEmpty()) {
            line.error = QStringLiteral("unknown option ") + argument;
        }
    }
    if (!line.error.isEmpty() && line.action == WindowCommandLine::Action::Open)
        line.action = WindowCommandLine::Action::Refused;
    return line;
}

bool answers_without_window(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            return false;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0 ||
            std::strcmp(argv[i], "--version") == 0)
            return true;
    }
    return false;
}

QString window_help_text()
{
    return QStringLiteral(
        "Usage: brinmoor-grading [OPTION]... [FILE]...\n"
        "Opens the Brinmoor University Grading System's window, with each FILE in the submission\n"
        "queue as if it had been dropped there: a DOCX or PDF file, a folder (its DOCX and PDF files,\n"
        "sub-folders too) or a submissions zip downloaded from Moodle or Canvas. A FILE that cannot\n"
        "be queued is reported in the window, as a drop would be.\n"
        "\n"
        "Options:\n"
        "  -h, --help     show this help and exit\n"
        "  --version      show the version and exit\n"
        "  --             every argument after it is a FILE, even one that starts with \"-\"\n"
        "\n"
        "The toolkit's own options, such as -style NAME, are taken too. The command-line\n"
        "marker with the same engine is brinmoor-grade; see brinmoor-grading(1).\n");
}

QString window_version_text()
{
    return QStringLiteral("brinmoor-grading " BRINMOOR_VERSION "\n");
}
