#pragma once
// The inline views of a laid-out text: where each placeholder that carries a view sits, and
// drawing them over the text.
#include "zorv_richtext/rendering/styled_text.h"

#include <QRectF>

#include <memory>
#include <vector>

class QPainter;

namespace zorv::richtext {

class LaidOutText;
class TextLayoutService;

struct PlacedInlineView {
    std::shared_ptr<const InlinePlaceholderView> view;
    int renderOffset = 0;
    QRectF box; // in the text's coordinates
};

std::vector<PlacedInlineView> placedInlineViews(const TextLayoutService &service, const LaidOutText &laid,
                                                const InlineSpan &text);
// With a valid clip, only the views that reach into it.
void paintInlineViews(QPainter &painter, const TextLayoutService &service, const LaidOutText &laid,
                      const InlineSpan &text, const QRectF &clip = QRectF());

} // namespace zorv::richtext
