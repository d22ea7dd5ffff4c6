#include "batch/class_similarity.h"

#include "grading/assignment_grader.h"
#include "io/file_digest.h"
#include "similarity/document_signals.h"
#include "similarity/stored_work.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <map>
#include <thread>

namespace {

// Stored essays handed to the index at a time: a few MB of fingerprints.
constexpr int STORED_BATCH = 2000;

bool made_alike(const StoredFingerprints& prints, const FingerprintOptions& options)
{
    return prints.n == options.n && prints.window == options.window &&
           prints.skip_short_words == options.skip_short_words;
}

// The text a stored result was marked from, when its file is still there with the same bytes.
// Empty when it is not (or the digest was never known and the file is gone).
bool read_unchanged(const QString& path, const QString& sha256, QString& text)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    if (!sha256.isEmpty() && digest_file(path).hex() != sha256)
        return false;
    AssignmentGrader reader(path, default_scheme());
    reader.evidence = false;
    reader.plain_text = &text;
    return reader.analyze().marked();
}

// Fingerprints alone, for a side whose text is not at hand: the check needs nothing else, and
// passages need the words.
SimilarityText from_stored(const QString& student, const std::vector<std::uint64_t>& hashes)
{
    SimilarityText text;
    text.student = student;
    text.prints.reserve(hashes.size());
    for (const std::uint64_t h : hashes)
        text.prints.push_back({h, 0});
    return text;
}

template <typename Job>
void run_parallel(int jobs, int threads, Job job)
{
    threads = std::max(1, std::min(threads, jobs));
    std::vector<std::thread> workers;
    for (int t = 1; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int i = t; i < jobs; i += threads)
                job(i);
        });
    for (int i = 0; i < jobs; i += threads)
        job(i);
    for (std::thread& w : workers)
        w.join();
}

int threads_of(const SimilarityOptions& options)
{
    if (options.threads > 0)
        return options.threads;
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

QString count_text(int n, const char* one, const char* many)
{
    return n == 1 ? QString::fromUtf8(one) : QString::number(n) + QString::fromUtf8(many);
}

}  // namespace

int ClassSimilarity::earlier_pairs() const
{
    return static_cast<int>(std::count_if(pairs.begin(), pairs.end(), [&](const SimilarPair& p) {
        return sides.at(static_cast<std::size_t>(p.b)).earlier;
    }));
}

StoredFingerprints stored_fingerprints(const SimilarityText& text, const FingerprintOptions& options)
{
    StoredFingerprints prints;
    prints.n = options.n;
    prints.window = options.window;
    prints.skip_short_words = options.skip_short_words;
    prints.hashes = distinct_fingerprints(text);
    return prints;
}

std::vector<std::uint64_t> given_hashes(const QStringList& given, const FingerprintOptions& options)
{
    std::vector<std::uint64_t> hashes;
    for (const QString& text : given) {
        const std::vector<std::uint64_t> each = given_text_hashes(text, options);
        hashes.insert(hashes.end(), each.begin(), each.end());
    }
    std::sort(hashes.begin(), hashes.end());
    hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
    return hashes;
}

ClassSimilarity check_class_similarity(std::vector<SimilarityText> texts, std::vector<SimilaritySide> sides,
                                       const QStringList& given, const QString& course, const QString& assessment,
                                       EarlierWork earlier, const SimilarityOptions& options, int busy_timeout_ms)
{
    ClassSimilarity check;
    check.threshold = options.threshold;
    check.class_size = static_cast<int>(texts.size());
    QStringList all_given = given;
    if (earlier != EarlierWork::None) {
        QStringList names;
        for (const GivenText& stored : DatabaseManager::given_texts(course, assessment, busy_timeout_ms)) {
            all_given.append(stored.text);
            names.append(stored.name);
        }
        if (!names.isEmpty())
            check.notes.append(QStringLiteral("Left out as given text, as kept for the assessment: ") +
                               names.join(QStringLiteral(", ")) + QLatin1Char('.'));
    }
    const std::vector<std::uint64_t> given_h = given_hashes(all_given, options.fingerprints);
    SimilarityResult within = check_similarity(texts, given_h, options);
    check.pairs = std::move(within.pairs);

    if (earlier != EarlierWork::None && !texts.empty()) {
        std::vector<std::vector<std::uint64_t>> distinct;
        distinct.reserve(texts.size());
        for (const SimilarityText& t : texts)
            distinct.push_back(distinct_fingerprints(t));
        const StoredWorkIndex index(distinct, given_h, options);

        // What names each stored essay that pairs, its hashes kept for its passages.
        struct Found {
            FingerprintRecord record;
            std::vector<StoredMatch> matches;
        };
        std::vector<Found> found;
        std::map<std::pair<QString, QString>, std::vector<std::uint64_t>> given_of;  // by course, assessment
        int made_otherwise = 0;
        int seen = 0;
        DatabaseManager::for_each_fingerprints(
            earlier == EarlierWork::SameCourse ? course : QString(), course, assessment, STORED_BATCH,
            [&](const QVector<FingerprintRecord>& batch) {
                std::vector<const std::vector<std::uint64_t>*> stored;
                std::vector<const std::vector<std::uint64_t>*> own_given;
                std::vector<int> at;
                for (int i = 0; i < batch.size(); ++i) {
                    const FingerprintRecord& r = batch.at(i);
                    if (!made_alike(r.prints, options.fingerprints)) {
                        ++made_otherwise;
                        continue;
                    }
                    const auto key = std::make_pair(r.course_code, r.assessment);
                    auto g = given_of.find(key);
                    if (g == given_of.end()) {
                        QStringList texts_given;
                        for (const GivenText& t :
                             DatabaseManager::given_texts(r.course_code, r.assessment, busy_timeout_ms))
                            texts_given.append(t.text);
                        g = given_of.emplace(key, given_hashes(texts_given, options.fingerprints)).first;
                    }
                    stored.push_back(&r.prints.hashes);
                    own_given.push_back(g->second.empty() ? nullptr : &g->second);
                    at.push_back(i);
                }
                for (const StoredMatch& m : index.match(stored, 0, own_given)) {
                    const FingerprintRecord& r = batch.at(at.at(static_cast<std::size_t>(m.stored)));
                    if (found.empty() || found.back().record.course_code != r.course_code ||
                        found.back().record.assessment != r.assessment || found.back().record.student != r.student)
                        found.push_back({r, {}});
                    found.back().matches.push_back(m);
                }
                seen += static_cast<int>(stored.size());
            },
            busy_timeout_ms);

        // Each earlier essay that pairs becomes a side, read again for its passages when its file
        // is there unchanged.
        const int first_earlier = static_cast<int>(texts.size());
        std::vector<QString> read(found.size());
        std::vector<char> was_read(found.size(), 0);
        run_parallel(static_cast<int>(found.size()), threads_of(options), [&](int i) {
            const FingerprintRecord& r = found[static_cast<std::size_t>(i)].record;
            was_read[static_cast<std::size_t>(i)] =
                read_unchanged(r.path, r.file_sha256, read[static_cast<std::size_t>(i)]);
        });
        int unread = 0;
        for (std::size_t i = 0; i < found.size(); ++i) {
            const FingerprintRecord& r = found[i].record;
            SimilaritySide side;
            side.student = r.student;
            side.display = r.display;
            side.course = r.course_code;
            side.assessment = r.assessment;
            side.path = r.path;
            side.earlier = true;
            side.text_read = was_read[i] != 0;
            SimilarityText text = side.text_read ? fingerprint_text(r.student, read[i], options.fingerprints)
                                                 : from_stored(r.student, r.prints.hashes);
            if (!side.text_read)
                ++unread;
            const int b = first_earlier + static_cast<int>(i);
            for (const StoredMatch& m : found[i].matches) {
                SimilarPair pair;
                pair.a = m.text;
                pair.b = b;
                pair.shared = m.shared;
                pair.share_a = m.share_text;
                pair.share_b = m.share_stored;
                if (side.text_read) {
                    std::vector<std::uint64_t> both;
                    const std::vector<std::uint64_t> da =
                        distinct_fingerprints(texts[static_cast<std::size_t>(m.text)]);
                    std::set_intersection(da.begin(), da.end(), r.prints.hashes.begin(), r.prints.hashes.end(),
                                          std::back_inserter(both));
                    std::vector<std::uint64_t> matching;
                    std::set_difference(both.begin(), both.end(), index.excluded().begin(), index.excluded().end(),
                                        std::back_inserter(matching));
                    pair.passages = shared_passages(texts[static_cast<std::size_t>(m.text)], text, matching, options);
                }
                check.pairs.push_back(std::move(pair));
            }
            sides.push_back(side);
            texts.push_back(std::move(text));
        }
        if (unread > 0)
            check.notes.append(count_text(unread, "1 earlier essay's file is", " earlier essays' files are") +
                               QStringLiteral(" no longer where it was marked from, or changed since: its pairs are "
                                              "listed with the shares from the stored fingerprints, and no passages."));
        if (made_otherwise > 0)
            check.notes.append(count_text(made_otherwise, "1 stored essay was", " stored essays were") +
                               QStringLiteral(" fingerprinted with other settings and not compared."));
        check.notes.prepend(QStringLiteral("Compared with ") + QString::number(seen) +
                            (seen == 1 ? QStringLiteral(" stored essay of ") : QStringLiteral(" stored essays of ")) +
                            (earlier == EarlierWork::SameCourse ? QStringLiteral("the course's other assessments.")
                                                                : QStringLiteral("every other assessment.")));
    }
    std::stable_sort(check.pairs.begin(), check.pairs.end(),
                     [](const SimilarPair& x, const SimilarPair& y) { return x.strength() > y.strength(); });
    check.sides = std::move(sides);
    check.texts = std::move(texts);
    return check;
}

ClassSimilarity check_stored_assessment(const QString& course, const QString& assessment, EarlierWork earlier,
                                        const SimilarityOptions& options, const QStringList& given, int busy_timeout_ms)
{
    const QVector<StoredResult> results = DatabaseManager::get_results(course, assessment, busy_timeout_ms);
    QHash<QString, FingerprintRecord> prints;
    for (const FingerprintRecord& r : DatabaseManager::get_fingerprints(course, assessment, busy_timeout_ms))
        prints.insert(r.student, r);
    std::vector<const StoredResult*> marked;
    for (const StoredResult& r : results) {
        if (r.marked.result.marked())
            marked.push_back(&r);
    }
    std::vector<QString> read(marked.size());
    std::vector<char> was_read(marked.size(), 0);
    run_parallel(static_cast<int>(marked.size()), threads_of(options), [&](int i) {
        const MarkedSubmission& m = marked[static_cast<std::size_t>(i)]->marked;
        was_read[static_cast<std::size_t>(i)] =
            read_unchanged(m.input.path, m.file.hex(), read[static_cast<std::size_t>(i)]);
    });
    std::vector<SimilarityText> texts;
    std::vector<SimilaritySide> sides;
    int neither = 0;
    int unread = 0;
    for (std::size_t i = 0; i < marked.size(); ++i) {
        const MarkedSubmission& m = marked[i]->marked;
        SimilaritySide side;
        side.student = m.input.student;
        side.display = m.input.display.isEmpty() ? m.input.student : m.input.display;
        side.course = course;
        side.assessment = assessment;
        side.path = m.input.path;
        side.text_read = was_read[i] != 0;
        const auto stored = prints.constFind(m.input.student);
        if (side.text_read) {
            texts.push_back(fingerprint_text(side.student, read[i], options.fingerprints));
        } else if (stored != prints.constEnd() && made_alike(stored->prints, options.fingerprints)) {
            texts.push_back(from_stored(side.student, stored->prints.hashes));
            ++unread;
        } else {
            ++neither;
            continue;
        }
        sides.push_back(side);
    }
    // With earlier work the check reads the assessment's given texts itself; without, they are read here.
    QStringList all_given = given;
    QStringList names;
    if (earlier == EarlierWork::None) {
        for (const GivenText& stored : DatabaseManager::given_texts(course, assessment, busy_timeout_ms)) {
            all_given.append(stored.text);
            names.append(stored.name);
        }
    }
    ClassSimilarity check = check_class_similarity(std::move(texts), std::move(sides), all_given, course, assessment,
                                                   earlier, options, busy_timeout_ms);
    if (!names.isEmpty())
        check.notes.append(QStringLiteral("Left out as given text, as kept for the assessment: ") +
                           names.join(QStringLiteral(", ")) + QLatin1Char('.'));
    if (unread > 0)
        check.notes.append(count_text(unread, "1 file of the class is", " files of the class are") +
                           QStringLiteral(" no longer where it was marked from, or changed since: compared by the "
                                          "stored fingerprints, with no passages."));
    if (neither > 0)
        check.notes.append(count_text(neither, "1 marked result has", " marked results have") +
                           QStringLiteral(" neither stored fingerprints nor its file: not compared."));
    return check;
}

QString describe_side(const SimilaritySide& side)
{
    if (!side.earlier)
        return side.student;
    return side.student + QStringLiteral(" (") + side.course +
           (side.assessment.isEmpty() ? QString() : QStringLiteral(", ") + side.assessment) + QLatin1Char(')');
}

SimilarityReport similarity_report(const ClassSimilarity& check, const SimilarPair& pair)
{
    const SimilaritySide& a = check.sides.at(static_cast<std::size_t>(pair.a));
    const SimilaritySide& b = check.sides.at(static_cast<std::size_t>(pair.b));
    const SimilarityText& ta = check.texts.at(static_cast<std::size_t>(pair.a));
    const SimilarityText& tb = check.texts.at(static_cast<std::size_t>(pair.b));
    SimilarityReport report;
    report.course = a.course;
    report.assessment = a.assessment;
    const auto side_of = [](const SimilaritySide& s, double share) {
        SimilarityReportSide out;
        out.student = s.student;
        out.display = s.display;
        if (s.earlier) {
            out.course = s.course;
            out.assessment = s.assessment;
        }
        out.file = QFileInfo(s.path).fileName();
        out.share = share;
        return out;
    };
    report.a = side_of(a, pair.share_a);
    report.b = side_of(b, pair.share_b);
    report.passage_count = static_cast<int>(pair.passages.size());
    for (const Passage& p : pair.passages) {
        SimilarityReportPassage shown;
        shown.text_a = passage_text(ta, p);
        shown.text_b = passage_text(tb, Passage{p.start_b, p.end_b, p.start_a, p.end_a});
        shown.words_a = p.end_a - p.start_a;
        shown.words_b = p.end_b - p.start_b;
        report.passages.push_back(shown);
    }
    if (!a.text_read || !b.text_read) {
        const SimilaritySide& gone = !b.text_read ? b : a;
        report.passages_note = QStringLiteral("The file of ") + describe_side(gone) +
                               QStringLiteral(" is no longer where it was marked from (") + gone.path +
                               QStringLiteral("), or has changed since: the shares come from its stored "
                                              "fingerprints, and the passages cannot be shown.");
    }
    const auto is_docx = [](const SimilaritySide& s) {
        return s.path.endsWith(QLatin1String(".docx"), Qt::CaseInsensitive) && QFileInfo(s.path).isFile();
    };
    if (is_docx(a) && is_docx(b)) {
        for (const DocumentSignal& signal : document_signals(a.path, b.path))
            report.facts.append(signal.text);
    }
    report.caveat = document_signals_caveat();
    return report;
}
