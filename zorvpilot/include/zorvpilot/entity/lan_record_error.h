#pragma once
// Errors raised while reading the LAN wire records: a value of the wrong type (or a
// required key missing), and a binary chunk frame whose lengths do not fit the frame.
#include <stdexcept>

namespace zorv::pilot {

class LanRecordTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class BinaryChunkFrameError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace zorv::pilot
