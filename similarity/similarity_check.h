#pragma once

#include "similarity/fingerprints.h"

#include <QString>

#include <cstdint>
#include <vector>

struct SimilarityOptions {
    FingerprintOptions fingerprints;
    // A pair is listed when the larger of its two shares reaches this.
    double threshold = 0.05;
    // A fingerprint held by more than this share of the class (and by more than two texts) is
    // treated as given text: a phrase everyone writes, or a question nobody named as given.
    double common_share = 0.2;
    // A passage shorter than this many words in either text is not counted.
    int min_passage_words = 8;
    // 0: all the processor's cores.
    int threads = 0;
};

// A run of matching words, [start, end) in each text's normalised words.
struct Passage {
    int start_a = 0;
    int end_a = 0;
    int start_b = 0;
    int end_b = 0;
};

struct SimilarPair {
    int a = 0;  // indices into the texts checked, a < b
    int b = 0;
    int shared = 0;      // distinct fingerprints both hold
    double share_a = 0;  // of a's fingerprints, the share b holds too
    double share_b = 0;
    std::vector<Passage> passages;

    double strength() const { return share_a > share_b ? share_a : share_b; }
};

struct SimilarityResult {
    // Above the threshold, strongest first.
    std::vector<SimilarPair> pairs;
    // Per text, its distinct fingerprints once given and common ones are taken away.
    std::vector<int> counted;
};

// Every pair of the texts through an inverted index (fingerprint -> texts holding it): only texts
// that share a fingerprint are ever compared. `given` is given_text_hashes() of the texts every
// student had, merged (sorted and distinct).
SimilarityResult check_similarity(const std::vector<SimilarityText>& texts, const std::vector<std::uint64_t>& given,
                                  const SimilarityOptions& options = {});

// The same pairs and shares by comparing every pair's fingerprints, with no index: what the index
// is measured against, and a second opinion for the tests. No passages.
SimilarityResult check_similarity_all_pairs(const std::vector<SimilarityText>& texts,
                                            const std::vector<std::uint64_t>& given,
                                            const SimilarityOptions& options = {});

// The passages two texts share through the given fingerprints, extended to full runs of matching
// words and merged where they overlap, in a's order.
std::vector<Passage> shared_passages(const SimilarityText& a, const SimilarityText& b,
                                     const std::vector<std::uint64_t>& matching, const SimilarityOptions& options);

// A passage as a wrote it: a's text from the passage's first word to its last.
QString passage_text(const SimilarityText& a, const Passage& passage);

// How many values two sorted lists of distinct values both hold: the all-pairs baselines' one step.
int count_common(const std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b);

// "S2017 and S2031 share 46 % / 51 % of their text, in 9 passages"
QString describe_pair(const QString& a, const QString& b, const SimilarPair& pair);
