// The e-mail authentication against the fake maker server: the account and
// password flows with mailed codes, refusals, failures that answer none or
// false, and sent passwords that never reach a log line or an error text.
#include "fake_maker_server/fake_maker_server.h"
#include "testsupport/test_support.h"
#include "zorvline_client/client.h"
#include "zorvline_client/email_auth.h"
#include "zorvline_client/session_manager.h"

#include <gtest/gtest.h>

using namespace zorv;
using zorv::test::FakeMakerServer;
using zorv::test::FakeReply;
using zorv::test::FakeRequest;

namespace {

class EmailAuthKeyStorage : public KeyStorage {
public:
    QCoro::Task<std::optional<QString>> getString(QString key) override {
        auto it = values.find(key);
        co_return it == values.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    QCoro::Task<> setString(QString key, QString value) override {
        if (failWrites)
            throw std::runtime_error("the keyring is locked");
        values[key] = value;
        co_return;
    }
    QCoro::Task<> remove(QString key) override {
        values.erase(key);
        co_return;
    }
    std::map<QString, QString> values;
    bool failWrites = false;
};

class EmailAuthTest : public ::testing::Test {
protected:
    void SetUp() override { connect(server.baseUrl()); }
    void connect(const QString &url) {
        storage = std::make_shared<EmailAuthKeyStorage>();
        keys = std::make_shared<StoredKeyManager>(storage);
        client = std::make_unique<Client>(url, keys, ClientOptions{std::chrono::milliseconds(3000),
                                                                   std::chrono::milliseconds(1500)});
        session = std::make_unique<SessionManager>(client->modules.auth, keys, storage);
        auth = std::make_unique<EmailAuth>(client->modules.auth);
    }
    template <class T>
    T run(QCoro::Task<T> &&task) {
        return zorv::test::run(std::move(task));
    }
    const FakeRequest &lastRequest() const { return server.requests().last(); }

    FakeMakerServer server;
    std::shared_ptr<EmailAuthKeyStorage> storage;
    std::shared_ptr<StoredKeyManager> keys;
    std::unique_ptr<Client> client;
    std::unique_ptr<SessionManager> session;
    std::unique_ptr<EmailAuth> auth;
};

} // namespace

TEST_F(EmailAuthTest, AnAccountIsRequestedValidatedAndSignedIntoWithItsKeyKept) {
    const QString email = QStringLiteral("李雷@例子.cn");
    const QString password = QStringLiteral("密码 pass 🙂 ");
    EXPECT_TRUE(run(auth->createAccountRequest(email, email, password)));
    EXPECT_EQ(lastRequest().path, QStringLiteral("auth.email"));
    EXPECT_EQ(lastRequest().body, QByteArray(R"({"userName":")") + email.toUtf8() + R"(","email":")" + email.toUtf8() +
                                      R"(","password":")" + password.toUtf8() + R"(","method":"createAccountRequest"})");
    const QString code = server.lastMailedCode(email, QStringLiteral("createAccount"));
    ASSERT_EQ(code.size(), 6);

    // A wrong code, then the right one for another address, give nothing.
    EXPECT_FALSE(run(auth->createAccount(email, QStringLiteral("000000"))));
    EXPECT_FALSE(run(auth->createAccount(QStringLiteral("other@example.org"), code)));
    const std::optional<AccountRecord> created = run(auth->createAccount(email, code));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->email, email);
    EXPECT_EQ(created->userName, email);
    EXPECT_EQ(lastRequest().body, QByteArray(R"({"email":")") + email.toUtf8() + R"(","verificationCode":")" +
                                      code.toUtf8() + R"(","method":"createAccount"})");
    // A code is good once.
    EXPECT_FALSE(run(auth->createAccount(email, code)));
    EXPECT_FALSE(session->isSignedIn());

    // The password as typed, trailing blank included.
    EXPECT_FALSE(run(auth->authenticate(*session, email, password.trimmed())));
    EXPECT_FALSE(session->isSignedIn());
    EXPECT_TRUE(storage->values.empty());
    const std::optional<AccountRecord> user = run(auth->authenticate(*session, email, password));
    ASSERT_TRUE(user);
    EXPECT_EQ(user->id, created->id);
    ASSERT_TRUE(session->signedInUser());
    EXPECT_EQ(*session->signedInUser(), *user);
    // The key the server handed out is kept and goes with the next calls.
    const QString key = storage->values.at(keys->keyName());
    EXPECT_TRUE(key.startsWith(QString::number(user->id) + u':'));
    EXPECT_TRUE(server.account.accountsByKey.count(key));
    EXPECT_FALSE(run(client->zorvUser.getUserInfo()));
    EXPECT_EQ(lastRequest().key(), key);
}

TEST_F(EmailAuthTest, APasswordIsResetWithTheMailedCodeOnly) {
    server.addEmailAccount(QStringLiteral("ann@example.org"), QStringLiteral("old-password"));
    EXPECT_FALSE(run(auth->startPasswordReset(QStringLiteral("nobody@example.org"))));
    EXPECT_TRUE(server.lastMailedCode(QStringLiteral("nobody@example.org")).isEmpty());
    EXPECT_TRUE(run(auth->startPasswordReset(QStringLiteral("ann@example.org"))));
    const QString first = server.lastMailedCode(QStringLiteral("ann@example.org"), QStringLiteral("resetPassword"));
    EXPECT_TRUE(run(auth->startPasswordReset(QStringLiteral("ann@example.org"))));
    const QString second = server.lastMailedCode(QStringLiteral("ann@example.org"));
    ASSERT_NE(first, second);

    const struct {
        const char *what;
        QString code;
        QString password;
        bool expired;
        bool answer;
    } cases[] = {
        {"an unknown code", QStringLiteral("999999"), QStringLiteral("new-password"), false, false},
        {"a new password under 8 characters", second, QStringLiteral("1234567"), false, false},
        {"an expired code", first, QStringLiteral("new-password"), true, false},
        {"the open code", second, QStringLiteral("new-password"), false, true},
        {"the used code", second, QStringLiteral("other-password"), false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (test::FakeMailedCode &m : server.account.mailedCodes)
            if (m.code == c.code)
                m.expired = c.expired;
        EXPECT_EQ(run(auth->finishPasswordReset(c.code, c.password)), c.answer);
    }
    EXPECT_EQ(lastRequest().body, QByteArray(R"({"verificationCode":")") + second.toUtf8() +
                                      R"(","newPassword":"other-password","method":"finishPasswordReset"})");
    EXPECT_FALSE(run(auth->authenticate(*session, QStringLiteral("ann@example.org"), QStringLiteral("old-password"))));
    EXPECT_TRUE(run(auth->authenticate(*session, QStringLiteral("ann@example.org"), QStringLiteral("new-password"))));
}

TEST_F(EmailAuthTest, RefusedRequestsAnswerNo) {
    server.addEmailAccount(QStringLiteral("taken@example.org"), QStringLiteral("password-1"));
    const struct {
        QString email;
        QString password;
    } refused[] = {
        {QString(), QStringLiteral("password-1")},
        {QStringLiteral("no-at-sign"), QStringLiteral("password-1")},
        {QStringLiteral(" padded@example.org"), QStringLiteral("password-1")},
        {QStringLiteral("short@example.org"), QStringLiteral("1234567")},
        {QStringLiteral("taken@example.org"), QStringLiteral("password-2")},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.email.toStdString());
        EXPECT_FALSE(run(auth->createAccountRequest(c.email, c.email, c.password)));
    }
    EXPECT_TRUE(server.account.mailedCodes.empty());
    EXPECT_FALSE(run(auth->authenticate(*session, QStringLiteral("taken@example.org"), QStringLiteral("password-2"))));
    EXPECT_FALSE(run(auth->authenticate(*session, QStringLiteral("TAKEN@example.org"), QStringLiteral("password-1"))));
    EXPECT_FALSE(session->isSignedIn());
}

TEST_F(EmailAuthTest, FailuresAnswerNoneOrNoAndSignNobodyIn) {
    server.addEmailAccount(QStringLiteral("ann@example.org"), QStringLiteral("password-1"));
    const struct {
        const char *what;
        FakeReply reply;
    } answers[] = {
        {"a server error", FakeReply::raw("broken", 500)},
        {"no JSON", FakeReply::raw("<html>", 200, "text/html")},
        {"a text for yes", FakeReply::json("yes")},
        {"a sign-in without a key", FakeReply::json(Json{{"user", Json{{"id", 1}}}})},
        {"a sign-in with an empty key", FakeReply::json(Json{{"key", ""}, {"user", Json{{"id", 1}}}})},
        {"a sign-in without an account", FakeReply::json(Json{{"key", "1:k"}})},
        {"an account of the wrong shape", FakeReply::json(Json{{"key", "1:k"}, {"user", Json{{"id", "one"}}}})},
        {"no answer in time", FakeReply::stalled()},
    };
    for (const auto &c : answers) {
        SCOPED_TRACE(c.what);
        server.setOverride([reply = c.reply](const FakeRequest &) { return reply; });
        EXPECT_FALSE(run(auth->authenticate(*session, QStringLiteral("ann@example.org"), QStringLiteral("password-1"))));
        EXPECT_FALSE(run(auth->createAccountRequest(QStringLiteral("b@c.d"), QStringLiteral("b@c.d"), QStringLiteral("password-1"))));
        EXPECT_FALSE(run(auth->createAccount(QStringLiteral("b@c.d"), QStringLiteral("123456"))));
        EXPECT_FALSE(run(auth->startPasswordReset(QStringLiteral("ann@example.org"))));
        EXPECT_FALSE(run(auth->finishPasswordReset(QStringLiteral("123456"), QStringLiteral("password-2"))));
        EXPECT_FALSE(session->isSignedIn());
        EXPECT_TRUE(storage->values.empty());
    }
    server.setOverride({});

    // A key that cannot be kept leaves nobody signed in.
    storage->failWrites = true;
    EXPECT_FALSE(run(auth->authenticate(*session, QStringLiteral("ann@example.org"), QStringLiteral("password-1"))));
    EXPECT_FALSE(session->isSignedIn());

    // Nothing listening at all.
    {
        FakeMakerServer gone;
        connect(gone.baseUrl());
    }
    EXPECT_FALSE(run(auth->authenticate(*session, QStringLiteral("ann@example.org"), QStringLiteral("password-1"))));
    EXPECT_FALSE(run(auth->startPasswordReset(QStringLiteral("ann@example.org"))));
}

// Told to, a call that got no answer at all throws, so that its caller can say so; every answer
// of the server, a refusal or an error page, still answers none.
TEST_F(EmailAuthTest, ACallWithoutAnAnswerThrowsWhenToldTo) {
    server.addEmailAccount(QStringLiteral("ann@example.org"), QStringLiteral("password-1"));
    auth->throwWhenUnanswered(true);
    const struct {
        const char *what;
        std::optional<FakeReply> reply;
        bool throws;
        bool timedOut;
    } cases[] = {
        {"a refusal", std::nullopt, false, false},
        {"a server error", FakeReply::raw("broken", 500), false, false},
        {"no answer in time", FakeReply::stalled(), true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.reply)
            server.setOverride([reply = *c.reply](const FakeRequest &) { return reply; });
        else
            server.setOverride({});
        try {
            EXPECT_FALSE(run(auth->authenticate(*session, QStringLiteral("ann@example.org"), QStringLiteral("wrong-pass"))));
            EXPECT_FALSE(c.throws);
        } catch (const ClientException &e) {
            EXPECT_TRUE(c.throws);
            EXPECT_EQ(e.statusCode(), 0);
            EXPECT_EQ(e.timedOut(), c.timedOut);
        }
    }
    server.setOverride({});
    {
        FakeMakerServer gone;
        connect(gone.baseUrl());
    }
    auth->throwWhenUnanswered(true);
    try {
        run(auth->startPasswordReset(QStringLiteral("ann@example.org")));
        ADD_FAILURE() << "nothing listens, yet it answered";
    } catch (const ClientException &e) {
        EXPECT_EQ(e.statusCode(), 0);
        EXPECT_FALSE(e.timedOut());
    }
}

TEST_F(EmailAuthTest, SentPasswordsAndCodesNeverReachALogLineOrAnErrorText) {
    // A server that echoes what it got, headers included, JSON escapes and all.
    server.setOverride([](const FakeRequest &r) { return FakeReply::raw(r.header("authorization") + " " + r.body, 400); });
    const QString password = QStringLiteral("p\"a\\ss 密码🙂");
    const QString code = QStringLiteral("424242");
    storage->values[keys->keyName()] = QStringLiteral("7:stored-key");
    zorv::test::LogCapture log;
    EXPECT_FALSE(run(auth->authenticate(*session, QStringLiteral("ann@example.org"), password)));
    EXPECT_FALSE(run(auth->createAccountRequest(QStringLiteral("a@b.c"), QStringLiteral("a@b.c"), password)));
    EXPECT_FALSE(run(auth->createAccount(QStringLiteral("a@b.c"), code)));
    EXPECT_FALSE(run(auth->finishPasswordReset(code, password)));
    std::optional<ClientException> failure;
    try {
        Json params{{"password", password.toStdString()}};
        run(client->modules.auth.callForJson(EmailAuth::kEndpoint, QStringLiteral("authenticate"), params));
    } catch (const ClientException &e) {
        failure = e;
    }
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->message().startsWith(QStringLiteral("Bad request: "))) << failure->what();
    EXPECT_TRUE(log.contains(QStringLiteral("auth.email.authenticate failed: Bad request"))) << log.text().toStdString();
    const QString escaped = QStringLiteral(R"(p\"a\\ss 密码🙂)");
    for (const QString &secret : {password, escaped, code, QStringLiteral("stored-key")}) {
        EXPECT_FALSE(log.contains(secret)) << secret.toStdString();
        EXPECT_FALSE(failure->message().contains(secret)) << secret.toStdString();
    }
    EXPECT_TRUE(log.contains(QStringLiteral("ann@example.org")));

    // A code that would straddle the cut of a long quoted body is blanked before the cut:
    // 476 + the 21 characters of {"verificationCode":" put it across character 500.
    server.setOverride([](const FakeRequest &r) { return FakeReply::raw(QByteArray(476, 'x') + r.body, 400); });
    zorv::test::LogCapture longLog;
    EXPECT_FALSE(run(auth->finishPasswordReset(QStringLiteral("918273"), QStringLiteral("abcdefghij-long-secret"))));
    EXPECT_TRUE(longLog.contains(QStringLiteral(R"({"verificationCode":"***)"))) << longLog.text().toStdString();
    EXPECT_FALSE(longLog.contains(QStringLiteral(R"({"verificationCode":"9)")));
}
