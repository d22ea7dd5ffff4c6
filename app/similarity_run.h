#pragma once

#include "similarity/similarity_check.h"
#include "submission/marked_submission.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QVector>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class BackgroundQueue;

// One side of a pair as the window names it and finds its file again.
struct SimilarFile {
    QString student;
    QString display;  // as the results table shows it
    QString path;     // the file its text was read from
    int row = -1;     // in the results; -1 for a file not of this run
};

// The similarity check of the window's latest results: the fingerprints of each file (taken on the
// marking threads when the run hands the text over, else read again), then the pairs, all off the
// GUI thread. It lists pairs and never touches a mark.
class ClassSimilarity : public QObject
{
    Q_OBJECT

public:
    explicit ClassSimilarity(QObject* parent = nullptr);
    ~ClassSimilarity() override;

    // From any thread (the marking threads): the text results().at(row) was marked from.
    void take_text(int row, const QString& text);
    // A new run: its texts and pairs are others.
    void clear();

    // Checks the files of `batch` that count (one per student, marked). Files whose text was not
    // taken are read again on the check's thread.
    void check(const MarkedBatch& batch);
    // The same texts at another threshold (a share, 0.05 for 5 %).
    void set_threshold(double threshold);
    double threshold() const { return options_.threshold; }
    const SimilarityOptions& options() const { return options_; }

    // From check() until its pairs are in.
    bool checking() const { return pending_ > 0; }
    // Whether a check has delivered since the latest clear().
    bool checked_once() const { return checked_once_; }

    // The pairs (a and b index files()), strongest first.
    const std::vector<SimilarPair>& pairs() const { return pairs_; }
    const QVector<SimilarFile>& files() const { return files_; }
    // "S2017 and S2031 share 46 % / 51 % of their text, in 9 passages"
    QString pair_sentence(int pair) const;
    // Per results row in a pair: the students it pairs with, strongest first ("S2002, S2040").
    QHash<int, QString> partners_by_row() const;
    // How many files were compared; files that could not be read again are left out.
    int compared() const { return files_.size(); }

signals:
    // The pairs are in (after check() or set_threshold()).
    void checked();

private:
    struct Outcome;
    void run_check(std::shared_ptr<std::vector<SimilarityText>> texts, QVector<SimilarFile> files,
                   std::vector<int> to_read);
    void adopt(const Outcome& outcome);

    SimilarityOptions options_;
    BackgroundQueue* queue_ = nullptr;
    int pending_ = 0;
    int generation_ = 0;  // a check posted before the latest clear() or check() delivers nothing
    bool checked_once_ = false;
    std::shared_ptr<std::atomic_bool> cancelled_;

    // Texts taken on the marking threads, by row.
    std::mutex taken_mutex_;
    QHash<int, SimilarityText> taken_;

    // The latest check's texts (fingerprints; the text itself let go), kept for another threshold.
    std::shared_ptr<const std::vector<SimilarityText>> texts_;
    QVector<SimilarFile> files_;
    std::vector<SimilarPair> pairs_;
};

// The text a submission's file is marked from, read again; empty when it cannot be read.
QString read_submission_text(const QString& path);
