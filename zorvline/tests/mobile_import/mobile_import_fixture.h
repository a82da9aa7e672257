/*
 * Puts the phone import pages into a controlled process and gives the tests helpers to open, find
 * and press things on them. SetUp saves the process-wide routes, toast sink and delete
 * confirmation before tests change them, and TearDown puts them back once the coordinator is idle.
 * The first push builds the window and router, and later ones stack pages on the same router.
 * Since navigation and loading are asynchronous, the helpers poll for a state and then settle the
 * window before they return.
 */
#pragma once
// The phone import pages' tests: real SQLite spaces and a database of an earlier version in
// the documents folder (the import fixture), a router at "/mobile" in a 390 × 844 window with
// the phone import routes, toasts recorded, and the coordinator's waits shortened.
#include "../desktop_kit/kit_test_window.h"
#include "../import/import_fixture.h"

#include "core/route/routes.h"
#include "features/import_export/service/import/data_import_coordinator.h"
#include "features/import_export/service/import/import_account.h"
#include "parts/import/widgets/import_kit.h"
#include "features/import_export/mobile/import/mobile_import_routes.h"
#include "features/import_export/mobile/import/source/import_source_page.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <map>
#include <memory>

namespace zorv::mobile_import_test {

using namespace std::chrono_literals;

class MobileImportTest : public importtest::ImportTest {
protected:
    static inline const char *kOwn[] = {"/mobile", "/mobile/import/source", "/mobile/import/account/config",
                                        "/mobile/import/progress/:taskId"};
    void SetUp() override {
        ImportTest::SetUp();
        for (const char *p : kOwn) {
            const QString path = QString::fromUtf8(p);
            // A path without a builder gives null and is kept as an empty builder. The builder
            // itself is copied, because the registered ones are replaced right below.
            const Routes::Builder *b = Routes::builder(path);
            savedRoutes[path] = b ? *b : Routes::Builder();
        }
        // A bare label takes the place of the home page. Its text is the path, which lets
        // shownPath tell that the import pages have been left.
        Routes::setBuilder(QStringLiteral("/mobile"), [](QWidget *, const RouteState &) -> QWidget * {
            auto *label = new QLabel(QStringLiteral("/mobile"));
            label->setObjectName(QStringLiteral("StandIn"));
            return label;
        });
        installMobileImportRoutes();
        // The sink holds this fixture, so the previous one has to be put back before the fixture
        // goes.
        previousToast = setImportToastSink([this](QWidget *, const QString &text) { toasts.append(text); });
        savedConfirm = ImportSourceController::deleteConfirm();
        DataImportCoordinator &c = DataImportCoordinator::instance();
        // The coordinator is a single instance for the whole process, so what an earlier test left
        // in it is cleared before this test's settings go in.
        c.resetForTests();
        c.setTimingForTests(std::chrono::milliseconds(1), std::chrono::milliseconds(50));
        c.setSyncForTests([](const QString &) {});
    }
    void TearDown() override {
        // An import still running would go on using the spaces that the base class takes down at
        // the end, so it gets up to 30 seconds to finish.
        test::waitUntil([] { return !DataImportCoordinator::instance().isRunning(); }, 30s);
        DataImportCoordinator::instance().resetForTests();
        router.reset();
        window.reset();
        // Objects released with deleteLater wait for an event loop that may not run again.
        // Delivering the events here removes them while the spaces and settings they may use still
        // exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ImportSourceController::deleteConfirm() = savedConfirm;
        setImportToastSink(previousToast);
        for (const auto &[p, b] : savedRoutes)
            Routes::setBuilder(p, b);
        ImportTest::TearDown();
    }
    // A router at "/mobile" with the page at `location` pushed above it.
    template <class Page>
    Page *push(const QString &location) {
        // Built on the first push only, so a test can set up its data before any page exists. The
        // zero margins give the page the full 390 × 844.
        if (!window) {
            window = std::make_unique<kit_test::KitWindow>(QSize(390, 844));
            router = std::make_unique<Router>(QStringLiteral("/mobile"));
            router->setCurrentSpaceIdProvider([] { return SpaceConfigService::instance().getCurrentSpaceId(); });
            auto *box = new QVBoxLayout(&window->window);
            box->setContentsMargins(0, 0, 0, 0);
            box->addWidget(router->view(&window->window));
            window->settle();
        }
        // The fixture and the path are parameters, not captures: a coroutine copies its parameters
        // into its frame, while captures would end with the temporary lambda. The push is not
        // awaited here; waitFor watches for its page instead.
        fireAndForget([](MobileImportTest *self, QString l) -> QCoro::Task<> { co_await self->router->push(l); }(this, location));
        return waitFor<Page>();
    }
    // Returns as soon as the top page has the wanted type, so a page of that type already on top
    // is returned at once. On a timeout the expectation fails and the result is null, which
    // callers have to allow for.
    template <class Page>
    Page *waitFor() {
        Page *page = nullptr;
        EXPECT_TRUE(test::waitUntil([&] {
            page = qobject_cast<Page *>(router->view()->currentPage());
            return page != nullptr;
        }));
        window->settle();
        return page;
    }
    ImportSourcePage *openWizard() {
        auto *page = push<ImportSourcePage>(QStringLiteral("/mobile/import/source"));
        // The page appears before its wizard has finished loading, and a test that pressed
        // something earlier could meet a step without its content.
        EXPECT_TRUE(test::waitUntil([page] { return page && !page->wizard()->isLoading(); }));
        window->settle();
        return page;
    }
    QString shownPath() const {
        // The result is empty while the top page is not a label, and also before the first push.
        auto *label = router ? qobject_cast<QLabel *>(router->view()->currentPage()) : nullptr;
        return label ? label->text() : QString();
    }
    void press(QWidget *w) {
        window->settle();
        ASSERT_TRUE(w);
        // Only the nearest scroll area around the widget is scrolled. A widget scrolled out of
        // view still counts as visible to Qt, so the check below would not notice a click that
        // lands outside the viewport.
        for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
            if (auto *scroll = qobject_cast<QScrollArea *>(p)) {
                scroll->ensureWidgetVisible(w, 0, 0);
                window->settle();
                break;
            }
        ASSERT_TRUE(w->isVisible());
        window->click(w);
        window->settle();
    }
    // The card of a source or account on the shown step, by its key.
    static QWidget *card(ImportSourcePage *page, const QString &key) {
        // The key must not be empty: a widget without the property reads as an empty string and
        // would match. Cards are found only on the step now shown, so the result is null for a
        // card of another step.
        if (page->content() && page->content()->widget())
            for (QWidget *w : page->content()->widget()->findChildren<QWidget *>())
                if (w->property("importKey").toString() == key)
                    return w;
        return nullptr;
    }
    static ImportAccount account(const QString &uuid, const QString &name) {
        ImportAccount a;
        a.uuid = uuid;
        a.username = name;
        a.password = QStringLiteral("pw");
        return a;
    }
    // With prefix "n" and count 2 the titles are "n 0 😀" and "n 1 😀", with 1000 and 1001 as the
    // last number of the row. The emoji lies outside the basic plane, so titles are tested with
    // surrogate pairs. Prefixes need care within one space: "a" at index 11 and "a1" at index 1
    // both hand "a11" to uid.
    void seedNotes(const QString &space, int count, const QString &prefix) {
        QList<SqlStatement> rows;
        for (int i = 0; i < count; ++i)
            rows << importtest::kindRow<ZorvNote>(importtest::uid(prefix + QString::number(i)), 0, false, 1000 + i,
                                                  [&](ZorvNote &n) { n.title = prefix + QStringLiteral(" %1 😀").arg(i); });
        addRows(space, rows);
    }

    // Declared before the router so that the router is destroyed first, the same order TearDown
    // uses.
    std::unique_ptr<kit_test::KitWindow> window;
    std::unique_ptr<Router> router;
    std::map<QString, Routes::Builder> savedRoutes;
    ImportToastSink previousToast;
    std::function<QCoro::Task<bool>(QWidget *)> savedConfirm;
    QStringList toasts;
};

} // namespace zorv::mobile_import_test
