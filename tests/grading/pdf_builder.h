#pragma once

#include <QByteArray>
#include <QVector>

// Small PDFs written by hand, for tests that need a PDF's exact shape.

// A PDF of the given objects, numbered from 1; object 1 is the catalog.
QByteArray pdf_of(const QVector<QByteArray>& objects);

// A stream object: `dictionary` with its /Length, then `data`.
QByteArray stream(const QByteArray& dictionary, const QByteArray& data);

// One page drawing form X0; each form draws the next `fan_out` times, the last shows a letter.
// poppler walks all fan_out^depth paths: a few hundred bytes that never finish.
QByteArray xobject_fan_out(int depth, int fan_out);

// One page whose content is `ops` repeated `times`, deflated: small on disk, huge once inflated.
QByteArray content_bomb(const QByteArray& ops, int times);

// `count` pages sharing one content stream that says "page".
QByteArray many_pages(int count);
