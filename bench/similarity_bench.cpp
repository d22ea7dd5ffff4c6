// What the similarity check costs. (1) Marking: the same 200 generated DOCX essays marked as
// brinmoor-grade marks them, with and without keeping the text and fingerprinting it (as --save
// does: the fingerprints and what is stored of them), rounds interleaved on one pinned thread, the
// ratio the median of the rounds' pairs in CPU time (goal: at most 1.15); beside it the same with the
// fingerprinting as first written, measured in the same rounds. With --marking, only (1). (2) The check: a class of
// 1,000 essays of 1,000 to 3,000 words with its copying planted, checked through the inverted index and by comparing
// every pair's fingerprints, on all cores and on one, in this one run (goal: the index on all cores under 1 s).
#include "essay_generator.h"
#include "planted_class.h"
#include "reference_fingerprints.h"
#include "smoke.h"

#include "batch/class_similarity.h"
#include "grading/assignment_grader.h"
#include "grading/docx_reader.h"
#include "similarity/similarity_check.h"
#include "similarity/stored_work.h"
#include "storage/database_manager.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

namespace {

const int ESSAYS = full_or_smoke(200, 3);
// Rounds and CHECKS are odd in both modes (11 or 1, 5 or 1), so median() returns a true middle
// value.
const int ROUNDS = full_or_smoke(11, 1);
const int CLASS = full_or_smoke(1000, 30);
const int CHECKS = full_or_smoke(5, 1);
const int CLASS_NOW = full_or_smoke(10000, 200);
const int STORED = full_or_smoke(50000, 1000);
// Class essay i copies stored essay 7 * i, so 7 * (COPIES - 1) must stay below STORED: 168 of
// 50000 in a full run, 28 of 1000 in a smoke run.
const int COPIES = full_or_smoke(25, 5);    // of the class, copies of a stored essay
const int SAMPLE = full_or_smoke(500, 50);  // stored essays compared with every class essay

// Counts the CPU time of the calling thread alone, so waiting and other processes do not enter it.
// Work handed to other threads would be missed, which is why the multi-threaded checks use
// wall_seconds().
double cpu_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The steady clock does not jump when the system time is set. Its zero point means nothing, so use
// the difference of two readings.
double wall_seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Takes a copy to sort, so the caller's values keep the order of their rounds. The list must not
// be empty; with an even count the result is the upper of the two middle values.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

enum class Fingerprinting { None, AsFirstWritten, Now };

// Marks every essay once and returns the CPU seconds spent, reading the DOCX bytes included.
// Grades and fingerprint counts are added into one sum so that the compiler cannot drop the work
// as unused.
double seconds_to_mark(const std::vector<QByteArray>& essays, Fingerprinting fingerprinting)
{
    const double start = cpu_seconds();
    std::size_t sum = 0;
    const bool fingerprint = fingerprinting != Fingerprinting::None;
    for (const QByteArray& essay : essays) {
        DocxReader reader = DocxReader::from_bytes(essay);
        QString text;
        // The pointer decides whether mark_docx hands the text back: with None it is null, so the
        // plain variant does not pay for keeping the text.
        sum += static_cast<std::size_t>(mark_docx(reader, default_scheme(), true, fingerprint ? &text : nullptr).grade);
        if (!fingerprint)
            continue;
        // Both fingerprinting variants run with the same default options, so their times differ by
        // the implementation and not by the settings.
        const FingerprintOptions options;
        if (fingerprinting == Fingerprinting::Now)
            sum += stored_fingerprints(fingerprint_text(QString(), text, options, WordPlaces::Dropped), options)
                       .hashes.size();
        else
            sum += reference::distinct_fingerprints(reference::fingerprint_text(QString(), text, options)).size();
    }
    // The clock is read before the sum is tested, which keeps any printing out of the measured
    // time.
    const double took = cpu_seconds() - start;
    if (sum == 0)
        std::puts("");  // keeps the results live
    return took;
}

// Runs the check CHECKS times and returns the median wall time. Wall time is needed because a
// check may spread over several threads; whatever the check returns is discarded.
template <typename Check>
double median_wall(Check check)
{
    std::vector<double> times;
    for (int i = 0; i < CHECKS; ++i) {
        const double start = wall_seconds();
        check();
        times.push_back(wall_seconds() - start);
    }
    return median(times);
}

// The essay of stored essay `i`, and of class essay `i` (a copy of stored essay 7 * i for the first
// COPIES of them).
QString stored_essay(int i)
{
    // Lengths run from 1000 to 3000 words: essay 1 gives 7919 % 2001 = 1916, so 2916 words. The
    // second argument starts at 100000 here and at 900000 for class essays, so the two ranges do
    // not meet and the planted copies are the essays made from equal arguments.
    return make_similarity_essay(1000 + (i * 7919) % 2001, 100000u + unsigned(i));
}

QString class_essay(int i)
{
    // Essay 3 is stored essay 21 again, while essay 25 of a full run is new. The product i *
    // 104729 is an int and fits up to i = 20505, which bounds how far CLASS_NOW can be raised.
    return i < COPIES ? stored_essay(7 * i) : make_similarity_essay(1000 + (i * 104729) % 2001, 900000u + unsigned(i));
}

// Calls job(i) once for each i below jobs and returns when all are done. Jobs run at the same time
// and in no fixed order, so each must write to a place of its own.
template <typename Job>
void on_all_cores(int jobs, Job job)
{
    // hardware_concurrency() may return 0 when the count is unknown; at least one worker is needed
    // or no job would run.
    const int cores = std::max(1, int(std::thread::hardware_concurrency()));
    std::vector<std::thread> workers;
    for (int t = 0; t < cores; ++t)
        workers.emplace_back([&, t] {
            // Each thread strides through the indexes: with 8 cores, thread 3 takes 3, 11, 19 and
            // so on. No two threads share an index, and a thread whose number is not below jobs
            // does nothing.
            for (int i = t; i < jobs; i += cores)
                job(i);
        });
    // The workers hold references to job and jobs, so they must end before this function returns.
    for (std::thread& w : workers)
        w.join();
}

// The blob the database keeps (storage's format 1): a format byte, then each hash as 8 bytes,
// least significant first.
QByteArray blob_of(const std::vector<std::uint64_t>& hashes)
{
    // The bytes can start uninitialized because the format byte and the loop fill all of them. An
    // empty list gives a blob of one byte.
    QByteArray blob(1 + 8 * int(hashes.size()), Qt::Uninitialized);
    blob[0] = 1;
    char* out = blob.data() + 1;
    // Shifting by 8 * k takes the lowest byte first whatever the machine's own byte order: 0x0102
    // becomes 02 01 and six zero bytes.
    for (const std::uint64_t h : hashes)
        for (int k = 0; k < 8; ++k)
            *out++ = char((h >> (8 * k)) & 0xFF);
    return blob;
}

// (3), the parent: the database of STORED essays over five assessments, the class's fingerprints
// in a file; then the check in a child process.
int stored_work(const QString& program)
{
    // The folder is deleted with this object, so it has to outlive the child process, which opens
    // the database and the class file in it.
    QTemporaryDir dir;
    // The path is set before the tables are created, so that they go into the temporary folder,
    // where the connection below fills them.
    DatabaseManager::DB_PATH = dir.filePath(QStringLiteral("brinmoor_grading.db"));
    DatabaseManager::create_table();
    const double start = wall_seconds();
    std::vector<std::vector<std::uint64_t>> stored(static_cast<std::size_t>(STORED));
    // The vector already has its full size and each job assigns one element, so the threads need
    // no lock and nothing is reallocated under them.
    on_all_cores(STORED, [&](int i) {
        stored[static_cast<std::size_t>(i)] = distinct_fingerprints(fingerprint_text(QString(), stored_essay(i)));
    });
    double bytes = 0;
    {
        // The inner block ends the life of db and its queries before removeDatabase() is called;
        // Qt warns that a connection is still in use if any of them remain.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(DatabaseManager::DB_PATH);
        if (!db.open())
            return 1;
        QSqlQuery q(db);
        // Waiting for the disk is pointless for a database thrown away at the end, and one
        // transaction spares a commit for each of the two inserts per essay.
        q.exec(QStringLiteral("PRAGMA synchronous = OFF"));
        q.exec(QStringLiteral("BEGIN"));
        QSqlQuery result(db);
        result.prepare(QStringLiteral("INSERT INTO results (id, course_code, assessment, student_identifier, outcome, "
                                      "grade, input_json, date_graded) VALUES (?, 'HIST', ?, ?, 'marked', 70, ?, "
                                      "'2026-01-01 00:00:00')"));
        QSqlQuery prints(db);
        // The settings 4, 5 and 0 are written out here and not taken from the options
        // fingerprint_text ran with, so a change there does not reach these rows.
        prints.prepare(QStringLiteral(
            "INSERT INTO fingerprints (result_id, n, window_size, skip_short_words, hashes) VALUES (?, 4, 5, 0, ?)"));
        for (int i = 0; i < STORED; ++i) {
            const QString student = QStringLiteral("P") + QString::number(100000 + i);
            // Values bind in the order of the question marks. The id i + 1 is bound again as
            // result_id below, which ties each fingerprint row to its result.
            result.addBindValue(i + 1);
            // The essays go round five assessments, Essay 2020 to Essay 2024: stored essay 7
            // belongs to Essay 2022.
            result.addBindValue(QStringLiteral("Essay ") + QString::number(2020 + i % 5));
            result.addBindValue(student);
            result.addBindValue(QStringLiteral("{\"path\": \"/gone/") + student + QStringLiteral(".docx\"}"));
            prints.addBindValue(i + 1);
            const QByteArray blob = blob_of(stored[static_cast<std::size_t>(i)]);
            bytes += blob.size();
            prints.addBindValue(blob);
            if (!result.exec() || !prints.exec()) {
                std::printf("ERROR OCCURRED: %s\n", qPrintable(result.lastError().text() + prints.lastError().text()));
                return 1;
            }
            // Swapping with an empty vector gives the memory back at once, where clear() would
            // keep the capacity. The hashes are already in the blob.
            std::vector<std::uint64_t>().swap(stored[static_cast<std::size_t>(i)]);
        }
        q.exec(QStringLiteral("COMMIT"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    std::vector<std::vector<std::uint64_t>> now(static_cast<std::size_t>(CLASS_NOW));
    on_all_cores(CLASS_NOW, [&](int i) {
        now[static_cast<std::size_t>(i)] = distinct_fingerprints(fingerprint_text(QString(), class_essay(i)));
    });
    QFile file(dir.filePath(QStringLiteral("class.bin")));
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    QDataStream out(&file);
    // The layout is a count of texts, then for each text its count of hashes and the hashes.
    // stored_check reads it back with the same types in the same order, so change both together.
    out << qint32(now.size());
    for (const auto& t : now) {
        out << qint32(t.size());
        for (const std::uint64_t h : t)
            out << quint64(h);
    }
    // Closing writes out what is still buffered; the child could otherwise read a file cut short.
    file.close();
    std::printf("earlier work: %d stored essays of 1,000 to 3,000 words in the database (%.1f KB of fingerprints "
                "each), a class of %d, made in %.1f s\n",
                STORED, bytes / STORED / 1024, CLASS_NOW, wall_seconds() - start);
    // The child writes to the same output, so the parent's line is flushed first to keep the two
    // in order.
    std::fflush(stdout);
    // A process of its own starts with a fresh memory peak, free of the stored essays built here.
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // With the program's name these three arguments make argc 4, which main() tests for to run
    // stored_check.
    child.start(program, {QStringLiteral("--stored-check"), DatabaseManager::DB_PATH, file.fileName()});
    // A timeout of -1 waits as long as the check takes.
    if (!child.waitForFinished(-1) || child.exitCode() != 0) {
        std::printf("ERROR OCCURRED: the check's process failed\n");
        return 1;
    }
    return 0;
}

// (3), the child: what check_class_similarity does against earlier work, alone in its process.
int stored_check(const QString& database, const QString& class_file)
{
    DatabaseManager::DB_PATH = database;
    QFile file(class_file);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    QDataStream in(&file);
    qint32 count = 0;
    in >> count;
    std::vector<std::vector<std::uint64_t>> texts(static_cast<std::size_t>(count));
    for (auto& t : texts) {
        qint32 n = 0;
        in >> n;
        t.resize(static_cast<std::size_t>(n));
        for (std::uint64_t& h : t) {
            quint64 v = 0;
            in >> v;
            h = v;
        }
    }
    file.close();
    // The clock starts once the class is in memory, so reading the class file is not part of the
    // check's time.
    const double start = wall_seconds();
    const SimilarityOptions options;
    // The class's copy for the baseline is read again after the timed part, so that it is not in
    // the peak of the check itself.
    const StoredWorkIndex index(std::move(texts), {}, options);
    const double indexed = wall_seconds();
    std::size_t found = 0;
    int seen = 0;
    // Essay 2026 is none of the stored assessments, which end at Essay 2024. Matching batch by
    // batch means the stored fingerprints need not all be in memory together, which the peak
    // measured below depends on.
    DatabaseManager::for_each_fingerprints(QStringLiteral("HIST"), QStringLiteral("HIST"), QStringLiteral("Essay 2026"),
                                           2000, [&](const QVector<FingerprintRecord>& batch) {
                                               // Pointers spare a copy of each hash list. They
                                               // point into the batch and are used up within this
                                               // call.
                                               std::vector<const std::vector<std::uint64_t>*> stored;
                                               for (const FingerprintRecord& r : batch)
                                                   stored.push_back(&r.prints.hashes);
                                               // The second argument is how many stored essays came
                                               // before this batch, 0 for the first, so seen must
                                               // grow after the match and not before it.
                                               found += index.match(stored, seen).size();
                                               seen += batch.size();
                                           });
    const double took = wall_seconds() - start;
    // Linux gives ru_maxrss in kilobytes, hence the division by 1024. It is the highest use so
    // far, so it is read before the sample and the second copy of the class are loaded.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double peak_mb = double(usage.ru_maxrss) / 1024;
    std::printf("  index of the class %.2f s (%.0f MB), %d stored essays read and matched: %.2f s in all, %zu pairs "
                "(%d planted); peak memory %.0f MB\n",
                indexed - start, double(index.bytes()) / (1 << 20), seen, took, found, COPIES, peak_mb);

    // The same fingerprints compared pair by pair, on a sample of the stored essays, both ways.
    std::vector<std::vector<std::uint64_t>> sample;
    // The first batch becomes the sample and later ones are ignored. The hashes are copied because
    // they are needed after the callback returns.
    DatabaseManager::for_each_fingerprints(QStringLiteral("HIST"), QString(), QString(), SAMPLE,
                                           [&](const QVector<FingerprintRecord>& batch) {
                                               if (sample.empty())
                                                   for (const FingerprintRecord& r : batch)
                                                       sample.push_back(r.prints.hashes);
                                           });
    // The pointers are taken once the sample is complete, since a growing vector would move its
    // elements and leave them dangling.
    std::vector<const std::vector<std::uint64_t>*> pointers;
    for (const auto& s : sample)
        pointers.push_back(&s);
    // Opening the file again starts at its beginning. The class is reloaded because the index took
    // over the first copy by move.
    file.open(QIODevice::ReadOnly);
    QDataStream again(&file);
    again >> count;
    std::vector<std::vector<std::uint64_t>> class_texts(static_cast<std::size_t>(count));
    for (auto& t : class_texts) {
        qint32 n = 0;
        again >> n;
        t.resize(static_cast<std::size_t>(n));
        for (std::uint64_t& h : t) {
            quint64 v = 0;
            again >> v;
            h = v;
        }
    }
    const double by_index = median_wall([&] { index.match(pointers, 0); });
    // The pairwise way gets the index's own excluded() and counted() values and the same options,
    // so both ways work from the same inputs.
    const double by_pairs = median_wall(
        [&] { match_stored_all_pairs(class_texts, index.excluded(), index.counted(), pointers, 0, options); });
    // The estimate scales the sample's time by the number of stored essays: 500 of 50000 means
    // times 100. The max() avoids dividing by zero when the sample is empty.
    std::printf("  %d stored essays against the class: index %.4f s, every pair %.3f s: %.0f times faster; every pair "
                "for all %d stored would take about %.0f s\n",
                int(sample.size()), by_index, by_pairs, by_pairs / by_index, seen,
                by_pairs * seen / std::max<std::size_t>(1, sample.size()));
    // A missed goal is printed and leaves the exit status at 0.
    std::printf("earlier work under 10 s: %s; under 200 MB: %s\n", took < 10 ? "met" : "NOT MET",
                peak_mb < 200 ? "met" : "NOT MET");
    return 0;
}

// Times the three variants on one core and prints their medians and ratios. The pinning stays in
// force afterwards and threads started later inherit it, so this must come after everything that
// uses all cores.
int marking()
{
    // (1), on one pinned core.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // If the allowed set cannot be read, the measurement goes on unpinned.
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        // Takes the highest-numbered core this thread may use: from an allowed set of 0 to 3 it
        // picks core 3. Cores outside the set are passed over because pinning to them would fail.
        for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu) {
            if (CPU_ISSET(cpu, &allowed)) {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                sched_setaffinity(0, sizeof one, &one);
                break;
            }
        }
    }
    std::vector<QByteArray> essays;
    // Lengths range from 1000 to 2999 words and the three typefaces take turns: essay 199 has 1000
    // + 7363 % 2000 = 2363 words and typeface 1.
    for (int i = 0; i < ESSAYS; ++i)
        essays.push_back(make_essay_docx({1000 + (i * 37) % 2000, unsigned(300 + i), EssayTypeface(i % 3)}));
    seconds_to_mark(essays, Fingerprinting::Now);  // warm-up
    std::vector<double> without;
    std::vector<double> with;
    std::vector<double> with_first;
    std::vector<double> ratios;
    std::vector<double> ratios_first;
    for (int round = 0; round < ROUNDS; ++round) {
        // Each round in another order, so that no variant always follows the same one.
        const Fingerprinting orders[3][3] = {
            {Fingerprinting::None, Fingerprinting::Now, Fingerprinting::AsFirstWritten},
            {Fingerprinting::Now, Fingerprinting::AsFirstWritten, Fingerprinting::None},
            {Fingerprinting::AsFirstWritten, Fingerprinting::None, Fingerprinting::Now}};
        // Over three rounds each variant runs first, second and third once. Eleven rounds use the
        // three orders 4, 4 and 3 times.
        for (const Fingerprinting variant : orders[round % 3]) {
            const double took = seconds_to_mark(essays, variant);
            (variant == Fingerprinting::None  ? without
             : variant == Fingerprinting::Now ? with
                                              : with_first)
                .push_back(took);
        }
        // Each list has just grown by one, so the last entries belong to the same round. Dividing
        // within a round lets a slow spell of the machine weigh on both sides of the ratio.
        ratios.push_back(with.back() / without.back());
        ratios_first.push_back(with_first.back() / without.back());
    }
    const double ratio = median(ratios);
    std::printf("marking %d DOCX essays of 1,000 to 3,000 words: %.3f s, with fingerprints %.3f s, with them as "
                "first written %.3f s (CPU time, medians of %d rounds)\n",
                ESSAYS, median(without), median(with), median(with_first), ROUNDS);
    std::printf("ratio with/without: %.3f (goal <= 1.15) %s; as first written %.3f\n", ratio,
                ratio <= 1.15 ? "met" : "NOT MET", median(ratios_first));
    return 0;
}

}  // namespace

// Without a mode argument the parts run as stored work, class check, marking. The two special
// modes are tested first, so that the child does not start the whole run again.
int main(int argc, char** argv)
{
    const QCoreApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--stored-check") == 0)
        return stored_check(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc == 2 && std::strcmp(argv[1], "--marking") == 0)
        return marking();
    // The program passes its own path so that the child is this same executable. A nonzero status
    // ends the run before the class check.
    if (const int status = stored_work(QCoreApplication::applicationFilePath()))
        return status;

    // (2) first, on all cores, before (1) pins the thread.
    const PlantedClass c = make_planted_class({CLASS, 1000, 3000, 7});
    double words = 0;
    for (const QString& t : c.texts)
        words += static_cast<double>(normalized_words(t).size());
    const double fingerprint_start = wall_seconds();
    std::vector<SimilarityText> texts(static_cast<std::size_t>(c.texts.size()));
    {
        const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
        std::vector<std::thread> workers;
        // The same striding as on_all_cores: each thread fills its own elements of a vector that
        // already has its final size.
        for (unsigned t = 0; t < cores; ++t)
            workers.emplace_back([&, t] {
                for (std::size_t i = t; i < texts.size(); i += cores)
                    texts[i] = fingerprint_text(c.students.at(static_cast<int>(i)), c.texts.at(static_cast<int>(i)));
            });
        for (std::thread& w : workers)
            w.join();
    }
    const double fingerprinting = wall_seconds() - fingerprint_start;
    double prints = 0;
    for (const SimilarityText& t : texts)
        prints += static_cast<double>(t.prints.size());
    // Both ways of checking receive the hashes of the question's text, so they treat the wording
    // given to all students alike.
    const std::vector<std::uint64_t> given = given_text_hashes(c.question);
    std::printf("%d essays, %.0f words on average, %.0f fingerprints each (%.1f KB as 8-byte hash and 4-byte "
                "position); fingerprinted in %.3f s on %u cores\n",
                CLASS, words / CLASS, prints / CLASS, prints / CLASS * 12 / 1024, fingerprinting,
                std::max(1U, std::thread::hardware_concurrency()));

    // The threads setting is left at its default here and set to 1 in the other, which is the one
    // difference between the two runs.
    SimilarityOptions all_cores;
    SimilarityOptions one_core;
    one_core.threads = 1;
    std::size_t found = 0;
    // Every run assigns found again, so it holds the last run's count and not a total.
    const double index_all = median_wall([&] { found = check_similarity(texts, given, all_cores).pairs.size(); });
    const double pairs_all = median_wall([&] { check_similarity_all_pairs(texts, given, all_cores); });
    const double index_one = median_wall([&] { check_similarity(texts, given, one_core); });
    const double pairs_one = median_wall([&] { check_similarity_all_pairs(texts, given, one_core); });
    std::printf("check of %d essays (%zu pairs listed, passages included for the index), medians of %d:\n", CLASS,
                found, CHECKS);
    std::printf("  all cores: index %.3f s, every pair %.3f s: %.1f times faster\n", index_all, pairs_all,
                pairs_all / index_all);
    std::printf("  one core:  index %.3f s, every pair %.3f s: %.1f times faster\n", index_one, pairs_one,
                pairs_one / index_one);
    std::printf("index on all cores under 1 s: %s\n", index_all < 1.0 ? "met" : "NOT MET");

    // Marking comes last because it pins this thread to one core.
    return marking();
}
