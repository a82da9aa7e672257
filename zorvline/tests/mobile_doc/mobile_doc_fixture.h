/*
 * Gives the phone document tests a current space, a window with a router and ways to act on what
 * is shown. Data goes in through the add builders, which store through the document service and
 * return the object whose uuid the next builder needs: repository, then folder, then document,
 * then content. openWindow has to come before pushPage and the sheet, alert, toast and touch
 * helpers, because window and router are null until then. chooseRow and answerAlert wait for a
 * popup, click in it and wait until it has gone. TearDown puts back the routes and lets open saves
 * finish, since both outlive a single test.
 */
#pragma once
// A current space with its real database for the phone document screens, a 390 x 844 window
// with a router, stand-in pages for the routes the screens open, and builders of repositories,
// folders and documents stored through the document service.
#include "../desktop_kit/kit_test_window.h"
#include "../service/service_fixture.h"

#include "core/lifecycle/pending_writes.h"
#include "core/navigation/global_route_history_service.h"
#include "core/navigation/navigation_helper.h"
#include "core/route/routes.h"
#include "features/doc/service/doc_service.h"
#include "core/space/space_config_service.h"
#include "kit/mobile/mobile_action_sheet.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/desktop/desktop_button.h"
#include "kit/dialog/mobile_dialog.h"
#include "zorv_ui/toast_overlay.h"

#include <QLabel>
#include <QVBoxLayout>

#include <map>
#include <memory>

namespace zorv::mobiledoctest {

using namespace std::chrono_literals;

class MobileDocSpaceTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        configService().writeConfig<QString>(SpaceConfigService::kCurrentSpaceKey, spaceId);
        test::run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
        // The history is one object for the whole process, so entries of an earlier test are
        // cleared here.
        GlobalRouteHistoryService::instance().reset();
        NavigationHelper::initialize();
    }
    void TearDown() override {
        // The router's view is a child of the window; letting the router go first means it is not
        // left holding a view that the window has deleted.
        router.reset();
        window.reset();
        // Objects given to deleteLater wait for the event loop, which need not turn again here.
        // Delivering those events now makes pages go, and start their last save, before the settle
        // below waits for it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A document left open saves on its way out: the test ends once it has, so that the save
        // never lands in the next test of the process.
        EXPECT_TRUE(test::run(PendingWrites::instance().settle(std::chrono::seconds(30))));
        for (const auto &[p, b] : savedRoutes)
            Routes::setBuilder(p, b);
        GlobalRouteHistoryService::instance().reset();
        ServiceTest::TearDown();
    }
    DocServiceImpl &docs() { return DocServiceImpl::getInstance(spaceId); }

    // Routes whose pages are stand-ins that record what opened them.
    void standIn(const QStringList &patterns) {
        for (const QString &pattern : patterns) {
            const Routes::Builder *b = Routes::builder(pattern);
            if (!savedRoutes.count(pattern))
                savedRoutes[pattern] = b ? *b : Routes::Builder();
            Routes::setBuilder(pattern, [this, pattern](QWidget *, const RouteState &state) -> QWidget * {
                // The path is the concrete one, such as /mobile/doc/repo/ followed by a uuid,
                // while the label shows the pattern. Both lists grow together, so the same index
                // belongs to the same opening.
                opened << state.path;
                openedExtra << state.extra;
                return new QLabel(pattern);
            });
        }
    }
    // Keeps a real builder to put back after the test.
    void keepRoute(const QString &pattern) {
        const Routes::Builder *b = Routes::builder(pattern);
        if (!savedRoutes.count(pattern))
            savedRoutes[pattern] = b ? *b : Routes::Builder();
    }
    void openWindow(Brightness brightness = Brightness::light, QSize size = QSize(390, 844)) {
        window = std::make_unique<kit_test::KitWindow>(size, brightness);
        new ui::ToastOverlay(&window->window);
        router = std::make_unique<Router>(QStringLiteral("/mobile/root"));
        router->setCurrentSpaceIdProvider([id = spaceId] { return id; });
        auto *box = new QVBoxLayout(&window->window);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(router->view(&window->window));
        window->settle();
    }
    template <typename Page>
    Page *pushPage(std::function<QWidget *()> make) {
        std::function<QWidget *(QWidget *)> build = [make](QWidget *) -> QWidget * { return make(); };
        // The push is not awaited, because its task carries the page's result and the test has to
        // work with the page while it is open.
        fireAndForgetPush(router->pushPage(std::move(build)));
        window->settle();
        return currentPage<Page>();
    }
    template <typename Page>
    Page *currentPage() const {
        // Null before openWindow, and also when the page on top is of another type; tests use the
        // latter to see that a page has gone.
        return router && router->view() ? qobject_cast<Page *>(router->view()->currentPage()) : nullptr;
    }
    static void fireAndForgetPush(QCoro::Task<QVariant> &&task) { pending.push_back(std::move(task)); }

    // Empty tags, description and author leave the fields unset instead of storing empty text. The
    // object returned is the local one, not a row read back; a test that needs the stored row
    // queries it by uuid.
    ZorvDocRepository addRepo(const QString &title, std::optional<Moment> created = std::nullopt, const QString &tags = {},
                              const QString &description = {}, const QString &author = {}) {
        ZorvDocRepository r;
        r.title = title;
        r.createTime = created;
        if (!tags.isEmpty())
            r.tags = tags;
        if (!description.isEmpty())
            r.description = description;
        if (!author.isEmpty())
            r.author = author;
        test::run(docs().createDocRepository(r));
        return r;
    }
    ZorvDocGroup addGroup(const QString &repo, const QString &title, std::optional<int> orderIndex = std::nullopt,
                          std::optional<Moment> created = std::nullopt) {
        ZorvDocGroup g;
        g.docRepoId = repo;
        // A null title leaves the field unset, while an empty but non-null one is stored as empty
        // text.
        if (!title.isNull())
            g.title = title;
        g.orderIndex = orderIndex;
        g.createTime = created;
        test::run(docs().createDocGroup(g));
        return g;
    }
    ZorvDocNode addNode(const ZorvDocGroup &group, const QString &title, std::optional<QString> parent = std::nullopt,
                        std::optional<int> orderIndex = std::nullopt, std::optional<QString> type = std::nullopt,
                        std::optional<Moment> created = std::nullopt) {
        ZorvDocNode n;
        // Both ids come from the folder, so a document cannot end up in a repository other than
        // its folder's.
        n.docGroupId = group.uuid;
        n.docRepoId = group.docRepoId;
        n.title = title;
        n.puuid = parent;
        n.orderIndex = orderIndex;
        n.docNodeType = type;
        n.createTime = created;
        test::run(docs().createDocNode(n));
        return n;
    }
    // A document's content (what the search finds).
    ZorvDocNodeContent addContent(const ZorvDocNode &node, const QString &text, const QString &tags = {},
                                  const QString &preview = {}, std::optional<Moment> created = std::nullopt) {
        ZorvDocNodeContent c;
        c.docNodeId = node.uuid;
        c.docRepoId = node.docRepoId;
        c.docGroupId = node.docGroupId;
        c.title = node.title;
        c.docNodeType = node.docNodeType;
        c.textContent = text;
        if (!preview.isEmpty())
            c.previewContent = preview;
        if (!tags.isEmpty())
            c.tags = tags;
        c.createTime = created;
        test::run(docs().updateDocNodeContent(c));
        // Returns the row as stored, unlike the other builders. The dereference needs the write
        // above to have succeeded.
        return *test::run(docs().queryNodeContent(node.uuid));
    }

    DesktopButton *buttonLabelled(const QString &label) const {
        // Hidden buttons with the same label are skipped; null when no visible one matches.
        for (DesktopButton *b : window->window.findChildren<DesktopButton *>())
            if (b->isVisible() && b->settings().label == label)
                return b;
        return nullptr;
    }
    MobileActionSheetCard *openSheet() const { return kit_test::shownInPopups<MobileActionSheetCard>(window->window); }
    MobileAlertCard *openAlert() const { return kit_test::shownInPopups<MobileAlertCard>(window->window); }
    // The labels of a sheet's rows.
    static QStringList rowLabels(MobileActionSheetCard *sheet);
    void chooseRow(const QString &label) {
        // An ASSERT in this helper leaves only the helper; the calling test goes on.
        ASSERT_TRUE(test::waitUntil([&] { return openSheet() != nullptr; }));
        window->settle();
        MobileActionSheetCard *sheet = openSheet();
        const QStringList labels = rowLabels(sheet);
        const qsizetype at = labels.indexOf(label);
        ASSERT_GE(at, 0) << labels.join(u',').toStdString();
        // rowLabels walks the same rows in the same order, so the position of the label is the
        // position of the row.
        window->click(sheet->rows()[at]);
        // Waiting until the sheet has gone keeps a following openSheet from finding the card just
        // used.
        test::waitUntil([&] { return openSheet() == nullptr; });
        window->settle();
    }
    void answerAlert(const QString &button) {
        ASSERT_TRUE(test::waitUntil([&] { return openAlert() != nullptr; }));
        window->settle();
        DesktopButton *b = buttonLabelled(button);
        ASSERT_NE(b, nullptr);
        window->click(b);
        test::waitUntil([&] { return openAlert() == nullptr; });
        window->settle();
    }

    // The texts of the toasts shown now.
    QStringList toastTexts() const {
        QStringList out;
        for (QLabel *l : window->window.findChildren<QLabel *>(QStringLiteral("ShellToast")))
            out << l->text();
        return out;
    }
    // A finger pressed at `from`, held `holdMs`, moved in steps to `to` and lifted.
    void touchDrag(QPoint from, QPoint to, int holdMs = 0, int steps = 10) {
        static QPointingDevice *device = QTest::createTouchDevice();
        QTest::touchEvent(window->handle(), device).press(0, from);
        test::pump(std::chrono::milliseconds(5 + holdMs));
        for (int i = 1; i <= steps; ++i) {
            // Multiplying before dividing spreads the points evenly and ends exactly on the
            // target: over 100 pixels in 10 steps, step 3 is at 30 and step 10 at 100. The
            // temporary sends its event when it is destroyed at the end of the statement.
            QTest::touchEvent(window->handle(), device).move(0, from + (to - from) * i / steps);
            test::pump(5ms);
        }
        test::pump(20ms);
        QTest::touchEvent(window->handle(), device).release(0, to);
        test::pump(20ms);
    }

    // Shared by all tests of the process: the tasks are held here so that they outlive the call
    // that pushed the page.
    static inline std::vector<QCoro::Task<QVariant>> pending;
    std::unique_ptr<kit_test::KitWindow> window;
    // Declared after window so that it is also destroyed before it, should TearDown not have reset
    // them.
    std::unique_ptr<Router> router;
    std::map<QString, Routes::Builder> savedRoutes;
    QStringList opened;
    QList<QVariant> openedExtra;
};

// A null sheet gives an empty list, so callers need not check first.
inline QStringList MobileDocSpaceTest::rowLabels(MobileActionSheetCard *sheet) {
    QStringList out;
    if (!sheet)
        return out;
    for (const MobileActionSheetRow *row : sheet->rows())
        out << row->label();
    return out;
}

} // namespace zorv::mobiledoctest
