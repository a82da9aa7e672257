#pragma once
// The one failure of the element readers: block-editor JSON that cannot be read, or a
// block map whose values have the wrong kinds. Raised to the caller, which decides
// whether it drops the object or the whole document.
#include <stdexcept>
#include <string>

namespace zorv::editor {

class ElementJsonError : public std::runtime_error {
public:
    enum class Kind {
        invalidJson, // not JSON, or not UTF-8
        tooDeep,     // arrays and objects nested deeper than the reader takes
        wrongKind,   // a missing required value, or a value of another kind
    };
    ElementJsonError(Kind kind, const std::string &what) : std::runtime_error(what), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

} // namespace zorv::editor
