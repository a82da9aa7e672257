#pragma once
#include <stdexcept>
#include <string>

namespace zorv::draw {

// A key of a stored whiteboard object holds a value of another JSON type than its own.
class JsonTypeError : public std::runtime_error {
public:
    explicit JsonTypeError(const std::string &what) : std::runtime_error(what) {}
};

} // namespace zorv::draw
