#include "text/words.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// The set bits of an eight-bit mask, without __builtin_popcount: on a target without the popcnt
// instruction that is a call into libgcc, paid eight characters at a time.
inline int bits_set(unsigned mask)
{
    mask = mask - ((mask >> 1) & 0x55u);
    mask = (mask & 0x33u) + ((mask >> 2) & 0x33u);
    return int((mask + (mask >> 4)) & 0x0Fu);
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
    // Eight characters at a time where all are ASCII: there white space is the space and \t to \r,
    // and a word starts where a character that is not white space follows one that is.
    const __m128i zero = _mm_setzero_si128();
    const __m128i ascii_last = _mm_set1_epi16(0x7F);
    for (; i + 8 <= n; i += 8) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i beyond_ascii = _mm_or_si128(_mm_cmpgt_epi16(c, ascii_last), _mm_cmplt_epi16(c, zero));
        if (_mm_movemask_epi8(beyond_ascii) != 0) {
            for (int k = i; k < i + 8; ++k)
                step(s[k]);
            continue;
        }
        const __m128i from_tab = _mm_sub_epi16(c, _mm_set1_epi16(9));
        const __m128i control =
            _mm_and_si128(_mm_cmpgt_epi16(from_tab, _mm_set1_epi16(-1)), _mm_cmplt_epi16(from_tab, _mm_set1_epi16(5)));
        const __m128i space = _mm_or_si128(_mm_cmpeq_epi16(c, _mm_set1_epi16(0x20)), control);
        const unsigned spaces = unsigned(_mm_movemask_epi8(_mm_packs_epi16(space, zero))) & 0xFFu;
        const unsigned in_words = ~spaces & 0xFFu;
        const unsigned after_word = ((in_words << 1) | (in_word ? 1u : 0u)) & 0xFFu;
        count += bits_set(in_words & ~after_word);
        in_word = (in_words >> 7) & 1u;
    }
#endif
    for (; i < n; ++i)
        step(s[i]);
    return count;
}
