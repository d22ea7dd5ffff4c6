#include "similarity/fingerprints.h"

#include <algorithm>
#include <array>

namespace {

// FNV-1a over the UTF-16 code units, then a 64-bit finaliser so that nearby words spread.
std::uint64_t mix(std::uint64_t x)
{
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}

constexpr std::uint64_t FNV_START = 0xcbf29ce484222325ULL;

std::uint64_t fnv_step(std::uint64_t h, ushort unit)
{
    return (h ^ unit) * 0x100000001b3ULL;
}

bool is_apostrophe(QChar c)
{
    return c == QLatin1Char('\'') || c == QChar(0x2019) || c == QChar(0x02BC);
}

// What the whole-text path keeps of a character as part of a word.
bool in_word(QChar c)
{
    return c.isLetterOrNumber() || c.isMark() || c.isSurrogate();
}

}  // namespace

namespace {

std::uint64_t word_hash_state(const QString& word)
{
    std::uint64_t h = FNV_START;
    for (const QChar c : word)
        h = fnv_step(h, c.unicode());
    return h;
}

}  // namespace

std::uint64_t word_hash(const QString& word)
{
    return mix(word_hash_state(word));
}

QStringList normalized_words(const QString& text, bool skip_short_words)
{
    const QString folded = text.normalized(QString::NormalizationForm_KC).toCaseFolded();
    QStringList words;
    QString word;
    const auto finish = [&] {
        if (!word.isEmpty() && (!skip_short_words || word.size() >= 3))
            words.append(word);
        word.clear();
    };
    for (const QChar c : folded) {
        if (in_word(c))
            word.append(c);
        else if (!(is_apostrophe(c) && !word.isEmpty()))
            finish();
    }
    finish();
    return words;
}

std::vector<std::uint64_t> ngram_hashes(const QStringList& words, int n)
{
    std::vector<std::uint64_t> each;
    each.reserve(static_cast<std::size_t>(words.size()));
    for (const QString& word : words)
        each.push_back(word_hash(word));
    return ngram_hashes(each, n);
}

std::vector<std::uint64_t> ngram_hashes(const std::vector<std::uint64_t>& each, int n)
{
    std::vector<std::uint64_t> hashes;
    if (n < 1 || each.size() < static_cast<std::size_t>(n))
        return hashes;
    hashes.reserve(each.size() - static_cast<std::size_t>(n) + 1);
    for (std::size_t i = 0; i + static_cast<std::size_t>(n) <= each.size(); ++i) {
        // The words' hashes are mixed already: an odd multiplier keeps the order, one mix spreads.
        std::uint64_t h = 0x9e3779b97f4a7c15ULL;
        for (std::size_t k = 0; k < static_cast<std::size_t>(n); ++k)
            h = h * 0x100000001b3ULL + each[i + k];
        hashes.push_back(mix(h));
    }
    return hashes;
}

std::vector<Fingerprint> winnow(const std::vector<std::uint64_t>& hashes, int window)
{
    std::vector<Fingerprint> prints;
    if (hashes.empty())
        return prints;
    const std::size_t w = static_cast<std::size_t>(std::max(1, window));
    const std::size_t windows = hashes.size() >= w ? hashes.size() - w + 1 : 1;
    const std::size_t width = std::min(w, hashes.size());
    // Random hashes keep about 2 / (w + 1) of the positions; a little more saves reallocations.
    prints.reserve(2 * hashes.size() / (w + 1) + 16);
    std::size_t last = hashes.size();  // none yet
    std::size_t least = 0;
    for (std::size_t start = 0; start < windows; ++start) {
        const std::size_t end = start + width;
        if (last == hashes.size() || least < start) {
            least = start;
            for (std::size_t i = start + 1; i < end; ++i)
                if (hashes[i] <= hashes[least])
                    least = i;
        } else if (hashes[end - 1] <= hashes[least]) {
            least = end - 1;
        }
        if (least != last) {
            prints.push_back({hashes[least], static_cast<int>(least)});
            last = least;
        }
    }
    return prints;
}

namespace {

// winnow(ngram_hashes(words, n), window) in one pass, the n-grams' hashes made as the windows
// reach them and kept only as long as a window holds them.
std::vector<Fingerprint> winnow_ngrams(const std::vector<std::uint64_t>& words, int n, int window)
{
    std::vector<Fingerprint> prints;
    if (n < 1 || words.size() < static_cast<std::size_t>(n))
        return prints;
    const std::size_t grams = static_cast<std::size_t>(n);
    const std::size_t count = words.size() - grams + 1;
    const std::size_t w = static_cast<std::size_t>(std::max(1, window));
    const std::size_t windows = count >= w ? count - w + 1 : 1;
    const std::size_t width = std::min(w, count);
    prints.reserve(2 * count / (w + 1) + 16);
    // The hash of n-gram k is at ring[k & mask] while its windows last.
    std::size_t ring_size = 1;
    while (ring_size < width)
        ring_size *= 2;
    const std::size_t mask = ring_size - 1;
    std::vector<std::uint64_t> ring(ring_size);
    const auto ngram = [&](std::size_t k) {
        std::uint64_t h = 0x9e3779b97f4a7c15ULL;
        for (std::size_t j = 0; j < grams; ++j)
            h = h * 0x100000001b3ULL + words[k + j];
        return mix(h);
    };
    for (std::size_t k = 0; k < width; ++k)
        ring[k] = ngram(k);
    std::size_t last = count;  // none yet
    std::size_t least = 0;
    for (std::size_t start = 0; start < windows; ++start) {
        const std::size_t end = start + width;
        if (start > 0)
            ring[(end - 1) & mask] = ngram(end - 1);
        if (last == count || least < start) {
            least = start;
            for (std::size_t i = start + 1; i < end; ++i)
                if (ring[i & mask] <= ring[least & mask])
                    least = i;
        } else if (ring[(end - 1) & mask] <= ring[least & mask]) {
            least = end - 1;
        }
        if (least != last) {
            prints.push_back({ring[least & mask], static_cast<int>(least)});
            last = least;
        }
    }
    return prints;
}

}  // namespace

namespace {

// What an ASCII character is to a word: a separator, an apostrophe, or the letter or digit it
// folds to (lower case), so that the common case is one look-up.
constexpr unsigned char ASCII_SEPARATOR = 0;
constexpr unsigned char ASCII_APOSTROPHE = 1;

constexpr std::array<unsigned char, 128> ascii_classes()
{
    std::array<unsigned char, 128> classes{};
    for (int c = 0; c < 128; ++c) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            classes[static_cast<std::size_t>(c)] = static_cast<unsigned char>(c);
        else if (c >= 'A' && c <= 'Z')
            classes[static_cast<std::size_t>(c)] = static_cast<unsigned char>(c + ('a' - 'A'));
    }
    classes['\''] = ASCII_APOSTROPHE;
    return classes;
}

constexpr std::array<unsigned char, 128> ASCII_CLASSES = ascii_classes();

// Whether a character other than ASCII belongs to a stretch of word characters: part of a word,
// an apostrophe, or one that normalisation may turn into either.
bool in_stretch(QChar c)
{
    return in_word(c) || is_apostrophe(c) || c.decompositionTag() != QChar::NoDecomposition;
}

}  // namespace

SimilarityText fingerprint_text(const QString& student, const QString& text, const FingerprintOptions& options,
                                WordPlaces places)
{
    SimilarityText out;
    out.student = student;
    const bool kept = places == WordPlaces::Kept;
    // Essays run about six characters a word with its separator; a little over that saves a
    // reallocation on texts of short words.
    const std::size_t expected = static_cast<std::size_t>(text.size()) / 5 + 16;
    out.words.reserve(expected);
    if (kept) {
        out.text = text;
        out.word_start.reserve(expected);
        out.word_end.reserve(expected);
    }
    const auto add = [&](std::uint64_t hash, int length, int start, int end) {
        if (options.skip_short_words && length < 3)
            return;
        out.words.push_back(mix(hash));
        if (kept) {
            out.word_start.push_back(start);
            out.word_end.push_back(end);
        }
    };
    // utf16(), unlike constData(), always ends in a null (it copies a string made by fromRawData),
    // so the letters' loop below stops at the end without counting.
    const ushort* codes = text.utf16();
    const QChar* units = reinterpret_cast<const QChar*>(codes);
    const int size = text.size();
    int i = 0;
    while (i < size) {
        // A stretch of word characters and apostrophes, up to the next separator. ASCII letters and
        // digits, and the ASCII and typographic apostrophes, fold and hash as they are read; any
        // other character sends the stretch the long way, through Unicode normalisation. A
        // combining mark may compose with the separator before it ("=" and U+0338 are one "≠"):
        // then the separator goes the long way with the stretch.
        int start = i;
        bool plain = true;
        if (i > 0 && units[i].unicode() >= 0x80 && units[i].isMark()) {
            start = i - 1;
            plain = false;
        }
        std::uint64_t h = FNV_START;
        int length = 0;
        int word_start = start;
        // Only an ASCII apostrophe before the word's first letter moves where it starts, as the
        // long way places a word at its stretch.
        bool other_apostrophe = false;
        while (plain) {
            // Letters and digits, most of any text: one look-up, one step of the hash each.
            const int run = i;
            ushort u = 0;
            unsigned char c = ASCII_SEPARATOR;
            while ((u = codes[i]) < 0x80 && (c = ASCII_CLASSES[u]) > ASCII_APOSTROPHE) {
                h = fnv_step(h, c);
                ++i;
            }
            length += i - run;
            if (i == size)
                break;
            if (u < 0x80) {
                if (c == ASCII_SEPARATOR)
                    break;
                if (length == 0)
                    word_start = i + 1;
            } else if (u == 0x2019) {
                // The typographic apostrophe, as word processors write one. (U+02BC is a letter.)
                other_apostrophe = true;
            } else if (in_stretch(units[i])) {
                plain = false;
            } else {
                break;
            }
            ++i;
        }
        if (!plain) {
            while (i < size) {
                const ushort u = units[i].unicode();
                if (u < 0x80 ? ASCII_CLASSES[u] == ASCII_SEPARATOR : !in_stretch(units[i]))
                    break;
                ++i;
            }
        }
        if (i > start) {
            if (plain) {
                if (length > 0)
                    add(h, length, other_apostrophe ? start : word_start, i);
            } else {
                for (const QString& word : normalized_words(text.mid(start, i - start), false))
                    add(word_hash_state(word), word.size(), start, i);
            }
        }
        // The separators up to the next stretch; an ASCII apostrophe here starts no word.
        while (i < size) {
            const ushort u = units[i].unicode();
            if (u < 0x80 ? ASCII_CLASSES[u] > ASCII_APOSTROPHE : in_stretch(units[i]))
                break;
            ++i;
        }
    }
    out.prints = winnow_ngrams(out.words, options.n, options.window);
    return out;
}

std::vector<std::uint64_t> given_text_hashes(const QString& text, const FingerprintOptions& options)
{
    std::vector<std::uint64_t> hashes = ngram_hashes(normalized_words(text, options.skip_short_words), options.n);
    std::sort(hashes.begin(), hashes.end());
    hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
    return hashes;
}
