#pragma once

#include <QString>

// Exercises the three facilities marking and receipts depend on (reading DOCX archives and their XML,
// reading PDF text, writing PDF) on tiny built-in documents. Empty when all work, else the reason.
QString check_facilities();

// The Debian packages that provide those facilities at run time.
QString facility_packages();
