// A process that holds extracted submissions, for the tests of what is left when it ends.
//   extraction_child ROOT ZIP [--remove-on-signal]
// opens ZIP through a SubmissionIntake extracting under ROOT, prints "extracted FOLDER", and waits
// until its standard input closes; then it ends normally. With --remove-on-signal, SIGINT, SIGTERM
// and SIGHUP remove its folder first, as the programs do.
#include "batch/extraction_folders.h"
#include "batch/intake.h"

#include <QCoreApplication>
#include <QStringList>

#include <unistd.h>

#include <cstdio>
#include <optional>

int main(int argc, char* argv[])
{
    const QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3)
        return 2;
    std::optional<RemoveExtractionsOnSignal> remove_on_signal;
    if (args.size() > 3 && args.at(3) == QLatin1String("--remove-on-signal"))
        remove_on_signal.emplace(args.at(1));
    SubmissionIntake intake(args.at(1));
    const IntakeResult taken = intake.expand_inputs(args.at(2));
    if (taken.problem != IntakeResult::Problem::None || taken.inputs.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(taken.error));
        return 1;
    }
    std::printf("extracted %s\n", qPrintable(intake.extraction_folder()));
    std::fflush(stdout);
    char byte = 0;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    return 0;
}
