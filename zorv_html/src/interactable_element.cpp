/*
 * Builds the element for a link: a styled element that always bears the name "a" and shares one
 * coloured, underlined style with the other links.
 */
#include "zorv_html/interactable_element.h"

#include "element_parsers.h"

namespace zorv::html {

namespace {

const SharedStyle& linkStyle()
{
    static const SharedStyle style{Style({.color = Color(0xFF2196F3), .textDecoration = TextDecoration::underline()})};
    return style;
}

}  // namespace

// The class list is passed as empty, so the link's classes are not kept here.
InteractableElement::InteractableElement(QString elementId, StyledElementList children, DomElement node)
    : StyledElement(QStringLiteral("a"), std::move(elementId), QStringList(), std::move(children), linkStyle(),
                    std::move(node))
{
}

std::unique_ptr<StyledElement> parseInteractableElement(const DomElement& element, StyledElementList children)
{
    return std::make_unique<InteractableElement>(elementIdOf(element), std::move(children), element);
}

}  // namespace zorv::html
