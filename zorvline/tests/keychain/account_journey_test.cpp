// The account screens' journey on the real program with real X input and a real Secret
// Service: a new user opens the title bar's account popup, goes to sign-in, accepts the
// terms, types e-mail and password and signs in while the account server is not up yet (the
// toast names the network), then with a wrong password (the toast blames what was typed, a
// shorter text) and then rightly against a fake account server; the title bar shows the
// account's picture. After a restart the session comes back from the keyring: the profile
// page shows the account's profile and picture, fetched with the kept key.
#include "fake_maker_server/fake_maker_server.h"
#include "testsupport/screenshot_run.h"
#include "testsupport/test_support.h"
#include "testsupport/x_journey_test.h"
#include "zorvline_client/records/common_records.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString kJourneyEmail = QStringLiteral("journey@example.org");
const QString kJourneyPassword = QStringLiteral("journey-pass 1");

// A picture the account server hands out, red so that it can be found on the screen.
QByteArray accountJourneyPicture() {
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(QColor(220, 30, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The fake account server, in a process of its own (the journey's waits block this one).
// It holds its port at once, bound but not listening, so that a connection there is refused
// and no other listener can take the port; it prints "PORT <port>", waits for a line on its
// input, then listens there and prints "LISTENING" and one line per request
// ("REQ <path> <method> key|nokey").
zorv::test::ChildMode accountJourneyServer("account-journey-server", [] {
    const int held = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int reuse = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Address reuse lets the server's own socket (which asks for it too) bind the port while
    // this one still holds it; a listener that picks a free port never takes it.
    if (held < 0 || ::setsockopt(held, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0 ||
        ::bind(held, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::getsockname(held, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return 2;
    const quint16 port = ntohs(address.sin_port);
    std::printf("PORT %d\n", int(port));
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        return 3;
    zorv::test::FakeMakerServer server(true, nullptr, port);
    ::close(held);
    zorv::test::FakeEmailAccount &account = server.addEmailAccount(kJourneyEmail, kJourneyPassword, QStringLiteral("旅程"));
    const QString picture = server.baseUrl() + QStringLiteral("assets/user_%1/avatar/journey.png").arg(account.id);
    account.imageUrl = picture;
    zorv::ZorvUserInfo profile;
    profile.userId = account.id;
    profile.nickname = QStringLiteral("旅行者 🧭");
    profile.avatar = QStringLiteral("journey.png");
    account.profile = profile.toJson();
    const QByteArray png = accountJourneyPicture();
    server.route("GET", QStringLiteral("assets/user_%1/avatar/journey.png").arg(account.id),
                 [png](const zorv::test::FakeRequest &) { return zorv::test::FakeReply::raw(png, 200, "image/png"); });
    std::printf("LISTENING\n");
    std::fflush(stdout);
    int shown = 0;
    QTimer log;
    QObject::connect(&log, &QTimer::timeout, [&] {
        for (; shown < server.requests().size(); ++shown) {
            const zorv::test::FakeRequest &r = server.requests().at(shown);
            std::printf("REQ %s %s %s\n", qPrintable(r.path), qPrintable(r.rpcMethod), r.key() ? "key" : "nokey");
        }
        std::fflush(stdout);
    });
    log.start(50);
    return QCoreApplication::exec();
});

int accountJourneyCount(const QImage &image, const QRect &area, const std::function<bool(const QColor &)> &test) {
    int n = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            n += test(image.pixelColor(x, y));
    return n;
}

bool accountJourneyRed(const QColor &c) { return c.red() > 180 && c.green() < 80 && c.blue() < 80; }
bool accountJourneyBlue(const QColor &c) { return c.blue() > 150 && c.red() < 120; }

// The width of the toast near the bottom of the 1200 x 800 window: its dark box's widest row; 0 when none shows.
int accountJourneyToastWidth(const QImage &shot) {
    int widest = 0;
    for (int y = 690; y < std::min(shot.height(), 770); ++y) {
        int dark = 0;
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            dark += c.lightness() < 90 && std::abs(c.red() - c.blue()) < 16;
        }
        widest = std::max(widest, dark);
    }
    return widest > 80 ? widest : 0;
}

} // namespace

using AccountJourney = zorv::test::XJourneyTest;

TEST_F(AccountJourney, SignInFromThePopupQuitAndComeBackSignedIn) {
    using namespace zorv::test;
    // The account server holds its port without listening yet: the first sign-in is refused there.
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QCoreApplication::applicationFilePath(), {ChildMode::argument("account-journey-server")});
    ASSERT_TRUE(server.waitForStarted(10000));
    QString serverLog;
    auto readServer = [&] {
        server.waitForReadyRead(20);
        serverLog += QString::fromUtf8(server.readAllStandardOutput());
        return serverLog;
    };
    // The server is this executable started again, as slow to start as the program under the sanitizers.
    ASSERT_TRUE(journeyWait([&] { return readServer().contains(QStringLiteral("\n")); }, 15000 * journeyStartSlowdown()));
    const int port = serverLog.section(QStringLiteral("PORT "), 1, 1).section(u'\n', 0, 0).toInt();
    ASSERT_GT(port, 0) << serverLog.toStdString();
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(port);

    // The program's settings: the account server and its asset host are the fake one.
    const QString store = QDir(home->path()).filePath(QStringLiteral("data/zorvline/databases/config_store"));
    ASSERT_TRUE(QDir().mkpath(store));
    QFile box(QDir(store).filePath(QStringLiteral("config.box")));
    ASSERT_TRUE(box.open(QIODevice::WriteOnly));
    box.write(QStringLiteral(R"({"zorvline.server.apiServerUrl":"%1","zorvline.assetServerBase":"%1assets/"})").arg(base).toUtf8());
    box.close();

    JourneyProgram app(environment());
    ASSERT_TRUE(started(app));
    // The account button of the title bar (before search and settings): the popup with its card
    // ("未登录"); the card: the sign-in page with its blue "登录".
    ASSERT_TRUE(journeyClickUntil(app, 1115, 18, journeyTextAt(QRect(860, 112, 60, 28))))
        << journeyShown(app, QStringLiteral("account-journey-no-popup"));
    ASSERT_TRUE(journeyClickUntil(app, 1000, 125, [](const QImage &shot) {
        return journeyPixels(shot, QRect(450, 540, 300, 26), accountJourneyBlue) > 2000;
    })) << journeyShown(app, QStringLiteral("account-journey-no-sign-in"));
    // The terms (their box turns blue), the e-mail, the password, "登录".
    app.clickAt(405, 618);
    ASSERT_TRUE(app.waitForLook([](const QImage &shot) { return journeyPixels(shot, QRect(398, 611, 14, 14), accountJourneyBlue) > 40; }, 10000))
        << journeyShown(app, QStringLiteral("account-journey-terms"));
    app.clickAt(600, 404);
    app.type(kJourneyEmail);
    app.clickAt(600, 487);
    app.type(kJourneyPassword);
    // "登录" with no server: the toast says the network failed, not the credentials.
    int unreachableToast = 0;
    app.clickAt(600, 553);
    ASSERT_TRUE(app.waitForLook([&](const QImage &shot) { return (unreachableToast = accountJourneyToastWidth(shot)) > 0; }, 15000))
        << journeyShown(app, QStringLiteral("account-journey-unreachable")) << app.output().toStdString();
    EXPECT_TRUE(app.output().contains(QStringLiteral("authenticate failed: Connection failed"))) << app.output().toStdString();

    // The server comes up; a wrong password is refused by it, which blames what was typed.
    server.write("listen\n");
    ASSERT_TRUE(journeyWait([&] { return readServer().contains(QStringLiteral("LISTENING\n")); }, 15000)) << serverLog.toStdString();
    ASSERT_TRUE(app.waitForLook([](const QImage &shot) { return accountJourneyToastWidth(shot) == 0; }, 15000))
        << journeyShown(app, QStringLiteral("account-journey-toast-stays"));
    app.clickAt(600, 487);
    app.key(QStringLiteral("ctrl+a"));
    app.type(QStringLiteral("not the password"));
    int refusedToast = 0;
    app.clickAt(600, 553);
    ASSERT_TRUE(app.waitForLook([&](const QImage &shot) { return (refusedToast = accountJourneyToastWidth(shot)) > 0; }, 15000))
        << journeyShown(app, QStringLiteral("account-journey-refused")) << app.output().toStdString();
    ASSERT_TRUE(journeyWait([&] { return readServer().contains(QStringLiteral("REQ auth.email authenticate nokey")); }, 10000))
        << serverLog.toStdString();
    // "操作失败：网络连接失败，请检查网络设置" is two characters longer than "登录失败，请检查邮箱和密码是否正确".
    EXPECT_GT(unreachableToast, refusedToast + 14) << unreachableToast << " against " << refusedToast;
    ASSERT_TRUE(app.waitForLook([](const QImage &shot) { return accountJourneyToastWidth(shot) == 0; }, 15000))
        << journeyShown(app, QStringLiteral("account-journey-toast-stays"));

    app.clickAt(600, 487);
    app.key(QStringLiteral("ctrl+a"));
    app.type(kJourneyPassword);
    app.clickAt(600, 553);
    ASSERT_TRUE(journeyWait([&] {
        app.output();
        readServer();
        return journeyStoredField(home->path(), "zorvline.user.loginInfo", "email") == kJourneyEmail;
    }, 20000)) << app.output().toStdString() << "\n" << serverLog.toStdString();
    EXPECT_TRUE(serverLog.contains(QStringLiteral("REQ auth.email authenticate nokey")));
    // The title bar's account button shows the account's picture.
    EXPECT_TRUE(app.waitForLook([](const QImage &shot) {
        return accountJourneyCount(shot, QRect(1095, 0, 40, 36), accountJourneyRed) > 20;
    }, 15000)) << app.output().toStdString();
    ASSERT_TRUE(app.quit());
    readServer();
    const int before = serverLog.count(QStringLiteral("\n"));

    // Next start: the profile page, signed in with the key the keyring kept.
    QTemporaryDir shots;
    ScreenshotRunOptions options;
    options.home = home;
    options.environment.insert(QStringLiteral("DISPLAY"), x.display);
    const auto run = runScreenshots(program, {QStringLiteral("/user/info")}, shots.path(), options);
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), 1) << run.console.toStdString();
    readServer();
    const QString after = serverLog.section(u'\n', before);
    EXPECT_TRUE(after.contains(QStringLiteral("REQ auth.status getUserInfo key"))) << serverLog.toStdString();
    EXPECT_TRUE(after.contains(QStringLiteral("REQ zorvUser getUserInfo key"))) << serverLog.toStdString();
    const QImage page(run.pngPaths.first());
    ASSERT_FALSE(page.isNull());
    const double r = page.width() / 1200.0;
    // The profile's picture in the page's avatar (normal layout, top left).
    EXPECT_GT(accountJourneyCount(page, QRect(int(40 * r), int(76 * r), int(110 * r), int(110 * r)), accountJourneyRed), 2000)
        << run.console.toStdString();
    server.kill();
    server.waitForFinished();
}
