#pragma once

// What the marker and its PDF text helper (brinmoor-pdf-text) say to each other over one Unix
// stream socket, the helper's standard input and output.
//
// Helper -> marker, once, as soon as it is ready for files: READY with PROTOCOL in `length`, which
// tells the marker that what it started is this helper, of its own version; or LAST_WORDS saying why
// it cannot read PDFs at all. Nothing a file does can happen before READY.
// Marker -> helper: a Request, with the open submission file attached as SCM_RIGHTS.
// Helper -> marker: Frames. PAGE_COUNT first (the count in `length`, no payload), then one PAGE per
// page read (its text as UTF-16), then DONE; or FAILURE at any point (a UTF-8 message for the
// lecturer) instead of the rest. LAST_WORDS is a FAILURE after which the helper exits.

#include <cstdint>

namespace pdf_helper {

constexpr const char* EXECUTABLE = "brinmoor-pdf-text";

struct Request {
    std::uint32_t max_pages;
    std::uint32_t cpu_seconds;  // CPU time this file may use, a backstop behind the marker's clock
};

enum class Kind : std::uint32_t { PAGE_COUNT = 1, PAGE = 2, DONE = 3, FAILURE = 4, LAST_WORDS = 5, READY = 6 };

// Changes whenever the frames or the request change: a helper left over from another version of the
// program is refused rather than misread.
constexpr std::uint32_t PROTOCOL = 1;

struct Frame {
    Kind kind;
    std::uint32_t length;
};

// The largest payload a marker accepts in one frame: far above any real page, small enough that a
// broken helper cannot make the marker allocate without bound.
constexpr std::uint32_t MAX_PAYLOAD = 64u << 20;

}  // namespace pdf_helper
