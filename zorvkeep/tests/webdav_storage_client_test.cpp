/*
 * Exercises the WebDAV storage client at two levels: URL building, the authorization header and
 * listing parsing with literal input, then real requests against an Apache server. The client's
 * coroutines are driven to completion by run, while failureOf turns a thrown error into its text,
 * so that tests can compare messages. The tests of the fixture share one server, its data folder
 * and its access log. They therefore work under different top-level folder names, and a test that
 * counts log lines must clear the log first and then wait for the expected lines to arrive.
 */
#include "zorvkeep/webdav_storage_client.h"
#include "zorvkeep/file_utils.h"
#include "zorvkeep/zorvkeep_error.h"
#include "test_servers.h"
#include "testsupport/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <type_traits>
#include <vector>

using namespace zorvkeep;
using zorv::test::run;
using zorvkeep::test::ApacheDavServer;

namespace {
// Gives an empty string when the task ends without an exception, which is why a comparison with
// QString() further down asserts success.
QString failureOf(QCoro::Task<> task) {
    try {
        run(std::move(task));
    } catch (const std::exception &e) {
        return errorText(e);
    }
    return {};
}
// The callable lives here until its task has run.
template <typename F>
    requires std::is_invocable_v<F &>
QString failureOf(F body) {
    // A coroutine lambda reaches its captures through the closure object, not through its own
    // frame, so body has to outlive every suspension. The other overload runs the task to its end
    // before this call returns. Callers also use this form to wrap readFile and listFiles, whose
    // tasks carry a result, into a task without one.
    return failureOf(body());
}
} // namespace

TEST(WebDavUnitTest, UrlsAndAuthorization) {
    WebDAVStorageClient a("http://h/dav/", "u", "p");
    WebDAVStorageClient b("http://h/dav", "u", "p");
    // A base address with or without its final slash must give the same URL, with exactly one
    // slash at the join.
    EXPECT_EQ(a.fullUrl("x/y.txt"), "http://h/dav/x/y.txt");
    EXPECT_EQ(b.fullUrl("x/y.txt"), "http://h/dav/x/y.txt");
    // Backslashes count as separators, and a leading one is dropped instead of producing a double
    // slash.
    EXPECT_EQ(b.fullUrl("\\x\\y.txt"), "http://h/dav/x/y.txt");
    // The value is the base64 of user name, colon and password: "u:p" becomes dTpw.
    EXPECT_EQ(*a.authorizationHeader(), QByteArray("Basic dTpw"));
    EXPECT_EQ(*WebDAVStorageClient("http://h", "", "").authorizationHeader(), QByteArray("Basic Og=="));
    // A password that is absent means no header at all, so the caller has to test the optional
    // before using it.
    EXPECT_FALSE(WebDAVStorageClient("http://h", "u", std::nullopt).authorizationHeader().has_value());
    // Names outside ASCII are turned into UTF-8 before the base64 step.
    EXPECT_EQ(*WebDAVStorageClient("http://h", "用户", "密").authorizationHeader(),
              "Basic " + QString("用户:密").toUtf8().toBase64());
    EXPECT_TRUE(WebDAVStorageClient::propfindBody().endsWith("</propfind>"));
    // Seven line breaks with the closing tag at the very end make eight lines, without a trailing
    // newline.
    EXPECT_EQ(WebDAVStorageClient::propfindBody().count('\n'), 7);
}

TEST(WebDavUnitTest, ListingAnswerForms) {
    // Both values go through one arg call, which fills the markers in a single pass. With chained
    // calls the "%2" inside an href such as "f%2Ejson" would be taken for a marker and
    // overwritten.
    auto response = [](const QString &href, bool collection) {
        return QString("<D:response><D:href>%1</D:href><D:propstat><D:prop><D:resourcetype>%2</D:resourcetype></D:prop>"
                       "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>")
            .arg(href, collection ? "<D:collection/>" : "");
    };
    auto answer = [&](const QStringList &parts) {
        return ("<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\">" + parts.join("") + "</D:multistatus>").toUtf8();
    };
    const QString url = "http://h:1/dav/zorvline/public/devices/";
    // The first response is the listed folder itself, which must not show up among its own
    // entries. The last one is not marked as a collection, yet its trailing slash makes it a
    // folder in the expected list.
    const QByteArray plain = answer({response("/dav/zorvline/public/devices/", true),
                                     response("/dav/zorvline/public/devices/d 1/", true),
                                     response("/dav/zorvline/public/devices/f.json", false),
                                     response("/dav/zorvline/public/devices/slash/", false)});
    // The same folder in other legal spellings: full URLs, percent escapes, and the folder itself
    // without its final slash. "f%2Ejson" and "f.json" are one name once decoded, so they must
    // yield one entry.
    const QByteArray encoded = answer({response("http://h:1/dav/zorvline/public/devices", true),
                                       response("http://h:1/dav/zorvline/public/devices/d%201/", true),
                                       response("/dav/zorvline/public/devices/f%2Ejson", false),
                                       response("/dav/zorvline/public/devices/slash/", false),
                                       response("/dav/zorvline/public/devices/f.json", false)});
    // Entry paths start at the client's base, not at the server's root, and folders carry no
    // trailing slash.
    const QList<ZorvkeepStorageFile> expected{{"zorvline/public/devices/d 1", true},
                                              {"zorvline/public/devices/f.json", false},
                                              {"zorvline/public/devices/slash", true}};
    EXPECT_EQ(WebDAVStorageClient::parseListing(plain, url, "zorvline/public/devices"), expected);
    // Slashes around the folder argument make no difference to the result.
    EXPECT_EQ(WebDAVStorageClient::parseListing(encoded, url, "/zorvline/public/devices/"), expected);
    // Names from the server that would climb out or split are never entries.
    const QByteArray hostile = answer({response("/dav/zorvline/public/devices/..", true),
                                       response("/dav/zorvline/public/devices/%2E%2E/", true),
                                       response("/dav/zorvline/public/devices/a%5Cb", false),
                                       response("/dav/zorvline/public/devices/a/b", false),
                                       response("/dav/other/x", false), response("/etc/passwd", false)});
    // Escaped forms are refused like plain ones: "%2E%2E" stands for "..", and "a%5Cb" holds a
    // backslash, which this client treats as a separator. "a/b" lies one level too deep for a
    // direct child, and the last two hrefs are not below the listed folder.
    EXPECT_TRUE(WebDAVStorageClient::parseListing(hostile, url, "zorvline/public/devices").isEmpty());
}

// Starts one server for the whole suite, while each test gets a fresh client and a fresh local
// folder. A null server after the suite's set-up is the sign that the start failed, and SetUp acts
// on it before a test body can use the client.
class WebDavTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new ApacheDavServer;
        if (!server->start()) {
            // The text has to be copied before the delete, since the object that reports it goes
            // away; SetUp shows it later for each test.
            startError = server->error();
            delete server;
            server = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        if (!server) {
            // A machine without the Apache program skips these tests, but a program that is there
            // and does not start is a failure. Both macros return from SetUp, and googletest then
            // leaves out the test body, so the null pointer is not dereferenced.
            if (ApacheDavServer::program().isEmpty())
                GTEST_SKIP() << startError.toStdString();
            GTEST_FAIL() << startError.toStdString();
        }
        client = std::make_unique<WebDAVStorageClient>(server->url(), ApacheDavServer::kUser, ApacheDavServer::kPassword);
    }
    // Static because the suite-level functions are static and the server outlives the single
    // fixture objects.
    static inline ApacheDavServer *server = nullptr;
    static inline QString startError;
    std::unique_ptr<WebDAVStorageClient> client;
    // Removed with its contents when the fixture object of the test is destroyed.
    QTemporaryDir local;
};

TEST_F(WebDavTest, WriteReadListDelete) {
    // Neither "t1" nor "t1/a" exists yet, so the write has to make both levels on its way.
    run(client->writeFile("t1/a/b.txt", "hello"));
    EXPECT_EQ(run(client->readFile("t1/a/b.txt")), QByteArray("hello"));
    EXPECT_EQ(run(client->readFile("/t1\\a\\b.txt")), QByteArray("hello"));
    // A missing file is an empty optional, not an exception; other statuses do throw, as the 401
    // case further down shows.
    EXPECT_FALSE(run(client->readFile("t1/a/none.txt")).has_value());
    run(client->writeFile("t1/a/sp ace.txt", ""));
    run(client->createFolder("t1/a/sub"));
    run(client->createFolder("t1/a/sub")); // 405: already there
    QList<ZorvkeepStorageFile> entries = run(client->listFiles("t1/a"));
    // The listing's order is not part of what is checked, so the entries are sorted by path before
    // the comparison.
    std::sort(entries.begin(), entries.end(), [](auto &x, auto &y) { return *x.path < *y.path; });
    const QList<ZorvkeepStorageFile> expected{
        {"t1/a/b.txt", false}, {"t1/a/sp ace.txt", false}, {"t1/a/sub", true}};
    EXPECT_EQ(entries, expected);
    FileUtils::writeAll(local.path() + "/up.bin", QByteArray(70000, 'u'));
    run(client->uploadFile("t1/up/up.bin", local.path() + "/up.bin"));
    // The local "down" folder does not exist before this call, so the download has to create it.
    run(client->downloadFile("t1/up/up.bin", local.path() + "/down/up.bin"));
    EXPECT_EQ(FileUtils::readAll(local.path() + "/down/up.bin"), QByteArray(70000, 'u'));
    run(client->deleteFile("t1/a/b.txt"));
    run(client->deleteFile("t1/a/b.txt")); // 404 is fine
    run(client->deleteFolder("t1"));
    // Looks at the server's disk directly, so the result does not depend on the client's own
    // reading.
    EXPECT_FALSE(QFileInfo::exists(server->dataDir() + "/t1"));
}

// Paths from other devices' indexes pass the data-folder check segment by segment; an encoded
// "%2e%2e" used to reach the server as "..", outside the folder. Names are sent literally.
TEST_F(WebDavTest, EncodedSegmentsStayLiteralNames) {
    // The file sits one level above "t3/data". If an escape were decoded on the way,
    // "t3/data/%2e%2e/secret.txt" would become "t3/data/../secret.txt" and reach it, and the reads
    // below would return "outside" instead of nothing.
    run(client->writeFile("t3/secret.txt", "outside"));
    EXPECT_FALSE(run(client->readFile("t3/data/%2e%2e/secret.txt")).has_value());
    EXPECT_FALSE(run(client->readFile("t3/data/%2E%2E/secret.txt")).has_value());
    EXPECT_FALSE(run(client->readFile("t3/data/..%2fsecret.txt")).has_value());
    // Names that break when a percent sign is passed on unescaped: two look like escapes, one has
    // a bare "%" along with "#" and "?", which would otherwise end the path, and one mixes a space
    // with characters outside ASCII.
    const QStringList names = {"%2e%2e", "a%2fb", "50% off #1?.txt", "中 文.txt"};
    for (const QString &name : names) {
        // The content is the name itself, so two names that ended up on one file would show as a
        // wrong read.
        run(client->writeFile("t3/data/" + name, name.toUtf8()));
        EXPECT_EQ(run(client->readFile("t3/data/" + name)), name.toUtf8()) << name.toStdString();
        // A name changed the same way in both directions would still survive the write and read
        // above; the file name on disk settles it.
        EXPECT_TRUE(QFileInfo::exists(server->dataDir() + "/t3/data/" + name)) << name.toStdString();
    }
    QStringList listed;
    for (const auto &entry : run(client->listFiles("t3/data")))
        listed << *entry.path;
    listed.sort();
    QStringList expected;
    for (const QString &name : names)
        expected << "t3/data/" + name;
    expected.sort();
    EXPECT_EQ(listed, expected);
    run(client->deleteFolder("t3"));
}

TEST_F(WebDavTest, FailuresCarryTheStatus) {
    // Compared in full: the download's message ends with the status, while the listing's below
    // also carries the URL and the answer.
    EXPECT_EQ(failureOf(client->downloadFile("none/x.txt", local.path() + "/x.txt")), "下载文件失败: 404");
    // A failed download must not leave an empty or partial file at the target path.
    EXPECT_FALSE(QFileInfo::exists(local.path() + "/x.txt"));
    EXPECT_TRUE(failureOf([this]() -> QCoro::Task<> { co_await client->listFiles("none"); })
                    .startsWith("列出文件失败: 404, URL: " + server->url() + "/none/, 响应: "));
    WebDAVStorageClient wrong(server->url(), ApacheDavServer::kUser, "wrong");
    // The message is the one for folder creation because "w" is made before the file is sent, so a
    // wrong password already fails at that step.
    EXPECT_TRUE(failureOf(wrong.writeFile("w/x.txt", "x")).startsWith("创建文件夹失败: 401"));
    EXPECT_TRUE(failureOf([&]() -> QCoro::Task<> { co_await wrong.readFile("w/x.txt"); }).startsWith("读取文件失败: 401, 响应: "));
    WebDAVStorageClient noServer(QString("http://127.0.0.1:%1/dav").arg(zorvkeep::test::freePort()), "u", "p");
    try {
        run(noServer.writeFile("x", "y"));
        FAIL();
    } catch (const HttpError &e) {
        // Status 0 marks a request that got no HTTP answer at all, here because nothing listens on
        // the port.
        EXPECT_EQ(e.statusCode(), 0);
    }
}

// A base URL may carry a user name and password; no error text repeats them.
TEST_F(WebDavTest, ErrorTextsNeverCarryCredentialsFromTheUrl) {
    const QString secret = "pw-in-url-7731";
    QString withCredentials = server->url();
    // The URL gets a password that the server would refuse, while the right one goes in as an
    // argument.
    withCredentials.replace("http://", QString("http://%1:%2@").arg(ApacheDavServer::kUser, secret));
    WebDAVStorageClient inUrl(withCredentials, ApacheDavServer::kUser, ApacheDavServer::kPassword);
    const QString listing = failureOf([&]() -> QCoro::Task<> { co_await inUrl.listFiles("none"); });
    // A 404 and not a 401 shows that the request was sent with the constructor's password. The URL
    // in the text is the plain one, without the user part.
    EXPECT_TRUE(listing.startsWith("列出文件失败: 404, URL: " + server->url() + "/none/, 响应: ")) << listing.toStdString();

    const int closed = zorvkeep::test::freePort();
    zorvkeep::test::SilentServer silent;
    ASSERT_TRUE(silent.start());
    for (const QString &base : {QString("http://zorv:%1@127.0.0.1:%2/dav").arg(secret).arg(closed),
                                QString("http://zorv:%1@127.0.0.1:%2/dav").arg(secret).arg(silent.port())}) {
        WebDAVStorageClient unreachable(base, "zorv", secret, std::chrono::milliseconds(500));
        const QString failures[] = {
            listing,
            failureOf([&]() -> QCoro::Task<> { co_await unreachable.listFiles("x"); }),
            failureOf([&]() -> QCoro::Task<> { co_await unreachable.readFile("x"); }),
            failureOf(unreachable.writeFile("x/y", "z")),
        };
        for (const QString &text : failures) {
            // An empty text would mean that the request succeeded, and the two checks below would
            // then pass without testing anything.
            EXPECT_FALSE(text.isEmpty());
            EXPECT_FALSE(text.contains(secret)) << text.toStdString();
            // The user name with its colon is looked for as well, so a text that hides just the
            // password still fails.
            EXPECT_FALSE(text.contains("zorv:")) << text.toStdString();
        }
    }
}

TEST_F(WebDavTest, OneMkcolPerLevelBeforeEachPut) {
    server->clearAccessLog();
    run(client->writeFile("m1/m2/file.txt", "x"));
    // The server writes its log line just after answering.
    zorv::test::waitUntil([&] { return server->accessLog().size() >= 3; }, std::chrono::seconds(3));
    const QStringList log = server->accessLog();
    // Parents come first, since a server answers 409 to an MKCOL whose parent is missing.
    EXPECT_EQ(log, (QStringList{"MKCOL /dav/m1/ 201", "MKCOL /dav/m1/m2/ 201", "PUT /dav/m1/m2/file.txt 201"}));
    server->clearAccessLog();
    run(client->writeFile("m1/m2/file.txt", "y"));
    zorv::test::waitUntil([&] { return server->accessLog().size() >= 3; }, std::chrono::seconds(3));
    // The client does not remember folders it has made: the second write sends both MKCOLs again
    // and takes 405 as "already there". The PUT now replaces a file, hence 204 instead of 201.
    EXPECT_EQ(server->accessLog(), (QStringList{"MKCOL /dav/m1/ 405", "MKCOL /dav/m1/m2/ 405", "PUT /dav/m1/m2/file.txt 204"}));
    run(client->deleteFolder("m1"));
}

// Writes or folder creations that start together each make the folders they need: Apache
// answers all but one of the MKCOLs that race for one folder with 403 ("File exists"), which
// failed a device's first upload on a busy machine. The folder that is there counts as made.
TEST_F(WebDavTest, RequestsThatRaceToMakeOneFolderAllSucceed) {
    struct Case {
        const char *name;
        std::function<QCoro::Task<>(WebDAVStorageClient &, const QString &folder, int k)> start;
    };
    const Case cases[] = {
        {"writes into a new folder",
         [](WebDAVStorageClient &c, const QString &folder, int k) {
             return c.writeFile(folder + QString("/深/f%1.txt").arg(k), QByteArray::number(k));
         }},
        {"creations of one folder",
         [](WebDAVStorageClient &c, const QString &folder, int) { return c.createFolder(folder); }},
    };
    constexpr int kRounds = 12;
    constexpr int kTogether = 8;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < kRounds; ++round) {
            // The address comparison picks "w" for the first case and "f" for the second. Together
            // with the round number this gives a new folder each time, such as "race-w-0", so the
            // requests compete for one that does not exist yet.
            const QString folder = QString("race-%1-%2").arg(&c == cases ? "w" : "f").arg(round);
            std::vector<QCoro::Task<>> started;
            // A QCoro task starts running when it is created, not when it is awaited, so all eight
            // are under way before the loop below waits for the first.
            for (int k = 0; k < kTogether; ++k)
                started.push_back(c.start(*client, folder, k));
            // EXPECT lets the loop go on after a failure, so the remaining tasks still finish
            // before the folder is deleted.
            for (int k = 0; k < kTogether; ++k)
                EXPECT_EQ(failureOf(std::move(started[std::size_t(k)])), QString()) << "round " << round << ", request " << k;
            EXPECT_TRUE(QFileInfo(server->dataDir() + "/" + folder).isDir()) << folder.toStdString();
            run(client->deleteFolder(folder));
        }
    }
}

// A base URL below folders the server does not have: every write used to fail with
// "创建文件夹失败: 409". The base is made from the first missing level down, at the set-up or at
// the first write; a server that refuses it says so.
TEST_F(WebDavTest, AMissingBaseFolderIsMadeParentsFirstOrItsRefusalIsNamed) {
    WebDAVStorageClient nested(server->url() + "/新建/同步/空间", ApacheDavServer::kUser, ApacheDavServer::kPassword);
    server->clearAccessLog();
    run(nested.ensureBaseFolder());
    EXPECT_TRUE(QFileInfo(server->dataDir() + "/新建/同步/空间").isDir());
    // The server writes its log line just after answering.
    zorv::test::waitUntil([&] { return server->accessLog().size() >= 6; }, std::chrono::seconds(3));
    QStringList methods;
    for (const QString &line : server->accessLog())
        methods << line.section(' ', 0, 0) + ' ' + line.section(' ', 2, 2);
    // Without the paths, the trace reads: the look finds no base, the MKCOLs for the deepest and
    // the middle level get 409 for lack of a parent, the top level succeeds, and then the middle
    // and the deepest follow.
    EXPECT_EQ(methods, (QStringList{"PROPFIND 404", "MKCOL 409", "MKCOL 409", "MKCOL 201", "MKCOL 201", "MKCOL 201"}));
    run(nested.writeFile("zorvline/public/a.txt", "a"));
    EXPECT_EQ(run(nested.readFile("zorvline/public/a.txt")), QByteArray("a"));
    // The read's line, and the write's three, may still be on their way: cleared before they
    // land, they would count as the next look's.
    zorv::test::waitUntil([&] { return server->accessLog().size() >= 10; }, std::chrono::seconds(3));
    // Six lines from the set-up, three from the write (two MKCOLs and a PUT) and one from the read
    // make ten.
    ASSERT_EQ(server->accessLog().size(), 10);
    server->clearAccessLog();
    run(nested.ensureBaseFolder()); // there now: one look
    zorv::test::waitUntil([&] { return !server->accessLog().isEmpty(); }, std::chrono::seconds(3));
    EXPECT_EQ(server->accessLog().size(), 1);

    // Never set up: the first write makes the base on its way.
    WebDAVStorageClient unprepared(server->url() + "/later/deep", ApacheDavServer::kUser, ApacheDavServer::kPassword);
    run(unprepared.writeFile("x/y.txt", "y"));
    EXPECT_EQ(FileUtils::readAll(server->dataDir() + "/later/deep/x/y.txt"), QByteArray("y"));

    // A folder the server may not write into, and a wrong password.
    const QString locked = server->dataDir() + "/locked";
    ASSERT_TRUE(QDir().mkpath(locked));
    // Read and enter rights without write let the server see the folder but refuse to create
    // anything in it.
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                                  QFile::ReadOther | QFile::ExeOther));
    WebDAVStorageClient refused(server->url() + "/locked/sync/inner", ApacheDavServer::kUser, ApacheDavServer::kPassword);
    // The URL names the level that was refused, "sync", not the "inner" that was asked for:
    // "inner" lacks its parent, so the client moves up one level and meets the 403 there.
    EXPECT_EQ(failureOf(refused.ensureBaseFolder()), "无法创建同步文件夹: 403, URL: " + server->url() + "/locked/sync/");
    EXPECT_TRUE(failureOf(refused.writeFile("x/y.txt", "y")).startsWith("无法创建同步文件夹: 403"));
    WebDAVStorageClient wrong(server->url() + "/locked/sync", ApacheDavServer::kUser, "wrong");
    // With a wrong password the first look at the folder already fails, hence the wording for
    // access instead of creation and the URL of the whole base.
    EXPECT_EQ(failureOf(wrong.ensureBaseFolder()), "无法访问同步文件夹: 401, URL: " + server->url() + "/locked/sync/");
    // Removed on disk: an empty folder can go without write permission of its own, since its
    // parent's permission decides.
    QDir(locked).removeRecursively();
    run(client->deleteFolder("新建"));
    run(client->deleteFolder("later"));
}
