#pragma once
// A separator between groups of text elements parsed from Markdown; never stored.
#include "zorv_editor/entity/zov_element.h"

namespace zorv::editor {

class ZovSplitElement : public ZovElement {
public:
    ZovSplitElement() : ZovElement(QStringLiteral("split")) {}
    ZovSplitElement(const ZovSplitElement &) = default;
    ZovSplitElement &operator=(const ZovSplitElement &) = default;

    ElementKind kind() const override { return ElementKind::split; }
    std::unique_ptr<ZovElement> clone() const override { return std::make_unique<ZovSplitElement>(*this); }
};

} // namespace zorv::editor
