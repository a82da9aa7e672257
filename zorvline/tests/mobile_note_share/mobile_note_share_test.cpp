// The phone share page against the fake maker server, signed in: a fresh share with its link
// and QR code (read back by zbarimg), create, update and delete with the buttons inert while
// a call runs, the public switch and password deciding the link, refused calls told and
// never copied, and a missing note or an unreadable share closing the page.
#include "../desktop_kit/kit_test_window.h"
#include "../note_share/note_share_fixture.h"

#include "core/navigation/global_route_history_service.h"
#include "core/navigation/navigation_helper.h"
#include "core/route/routes.h"
#include "features/note/service/note_service.h"
#include "features/note/ui/detail/dialog/share/share_note_dialog_controller.h"
#include "features/note/ui/detail/dialog/share/share_qr_code.h"
#include "features/note/mobile/share/mobile_note_share_page.h"
#include "debug/mobile/mobile_shell_debug_pages.h"
#include "kit/desktop/desktop_button.h"
#include "features/task/mobile/mobile_task_widgets.h"
#include "kit/mobile/mobile_settings_style.h"
#include "core/screenshot/screenshot_registry.h"
#include "debug/screenshot/screenshot_service.h"
#include "kit/desktop/desktop_text_field.h"
#include "zorv_ui/toast_overlay.h"

#include <QAbstractButton>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>
#include <vector>

using namespace zorv;
using namespace zorv::sharetest;
using namespace std::chrono_literals;

namespace {

// openShare builds the window and router on its first call and keeps them, so one test can open
// several share pages over the same root. The view is held by a QPointer because a failed load
// closes the page by itself, and the pointer then turns null instead of dangling.
class MobileNoteShareTest : public NoteShareTest {
protected:
    void SetUp() override {
        NoteShareTest::SetUp();
        // The route history is a process-wide singleton, so it is emptied both here and in
        // TearDown; otherwise the pages one test opened would still be in it for the next.
        GlobalRouteHistoryService::instance().reset();
        NavigationHelper::initialize();
        installMobileNoteShareRoutes();
    }
    void TearDown() override {
        // The router goes first, while the window that parents its view still exists, which is the
        // reverse of the order in openShare.
        router.reset();
        window.reset();
        // Objects released with deleteLater are destroyed now, before the base TearDown takes down
        // what the page's objects may still be using.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        test::pump(50ms);
        GlobalRouteHistoryService::instance().reset();
        NoteShareTest::TearDown();
    }
    // With nullopt the note is stored without a title, which is how a test reaches the page's
    // default title.
    ZorvNote storedNote(std::optional<QString> title) {
        ZorvNote note;
        note.title = std::move(title);
        note.noteType = QStringLiteral("richtext");
        const std::optional<ZorvNote> stored = test::run(NoteServiceImpl::getInstance(spaceId).createNote(note));
        EXPECT_TRUE(stored);
        // The expectation above does not stop the test, so a failed store hands back the unsaved
        // note rather than reading an empty optional.
        return stored.value_or(note);
    }
    // The page pushed over a root page through the navigation helper, as the card menu does.
    MobileNoteShareView *openShare(const QString &noteId) {
        // Later calls in the same test skip this block: the new page goes over the same root, and
        // toasts from the earlier page may still be found in the window.
        if (!window) {
            window = std::make_unique<kit_test::KitWindow>(QSize(390, 844));
            // The window owns the overlay as its child, so toasts outlive the page that raised
            // them and toastTexts can find them after the page has closed.
            new ui::ToastOverlay(&window->window);
            router = std::make_unique<Router>(QStringLiteral("/mobile/root"));
            // The space id is copied into the lambda, so the provider does not depend on the
            // fixture staying alive.
            router->setCurrentSpaceIdProvider([id = spaceId] { return id; });
            auto *box = new QVBoxLayout(&window->window);
            box->setContentsMargins(0, 0, 0, 0);
            box->addWidget(router->view(&window->window));
            window->settle();
            // Taken before the first page is pushed, because closed() compares the current page
            // with this one.
            root = router->view()->currentPage();
        }
        NavigationHelper::navigateToNoteShare(root, noteId);
        window->settle();
        // The cast gives null when another page is on top, for example when the share page has
        // already closed itself.
        view = qobject_cast<MobileNoteShareView *>(router->view()->currentPage());
        // The page may be deleted during the wait, so the condition tests the pointer on each turn
        // before it asks the controller.
        if (view)
            test::waitUntil([&] { return !view || !view->shareController()->isLoading(); });
        test::pump(50ms);
        if (window)
            window->settle();
        return view;
    }
    QStringList toastTexts() const {
        QStringList out;
        for (QLabel *l : window->window.findChildren<QLabel *>(QStringLiteral("ShellToast")))
            out << l->text();
        return out;
    }
    bool closed() const { return router->view()->currentPage() == root; }
    MobileNoteShareController *c() const { return view->shareController(); }
    // Visibility is judged relative to the page, so a control counts as shown when neither it nor
    // a parent below the page is hidden, whatever the state of the window. A null widget counts as
    // not shown.
    bool shown(QWidget *w) const { return w && w->isVisibleTo(view); }
    void press(TaskPageButton *button) {
        button->press();
        test::pump();
    }
    // Pressed with no event turn after it, so the server cannot have answered yet; only the
    // page's own rebuild runs (a queued call to the view, no socket read).
    void pressNow(TaskPageButton *button) {
        button->press();
        // The receiver and the event type are both narrowed: events posted to other objects stay
        // queued, so the state seen next is the one between the press and the server's answer.
        QCoreApplication::sendPostedEvents(view, QEvent::MetaCall);
    }

    std::unique_ptr<kit_test::KitWindow> window;
    std::unique_ptr<Router> router;
    QPointer<QWidget> root;
    QPointer<MobileNoteShareView> view;
};

TEST_F(MobileNoteShareTest, AFreshShareIsCreatedCopiedAndDeletedWithTheButtonsInertWhileTheServerWorks) {
    // The server's address ends in "/": the link still has one slash before the path.
    server.account.sharePublicUrl = QStringLiteral("https://zorvline.com/share/");
    const ZorvNote note = storedNote(QStringLiteral("西湖骑行 🚲 周报"));
    ASSERT_NE(openShare(note.uuid), nullptr);
    ASSERT_TRUE(c()->share());
    EXPECT_EQ(c()->noteId, note.uuid);
    EXPECT_EQ(view->appBar()->title()->text(), QStringLiteral("分享笔记"));
    EXPECT_EQ(view->titleText()->text(), QStringLiteral("西湖骑行 🚲 周报"));

    const ZorvNoteShare fresh = *c()->share();
    const QString password = fresh.password.value_or(QString());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[a-z0-9]{4}$")).match(password).hasMatch()) << password.toStdString();
    // A share without an id has not been stored yet. The missing id goes with the create label and
    // the hidden delete button checked below; once an id arrives, both change.
    EXPECT_FALSE(fresh.id);
    EXPECT_FALSE(fresh.isPublic);
    EXPECT_FALSE(view->publicSwitch()->isChecked());
    // The address set above already ends in a slash, so the expected path starts with "note" and
    // not with "/note". The password follows as the value of p because the share is not public.
    EXPECT_EQ(c()->shareLink(), QStringLiteral("https://zorvline.com/share/note/share/") + fresh.uuid + QStringLiteral("?p=") + password);
    EXPECT_EQ(view->linkText()->text(), c()->shareLink());
    EXPECT_TRUE(shown(view->passwordGroup()));
    EXPECT_EQ(view->passwordField()->text(), password);
    EXPECT_FALSE(shown(view->placeholder()));
    EXPECT_FALSE(shown(view->deleteButton()));
    EXPECT_EQ(view->confirmButton()->label(), QStringLiteral("创建分享"));
    EXPECT_TRUE(view->confirmButton()->isEnabled());

    // The QR code on the page reads back as the link.
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("qr.png"));
    ASSERT_TRUE(view->qrCode()->grab().toImage().save(png));
    EXPECT_EQ(view->qrCode()->width(), 200);
    QProcess zbar;
    // With --raw the decoded text comes without the symbol type in front of it, and -q keeps
    // status messages out, so the output can be compared with the link directly.
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), png});
    // This also fails when zbarimg is not installed, since a process that never started cannot
    // finish.
    ASSERT_TRUE(zbar.waitForFinished(20000));
    // Trimming removes the line end that zbarimg prints after the text.
    EXPECT_EQ(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), c()->shareLink());

    // Create: everything that calls the server is inert until the answer; a second press is lost.
    pressNow(view->confirmButton());
    EXPECT_TRUE(c()->isSaving());
    EXPECT_FALSE(view->confirmButton()->isEnabled());
    EXPECT_FALSE(view->publicSwitch()->isEnabled());
    pressNow(view->confirmButton());
    // Waiting for the id as well as for the end of saving shows that the answer has been taken
    // over, not merely that the call has ended.
    ASSERT_TRUE(test::waitUntil([&] { return c()->share() && c()->share()->id && !c()->isSaving(); }));
    test::pump();
    // Two presses were made and one request arrived, so the second press was dropped rather than
    // queued for later.
    EXPECT_EQ(requestsOf(QStringLiteral("createShare")), 1);
    EXPECT_EQ(clipboardText(), c()->shareLink());
    EXPECT_TRUE(toastTexts().contains(QStringLiteral("创建成功，已复制链接！")));
    EXPECT_EQ(view->confirmButton()->label(), QStringLiteral("更新分享"));
    EXPECT_TRUE(shown(view->deleteButton()));

    // Update with a new password.
    view->passwordField()->setText(QStringLiteral("q9"));
    test::pump();
    press(view->confirmButton());
    ASSERT_TRUE(test::waitUntil([&] { return !c()->isSaving(); }));
    test::pump();
    EXPECT_EQ(requestsOf(QStringLiteral("updateShare")), 1);
    EXPECT_TRUE(toastTexts().contains(QStringLiteral("更新成功，已复制链接！")));
    EXPECT_TRUE(clipboardText().endsWith(QStringLiteral("?p=q9")));

    // The copy button copies what is shown.
    QGuiApplication::clipboard()->setText(QStringLiteral("x"));
    press(view->copyButton());
    EXPECT_EQ(clipboardText(), view->linkText()->text());
    EXPECT_TRUE(toastTexts().contains(QStringLiteral("复制成功!")));

    // Delete: inert until the share has been read again, then a fresh unsaved one.
    const QString storedUuid = c()->share()->uuid;
    pressNow(view->deleteButton());
    EXPECT_TRUE(c()->isSaving());
    EXPECT_FALSE(view->deleteButton()->isEnabled());
    EXPECT_FALSE(view->confirmButton()->isEnabled());
    EXPECT_FALSE(view->regenerateButton()->isEnabled());
    // Both presses fall into the running deletion. The counts below stay at 1 for deleteShare and
    // at 1 for updateShare, the latter being the update made earlier in this test.
    pressNow(view->deleteButton());
    pressNow(view->confirmButton());
    ASSERT_TRUE(test::waitUntil([&] { return !c()->isSaving(); }));
    test::pump();
    EXPECT_EQ(requestsOf(QStringLiteral("deleteShare")), 1);
    EXPECT_EQ(requestsOf(QStringLiteral("updateShare")), 1);
    EXPECT_TRUE(toastTexts().contains(QStringLiteral("已删除分享!")));
    ASSERT_TRUE(c()->share());
    EXPECT_FALSE(c()->share()->id);
    EXPECT_NE(c()->share()->uuid, storedUuid);
    // The replacement share gets its own generated password of four characters, just as when the
    // page was first opened.
    EXPECT_EQ(c()->share()->password.value_or(QString()).size(), 4);
    EXPECT_FALSE(shown(view->deleteButton()));
    EXPECT_EQ(view->confirmButton()->label(), QStringLiteral("创建分享"));
    EXPECT_FALSE(closed());
}

TEST_F(MobileNoteShareTest, TheSwitchAndThePasswordDecideTheLinkAndTheMainButton) {
    const ZorvNote note = storedNote(std::nullopt);
    ASSERT_NE(openShare(note.uuid), nullptr);
    ASSERT_TRUE(c()->share());
    EXPECT_EQ(view->titleText()->text(), QStringLiteral("未命名笔记"));

    // A cleared password disables the main button.
    view->passwordField()->setText(QString());
    test::pump();
    EXPECT_FALSE(view->confirmButton()->isEnabled());
    // Public: no password section, no "?p=", enabled.
    view->publicSwitch()->click();
    test::pump();
    EXPECT_TRUE(c()->share()->isPublic);
    EXPECT_FALSE(shown(view->passwordGroup()));
    // Ending in the uuid proves that no query follows, although the password section was merely
    // hidden by the switch.
    EXPECT_TRUE(c()->shareLink().endsWith(QStringLiteral("/note/share/") + c()->share()->uuid));
    EXPECT_TRUE(view->confirmButton()->isEnabled());
    // Off with an empty password: one is generated.
    view->publicSwitch()->click();
    test::pump();
    EXPECT_EQ(c()->share()->password.value_or(QString()).size(), 4);
    EXPECT_EQ(view->passwordField()->text(), *c()->share()->password);
    // A typed password is kept across the switch and reaches the link percent-encoded.
    view->passwordField()->setText(QStringLiteral("a&b #密"));
    // Switching on and off through the controller must give the typed password back: one is
    // generated only when the password is empty, as in the step above.
    c()->updatePublic(true);
    c()->updatePublic(false);
    test::pump();
    EXPECT_EQ(c()->share()->password, QStringLiteral("a&b #密"));
    // Left unencoded, "&" would end the value of p and "#" would start a fragment, so the link
    // would carry only "a". Encoded, "&" is %26, the space %20, "#" %23, and 密 its three UTF-8
    // bytes E5 AF 86.
    EXPECT_TRUE(c()->shareLink().endsWith(QStringLiteral("?p=a%26b%20%23%E5%AF%86"))) << c()->shareLink().toStdString();
    press(view->regenerateButton());
    EXPECT_EQ(c()->share()->password.value_or(QString()).size(), 4);
    EXPECT_NE(c()->share()->password, QStringLiteral("a&b #密"));
    // None of this reached the server.
    EXPECT_EQ(requestsOf(QStringLiteral("createShare")) + requestsOf(QStringLiteral("updateShare")), 0);
}

TEST_F(MobileNoteShareTest, RefusedCallsAreToldAndCopyNothing) {
    const ZorvNote note = storedNote(QStringLiteral("拒绝"));
    ZorvNoteShare stored;
    // The id makes this a stored share, so the page offers an update instead of a creation. It
    // must be on the server before the page opens, as the page reads it while loading.
    stored.id = 5;
    stored.noteId = note.uuid;
    stored.password = QStringLiteral("ab12");
    server.account.shares.push_back(stored.toJson());
    // Just updateShare is replaced, so the page can still load the share. The message "busy" has
    // to come back at the end of the toast.
    server.rpc(QStringLiteral("zorvNoteShare"), QStringLiteral("updateShare"),
               [](const test::FakeRequest &) { return test::FakeReply::response(500, nullptr, QStringLiteral("busy")); });
    ASSERT_NE(openShare(note.uuid), nullptr);
    ASSERT_TRUE(c()->share() && c()->share()->id);
    EXPECT_EQ(view->confirmButton()->label(), QStringLiteral("更新分享"));
    press(view->confirmButton());
    ASSERT_TRUE(test::waitUntil([&] { return !c()->isSaving(); }));
    test::pump();
    EXPECT_TRUE(toastTexts().contains(QStringLiteral("更新分享失败: busy")));
    EXPECT_FALSE(toastTexts().contains(QStringLiteral("更新成功，已复制链接！")));
    // The link is copied on success, so after a refusal the clipboard must still hold its earlier
    // text and no link.
    EXPECT_EQ(clipboardText(), QStringLiteral("before"));
    EXPECT_TRUE(view->confirmButton()->isEnabled());

    // Signed out: the fresh share's create is refused and no empty link is copied.
    const ZorvNote other = storedNote(QStringLiteral("未登录"));
    // The note is stored first and the sign-out comes before the page opens, so the share is
    // loaded in the signed-out state.
    signOut();
    ASSERT_NE(openShare(other.uuid), nullptr);
    ASSERT_TRUE(c()->share());
    // Without an account the link falls back to the default public address, so the page still has
    // a link and a QR code to show.
    EXPECT_TRUE(c()->shareLink().startsWith(NoteServiceImpl::kDefaultSharePublicUrl + QStringLiteral("note/share/")))
        << c()->shareLink().toStdString();
    press(view->confirmButton());
    ASSERT_TRUE(test::waitUntil([&] { return !c()->isSaving(); }));
    test::pump();
    EXPECT_TRUE(toastTexts().contains(QStringLiteral("创建分享失败: 未登录")));
    EXPECT_EQ(clipboardText(), QStringLiteral("before"));
    ASSERT_TRUE(c()->share());
    // The refused creation leaves the share without an id, so it remains an unsaved share that can
    // be created later.
    EXPECT_FALSE(c()->share()->id);
    EXPECT_TRUE(shown(view->qrBox()));
}

TEST_F(MobileNoteShareTest, OpenedWithNothingBelowAMissingNoteIsSaidOnThePage) {
    window = std::make_unique<kit_test::KitWindow>(QSize(390, 844));
    // The router starts on the share path itself, so there is no page below to go back to and the
    // failure must be shown in place. openShare would put a root page underneath, which is why it
    // is not used here.
    router = std::make_unique<Router>(QStringLiteral("/mobile/note/share/no-such-note"));
    router->setCurrentSpaceIdProvider([id = spaceId] { return id; });
    auto *box = new QVBoxLayout(&window->window);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(router->view(&window->window));
    ASSERT_TRUE(test::waitUntil([&] {
        window->settle();
        // Looked up on each turn, since the current page may not exist yet or may change while the
        // route is being built.
        view = qobject_cast<MobileNoteShareView *>(router->view()->currentPage());
        return view && view->unavailableState() && view->unavailableState()->isVisible();
    }));
    EXPECT_EQ(c()->unavailable->title, QStringLiteral("笔记不存在"));
    EXPECT_FALSE(view->spinner()->isVisible());
    EXPECT_TRUE(view->unavailableState()->findChild<DesktopButton *>(QStringLiteral("MobileMissingItemButton")));
}

TEST_F(MobileNoteShareTest, AMissingNoteOrAnUnreadableShareClosesThePage) {
    // Pushed over the root page: closing goes back there.
    openShare(QStringLiteral("no-such-note"));
    ASSERT_TRUE(test::waitUntil([&] { return closed(); }));
    EXPECT_TRUE(toastTexts().contains(QStringLiteral("笔记不存在")));

    const ZorvNote note = storedNote(QStringLiteral("坏"));
    // Replaced only after the first page has closed. The note exists this time, so it is the
    // failed read of the share that closes the page.
    server.rpc(QStringLiteral("zorvNoteShare"), QStringLiteral("queryShare"),
               [](const test::FakeRequest &) { return test::FakeReply::response(500, nullptr, QStringLiteral("down")); });
    // The result is ignored because it may be null: the page can close while openShare is still
    // waiting. The note exists this time, so it is the failed read of the share that closes it.
    openShare(note.uuid);
    ASSERT_TRUE(test::waitUntil([&] { return closed(); }));
    // The loop compares the start of each toast, because the text of the error follows it.
    bool told = false;
    for (const QString &t : toastTexts())
        told |= t.startsWith(QStringLiteral("加载失败："));
    EXPECT_TRUE(told) << toastTexts().join(u'|').toStdString();
}

// The page signed in, as a screenshot component at 390 × 844 in light and dark, with a look at
// 320 × 320. With ZORV_MOBILE_NOTE_SHOTS_DIR set, the images are kept in that folder.
TEST_F(MobileNoteShareTest, ThePageIsCapturedSignedInInLightAndDarkAndAt320) {
    server.account.sharePublicUrl = QStringLiteral("https://zorvline.com/share/");
    const ZorvNote note = storedNote(QStringLiteral("周会纪要 · 第 12 周：跨部门协作安排与风险清单 😀"));
    QTemporaryDir temp;
    const QString kept = qEnvironmentVariable("ZORV_MOBILE_NOTE_SHOTS_DIR");
    // The temporary folder is removed with its QTemporaryDir at the end of the test, so images
    // survive only in a folder named by the variable.
    const QString dir = kept.isEmpty() ? temp.path() : kept;
    QDir().mkpath(dir);
    // The registry is shared by the whole process. It is emptied before and after, so the two
    // components below neither meet nor leave behind others.
    ScreenshotRegistry::resetForTests();
    for (const bool dark : {false, true}) {
        const QString name = dark ? QStringLiteral("mobile_note_share_dark") : QStringLiteral("mobile_note_share");
        // The builder runs later, during a capture, so the id and the theme are captured by value;
        // the loop variable is gone by then.
        ScreenshotRegistry::registerComponent(name, {QStringLiteral("手机笔记：分享"), 390, 844, [id = note.uuid, dark](QWidget *) {
                                                         auto *c = new MobileNoteShareController(id);
                                                         auto *v = new MobileNoteShareView(c);
                                                         // The view becomes the controller's owner, so both
                                                         // are deleted together with the captured frame.
                                                         c->setParent(v);
                                                         return MobileShellDebugPages::themedFrame(v, dark);
                                                     }});
    }
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
        const bool dark = brightness == Brightness::dark;
        const QString name = dark ? QStringLiteral("mobile_note_share_dark") : QStringLiteral("mobile_note_share");
        window = std::make_unique<kit_test::KitWindow>(QSize(420, 900), brightness);
        // The service reaches the window through this function, so it is cleared below before the
        // window is destroyed.
        ScreenshotService::navigatorKey = [this] { return &window->window; };
        const std::optional<QString> saved =
            test::run(ScreenshotService::captureAndSave(name, dir + u'/' + name + QStringLiteral(".png"), 390, 844, 1));
        ASSERT_TRUE(saved);
        EXPECT_EQ(QImage(*saved).size(), QSize(390, 844));
        if (!dark) {
            const std::optional<QString> small =
                test::run(ScreenshotService::captureAndSave(name, dir + u'/' + name + QStringLiteral("_320.png"), 320, 320, 1));
            ASSERT_TRUE(small);
            EXPECT_EQ(QImage(*small).size(), QSize(320, 320));
        }
        ScreenshotService::navigatorKey = nullptr;
        window.reset();
    }
    ScreenshotRegistry::resetForTests();
    // Three captures are made: light at 390 × 844, light at 320 × 320 and dark at 390 × 844. Each
    // builds a new page, which loads the share itself.
    EXPECT_GE(requestsOf(QStringLiteral("queryShare")), 3) << "each capture read the share from the server";
}

} // namespace
