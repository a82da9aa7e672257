#pragma once
// Small pieces of the block cards: a text laid out in at most a few lines at a width, the last
// line cut with an ellipsis; the theme's small label fonts; a round icon button of a block
// toolbar; a popup menu opened under a control of a row.
#include "widgets/popup/editor_popup_menu_kit.h"
#include "zorv_richtext/widgets/block_render_node.h"
#include "zorv_richtext/widgets/editor_theme.h"

#include <QFont>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QPainter;
class QColor;
class QRectF;
class QWidget;

namespace zorv::richtext {

struct CardTextBlock {
    QStringList lines;
    QFont font;
    double lineHeight = 0;
    double ascent = 0;
    double width = 0; // of the widest line
    QSizeF size() const { return QSizeF(width, lines.size() * lineHeight); }
    void paint(QPainter &painter, const QPointF &topLeft, const QColor &color, bool alignEnd = false,
               double boxWidth = 0) const;
};

// The text broken at the width into at most maxLines lines, the last one elided.
CardTextBlock layoutCardText(const QString &text, const QFont &font, double width, int maxLines);
// The theme's font at a pixel size and weight, with letter spacing.
QFont cardFont(const EditorTheme &theme, double pixelSize, int weight, double letterSpacing = 0);

class RenderBox;

// A press on one button of a row: a click when it ends inside the rectangle it started in.
struct ButtonPressTracker {
    bool pressed = false;
    // Whether the node keeps the pointer; runs onClick on a click.
    bool handle(const RowPointerEvent &event, const QRectF &rect, bool enabled, const std::function<void()> &onClick);
};

// The icon (a Material icon name) centred in the button, over the hover overlay when given.
void paintBlockIconButton(QPainter &painter, const QRectF &rect, const QString &icon, double iconSize,
                          const QColor &color, std::optional<QColor> hoverOverlay = std::nullopt);
// Shows an editor popup menu just under the anchor (in the box's coordinates) in the view's
// window; false without a view, a window or a laid-out box.
bool showPopupMenuBelow(const QWidget *view, const RenderBox &box, const QRectF &anchor,
                        std::vector<EditorPopupMenuEntry> entries, EditorPopupMenuOptions options, double gap = 4);

} // namespace zorv::richtext
