#include "app/similarity_run.h"

#include "grading/assignment_grader.h"
#include "submission/several_files.h"
#include "ui/background_queue.h"

#include <algorithm>

struct RunSimilarity::Job {
    int generation = 0;
    std::shared_ptr<std::atomic_bool> cancelled;
    SimilarityOptions options;
    QString course;
    QString assessment;
    // Parallel: the class's texts (fingerprints only), their sides and rows; `to_read` index those
    // whose file is read again first.
    std::shared_ptr<std::vector<SimilarityText>> texts;
    std::vector<SimilaritySide> sides;
    std::vector<int> rows;
    std::vector<int> to_read;
};

struct RunSimilarity::Outcome {
    int generation = 0;
    bool done = false;  // false: cancelled
    ClassSimilarity check;
    std::shared_ptr<const std::vector<SimilarityText>> texts;
    std::vector<int> rows;
};

namespace {

// The pairs of the class's texts.
ClassSimilarity check_texts(const std::vector<SimilarityText>& texts, std::vector<SimilaritySide> sides,
                            const SimilarityOptions& options)
{
    ClassSimilarity check;
    check.class_size = static_cast<int>(texts.size());
    check.threshold = options.threshold;
    check.pairs = check_similarity(texts, {}, options).pairs;
    check.sides = std::move(sides);
    return check;
}

// What the database keeps of a text: its distinct fingerprints and what they were made by.
StoredFingerprints kept_fingerprints(const SimilarityText& text, const FingerprintOptions& options)
{
    StoredFingerprints kept;
    kept.n = options.n;
    kept.window = options.window;
    kept.skip_short_words = options.skip_short_words;
    for (const Fingerprint& print : text.prints)
        kept.hashes.push_back(print.hash);
    std::sort(kept.hashes.begin(), kept.hashes.end());
    kept.hashes.erase(std::unique(kept.hashes.begin(), kept.hashes.end()), kept.hashes.end());
    return kept;
}

}  // namespace

RunSimilarity::RunSimilarity(QObject* parent)
    : QObject(parent)
    , queue_(new BackgroundQueue(this))
    , cancelled_(std::make_shared<std::atomic_bool>(false))
{
}

RunSimilarity::~RunSimilarity()
{
    // Files still to be read again are not waited for.
    cancelled_->store(true);
    queue_->drop_waiting();
}

void RunSimilarity::take_text(int row, const QString& text)
{
    // The fingerprints are made here, on the caller's thread; only storing them is shared.
    SimilarityText taken = fingerprint_text(QString(), text, options_.fingerprints);
    taken.text = QString();
    const std::lock_guard<std::mutex> lock(taken_mutex_);
    taken_.insert(row, std::move(taken));
}

StoredFingerprints RunSimilarity::fingerprints_of(int row) const
{
    const std::lock_guard<std::mutex> lock(taken_mutex_);
    const auto found = taken_.constFind(row);
    return found == taken_.constEnd() ? StoredFingerprints() : kept_fingerprints(found.value(), options_.fingerprints);
}

void RunSimilarity::clear()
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
    outcome_ = ClassSimilarity();
    texts_.reset();
    rows_.clear();
}

void RunSimilarity::check(const MarkedBatch& batch)
{
    Job job;
    job.texts = std::make_shared<std::vector<SimilarityText>>();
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
            job.to_read.push_back(static_cast<int>(job.texts->size()));
        text.student = marked.input.student;
        job.texts->push_back(std::move(text));
        SimilaritySide side;
        side.student = marked.input.student;
        side.display = marked.input.display.isEmpty() ? marked.input.student : marked.input.display;
        side.course = marked.result.course_code;
        side.assessment = marked.result.assessment;
        side.path = marked.input.path;
        side.text_read = true;
        job.sides.push_back(side);
        job.rows.push_back(row);
        course_ = marked.result.course_code;
        assessment_ = marked.result.assessment;
    }
    job.course = course_;
    job.assessment = assessment_;
    post(std::move(job));
}

void RunSimilarity::set_threshold(double threshold)
{
    options_.threshold = threshold;
    if (!texts_)
        return;
    Job job;
    job.texts = std::make_shared<std::vector<SimilarityText>>(*texts_);
    job.sides.assign(outcome_.sides.begin(), outcome_.sides.begin() + outcome_.class_size);
    job.rows = rows_;
    job.course = course_;
    job.assessment = assessment_;
    post(std::move(job));
}

void RunSimilarity::post(Job job)
{
    ++pending_;
    job.generation = ++generation_;
    job.options = options_;
    job.cancelled = cancelled_;
    queue_->post(
        [job = std::move(job)]() mutable {
            Outcome outcome;
            outcome.generation = job.generation;
            std::vector<bool> unread(job.texts->size(), false);
            for (const int i : job.to_read) {
                if (job.cancelled->load())
                    return outcome;
                const SimilaritySide& side = job.sides[static_cast<std::size_t>(i)];
                const QString text = read_submission_text(side.path);
                SimilarityText& slot = (*job.texts)[static_cast<std::size_t>(i)];
                slot = fingerprint_text(side.student, text, job.options.fingerprints);
                slot.text = QString();
                unread[static_cast<std::size_t>(i)] = text.isEmpty();
            }
            // A file that cannot be read again (moved, or changed into something unreadable) is left out.
            auto texts = std::make_shared<std::vector<SimilarityText>>();
            std::vector<SimilaritySide> sides;
            for (std::size_t i = 0; i < job.texts->size(); ++i) {
                if (unread[i])
                    continue;
                texts->push_back(std::move((*job.texts)[i]));
                sides.push_back(job.sides[i]);
                outcome.rows.push_back(job.rows[i]);
            }
            outcome.check = check_texts(*texts, std::move(sides), job.options);
            outcome.texts = std::move(texts);
            outcome.done = true;
            return outcome;
        },
        [this](Outcome outcome) { adopt(std::move(outcome)); });
}

void RunSimilarity::adopt(Outcome outcome)
{
    pending_ = std::max(0, pending_ - 1);
    if (outcome.generation != generation_ || !outcome.done)
        return;
    outcome_ = std::move(outcome.check);
    texts_ = std::move(outcome.texts);
    rows_ = std::move(outcome.rows);
    checked_once_ = true;
    emit checked();
}

QString RunSimilarity::pair_sentence(int pair) const
{
    const SimilarPair& p = outcome_.pairs.at(static_cast<std::size_t>(pair));
    const auto name = [](const SimilaritySide& side) {
        if (!side.earlier)
            return side.student;
        return side.student + QStringLiteral(" (") + side.course +
               (side.assessment.isEmpty() ? QString() : QStringLiteral(", ") + side.assessment) + QLatin1Char(')');
    };
    return describe_pair(name(outcome_.sides.at(static_cast<std::size_t>(p.a))),
                         name(outcome_.sides.at(static_cast<std::size_t>(p.b))), p);
}

QHash<int, QString> RunSimilarity::partners_by_row() const
{
    QHash<int, QStringList> partners;
    const auto row_of = [this](int side) { return side < static_cast<int>(rows_.size()) ? rows_[side] : -1; };
    for (const SimilarPair& p : outcome_.pairs) {
        const int row_a = row_of(p.a);
        const int row_b = row_of(p.b);
        if (row_a >= 0)
            partners[row_a].append(outcome_.sides.at(static_cast<std::size_t>(p.b)).student);
        if (row_b >= 0)
            partners[row_b].append(outcome_.sides.at(static_cast<std::size_t>(p.a)).student);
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

QString side_name(const SimilaritySide& side)
{
    QString name = side.display.isEmpty() ? side.student : side.display;
    if (side.earlier)
        name += QStringLiteral(" \u2014 ") + side.course +
                (side.assessment.isEmpty() ? QString() : QStringLiteral(", ") + side.assessment);
    return name;
}
