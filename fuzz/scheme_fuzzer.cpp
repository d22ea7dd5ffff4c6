// libFuzzer target: any bytes, read as a marking scheme a colleague shared. A scheme that is read
// is valid and its canonical document reads back as the same scheme, byte for byte; one that is
// refused says why, naming the key.
#include "grading/marking_scheme.h"

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "scheme_fuzzer: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const SchemeRead read = read_scheme(bytes);
    if (!read.scheme) {
        if (read.error.isEmpty())
            fail("a refusal without a reason");
        return 0;
    }
    if (!read.error.isEmpty())
        fail("a scheme read with an error");
    if (!scheme_problem(*read.scheme).isEmpty())
        fail("a scheme read that is not valid");
    const QByteArray json = scheme_json(*read.scheme);
    const SchemeRead again = read_scheme(json);
    if (!again.scheme || *again.scheme != *read.scheme)
        fail("the canonical document does not read back as the scheme");
    if (scheme_json(*again.scheme) != json)
        fail("the canonical document is not stable");
    (void)scheme_in_words(*read.scheme);
    return 0;
}
