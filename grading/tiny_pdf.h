#pragma once

#include <QByteArray>

// A one-page PDF that says "ok" in Helvetica: the start-up self-check, and the PDF helper's
// document kept open for its whole life.
QByteArray tiny_pdf();
