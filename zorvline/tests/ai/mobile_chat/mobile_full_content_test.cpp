// The phone full-content page of one message: its route arguments, the time line, the menu
// (no save for the user's own message), the three copies and a save into a real space.
#include "mobile_chat_fixture.h"

#include "features/note/service/note_service.h"
#include "features/ai/mobile/chat/full_content/full_content_page.h"
#include "features/ai/ui/chat_message_bubble/bubble_action_buttons.h"
#include "features/ai/ui/shared/markdown_content_viewer.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::test;
using namespace std::chrono_literals;

namespace {

// Two toast paths are watched: BubbleActionButtons::toast() is replaced by a recorder that fills
// noteToasts, while the copy toasts are read through the fixture's toasts(). Tests start with
// openPage, which sets up the router, the window and the recorder in that order.
class MobileFullContentTest : public MobileChatTest {
protected:
    void TearDown() override {
        // The recorder captures this fixture, so the process-wide hook gets its former value back
        // before the object goes; a later call would otherwise write into a destroyed noteToasts.
        BubbleActionButtons::toast() = previousToast;
        MobileChatTest::TearDown();
    }
    // The page as the route builds it from an argument map (none: no map at all).
    FullContentPage *openPage(std::optional<QVariantMap> extra) {
        router = std::make_unique<Router>(QStringLiteral("/mobile"));
        router->setCurrentSpaceIdProvider([this] { return spaceId; });
        window = std::make_unique<kit_test::KitWindow>(QSize(390, 844));
        auto *box = new QVBoxLayout(&window->window);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(router->view(&window->window));
        new ui::ToastOverlay(&window->window);
        // The push is started without waiting for its result, so that waitUntil can look for the
        // page. Router and value are parameters, not captures: a coroutine copies its parameters
        // into its frame, whereas captures would die with this temporary lambda.
        fireAndForget([](Router *r, QVariant value) -> QCoro::Task<> {
            auto pushed = r->push(QStringLiteral("/mobile/ai/chat/full-content"), value);
            co_await std::move(pushed);
        }(router.get(), extra ? QVariant(*extra) : QVariant()));
        FullContentPage *page = nullptr;
        // The cast gives null while another page is current. After a timeout null is returned,
        // hence the ASSERT_TRUE(page) in the callers.
        waitUntil([&] { return (page = qobject_cast<FullContentPage *>(router->view()->currentPage())) != nullptr; });
        window->settle();
        BubbleActionButtons::toast() = [this](QWidget *, const QString &t) { noteToasts << t; };
        return page;
    }
    QStringList noteToasts;
    // Taken when the fixture is constructed, before openPage replaces the hook, so TearDown also
    // restores correctly for a test that opens no page.
    std::function<void(QWidget *, const QString &)> previousToast = BubbleActionButtons::toast();
};

// The current time is passed in, so the expected texts don't depend on the clock.
TEST(MobileFullContentTime, WholeUnitsThenTheMonthAndDayInLocalTime) {
    const QDateTime now(QDate(2026, 3, 20), QTime(12, 0, 0));
    EXPECT_EQ(FullContentController::formatTime(now.addSecs(-59), now), QString::fromUtf8("刚刚"));
    EXPECT_EQ(FullContentController::formatTime(now.addSecs(30), now), QString::fromUtf8("刚刚")) << "a time ahead";
    // 5 × 60 + 59 = 359 seconds hold five whole minutes; rounding to the nearest would give six.
    EXPECT_EQ(FullContentController::formatTime(now.addSecs(-5 * 60 - 59), now), QString::fromUtf8("5分钟前"));
    EXPECT_EQ(FullContentController::formatTime(now.addSecs(-61 * 60), now), QString::fromUtf8("1小时前"));
    // 25 hours before noon on 20 March is 11:00 on the 19th: past a day the date replaces the
    // elapsed units. Hours stay unpadded and minutes keep two digits, as 9:07 below shows.
    EXPECT_EQ(FullContentController::formatTime(now.addSecs(-25 * 3600), now), QStringLiteral("3/19 11:00"));
    EXPECT_EQ(FullContentController::formatTime(QDateTime(QDate(2026, 3, 5), QTime(9, 7)), now), QStringLiteral("3/5 9:07"));
}

TEST_F(MobileFullContentTest, WithoutArgumentsItIsAnEmptyAiReplyJustNowAndSavingSaysItIsEmpty) {
    FullContentPage *page = openPage(std::nullopt);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->titleText(), ccText("AI 回复"));
    EXPECT_EQ(page->timeText(), ccText("刚刚"));
    // Nothing to read: the page says so in place of a blank viewer, without its menu.
    QWidget *missing = page->findChild<QWidget *>(QStringLiteral("MobileMissingItem"));
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->isVisible());
    EXPECT_FALSE(page->findChild<QWidget *>(QStringLiteral("fullContentMenu"))->isVisible());
    EXPECT_EQ(page->menuValues().last(), QStringLiteral("save_to_note"));
    // The menu is hidden here, so the entry is chosen by a direct call instead of a tap.
    run(page->onMenuSelect(QStringLiteral("save_to_note")));
    EXPECT_EQ(noteToasts, QStringList{ccText("内容为空")});
    // The marker tells an untouched clipboard from one that was overwritten with an empty text.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    run(page->onMenuSelect(QStringLiteral("copy_text")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before")) << "nothing to copy";
}

TEST_F(MobileFullContentTest, TheUsersOwnMessageHasNoSaveAndTheTwoPlainCopiesDifferOnlyInTheirToast) {
    // The ten seconds beyond three hours keep the age at three whole hours however quickly the
    // page opens.
    QVariantMap extra{{QStringLiteral("messageId"), QStringLiteral("m-9")},
                      {QStringLiteral("content"), ccText("**加粗** 与 `代码`")},
                      {QStringLiteral("isUser"), true},
                      {QStringLiteral("createdAt"), QDateTime::currentDateTime().addSecs(-3 * 3600 - 10)}};
    FullContentPage *page = openPage(extra);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->titleText(), ccText("我的消息"));
    EXPECT_EQ(page->timeText(), ccText("3小时前"));
    // The last value is empty where the list of a reply ends in save_to_note.
    EXPECT_EQ(page->menuValues(), (QStringList{"copy_rich", "copy_text", "copy_markdown", ""}));
    run(page->onMenuSelect(QStringLiteral("copy_text")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), ccText("**加粗** 与 `代码`"));
    // Both plain copies put the same string there, so without clearing, the second check could
    // pass on the first copy's text.
    QGuiApplication::clipboard()->clear();
    run(page->onMenuSelect(QStringLiteral("copy_markdown")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), ccText("**加粗** 与 `代码`"));
    EXPECT_TRUE(waitUntil([&] {
        return toasts().contains(ccText("已复制纯文本到剪贴板")) && toasts().contains(ccText("已复制 Markdown 到剪贴板"));
    })) << toasts().join(u',').toStdString();
    // The viewer comes after its short wait; the rich copy then takes its document.
    ASSERT_TRUE(waitUntil([&] { return page->viewer() && page->contentController()->viewerController()->ready(); }, 20s));
    // The Markdown source left by the last copy also contains 加粗 and would end the wait below at
    // once.
    QGuiApplication::clipboard()->clear();
    run(page->onMenuSelect(QStringLiteral("copy_rich")));
    // The editor copies its document on its own turn.
    EXPECT_TRUE(waitUntil([&] { return QGuiApplication::clipboard()->text().contains(ccText("加粗")); }))
        << QGuiApplication::clipboard()->text().toStdString();
    EXPECT_FALSE(QGuiApplication::clipboard()->text().contains(u'*')) << "the rendered text, not the marks";
}

TEST_F(MobileFullContentTest, ASavedReplyBecomesARichNoteWithACutTitleAndSixPreviewLines) {
    QStringList paragraphs;
    // With the heading line this makes eleven paragraphs, more than the six the preview may keep.
    for (int i = 1; i <= 10; ++i)
        paragraphs << QStringLiteral("第%1段").arg(i);
    // An emoji across the 30th unit: the title never keeps half of it.
    const QString head = QString(29, u'字') + ccText("😀后面还有更多");
    QVariantMap extra{{QStringLiteral("content"), head + QStringLiteral("\n\n") + paragraphs.join(QStringLiteral("\n\n"))}};
    FullContentPage *page = openPage(extra);
    ASSERT_TRUE(page);
    run(page->onMenuSelect(QStringLiteral("save_to_note")));
    EXPECT_EQ(noteToasts, QStringList{ccText("已保存到笔记")});
    // Up to ten notes are asked for, so a second one saved by mistake would show in the size.
    const QList<ZorvNote> notes = run(NoteServiceImpl::getInstance(spaceId).queryLiveNotesAfterId(0, 10));
    ASSERT_EQ(notes.size(), 1);
    const ZorvNote &note = notes.front();
    EXPECT_EQ(note.noteType, QStringLiteral("rich"));
    const QString title = note.title.value_or(QString());
    EXPECT_TRUE(title.endsWith(QStringLiteral("..."))) << title.toStdString();
    // Without the three dots, back() is the last unit kept from the content. The 29 characters
    // fill units 1 to 29 and the emoji takes 30 and 31, so a plain cut at 30 would end on its high
    // surrogate.
    EXPECT_FALSE(title.chopped(3).back().isHighSurrogate()) << "no half of the emoji";
    // At most 30 units of content plus three dots; dropping the whole emoji gives 29 + 3 = 32.
    EXPECT_LE(title.size(), 33);
    // Splitting an empty string yields one element, so a missing preview fails here with 1.
    EXPECT_EQ(note.previewContent.value_or(QString()).split(u'\n').size(), 6) << note.previewContent.value_or(QString()).toStdString();
}

} // namespace
