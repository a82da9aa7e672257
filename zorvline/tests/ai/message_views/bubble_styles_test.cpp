// Bubble time texts and colours, the action buttons under assistant-chat messages with
// a real clipboard, saving a message as a note of a real space, and the error card.
#include "../../service/service_fixture.h"
#include "fake_maker_server/fake_maker_server.h"
#include "message_views_fixture.h"
#include "features/note/service/note_service.h"
#include "core/space/space_config_service.h"
#include "features/ai/ui/chat_message_bubble/bubble_action_buttons.h"
#include "features/ai/ui/chat_message_bubble/bubble_styles.h"
#include "features/ai/ui/chat_message_bubble/chat_bubble_controller.h"
#include "features/ai/ui/chat_message_bubble/chat_message_bubble.h"
#include "features/ai/ui/shared/markdown_content_viewer.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/table/scheme_colors.h"
#include "testsupport/run_task.h"
#include "testsupport/test_support.h"
#include "zorv_editor/entity/block_json.h"
#include "zorv_editor/entity/zov_image_element.h"
#include "zorvline_client/records/note_records.h"
#include "zorvline_shared/json.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <gtest/gtest.h>

#include <map>

using namespace zorv;
using zorv::test::mvText;

namespace {

// The id is built from type and role alone, so two messages of the same role and type share one
// id. In the button test below the streaming message and the later reply are both assistant texts,
// and so have the same key in the controller's viewer cache.
ChatMessage styleMessage(ChatMessageRole role, ChatMessageType type, const char *content) {
    ChatMessage m;
    m.id = QStringLiteral("m-") + QString::number(int(type)) + QString::number(int(role));
    m.role = role;
    m.type = type;
    m.content = mvText(content);
    return m;
}

// Replaces whatever alpha `argb` carries. QColor keeps 16 bits per channel and `==` compares all
// of them: 0.18 set here is held as 11796, while an 8-bit alpha of 46 would be held as 11822 and
// not compare equal. Expected colours therefore have to take their alpha as a fraction, too.
QColor styleArgb(QRgb argb, double alpha) {
    QColor c = QColor::fromRgba(argb);
    c.setAlphaF(float(alpha));
    return c;
}

// Sets the desktop brightness for the life of the guard.
struct StyleBrightness {
    // Member initialisers run before the constructor's body, so this reads the theme that was set
    // before the guard changes it. Guards have to end in reverse order of their making, as scopes
    // do, or an older theme is put back over a newer one.
    DesktopTheme previous = currentDesktopTheme();
    explicit StyleBrightness(Brightness b) { DesktopThemeContext::instance().setTheme(DesktopTheme::of(b)); }
    // Runs on an early return from a failed ASSERT as well, so one failing test does not leave its
    // theme to the next.
    ~StyleBrightness() { DesktopThemeContext::instance().setTheme(previous); }
};

} // namespace

namespace zorv::test {

// A conversation controller that records what the bubble asks of it.
class RecordingBubbleController : public ChatBubbleController {
public:
    // Texts exactly as the bubble passed them, in order; nothing is trimmed here, so a test can
    // check the blanks around a text.
    QStringList sent;
    std::map<QString, std::shared_ptr<MarkdownViewerController>> cache;
    // Counts runs of the factory, not lookups: a second request for a cached key leaves it as it
    // is, and so does a viewer that a test puts into `cache` directly.
    int created = 0;
    // The text is taken by value, so the coroutine's frame owns it. Nothing is awaited: the text
    // is in `sent` once the task has finished.
    QCoro::Task<> sendMessage(QString text) override {
        sent.append(text);
        co_return;
    }
    std::shared_ptr<MarkdownViewerController> getOrCreateMarkdownController(const QString &key,
                                                                           MarkdownFactory create) override {
        // The factory runs on a miss only. Later calls with the same key get the same shared
        // viewer, and with it whatever state it has reached, such as an editor that is already set
        // up.
        auto it = cache.find(key);
        if (it == cache.end()) {
            ++created;
            it = cache.emplace(key, create()).first;
        }
        return it->second;
    }
    // A pure lookup: a miss gives null and creates nothing. This is how a copy can ask for a
    // viewer without bringing one into being.
    std::shared_ptr<MarkdownViewerController> getMarkdownController(const QString &key) const override {
        auto it = cache.find(key);
        return it == cache.end() ? nullptr : it->second;
    }
    // No decision controller stands behind these messages, so the views under test have to do
    // without one.
    ChatDecisionController *decisions() override { return nullptr; }
};

// Collects the toasts the views show.
struct ToastRecorder {
    QStringList toasts;
    // `toast()` gives access to one handler shared by all the buttons. It is saved here before the
    // constructor's body replaces it.
    std::function<void(QWidget *, const QString &)> previous = BubbleActionButtons::toast();
    ToastRecorder() {
        // The lambda holds `this`, so the recorder must stay where it was made for as long as the
        // handler is installed; a copy would not receive the toasts.
        BubbleActionButtons::toast() = [this](QWidget *, const QString &text) { toasts.append(text); };
    }
    // Puts the earlier handler back, since the installed one would point to a recorder that no
    // longer exists.
    ~ToastRecorder() { BubbleActionButtons::toast() = previous; }
};

} // namespace zorv::test

using zorv::test::RecordingBubbleController;
using zorv::test::ToastRecorder;

TEST(BubbleStyles, FormatTimeCountsWholeUnitsAndShowsOlderDaysInLocalTime) {
    // The reference time is passed in, so no result depends on the clock of the machine or on how
    // long the test runs.
    const Moment now = Moment::local(2026, 3, 9, 12, 0, 0);
    // The rows stand at the edges of each unit. Units are cut, not rounded: 23 h 59 min is 86340
    // s, or 23.98 hours, and reads as 23. The row of -300 is a time five minutes ahead of `now`,
    // which reads as just now and not as a negative count.
    struct Case {
        std::int64_t secondsAgo;
        const char *text;
    } cases[] = {{0, "刚刚"},          {59, "刚刚"},          {-300, "刚刚"},          {61, "1分钟前"},
                 {59 * 60, "59分钟前"}, {3600, "1小时前"},      {23 * 3600 + 59 * 60, "23小时前"}};
    for (const Case &c : cases)
        EXPECT_EQ(BubbleStyles::formatTime(now.addSeconds(-c.secondsAgo), now), mvText(c.text)) << c.secondsAgo;
    // Two days ago at 09:05 local time: month and day, hour unpadded, minute padded.
    EXPECT_EQ(BubbleStyles::formatTime(Moment::local(2026, 3, 7, 9, 5), now), QStringLiteral("3/7 9:05"));
    // A day of the previous year is shown without its year, in the same form as one of this year.
    EXPECT_EQ(BubbleStyles::formatTime(Moment::local(2025, 12, 25, 23, 0), now), QStringLiteral("12/25 23:00"));
    // An agent's time comes in UTC: it is shown on the user's clock.
    const Moment utc = Moment::utc(2026, 3, 7, 1, 5);
    // On a clock eight hours ahead of UTC the offset is 28800 s, which gives 8, and 01:05 UTC
    // reads as 9:05, the same text as the local time checked above.
    const int offsetHours = utc.toLocal().timeZoneOffsetSeconds() / 3600;
    const QString shown = BubbleStyles::formatTime(utc, now);
    if (offsetHours == 8)
        EXPECT_EQ(shown, QStringLiteral("3/7 9:05"));
    else if (offsetHours == 0) {
        EXPECT_EQ(shown, QStringLiteral("3/7 1:05"));
    }
    EXPECT_EQ(shown, QStringLiteral("3/7 %1:05").arg(1 + offsetHours));
}

TEST(BubbleStyles, ColoursByKindStyleAndBrightness) {
    const ChatMessage user = styleMessage(ChatMessageRole::user, ChatMessageType::text, "hi");
    const ChatMessage reply = styleMessage(ChatMessageRole::assistant, ChatMessageType::text, "ok");
    const ChatMessage error = styleMessage(ChatMessageRole::assistant, ChatMessageType::error, "x");
    const ChatMessage permission = styleMessage(ChatMessageRole::assistant, ChatMessageType::permissionRequest, "p");
    const ChatMessage confirm = styleMessage(ChatMessageRole::assistant, ChatMessageType::confirmRequest, "c");
    const ChatMessage call = styleMessage(ChatMessageRole::assistant, ChatMessageType::functionCall, "f");
    {
        // The guard comes first in its block, so the widget and the copied scheme are made under
        // the dark theme. The block ends before the light one begins, which puts the earlier theme
        // back in between.
        StyleBrightness dark(Brightness::dark);
        QWidget context;
        const ColorScheme s = schemeOf(&context);
        // Expected values are literals where the style has a tint of its own, and are taken from
        // the scheme where it follows the theme. A new theme palette then changes only the second
        // kind, as with the error colours below.
        EXPECT_EQ(BubbleStyles::getBorderColor(permission, true, &context), styleArgb(0xFFFFC46A, 0.18));
        EXPECT_EQ(BubbleStyles::getBorderColor(confirm, true, &context), styleArgb(0xFF9DB4FF, 0.16));
        EXPECT_EQ(BubbleStyles::getBorderColor(call, true, &context), styleArgb(0xFF8FC8D8, 0.14));
        EXPECT_EQ(BubbleStyles::getBorderColor(reply, true, &context), styleArgb(0xFFFFFFFF, 0.08));
        EXPECT_EQ(BubbleStyles::getBorderColor(error, true, &context), schemeColor(s.error, 0.16));
        EXPECT_EQ(BubbleStyles::getBackgroundColor(reply, true, &context), styleArgb(0xFF1A1C20, 0.96));
        EXPECT_EQ(BubbleStyles::getBackgroundColor(permission, true, &context), styleArgb(0xFF241F18, 0.96));
        EXPECT_EQ(BubbleStyles::getBackgroundColor(error, true, &context), schemeColor(s.errorContainer, 0.18));
        EXPECT_EQ(BubbleStyles::getTextColor(user, true, &context), QColor::fromRgba(0xFFF8FAFC));
        EXPECT_EQ(BubbleStyles::getTextColor(reply, true, &context), schemeColor(s.onSurface));
        // The plain style: the permission and confirm cards, drawn in the theme's colours, stand on
        // the dark surface; a reply on the raised dark surface, with the theme's light text.
        EXPECT_EQ(BubbleStyles::getBackgroundColor(permission, false, &context),
                  DesktopLayoutTokens::neutralSurfaceColor(currentDesktopTheme()));
        EXPECT_EQ(BubbleStyles::getBackgroundColor(confirm, false, &context),
                  DesktopLayoutTokens::neutralSurfaceColor(currentDesktopTheme()));
        // The equality above would hold even if the token itself were light. This bound, on
        // QColor's scale of 0 to 255, also fails when the dark surface stops being dark.
        EXPECT_LT(BubbleStyles::getBackgroundColor(permission, false, &context).lightness(), 60);
        EXPECT_EQ(BubbleStyles::getBackgroundColor(reply, false, &context),
                  DesktopLayoutTokens::neutralSurfaceRaisedColor(currentDesktopTheme()));
        EXPECT_LT(BubbleStyles::getBackgroundColor(reply, false, &context).lightness(), 60);
        EXPECT_EQ(BubbleStyles::getTextColor(reply, false, &context), DesktopLayoutTokens::neutralTextColor(currentDesktopTheme()));
        // The counterpart for the text: light enough to be read on the surface that was just found
        // to be below 60.
        EXPECT_GT(BubbleStyles::getTextColor(reply, false, &context).lightness(), 180);
    }
    {
        StyleBrightness light(Brightness::light);
        QWidget context;
        const ColorScheme s = schemeOf(&context);
        EXPECT_EQ(BubbleStyles::getBorderColor(permission, true, &context), styleArgb(0xFFFFB432, 0.12));
        // Here the confirm border comes from the scheme's tertiary colour, whereas the dark theme
        // has a fixed blue for it.
        EXPECT_EQ(BubbleStyles::getBorderColor(confirm, true, &context), schemeColor(s.tertiary, 0.14));
        EXPECT_EQ(BubbleStyles::getBorderColor(reply, true, &context), styleArgb(0xFF000000, 0.07));
        EXPECT_EQ(BubbleStyles::getBackgroundColor(call, true, &context), schemeColor(s.primaryContainer, 0.18));
        EXPECT_EQ(BubbleStyles::getBackgroundColor(reply, true, &context), styleArgb(0xFFFFFFFF, 0.96));
        EXPECT_EQ(BubbleStyles::getTextColor(user, true, &context), schemeColor(s.onPrimary));
        // The plain style of the assistant chat.
        EXPECT_EQ(BubbleStyles::getBackgroundColor(user, false, &context), QColor::fromRgba(0xFF16897A));
        EXPECT_EQ(BubbleStyles::getBackgroundColor(reply, false, &context), DesktopLayoutTokens::surfaceMix());
        // In the light theme the permission card and the reply share one surface; in the dark
        // theme checked above they take two different tokens.
        EXPECT_EQ(BubbleStyles::getBackgroundColor(permission, false, &context), DesktopLayoutTokens::surfaceMix());
        EXPECT_EQ(BubbleStyles::getBorderColor(reply, false, &context), DesktopLayoutTokens::line(currentDesktopTheme()));
        EXPECT_EQ(BubbleStyles::getBorderColor(error, false, &context), schemeColor(s.error, 0.18));
        EXPECT_EQ(BubbleStyles::getBorderColor(permission, false, &context), schemeColor(s.primary, 0.16));
        EXPECT_EQ(BubbleStyles::getTextColor(user, false, &context), QColor(Qt::white));
        EXPECT_EQ(BubbleStyles::getTextColor(reply, false, &context), QColor::fromRgba(0xFF222B37));
    }
    EXPECT_EQ(BubbleStyles::getResourceTypeName(QStringLiteral("file_write")), mvText("资源"));
}

TEST(BubbleActionButtons, ButtonsPerMessageKindAndCopyResend) {
    RecordingBubbleController controller;
    ToastRecorder toasts;
    struct Case {
        ChatMessage message;
        QStringList labels;
    };
    // `content` stays empty and the text is in `streamingContent` only. The buttons have to appear
    // for it all the same, while the finished message with empty content in the table gets none.
    ChatMessage streaming = styleMessage(ChatMessageRole::assistant, ChatMessageType::text, "");
    streaming.isStreaming = true;
    streaming.streamingContent = mvText("流式中的文字");
    // White space counts as text for these buttons. The bubble's context menu decides otherwise
    // and offers no entries for such a message.
    ChatMessage spaces = styleMessage(ChatMessageRole::assistant, ChatMessageType::text, "   ");
    const std::vector<Case> cases = {
        {styleMessage(ChatMessageRole::user, ChatMessageType::text, "你好"), {mvText("复制"), mvText("重新发送")}},
        {styleMessage(ChatMessageRole::assistant, ChatMessageType::text, "好的"), {mvText("复制"), mvText("存到笔记")}},
        {styleMessage(ChatMessageRole::assistant, ChatMessageType::error, "出错"), {mvText("复制"), mvText("存到笔记")}},
        {styleMessage(ChatMessageRole::assistant, ChatMessageType::functionResult, "Function result: x"), {}},
        {styleMessage(ChatMessageRole::assistant, ChatMessageType::functionCall, "call"), {}},
        {styleMessage(ChatMessageRole::assistant, ChatMessageType::permissionRequest, "perm"), {}},
        {styleMessage(ChatMessageRole::assistant, ChatMessageType::text, ""), {}},
        {spaces, {mvText("复制"), mvText("存到笔记")}}, // not trimmed here
        {streaming, {mvText("复制"), mvText("存到笔记")}},
    };
    for (const Case &c : cases) {
        BubbleActionButtons buttons(c.message, &controller);
        EXPECT_EQ(buttons.labels(), c.labels) << c.message.content.toStdString();
    }

    // Copy: plain text without a ready viewer, with the toast; resend sends the text.
    BubbleActionButtons streamingButtons(streaming, &controller);
    streamingButtons.show();
    // No viewer is cached under this message's id yet, so the copy is plain text. The step has to
    // stay before the one that caches a viewer for `reply`, because both messages have the same
    // id.
    zorv::test::run(streamingButtons._copyContent(&streamingButtons));
    EXPECT_EQ(QApplication::clipboard()->text(), mvText("流式中的文字"));
    EXPECT_EQ(toasts.toasts, QStringList{mvText("已复制到剪贴板")});
    const ChatMessage user = styleMessage(ChatMessageRole::user, ChatMessageType::text, "  再问一次  ");
    BubbleActionButtons userButtons(user, &controller);
    userButtons.show();
    // The buttons stand in the order of their labels, copy and then resend, so the last one is
    // resend. A button added after it would make this pick the wrong one.
    auto *resend = userButtons.findChildren<BubbleActionButton *>().last();
    QTest::mouseClick(resend, Qt::LeftButton, {}, resend->rect().center());
    // An ASSERT, because `front()` on an empty list in the next check would be undefined
    // behaviour.
    ASSERT_TRUE(zorv::test::waitUntil([&] { return controller.sent.size() == 1; }));
    EXPECT_EQ(controller.sent.front(), mvText("  再问一次  "));

    // A cached viewer that is not ready yet: plain text still.
    const ChatMessage reply = styleMessage(ChatMessageRole::assistant, ChatMessageType::text, "**粗体** 回复");
    auto viewer = std::make_shared<MarkdownViewerController>(reply.content);
    // Placed straight into the cache, past the factory, so that the test holds the viewer itself
    // and decides when it becomes ready.
    controller.cache[reply.id] = viewer;
    BubbleActionButtons replyButtons(reply, &controller);
    zorv::test::run(replyButtons._copyContent(&replyButtons));
    // The Markdown marks are still in the text: it is the message's source and not something
    // rendered.
    EXPECT_EQ(QApplication::clipboard()->text(), mvText("**粗体** 回复"));
    EXPECT_FALSE(QApplication::clipboard()->mimeData()->hasHtml());
    // Ready: the rendered document as rich text.
    zorv::test::run(viewer->_initEditor());
    zorv::test::run(replyButtons._copyContent(&replyButtons));
    ASSERT_TRUE(zorv::test::waitUntil([] { return QApplication::clipboard()->mimeData()->hasHtml(); }));
    // The source has two asterisks between the bold word and the blank, so it does not contain
    // this string. The check passes only for rendered text.
    EXPECT_TRUE(QApplication::clipboard()->text().contains(mvText("粗体 回复")));
    // One toast for each of the three copies: the streaming text, the viewer not yet ready and the
    // ready one. Resending shows none.
    EXPECT_EQ(toasts.toasts.size(), 3);
}

TEST(ErrorContentCard, ShowsTheTextBesideTheWarningIcon) {
    const ChatMessage m = styleMessage(ChatMessageRole::assistant, ChatMessageType::error, "请求失败: 连接超时 <b>not bold</b>");
    ErrorContentCard card(m);
    auto *text = card.findChild<QLabel *>(QStringLiteral("errorContentText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), m.content);
    // A QLabel left at its automatic format would take the tags in this message for rich text and
    // hide them. Error texts come from elsewhere and have to show as they are.
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    EXPECT_TRUE(text->wordWrap());
    EXPECT_EQ(card.property("messageId").toString(), m.id);
}

// The assistant chat's card is light in both modes: an error on it keeps readable error
// colours under a dark theme (a dark theme's pale error colour on that card was unreadable),
// while the employee style's card follows the theme.
TEST(ErrorContentCard, OnTheAlwaysLightCardTheTextStaysDarkUnderADarkTheme) {
    const ChatMessage m = styleMessage(ChatMessageRole::assistant, ChatMessageType::error, "网络连接失败，请检查网络设置");
    // `ground` is the brightness of the surface the card lies on; without a value the card goes by
    // the theme. Only the dark theme with no ground given expects light text.
    struct Case {
        const char *name;
        Brightness theme;
        std::optional<Brightness> ground;
        bool darkText;
    } cases[] = {
        {"light theme, theme's colours", Brightness::light, std::nullopt, true},
        {"light theme, light ground", Brightness::light, Brightness::light, true},
        {"dark theme, theme's colours", Brightness::dark, std::nullopt, false},
        {"dark theme, light ground", Brightness::dark, Brightness::light, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // Made before the card, so the card is built under this theme and destroyed before the
        // earlier theme returns at the end of each round.
        StyleBrightness brightness(k.theme);
        ErrorContentCard card(m, nullptr, k.ground);
        auto *text = card.findChild<QLabel *>(QStringLiteral("errorContentText"));
        ASSERT_NE(text, nullptr);
        // The card is never shown, and a widget gets its final style and palette when it is
        // polished. Without this call the palette read next could still be the default one.
        text->ensurePolished();
        const QColor colour = text->palette().color(QPalette::WindowText);
        // Compares two truth values, so it fails both when dark text is expected and light text
        // found, and the other way round.
        EXPECT_EQ(colour.lightnessF() < 0.5, k.darkText) << colour.name().toStdString();
    }
    // The bubbles ask for it by style.
    StyleBrightness dark(Brightness::dark);
    for (const bool employeeStyle : {false, true}) {
        SCOPED_TRACE(employeeStyle ? "employee style" : "plain style");
        ChatMessageBubbleInputs in;
        in.message = m;
        in.employeeStyle = employeeStyle;
        ChatMessageBubble bubble(in);
        auto *text = bubble.findChild<QLabel *>(QStringLiteral("errorContentText"));
        ASSERT_NE(text, nullptr);
        text->ensurePolished();
        // The plain style's card is light even here and needs dark text; the employee style's card
        // is dark with the theme and needs light text.
        EXPECT_EQ(text->palette().color(QPalette::WindowText).lightnessF() < 0.5, !employeeStyle);
    }
}

// The error card takes the width of the bubble's column, as the other cards do, and its text
// wraps in it: a long error is not squeezed into a narrow column of short lines.
TEST(ErrorContentCard, TakesTheBubblesWidthAndWrapsItsTextThere) {
    // The long text has to wrap within the card; the short one shows that the card keeps the
    // column's width even when its text needs far less.
    const char *texts[] = {"处理失败: LLM 最后一次错误: Network error: connection closed prematurely", "出错了"};
    for (const bool employeeStyle : {true, false}) {
        for (const char *t : texts) {
            SCOPED_TRACE(std::string(employeeStyle ? "employee style: " : "plain style: ") + t);
            ChatMessageBubbleInputs in;
            in.message = styleMessage(ChatMessageRole::assistant, ChatMessageType::error, t);
            in.employeeStyle = employeeStyle;
            // In the bubble of 800 these factors give columns of 624 for the employee style and
            // 688 for the plain one.
            in.maxWidthFactor = employeeStyle ? 0.78 : 0.86;
            ChatMessageBubble bubble(in);
            bubble.resize(800, 400);
            bubble.show();
            // Laying out one level can post a layout request to the level above it, so a single
            // round may leave the outer sizes stale. The widths are read after three rounds.
            for (int i = 0; i < 3; ++i) {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                zorv::test::pump();
            }
            auto *card = bubble.findChild<ErrorContentCard *>();
            auto *column = bubble.findChild<QWidget *>(QStringLiteral("bubbleColumn"));
            auto *text = bubble.findChild<QLabel *>(QStringLiteral("errorContentText"));
            ASSERT_TRUE(card && column && text);
            EXPECT_EQ(column->width(), int(800 * in.maxWidthFactor));
            // The bubble's card around it has a border of 1 on each side.
            EXPECT_GE(card->width(), column->width() - 2);
            const QFontMetrics metrics(text->font());
            // Two lines of text with 4 pixels to spare. A label squeezed into a narrow column
            // would need more lines and be higher than that.
            EXPECT_LE(text->height(), metrics.lineSpacing() * 2 + 4) << text->width();
        }
    }
}

class SaveMessageToNoteTest : public ServiceTest {
protected:
    void SetUp() override {
        // The base fixture has to be set up first, as the next step uses the space it provides.
        ServiceTest::SetUp();
        // `saveMessageToNote` is given a message and no space, so the note goes to the current
        // one. Without this step the query by `spaceId` below would not look where the note was
        // saved.
        zorv::test::run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
    }
};

TEST_F(SaveMessageToNoteTest, ARichNoteWithTitlePreviewAndTheRepliesWebPictures) {
    ToastRecorder toasts;
    zorv::test::FakeMakerServer server{false};
    QImage picture(6, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    // The buffer writes into `png` as the picture is encoded. The route below captures `png` by
    // value, so it has to be registered after the encoding or it would serve an empty body.
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    server.route("GET", QStringLiteral("pic.png"), [png](const zorv::test::FakeRequest &) {
        return zorv::test::FakeReply::raw(png, 200, "image/png");
    });
    // Ten paragraphs are more than the preview takes, so the place where it stops can be seen.
    QStringList paragraphs;
    for (int i = 1; i <= 10; ++i)
        paragraphs << QStringLiteral("第%1段").arg(i);
    const QString text = QStringLiteral("一个超过三十个字符的标题行，包含中文和 English words here\n\n![图](%1pic.png)\n\n")
                             .arg(server.baseUrl()) +
                         paragraphs.join(QStringLiteral("\n\n"));
    ChatMessage m = styleMessage(ChatMessageRole::assistant, ChatMessageType::text, "");
    m.content = text;
    zorv::test::run(BubbleActionButtons::saveMessageToNote(m));
    EXPECT_EQ(toasts.toasts, QStringList{mvText("已保存到笔记")});
    // Asks for up to ten notes with ids after 0, so a note saved twice would show in the count and
    // not go unnoticed.
    const QList<ZorvNote> notes =
        zorv::test::run(NoteServiceImpl::getInstance(spaceId).queryLiveNotesAfterId(0, 10));
    ASSERT_EQ(notes.size(), 1);
    const ZorvNote &note = notes.front();
    // `replace` and `remove` change the string in place, hence the copy: `text` is compared whole
    // further down. The title is cut after the line breaks are replaced.
    const QString flat = QString(text).replace(u'\n', u' ').remove(u'\r');
    EXPECT_EQ(note.title, flat.left(30) + QStringLiteral("..."));
    // 30 characters of the text and the three dots.
    EXPECT_EQ(note.title->size(), 33);
    EXPECT_EQ(note.noteType, QStringLiteral("rich"));
    // The note's text is the complete Markdown source, picture link and all ten paragraphs
    // included, unlike the shortened preview.
    EXPECT_EQ(note.textContent, text);
    // Six text blocks: the picture is none, the paragraphs after the fifth are left out.
    EXPECT_EQ(note.previewContent, mvText("一个超过三十个字符的标题行，包含中文和 English words here\n") +
                                       paragraphs.mid(0, 5).join(u'\n'));
    // The web picture became an asset of the space.
    const editor::ElementList elements = editor::parseElementsJson(note.noteContent->toStdString());
    int images = 0;
    for (const auto &e : elements)
        if (e->kind() == editor::ElementKind::image) {
            ++images;
            // The kind was checked just before, which is what makes the static cast valid. A
            // picture left as a mere web link would have no id here.
            EXPECT_FALSE(static_cast<const editor::ZovImageElement &>(*e).id.isEmpty());
        }
    EXPECT_EQ(images, 1);

    // A short one-line reply keeps its title; line breaks become blanks.
    struct Case {
        const char *text;
        const char *title;
    } titles[] = {{"短回复", "短回复"}, {"a\nb\r\nc", "a b c"}, {"123456789012345678901234567890", "123456789012345678901234567890"},
                  {"1234567890123456789012345678901", "123456789012345678901234567890..."}};
    for (const Case &c : titles)
        EXPECT_EQ(BubbleActionButtons::noteTitle(mvText(c.text)), mvText(c.title));

    // An empty text saves nothing.
    zorv::test::run(BubbleActionButtons::saveMessageToNote(styleMessage(ChatMessageRole::assistant, ChatMessageType::text, "")));
    // Still the one toast of the first save: an empty text is passed over silently, with no
    // message of success or failure.
    EXPECT_EQ(toasts.toasts.size(), 1);
}

TEST_F(SaveMessageToNoteTest, AFailureIsToldWithItsReason) {
    ToastRecorder toasts;
    // The space's database cannot be made: a folder stands where its file would be.
    ASSERT_TRUE(QDir().mkpath(spaceDir.path() + QStringLiteral("/zorvline_local.db/x")));
    // The save has to report the failure itself: the task ends normally and the error reaches the
    // user only through the toast.
    zorv::test::run(BubbleActionButtons::saveMessageToNote(styleMessage(ChatMessageRole::assistant, ChatMessageType::text, "内容")));
    ASSERT_EQ(toasts.toasts.size(), 1);
    // Only the opening words are fixed. The reason after them comes from the layer that failed, so
    // the whole text is printed when the check does not hold.
    EXPECT_TRUE(toasts.toasts.front().startsWith(mvText("保存失败: "))) << toasts.toasts.front().toStdString();
}
