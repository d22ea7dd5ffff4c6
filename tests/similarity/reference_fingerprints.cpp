/*
 * Turns a text into word hashes with their places, hashes every run of n words, and keeps a
 * selection of those hashes as fingerprints by winnowing. fingerprint_text() reads plain ASCII
 * stretches directly and sends other stretches through normalized_words(); both ways must give the
 * same hash for the same word. The results are compared with stored hashes, so the constants, the
 * folding and the tie rule in winnow() cannot change without breaking the match.
 */
#include "reference_fingerprints.h"

#include <algorithm>

namespace reference {

namespace {

// FNV-1a over the UTF-16 code units, then a 64-bit finaliser so that nearby words spread.
std::uint64_t mix(std::uint64_t x)
{
    // Each step can be undone (a shift folded in, or a multiplication by an odd number modulo
    // 2^64), so different inputs never get the same output here.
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
    // Takes a whole 16-bit unit at a time, so the values differ from FNV-1a over the bytes of the
    // same text.
    return (h ^ unit) * 0x100000001b3ULL;
}

bool is_apostrophe(QChar c)
{
    return c == QLatin1Char('\'') || c == QChar(0x2019) || c == QChar(0x02BC);
}

// What the whole-text path keeps of a character as part of a word.
bool in_word(QChar c)
{
    // Half of a surrogate pair does not tell what the character is, so both halves are kept,
    // whatever it may be.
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

QStringList normalized_words(const QString& text, bool skip_short_words)
{
    // Folding comes before splitting, because it can change where words end: a no-break space
    // becomes a plain space and a full-width letter an ordinary one.
    const QString folded = text.normalized(QString::NormalizationForm_KC).toCaseFolded();
    QStringList words;
    QString word;
    const auto finish = [&] {
        if (!word.isEmpty() && (!skip_short_words || word.size() >= 3))
            words.append(word);
        word.clear();
    };
    for (const QChar c : folded) {
        // An apostrophe after a letter is dropped without ending the word, so "don't" becomes
        // "dont"; any other character outside a word ends it.
        if (in_word(c))
            word.append(c);
        else if (!(is_apostrophe(c) && !word.isEmpty()))
            finish();
    }
    // The last word has no separator after it to end it.
    finish();
    return words;
}

namespace {

std::vector<std::uint64_t> ngram_hashes(const std::vector<std::uint64_t>& each, int n)
{
    std::vector<std::uint64_t> hashes;
    // Fewer words than n give no hashes, and so no fingerprints. Otherwise there are size - n + 1
    // of them: 10 words with n = 4 give 7.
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
    // Fewer hashes than a window holds still make one window, as wide as there are hashes, so a
    // short text gets a fingerprint too.
    const std::size_t windows = hashes.size() >= w ? hashes.size() - w + 1 : 1;
    const std::size_t width = std::min(w, hashes.size());
    std::size_t last = hashes.size();  // none yet
    std::size_t least = 0;
    for (std::size_t start = 0; start < windows; ++start) {
        const std::size_t end = start + width;
        // A full search is needed only at the start and when the least hash has dropped out of the
        // window; otherwise just the new hash is compared. Of equal hashes the rightmost wins: 5,
        // 3, 3, 9 with a window of 2 gives the 3 at place 1, then the 3 at place 2.
        if (last == hashes.size() || least < start) {
            least = start;
            for (std::size_t i = start + 1; i < end; ++i)
                if (hashes[i] <= hashes[least])
                    least = i;
        } else if (hashes[end - 1] <= hashes[least]) {
            least = end - 1;
        }
        // Neighbouring windows often share their least hash, which is recorded once per place.
        if (least != last) {
            prints.push_back({hashes[least], static_cast<int>(least)});
            last = least;
        }
    }
    return prints;
}

}  // namespace

SimilarityText fingerprint_text(const QString& student, const QString& text, const FingerprintOptions& options)
{
    SimilarityText out;
    out.student = student;
    out.text = text;
    const int expected = text.size() / 6;
    out.words.reserve(static_cast<std::size_t>(expected));
    out.word_start.reserve(static_cast<std::size_t>(expected));
    out.word_end.reserve(static_cast<std::size_t>(expected));
    const auto add = [&](std::uint64_t hash, int length, int start, int end) {
        // Short words are dropped here for both ways, which is why normalized_words() is called
        // below with false. The three lists grow together, so one index serves them all.
        if (options.skip_short_words && length < 3)
            return;
        out.words.push_back(mix(hash));
        out.word_start.push_back(start);
        out.word_end.push_back(end);
    };
    const QChar* units = text.constData();
    const int size = text.size();
    int i = 0;
    while (i < size) {
        // A stretch of word characters and apostrophes, up to the next separator: ASCII letters
        // and digits fold and hash here; any other character sends the stretch the long way.
        // A combining mark may compose with the separator before it ("=" and U+0338 are one "≠"):
        // then the separator goes the long way with the stretch.
        const int start = i > 0 && units[i].isMark() ? i - 1 : i;
        bool plain = start == i;
        while (i < size) {
            const ushort u = units[i].unicode();
            if (u < 0x80) {
                const bool letter = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
                if (!letter && u != '\'')
                    break;
            } else if (!(in_word(units[i]) || is_apostrophe(units[i]) ||
                         units[i].decompositionTag() != QChar::NoDecomposition)) {
                break;
            } else {
                plain = false;
            }
            ++i;
        }
        if (i > start) {
            if (plain) {
                // Apostrophes join only after a letter: a leading one separates.
                std::uint64_t h = FNV_START;
                int length = 0;
                int word_start = start;
                for (int k = start; k < i; ++k) {
                    ushort u = units[k].unicode();
                    if (u == '\'') {
                        // Moves the start past a leading apostrophe, so the place begins at the
                        // first letter.
                        if (length == 0)
                            word_start = k + 1;
                        continue;
                    }
                    // For ASCII, lower case is all that the long way's folding amounts to, so the
                    // hashes agree.
                    if (u >= 'A' && u <= 'Z')
                        u = static_cast<ushort>(u + ('a' - 'A'));
                    h = fnv_step(h, u);
                    ++length;
                }
                if (length > 0)
                    add(h, length, word_start, i);
            } else {
                // Folding may change the number of characters, so places inside the stretch are
                // lost and each of its words gets the whole stretch. Two words joined by a
                // no-break space, which has a decomposition, share one place this way.
                for (const QString& word : reference::normalized_words(text.mid(start, i - start), false))
                    add(word_hash_state(word), word.size(), start, i);
            }
        }
        // Whatever stops the stretch loop counts as a separator here, so every round of the outer
        // loop moves i on. The ASCII apostrophe is one as well: in "say 'tis" the next stretch
        // starts at the t.
        while (i < size) {
            const ushort u = units[i].unicode();
            const bool separator = u < 0x80
                                       ? !((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9'))
                                       : !(in_word(units[i]) || is_apostrophe(units[i]) ||
                                           units[i].decompositionTag() != QChar::NoDecomposition);
            if (!separator)
                break;
            ++i;
        }
    }
    out.prints = winnow(ngram_hashes(out.words, options.n), options.window);
    return out;
}

std::vector<std::uint64_t> distinct_fingerprints(const SimilarityText& text)
{
    std::vector<std::uint64_t> out;
    out.reserve(text.prints.size());
    for (const Fingerprint& f : text.prints)
        out.push_back(f.hash);
    std::sort(out.begin(), out.end());
    // unique() drops only equal neighbours, so the sort has to come first.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace reference
