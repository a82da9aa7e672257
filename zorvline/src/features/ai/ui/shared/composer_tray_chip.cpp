/*
 * Fills a tray with a single face, either a chip whose action can be swapped later or a plain
 * tile. The chip's tap handler looks the action up in a shared slot at each tap, so a swap needs
 * no change to the chip itself.
 */
#include "features/ai/ui/shared/composer_tray_chip.h"

#include "features/ai/ui/spec_popup/tool_tray_button.h"

#include <QHBoxLayout>

namespace zorv {

ComposerTrayChip::ComposerTrayChip(QWidget *tray, ComposerActionChip::Settings settings, std::function<void()> onTap)
    : _onTap(std::make_shared<std::function<void()>>(std::move(onTap))) {
    auto *row = new QHBoxLayout(tray);
    row->setContentsMargins(0, 0, 0, 0);
    // The handler holds the slot weakly: once this object is gone, a tap on a chip still shown
    // does nothing.
    std::weak_ptr<std::function<void()>> action = _onTap;
    settings.onTap = [action] {
        // A copy runs: the action may replace itself, or remove the tray, while it runs.
        if (const std::shared_ptr<std::function<void()>> held = action.lock(); held && *held) {
            const std::function<void()> tap = *held;
            tap();
        }
    };
    _chip = new ComposerActionChip(std::move(settings), tray);
    row->addWidget(_chip);
    tray->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Assigns into the shared slot and keeps the slot itself, which is the one the handler watches.
void ComposerTrayChip::setOnTap(std::function<void()> onTap) { *_onTap = std::move(onTap); }

void ComposerTrayChip::setBadge(const QString &badge, bool highlighted) {
    // Starting from the chip's current settings keeps its other values, the tap handler among
    // them.
    ComposerActionChip::Settings s = _chip->settings();
    s.badge = badge;
    s.badgeHighlighted = highlighted;
    _chip->setSettings(std::move(s));
}

ToolTrayButton *addComposerTrayTile(QWidget *tray, const QString &icon, const QString &label, std::function<void()> onTap) {
    auto *row = new QHBoxLayout(tray);
    row->setContentsMargins(0, 0, 0, 0);
    auto *tile = new ToolTrayButton(icon, label, std::move(onTap));
    row->addWidget(tile);
    return tile;
}

} // namespace zorv
