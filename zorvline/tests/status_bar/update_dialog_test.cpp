// The update dialog with downloads served over TLS by the fake maker server on 127.0.0.1.
#include "../desktop_kit/kit_test_window.h"
#include "../service/trickle_https_server.h"
#include "fake_maker_server/fake_maker_server.h"
#include "core/version/apk_download_service.h"
#include "debug/screenshot/screenshot_dialog.h"
#include "debug/status_bar_debug_pages.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_text.h"
#include "parts/update/update_dialog.h"
#include "zorv_ui/popup_overlay.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/platform_registry.h"

#include <QDir>
#include <QImage>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QTest>
#include <QSslConfiguration>

#include <mutex>

using namespace zorv;
using zorv::test::FakeMakerServer;
using zorv::test::FakeReply;
using zorv::test::FakeRequest;
using zorv::test::ThrowAwayTlsIdentity;
using zorv::test::TrickleHttpsServer;
using namespace std::chrono_literals;

namespace {

// Qt's warnings while it lives ("device not open" for a read of a closed reply, ...).
class UpdateQtWarnings {
public:
    // The handler is process-wide. Installing it returns the one before, and the destructor puts
    // that one back, so instances must end in the reverse order of their creation.
    UpdateQtWarnings() { _previous = qInstallMessageHandler(&UpdateQtWarnings::record); }
    ~UpdateQtWarnings() { qInstallMessageHandler(_previous); }
    // Returns a copy taken under the lock, so a caller can walk the lines while other threads go
    // on logging.
    static QStringList lines() {
        std::lock_guard lock(mutex());
        return seen();
    }

private:
    // Static because Qt takes a plain function pointer. Qt may call it from whichever thread logs,
    // hence the lock. Messages are not passed on to the previous handler, so warnings stay out of
    // the test output while an instance lives.
    static void record(QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type == QtDebugMsg || type == QtInfoMsg)
            return;
        std::lock_guard lock(mutex());
        seen() << text;
    }
    // A function-local static is built on first use, so the lock exists however early the first
    // message comes. The list below follows the same pattern; it belongs to the process, not to
    // the instance, and keeps its lines after the destructor.
    static std::mutex &mutex() {
        static std::mutex m;
        return m;
    }
    static QStringList &seen() {
        static QStringList s;
        return s;
    }
    QtMessageHandler _previous;
};

// Counts exact colour values on a grid of every fourth pixel in both directions: a 1200 x 800
// image gives 300 x 200 = 60000 samples. A uniform image yields 1 and a null image 0.
int updateDistinctColours(const QImage &image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

// Shared fixture. The TLS identity and the trust in it are set up once for the suite, while each
// test gets its own server, routes and list of folders. gtest runs SetUpTestSuite before it
// constructs a fixture, so the identity exists by the time the server member takes it.
class UpdateDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        identity = new ThrowAwayTlsIdentity(ThrowAwayTlsIdentity::generate());
        previous = new QSslConfiguration(QSslConfiguration::defaultConfiguration());
        QSslConfiguration trusting = *previous;
        // Added to a copy of the default configuration, so the existing authorities stay trusted.
        // Connections that start from the default configuration then accept the fake server's
        // certificate; without it their verification would fail.
        trusting.addCaCertificate(identity->certificate());
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    static void TearDownTestSuite() {
        // The trust is withdrawn before the objects are freed, so later suites see the
        // configuration they would have had without this one.
        QSslConfiguration::setDefaultConfiguration(*previous);
        delete previous;
        delete identity;
    }
    void SetUp() override {
        // The route below reads this member when a request comes in, not when it is registered, so
        // the body has to stay in place for as long as the server may answer.
        body = QByteArray(200000, 'd');
        server.route("GET", QStringLiteral("files/zorvline_1.2.0_amd64.deb"),
                     [this](const FakeRequest &) { return FakeReply::raw(body, 200, "application/vnd.debian.binary-package"); });
        server.route("GET", QStringLiteral("stall.deb"), [](const FakeRequest &) { return FakeReply::stalled(); });
        server.route("GET", QStringLiteral("gone.deb"), [](const FakeRequest &) { return FakeReply::raw("no", 404); });
    }
    void TearDown() override {
        // Tests add a download folder here as soon as it is known. gtest also calls TearDown after
        // a failed ASSERT, so the folders go even when a test stops halfway.
        for (const QString &f : folders)
            QDir(f).removeRecursively();
    }
    // An empty path leaves the URL empty instead of pointing at the server root, which is how
    // tests describe an attachment that cannot be fetched. The version id matches the one set in
    // release().
    VersionAttachment attachment(std::int64_t id, const QString &name, const QString &path, std::int64_t size) {
        VersionAttachment a;
        a.id = id;
        a.versionId = 9;
        a.fileName = name;
        a.fileSize = size;
        a.fileUrl = path.isEmpty() ? QString() : server.baseUrl() + path;
        return a;
    }
    AppVersion release(QList<VersionAttachment> attachments) {
        AppVersion v;
        v.id = 9;
        v.title = QStringLiteral("秋季更新 🍂");
        v.versionCode = QStringLiteral("1.2.0");
        v.content = QStringLiteral("修复同步问题\n新增任务倒计时");
        v.attachments = std::move(attachments);
        return v;
    }
    // An absent button reads as an empty label, so a comparison with expected text fails instead
    // of crashing.
    QString primaryLabel(UpdateDialog &d) { return d.primaryButton() ? d.primaryButton()->settings().label : QString(); }

    static inline ThrowAwayTlsIdentity *identity = nullptr;
    static inline QSslConfiguration *previous = nullptr;
    FakeMakerServer server{false, identity};
    QByteArray body;
    QStringList folders;
};

} // namespace

TEST_F(UpdateDialogTest, TheFirstInstallerIsPreselectedAndCapitalDebCounts) {
    // The disk image comes first in the list on purpose: a dialog that simply took the first
    // attachment would select id 1, not id 2.
    UpdateDialog d(release({attachment(1, QStringLiteral("Zorvline.dmg"), {}, 10),
                            attachment(2, QStringLiteral("ZORVLINE_1.2.0_AMD64.DEB"), QStringLiteral("files/zorvline_1.2.0_amd64.deb"), 200000),
                            attachment(3, QStringLiteral("zorvline_1.2.0_arm64.deb"), QStringLiteral("gone.deb"), 10)}));
    ASSERT_TRUE(d.selectedAttachment());
    EXPECT_EQ(d.selectedAttachment()->id, 2);
    EXPECT_EQ(d.attachmentItems().size(), 2); // the disk image is not shown
    EXPECT_EQ(primaryLabel(d), QStringLiteral("立即下载"));
    EXPECT_TRUE(d.primaryButton()->isEnabled());
    // Tapping the second installer's selector moves the selection.
    auto selectors = d.selectors();
    ASSERT_EQ(selectors.size(), 2);
    QTest::mouseClick(selectors[1], Qt::LeftButton);
    EXPECT_EQ(d.selectedAttachment()->id, 3);
    // Counts the items marked as selected. Exactly 1 means the click also cleared the mark on id
    // 2; a selection that only added marks would give 2.
    int selected = 0;
    for (QWidget *item : d.attachmentItems())
        selected += item->property("selected").toBool() ? 1 : 0;
    EXPECT_EQ(selected, 1);
}

TEST_F(UpdateDialogTest, WithoutInstallersTheDownloadIsDisabled) {
    UpdateDialog none(release({}));
    // Two different empty states: with no attachments the section is missing altogether, while
    // with only a disk image the section is there but has no items. The button is disabled in
    // both.
    EXPECT_FALSE(none.findChild<QWidget *>(QStringLiteral("UpdateAttachments")));
    EXPECT_FALSE(none.primaryButton()->isEnabled());
    UpdateDialog onlyDmg(release({attachment(1, QStringLiteral("Zorvline.dmg"), {}, 10)}));
    EXPECT_TRUE(onlyDmg.findChild<QWidget *>(QStringLiteral("UpdateAttachments")));
    EXPECT_TRUE(onlyDmg.attachmentItems().isEmpty());
    EXPECT_FALSE(onlyDmg.primaryButton()->isEnabled());
    // An installer without any URL: enabled, but a press does nothing.
    UpdateDialog noUrl(release({attachment(4, QStringLiteral("z.deb"), {}, 10)}));
    EXPECT_TRUE(noUrl.primaryButton()->isEnabled());
    test::run(noUrl.startDownload());
    EXPECT_EQ(noUrl.downloadService().status(), ApkDownloadStatus::idle);
}

TEST_F(UpdateDialogTest, DownloadingHidesSelectorsAndCancelKeepsTheSelection) {
    kit_test::KitWindow w;
    auto *d = new UpdateDialog(release({attachment(5, QStringLiteral("a.deb"), QStringLiteral("stall.deb"), 10),
                                        attachment(6, QStringLiteral("b.deb"), QStringLiteral("gone.deb"), 10)}),
                               &w.window);
    // Qualified because UpdateDialog declares its own static show(), which takes a window and a
    // release and hides the one from QWidget.
    d->QWidget::show();
    EXPECT_EQ(d->selectors().size(), 2);
    // The coroutine runs at once up to its first suspension, so the status can be checked right
    // after the call. The task is kept and run to its end after the cancel, before the dialog is
    // deleted.
    auto running = d->startDownload();
    folders << d->downloadService().downloadFolder();
    ASSERT_EQ(d->downloadService().status(), ApkDownloadStatus::downloading);
    EXPECT_TRUE(d->selectors().isEmpty());
    ASSERT_TRUE(d->progressBar());
    // The stalled route delivers nothing, so the progress has to stay at its starting value here.
    EXPECT_EQ(d->progressText()->text(), QStringLiteral("0%"));
    EXPECT_FALSE(d->laterButton());
    ASSERT_TRUE(d->cancelButton());
    d->cancelButton()->click();
    test::run(std::move(running));
    EXPECT_EQ(d->downloadService().status(), ApkDownloadStatus::cancelled);
    EXPECT_EQ(primaryLabel(*d), QStringLiteral("立即下载"));
    EXPECT_FALSE(d->errorText());
    // Id 5 is also the preselected one, and its selectors are back: a cancel returns the dialog to
    // its state before the download, without an error text.
    EXPECT_EQ(d->selectedAttachment()->id, 5);
    EXPECT_EQ(d->selectors().size(), 2);
    delete d;
}

TEST_F(UpdateDialogTest, AFailureOffersARetryWithTheServiceText) {
    UpdateDialog d(release({attachment(6, QStringLiteral("b.deb"), QStringLiteral("gone.deb"), 10)}));
    // The route answers 404, which must end as failed and not as a completed download of the
    // two-byte reply.
    test::run(d.startDownload());
    folders << d.downloadService().downloadFolder();
    ASSERT_EQ(d.downloadService().status(), ApkDownloadStatus::failed);
    ASSERT_TRUE(d.errorText());
    EXPECT_EQ(d.errorText()->text(), *d.downloadService().error());
    EXPECT_EQ(primaryLabel(d), QStringLiteral("重试下载"));
    EXPECT_TRUE(d.laterButton());
}

TEST_F(UpdateDialogTest, ACompletedDownloadOffersTheFolderAndADownloadAgain) {
    QString asked;
    // The registry is shared by the whole process and the handler writes to a local variable by
    // reference, so the channel is removed at the end of the test, while that variable still
    // exists.
    PlatformRegistry::instance().registerChannel(
        QStringLiteral("open_file"), [&](const QString &method, const Json &args) -> QCoro::Task<Json> {
            asked = method + u':' + QString::fromStdString(args.value("path", std::string()));
            co_return Json{{"type", "done"}};
        });
    // The declared size equals the length of the served body, 200000 bytes.
    UpdateDialog d(release({attachment(2, QStringLiteral("zorvline_1.2.0_amd64.deb"), QStringLiteral("files/zorvline_1.2.0_amd64.deb"), body.size())}));
    test::run(d.startDownload());
    folders << d.downloadService().downloadFolder();
    ASSERT_EQ(d.downloadService().status(), ApkDownloadStatus::completed) << d.downloadService().error().value_or(QString()).toStdString();
    EXPECT_EQ(primaryLabel(d), QStringLiteral("打开 DEB 安装"));
    ASSERT_TRUE(d.secondaryButton());
    EXPECT_EQ(d.secondaryButton()->settings().label, QStringLiteral("重新下载"));
    d.secondaryButton()->click();
    // The first download already left the status at completed, so the status alone could not prove
    // a second run. The server having seen two requests does.
    ASSERT_TRUE(test::waitUntil([&] { return d.downloadService().status() == ApkDownloadStatus::completed && server.requests().size() == 2; }));
    test::run(d.openPackage());
    // The channel receives the download folder, not the path of the package in it.
    EXPECT_EQ(asked, QStringLiteral("open:") + d.downloadService().downloadFolder());
    PlatformRegistry::instance().unregisterChannel(QStringLiteral("open_file"));
}

// A progress report once rebuilt the dialog, deleting its buttons: a press on "取消下载" ended on
// another button and Space on the focused one did nothing, while bytes kept arriving.
TEST_F(UpdateDialogTest, CancelTakesARealPressAndSpaceWhileBytesArrive) {
    // Only the last case goes on to the body below; the other two leave the test here, one as
    // skipped and one without any checks of its own.
    switch (test::runOnXDisplay()) {
    case test::XDisplayRun::unavailable: GTEST_SKIP() << "needs an X display (the test command runs one)";
    case test::XDisplayRun::doneElsewhere: return;
    case test::XDisplayRun::here: break;
    }
    TrickleHttpsServer trickle(*identity, {2048, 15ms, -1});
    kit_test::KitWindow w(QSize(900, 760));
    VersionAttachment a = attachment(7, QStringLiteral("z.deb"), {}, 0);
    // Set by hand because attachment() can only build URLs on the fixture's own server, and this
    // download comes from the trickling one.
    a.fileUrl = trickle.url(QStringLiteral("z.deb"));
    auto shown = UpdateDialog::show(&w.window, release({a}));
    w.settle();
    auto *d = kit_test::shownInPopups<UpdateDialog>(w.window);
    ASSERT_TRUE(d);
    // Starts a download with a real click and returns once bytes are flowing. A failed ASSERT in
    // here leaves only the lambda, so callers check the cancel button themselves before they use
    // it.
    const auto startByPointer = [&] {
        ASSERT_TRUE(d->primaryButton());
        w.click(d->primaryButton());
        ASSERT_TRUE(test::waitUntil([&] { return d->downloadService().status() == ApkDownloadStatus::downloading; }));
        folders << d->downloadService().downloadFolder();
        const qint64 before = trickle.sentBytes();
        // Both ends are checked: the dialog has received something and the server has sent more
        // since the start, so the transfer is still going on when the cancel is tried.
        ASSERT_TRUE(test::waitUntil([&] { return d->downloadService().receivedBytes() > 0 && trickle.sentBytes() > before; }));
        w.settle();
    };

    startByPointer();
    ASSERT_TRUE(d->cancelButton());
    // The point is taken once and used for press and release alike. If the button were moved or
    // replaced in between, the release would miss it and the download would go on.
    const QPoint at = w.centreOf(d->cancelButton());
    w.moveTo(at);
    w.pressAt(at);
    // Bytes arrive between the press and the release, as they do for a user.
    const std::int64_t received = d->downloadService().receivedBytes();
    // The wait spans further progress: with 10000 bytes received at the press, the release comes
    // only after more than 18192.
    ASSERT_TRUE(test::waitUntil([&] { return d->downloadService().receivedBytes() > received + 8192; }));
    w.releaseAt(at);
    // The release travels through the X server: wait for it rather than for a fixed time.
    EXPECT_TRUE(test::waitUntil([&] { return d->downloadService().status() == ApkDownloadStatus::cancelled; }))
        << "status " << int(d->downloadService().status());

    startByPointer();
    ASSERT_TRUE(d->cancelButton());
    d->cancelButton()->setFocus(Qt::TabFocusReason);
    const std::int64_t received2 = d->downloadService().receivedBytes();
    ASSERT_TRUE(test::waitUntil([&] { return d->downloadService().receivedBytes() > received2 + 8192; }));
    ASSERT_TRUE(d->cancelButton());
    EXPECT_TRUE(d->cancelButton()->hasFocus());
    // The key goes to the window, not to the button, so it cancels only if the focus has outlasted
    // the progress updates.
    QTest::keyClick(w.handle(), Qt::Key_Space);
    EXPECT_TRUE(test::waitUntil([&] { return d->downloadService().status() == ApkDownloadStatus::cancelled; }))
        << "status " << int(d->downloadService().status());
    w.settle();
    // The keyboard stays in the dialog, on the action that is there now.
    EXPECT_TRUE(d->isAncestorOf(QApplication::focusWidget()));
    closeDesktopDialog(d);
    test::run(std::move(shown));
}

// Cancelling before the server answers, while it stalls, while bytes arrive, and starting again
// at once: each ends cancelled with nothing left behind and no read of the closed reply.
TEST_F(UpdateDialogTest, CancellingAtAnyMomentIsSafe) {
    TrickleHttpsServer trickle(*identity, {4096, 10ms, -1});
    UpdateQtWarnings warnings;
    kit_test::KitWindow w;
    // One point in time at which to cancel. An empty path means that the download comes from the
    // trickling server instead of the fixture's server.
    struct Moment {
        const char *name;
        QString path;
        std::function<bool(UpdateDialog &, int stalledBefore)> ready; // cancel once this holds
    };
    const std::vector<Moment> moments = {
        {"at once", QStringLiteral("stall.deb"), [](UpdateDialog &, int) { return true; }},
        {"while the server stalls", QStringLiteral("stall.deb"),
         [&](UpdateDialog &, int before) { return server.stalledCount() > before; }},
        {"while bytes arrive", QString(), [](UpdateDialog &d, int) { return d.downloadService().receivedBytes() > 20000; }},
    };
    for (const Moment &m : moments) {
        SCOPED_TRACE(m.name);
        for (int round = 0; round < 3; ++round) {
            auto *d = new UpdateDialog(release({attachment(5, QStringLiteral("a.deb"), m.path, 0)}), &w.window);
            if (m.path.isEmpty()) {
                VersionAttachment a = attachment(5, QStringLiteral("a.deb"), {}, 0);
                a.fileUrl = trickle.url(QStringLiteral("a.deb"));
                // Replaces the preselected attachment, which has no URL, with one of the same id
                // that has.
                d->selectAttachment(a);
            }
            d->QWidget::show();
            // Read before the start, because the count keeps growing over the rounds: with 2
            // stalled requests so far, the moment is reached at 3.
            const int stalledBefore = server.stalledCount();
            fireAndForget(d->startDownload());
            folders << d->downloadService().downloadFolder();
            ASSERT_TRUE(test::waitUntil([&] { return m.ready(*d, stalledBefore); }));
            ASSERT_TRUE(d->cancelButton());
            d->cancelButton()->click();
            // Checked without a wait: the click itself must set the status, not some later event.
            EXPECT_EQ(d->downloadService().status(), ApkDownloadStatus::cancelled);
            if (round == 1) {
                // Again at once, and cancelled again before anything arrives.
                fireAndForget(d->startDownload());
                ASSERT_TRUE(d->cancelButton());
                d->cancelButton()->click();
            }
            // Gives late network events time to arrive; none of them may turn the cancelled status
            // into something else.
            test::pump(50ms);
            EXPECT_EQ(d->downloadService().status(), ApkDownloadStatus::cancelled);
            // Read now, because in the last round the dialog is gone before the folder is
            // examined.
            const QString folder = d->downloadService().downloadFolder();
            if (round == 2) {
                // Deleting the dialog right after a cancel is fine too.
                fireAndForget(d->startDownload());
                // The download has just been started again, so the dialog goes while its coroutine
                // may still be suspended. The null makes the delete at the end of the round do
                // nothing.
                delete d;
                d = nullptr;
            }
            test::pump(100ms);
            // Hidden files are listed too, so a partial file with a leading dot would count. A
            // folder that no longer exists lists as empty and passes.
            EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty()) << folder.toStdString();
            delete d;
        }
    }
    for (const QString &line : warnings.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("not open"))) << line.toStdString();
}

// The dialog once kept 400 pixels at any window size; it fits the window and follows its resizes.
TEST_F(UpdateDialogTest, FitsASmallWindowAndFollowsItsResizes) {
    kit_test::KitWindow w(QSize(320, 320));
    auto shown = UpdateDialog::show(&w.window, release({attachment(2, QStringLiteral("zorvline_1.2.0_amd64.deb"),
                                                                   QStringLiteral("files/zorvline_1.2.0_amd64.deb"), 200000)}));
    w.settle();
    auto *d = kit_test::shownInPopups<UpdateDialog>(w.window);
    ASSERT_TRUE(d);
    const auto insideWindow = [&](const QWidget *part) {
        // Maps the part into window coordinates first, since its own geometry is relative to its
        // parent.
        return w.window.rect().contains(QRect(part->mapTo(&w.window, QPoint(0, 0)), part->size()));
    };
    // Grows and shrinks, and ends on the first size again, so a dialog that only ever widened
    // would be caught.
    for (const QSize size : {QSize(320, 320), QSize(1000, 800), QSize(360, 420), QSize(320, 320)}) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        w.window.resize(size);
        w.settle();
        EXPECT_TRUE(insideWindow(d)) << d->mapTo(&w.window, QPoint(0, 0)).x() << "," << d->width();
        // 400 pixels at most, otherwise the window less 64: 320 gives 256, 360 gives 296, and 1000
        // gives 400.
        EXPECT_EQ(d->width(), std::min(400, size.width() - 64));
        // Every action can be reached: scrolled into view it lies inside the window.
        for (QWidget *button : {static_cast<QWidget *>(d->primaryButton()), static_cast<QWidget *>(d->laterButton())}) {
            ASSERT_TRUE(button);
            // In a small window the buttons may lie below the visible part, so each is scrolled to
            // before its position is checked.
            d->findChild<QScrollArea *>()->ensureWidgetVisible(button);
            w.settle();
            EXPECT_TRUE(insideWindow(button));
        }
    }
    closeDesktopDialog(d);
    test::run(std::move(shown));
}

// The debug page keeps its dialog in a popup layer of its own: a capture of the page shows it,
// and the dialog goes with the page instead of staying over every later page.
TEST_F(UpdateDialogTest, TheDebugPageCarriesItsDialog) {
    kit_test::KitWindow w(QSize(1200, 800));
    const std::optional<QByteArray> png =
        test::run(ScreenshotDialog::showAndCapture(&w.window, StatusBarDebugPages::makeUpdateDialogPage(), 1200, 800, 1.0));
    ASSERT_TRUE(png);
    const QImage image = QImage::fromData(*png, "PNG");
    ASSERT_EQ(image.size(), QSize(1200, 800));
    EXPECT_GT(updateDistinctColours(image), 40); // the dialog, not a blank page
    // The dialog lies in the middle: its centre is not the barrier over an empty page.
    EXPECT_NE(image.pixel(600, 400), image.pixel(20, 20));

    // The guarded pointer turns null when the page is deleted, so it never dangles during the
    // checks that follow.
    QPointer<QWidget> page = StatusBarDebugPages::makeUpdateDialogPage();
    page->setParent(&w.window);
    page->setGeometry(w.window.rect());
    page->show();
    w.settle();
    EXPECT_TRUE(kit_test::shownInPopups<UpdateDialog>(w.window));
    // Only the page is deleted, not the dialog; the dialog must vanish from the popups as a
    // result.
    delete page.data();
    w.settle();
    EXPECT_FALSE(kit_test::shownInPopups<UpdateDialog>(w.window));
    // The window may have no overlay at all, which is as good as an empty one.
    if (ui::PopupOverlay *overlay = ui::PopupOverlay::find(&w.window)) {
        EXPECT_TRUE(overlay->popups().isEmpty());
    }
}
