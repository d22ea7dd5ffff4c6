#include "reports/win_ansi.h"

#include <QVector>

namespace {

// The code page's 0x80-0x9F row as Unicode; 0 where the byte is undefined.
constexpr char16_t HIGH_ROW[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The character's byte, or 0 when it has none.
char encode(uint code_point)
{
    if ((code_point >= 0x20 && code_point < 0x7F) || (code_point >= 0xA0 && code_point <= 0xFF))
        return static_cast<char>(code_point);
    for (int i = 0; i < 32; ++i) {
        if (HIGH_ROW[i] != 0 && HIGH_ROW[i] == code_point)
            return static_cast<char>(0x80 + i);
    }
    return 0;
}

}  // namespace

bool in_win_ansi(uint code_point)
{
    return encode(code_point) != 0;
}

QByteArray to_win_ansi(const QString& text)
{
    // toUcs4 turns an unpaired surrogate into U+FFFD, which has no byte either.
    const QVector<uint> code_points = text.normalized(QString::NormalizationForm_C).toUcs4();
    QByteArray bytes;
    bytes.reserve(code_points.size());
    for (const uint code_point : code_points) {
        const char byte = encode(code_point);
        bytes.append(byte != 0 ? byte : '?');
    }
    return bytes;
}
