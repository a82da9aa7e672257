// The update dialog with downloads served over TLS by the fake maker server on 127.0.0.1.
#include "../desktop_kit/kit_test_window.h"
#include "fake_maker_server/fake_maker_server.h"
#include "service/version/apk_download_service.h"
#include "widgets/desktop/desktop_button.h"
#include "widgets/desktop/desktop_text.h"
#include "widgets/dialog/update_dialog.h"
#include "zorvline_shared/platform_registry.h"

#include <QDir>
#include <QTest>
#include <QSslConfiguration>

using namespace zorv;
using zorv::test::FakeMakerServer;
using zorv::test::FakeReply;
using zorv::test::FakeRequest;
using zorv::test::ThrowAwayTlsIdentity;

namespace {

class UpdateDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        identity = new ThrowAwayTlsIdentity(ThrowAwayTlsIdentity::generate());
        previous = new QSslConfiguration(QSslConfiguration::defaultConfiguration());
        QSslConfiguration trusting = *previous;
        trusting.addCaCertificate(identity->certificate());
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    static void TearDownTestSuite() {
        QSslConfiguration::setDefaultConfiguration(*previous);
        delete previous;
        delete identity;
    }
    void SetUp() override {
        body = QByteArray(200000, 'd');
        server.route("GET", QStringLiteral("files/zorvline_1.2.0_amd64.deb"),
                     [this](const FakeRequest &) { return FakeReply::raw(body, 200, "application/vnd.debian.binary-package"); });
        server.route("GET", QStringLiteral("stall.deb"), [](const FakeRequest &) { return FakeReply::stalled(); });
        server.route("GET", QStringLiteral("gone.deb"), [](const FakeRequest &) { return FakeReply::raw("no", 404); });
    }
    void TearDown() override {
        for (const QString &f : folders)
            QDir(f).removeRecursively();
    }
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
    QString primaryLabel(UpdateDialog &d) { return d.primaryButton() ? d.primaryButton()->settings().label : QString(); }

    static inline ThrowAwayTlsIdentity *identity = nullptr;
    static inline QSslConfiguration *previous = nullptr;
    FakeMakerServer server{false, identity};
    QByteArray body;
    QStringList folders;
};

} // namespace

TEST_F(UpdateDialogTest, TheFirstInstallerIsPreselectedAndCapitalDebCounts) {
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
    int selected = 0;
    for (QWidget *item : d.attachmentItems())
        selected += item->property("selected").toBool() ? 1 : 0;
    EXPECT_EQ(selected, 1);
}

TEST_F(UpdateDialogTest, WithoutInstallersTheDownloadIsDisabled) {
    UpdateDialog none(release({}));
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
    d->QWidget::show();
    EXPECT_EQ(d->selectors().size(), 2);
    auto running = d->startDownload();
    folders << d->downloadService().downloadFolder();
    ASSERT_EQ(d->downloadService().status(), ApkDownloadStatus::downloading);
    EXPECT_TRUE(d->selectors().isEmpty());
    ASSERT_TRUE(d->progressBar());
    EXPECT_EQ(d->progressText()->text(), QStringLiteral("0%"));
    EXPECT_FALSE(d->laterButton());
    ASSERT_TRUE(d->cancelButton());
    d->cancelButton()->click();
    test::run(std::move(running));
    EXPECT_EQ(d->downloadService().status(), ApkDownloadStatus::cancelled);
    EXPECT_EQ(primaryLabel(*d), QStringLiteral("立即下载"));
    EXPECT_FALSE(d->errorText());
    EXPECT_EQ(d->selectedAttachment()->id, 5);
    EXPECT_EQ(d->selectors().size(), 2);
    delete d;
}

TEST_F(UpdateDialogTest, AFailureOffersARetryWithTheServiceText) {
    UpdateDialog d(release({attachment(6, QStringLiteral("b.deb"), QStringLiteral("gone.deb"), 10)}));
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
    PlatformRegistry::instance().registerChannel(
        QStringLiteral("open_file"), [&](const QString &method, const Json &args) -> QCoro::Task<Json> {
            asked = method + u':' + QString::fromStdString(args.value("path", std::string()));
            co_return Json{{"type", "done"}};
        });
    UpdateDialog d(release({attachment(2, QStringLiteral("zorvline_1.2.0_amd64.deb"), QStringLiteral("files/zorvline_1.2.0_amd64.deb"), body.size())}));
    test::run(d.startDownload());
    folders << d.downloadService().downloadFolder();
    ASSERT_EQ(d.downloadService().status(), ApkDownloadStatus::completed) << d.downloadService().error().value_or(QString()).toStdString();
    EXPECT_EQ(primaryLabel(d), QStringLiteral("打开 DEB 安装"));
    ASSERT_TRUE(d.secondaryButton());
    EXPECT_EQ(d.secondaryButton()->settings().label, QStringLiteral("重新下载"));
    d.secondaryButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return d.downloadService().status() == ApkDownloadStatus::completed && server.requests().size() == 2; }));
    test::run(d.openPackage());
    EXPECT_EQ(asked, QStringLiteral("open:") + d.downloadService().downloadFolder());
    PlatformRegistry::instance().unregisterChannel(QStringLiteral("open_file"));
}
