#include "grading/file_naming.h"

#include <QFileInfo>

namespace {

// Index of the dot that starts the extension of `base`, or -1.
int extension_start(const QString& base)
{
    int first = 0;
    while (first < base.size() && base.at(first) == QLatin1Char('.'))
        ++first;
    const int dot = base.lastIndexOf(QLatin1Char('.'));
    return dot >= first && first < base.size() ? dot : -1;
}

}  // namespace

QString file_extension(const QString& path)
{
    const QString base = QFileInfo(path).fileName();
    const int dot = extension_start(base);
    return dot < 0 ? QString() : base.mid(dot);
}

QString student_identifier(const QString& path)
{
    const QString base = QFileInfo(path).fileName();
    const int dot = extension_start(base);
    QString identifier = dot < 0 ? base : base.left(dot);
    // A byte of the name that was not UTF-8 (kept so the file opens) shows as U+FFFD.
    for (QChar& c : identifier) {
        if (c.isSurrogate())
            c = QChar::ReplacementCharacter;
    }
    return identifier;
}
