#include "text/words.h"

QStringList split_words(const QString& text)
{
    QStringList words;
    const int n = text.size();
    int i = 0;
    while (i < n) {
        while (i < n && text.at(i).isSpace())
            ++i;
        const int start = i;
        while (i < n && !text.at(i).isSpace())
            ++i;
        if (i > start)
            words.append(text.mid(start, i - start));
    }
    return words;
}

int count_words(const QString& text)
{
    int count = 0;
    bool in_word = false;
    for (const QChar c : text) {
        const bool space = c.isSpace();
        if (!space && !in_word)
            ++count;
        in_word = !space;
    }
    return count;
}
