/*
 * Finds the resize handle under a point and applies its drag to a text box that may be rotated. A
 * drag is computed from the text as it was at the press: corner handles scale the text as a whole,
 * the others change only its box. Both paths, when they change the text, finish by moving it so
 * that the handle's anchor returns to its world point.
 */
#include "zorv_draw/canvas/text_edit_box.h"

#include "zorv_draw/elements/text_element.h"

#include <algorithm>
#include <cmath>

namespace zorv::draw {

namespace {

QPointF textEditBoxTurned(const TextElement &text, QPointF local) {
    if (text.rotation() == 0)
        return local;
    return rotatePoint(local, text.localBounds().center(), text.rotation());
}

double textEditBoxDot(QPointF a, QPointF b) { return a.x() * b.x() + a.y() * b.y(); }

// Moves the text so that the handle's anchor is back at its world point from the press.
std::shared_ptr<const TextElement> textEditBoxPin(const std::shared_ptr<const TextElement> &text,
                                                  EditingTextResizeHandle handle, QPointF anchorWorld) {
    // The text turns about its box centre, so a new size shifts the centre and with it the rotated
    // anchor; the translation undoes that.
    const QPointF now = TextEditBox::handleWorldPoint(*text, handle, true);
    return elementCast<TextElement>(text->translate(anchorWorld - now));
}

} // namespace

QPointF TextEditBox::handleWorldPoint(const TextElement &text, EditingTextResizeHandle handle, bool anchor) {
    const Rect box = text.localBounds();
    return textEditBoxTurned(text, anchor ? resizeHandleAnchor(handle, box) : resizeHandlePoint(handle, box));
}

std::optional<EditingTextResizeHandle> TextEditBox::handleAt(const TextElement &text, QPointF world, double scale) {
    // Dividing by scale keeps the reach constant on screen: at scale 2 it is half as long in world
    // units. Where handles overlap, the first in kResizeHandles wins, not the nearest.
    const double reach = kHandleReach / scale;
    for (const EditingTextResizeHandle handle : kResizeHandles) {
        const QPointF d = handleWorldPoint(text, handle) - world;
        if (std::hypot(d.x(), d.y()) <= reach)
            return handle;
    }
    return std::nullopt;
}

std::shared_ptr<const TextElement> TextEditBox::resizeBox(const TextElement &e, EditingTextResizeHandle handle,
                                                          QPointF a, QPointF t) {
    const Rect b = e.localBounds();
    const QPointF A = resizeHandleAnchor(handle, b);
    // The target is turned back about the anchor, then measured from the anchor in the unrotated
    // box. With a box from x 10 to 60 and the right handle dragged 30 along it, t - a has x 80 and
    // q.x is 90.
    if (e.rotation() != 0)
        t = inverseRotatePoint(t, a, e.rotation());
    const QPointF q = A + (t - a);
    double left = b.left, top = b.top, right = b.right, bottom = b.bottom;
    const bool leftSide = handle == ResizeHandle::left || handle == ResizeHandle::topLeft || handle == ResizeHandle::bottomLeft;
    const bool rightSide = handle == ResizeHandle::right || handle == ResizeHandle::topRight || handle == ResizeHandle::bottomRight;
    const bool topSide = handle == ResizeHandle::top || handle == ResizeHandle::topLeft || handle == ResizeHandle::topRight;
    const bool bottomSide = handle == ResizeHandle::bottom || handle == ResizeHandle::bottomLeft || handle == ResizeHandle::bottomRight;
    // The limits are taken from the opposite side, so a side cannot be dragged past it and the
    // length stays between kMinSide and kMaxSide.
    if (leftSide)
        left = std::clamp(q.x(), right - kMaxSide, right - kMinSide);
    if (rightSide)
        right = std::clamp(q.x(), left + kMinSide, left + kMaxSide);
    if (topSide)
        top = std::clamp(q.y(), bottom - kMaxSide, bottom - kMinSide);
    if (bottomSide)
        bottom = std::clamp(q.y(), top + kMinSide, top + kMaxSide);
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom))
        return elementCast<TextElement>(e.translate({0, 0}));
    TextElement::Changes c;
    c.position = QPointF(left, top);
    c.maxWidth = Nullable<double>(right - left);
    c.boxSize = Nullable<QSizeF>(QSizeF(right - left, bottom - top));
    return textEditBoxPin(e.copyWith(c), handle, a);
}

std::shared_ptr<const TextElement> TextEditBox::scaleText(const TextElement &e, EditingTextResizeHandle handle, QPointF a,
                                                          QPointF t) {
    const QPointF v = handleWorldPoint(e, handle) - a;
    const auto unchanged = [&] { return elementCast<TextElement>(e.translate({0, 0})); };
    if (textEditBoxDot(v, v) <= 0.0001)
        return unchanged();
    // Projects the pointer onto the line from anchor to handle. With v = (40, 30) and t - a = (60,
    // 20), s is 3000 / 2500 = 1.2. A pointer beyond the anchor gives a negative s, which the clamp
    // below lifts to m, so the text is not mirrored.
    double s = textEditBoxDot(t - a, v) / textEditBoxDot(v, v);
    if (!std::isfinite(s))
        return unchanged();
    const Rect box = e.localBounds();
    const double f = std::max(std::abs(e.style().fontSize.value_or(24)), 0.0001);
    // The least scale that keeps both sides at kMinSide or more and the font size at 1 or more; a
    // font size of 10 asks for at least 0.1.
    double m = std::max({kMinSide / box.width(), kMinSide / box.height(), 1 / f});
    if (!std::isfinite(m))
        m = 100;
    m = std::min(std::max(m, 0.05), 100.0);
    s = std::clamp(s, m, 100.0);
    const auto scaled = elementCast<TextElement>(e.scaleElement(resizeHandleAnchor(handle, box), s));
    return textEditBoxPin(scaled, handle, a);
}

std::shared_ptr<const TextElement> TextEditBox::dragHandle(const TextElement &pressed, EditingTextResizeHandle handle,
                                                           QPointF pressWorld, QPointF pointerWorld) {
    const QPointF anchor = handleWorldPoint(pressed, handle, true);
    // Adding the pointer's movement to the handle point avoids a jump when the press was off
    // centre: handle at 100, press at 103 and pointer at 113 give 110.
    const QPointF target = handleWorldPoint(pressed, handle) + (pointerWorld - pressWorld);
    return isCornerHandle(handle) ? scaleText(pressed, handle, anchor, target) : resizeBox(pressed, handle, anchor, target);
}

} // namespace zorv::draw
