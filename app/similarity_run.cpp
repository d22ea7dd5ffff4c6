/*
 * Compares a class's submissions by text fingerprints and turns the result into pairs, rows and
 * sentences that can be shown. Fingerprints come from take_text() during marking, from a second
 * reading of the file, or from the database. The check methods pack what they need into a Job,
 * which post() stamps and queues, work() carries out without touching the object, and adopt()
 * takes back. A generation number makes late results harmless, and a shared flag stops the
 * rereading of files early. Given texts are stored and removed on the same queue, after which the
 * check is repeated.
 */
#include "app/similarity_run.h"

#include "grading/assignment_grader.h"
#include "submission/several_files.h"
#include "ui/background_queue.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <functional>

// Everything work() needs, held by value or shared pointer, so members may change while the check
// runs.
struct RunSimilarity::Job {
    int generation = 0;
    std::shared_ptr<std::atomic_bool> cancelled;
    SimilarityOptions options;
    EarlierWork earlier = EarlierWork::SameCourse;
    QString course;
    QString assessment;
    // Parallel: the class's texts (fingerprints only), their sides and rows; `to_read` index those
    // whose file is read again first.
    std::shared_ptr<std::vector<SimilarityText>> texts;
    std::vector<SimilaritySide> sides;
    std::vector<int> rows;
    std::vector<int> to_read;
    // Not a run's texts: the assessment's stored results, by their stored fingerprints (`rows` by
    // student).
    bool stored = false;
    QHash<QString, int> stored_rows;
};

// Filled by work() and moved into the members by adopt(); while `done` is false nothing in it is
// used.
struct RunSimilarity::Outcome {
    int generation = 0;
    bool done = false;  // false: cancelled
    ClassSimilarity check;
    std::shared_ptr<const std::vector<SimilarityText>> texts;
    std::vector<int> rows;
    QStringList given;  // the names of the assessment's given texts
};

RunSimilarity::RunSimilarity(QObject* parent)
    : QObject(parent)
    , queue_(new BackgroundQueue(this))
    , cancelled_(std::make_shared<std::atomic_bool>(false))
{
}

// The flag stops the loop in work() before its next file; dropping the waiting jobs keeps them
// from starting.
RunSimilarity::~RunSimilarity()
{
    // Files still to be read again are not waited for.
    cancelled_->store(true);
    queue_->drop_waiting();
}

// Adding or removing a given text uses the same queue, so this is also true while one of those is
// pending.
bool RunSimilarity::checking() const
{
    return queue_->pending() > 0;
}

void RunSimilarity::take_text(int row, const QString& text)
{
    // The fingerprints are made here, on the caller's thread; only storing them is shared.
    // What the check needs of a text is its words' hashes and its fingerprints; the text and where
    // each word lies in it are read again for the side-by-side view, so a large class is held in less.
    SimilarityText taken = fingerprint_text(QString(), text, options_.fingerprints, WordPlaces::Dropped);
    // Taken after the fingerprinting, so marking threads wait for one another just for the
    // insertion.
    const std::lock_guard<std::mutex> lock(taken_mutex_);
    taken_.insert(row, std::move(taken));
}

// A row whose text was not taken gives a default StoredFingerprints.
StoredFingerprints RunSimilarity::fingerprints_of(int row) const
{
    const std::lock_guard<std::mutex> lock(taken_mutex_);
    const auto found = taken_.constFind(row);
    return found == taken_.constEnd() ? StoredFingerprints()
                                      : stored_fingerprints(found.value(), options_.fingerprints);
}

void RunSimilarity::clear()
{
    cancelled_->store(true);
    // A fresh flag is needed: the old one stays set for the jobs that hold it, and reusing it
    // would cancel the next run's check too.
    cancelled_ = std::make_shared<std::atomic_bool>(false);
    queue_->drop_waiting();
    // Covers a check already past its last look at the flag: its outcome now carries an older
    // number and adopt() discards it.
    ++generation_;
    checked_once_ = false;
    {
        const std::lock_guard<std::mutex> lock(taken_mutex_);
        taken_.clear();
    }
    outcome_ = ClassSimilarity();
    texts_.reset();
    rows_.clear();
    stored_rows_.clear();
    given_names_.clear();
}

// Builds texts, sides and rows in step, one entry for each marked file that counts, so a single
// index serves the three lists.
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
        // The size before the push is the index the text is about to get: with two texts already
        // in the list, 2 is noted and the empty text lands at 2, to be filled by work().
        if (!taken)
            job.to_read.push_back(static_cast<int>(job.texts->size()));
        // take_text() fingerprints under an empty name because it knows just the row; the student
        // is put in here.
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

// Only the student-to-row map is prepared; the sides come back from the database check, and work()
// finds their rows by student.
void RunSimilarity::check_stored(const MarkedBatch& batch)
{
    Job job;
    job.stored = true;
    for (const int row : counting_files(batch)) {
        const MarkedSubmission& marked = batch.at(row);
        job.stored_rows.insert(marked.input.student, row);
        course_ = marked.result.course_code;
        assessment_ = marked.result.assessment;
    }
    // Kept so that check_again() can repeat the check without the batch.
    stored_rows_ = job.stored_rows;
    job.course = course_;
    job.assessment = assessment_;
    post(std::move(job));
}

void RunSimilarity::set_threshold(double threshold)
{
    options_.threshold = threshold;
    check_again();
}

void RunSimilarity::set_earlier(EarlierWork earlier)
{
    if (earlier == earlier_)
        return;
    earlier_ = earlier;
    check_again();
}

void RunSimilarity::check_again()
{
    // Until an outcome has been adopted there are no sides, rows or texts to repeat from.
    if (!checked_once_)
        return;
    Job job;
    // work() returns no texts for stored results, so a null pointer here means the database has to
    // be read again.
    job.stored = !texts_;
    job.stored_rows = stored_rows_;
    if (texts_) {
        // A copy, since work() moves the texts out of the job's vector while texts_ must stay
        // whole for later checks. `to_read` stays empty, so no file is opened again.
        job.texts = std::make_shared<std::vector<SimilarityText>>(*texts_);
        // The class's sides come first. With 30 of 42 sides belonging to the class, 0 to 29 are
        // passed on and the other 12 are left for the new check to find.
        job.sides.assign(outcome_.sides.begin(), outcome_.sides.begin() + outcome_.class_size);
        job.rows = rows_;
    }
    job.course = course_;
    job.assessment = assessment_;
    post(std::move(job));
}

void RunSimilarity::add_given_text(const QString& path, std::function<void(const QString& error)> then)
{
    // Copied so the text goes to the assessment shown when it was asked for, even if another check
    // changes the members before the task runs.
    const QString course = course_;
    const QString assessment = assessment_;
    queue_->post(
        [path, course, assessment] {
            const QFileInfo info(path);
            const QString suffix = info.suffix().toLower();
            QString text;
            if (suffix == QLatin1String("docx") || suffix == QLatin1String("pdf")) {
                text = read_submission_text(path);
            } else {
                QFile file(path);
                if (file.open(QIODevice::ReadOnly))
                    text = QString::fromUtf8(file.readAll());
            }
            // Blank text ends here with a message, before anything is stored.
            if (text.trimmed().isEmpty())
                return path + QStringLiteral(" has no text that can be read.");
            try {
                DatabaseManager::add_given_text(course, assessment, info.fileName(), text,
                                                DatabaseManager::WINDOW_BUSY_TIMEOUT_MS);
            } catch (const DatabaseError& error) {
                return QStringLiteral("The given text cannot be stored: ") + error.text;
            }
            return QString();
        },
        [this, then = std::move(then)](const QString& error) {
            // An empty error means the text was stored; after a failure the pairs stand as they
            // are and `then` alone is told.
            if (error.isEmpty())
                check_again();
            if (then)
                then(error);
        });
}

void RunSimilarity::remove_given_text(const QString& name, std::function<void(const QString& error)> then)
{
    const QString course = course_;
    const QString assessment = assessment_;
    queue_->post(
        [name, course, assessment] {
            try {
                // A false return is reported like an error, though the check is still repeated
                // afterwards.
                if (!DatabaseManager::remove_given_text(course, assessment, name,
                                                        DatabaseManager::WINDOW_BUSY_TIMEOUT_MS))
                    return name + QStringLiteral(" is no longer kept with the assessment.");
            } catch (const DatabaseError& error) {
                return QStringLiteral("The given text cannot be removed: ") + error.text;
            }
            return QString();
        },
        [this, then = std::move(then)](const QString& error) {
            // Checked again either way: what is kept is what the list shows next.
            check_again();
            if (then)
                then(error);
        });
}

void RunSimilarity::post(Job job)
{
    // Each post outdates the ones before it: if check 4 is running when a new threshold posts 5,
    // the outcome of 4 is ignored on arrival and 5 is shown.
    job.generation = ++generation_;
    job.options = options_;
    job.earlier = earlier_;
    job.cancelled = cancelled_;
    queue_->post([job = std::move(job)]() mutable { return work(std::move(job)); },
                 [this](Outcome outcome) { adopt(std::move(outcome)); });
}

RunSimilarity::Outcome RunSimilarity::work(Job job)
{
    Outcome outcome;
    outcome.generation = job.generation;
    // Runs the given check, at most twice, and adds notes and given names. The check must
    // therefore leave its input intact for a second call.
    const auto checked = [&](const std::function<ClassSimilarity(EarlierWork)>& check) {
        try {
            outcome.check = check(job.earlier);
        } catch (const DatabaseError& error) {
            // The class is still checked within itself where it can be; the lecturer is told what was
            // left out.
            try {
                // If this fails as well, the result stays empty and the note below carries the
                // first error.
                outcome.check = check(EarlierWork::None);
            } catch (const DatabaseError&) {
            }
            outcome.check.notes.append(QStringLiteral("Earlier assessments were not compared: ") + error.text);
        }
        // Another threshold checks again from the class's texts; the earlier essays' are let go.
        outcome.check.texts.clear();
        // Caught separately, so a failure to list the names costs a note and not the pairs already
        // found.
        try {
            for (const GivenText& given :
                 DatabaseManager::given_texts(job.course, job.assessment, DatabaseManager::WINDOW_BUSY_TIMEOUT_MS))
                outcome.given.append(given.name);
        } catch (const DatabaseError& error) {
            outcome.check.notes.append(QStringLiteral("The given texts kept with the assessment cannot be listed: ") +
                                       error.text);
        }
        // Set after database errors too, so that adopt() accepts the outcome and its notes are
        // seen.
        outcome.done = true;
    };
    if (job.stored) {
        checked([&](EarlierWork earlier) {
            return check_stored_assessment(job.course, job.assessment, earlier, job.options, {},
                                           DatabaseManager::WINDOW_BUSY_TIMEOUT_MS);
        });
        // A student missing from the map gets -1, which partners_by_row() skips.
        for (int i = 0; i < outcome.check.class_size; ++i)
            outcome.rows.push_back(
                job.stored_rows.value(outcome.check.sides.at(static_cast<std::size_t>(i)).student, -1));
        return outcome;
    }

    std::vector<bool> unread(job.texts->size(), false);
    for (const int i : job.to_read) {
        // Returning here leaves `done` false, so a half-read class is never adopted.
        if (job.cancelled->load())
            return outcome;
        const SimilaritySide& side = job.sides[static_cast<std::size_t>(i)];
        const QString text = read_submission_text(side.path);
        SimilarityText& slot = (*job.texts)[static_cast<std::size_t>(i)];
        slot = fingerprint_text(side.student, text, job.options.fingerprints, WordPlaces::Dropped);
        unread[static_cast<std::size_t>(i)] = text.isEmpty();
    }
    // A file that cannot be read again (moved, or changed into something unreadable) is left out.
    auto texts = std::make_shared<std::vector<SimilarityText>>();
    std::vector<SimilaritySide> sides;
    // Texts, sides and rows are thinned together. If the second of three files in rows 0, 1 and 2
    // is unreadable, two entries remain with rows 0 and 2, and side 1 then belongs to row 2.
    for (std::size_t i = 0; i < job.texts->size(); ++i) {
        if (unread[i])
            continue;
        texts->push_back(std::move((*job.texts)[i]));
        sides.push_back(job.sides[i]);
        outcome.rows.push_back(job.rows[i]);
    }
    checked([&](EarlierWork earlier) {
        return check_class_similarity(*texts, sides, {}, job.course, job.assessment, earlier, job.options,
                                      DatabaseManager::WINDOW_BUSY_TIMEOUT_MS);
    });
    // Moved after the check, which reads them by reference and may run twice.
    outcome.texts = std::move(texts);
    return outcome;
}

void RunSimilarity::adopt(Outcome outcome)
{
    // The members below change together or not at all, since pairs index sides and sides index
    // rows.
    if (outcome.generation != generation_ || !outcome.done)
        return;
    outcome_ = std::move(outcome.check);
    texts_ = std::move(outcome.texts);
    rows_ = std::move(outcome.rows);
    given_names_ = std::move(outcome.given);
    checked_once_ = true;
    emit checked();
}

// `pair` is an index into pairs(); one out of range throws from at().
QString RunSimilarity::pair_sentence(int pair) const
{
    const SimilarPair& p = outcome_.pairs.at(static_cast<std::size_t>(pair));
    return describe_pair(describe_side(outcome_.sides.at(static_cast<std::size_t>(p.a))),
                         describe_side(outcome_.sides.at(static_cast<std::size_t>(p.b))), p);
}

// The pairs are walked in their order, so the partners in each joined string keep it.
QHash<int, QString> RunSimilarity::partners_by_row() const
{
    QHash<int, QStringList> partners;
    // rows_ covers the class's sides alone. With rows {0, 2}, a pair of sides 1 and 5 adds side
    // 5's description to row 2, while side 5 has no row and gets no entry.
    const auto row_of = [this](int side) { return side < static_cast<int>(rows_.size()) ? rows_[side] : -1; };
    for (const SimilarPair& p : outcome_.pairs) {
        const int row_a = row_of(p.a);
        const int row_b = row_of(p.b);
        if (row_a >= 0)
            partners[row_a].append(describe_side(outcome_.sides.at(static_cast<std::size_t>(p.b))));
        if (row_b >= 0)
            partners[row_b].append(describe_side(outcome_.sides.at(static_cast<std::size_t>(p.a))));
    }
    QHash<int, QString> joined;
    for (auto it = partners.constBegin(); it != partners.constEnd(); ++it)
        joined.insert(it.key(), it.value().join(QStringLiteral(", ")));
    return joined;
}

// Runs the grader for its text alone: analyze() fills `text` through the pointer, and the result
// is used just to tell whether the file could be marked.
QString read_submission_text(const QString& path)
{
    QString text;
    AssignmentGrader reader(path, default_scheme());
    reader.evidence = false;
    reader.plain_text = &text;
    // Whatever had been put into `text` by then is dropped, so callers can take empty as
    // unreadable.
    if (!reader.analyze().marked())
        return QString();
    return text;
}

// Student S1001 without a display name, from the earlier course CS101 and assessment Essay 2025,
// becomes "S1001 — CS101, Essay 2025"; without an assessment the name ends after the course.
QString side_name(const SimilaritySide& side)
{
    QString name = side.display.isEmpty() ? side.student : side.display;
    if (side.earlier)
        name += QStringLiteral(" \u2014 ") + side.course +
                (side.assessment.isEmpty() ? QString() : QStringLiteral(", ") + side.assessment);
    return name;
}
