#pragma once

#include "reports/similarity_report_pdf.h"
#include "similarity/similarity_check.h"
#include "storage/database_manager.h"
#include "submission/marked_submission.h"

#include <QString>
#include <QStringList>

#include <vector>

// The similarity check as both front ends run it: within a class, and each of its submissions
// against the stored fingerprints of earlier assessments; the fingerprints kept with a result;
// the case-file report of a pair. It lists pairs and their shared text and never touches a mark.

// Which stored assessments a class is compared with besides itself.
enum class EarlierWork {
    None,
    SameCourse,  // the course's other assessments (earlier years' essays kept in the database)
    AllCourses,  // every other assessment of every course
};

// What is kept of a submission's fingerprints in the database.
StoredFingerprints stored_fingerprints(const SimilarityText& text, const FingerprintOptions& options);

// One side of a pair: a submission of the class checked, or one of an earlier assessment.
struct SimilaritySide {
    QString student;  // the key
    QString display;  // the name shown; the key when nothing else is known
    QString course;
    QString assessment;
    QString path;          // the file it was marked from
    bool earlier = false;  // stored in an earlier assessment, not of the class
    // Its text is at hand, so its passages can be shown: false for an earlier essay (or a stored
    // one of the class) whose file is gone or changed since it was marked.
    bool text_read = false;
};

// A class's check. `sides` and `texts` are parallel: the class's submissions first (in the order
// given), then the earlier essays that pair with one of them. A pair's a and b index both; an
// earlier side is always b. Pairs with an earlier side whose text is not at hand have shares and
// no passages.
struct ClassSimilarity {
    std::vector<SimilaritySide> sides;
    std::vector<SimilarityText> texts;
    std::vector<SimilarPair> pairs;  // above the threshold, strongest first (class and earlier mixed)
    int class_size = 0;              // how many of `sides` are the class's
    double threshold = 0;
    // What the lecturer should know of what was compared: "3 earlier essays' files are no longer
    // where they were marked from: their pairs are listed with the shares alone, no passages."
    QStringList notes;

    int earlier_pairs() const;
};

// Which texts everyone was given: `given` (read from files, in order) and those stored for the
// assessment (DatabaseManager::given_texts), as one sorted, distinct list of n-gram hashes.
std::vector<std::uint64_t> given_hashes(const QStringList& given, const FingerprintOptions& options);

// The check after a run: `texts` (fingerprint_text of each file that counts, its `student` set) with
// their `sides`, against each other and, unless `earlier` is None, against the stored fingerprints of
// the other assessments `earlier` names, but never the class's own assessment (course, assessment).
// `given` are the given texts' contents; the assessment's stored given texts are added to them when
// the database is used. Earlier sides are re-read from their paths for their passages when the
// file is there with the digest it was marked with. Throws DatabaseError.
ClassSimilarity check_class_similarity(std::vector<SimilarityText> texts, std::vector<SimilaritySide> sides,
                                       const QStringList& given, const QString& course, const QString& assessment,
                                       EarlierWork earlier, const SimilarityOptions& options,
                                       int busy_timeout_ms = DatabaseManager::BUSY_TIMEOUT_MS);

// On demand for a stored assessment: its stored results' fingerprints (each file re-read for its
// passages when it is there, unchanged), its stored given texts and `given`, then as above.
// Results stored without fingerprints are read from their files when they are there, and named in
// `notes` otherwise. Throws DatabaseError.
ClassSimilarity check_stored_assessment(const QString& course, const QString& assessment, EarlierWork earlier,
                                        const SimilarityOptions& options, const QStringList& given = QStringList(),
                                        int busy_timeout_ms = DatabaseManager::BUSY_TIMEOUT_MS);

// The case-file report of `pair`, with the document signals of both files when both are DOCX
// files that are there.
SimilarityReport similarity_report(const ClassSimilarity& check, const SimilarPair& pair);

// "S2017 and S2031 share …" for a pair of the check, naming an earlier side with its course and
// assessment ("S1001 (CS101, Essay 2025)").
QString describe_side(const SimilaritySide& side);
