#pragma once
#include <stdexcept>

namespace zorv::richtext {

// An operation called in a state that does not allow it: a caller's mistake.
class ZorvStateError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

} // namespace zorv::richtext
