#pragma once

#include "similarity/fingerprints.h"

// Fingerprinting as it was first written, word by word through QString, kept apart so that a test
// and the benchmark can hold the faster fingerprint_text() to the very same hashes and places: the
// fingerprints stored in a database must still match those made today.
namespace reference {

QStringList normalized_words(const QString& text, bool skip_short_words = false);
SimilarityText fingerprint_text(const QString& student, const QString& text, const FingerprintOptions& options = {});
// The fingerprints' hashes as the database keeps them: sorted, each once.
std::vector<std::uint64_t> distinct_fingerprints(const SimilarityText& text);

}  // namespace reference
