#pragma once

#include "base/failure.h"

#include <QString>

// A facility marking or receipts depend on does not work; the text says which and how.
class MissingFacility : public Failure
{
public:
    // What puts it right: the libraries of facility_packages(), or, when the part that fails is the
    // program's own (its PDF reader), reinstalling the program's package.
    enum class Remedy { InstallLibraries, ReinstallProgram };

    explicit MissingFacility(const QString& reason, Remedy remedy = Remedy::InstallLibraries)
        : Failure(reason)
        , remedy(remedy)
    {
    }
    const Remedy remedy;
};

// Exercises the three facilities marking and receipts depend on (reading DOCX archives and their XML,
// reading PDF text through the PDF reader's helper process as marking does, writing PDF) on tiny
// built-in documents. Throws MissingFacility for the first that fails, in that order.
void check_facilities();

// The Debian packages that provide those facilities' libraries at run time.
QString facility_packages();

// The start-up report of a missing facility: three log lines naming it and the packages to install
// or the program's package to reinstall.
void log_missing_facility(const QString& reason,
                          MissingFacility::Remedy remedy = MissingFacility::Remedy::InstallLibraries);

// Start-up's check: true when all facilities work, else logs why and returns false.
bool facilities_ready();
