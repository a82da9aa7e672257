// The phone import pages captured as the screenshot service captures components, at 390 × 844,
// light and dark: each wizard step over sample sources and empty, the account form, and the
// progress page with 300 log lines and at its end; a few at 320 × 320. With
// ZORV_MOBILE_IMPORT_SHOTS_DIR set, the pictures are kept in that folder.
#include "../desktop_kit/program_theme.h"
#include "mobile_import_fixture.h"

#include "core/screenshot/screenshot_registry.h"
#include "debug/screenshot/screenshot_service.h"
#include "zorv_ui/toast_overlay.h"

#include <QDir>
#include <QFile>
#include <QImage>

namespace zorv::mobile_import_test {
namespace {

// Each capture builds its own window, has the service save a picture of the named scene, and reads
// that file back, so the tests judge the saved result and not the live widgets.
class MobileImportCaptureTest : public MobileImportTest {
protected:
    void SetUp() override {
        MobileImportTest::SetUp();
        // Without the variable the pictures go to the temporary folder, which is removed together
        // with the fixture.
        dir = qEnvironmentVariable("ZORV_MOBILE_IMPORT_SHOTS_DIR", shots.path());
        QDir().mkpath(dir);
        registerMobileImportComponents();
    }
    void TearDown() override {
        // The key is static and its function holds this fixture, so it must not stay set after the
        // test.
        ScreenshotService::navigatorKey = nullptr;
        MobileImportTest::TearDown();
    }
    QImage capture(const QString &name, Brightness brightness, QSize size = QSize(390, 844)) {
        // The program's palette too: fields draw their labels and text from it.
        const kit_test::ProgramThemeScope theme(brightness);
        // The window is only the host and is larger than the pictures; the size of the picture is
        // passed to the service separately.
        window = std::make_unique<kit_test::KitWindow>(QSize(1200, 900), brightness);
        new ui::ToastOverlay(&window->window);
        ScreenshotService::navigatorKey = [this] { return &window->window; };
        // The usual size adds nothing to the name, while 320 × 320 gives "_light_320x320.png", so
        // a small picture does not replace the normal one of the same scene.
        const QString suffix = size == QSize(390, 844) ? QString() : QStringLiteral("_%1x%2").arg(size.width()).arg(size.height());
        const QString path = dir + u'/' + name + (brightness == Brightness::dark ? QStringLiteral("_dark") : QStringLiteral("_light")) +
                             suffix + ".png";
        // In a kept folder a picture from an earlier run would be read back after a failed capture
        // and hide the failure.
        QFile::remove(path);
        const std::optional<QString> saved = test::run(ScreenshotService::captureAndSave(name, path, size.width(), size.height(), 1));
        EXPECT_TRUE(saved) << name.toStdString();
        // The key's function dereferences the window, so it is cleared before the window goes.
        ScreenshotService::navigatorKey = nullptr;
        window.reset();
        // A missing file gives a null image of size 0 × 0, which the size checks of the callers
        // catch.
        return QImage(path);
    }
    QTemporaryDir shots;
    QString dir;
};

// Averages the weighted brightness, from 0 to 255, of every fourth pixel in both directions.
// QRect's bottom and right are inclusive, so 390 × 50 gives 98 × 13 = 1274 samples. The area must
// lie inside the image; an empty area gives 0.
double mobileImportLuminance(const QImage &img, QRect area) {
    double sum = 0;
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); y += 4)
        for (int x = area.left(); x <= area.right(); x += 4) {
            const QColor c = img.pixelColor(x, y);
            sum += 0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue();
            ++n;
        }
    return n ? sum / n : 0;
}

const char *const kMobileImportScenes[] = {
    "mobile_import_source_intro",        "mobile_import_source_local",         "mobile_import_source_local_empty",
    "mobile_import_source_space",        "mobile_import_source_server",        "mobile_import_source_server_empty",
    "mobile_import_source_confirm",      "mobile_import_source_confirm_empty", "mobile_import_account_config",
    "mobile_import_account_config_private", "mobile_import_progress",          "mobile_import_progress_done",
};

} // namespace

TEST_F(MobileImportCaptureTest, EveryPageCapturesLightAndDark) {
    for (const char *name : kMobileImportScenes) {
        for (Brightness b : {Brightness::light, Brightness::dark}) {
            const QImage img = capture(QString::fromLatin1(name), b);
            // The size is asserted first because the strip measured next has to lie inside the
            // image.
            ASSERT_EQ(img.size(), QSize(390, 844)) << name;
            // The strip along the top tells whether the page took the requested theme. The limits
            // of 150 and 110 leave a gap, so a middling grey fails in both modes.
            const double top = mobileImportLuminance(img, QRect(0, 0, 390, 50));
            if (b == Brightness::light)
                EXPECT_GT(top, 150) << name;
            else
                EXPECT_LT(top, 110) << name;
        }
    }
}

TEST_F(MobileImportCaptureTest, ThePagesFitAWindowOf320By320) {
    for (const char *name : {"mobile_import_source_confirm", "mobile_import_account_config", "mobile_import_progress"}) {
        const QImage img = capture(QString::fromLatin1(name), Brightness::light, QSize(320, 320));
        EXPECT_EQ(img.size(), QSize(320, 320)) << name;
    }
}

} // namespace zorv::mobile_import_test
