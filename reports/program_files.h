#pragma once

#include <QString>

// What marks a file as this program's own output, in a PDF's document information, so that a
// receipt or a class summary left among the submissions is never marked as one, and never kept
// from being replaced by a newer one.
inline constexpr char PROGRAM_PRODUCER[] = "Brinmoor University Grading System";  // the producer of every PDF
inline constexpr char RECEIPT_KEYWORD[] = "BrinmoorReceipt";                      // the keywords of a receipt

// Whether the file at `path` is a PDF this program wrote (any, or a receipt). Reads at most its
// first and last 64 KiB; false for anything that cannot be read.
bool is_program_pdf(const QString& path);
bool is_receipt_file(const QString& path);

// Whether writing to `path` would replace someone's work: a DOCX or PDF file there that this
// program did not write. Nothing the program writes goes where this is true.
bool would_replace_a_document(const QString& path);
