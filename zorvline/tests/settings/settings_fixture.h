#pragma once
// The settings window over a real current space: a test window with its toast layer, the
// window opened through SettingsView::show and closed again, and helpers to find its parts.
#include "../desktop_kit/kit_test_window.h"
#include "../service/service_fixture.h"

#include "core/config/config_service.h"
#include "features/ai/service/impl/ai_config_service.h"
#include "core/space/space_config_service.h"
#include "core/version/app_version_service.h"
#include "features/settings/desktop/settings_controller.h"
#include "features/settings/desktop/settings_view.h"
#include "kit/settings/settings_controls.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_text.h"
#include "zorv_ui/popup_overlay.h"
#include "zorv_ui/toast_overlay.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QTest>

#include <memory>

namespace zorv::settings_test {

using namespace std::chrono_literals;

class SettingsTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        test::run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
        SettingsToast::shown().clear();
        AppVersionService::instance().resetForTests();
    }
    void TearDown() override {
        closeSettings();
        window.reset();
        AppVersionService::instance().resetForTests();
        // The space's configuration service finishes opening its database before it goes.
        test::run(AIConfigServiceImpl::instance(spaceId).getAllConfigs());
        AIConfigServiceImpl::resetForTests();
        ServiceTest::TearDown();
    }
    // A window of that size with a toast layer.
    kit_test::KitWindow &openWindow(QSize size = QSize(1200, 800), Brightness brightness = Brightness::light) {
        window = std::make_unique<kit_test::KitWindow>(size, brightness);
        new ui::ToastOverlay(&window->window);
        return *window;
    }
    // Opens the settings window (on a test window of 1200 x 800 unless one is open) and waits for its first page.
    SettingsView *openSettings(std::optional<QString> category = std::nullopt) {
        if (!window)
            openWindow();
        fireAndForget(SettingsView::show(&window->window, category));
        EXPECT_TRUE(test::waitUntil([] { return SettingsView::current() && SettingsView::current()->page(); }));
        window->settle();
        return SettingsView::current();
    }
    void closeSettings() {
        if (SettingsView *v = SettingsView::current())
            closeDesktopDialog(v);
        test::waitUntil([] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !SettingsView::current();
        }, 5s);
    }
    SettingsController *controller() const {
        return SettingsView::current() ? SettingsView::current()->settingsController() : nullptr;
    }
    // Selects a category the way the sidebar does, and waits for its page.
    QWidget *select(const QString &category) {
        SettingsView *v = SettingsView::current();
        window->click(v->row(category));
        EXPECT_TRUE(test::waitUntil([&] { return v->pageCategory() == category && v->page(); }));
        window->settle();
        return v->page();
    }
    bool toasted(const QString &text) const { return SettingsToast::shown().contains(text); }
    bool waitToast(const QString &text, std::chrono::milliseconds limit = 10s) const {
        return test::waitUntil([&] { return toasted(text); }, limit);
    }
    // The first visible child of a type (the settings window's pages are inside the test window).
    template <typename W>
    W *find(const QString &name = {}) const {
        for (W *w : window->window.findChildren<W *>(name))
            if (w->isVisible())
                return w;
        return nullptr;
    }
    DesktopButton *button(const QString &label) const {
        for (DesktopButton *b : window->window.findChildren<DesktopButton *>())
            if (b->isVisible() && (b->settings().label == label || b->toolTip() == label))
                return b;
        return nullptr;
    }
    std::unique_ptr<kit_test::KitWindow> window;
};

} // namespace zorv::settings_test
