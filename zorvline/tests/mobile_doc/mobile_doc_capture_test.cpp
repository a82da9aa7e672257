// The phone document screens as screenshot components over a fixture space, captured at
// 390 × 844 through the screenshot service in light and dark (and a look at 320 × 320): the
// documents tab, a repository in both modes, the search with its filter drawer, a folder page
// with a deep tree of long CJK titles and with a document open, and the creation page. With
// ZORV_MOBILE_DOC_SHOTS_DIR set, the images are kept in that folder.
#include "mobile_doc_fixture.h"

#include "kit/theme/theme_service.h"
#include "features/doc/mobile/create/mobile_create_doc_page.h"
#include "features/doc/mobile/group/mobile_doc_group_view.h"
#include "features/doc/mobile/group/tree/mobile_doc_tree_controller.h"
#include "features/doc/mobile/mobile_doc_page.h"
#include "features/doc/mobile/repo/mobile_doc_repository_page.h"
#include "features/doc/mobile/search/mobile_doc_repo_search_page.h"
#include "debug/mobile/mobile_shell_debug_pages.h"
#include "core/screenshot/screenshot_registry.h"
#include "debug/screenshot/screenshot_service.h"
#include "kit/desktop/desktop_sidebar_controls.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

using namespace zorv;
using namespace zorv::mobiledoctest;

namespace {

// seed must run before any capture, because scene reads repos.first(), groups.first() and
// nodes[1]. The registered callbacks build their scene only when the service asks for it, and
// reach this fixture through a captured pointer.
class MobileDocCaptureTest : public MobileDocSpaceTest {
protected:
    void TearDown() override {
        // The key and the registered callbacks capture this. They are dropped before the base
        // frees the window, also when an ASSERT has left the test halfway.
        ScreenshotService::navigatorKey = nullptr;
        ScreenshotRegistry::resetForTests();
        MobileDocSpaceTest::TearDown();
    }
    void seed() {
        const QStringList titles{QStringLiteral("产品设计与研发资料库：第三季度路线图、评审纪要与跨部门协作安排"),
                                 QStringLiteral("读书笔记"), QString(), QStringLiteral("家庭旅行计划 2025")};
        // Only the first repository has tags, a description and an author; the null strings of the
        // others leave those fields unset in addRepo. The third has no title. Creation days run
        // from 1 to 4 May.
        for (int i = 0; i < titles.size(); ++i)
            repos << addRepo(titles[i], Moment::local(2024, 5, 1 + i, 9, 5), i == 0 ? QStringLiteral("工作, 设计,#研发") : QString(),
                             i == 0 ? QStringLiteral("收录所有与产品相关的设计稿、需求文档和会议纪要，方便团队随时查阅。") : QString(),
                             i == 0 ? QStringLiteral("张三") : QString());
        const ZorvDocRepository &r = repos.first();
        for (int g = 0; g < 4; ++g)
            groups << addGroup(r.uuid, QStringLiteral("第%1部分：需求分析与概要设计说明").arg(g + 1), g, Moment::local(2024, 5, 2, 10, g));
        std::optional<QString> parent;
        // Each document becomes the parent of the next, giving a chain six levels deep below a
        // root with no parent. The fourth level is the mind map; the others have no type.
        for (int d = 0; d < 6; ++d) {
            const ZorvDocNode n = addNode(groups.first(), QStringLiteral("第%1层：关于文档工作区的一段相当长的中文标题，用来检查截断").arg(d + 1),
                                          parent, 0, d == 3 ? std::optional<QString>(QStringLiteral("mindmap")) : std::nullopt);
            nodes << n;
            // All six bodies contain 路线图, the keyword of the search_drawer scene, but only the
            // first carries the tag 设计, which that scene also hands to its controller.
            addContent(n, QStringLiteral("这是第%1篇文档的正文，里面写着路线图的安排。").arg(d + 1), d == 0 ? QStringLiteral("设计") : QString(),
                       QStringLiteral("路线图的安排与里程碑"), Moment::local(2024, 5, 3, 8 + d, 30));
            parent = n.uuid;
        }
        // These four stand beside the root of the chain: it has order 0, they have 1 to 4. They
        // are not added to nodes, which holds the chain alone.
        for (int d = 0; d < 4; ++d)
            addNode(groups.first(), QStringLiteral("同级文档 %1").arg(d + 1), std::nullopt, d + 1);
    }
    // Each call builds a fresh controller and page. The page needs its controller at construction,
    // so the controller is parented to it right afterwards and is deleted with it. A name that
    // matches no branch leaves child null.
    QWidget *scene(const QString &name, bool dark) {
        QWidget *child = nullptr;
        if (name == u"tab") {
            auto *c = new MobileDocController;
            auto *p = new MobileDocPage(c);
            c->setParent(p);
            child = p;
        } else if (name == u"repo" || name == u"repo_sorting") {
            auto *c = new MobileDocRepositoryController(repos.first().uuid);
            // Set before the page is constructed, so the page is built in sorting mode from the
            // start.
            c->isSortingMode = name == u"repo_sorting";
            auto *p = new MobileDocRepositoryPage(c);
            c->setParent(p);
            child = p;
        } else if (name == u"search_drawer") {
            auto *c = new MobileDocRepoSearchController(repos.first().uuid, QStringLiteral("设计"));
            c->keywordController()->setText(QStringLiteral("路线图"));
            auto *p = new MobileDocRepoSearchPage(c, false);
            c->setParent(p);
            QPointer<MobileDocRepoSearchPage> guard(p);
            // The drawer opens 120 ms after the page is built, not during construction. The page
            // is the timer's context, so the timer is dropped if the page is deleted first.
            QTimer::singleShot(120, p, [guard] {
                if (guard)
                    guard->openFilterDrawer();
            });
            child = p;
        } else if (name == u"group_tree" || name == u"group_doc") {
            const bool doc = name == u"group_doc";
            // nodes[1] is the second level of the chain, a document without a type; the tree scene
            // passes no document and so keeps to the tree.
            auto *c = new MobileDocGroupController(groups.first().uuid, doc ? std::optional<QString>(nodes[1].uuid) : std::nullopt);
            auto *p = new MobileDocGroupView(c);
            c->setParent(p);
            QPointer<MobileDocGroupController> guard(c);
            if (!doc)
                QTimer::singleShot(150, c, [guard] {
                    // The tree is loaded asynchronously. If it is not there after 150 ms the scene
                    // stays as it is, with its nodes not unfolded.
                    if (!guard || !guard->docTreeController()->docTree)
                        return;
                    // The flags are written straight into the nodes, which tells no one;
                    // updateView afterwards is what makes the view show the unfolded rows.
                    for (const ZorvDocTreeNodePtr &n : guard->docTreeController()->docTree->getList())
                        n->expanded = true;
                    guard->docTreeController()->updateView();
                });
            child = p;
        } else if (name == u"create") {
            auto *c = new MobileCreateDocController;
            auto *p = new MobileCreateDocPage(c);
            c->setParent(p);
            child = p;
        }
        return MobileShellDebugPages::themedFrame(child, dark);
    }
    QList<ZorvDocRepository> repos;
    QList<ZorvDocGroup> groups;
    QList<ZorvDocNode> nodes;
};

} // namespace

// Seven scenes in two themes give 14 registered components and 14 images of 390 × 844. Three light
// scenes are captured again at 320 × 320, which makes 17 files, but captured counts only the 14.
TEST_F(MobileDocCaptureTest, EveryDocumentSceneIsCapturedInLightAndDarkAndAt320) {
    seed();
    QTemporaryDir temp;
    const QString kept = qEnvironmentVariable("ZORV_MOBILE_DOC_SHOTS_DIR");
    // The temporary folder is removed when the test ends, so images survive only in the folder
    // named by the variable.
    const QString dir = kept.isEmpty() ? temp.path() : kept;
    QDir().mkpath(dir);
    ScreenshotRegistry::resetForTests();
    const QStringList scenes{QStringLiteral("tab"),          QStringLiteral("repo"),       QStringLiteral("repo_sorting"),
                             QStringLiteral("search_drawer"), QStringLiteral("group_tree"), QStringLiteral("group_doc"),
                             QStringLiteral("create")};
    for (const QString &s : scenes)
        for (const bool dark : {false, true}) {
            // The capture loop below builds the same name again, for example
            // mobile_doc_group_tree_dark, and the two must match for the component to be found.
            const QString name = QStringLiteral("mobile_doc_") + s + (dark ? QStringLiteral("_dark") : QString());
            // s and dark are captured by value: the callback runs after this loop has ended, when
            // references to its variables would dangle.
            ScreenshotRegistry::registerComponent(name, {QStringLiteral("手机文档：") + s, 390, 844,
                                                         [this, s, dark](QWidget *) { return scene(s, dark); }});
        }
    int captured = 0;
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
        const bool dark = brightness == Brightness::dark;
        window = std::make_unique<kit_test::KitWindow>(QSize(420, 900), brightness);
        // The address is looked up through the member at each call, so the key may be used only
        // while a window exists.
        ScreenshotService::navigatorKey = [this] { return &window->window; };
        for (const QString &s : scenes) {
            const QString name = QStringLiteral("mobile_doc_") + s + (dark ? QStringLiteral("_dark") : QString());
            SCOPED_TRACE(name.toStdString());
            const std::optional<QString> saved =
                test::run(ScreenshotService::captureAndSave(name, dir + u'/' + name + QStringLiteral(".png"), 390, 844, 1));
            ASSERT_TRUE(saved);
            // Reading the file back checks what was written: a file that cannot be loaded gives a
            // null image of size 0 × 0.
            EXPECT_EQ(QImage(*saved).size(), QSize(390, 844));
            ++captured;
            if (!dark && (s == u"tab" || s == u"group_tree" || s == u"create")) {
                const std::optional<QString> small = test::run(ScreenshotService::captureAndSave(
                    name, dir + u'/' + name + QStringLiteral("_320.png"), 320, 320, 1));
                ASSERT_TRUE(small);
                EXPECT_EQ(QImage(*small).size(), QSize(320, 320));
            }
        }
        // The window got its brightness at construction, so the dark round needs a new one; this
        // one goes first.
        window.reset();
    }
    EXPECT_EQ(captured, 2 * scenes.size());
}
