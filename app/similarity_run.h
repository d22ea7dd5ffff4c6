#pragma once

#include "batch/class_similarity.h"
#include "similarity/similarity_check.h"
#include "storage/database_manager.h"
#include "submission/marked_submission.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class BackgroundQueue;

// The similarity check of the window's latest results: the fingerprints of each file, taken on the
// marking threads as the run hands its text over (else the file is read again), then the pairs
// within the class and against the course's earlier assessments, all off the GUI thread. It lists
// pairs and never touches a mark.
class RunSimilarity : public QObject
{
    Q_OBJECT

public:
    explicit RunSimilarity(QObject* parent = nullptr);
    ~RunSimilarity() override;

    // From any thread (the marking threads): the text results().at(row) was marked from.
    void take_text(int row, const QString& text);
    // What is kept in the database with results().at(row): its fingerprints, when taken.
    StoredFingerprints fingerprints_of(int row) const;
    // A new run: its texts and pairs are others.
    void clear();

    // Checks the files of `batch` that count (one per student, marked) with each other and with the
    // course's earlier assessments. Files whose text was not taken are read again on the check's
    // thread; a file that cannot be read is left out.
    void check(const MarkedBatch& batch);
    // The same for an assessment's stored results (`batch`, as read back): by the fingerprints
    // stored with them, each file read again only for its passages.
    void check_stored(const MarkedBatch& batch);
    // A text every student of the checked assessment was given (the question, a template): a DOCX's
    // or PDF's text as the marking reads it, any other file's as UTF-8. Kept in the database with the
    // assessment under the file's name, then the check runs again without it. `then` gets why it
    // could not be added; empty when it was.
    void add_given_text(const QString& path, std::function<void(const QString& error)> then);
    // Forgets the given text of that name (given_texts()), then checks again with it counted.
    void remove_given_text(const QString& name, std::function<void(const QString& error)> then);
    // The names of the given texts kept with the checked assessment, as the latest check read them.
    const QStringList& given_texts() const { return given_names_; }

    // Which stored assessments the class is compared with besides itself: the course's others
    // (the default) or every course's. Another choice checks again.
    void set_earlier(EarlierWork earlier);
    EarlierWork earlier() const { return earlier_; }

    // The same texts at another threshold (a share: 0.05 for 5 %).
    void set_threshold(double threshold);
    double threshold() const { return options_.threshold; }
    const SimilarityOptions& options() const { return options_; }

    // From check() until its pairs are in. A check of the stored results (check_stored) has no
    // texts of its own: another threshold reads the database again.
    bool checking() const;
    // Whether a check has delivered since the latest clear().
    bool checked_once() const { return checked_once_; }

    // The pairs (a and b index sides()), strongest first.
    const std::vector<SimilarPair>& pairs() const { return outcome_.pairs; }
    const std::vector<SimilaritySide>& sides() const { return outcome_.sides; }
    // What the lecturer should know of what was compared: the earlier work, the given texts left
    // out, what could not be read.
    const QStringList& notes() const { return outcome_.notes; }
    // How many of the class's files were compared.
    int compared() const { return outcome_.class_size; }
    // "S2017 and S2031 share 46 % / 51 % of their text, in 9 passages"
    QString pair_sentence(int pair) const;
    // Per results row in a pair: the students it pairs with, strongest first ("S2002, S1001 (CS101,
    // Essay 2025)").
    QHash<int, QString> partners_by_row() const;

signals:
    // The pairs are in (after check() or set_threshold()).
    void checked();

private:
    struct Job;
    struct Outcome;
    void post(Job job);
    // Checks the latest texts again (another threshold, a given text added).
    void check_again();
    // On the check's thread.
    static Outcome work(Job job);
    void adopt(Outcome outcome);

    SimilarityOptions options_;
    BackgroundQueue* queue_ = nullptr;
    int generation_ = 0;  // a check posted before the latest clear() or check() delivers nothing
    bool checked_once_ = false;
    std::shared_ptr<std::atomic_bool> cancelled_;

    // Texts taken on the marking threads, by row: their fingerprints, the text itself let go.
    mutable std::mutex taken_mutex_;
    QHash<int, SimilarityText> taken_;

    // The latest check, its texts kept (without the text itself) for another threshold, and the
    // row of each of its class's sides.
    ClassSimilarity outcome_;
    std::shared_ptr<const std::vector<SimilarityText>> texts_;
    std::vector<int> rows_;
    QHash<QString, int> stored_rows_;  // stored results shown: the row of each student
    QStringList given_names_;
    EarlierWork earlier_ = EarlierWork::SameCourse;
    QString course_;
    QString assessment_;
};

// The text a submission's file is marked from, read again; empty when it cannot be read.
QString read_submission_text(const QString& path);

// How the window names a side: its name as shown, and an earlier essay's course and assessment.
QString side_name(const SimilaritySide& side);
