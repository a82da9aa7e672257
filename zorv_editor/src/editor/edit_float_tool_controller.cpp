/*
 * Decides when the floating selection toolbar shows, where it sits, which buttons it has and what
 * a tap does. selectionState condenses the selected content into flags, from which the desktop
 * buttons are chosen; the mobile buttons are a fixed list. getSelectRect measures the selection in
 * document coordinates, and both hiddenReason and the desktop card shift that rectangle by padding
 * and scroll offset into view coordinates. Taps are passed on to the edit controller.
 */
#include "zorv_editor/editor/edit_float_tool_controller.h"

#include "zorv_editor/editor/block/zorv_block.h"
#include "zorv_editor/editor/crdt/ys_edit_controller.h"
#include "zorv_editor/editor/utils/copy_utils.h"
#include "zorv_editor/editor/zorv_edit_controller.h"
#include "zorv_editor/entity/zov_text_element.h"

#include "zorvline_shared/fire_and_forget.h"

#include <algorithm>
#include <limits>

namespace zorv::editor {
namespace {

bool usableEnd(const std::optional<CursorPosition> &p) { return p && p->block && p->textPosition; }

} // namespace

// Measures the given position, or the caret when none is given. The block reports a rectangle
// relative to itself, and adding its top turns that into document coordinates.
std::optional<QRectF> EditFloatToolController::getCursorRect(const ZorvEditController &controller,
                                                             const std::optional<CursorPosition> &position) {
    const std::optional<CursorPosition> &p = position ? position : controller.cursorState.cursorPosition();
    if (!usableEnd(p))
        return std::nullopt;
    const auto rect = p->block->getCursorRect(*p->textPosition);
    if (!rect)
        return std::nullopt;
    return rect->translated(0, p->block->top);
}

// Returns the bounding box of the visible part of the selection, widened by the carets at both
// ends. This is more than a query: it runs a layout and stores the selected range on the visible
// blocks it covers. An empty rectangle means nothing could be measured.
QRectF EditFloatToolController::getSelectRect(ZorvEditController &controller) {
    auto start = controller.selectState.realStart();
    auto end = controller.selectState.realEnd();
    if (!usableEnd(start) || !usableEnd(end))
        return QRectF();
    const std::optional<CursorPosition> rawStart = start;
    const std::optional<CursorPosition> rawEnd = end;
    if (start->block->top > end->block->top)
        std::swap(start, end);
    const QMarginsF padding = controller.padding();
    const BlockList &visible = controller.blockManager.layout(QSizeF(controller.blockMaxWidth(), controller.viewHeight),
                                                              padding.top(), padding.bottom(), controller.scrollOffset());
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Infinity marks left and top as not yet measured, which the test before the return relies on.
    double left = inf, top = inf, right = 0, bottom = 0;
    const auto widen = [&](const QRectF &box) {
        left = std::min(left, box.left());
        top = std::min(top, box.top());
        right = std::max(right, box.right());
        bottom = std::max(bottom, box.bottom());
    };
    const double from = start->block->top;
    const double to = end->block->top;
    for (const auto &block : visible) {
        // Blocks are matched by their top, both ends included, so blocks between the ends take
        // part without being looked up.
        if (block->top < from || block->top > to)
            continue;
        // Only the end blocks are cut short. For a selection from offset 3 in the first of three
        // blocks to offset 5 in the third, the ranges are 3 to length, 0 to length and 0 to 5.
        const TextPosition rangeStart = block->top == from ? *start->textPosition : TextPosition{0};
        const TextPosition rangeEnd = block->top == to ? *end->textPosition : TextPosition{block->length()};
        block->inSelection = true;
        block->selectionStart = rangeStart;
        block->selectionEnd = rangeEnd;
        for (const QRectF &box : block->getBoxesForSelection(rangeStart, rangeEnd))
            widen(box.translated(0, block->top));
    }
    const bool mobile = ZorvEditController::isMobile();
    // The carets are measured apart from the loop, so an end whose block is not in the visible
    // list, or that yields no selection boxes, still counts.
    for (const auto *oneEnd : {&rawStart, &rawEnd}) {
        auto caret = getCursorRect(controller, *oneEnd);
        if (!caret)
            continue;
        if (mobile)
            caret->setBottom(caret->bottom() + kMobileCaretExtra);
        widen(*caret);
    }
    if (left == inf || top == inf)
        return QRectF();
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// Collects what the toolbar needs to know about the selection. The style flags are joined with
// "and" over the text runs, so they say something only when hasText is set.
FloatToolSelection EditFloatToolController::selectionState(const ZorvEditController &controller) {
    FloatToolSelection state;
    const auto start = controller.selectState.realStart();
    const auto end = controller.selectState.realEnd();
    state.sameBlock = start && end && start->block && start->block == end->block;
    if (state.sameBlock) {
        const ZorvBlock &block = *start->block;
        if (block.blockType() == BlockType::text)
            state.canLink = true;
        else if (block.blockType() == BlockType::table)
            state.canLink = block.isShowLink(start->offset(), end->offset());
    }
    // Blocks without views are read from the document: selecting all of a long note builds
    // none of the views between its ends.
    controller.readSelectElement([&state](ZovElement &element) {
        // The kind test must come first, as it is what makes the static_cast below valid.
        if (element.kind() != ElementKind::text)
            return;
        const auto &text = static_cast<const ZovTextElement &>(element);
        // A paragraph split into runs is visited as well; its styles are its runs', not its own.
        if (text.text.value_or(QString()).isEmpty() && !text.children.empty())
            return;
        state.hasText = true;
        // One run without the style clears the flag for good: bold, plain, bold ends as false. An
        // unset style counts as off.
        state.allBold = state.allBold && text.bold.value_or(false);
        state.allItalic = state.allItalic && text.italic.value_or(false);
        state.allUnderline = state.allUnderline && text.underline.value_or(false);
        state.allLineThrough = state.allLineThrough && text.lineThrough.value_or(false);
    });
    controller.readSelectBlockTypes([&state](BlockType type) {
        // One block other than code is enough to offer alignment, even if code blocks are selected
        // too.
        if (type != BlockType::code)
            state.canAlign = true;
    });
    return state;
}

// Builds the row in display order. Only the overflow button is present whatever is selected.
std::vector<FloatToolButton> EditFloatToolController::buildDesktopFloatToolButton(const ZorvEditController &controller) {
    const FloatToolSelection s = selectionState(controller);
    using K = FloatToolButtonKind;
    std::vector<FloatToolButton> buttons;
    const auto add = [&buttons](K kind, const char *icon, bool toggle = false, bool value = false) {
        // The struct takes value before toggle, the reverse of this lambda's parameters, so
        // swapping them would compile without complaint.
        buttons.push_back({kind, QString::fromLatin1(icon), QString(), value, toggle});
    };
    if (s.canAlign) {
        add(K::leftAlignment, "align-left");
        add(K::centerAlignment, "align-center");
        add(K::rightAlignment, "align-right");
    }
    if (s.hasText) {
        add(K::fontColor, "baseline");
        add(K::bgColor, "paint-bucket");
        add(K::bold, "bold", true, s.allBold);
        add(K::italic, "italic", true, s.allItalic);
        add(K::underline, "underline", true, s.allUnderline);
        add(K::lineThrough, "strikethrough", true, s.allLineThrough);
    }
    if (s.canLink)
        add(K::link, "link");
    if (s.hasText)
        add(K::clearStyle, "remove-formatting");
    add(K::more, "ellipsis-vertical");
    return buttons;
}

// These carry labels and no icons, and do not depend on the selection.
std::vector<FloatToolButton> EditFloatToolController::buildMobileFloatToolButton() {
    using K = FloatToolButtonKind;
    return {{K::cut, QString(), QStringLiteral("剪切")},
            {K::copy, QString(), QStringLiteral("复制")},
            {K::selectAll, QString(), QStringLiteral("全选")},
            {K::paste, QString(), QStringLiteral("粘贴")}};
}

std::vector<FloatToolButton> EditFloatToolController::buildFloatToolButton(const ZorvEditController &controller) {
    return ZorvEditController::isMobile() ? buildMobileFloatToolButton() : buildDesktopFloatToolButton(controller);
}

std::vector<FloatToolMenuEntry> EditFloatToolController::contextMenuEntries() {
    using K = FloatToolButtonKind;
    return {{QStringLiteral("复制"), QStringLiteral("copy"), K::copy},
            {QStringLiteral("剪切"), QStringLiteral("scissors"), K::cut},
            {QStringLiteral("粘贴"), QStringLiteral("clipboard-paste"), K::paste},
            {QStringLiteral("全选"), QStringLiteral("text-select"), K::selectAll}};
}

// Maps a tapped button to its edit. The value argument matters only to the four style toggles,
// where it is the state to set.
void EditFloatToolController::onButtonTap(YsEditController &controller, FloatToolButtonKind kind, bool value) {
    using K = FloatToolButtonKind;
    switch (kind) {
    // Left alignment is expressed as no alignment value rather than as a "left" string.
    case K::leftAlignment: controller.setAlignment(std::nullopt); break;
    case K::centerAlignment: controller.setAlignment(QStringLiteral("center")); break;
    case K::rightAlignment: controller.setAlignment(QStringLiteral("right")); break;
    case K::bold: controller.setBold(value); break;
    case K::italic: controller.setItalic(value); break;
    case K::underline: controller.setUnderline(value); break;
    case K::lineThrough: controller.setLineThrough(value); break;
    case K::link: controller.setLink(); break;
    case K::clearStyle: controller.clearStyle(); break;
    case K::cut: controller.cut(); break;
    // The copy is started here and its outcome is not awaited.
    case K::copy: fireAndForget(CopyUtils::copySelect(controller)); break;
    case K::selectAll: controller.selectAll(); break;
    case K::paste: controller.paste(); break;
    case K::fontColor:
    case K::bgColor:
    case K::more: break; // the card's own popups
    }
}

// Returns why the toolbar must stay hidden, or nullopt when it may show. The plain state checks
// come first, because measuring the selection runs a layout.
std::optional<QString> EditFloatToolController::hiddenReason(ZorvEditController &controller) {
    if (!controller.editable)
        return QStringLiteral("read-only");
    if (controller.isShowContextMenu)
        return QStringLiteral("context menu open");
    if (controller.selectState.isHandleDragging)
        return QStringLiteral("handle dragged");
    if (controller.isShiftPressed())
        return QStringLiteral("shift held");
    if (controller.mouseKeyboardState.isMouseDown)
        return QStringLiteral("primary button held");
    if (!controller.selectState.hasSelect())
        return QStringLiteral("no selection");
    const QMarginsF padding = controller.padding();
    // From document to view coordinates: a selection at 500 to 520 with top padding 20 and scroll
    // 530 lies at -10 to 10.
    const QRectF view = getSelectRect(controller).translated(padding.left(), padding.top() - controller.scrollOffset());
    // Any overlap is enough, but touching an edge is not: in that example, scrolling to 540 puts
    // the bottom at 0 and hides the toolbar.
    if (!(view.right() > 0 && view.left() < controller.viewWidth && view.bottom() > 0 && view.top() < controller.viewHeight))
        return QStringLiteral("selection out of view");
    return std::nullopt;
}

std::optional<PopupPositionWidget> EditFloatToolController::buildDesktopFloatToolWidget(ZorvEditController &controller) {
    if (hiddenReason(controller))
        return std::nullopt;
    const QMarginsF padding = controller.padding();
    PopupPositionWidget card;
    card.key = kToolbarKey;
    // Uses the same shift as hiddenReason, so the card is anchored to the rectangle that was
    // tested for visibility.
    card.anchorRect = getSelectRect(controller).translated(padding.left(), padding.top() - controller.scrollOffset());
    card.alignment = Alignment::topCenter;
    card.fallbackAlignment = Alignment::bottomCenter;
    card.keepInside = true;
    card.layer = kLayer;
    return card;
}

} // namespace zorv::editor
