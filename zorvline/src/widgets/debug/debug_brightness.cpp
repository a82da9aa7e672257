#include "widgets/debug/debug_brightness.h"

#include "theme/theme_service.h"

#include <QString>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace zorv {

namespace {

// The pages that set a brightness, oldest first, and the setting before the first. A route
// change builds the next page before the one it replaces goes: the newest page's brightness
// stands, and the user's setting comes back when the last page goes.
struct DebugBrightnessPages {
    std::vector<std::pair<const DebugBrightness *, QString>> pages;
    std::optional<QString> before;
};

DebugBrightnessPages &debugBrightnessPages() {
    static DebugBrightnessPages pages;
    return pages;
}

void debugBrightnessApply(const std::optional<QString> &brightness) {
    ThemeServiceImpl &theme = themeService();
    if (theme.brightness == brightness)
        return;
    theme.brightness = brightness;
    theme.notifyListeners();
}

} // namespace

DebugBrightness::DebugBrightness(const QString &brightness) {
    if (brightness != u"dark" && brightness != u"light")
        return;
    DebugBrightnessPages &all = debugBrightnessPages();
    if (all.pages.empty())
        all.before = themeService().brightness;
    all.pages.emplace_back(this, brightness);
    _saved = std::optional<QString>(brightness);
    debugBrightnessApply(brightness);
}

DebugBrightness::~DebugBrightness() {
    if (!_saved)
        return;
    DebugBrightnessPages &all = debugBrightnessPages();
    const auto mine = std::find_if(all.pages.begin(), all.pages.end(), [this](const auto &p) { return p.first == this; });
    if (mine == all.pages.end())
        return;
    all.pages.erase(mine);
    debugBrightnessApply(all.pages.empty() ? all.before : std::optional<QString>(all.pages.back().second));
}

} // namespace zorv
