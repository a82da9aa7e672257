// The server account importer against the fake maker server: sign-in and its stored
// session, counts, pages, file contents from the storage endpoint, and a server that
// answers badly or not at all.
#include "fake_maker_server/fake_maker_server.h"
#include "import_fixture.h"
#include "features/files/service/file/file_service.h"
#include "features/import_export/service/import/server_data_importer.h"
#include "features/sync/service/server_storage/zorvline_storage.h"
#include "zorvkeep/zorvkeep_config.h"

using namespace zorv;
using namespace zorv::importtest;
using zorv::test::FakeMakerServer;
using zorv::test::FakeReply;

namespace {

// What one import left behind, gathered from the importer's callbacks and its return value. totals
// stays empty when onTotalChanged is not called, which is how the count error test tells "no
// total" from a total of 0.
struct ServerRun {
    ImportResult result;
    QStringList logs; // "<level>|<message>"
    QStringList progress;
    QList<int> totals;
};

// Each test fills server with rows and stored bytes, runs the importer into target, then checks
// three sides: the collected log and progress lines, the requests the server recorded, and the
// rows and files in the space.
class ServerDataImporterTest : public ImportTest {
protected:
    void SetUp() override {
        ImportTest::SetUp();
        // The target space has a folder back end inside backEnd. The last test of this fixture
        // imports into current instead, to see what happens to downloads without one.
        target = addSpace(QStringLiteral("目标"), std::nullopt, QStringLiteral("file"),
                          QString::fromStdString(Json{{"basePath", backEnd.path().toStdString()}}.dump()));
        test::run(SpaceConfigService::instance().updateCurrentSpace(target));
        // The id the server gave the account is kept in accountId, because stored files are
        // registered under it and the official asset path contains it. The profile repeats it as
        // userId.
        test::FakeEmailAccount &a = server.addEmailAccount(QStringLiteral("me@example.org"), password);
        a.profile = Json{{"userId", a.id}};
        accountId = a.id;
    }
    // The account uuid is the same on each call, so two imports within one test are imports of the
    // same account. The session reuse test depends on that.
    ServerImportSource source(bool official = false) {
        ServerImportSource s;
        s.account.uuid = QStringLiteral("acc-1");
        s.account.server = server.baseUrl();
        s.account.username = QStringLiteral("me@example.org");
        s.account.password = password;
        s.account.isOfficial = official;
        return s;
    }
    // The callbacks are set before prepare(), so lines sent while preparing are collected too.
    // They write into out by reference, which works because importer is declared after out and is
    // destroyed first. An exception from prepare() or import() leaves this helper and fails the
    // test.
    ServerRun runImport(const ServerImportSource &s) {
        ServerRun out;
        ServerDataImporter importer(s, target);
        // The level goes in as its enum number. The expected lines use 0 for plain messages, 1 for
        // a file that is skipped or fails, 2 for a kind that is cut short and 3 for success.
        importer.onLog = [&](ImportLogLevel level, const QString &m) { out.logs << QString::number(int(level)) + u'|' + m; };
        importer.onProgress = [&](double, const QString &m) { out.progress << m; };
        importer.onTotalChanged = [&](int t) { out.totals << t; };
        test::run(importer.prepare());
        out.result = test::run(importer.import());
        return out;
    }
    // The uuid comes from i alone, so the same index is the same note on each call, and createTime
    // rises by one millisecond per index. The row is built with the note's own toJson(), which
    // keeps its field names in step with the class.
    static Json noteRow(int i) {
        ZorvNote n;
        n.uuid = uid(QStringLiteral("server note %1").arg(i));
        n.title = QStringLiteral("服务器笔记 %1 😀").arg(i);
        n.createTime = Moment::fromMillisecondsSinceEpoch(1700000000000 + i);
        return n.toJson();
    }
    // Indexes start at 0 on each call, so a second call in the same test would add the same uuids
    // again rather than new notes.
    void addNotes(int count) {
        for (int i = 0; i < count; ++i)
            server.account.rows["note"].push_back(noteRow(i));
    }
    // A file row on the server and its stored bytes.
    QString addServerFile(const QString &key, const QByteArray &bytes, const QString &name, std::optional<qint64> size = {}) {
        // The hash is taken from the real bytes, while size can be set apart from them to make a
        // record that disagrees with its content. Without it the row carries the true length.
        const QString uuid = uid(key);
        server.account.rows["file"].push_back(Json{{"uuid", uuid.toStdString()},
                                                   {"name", name.toStdString()},
                                                   {"path", "/server/path/" + name.toStdString()},
                                                   {"size", size.value_or(bytes.size())},
                                                   {"hash", sha256Of(bytes).toStdString()},
                                                   {"deleted", false}});
        // The bytes are stored under the base name while the row keeps the full name. For
        // "../../.bashrc" the row says just that, and the storage key ends in
        // "public/assets/.bashrc".
        server.putStoredFile(accountId, QStringLiteral("zorvline/public/assets/") + QFileInfo(name).fileName(), bytes);
        return uuid;
    }
    // Page numbers come back in the order asked and repeats are kept, so the result shows both
    // where paging stopped and whether a page was asked twice.
    QList<int> pagesAsked(const QString &dataType) const {
        QList<int> pages;
        for (const auto &r : server.requests())
            if (r.rpcMethod == QStringLiteral("queryPage") && r.param("dataType") == dataType.toStdString())
                pages << r.param("page").get<int>();
        return pages;
    }
    // Matches the start of a line, for messages whose tail is an error text or a record that the
    // test does not spell out.
    static bool hasLine(const ServerRun &run, const QString &prefix) {
        for (const QString &l : run.logs)
            if (l.startsWith(prefix))
                return true;
        return false;
    }

    FakeMakerServer server;
    // A member rather than a local in SetUp(), because the folder is deleted with the
    // QTemporaryDir and the space's configuration points into it for the whole test.
    QTemporaryDir backEnd;
    QString target;
    std::int64_t accountId = 0;
    // Non-ASCII characters and a space are in the password on purpose: sign-in has to carry them
    // unchanged, and the log check searches for this exact text.
    const QString password = QStringLiteral("正确的密码-pass 🔑");
};

} // namespace

TEST_F(ServerDataImporterTest, CountsGiveTheTotalAnd1230NotesComeInThreePages) {
    addNotes(1230);
    // The server still counts this row, so the note count is 1231 while 1230 notes can be merged.
    // At index 3 it sits in the first page, which then holds 499 notes and the number.
    server.account.rows["note"].insert(server.account.rows["note"].begin() + 3, Json(5)); // no object: dropped
    server.account.rows["taskNode"].push_back(Json{{"uuid", uid(QStringLiteral("tn")).toStdString()}, {"deleted", false}});
    // Has to exist before the import runs, since it is searched afterwards for the password and
    // the session keys.
    test::LogCapture console;
    const ServerRun run = runImport(source());
    ASSERT_TRUE(run.result.isSuccess) << run.logs.join(u'\n').toStdString();
    // 1230 notes, the row that is no object and one task node make 1232. The total is announced
    // once.
    EXPECT_EQ(run.totals, QList<int>{1232});
    EXPECT_TRUE(run.logs.contains(QStringLiteral("0|更新数据总量: 1232")));
    EXPECT_TRUE(run.logs.contains(QStringLiteral("0|数据统计: 📝 1231  ✅ 1")));
    EXPECT_TRUE(run.logs.contains(QStringLiteral("3|准备完成")));
    EXPECT_TRUE(run.logs.contains(QStringLiteral("0|共 1232 条数据待导入")));
    // 1231 rows at 500 a page are 500, 500 and 231, so a fourth page is not asked for.
    EXPECT_EQ(pagesAsked(QStringLiteral("note")), (QList<int>{1, 2, 3}));
    for (const auto &r : server.requests())
        if (r.rpcMethod == QStringLiteral("queryPage")) {
            EXPECT_EQ(r.param("pageSize"), 500);
        }
    EXPECT_EQ(run.result.details.value(QStringLiteral("note")), 1230);
    EXPECT_EQ(rowCount(target, QStringLiteral("zorv_note")), 1230);
    EXPECT_EQ(rowCount(target, QStringLiteral("zorv_task_node")), 1);
    EXPECT_TRUE(run.logs.contains(QStringLiteral("3|已导入 1230 个笔记")));
    EXPECT_TRUE(run.logs.contains(QStringLiteral("3|已导入 0 个文件")));
    // 1230 notes and one task node give 1231. The dropped row is counted neither as imported nor
    // as failed, which is why this is one less than the announced total.
    EXPECT_EQ(run.logs.last(), QStringLiteral("3|成功导入 1231 条数据，失败 0 条"));
    EXPECT_TRUE(run.progress.contains(QStringLiteral("正在导入 笔记 (1000/1232)")));
    // Neither the password nor the session key is in any line.
    QStringList keys;
    for (const auto &[key, record] : server.account.accountsByKey)
        keys << key;
    // Without a key to look for, the loop below would pass while checking nothing.
    ASSERT_FALSE(keys.isEmpty());
    for (const QString &text : {run.logs.join(u'\n'), console.text()}) {
        EXPECT_FALSE(text.contains(password));
        for (const QString &key : keys)
            EXPECT_FALSE(text.contains(key));
    }
}

TEST_F(ServerDataImporterTest, ASecondImportReusesTheStoredSessionUnlessTheServerForgotItAndAWrongPasswordFails) {
    addNotes(2);
    runImport(source());
    runImport(source());
    // Both imports together sign in once: the second finds the session that the first one stored
    // for this account.
    EXPECT_EQ(server.callCount(QStringLiteral("auth.email"), QStringLiteral("authenticate")), 1);
    // The second import brings the same uuids, so the notes are merged into their rows and the
    // table still holds 2.
    EXPECT_EQ(rowCount(target, QStringLiteral("zorv_note")), 2);
    // A stored session the server no longer knows signs in again.
    server.account.accountsByKey.clear();
    const ServerRun afterExpiry = runImport(source());
    // The counter runs over the whole test: one sign-in from the first import and one after the
    // server's sessions were cleared.
    EXPECT_EQ(server.callCount(QStringLiteral("auth.email"), QStringLiteral("authenticate")), 2);
    EXPECT_EQ(afterExpiry.result.details.value(QStringLiteral("note")), 2) << afterExpiry.logs.join(u'\n').toStdString();

    ServerImportSource wrong = source();
    // A different account uuid and user name, so the session stored for the first account cannot
    // take the place of a sign-in. The server does know this user, which leaves the password as
    // the reason for the failure.
    wrong.account.uuid = QStringLiteral("acc-2");
    wrong.account.username = QStringLiteral("other@example.org");
    wrong.account.password = QStringLiteral("wrong");
    server.addEmailAccount(QStringLiteral("other@example.org"), QStringLiteral("the right one"));
    ServerDataImporter importer(wrong, target);
    try {
        test::run(importer.prepare());
        // FAIL() records the failure and returns from the test. It does not throw, so the catch
        // below does not swallow it.
        FAIL() << "signed in with a wrong password";
    } catch (const std::exception &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("认证失败: 用户名或密码错误"));
    }
}

TEST_F(ServerDataImporterTest, ACountErrorLeavesTheTotalAloneAndEveryKindStillRuns) {
    addNotes(3);
    server.rpc(QStringLiteral("unifiedQuery"), QStringLiteral("queryCount"),
               [](const test::FakeRequest &) { return FakeReply::response(500, nullptr, QStringLiteral("broken")); });
    const ServerRun run = runImport(source());
    ASSERT_TRUE(run.result.isSuccess);
    // A failed count is not reported as a total of 0: the callback is not called at all.
    EXPECT_TRUE(run.totals.isEmpty());
    EXPECT_TRUE(run.logs.contains(QStringLiteral("0|数据统计: 无数据")));
    EXPECT_EQ(run.result.imported, 3);
    int kindsAsked = 0;
    for (const auto &r : server.requests())
        kindsAsked += r.rpcMethod == QStringLiteral("queryPage") ? 1 : 0;
    // One page request for each of the 15 kinds. Three notes fit on one page, and an empty kind
    // ends with its first.
    EXPECT_EQ(kindsAsked, 15);
    // Those lines show rows done out of the total, as in "(1000/1232)", so they are left out when
    // the total is unknown.
    for (const QString &p : run.progress)
        EXPECT_FALSE(p.startsWith(QStringLiteral("正在导入"))) << p.toStdString();
}

TEST_F(ServerDataImporterTest, APageThatDoesNotComeCutsTheKindAndCountsTheRowsNotFetchedAsFailed) {
    addNotes(1200);
    // Scripted per kind and page. The notes need pages of 500, 500 and 200, and page 2 fails, so
    // 500 are merged and the other 700 count as failed, the 200 of page 3 included.
    server.account.pageReplies[{QStringLiteral("note"), 2}] = FakeReply::response(500, nullptr, QStringLiteral("busy"));
    // A kind the server counts nothing of: its first page missing is an empty kind.
    server.account.pageReplies[{QStringLiteral("link"), 1}] = FakeReply::response(404);
    const ServerRun run = runImport(source());
    ASSERT_TRUE(run.result.isSuccess);
    EXPECT_EQ(run.result.details.value(QStringLiteral("note")), 500);
    EXPECT_EQ(run.result.failed, 700);
    EXPECT_TRUE(run.logs.contains(QStringLiteral("2|导入笔记失败: 服务器未返回第 2 页数据")));
    // A kind that was cut gets the error line instead of the success line, although its first 500
    // notes stay imported and are in the summary.
    EXPECT_FALSE(hasLine(run, QStringLiteral("3|已导入 500 个笔记")));
    EXPECT_TRUE(run.logs.contains(QStringLiteral("3|已导入 0 个链接")));
    EXPECT_EQ(run.logs.last(), QStringLiteral("3|成功导入 500 条数据，失败 700 条"));

    // A first page missing while the server counts rows of the kind is a cut too.
    server.account.pageReplies.clear();
    server.account.pageReplies[{QStringLiteral("note"), 1}] = FakeReply::response(503);
    const ServerRun again = runImport(source());
    EXPECT_TRUE(again.logs.contains(QStringLiteral("2|导入笔记失败: 服务器未返回第 1 页数据")));
    // Page 1 is missing but the server counts 1200 notes, so all of them are failed rows. The link
    // kind above had a count of 0, and there the same gap passed as an empty kind.
    EXPECT_EQ(again.result.failed, 1200);
}

TEST_F(ServerDataImporterTest, PagesWithoutATotalGoOnWhileFullPagesCome) {
    // Exactly two full pages, the case where a full page alone cannot tell whether more rows
    // follow.
    addNotes(1000);
    server.account.pagesWithoutTotal = true;
    const ServerRun run = runImport(source());
    ASSERT_TRUE(run.result.isSuccess);
    EXPECT_EQ(pagesAsked(QStringLiteral("note")), (QList<int>{1, 2, 3})); // the third comes back empty
    EXPECT_EQ(run.result.details.value(QStringLiteral("note")), 1000);
    // Zero rows is less than a full page, so the first page ends this kind.
    EXPECT_EQ(pagesAsked(QStringLiteral("task")), QList<int>{1});
}

TEST_F(ServerDataImporterTest, FileContentsComeFromTheStorageEndpointIntoTheSpacesAssetFolder) {
    const QString a = addServerFile(QStringLiteral("a"), QByteArray("内容 a 😀"), QStringLiteral("图片 a.png"));
    const QString sneaky = addServerFile(QStringLiteral("s"), QByteArray("not a dotfile"), QStringLiteral("../../.bashrc"));
    server.account.rows["file"].push_back(Json{{"name", "x.png"}}); // no uuid
    const ServerRun run = runImport(source());
    ASSERT_TRUE(run.result.isSuccess) << run.logs.join(u'\n').toStdString();
    EXPECT_EQ(run.result.details.value(QStringLiteral("file")), 2);
    EXPECT_TRUE(run.logs.contains(QStringLiteral("0|下载文件: ") + a));
    EXPECT_TRUE(run.logs.contains(QStringLiteral("1|文件 uuid 为空，跳过")));
    // The recorded path is compared as text, so the expected one starts from the resolved storage
    // folder in case the temporary folder is reached through a link.
    const QString assets = QFileInfo(storageOf(target)).canonicalFilePath() + QStringLiteral("/public/assets/");
    const std::optional<ZorvFileInfo> got = test::run(ZorvFileServiceImpl::getInstance(target).queryFile(a));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->path, assets + QStringLiteral("图片 a.png"));
    EXPECT_EQ(readFile(*got->path), QByteArray("内容 a 😀"));
    // "../../.bashrc" is saved as its base name inside the asset folder, nowhere above it.
    EXPECT_EQ(test::run(ZorvFileServiceImpl::getInstance(target).queryFile(sneaky))->path, assets + QStringLiteral(".bashrc"));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(storageOf(target)).absolutePath() + QStringLiteral("/.bashrc")));
    // Two levels up from public/assets is the storage folder itself, which is where the raw name
    // would have led. The line above looks one level higher still.
    EXPECT_FALSE(QFileInfo::exists(storageOf(target) + QStringLiteral("/.bashrc")));
    // The private server's storage is read with the session's key.
    bool authorized = false;
    for (const auto &r : server.requests())
        if (r.path == QStringLiteral("zorvkeepStorage") && r.httpMethod == "GET")
            authorized = r.key().has_value();
    EXPECT_TRUE(authorized);
}

TEST_F(ServerDataImporterTest, AStalledOrOversizedDownloadFailsThatFileOnly) {
    // Lowers the transfer timeout, so the stalled reply is given up soon instead of holding the
    // test for the normal wait.
    configService().writeConfig<qint64>(zorvkeep::ZorvkeepConfig::kTransferTimeoutKey, 1);
    const QString stalled = addServerFile(QStringLiteral("stalled"), QByteArray("never comes"), QStringLiteral("stalled.bin"));
    // The record says 100 bytes and the server sends 5000, so the download is refused for being
    // larger than recorded.
    const QString big = addServerFile(QStringLiteral("big"), QByteArray(5000, 'x'), QStringLiteral("big.bin"), 100);
    const QString fine = addServerFile(QStringLiteral("fine"), QByteArray("fine bytes"), QStringLiteral("fine.bin"));
    // Replies are used up in the order of the storage requests, so the stall meets the file added
    // first and the other two get the server's normal answer.
    server.scriptReplies(QStringLiteral("zorvkeepStorage"), {FakeReply::stalled(), FakeReply::pass(), FakeReply::pass()});
    const ServerRun run = runImport(source());
    ASSERT_TRUE(run.result.isSuccess);
    EXPECT_EQ(run.result.details.value(QStringLiteral("file")), 1);
    EXPECT_EQ(run.result.failed, 2);
    EXPECT_TRUE(hasLine(run, QStringLiteral("1|处理文件失败: ") + stalled + QStringLiteral(", ")));
    EXPECT_TRUE(hasLine(run, QStringLiteral("1|处理文件失败: ") + big + QStringLiteral(", 文件大于记录的大小")));
    const QString assets = QFileInfo(storageOf(target)).canonicalFilePath() + QStringLiteral("/public/assets/");
    // Neither failure may leave a partial file under the final name, where it could be taken for
    // the real content.
    EXPECT_FALSE(QFileInfo::exists(assets + QStringLiteral("stalled.bin")));
    EXPECT_FALSE(QFileInfo::exists(assets + QStringLiteral("big.bin")));
    EXPECT_EQ(readFile(assets + QStringLiteral("fine.bin")), QByteArray("fine bytes"));
    EXPECT_EQ(test::run(ZorvFileServiceImpl::getInstance(target).queryFile(fine))->path, assets + QStringLiteral("fine.bin"));
}

TEST_F(ServerDataImporterTest, AnOfficialAccountReadsItsFilesFromThePublicAssetEndpointWithoutItsKey) {
    // Sends the official asset address to the fake server. It must be set before the import
    // starts.
    configService().writeConfig<QString>(ZorvlineStorage::kAssetsUrlKey, server.assetsUrl());
    const QString a = addServerFile(QStringLiteral("pub"), QByteArray("public bytes"), QStringLiteral("pub.png"));
    const ServerRun run = runImport(source(true));
    ASSERT_TRUE(run.result.isSuccess) << run.logs.join(u'\n').toStdString();
    EXPECT_EQ(run.result.details.value(QStringLiteral("file")), 1);
    // The checks sit inside a filter, so this flag proves that at least one asset request was made
    // and examined.
    bool sawAsset = false;
    for (const auto &r : server.requests()) {
        if (r.path.startsWith(QStringLiteral("assets/"))) {
            sawAsset = true;
            // The path is made of the account id and the file's base name, and the request carries
            // no authorization header: this endpoint is read without a session.
            EXPECT_EQ(r.path, QStringLiteral("assets/user_%1/zorvline/public/assets/pub.png").arg(accountId));
            EXPECT_TRUE(r.header("authorization").isEmpty());
        }
    }
    EXPECT_TRUE(sawAsset);
    EXPECT_EQ(readFile(test::run(ZorvFileServiceImpl::getInstance(target).queryFile(a))->path.value_or(QString())),
              QByteArray("public bytes"));
}

TEST_F(ServerDataImporterTest, WithoutASyncServerDownloadsAreFailedDownloads) {
    // SetUp() made target the current space. This test imports into current, so it is switched
    // back first.
    test::run(SpaceConfigService::instance().updateCurrentSpace(current));
    const QString a = addServerFile(QStringLiteral("a"), QByteArray("x"), QStringLiteral("a.png"));
    // Built by hand because runImport() writes into target. The level is not kept here, so the
    // lines below are matched without the "<level>|" prefix.
    ServerDataImporter importer(source(), current);
    QStringList logs;
    importer.onLog = [&](ImportLogLevel, const QString &m) { logs << m; };
    test::run(importer.prepare());
    const ImportResult result = test::run(importer.import());
    ASSERT_TRUE(result.isSuccess);
    EXPECT_EQ(result.details.value(QStringLiteral("file")), 0);
    bool logged = false;
    // The message ends with the file's record as JSON, uuid first, so a prefix up to the uuid is
    // enough to pick out this file.
    for (const QString &l : logs)
        logged = logged || l.startsWith(QStringLiteral("文件下载失败, 文件信息：{\"uuid\":\"") + a);
    EXPECT_TRUE(logged) << logs.join(u'\n').toStdString();
    // The record is merged all the same.
    EXPECT_TRUE(test::run(ZorvFileServiceImpl::getInstance(current).queryFile(a)));
}
