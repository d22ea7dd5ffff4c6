#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// How a text becomes fingerprints: its words' n-grams (n words each), of which winnowing keeps the
// least hash of every `window` consecutive ones, so that any run of at least n + window - 1 words
// two texts share is sure to give them a common fingerprint.
struct FingerprintOptions {
    int n = 4;
    int window = 5;
    // Words of fewer than three letters ("a", "of", "is") are left out before the n-grams are made.
    bool skip_short_words = false;
};

struct Fingerprint {
    std::uint64_t hash = 0;
    // Index of the n-gram's first word in the normalised words.
    int position = 0;
};

// One submission as the check sees it.
struct SimilarityText {
    QString student;
    // The text as handed in (shared, not copied), for showing a passage as the student wrote it.
    QString text;
    // Per normalised word: its hash, and where it comes from in `text` ([start, end) in UTF-16
    // units). Words are compared by hash; two different words with one 64-bit hash are not a
    // concern at essay sizes.
    std::vector<std::uint64_t> words;
    std::vector<int> word_start;
    std::vector<int> word_end;
    // The winnowed fingerprints in text order (a hash may appear more than once).
    std::vector<Fingerprint> prints;
};

// Case folded, in Unicode compatibility form (NFKC: full-width letters, ligatures, superscripts
// become plain ones), apostrophes dropped inside words, every other character that is neither a
// letter, a mark nor a digit a separator; optionally words shorter than three letters left out.
QStringList normalized_words(const QString& text, bool skip_short_words = false);

// The stable 64-bit hash of one normalised word.
std::uint64_t word_hash(const QString& word);

// The stable 64-bit hash of each of the words' n-grams, in order (none when there are fewer than n
// words). Stable across runs and machines, so fingerprints can be stored.
std::vector<std::uint64_t> ngram_hashes(const QStringList& words, int n);
std::vector<std::uint64_t> ngram_hashes(const std::vector<std::uint64_t>& word_hashes, int n);

// Winnowing: the rightmost least hash of each window, each selected position once.
std::vector<Fingerprint> winnow(const std::vector<std::uint64_t>& hashes, int window);

// The words of `text` exactly as normalized_words() gives them (as hashes, with their places),
// and their fingerprints. Plain ASCII words, most of any essay, are folded and hashed as they are
// read (with the typographic apostrophe too); only a stretch with other characters goes through
// Unicode normalisation.
// With WordPlaces::Dropped, `text`, `word_start` and `word_end` are left empty: what is stored, and
// what the check compares, needs only the words' hashes and the fingerprints.
enum class WordPlaces { Kept, Dropped };
SimilarityText fingerprint_text(const QString& student, const QString& text, const FingerprintOptions& options = {},
                                WordPlaces places = WordPlaces::Kept);

// Every n-gram hash of a text every student was given (not winnowed: a submission's selection near
// the given text's edges depends on its own neighbours), sorted and distinct.
std::vector<std::uint64_t> given_text_hashes(const QString& text, const FingerprintOptions& options = {});
