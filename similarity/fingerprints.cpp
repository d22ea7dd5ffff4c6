#include "similarity/fingerprints.h"

#include <algorithm>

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

std::uint64_t word_hash(const QString& word)
{
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const QChar c : word) {
        h ^= c.unicode();
        h *= 0x100000001b3ULL;
    }
    return mix(h);
}

bool is_apostrophe(QChar c)
{
    return c == QLatin1Char('\'') || c == QChar(0x2019) || c == QChar(0x02BC);
}

}  // namespace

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
        if (c.isLetterOrNumber() || c.isMark() || c.isSurrogate())
            word.append(c);
        else if (!(is_apostrophe(c) && !word.isEmpty()))
            finish();
    }
    finish();
    return words;
}

std::vector<std::uint64_t> ngram_hashes(const QStringList& words, int n)
{
    std::vector<std::uint64_t> hashes;
    if (n < 1 || words.size() < n)
        return hashes;
    std::vector<std::uint64_t> each;
    each.reserve(static_cast<std::size_t>(words.size()));
    for (const QString& word : words)
        each.push_back(word_hash(word));
    hashes.reserve(each.size() - static_cast<std::size_t>(n) + 1);
    for (std::size_t i = 0; i + static_cast<std::size_t>(n) <= each.size(); ++i) {
        std::uint64_t h = 0x9e3779b97f4a7c15ULL;
        for (std::size_t k = 0; k < static_cast<std::size_t>(n); ++k)
            h = mix(h ^ each[i + k]) + k;
        hashes.push_back(h);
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

SimilarityText fingerprint_text(const QString& student, const QString& text, const FingerprintOptions& options)
{
    SimilarityText out;
    out.student = student;
    out.words = normalized_words(text, options.skip_short_words);
    out.prints = winnow(ngram_hashes(out.words, options.n), options.window);
    return out;
}

std::vector<std::uint64_t> given_text_hashes(const QString& text, const FingerprintOptions& options)
{
    std::vector<std::uint64_t> hashes = ngram_hashes(normalized_words(text, options.skip_short_words), options.n);
    std::sort(hashes.begin(), hashes.end());
    hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
    return hashes;
}
