// The skill shop client against the test shop server on 127.0.0.1 over TLS: envelopes and
// records, the query it sends, the session's authorization on the shop's origin only, and
// downloads (progress, https only, the size cap, the save path replaced, never written through).
#include "../../service/trickle_https_server.h"
#include "features/ai/service/skill_shop/skill_shop_api.h"
#include "features/account/service/user_service.h"
#include "skill_shop_test_server.h"
#include "zorvline_client/authentication_key_manager.h"
#include "zorvline_client/session_manager.h"
#include "zorvline_shared/log_util.h"
#include "zorvline_shared/secret_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace zorv;
using namespace zorv::shoptest;

namespace {

// A file that cannot be opened reads as a marker text, so a comparison fails visibly instead of
// passing for an empty file.
QByteArray shopApiRead(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// What a call completed with: a page, or the failure's text.
struct ShopApiOutcome {
    std::optional<SkillShopPageResult> page;
    QString error;
    // Set for SkillShopHttpError alone. A refusal of the envelope or of a record leaves it empty
    // and fills just the error text, so a test can tell a transport failure from bad content.
    std::optional<SkillShopHttpError> http;
};

class SkillShopApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Cleared here and again in TearDown, so a session held by signIn does not carry over into
        // another test.
        userCacheService().resetForTests();
        // The sink captures this fixture, so TearDown must put the previous one back; a line
        // logged after the fixture is gone would otherwise be written into a dead list.
        previousSink = LogUtil::setSink([this](const QString &line) { console << line; });
    }
    void TearDown() override {
        LogUtil::setSink(previousSink);
        userCacheService().resetForTests();
    }
    // Runs the task to its end and turns an exception into a value, so the table tests can go
    // through expected failures without a try block for each row.
    ShopApiOutcome call(QCoro::Task<SkillShopPageResult> task) {
        ShopApiOutcome out;
        try {
            // If this throws, page stays empty, so a set page means success.
            out.page = test::run(std::move(task));
        } catch (const SkillShopHttpError &e) {
            // Handlers are tried in order, so the shop's own exception type has to come before the
            // general one; the other way round, kind and status would be lost to the tests.
            out.http = e;
            out.error = QString::fromUtf8(e.what());
        } catch (const std::exception &e) {
            out.error = QString::fromUtf8(e.what());
        }
        return out;
    }
    void answer(const Json &body) {
        // The body is captured by value because the handler runs later, when the request arrives,
        // and the caller's temporary is gone by then.
        shop.server.setOverride([body](const FakeRequest &) { return FakeReply::json(body); });
    }
    // The memory store is installed before the session is built, and the key is put before the
    // session is held, so a call made after signIn finds a session that already has its key.
    void signIn(const QString &key) {
        secrets = std::make_shared<MemorySecretStore>();
        SecretStore::setInstance(secrets);
        UserServiceImpl::RpcSession session = test::run(userCacheService().buildRpcSession(QStringLiteral("ann@example.org")));
        test::run(session.sessionManager->keyManager().put(key));
        userCacheService().holdRpcSession(session);
    }
    QByteArray lastAuthorization(const test::FakeMakerServer &server) const {
        // Keeps two cases apart: the marker means no request arrived at all, an empty value means
        // one arrived without the header.
        return server.requests().isEmpty() ? QByteArray("<none>") : server.requests().last().header("Authorization");
    }

    TestShopServer shop;
    // Built from the server's address, so it must stay declared after shop.
    ShopConfig config{shop.baseUrl()};
    std::shared_ptr<MemorySecretStore> secrets;
    QStringList console;
    LogUtil::Sink previousSink;
    QTemporaryDir dir;
};

} // namespace

TEST_F(SkillShopApiTest, EnvelopesAndRecordsAsTheServiceSendsThem) {
    // Three elements, two of them objects: the text is passed over and the number 7 is accepted as
    // a name, so the list case expects 2 items.
    const Json twoSkills = Json::array({Json{{"id", 1}, {"name", "pdf-tools"}}, Json{{"id", 2}, {"name", 7}}, "skipped"});
    struct Case {
        const char *what;
        bool search;
        Json body;
        int items; // -1: fails
        std::int64_t totalPages;
        // Left empty where the wording is not pinned down; the case then just needs some error
        // text.
        QString error;
    };
    // Pages are the total divided by the page size, rounded up: 45 by 20 gives 3, 45 by 15 gives
    // 3, and 45 without a size gives 5, so 10 is assumed. A total of 0 still counts as 1 page. A
    // missing code passes as success, while the text "0" does not. An array as data is accepted by
    // the list and refused by the search. Ids and page numbers in quotes fail the whole call.
    const QList<Case> cases = {
        {"array data on the list", false, {{"code", 0}, {"data", twoSkills}}, 2, 1, {}},
        {"array data on the search", true, {{"code", 0}, {"data", twoSkills}}, -1, 0,
         QStringLiteral("Exception: 搜索技能数据格式异常: data 字段类型 List")},
        {"empty page", false, {{"data", {{"list", Json::array()}, {"total", 0}}}}, 0, 1, {}},
        {"45 of 20", true, {{"data", {{"list", Json::array({Json{{"id", 3}}})}, {"total", 45}, {"page_size", 20}}}}, 1, 3, {}},
        {"45 without a page size", false, {{"data", {{"total", 45}}}}, 0, 5, {}},
        {"pageSize spelled the other way", false, {{"data", {{"total", 45}, {"pageSize", 15}}}}, 0, 3, {}},
        {"code 1 without message", false, {{"code", 1}}, -1, 0, QStringLiteral("Exception: 技能商店请求失败: 未知错误")},
        {"code 1 on the search", true, {{"code", 1}, {"message", "停机维护"}}, -1, 0,
         QStringLiteral("Exception: 搜索技能请求失败: 停机维护")},
        {"code \"0\" as text", false, {{"code", "0"}, {"data", {{"list", Json::array()}}}}, -1, 0,
         QStringLiteral("Exception: 技能商店请求失败: 未知错误")},
        {"body not an object", false, Json::array({1}), -1, 0, QStringLiteral("Exception: 技能商店数据格式异常: List")},
        {"data a number", false, {{"data", 3}}, -1, 0, QStringLiteral("Exception: 技能商店数据格式异常: data 字段类型 int")},
        {"an id in quotes", false, {{"data", {{"list", Json::array({Json{{"id", "5"}, {"name", "x"}}})}}}}, -1, 0, QString()},
        {"a page in quotes", false, {{"data", {{"list", Json::array()}, {"page", "1"}}}}, -1, 0, QString()},
    };
    for (const Case &c : cases) {
        answer(c.body);
        // Both endpoints read the same override, so the flag decides which parser and which
        // wording of the error is tested.
        const ShopApiOutcome out = call(c.search ? SkillShopApi::searchSkills(QStringLiteral("pdf"), 1)
                                                 : SkillShopApi::querySkills(std::nullopt, 1));
        if (c.items < 0) {
            EXPECT_FALSE(out.page) << c.what;
            if (!c.error.isEmpty()) {
                EXPECT_EQ(out.error, c.error) << c.what;
            }
            EXPECT_FALSE(out.error.isEmpty()) << c.what;
            continue;
        }
        // An assertion, not an expectation, because the next lines dereference the page.
        ASSERT_TRUE(out.page) << c.what << ": " << out.error.toStdString();
        EXPECT_EQ(out.page->items.size(), c.items) << c.what;
        EXPECT_EQ(out.page->totalPages, c.totalPages) << c.what;
    }
    // A text body.
    shop.server.setOverride([](const FakeRequest &) { return FakeReply::raw("维护中", 200, "text/plain"); });
    // Status 200 does not help a body that is not JSON: it is reported like any other non-object
    // body, with String as its type.
    EXPECT_EQ(call(SkillShopApi::querySkills(std::nullopt, 1)).error, QStringLiteral("Exception: 技能商店数据格式异常: String"));

    // The records: text forms, the author rule, attachments and times.
    answer({{"data",
             {{"list",
               Json::array({Json{{"id", 9}, {"name", 12}, {"author", ""}, {"user", {{"nickname", "阿明"}, {"username", "ming"}}},
                                 {"attachments", Json::array({Json{{"id", 1}, {"download_url", "https://a/x.zip"}, {"file_url", "https://b/y"},
                                                                   {"download_count", 1200}},
                                                              Json{{"id", 2}, {"file_url", "https://b/only.zip"}, {"download_count", 34}},
                                                              Json{{"id", 3}}, 5})},
                                 {"created_at", "2024-05-01T10:00:00+08:00"}, {"updated_at", "not a time"}},
                            Json{{"id", 10}, {"user", {{"username", "ming"}}}, {"created_at", "2024-05-01T10:00:00"}},
                            Json{{"id", 11}, {"user", "not an object"}}})}}}});
    // One answer carries the record variants: the first item has most of the odd fields, the other
    // two vary the user and the time.
    const ShopApiOutcome records = call(SkillShopApi::querySkills(std::nullopt, 1));
    ASSERT_TRUE(records.page) << records.error.toStdString();
    const QList<SkillShopItem> &items = records.page->items;
    // Guards the indexing below; an item dropped by the parser would otherwise be read past the
    // end.
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].name, QStringLiteral("12"));
    // An empty author counts as none, and the user's nickname is taken ahead of the username. The
    // next item has just a username, and the last one has a user that is no object, which leaves
    // the author unset without failing the record.
    EXPECT_EQ(items[0].author, QStringLiteral("阿明"));
    EXPECT_EQ(items[1].author, QStringLiteral("ming"));
    EXPECT_EQ(items[2].author, std::nullopt);
    // Four elements went in; the bare number 5 is dropped, while the attachment with nothing but
    // an id is kept.
    ASSERT_EQ(items[0].attachments.size(), 3);
    // download_url wins over file_url, file_url fills in when it stands alone, and with neither
    // the url is empty.
    EXPECT_EQ(items[0].attachments[0].downloadUrl, QStringLiteral("https://a/x.zip"));
    EXPECT_EQ(items[0].attachments[1].downloadUrl, QStringLiteral("https://b/only.zip"));
    EXPECT_EQ(items[0].attachments[2].downloadUrl, QString());
    // The sum over the attachments, a missing count being 0: 1200 + 34 + 0 = 1234.
    EXPECT_EQ(items[0].downloadCount(), 1234);
    EXPECT_EQ(items[0].firstAttachment()->id, 1);
    EXPECT_FALSE(items[1].firstAttachment());
    ASSERT_TRUE(items[0].createdAt);
    // Times are shown in UTC: 10:00 at +08:00 becomes 02:00. The next item has no offset and is
    // read as UTC already, so it stays 10:00.
    EXPECT_EQ(formatSkillShopTime(*items[0].createdAt), QStringLiteral("2024-05-01 02:00:00"));
    EXPECT_EQ(formatSkillShopTime(*items[1].createdAt), QStringLiteral("2024-05-01 10:00:00"));
    // Unreadable time text leaves the field unset; the rest of the record still loads.
    EXPECT_FALSE(items[0].updatedAt);
    EXPECT_FALSE(items[0].installed);
    EXPECT_TRUE(items[0].withInstalled(true).installed);
    // Setting the flag and clearing it again must give an equal item, so withInstalled may not
    // disturb another field that the comparison covers.
    EXPECT_EQ(items[0].withInstalled(true).withInstalled(false), items[0]);
}

TEST_F(SkillShopApiTest, TheQuerySentAndFailuresOfTheService) {
    struct Case {
        bool search;
        std::optional<QString> keyword;
        std::optional<QString> sent; // none: no keyword parameter
    };
    // Just the empty keyword is left out of the query. A single blank is sent, and the blanks
    // around a keyword are kept, so nothing trims it. The last row also has an ampersand and
    // Chinese text, which must be escaped to arrive as one parameter.
    const QList<Case> cases = {
        {false, std::nullopt, std::nullopt},
        {false, QStringLiteral(""), std::nullopt},
        {false, QStringLiteral(" "), QStringLiteral(" ")},
        {true, QStringLiteral(""), std::nullopt},
        {true, QStringLiteral(" pdf & 工具 "), QStringLiteral(" pdf & 工具 ")},
    };
    for (const Case &c : cases) {
        // Without this the count of 1 and first() below would also see the requests of earlier
        // rows.
        shop.server.clearRequests();
        const ShopApiOutcome out = call(c.search ? SkillShopApi::searchSkills(c.keyword.value_or(QString()), 3)
                                                 : SkillShopApi::querySkills(c.keyword, 3));
        ASSERT_TRUE(out.page) << out.error.toStdString();
        ASSERT_EQ(shop.server.requests().size(), 1);
        const FakeRequest &r = shop.server.requests().first();
        EXPECT_EQ(r.path, c.search ? QStringLiteral("api/skills/search") : QStringLiteral("api/skills"));
        EXPECT_EQ(r.queryValue(QStringLiteral("page")), QStringLiteral("3"));
        EXPECT_EQ(r.queryValue(QStringLiteral("page_size")), QStringLiteral("20"));
        EXPECT_EQ(r.queryValue(QStringLiteral("keyword")), c.sent);
    }

    // The exception has to keep both the status and the body, since the message shown to the user
    // is taken from the body.
    shop.server.setOverride([](const FakeRequest &) { return FakeReply::json(Json{{"message", "服务器内部错误"}}, 500); });
    const ShopApiOutcome failed = call(SkillShopApi::querySkills(std::nullopt, 1));
    ASSERT_TRUE(failed.http);
    EXPECT_EQ(failed.http->kind, SkillShopFailureKind::badResponse);
    EXPECT_EQ(failed.http->status, 500);
    EXPECT_EQ(failed.http->jsonBody().value_or(Json())["message"], "服务器内部错误");
    // contains compares whole lines, so the full text of the log entry is fixed here; filter on
    // the next line matches a part, and the count shows that the response was logged once.
    EXPECT_TRUE(console.contains(QStringLiteral("[SkillShopApi] querySkills 请求失败: badResponse ") + failed.http->message));
    EXPECT_TRUE(console.filter(QStringLiteral("[SkillShopApi] querySkills 响应: 500 ")).size() == 1);

    shop.server.setOverride([](const FakeRequest &) { return FakeReply::stalled(); });
    // A copy of the shared settings. They are put back before the first assertion on the result,
    // because a failed ASSERT leaves the test and would let 300 ms apply to later tests.
    SkillShopApi::Timeouts saved = SkillShopApi::timeouts();
    SkillShopApi::timeouts().connect = std::chrono::milliseconds(300);
    SkillShopApi::timeouts().receive = std::chrono::milliseconds(300);
    const ShopApiOutcome stalled = call(SkillShopApi::searchSkills(QStringLiteral("x"), 1));
    SkillShopApi::timeouts() = saved;
    ASSERT_TRUE(stalled.http);
    // No answer headers ever come: the connect time-out ends it.
    EXPECT_EQ(stalled.http->kind, SkillShopFailureKind::connectionTimeout);

    // Starting a server and dropping it yields a port that was just free. The server is destroyed
    // as the lambda returns, so the connection below is refused, not left waiting.
    const quint16 closedPort = [] {
        TestShopServer gone;
        return gone.server.port();
    }();
    {
        ShopConfig nowhere(QStringLiteral("https://127.0.0.1:%1/api").arg(closedPort));
        const ShopApiOutcome refused = call(SkillShopApi::querySkills(std::nullopt, 1));
        ASSERT_TRUE(refused.http);
        EXPECT_EQ(refused.http->kind, SkillShopFailureKind::connectionError);
    }
}

TEST_F(SkillShopApiTest, AuthorizationGoesToTheShopOriginOnlyAndIsNeverLogged) {
    TestShopServer other; // another origin: another port of 127.0.0.1
    other.server.route("GET", QStringLiteral("files/elsewhere.zip"), [](const FakeRequest &) { return FakeReply::raw("PK", 200); });
    // Redirects to the other server, so the client's second request crosses origins and must drop
    // the header it sent with the first.
    shop.server.route("GET", QStringLiteral("files/moved.zip"),
                      [&other](const FakeRequest &) { return FakeReply::redirect(other.fileUrl(QStringLiteral("files/elsewhere.zip"))); });
    shop.server.route("GET", QStringLiteral("files/here.zip"), [](const FakeRequest &) { return FakeReply::raw("PK-here", 200); });
    // The case below asks for "/files/rel.zip" and the request arrives under api/: such a path is
    // appended to the base address, not resolved from the root of the host.
    shop.server.route("GET", QStringLiteral("api/files/rel.zip"), [](const FakeRequest &) { return FakeReply::raw("PK-rel", 200); });
    shop.server.route("GET", QStringLiteral("files/back.zip"), [this](const FakeRequest &) {
        return FakeReply::redirect(shop.fileUrl(QStringLiteral("files/here.zip")));
    });

    // Nobody signed in: no header anywhere.
    ASSERT_TRUE(call(SkillShopApi::querySkills(std::nullopt, 1)).page);
    EXPECT_EQ(lastAuthorization(shop.server), QByteArray());

    signIn(QStringLiteral("ann-secret-key"));
    const QByteArray expected = AuthenticationKeyManager::basicAuthorization(QStringLiteral("ann-secret-key"));
    ASSERT_TRUE(call(SkillShopApi::querySkills(std::nullopt, 1)).page);
    EXPECT_EQ(lastAuthorization(shop.server), expected);
    ASSERT_TRUE(call(SkillShopApi::searchSkills(QStringLiteral("a"), 1)).page);
    EXPECT_EQ(lastAuthorization(shop.server), expected);

    struct Case {
        const char *what;
        QString url;
        // The server that must receive the last request once redirects are followed; the header is
        // read there.
        test::FakeMakerServer *reached;
        QByteArray header;
    };
    const QList<Case> cases = {
        {"the shop's own file", shop.fileUrl(QStringLiteral("files/here.zip")), &shop.server, expected},
        {"a path relative to the shop's base", QStringLiteral("/files/rel.zip"), &shop.server, expected},
        {"another host", other.fileUrl(QStringLiteral("files/elsewhere.zip")), &other.server, QByteArray()},
        {"a redirect to another host", shop.fileUrl(QStringLiteral("files/moved.zip")), &other.server, QByteArray()},
        {"a redirect back to the shop", shop.fileUrl(QStringLiteral("files/back.zip")), &shop.server, expected},
    };
    for (const Case &c : cases) {
        // Both are cleared, so a header left from an earlier row cannot pass for this one's.
        shop.server.clearRequests();
        other.server.clearRequests();
        // The auth folder is not created by the test, so the first download has to make it; later
        // rows overwrite the same file.
        const QString save = dir.filePath(QStringLiteral("auth/file.zip"));
        EXPECT_EQ(test::run(SkillShopApi::downloadSkill(c.url, save)), save) << c.what;
        EXPECT_EQ(lastAuthorization(*c.reached), c.header) << c.what;
    }
    for (const QString &line : console) {
        EXPECT_FALSE(line.contains(QStringLiteral("ann-secret-key"))) << line.toStdString();
        // mid(6) cuts off "Basic " and leaves the encoded credential, which must not appear
        // either, even without its scheme.
        EXPECT_FALSE(line.contains(QString::fromLatin1(expected.mid(6)))) << line.toStdString();
    }
}

TEST_F(SkillShopApiTest, DownloadsStreamIntoTheSavePathOverHttpsOnly) {
    // The routes hold a reference to this local, so the downloads of pkg.zip have to happen within
    // this test.
    const QByteArray body(200000, 'k');
    shop.server.route("GET", QStringLiteral("files/pkg.zip"), [&body](const FakeRequest &) { return FakeReply::raw(body, 200); });
    shop.server.route("GET", QStringLiteral("files/plain.zip"),
                      [](const FakeRequest &) { return FakeReply::redirect(QStringLiteral("http://127.0.0.1:9/x.zip")); });
    shop.server.route("GET", QStringLiteral("files/missing.zip"), [](const FakeRequest &) { return FakeReply::raw("no", 404); });

    // Progress with a length, ending at 1; the file replaced in place.
    const QString save = dir.filePath(QStringLiteral("deep/新 文件夹/pkg.zip"));
    QDir().mkpath(QFileInfo(save).absolutePath());
    { QFile old(save); ASSERT_TRUE(old.open(QIODevice::WriteOnly)); old.write("old"); }
    std::vector<double> progress;
    EXPECT_EQ(test::run(SkillShopApi::downloadSkill(shop.fileUrl(QStringLiteral("files/pkg.zip")), save,
                                                    [&](double f) { progress.push_back(f); })),
              save);
    EXPECT_EQ(shopApiRead(save), body);
    // Needed before back(), which must not be called on an empty vector.
    ASSERT_FALSE(progress.empty());
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
    // Equal neighbours are allowed: progress may repeat a value but not go backwards.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // Hidden files are listed too, so a partial file left beside the finished one would show up.
    EXPECT_EQ(QDir(QFileInfo(save).absolutePath()).entryList(QDir::Files | QDir::Hidden), QStringList{"pkg.zip"});

    // No length: no progress at all.
    test::TrickleHttpsServer trickle(ShopTls::identity(), {4096, std::chrono::milliseconds(5), 40000});
    // Drops the fractions of the previous download, or the check for none would fail.
    progress.clear();
    const QString trickled = dir.filePath(QStringLiteral("trickle.zip"));
    test::run(SkillShopApi::downloadSkill(trickle.url(QStringLiteral("t.zip")), trickled, [&](double f) { progress.push_back(f); }));
    EXPECT_TRUE(progress.empty());
    // Nothing announced the length, so the size on disk is what shows that the body arrived whole.
    EXPECT_EQ(QFileInfo(trickled).size(), 40000);

    // A link at the save path is replaced, its target untouched.
    const QString outside = dir.filePath(QStringLiteral("outside.txt"));
    { QFile f(outside); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); f.write("mine"); }
    const QString linked = dir.filePath(QStringLiteral("linked.zip"));
    ASSERT_TRUE(QFile::link(outside, linked));
    test::run(SkillShopApi::downloadSkill(shop.fileUrl(QStringLiteral("files/pkg.zip")), linked));
    // Two checks for one rule: the path is now a file of its own, and the old target still holds
    // its text. Writing through the link would have put the package into outside.txt.
    EXPECT_FALSE(QFileInfo(linked).isSymLink());
    EXPECT_EQ(shopApiRead(outside), QByteArray("mine"));

    struct Case {
        const char *what;
        QString url;
        std::int64_t limit;
        // A prefix of the message. An empty one matches any text, so the 404 row requires just
        // that there is an error.
        QString error;
    };
    // The two http rows expect a refusal that names the scheme, not a failed connection. The caps
    // are hit in two ways: 200000 announced bytes against 100000, and a stream of 40000 without a
    // length against 10000, which can be noticed no sooner than while reading.
    const QList<Case> failures = {
        {"http", QStringLiteral("http://127.0.0.1:9/x.zip"), SkillShopApi::kMaxDownloadBytes, QStringLiteral("Exception: 只能从 https 地址下载")},
        {"a redirect to http", shop.fileUrl(QStringLiteral("files/plain.zip")), SkillShopApi::kMaxDownloadBytes,
         QStringLiteral("Exception: 只能重定向到 https 地址")},
        {"a length over the cap", shop.fileUrl(QStringLiteral("files/pkg.zip")), 100000, QStringLiteral("Exception: 文件超过")},
        {"a body over the cap without a length", trickle.url(QStringLiteral("t.zip")), 10000, QStringLiteral("Exception: 文件超过")},
        {"404", shop.fileUrl(QStringLiteral("files/missing.zip")), SkillShopApi::kMaxDownloadBytes, QString()},
    };
    for (const Case &c : failures) {
        const QString target = dir.filePath(QStringLiteral("failed/pkg.zip"));
        SkillShopApi::maxDownloadBytes() = c.limit;
        QString error;
        try {
            test::run(SkillShopApi::downloadSkill(c.url, target));
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        // Reached after a caught exception as well, so the small cap of one row does not spread to
        // the next or to other tests.
        SkillShopApi::maxDownloadBytes() = SkillShopApi::kMaxDownloadBytes;
        EXPECT_FALSE(error.isEmpty()) << c.what;
        EXPECT_TRUE(error.startsWith(c.error)) << c.what << ": " << error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(target)) << c.what;
        // Covers partial files under other names. A folder that was not created lists as empty
        // too, so either behaviour passes.
        EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("failed"))).entryList(QDir::Files | QDir::Hidden).isEmpty()) << c.what;
    }
    // Both ways of failing are logged: a refusal by the client itself, and an answer with an error
    // status.
    EXPECT_FALSE(console.filter(QStringLiteral("[SkillShopApi] downloadSkill 异常: ")).isEmpty());
    EXPECT_FALSE(console.filter(QStringLiteral("[SkillShopApi] downloadSkill 请求失败: badResponse")).isEmpty());
}
