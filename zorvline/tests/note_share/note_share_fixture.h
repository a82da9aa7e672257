/*
 * Gives the share tests a client whose key lives in memory and whose requests go to a fake server
 * that a test can fill and question. SetUp() lets the base prepare its services, makes the test's
 * space the current one, then registers the key with the server and has CurrentUser hand out one
 * shared client for it. The clipboard starts with a known text, so a copy shows up as a change.
 */
#pragma once
// A space of its own and the fake maker server on 127.0.0.1, with a user signed in.
#include "../service/service_fixture.h"
#include "fake_maker_server/fake_maker_server.h"
#include "core/utils/current_user.h"
#include "zorvline_client/authentication_key_manager.h"
#include "zorvline_client/client.h"
#include "zorvline_shared/json.h"

#include <QApplication>
#include <QClipboard>

namespace zorv::sharetest {

class ShareTestKeyManager : public AuthenticationKeyManager {
public:
    explicit ShareTestKeyManager(QString key) : _key(std::move(key)) {}
    QCoro::Task<std::optional<QString>> get() override {
        std::optional<QString> copy = _key;
        co_return copy;
    }
    QCoro::Task<> put(QString key) override {
        _key = key;
        co_return;
    }
    QCoro::Task<> remove() override {
        _key.reset();
        co_return;
    }

private:
    std::optional<QString> _key;
};

class NoteShareTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        test::run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
        signIn();
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }
    void TearDown() override {
        // Cleared while server still exists and before the base takes its services down, so no
        // later test gets this client.
        CurrentUser::setClientProvider({});
        ServiceTest::TearDown();
    }
    void signIn() {
        server.account.usersByKey[QStringLiteral("k-1")] = Json{{"id", 1}, {"userId", 17}};
        auto client = std::make_shared<Client>(server.baseUrl(), std::make_shared<ShareTestKeyManager>(QStringLiteral("k-1")));
        CurrentUser::setClientProvider([client] { return client; });
    }
    void signOut() {
        // The provider stays set but answers a null client, unlike the empty provider that
        // TearDown() leaves.
        CurrentUser::setClientProvider([] { return std::shared_ptr<Client>(); });
    }
    int requestsOf(const QString &method) const {
        int n = 0;
        for (const test::FakeRequest &r : server.requests())
            n += r.rpcMethod == method ? 1 : 0;
        return n;
    }
    static QString clipboardText() { return QGuiApplication::clipboard()->text(); }

    test::FakeMakerServer server;
};

} // namespace zorv::sharetest
