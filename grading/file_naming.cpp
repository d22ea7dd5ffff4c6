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

QString student_name_as_written(const QString& path)
{
    const QString base = QFileInfo(path).fileName();
    const int dot = extension_start(base);
    const QString stem = dot < 0 ? base : base.left(dot);
    QString name;
    name.reserve(stem.size());
    for (int i = 0; i < stem.size(); ++i) {
        const QChar c = stem.at(i);
        if (c.isHighSurrogate() && i + 1 < stem.size() && stem.at(i + 1).isLowSurrogate()) {
            name.append(c);
            name.append(stem.at(++i));
        } else if (c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF) {
            name.append(QLatin1Char('%'));
            name.append(QString::number(c.unicode() - 0xDC00, 16).toUpper());
        } else if (c.isSurrogate()) {
            name.append(QChar::ReplacementCharacter);
        } else {
            name.append(c);
        }
    }
    return name;
}

QString student_identifier(const QString& path)
{
    return student_name_as_written(path).normalized(QString::NormalizationForm_C);
}
