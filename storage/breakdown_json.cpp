#include "storage/breakdown_json.h"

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
