#pragma once

#include "batch/class_similarity.h"
#include "similarity/similarity_check.h"
#include "submission/marked_submission.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// --similarity: the fingerprints of each file as it is marked, then the check over the batch's
// files that count (one per student, marked) and against earlier work, and what is printed of it.
// It lists pairs and never touches a mark.
class SimilarityRun
{
public:
    // `check`: the check runs after marking, so each file's words and their places are kept for
    // it; `store`: what the database keeps of each file is made as it is read.
    SimilarityRun(int inputs, const SimilarityOptions& options, bool check = true, bool store = false);

    // From the marking threads, each index once: the text the file was marked from. What the
    // database keeps of it is made here too, on all the threads.
    void read_text(int index, const QString& text);
    // The fingerprints of input `index` as the database keeps them, handed over once (after
    // read_text; on the thread that delivers it).
    StoredFingerprints take_fingerprints(int index);

    // After marking. `given` are the texts every student was given; `earlier` which stored
    // assessments of the database (course, assessment) is compared with too. Throws DatabaseError.
    ClassSimilarity check(const MarkedBatch& batch, const QStringList& given, const QString& course,
                          const QString& assessment, EarlierWork earlier);

private:
    SimilarityOptions options_;
    bool check_ = true;
    bool store_ = false;
    std::vector<SimilarityText> texts_;
    std::vector<StoredFingerprints> stored_;
};

// {"similarity": [{"a": STUDENT, "b": STUDENT, "share_a": 0.46, "share_b": 0.51, "passages": 9}, ...]}
// on one line, ASCII only, in the check's order (strongest first); a pair with earlier work has
// "earlier": {"course": ..., "assessment": ...} after "b".
QString similarity_json(const ClassSimilarity& check);

// The table's lines: a heading with the threshold, then one sentence a pair (describe_pair), each
// followed by the start of its first passages, or that no pair reaches the threshold; then the
// check's notes.
QStringList similarity_lines(const ClassSimilarity& check);

// The start of a passage for the table: its first words, quoted, and how many words it has.
QString passage_excerpt(const QString& passage, int words);

// The text of a --given-text file: a DOCX's or PDF's as the marking reads it, any other file's
// as UTF-8. Empty with `error` set when it cannot be read.
QString read_given_text(const QString& path, QString& error);

// --similarity-report: the report of every pair of `check` into `folder`, each written or replaced
// path to `written`, each failure to `failed`. False when any report was not written.
bool write_pair_reports(const ClassSimilarity& check, const QString& folder,
                        const std::function<void(const QString&)>& written,
                        const std::function<void(const QString&)>& failed);
