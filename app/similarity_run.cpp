#include "app/similarity_run.h"

#include "grading/assignment_grader.h"
#include "submission/several_files.h"
#include "ui/background_queue.h"

#include <algorithm>

struct ClassSimilarity::Outcome {
    int generation = 0;
    std::shared_ptr<const std::vector<SimilarityText>> texts;
    QVector<SimilarFile> files;
    std::vector<SimilarPair> pairs;
};

ClassSimilarity::ClassSimilarity(QObject* parent)
    : QObject(parent)
    , queue_(new BackgroundQueue(this))
    , cancelled_(std::make_shared<std::atomic_bool>(false))
{
}

ClassSimilarity::~ClassSimilarity()
{
    // Files still to be read again are not waited for.
    cancelled_->store(true);
    queue_->drop_waiting();
}

void ClassSimilarity::take_text(int row, const QString& text)
{
    // The fingerprints are made here, on the caller's thread; only storing them is shared.
    SimilarityText taken = fingerprint_text(QString(), text, options_.fingerprints);
    taken.text = QString();
    const std::lock_guard<std::mutex> lock(taken_mutex_);
    taken_.insert(row, std::move(taken));
}

void ClassSimilarity::clear()
{
    cancelled_->store(true);
    cancelled_ = std::make_shared<std::atomic_bool>(false);
    queue_->drop_waiting();
    ++generation_;
    pending_ = 0;
    checked_once_ = false;
    {
        const std::lock_guard<std::mutex> lock(taken_mutex_);
        taken_.clear();
    }
    texts_.reset();
    files_.clear();
    pairs_.clear();
}

void ClassSimilarity::check(const MarkedBatch& batch)
{
    ++generation_;
    auto texts = std::make_shared<std::vector<SimilarityText>>();
    QVector<SimilarFile> files;
    std::vector<int> to_read;
    for (const int row : counting_files(batch)) {
        const MarkedSubmission& marked = batch.at(row);
        if (!marked.result.marked())
            continue;
        SimilarityText text;
        bool taken = false;
        {
            const std::lock_guard<std::mutex> lock(taken_mutex_);
            const auto found = taken_.constFind(row);
            if (found != taken_.constEnd()) {
                text = found.value();
                taken = true;
            }
        }
        if (!taken)
            to_read.push_back(static_cast<int>(texts->size()));
        text.student = marked.input.student;
        texts->push_back(std::move(text));
        files.append({marked.input.student, marked.input.display, marked.input.path, row});
    }
    run_check(std::move(texts), std::move(files), std::move(to_read));
}

void ClassSimilarity::run_check(std::shared_ptr<std::vector<SimilarityText>> texts, QVector<SimilarFile> files,
                                std::vector<int> to_read)
{
    ++pending_;
    const int generation = generation_;
    const SimilarityOptions options = options_;
    const std::shared_ptr<std::atomic_bool> cancelled = cancelled_;
    queue_->post(
        [generation, options, cancelled, texts, files, to_read]() mutable {
            Outcome outcome;
            outcome.generation = generation;
            // A file that cannot be read again (moved, changed into something unreadable) is left out.
            std::vector<bool> unread(texts->size(), false);
            for (const int i : to_read) {
                if (cancelled->load())
                    return outcome;
                const QString text = read_submission_text(files.at(i).path);
                SimilarityText& slot = (*texts)[static_cast<std::size_t>(i)];
                slot = fingerprint_text(files.at(i).student, text, options.fingerprints);
                slot.text = QString();
                unread[static_cast<std::size_t>(i)] = text.isEmpty();
            }
            auto kept = std::make_shared<std::vector<SimilarityText>>();
            for (std::size_t i = 0; i < texts->size(); ++i) {
                if (unread[i])
                    continue;
                kept->push_back(std::move((*texts)[i]));
                outcome.files.append(files.at(static_cast<int>(i)));
            }
            outcome.pairs = check_similarity(*kept, {}, options).pairs;
            outcome.texts = std::move(kept);
            return outcome;
        },
        [this](const Outcome& outcome) { adopt(outcome); });
}

void ClassSimilarity::set_threshold(double threshold)
{
    options_.threshold = threshold;
    if (!texts_)
        return;
    ++generation_;
    ++pending_;
    const int generation = generation_;
    const SimilarityOptions options = options_;
    const std::shared_ptr<const std::vector<SimilarityText>> texts = texts_;
    const QVector<SimilarFile> files = files_;
    queue_->post(
        [generation, options, texts, files] {
            Outcome outcome;
            outcome.generation = generation;
            outcome.pairs = check_similarity(*texts, {}, options).pairs;
            outcome.texts = texts;
            outcome.files = files;
            return outcome;
        },
        [this](const Outcome& outcome) { adopt(outcome); });
}

void ClassSimilarity::adopt(const Outcome& outcome)
{
    pending_ = std::max(0, pending_ - 1);
    if (outcome.generation != generation_ || !outcome.texts)
        return;
    texts_ = outcome.texts;
    files_ = outcome.files;
    pairs_ = outcome.pairs;
    checked_once_ = true;
    emit checked();
}

QString ClassSimilarity::pair_sentence(int pair) const
{
    const SimilarPair& p = pairs_.at(static_cast<std::size_t>(pair));
    return describe_pair(files_.at(p.a).student, files_.at(p.b).student, p);
}

QHash<int, QString> ClassSimilarity::partners_by_row() const
{
    QHash<int, QStringList> partners;
    for (const SimilarPair& p : pairs_) {
        const SimilarFile& a = files_.at(p.a);
        const SimilarFile& b = files_.at(p.b);
        if (a.row >= 0)
            partners[a.row].append(b.student);
        if (b.row >= 0)
            partners[b.row].append(a.student);
    }
    QHash<int, QString> joined;
    for (auto it = partners.constBegin(); it != partners.constEnd(); ++it)
        joined.insert(it.key(), it.value().join(QStringLiteral(", ")));
    return joined;
}

QString read_submission_text(const QString& path)
{
    QString text;
    AssignmentGrader reader(path, default_scheme());
    reader.evidence = false;
    reader.plain_text = &text;
    if (!reader.analyze().marked())
        return QString();
    return text;
}
