#pragma once

#include "similarity/similarity_check.h"

#include <cstdint>
#include <vector>

// A class checked against essays stored earlier, of which only fingerprints are kept (the distinct
// hashes, no text): the class's fingerprints in an inverted index, the stored essays streamed past
// it a batch at a time, so that many years of essays never have to be in memory at once.

// The distinct hashes of a text's fingerprints, sorted.
std::vector<std::uint64_t> distinct_fingerprints(const SimilarityText& text);

// A class text and a stored essay above the threshold.
struct StoredMatch {
    int text = 0;    // index into the class's texts
    int stored = 0;  // index into the stored essays, as the caller numbers them
    int shared = 0;  // distinct fingerprints both hold
    double share_text = 0;
    double share_stored = 0;

    double strength() const { return share_text > share_stored ? share_text : share_stored; }
};

class StoredWorkIndex
{
public:
    // `texts`: each class text's distinct_fingerprints (taken over, and freed once indexed).
    // `given`: given_text_hashes of the texts every student had, sorted and distinct. What more
    // than `options.common_share` of the class holds counts as given, as in check_similarity.
    StoredWorkIndex(std::vector<std::vector<std::uint64_t>> texts, const std::vector<std::uint64_t>& given,
                    const SimilarityOptions& options);

    // The pairs above the threshold between the class and `stored` (each sorted and distinct;
    // `stored_given[i]`, when not null, the given hashes of that essay's own assessment), numbered
    // from `first`. On options.threads threads; the order is by stored essay, then by text.
    std::vector<StoredMatch> match(const std::vector<const std::vector<std::uint64_t>*>& stored, int first,
                                   const std::vector<const std::vector<std::uint64_t>*>& stored_given = {}) const;

    // Given and common hashes together, sorted: what is never counted on either side.
    const std::vector<std::uint64_t>& excluded() const { return excluded_; }
    // Per class text, its distinct fingerprints once the excluded are taken away.
    const std::vector<int>& counted() const { return counted_; }
    // Bytes the index holds, for the benchmark's memory figures.
    std::size_t bytes() const;

private:
    template <typename Visit>
    void lookup(std::uint64_t hash, Visit visit) const;

    SimilarityOptions options_;
    std::vector<std::uint64_t> keys_;       // sorted
    std::vector<std::int32_t> owners_;      // the text holding keys_[i]
    std::vector<std::uint32_t> directory_;  // by the top `bits_` bits of a hash: its first key
    int bits_ = 1;
    std::vector<std::uint64_t> excluded_;
    std::vector<int> counted_;
};

// The same pairs by comparing every class text with every stored essay, with no index: what the
// index is measured against, and a second opinion for the tests.
std::vector<StoredMatch> match_stored_all_pairs(const std::vector<std::vector<std::uint64_t>>& texts,
                                                const std::vector<std::uint64_t>& excluded,
                                                const std::vector<int>& counted,
                                                const std::vector<const std::vector<std::uint64_t>*>& stored, int first,
                                                const SimilarityOptions& options);
