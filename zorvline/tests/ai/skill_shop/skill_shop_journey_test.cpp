// The skill shop's journey on the real program with real X input: a new user opens the AI
// team page, its skills tab and the skill shop (the test shop server on 127.0.0.1 over TLS,
// its throw-away certificate trusted through ZORVLINE_EXTRA_CA_CERTS), installs "pdf-tools"
// from its card and quits; after a restart the skills tab lists the skill and its card in the
// shop offers "卸载".
#include "skill_shop_test_server.h"
#include "testsupport/test_support.h"
#include "testsupport/x_journey_test.h"
#include "zorvline_shared/zip_archive.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>

namespace {

// The shop, in a process of its own (the journey's waits block this one): it writes its
// certificate where the parent asks, prints its port, then one line per request.
zorv::test::ChildMode skillShopJourneyServer("skill-shop-journey-server", [] {
    using namespace zorv::shoptest;
    const ThrowAwayTlsIdentity &identity = ShopTls::identity();
    QFile cert(qEnvironmentVariable("ZORV_SHOP_JOURNEY_CERT"));
    if (!cert.open(QIODevice::WriteOnly) || cert.write(identity.certificatePem) != identity.certificatePem.size())
        return 2;
    cert.close();
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("p.zip"));
    {
        zorv::ZipWriter writer(zip);
        writer.addBytes(QStringLiteral("SKILL.md"), QByteArray("# pdf-tools\n\n读取 PDF 并整理成笔记。\n"));
        writer.commit();
    }
    QFile package(zip);
    if (!package.open(QIODevice::ReadOnly))
        return 3;
    TestShopServer shop;
    shop.addSkill(1, QStringLiteral("pdf-tools"), QStringLiteral("读取 PDF 并整理成笔记"), package.readAll());
    std::printf("PORT %d\n", int(shop.server.port()));
    std::fflush(stdout);
    int shown = 0;
    QTimer log;
    QObject::connect(&log, &QTimer::timeout, [&] {
        for (; shown < shop.server.requests().size(); ++shown)
            std::printf("REQ %s\n", qPrintable(shop.server.requests().at(shown).path));
        std::fflush(stdout);
    });
    log.start(50);
    return QCoreApplication::exec();
});

QStringList skillShopJourneyRows(const QString &home, const QString &sql) {
    const QString db = zorv::test::journeyFile(home, QStringLiteral("zorvpilot.db"));
    return db.isEmpty() ? QStringList() : zorv::test::journeyRows(db, sql);
}

// The window's layout at 1200 x 800.
const QPoint kSkillShopAiTeamTab(381, 18);
const QPoint kSkillsEntry(60, 148);
const QPoint kShopButton(594, 68);
// The shop dialog (980 x 680, centred) and its first card's action.
const QPoint kFirstCardAction(368, 349);
const QRect kFirstCardActionArea(324, 338, 88, 22);
const QRect kSkillsHeader(332, 50, 60, 20);
const QRect kFirstSkillRow(380, 150, 200, 20);

int skillShopJourneyBlue(const QImage &w, const QRect &area) {
    return zorv::test::journeyPixels(w, area, [](const QColor &c) { return c.saturation() > 120 && c.hue() > 200 && c.hue() < 230; });
}

// The rose "卸载" of an installed skill's card.
int skillShopJourneyRose(const QImage &w, const QRect &area) {
    return zorv::test::journeyPixels(w, area, [](const QColor &c) { return c.saturation() > 80 && (c.hue() > 320 || (c.hue() >= 0 && c.hue() < 15)); });
}

} // namespace

using SkillShopJourney = zorv::test::XJourneyTest;

TEST_F(SkillShopJourney, ASkillInstalledFromTheShopIsThereAfterARestart) {
    using namespace zorv::test;
    QTemporaryDir files;
    const QString certPath = files.filePath(QStringLiteral("shop.pem"));
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment serverEnv = QProcessEnvironment::systemEnvironment();
    serverEnv.insert(QStringLiteral("ZORV_SHOP_JOURNEY_CERT"), certPath);
    server.setProcessEnvironment(serverEnv);
    server.start(QCoreApplication::applicationFilePath(), {ChildMode::argument("skill-shop-journey-server")});
    ASSERT_TRUE(server.waitForStarted(10000));
    QString serverLog;
    auto readServer = [&] {
        server.waitForReadyRead(20);
        serverLog += QString::fromUtf8(server.readAllStandardOutput());
        return serverLog;
    };
    // The server is this executable started again, as slow to start as the program under the sanitizers.
    ASSERT_TRUE(journeyWait([&] { return readServer().contains(QStringLiteral("\n")); }, 20000 * journeyStartSlowdown()))
        << serverLog.toStdString();
    const int port = serverLog.section(QStringLiteral("PORT "), 1, 1).section(u'\n', 0, 0).toInt();
    ASSERT_GT(port, 0) << serverLog.toStdString();

    // The program's settings: the shop is the test's one.
    const QString store = QDir(h).filePath(QStringLiteral("data/zorvline/databases/config_store"));
    ASSERT_TRUE(QDir().mkpath(store));
    {
        QFile box(QDir(store).filePath(QStringLiteral("config.box")));
        ASSERT_TRUE(box.open(QIODevice::WriteOnly));
        box.write(QStringLiteral(R"({"zorvline.version.updateServerUrl":"https://127.0.0.1:%1/api"})").arg(port).toUtf8());
    }
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("ZORVLINE_EXTRA_CA_CERTS"), certPath);

    const auto textAt = [](QRect area) { return [area](const QImage &w) { return journeyDarkPixels(w, area) > 20; }; };
    // Opens the skills tab of the AI team page (each click repeated until its effect shows:
    // a click before the page is there is lost on a loaded machine). The page announces
    // itself by loading its employee list.
    const auto openSkills = [&](JourneyProgram &app) {
        return journeyWait([&] {
            const int before = app.output().count(QStringLiteral("加载员工列表"));
            app.clickAt(kSkillShopAiTeamTab.x(), kSkillShopAiTeamTab.y());
            if (!journeyWait([&] { return app.output().count(QStringLiteral("加载员工列表")) > before; }, 8000))
                return false;
            return journeyWait([&] {
                app.clickAt(kSkillsEntry.x(), kSkillsEntry.y());
                return app.waitForLook(textAt(kSkillsHeader), 3000);
            }, 15000);
        }, 60000);
    };
    {
        JourneyProgram app(env);
        ASSERT_TRUE(started(app));
        EXPECT_TRUE(app.output().contains(QStringLiteral("另外信任 1 个证书"))) << app.output().toStdString();
        ASSERT_TRUE(journeyWait([&] { return app.output().contains(QStringLiteral("[LanAutoStarter] DeviceClient initialized")); }, 30000))
            << app.output().toStdString();
        ASSERT_TRUE(openSkills(app)) << journeyShown(app, QStringLiteral("shop-skills"));
        // The shop button of the tab's header opens the shop over the window; its card shows
        // the blue "下载安装" once the shop answered.
        ASSERT_TRUE(journeyWait([&] {
            app.clickAt(kShopButton.x(), kShopButton.y());
            return app.waitForLook([](const QImage &w) { return skillShopJourneyBlue(w, kFirstCardActionArea) > 400; }, 8000);
        }, 40000)) << journeyShown(app, QStringLiteral("shop-dialog")) << readServer().toStdString();
        app.clickAt(kFirstCardAction.x(), kFirstCardAction.y());
        ASSERT_TRUE(journeyWait([&] {
            return skillShopJourneyRows(h, QStringLiteral("SELECT name FROM global_skills WHERE deleted = 0")) == QStringList{QStringLiteral("pdf-tools")};
        }, 30000)) << journeyShown(app, QStringLiteral("shop-install")) << app.output().right(3000).toStdString();
        // The child prints its requests every 50 ms.
        EXPECT_TRUE(journeyWait([&] { return readServer().contains(QStringLiteral("REQ files/1.zip")); }, 10000)) << serverLog.toStdString();
        // The card now offers "卸载" instead of the blue install button.
        EXPECT_TRUE(app.waitForLook([](const QImage &w) {
            return skillShopJourneyBlue(w, kFirstCardActionArea) < 100 && skillShopJourneyRose(w, kFirstCardActionArea) > 40;
        }, 10000))
            << journeyShown(app, QStringLiteral("shop-installed"));
        ASSERT_TRUE(app.quit());
    }
    const QString config = skillShopJourneyRows(h, QStringLiteral("SELECT config FROM global_skills WHERE deleted = 0")).join(QString());
    EXPECT_TRUE(config.contains(QStringLiteral("\"source\":\"skill_shop\""))) << config.toStdString();
    const QString skillFile = journeyFile(h, QStringLiteral("SKILL.md"));
    ASSERT_FALSE(skillFile.isEmpty());
    EXPECT_TRUE(skillFile.contains(QStringLiteral("/pdf-tools/"))) << skillFile.toStdString();

    // Next start: the skills tab lists it, and the shop's card still offers "卸载".
    JourneyProgram again(env);
    ASSERT_TRUE(started(again));
    ASSERT_TRUE(journeyWait([&] { return again.output().contains(QStringLiteral("[LanAutoStarter] DeviceClient initialized")); }, 30000));
    ASSERT_TRUE(openSkills(again)) << journeyShown(again, QStringLiteral("shop-skills-again"));
    EXPECT_TRUE(again.waitForLook(textAt(kFirstSkillRow), 15000)) << journeyShown(again, QStringLiteral("shop-list-again"));
    ASSERT_TRUE(journeyWait([&] {
        again.clickAt(kShopButton.x(), kShopButton.y());
        return again.waitForLook([](const QImage &w) { return skillShopJourneyRose(w, kFirstCardActionArea) > 40; }, 8000);
    }, 40000)) << journeyShown(again, QStringLiteral("shop-dialog-again"));
    EXPECT_LT(skillShopJourneyBlue(again.grab(), kFirstCardActionArea), 100) << journeyShown(again, QStringLiteral("shop-card-again"));
    ASSERT_TRUE(again.quit());
    server.kill();
    server.waitForFinished(5000);
}
