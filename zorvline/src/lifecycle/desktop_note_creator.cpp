#include "lifecycle/desktop_note_creator.h"

namespace zorv {

DesktopNoteCreator &DesktopNoteCreator::instance() {
    static DesktopNoteCreator creator;
    return creator;
}

QCoro::Task<std::optional<QString>> DesktopNoteCreator::createRichTextNote() {
    if (!_create)
        co_return std::nullopt;
    co_return co_await _create();
}

} // namespace zorv
