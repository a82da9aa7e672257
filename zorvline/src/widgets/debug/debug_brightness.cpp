#include "widgets/debug/debug_brightness.h"

#include "theme/theme_service.h"

namespace zorv {

DebugBrightness::DebugBrightness(const QString &brightness) {
    if (brightness != u"dark" && brightness != u"light")
        return;
    ThemeServiceImpl &theme = themeService();
    _saved = theme.brightness;
    theme.brightness = brightness;
    theme.notifyListeners();
}

DebugBrightness::~DebugBrightness() {
    if (!_saved)
        return;
    ThemeServiceImpl &theme = themeService();
    theme.brightness = *_saved;
    theme.notifyListeners();
}

} // namespace zorv
