#include "cli/cli_options.h"

namespace {

struct OptionInfo {
    const char* name;
    const char* value;  // the placeholder for its value, or null for a flag
    const char* help;
};

const OptionInfo OPTIONS[] = {
    {"--rubric", "TEXT", "rubric keywords, separated by white space"},
    {"--jobs", "N", "files marked at once (default: the number of cores)"},
    {"--json", nullptr, "one JSON object per file, one per line"},
    {"--save", nullptr, "store every result in the results database (needs --course)"},
    {"--course", "CODE", "the course code results and receipts are filed under"},
    {"--csv", "PATH", "write the grade sheet of this batch to PATH"},
    {"--receipts", "DIR", "write a PDF receipt per file into DIR (needs --course, --lecturer)"},
    {"--lecturer", "NAME", "the lecturer named on receipts"},
    {"--help", nullptr, "show this help and exit"},
    {"--version", nullptr, "show the version and exit"},
};

const OptionInfo* find_option(const QString& name)
{
    for (const OptionInfo& info : OPTIONS) {
        if (name == QLatin1String(info.name))
            return &info;
    }
    return nullptr;
}

// Applies one option with its value (empty for a flag). Returns an error, or an empty text.
QString apply(CliOptions& options, const QString& name, const QString& value)
{
    if (name == QLatin1String("--rubric")) {
        options.rubric = value;
    } else if (name == QLatin1String("--jobs")) {
        bool ok = false;
        const int jobs = value.toInt(&ok);
        if (!ok || jobs < 1 || value.startsWith(QLatin1Char('+')))
            return QStringLiteral("--jobs needs a whole number of at least 1, not '%1'").arg(value);
        options.jobs = jobs;
    } else if (name == QLatin1String("--json")) {
        options.json = true;
    } else if (name == QLatin1String("--save")) {
        options.save = true;
    } else if (name == QLatin1String("--course")) {
        options.course = value.trimmed();
        if (options.course.isEmpty())
            return QStringLiteral("--course needs a course code");
    } else if (name == QLatin1String("--csv")) {
        if (value.isEmpty())
            return QStringLiteral("--csv needs a file path");
        options.csv = value;
    } else if (name == QLatin1String("--receipts")) {
        if (value.isEmpty())
            return QStringLiteral("--receipts needs a folder");
        options.receipts = value;
    } else if (name == QLatin1String("--lecturer")) {
        if (value.trimmed().isEmpty())
            return QStringLiteral("--lecturer needs a name");
        options.lecturer = value;
    } else if (name == QLatin1String("--help")) {
        options.help = true;
    } else if (name == QLatin1String("--version")) {
        options.version = true;
    }
    return QString();
}

}  // namespace

CliParse parse_options(const QStringList& arguments, int default_jobs)
{
    CliParse parse;
    CliOptions& options = parse.options;
    options.jobs = default_jobs;
    bool files_only = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (files_only || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
            options.files.append(argument);
            continue;
        }
        if (argument == QLatin1String("--")) {
            files_only = true;
            continue;
        }
        const int equals = argument.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? argument : argument.left(equals);
        const OptionInfo* info = find_option(name);
        if (!info) {
            parse.error = QStringLiteral("unknown option '%1'").arg(name);
            return parse;
        }
        QString value;
        if (info->value) {
            if (equals >= 0) {
                value = argument.mid(equals + 1);
            } else if (i + 1 < arguments.size()) {
                value = arguments.at(++i);
            } else {
                parse.error = QStringLiteral("%1 needs a value (%1 %2)").arg(name, QLatin1String(info->value));
                return parse;
            }
        } else if (equals >= 0) {
            parse.error = QStringLiteral("%1 takes no value").arg(name);
            return parse;
        }
        parse.error = apply(options, name, value);
        if (!parse.ok())
            return parse;
    }
    if (options.help || options.version)
        return parse;
    if (options.files.isEmpty())
        parse.error = QStringLiteral("no files given");
    else if (options.save && options.course.isEmpty())
        parse.error = QStringLiteral("--save needs --course CODE");
    else if (!options.receipts.isEmpty() && options.course.isEmpty())
        parse.error = QStringLiteral("--receipts needs --course CODE");
    else if (!options.receipts.isEmpty() && options.lecturer.isEmpty())
        parse.error = QStringLiteral("--receipts needs --lecturer NAME");
    return parse;
}

QString usage_text()
{
    QString text = QStringLiteral("Usage: brinmoor-grade [--rubric TEXT] [--jobs N] [--json] FILE...\n"
                                  "       [--save --course CODE] [--csv PATH]\n"
                                  "       [--receipts DIR --course CODE --lecturer NAME]\n"
                                  "Marks each DOCX or PDF submission by the Brinmoor University rules and prints\n"
                                  "the results in the order the files were given. It can also store them in the\n"
                                  "results database the window uses, and write the grade sheet and the receipts;\n"
                                  "class positions are worked out over the files given.\n\nOptions:\n");
    for (const OptionInfo& info : OPTIONS) {
        QString left = QLatin1String(info.name);
        if (info.value)
            left += QLatin1Char(' ') + QLatin1String(info.value);
        text += QStringLiteral("  ") + left.leftJustified(16) + QStringLiteral("  ") + QLatin1String(info.help) +
                QLatin1Char('\n');
    }
    text += QStringLiteral("\nExit status: 0 when every file was marked (a file that cannot be read gets an\n"
                           "error result), 1 when a result, the grade sheet or a receipt cannot be written\n"
                           "or stored, 2 for a usage error.\n");
    return text;
}
