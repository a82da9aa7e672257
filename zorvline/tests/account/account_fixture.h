#pragma once
// The account screens' tests: a real configuration store, an in-memory secret
// store, the fake maker server as the API server, a real window with a router
// of its own, a toast layer and the account routes.
#include "../desktop_kit/kit_test_window.h"

#include "core/config/config_service.h"
#include "fake_maker_server/fake_maker_server.h"
#include "core/route/routes.h"
#include "features/account/service/local_rpc_storage.h"
#include "features/account/service/user_service.h"
#include "kit/theme/theme_service.h"
#include "features/account/ui/account_form.h"
#include "features/account/ui/account_session.h"
#include "features/account/desktop/user_pages.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "zorv_ui/popup_overlay.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorv_ui/toast_overlay.h"
#include "zorvline_client/client.h"
#include "zorvline_client/session_manager.h"
#include "zorvline_shared/secret_store.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace zorv::accounttest {

using namespace std::chrono_literals;
using test::FakeMakerServer;
using test::FakeReply;
using test::FakeRequest;

inline const QString kAnn = QStringLiteral("ann@example.org");
inline const QString kAnnPassword = QStringLiteral("ann-password");
inline const QString kBob = QStringLiteral("bob@example.org");
inline const QString kKeyName = QStringLiteral("zorvline_authentication_key_production");

class AccountScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        configService().resetForTests();
        test::run(configService().init(dir.path()));
        configService().writeConfig<QString>(UserServiceImpl::kApiServerUrlKey, server.baseUrl());
        secrets = std::make_shared<MemorySecretStore>();
        SecretStore::setInstance(secrets);
        userCacheService().resetForTests();
        installUserPages();
    }
    void TearDown() override {
        closeWindow();
        EXPECT_TRUE(test::waitUntil([] { return userCacheService().pendingBuildCount() == 0; }));
        AccountSession::sessionBuilderForTests = {};
        userCacheService().resetForTests();
        configService().resetForTests();
    }

    // A window of that size with a router of its own starting at the location.
    void openWindow(QSize size = QSize(1000, 760), const QString &location = QStringLiteral("/note")) {
        window = std::make_unique<kit_test::KitWindow>(size);
        toastLayer = new ui::ToastOverlay(&window->window);
        router = std::make_unique<Router>(location);
        router->setCurrentSpaceIdProvider([] { return QStringLiteral("account-test-space"); });
        routerView = router->view(&window->window);
        routerView->setGeometry(QRect(QPoint(), size));
        routerView->QWidget::show();
        toastLayer->raise();
        window->settle();
    }
    void closeWindow() {
        if (!window)
            return;
        window.reset();
        router.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The shown widget of a type: the topmost visible one.
    template <class W>
    W *shown() const {
        return window ? kit_test::shownInPopups<W>(window->window) : nullptr;
    }
    template <class W>
    W *waitShown(std::chrono::milliseconds timeout = 5s) {
        W *found = nullptr;
        test::waitUntil([&] { return (found = shown<W>()) != nullptr; }, timeout);
        if (found)
            window->settle();
        return found;
    }

    QStringList toasts() const {
        QStringList out;
        if (toastLayer)
            for (QWidget *t : toastLayer->toasts())
                if (auto *label = qobject_cast<QLabel *>(t))
                    out << label->text();
        return out;
    }
    bool waitToast(const QString &text, std::chrono::milliseconds timeout = 8s) {
        return test::waitUntil([&] { return toasts().contains(text); }, timeout);
    }
    void clearToasts() {
        if (toastLayer)
            toastLayer->dismissAll();
    }

    // Types the text as key presses, one per character (a surrogate pair is one press).
    static void type(QWidget *field, const QString &text) {
        QWidget *target = field->findChild<QLineEdit *>();
        if (!target)
            target = field->findChild<QPlainTextEdit *>();
        if (!target)
            target = field;
        target->setFocus();
        if (auto *plain = qobject_cast<QPlainTextEdit *>(target))
            target = plain->viewport();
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
    // Waits until the widget stays where it is: a field that lost its error line moves what is
    // under it, and a dialog that changed height is centred again a turn later.
    void settleAt(QWidget *w) {
        QPoint last(-1, -1);
        for (int i = 0; i < 50; ++i) {
            window->settle();
            const QPoint now = window->centreOf(w);
            if (now == last)
                return;
            last = now;
        }
    }
    void press(QWidget *button) {
        settleAt(button);
        window->click(button);
    }

    // Signs in through the screens' own path and waits for it.
    AccountRecord signInAs(const QString &email, const QString &password) {
        const AccountSession::SignInResult r = test::run(AccountSession::signIn(email, password));
        EXPECT_TRUE(r.account) << email.toStdString();
        return r.account.value_or(AccountRecord{});
    }
    std::optional<AccountRecord> currentAccount() const { return AccountSession::currentAccount(); }
    // The key kept for an e-mail's sign-in, none when none.
    std::optional<QString> storedKey(const QString &email) {
        const QString slot = LocalRpcStorage::prefixFor(UserServiceImpl::apiServerUrl(), email) + u'-' + kKeyName;
        return test::run(secrets->read(slot));
    }
    static Json storedLoginInfo() {
        const QString text =
            configService().readConfig<QString>(UserServiceImpl::kLoginInfoKey, QString()).value_or(QString());
        return text.isEmpty() ? Json() : Json::parse(text.toStdString());
    }
    int emailCalls(const QString &method) const { return server.callCount(QStringLiteral("auth.email"), method); }

    QTemporaryDir dir;
    FakeMakerServer server;
    std::shared_ptr<MemorySecretStore> secrets;
    std::unique_ptr<kit_test::KitWindow> window;
    QPointer<ui::ToastOverlay> toastLayer;
    std::unique_ptr<Router> router;
    QPointer<RouterView> routerView;
};

// Replaces a route's builder while it lives.
struct AccountRouteStub {
    AccountRouteStub(QString pattern, Routes::Builder builder) : _pattern(std::move(pattern)) {
        if (const Routes::Builder *old = Routes::builder(_pattern))
            _old = *old;
        Routes::setBuilder(_pattern, std::move(builder));
    }
    ~AccountRouteStub() { Routes::setBuilder(_pattern, _old); }
    QString _pattern;
    Routes::Builder _old;
};

} // namespace zorv::accounttest
