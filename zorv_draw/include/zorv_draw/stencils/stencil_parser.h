#pragma once
// Reads one stencil XML text into a StencilDefinition. The subset the renderer draws is
// typed; other elements become unsupported commands (and unknown path operations are
// dropped) rather than failing, so stencils written for other editors still load.
#include "zorv_draw/stencils/stencil_definition.h"

#include <QByteArray>

#include <stdexcept>

namespace zorv::draw {

// Malformed XML (the XML parser's message) or no "shape" element.
class StencilFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace StencilParser {
// The first "shape" element anywhere in the document, in document order. Throws
// StencilFormatError ("Stencil XML does not contain a <shape>." when there is none).
StencilDefinitionPtr parse(const QByteArray &xml);
} // namespace StencilParser

} // namespace zorv::draw
