#pragma once
// The mock of the desktop verification page, a screenshot component
// ("verify_page_desktop"): an icon tile, the title, the code field holding a
// sample code, the button and the resend link. Its two buttons take a press and
// do nothing.
class QWidget;

namespace zorv {

class ScreenshotVerifyPage {
public:
    // Registers "verify_page_desktop".
    static void registerComponent();
    // Reads the theme from the context.
    static QWidget *_buildVerifyPage(QWidget *context);
};

} // namespace zorv
