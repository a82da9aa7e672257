/*
 * Shows a tool's list of actions as a drop menu over the view and tells the tool when that menu is
 * gone. The tool drives it through two callbacks installed here, and every present replaces the
 * popup with a new one. _popup names the popup that counts as open; it is emptied before a close
 * made here, so that the closed handler reports only closes that came from elsewhere.
 */
#include "zorv_editor/widgets/popup/slash_menu_view.h"

#include "zorv_editor/editor/zov_popup_tool.h"
#include "zorv_ui/drop_menu.h"
#include "zorv_editor/widgets/popup/edit_popups.h"
#include "zorv_ui/popup_overlay.h"

namespace zorv::editor {

// The callbacks capture this object and _tool is a reference, so the tool must outlive the view.
SlashMenuView::SlashMenuView(ZovPopupTool &tool, QWidget *view, QObject *parent)
    : QObject(parent), _tool(tool), _view(view) {
    _tool.present = [this](const ZovPopupToolMenu &menu) { present(menu); };
    _tool.dismiss = [this] { dismiss(); };
}

SlashMenuView::~SlashMenuView() {
    // The callbacks go first, so the tool can't call into an object being destroyed. Since dismiss
    // doesn't notify the tool, onClosed is called explicitly at the end.
    _tool.present = nullptr;
    _tool.dismiss = nullptr;
    dismiss();
    _tool.onClosed();
}

ui::DropMenuWidget *SlashMenuView::menu() const {
    return _popup ? qobject_cast<ui::DropMenuWidget *>(_popup->child()) : nullptr;
}

void SlashMenuView::present(const ZovPopupToolMenu &menu) {
    dismiss();
    ui::PopupOverlay *overlay = _view ? ui::PopupOverlay::of(_view) : nullptr;
    if (!overlay) {
        _tool.onClosed();
        return;
    }
    ui::DropMenuWidget::Settings settings;
    // The anchor comes in the view's coordinates: with the view at (40, 100) in the overlay, an
    // anchor at (10, 20) moves to (50, 120).
    const QPoint origin = overlay->mapFromGlobal(_view->mapToGlobal(QPoint(0, 0)));
    settings.anchorRect = menu.anchor.translated(origin);
    ZovPopupTool *tool = &_tool;
    for (int i = 0; i < int(menu.actions.size()); ++i) {
        const ToolAction &action = menu.actions[std::size_t(i)];
        // A click runs the action; the menu goes at its next refresh.
        ui::DropMenu entry = dropText(action.title, action.shortcutHint.value_or(QString()), [tool, i](QWidget *) {
            tool->runAction(i);
        });
        entry.selected = i == menu.highlightedIndex;
        settings.items.append(entry);
    }
    settings.width = ZovPopupTool::kWidth;
    settings.itemHeight = ZovPopupTool::kItemHeight;
    settings.maxHeight = ZovPopupTool::kMaxHeight;
    settings.alignment = Alignment::bottomLeft;
    settings.fallbackAlignment = Alignment::topLeft;
    settings.initialScroll = menu.scrollOffset;
    ui::PopupWindowWidget *popup = overlay->showPopup(new ui::DropMenuWidget(std::move(settings)), false, false);
    popup->setObjectName(QStringLiteral("SlashMenu"));
    _popup = popup;
    // Closed by a press outside it (or by anyone else): the tool counts as closed.
    connect(popup, &ui::PopupWindowWidget::closed, this, [this, popup] {
        // An older popup that closes late no longer matches _popup, so it can't mark its successor
        // as closed.
        if (_popup == popup) {
            _popup = nullptr;
            _tool.onClosed();
        }
    });
    Q_EMIT presented(popup);
}

void SlashMenuView::dismiss() {
    // Emptied before close(), because closed may be emitted during that call and the handler must
    // then find no match.
    ui::PopupWindowWidget *popup = _popup;
    _popup = nullptr;
    if (popup)
        popup->close();
}

} // namespace zorv::editor
