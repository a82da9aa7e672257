// The "update_dialog" screenshot component, captured the way an outside caller captures it.
#include "testsupport/test_support.h"
#include "core/screenshot/screenshot_registry.h"
#include "debug/screenshot/screenshot_service.h"
#include "debug/status_bar_debug_pages.h"

#include <QImage>
#include <QSet>
#include <QWidget>
#include <gtest/gtest.h>

using namespace zorv;

// It once captured a blank image: the dialog opened somewhere the capture never saw.
TEST(UpdateDialogComponent, TheCaptureShowsTheDialog) {
    ScreenshotRegistry::resetForTests();
    StatusBarDebugPages::registerRoutes();
    QWidget window;
    window.resize(1200, 800);
    window.show();
    ScreenshotService::navigatorKey = [&window] { return &window; };
    const std::optional<QByteArray> png =
        test::run(ScreenshotService::captureComponent(QStringLiteral("update_dialog"), std::nullopt, std::nullopt, 1.0));
    ScreenshotService::navigatorKey = nullptr;
    ScreenshotRegistry::resetForTests();
    ASSERT_TRUE(png.has_value());
    const QImage image = QImage::fromData(*png, "PNG");
    ASSERT_EQ(image.size(), QSize(1200, 800));
    // The dialog's card in the middle: text, buttons and a surface, many colours; a blank page has one or two.
    QSet<QRgb> colours;
    for (int y = 200; y < 600; y += 2)
        for (int x = 400; x < 800; x += 2)
            colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 20);
    // Nothing of the capture stays open on the window.
    test::pump(std::chrono::milliseconds(50));
    EXPECT_TRUE(window.findChildren<QWidget *>(QStringLiteral("UpdateDialogDebugPage")).isEmpty());
}
