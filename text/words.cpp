#include "text/words.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// The set bits of a 16-bit mask, without __builtin_popcount: on a target without the popcnt
// instruction that is a call into libgcc, paid for every block of characters.
inline int bits_set(unsigned mask)
{
    mask = mask - ((mask >> 1) & 0x5555u);
    mask = (mask & 0x3333u) + ((mask >> 2) & 0x3333u);
    mask = (mask + (mask >> 4)) & 0x0F0Fu;
    return int((mask + (mask >> 8)) & 0x1Fu);
}

}  // namespace

QStringList split_words(const QString& text)
{
    QStringList words;
    const int n = text.size();
    int i = 0;
    while (i < n) {
        while (i < n && text.at(i).isSpace())
            ++i;
        const int start = i;
        while (i < n && !text.at(i).isSpace())
            ++i;
        if (i > start)
            words.append(text.mid(start, i - start));
    }
    return words;
}

int count_words(const QString& text)
{
    const ushort* s = text.utf16();
    const int n = text.size();
    int count = 0;
    bool in_word = false;
    const auto step = [&](ushort c) {
        const bool space = QChar::isSpace(c);
        if (!space && !in_word)
            ++count;
        in_word = !space;
    };
    int i = 0;
#ifdef __SSE2__
    // Sixteen characters at a time where all are ASCII: there white space is the space and \t to \r,
    // and a word starts where a character that is not white space follows one that is.
    const __m128i beyond_ascii = _mm_set1_epi16(short(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 8));
        const __m128i wide = _mm_and_si128(_mm_or_si128(low, high), beyond_ascii);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(wide, zero)) != 0xFFFF) {
            for (int k = i; k < i + 16; ++k)
                step(s[k]);
            continue;
        }
        // All below 0x80, so packing to bytes keeps every character.
        const __m128i c = _mm_packus_epi16(low, high);
        const __m128i from_tab = _mm_sub_epi8(c, _mm_set1_epi8(9));
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(from_tab, _mm_set1_epi8(4)), from_tab);
        const __m128i space = _mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8(0x20)), control);
        const unsigned spaces = unsigned(_mm_movemask_epi8(space));
        const unsigned in_words = ~spaces & 0xFFFFu;
        const unsigned after_word = ((in_words << 1) | (in_word ? 1u : 0u)) & 0xFFFFu;
        count += bits_set(in_words & ~after_word);
        in_word = (in_words >> 15) & 1u;
    }
#endif
    for (; i < n; ++i)
        step(s[i]);
    return count;
}
