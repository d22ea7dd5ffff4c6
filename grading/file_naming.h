#pragma once

#include <QString>

// The extension of a file's base name as written: from the last dot on, dot included.
// Leading dots do not count, so ".docx" has none. Empty when there is none.
QString file_extension(const QString& path);

// The student identifier: the base name without its extension ("ABC123.final.docx" -> "ABC123.final").
// Halves of surrogate pairs that stand alone (bytes of a file name that were not UTF-8) become U+FFFD.
QString student_identifier(const QString& path);
