// The shared note page against the fake maker server: public and protected shares, the
// password face, the kinds of notes, the rich-text fallbacks, pages that cannot preview,
// copies, the margins and the media sources a shared note may load.
#include "note_share_fixture.h"

#include "core/route/route_table.h"
#include "kit/theme/desktop_theme_context.h"
#include "features/note/service/pdf_export_utils.h"
#include "features/note/ui/detail/pdf/export_pdf_dialog.h"
#include "features/note/desktop/detail/png/rich_text_export_image_preview.h"
#include "zorv_ui/drop_menu.h"
#include "zorv_ui/toggle_item.h"
#include "core/route/routes.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/rich_text_document.h"
#include "features/note/ui/detail/dialog/share/note_share_link.h"
#include "features/note/desktop/share/note_share_controller.h"
#include "features/note/desktop/share/note_share_view.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "zorv_richtext/controller/clipboard_service.h"

#include <QFile>
#include <QProcess>
#include <QTest>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QLayout>
#include <QLineEdit>

using namespace zorv;
using namespace zorv::sharetest;

namespace {

// Plays both sides of a share: publish() puts the note and its share on the fake server, open()
// builds the page for the link, and settled() waits for the page to leave its loading faces. The
// pages live in a list until TearDown(), so a test can keep several open and compare them.
class NoteSharePageTest : public NoteShareTest {
protected:
    // Stores the note and a share of it on the server; answers the share's uuid.
    QString publish(const ZorvNote &note, bool isPublic, const QString &password = QStringLiteral("a&b#c")) {
        // Notes are keyed by uuid, so publishing the same note again replaces its content while
        // adding a second share. Erasing this entry later leaves the share in place, which is how
        // a share without its note is made.
        server.account.notes[note.uuid] = note.toJson();
        ZorvNoteShare share;
        // Numbered from the count of shares so far: the first gets 1, the second 2. The uuid
        // answered below is the one the share object came with, since nothing here sets it.
        share.id = qint64(server.account.shares.size() + 1);
        share.noteId = note.uuid;
        share.isPublic = isPublic;
        share.password = password;
        server.account.shares.push_back(share.toJson());
        return share.uuid;
    }
    // The page of the route for a link's location.
    NoteShareView *open(const QString &shareId, std::optional<QString> p) {
        QString location = kNoteSharePath + shareId;
        // The password has to be percent-encoded: "a&b#c" travels as "a%26b%23c". Left raw, the
        // "&" would start another parameter and the "#" the fragment, leaving "a" as the password.
        // With nullopt the link has no "p" at all, which differs from an empty one.
        if (p)
            location += QStringLiteral("?p=") + QString::fromLatin1(QUrl::toPercentEncoding(*p));
        const RouteResolution r = RouteTable::resolve(location, QVariant(), [] { return QStringLiteral("space"); });
        auto *view = static_cast<NoteShareView *>(NoteShareView::buildRoute(nullptr, *r.state));
        // A default that answers no path, so an export in a test that sets no saver of its own
        // does not open a file chooser. Tests that want a file replace it after open().
        view->shareController()->fileSaver = [](QString, QStringList) -> QCoro::Task<std::optional<QString>> {
            co_return std::nullopt;
        };
        view->resize(1000, 700);
        view->show();
        // The view was built without a parent, so this list is its owner; the pointer answered is
        // borrowed and holds until pages.clear().
        pages.emplace_back(view);
        return view;
    }
    // Needs both signs: the controller no longer loading and a face that is neither "loading" nor
    // "progress". False means the wait ran out. It does not say which face came up, so callers
    // check face() next.
    bool settled(NoteShareView *view) {
        return test::waitUntil([view] {
            NoteShareController *c = view->shareController();
            const QString face = view->face();
            return !c->isLoading() && face != u"loading" && face != u"progress";
        });
    }
    // Keeps an unset content or text apart from an empty one: nullopt leaves the field without a
    // value, QString() gives it an empty string. The fallback tests depend on that difference.
    static ZorvNote note(const QString &type, std::optional<QString> content, std::optional<QString> text = std::nullopt) {
        ZorvNote n;
        n.title = QStringLiteral("分享的笔记");
        n.noteType = type;
        n.noteContent = std::move(content);
        n.textContent = std::move(text);
        return n;
    }
    void TearDown() override {
        // The pages go first, while the client provider, the server and the services they were
        // built on are still up. Left to the member's destructor, they would outlive the base
        // TearDown().
        pages.clear();
        NoteShareTest::TearDown();
    }
    std::vector<std::unique_ptr<NoteShareView>> pages;
};

// A single paragraph mixing Chinese, Latin and an emoji, so an export that loses one of them shows
// in the text. The Markdown test looks for the whole line, the PDF test for the part before the
// emoji.
const QString kSharePageRich = QStringLiteral(
    R"({"version":1,"blocks":[{"id":"p1","type":"paragraph","content":[{"type":"text","text":"第一段 Latin 🙂"}]}]})");

} // namespace

// Walks one protected share from refusal to opening on the same page, then opens the public share
// again without a user.
TEST_F(NoteSharePageTest, PublicAndPasswordedSharesOpenAndAWrongPasswordAsksAgain) {
    const QString open1 = publish(note(QStringLiteral("richtext"), kSharePageRich), true);
    NoteShareView *pub = open(open1, std::nullopt);
    ASSERT_TRUE(settled(pub));
    EXPECT_EQ(pub->face(), QStringLiteral("rich"));
    EXPECT_EQ(pub->findChild<DesktopText *>(QStringLiteral("NoteShareTitle"))->text(), QStringLiteral("分享的笔记"));

    const QString closed = publish(note(QStringLiteral("richtext"), kSharePageRich), false, QStringLiteral("a&b#c"));
    // Passes with the full password. The next page sends "a&b", which is this password cut before
    // the "#", and is refused; together they show that the link's password arrives whole.
    NoteShareView *right = open(closed, QStringLiteral("a&b#c"));
    ASSERT_TRUE(settled(right));
    EXPECT_EQ(right->face(), QStringLiteral("rich"));

    NoteShareView *wrong = open(closed, QStringLiteral("a&b"));
    ASSERT_TRUE(settled(wrong));
    EXPECT_EQ(wrong->face(), QStringLiteral("password"));
    auto *field = wrong->findChild<DesktopTextField *>(QStringLiteral("NoteSharePasswordField"));
    ASSERT_TRUE(field);
    // The refused password from the link is put into the field, so the reader can correct it
    // instead of typing it anew.
    EXPECT_EQ(field->text(), QStringLiteral("a&b"));
    EXPECT_EQ(field->decoration().hintText, QStringLiteral("请输入访问密码"));
    // "确定" checks the field again.
    field->setText(QStringLiteral("nope"));
    wrong->findChild<DesktopButton *>(QStringLiteral("NoteSharePasswordConfirm"))->click();
    ASSERT_TRUE(settled(wrong));
    EXPECT_EQ(wrong->face(), QStringLiteral("password"));
    // Looked up again because the check may have rebuilt the password face, and the earlier
    // pointer would then be stale.
    field = wrong->findChild<DesktopTextField *>(QStringLiteral("NoteSharePasswordField"));
    EXPECT_EQ(field->text(), QStringLiteral("nope"));
    // Enter in the field with the right one opens the note.
    field->setText(QStringLiteral("a&b#c"));
    // Emits the field's signal directly in place of a key press, so this covers the page's
    // handling of Enter and not the field's own key handling.
    Q_EMIT field->submitted(field->text());
    ASSERT_TRUE(settled(wrong));
    EXPECT_EQ(wrong->face(), QStringLiteral("rich"));

    // Signed out, nothing passes.
    signOut();
    // The same public share that opened at the start of the test, so the missing client is what
    // makes the difference here.
    NoteShareView *anonymous = open(open1, std::nullopt);
    ASSERT_TRUE(settled(anonymous));
    EXPECT_EQ(anonymous->face(), QStringLiteral("password"));
}

// Runs each type and content pair through a page of its own, then covers a share whose note is
// missing. The table pins how exactly a type must match: "RichText" still opens as rich text,
// while "Mind" is not taken for "mind".
TEST_F(NoteSharePageTest, KindsOfNotesAndWhatCannotBePreviewed) {
    const QString mindContent = QStringLiteral(R"({"primaryRootId":"r","nodes":[{"uuid":"r","content":"根"}]})");
    struct Case {
        QString type;
        std::optional<QString> content;
        QString face;
    };
    // "mind" without content still gives the mind face, but "mindmap" with a JSON array gives
    // "empty": an absent map and a malformed one are told apart.
    const QList<Case> cases = {
        {QStringLiteral("RichText"), kSharePageRich, QStringLiteral("rich")},
        {QStringLiteral("myrichnote"), kSharePageRich, QStringLiteral("rich")},
        {QStringLiteral("mindmap"), mindContent, QStringLiteral("mind")},
        {QStringLiteral("mind"), std::nullopt, QStringLiteral("mind")},
        // Not a mind map by the exact rule, and not text: nothing to show, said so.
        {QStringLiteral("Mind"), mindContent, QStringLiteral("empty")},
        {QStringLiteral("drawboard"), QStringLiteral("{}"), QStringLiteral("empty")},
        // A mind map whose content is no object.
        {QStringLiteral("mindmap"), QStringLiteral("[1,2]"), QStringLiteral("empty")},
    };
    for (const Case &c : cases) {
        NoteShareView *view = open(publish(note(c.type, c.content), true), std::nullopt);
        // Waits for the expected face itself, so a face that only passes by on the way does not
        // end the wait. On a timeout the message names the type and the face the page stopped at.
        ASSERT_TRUE(test::waitUntil([&] { return view->face() == c.face; })) << c.type.toStdString() << " " << view->face().toStdString();
        if (c.face == u"empty") {
            EXPECT_EQ(view->findChild<DesktopText *>(QStringLiteral("NoteShareUnavailable"))->text(),
                      QStringLiteral("当前分享内容无法预览。"));
        }
    }

    // The server gives no note for a share that passed.
    ZorvNote gone = note(QStringLiteral("richtext"), kSharePageRich);
    // Publishing comes before the erase, because publish() stores both records. What remains is a
    // public share that passes its check and points to no note.
    const QString shareId = publish(gone, true);
    server.account.notes.erase(gone.uuid);
    NoteShareView *view = open(shareId, std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return view->face() == u"empty"; }));
    // The title label still exists on the empty face and holds an empty text; with no note there
    // is no title to show.
    EXPECT_EQ(view->findChild<DesktopText *>(QStringLiteral("NoteShareTitle"))->text(), QString());
}

// Follows four notes through the rich-text page: one blank, one read as Markdown, one with broken
// JSON and one of known size. Each shows what the page makes of the content and what its copies,
// exports or info dialog then give.
TEST_F(NoteSharePageTest, RichTextFallbacksCopiesAndInfo) {
    // No content and blank texts: an empty editor with its hint.
    NoteShareView *empty = open(publish(note(QStringLiteral("richtext"), QString(), QStringLiteral("  ")), true), std::nullopt);
    ASSERT_TRUE(settled(empty));
    EXPECT_EQ(empty->face(), QStringLiteral("rich"));
    auto *hint = empty->findChild<QLabel *>(QStringLiteral("NoteShareEmptyHint"));
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->text(), QStringLiteral("暂无正文"));
    // A copy of an empty document as rich text is the empty text.
    empty->shareController()->copyAsRichText();
    // The clipboard held "before" from SetUp(), so an empty text here proves that the copy wrote
    // to it and was not skipped.
    EXPECT_EQ(clipboardText(), QString());

    // Markdown content: the text content read as Markdown.
    NoteShareView *markdown =
        open(publish(note(QStringLiteral("richtext"), QStringLiteral("# 旧标题"), QStringLiteral("# 标题\n\n正文 **粗体** 🙂")), true),
             std::nullopt);
    ASSERT_TRUE(settled(markdown));
    EXPECT_EQ(markdown->face(), QStringLiteral("rich"));
    NoteShareController *c = markdown->shareController();
    c->copyAsText();
    // The plain copy drops the Markdown signs: "正文 **粗体** 🙂" becomes "正文 粗体 🙂". The check after it
    // makes sure that "旧标题", found in the content field alone, was not used.
    EXPECT_TRUE(clipboardText().contains(QStringLiteral("正文 粗体 🙂"))) << clipboardText().toStdString();
    EXPECT_FALSE(clipboardText().contains(QStringLiteral("旧标题")));
    c->copyAsMarkdown();
    EXPECT_TRUE(clipboardText().contains(QStringLiteral("**粗体**")));
    c->copyAsRichText();
    // The rich copy is plain text too: a marker line with the format's version, then the blocks as
    // JSON. The parser below has to recognise this prefix to return blocks instead of text.
    EXPECT_TRUE(clipboardText().startsWith(QStringLiteral("zorv-richtext-json:v1\n{\"type\":\"blocks\",\"blocks\":[")));
    const richtext::ClipboardPaste pasted = richtext::ClipboardService().parse(clipboardText());
    EXPECT_TRUE(pasted.isBlocks);
    // "# 标题" and the paragraph after the blank line make two blocks; the blank line itself adds
    // none.
    EXPECT_EQ(pasted.blocks.size(), 2u);

    // Content that looks like JSON and does not load: the load error, even with a text.
    NoteShareView *broken =
        open(publish(note(QStringLiteral("richtext"), QStringLiteral("{\"blocks\": 3"), QStringLiteral("正文")), true), std::nullopt);
    // The content opens with a brace but never closes it, so it is treated as damaged JSON and not
    // as Markdown. The usable text "正文" does not replace the error face.
    ASSERT_TRUE(test::waitUntil([&] { return broken->face() == u"error"; }));
    EXPECT_EQ(broken->findChild<DesktopText *>(QStringLiteral("NoteShareLoadError"))->text(),
              QStringLiteral("富文本加载失败，当前分享内容无法预览。"));
    // A marker text: if the refused copy wrote anything, even an empty string, the marker would be
    // gone.
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    broken->shareController()->copyAsText();
    EXPECT_EQ(clipboardText(), QStringLiteral("kept"));
    QStringList toasts;
    // Hooked up after the copy, so the list holds what the three exports say and nothing from
    // copyAsText(). Each export is run to its end before the next, which fixes the order of the
    // messages.
    broken->shareController()->toast = [&](const QString &t) { toasts << t; };
    test::run(broken->shareController()->exportAsMarkdown());
    test::run(broken->shareController()->exportAsPdf());
    test::run(broken->shareController()->exportAsPng());
    EXPECT_EQ(toasts, (QStringList{QStringLiteral("当前笔记内容格式暂不支持导出 Markdown"),
                                   QStringLiteral("当前笔记内容格式暂不支持导出 PDF"),
                                   QStringLiteral("当前笔记内容格式暂不支持导出图片")}));

    // The info dialog's size: 512 characters are 0.50 kb.
    ZorvNote sized = note(QStringLiteral("richtext"), QString(512, u'x'));
    NoteShareView *info = open(publish(sized, true), std::nullopt);
    ASSERT_TRUE(settled(info));
    // 512 characters divided by 1024 give 0.5, shown with two decimals. The letters are ASCII, so
    // counting characters or UTF-8 bytes comes to the same.
    EXPECT_EQ(info->shareController()->noteSizeText(), QStringLiteral("0.50"));
    info->showNoteInfo();
    QWidget *dialog = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        // Searched from the page's window, since the dialog need not be a child of the page
        // itself. Being found is not enough; it must also be visible before its texts are read.
        dialog = info->window()->findChild<QWidget *>(QStringLiteral("NoteShareInfoDialog"));
        return dialog && dialog->isVisible();
    }));
    QStringList lines;
    for (DesktopText *t : dialog->findChild<QWidget *>(QStringLiteral("NoteShareInfoContent"))->findChildren<DesktopText *>())
        lines << t->text();
    // An ASSERT, because the lines below index the list up to 3 and would read past its end if a
    // row were missing.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("笔记名称：") + sized.title.value_or(QString()));
    EXPECT_EQ(lines[1], QStringLiteral("笔记大小：0.50kb"));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("笔记创建时间：")));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("笔记修改时间：")));
    // "确定" closes it.
    QPointer<QWidget> shown(dialog);
    for (DesktopButton *b : dialog->findChildren<DesktopButton *>())
        if (b->settings().label == u"确定")
            b->click();
    EXPECT_TRUE(test::waitUntil([&] { return !shown || !shown->isVisible(); }));
}

// Checks the margin function at three widths, then that a live page applies it when resized.
TEST_F(NoteSharePageTest, MarginsFollowTheWindowWidth) {
    EXPECT_EQ(NoteShareView::sideMarginFor(1000), 20);
    EXPECT_EQ(NoteShareView::sideMarginFor(2000), 300);
    EXPECT_EQ(NoteShareView::sideMarginFor(320), 20);
    NoteShareView *view = open(publish(note(QStringLiteral("richtext"), kSharePageRich), true), std::nullopt);
    ASSERT_TRUE(settled(view));
    view->resize(2000, 700);
    // Polled because the margins change once the resize has been handled. The page starts 1000
    // wide, where the margin is 20, so a left margin of 300 has to come from the new width. The
    // column is tested for null before its layout is read.
    ASSERT_TRUE(test::waitUntil([&] { return view->contentColumn() && view->contentColumn()->layout()->contentsMargins().left() == 300; }));
    EXPECT_EQ(view->contentColumn()->layout()->contentsMargins().right(), 300);
}

// Checks the width function first, then the real boxes of the field and the button at a narrow and
// a wide size.
TEST_F(NoteSharePageTest, ThePasswordFaceFitsANarrowWindow) {
    EXPECT_EQ(NoteShareView::passwordFieldWidthFor(1000, 60), 400);
    // 320 less 40, 12 and 60 leaves 208, well under the 400 that the wide window gets. The last
    // argument is the button's width, so a longer label makes the field narrower.
    EXPECT_EQ(NoteShareView::passwordFieldWidthFor(320, 60), 320 - 40 - 12 - 60);
    const QString closed = publish(note(QStringLiteral("richtext"), kSharePageRich), false, QStringLiteral("pw"));
    NoteShareView *view = open(closed, std::nullopt);
    ASSERT_TRUE(settled(view));
    ASSERT_EQ(view->face(), QStringLiteral("password"));
    for (const int width : {320, 1000}) {
        view->resize(width, 320);
        // Lets the resize and the layout take effect; without it the boxes below could still have
        // the previous size.
        test::pump();
        auto *field = view->findChild<DesktopTextField *>(QStringLiteral("NoteSharePasswordField"));
        auto *ok = view->findChild<DesktopButton *>(QStringLiteral("NoteSharePasswordConfirm"));
        ASSERT_TRUE(field && ok);
        // Both boxes are mapped into the page's coordinates, since the field and the button may
        // sit in different parents and their own positions could not be compared with the page's
        // edges.
        const QRect fieldBox(field->mapTo(view, QPoint(0, 0)), field->size());
        const QRect okBox(ok->mapTo(view, QPoint(0, 0)), ok->size());
        EXPECT_GE(fieldBox.left(), 20) << width;
        // QRect::right() is left + width - 1, the last pixel inside the box. At 320 the button may
        // therefore reach 300 and no further.
        EXPECT_LE(okBox.right(), width - 20) << width;
        // The narrow case asks the function with the button's real size hint, so the check holds
        // whatever font sets the label's width.
        EXPECT_EQ(field->width(), width >= 1000 ? 400 : NoteShareView::passwordFieldWidthFor(width, ok->sizeHint().width()));
    }
}

// Needs no page or server: the rule is a plain function of the source and of whether it is meant
// for an image.
TEST(NoteShareMediaTest, OnlyAddressesImageDataAndAssetIdsAreLoaded) {
    struct Case {
        QString source;
        bool image;
        bool allowed;
    };
    // An empty source passes. The same image data passes for an image and is refused otherwise,
    // and data of another type is refused even for an image. A bare id passes, but a path does
    // not, be it absolute, relative, with a drive letter or as a file address.
    const QList<Case> cases = {
        {QString(), true, true},
        {QStringLiteral("https://example.com/a.png"), true, true},
        {QStringLiteral("http://example.com/a.png"), false, true},
        {QStringLiteral("data:image/png;base64,AAAA"), true, true},
        {QStringLiteral("data:image/png;base64,AAAA"), false, false},
        {QStringLiteral("data:text/html,<b>x</b>"), true, false},
        {QStringLiteral("5f0c2a3e-asset-id"), true, true},
        {QStringLiteral("/home/someone/secret.png"), true, false},
        {QStringLiteral("file:///etc/passwd"), true, false},
        {QStringLiteral("C:\\Users\\me\\a.png"), true, false},
        {QStringLiteral("../a.png"), true, false},
        {QStringLiteral("ftp://example.com/a.png"), true, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(noteShareMediaSourceAllowed(c.source, c.image), c.allowed) << c.source.toStdString();
}

// Replaces the savers and the PDF slot with functions that record what they were given, so names,
// titles and image sources can be checked without a dialog.
TEST_F(NoteSharePageTest, ExportsFollowThePagesOwnRules) {
    QTemporaryDir out;
    // Markdown of a titled note, saved where the user says.
    NoteShareView *view = open(publish(note(QStringLiteral("richtext"), kSharePageRich), true), std::nullopt);
    ASSERT_TRUE(settled(view));
    NoteShareController *c = view->shareController();
    QStringList toasts;
    QStringList asked;
    c->toast = [&](const QString &t) { toasts << t; };
    // Notes each request as "name|extensions" and answers a path in the temporary directory, as a
    // user accepting the proposed name would. It captures locals by reference, so the controller
    // must not call it after the test body ends.
    c->fileSaver = [&](QString name, QStringList extensions) -> QCoro::Task<std::optional<QString>> {
        asked << name + u'|' + extensions.join(u',');
        co_return std::optional<QString>(out.filePath(name));
    };
    test::run(c->exportAsMarkdown());
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.last(), QStringLiteral("分享的笔记.md|md"));
    QFile md(out.filePath(QStringLiteral("分享的笔记.md")));
    ASSERT_TRUE(md.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(md.readAll()).contains(QStringLiteral("第一段 Latin 🙂")));
    EXPECT_EQ(toasts.last(), QStringLiteral("导出成功：") + out.filePath(QStringLiteral("分享的笔记.md")));

    // The PDF of an untitled note: a time-stamped name, an empty title, and images only
    // from addresses, image data and this space's assets.
    ZorvNote untitled = note(QStringLiteral("richtext"), kSharePageRich);
    untitled.title.reset();
    NoteShareView *pdfView = open(publish(untitled, true), std::nullopt);
    ASSERT_TRUE(settled(pdfView));
    // Starts as "?" so that the empty title expected later can only be one the slot was handed,
    // not a variable left untouched.
    QString pdfName, pdfTitle = QStringLiteral("?");
    QStringList sources;
    // Stands in for the PDF writer and asks the page's image resolver about five blocks, each a
    // pair of file and asset id. The fourth has a path in both fields, which shows that a refused
    // file does not get through by way of the asset id.
    NoteShareExportSlots::instance().exportRichTextPdf =
        [&](QWidget *, std::shared_ptr<const richtext::RichTextDocument>, QString name, QString title,
            NoteShareExportSlots::ImageResolver images) -> QCoro::Task<> {
        pdfName = name;
        pdfTitle = title;
        const std::vector<std::pair<QString, QString>> blocks = {
            {QStringLiteral("https://example.com/a.png"), QString()},
            {QStringLiteral("data:image/png;base64,AAAA"), QString()},
            {QStringLiteral("/etc/hostname"), QString()},
            {QStringLiteral("file:///etc/hostname"), QStringLiteral("/etc/hostname")},
            {QString(), QStringLiteral("no-such-asset")}};
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            richtext::ImageBlockFields fields;
            fields.file = blocks[i].first;
            fields.assetId = blocks[i].second;
            const auto block = richtext::ImageBlockNode::create(QStringLiteral("i"), fields);
            const std::optional<QString> source = co_await images(*block);
            sources << source.value_or(QStringLiteral("none"));
        }
    };
    test::run(pdfView->shareController()->exportAsPdf());
    // Emptied after test::run() has finished the export: the coroutine reads its captures through
    // the stored function, so dropping it earlier would pull them away. The slots are shared by
    // all pages, and this function refers to locals of the test.
    NoteShareExportSlots::instance().exportRichTextPdf = {};
    // Eight digits, an underscore and six digits, matched by shape because the time itself cannot
    // be known beforehand.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{8}_\\d{6}\\.pdf$")).match(pdfName).hasMatch()) << pdfName.toStdString();
    EXPECT_EQ(pdfTitle, QString());
    EXPECT_EQ(sources, (QStringList{QStringLiteral("https://example.com/a.png"), QStringLiteral("data:image/png;base64,AAAA"),
                                    QStringLiteral("none"), QStringLiteral("none"), QStringLiteral("none")}));

    // A mind map's picture through the map's own export.
    const QString mind = QStringLiteral(R"({"primaryRootId":"r","nodes":[{"uuid":"r","content":"根"},{"uuid":"a","content":"分支","parentId":"r"}]})");
    NoteShareView *mindView = open(publish(note(QStringLiteral("mindmap"), mind), true), std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return mindView->face() == u"mind"; }));
    NoteShareController *m = mindView->shareController();
    toasts.clear();
    // Borrows the hooks of the first page, so its toasts and files land in the same list and
    // directory. The list was cleared just before, which makes the count of two below belong to
    // this export alone.
    m->toast = c->toast;
    m->fileSaver = c->fileSaver;
    test::run(m->exportAsPng());
    ASSERT_EQ(toasts.size(), 2) << toasts.join(u'|').toStdString();
    EXPECT_TRUE(toasts.first().startsWith(QStringLiteral("导出成功：")));
    EXPECT_EQ(toasts.last(), QStringLiteral("导出成功!"));
    // The first toast carries the path after its prefix; cutting the prefix off gives the file to
    // load. The name starts with the title and a dash, and what follows the dash is left open.
    const QString png = toasts.first().mid(QStringLiteral("导出成功：").size());
    EXPECT_TRUE(png.startsWith(out.filePath(QStringLiteral("分享的笔记-"))));
    EXPECT_FALSE(QImage(png).isNull());
    // Copies do nothing for mind maps.
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    m->copyAsText();
    EXPECT_EQ(clipboardText(), QStringLiteral("kept"));
}

// open() builds the view from a resolved location and does not navigate there, so the page has no
// earlier page of its own to return to.
TEST_F(NoteSharePageTest, BackWithNothingToGoBackToOpensTheNotes) {
    NoteShareView *view = open(publish(note(QStringLiteral("richtext"), kSharePageRich), true), std::nullopt);
    ASSERT_TRUE(settled(view));
    view->findChild<DesktopButton *>(QStringLiteral("NoteShareBack"))->click();
    EXPECT_EQ(Routes::webRouter().location(), QStringLiteral("/note"));
}

namespace {

// The texts of a drop menu row.
QString noteSharePageRowText(QWidget *row) {
    QStringList texts;
    for (DesktopText *t : row->findChildren<DesktopText *>())
        texts << t->text();
    return texts.join(u' ');
}

// Opens the page's menu and walks it by the rows' texts: the last one is clicked.
bool noteSharePageChoose(NoteShareView *view, const QStringList &path, QStringList *topTexts = nullptr) {
    auto *button = view->findChild<DesktopButton *>(QStringLiteral("NoteShareMenuButton"));
    if (!button)
        return false;
    button->click();
    ui::DropMenuWidget *menu = nullptr;
    // A menu without levels is skipped, since rows(0) is read right after. If several are visible,
    // the last one found is taken, which keeps a hidden menu from an earlier call out of the way.
    if (!test::waitUntil([&] {
            for (ui::DropMenuWidget *m : view->window()->findChildren<ui::DropMenuWidget *>())
                if (m->isVisible() && m->levelCount() > 0)
                    menu = m;
            return menu != nullptr;
        }))
        return false;
    if (topTexts)
        for (QWidget *row : menu->rows(0))
            *topTexts << noteSharePageRowText(row);
    // For {"导出", "导出为 PDF"} level 0 finds "导出" and opens its submenu, then level 1 waits until the
    // menu has two levels and clicks the second text. The wait matters because a submenu may take
    // a moment to appear. An empty path opens the menu and clicks nothing.
    for (int level = 0; level < path.size(); ++level) {
        if (!test::waitUntil([&] { return menu->levelCount() > level; }))
            return false;
        const QList<ui::ToggleItem *> rows = menu->rows(level);
        int index = -1;
        for (int i = 0; i < rows.size(); ++i)
            if (noteSharePageRowText(rows[i]) == path[level])
                index = i;
        // Comparison is by the whole text, so "导出" does not match "导出为 PDF"; with no match the
        // walk stops.
        if (index < 0)
            return false;
        if (level + 1 < path.size())
            menu->showChildrenMenu(level, index, rows[index]);
        else
            QTest::mouseClick(rows[index], Qt::LeftButton, {}, rows[index]->rect().center());
    }
    return true;
}

// Searches from the end of the child list and skips hidden widgets, so a closed dialog that still
// waits for deletion does not count. Null means that none is visible, which the tests also use to
// wait for a dialog to go.
template <typename W>
W *noteSharePageShown(QWidget *window) {
    const QList<W *> all = window->findChildren<W *>();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if ((*it)->isVisible())
            return *it;
    return nullptr;
}

} // namespace

TEST_F(NoteSharePageTest, TheMenusExportsOpenTheNoteExportsDialogs) {
    // Restores the slots and clears the PDF saver on every way out, including the early return of
    // a failed ASSERT. The copy is taken when the object is made, so it has to stand before
    // installNoteShareExports().
    struct Slots {
        NoteShareExportSlots kept = NoteShareExportSlots::instance();
        ~Slots() {
            NoteShareExportSlots::instance() = kept;
            PdfExportUtils::setFileSaver({});
        }
    } restoreSlots;
    installNoteShareExports();
    QTemporaryDir out;
    NoteShareView *view = open(publish(note(QStringLiteral("richtext"), kSharePageRich), true), std::nullopt);
    ASSERT_TRUE(settled(view));
    NoteShareController *c = view->shareController();
    QStringList toasts;
    c->toast = [&](const QString &t) { toasts << t; };

    // "导出为 PDF": the export dialog writes a real PDF where the save function says.
    QStringList asked;
    // The PDF dialog asks PdfExportUtils for its path and not the page's fileSaver, so this saver
    // is set apart from the one used for the picture below.
    PdfExportUtils::setFileSaver([&](QString name, QStringList extensions) -> QCoro::Task<std::optional<QString>> {
        asked << name + u'|' + extensions.join(u',');
        co_return std::optional<QString>(out.filePath(name));
    });
    QStringList top;
    ASSERT_TRUE(noteSharePageChoose(view, {QStringLiteral("导出"), QStringLiteral("导出为 PDF")}, &top));
    // The entries that do nothing are not offered.
    EXPECT_EQ(top, (QStringList{QStringLiteral("复制"), QStringLiteral("导出"), QStringLiteral("详情")}));
    ExportPdfDialog *pdf = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (pdf = noteSharePageShown<ExportPdfDialog>(view->window())) != nullptr; }));
    auto *export_ = qobject_cast<ExportPdfController *>(pdf->controller());
    ASSERT_TRUE(export_);
    // An error ends the wait too, so a failed export reports its status text at once instead of
    // running into the 30 second limit.
    ASSERT_TRUE(test::waitUntil([&] { return export_->isCompleted || export_->hasError; }, std::chrono::seconds(30)));
    EXPECT_TRUE(export_->isCompleted) << export_->statusText.toStdString();
    EXPECT_EQ(asked, QStringList{QStringLiteral("分享的笔记.pdf|pdf")});
    const QString pdfPath = out.filePath(QStringLiteral("分享的笔记.pdf"));
    QFile file(pdfPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file's first five bytes identify a PDF, which rules out an empty file or an error text
    // saved under that name.
    EXPECT_TRUE(file.read(5) == "%PDF-");
    QProcess text;
    // Reads the text back with the external pdftotext tool, where "-" sends it to standard output.
    // The tool must be installed: if it cannot start, the wait answers false and the test stops
    // here.
    text.start(QStringLiteral("pdftotext"), {pdfPath, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString written = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(written.contains(QStringLiteral("分享的笔记"))) << written.toStdString();
    EXPECT_TRUE(written.contains(QStringLiteral("第一段 Latin"))) << written.toStdString();
    closeDesktopDialog(pdf);
    // The dialog has to be gone before the menu is opened again for the picture.
    ASSERT_TRUE(test::waitUntil([&] { return noteSharePageShown<ExportPdfDialog>(view->window()) == nullptr; }));

    // "导出为图片": the image preview's "导出" hands the picture to the page, which saves it.
    c->fileSaver = [&](QString name, QStringList extensions) -> QCoro::Task<std::optional<QString>> {
        asked << name + u'|' + extensions.join(u',');
        co_return std::optional<QString>(out.filePath(name));
    };
    ASSERT_TRUE(noteSharePageChoose(view, {QStringLiteral("导出"), QStringLiteral("导出为图片")}));
    RichTextExportImagePreview *preview = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (preview = noteSharePageShown<RichTextExportImagePreview>(view->window())) != nullptr; }));
    // The button stays disabled until the preview is ready, and a click on a disabled button does
    // nothing.
    ASSERT_TRUE(test::waitUntil([&] { return preview->exportButton()->isEnabled(); }));
    preview->exportButton()->click();
    // The list has not been cleared since the PDF step, so this wait relies on that step having
    // shown no toast through the page's controller.
    ASSERT_TRUE(test::waitUntil([&] { return !toasts.isEmpty(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(toasts.last().startsWith(QStringLiteral("导出成功："))) << toasts.join(u'|').toStdString();
    const QString pngPath = toasts.last().mid(QStringLiteral("导出成功：").size());
    EXPECT_TRUE(asked.last().startsWith(QStringLiteral("分享的笔记-")) && asked.last().endsWith(QStringLiteral(".png|png")))
        << asked.last().toStdString();
    const QImage png(pngPath);
    ASSERT_FALSE(png.isNull()) << pngPath.toStdString();
    // Loading proves a valid image; the height rules out one that is little more than an empty
    // strip.
    EXPECT_GT(png.height(), 40);
    EXPECT_EQ(noteSharePageShown<RichTextExportImagePreview>(view->window()), nullptr);
    // The closed dialogs go before the page, as the event loop has it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(NoteSharePageTest, TheMindMapCanvasFollowsTheBrightness) {
    // The theme is shared by the whole process. If an ASSERT leaves the loop during the dark pass,
    // this puts light back for the tests that follow.
    struct Brightness_ {
        ~Brightness_() { DesktopThemeContext::instance().setTheme(DesktopTheme::of(Brightness::light)); }
    } restoreTheme;
    const QString mind = QStringLiteral(R"({"primaryRootId":"r","nodes":[{"uuid":"r","content":"根"},{"uuid":"a","content":"分支","parentId":"r"}]})");
    for (Brightness brightness : {Brightness::dark, Brightness::light}) {
        DesktopThemeContext::instance().setTheme(DesktopTheme::of(brightness));
        NoteShareView *view = open(publish(note(QStringLiteral("mindmap"), mind), true), std::nullopt);
        ASSERT_TRUE(test::waitUntil([&] { return view->face() == u"mind"; }));
        auto *map = view->findChild<QWidget *>(QStringLiteral("NoteShareMindMap"));
        ASSERT_TRUE(map);
        // The face is reported before the canvas has necessarily been painted, so events run
        // briefly before the picture is taken.
        test::pump(std::chrono::milliseconds(50));
        const QImage shot = view->grab().toImage();
        // The top-left corner of the canvas, away from the nodes and the scroll bars.
        const QPoint corner = map->mapTo(view, QPoint(12, 12)) * shot.devicePixelRatio();
        const int grey = qGray(shot.pixel(corner));
        // Grey runs from 0 to 255. The wide gap between 80 and 200 lets the theme's exact colours
        // change without breaking the test, while a canvas that ignores the brightness fails one
        // of the two passes.
        if (brightness == Brightness::dark)
            EXPECT_LT(grey, 80);
        else
            EXPECT_GT(grey, 200);
    }
}
