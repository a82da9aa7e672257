// The share dialog against the fake maker server: fresh and stored shares, the public
// switch and password, create, update and delete with their outcomes, the link's form and
// its QR code read back by zbarimg.
#include "note_share_fixture.h"

#include "core/route/route_table.h"
#include "features/note/service/note_service.h"
#include "parts/editor/widget/note_view_slots.h"
#include "features/note/ui/detail/dialog/share/note_share_link.h"
#include "features/note/desktop/detail/dialog/share/share_note_dialog.h"
#include "features/note/ui/detail/dialog/share/share_note_dialog_controller.h"
#include "features/note/ui/detail/dialog/share/share_qr_code.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/lazy_library.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <set>

using namespace zorv;
using namespace zorv::sharetest;

namespace {

// Only the title and type are set here. The tests use the returned object's uuid as the note's
// identity, so a stored share must take its noteId from the same object that the harness is given.
ZorvNote shareDialogNote(std::optional<QString> title = QStringLiteral("西湖骑行 🚲")) {
    ZorvNote note;
    note.title = std::move(title);
    note.noteType = QStringLiteral("richtext");
    return note;
}

// The dialog shown over a window, as the openers show it, with toasts recorded.
struct ShareDialogHarness {
    QWidget window;
    QStringList toasts;
    // Stays empty while the dialog is open. An engaged optional means it has closed, even if the
    // QVariant inside were invalid, so both the destructor and the delete test wait on
    // has_value().
    std::optional<QVariant> result;
    // A QPointer turns null once the widget is destroyed, so the null checks in the destructor,
    // controller() and waitLoaded() still hold after the dialog is gone.
    QPointer<ShareNoteDialog> dialog;

    // The dialog opens in a detached coroutine that reports back through this object. A test
    // therefore calls waitLoaded() before it touches the dialog or its controller.
    explicit ShareDialogHarness(const ZorvNote &note, QSize size = QSize(1000, 800)) {
        window.resize(size);
        window.show();
        fireAndForget(open(note));
    }
    // The note is taken by value so that the coroutine frame owns a copy. Several tests pass a
    // temporary, and a reference to it would dangle once the harness's declaration is finished
    // while the dialog is still open.
    QCoro::Task<> open(ZorvNote note) {
        std::function<QWidget *()> builder = [this, note]() -> QWidget * {
            auto *c = new ShareNoteDialogController(note);
            // The recorder is set before the view exists, so a toast caused by building the view
            // is recorded too. It writes into the harness, which must outlive any request the
            // controller still has running.
            c->toast = [this](const QString &text) { toasts.append(text); };
            auto *view = new ShareNoteDialog(c);
            // The view takes the controller in its constructor, so the controller is made first
            // and parented afterwards. From then on it lives as long as the dialog, which is why
            // controller() needs to check only the dialog pointer.
            c->setParent(view);
            dialog = view;
            return view;
        };
        QVariant value = co_await showDesktopDialog(&window, builder);
        result = value;
    }
    ~ShareDialogHarness() {
        // The dialog's task ends while the harness it reports to is still there.
        if (dialog && !result)
            closeDesktopDialog(dialog);
        // When the dialog was closed by the test itself, result is already set and this returns at
        // once. Otherwise it gives open() up to three seconds to resume and write result, before
        // the members it uses are destroyed.
        test::waitUntil([this] { return result.has_value(); }, std::chrono::seconds(3));
    }
    ShareNoteDialogController *controller() const { return dialog ? dialog->shareController() : nullptr; }
    bool waitLoaded() {
        // The dialog pointer is tested first because controller() returns null until the builder
        // has run. The pump afterwards gives pending widget updates a turn, so the checks that
        // follow read the loaded state.
        const bool loaded = test::waitUntil([this] { return dialog && controller()->isShareLoaded(); });
        test::pump();
        return loaded;
    }
    void press(DesktopButton *button) { button->click(); }
};

// Prints the clipboard's text as another X client finds it.
const char *const kShareClipboardReader = "share-clipboard-reader";
// Constructed at namespace scope, so the mode exists before main runs in the child process. The
// "text:" prefix separates an empty clipboard, which gives "text:", from a child that never got as
// far as printing, which gives an empty string.
const test::ChildMode shareClipboardReader(kShareClipboardReader, [] {
    QTextStream(stdout) << "text:" << QGuiApplication::clipboard()->text() << "\n";
    return 0;
});

QString shareClipboardSeenElsewhere() {
    QProcess reader;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child inherits the environment, which may name another Qt platform. Only an xcb client
    // reads the X selection, so the platform is forced.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    reader.setProcessEnvironment(env);
    reader.start(QCoreApplication::applicationFilePath(), {test::ChildMode::argument(kShareClipboardReader)});
    // Polled rather than blocked on with waitForFinished: on X the owner of the clipboard has to
    // answer the reader's request, and the owner is this process. If its events stood still, the
    // child would wait for text that cannot arrive.
    test::waitUntil([&] { return reader.state() == QProcess::NotRunning; }, std::chrono::seconds(30));
    return QString::fromUtf8(reader.readAllStandardOutput()).trimmed();
}

// In a process of its own (the code's library, once had, stays): libqrencode is not mapped before
// the first code, that code is none while the library is missing, and there is one once it is back.
const char *const kShareQrWithoutLibrary = "share-qr-without-library";
// The order of the three steps is the test: the mappings are read before any code is drawn, the
// missing library is tried next, and the restored one last. A successful code drawn earlier would
// leave the library loaded and make the first two answers meaningless.
const test::ChildMode shareQrWithoutLibrary(kShareQrWithoutLibrary, [] {
    QTextStream out(stdout);
    QFile maps(QStringLiteral("/proc/self/maps"));
    out << "mapped before " << (maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libqrencode")) << "\n";
    LazyLibrary::setMissingForTests("libqrencode.so.4", true);
    out << "missing: null " << noteShareQrImage(QStringLiteral("https://example.test/s/1"), 200).isNull() << " "
        << lowCorrectionQrImage(QStringLiteral("key"), 200, 10).isNull() << "\n";
    // The same process asks again after the library is back, so a failed load must not be
    // remembered as final. The expected "null 0" means an image was made this time.
    LazyLibrary::setMissingForTests("libqrencode.so.4", false);
    out << "back: null " << noteShareQrImage(QStringLiteral("https://example.test/s/1"), 200).isNull() << "\n";
    return 0;
});

} // namespace

TEST(NoteShareQrCodeTest, WithoutItsLibraryTheCodeIsNoneAndNothingBreaks) {
    QProcess child;
    // The child needs nothing from this process while it runs, so a blocking wait is fine here,
    // unlike with the clipboard reader.
    child.start(QCoreApplication::applicationFilePath(), {test::ChildMode::argument(kShareQrWithoutLibrary)});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString said = QString::fromUtf8(child.readAllStandardOutput());
    const QString errors = QString::fromUtf8(child.readAllStandardError());
    // The exit code means something only after a normal exit, so a crash is checked for
    // separately.
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << errors.toStdString();
    for (const char *line : {"mapped before 0", "missing: null 1 1", "back: null 0"})
        EXPECT_TRUE(said.contains(QString::fromUtf8(line))) << line << " not in:\n" << said.toStdString();
}

TEST(NoteShareLinkTest, OneSlashAndAnEncodedPasswordThatTheRouteGivesBack) {
    const QString uuid = QStringLiteral("7d444840-9dc0-11d1-b245-5ffdce74fad2");
    struct Case {
        QString site;
        bool isPublic;
        QString password;
        QString link;
    };
    const QList<Case> cases = {
        {QStringLiteral("https://zorvline.com/share/"), false, QStringLiteral("ab12"),
         QStringLiteral("https://zorvline.com/share/note/share/") + uuid + QStringLiteral("?p=ab12")},
        {QStringLiteral("https://zorvline.com/share"), true, QStringLiteral("ab12"),
         QStringLiteral("https://zorvline.com/share/note/share/") + uuid},
        {QStringLiteral(" https://h.example// "), false, QStringLiteral("a&b#c"),
         QStringLiteral("https://h.example/note/share/") + uuid + QStringLiteral("?p=a%26b%23c")},
        {QStringLiteral("https://h.example/"), false, QString(), QStringLiteral("https://h.example/note/share/") + uuid + QStringLiteral("?p=")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(noteShareLink(c.site, uuid, c.isPublic, c.password), c.link) << c.site.toStdString();

    // The page reads back exactly what was typed, through the route's own decoding.
    for (const QString &password : {QStringLiteral("a&b#c"), QStringLiteral("密码 +🙂=%/?"), QStringLiteral("abcd")}) {
        const QString link = noteShareLink(QStringLiteral("https://zorvline.com/share/"), uuid, false, password);
        // Cuts off the scheme, the host and the site's own /share, since the route table matches
        // from /note/share/ on. The query stays attached, so the password passes through the
        // route's decoding. The sample with a space beside a plus would come back changed if a
        // plus were read as a space.
        const QString location = link.mid(link.indexOf(QStringLiteral("/note/share/")));
        const RouteResolution r = RouteTable::resolve(location, QVariant(), [] { return QStringLiteral("space"); });
        ASSERT_TRUE(r.state) << location.toStdString();
        EXPECT_EQ(r.state->pattern, QStringLiteral("/note/share/:shareId"));
        EXPECT_EQ(r.state->pathParameters.value(QStringLiteral("shareId")), uuid);
        EXPECT_EQ(r.state->queryParameters.value(QStringLiteral("p")), password);
    }
}

TEST(NoteShareLinkTest, GeneratedPasswordsAreFourCharactersOfTheThirtySix) {
    std::set<QChar> seen;
    std::set<QString> distinct;
    // With even draws, 2000 passwords give 8000 characters, so missing one of the 36 is
    // practically impossible. There are 36^4 = 1,679,616 possible passwords, so about one repeat
    // is expected, and the bound of 1900 distinct ones leaves ample room while still catching a
    // generator that repeats itself.
    for (int i = 0; i < 2000; ++i) {
        const QString password = generateNoteSharePassword();
        ASSERT_EQ(password.size(), 4);
        for (const QChar ch : password) {
            ASSERT_TRUE(kNoteSharePasswordAlphabet.contains(ch)) << password.toStdString();
            seen.insert(ch);
        }
        distinct.insert(password);
    }
    EXPECT_EQ(seen.size(), 36u);
    EXPECT_GT(distinct.size(), 1900u);
}

TEST_F(NoteShareTest, AFreshShareIsMadeAndCreatedWithItsLinkCopiedAndReadableFromTheQrCode) {
    // Set before the harness opens the dialog, so the link is built on this site from the start.
    server.account.sharePublicUrl = QStringLiteral("https://zorvline.com/share/");
    const ZorvNote note = shareDialogNote();
    ShareDialogHarness h(note);
    ASSERT_TRUE(h.waitLoaded());
    ShareNoteDialog &d = *h.dialog;
    ShareNoteDialogController &c = *h.controller();

    EXPECT_EQ(d.titleCard()->text(), QStringLiteral("西湖骑行 🚲"));
    const QString password = c.share()->password.value_or(QString());
    ASSERT_EQ(password.size(), 4);
    // A missing id marks a share that is not stored yet. It goes with the create label and the
    // hidden delete button, and both change once the server has given an id.
    EXPECT_FALSE(c.share()->id);
    EXPECT_EQ(c.share()->noteId, note.uuid);
    EXPECT_FALSE(d.publicSwitch()->isChecked());
    // isVisibleTo asks whether the widget would show if the dialog did, so the answer does not
    // depend on the window's own state.
    EXPECT_TRUE(d.passwordGroup()->isVisibleTo(&d));
    EXPECT_EQ(d.passwordField()->text(), password);
    // The link is complete before anything is stored, because the controller already holds the
    // share's uuid and password.
    EXPECT_EQ(c.shareLink(), QStringLiteral("https://zorvline.com/share/note/share/") + c.share()->uuid +
                                 QStringLiteral("?p=") + password);
    EXPECT_EQ(d.linkText()->text(), c.shareLink());
    EXPECT_EQ(d.confirmButton()->settings().label, QStringLiteral("创建分享"));
    EXPECT_TRUE(d.confirmButton()->isEnabled());
    EXPECT_FALSE(d.deleteButton()->isVisibleTo(&d));
    EXPECT_FALSE(d.loadingGroup()->isVisibleTo(&d));

    // The QR code carries exactly the link.
    QTemporaryDir dir;
    // zbarimg reads image files, so the code goes through a PNG in a temporary directory that is
    // removed with the test.
    const QString png = dir.filePath(QStringLiteral("qr.png"));
    ASSERT_TRUE(d.qrCode()->image().save(png));
    QProcess zbar;
    // With --raw the output is the bare content without the symbol type in front, and -q drops the
    // summary, so the trimmed output can be compared with the link directly. The tool has to be on
    // the path, or the wait below fails the test.
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), png});
    ASSERT_TRUE(zbar.waitForFinished(20000));
    EXPECT_EQ(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), c.shareLink());

    // Two presses while the first create runs make one share.
    const QString before = clipboardText();
    d.confirmButton()->click();
    // The saving state is set within the click itself. No events run between the two clicks, so
    // the second one surely lands while the first create is unfinished.
    EXPECT_TRUE(c.isSaving());
    EXPECT_FALSE(c.canConfirm());
    d.confirmButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return c.isSaved(); }));
    test::pump();
    EXPECT_EQ(requestsOf(QStringLiteral("createShare")), 1);
    ASSERT_EQ(server.account.shares.size(), 1u);
    EXPECT_EQ(c.share()->id, 1);
    EXPECT_NE(clipboardText(), before);
    EXPECT_EQ(clipboardText(), c.shareLink());
    EXPECT_EQ(h.toasts.last(), QStringLiteral("创建成功，已复制链接！"));
    EXPECT_TRUE(d.deleteButton()->isVisibleTo(&d));
    EXPECT_EQ(d.confirmButton()->settings().label, QStringLiteral("更新分享"));
    EXPECT_TRUE(d.confirmButton()->isEnabled());

    // The copy button copies the text shown.
    QGuiApplication::clipboard()->setText(QStringLiteral("x"));
    d.copyButton()->click();
    EXPECT_EQ(clipboardText(), d.linkText()->text());
    EXPECT_EQ(h.toasts.last(), QStringLiteral("复制成功!"));
}

// On an X display of its own: the link a create copies is on the system clipboard, where
// another program reads it.
TEST_F(NoteShareTest, TheCreatedLinkIsOnTheXClipboardForOtherPrograms) {
    // GTEST_SKIP and the plain return both leave the test body, so only the "here" case reaches
    // the checks below.
    switch (test::runOnXDisplay()) {
    case test::XDisplayRun::unavailable: GTEST_SKIP() << "needs an X display (the test command runs one)";
    case test::XDisplayRun::doneElsewhere: return;
    case test::XDisplayRun::here: break;
    }
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ShareDialogHarness h(shareDialogNote());
    ASSERT_TRUE(h.waitLoaded());
    ShareNoteDialogController &c = *h.controller();
    h.dialog->confirmButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return c.isSaved(); }));
    test::pump();
    EXPECT_EQ(h.toasts.last(), QStringLiteral("创建成功，已复制链接！"));
    // Asking the clipboard in this process would prove little, as the owner can answer from its
    // own data. The child sees only what was really offered to other X clients.
    EXPECT_EQ(shareClipboardSeenElsewhere(), QStringLiteral("text:") + c.shareLink());
}

TEST_F(NoteShareTest, TheSwitchAndThePasswordDecideTheLinkAndTheButton) {
    ShareDialogHarness h(shareDialogNote(std::nullopt));
    ASSERT_TRUE(h.waitLoaded());
    ShareNoteDialog &d = *h.dialog;
    ShareNoteDialogController &c = *h.controller();
    EXPECT_EQ(d.titleCard()->text(), QStringLiteral("未命名笔记"));

    // A cleared password disables the primary button while the share is not public.
    d.passwordField()->setText(QString());
    test::pump();
    // The fallback "?" tells a cleared password from an absent one: only a password that is
    // present and empty passes.
    EXPECT_EQ(c.share()->password.value_or(QStringLiteral("?")), QString());
    EXPECT_FALSE(d.confirmButton()->isEnabled());
    // Public: no password group, no query, enabled with any password.
    d.publicSwitch()->click();
    test::pump();
    EXPECT_TRUE(c.share()->isPublic);
    EXPECT_FALSE(d.passwordGroup()->isVisibleTo(&d));
    EXPECT_FALSE(c.shareLink().contains(u'?'));
    EXPECT_TRUE(c.shareLink().endsWith(QStringLiteral("/note/share/") + c.share()->uuid));
    EXPECT_TRUE(d.confirmButton()->isEnabled());
    // Off again with an empty password: a generated one comes in.
    d.publicSwitch()->click();
    test::pump();
    EXPECT_FALSE(c.share()->isPublic);
    EXPECT_EQ(c.share()->password->size(), 4);
    EXPECT_EQ(d.passwordField()->text(), *c.share()->password);
    // Off with a password keeps it.
    d.passwordField()->setText(QStringLiteral("a&b#c"));
    // The controller is called directly, and twice without a pump in between, so the password has
    // to survive in the share itself and not merely in the text field.
    c.updatePublic(true);
    c.updatePublic(false);
    test::pump();
    EXPECT_EQ(c.share()->password, QStringLiteral("a&b#c"));
    EXPECT_TRUE(c.shareLink().endsWith(QStringLiteral("?p=a%26b%23c")));
    // The generate button draws a new one.
    d.generateButton()->click();
    test::pump();
    // The password before was five characters long, so a length of four already shows that it was
    // replaced.
    EXPECT_EQ(c.share()->password->size(), 4);
    EXPECT_NE(c.share()->password, QStringLiteral("a&b#c"));
}

TEST_F(NoteShareTest, AStoredPublicShareOpensWithoutPasswordAndItsFailuresAreToldNotCopied) {
    const ZorvNote note = shareDialogNote();
    ZorvNoteShare stored;
    stored.id = 7;
    stored.noteId = note.uuid;
    stored.isPublic = true;
    // The share must be on the server before the harness opens the dialog, because loading decides
    // between a stored share and a fresh one. It has no password, which a public share does not
    // need.
    server.account.shares.push_back(stored.toJson());
    ShareDialogHarness h(note);
    ASSERT_TRUE(h.waitLoaded());
    ShareNoteDialog &d = *h.dialog;
    ShareNoteDialogController &c = *h.controller();
    EXPECT_EQ(c.share()->uuid, stored.uuid);
    EXPECT_TRUE(d.publicSwitch()->isChecked());
    EXPECT_FALSE(d.passwordGroup()->isVisibleTo(&d));
    // share.invalid is the site in force when a test sets none of its own.
    EXPECT_EQ(c.shareLink(), QStringLiteral("https://share.invalid/note/share/") + stored.uuid);
    EXPECT_EQ(d.confirmButton()->settings().label, QStringLiteral("更新分享"));
    EXPECT_TRUE(d.deleteButton()->isVisibleTo(&d));

    // The share was deleted elsewhere: the server refuses the update.
    server.account.shares.clear();
    d.confirmButton()->click();
    // Waits for the toast and for the end of saving, since the button's state checked below
    // depends on the latter.
    ASSERT_TRUE(test::waitUntil([&] { return !h.toasts.isEmpty() && !c.isSaving(); }));
    test::pump();
    EXPECT_EQ(h.toasts.last(), QStringLiteral("更新分享失败: no such share"));
    // A failed update must leave the clipboard alone, so the text from before the click is still
    // there. The button is enabled again, which allows another try.
    EXPECT_EQ(clipboardText(), QStringLiteral("before"));
    EXPECT_TRUE(d.confirmButton()->isEnabled());

    // Signed out, an update is refused as well.
    signOut();
    d.confirmButton()->click();
    // The first failure's toast is still in the list, so waiting for a non-empty list would pass
    // at once. The count of two waits for the second outcome.
    ASSERT_TRUE(test::waitUntil([&] { return h.toasts.size() == 2 && !c.isSaving(); }));
    EXPECT_EQ(h.toasts.last(), QStringLiteral("更新分享失败: 未登录"));
    EXPECT_EQ(clipboardText(), QStringLiteral("before"));
}

TEST_F(NoteShareTest, ACreateWhileSignedOutIsAFailure) {
    ShareDialogHarness h(shareDialogNote());
    ASSERT_TRUE(h.waitLoaded());
    // Signing out comes after loading, so the create is the step that fails and not the opening of
    // the dialog.
    signOut();
    h.dialog->confirmButton()->click();
    ASSERT_TRUE(test::waitUntil([&] { return !h.toasts.isEmpty(); }));
    test::pump();
    EXPECT_EQ(h.toasts.last(), QStringLiteral("创建分享失败: 未登录"));
    EXPECT_EQ(clipboardText(), QStringLiteral("before"));
    EXPECT_FALSE(h.controller()->isSaved());
    EXPECT_TRUE(h.dialog->confirmButton()->isEnabled());
}

TEST_F(NoteShareTest, DeleteClosesAtOnceAndTellsTheOutcomeAfterwards) {
    const ZorvNote note = shareDialogNote();
    // The accepted round has to come first: the refusing reply is installed on the server that
    // both rounds share, and nothing here removes it again.
    for (bool refuse : {false, true}) {
        // Leaves this round's share as the only one, so that front() below is surely the one being
        // deleted.
        server.account.shares.clear();
        ZorvNoteShare stored;
        stored.id = 3;
        stored.noteId = note.uuid;
        stored.password = QStringLiteral("ab12");
        server.account.shares.push_back(stored.toJson());
        if (refuse)
            server.rpc(QStringLiteral("zorvNoteShare"), QStringLiteral("deleteShare"),
                       [](const test::FakeRequest &) { return test::FakeReply::response(500, nullptr, QStringLiteral("busy")); });
        ShareDialogHarness h(note);
        ASSERT_TRUE(h.waitLoaded());
        ASSERT_TRUE(h.dialog->deleteButton()->isVisibleTo(h.dialog));
        h.dialog->deleteButton()->click();
        ASSERT_TRUE(test::waitUntil([&] { return h.result.has_value(); }));
        // The result is true in both rounds. It says that delete was chosen, not that the server
        // agreed; the outcome comes only through the toast.
        EXPECT_EQ(*h.result, QVariant(true));
        // The harness has to stay alive past the close, because the toast is recorded in it after
        // the dialog has returned.
        ASSERT_TRUE(test::waitUntil([&] { return !h.toasts.isEmpty(); }));
        EXPECT_EQ(h.toasts.last(), refuse ? QStringLiteral("删除分享失败: busy") : QStringLiteral("已删除分享!"));
        // The fake server marks a deleted share instead of removing it, so the record can still be
        // read. After a refusal the mark is absent or false.
        EXPECT_EQ(server.account.shares.front().value("deleted", false), !refuse);
    }
}

TEST_F(NoteShareTest, InASmallWindowTheDialogShrinksAndKeepsItsButtonsInside) {
    const ZorvNote note = shareDialogNote();
    ZorvNoteShare stored;
    stored.id = 5;
    stored.noteId = note.uuid;
    stored.password = QStringLiteral("ab12");
    server.account.shares.push_back(stored.toJson());
    for (const QSize size : {QSize(320, 320), QSize(1000, 800)}) {
        ShareDialogHarness h(note, size);
        ASSERT_TRUE(h.waitLoaded());
        ShareNoteDialog &d = *h.dialog;
        // The width check waits for a real layout; geometry read earlier could be that of a widget
        // not yet sized.
        ASSERT_TRUE(test::waitUntil([&] { return d.isVisible() && d.width() > 1; }));
        test::pump();
        // The limit is the smaller of the window and the dialog's full size, so in the 320 by 320
        // window neither side may exceed 320.
        EXPECT_LE(d.width(), std::min(size.width(), int(ShareNoteDialog::dialogWidth))) << size.width();
        EXPECT_LE(d.height(), std::min(size.height(), int(ShareNoteDialog::dialogHeight))) << size.width();
        const QRect inside = d.rect();
        for (DesktopButton *b : {d.deleteButton(), d.cancelButton(), d.confirmButton()}) {
            // The buttons may sit in nested widgets, so their corners are mapped into the dialog's
            // coordinates before being compared with its rectangle.
            const QRect box(b->mapTo(&d, QPoint(0, 0)), b->size());
            EXPECT_TRUE(inside.contains(box)) << size.width() << " " << b->settings().label.toStdString();
            // A button could stay inside by being squeezed, so its width must also reach its size
            // hint, which leaves room for the label.
            EXPECT_GE(b->width(), b->sizeHint().width()) << b->settings().label.toStdString();
        }
        // Narrow, "删除分享" has a line of its own; wide, the three share one.
        const int deleteY = d.deleteButton()->mapTo(&d, QPoint(0, 0)).y();
        const int confirmY = d.confirmButton()->mapTo(&d, QPoint(0, 0)).y();
        // The added 1 lets the two rows touch: a delete button at 200 with a height of 36 ends at
        // 236, and a confirm button starting at 236 passes because 236 < 237.
        if (size.width() < 400)
            EXPECT_LT(deleteY + d.deleteButton()->height(), confirmY + 1);
        else
            EXPECT_EQ(deleteY, confirmY);
    }
}

TEST_F(NoteShareTest, TheNoteViewsSlotOpensTheDialogForAStoredNote) {
    ZorvNote note = shareDialogNote(QStringLiteral("从编辑器分享"));
    // The slot receives only an id, so the note has to be stored first for the dialog to find it
    // and show its title.
    const std::optional<ZorvNote> stored = test::run(NoteServiceImpl::getInstance(spaceId).createNote(note));
    ASSERT_TRUE(stored);
    installShareNoteDialog();
    QWidget window;
    window.resize(1000, 800);
    window.show();
    // The id is passed with a leading space on purpose. The share made must still carry the plain
    // uuid, as the noteId check below requires.
    NoteViewSlots::instance().showShareDialog(&window, QStringLiteral(" ") + stored->uuid);
    ShareNoteDialog *dialog = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        // No harness is used here, so the dialog is looked up among the window's children. The
        // search is repeated on each poll because the dialog appears only after the call has
        // returned or while events run.
        dialog = window.findChild<ShareNoteDialog *>();
        return dialog && dialog->shareController()->isShareLoaded();
    }));
    test::pump();
    EXPECT_EQ(dialog->titleCard()->text(), QStringLiteral("从编辑器分享"));
    EXPECT_EQ(dialog->shareController()->share()->noteId, stored->uuid);
    closeDesktopDialog(dialog);
    // Gives the closing some event time before the window on the stack is destroyed. The raw
    // dialog pointer must not be used from here on.
    test::pump(std::chrono::milliseconds(50));
}
