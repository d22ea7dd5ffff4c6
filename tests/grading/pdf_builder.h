#pragma once

#include <QByteArray>
#include <QVector>

// Small PDFs written by hand, for tests that need a PDF's exact shape.

// A PDF of the given objects, numbered from 1; object 1 is the catalog. `trailer` is added to the
// trailer's dictionary ("/Info 3 0 R").
QByteArray pdf_of(const QVector<QByteArray>& objects, const QByteArray& trailer = QByteArray());

// A stream object: `dictionary` with its /Length, then `data`.
QByteArray stream(const QByteArray& dictionary, const QByteArray& data);

// One page drawing form X0; each form draws the next `fan_out` times, the last shows a letter.
// poppler walks all fan_out^depth paths: a few hundred bytes that never finish.
QByteArray xobject_fan_out(int depth, int fan_out);

// One page whose content is `ops` repeated `times`, deflated: small on disk, huge once inflated.
QByteArray content_bomb(const QByteArray& ops, int times);

// `count` pages sharing one content stream that says "page".
QByteArray many_pages(int count);

// A one-page PDF laid out as libharu writes it, with `info` as its Info dictionary (object 3) and
// `text` shown on the page. With the default `info`, it carries the mark of this program's receipts.
QByteArray receipt_pdf(const QByteArray& info = "<<\n/Producer (Brinmoor University Grading System)\n"
                                                "/Keywords (BrinmoorReceipt)\n>>",
                       const QByteArray& text = "Receipt");
