#include "grading/breakdown.h"

#include <algorithm>

namespace {

BreakdownEntry make(const QString& category, BreakdownEntry::Kind kind, int points, int maximum, int deduction,
                    const QString& comment)
{
    BreakdownEntry entry;
    entry.category = category;
    entry.comment = comment;
    entry.kind = kind;
    entry.points = points;
    entry.maximum = maximum;
    entry.deduction = deduction;
    return entry;
}

}  // namespace

BreakdownEntry BreakdownEntry::criterion(const QString& category, int points, int maximum, const QString& comment)
{
    return make(category, Kind::Criterion, points, maximum, 0, comment);
}

BreakdownEntry BreakdownEntry::share(const QString& category, int points, int maximum, const QString& comment)
{
    return make(category, Kind::Share, points, maximum, 0, comment);
}

BreakdownEntry BreakdownEntry::score(const QString& category, int points, const QString& comment)
{
    return make(category, Kind::Score, points, 0, 0, comment);
}

BreakdownEntry BreakdownEntry::deducted(const QString& category, int deduction, const QString& comment)
{
    return make(category, Kind::Deduction, 0, 0, deduction, comment);
}

BreakdownEntry BreakdownEntry::not_assessed(const QString& category, const QString& comment)
{
    return make(category, Kind::NotAssessed, 0, 0, 0, comment);
}

BreakdownEntry BreakdownEntry::failure(const QString& reason, int maximum)
{
    return make(category::ERROR, Kind::Failure, 0, maximum, 0, reason);
}

QString BreakdownEntry::marks() const
{
    switch (kind) {
    case Kind::Deduction:
        return QLatin1Char('-') + QString::number(deduction);
    case Kind::NotAssessed:
        return QStringLiteral("N/A");
    case Kind::Failure:
        // A file that was not marked has no mark anywhere, not even a 0.
        return QStringLiteral("Not marked");
    case Kind::Criterion:
    case Kind::Share:
    case Kind::Score:
        break;
    }
    QString text = QString::number(points);
    if (maximum > 0)
        text += QLatin1Char('/') + QString::number(maximum);
    return text;
}

int BreakdownEntry::points_lost() const
{
    switch (kind) {
    case Kind::Criterion:
    case Kind::Share:
        return std::max(0, maximum - points);
    case Kind::Deduction:
        return deduction;
    case Kind::Score:
    case Kind::NotAssessed:
    case Kind::Failure:
        break;
    }
    return 0;
}

bool BreakdownEntry::is_lost_mark() const
{
    return kind == Kind::Deduction || (kind == Kind::Criterion && points < maximum);
}
