#pragma once

#include "zorv_html/styled_element.h"

namespace zorv::html {

// A link ("a"), with or without "href"; the target is read through attributes().
class InteractableElement : public StyledElement {
public:
    InteractableElement(QString elementId, StyledElementList children, DomElement node);
};

}  // namespace zorv::html
