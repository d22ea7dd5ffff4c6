#include "storage/breakdown_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

namespace {

void append_escaped(QString& out, const QString& text)
{
    static const char HEX[] = "0123456789abcdef";
    out += QLatin1Char('"');
    for (const QChar c : text) {
        const ushort u = c.unicode();
        switch (u) {
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '\b':
            out += QLatin1String("\\b");
            break;
        case '\f':
            out += QLatin1String("\\f");
            break;
        default:
            if (u < 0x20 || u > 0x7f) {
                // UTF-16 code units, so characters above U+FFFF come out as surrogate pairs.
                const char escape[] = {
                    '\\', 'u', HEX[(u >> 12) & 0xf], HEX[(u >> 8) & 0xf], HEX[(u >> 4) & 0xf], HEX[u & 0xf], '\0'};
                out += QLatin1String(escape);
            } else {
                out += c;
            }
        }
    }
    out += QLatin1Char('"');
}

}  // namespace

QString json_string(const QString& text)
{
    QString out;
    append_escaped(out, text);
    return out;
}

QString breakdown_json(const Breakdown& breakdown)
{
    QString out = QStringLiteral("[");
    for (int i = 0; i < breakdown.size(); ++i) {
        const BreakdownEntry& entry = breakdown.at(i);
        if (i > 0)
            out += QLatin1String(", ");
        out += QLatin1Char('[');
        append_escaped(out, entry.category);
        out += QLatin1String(", ");
        append_escaped(out, entry.marks());
        out += QLatin1String(", ");
        append_escaped(out, entry.comment);
        out += QLatin1Char(']');
    }
    out += QLatin1Char(']');
    return out;
}

std::optional<Breakdown> read_stored_breakdown(const QString& json)
{
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    Breakdown breakdown;
    for (const QJsonValue& item : doc.array()) {
        const QJsonArray fields = item.toArray();
        if (fields.size() != 3 || !fields.at(0).isString() || !fields.at(1).isString() || !fields.at(2).isString())
            return std::nullopt;
        const QString category = fields.at(0).toString();
        const QString marks = fields.at(1).toString();
        const QString comment = fields.at(2).toString();
        if (category == category::ERROR) {
            const bool unsupported =
                marks == QLatin1String("0/100") || comment == QLatin1String("File format not supported");
            breakdown.append(BreakdownEntry::failure(comment, unsupported ? 100 : 0));
            continue;
        }
        BreakdownEntry entry;
        const int slash = marks.indexOf(QLatin1Char('/'));
        if (marks == QLatin1String("N/A")) {
            entry = BreakdownEntry::not_assessed(category, comment);
        } else if (marks.startsWith(QLatin1Char('-'))) {
            entry = BreakdownEntry::deducted(category, marks.mid(1).toInt(), comment);
        } else if (slash < 0) {
            entry = BreakdownEntry::score(category, marks.toInt(), comment);
        } else {
            const int points = marks.left(slash).toInt();
            const int maximum = marks.mid(slash + 1).toInt();
            entry = category == category::CONTENT ? BreakdownEntry::share(category, points, maximum, comment)
                                                  : BreakdownEntry::criterion(category, points, maximum, comment);
        }
        // The numbers are right only when they write the same text again: "12.5", "x/20" or " 15"
        // are not taken for something else.
        if (entry.marks() != marks)
            return std::nullopt;
        breakdown.append(entry);
    }
    return breakdown;
}
