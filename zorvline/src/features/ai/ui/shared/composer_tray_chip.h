#pragma once
// The face of a tray, laid out as the tray's whole content (the tray as large as its face): on
// the desktop a composer chip whose tap runs the action the host gave last, on the phone a tray
// tile.
#include "features/ai/ui/shared/composer_action_chip.h"

#include <functional>
#include <memory>

namespace zorv {

class ToolTrayButton;

class ComposerTrayChip {
public:
    // `settings.onTap` is replaced by `onTap`, which setOnTap may change later.
    ComposerTrayChip(QWidget *tray, ComposerActionChip::Settings settings, std::function<void()> onTap);
    ComposerActionChip *chip() const { return _chip; }
    void setOnTap(std::function<void()> onTap);
    void setBadge(const QString &badge, bool highlighted = false);

private:
    ComposerActionChip *_chip = nullptr;
    std::shared_ptr<std::function<void()>> _onTap;
};

ToolTrayButton *addComposerTrayTile(QWidget *tray, const QString &icon, const QString &label, std::function<void()> onTap);

} // namespace zorv
