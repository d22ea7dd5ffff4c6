#pragma once

#include <QByteArray>
#include <QString>

// `text` in Windows-1252, the encoding of the standard PDF fonts under WinAnsiEncoding. The text is
// composed first (NFC), so a letter with a separate combining accent still maps to its single byte.
// Every character without a glyph there (outside the code page, or a control character) becomes
// one "?"; the result never holds a NUL, so it is safe as a C string.
QByteArray to_win_ansi(const QString& text);
