#pragma once
// Programming errors of the library: short English messages, as exceptions.
#include <stdexcept>
#include <string>

namespace crdt {

struct CrdtError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An operation a value or type kind cannot perform.
struct UnimplementedError : std::logic_error {
    explicit UnimplementedError(const std::string &what = "unimplemented") : std::logic_error(what) {}
};

} // namespace crdt
