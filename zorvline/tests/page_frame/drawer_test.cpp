// The drawer: the user card signed out and signed in (against the fake account
// server), the avatar address, the shortcuts and the 200 ms action delay.
#include "page_frame_fixtures.h"
#include "core/config/config_service.h"
#include "fake_maker_server/fake_maker_server.h"
#include "core/route/routes.h"
#include "features/account/service/local_rpc_storage.h"
#include "features/account/service/user_service.h"
#include "kit/desktop/desktop_button.h"
#include "parts/nav/network_avatar.h"
#include "kit/slots/shell_view_slots.h"
#include "parts/nav/zorv_drawer.h"
#include "zorvline_client/client.h"
#include "zorvline_shared/secret_store.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::kit_test;
using namespace zorv::page_frame_test;
using zorv::test::FakeMakerServer;
using zorv::test::FakeReply;
using zorv::test::FakeRequest;

namespace {

// Fixture for the tests that open the drawer in a window. The config service, the secret store and
// the user cache service are reached through global accessors, so their state would leak from one
// test into the next. SetUp() and TearDown() therefore reset them around each test, and every test
// gets its own directory, fake server and secret store.
class DrawerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The order matters: the config service is emptied, then initialised in the temporary
        // directory, and only then given the fake server's address. signIn() builds its secret
        // slot from that same base address.
        configService().resetForTests();
        test::run(configService().init(dir.path()));
        configService().writeConfig<QString>(UserServiceImpl::kApiServerUrlKey, server.baseUrl());
        secrets = std::make_shared<MemorySecretStore>();
        // The store is installed globally and also kept in the fixture, so that signIn() can put a
        // key into the very store the services read from.
        SecretStore::setInstance(secrets);
        userCacheService().resetForTests();
    }
    void TearDown() override {
        // Session builds that are still pending are given time to finish first; otherwise they
        // could complete after the reset and touch the state of the next test.
        test::waitUntil([] { return userCacheService().pendingBuildCount() == 0; });
        userCacheService().resetForTests();
        configService().resetForTests();
    }
    // Signs "ann" (id 42) in through the user service against the fake server.
    void signIn(const Json &profile) {
        const QString key = QStringLiteral("42:key-of-ann");
        const QString email = QStringLiteral("ann@example.org");
        // The slot name is derived from both the server address and the email, so the key is found
        // only when the address written in SetUp() and the email passed to createRpcClient() match
        // these two.
        const QString slot = LocalRpcStorage::prefixFor(server.baseUrl(), email) + QStringLiteral("-zorvline_authentication_key_production");
        test::run(secrets->write(slot, key));
        AccountRecord record;
        record.id = 42;
        record.userName = QStringLiteral("安 Ann");
        record.email = email;
        record.imageUrl = QStringLiteral("https://img.invalid/ann.png");
        // The key stored locally is also the index on the server side: the account and the profile
        // are both filed under "42:key-of-ann", which ties the stored secret to user 42.
        server.account.accountsByKey[key] = record.toJson();
        server.account.usersByKey[key] = profile;
        // ASSERT_TRUE returns from the enclosing function, so this helper has to return void. A
        // failure here marks the test as failed but ends only the helper, not the test body.
        ASSERT_TRUE(test::run(userCacheService().createRpcClient(email)));
        ASSERT_TRUE(userCacheService().getCurrentSessionManager()->isSignedIn());
    }
    // Returns the view and hands the controller out through the reference. It waits for the
    // controller's fetch and then lets the window settle, so callers can check names and labels
    // straight away. Whatever the fetch depends on, such as a session, a config value or a server
    // reply, must be set up before this call.
    ZorvDrawerView *openDrawer(KitWindow &w, ZorvDrawerController *&controller) {
        controller = new ZorvDrawerController(&w.window);
        auto *view = new ZorvDrawerView(controller, &w.window);
        view->setGeometry(0, 0, ZorvDrawerView::kWidth, w.window.height());
        view->show();
        test::waitUntil([&] { return controller->fetchDone(); });
        w.settle();
        return view;
    }
    static QString labelText(QWidget *view, const char *name) {
        auto *l = view->findChild<QLabel *>(QString::fromLatin1(name));
        return l ? l->toolTip() : QStringLiteral("<none>");
    }

    // TearDown() runs before these members are destroyed, so the services are reset while the
    // directory and the server still exist.
    QTemporaryDir dir;
    FakeMakerServer server;
    std::shared_ptr<MemorySecretStore> secrets;
};

} // namespace

TEST_F(DrawerTest, SignedOutCardLeadsToSignInAfterTheDrawerClosed) {
    KitWindow w(QSize(700, 600));
    Router router(QStringLiteral("/note"));
    RouterView *routerView = router.view(&w.window);
    routerView->setGeometry(w.window.rect());
    routerView->QWidget::show();
    ZorvDrawerController *controller = nullptr;
    auto *view = openDrawer(w, controller);
    // Moves the drawer under the router view, whose router is watched below. Qt hides a widget
    // when its parent changes, hence the second show().
    view->setParent(routerView);
    view->show();
    EXPECT_FALSE(controller->isSignedIn());
    EXPECT_EQ(labelText(view, "DrawerCardTitle"), QStringLiteral("未登录"));
    EXPECT_EQ(labelText(view, "DrawerCardSubtitle"), QStringLiteral("请先登录"));
    ASSERT_EQ(view->items().size(), 4);
    QStringList labels;
    // The cast is unchecked, so every entry of items() has to be a DesktopButton. The labels are
    // compared as a list, which fixes their order too.
    for (QWidget *item : view->items())
        labels.append(static_cast<DesktopButton *>(item)->settings().label);
    EXPECT_EQ(labels, (QStringList{QStringLiteral("笔记"), QStringLiteral("任务"), QStringLiteral("文档"), QStringLiteral("标签")}));

    int closes = 0;
    QElapsedTimer clock;
    // Stands in for the real closing: it counts the calls and starts the clock, so the delay is
    // measured from the moment the drawer is told to close.
    controller->closeDrawer = [&](QWidget *) {
        ++closes;
        clock.start();
    };
    QString pushedTo;
    qint64 after = -1;
    QObject::connect(&router, &Router::locationChanged, [&](const QString &location) {
        pushedTo = location;
        after = clock.elapsed();
    });
    w.click(view->userCard());
    // The close request comes synchronously within the click, while the navigation follows later
    // from the event loop.
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(pushedTo.isEmpty()); // not before the drawer has slid away
    ASSERT_TRUE(test::waitUntil([&] { return !pushedTo.isEmpty(); }));
    EXPECT_EQ(pushedTo, QStringLiteral("/login"));
    // A coarse timer may fire up to 5 % early.
    EXPECT_GE(after, ZorvDrawerController::kActionDelayMs * 95 / 100 - 1);
}

TEST_F(DrawerTest, AFailedProfileFetchFallsBackToTheSession) {
    signIn(Json::object());
    // Replaces the reply for the profile request before the drawer opens, so that the fetch made
    // on opening gets status 500 while the session itself stays signed in.
    server.rpc(QStringLiteral("zorvUser"), QStringLiteral("getUserInfo"),
               [](const FakeRequest &) { return FakeReply::raw("down", 500); });
    KitWindow w(QSize(700, 600));
    ZorvDrawerController *controller = nullptr;
    auto *view = openDrawer(w, controller);
    EXPECT_TRUE(controller->isSignedIn());
    EXPECT_FALSE(controller->serverUserInfo);
    EXPECT_EQ(controller->userName(), QStringLiteral("安 Ann"));
    EXPECT_EQ(controller->userIcon(), QStringLiteral("https://img.invalid/ann.png"));
    EXPECT_EQ(labelText(view, "DrawerCardTitle"), QStringLiteral("安 Ann"));
    EXPECT_EQ(labelText(view, "DrawerCardSubtitle"), QStringLiteral("ann@example.org"));
    // The image address cannot be loaded here: the placeholder stays.
    auto *avatar = view->findChild<NetworkAvatar *>(QStringLiteral("DrawerAvatar"));
    ASSERT_TRUE(avatar);
    EXPECT_EQ(avatar->url(), QStringLiteral("https://img.invalid/ann.png"));
    // The .invalid domain is reserved and never resolves, but how quickly the lookup fails depends
    // on the resolver, hence the generous limit.
    ASSERT_TRUE(test::waitUntil([&] { return avatar->loadFailed(); }, std::chrono::seconds(20)));
    EXPECT_FALSE(avatar->showsImage());
}

TEST_F(DrawerTest, AnEmptyNicknameFallsBackAndTheAvatarComesFromTheAssetServer) {
    configService().writeConfig<QString>(ZorvDrawerController::kAssetServerBaseKey, QStringLiteral("https://assets.invalid/"));
    ZorvUserInfo profile;
    profile.userId = 42;
    profile.nickname = QString();
    profile.avatar = QStringLiteral("头像 1.png");
    signIn(profile.toJson());
    KitWindow w(QSize(700, 600));
    ZorvDrawerController *controller = nullptr;
    auto *view = openDrawer(w, controller);
    ASSERT_TRUE(controller->serverUserInfo);
    EXPECT_EQ(controller->userName(), QStringLiteral("安 Ann"));
    // The session has an image address of its own, yet the server's avatar wins. The result is the
    // configured base, which brings its trailing slash, then user_42/avatar/ and the file name,
    // with its space and Chinese characters left unencoded.
    EXPECT_EQ(controller->userIcon(), QStringLiteral("https://assets.invalid/user_42/avatar/头像 1.png"));
    EXPECT_EQ(labelText(view, "DrawerCardTitle"), QStringLiteral("安 Ann"));
}

// Drives the controller through its public fields alone, without a window or a server, so each
// fallback step can be checked by itself.
TEST(DrawerController, NameAndAvatarRules) {
    ZorvDrawerController c;
    EXPECT_EQ(c.userName(), QString());
    EXPECT_EQ(c.userIcon(), QString());
    ZorvUserInfo server;
    server.nickname = QStringLiteral("小安 🌸");
    server.avatar = QStringLiteral("a.png");
    c.serverUserInfo = server;
    EXPECT_EQ(c.userIcon(), QString()); // nobody signed in: no address, whatever the server says
    // The nickname needs no session, unlike the avatar address, which requires a signed-in user.
    EXPECT_EQ(c.userName(), QStringLiteral("小安 🌸"));
    AccountRecord session;
    session.id = 7;
    session.userName = QStringLiteral("ann");
    c.sessionUserInfo = session;
    // The 7 in the path is the id of the session; the server record was given no id here. The base
    // is asked from the controller because this test configures none.
    EXPECT_EQ(c.userIcon(), ZorvDrawerController::assetServerBase() + QStringLiteral("user_7/avatar/a.png"));
    c.serverUserInfo->avatar = QString();
    EXPECT_EQ(c.userIcon(), QString()); // no image address in the session either
    EXPECT_FALSE(c.hasAvatar());
    // With the server avatar empty, the session's image address is next in line and is used
    // unchanged, without the asset server base.
    c.sessionUserInfo->imageUrl = QStringLiteral("https://img.invalid/7.png");
    EXPECT_EQ(c.userIcon(), QStringLiteral("https://img.invalid/7.png"));
}

// On the dark drawer (#1D1D1D) the wordmark was drawn in its own #1F2329.
TEST(ZorvlineLogo, TheWordmarkTakesTheTextColourOnADarkBackgroundAndTheMarkKeepsItsColour) {
    ZorvlineLogo logo;
    const QImage original(ZorvlineLogo::kAsset);
    // On white, with the lettering's own colour as text colour, the picture must come back
    // identical to the asset.
    const QImage light = logo.imageFor(QColor(0xFFFFFFFF), QColor(0xFF1F2329));
    EXPECT_EQ(light, original);
    // Both pictures are brought to the same pixel format so that the colour comparison below is
    // not disturbed by different encodings.
    const QImage dark = logo.imageFor(QColor(0xFF1D1D1D), QColor(0xFFE8E8E8)).convertToFormat(QImage::Format_ARGB32);
    const QImage source = original.convertToFormat(QImage::Format_ARGB32);
    // A pixel of the lettering ("Z" of the word starts near x = 170) and one of the blue mark.
    int letters = 0, changedMark = 0;
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) {
            const QColor was = source.pixelColor(x, y), now = dark.pixelColor(x, y);
            // Mostly transparent pixels, such as the smoothed edges, are left out because their
            // colour says little.
            if (was.alpha() < 200)
                continue;
            // Lettering is picked by position and darkness: #1F2329 has a value of 41/255, about
            // 0.16, well below 0.3. Recoloured to #E8E8E8 its lightness is 232/255, about 0.91,
            // above the 0.8 demanded. Columns 140 to 159 belong to neither group.
            if (x >= 160 && was.valueF() < 0.3) {
                ++letters;
                EXPECT_GT(now.lightnessF(), 0.8) << x << "," << y;
            } else if (x < 140 && was.hsvSaturationF() > 0.5 && was != now) {
                ++changedMark;
            }
        }
    // Guards against an empty pass: if the position or darkness test matched nothing, the
    // per-pixel checks above would never run.
    EXPECT_GT(letters, 1000);
    EXPECT_EQ(changedMark, 0);
}

TEST(ZorvlineLogo, TheWordmarkIsABanner) {
    ZorvlineLogo logo;
    ASSERT_TRUE(logo.hasImage());
    EXPECT_EQ(QImage(ZorvlineLogo::kAsset).size(), QSize(1025, 160));
    // The height follows the aspect ratio of the asset: 205 is a fifth of 1025, and a fifth of 160
    // is 32.
    EXPECT_EQ(logo.heightForWidth(205), 32);
}

namespace {
// Serves one HTTP answer to every request on 127.0.0.1 and counts what it was asked.
class DrawerAvatarServer : public QObject {
public:
    QTcpServer server;
    QByteArray body;
    bool withLength = true;
    int requests = 0;
    qint64 sent = 0;
    DrawerAvatarServer() {
        // Port 0 lets the system choose a free port; url() reads the chosen one back.
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = server.nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, this, [this, s] {
                    if (!s->readAll().contains("\r\n\r\n") || s->property("answered").toBool())
                        return;
                    // Set before anything is written, because processEvents() below can deliver
                    // another readyRead for this socket and would otherwise start a second answer
                    // inside the first.
                    s->setProperty("answered", true);
                    ++requests;
                    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n";
                    // Without a length the client learns the end of the body only from the
                    // connection closing, which disconnectFromHost() does once the pending bytes
                    // are written.
                    if (withLength)
                        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
                    s->write(head + "\r\n");
                    // In pieces, so that a reader that gives up is seen stopping.
                    for (qsizetype at = 0; at < body.size() && s->state() == QAbstractSocket::ConnectedState; at += 65536) {
                        sent += s->write(body.mid(at, 65536));
                        s->waitForBytesWritten(50);
                        // The avatar lives on the same thread as this server, so it can only react
                        // to the data, or abort, when events are processed between the pieces.
                        QCoreApplication::processEvents();
                    }
                    s->disconnectFromHost();
                });
        });
    }
    QString url(const QString &path = QStringLiteral("/a.png")) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path);
    }
};

QByteArray drawerAvatarPng(QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    // A single colour compresses well, so even a very wide picture stays a small file.
    image.fill(QColor(0xFF3366CC));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
} // namespace

// The avatar took any address (file:, data:, ...) and read a body of any size.
TEST(NetworkAvatar, OnlyWebAddressesAreFetchedAndBodiesAndPicturesAreBounded) {
    QTemporaryDir dir;
    const QString local = dir.filePath(QStringLiteral("me.png"));
    drawerAvatarPng(QSize(8, 8)).size();
    {
        // The inner scope closes the file, so its contents are on disk before an avatar is pointed
        // at it.
        QFile f(local);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(drawerAvatarPng(QSize(8, 8)));
    }
    // The file and data addresses lead to a valid picture, so a failure there comes from the kind
    // of address and not from the content.
    for (const QString &address : {QUrl::fromLocalFile(local).toString(),
                                   QStringLiteral("data:image/png;base64,") + QString::fromLatin1(drawerAvatarPng(QSize(8, 8)).toBase64()),
                                   QStringLiteral("ftp://127.0.0.1/a.png")}) {
        NetworkAvatar avatar(address, 36);
        test::pump(std::chrono::milliseconds(200));
        EXPECT_TRUE(avatar.loadFailed()) << address.left(40).toStdString();
        EXPECT_FALSE(avatar.showsImage()) << address.left(40).toStdString();
    }
    DrawerAvatarServer server;
    server.body = drawerAvatarPng(QSize(16, 16));
    {
        NetworkAvatar avatar(server.url(), 36);
        // Waits for either outcome, so a failed load ends the wait at once and is reported by the
        // next check. This ordinary picture proves that loading works at all, which gives the
        // refusals around it their meaning.
        ASSERT_TRUE(test::waitUntil([&] { return avatar.showsImage() || avatar.loadFailed(); }, std::chrono::seconds(10)));
        EXPECT_TRUE(avatar.showsImage());
    }
    // 12 MB, announced or not: given up without taking it all.
    QByteArray huge = drawerAvatarPng(QSize(16, 16));
    // The body begins with a complete, valid PNG and continues with 12 * 1024 * 1024 zero bytes,
    // so it is the size and not a broken picture header that has to cause the refusal.
    huge.append(QByteArray(12 * 1024 * 1024, '\0'));
    // With a length the excess is known from the header; without one it shows only by counting the
    // bytes as they arrive.
    for (const bool length : {true, false}) {
        server.body = huge;
        server.withLength = length;
        server.sent = 0;
        NetworkAvatar avatar(server.url(), 36);
        ASSERT_TRUE(test::waitUntil([&] { return avatar.showsImage() || avatar.loadFailed(); }, std::chrono::seconds(20)));
        EXPECT_TRUE(avatar.loadFailed()) << "with length: " << length;
        EXPECT_FALSE(avatar.showsImage());
    }
    // A small file announcing a picture too large to hold.
    server.body = drawerAvatarPng(QSize(NetworkAvatar::kMaxImageSide + 1, 1));
    // The loop above ended with withLength false, so it is switched back on. The picture is one
    // pixel wider than the side limit and only one pixel high, which tests the limit per side and
    // not the total area.
    server.withLength = true;
    NetworkAvatar wide(server.url(), 36);
    ASSERT_TRUE(test::waitUntil([&] { return wide.showsImage() || wide.loadFailed(); }, std::chrono::seconds(10)));
    EXPECT_TRUE(wide.loadFailed());
}
