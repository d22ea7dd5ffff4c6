/*
 * Generates a class of essays from seeded random numbers and plants known cases of copying in it.
 * WordSource draws words from a fixed vocabulary, make_paragraphs() builds them into sentences and
 * paragraphs, and make_planted_class() first writes an essay for each student and then overwrites
 * chosen ones with altered copies of others. All draws for a class come from one generator, so
 * adding, removing or moving a draw changes the text generated after it. The same seed gives the
 * same class only with the same standard library, as the standard leaves the distributions'
 * algorithms open.
 */
#include "planted_class.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

const char* const syllables[] = {"ka",  "lo", "mer", "tin", "sa", "vel", "dor",  "pi",  "ran", "tu",  "nes", "ol",
                                 "bra", "ci", "fen", "gro", "hu", "jal", "mi",   "nor", "pre", "qui", "st",  "ter",
                                 "un",  "vo", "wen", "ex",  "yo", "zan", "ment", "ing", "al",  "ic",  "ous", "ly"};

const char* const function_words[] = {"the", "of", "and",  "to",  "in", "is",    "that", "it",   "for", "as",  "with",
                                      "by",  "on", "this", "are", "be", "which", "an",   "from", "or",  "not", "a"};

const char* const stock_phrases[] = {
    "in conclusion",  "on the other hand", "it is important to note that", "as a result of this",
    "in other words", "for example",       "there are many reasons why",   "this essay will argue that"};

// Seeded with a constant and not with the class's seed, so essays of different seeds still share
// their words. A word may occur twice in the list, as nothing filters duplicates.
struct Vocabulary {
    std::vector<QString> words;
    Vocabulary()
    {
        std::mt19937 rng(20261221);
        std::uniform_int_distribution<int> syllable(0, std::size(syllables) - 1);
        std::uniform_int_distribution<int> count(2, 4);
        while (words.size() < 4000) {
            QString w;
            for (int i = count(rng); i > 0; --i)
                w += QLatin1String(syllables[syllable(rng)]);
            words.push_back(w);
        }
    }
};

const Vocabulary& vocabulary()
{
    // Built on first use and then shared by every WordSource.
    static const Vocabulary v;
    return v;
}

// Zipf-like: word k drawn with weight 1 / (k + 10).
class WordSource
{
public:
    // The weights need not add up to 1, as discrete_distribution scales them. Word 0 weighs 1/10
    // and word 90 weighs 1/100, so it comes up a tenth as often.
    explicit WordSource(unsigned seed)
        : rng_(seed)
    {
        std::vector<double> weights;
        for (std::size_t k = 0; k < vocabulary().words.size(); ++k)
            weights.push_back(1.0 / (static_cast<double>(k) + 10.0));
        pick_ = std::discrete_distribution<int>(weights.begin(), weights.end());
    }
    QString word()
    {
        // One draw in three gives a function word, the rest come from the weighted vocabulary.
        if (std::uniform_int_distribution<int>(0, 2)(rng_) == 0)
            return QLatin1String(
                function_words[std::uniform_int_distribution<int>(0, std::size(function_words) - 1)(rng_)]);
        return vocabulary().words[static_cast<std::size_t>(pick_(rng_))];
    }
    // Both ends are included, and low must not be above high; min_words and max_words of the
    // options come through here.
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
    // Handed out by reference so that a shuffle moves this generator on; a copy would repeat its
    // numbers.
    std::mt19937& rng() { return rng_; }

private:
    std::mt19937 rng_;
    std::discrete_distribution<int> pick_;
};

QString capitalised(QString s)
{
    if (!s.isEmpty())
        s[0] = s[0].toUpper();
    return s;
}

// Paragraphs of sentences, about `words` words in all.
QStringList make_paragraphs(int words, WordSource& source)
{
    QStringList paragraphs;
    int written = 0;
    while (written < words) {
        QStringList sentences;
        const int count = source.between(4, 8);
        // The total is checked before each sentence, so the text never falls short of `words` but
        // may run over by part of the last sentence: at most 27 words, as a sentence has up to 22
        // words and a stock phrase of up to 6.
        for (int s = 0; s < count && written < words; ++s) {
            QStringList sentence;
            if (source.between(0, 5) == 0)
                sentence << QLatin1String(stock_phrases[source.between(0, std::size(stock_phrases) - 1)]);
            const int length = source.between(8, 22);
            for (int i = 0; i < length; ++i)
                sentence << source.word();
            // The range keeps the comma off the last word, which gets the full stop.
            if (sentence.size() > 6)
                sentence[source.between(2, sentence.size() - 2)] += QLatin1Char(',');
            // Spaces are counted, not list entries, because a stock phrase is one entry of several
            // words.
            written += sentence.join(QLatin1Char(' ')).count(QLatin1Char(' ')) + 1;
            sentences << capitalised(sentence.join(QLatin1Char(' '))) + QLatin1Char('.');
        }
        paragraphs << sentences.join(QLatin1Char(' '));
    }
    return paragraphs;
}

QString join_paragraphs(const QStringList& paragraphs)
{
    return paragraphs.join(QStringLiteral("\n\n"));
}

QString every_fifth_word_changed(const QString& text, WordSource& source)
{
    QStringList words = text.split(QLatin1Char(' '));
    // Changes pieces 4, 9, 14 and so on, leaving runs of four untouched between them.
    for (int i = 4; i < words.size(); i += 5)
        words[i] = source.word();
    return words.join(QLatin1Char(' '));
}

// What another typeface, spacing and a different editor make of the same words: other capitals,
// double spaces, no-break spaces, lines broken mid-paragraph, full-width letters, curly quotes.
QString reformatted(const QString& text)
{
    QString out;
    int word = 0;
    bool in_word = false;
    for (const QChar c : text) {
        if (c == QLatin1Char(' ')) {
            in_word = false;
            ++word;
            // The number of the word to come decides the gap, and 7 is tested before 3: gap 1 is a
            // no-break space, gap 3 two spaces, gaps 7 and 21 a line break.
            out += word % 7 == 0 ? QStringLiteral("\n") : word % 3 == 0 ? QStringLiteral("  ") : QString(QChar(0x00A0));
            continue;
        }
        const bool first = !in_word;
        in_word = true;
        // Only small ASCII letters have their full-width form worked out here: k becomes U+FF41 +
        // 10 = U+FF4B. Words 0, 11 and 22 are written so, word 5 is all capitals, and word 4 has
        // only its first letter raised.
        if (word % 11 == 0 && c.unicode() >= 'a' && c.unicode() <= 'z')
            out += QChar(0xFF41 + (c.unicode() - 'a'));  // full-width
        else if (word % 5 == 0 || (first && word % 4 == 0))
            out += c.toUpper();
        else
            out += c;
    }
    return out;
}

}  // namespace

QString make_similarity_essay(int words, unsigned seed)
{
    WordSource source(seed);
    return join_paragraphs(make_paragraphs(words, source));
}

PlantedClass make_planted_class(const PlantedClassOptions& options)
{
    PlantedClass c;
    WordSource source(options.seed);
    c.question = QStringLiteral("Assignment question: ") + join_paragraphs(make_paragraphs(60, source));
    std::vector<QStringList> own;
    // Planting writes to fixed places, up to index 11 for one set and 27 for two, so a smaller
    // `essays` is raised to 12 or 28.
    for (int i = 0; i < std::max(options.essays, options.sets >= 2 ? 28 : 12); ++i) {
        c.students << QStringLiteral("S") + QString::number(2001 + i);
        own.push_back(make_paragraphs(source.between(options.min_words, options.max_words), source));
    }
    for (const QStringList& p : own)
        c.texts << join_paragraphs(p);

    // One set of the cases from student `o` on: o, o + 1 a whole copy; o + 2, o + 3 two paragraphs;
    // o + 4, o + 5 every fifth word; o + 6, o + 7 reordered; o + 8, o + 9 reformatted; o + 10,
    // o + 11 the question alone.
    const auto plant = [&](int o) {
        const auto at = [o](int k) { return static_cast<std::size_t>(o + k); };
        c.texts[o + 1] = c.texts[o];
        QStringList with_two = own[at(3)];
        // Paragraphs 1 and 4 are replaced below, so the list needs at least five; short essays are
        // filled up to six.
        while (with_two.size() < 6)
            with_two << make_paragraphs(100, source);
        // value() gives an empty string when the source essay has too few paragraphs. With 1000
        // words there are at least five, as one holds at most 8 sentences of 28 words, 224 in all.
        with_two[1] = own[at(2)].value(1);
        with_two[4] = own[at(2)].value(3);
        c.texts[o + 3] = join_paragraphs(with_two);
        c.texts[o + 5] = every_fifth_word_changed(c.texts[o + 4], source);
        QStringList shuffled = own[at(6)];
        std::shuffle(shuffled.begin(), shuffled.end(), source.rng());
        // A shuffle may happen to return the old order; reversing then makes sure that the copy
        // differs.
        if (shuffled == own[at(6)])
            std::reverse(shuffled.begin(), shuffled.end());
        c.texts[o + 7] = join_paragraphs(shuffled);
        c.texts[o + 9] = reformatted(c.texts[o + 8]);
        c.texts[o + 10] = c.question + QStringLiteral("\n\n") + c.texts[o + 10];
        c.texts[o + 11] = c.question + QStringLiteral("\n\n") + c.texts[o + 11];
        const QStringList kinds{QStringLiteral("whole copy"), QStringLiteral("two paragraphs"),
                                QStringLiteral("every fifth word changed"), QStringLiteral("paragraphs reordered"),
                                QStringLiteral("capitals and spacing")};
        for (int k = 0; k < kinds.size(); ++k) {
            // Case k is the pair o + 2k and o + 2k + 1, so k = 3 of the second set is 18 and 19.
            // The two essays that share only the question are left out.
            c.planted.push_back({o + 2 * k, o + 2 * k + 1});
            c.kinds << kinds.at(k);
        }
    };
    plant(0);
    if (options.sets >= 2) {
        // The second set takes 12 to 23, and the PDF pairs follow from 24.
        plant(12);
        // Two whole copies, the copy's file to be a PDF.
        for (const int o : {24, 26}) {
            c.texts[o + 1] = c.texts[o];
            c.planted.push_back({o, o + 1});
            c.kinds << QStringLiteral("converted to PDF");
            c.as_pdf.push_back(o + 1);
        }
    }
    return c;
}
