#include "submission/review.h"

#include <QRegularExpression>

QString state_name(Review::State state)
{
    switch (state) {
    case Review::State::Marked:
        return QStringLiteral("Marked");
    case Review::State::Reviewed:
        return QStringLiteral("Reviewed");
    case Review::State::Released:
        return QStringLiteral("Released");
    }
    return QString();
}

QString state_key(Review::State state)
{
    return state_name(state).toLower();
}

std::optional<Review::State> state_from_key(const QString& key)
{
    for (const Review::State state : {Review::State::Marked, Review::State::Reviewed, Review::State::Released}) {
        if (key == state_key(state))
            return state;
    }
    return std::nullopt;
}

QString change_key(ReviewChange::What what)
{
    switch (what) {
    case ReviewChange::What::Mark:
        return QStringLiteral("mark");
    case ReviewChange::What::Comment:
        return QStringLiteral("comment");
    case ReviewChange::What::State:
        return QStringLiteral("state");
    }
    return QString();
}

std::optional<ReviewChange::What> change_from_key(const QString& key)
{
    for (const ReviewChange::What what :
         {ReviewChange::What::Mark, ReviewChange::What::Comment, ReviewChange::What::State}) {
        if (key == change_key(what))
            return what;
    }
    return std::nullopt;
}

QString plain_comment(const QString& text)
{
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (QChar& c : out) {
        if (c != QLatin1Char('\n') &&
            (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator))
            c = QLatin1Char(' ');
    }
    // Each line without the blanks at its end, and none before the first or after the last.
    static const QRegularExpression trailing(QStringLiteral("[ ]+\\n"));
    out.replace(trailing, QStringLiteral("\n"));
    return out.trimmed();
}

QString plain_reason(const QString& text)
{
    return text.simplified();
}
