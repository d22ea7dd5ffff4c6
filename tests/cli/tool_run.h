#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// brinmoor-grade run as a script would run it, for the command line's tests (BRINMOOR_GRADE_EXE is
// the program the test target is given).
struct ToolRun {
    int exit_code = -1;  // -1: it did not end, or ended by a signal
    QString out;
    QString err;
};

struct ToolOptions {
    QString data_home;    // XDG_DATA_HOME, where its database goes; empty: the test's own
    QString temp;         // TMPDIR; empty: the test's own
    QString stdout_file;  // standard output to this file instead of `out`
    QByteArray input;     // standard input
};

inline ToolRun run_brinmoor_grade(const QStringList& arguments, const ToolOptions& options = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!options.data_home.isEmpty())
        environment.insert(QStringLiteral("XDG_DATA_HOME"), options.data_home);
    if (!options.temp.isEmpty())
        environment.insert(QStringLiteral("TMPDIR"), options.temp);
    process.setProcessEnvironment(environment);
    if (!options.stdout_file.isEmpty())
        process.setStandardOutputFile(options.stdout_file);
    process.start(QStringLiteral(BRINMOOR_GRADE_EXE), arguments);
    process.write(options.input);
    process.closeWriteChannel();
    ToolRun run;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exit_code = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}
