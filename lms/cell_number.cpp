#include "lms/cell_number.h"

namespace {

qint64 power_of_ten(int n)
{
    qint64 p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

// Digits, then optionally the mark and more digits. At most 15 digits, well within qint64.
std::optional<CellNumber> read_digits(const QString& digits, QChar mark)
{
    CellNumber number;
    number.mark = mark;
    bool seen_mark = false;
    int count = 0;
    for (const QChar c : digits) {
        if (c == mark && !seen_mark) {
            seen_mark = true;
            continue;
        }
        if (c < QLatin1Char('0') || c > QLatin1Char('9') || ++count > 15)
            return std::nullopt;
        number.units = number.units * 10 + (c.unicode() - '0');
        if (seen_mark)
            ++number.decimals;
    }
    if (count == 0)
        return std::nullopt;
    return number;
}

}  // namespace

std::optional<CellNumber> CellNumber::read(const QString& text, QChar mark)
{
    QString s = text;
    s.remove(QLatin1Char(' '));
    return read_digits(s, mark);
}

std::optional<CellNumber> CellNumber::read_canvas(const QString& text)
{
    const QString s = text.trimmed();
    const int last = std::max(s.lastIndexOf(QLatin1Char(',')), s.lastIndexOf(QLatin1Char('.')));
    if (last < 0)
        return read_digits(s, QLatin1Char('.'));
    QString whole = s.left(last);
    for (const QChar c : whole) {
        if (c != QLatin1Char(',') && c != QLatin1Char('.') && (c < QLatin1Char('0') || c > QLatin1Char('9')))
            return std::nullopt;
    }
    whole.remove(QLatin1Char(','));
    whole.remove(QLatin1Char('.'));
    const QChar mark = s.at(last);
    return read_digits(whole + mark + s.mid(last + 1), mark);
}

bool CellNumber::is_whole(qint64 value) const
{
    return units == value * power_of_ten(decimals);
}

CellNumber CellNumber::scaled_mark(int mark, int min_decimals, int max_decimals) const
{
    CellNumber out;
    out.mark = this->mark;
    out.units = units * mark;
    out.decimals = decimals + 2;
    if (out.decimals > max_decimals) {
        const qint64 divisor = power_of_ten(out.decimals - max_decimals);
        const qint64 rest = out.units % divisor;
        out.units = out.units / divisor + (rest * 2 >= divisor ? 1 : 0);
        out.decimals = max_decimals;
    }
    while (out.decimals > min_decimals && out.units % 10 == 0) {
        out.units /= 10;
        --out.decimals;
    }
    while (out.decimals < min_decimals) {
        out.units *= 10;
        ++out.decimals;
    }
    return out;
}

QString CellNumber::text() const
{
    const qint64 scale = power_of_ten(decimals);
    QString out = QString::number(units / scale);
    if (decimals > 0)
        out += mark + QString::number(units % scale).rightJustified(decimals, QLatin1Char('0'));
    return out;
}
