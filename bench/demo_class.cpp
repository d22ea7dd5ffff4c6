// Writes a class of COUNT generated essays into DIR for a demonstration of the evidence: S2000.docx,
// S2001.docx ... in turn with Times New Roman set on the text (full marks for the typeface), only
// through the "Normal" style (the runs set none: the mark is lost, the evidence says why), and in
// the theme's Calibri. Every seventh essay is short of 500 words. Prints one line per file.
#include "essay_generator.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: demo_class DIR COUNT\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const int count = std::atoi(argv[2]);
    if (count < 1 || !QDir().mkpath(dir)) {
        std::fprintf(stderr, "cannot write %s essays into %s\n", argv[2], argv[1]);
        return 1;
    }
    static const char* const KINDS[] = {"Times New Roman on the text", "Times New Roman through \"Normal\" only",
                                        "Calibri (the theme's)"};
    for (int i = 0; i < count; ++i) {
        const EssayTypeface typeface = EssayTypeface(i % 3);
        const int words = i % 7 == 6 ? 350 + (i * 13) % 100 : 800 + (i * 37) % 1200;
        const QString name = QStringLiteral("S%1.docx").arg(2000 + i);
        QFile file(QDir(dir).filePath(name));
        const QByteArray bytes = make_essay_docx({words, unsigned(500 + i), typeface});
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
        std::printf("%s  %d words, %s\n", qPrintable(name), words, KINDS[int(typeface)]);
    }
    return 0;
}
