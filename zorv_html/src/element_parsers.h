#pragma once

#include "zorv_html/styled_element.h"

#include <memory>

namespace zorv::html {

// The node makers the lexer dispatches to; each takes a DOM element and its lexed children.
std::unique_ptr<StyledElement> parseStyledElement(const DomElement& element, StyledElementList children);
std::unique_ptr<StyledElement> parseInteractableElement(const DomElement& element, StyledElementList children);
std::unique_ptr<StyledElement> parseReplacedElement(const DomElement& element, StyledElementList children);
std::unique_ptr<StyledElement> parseLayoutElement(const DomElement& element, StyledElementList children);
std::unique_ptr<StyledElement> parseTableCellElement(const DomElement& element, StyledElementList children);
std::unique_ptr<StyledElement> parseTableDefinitionElement(const DomElement& element, StyledElementList children);

// The size of a font tag's "size" attribute.
FontSize numberToFontSize(const QString& text);

// The "id" attribute, or the empty text when it is absent.
QString elementIdOf(const DomElement& element);
// The "class" attribute split at white space, each name once, in order of first appearance.
QStringList classesOf(const DomElement& element);

}  // namespace zorv::html
