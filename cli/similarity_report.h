#pragma once

#include "similarity/similarity_check.h"
#include "submission/marked_submission.h"

#include <QString>
#include <QStringList>

#include <vector>

// --similarity: the fingerprints of each file as it is marked, then the check over the batch's
// files that count (one per student, marked), and what is printed of it. It lists pairs and never
// touches a mark.
class SimilarityRun
{
public:
    SimilarityRun(int inputs, const SimilarityOptions& options);

    // From the marking threads, each index once: the text the file was marked from.
    void read_text(int index, const QString& text);

    // After marking. `given` are the texts every student was given. The pairs' a and b index
    // `students()`.
    SimilarityResult check(const MarkedBatch& batch, const QStringList& given);
    const QStringList& students() const { return students_; }

private:
    SimilarityOptions options_;
    std::vector<SimilarityText> texts_;
    QStringList students_;
};

// {"similarity": [{"a": STUDENT, "b": STUDENT, "share_a": 0.46, "share_b": 0.51, "passages": 9}, ...]}
// on one line, ASCII only, in the result's order (strongest first).
QString similarity_json(const SimilarityResult& result, const QStringList& students);

// The table's lines: a heading with the threshold, then one sentence a pair (describe_pair), or
// that no pair reaches the threshold.
QStringList similarity_lines(const SimilarityResult& result, const QStringList& students, double threshold);

// The text of a --given-text file: a DOCX's or PDF's as the marking reads it, any other file's
// as UTF-8. Empty with `error` set when it cannot be read.
QString read_given_text(const QString& path, QString& error);
