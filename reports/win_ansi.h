#pragma once

#include <QByteArray>
#include <QString>

// `text` in Windows-1252, the encoding of the standard PDF fonts under WinAnsiEncoding. The text is
// composed first (NFC), so a letter with a separate combining accent still maps to its single byte.
// Every character without a glyph there (outside the code page, or a control character) becomes
// one "?"; the result never holds a NUL, so it is safe as a C string.
QByteArray to_win_ansi(const QString& text);

// Whether the standard fonts can show the character: it has a byte in Windows-1252 and is not a
// control character.
bool in_win_ansi(uint code_point);
