#include "kit/theme/debug_brightness.h"

#include "kit/theme/app_theme.h"
#include "kit/theme/theme_root.h"
#include "kit/theme/theme_service.h"
#include "core/screenshot/screenshot_wait.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <chrono>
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

// Every root view shows the theme of the current settings: its rebuild has run (it follows a
// change in a later turn of the event loop) and its colour change is over.
bool debugBrightnessShown() {
    const Brightness wanted = AppTheme::resolveBrightness(themeService().brightness, AppTheme::platformBrightness());
    for (QWidget *window : QApplication::topLevelWidgets()) {
        const ThemeRoot *root = ThemeRoot::inWindow(window);
        if (!root || !root->theme())
            continue;
        if (root->theme()->brightness != wanted)
            return false;
        if (root->themeAnimation() && root->themeAnimation()->state() != QAbstractAnimation::Stopped)
            return false;
    }
    return true;
}

void debugBrightnessApply(const std::optional<QString> &brightness) {
    ThemeServiceImpl &theme = themeService();
    if (theme.brightness == brightness)
        return;
    theme.brightness = brightness;
    theme.notifyListeners();
    // A capture waits for the new colours: on a busy machine the page can settle before them.
    fireAndForget(screenshotWaitUntil(qApp, debugBrightnessShown, std::chrono::seconds(30)));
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
