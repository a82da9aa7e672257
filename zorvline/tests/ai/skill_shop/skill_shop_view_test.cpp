// The skill shop's screen on a real window over the test shop server: the grid of cards,
// pagination, the empty text, an install by a click on the card's button, and captures
// of the page body and the dialog in both brightnesses and at 320 x 320, also with an
// install half-way through its download.
#include "../../../../zorvpilot/tests/fake_agent_clock.h"
#include "../../desktop_kit/kit_test_window.h"
#include "../../service/service_fixture.h"
#include "../../service/trickle_https_server.h"
#include "features/ai/service/skill_shop/skill_shop_api.h"
#include "core/version/app_version_service.h"
#include "skill_shop_test_server.h"
#include "features/ai/desktop/skill_shop/skill_shop_controller.h"
#include "features/ai/desktop/skill_shop/skill_shop_view.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_text.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/zip_archive.h"
#include "zorv_ui/popup_overlay.h"
#include "zorvpilot/device/device_client.h"
#include "zorvpilot/service/global_skill_manager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTest>

using namespace zorv;
using namespace zorv::shoptest;
using namespace std::chrono_literals;

namespace {

// Packs a single SKILL.md into p.zip under dir and hands back the archive's bytes. The writer is
// still alive when the file is read, so commit() has to finish the archive first.
QByteArray shopViewPackage(const QString &dir) {
    const QString path = dir + QStringLiteral("/p.zip");
    ZipWriter writer(path);
    writer.addBytes(QStringLiteral("SKILL.md"), QByteArray("# skill"));
    writer.commit();
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Every test gets a shop of 45 skills, an initialized device client and a clock that moves only on
// request. A test makes its own controller after SetUp, since a controller starts loading from the
// address that SetUp writes.
class SkillShopViewTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        configService().writeConfig<QString>(AppVersionService::kUpdateServerUrlKey, shop.baseUrl());
        test::run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
        client = &pilot::DeviceClient::getInstance(spaceId);
        test::run(client->initialize(pilot::DeviceClientConfig{agentDir.path(), QString(), 9090, std::nullopt}));
        const QByteArray package = shopViewPackage(packages.path());
        // The index is i % 4, so skill 1 is a draft, 2 archived, 3 in review and 4 published. This
        // replaces the "published" that addSkill sets. The page tests still count 20 cards, so a
        // card is expected whatever the status.
        const QStringList statuses = {"published", "draft", "archived", "review"};
        for (int i = 1; i <= 45; ++i) {
            // The catalogue mixes in awkward entries: every 7th name is overlong, every 5th
            // description empty, every 6th author absent. Some coincide, as skill 35 has a long
            // name and no description, and skill 30 has neither description nor author.
            const QString name = i % 7 == 0 ? QStringLiteral("超长名称的技能包用于测试省略号显示效果-第%1号-with-a-very-long-latin-tail").arg(i)
                                            : QStringLiteral("技能 %1 · skill-%1").arg(i);
            // The reference points into the shop's vector, and the next addSkill may move the
            // elements. It is therefore used only within this round of the loop.
            Json &s = shop.addSkill(i, name, i % 5 == 0 ? QString() : QStringLiteral("读取 PDF 并整理成笔记，支持表格、图片与 emoji 📄✨，第 %1 个技能的描述会很长很长，超过两行时截断。").arg(i), package);
            s["status"] = statuses[i % 4].toStdString();
            // Gives counts from 997 for skill 1 to 44865 for skill 45, so the cards are drawn with
            // numbers of three to five digits.
            s["attachments"][0]["download_count"] = std::int64_t(i) * 997;
            if (i % 6 == 0)
                s.erase("author");
        }
    }
    void TearDown() override {
        // The controller goes before the base fixture is torn down. Its onToast writes to toasts,
        // which is declared after it and would otherwise be destroyed first.
        controller.reset();
        ServiceTest::TearDown();
    }
    // Writes the widget as name.png into one shared folder, so a repeated name replaces the
    // earlier picture. The pictures are for looking at; no expectation reads them.
    void capture(QWidget *w, const QString &name) {
        const QString dir = QDir::tempPath() + QStringLiteral("/skill-shop-captures");
        QDir().mkpath(dir);
        w->grab().save(dir + u'/' + name + QStringLiteral(".png"));
    }
    TestShopServer shop;
    QTemporaryDir agentDir, packages;
    pilot::DeviceClient *client = nullptr;
    // Handed to the controllers in place of real time: whatever they delay on this clock waits
    // until a test calls advance().
    std::shared_ptr<pilot::fakes::FakeAgentClock> clock = std::make_shared<pilot::fakes::FakeAgentClock>(Moment::now());
    std::unique_ptr<SkillShopController> controller;
    QStringList toasts;
};

// The texts shown in a widget, in order.
QStringList shopVisibleTexts(QWidget *root) {
    QStringList out;
    if (!root)
        return out;
    // isVisibleTo(root) asks whether the text would show if root did, so texts hidden inside root
    // are left out even when root itself is not on screen yet.
    for (DesktopText *t : root->findChildren<DesktopText *>())
        if (t->isVisibleTo(root))
            out << t->text();
    return out;
}

} // namespace

TEST_F(SkillShopViewTest, TheGridPagesAndInstallsFromACardsButton) {
    kit_test::KitWindow w(QSize(1200, 800));
    controller = std::make_unique<SkillShopController>(clock);
    controller->onToast = [this](const QString &t) { toasts << t; };
    auto *body = new SkillShopBody(controller.get(), &w.window);
    body->setGeometry(w.window.rect());
    body->show();
    // The body redraws only when told, so the listener is added before start(); otherwise the
    // first load could finish without the cards appearing.
    controller->addListener([body] { body->sync(); });
    controller->start();
    ASSERT_TRUE(test::waitUntil([&] { return controller->completedLoads() >= 1; }));
    w.settle();
    // The 45 skills at 20 a page make pages of 20, 20 and 5, hence the three pages in the total
    // and no way back from page 1.
    EXPECT_EQ(body->cards().size(), 20);
    EXPECT_EQ(body->totalText()->text(), QStringLiteral("共 3 页"));
    EXPECT_EQ(body->pageText()->text(), QStringLiteral("1"));
    EXPECT_FALSE(body->previousButton()->isEnabled());
    EXPECT_TRUE(body->nextButton()->isEnabled());
    // Cells at most 320 wide, exactly 180 high, 16 apart, 20 around.
    const QRect first = body->cards()[0]->geometry();
    EXPECT_LE(first.width(), 320);
    EXPECT_EQ(first.height(), 180);
    EXPECT_EQ(first.topLeft(), QPoint(20, 20));
    // QRect::right() is the last pixel inside, one less than left + width. A card 300 wide at 20
    // ends at 319, so its neighbour starts at 319 + 1 + 16 = 336.
    EXPECT_EQ(body->cards()[1]->geometry().left(), first.right() + 1 + 16);
    capture(&w.window, QStringLiteral("grid-light"));

    // An install started from the card shows its progress and ends installed.
    SkillShopCard *card = body->cards()[2];
    // actionRect() is in the card's own coordinates while the click goes to the window, so the
    // point is mapped first. The third card is skill 3, whose name the toast and the folder below
    // repeat.
    w.clickAt(card->mapTo(&w.window, card->actionRect().center()));
    ASSERT_TRUE(test::waitUntil([&] { return !toasts.isEmpty(); }));
    EXPECT_EQ(toasts.last(), QStringLiteral("技能「技能 3 · skill-3」已下载并安装"));
    w.settle();
    EXPECT_TRUE(controller->showsInstalled(card->item()));
    EXPECT_TRUE(QFileInfo(client->skillsDir() + QStringLiteral("/技能 3 · skill-3/SKILL.md")).isFile());

    // Waits for the page number and for the end of loading together: the number alone says nothing
    // about whether the new cards have arrived, and the next click needs a settled page.
    for (int page = 2; page <= 3; ++page) {
        w.click(body->nextButton());
        ASSERT_TRUE(test::waitUntil([&] { return controller->currentPage() == page && !controller->loading(); }));
    }
    w.settle();
    // Page 3 starts at index (3 - 1) * 20 = 40, which leaves skills 41 to 45.
    EXPECT_EQ(body->cards().size(), 5);
    EXPECT_FALSE(body->nextButton()->isEnabled());
    EXPECT_TRUE(body->previousButton()->isEnabled());

    // A keyword without hits: the empty text of a search.
    controller->setSearchKeyword(QStringLiteral("没有这个"));
    // The search is held back on the injected clock, so without this step the wait below would run
    // out with the keyword never sent.
    clock->advance(500ms);
    ASSERT_TRUE(test::waitUntil([&] { return controller->searchMode() && !controller->loading(); }));
    w.settle();
    EXPECT_TRUE(body->emptyState()->isVisible());
    EXPECT_EQ(body->emptyText()->text(), QStringLiteral("未找到匹配的技能"));
}

TEST_F(SkillShopViewTest, CapturesInBothBrightnessesAndSmallWindows) {
    struct Shot {
        const char *name;
        QSize size;
        Brightness brightness;
        bool dialog;
    };
    for (const Shot &s : {Shot{"dialog-dark", {1200, 800}, Brightness::dark, true}, Shot{"body-320", {320, 320}, Brightness::light, false},
                          Shot{"dialog-light", {1200, 800}, Brightness::light, true},
                          Shot{"dialog-dark-320", {320, 320}, Brightness::dark, true}}) {
        // Each shot has a window and a controller of its own, so neither size nor brightness
        // carries over from the shot before.
        kit_test::KitWindow w(s.size, s.brightness);
        controller = std::make_unique<SkillShopController>(clock);
        QWidget *view = nullptr;
        SkillShopBody *body = nullptr;
        if (s.dialog) {
            // Unlike the bare body, the dialog gets no listener and no start() here: it has to
            // begin loading and keep its body in step by itself, and the wait below fails if it
            // does not.
            auto *dialog = new SkillShopDialog(controller.get(), &w.window);
            view = dialog;
        } else {
            body = new SkillShopBody(controller.get(), &w.window);
            controller->addListener([body] { body->sync(); });
            view = body;
            controller->start();
        }
        view->setGeometry(w.window.rect());
        view->show();
        ASSERT_TRUE(test::waitUntil([&] { return controller->completedLoads() >= 1; })) << s.name;
        w.settle();
        if (s.dialog) {
            // The body is asked for only after the first load, and the cast is sound because
            // s.dialog is what chose the type of view above.
            body = static_cast<SkillShopDialog *>(view)->body();
            ASSERT_TRUE(body);
            // The title sits in the middle of the header, beside the close button.
            QWidget *title = view->findChild<QWidget *>(QStringLiteral("SkillShopDialogTitle"));
            QWidget *close = view->findChild<QWidget *>(QStringLiteral("SkillShopDialogClose"));
            ASSERT_TRUE(title && close);
            // geometry() is relative to the parent widget, so this comparison relies on the title
            // and the close button sharing one parent. Two pixels allow for rounding.
            EXPECT_NEAR(title->geometry().center().y(), close->geometry().center().y(), 2) << s.name;
        }
        EXPECT_EQ(body->cards().size(), 20) << s.name;
        for (SkillShopCard *card : body->cards())
            EXPECT_GE(card->width(), 1) << s.name;
        capture(&w.window, QString::fromUtf8(s.name));
        // Without this the old controller would outlive its window, because the next round builds
        // its replacement before the assignment destroys the old one.
        controller.reset();
    }
}

// Opened the way the skills tab opens it, the dialog stands in the middle of the window, and
// never beyond a small one.
TEST_F(SkillShopViewTest, TheDialogOpensInTheMiddleOfTheWindow) {
    for (const QSize size : {QSize(1200, 800), QSize(320, 320)}) {
        kit_test::KitWindow w(size);
        // The call is not awaited, so the test can go on while the dialog is open. It also yields
        // no pointer, which is why the dialog is then looked up among the window's children.
        fireAndForget(SkillShopDialog::show(&w.window));
        SkillShopDialog *dialog = nullptr;
        ASSERT_TRUE(test::waitUntil([&] {
            dialog = w.window.findChild<SkillShopDialog *>();
            return dialog && dialog->isVisible();
        }));
        w.settle();
        // What is measured is the frame around the dialog, its parent widget, mapped to window
        // coordinates. At 1200 x 800 a 980 x 680 frame in the middle starts at (110, 60).
        QWidget *card = dialog->parentWidget();
        const QRect shown(card->mapTo(&w.window, QPoint(0, 0)), card->size());
        EXPECT_TRUE(w.window.rect().contains(shown)) << size.width() << " " << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height();
        EXPECT_NEAR(shown.center().x(), w.window.rect().center().x(), 2) << size.width();
        EXPECT_NEAR(shown.center().y(), w.window.rect().center().y(), 2) << size.width();
        // Only the large window has room for the full size; at 320 x 320 the containment check
        // above already demands a smaller frame.
        if (size.width() == 1200) {
            EXPECT_EQ(shown.size(), QSize(980, 680));
        }
        closeDesktopDialog(dialog);
        // Lets the closing run through the event loop before the window is destroyed at the end of
        // the round.
        test::pump(std::chrono::milliseconds(50));
    }
}

// An install whose package is still arriving: the card shows the share received, the page
// and the dialog are captured so, and a page closed meanwhile leaves nothing behind, whether
// its download then fails or completes.
TEST_F(SkillShopViewTest, AnInstallStillDownloadingShowsItsShareOnTheCard) {
    // Lives for the whole test, so the folder counts below see only installs started here.
    const PrivateTempFolder temporary;
    // The stalled download ends a while after its screen goes.
    const SkillShopApi::Timeouts saved = SkillShopApi::timeouts();
    SkillShopApi::timeouts().receive = std::chrono::milliseconds(4000);
    // timeouts() is shared by the whole process. A shared_ptr given a deleter calls it even for a
    // null pointer, so the saved values return on every way out, a failed ASSERT included.
    const std::shared_ptr<void> restore(nullptr, [saved](void *) { SkillShopApi::timeouts() = saved; });
    QByteArray big = shopViewPackage(packages.path());
    big.append(QByteArray(60000, '\0')); // never read: the download is never finished
    // Integer arithmetic: a package of 60120 bytes would send 27054 of them, a share of 0.45. The
    // card's progress is checked against that figure.
    const qint64 sent = big.size() * 45 / 100;
    // SetUp already gave files/3.zip a complete reply; this later route has to take its place, or
    // the install would finish and leave a skill and a toast.
    shop.server.route("GET", QStringLiteral("files/3.zip"),
                      [big, sent](const FakeRequest &) { return FakeReply::partlySent(big, sent, "application/zip"); });
    struct Shot {
        const char *name;
        QSize size;
        Brightness brightness;
        bool dialog;
    };
    for (const Shot &s : {Shot{"installing-light", {1200, 800}, Brightness::light, false},
                          Shot{"installing-dark", {1200, 800}, Brightness::dark, false},
                          Shot{"installing-dialog-light", {1200, 800}, Brightness::light, true},
                          Shot{"installing-320", {320, 320}, Brightness::light, false}}) {
        kit_test::KitWindow w(s.size, s.brightness);
        controller = std::make_unique<SkillShopController>(clock);
        controller->onToast = [this](const QString &t) { toasts << t; };
        SkillShopBody *body = nullptr;
        QWidget *view = nullptr;
        if (s.dialog) {
            view = new SkillShopDialog(controller.get(), &w.window);
        } else {
            body = new SkillShopBody(controller.get(), &w.window);
            controller->addListener([body] { body->sync(); });
            controller->start();
            view = body;
        }
        view->setGeometry(w.window.rect());
        view->show();
        ASSERT_TRUE(test::waitUntil([&] { return controller->completedLoads() >= 1; })) << s.name;
        w.settle();
        if (s.dialog)
            body = static_cast<SkillShopDialog *>(view)->body();
        ASSERT_TRUE(body);
        ASSERT_GE(body->cards().size(), 3) << s.name;
        const SkillShopItem item = body->cards()[2]->item();
        ASSERT_EQ(item.id, 3);
        // Not awaited, since the download stalls and would return only after its receive timeout.
        fireAndForget(controller->downloadSkill(item));
        // The repaint of the progress waits out its interval on the injected clock.
        ASSERT_TRUE(test::waitUntil([&] {
            // Each poll moves the clock on, so the progress update is released as soon as bytes
            // have arrived. The threshold of 0.4 lies just under the 0.45 that the server will
            // ever send.
            clock->advance(200ms);
            return controller->getDownloadProgress(3) > 0.4;
        })) << s.name << " " << controller->getDownloadProgress(3);
        w.settle();
        // Taken from the body again rather than kept from before the download, so the check holds
        // even if a sync has rebuilt the cards.
        SkillShopCard *card = body->cards()[2];
        EXPECT_TRUE(controller->isDownloading(3)) << s.name;
        EXPECT_FALSE(controller->showsInstalled(card->item())) << s.name;
        EXPECT_NEAR(card->progress(), 0.45, 0.01) << s.name;
        capture(&w.window, QString::fromUtf8(s.name));
        // Exactly one, because every earlier round waited for its own folder to vanish before
        // ending.
        EXPECT_EQ(temporary.installFolders().size(), 1) << s.name;
        // Closed while the package is still arriving: once the download gives up, no toast,
        // no package left in the temporary folder, no skill folder, no record.
        controller.reset();
        delete view;
        EXPECT_TRUE(test::waitUntil([&] { return temporary.installFolders().isEmpty(); }, 20s))
            << s.name << " " << temporary.installFolders().join(u' ').toStdString();
    }

    // A download that completes after its screen went leaves no package behind either.
    test::TrickleHttpsServer trickle(ShopTls::identity(), {4096, std::chrono::milliseconds(40), 40000});
    // Index 3 is skill 4. The catalogue is read anew for each request, so the address must change
    // before the controller starts and loads the page.
    shop.skills[3]["attachments"][0]["download_url"] = trickle.url(QStringLiteral("4.zip")).toStdString();
    controller = std::make_unique<SkillShopController>(clock);
    controller->start();
    ASSERT_TRUE(test::waitUntil([&] { return controller->completedLoads() >= 1 && controller->items().size() >= 4; }));
    const SkillShopItem fourth = controller->items()[3];
    ASSERT_EQ(fourth.id, 4);
    fireAndForget(controller->downloadSkill(fourth));
    // The install folder's appearance shows that the install is under way, so the reset below
    // falls in the middle of it rather than before it.
    ASSERT_TRUE(test::waitUntil([&] { return temporary.installFolders().size() == 1; }));
    controller.reset();
    EXPECT_TRUE(test::waitUntil([&] { return temporary.installFolders().isEmpty(); }, 20s))
        << temporary.installFolders().join(u' ').toStdString();

    // The list has gathered toasts across all the rounds above, so one late message from any of
    // their closed screens fails here.
    EXPECT_TRUE(toasts.isEmpty()) << toasts.join(u'|').toStdString();
    EXPECT_FALSE(QFileInfo::exists(client->skillsDir() + QStringLiteral("/技能 4 · skill-4")));
    EXPECT_FALSE(QFileInfo::exists(client->skillsDir() + QStringLiteral("/技能 3 · skill-3")));
    // Folders and records are checked apart, since an install leaves both a folder on disk and an
    // entry in the space's skill list.
    EXPECT_TRUE(test::run(pilot::GlobalSkillManager::getInstance(spaceId).getAllSkills()).isEmpty());
}

// The cards by the keyboard alone: Tab reaches a card, Enter or Space opens its details as a
// click does, Escape closes them with nothing installed and the keyboard back on the card, and
// the details' "下载安装" installs by Enter.
TEST_F(SkillShopViewTest, TheCardsOpenTheirDetailsByEnterOrSpaceAndEscapeGoesBackToTheCard) {
    kit_test::KitWindow w(QSize(1200, 800));
    controller = std::make_unique<SkillShopController>(clock);
    controller->onToast = [this](const QString &t) { toasts << t; };
    auto *body = new SkillShopBody(controller.get(), &w.window);
    body->setGeometry(w.window.rect());
    body->show();
    controller->addListener([body] { body->sync(); });
    controller->start();
    ASSERT_TRUE(test::waitUntil([&] { return controller->completedLoads() >= 1; }));
    w.settle();
    // QApplication::focusWidget() is null while no window is active, and the key helper depends on
    // it.
    QApplication::setActiveWindow(&w.window);
    SkillShopCard *card = body->cards()[1];
    // Sends the key to whatever holds the focus at that moment, as a real keyboard would. The
    // ASSERT leaves only this lambda, so the test itself goes on after a missing focus.
    const auto key = [&](Qt::Key k) {
        QWidget *to = QApplication::focusWidget();
        ASSERT_TRUE(to);
        QTest::keyClick(to, k);
        w.settle();
    };
    // Finds the open modal popup of the window, or null when there is no overlay yet or nothing
    // modal is open.
    const auto detail = [&]() -> ui::PopupWindowWidget * {
        ui::PopupOverlay *overlay = ui::PopupOverlay::find(&w.window);
        if (!overlay)
            return nullptr;
        for (ui::PopupWindowWidget *p : overlay->popups())
            if (p->isModal() && p->isOpen())
                return p;
        return nullptr;
    };
    // Starts one card early, so that reaching the second card proves the Tab order and not just
    // that setFocus works.
    body->cards()[0]->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), body->cards()[0]) << "the card takes no keyboard";
    key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), card);
    for (Qt::Key open : {Qt::Key_Return, Qt::Key_Space}) {
        key(open);
        // Being open is not enough: until the focus has moved inside the details, the Escape sent
        // by key() would go to the card.
        ASSERT_TRUE(test::waitUntil([&] {
            w.settle();
            return detail() && QApplication::focusWidget() && detail()->isAncestorOf(QApplication::focusWidget());
        })) << "no details by key " << open;
        // A QPointer turns null when its popup is deleted, so the wait after Escape accepts both a
        // closed popup and one already gone.
        QPointer<ui::PopupWindowWidget> shown = detail();
        EXPECT_TRUE(shopVisibleTexts(shown).contains(card->item().name));
        key(Qt::Key_Escape);
        EXPECT_TRUE(test::waitUntil([&] { return !shown || shown->isClosed(); }));
        // The next round relies on this too, as its key goes to the focused widget.
        EXPECT_EQ(QApplication::focusWidget(), card);
        EXPECT_FALSE(controller->showsInstalled(card->item()));
    }
    // "下载安装" in the details by Tab and Enter.
    key(Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return detail() != nullptr; }));
    auto *install = detail()->findChild<DesktopButton *>(QStringLiteral("SkillShopDetailAction"));
    ASSERT_TRUE(install);
    // The number of stops before the button is left open. Twenty Tabs bound the search, and the
    // assertion after it reports a button that was never reached.
    for (int i = 0; i < 20 && QApplication::focusWidget() != install; ++i)
        key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), install);
    key(Qt::Key_Return);
    // Neither Escape round above may have installed anything, so the first toast to arrive belongs
    // to this Enter.
    ASSERT_TRUE(test::waitUntil([&] { return !toasts.isEmpty(); }));
    EXPECT_EQ(toasts.last(), QStringLiteral("技能「技能 2 · skill-2」已下载并安装"));
    EXPECT_TRUE(test::waitUntil([&] { return controller->showsInstalled(card->item()); }));
}
