// The installer download against the fake server serving TLS with a throw-away
// certificate that only these tests trust.
#include "core/config/config_service.h"
#include "fake_maker_server/fake_maker_server.h"
#include "core/version/apk_download_service.h"
#include "trickle_https_server.h"
#include "testsupport/test_support.h"
#include "zorvline_shared/platform_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QUuid>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace zorv;
using zorv::test::FakeMakerServer;
using zorv::test::FakeReply;
using zorv::test::FakeRequest;
using zorv::test::ThrowAwayTlsIdentity;
using zorv::test::TrickleHttpsServer;

namespace {

// Returns the permission bits of a path, with set-id and sticky bits but without the file type: a
// regular file's 0100600 masked with 07777 gives 0600. A path that cannot be examined gives -1,
// which equals no real mode, so a missing file fails the comparison instead of passing as mode 0.
int modeOf(const QString &path) {
    struct stat st {};
    // The encoded name is a temporary that lives until the end of this full expression, so the
    // pointer stays valid for the call.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

// The TLS identity and the trust in it are set up once for the suite, while the server, the body
// it serves and the list of folders to delete are new for each test. A test may therefore add
// routes or change the body without affecting the next one.
class ApkDownloadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        identity = new ThrowAwayTlsIdentity(ThrowAwayTlsIdentity::generate());
        // The default configuration belongs to the whole process, so a copy is kept to put back
        // after the last test of the suite.
        previous = new QSslConfiguration(QSslConfiguration::defaultConfiguration());
        QSslConfiguration trusting = *previous;
        // The certificate is added to a copy of the existing defaults. This has to be installed
        // before a test connects, because a changed default does not reach connections that
        // already exist.
        trusting.addCaCertificate(identity->certificate());
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    static void TearDownTestSuite() {
        // Restoring reads through the pointer, so it comes before the delete.
        QSslConfiguration::setDefaultConfiguration(*previous);
        delete previous;
        delete identity;
    }
    void SetUp() override {
        // 300000 bytes, which the size texts show as 293.0 KB. The different first byte makes a
        // body that lost or shifted its start unequal to this one even if the length were right.
        body = QByteArray(300000, 'z');
        body[0] = 'M';
        // The handler reads the member at the time of the request, so a test that assigns a new
        // body changes what the next download receives.
        server.route("GET", QStringLiteral("files/zorvline.dmg"), [this](const FakeRequest &) { return FakeReply::raw(body, 200, "application/octet-stream"); });
    }
    // Runs after a failed assertion as well, so folders noted so far are deleted either way. A
    // folder listed twice does no harm: the second removal finds nothing.
    void TearDown() override {
        for (const QString &folder : folders)
            QDir(folder).removeRecursively();
    }
    QString url(const QString &path) const { return server.baseUrl() + path; }
    // Runs the download to its end and notes its folder for TearDown. The outcome is not returned:
    // callers read it from the service's status, error and file path.
    void download(ApkDownloadService &s, const QString &u, const QString &name, std::int64_t size) {
        test::run(s.downloadApk(u, name, size));
        // A refused download may have no folder. An empty path must stay off the list, since QDir
        // takes it for the current directory and TearDown would delete that recursively.
        if (!s.downloadFolder().isEmpty())
            folders << s.downloadFolder();
    }
    // Counts the requests on any route of the fixture's own server. Further servers that a test
    // creates keep their own counts.
    int downloads() const { return int(server.requests().size()); }

    static inline ThrowAwayTlsIdentity *identity = nullptr;
    static inline QSslConfiguration *previous = nullptr;
    // The initializer reads the static pointer when the fixture object is built. That works
    // because GoogleTest calls SetUpTestSuite before it constructs the first test of the suite.
    FakeMakerServer server{false, identity};
    QByteArray body;
    QStringList folders;
};

} // namespace

TEST_F(ApkDownloadTest, DownloadsIntoAPrivateFolderAsAPlainFileOfOwnerOnly) {
    ApkDownloadService s;
    std::vector<ApkDownloadStatus> seen;
    s.addListener([&] {
        // Notifications that leave the status unchanged are dropped, so the list holds transitions
        // only and does not depend on how often progress is reported.
        if (seen.empty() || seen.back() != s.status())
            seen.push_back(s.status());
    });
    EXPECT_EQ(s.totalSizeText(), QStringLiteral("--"));
    EXPECT_EQ(s.progressText(), QStringLiteral("0%"));
    download(s, url(QStringLiteral("files/zorvline.dmg")), QStringLiteral("Zorvline 1.0.12 安装包.dmg"), body.size());

    // The assertion stops the test here on failure, because the lines below dereference the
    // optional file path.
    ASSERT_EQ(s.status(), ApkDownloadStatus::completed) << s.error().value_or(QString()).toStdString();
    EXPECT_EQ(seen, (std::vector<ApkDownloadStatus>{ApkDownloadStatus::downloading, ApkDownloadStatus::completed}));
    ASSERT_TRUE(s.filePath());
    const QFileInfo file(*s.filePath());
    EXPECT_EQ(file.fileName(), QStringLiteral("Zorvline 1.0.12 安装包.dmg"));
    EXPECT_EQ(file.absolutePath(), s.downloadFolder());
    // The folder lies directly in the temporary directory, with no level in between. The file name
    // test relies on this when it climbs one level with "../".
    EXPECT_EQ(QFileInfo(s.downloadFolder()).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    EXPECT_EQ(modeOf(s.downloadFolder()), 0700);
    EXPECT_EQ(modeOf(*s.filePath()), 0600);
    QFile f(*s.filePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), body);
    // Hidden files are listed too, since a leftover with a leading dot would otherwise go
    // unnoticed.
    EXPECT_EQ(QDir(s.downloadFolder()).entryList(QDir::Files | QDir::Hidden).size(), 1); // no partial file left
    EXPECT_EQ(s.progressText(), QStringLiteral("100%"));
    EXPECT_EQ(s.receivedBytes(), body.size());
    // 300000 / 1024 = 292.97, rounded to one decimal.
    EXPECT_EQ(s.totalSizeText(), QStringLiteral("293.0 KB"));
    EXPECT_EQ(s.downloadedSizeText(), QStringLiteral("293.0 KB"));

    // A second download of the same name replaces the file in the same folder.
    s.reset();
    EXPECT_EQ(s.status(), ApkDownloadStatus::idle);
    EXPECT_FALSE(s.filePath());
    // The route now answers with these 6 bytes. A size of 6 at the end shows that nothing of the
    // earlier 300000 bytes remained in the file.
    body = QByteArray("second");
    download(s, url(QStringLiteral("files/zorvline.dmg")), QStringLiteral("Zorvline 1.0.12 安装包.dmg"), body.size());
    ASSERT_EQ(s.status(), ApkDownloadStatus::completed);
    EXPECT_EQ(QFileInfo(*s.filePath()).size(), 6);
}

// The server's file name once chose the path and deleted what was there.
TEST_F(ApkDownloadTest, OnlyAPlainFileNameIsUsed) {
    // The random part keeps parallel runs from sharing a decoy and makes sure that the removal at
    // the end hits only this test's file.
    const QString decoyName = QStringLiteral("zorvline-decoy-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString decoy = QDir::temp().filePath(decoyName);
    {
        // The inner scope closes the file, so its text is on disk before the first download
        // starts.
        QFile f(decoy);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    // The names cover climbing out of the folder, both kinds of separator, the two dot names, an
    // empty name and a control character. The second one would resolve to exactly the decoy from a
    // folder directly under the temporary directory.
    for (const QString &name : {QStringLiteral("../../.bashrc"), QStringLiteral("../") + decoyName, QStringLiteral("a/b.dmg"),
                                QStringLiteral("a\\b.dmg"), QStringLiteral(".."), QStringLiteral("."), QString(),
                                QStringLiteral("bad\nname.dmg")}) {
        ApkDownloadService s;
        download(s, url(QStringLiteral("files/zorvline.dmg")), name, body.size());
        EXPECT_EQ(s.status(), ApkDownloadStatus::failed) << name.toStdString();
        EXPECT_TRUE(s.error()->startsWith(QStringLiteral("下载失败: 安装包文件名无效"))) << s.error()->toStdString();
        EXPECT_FALSE(s.filePath());
    }
    // No request arrived for any of the names, so the check comes before the network is used and
    // not after the body has been fetched.
    EXPECT_EQ(downloads(), 0);
    QFile f(decoy);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "keep me");
    f.remove();
}

TEST_F(ApkDownloadTest, OnlyHttpsIsFetchedAndRedirectsOnlyToHttps) {
    // Built without an identity, this server speaks plain http. Its request count shows whether
    // the service ever contacted it.
    FakeMakerServer plain(false);
    plain.route("GET", QStringLiteral("files/zorvline.dmg"), [](const FakeRequest &) { return FakeReply::raw("x"); });
    {
        ApkDownloadService s;
        download(s, plain.baseUrl() + QStringLiteral("files/zorvline.dmg"), QStringLiteral("z.dmg"), 1);
        EXPECT_EQ(s.status(), ApkDownloadStatus::failed);
        EXPECT_EQ(s.error(), QStringLiteral("下载失败: 只能从 https 地址下载安装包"));
        EXPECT_EQ(plain.requests().size(), 0);
    }
    {
        // The first hop is https and is answered, so only the redirect target can cause the
        // refusal. The plain server's count of 0 shows that the target was not contacted before
        // the refusal.
        server.route("GET", QStringLiteral("go/plain"), [&](const FakeRequest &) {
            return FakeReply::redirect(plain.baseUrl() + QStringLiteral("files/zorvline.dmg"));
        });
        ApkDownloadService s;
        download(s, url(QStringLiteral("go/plain")), QStringLiteral("z.dmg"), 1);
        EXPECT_EQ(s.status(), ApkDownloadStatus::failed);
        EXPECT_EQ(s.error(), QStringLiteral("下载失败: 只能重定向到 https 地址"));
        EXPECT_EQ(plain.requests().size(), 0);
    }
    {
        // The counterpart to the case above: a redirect that stays on https completes, so
        // redirects are not refused as such.
        server.route("GET", QStringLiteral("go/tls"), [&](const FakeRequest &) {
            return FakeReply::redirect(url(QStringLiteral("files/zorvline.dmg")));
        });
        ApkDownloadService s;
        download(s, url(QStringLiteral("go/tls")), QStringLiteral("z.dmg"), body.size());
        EXPECT_EQ(s.status(), ApkDownloadStatus::completed) << s.error().value_or(QString()).toStdString();
    }
}

TEST_F(ApkDownloadTest, TheBodyMustHaveTheAttachmentsSize) {
    // One byte too few, one too many and a size far off: 299999, 300001 and 10 against a body of
    // 300000. Being short and being long are both mismatches.
    for (const std::int64_t size : {std::int64_t(body.size() - 1), std::int64_t(body.size() + 1), std::int64_t(10)}) {
        ApkDownloadService s;
        download(s, url(QStringLiteral("files/zorvline.dmg")), QStringLiteral("z.dmg"), size);
        EXPECT_EQ(s.status(), ApkDownloadStatus::failed) << size;
        EXPECT_EQ(s.error(), QStringLiteral("下载失败: 安装包大小与发布信息不符"));
        EXPECT_FALSE(s.filePath());
        // The rejected bytes must not stay behind, neither under the final name nor as a partial
        // file.
        EXPECT_TRUE(QDir(s.downloadFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
    // An unknown size (0) takes the body as it comes.
    ApkDownloadService s;
    download(s, url(QStringLiteral("files/zorvline.dmg")), QStringLiteral("z.dmg"), 0);
    EXPECT_EQ(s.status(), ApkDownloadStatus::completed);
}

// A release that gives no size once took any body: 200 MB sent without a length ended
// "completed". The size limit setting bounds every body, known size or not.
TEST_F(ApkDownloadTest, TheSizeLimitSettingBoundsEveryBody) {
    EXPECT_EQ(ApkDownloadService::maxInstallerBytes(), 512 * 1024 * 1024); // before the store is open
    QTemporaryDir configDir;
    // The configuration service is shared by the process, so it is emptied first and then opened
    // on a fresh directory where no limit is stored.
    configService().resetForTests();
    test::run(configService().init(configDir.path()));
    // Closes the store on every way out, a failed assertion included. It is declared after the
    // directory and so destroyed before it: the store is closed while its files still exist.
    struct ConfigClosed {
        ~ConfigClosed() { configService().resetForTests(); }
    } closed;
    EXPECT_EQ(ApkDownloadService::maxInstallerBytes(), 512 * 1024 * 1024);
    configService().writeConfig<qint64>(ApkDownloadService::kMaxInstallerBytesKey, 64 * 1024);
    ASSERT_EQ(ApkDownloadService::maxInstallerBytes(), 64 * 1024);

    // The last value is the body's length: -1 never ends, and 30000 stays below the limit of 65536
    // bytes.
    TrickleHttpsServer endless(*identity, {16384, std::chrono::milliseconds(5), -1});
    TrickleHttpsServer small(*identity, {8192, std::chrono::milliseconds(5), 30000});
    const QString tooLarge = QStringLiteral("下载失败: 安装包超过大小上限 (64.0 KB)");
    struct Case {
        const char *name;
        QString url;
        std::int64_t size;
        std::optional<QString> error; // none: completed
        int requests;                 // at the server that serves it
        // A function and not a number, because the count has to be read after the download. Read
        // while the table is built, it would be 0.
        std::function<int()> served;
    };
    // The order matters: counts add up per server, and the second and third case share the
    // fixture's server. The second brings its count to 1, and the third expects 1 again because it
    // adds nothing.
    const std::vector<Case> cases = {
        {"no size, a body without length that never ends", endless.url(QStringLiteral("a.deb")), 0, tooLarge, 1,
         [&] { return endless.requests(); }},
        {"no size, a length beyond the limit", url(QStringLiteral("files/zorvline.dmg")), 0, tooLarge, 1,
         [&] { return downloads(); }},
        {"a size beyond the limit: not even asked for", url(QStringLiteral("files/zorvline.dmg")), 300000, tooLarge, 1,
         [&] { return downloads(); }},
        {"no size, a body without length within the limit", small.url(QStringLiteral("b.deb")), 0, std::nullopt, 1,
         [&] { return small.requests(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ApkDownloadService s;
        download(s, c.url, QStringLiteral("z.deb"), c.size);
        if (c.error) {
            EXPECT_EQ(s.status(), ApkDownloadStatus::failed);
            EXPECT_EQ(s.error(), *c.error);
            EXPECT_FALSE(s.filePath());
            // A download refused up front may have no folder, and listing an empty path would show
            // the current directory's files instead.
            if (!s.downloadFolder().isEmpty()) {
                EXPECT_TRUE(QDir(s.downloadFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
            }
        } else {
            EXPECT_EQ(s.status(), ApkDownloadStatus::completed) << s.error().value_or(QString()).toStdString();
            ASSERT_TRUE(s.filePath());
            EXPECT_EQ(QFileInfo(*s.filePath()).size(), 30000);
        }
        EXPECT_EQ(c.served(), c.requests);
    }
    // The refused size asked nothing of the server: only the case before it did.
    EXPECT_EQ(downloads(), 1);
    // The bound is 262144 bytes, four times the limit. The slack is for data already on its way
    // when the download is aborted.
    EXPECT_LT(endless.sentBytes(), 4 * 64 * 1024); // stopped soon after the limit
}

// With the size limit setting as shipped, 200 MB sent without a length for a release that gives
// no size still ended "completed": such a body stops at a fixed ceiling.
TEST_F(ApkDownloadTest, ABodyWithoutASizeOrALengthStopsAtTheCeiling) {
    // Makes sure that no limit stored by another test is in effect, as such a limit would replace
    // the ceiling this test is about.
    ASSERT_EQ(ApkDownloadService::maxInstallerBytes(), ApkDownloadService::kDefaultMaxInstallerBytes);
    TrickleHttpsServer endless(*identity, {1 << 20, std::chrono::milliseconds(0), -1});
    ApkDownloadService s;
    download(s, endless.url(QStringLiteral("big.deb")), QStringLiteral("big.deb"), 0);
    EXPECT_EQ(s.status(), ApkDownloadStatus::failed);
    // The message names the bound that was hit, 128.0 MB, and not the 512 MB that the limit getter
    // reports.
    EXPECT_EQ(s.error(), QStringLiteral("下载失败: 安装包超过大小上限 (128.0 MB)"));
    EXPECT_FALSE(s.filePath());
    EXPECT_TRUE(QDir(s.downloadFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // Stopped at it (the body never ends): what was sent beyond is what the layers between took
    // before the abort reached the connection, about 16 MiB on an idle machine and some 50 MiB on
    // a busy one.
    EXPECT_LT(endless.sentBytes(), 2 * ApkDownloadService::kUnsizedBodyCeiling);
}

// A size limit raised above the ceiling still stopped a body without a size or a length at the
// ceiling. The ceiling holds only while no limit is set; a limit that is set bounds such a body,
// above the ceiling or below it. The ceiling is 1 MiB here, the body 2 MiB.
TEST_F(ApkDownloadTest, ALimitThatIsSetBoundsABodyWithoutASizeInsteadOfTheCeiling) {
    constexpr std::int64_t ceiling = 1 << 20;
    // Hides the fixture's byte array of the same name: in this test the name means a length of
    // 2097152 bytes.
    constexpr qint64 body = 2 << 20;
    QTemporaryDir configDir;
    configService().resetForTests();
    test::run(configService().init(configDir.path()));
    struct ConfigClosed {
        ~ConfigClosed() { configService().resetForTests(); }
    } closed;
    struct Case {
        const char *name;
        std::optional<qint64> limit;  // the setting; none: not set
        std::optional<QString> error; // none: completed
    };
    // Each bound has its own text, so the error tells which one applied. 3 MiB is above the 2 MiB
    // body and lets it through although the ceiling is 1 MiB; 600 KiB is 614400 bytes and stops it
    // before the ceiling would.
    const Case cases[] = {
        {"no limit set: the ceiling", std::nullopt, QStringLiteral("下载失败: 安装包超过大小上限 (1.0 MB)")},
        {"a limit above the body", qint64(3) << 20, std::nullopt},
        {"a limit below the ceiling", qint64(600) * 1024, QStringLiteral("下载失败: 安装包超过大小上限 (600.0 KB)")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The store stays open across the cases, so each pass has to overwrite the value left by
        // the one before. An empty optional stands for no limit.
        configService().writeConfig<qint64>(ApkDownloadService::kMaxInstallerBytesKey, c.limit);
        TrickleHttpsServer unsized(*identity, {64 * 1024, std::chrono::milliseconds(0), body});
        // The second argument replaces the built-in ceiling, which keeps the transfer small enough
        // for a quick test.
        ApkDownloadService s(ApkDownloadService::Timeouts{}, ceiling);
        download(s, unsized.url(QStringLiteral("big.deb")), QStringLiteral("big.deb"), 0);
        if (c.error) {
            EXPECT_EQ(s.status(), ApkDownloadStatus::failed);
            EXPECT_EQ(s.error(), *c.error);
            EXPECT_FALSE(s.filePath());
            EXPECT_TRUE(QDir(s.downloadFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        } else {
            ASSERT_EQ(s.status(), ApkDownloadStatus::completed) << s.error().value_or(QString()).toStdString();
            ASSERT_TRUE(s.filePath());
            EXPECT_EQ(QFileInfo(*s.filePath()).size(), body);
        }
    }
}

TEST_F(ApkDownloadTest, FailuresReadAsTheirKind) {
    server.route("GET", QStringLiteral("missing"), [](const FakeRequest &) { return FakeReply::raw("no", 404); });
    server.route("GET", QStringLiteral("stall"), [](const FakeRequest &) { return FakeReply::stalled(); });
    // The server is started only to get a port number. Once it is destroyed at the end of the
    // scope nothing listens there, and a connection is refused.
    quint16 closedPort = 0;
    {
        FakeMakerServer gone(false);
        closedPort = gone.port();
    }
    // This identity's certificate is not added to the trusted ones, so the TLS handshake with the
    // server using it fails. It is declared before that server, which holds a pointer to it, and
    // therefore outlives it.
    const ThrowAwayTlsIdentity other = ThrowAwayTlsIdentity::generate();
    FakeMakerServer untrusted(false, &other);

    const struct {
        const char *name;
        QString url;
        QString error;
        // Set where the message carries a detail after the fixed start. The other messages are
        // compared whole.
        bool prefix;
    } cases[] = {
        {"not found", url(QStringLiteral("missing")), QStringLiteral("下载失败: "), true},
        {"refused", QStringLiteral("https://127.0.0.1:%1/x").arg(closedPort), QStringLiteral("网络连接失败，请检查网络设置"), false},
        {"bad certificate", untrusted.baseUrl() + QStringLiteral("x"), QStringLiteral("下载失败: "), true},
        {"stalled", url(QStringLiteral("stall")), QStringLiteral("连接超时，请检查网络"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Half a second for each timeout lets the stalled case fail quickly instead of waiting for
        // the defaults.
        ApkDownloadService s(ApkDownloadService::Timeouts{std::chrono::milliseconds(500), std::chrono::milliseconds(500)});
        download(s, c.url, QStringLiteral("z.dmg"), 10);
        EXPECT_EQ(s.status(), ApkDownloadStatus::failed);
        ASSERT_TRUE(s.error());
        // The size comparison demands text after the prefix, so a message that ends without a
        // reason does not pass.
        if (c.prefix)
            EXPECT_TRUE(s.error()->startsWith(c.error) && s.error()->size() > c.error.size()) << s.error()->toStdString();
        else
            EXPECT_EQ(*s.error(), c.error);
        EXPECT_FALSE(s.filePath());
    }
}

TEST_F(ApkDownloadTest, CancelKeepsProgressAndASecondDownloadWhileOneRunsIsIgnored) {
    server.route("GET", QStringLiteral("stall"), [](const FakeRequest &) { return FakeReply::stalled(); });
    ApkDownloadService s;
    bool finished = false;
    // Unlike download(), this comes back while the transfer is still pending, which lets the test
    // act on a running service. The flag tells when the awaiting coroutine has really ended.
    auto running = test::spawnTask([&]() -> QCoro::Task<> {
        co_await s.downloadApk(url(QStringLiteral("stall")), QStringLiteral("z.dmg"), 10);
        finished = true;
    });
    ASSERT_EQ(s.status(), ApkDownloadStatus::downloading);
    // Noted by hand, since the helper that normally does it is not used for this transfer.
    folders << s.downloadFolder();
    // Waiting for the request to arrive makes sure that the cancel meets a transfer in flight and
    // not one still connecting.
    ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 1; }));
    // This returns although the first transfer is still stalled, so the ignored call does not
    // queue behind it. The request count stays 1.
    test::run(s.downloadApk(url(QStringLiteral("files/zorvline.dmg")), QStringLiteral("y.dmg"), body.size()));
    EXPECT_EQ(s.status(), ApkDownloadStatus::downloading);
    EXPECT_EQ(downloads(), 1);

    int notifications = 0;
    // Added only now, so that notifications from the start of the download are not counted.
    s.addListener([&] { ++notifications; });
    s.cancelDownload();
    EXPECT_EQ(s.status(), ApkDownloadStatus::cancelled);
    EXPECT_EQ(s.error(), QStringLiteral("下载已取消"));
    EXPECT_EQ(s.progressText(), QStringLiteral("0%"));
    ASSERT_TRUE(test::waitUntil([&] { return finished; }));
    // Checked after the coroutine has ended: a second notification sent while the aborted transfer
    // unwinds would make this 2.
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(s.status(), ApkDownloadStatus::cancelled);
    EXPECT_TRUE(QDir(s.downloadFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(ApkDownloadTest, AServiceDestroyedDuringADownloadLeavesNothingBehind) {
    server.route("GET", QStringLiteral("stall"), [](const FakeRequest &) { return FakeReply::stalled(); });
    bool finished = false;
    QString folder;
    {
        auto s = std::make_unique<ApkDownloadService>();
        // The coroutine gets a plain pointer, so ownership stays with the test and the service can
        // be destroyed while the download is suspended. The address is captured by value.
        auto running = test::spawnTask([&finished, service = s.get(), u = url(QStringLiteral("stall"))]() -> QCoro::Task<> {
            co_await service->downloadApk(u, QStringLiteral("z.dmg"), 10);
            finished = true;
        });
        // Taken now, because the service can no longer be asked once it is destroyed.
        folder = s->downloadFolder();
        folders << folder;
        ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 1; }));
        s.reset();
        // The suspended download has to finish even though its service is gone. A caller awaiting
        // it would otherwise hang.
        ASSERT_TRUE(test::waitUntil([&] { return finished; }));
    }
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(ApkDownloadTest, OpenRevealsTheFoldersOfTheFinishedFileOnly) {
    QString asked;
    PlatformRegistry::instance().registerChannel(
        QStringLiteral("open_file"), [&](const QString &method, const Json &args) -> QCoro::Task<Json> {
            asked = method + u':' + QString::fromStdString(args.value("path", std::string()));
            co_return Json{{"type", "done"}};
        });
    ApkDownloadService s;
    // With no finished file the answer is false, and the empty record shows that the opener was
    // not even called.
    EXPECT_FALSE(test::run(s.revealDownloadedFile()));
    EXPECT_TRUE(asked.isEmpty());
    download(s, url(QStringLiteral("files/zorvline.dmg")), QStringLiteral("z.dmg"), body.size());
    ASSERT_EQ(s.status(), ApkDownloadStatus::completed);
    EXPECT_TRUE(test::run(s.revealDownloadedFile()));
    // The path handed over is the containing folder, not the installer itself, so the file is
    // shown and not launched.
    EXPECT_EQ(asked, QStringLiteral("open:") + s.downloadFolder());
    PlatformRegistry::instance().unregisterChannel(QStringLiteral("open_file"));
    EXPECT_FALSE(test::run(s.revealDownloadedFile())); // no file opener: nothing shown
}
