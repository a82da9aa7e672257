/*
 * Runs each test with a router of its own while it changes process-wide hooks, then puts those
 * hooks back. Setup makes the fixture's space the current one, saves the builders of the routes it
 * touches, and only then replaces routes, LAN switch and log sink. The push helper creates the
 * window and router on first use and waits for a page of the asked type; tests then tap through it
 * and read the recorded extras, switches and log lines. Teardown closes the router and window
 * before it restores the LAN hook and the builders.
 */
#pragma once
// The phone space pages' tests: the space settings fixture (a real configuration store and
// space, an in-memory secret store, the fake maker server) with a router in a 390 × 844 window,
// the phone space routes installed and plain stand-ins for the pages they lead to.
#include "../space_settings/space_settings_fixture.h"

#include "core/route/routes.h"
#include "parts/space/mobile_space_common.h"
#include "features/settings/mobile/space/mobile_space_routes.h"
#include "kit/desktop/desktop_text_field.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QUuid>
#include <QVBoxLayout>

#include <map>
#include <memory>

namespace zorv::mobile_space_test {

using namespace std::chrono_literals;

class MobileSpaceTest : public space_test::SpaceSettingsTest {
protected:
    static inline const char *kStandIns[] = {"/mobile", "/mobile/login", "/mobile/import/source"};
    static inline const char *kOwn[] = {"/mobile/space/create", "/mobile/space/list", "/mobile/space/detail",
                                        "/mobile/space/key-detail", "/mobile/space/server-config"};
    void SetUp() override {
        SpaceSettingsTest::SetUp();
        test::run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
        // Both lists are saved before the first setBuilder or install call; saved later, the map
        // would hold this test's builders, and teardown would put those back.
        for (const char *p : kStandIns)
            keep(QString::fromUtf8(p));
        for (const char *p : kOwn)
            keep(QString::fromUtf8(p));
        for (const char *p : kStandIns) {
            const QString path = QString::fromUtf8(p);
            Routes::setBuilder(path, [this, path](QWidget *, const RouteState &state) -> QWidget * {
                extras.append({path, state.extra});
                auto *label = new QLabel(path);
                label->setObjectName(QStringLiteral("StandIn"));
                return label;
            });
        }
        installMobileSpaceRoutes();
        savedLan = MobileSpaceSwitch::lanSwitchSpace();
        // The hook is shared state that outlives the fixture and the lambda captures this, so
        // TearDown must put savedLan back.
        MobileSpaceSwitch::lanSwitchSpace() = [this](QString id) -> QCoro::Task<> {
            lanSwitches.append(id);
            co_return;
        };
        previousSink = LogUtil::setSink([this](const QString &line) { console << line; });
    }
    void TearDown() override {
        LogUtil::setSink(previousSink);
        router.reset();
        window.reset();
        // Objects given to deleteLater() normally wait for an event loop; sending their events
        // here ends them while the LAN hook and route builders are still the test's.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MobileSpaceSwitch::lanSwitchSpace() = savedLan;
        for (const auto &[p, b] : savedRoutes)
            Routes::setBuilder(p, b);
        SpaceSettingsTest::TearDown();
    }
    void keep(const QString &path) {
        const Routes::Builder *b = Routes::builder(path);
        // A path with no builder is stored as an empty Builder, so that TearDown writes back an
        // empty one and not the test's.
        savedRoutes[path] = b ? *b : Routes::Builder();
    }
    // A router at "/mobile" with a page pushed above it.
    template <class Page>
    Page *push(const QString &location, const QVariant &extra = QVariant()) {
        openWindow(QSize(390, 844));
        // Later pushes in the same test reuse this router and stack on its pages; a test that
        // resets router and window gets a fresh pair here.
        if (!router) {
            router = std::make_unique<Router>(QStringLiteral("/mobile"));
            router->setCurrentSpaceIdProvider([] { return SpaceConfigService::instance().getCurrentSpaceId(); });
            auto *box = new QVBoxLayout(&window->window);
            box->setContentsMargins(0, 0, 0, 0);
            box->addWidget(router->view(&window->window));
            window->settle();
        }
        // A page still open as the case ends answers once the router has gone, after the fixture:
        // the answer lives apart from it.
        fireAndForget([](Router *to, QString l, QVariant x, std::shared_ptr<QVariant> answer) -> QCoro::Task<> {
            // Everything the coroutine needs comes in as a parameter, which lives in its frame;
            // captures would die with the temporary lambda while push() is still waiting.
            const QVariant result = co_await to->push(l, x);
            *answer = result;
        }(router.get(), location, extra, lastResult));
        Page *page = nullptr;
        // EXPECT and not ASSERT, as a function that returns a value cannot hold a fatal assertion;
        // after a timeout page is null, and the caller has to check it.
        EXPECT_TRUE(test::waitUntil([&] {
            page = qobject_cast<Page *>(router->view()->currentPage());
            return page != nullptr;
        }));
        window->settle();
        return page;
    }
    QString shownPath() const {
        auto *label = router ? qobject_cast<QLabel *>(router->view()->currentPage()) : nullptr;
        return label ? label->text() : QString();
    }
    void press(QWidget *w) {
        window->settle();
        ASSERT_TRUE(w);
        // Scrolled into view, as a finger would first scroll to it.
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
    void typeInto(DesktopTextField *field, const QString &text) {
        window->click(field->edit());
        typeText(field->edit(), text);
        window->settle();
    }
    QString addSpace(const QString &name, std::optional<QString> type, std::optional<QString> server,
                     std::optional<QString> key, std::optional<Moment> created) {
        SpaceConfig c;
        c.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        c.name = name;
        c.storagePath = spaceDir.path() + u'/' + *c.uuid;
        c.serverType = std::move(type);
        c.serverConfig = std::move(server);
        c.keyConfig = std::move(key);
        c.createTime = created;
        test::run(SpaceConfigService::instance().addConfig(c));
        if (!created)
            clearCreateTime(*c.uuid);
        return *c.uuid;
    }
    // The store dates every space it adds; an entry of an older list may have no date.
    static void clearCreateTime(const QString &uuid) {
        const std::optional<Json> raw = configService().readRaw(SpaceConfigService::kConfigListKey);
        // The value is a JSON string that itself holds the list as JSON text, hence the second
        // parse here and the dump back into a QString below.
        ASSERT_TRUE(raw && raw->is_string());
        Json list = Json::parse(raw->get<std::string>());
        for (Json &e : list)
            if (e.is_object() && e.value("uuid", std::string()) == uuid.toStdString())
                e["createTime"] = nullptr;
        configService().writeConfig<QString>(SpaceConfigService::kConfigListKey, QString::fromStdString(list.dump()));
    }
    bool consoleHas(const QString &part) const { return console.join(u'\n').contains(part); }

    std::unique_ptr<Router> router;
    std::map<QString, Routes::Builder> savedRoutes;
    std::function<QCoro::Task<>(QString)> savedLan;
    LogUtil::Sink previousSink;
    QStringList lanSwitches;
    QStringList console;
    QList<std::pair<QString, QVariant>> extras;
    std::shared_ptr<QVariant> lastResult = std::make_shared<QVariant>();
};

} // namespace zorv::mobile_space_test
