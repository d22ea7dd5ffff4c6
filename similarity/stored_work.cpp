#include "similarity/stored_work.h"

#include "similarity/parallel.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace {

// More than this many texts holding a fingerprint makes it common (as check_similarity counts).
std::size_t common_limit(std::size_t texts, const SimilarityOptions& options)
{
    const double share = std::floor(options.common_share * static_cast<double>(texts));
    return std::max<std::size_t>(2, static_cast<std::size_t>(share));
}

bool holds(const std::vector<std::uint64_t>& sorted, std::uint64_t h)
{
    return std::binary_search(sorted.begin(), sorted.end(), h);
}

// A stored essay's hashes that count: neither excluded nor given in its own assessment.
template <typename Visit>
int each_counted(const std::vector<std::uint64_t>& stored, const std::vector<std::uint64_t>& excluded,
                 const std::vector<std::uint64_t>* own_given, Visit visit)
{
    int counted = 0;
    std::size_t e = 0;
    for (const std::uint64_t h : stored) {
        while (e < excluded.size() && excluded[e] < h)
            ++e;
        if (e < excluded.size() && excluded[e] == h)
            continue;
        if (own_given && holds(*own_given, h))
            continue;
        ++counted;
        visit(h);
    }
    return counted;
}

StoredMatch make_match(int text, int stored, int shared, int counted_text, int counted_stored)
{
    StoredMatch m;
    m.text = text;
    m.stored = stored;
    m.shared = shared;
    m.share_text = counted_text > 0 ? static_cast<double>(shared) / counted_text : 0.0;
    m.share_stored = counted_stored > 0 ? static_cast<double>(shared) / counted_stored : 0.0;
    return m;
}

}  // namespace

std::vector<std::uint64_t> distinct_fingerprints(const SimilarityText& text)
{
    const std::size_t count = text.prints.size();
    std::vector<std::uint64_t> out(count);
    if (count < 64) {
        for (std::size_t i = 0; i < count; ++i)
            out[i] = text.prints[i].hash;
        std::sort(out.begin(), out.end());
    } else {
        // The hashes are evenly spread (they are mixed): a counting sort by their top bits, with
        // about as many buckets as hashes, leaves each bucket a hash or two to put in order. A
        // full sort cost a third as much as the fingerprinting itself.
        int bits = 1;
        while ((std::size_t(1) << bits) < count)
            ++bits;
        const int shift = 64 - bits;
        const std::size_t buckets = std::size_t(1) << bits;
        // edge[b]: where bucket b starts, edge[buckets] the end; filled from each bucket's end down,
        // so that afterwards edge[b + 1] is where bucket b starts.
        std::vector<std::uint32_t> edge(buckets + 1, 0);
        for (const Fingerprint& f : text.prints)
            ++edge[(f.hash >> shift) + 1];
        for (std::size_t b = 1; b <= buckets; ++b)
            edge[b] += edge[b - 1];
        for (const Fingerprint& f : text.prints)
            out[--edge[(f.hash >> shift) + 1]] = f.hash;
        for (std::size_t b = 0; b < buckets; ++b) {
            const auto first = out.begin() + edge[b + 1];
            const auto last = b + 1 < buckets ? out.begin() + edge[b + 2] : out.end();
            if (last - first > 16) {
                std::sort(first, last);
            } else if (last - first > 1) {
                for (auto it = first + 1; it < last; ++it) {
                    const std::uint64_t v = *it;
                    auto hole = it;
                    for (; hole > first && *(hole - 1) > v; --hole)
                        *hole = *(hole - 1);
                    *hole = v;
                }
            }
        }
    }
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

StoredWorkIndex::StoredWorkIndex(std::vector<std::vector<std::uint64_t>> texts, const std::vector<std::uint64_t>& given,
                                 const SimilarityOptions& options)
    : options_(options)
{
    // Postings go straight into buckets by their top bits (a counting sort), so that the index
    // takes its own size and no more while it is built: a class of 10,000 essays is 7 million.
    std::size_t total = 0;
    for (const auto& t : texts)
        total += t.size();
    // About four postings a bucket: the directory stays small beside the postings.
    bits_ = 1;
    while (bits_ < 30 && (std::size_t(4) << bits_) < total)
        ++bits_;
    const int shift = 64 - bits_;
    directory_.assign((std::size_t(1) << bits_) + 1, 0);
    for (const auto& t : texts)
        for (const std::uint64_t h : t)
            if (!holds(given, h))
                ++directory_[static_cast<std::size_t>(h >> shift) + 1];
    for (std::size_t b = 1; b < directory_.size(); ++b)
        directory_[b] += directory_[b - 1];
    const std::size_t kept = directory_.back();
    keys_.resize(kept);
    owners_.resize(kept);
    // Filled through the directory itself: each bucket's start moves on as it fills, to the next
    // bucket's start, and is put back after.
    for (std::size_t i = 0; i < texts.size(); ++i) {
        for (const std::uint64_t h : texts[i]) {
            if (holds(given, h))
                continue;
            const std::uint32_t at = directory_[static_cast<std::size_t>(h >> shift)]++;
            keys_[at] = h;
            owners_[at] = static_cast<std::int32_t>(i);
        }
        std::vector<std::uint64_t>().swap(texts[i]);
    }
    for (std::size_t b = directory_.size() - 1; b > 0; --b)
        directory_[b] = directory_[b - 1];
    directory_[0] = 0;
    // Each bucket in key order (a handful of postings each).
    std::vector<std::pair<std::uint64_t, std::int32_t>> bucket;
    for (std::size_t b = 0; b + 1 < directory_.size(); ++b) {
        const std::uint32_t from = directory_[b];
        const std::uint32_t to = directory_[b + 1];
        if (to - from < 2)
            continue;
        bucket.clear();
        for (std::uint32_t i = from; i < to; ++i)
            bucket.emplace_back(keys_[i], owners_[i]);
        std::sort(bucket.begin(), bucket.end());
        for (std::uint32_t i = from; i < to; ++i) {
            keys_[i] = bucket[i - from].first;
            owners_[i] = bucket[i - from].second;
        }
    }
    // What too much of the class holds is left out, as given text is; the rest is counted.
    const std::size_t limit = common_limit(texts.size(), options);
    counted_.assign(texts.size(), 0);
    excluded_ = given;
    // In place: a bucket's new start is never after its old one.
    std::size_t out = 0;
    for (std::size_t b = 0; b + 1 < directory_.size(); ++b) {
        const std::uint32_t from = directory_[b];
        const std::uint32_t to = directory_[b + 1];
        directory_[b] = static_cast<std::uint32_t>(out);
        for (std::uint32_t i = from; i < to;) {
            std::uint32_t end = i + 1;
            while (end < to && keys_[end] == keys_[i])
                ++end;
            if (end - i > limit) {
                excluded_.push_back(keys_[i]);
            } else {
                for (std::uint32_t k = i; k < end; ++k) {
                    keys_[out] = keys_[k];
                    owners_[out] = owners_[k];
                    ++counted_[static_cast<std::size_t>(owners_[k])];
                    ++out;
                }
            }
            i = end;
        }
    }
    directory_.back() = static_cast<std::uint32_t>(out);
    keys_.resize(out);
    keys_.shrink_to_fit();
    owners_.resize(out);
    owners_.shrink_to_fit();
    std::sort(excluded_.begin(), excluded_.end());
    excluded_.erase(std::unique(excluded_.begin(), excluded_.end()), excluded_.end());
}

template <typename Visit>
void StoredWorkIndex::lookup(std::uint64_t hash, Visit visit) const
{
    const std::size_t b = static_cast<std::size_t>(hash >> (64 - bits_));
    for (std::uint32_t i = directory_[b]; i < directory_[b + 1]; ++i) {
        if (keys_[i] == hash)
            visit(owners_[i]);
        else if (keys_[i] > hash)
            return;
    }
}

std::vector<StoredMatch>
StoredWorkIndex::match(const std::vector<const std::vector<std::uint64_t>*>& stored, int first,
                       const std::vector<const std::vector<std::uint64_t>*>& stored_given) const
{
    const int threads = thread_count(options_, stored.size());
    std::vector<std::vector<StoredMatch>> found(static_cast<std::size_t>(threads));
    run_parallel(threads, [&](int t) {
        // Per thread: a count per class text, and which were touched, cleared after each essay.
        std::vector<int> counts(counted_.size(), 0);
        std::vector<int> touched;
        for (std::size_t s = static_cast<std::size_t>(t); s < stored.size(); s += static_cast<std::size_t>(threads)) {
            const std::vector<std::uint64_t>* own = s < stored_given.size() ? stored_given[s] : nullptr;
            const int counted_stored = each_counted(*stored[s], excluded_, own, [&](std::uint64_t h) {
                lookup(h, [&](std::int32_t text) {
                    if (counts[static_cast<std::size_t>(text)]++ == 0)
                        touched.push_back(text);
                });
            });
            std::sort(touched.begin(), touched.end());
            for (const int text : touched) {
                const StoredMatch m =
                    make_match(text, first + static_cast<int>(s), counts[static_cast<std::size_t>(text)],
                               counted_[static_cast<std::size_t>(text)], counted_stored);
                if (m.strength() >= options_.threshold)
                    found[static_cast<std::size_t>(t)].push_back(m);
                counts[static_cast<std::size_t>(text)] = 0;
            }
            touched.clear();
        }
    });
    std::vector<StoredMatch> out;
    for (const auto& f : found)
        out.insert(out.end(), f.begin(), f.end());
    std::sort(out.begin(), out.end(), [](const StoredMatch& x, const StoredMatch& y) {
        return x.stored != y.stored ? x.stored < y.stored : x.text < y.text;
    });
    return out;
}

std::size_t StoredWorkIndex::bytes() const
{
    return keys_.capacity() * sizeof(std::uint64_t) + owners_.capacity() * sizeof(std::int32_t) +
           directory_.capacity() * sizeof(std::uint32_t) + excluded_.capacity() * sizeof(std::uint64_t) +
           counted_.capacity() * sizeof(int);
}

std::vector<StoredMatch> match_stored_all_pairs(const std::vector<std::vector<std::uint64_t>>& texts,
                                                const std::vector<std::uint64_t>& excluded,
                                                const std::vector<int>& counted,
                                                const std::vector<const std::vector<std::uint64_t>*>& stored, int first,
                                                const SimilarityOptions& options)
{
    const int threads = thread_count(options, stored.size());
    std::vector<std::vector<StoredMatch>> found(static_cast<std::size_t>(threads));
    run_parallel(threads, [&](int t) {
        std::vector<std::uint64_t> kept;
        for (std::size_t s = static_cast<std::size_t>(t); s < stored.size(); s += static_cast<std::size_t>(threads)) {
            kept.clear();
            const int counted_stored =
                each_counted(*stored[s], excluded, nullptr, [&](std::uint64_t h) { kept.push_back(h); });
            for (std::size_t a = 0; a < texts.size(); ++a) {
                const auto& x = texts[a];
                const int shared = count_common(x, kept);
                if (shared == 0)
                    continue;
                const StoredMatch m =
                    make_match(static_cast<int>(a), first + static_cast<int>(s), shared, counted[a], counted_stored);
                if (m.strength() >= options.threshold)
                    found[static_cast<std::size_t>(t)].push_back(m);
            }
        }
    });
    std::vector<StoredMatch> out;
    for (const auto& f : found)
        out.insert(out.end(), f.begin(), f.end());
    std::sort(out.begin(), out.end(), [](const StoredMatch& x, const StoredMatch& y) {
        return x.stored != y.stored ? x.stored < y.stored : x.text < y.text;
    });
    return out;
}
