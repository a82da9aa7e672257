// The version check against the fake update server, and the release records.
#include "../desktop_kit/kit_test_window.h"
#include "core/hooks/app_startup_hooks.h"
#include "shell/app/startup_update_dialog.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_text.h"
#include "parts/update/update_dialog.h"
#include "core/config/config_service.h"
#include "fake_maker_server/fake_maker_server.h"
#include "shell/shell_services_startup.h"
#include "core/version/app_version.h"
#include "core/utils/current_user.h"
#include "core/version/app_version_service.h"
#include "testsupport/test_support.h"
#include "testsupport/tls_back_end_probe.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTextStream>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorv;
using zorv::test::FakeMakerServer;
using zorv::test::FakeReply;
using zorv::test::FakeRequest;

namespace {

// The code is pasted into the JSON text as it stands, so it must hold no quote or backslash. The
// one attachment of 1536 bytes is what the record tests read back as "1.5 KB". The result is a
// parsed object, so a caller can erase or add members before using it.
Json releaseJson(const std::string &code) {
    return Json::parse(R"({"id":9,"title":"秋季更新","version_code":")" + code +
                       R"(","channel":"stable","content":"修复","is_latest":true,"attachments":[)"
                       R"({"id":1,"version_id":9,"file_name":"Zorvline.dmg","file_size":1536,"file_url":"https://f.invalid/z.dmg"}]})");
}

// Gives a test its own configuration folder and its own server, while the version service and the
// configuration service are singletons shared by the whole process. Both are therefore reset
// before and after a test, or a held release or a stored check time would carry over into the next
// one.
class VersionServiceTest : public ::testing::Test {
protected:
    // The order counts: the configuration must be open on the temporary folder before the server's
    // address can be written to it, and the address is known only while the server runs. "api" is
    // joined without a slash, and the requests then arrive under "api/versions/latest".
    void SetUp() override {
        configService().resetForTests();
        test::run(configService().init(dir.path()));
        configService().writeConfig<QString>(AppVersionService::kUpdateServerUrlKey, server.baseUrl() + QStringLiteral("api"));
        versions().resetForTests();
        // The default answer differs from the running version by its capital V alone, so a test
        // that changes nothing finds an update.
        answer(FakeReply::json(Json{{"code", 0}, {"message", "ok"}, {"data", releaseJson("V1.0.11.BETA")}}));
    }
    // Runs before the members are destroyed, so both singletons let go while the folder and the
    // server still exist.
    void TearDown() override {
        versions().resetForTests();
        configService().resetForTests();
    }
    // A second call replaces the answer of the first, which lets a test change the release between
    // two checks. The reply is captured by value because the route outlives the caller's
    // temporary.
    void answer(const FakeReply &reply) {
        server.route("GET", QStringLiteral("api/versions/latest"), [reply](const FakeRequest &) { return reply; });
    }
    static AppVersionService &versions() { return AppVersionService::instance(); }
    // Counts whatever reached the server on any path, so a stray extra request shows up here as
    // well.
    int checks() const { return int(server.requests().size()); }

    QTemporaryDir dir;
    FakeMakerServer server{false};
};

} // namespace

// The comparison asks whether the versions differ, not which is newer: 1.0.10 counts as an update
// just as 1.0.12 does. Letter case is ignored in the rest of the text, so "1.0.11.BETA" is the
// same version, but the prefix must be a small v: "V1.0.11.BETA" keeps its V and differs. One v is
// removed, so "vv1.0.11.beta" still has one left and differs too.
TEST(VersionRecords, VersionsDifferAfterRemovingOnlyALowerCaseV) {
    const struct {
        const char *code;
        bool differs;
    } cases[] = {
        {"V1.0.11.BETA", true}, {"v1.0.11.beta", false}, {"1.0.11.beta", false}, {"1.0.11.BETA", false},
        {"vv1.0.11.beta", true}, {"1.0.10", true},      {"1.0.12", true},       {"", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AppVersionService::versionDiffers(QString::fromUtf8(c.code)), c.differs) << c.code;
    // The table above is written against this constant. When the version is raised, its rows have
    // to change with it.
    EXPECT_EQ(AppVersionService::kAppVersion, QStringLiteral("1.0.11.beta"));
}

TEST(VersionRecords, ReleaseAndAttachmentJson) {
    Json json = releaseJson("1.0.12");
    // With the member gone, the channel must fall back to stable.
    json.erase("channel");
    // A bare number is no attachment. It is skipped without spoiling the list, so the three
    // elements give two attachments.
    json["attachments"].push_back(5);
    // Empty and null URLs together: neither may be taken as a download address.
    json["attachments"].push_back(Json{{"file_name", "b.zip"}, {"download_url", ""}, {"pushed_file_url", nullptr}});
    const AppVersion v = AppVersion::fromJson(json);
    EXPECT_EQ(v.channel, VersionChannel::stable);
    ASSERT_EQ(v.attachments.size(), 2);
    EXPECT_EQ(v.attachments.at(1).bestDownloadUrl(), QString()); // its file URL, empty by default
    EXPECT_EQ(v.attachments.at(0).bestDownloadUrl(), QStringLiteral("https://f.invalid/z.dmg"));
    EXPECT_EQ(v.toString(), QStringLiteral("AppVersion(id: 9, versionCode: 1.0.12, channel: stable, title: 秋季更新)"));
    // 1536 / 1024 = 1.5, so the size text uses steps of 1024.
    EXPECT_EQ(v.attachments.at(0).toString(), QStringLiteral("VersionAttachment(id: 1, fileName: Zorvline.dmg, fileSize: 1.5 KB)"));
    std::vector<std::string> keys;
    const Json out = v.toJson();
    for (auto it = out.begin(); it != out.end(); ++it)
        keys.push_back(it.key());
    // Checks the order as well as the names, so the members must be written in this sequence. The
    // user and the two times are written even though the parsed release had none.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "title", "version_code", "channel", "content", "is_latest", "user_id",
                                              "created_at", "updated_at", "attachments"}));
    EXPECT_EQ(out["channel"], "stable");
    EXPECT_EQ(out["attachments"].size(), 2u);
    // Missing members come out as 0 or as empty text, while a null pushed URL stays null and an
    // empty download URL stays empty: the two are kept apart on the way through.
    EXPECT_EQ(v.attachments.at(1).toJson().dump(),
              R"({"id":0,"version_id":0,"file_name":"b.zip","file_size":0,"file_type":"","file_url":"",)"
              R"("push_status":0,"pushed_file_url":null,"download_url":"","created_at":null})");

    // The channel name is matched with its case: "BETA" is unknown and falls back to stable,
    // "beta" is taken.
    json["channel"] = "BETA";
    EXPECT_EQ(AppVersion::fromJson(json).channel, VersionChannel::stable);
    json["channel"] = "beta";
    EXPECT_EQ(AppVersion::fromJson(json).channel, VersionChannel::beta);

    // Walks down the order of preference: the download URL, then the pushed file's URL, then the
    // file URL. Emptying a preferred one must bring the next back.
    VersionAttachment a;
    a.fileUrl = QStringLiteral("f");
    a.pushedFileUrl = QStringLiteral("p");
    EXPECT_EQ(a.bestDownloadUrl(), QStringLiteral("p"));
    a.downloadUrl = QStringLiteral("d");
    EXPECT_EQ(a.bestDownloadUrl(), QStringLiteral("d"));
    a.downloadUrl = QString();
    a.pushedFileUrl = QString();
    EXPECT_EQ(a.bestDownloadUrl(), QStringLiteral("f"));
}

// Pins the edges: a negative size reads as "0 B", bytes carry no decimals up to 1023, and larger
// units show one. GB is the last unit, so 1099511627776 bytes are "1024.0 GB" rather than a
// terabyte.
TEST(VersionRecords, SizeTexts) {
    const std::pair<std::int64_t, const char *> cases[] = {
        {-3, "0 B"}, {0, "0 B"}, {512, "512 B"}, {1023, "1023 B"}, {1024, "1.0 KB"}, {1536, "1.5 KB"},
        {1048576, "1.0 MB"}, {1073741824, "1.0 GB"}, {1099511627776LL, "1024.0 GB"},
    };
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(formatFileSize(bytes), QString::fromUtf8(text)) << bytes;
}

TEST_F(VersionServiceTest, ACheckAsksForTheLatestStableReleaseAndReportsAnUpdate) {
    installShellServiceStartupHooks();
    // The user and client providers belong to the process, so any that an earlier test set are
    // removed before the check runs.
    CurrentUser::setProvider({});
    CurrentUser::setClientProvider({});
    // The listener stays with the service for the process: it owns what it writes to.
    auto heardList = std::make_shared<std::vector<std::optional<QString>>>();
    AppStartupHooks::instance().listenVersionChanges([heardList](std::optional<QString> v) { heardList->push_back(v); });
    const auto &heard = *heardList;

    // Taken before the check, so the stored check time, also in milliseconds, cannot be lower than
    // it unless the clock is set back.
    const qint64 before = Moment::now().millisecondsSinceEpoch();
    test::run(versions().checkUpdateOnStartup());
    ASSERT_EQ(checks(), 1);
    const FakeRequest &r = server.requests().last();
    EXPECT_EQ(r.httpMethod, "GET");
    EXPECT_EQ(r.path, QStringLiteral("api/versions/latest"));
    EXPECT_EQ(r.query, QStringLiteral("channel=stable"));
    EXPECT_EQ(r.header("content-type"), "application/json");
    EXPECT_TRUE(versions().hasUpdate());
    ASSERT_TRUE(versions().latestVersion());
    EXPECT_EQ(versions().latestVersion()->versionCode, QStringLiteral("V1.0.11.BETA"));
    EXPECT_GE(*configService().readConfig<qint64>(AppVersionService::kLastCheckTimeKey), before);
    // Stops the test here if nothing was heard, since back() on an empty vector is undefined.
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), QStringLiteral("V1.0.11.BETA"));

    // Only the first start-up check of a process runs.
    test::run(versions().checkUpdateOnStartup());
    EXPECT_EQ(checks(), 1);
    // A forced check asks again; the same answer does not notify again.
    const size_t notifications = heard.size();
    test::run(versions().forceCheckUpdate());
    EXPECT_EQ(checks(), 2);
    EXPECT_EQ(heard.size(), notifications);
}

TEST_F(VersionServiceTest, TheStartUpDialogShowsTheReleaseTwoSecondsAfterTheCheckFoundIt) {
    installShellServiceStartupHooks();
    CurrentUser::setProvider({});
    CurrentUser::setClientProvider({});
    // Forgets a listener or dialog left by an earlier test in this process before the new window
    // is attached.
    StartupUpdateDialog::resetForTests();
    kit_test::KitWindow window(QSize(1200, 800));
    StartupUpdateDialog::listen(&window.window);
    QElapsedTimer sinceCheck;
    // The clock starts before the check, so the time measured covers the request as well as the
    // delay after it.
    sinceCheck.start();
    test::run(versions().checkUpdateOnStartup());
    ASSERT_TRUE(versions().hasUpdate());
    UpdateDialog *dialog = nullptr;
    // The condition itself stores the dialog it finds, so the pointer is set as soon as the wait
    // ends. The limit of ten seconds leaves ample room over the two-second delay.
    ASSERT_TRUE(test::waitUntil([&] { return (dialog = kit_test::shownInPopups<UpdateDialog>(window.window)) != nullptr; },
                                std::chrono::seconds(10)));
    // Allows 100 ms less than two seconds, as a coarse Qt timer may fire up to 5% early.
    EXPECT_GE(sinceCheck.elapsed(), 1900);
    bool namesRelease = false;
    // Looks through the texts of the whole dialog, so the test does not depend on where the
    // release is named.
    for (DesktopText *text : dialog->findChildren<DesktopText *>())
        namesRelease = namesRelease || text->text().contains(QStringLiteral("V1.0.11.BETA"));
    EXPECT_TRUE(namesRelease);
    closeDesktopDialog(dialog);
    // The listener was given a pointer to a window that ends with this test, so it must be dropped
    // here.
    StartupUpdateDialog::resetForTests();
}

TEST_F(VersionServiceTest, WithinTheHourAfterARestartTheFirstCheckAsksAndTheSecondAnswersFromTheHeldRelease) {
    test::run(versions().checkUpdate(false));
    // Drops the held release but not the stored time, which lives in the configuration.
    versions().resetForTests(); // a restart: the last check time stays
    EXPECT_FALSE(versions().shouldCheck());
    // shouldCheck() says no, yet the request goes out, because there is no held release to answer
    // from. Once this check has brought one, the next unforced call is answered without a request,
    // and the count stays at 2 until a forced check raises it to 3.
    EXPECT_TRUE(test::run(versions().checkUpdate(false)).hasUpdate);
    EXPECT_EQ(checks(), 2);
    EXPECT_TRUE(test::run(versions().checkUpdate(false)).hasUpdate);
    EXPECT_EQ(checks(), 2);
    EXPECT_TRUE(test::run(versions().checkUpdate(true)).hasUpdate);
    EXPECT_EQ(checks(), 3);

    // An hour later it asks again; a check time in the future waits until it has passed by an hour.
    configService().writeConfig<qint64>(AppVersionService::kLastCheckTimeKey,
                                        Moment::now().addSeconds(-3601).millisecondsSinceEpoch());
    // 3601 seconds is one past the hour, so the result does not hang on how the exact limit is
    // treated.
    EXPECT_TRUE(versions().shouldCheck());
    configService().writeConfig<qint64>(AppVersionService::kLastCheckTimeKey,
                                        Moment::now().addSeconds(7200).millisecondsSinceEpoch());
    // The time elapsed is negative here, about -7200 seconds, and so below an hour.
    EXPECT_FALSE(versions().shouldCheck());
}

TEST_F(VersionServiceTest, NoFailureReachesTheCallerAndNothingIsKept) {
    // Each row is one way to fail and the log line it must leave. A null line means the log is not
    // looked at: an answer without a release is no update, but need not be reported as an error.
    // In "bad release" the version code is a number where text is expected.
    const struct {
        const char *name;
        FakeReply reply;
        const char *line;
    } cases[] = {
        {"api error", FakeReply::json(Json{{"code", 3}, {"message", "维护中"}}), "[AppVersionService] API 返回错误: 维护中"},
        {"bad status", FakeReply::raw("down", 503), "[AppVersionService] 网络请求失败: "},
        {"not json", FakeReply::raw("<html>", 200, "text/html"), "[AppVersionService] 解析版本信息失败: "},
        {"bad release", FakeReply::json(Json{{"code", 0}, {"data", Json{{"version_code", 11}}}}), "[AppVersionService] 解析版本信息失败: "},
        {"no data", FakeReply::json(Json{{"code", 0}, {"data", nullptr}}), nullptr},
        {"no body", FakeReply::raw("", 200), nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        answer(c.reply);
        // A new capture for each case, so a line logged by an earlier one cannot satisfy this one.
        test::LogCapture log;
        EXPECT_FALSE(test::run(versions().checkUpdate(true)).hasUpdate);
        if (c.line) {
            EXPECT_TRUE(log.contains(QString::fromUtf8(c.line))) << log.text().toStdString();
        }
        EXPECT_FALSE(versions().latestVersion());
        // A failed check must not store its time, or the next unforced check would see a recent
        // one and hold back for an hour.
        EXPECT_FALSE(configService().readRaw(AppVersionService::kLastCheckTimeKey));
    }
    // An unreachable server.
    configService().writeConfig<QString>(AppVersionService::kUpdateServerUrlKey, QStringLiteral("http://127.0.0.1:1/api"));
    // Port 1 on the local machine refuses the connection, so this failure comes from the network
    // and not from an HTTP status.
    test::LogCapture log;
    EXPECT_FALSE(test::run(versions().checkUpdate(true)).hasUpdate);
    EXPECT_TRUE(log.contains(QStringLiteral("[AppVersionService] 网络请求失败: ")));
}

TEST_F(VersionServiceTest, ASameVersionIsNoUpdateAndAChangeBackNotifies) {
    test::run(versions().forceCheckUpdate());
    ASSERT_TRUE(versions().hasUpdate());
    int notified = 0;
    // Added after the first check, so the count covers just the change from an update back to
    // none. The callback refers to a local variable and must be removed before the test returns.
    const auto id = versions().addListener([&] { ++notified; });
    // The small v is removed before comparing, so this is the running version and the update
    // disappears.
    answer(FakeReply::json(Json{{"code", 0}, {"data", releaseJson("v1.0.11.beta")}}));
    test::run(versions().forceCheckUpdate());
    EXPECT_FALSE(versions().hasUpdate());
    EXPECT_EQ(notified, 1);
    versions().removeListener(id);
}

namespace {

// A fresh process runs the start-up check against an HTTPS server that is not there (a port
// closed again), as the first screen's check does when nothing loaded the TLS back end before.
constexpr char kCheckTlsChild[] = "update-check-tls-back-end";
// Constructed at program start, so the mode is known when the test program is started again as a
// child. An exit code of 5 means no port could be had, which keeps a failed setup apart from a
// failed check.
const test::ChildMode checkTlsChild(kCheckTlsChild, [] {
    QTemporaryDir dir;
    configService().resetForTests();
    test::run(configService().init(dir.path()));
    quint16 port = 0;
    {
        // The server holds the port just long enough to learn a free number. Leaving the block
        // closes it, so the later connection finds nobody there.
        QTcpServer taken;
        if (!taken.listen(QHostAddress::LocalHost, 0))
            return 5;
        port = taken.serverPort();
    }
    configService().writeConfig<QString>(AppVersionService::kUpdateServerUrlKey,
                                         QStringLiteral("https://127.0.0.1:%1/api").arg(port));
    // Counting has to begin before the check, or the load it is meant to see would be missed.
    test::countTlsBackEndLoads();
    test::run(AppVersionService::instance().checkUpdateOnStartup());
    // Qt::endl also flushes, so the text has left the stream before the child ends.
    QTextStream(stdout) << test::tlsBackEndLoadsText() << Qt::endl;
    // Lets go of the folder before the temporary directory is destroyed on return.
    configService().resetForTests();
    return 0;
});

} // namespace

// The start-up check's HTTPS request finds the TLS back end (its plug-in, the OpenSSL libraries,
// their ciphers) loaded off this thread: the request loaded it here, 1.5 s after the first
// screen, when the MCP endpoint had not started (no configuration, no key).
TEST(VersionCheck, TheFirstHttpsCheckLoadsTheTlsBackEndOffThisThread) {
    // Needs a process of its own: the back end loads once, and another test here may already have
    // loaded it.
    const test::ChildOutcome child = test::runChildMode(kCheckTlsChild);
    ASSERT_TRUE(child.ended);
    EXPECT_EQ(child.exitCode, 0) << child.out.toStdString() << child.err.toStdString();
    // No load on the main thread and one on another. The text is searched for rather than
    // compared, as the child may print other lines too.
    EXPECT_TRUE(child.out.contains(QLatin1String("main 0 aside 1"))) << child.out.toStdString();
}
