#pragma once
// A divider line: no fields of its own; stored as "type" "line" and "level" 0.
#include "zorv_editor/entity/zov_element.h"

namespace zorv::editor {

class LineElement : public ZovElement {
public:
    LineElement() : ZovElement(QStringLiteral("line")) {}
    LineElement(const LineElement &) = default;
    LineElement &operator=(const LineElement &) = default;

    ElementKind kind() const override { return ElementKind::line; }
    std::unique_ptr<ZovElement> clone() const override { return std::make_unique<LineElement>(*this); }
    QString getMarkDown(const FilePathBuilder &filePathBuilder = {}) const override;
};

} // namespace zorv::editor
