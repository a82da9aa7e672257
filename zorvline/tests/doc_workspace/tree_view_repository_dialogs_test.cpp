/*
 * Drives the create and edit repository dialogs and the image chooser by typing and clicking in
 * the fixture's window, then compares their answers and the stored rows with what was entered. A
 * dialog runs as a coroutine that the test starts; after settling, the test looks up the shown
 * widget, acts on it and waits for the coroutine to record its result in a local. The user name
 * and the image picker come from static hooks, which the fixture saves before a test and puts back
 * afterwards. The last two tests also change the store behind an open edit dialog, to check that
 * its save merges with those changes or refuses.
 */
#include "tree_view_fixture.h"
#include "outside_doc_writers.h"

#include "features/doc/ui/dialog/create_doc_controller.h"
#include "features/doc/ui/dialog/doc_repository_dialog.h"
#include "features/doc/desktop/dialog/image_select_dialog.h"
#include "features/doc/ui/dialog/update_doc_controller.h"
#include "parts/tags/tag_popup_controller.h"
#include "core/space/space_util.h"
#include "features/links_tags/service/tag_service.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_local/zorv_tag.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "kit/desktop/desktop_text_field.h"
#include "zorv_ui/toast_overlay.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>

using namespace zorv;
using namespace zorv::test::doctree;
using zorv::test::run;
using zorv::test::waitUntil;

namespace {

// Guards two static hooks that outlive a single test. The replacements refer to the fixture or to
// a test's locals, so they must be gone before the next test runs.
class RepositoryDialogsTest : public DocTreeViewTest {
protected:
    void SetUp() override {
        DocTreeViewTest::SetUp();
        // Both hooks are copied before the first one is replaced; the other way round, TearDown
        // would restore the test's own lambda.
        savedUserName = DocRepositoryFormController::currentUserName;
        savedPick = ImageSelectDialog::pickImage;
        // Reads userName at the time of the call, so a test can sign the user out after SetUp by
        // resetting the member.
        DocRepositoryFormController::currentUserName = [this] { return userName; };
    }
    void TearDown() override {
        // The base teardown runs while the test's hooks are still installed; the saved ones return
        // after it.
        DocTreeViewTest::TearDown();
        DocRepositoryFormController::currentUserName = savedUserName;
        ImageSelectDialog::pickImage = savedPick;
    }
    // Reads the stored repositories back through the service. A response without data, or without
    // the "data" key, gives an empty list, the same answer as a store that holds no repository.
    QList<ZorvDocRepository> repositories() {
        const ZorvResponse r = run(docs().queryDocRepositoryList(std::nullopt, 100, std::nullopt));
        QList<ZorvDocRepository> out;
        if (r.data && r.data->contains("data"))
            for (const Json &row : (*r.data)["data"])
                out.append(ZorvDocRepository::fromJson(row));
        return out;
    }
    // Answer of the replaced currentUserName hook; no value stands for nobody signed in.
    std::optional<QString> userName = QStringLiteral("林小满");
    std::function<std::optional<QString>()> savedUserName;
    ImageSelectDialog::PickImage savedPick;
};

} // namespace

TEST_F(RepositoryDialogsTest, CreateDialogRefusesAnEmptyTitleAndStoresWhatWasTyped) {
    // Three states: no value while the dialog is open, true after a save, false after a dismissal.
    // The coroutine writes it by reference, so the test waits for the dialog to end before leaving
    // this scope.
    std::optional<bool> closed;
    auto running = [&]() -> QCoro::Task<> { closed = co_await CreateDocDialog::show(&win.window); };
    start(running);
    settle();
    auto *dialog = shown<CreateDocDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(textsIn(dialog).contains(QStringLiteral("创建文档仓库")));
    // The create and edit dialogs give the same kind of form different wording: here the label
    // speaks of a repository, in the edit dialog of a document.
    EXPECT_EQ(dialog->form()->titleField()->decoration().labelText, QStringLiteral("仓库标题"));
    EXPECT_TRUE(textsIn(dialog).contains(QStringLiteral("仓库描述")));
    EXPECT_EQ(dialog->form()->emptyTagsHint()->text(), QStringLiteral("选择标签"));
    EXPECT_TRUE(dialog->form()->titleField()->edit()->hasFocus());

    // "创建" with an empty title: the message, nothing stored, still open.
    win.click(dialog->confirmButton());
    settle();
    // The message sits on the title field itself, and it is checked before anything is typed
    // there.
    EXPECT_EQ(dialog->form()->titleField()->errorText(), QStringLiteral("请输入仓库标题"));
    EXPECT_TRUE(repositories().isEmpty());
    EXPECT_FALSE(closed.has_value());

    // A title of blanks passes and is stored as typed, with the tags and the author.
    type(dialog->form()->titleField()->edit(), QStringLiteral("  "));
    dialog->form()->descriptionField()->setPlainText(QStringLiteral("第一行\n第二行"));
    // Toggles the tags on the popup's controller instead of opening the popup. The order matters:
    // the chips and the stored text "产品,设计" follow the order of the toggles.
    dialog->createController()->tagPopupController()->toggleTag(QStringLiteral("产品"));
    dialog->createController()->tagPopupController()->toggleTag(QStringLiteral("设计"));
    settle();
    EXPECT_EQ(dialog->form()->chipTags(), (QStringList{QStringLiteral("产品"), QStringLiteral("设计")}));
    win.click(dialog->confirmButton());
    // The dialog closes once the save has finished.
    ASSERT_TRUE(waitUntil([&] { return closed.has_value(); }, 5000ms));
    ASSERT_EQ(closed, true);
    const QList<ZorvDocRepository> stored = repositories();
    // Has to stop the test on failure, because stored[0] below must not be read from an empty
    // list.
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].title, QStringLiteral("  "));
    EXPECT_EQ(stored[0].description, QStringLiteral("第一行\n第二行"));
    EXPECT_EQ(stored[0].tags, QStringLiteral("产品,设计"));
    EXPECT_EQ(stored[0].author, QStringLiteral("林小满"));
}

TEST_F(RepositoryDialogsTest, CreateWithoutTagsOrSignInStoresNoneAndCancelCreatesNothing) {
    // Takes effect at once, since the hook reads this member when makeRepository asks for the
    // author.
    userName.reset();
    CreateDocController c;
    c.titleController->setText(QStringLiteral("仓库"));
    const ZorvDocRepository made = c.makeRepository();
    EXPECT_FALSE(made.tags.has_value());
    EXPECT_FALSE(made.author.has_value());
    // Missing fields are not treated alike: the description compares equal to an empty string,
    // while tags and author have no value.
    EXPECT_EQ(made.description, QString());

    std::optional<bool> closed;
    auto running = [&]() -> QCoro::Task<> { closed = co_await CreateDocDialog::show(&win.window); };
    start(running);
    settle();
    auto *dialog = shown<CreateDocDialog>();
    ASSERT_NE(dialog, nullptr);
    // With a title present the save would pass the title check, so only the cancel button accounts
    // for the empty store below.
    type(dialog->form()->titleField()->edit(), QStringLiteral("不要了"));
    win.click(dialog->cancelButton());
    settle();
    // An optional without a value does not equal false, so this also proves that the dialog has
    // ended.
    EXPECT_EQ(closed, false);
    EXPECT_TRUE(repositories().isEmpty());
}

TEST_F(RepositoryDialogsTest, EditDialogShowsTheTagsAndRemovingBothStoresNone) {
    ZorvDocRepository repo = storeRepository(QStringLiteral("原标题"), QStringLiteral("a,b"));
    // The test does not touch cover or category in the dialog. Finding them unchanged at the end
    // shows that a save keeps fields other than the ones edited.
    repo.cover = QStringLiteral("cover.png");
    repo.category = QStringLiteral("手册");
    run(docs().updateDocRepository(repo));
    userName.reset(); // nobody signed in: the author becomes none

    std::optional<bool> closed;
    auto running = [&]() -> QCoro::Task<> { closed = co_await UpdateDocDialog::show(&win.window, repo); };
    start(running);
    settle();
    auto *dialog = shown<UpdateDocDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(textsIn(dialog).contains(QStringLiteral("编辑文档")));
    EXPECT_EQ(dialog->form()->titleField()->decoration().labelText, QStringLiteral("文档标题"));
    EXPECT_EQ(dialog->form()->titleField()->text(), QStringLiteral("原标题"));
    EXPECT_EQ(dialog->form()->descriptionField()->toPlainText(), QStringLiteral("说明 原标题"));
    // The stored text "a,b" is split at the comma into two chips, in the same order.
    EXPECT_EQ(dialog->form()->chipTags(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    win.click(dialog->form()->chipRemoveButton(QStringLiteral("a")));
    settle();
    EXPECT_EQ(dialog->form()->chipTags(), QStringList{QStringLiteral("b")});
    // The second button is looked up only after the first removal has settled, not kept from
    // before it.
    win.click(dialog->form()->chipRemoveButton(QStringLiteral("b")));
    settle();
    EXPECT_TRUE(dialog->form()->chipTags().isEmpty());
    ASSERT_NE(dialog->form()->emptyTagsHint(), nullptr);

    // An empty title is refused with the edit dialog's own message.
    dialog->form()->titleField()->setText(QString());
    win.click(dialog->confirmButton());
    settle();
    EXPECT_EQ(dialog->form()->titleField()->errorText(), QStringLiteral("请输入文档标题"));
    // Read from the store, not from the dialog: the refused save left the old title in place.
    EXPECT_EQ(storedRepository(repo.uuid)->title, QStringLiteral("原标题"));

    type(dialog->form()->titleField()->edit(), QStringLiteral("新标题"));
    win.click(dialog->confirmButton());
    // The dialog closes once the save has finished.
    ASSERT_TRUE(waitUntil([&] { return closed.has_value(); }, 5000ms));
    ASSERT_EQ(closed, true);
    const std::optional<ZorvDocRepository> after = storedRepository(repo.uuid);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->title, QStringLiteral("新标题"));
    // Accepts either form of "no tags", a missing value or an empty text.
    EXPECT_FALSE(after->tags.has_value() && !after->tags->isEmpty());
    EXPECT_FALSE(after->author.has_value());
    EXPECT_EQ(after->cover, QStringLiteral("cover.png"));
    EXPECT_EQ(after->category, QStringLiteral("手册"));
}

TEST_F(RepositoryDialogsTest, ImageChooserAnswersTheLinkTheFileOrNothing) {
    // One way of leaving the chooser and the path it should answer with; no expected value means
    // the chooser ends without a picture.
    struct Case {
        const char *name;
        std::function<void(ImageSelectDialog *)> drive;
        std::optional<QString> expected;
    };
    // The chooser's controller can paste from the clipboard, so the cases begin with no text
    // there.
    QApplication::clipboard()->setText(QString());
    std::optional<QString> picked;
    // Captures picked by reference and returns what it holds when the folder button is clicked. A
    // case can therefore cancel first and pick a file next without replacing the hook.
    ImageSelectDialog::pickImage = [&](QWidget *) -> QCoro::Task<std::optional<QString>> { co_return picked; };
    const QList<Case> cases{
        {"typed link", [&](ImageSelectDialog *d) { type(d->urlField()->edit(), QStringLiteral("https://127.0.0.1:1/a.png")); settle(); win.click(d->confirmButton()); },
         QStringLiteral("https://127.0.0.1:1/a.png")},
        // A link typed and then cleared is no picture: nothing, not an empty path.
        {"cleared link", [&](ImageSelectDialog *d) {
             type(d->urlField()->edit(), QStringLiteral("x"));
             d->urlField()->setText(QString());
             settle();
             win.click(d->confirmButton());
         }, std::nullopt},
        {"nothing typed", [&](ImageSelectDialog *d) { win.click(d->confirmButton()); }, std::nullopt},
        {"closed", [&](ImageSelectDialog *d) { type(d->urlField()->edit(), QStringLiteral("/tmp/a.png")); settle(); win.click(d->closeButton()); }, std::nullopt},
        // A cancelled picker leaves the chooser open; a picked file closes it with its path.
        {"picked file", [&](ImageSelectDialog *d) {
             picked.reset();
             win.click(d->folderButton());
             settle();
             // A failed ASSERT returns only from this lambda. The loop below then carries on with
             // its own checks.
             ASSERT_TRUE(d->isVisible());
             picked = QStringLiteral("/home/u/图片/猫.png");
             win.click(d->folderButton());
         }, QStringLiteral("/home/u/图片/猫.png")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An empty result is a valid answer, so done is kept apart from it to tell "closed with
        // nothing" from "still open".
        struct Outcome {
            bool done = false;
            std::optional<ImageResult> result;
        };
        // Shared with the coroutine, so the outcome still exists if an assertion leaves this
        // iteration while the chooser is open.
        auto outcome = std::make_shared<Outcome>();
        start([this, outcome]() -> QCoro::Task<> {
            outcome->result = co_await ImageSelectDialog::show(&win.window);
            outcome->done = true;
        });
        settle();
        auto *dialog = shown<ImageSelectDialog>();
        ASSERT_NE(dialog, nullptr);
        c.drive(dialog);
        settle();
        // Checked before the result: without it, a chooser that never closed would pass the cases
        // that expect nothing.
        ASSERT_TRUE(outcome->done);
        // Reduces the result to its path, keeping "no result" as no value, so that both sides
        // compare as optional strings.
        EXPECT_EQ(outcome->result ? std::optional<QString>(outcome->result->path) : std::nullopt, c.expected);
    }
}

TEST_F(RepositoryDialogsTest, ImageChooserPreviewsALinkAndPasteEmptiesTheFieldWithoutText) {
    ImageSelectController controller;
    EXPECT_FALSE(controller.imageUrl.has_value());
    controller.urlController->setText(QStringLiteral("旧链接"));
    QApplication::clipboard()->clear();
    run(controller.pasteImageUrl());
    EXPECT_EQ(controller.urlController->text(), QString());
    // Before the paste imageUrl had no value; now it holds an empty string. The comparison would
    // fail for an optional without a value, so the two states stay distinct.
    EXPECT_EQ(controller.imageUrl, QString());
    QApplication::clipboard()->setText(QStringLiteral("https://127.0.0.1:1/p.png"));
    run(controller.pasteImageUrl());
    EXPECT_EQ(controller.imageUrl, QStringLiteral("https://127.0.0.1:1/p.png"));

    // A local picture shows in the preview; a link that loads nothing says so.
    QTemporaryDir dir;
    // The temporary directory is deleted with dir at the end of the test, so the picture remains
    // available for as long as the dialog is open.
    const QString file = dir.filePath(QStringLiteral("红.png"));
    QImage red(40, 20, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(file));
    bool done = false;
    auto running = [&]() -> QCoro::Task<> {
        co_await ImageSelectDialog::show(&win.window);
        done = true;
    };
    start(running);
    settle();
    auto *dialog = shown<ImageSelectDialog>();
    ASSERT_NE(dialog, nullptr);
    // isVisibleTo asks whether the preview itself is hidden within the dialog, whatever the state
    // of the window around it.
    EXPECT_FALSE(dialog->preview()->isVisibleTo(dialog));
    dialog->urlField()->setText(file);
    settle();
    ASSERT_TRUE(dialog->preview()->isVisibleTo(dialog));
    // Loading finishes later than the text change, so the test waits for the state to leave
    // loading before it judges the outcome.
    ASSERT_TRUE(waitUntil([&] { return dialog->preview()->state() != ImageSelectPreview::State::loading; }, 3000ms));
    EXPECT_EQ(dialog->preview()->state(), ImageSelectPreview::State::loaded);
    const QString missing = dir.filePath(QStringLiteral("没有.png"));
    dialog->urlField()->setText(missing);
    // The source is part of the condition because the preview may still show the previous picture.
    // With the state alone, the earlier "loaded" would end the wait at once, before the missing
    // file had been tried.
    ASSERT_TRUE(waitUntil([&] {
        return dialog->preview()->source() == missing && dialog->preview()->state() != ImageSelectPreview::State::loading;
    }, 3000ms));
    EXPECT_EQ(dialog->preview()->state(), ImageSelectPreview::State::failed);
    win.click(dialog->closeButton());
    settle();
    EXPECT_TRUE(done);
}

// The edit dialog writes its fields over the repository as stored: what another device changed
// after the dialog opened (pinned it) stays, and a repository deleted meanwhile stays deleted;
// the dialog says so and stays open until Escape. With nothing between, it stores as before.
TEST_F(RepositoryDialogsTest, TheEditDialogKeepsWhatChangedElsewhereAndLeavesADeletedRepositoryDeleted) {
    using test::outside::DocChangeBeforeNextWrite;
    using Change = DocChangeBeforeNextWrite::Change;
    // The window is the parent and owns the overlay. Failure messages appear in it as labels named
    // "ShellToast", which the remove round searches for.
    new ui::ToastOverlay(&win.window);
    for (const std::optional<Change> between : {std::optional<Change>(), std::optional<Change>(Change::pin),
                                                std::optional<Change>(Change::remove)}) {
        SCOPED_TRACE(between ? DocChangeBeforeNextWrite::name(*between) : "nothing between");
        // A new repository for each round, so a pin or a removal from one round does not reach the
        // next.
        const ZorvDocRepository repo = storeRepository(QStringLiteral("原标题"), QStringLiteral("a"));
        std::optional<bool> closed;
        auto running = [&]() -> QCoro::Task<> { closed = co_await UpdateDocDialog::show(&win.window, repo); };
        start(running);
        settle();
        auto *dialog = shown<UpdateDocDialog>();
        ASSERT_NE(dialog, nullptr);
        // Set up only after the dialog has opened with its own copy of repo, so the change falls
        // between opening and saving. Living inside the loop, it ends with its round.
        std::optional<DocChangeBeforeNextWrite> change;
        if (between)
            change.emplace(spaceId, QStringLiteral("docRepository"), repo.uuid, *between);
        // Emptied first so that the typed text becomes the whole title and is not added to the old
        // one.
        dialog->form()->titleField()->setText(QString());
        type(dialog->form()->titleField()->edit(), QStringLiteral("新标题"));
        win.click(dialog->confirmButton());
        if (between == Change::remove) {
            // Waits for both events: the removal has landed in the store, and the dialog has
            // reported the failed save.
            ASSERT_TRUE(waitUntil([&] { return change->landed() && !win.window.findChildren<QLabel *>(QStringLiteral("ShellToast")).isEmpty(); },
                                  5000ms));
            QStringList toasts;
            for (QLabel *l : win.window.findChildren<QLabel *>(QStringLiteral("ShellToast")))
                toasts << l->text();
            // The second half comes from the service, so the test checks that its notice reaches
            // the user behind the "保存失败：" prefix without repeating the wording.
            EXPECT_TRUE(toasts.contains(QStringLiteral("保存失败：") + DocServiceImpl::repositoryDeletedNotice()))
                << toasts.join(u',').toStdString();
            EXPECT_FALSE(closed.has_value());
            EXPECT_FALSE(storedRepository(repo.uuid)) << "came back";
            // The failed save left the dialog open, so it has to be dismissed here; Escape ends it
            // with false, as cancelling does.
            QTest::keyClick(dialog->form()->titleField()->edit(), Qt::Key_Escape);
            ASSERT_TRUE(waitUntil([&] { return closed.has_value(); }, 5000ms));
            EXPECT_EQ(closed, false);
            // The checks below need a stored row, and in this round there is none.
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return closed.has_value(); }, 5000ms));
        EXPECT_EQ(closed, true);
        const std::optional<ZorvDocRepository> after = storedRepository(repo.uuid);
        ASSERT_TRUE(after);
        EXPECT_EQ(after->title, QStringLiteral("新标题"));
        EXPECT_EQ(after->tags, QStringLiteral("a"));
        // True in the pin round and false in the round without a change. The dialog opened with
        // the unpinned copy, so writing that copy back whole would have cleared the pin.
        EXPECT_EQ(after->top, between == Change::pin);
        if (change) {
            EXPECT_TRUE(change->landed());
        }
    }
}

// What another device does to the tags while the repository edit dialog is open (rows merged and
// announced as the sync receiver does) shows in its chips: a chosen tag renamed there takes its
// new name, one deleted there is no choice any more. A chosen tag deleted without a word is not
// brought back by "确定" (the dialog saves its tags every time): it says so, takes the tag out and
// writes nothing; a second "确定" saves the rest.
TEST_F(RepositoryDialogsTest, TheTagChoiceFollowsOtherDevicesAndASaveNeverBringsADeletedTagBack) {
    new ui::ToastOverlay(&win.window);
    const ZorvDocRepository repo = storeRepository(QStringLiteral("带标签的仓库"), QStringLiteral("产品,设计,旧名"));
    TagServiceImpl &tagService = TagServiceImpl::getInstance(spaceId);
    // Looks a tag up by its present name through the service, and gives no value when no tag
    // carries that name.
    auto tagNamed = [&](const QString &name) -> std::optional<ZorvTag> {
        for (const ZorvTag &tag : run(tagService.queryAllTags()))
            if (tag.name == name)
                return tag;
        return std::nullopt;
    };
    const std::shared_ptr<SqliteDatabase> db = run(LocalDatabase::getInstance(run(SpaceUtil::getDatabasePath(spaceId))));
    // Queries the table directly to see rows marked as deleted, one number per row with that name.
    // {1} means a single deleted row; {0} would mean it was revived, and {1, 0} that a second,
    // live row had been added beside it.
    auto deletedRows = [&](const QString &name) {
        QList<int> out;
        for (const SqlRow &r : run(db->query(QStringLiteral("SELECT deleted FROM zorv_tag WHERE name = ?"), {name})))
            out << int(r.at(0).toInt());
        return out;
    };
    auto toastTexts = [&] {
        QStringList out;
        for (QLabel *l : win.window.findChildren<QLabel *>(QStringLiteral("ShellToast")))
            out << l->text();
        return out;
    };
    // Storing the repository must also have produced tag rows, since the copies below dereference
    // what tagNamed returns.
    ASSERT_TRUE(tagNamed(QStringLiteral("旧名")) && tagNamed(QStringLiteral("设计")) && tagNamed(QStringLiteral("产品")));
    std::optional<bool> closed;
    auto running = [&]() -> QCoro::Task<> { closed = co_await UpdateDocDialog::show(&win.window, repo); };
    start(running);
    settle();
    auto *dialog = shown<UpdateDocDialog>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->form()->chipTags(), (QStringList{QStringLiteral("产品"), QStringLiteral("设计"), QStringLiteral("旧名")}));

    // A copy of the stored tag with only its name and time altered, so it still refers to the same
    // tag. The time lies 30 seconds ahead, which makes it later than the row just stored.
    ZorvTag renamed = *tagNamed(QStringLiteral("旧名"));
    renamed.name = QStringLiteral("新名 😀");
    renamed.updateTime = Moment::now().addSeconds(30);
    ZorvTag gone = *tagNamed(QStringLiteral("设计"));
    // Deletion is a mark on the row together with its times; the row itself stays in the table.
    gone.deleted = true;
    gone.deleteTime = Moment::now().addSeconds(30);
    gone.updateTime = gone.deleteTime;
    test::outside::mergeFromAnotherDevice(spaceId, QStringLiteral("tag"), {renamed.toJson(), gone.toJson()});
    // The repository keeps its tags as a text of names, so the other device's rename and deletion
    // have to appear in this row as well: "产品,设计,旧名" becomes "产品,新名 😀".
    ZorvDocRepository rewritten = *storedRepository(repo.uuid);
    rewritten.tags = QStringLiteral("产品,新名 😀");
    rewritten.updateTime = Moment::now().addSeconds(30);
    test::outside::mergeFromAnotherDevice(spaceId, QStringLiteral("docRepository"), {rewritten.toJson()});
    const QStringList followed{QStringLiteral("产品"), QStringLiteral("新名 😀")};
    // Settles on each attempt, because the chips change only once the announced rows have been
    // handled. Three chips become two: the renamed one keeps its place after "产品", and "设计" is
    // gone.
    ASSERT_TRUE(waitUntil([&] {
        settle();
        return dialog->form()->chipTags() == followed;
    })) << dialog->form()->chipTags().join(u'|').toStdString();

    // "产品" deleted without a word to the dialog: "确定" says so and writes nothing.
    run(db->execute(QStringLiteral("UPDATE zorv_tag SET deleted = 1 WHERE name = ?"), {QStringLiteral("产品")}));
    dialog->form()->titleField()->setText(QString());
    type(dialog->form()->titleField()->edit(), QStringLiteral("新标题"));
    win.click(dialog->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return toastTexts().contains(QStringLiteral("保存失败：标签已被删除：产品")); }, 5000ms))
        << toastTexts().join(u'|').toStdString();
    // The refused save also corrects the choice in the form, which is what allows the second
    // attempt to succeed.
    ASSERT_TRUE(waitUntil([&] {
        settle();
        return dialog->form()->chipTags() == QStringList{QStringLiteral("新名 😀")};
    })) << dialog->form()->chipTags().join(u'|').toStdString();
    EXPECT_FALSE(closed.has_value());
    EXPECT_EQ(storedRepository(repo.uuid)->title, QStringLiteral("带标签的仓库"));
    // The stored text still names the deleted tag. Only the dialog's chips have dropped it so far;
    // the refused save changed neither title nor tags.
    EXPECT_EQ(storedRepository(repo.uuid)->tags, QStringLiteral("产品,新名 😀"));
    // Still one row and still deleted, so the attempt neither revived the tag nor added a new one
    // under its name.
    EXPECT_EQ(deletedRows(QStringLiteral("产品")), QList<int>{1});

    // Again: the title and the tags left are saved; neither deleted tag came back.
    win.click(dialog->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return closed.has_value(); }, 5000ms));
    EXPECT_EQ(closed, true);
    EXPECT_EQ(storedRepository(repo.uuid)->title, QStringLiteral("新标题"));
    // Only now does "产品" leave the stored text, written together with the new title.
    EXPECT_EQ(storedRepository(repo.uuid)->tags, QStringLiteral("新名 😀"));
    EXPECT_EQ(deletedRows(QStringLiteral("产品")), QList<int>{1});
    // Covers the tag whose deletion was announced too: its name was among the tags the dialog
    // opened with, and saving did not create it anew.
    EXPECT_EQ(deletedRows(QStringLiteral("设计")), QList<int>{1});
}
