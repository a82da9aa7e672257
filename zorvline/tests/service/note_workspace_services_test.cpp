/*
 * Exercises the note service's share calls and drawboard search, and the system font lookup,
 * without a real backend or host. For shares, signIn registers a key with an in-process server and
 * installs a client that carries that key; the service picks the client up through CurrentUser,
 * and the tests then read back the requests the server recorded. The client provider is shared
 * static state, so each share test sets it before calling the service and TearDown clears it. The
 * font test needs no server: it registers its own channel handler and counts how often it is
 * called.
 */
#include "service_fixture.h"
#include "fake_maker_server/fake_maker_server.h"
#include "features/note/service/note_service.h"
#include "features/note/service/system_font_service.h"
#include "core/utils/current_user.h"
#include "zorvline_client/authentication_key_manager.h"
#include "zorvline_client/client.h"
#include "zorvline_shared/platform_registry.h"

using namespace zorv;

namespace {
// Keeps the key in memory, so a client can authenticate without any key store. After remove() the
// optional is empty and get() answers with no key.
class FixedKeyManager : public AuthenticationKeyManager {
public:
    explicit FixedKeyManager(QString key) : _key(std::move(key)) {}
    QCoro::Task<std::optional<QString>> get() override {
        std::optional<QString> copy = _key; // co_return of a member may move out of it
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

class NoteSharesTest : public ServiceTest {
protected:
    // The provider holds a client bound to this test's server address. It is cleared before the
    // server member is destroyed, so no later test can pick that client up.
    void TearDown() override {
        CurrentUser::setClientProvider({});
        ServiceTest::TearDown();
    }
    void signIn() {
        // The server must know the same key the client sends. The userId 17 here is what the
        // created share is expected to carry.
        server.account.usersByKey[QStringLiteral("k-1")] = Json{{"id", 1}, {"userId", 17}};
        auto client = std::make_shared<Client>(server.baseUrl(), std::make_shared<FixedKeyManager>(QStringLiteral("k-1")));
        // Capturing the shared pointer by value keeps the client alive after signIn returns, until
        // the provider is replaced.
        CurrentUser::setClientProvider([client] { return client; });
    }
    NoteServiceImpl &notes() { return NoteServiceImpl::getInstance(spaceId); }
    test::FakeMakerServer server;
};
} // namespace

TEST_F(NoteSharesTest, SignedOutShareCallsMakeNoRequest) {
    // A provider that yields a null client is how being signed out looks to the service.
    CurrentUser::setClientProvider([] { return std::shared_ptr<Client>(); });
    ZorvNoteShare share;
    share.noteId = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
    EXPECT_FALSE(test::run(notes().createShare(share)));
    // Signed out is an outcome the caller can tell, not a silent success.
    for (const ZorvResponse &answer : {test::run(notes().updateShare(share)), test::run(notes().deleteShare({share.uuid}))}) {
        EXPECT_FALSE(answer.isSuccess());
        EXPECT_EQ(answer.message, NoteServiceImpl::kSignedOutMessage);
    }
    // Covers all three calls above: each has to stop before it reaches the network.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(NoteSharesTest, ShareBodiesReachTheServer) {
    signIn();
    ZorvNoteShare share;
    share.noteId = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
    share.isPublic = false;
    // The emoji lies outside the BMP and takes two UTF-16 units, so the comparison of the share
    // below also covers the conversion to UTF-8 and back.
    share.password = QStringLiteral("密码🙂");
    const auto created = test::run(notes().createShare(share));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->id, 1);
    EXPECT_EQ(created->userId, 17);
    ASSERT_EQ(server.requests().size(), 1);
    const test::FakeRequest &create = server.requests().last();
    EXPECT_EQ(create.path, QStringLiteral("zorvNoteShare"));
    EXPECT_EQ(create.rpcMethod, QStringLiteral("createShare"));
    EXPECT_EQ(create.param("share"), share.toJson());
    EXPECT_EQ(create.header("authorization"), AuthenticationKeyManager::basicAuthorization(QStringLiteral("k-1")));

    ZorvNoteShare changed = *created;
    changed.isPublic = true;
    EXPECT_TRUE(test::run(notes().updateShare(changed)).isSuccess());
    EXPECT_EQ(server.requests().last().rpcMethod, QStringLiteral("updateShare"));
    EXPECT_EQ(server.requests().last().param("share"), changed.toJson());
    // The share was created with isPublic false, so true here shows that the update was applied
    // under the same uuid.
    EXPECT_TRUE(test::run(notes().isPublic(share.uuid)));

    EXPECT_TRUE(test::run(notes().deleteShare({share.uuid, QStringLiteral("other")})).isSuccess());
    // The raw body is compared, not parsed JSON, so key order and the absence of spaces count too.
    // The unknown uuid "other" does not make the delete fail.
    const QString expectedBody = QStringLiteral(R"({"uuidList":[")") + share.uuid + QStringLiteral(R"(","other"],"method":"deleteShare"})");
    EXPECT_EQ(QString::fromUtf8(server.requests().last().body), expectedBody);
    EXPECT_FALSE(test::run(notes().queryShare(share.noteId)));
    // Nothing of the shares is kept locally or handed to the sync facade.
    EXPECT_TRUE(sent.isEmpty());

    // A share the server no longer has: its refusal reaches the caller.
    server.account.shares.clear();
    // A refusal comes back as an ordinary response with code and message, unlike the HTTP 503
    // further down, which makes the call throw.
    const ZorvResponse refused = test::run(notes().updateShare(changed));
    EXPECT_EQ(refused.code, 500);
    EXPECT_EQ(refused.message, QStringLiteral("no such share"));

    // A server failure ends the call with that error.
    server.rpc(QStringLiteral("zorvNoteShare"), QStringLiteral("updateShare"),
               [](const test::FakeRequest &) { return test::FakeReply::raw("down", 503); });
    EXPECT_ANY_THROW(test::run(notes().updateShare(changed)));
}

TEST_F(NoteSharesTest, DrawboardCandidatesSearchTheTrimmedKeyword) {
    auto note = [&](const char *title, const char *type) {
        ZorvNote n;
        n.title = QString::fromUtf8(title);
        n.noteType = QString::fromLatin1(type);
        return test::run(notes().createNote(n))->uuid;
    };
    const QString board = note("x 画板", "drawboard");
    const QString rich = note("x 笔记", "note");
    note("y", "note");
    const QString gone = note("x gone", "note");
    // The title matches the keyword, so only the deletion can keep this note out of the result.
    test::run(notes().deleteNote({gone}));
    QStringList found;
    for (const ZorvNote &n : test::run(notes().queryDrawboardNoteCandidates(QStringLiteral("  x "))))
        found << n.uuid;
    // Both lists are sorted because the order of the candidates is not part of what is checked.
    found.sort();
    QStringList expected{board, rich};
    expected.sort();
    EXPECT_EQ(found, expected);
}

TEST(SystemFontServiceTest, TheHostIsAskedOnlyWhenThePlatformAllows) {
    PlatformRegistry registry;
    int calls = 0;
    // Mixes padding, case variants, duplicates, an uncommon font and entries that are not strings.
    // Of the seven, " arial " and "ARIAL" become one "Arial", the two SimSun spellings become one,
    // and the rest drop out.
    Json answer = Json::array({" arial ", "SimSun", "Comic Sans MS", "ARIAL", 12, nullptr, "simsun"});
    registry.registerChannel(SystemFontService::kChannel, [&](const QString &method, const Json &) -> QCoro::Task<Json> {
        ++calls;
        EXPECT_EQ(method, SystemFontService::kMethod);
        co_return answer;
    });

    // A handler is registered, yet the count stays 0: the platform predicate is consulted before
    // the channel.
    SystemFontService byDefault(SystemFontService::defaultPlatformPredicate, &registry);
    EXPECT_TRUE(test::run(byDefault.loadCommonFontFamilies()).isEmpty());
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(test::run(SystemFontService::instance().loadCommonFontFamilies()).isEmpty());

    SystemFontService allowed([] { return true; }, &registry);
    EXPECT_EQ(test::run(allowed.loadCommonFontFamilies()), (QStringList{"Arial", "SimSun"}));
    EXPECT_EQ(calls, 1);
    // The handler captured answer by reference, so the next call returns this null. It has to give
    // an empty list, not an error.
    answer = nullptr; // no answer
    EXPECT_TRUE(test::run(allowed.loadCommonFontFamilies()).isEmpty());

    PlatformRegistry empty;
    SystemFontService noHandler([] { return true; }, &empty);
    EXPECT_TRUE(test::run(noHandler.loadCommonFontFamilies()).isEmpty());

    // Names come back in their canonical spelling and in alphabetical order: "verdana" goes in
    // first and comes out last as "Verdana".
    EXPECT_EQ(SystemFontService::filterCommonFontFamilies({"verdana", "Microsoft YaHei UI", "microsoft yahei", "KAITI"}),
              (QStringList{"KaiTi", "Microsoft YaHei", "Microsoft YaHei UI", "Verdana"}));
    EXPECT_EQ(SystemFontService::commonFontFamilies().size(), 24);
}
