#pragma once

#include "base/failure.h"

#include <QString>

// A facility marking or receipts depend on does not work; the text says which and how.
class MissingFacility : public Failure
{
public:
    using Failure::Failure;
};

// Exercises the three facilities marking and receipts depend on (reading DOCX archives and their XML,
// reading PDF text, writing PDF) on tiny built-in documents. Throws MissingFacility for the first
// that fails.
void check_facilities();

// The Debian packages that provide those facilities at run time.
QString facility_packages();

// The start-up report of a missing facility: three log lines naming it and the packages.
void log_missing_facility(const QString& reason);

// Start-up's check: true when all facilities work, else logs why and returns false.
bool facilities_ready();
