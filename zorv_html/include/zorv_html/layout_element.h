#pragma once

#include "zorv_html/styled_element.h"

namespace zorv::html {

// Details blocks and table structure; always a plain style and no classes.
class LayoutElement : public StyledElement {
public:
    LayoutElement(StyledElementList children, QString name, QString elementId = noElementId(),
                  DomElement node = {});
};

class DetailsContentElement : public LayoutElement {
public:
    DetailsContentElement(QString elementId, StyledElementList children, DomElement node);
};

class EmptyLayoutElement : public LayoutElement {
public:
    EmptyLayoutElement();
};

class TableLayoutElement : public LayoutElement {
public:
    TableLayoutElement(QString elementId, StyledElementList children, DomElement node);
};

// thead, tbody or tfoot; keeps no DOM element.
class TableSectionLayoutElement : public LayoutElement {
public:
    TableSectionLayoutElement(QString name, StyledElementList children);
};

class TableRowLayoutElement : public LayoutElement {
public:
    TableRowLayoutElement(StyledElementList children, DomElement node);
};

// th or td; spans are read through attributes().
class TableCellElement : public StyledElement {
public:
    TableCellElement(QString name, QString elementId, QStringList classes, StyledElementList children,
                     SharedStyle style, DomElement node);
};

// col or colgroup.
class TableStyleElement : public StyledElement {
public:
    TableStyleElement(QString name, StyledElementList children, DomElement node);
};

}  // namespace zorv::html
