// The floor program: does the least any grader must do with each file given (see floor.h), so the
// command-line marker can be timed against it over the same folder.
#include "floor.h"

#include <QDebug>
#include <QString>

#include <poppler-qt5.h>

#include <cstdio>

int main(int argc, char** argv)
{
    Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, QVariant());
    long long total = 0;
    for (int i = 1; i < argc; ++i)
        total += floor_file(QString::fromLocal8Bit(argv[i]));
    std::printf("%lld\n", total);
    return 0;
}
