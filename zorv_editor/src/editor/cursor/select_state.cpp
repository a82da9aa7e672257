/*
 * Holds the two ends of a selection as they were set, and works out on request which comes first
 * in the document. Setting an end informs the controller first and the listeners after it. The
 * ordered views, realStart and realEnd, need a block and a text position on both ends and return
 * nullopt otherwise.
 */
#include "zorv_editor/editor/cursor/select_state.h"

#include "zorv_editor/editor/block/zorv_block.h"
#include "zorv_editor/editor/zorv_edit_controller.h"

#include <cmath>
#include <cstdlib>

namespace zorv::editor {

void SelectState::notify() {
    const auto listeners = listeners_;
    for (const auto &[id, listener] : listeners)
        listener();
}

void SelectState::setStart(std::optional<CursorPosition> position) {
    start_ = std::move(position);
    controller->onSelectChanged();
    notify();
}

void SelectState::setEnd(std::optional<CursorPosition> position) {
    end_ = std::move(position);
    controller->onSelectChanged();
    notify();
}

// Notifies twice, and during the first round the end is still set, so listeners must cope with
// half a selection.
void SelectState::clearSelect() {
    setStart(std::nullopt);
    setEnd(std::nullopt);
}

void SelectState::swapToRealSelect() {
    // Both ends are read before either is written. With start 9 and end 3 in one block,
    // setStart(3) would make a later realEnd() return 3 instead of 9.
    const auto s = realStart();
    const auto e = realEnd();
    if (!s || !start_ || *s == *start_)
        return;
    setStart(s);
    setEnd(e);
    ZorvEditController *owner = controller;
    // The callback captures the controller rather than this object, and runs after the frame.
    owner->addPostFrameCallback([owner] { owner->updateWidgetState(); });
}

namespace {

bool usable(const std::optional<CursorPosition> &p) { return p && p->block && p->textPosition; }

// Whether `start` comes first in document order (equal places: false).
bool startFirst(const CursorPosition &start, const CursorPosition &end) {
    const double a = start.block->top;
    const double b = end.block->top;
    if (std::isnan(a) || std::isnan(b))
        return false;
    if (a != b)
        return a < b;
    // Offsets decide only between equal block tops.
    return start.textPosition->offset < end.textPosition->offset;
}

} // namespace

std::optional<CursorPosition> SelectState::realStart() const {
    if (!usable(start_) || !usable(end_))
        return std::nullopt;
    return startFirst(*start_, *end_) ? start_ : end_;
}

std::optional<CursorPosition> SelectState::realEnd() const {
    if (!usable(start_) || !usable(end_))
        return std::nullopt;
    return startFirst(*start_, *end_) ? end_ : start_;
}

// Compares the raw ends, so unlike hasSelectRange it does not require a block or text position.
bool SelectState::hasSelect() const { return start_ && end_ && !(*start_ == *end_); }

bool SelectState::hasSelectRange() const {
    const auto s = realStart();
    const auto e = realEnd();
    if (!s || !e)
        return false;
    if (s->block->top != e->block->top)
        return true;
    return s->textPosition->offset != e->textPosition->offset;
}

int SelectState::selectLength() const {
    if (!hasSelect())
        return 0;
    // The absolute value covers backward selections: 9 to 3 has length 6.
    return std::abs(start_->offset() - end_->offset());
}

int SelectState::addListener(std::function<void()> listener) {
    listeners_.emplace_back(nextListener_, std::move(listener));
    return nextListener_++;
}

void SelectState::removeListener(int id) {
    std::erase_if(listeners_, [id](const auto &entry) { return entry.first == id; });
}

} // namespace zorv::editor
