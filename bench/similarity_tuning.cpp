// How n, the window and the threshold were chosen: recall and precision of the planted pairs
// (tests/similarity/planted_class.h) over several generated classes, for each setting, with the
// weakest planted pair's strength and the strongest pair of essays that copied nothing.
#include "planted_class.h"
#include "similarity/similarity_check.h"
#include "smoke.h"

#include <algorithm>
#include <cstdio>
#include <set>

int main()
{
    const int classes = full_or_smoke(6, 1);
    const int essays = full_or_smoke(60, 12);
    std::vector<PlantedClass> planted;
    for (int c = 0; c < classes; ++c)
        planted.push_back(make_planted_class({essays, 1000, 3000, static_cast<unsigned>(c + 1)}));
    const double thresholds[] = {0.05, 0.08, 0.10, 0.15, 0.20};
    std::printf("n window skip-short  weakest-planted strongest-other  bytes/essay  recall/precision at");
    for (const double t : thresholds)
        std::printf(" %.2f", t);
    std::printf("\n");
    for (const bool skip : {false, true}) {
        for (const int n : {3, 4, 5, 6}) {
            for (const int window : {3, 4, 5, 6, 8}) {
                SimilarityOptions options;
                options.fingerprints = {n, window, skip};
                options.threshold = 0.0;
                double weakest = 1.0;
                double strongest_other = 0.0;
                std::vector<int> found(std::size(thresholds)), listed(std::size(thresholds));
                int wanted = 0;
                double prints = 0;
                int texts_seen = 0;
                for (const PlantedClass& c : planted) {
                    std::vector<SimilarityText> texts;
                    for (int i = 0; i < c.texts.size(); ++i) {
                        texts.push_back(fingerprint_text(c.students[i], c.texts[i], options.fingerprints));
                        prints += static_cast<double>(texts.back().prints.size());
                        ++texts_seen;
                    }
                    const SimilarityResult r =
                        check_similarity_all_pairs(texts, given_text_hashes(c.question, options.fingerprints), options);
                    const std::set<std::pair<int, int>> truth(c.planted.begin(), c.planted.end());
                    wanted += static_cast<int>(truth.size());
                    std::set<std::pair<int, int>> seen;
                    for (const SimilarPair& p : r.pairs) {
                        const bool is_planted = truth.count({p.a, p.b}) != 0;
                        if (is_planted)
                            seen.insert({p.a, p.b});
                        else
                            strongest_other = std::max(strongest_other, p.strength());
                        for (std::size_t t = 0; t < std::size(thresholds); ++t) {
                            if (p.strength() >= thresholds[t]) {
                                ++listed[t];
                                found[t] += is_planted ? 1 : 0;
                            }
                        }
                    }
                    for (const auto& pair : truth) {
                        double s = 0;
                        for (const SimilarPair& p : r.pairs)
                            if (p.a == pair.first && p.b == pair.second)
                                s = p.strength();
                        weakest = std::min(weakest, s);
                    }
                }
                std::printf("%d %d %d  %.3f %.3f  %6.0f ", n, window, skip ? 1 : 0, weakest, strongest_other,
                            prints / texts_seen * 12);
                for (std::size_t t = 0; t < std::size(thresholds); ++t)
                    std::printf(" %.2f/%.2f", static_cast<double>(found[t]) / wanted,
                                listed[t] ? static_cast<double>(found[t]) / listed[t] : 1.0);
                std::printf("\n");
            }
        }
    }
    // At the defaults: each planted case's weakest strength over the classes, and the pair that
    // shares only the assignment question, with the question given and without.
    const char* const cases[] = {"verbatim copy", "two paragraphs", "every fifth word changed", "paragraphs reordered",
                                 "reformatted"};
    SimilarityOptions defaults;
    defaults.threshold = 0.0;
    std::vector<double> weakest_case(std::size(cases), 1.0);
    double question_given = 0;
    double question_not_given = 0;
    for (const PlantedClass& c : planted) {
        std::vector<SimilarityText> texts;
        for (int i = 0; i < c.texts.size(); ++i)
            texts.push_back(fingerprint_text(c.students[i], c.texts[i], defaults.fingerprints));
        const SimilarityResult given = check_similarity(texts, given_text_hashes(c.question), defaults);
        const SimilarityResult not_given = check_similarity(texts, {}, defaults);
        const auto strength = [](const SimilarityResult& r, int a, int b) {
            for (const SimilarPair& p : r.pairs)
                if (p.a == a && p.b == b)
                    return p.strength();
            return 0.0;
        };
        for (std::size_t k = 0; k < c.planted.size(); ++k)
            weakest_case[k] = std::min(weakest_case[k], strength(given, c.planted[k].first, c.planted[k].second));
        question_given = std::max(question_given, strength(given, 10, 11));
        question_not_given = std::max(question_not_given, strength(not_given, 10, 11));
    }
    std::printf("\nat the defaults (n %d, window %d, threshold %.2f), weakest over the classes:\n",
                defaults.fingerprints.n, defaults.fingerprints.window, SimilarityOptions().threshold);
    for (std::size_t k = 0; k < std::size(cases); ++k)
        std::printf("  %-26s %.3f\n", cases[k], weakest_case[k]);
    std::printf("  only the question, given:     %.3f (not given: %.3f)\n", question_given, question_not_given);
    return 0;
}
