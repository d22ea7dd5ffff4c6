#pragma once

#include <QString>

// The least any correct grader must do with a file, for comparison: for a DOCX, inflate
// word/document.xml and word/styles.xml and look at every byte once; for a PDF, have poppler
// extract the text of every page. Returns a value that depends on every byte (so none of the
// work can be skipped), or -1 when the file cannot be read.
long long floor_docx(const QString& path);
long long floor_pdf(const QString& path);
long long floor_file(const QString& path);

// Not a floor but the cost of the XML parser alone: the same two parts inflated into libxml2's
// SAX2 push parser with no handlers at all. Returns the bytes parsed, or -1.
long long parser_only_docx(const QString& path);
