/*
 * Compares a class's texts by their winnowed fingerprints and reports the pairs that share enough
 * of them. Each text is first cut to sorted, distinct hashes without the given text's; hashes held
 * by too many texts are then set aside as common, and what is left is counted per text and per
 * pair. One route does this through postings split between threads and then locates the shared
 * passages; the other compares pairs of texts directly and leaves the passages empty. Passages are
 * found from fingerprint positions and widened over the words' hashes, so they are word indices
 * until passage_text() turns them back into text.
 */
#include "similarity/similarity_check.h"

#include "similarity/parallel.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace {

// Ordering by hash and then text puts a fingerprint's holders side by side with ascending text
// indices, so a pair built from them has its smaller index first.
struct Posting {
    std::uint64_t hash;
    int text;
    bool operator<(const Posting& o) const { return hash != o.hash ? hash < o.hash : text < o.text; }
};

// The sorted, distinct result is what the set operations and count_common() rely on. A fingerprint
// repeated within one text counts once.
std::vector<std::uint64_t> distinct_hashes(const SimilarityText& text, const std::vector<std::uint64_t>& given)
{
    std::vector<std::uint64_t> out;
    out.reserve(text.prints.size());
    for (const Fingerprint& f : text.prints)
        out.push_back(f.hash);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    if (!given.empty()) {
        std::vector<std::uint64_t> kept;
        kept.reserve(out.size());
        // set_difference walks both ranges in step, so `given` must be sorted ascending, as
        // given_text_hashes() returns it.
        std::set_difference(out.begin(), out.end(), given.begin(), given.end(), std::back_inserter(kept));
        out.swap(kept);
    }
    return out;
}

// More than this many texts holding a fingerprint makes it common.
std::size_t common_limit(std::size_t texts, const SimilarityOptions& options)
{
    // With a share of 0.1 and 35 texts, 3.5 is floored to 3, so a fingerprint in 4 texts is
    // common. With 5 texts the floor gives 0 and the minimum of 2 applies; otherwise a fingerprint
    // held by just two texts would be dropped and no pair could form.
    const double share = std::floor(options.common_share * static_cast<double>(texts));
    return std::max<std::size_t>(2, static_cast<std::size_t>(share));
}

std::uint64_t pair_key(int a, int b)
{
    // a fills the upper 32 bits and b the lower: (1, 2) becomes 0x0000000100000002. The cast of b
    // to 32 unsigned bits keeps a sign from spreading into a's half.
    return (static_cast<std::uint64_t>(a) << 32) | static_cast<std::uint32_t>(b);
}

// The same shared count is measured against each text's own total: 30 shared of 40 and 120 counted
// gives 0.75 and 0.25. A text with nothing counted gets 0 instead of a division by zero.
SimilarPair make_pair_result(int a, int b, int shared, const std::vector<int>& counted)
{
    SimilarPair p;
    p.a = a;
    p.b = b;
    p.shared = shared;
    p.share_a = counted[a] > 0 ? static_cast<double>(shared) / counted[a] : 0.0;
    p.share_b = counted[b] > 0 ? static_cast<double>(shared) / counted[b] : 0.0;
    return p;
}

void sort_strongest_first(std::vector<SimilarPair>& pairs)
{
    // Equal strengths fall back to the indices, so the order depends neither on the hash map's
    // iteration nor on how many threads ran.
    std::sort(pairs.begin(), pairs.end(), [](const SimilarPair& x, const SimilarPair& y) {
        if (x.strength() != y.strength())
            return x.strength() > y.strength();
        if (x.a != y.a)
            return x.a < y.a;
        return x.b < y.b;
    });
}

}  // namespace

SimilarityResult check_similarity(const std::vector<SimilarityText>& texts, const std::vector<std::uint64_t>& given,
                                  const SimilarityOptions& options)
{
    const int threads = thread_count(options, texts.size());
    const std::size_t limit = common_limit(texts.size(), options);

    std::vector<std::vector<std::uint64_t>> distinct(texts.size());
    run_parallel(threads, [&](int t) {
        // Strided work: with 4 threads, thread 1 takes texts 1, 5, 9 and so on. The slots exist
        // beforehand and no two threads write the same one, so no lock is needed.
        for (std::size_t i = static_cast<std::size_t>(t); i < texts.size(); i += static_cast<std::size_t>(threads))
            distinct[i] = distinct_hashes(texts[i], given);
    });

    // Each thread owns the fingerprints whose top bits fall to it: its postings, its pairs, its
    // count of what each text keeps, merged at the end.
    struct Part {
        // Keyed by pair_key(); the value is how many of this thread's fingerprints the two texts
        // share.
        std::unordered_map<std::uint64_t, int> pairs;
        std::vector<int> counted;
        std::vector<std::uint64_t> common;
    };
    std::vector<Part> parts(static_cast<std::size_t>(threads));
    run_parallel(threads, [&](int t) {
        Part& part = parts[static_cast<std::size_t>(t)];
        part.counted.assign(texts.size(), 0);
        std::vector<Posting> postings;
        // The thread is chosen from the hash alone, so a fingerprint's postings from all texts
        // meet in one thread, which can then judge by itself whether it is common.
        for (std::size_t i = 0; i < texts.size(); ++i)
            for (const std::uint64_t h : distinct[i])
                if (static_cast<int>((h >> 40) % static_cast<std::uint64_t>(threads)) == t)
                    postings.push_back({h, static_cast<int>(i)});
        std::sort(postings.begin(), postings.end());
        for (std::size_t start = 0; start < postings.size();) {
            std::size_t end = start + 1;
            while (end < postings.size() && postings[end].hash == postings[start].hash)
                ++end;
            // A text lists a hash at most once, so the run's length is the number of texts holding
            // it. A common fingerprint enters neither the pairs nor `counted`, and so does not
            // dilute the shares either.
            if (end - start > limit) {
                part.common.push_back(postings[start].hash);
            } else {
                for (std::size_t i = start; i < end; ++i) {
                    ++part.counted[static_cast<std::size_t>(postings[i].text)];
                    // A run of k texts adds k(k-1)/2 pairs, 3 for three texts; the limit above
                    // keeps this from growing with the whole class.
                    for (std::size_t j = i + 1; j < end; ++j)
                        ++part.pairs[pair_key(postings[i].text, postings[j].text)];
                }
            }
            start = end;
        }
    });

    SimilarityResult result;
    result.counted.assign(texts.size(), 0);
    std::unordered_map<std::uint64_t, int> pairs;
    // Must be sorted again after the merge, since set_difference below reads it. The common hashes
    // are still in `distinct` here, unlike in check_similarity_all_pairs(), which erases them.
    std::vector<std::uint64_t> excluded(given);
    for (const Part& part : parts) {
        // A text's fingerprints are spread over the threads, so its total, like a pair's count, is
        // the sum of the parts. The shares can be worked out only after this loop has ended.
        for (std::size_t i = 0; i < texts.size(); ++i)
            result.counted[i] += part.counted[i];
        for (const auto& [key, count] : part.pairs)
            pairs[key] += count;
        excluded.insert(excluded.end(), part.common.begin(), part.common.end());
    }
    std::sort(excluded.begin(), excluded.end());
    excluded.erase(std::unique(excluded.begin(), excluded.end()), excluded.end());

    for (const auto& [key, count] : pairs) {
        SimilarPair p =
            make_pair_result(static_cast<int>(key >> 32), static_cast<int>(key & 0xffffffffU), count, result.counted);
        if (p.strength() >= options.threshold)
            result.pairs.push_back(p);
    }
    sort_strongest_first(result.pairs);

    // The stride stays `threads` even when fewer workers run: with 8 threads and 3 pairs, workers
    // 0 to 2 take one pair each and then step past the end. Passages are filled in after the sort,
    // when the pairs no longer move.
    run_parallel(std::min(threads, std::max(1, static_cast<int>(result.pairs.size()))), [&](int t) {
        for (std::size_t i = static_cast<std::size_t>(t); i < result.pairs.size();
             i += static_cast<std::size_t>(threads)) {
            SimilarPair& p = result.pairs[i];
            std::vector<std::uint64_t> matching;
            const auto& da = distinct[static_cast<std::size_t>(p.a)];
            const auto& db = distinct[static_cast<std::size_t>(p.b)];
            std::vector<std::uint64_t> both;
            std::set_intersection(da.begin(), da.end(), db.begin(), db.end(), std::back_inserter(both));
            std::set_difference(both.begin(), both.end(), excluded.begin(), excluded.end(),
                                std::back_inserter(matching));
            p.passages = shared_passages(texts[static_cast<std::size_t>(p.a)], texts[static_cast<std::size_t>(p.b)],
                                         matching, options);
        }
    });
    return result;
}

// Reaches the same counts and pairs as check_similarity() by comparing each text with those after
// it, at a cost that grows with the square of the class, and does not fill in passages.
SimilarityResult check_similarity_all_pairs(const std::vector<SimilarityText>& texts,
                                            const std::vector<std::uint64_t>& given, const SimilarityOptions& options)
{
    const int threads = thread_count(options, texts.size());
    const std::size_t limit = common_limit(texts.size(), options);
    std::vector<std::vector<std::uint64_t>> distinct(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
        distinct[i] = distinct_hashes(texts[i], given);
    // What is common needs the whole class's counts first.
    std::unordered_map<std::uint64_t, std::size_t> holders;
    for (const auto& d : distinct)
        for (const std::uint64_t h : d)
            ++holders[h];
    // Erasing must wait until the counting is complete. remove_if keeps the remaining hashes in
    // order, which count_common() needs.
    for (auto& d : distinct)
        d.erase(std::remove_if(d.begin(), d.end(), [&](std::uint64_t h) { return holders[h] > limit; }), d.end());

    SimilarityResult result;
    for (const auto& d : distinct)
        result.counted.push_back(static_cast<int>(d.size()));
    std::vector<std::vector<SimilarPair>> found(static_cast<std::size_t>(threads));
    run_parallel(threads, [&](int t) {
        for (std::size_t a = static_cast<std::size_t>(t); a < texts.size(); a += static_cast<std::size_t>(threads)) {
            for (std::size_t b = a + 1; b < texts.size(); ++b) {
                const auto& x = distinct[a];
                const auto& y = distinct[b];
                const int shared = count_common(x, y);
                // Skipped even at a threshold of 0, as check_similarity() has no entry for a pair
                // that shares nothing.
                if (shared == 0)
                    continue;
                SimilarPair p = make_pair_result(static_cast<int>(a), static_cast<int>(b), shared, result.counted);
                if (p.strength() >= options.threshold)
                    found[static_cast<std::size_t>(t)].push_back(p);
            }
        }
    });
    for (const auto& f : found)
        result.pairs.insert(result.pairs.end(), f.begin(), f.end());
    sort_strongest_first(result.pairs);
    return result;
}

// Fingerprints in `matching` give anchor points in both texts; these are chained, widened word by
// word, merged and filtered by length. Starts are inclusive and ends exclusive, and the result is
// in order of start_a.
std::vector<Passage> shared_passages(const SimilarityText& a, const SimilarityText& b,
                                     const std::vector<std::uint64_t>& matching, const SimilarityOptions& options)
{
    const int n = options.fingerprints.n;
    // Matches further apart than this (in words) belong to different passages; closer ones are one
    // passage with a few words edited between them.
    const int gap = 2 * (n + options.fingerprints.window);
    const std::unordered_set<std::uint64_t> wanted(matching.begin(), matching.end());
    // A multimap, because a fingerprint may occur at several places in b; each occurrence in a is
    // matched with each of them.
    std::unordered_multimap<std::uint64_t, int> in_b;
    for (const Fingerprint& f : b.prints)
        if (wanted.count(f.hash) != 0)
            in_b.emplace(f.hash, f.position);
    struct Match {
        int a, b;
    };
    std::vector<Match> matches;
    for (const Fingerprint& f : a.prints) {
        if (wanted.count(f.hash) == 0)
            continue;
        const auto range = in_b.equal_range(f.hash);
        for (auto it = range.first; it != range.second; ++it)
            matches.push_back({f.position, it->second});
    }
    std::sort(matches.begin(), matches.end(),
              [](const Match& x, const Match& y) { return x.a != y.a ? x.a < y.a : x.b < y.b; });

    // Chain each match onto an open passage that it continues in both texts, else open one.
    std::vector<Passage> chains;
    for (const Match& m : matches) {
        Passage* best = nullptr;
        for (auto it = chains.rbegin(); it != chains.rend(); ++it) {
            // Distances run from the chain's last matched n-gram. With n 4 and window 5, gap is
            // 18: a chain at 10-14 in a and 30-34 in b takes a match at 16 and 38, as da 6 and db
            // 8 differ by no more than 9, and becomes 10-20 and 30-42. A match that does not
            // advance in b, or shifts much further in one text than in the other, cannot join. The
            // newest chains are tried first.
            const int da = m.a - (it->end_a - n);
            const int db = m.b - (it->end_b - n);
            if (da >= 0 && da <= gap && db > 0 && db <= gap && std::abs(da - db) <= gap / 2) {
                best = &*it;
                break;
            }
        }
        if (best != nullptr) {
            best->end_a = std::max(best->end_a, m.a + n);
            best->end_b = std::max(best->end_b, m.b + n);
        } else {
            chains.push_back({m.a, m.a + n, m.b, m.b + n});
        }
    }

    // Out to the full run of matching words at both ends, over small edits: a word or two changed,
    // added or left out, as long as at least `resume` words match again after them.
    constexpr int resume = 3;
    constexpr int skip = 2;
    // Compares `count` words from i and j, forwards or backwards by `step`. A place outside either
    // text counts as a mismatch, which is what stops the loops below at the texts' ends.
    const auto same = [&](int i, int j, int count, int step) {
        for (int k = 0; k < count; ++k) {
            const int x = i + k * step;
            const int y = j + k * step;
            if (x < 0 || y < 0 || x >= static_cast<int>(a.words.size()) || y >= static_cast<int>(b.words.size()) ||
                a.words[static_cast<std::size_t>(x)] != b.words[static_cast<std::size_t>(y)])
                return false;
        }
        return true;
    };
    for (Passage& p : chains) {
        // An edit is jumped only in a pass where the plain extension gained nothing, and after a
        // jump the plain extension runs again; the loop ends when neither moves.
        for (bool moved = true; moved;) {
            moved = false;
            while (same(p.end_a, p.end_b, 1, 1)) {
                ++p.end_a;
                ++p.end_b;
                moved = true;
            }
            for (int da = 0; da <= skip && !moved; ++da)
                for (int db = 0; db <= skip && !moved; ++db)
                    if ((da > 0 || db > 0) && same(p.end_a + da, p.end_b + db, resume, 1)) {
                        // With ends 20 and 42 and one word replaced there, da 1 and db 1 find
                        // words 21-23 equal to 43-45, and the ends move to 24 and 46.
                        p.end_a += da + resume;
                        p.end_b += db + resume;
                        moved = true;
                    }
        }
        for (bool moved = true; moved;) {
            moved = false;
            // The start is itself part of the passage, so the word tested is the one before it. A
            // jump mirrors the one above: from start 10 with da 1, words 8, 7 and 6 are compared
            // and the start becomes 6.
            while (same(p.start_a - 1, p.start_b - 1, 1, -1)) {
                --p.start_a;
                --p.start_b;
                moved = true;
            }
            for (int da = 0; da <= skip && !moved; ++da)
                for (int db = 0; db <= skip && !moved; ++db)
                    if ((da > 0 || db > 0) && same(p.start_a - 1 - da, p.start_b - 1 - db, resume, -1)) {
                        p.start_a -= da + resume;
                        p.start_b -= db + resume;
                        moved = true;
                    }
        }
    }

    // One passage per stretch of a: overlapping chains (a repeated phrase matched twice) merge.
    std::sort(chains.begin(), chains.end(), [](const Passage& x, const Passage& y) { return x.start_a < y.start_a; });
    std::vector<Passage> merged;
    for (const Passage& p : chains) {
        // Chains must overlap in both texts to merge: 10-30 / 50-70 and 20-40 / 60-80 become 10-40
        // / 50-80. A stretch of a that matches two separate places in b stays two passages.
        if (!merged.empty() && p.start_a < merged.back().end_a && p.start_b < merged.back().end_b &&
            p.end_b > merged.back().start_b) {
            Passage& last = merged.back();
            last.end_a = std::max(last.end_a, p.end_a);
            // The sort is by start_a alone, so a later chain may begin earlier in b.
            last.start_b = std::min(last.start_b, p.start_b);
            last.end_b = std::max(last.end_b, p.end_b);
        } else {
            merged.push_back(p);
        }
    }
    // The length is tested after widening and merging, so short chains that grew together still
    // count, and it must be reached in both texts.
    std::vector<Passage> out;
    for (const Passage& p : merged)
        if (p.end_a - p.start_a >= options.min_passage_words && p.end_b - p.start_b >= options.min_passage_words)
            out.push_back(p);
    return out;
}

// Reads the passage's a side, so `a` must be the text that was the pair's first. Without word
// places, as with WordPlaces::Dropped, the bounds check gives an empty string.
QString passage_text(const SimilarityText& a, const Passage& passage)
{
    if (passage.end_a <= passage.start_a || passage.end_a > static_cast<int>(a.word_end.size()))
        return QString();
    // Words 2 up to 5 run from word_start[2] to word_end[4], so the punctuation and spacing
    // between them come out as written.
    const int start = a.word_start[static_cast<std::size_t>(passage.start_a)];
    return a.text.mid(start, a.word_end[static_cast<std::size_t>(passage.end_a - 1)] - start);
}

// Walks both lists once, stepping past the smaller hash; this is right only when both are sorted
// ascending, and they must be distinct for a hash to count once.
int count_common(const std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b)
{
    int common = 0;
    for (std::size_t i = 0, j = 0; i < a.size() && j < b.size();) {
        if (a[i] < b[j]) {
            ++i;
        } else if (b[j] < a[i]) {
            ++j;
        } else {
            ++common;
            ++i;
            ++j;
        }
    }
    return common;
}

QString describe_pair(const QString& a, const QString& b, const SimilarPair& pair)
{
    // Rounds to whole percents, so 0.347 shows as 35. A pair from check_similarity_all_pairs()
    // reads "in 0 passages", as its list is empty.
    const auto percent = [](double share) { return QString::number(std::lround(share * 100)); };
    const int passages = static_cast<int>(pair.passages.size());
    return a + QStringLiteral(" and ") + b + QStringLiteral(" share ") + percent(pair.share_a) +
           QStringLiteral(" % / ") + percent(pair.share_b) + QStringLiteral(" % of their text, in ") +
           QString::number(passages) + (passages == 1 ? QStringLiteral(" passage") : QStringLiteral(" passages"));
}
