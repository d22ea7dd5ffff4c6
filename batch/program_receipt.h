#pragma once

#include <QByteArray>
#include <QString>

// Every receipt this program writes says so in its PDF Info dictionary: the key /BrinmoorReceipt
// with the value (1). A receipt that finds its way back among the submissions (saved into the
// class's folder, zipped up with it) must not be marked as the student's work.

// Whether the file at `path` is a PDF whose Info dictionary (the one its last trailer names)
// carries that key. Reads at most the first and the last 64 KiB and never parses the document:
// a file that is not a regular file, whose cross-reference table or Info dictionary lies outside
// those bytes, or that is not written as libharu writes (a table, not a stream), is not a receipt.
bool is_program_receipt(const QString& path);
