// Writes COUNT essays made like real submissions (essay_generator.h) into DIR, as S1000.docx,
// S1001.docx ..., for the whole-process benchmarks: of 2,000 to 4,000 words, or WORDS each.
#include "essay_generator.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: essay_files DIR COUNT [WORDS]\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const int count = std::atoi(argv[2]);
    const int words = argc == 4 ? std::atoi(argv[3]) : 0;
    if (!QDir().mkpath(dir) || count < 1) {
        std::fprintf(stderr, "cannot write %d essays into %s\n", count, argv[1]);
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        const EssayOptions options{words > 0 ? words : 2000 + (i * 37) % 2000, unsigned(100 + i)};
        QFile file(QDir(dir).filePath(QStringLiteral("S%1.docx").arg(1000 + i)));
        const QByteArray bytes = make_essay_docx(options);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }
    return 0;
}
