#pragma once

#include <QString>

// The extension of a file's base name as written: from the last dot on, dot included.
// Leading dots do not count, so ".docx" has none. Empty when there is none.
QString file_extension(const QString& path);

// The student a file is named after, as written: the base name without its extension
// ("ABC123.final.docx" -> "ABC123.final"). A byte of the name that was not UTF-8 (kept by the
// lossless file names as U+DC80 to U+DCFF) is written "%81", so names that differ in such bytes
// stay apart; any other half of a surrogate pair that stands alone becomes U+FFFD.
QString student_name_as_written(const QString& path);

// The student identifier: student_name_as_written() in Unicode's composed form (NFC), so a name
// typed on one system and copied from another ("Müller" as one character or as "u" and a
// combining mark) is one student.
QString student_identifier(const QString& path);
