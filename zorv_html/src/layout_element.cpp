/*
 * Builds the elements for details boxes and for tables with their sections, rows, cells and column
 * definitions. Three parse functions take a DOM element and its finished children, choose a class
 * by tag name where there is a choice, and move the children into it. The constructors pass their
 * arguments on to StyledElement and fill in fixed or empty values for what that kind of element
 * does not carry.
 */
#include "zorv_html/layout_element.h"

#include "element_parsers.h"

namespace zorv::html {

LayoutElement::LayoutElement(StyledElementList children, QString name, QString elementId, DomElement node)
    : StyledElement(std::move(name), std::move(elementId), QStringList(), std::move(children), SharedStyle(),
                    std::move(node))
{
}

DetailsContentElement::DetailsContentElement(QString elementId, StyledElementList children, DomElement node)
    : LayoutElement(std::move(children), QStringLiteral("details"), std::move(elementId), std::move(node))
{
}

EmptyLayoutElement::EmptyLayoutElement() : LayoutElement({}, QStringLiteral("empty")) {}

TableLayoutElement::TableLayoutElement(QString elementId, StyledElementList children, DomElement node)
    : LayoutElement(std::move(children), QStringLiteral("table"), std::move(elementId), std::move(node))
{
}

// Neither an id nor the DOM node is passed on, so a section falls back to the defaults of
// LayoutElement's constructor.
TableSectionLayoutElement::TableSectionLayoutElement(QString name, StyledElementList children)
    : LayoutElement(std::move(children), std::move(name))
{
}

// A row keeps its DOM node, but an id attribute on the tr is not stored as the element id.
TableRowLayoutElement::TableRowLayoutElement(StyledElementList children, DomElement node)
    : LayoutElement(std::move(children), QStringLiteral("tr"), noElementId(), std::move(node))
{
}

TableCellElement::TableCellElement(QString name, QString elementId, QStringList classes, StyledElementList children,
                                   SharedStyle style, DomElement node)
    : StyledElement(std::move(name), std::move(elementId), std::move(classes), std::move(children), std::move(style),
                    std::move(node))
{
}

TableStyleElement::TableStyleElement(QString name, StyledElementList children, DomElement node)
    : StyledElement(std::move(name), noElementId(), QStringList(), std::move(children), SharedStyle(),
                    std::move(node))
{
}

std::unique_ptr<StyledElement> parseLayoutElement(const DomElement& element, StyledElementList children)
{
    const QString tag = element.tagName();
    if (tag == QLatin1String("details")) {
        // Only a details element with no child nodes at all counts as empty; "<details>
        // </details>" has a white space text child and becomes a DetailsContentElement.
        if (children.empty())
            return std::make_unique<EmptyLayoutElement>();
        return std::make_unique<DetailsContentElement>(elementIdOf(element), std::move(children), element);
    }
    if (tag == QLatin1String("table"))
        return std::make_unique<TableLayoutElement>(elementIdOf(element), std::move(children), element);
    if (tag == QLatin1String("thead") || tag == QLatin1String("tbody") || tag == QLatin1String("tfoot"))
        return std::make_unique<TableSectionLayoutElement>(tag, std::move(children));
    if (tag == QLatin1String("tr"))
        return std::make_unique<TableRowLayoutElement>(std::move(children), element);
    // Fallback for a name without a branch above; the children passed in are discarded with the
    // parameter.
    return std::make_unique<EmptyLayoutElement>();
}

std::unique_ptr<StyledElement> parseTableCellElement(const DomElement& element, StyledElementList children)
{
    const QString tag = element.tagName();
    // One bold style shared by every th; a td gets a default SharedStyle instead.
    static const SharedStyle header{Style({.fontWeight = 700})};
    return std::make_unique<TableCellElement>(tag, elementIdOf(element), classesOf(element), std::move(children),
                                              tag == QLatin1String("th") ? header : SharedStyle(), element);
}

std::unique_ptr<StyledElement> parseTableDefinitionElement(const DomElement& element, StyledElementList children)
{
    return std::make_unique<TableStyleElement>(element.tagName(), std::move(children), element);
}

}  // namespace zorv::html
