#pragma once
// The space settings' tests: a real configuration store and space (ServiceTest), an
// in-memory secret store, a documents folder of their own, the fake maker server as
// the API server and a test window with a toast layer.
#include "../desktop_kit/kit_test_window.h"
#include "../service/service_fixture.h"

#include "core/config/config_service.h"
#include "fake_maker_server/fake_maker_server.h"
#include "core/space/space_config_service.h"
#include "core/space/space_util.h"
#include "features/account/service/user_service.h"
#include "features/settings/ui/space/create/space_create_controller.h"
#include "kit/settings/settings_controls.h"
#include "features/account/ui/account_session.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "zorv_ui/mvc_view.h"
#include "zorv_ui/toast_overlay.h"

#include <QDir>
#include <QDirIterator>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <memory>

namespace zorv::space_test {

using namespace std::chrono_literals;

class SpaceSettingsTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        SpaceUtil::setDocumentsDirForTests(documents.path());
        configService().writeConfig<QString>(UserServiceImpl::kApiServerUrlKey, maker.baseUrl());
        userCacheService().resetForTests();
        SettingsToast::shown().clear();
        savedPicker = SpaceCreateController::folderPicker();
    }
    void TearDown() override {
        SpaceCreateController::folderPicker() = savedPicker;
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        test::waitUntil([] { return userCacheService().pendingBuildCount() == 0; });
        userCacheService().resetForTests();
        SpaceUtil::setDocumentsDirForTests(QString());
        ServiceTest::TearDown();
    }
    kit_test::KitWindow &openWindow(QSize size = QSize(1000, 760)) {
        if (!window) {
            window = std::make_unique<kit_test::KitWindow>(size);
            new ui::ToastOverlay(&window->window);
        }
        return *window;
    }
    // A controller on a bare view in the test window, opened as a screen opens it.
    template <class C>
    C *mount(C *controller) {
        openWindow();
        auto *view = new ui::MvcView(controller, &window->window);
        controller->setParent(view);
        view->mount();
        view->show();
        return controller;
    }
    // Takes the shown toasts away (a toast over a button takes its click, as the user sees).
    void dismissToasts() {
        if (window)
            if (auto *overlay = window->window.findChild<ui::ToastOverlay *>())
                overlay->dismissAll();
    }
    bool waitToast(const QString &text, std::chrono::milliseconds timeout = 10s) {
        return test::waitUntil([&] { return SettingsToast::shown().contains(text); }, timeout);
    }
    bool waitToastStartingWith(const QString &prefix, std::chrono::milliseconds timeout = 10s) {
        return test::waitUntil(
            [&] {
                for (const QString &t : SettingsToast::shown())
                    if (t.startsWith(prefix))
                        return true;
                return false;
            },
            timeout);
    }
    // Every file under a folder whose path holds the text.
    static QStringList pathsContaining(const QString &root, const QString &part) {
        QStringList out;
        QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            if (p.contains(part))
                out << p;
        }
        return out;
    }
    // The configuration store's files, read as bytes once the store has closed (and written them).
    QByteArray configBytes() const {
        configService().resetForTests();
        QByteArray all;
        QDirIterator it(configDir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                all += f.readAll();
        }
        test::run(configService().init(configDir.path()));
        return all;
    }
    // The visible widget of that type and name in the test window (a closed dialog may linger).
    template <class W = QWidget>
    W *visibleChild(const QString &name) const {
        W *found = nullptr;
        if (window)
            for (W *w : window->window.findChildren<W *>(name))
                if (w->isVisible())
                    found = w;
        return found;
    }
    // Types the text as key presses, one per character (a surrogate pair is one press).
    static void typeText(QWidget *target, const QString &text) {
        target->setFocus();
        for (qsizetype i = 0; i < text.size(); ++i) {
            const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            const QString key = text.mid(i, n);
            i += n - 1;
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, key);
            QCoreApplication::sendEvent(target, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, key);
            QCoreApplication::sendEvent(target, &release);
        }
    }
    AccountRecord signIn(const QString &email, const QString &password, const QString &userName = {}) {
        maker.addEmailAccount(email, password, userName);
        const AccountSession::SignInResult r = test::run(AccountSession::signIn(email, password));
        EXPECT_TRUE(r.account);
        return r.account.value_or(AccountRecord{});
    }

    QTemporaryDir documents;
    test::FakeMakerServer maker;
    std::unique_ptr<kit_test::KitWindow> window;
    std::function<QString(QWidget *)> savedPicker;
};

} // namespace zorv::space_test
