// The phone space pages captured as the screenshot service captures components, at 390 × 844,
// light and dark, over stored spaces with long CJK names and paths, a keyed WebDAV space with a
// throw-away key as the current one, and the wizard at each step and test state; a few at
// 320 × 320. With ZORV_MOBILE_SPACE_SHOTS_DIR set, the pictures are kept in that folder.
#include "../desktop_kit/program_theme.h"
#include "mobile_space_fixture.h"

#include "core/screenshot/screenshot_registry.h"
#include "debug/screenshot/screenshot_service.h"

#include <QDir>
#include <QFile>
#include <QImage>

namespace zorv::mobile_space_test {
namespace {

class MobileSpaceCaptureTest : public MobileSpaceTest {
protected:
    void SetUp() override {
        MobileSpaceTest::SetUp();
        dir = qEnvironmentVariable("ZORV_MOBILE_SPACE_SHOTS_DIR", shots.path());
        QDir().mkpath(dir);
        registerMobileSpaceComponents();
        // A throw-away key, made for this capture only.
        const QString key = QStringLiteral(R"({"isPublic":false,"secretKey":"key_1766212345678","secret":"%1"})")
                                .arg(QStringLiteral("9c1f8d5e4b3a2f106f1c2a9e3b7d4e2a5b8c3d4e5f6a7b8c9d0e1f4a2b8c3d4e"));
        current = addSpace(QStringLiteral("研究资料与团队共享的一个名字非常非常长的工作空间 📚"), QStringLiteral("webdav"),
                           QStringLiteral(R"({"url":"https://dav.example.com/remote.php/dav/files/张三/工作空间/研究资料","username":"张三","password":"pw"})"),
                           key, Moment::local(2025, 12, 1, 9, 30, 0));
        addSpace(QStringLiteral("S3 备份"), QStringLiteral("s3"), std::nullopt, std::nullopt, Moment::local(2025, 11, 2));
        addSpace(QStringLiteral("官方同步"), QStringLiteral("official"), std::nullopt, std::nullopt, Moment::local(2025, 10, 3));
        clearCreateTime(spaceId);
        test::run(SpaceConfigService::instance().updateCurrentSpace(current));
    }
    void TearDown() override {
        ScreenshotService::navigatorKey = nullptr;
        MobileSpaceTest::TearDown();
    }
    QImage capture(const QString &name, Brightness brightness, QSize size = QSize(390, 844)) {
        // The program's palette too: fields draw their labels and text from it.
        const kit_test::ProgramThemeScope theme(brightness);
        window = std::make_unique<kit_test::KitWindow>(QSize(1200, 900), brightness);
        new ui::ToastOverlay(&window->window);
        ScreenshotService::navigatorKey = [this] { return &window->window; };
        const QString suffix = size == QSize(390, 844) ? QString() : QStringLiteral("_%1x%2").arg(size.width()).arg(size.height());
        const QString path = dir + u'/' + name + (brightness == Brightness::dark ? QStringLiteral("_dark") : QStringLiteral("_light")) +
                             suffix + ".png";
        QFile::remove(path);
        const std::optional<QString> saved = test::run(ScreenshotService::captureAndSave(name, path, size.width(), size.height(), 1));
        EXPECT_TRUE(saved) << name.toStdString();
        ScreenshotService::navigatorKey = nullptr;
        window.reset();
        return QImage(path);
    }
    QTemporaryDir shots;
    QString dir, current;
};

double mobileSpaceLuminance(const QImage &img, QRect area) {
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

const char *const kMobileSpaceScenes[] = {
    "mobile_space_create_folder",         "mobile_space_create_server",         "mobile_space_create_webdav_testing",
    "mobile_space_create_webdav_success", "mobile_space_create_s3_failed",      "mobile_space_create_official",
    "mobile_space_create_key",            "mobile_space_list",                  "mobile_space_detail",
    "mobile_space_key_detail",            "mobile_space_server_config",
};

} // namespace

TEST_F(MobileSpaceCaptureTest, EveryPageCapturesLightAndDark) {
    for (const char *name : kMobileSpaceScenes) {
        for (Brightness b : {Brightness::light, Brightness::dark}) {
            const QImage img = capture(QString::fromLatin1(name), b);
            ASSERT_EQ(img.size(), QSize(390, 844)) << name;
            // The title bar is light in a light theme and dark in a dark one.
            const double top = mobileSpaceLuminance(img, QRect(0, 0, 390, 50));
            if (b == Brightness::light)
                EXPECT_GT(top, 150) << name;
            else
                EXPECT_LT(top, 110) << name;
        }
    }
}

TEST_F(MobileSpaceCaptureTest, ThePagesFitAWindowOf320By320) {
    for (const char *name : {"mobile_space_create_s3_failed", "mobile_space_list", "mobile_space_detail", "mobile_space_key_detail"}) {
        const QImage img = capture(QString::fromLatin1(name), Brightness::light, QSize(320, 320));
        EXPECT_EQ(img.size(), QSize(320, 320)) << name;
    }
}

} // namespace zorv::mobile_space_test
