// The phone notes tab as a screenshot component over 60 notes of every kind (long CJK titles,
// tags, text, mind maps and drawboards with idle previews), captured at 390 × 844 through the
// screenshot service in light and dark, with a look at 320 × 320, and its create menu. With
// ZORV_MOBILE_NOTE_SHOTS_DIR set, the images are kept in that folder.
#include "mobile_note_fixture.h"

#include "kit/theme/theme_service.h"
#include "shell/mobile/mobile_main_page.h"
#include "features/note/mobile/mobile_note_routes.h"
#include "debug/mobile/mobile_shell_debug_pages.h"
#include "core/screenshot/screenshot_registry.h"
#include "debug/screenshot/screenshot_service.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

using namespace zorv;
using namespace zorv::mobilenotetest;

namespace {

// The tree has a root, three children and one grandchild under "b". The root text is put into the
// JSON unescaped, so a quote or backslash in it would break the document.
QString captureMindMap(const QString &root) {
    return QStringLiteral(R"({"docId":"d","primaryRootId":"r","nodes":[{"uuid":"r","content":"%1"},)"
                          R"({"uuid":"a","content":"目标与范围","parentId":"r"},{"uuid":"b","content":"里程碑","parentId":"r"},)"
                          R"({"uuid":"c","content":"风险清单","parentId":"r"},{"uuid":"d","content":"第一阶段","parentId":"b"}]})")
        .arg(root);
}

// Two outlined boxes of 200 × 100 and 160 × 120 on one layer. The first ends at x 220 and the
// second starts at 260, so they stay apart in a preview.
QString captureBoard() {
    return QStringLiteral(
        R"({"schemaVersion":"2.0","layers":[{"id":"default","name":"Layer 1","visible":true,"locked":false,"opacity":1.0,"blendMode":"srcOver"}],"elements":[)"
        R"({"id":"r1","type":"rect","layerId":"default","visible":true,"opacity":1.0,"zIndex":0,"rect":{"left":20,"top":20,"right":220,"bottom":120},"style":{"color":4280391411,"strokeWidth":3.0,"opacity":1.0,"paintingStyle":"stroke"}},)"
        R"({"id":"r2","type":"rect","layerId":"default","visible":true,"opacity":1.0,"zIndex":1,"rect":{"left":260,"top":60,"right":420,"bottom":180},"style":{"color":4294198070,"strokeWidth":3.0,"opacity":1.0,"paintingStyle":"stroke"}}]})");
}

class MobileNoteCaptureTest : public MobileNoteSpaceTest {
protected:
    void TearDown() override {
        // The hook and the registered components capture this, so both are dropped before the
        // fixture goes.
        ScreenshotService::navigatorKey = nullptr;
        ScreenshotRegistry::resetForTests();
        MobileNoteSpaceTest::TearDown();
    }
    void seed() {
        const QStringList titles{QStringLiteral("第三季度产品路线图评审纪要：跨部门协作安排、风险清单与后续跟进事项"),
                                 QStringLiteral("读书笔记《长安的荔枝》"), QString(), QStringLiteral("家庭旅行计划 2025")};
        for (int i = 0; i < 60; ++i) {
            // Of each five notes one is a mind map, one a drawboard and three are rich text, which
            // makes 12, 12 and 36. With four titles against five kinds, each pairing turns up
            // within 20 notes.
            const int kind = i % 5;
            // Note 2 has no title at all; note 6 draws the same empty entry but becomes " #6".
            const QString title = titles[i % titles.size()] + (i >= 4 ? QStringLiteral(" #%1").arg(i) : QString());
            // One note a day going back, from 7 March 2025 for note 0 to 7 January for note 59.
            const Moment at = Moment::local(2025, 3, 7, 9, 5).addDays(-i);
            if (kind == 1)
                addNote(title, at, QStringLiteral("项目,规划"), QStringLiteral("mindmap"), captureMindMap(QStringLiteral("路线图")));
            else if (kind == 3)
                addNote(title, at, QStringLiteral("白板"), QStringLiteral("drawboard"), captureBoard());
            else
                addNote(title, at, kind == 0 ? QStringLiteral("工作, 会议,#周报") : QString(), QStringLiteral("richtext"),
                        std::nullopt,
                        QStringLiteral("## 本周进展\n- [x] 完成需求评审\n- [ ] 整理**风险清单**\n\n> 下周一前同步给全组。\n\n"
                                       "第五行文字用来检查整行裁剪\n第六行\n第七行不应出现"));
        }
    }
    // Runs when the screenshot component is built, not when it is registered. A name other than
    // "drawer" or "menu" gives the plain tab.
    QWidget *scene(const QString &name, bool dark) {
        if (name == u"drawer") {
            // The main page on 笔记 with the notes tab's drawer open over it.
            installMobileNoteRoutes();
            auto *main = new MobileMainController(false);
            main->adoptTabControllers(new MobileNoteController, nullptr);
            auto *page = new MobileMainPage(main);
            // The page needs its controller at construction, so the controller comes first and
            // becomes the page's child afterwards; the two then die together.
            main->setParent(page);
            main->setIndex(0);
            QPointer<MobileMainPage> guard(page);
            // The page has no frame or window yet, so the drawer waits 400 ms. An image shows it
            // only when taken after that. With the page as context, the timer does not fire once
            // the page is gone.
            QTimer::singleShot(400, page, [guard] {
                if (guard)
                    guard->openDrawer(false);
            });
            return MobileShellDebugPages::themedFrame(page, dark);
        }
        auto *c = new MobileNoteController;
        auto *p = new MobileNotePage(c);
        c->setParent(p);
        if (name == u"menu") {
            QPointer<MobileNotePage> guard(p);
            QTimer::singleShot(400, p, [guard] {
                // The result is not waited for, since no entry of the menu is chosen in this
                // scene.
                if (guard)
                    fireAndForget(guard->showCreateMenu());
            });
        }
        return MobileShellDebugPages::themedFrame(p, dark);
    }
};

} // namespace

TEST_F(MobileNoteCaptureTest, TheNotesTabIsCapturedInLightAndDarkAndAt320) {
    // The notes must exist before a scene builds its controller.
    seed();
    QTemporaryDir temp;
    const QString kept = qEnvironmentVariable("ZORV_MOBILE_NOTE_SHOTS_DIR");
    const QString dir = kept.isEmpty() ? temp.path() : kept;
    QDir().mkpath(dir);
    ScreenshotRegistry::resetForTests();
    const QStringList scenes{QStringLiteral("tab"), QStringLiteral("menu"), QStringLiteral("drawer")};
    for (const QString &s : scenes)
        for (const bool dark : {false, true}) {
            const QString name = QStringLiteral("mobile_note_") + s + (dark ? QStringLiteral("_dark") : QString());
            // The builder runs long after this loop, so s and dark are captured by value. The name
            // must match the one put together again in the capture loop.
            ScreenshotRegistry::registerComponent(name, {QStringLiteral("手机笔记：") + s, 390, 844,
                                                         [this, s, dark](QWidget *) { return scene(s, dark); }});
        }
    int captured = 0;
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
        const bool dark = brightness == Brightness::dark;
        window = std::make_unique<kit_test::KitWindow>(QSize(420, 900), brightness);
        // Reads window at each call, so the hook works only while a window is open; each
        // brightness sets both anew.
        ScreenshotService::navigatorKey = [this] { return &window->window; };
        for (const QString &s : scenes) {
            const QString name = QStringLiteral("mobile_note_") + s + (dark ? QStringLiteral("_dark") : QString());
            SCOPED_TRACE(name.toStdString());
            const std::optional<QString> saved =
                test::run(ScreenshotService::captureAndSave(name, dir + u'/' + name + QStringLiteral(".png"), 390, 844, 1));
            // An empty result means nothing was saved; stopping here keeps *saved from being read.
            ASSERT_TRUE(saved);
            EXPECT_EQ(QImage(*saved).size(), QSize(390, 844));
            ++captured;
            // The same component is captured again at a smaller size. The "_320" suffix keeps it
            // from overwriting the full image, and it is left out of captured.
            if (!dark && s == u"tab") {
                const std::optional<QString> small = test::run(ScreenshotService::captureAndSave(
                    name, dir + u'/' + name + QStringLiteral("_320.png"), 320, 320, 1));
                ASSERT_TRUE(small);
                EXPECT_EQ(QImage(*small).size(), QSize(320, 320));
            }
        }
        window.reset();
    }
    // Three scenes in two brightnesses give 6.
    EXPECT_EQ(captured, 2 * scenes.size());
}
