/*
 * Holds one spec and owns the Markdown viewer for its body: onInit makes the viewer, and onDispose
 * or the destructor ends it. Status changes and deletion are only passed on to the callbacks set
 * from outside, and without a callback they do nothing.
 */
#include "features/ai/desktop/employee/message_tab/detail_panel/spec_detail_controller.h"
#include "moc_spec_detail_controller.cpp"

#include "features/ai/ui/employee/message_tab/detail_panel/spec_list_controller.h"
#include "features/ai/ui/shared/markdown_content_viewer.h"

#include <QDateTime>

namespace zorv {

SpecDetailController::SpecDetailController(std::optional<SpecItemData> spec, QObject *parent)
    : ui::MvcContextController(parent), spec(std::move(spec)) {}

SpecDetailController::~SpecDetailController() {
    // Covers a controller destroyed without onDispose, which resets the pointer so the viewer is
    // not disposed twice.
    if (_viewer)
        _viewer->dispose();
}

void SpecDetailController::onInit(QWidget *, ui::MvcView *) {
    // A repeated init ends the previous viewer first; a missing spec gives a viewer with empty
    // text.
    if (_viewer)
        _viewer->dispose();
    _viewer = std::make_shared<MarkdownViewerController>(spec ? spec->content : QString(), std::nullopt, std::nullopt, false);
}

void SpecDetailController::onDispose() {
    if (_viewer) {
        _viewer->dispose();
        _viewer.reset();
    }
    ui::MvcContextController::onDispose();
}

void SpecDetailController::toggleStatus(const SpecItemData &s) {
    if (onToggleStatus) {
        // The call runs on a copy, so the callback may clear the member or destroy this controller
        // while it is still running.
        const auto toggle = onToggleStatus;
        toggle(s);
    }
}

void SpecDetailController::deleteSpec(const SpecItemData &s) {
    if (onDelete) {
        const auto remove = onDelete;
        remove(s);
    }
}

QCoro::Task<> SpecDetailController::saveToNote(SpecItemData s) {
    auto saving = SpecNotes::saveToNote(std::move(s), context);
    co_await std::move(saving);
}

QString SpecDetailController::formatDateTime(const QDateTime &time) {
    return SpecNotes::formatDateTime(time, QDateTime::currentDateTime());
}

void SpecDetailController::setHovered(bool hovered) {
    // Repeated enter or leave events with the same state cause no view update.
    if (hovered == _hovered)
        return;
    _hovered = hovered;
    updateView();
}

} // namespace zorv
