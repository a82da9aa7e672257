#include "zorv_editor/editor/zov_popup_tool.h"

#include "zorv_editor/editor/block/text_block.h"
#include "zorv_editor/editor/crdt/ys_cursor.h"
#include "zorv_editor/editor/crdt/ys_edit_controller.h"
#include "zorv_editor/editor/crdt/ys_tree.h"
#include "zorv_editor/editor/edit_float_tool_controller.h"
#include "zorv_editor/editor/utils/table_utils.h"

#include "zorvline_shared/log_util.h"

#include <exception>
#include <limits>

namespace zorv::editor {

// An action without keywords never matches, not even by its title. An empty query, which is a
// slash with nothing after it, matches any action that has keywords. Both sides are lowered, so
// "BT" finds "bt1".
bool ToolAction::containsKey(const QString &query) const {
    if (keyWords.isEmpty())
        return false;
    if (query.isEmpty())
        return true;
    const QString q = query.toLower();
    if (title.toLower().contains(q))
        return true;
    for (const QString &word : keyWords)
        if (word.toLower().contains(q))
            return true;
    return false;
}

// Stricter than containsKey(): "iaoti" is contained in "biaoti1" but does not begin it. enter()
// uses this to tell a meant command from ordinary text after a slash.
bool ToolAction::beginsKey(const QString &query) const {
    if (query.isEmpty())
        return false;
    const QString q = query.toLower();
    if (title.toLower().startsWith(q))
        return true;
    for (const QString &word : keyWords)
        if (word.toLower().startsWith(q))
            return true;
    return false;
}

ZovPopupTool::ZovPopupTool(YsEditController *controller) : controller(controller) {}

// Nothing scrolls until the highlighted item's y passes 204; from there the list moves by the
// excess, so a y of 240 scrolls by 36.
double ZovPopupTool::scrollOffsetFor(int highlightedIndex) {
    const double y = kItemHeight * highlightedIndex + 8;
    return y > 204 ? y - 204 : 0;
}

// Builds a fresh list at each call. The callbacks capture this, so a copied action must not be run
// after the tool is gone.
std::vector<ToolAction> ZovPopupTool::allActions() {
    static const char *const levels[] = {"一", "二", "三", "四", "五", "六"};
    std::vector<ToolAction> actions;
    // Level 1 gives the keywords "biaoti1", "bt1", "h1" and so on, the title "标题一" and the
    // shortcut "Ctrl + 1". The numeral table is indexed from 0, hence level - 1.
    for (int level = 1; level <= 6; ++level) {
        const QString n = QString::number(level);
        actions.push_back({{QStringLiteral("biaoti") + n, QStringLiteral("bt") + n, QStringLiteral("h") + n,
                            QStringLiteral("head") + n, QStringLiteral("标题") + n, QStringLiteral("title") + n,
                            QStringLiteral("t") + n},
                           [this, level] { addTitle(level); },
                           QStringLiteral("标题") + QString::fromUtf8(levels[level - 1]),
                           QStringLiteral("Ctrl + ") + n});
    }
    actions.push_back({{QStringLiteral("wuxuliebiao"), QStringLiteral("wxlb"), QStringLiteral("li"), QStringLiteral("item")},
                       [this] { addItemType(QStringLiteral("li")); }, QStringLiteral("无序列表"), QStringLiteral("Ctrl + I")});
    actions.push_back({{QStringLiteral("renwuliebiao"), QStringLiteral("rwlb"), QStringLiteral("todo"), QStringLiteral("task"),
                        QStringLiteral("check")},
                       [this] { addItemType(QStringLiteral("check")); }, QStringLiteral("任务列表"), QStringLiteral("Ctrl + T")});
    actions.push_back({{QStringLiteral("url"), QStringLiteral("lianjie"), QStringLiteral("lj"), QStringLiteral("href"),
                        QStringLiteral("src"), QStringLiteral("link")},
                       [this] { addLink(); }, QStringLiteral("链接"), QStringLiteral("Ctrl + Shift + L")});
    actions.push_back({{QStringLiteral("yinyong"), QStringLiteral("yy"), QStringLiteral("quote"), QStringLiteral("mark")},
                       [this] { addQuote(); }, QStringLiteral("引用"), QStringLiteral("Ctrl + 8")});
    actions.push_back({{QStringLiteral("formula"), QStringLiteral("gs"), QStringLiteral("gongshi")}, [this] { addFormula(); },
                       QStringLiteral("公式"), QStringLiteral("Ctrl + 9")});
    actions.push_back({{QStringLiteral("code"), QStringLiteral("daimakuai"), QStringLiteral("dm")}, [this] { addCode(); },
                       QStringLiteral("代码块"), QStringLiteral("Ctrl + Alt + K")});
    actions.push_back({{QStringLiteral("table"), QStringLiteral("bg"), QStringLiteral("biaoge")}, [this] { addTable(); },
                       QStringLiteral("表格"), QStringLiteral("Ctrl + Shift + T")});
    actions.push_back({{QStringLiteral("fengexian"), QStringLiteral("fgx"), QStringLiteral("line"), QStringLiteral("split")},
                       [this] { addLine(); }, QStringLiteral("分割线"), std::nullopt});
    return actions;
}

// Takes the bounding box of the two caret rectangles, then adds the padding and takes off the
// scroll offset to get view coordinates. An end without a rectangle is skipped, so one end is
// enough for a result.
std::optional<QRectF> ZovPopupTool::getRangeSelectRect(const CursorPosition &start, const CursorPosition &end) const {
    constexpr double inf = std::numeric_limits<double>::infinity();
    double left = inf, top = inf, right = 0, bottom = 0;
    for (const CursorPosition *p : {&start, &end}) {
        const auto rect = EditFloatToolController::getCursorRect(*controller, *p);
        if (!rect)
            continue;
        left = std::min(left, rect->left());
        top = std::min(top, rect->top());
        right = std::max(right, rect->right());
        bottom = std::max(bottom, rect->bottom());
    }
    // Still infinite means that neither end had a rectangle.
    if (left == inf || top == inf)
        return std::nullopt;
    const QMarginsF padding = controller->padding();
    return QRectF(QPointF(left, top), QPointF(right, bottom))
        .translated(padding.left(), padding.top() - controller->scrollOffset());
}

std::optional<CursorPosition> ZovPopupTool::caretPosition() const {
    // The document's caret leads: the view's follows it only after the block is laid out again.
    if (const auto &cursor = controller->ysTree().cursor) {
        const auto index = cursor->getBlockIndex();
        const auto offset = cursor->getTextOffset();
        const BlockSlots &blocks = controller->blockManager.blocks;
        // An index outside the block list falls through to the view's caret instead of reading
        // past the end.
        if (index && offset && *index >= 0 && *index < int(blocks.size())) {
            CursorPosition position = blocks[std::size_t(*index)]->getCursorPosition(TextPosition{*offset});
            position.blockIndex = *index;
            return position;
        }
    }
    return controller->cursorState.cursorPosition();
}

// Finds the slash command the caret stands in, or nothing when the caret is not in a plain text
// block, stands at offset 0 or has no slash before it. The result holds the screen rectangle, the
// text with its slash, and the two positions deleteSlash() selects.
std::optional<IndexSelection> ZovPopupTool::getSlashRange() const {
    const std::optional<CursorPosition> caret = caretPosition();
    if (!caret || !caret->block || !caret->textPosition)
        return std::nullopt;
    auto *block = dynamic_cast<TextBlock *>(caret->block.get());
    if (!block || block->blockType() != BlockType::text)
        return std::nullopt;
    const QString text = block->textElement().getText();
    const int offset = caret->textPosition->offset;
    if (text.isEmpty() || offset - 1 < 0)
        return std::nullopt;
    int slash = -1;
    // Searches backwards from the character before the caret, so the nearest slash wins: "a/b/c"
    // with the caret at 5 yields "/c". The min() covers a caret offset beyond the text's length.
    for (int i = std::min(offset, int(text.size())) - 1; i >= 0; --i)
        if (text.at(i) == u'/') {
            slash = i;
            break;
        }
    if (slash < 0)
        return std::nullopt;
    CursorPosition start = block->getCursorPosition(TextPosition{slash});
    start.blockIndex = caret->blockIndex;
    // The slash lies before the caret, so offset - 1 is never less than the slash's own offset.
    // With only "/" typed, both ends are the same position.
    const CursorPosition last = block->getCursorPosition(TextPosition{offset - 1});
    auto rect = getRangeSelectRect(start, last);
    if (!rect)
        return std::nullopt;
    // The rectangle is relative to the content, which is centred in the outer box; contentLeft
    // moves it into the outer box's coordinates.
    rect->translate(controller->contentLeft, 0);
    return IndexSelection{*rect, text.mid(slash, offset - slash), start, caret->copy()};
}

// Without force this only refreshes an open menu; force is what opens one. The old menu is closed
// first, so dismiss comes before the next present.
void ZovPopupTool::show(bool force) {
    if (!force && !_open)
        return;
    hide();
    const auto range = getSlashRange();
    _shown.clear();
    if (range) {
        // Drops the slash, so "/h1" filters by "h1".
        _filter = range->text.mid(1);
        for (ToolAction &action : allActions())
            if (action.containsKey(_filter))
                _shown.push_back(std::move(action));
    }
    if (_shown.empty()) {
        _moved = false; // the menu stays closed
        return;
    }
    // Wraps the highlight at both ends: with 14 actions shown, 14 becomes 0 and -1 becomes 13. It
    // also catches a list that has shrunk, where a highlight of 5 among 3 entries goes back to 0.
    if (_highlighted >= int(_shown.size()))
        _highlighted = 0;
    else if (_highlighted < 0)
        _highlighted = int(_shown.size()) - 1;
    _open = true;
    if (present)
        present(ZovPopupToolMenu{range->rect, _shown, _highlighted, scrollOffsetFor(_highlighted)});
}

// The flag falls before dismiss runs, so a nested hide() from the callback returns at once. An
// exception from dismiss is logged and goes no further, and the menu counts as closed either way.
void ZovPopupTool::hide() {
    const bool wasOpen = _open;
    _open = false;
    if (!wasOpen)
        return;
    try {
        if (dismiss)
            dismiss();
    } catch (const std::exception &error) {
        LogUtil::print(QStringLiteral("[ZovPopupTool] closing the menu failed: ") + QString::fromUtf8(error.what()));
    }
}

// Only records the closed state; dismiss is not called from here.
void ZovPopupTool::onClosed() {
    _open = false;
    _moved = false;
}

// The index may become -1 here, which show() turns into the last entry. _moved records a
// deliberate choice, so that enter() accepts the entry even when the typed text does not begin it.
void ZovPopupTool::toUp() {
    --_highlighted;
    _moved = true;
    show();
}

void ZovPopupTool::toDown() {
    ++_highlighted;
    _moved = true;
    show();
}

// Returns false when the key should keep its normal meaning. For "/h1" the first heading begins
// with "h1" and is run. For "/1" it is listed, but no title or keyword begins with "1", so the
// menu closes with false unless the arrows were used.
bool ZovPopupTool::enter() {
    const bool chosen = _moved || (_highlighted >= 0 && _highlighted < int(_shown.size()) &&
                                   _shown[std::size_t(_highlighted)].beginsKey(_filter));
    if (!chosen) {
        hide();
        _moved = false;
        return false;
    }
    try {
        // _moved may be set while the index is out of range; the throw lands in the catch below
        // and is logged. The result is true even when the action failed.
        if (_highlighted < 0 || _highlighted >= int(_shown.size()))
            throw std::out_of_range("no highlighted action");
        // Copied out of _shown, because an action that led to show() would clear the list while
        // its function is still running.
        const std::function<void()> action = _shown[std::size_t(_highlighted)].action;
        action();
    } catch (const std::exception &error) {
        LogUtil::print(QStringLiteral("[ZovPopupTool] the action failed: ") + QString::fromUtf8(error.what()));
    }
    hide();
    _moved = false;
    return true;
}

// Runs an entry by its index and ignores one out of range. Unlike enter(), it neither closes the
// menu nor catches what the action throws.
void ZovPopupTool::runAction(int index) {
    if (index < 0 || index >= int(_shown.size()))
        return;
    const std::function<void()> action = _shown[std::size_t(index)].action;
    action();
}

// The range is worked out again from the current text, not taken from the menu on display. Without
// a slash command nothing is selected or deleted, and the calling action still goes on.
void ZovPopupTool::deleteSlash() {
    const auto range = getSlashRange();
    if (!range)
        return;
    controller->setSelection(range->start, range->end);
    controller->deleteSelectRange();
}

// The command text goes first, here and in the other add methods, so the change applies to a block
// that no longer contains it.
void ZovPopupTool::addTitle(int level) {
    deleteSlash();
    controller->setTextLevel(level);
}

void ZovPopupTool::addItemType(const QString &itemType) {
    deleteSlash();
    controller->setItemType(itemType);
}

void ZovPopupTool::addLink() {
    deleteSlash();
    controller->addLink();
}

void ZovPopupTool::addQuote() {
    deleteSlash();
    controller->changeTextToQuote();
}

void ZovPopupTool::addFormula() {
    deleteSlash();
    // The formula is added after the frame, once the deletion is done. The lambda captures the
    // controller and its token but not this, so the popup tool may be gone by then.
    YsEditController *c = controller;
    const std::weak_ptr<int> alive = c->aliveToken();
    c->addPostFrameCallback([c, alive] {
        if (!alive.expired())
            c->addFormula();
    });
}

void ZovPopupTool::addCode() {
    deleteSlash();
    controller->toggleCode(QString());
}

void ZovPopupTool::addTable() {
    deleteSlash();
    TableUtils::showAddTableDialog(*controller);
}

void ZovPopupTool::addLine() {
    deleteSlash();
    controller->addLine();
}

} // namespace zorv::editor
