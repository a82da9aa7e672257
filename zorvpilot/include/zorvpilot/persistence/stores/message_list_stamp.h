#pragma once
// A cheap fingerprint of one conversation's stored rows: counts, sums and maxima of the
// numbers and text lengths a write changes. Equal stamps read one after another mean the
// rows are as they were (a write always gives a fresh number or update time, or changes a
// length). A cached proxy adds the version of its in-memory placeholders.
#include <cstdint>

namespace zorv::pilot {

struct MessageListStamp {
    std::int64_t rows = 0;
    std::int64_t deletedRows = 0;
    std::int64_t readRows = 0;
    std::int64_t seqSum = 0;
    std::int64_t seqMax = 0;
    std::int64_t updateSum = 0;
    std::int64_t updateMax = 0;
    std::int64_t createSum = 0;
    std::int64_t textLength = 0;
    std::uint64_t placeholders = 0;
    friend bool operator==(const MessageListStamp &, const MessageListStamp &) = default;
};

} // namespace zorv::pilot
