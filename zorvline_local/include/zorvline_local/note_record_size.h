#pragma once
#include <cstdint>

namespace zorv {

// The sizes of a history version's texts, white space at both ends left out, in characters:
// the version list reads only the first 4,096 characters of the text and no content.
struct NoteRecordSize {
    std::int64_t text = 0;
    std::int64_t content = 0;
};

} // namespace zorv
