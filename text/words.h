#pragma once

#include <QString>
#include <QStringList>

// Words are maximal runs of characters that are not Unicode white space (the no-break space included).
QStringList split_words(const QString& text);
int count_words(const QString& text);
