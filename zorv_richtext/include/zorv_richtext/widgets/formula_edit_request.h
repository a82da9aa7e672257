#pragma once
// An edit request of a formula: an inline formula names its position, a formula block its
// id; the anchor is the formula's global box. The editor places a request controller in
// reach of its rows while it is not read-only, and hands the requests to its opener.
#include "zorv_richtext/document_position.h"

#include <QRectF>

#include <functional>
#include <optional>

namespace zorv::richtext {

struct FormulaEditTarget {
    std::optional<DocumentPosition> position;
    std::optional<QString> blockId;
    QString source;
    QRectF anchor;
    friend bool operator==(const FormulaEditTarget &, const FormulaEditTarget &) = default;
};

class FormulaEditRequestController {
public:
    explicit FormulaEditRequestController(std::function<void(const FormulaEditTarget &)> opener)
        : _opener(std::move(opener)) {}
    void request(const FormulaEditTarget &target) const {
        if (_opener)
            _opener(target);
    }

private:
    std::function<void(const FormulaEditTarget &)> _opener;
};

} // namespace zorv::richtext
