#include "io/file_name_codec.h"

#include <QTextCodec>

namespace {

constexpr ushort ESCAPE_BASE = 0xDC00;  // + the byte, for bytes 0x80 to 0xFF

// Length of the well-formed UTF-8 sequence at `s` (of `n` bytes), or 0 when there is none.
int sequence_length(const uchar* s, int n)
{
    const uchar lead = s[0];
    int length = 0;
    uint min = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (n < length)
        return 0;
    uint code = lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        if ((s[i] & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (s[i] & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

QString decode(const char* in, int length)
{
    const auto* s = reinterpret_cast<const uchar*>(in);
    QString out;
    out.reserve(length);
    for (int i = 0; i < length;) {
        if (s[i] < 0x80) {
            out.append(QLatin1Char(char(s[i++])));
            continue;
        }
        const int n = sequence_length(s + i, length - i);
        if (n == 0) {
            out.append(QChar(ushort(ESCAPE_BASE + s[i++])));
            continue;
        }
        out.append(QString::fromUtf8(in + i, n));
        i += n;
    }
    return out;
}

class LosslessUtf8Codec : public QTextCodec
{
public:
    QByteArray name() const override { return QByteArrayLiteral("UTF-8 (lossless file names)"); }
    int mibEnum() const override { return -106; }

protected:
    QString convertToUnicode(const char* in, int length, ConverterState*) const override { return decode(in, length); }

    QByteArray convertFromUnicode(const QChar* in, int length, ConverterState*) const override
    {
        QByteArray out;
        out.reserve(length);
        for (int i = 0; i < length; ++i) {
            const ushort c = in[i].unicode();
            if (QChar::isHighSurrogate(c) && i + 1 < length && in[i + 1].isLowSurrogate()) {
                out += QString(in + i, 2).toUtf8();
                ++i;
            } else if (c >= ESCAPE_BASE + 0x80 && c <= ESCAPE_BASE + 0xFF) {
                out += char(c - ESCAPE_BASE);
            } else if (QChar::isSurrogate(c)) {
                out += '?';
            } else {
                out += QString(in + i, 1).toUtf8();
            }
        }
        return out;
    }
};

}  // namespace

QString decode_lossless_utf8(const QByteArray& bytes)
{
    return decode(bytes.constData(), bytes.size());
}

void use_lossless_file_names()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    if (QTextCodec::codecForLocale()->mibEnum() != 106)
        return;
    // Qt keeps every codec it is given for the life of the process.
    QTextCodec::setCodecForLocale(new LosslessUtf8Codec);
}
