#pragma once

#include "base/failure.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// The case-file report of one pair of submissions that share text: both students, both shares,
// each shared passage as each of them wrote it, side by side, and the document signals. It states
// that text is shared, never that anyone copied. Plain texts only: reports/ knows neither the
// similarity check nor the database.
struct SimilarityReportSide {
    QString student;     // the key ("S2017")
    QString display;     // the name shown ("1234567 · Anna Müller"), which holds the key; may be empty
    QString course;      // of an earlier assessment's side: its course and assessment; else empty
    QString assessment;  // "" with `course` set: the course's unnamed assessment
    QString file;        // the file's name (or path) as it was marked; may be empty
    double share = 0;    // of this side's fingerprints, the share the other holds too
};

struct SimilarityReportPassage {
    QString text_a;  // as a wrote it
    QString text_b;  // as b wrote it
    int words_a = 0;
    int words_b = 0;
};

struct SimilarityReport {
    QString course;  // the class's course and assessment (title; empty: the unnamed one)
    QString assessment;
    SimilarityReportSide a;
    SimilarityReportSide b;
    int passage_count = 0;  // the passages found (may be more than `passages` when some are cut)
    std::vector<SimilarityReportPassage> passages;
    // Why the passages cannot be shown (an earlier essay's file is no longer where it was marked
    // from): printed instead of them. Empty when they are there.
    QString passages_note;
    QStringList facts;  // the document signals' sentences
    QString caveat;     // the sentence under the facts (document_signals_caveat); may be empty
    QString created;    // "2026-12-21 15:04", printed in the footer; empty: now
};

// The report could not be drawn or its file not written.
class SimilarityReportError : public Failure
{
public:
    using Failure::Failure;
};

// The report's PDF bytes (as many pages as the passages take). Throws SimilarityReportError.
QByteArray render_similarity_report(const SimilarityReport& report);

// "S2017 and S2031.pdf": both keys with every character a file name should not hold (a
// separator, a control character, a leading dot) replaced by "_", at most 200 bytes.
QString similarity_report_file_name(const SimilarityReport& report);

// What writing the reports of a run did.
struct SimilarityReportsWritten {
    QStringList written;   // paths, in the reports' order
    QStringList replaced;  // of `written`, those that replaced an earlier report of this program
    struct Failure {
        QString file;
        QString reason;
    };
    std::vector<Failure> failures;
};

// One PDF per report in `folder` (created when missing), named by similarity_report_file_name.
// A file already there is replaced only when it is a similarity report this program wrote (listed
// in `replaced`, so a caller says so); any other file there is left alone, a failure saying why.
// Throws SimilarityReportError when the folder cannot be created.
SimilarityReportsWritten write_similarity_reports(const QString& folder, const std::vector<SimilarityReport>& reports);
