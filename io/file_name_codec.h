#pragma once

#include <QByteArray>
#include <QString>

// File names are bytes; Qt decodes them as UTF-8 and turns a byte that is not valid UTF-8 into
// U+FFFD, so such a file can no longer be opened by its decoded name. From this call on, the
// process's local 8-bit codec keeps each such byte as a lone surrogate (U+DC80 to U+DCFF) and
// encodes it back to the same byte: every name read from the system opens again. Has effect only
// where the locale's codec is UTF-8, and only the first time. Call before any name is decoded.
void use_lossless_file_names();

// `bytes` decoded as that codec decodes them, whether or not it is installed: UTF-8, each byte that
// is not part of a well-formed sequence kept as U+DC80 to U+DCFF. For names that come from
// elsewhere than the system (a zip's entries).
QString decode_lossless_utf8(const QByteArray& bytes);
